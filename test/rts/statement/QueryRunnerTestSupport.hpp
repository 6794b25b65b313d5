#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/Statement.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/InMemoryDatabase.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/QueryRunner.hpp"
#include "rts/statement/StatementTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/database/CatalogTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// An in-memory database with a session whose statements run through the
// query runner, and tables created through the catalog
//---------------------------------------------------------------------------
namespace talvo::queryrunnertestsupport {
//---------------------------------------------------------------------------
/// A row written as texts, "NULL" standing for NULL
using Texts = std::vector<std::string>;
//---------------------------------------------------------------------------
/// The rows of a result as texts, "NULL" for NULL, sorted
inline std::vector<Texts> textsOf(const QueryResult& result) {
    std::vector<Texts> rows;
    for (const TextRow& row : result.sortedRows()) {
        Texts texts;
        for (const TextCell& cell : row) texts.push_back(cell ? *cell : "NULL");
        rows.push_back(std::move(texts));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}
//---------------------------------------------------------------------------
/// An in-memory database, a session and its transaction, and a runner on
/// the VM; tables are created through the catalog in "public"
class RunnerTest : public ::testing::Test {
    protected:
    /// The database
    test::InMemoryDatabase database;
    /// The session
    Session session;
    /// The session's transaction
    Transaction transaction{&database, &session};
    /// The runner
    QueryRunner runner{transaction};

    void SetUp() override {
        // As clients see intervals by default
        session.settings.intervalStyle = IntervalStyle::Postgres;
        runner.compilationMode = CompilationMode::Interpreted;
        runner.parallelism = 1;
    }
    void TearDown() override {
        TransactionContextScope scope(&transaction);
        transaction.commitIfActive();
        shutdownScheduler();
    }

    /// Creates a table with its mapped storage
    void createTable(const char* name, std::vector<TableColumn> columns) { statementtest::createMappedTable(transaction, name, std::move(columns)); }
    /// The sorted rows of a query
    std::vector<Texts> rows(const char* text) { return textsOf(runner.query(text)); }
    /// The single value of a query
    std::string value(const char* text) {
        auto result = rows(text);
        if (result.size() != 1 || result[0].size() != 1) return "not one value";
        return result[0][0];
    }
    /// The SQLSTATE a statement raises, or "ok"
    std::string error(const char* text) {
        try {
            runner.query(text);
        } catch (const RuntimeException& e) {
            return e.sqlState();
        }
        return "ok";
    }
};
//---------------------------------------------------------------------------
/// A nullable type
inline TypeWord nullable(SqlTypeId id, uint32_t first = 0, uint32_t second = 0) { return typeword::make(id, first, second, true); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
