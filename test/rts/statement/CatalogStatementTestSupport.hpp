#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/util/Setting.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/StatementAnalysis.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo::statementtest {
//---------------------------------------------------------------------------
/// The namespace "public" of a new database
inline constexpr uint32_t publicNamespace = 2;
//---------------------------------------------------------------------------
/// The outcome of a call: "ok", or "error <SQLSTATE> <message>"
template <typename F>
std::string outcome(F&& function) {
    try {
        function();
        return "ok";
    } catch (const RuntimeException& error) {
        return "error " + error.sqlState() + " " + error.what();
    }
}
//---------------------------------------------------------------------------
/// A result target without output
class SilentAcceptor final : public ResultAcceptor {
    public:
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext&, Pipeline*, QueryStatement&) override { return nullptr; }
};
//---------------------------------------------------------------------------
/// Keeps the buffer pools of the databases a test creates small (16 MiB)
class SmallPool {
    public:
    /// Constructor
    SmallPool() { EXPECT_TRUE(bufferSizeSetting.set("16M")); }
    /// Destructor
    ~SmallPool() { bufferSizeSetting.reset(); }
    SmallPool(const SmallPool&) = delete;
    SmallPool& operator=(const SmallPool&) = delete;
};
//---------------------------------------------------------------------------
/// A connection of a test to a database with its own transaction, which is
/// current on the test's thread during each call (so that several
/// connections take turns). SQL texts run as the server runs them:
/// analysis, execute, then the commit of an implicit transaction or the
/// abort of the statement when it fails.
class Connection {
    /// The database
    Database& database;
    /// The session
    Session session;
    /// The optimizer options
    OptimizerOptions options;
    /// The transaction
    std::unique_ptr<Transaction> transaction;
    /// Set when the connection ends without a rollback (a crash)
    bool abandoned = false;
    /// The parse trees
    ParseArena arena;
    /// The parsed texts, which the trees point into
    std::deque<std::string> texts;
    /// The result target
    SilentAcceptor acceptor;

    public:
    /// Constructor
    explicit Connection(Database& database) : database(database), transaction(std::make_unique<Transaction>(&database, &session)) {}
    /// Destructor; rolls back what is open unless abandoned
    ~Connection() {
        TransactionContextScope scope(transaction.get());
        if (!abandoned && transaction->getState() != TransactionState::Idle) transaction->rollbackBlock();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Ends the connection without a rollback, as a crash does
    void abandon() { abandoned = true; }
    /// Runs a function with the transaction current
    template <typename F>
    auto inContext(F&& function) {
        TransactionContextScope scope(transaction.get());
        return function();
    }
    /// Runs a function in a statement of the transaction, committing an
    /// implicit transaction afterwards
    template <typename F>
    auto inStatement(F&& function) {
        TransactionContextScope scope(transaction.get());
        transaction->startStatement();
        if constexpr (std::is_void_v<decltype(function())>) {
            function();
            transaction->commitIfActive();
        } else {
            auto result = function();
            transaction->commitIfActive();
            return result;
        }
    }

    /// The transaction
    Transaction& getTransaction() { return *transaction; }
    /// The session settings
    SessionSettings& getSettings() { return session.settings; }

    /// Analyses one statement; the analysis's catalog access ends with it
    std::unique_ptr<Statement> analyze(const std::string& text) {
        TransactionContextScope scope(transaction.get());
        ParseNode* list = parseStatements(arena, texts.emplace_back(text));
        if (!list || !list->listElement()) throw RuntimeException(sqlstate::InternalError, "no statement in " + text);
        registerStatementAnalyses();
        SemanticAnalysis analysis(&session.settings, &options, nullptr);
        return analysis.analyzeStatement(*list->listElement()).statement;
    }
    /// Runs an analysed statement in the transaction: a transaction-control
    /// statement alone, any other one with the commit or abort bracket
    void execute(Statement& statement) {
        TransactionContextScope scope(transaction.get());
        if (statement.isTransactionControl()) {
            statement.execute(acceptor);
            return;
        }
        try {
            transaction->startStatement();
            statement.execute(acceptor);
        } catch (...) {
            transaction->abortStatement();
            throw;
        }
        transaction->commitIfActive();
    }
    /// Runs an analysed statement's execute alone, as a crash before the
    /// end of the statement leaves it: no commit, no abort
    void executeOnly(Statement& statement) {
        inContext([&] { statement.execute(acceptor); });
    }
    /// Runs a SQL text: "ok", or "error <SQLSTATE> <message>"
    std::string run(const std::string& text) {
        return outcome([&] { execute(*analyze(text)); });
    }
    /// BEGIN
    void begin() { inContext([&] { transaction->beginBlock(); }); }
    /// COMMIT
    void commit() { inContext([&] { transaction->commitBlock(); }); }
    /// ROLLBACK
    void rollback() { inContext([&] { transaction->rollbackBlock(); }); }
    /// Reads the catalog in a statement of the transaction
    template <typename F>
    auto readCatalog(F&& read) {
        return inStatement([&] {
            auto access = database.readSchema();
            return read(*access.getCatalog());
        });
    }
    /// Looks a table object up by name in a namespace: 0 none, 1 visible,
    /// 2 created by a concurrent transaction; id receives it
    uint32_t lookup(const std::string& name, TableObjectId& id, uint32_t namespaceId = publicNamespace) {
        return readCatalog([&](Catalog& catalog) { return catalog.lookupTableObject(name, namespaceId, id); });
    }
    /// The column names of a visible table object, joined by ","; "none"
    /// when no object of that name is visible
    std::string columnNames(const std::string& name, uint32_t namespaceId = publicNamespace) {
        return readCatalog([&](Catalog& catalog) {
            TableObjectId id;
            if (catalog.lookupTableObject(name, namespaceId, id) != 1) return std::string("none");
            std::string names;
            for (auto& column : catalog.tableObject(id).columns) names += (names.empty() ? "" : ",") + column.name;
            return names;
        });
    }
    /// lookup without the id
    uint32_t lookup(const std::string& name, uint32_t namespaceId = publicNamespace) {
        TableObjectId id;
        return lookup(name, id, namespaceId);
    }
};
//---------------------------------------------------------------------------
/// A new database in a fresh directory, with a small pool
class StatementDatabaseTest : public ::testing::Test {
    protected:
    /// The pool size
    SmallPool pool;
    /// The directory of the file set
    test::TemporaryDirectory directory;
    /// The database
    std::unique_ptr<Database> database;

    /// The path of the database
    std::string path() const { return directory.file("db"); }
    /// Creates the database
    void SetUp() override {
        database = std::make_unique<Database>();
        database->create(path());
    }
    /// Closes and opens the database again
    void reopen() {
        database.reset();
        database = std::make_unique<Database>();
        ASSERT_TRUE(database->open(path()));
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
