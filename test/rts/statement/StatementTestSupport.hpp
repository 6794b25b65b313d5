#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/QueryStatement.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/InMemoryDatabase.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/database/CatalogTestSupport.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// A session on an in-memory database for the statement tests
//---------------------------------------------------------------------------
namespace talvo::statementtest {
//---------------------------------------------------------------------------
/// An acceptor the statements under test must not use
class UnusedAcceptor : public ResultAcceptor {
    public:
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext&, Pipeline*, QueryStatement&) override {
        ADD_FAILURE() << "the acceptor was used";
        return nullptr;
    }
};
//---------------------------------------------------------------------------
/// Creates a committed table in "public" through the catalog, with its mapped storage
inline void createMappedTable(Transaction& transaction, const char* name, std::vector<TableColumn> columns) {
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    {
        Database& database = *transaction.getDatabase();
        SchemaAccess::Exclusive::Guard guard(database.writeSchema());
        Catalog& catalog = *guard.getCatalog();
        CatalogTable table(2, 1, name);
        table.columns = std::move(columns);
        uint32_t slot = catalogtest::addObject(catalog, catalog.tables, std::move(table));
        catalog.namespaces.at(2).tableObjects.insert(name, TableObjectId(TableObjectKind::Table, slot));
        database.createTableStorage(slot, catalog.tables.at(slot));
        guard.commit(0);
    }
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
/// A started in-memory database and one session: its settings, prepared
/// statements and transaction, current while the object lives
struct TestSession {
    /// The database
    test::InMemoryDatabase database;
    /// The session
    Session session;
    /// The session's settings
    SessionSettings& settings = session.settings;
    /// The session's transaction
    Transaction transaction{&database, &session};
    /// Makes it current
    TransactionContextScope scope{&transaction};

    /// Destructor; commits what is still active
    ~TestSession() {
        if (transaction.getState() == TransactionState::Aborted) transaction.rollbackBlock();
        if (transaction.isRegistered()) transaction.commitBlock();
    }

    /// Adds a role that may log in; returns its id
    uint32_t addRole(const char* name, bool superUser) {
        transaction.startStatement();
        SchemaAccess::Exclusive::Guard guard(database.writeSchema());
        Catalog& catalog = *guard.getCatalog();
        CatalogRole role(0, 0, name);
        role.superUser = superUser;
        uint32_t id = catalog.roles.allocate();
        catalog.roles.placeAt(id, std::move(role)).markCreated(catalog, false);
        catalog.roleNames.insert(name, id);
        guard.commit(0);
        transaction.commitIfActive();
        return id;
    }
    /// Runs a statement as its execution would: started in the transaction,
    /// committed or aborted after it. "" or the SQLSTATE and message it raised.
    std::string run(Statement& statement) {
        UnusedAcceptor acceptor;
        try {
            if (!statement.isTransactionControl()) transaction.startStatement();
            statement.execute(acceptor);
            if (!statement.isTransactionControl()) transaction.commitIfActive();
        } catch (const RuntimeException& e) {
            if (!statement.isTransactionControl()) transaction.abortStatement();
            return e.sqlState() + " " + e.what();
        }
        return "";
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
