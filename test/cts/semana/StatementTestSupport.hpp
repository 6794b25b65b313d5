#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/SemanaTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include "rts/runtime/session/Session.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// The catalog fixture with statements analysed through the dispatch
class SemanaStatementTest : public SemanaCatalogTest {
    protected:
    /// The parse trees
    ParseArena arena;
    /// The parsed texts, which the trees point into
    std::deque<std::string> texts;

    /// Parses one statement and analyses it
    std::unique_ptr<Statement> analyzeText(const std::string& text) {
        ParseNode* list = parseStatements(arena, texts.emplace_back(text));
        return analysis->analyzeStatement(*list->listElement()).statement;
    }
    /// Adds a role that is no superuser, and with a name a schema it owns;
    /// returns the role's id. Releases the context's catalog access and its
    /// resolved settings, which the next dispatch takes and resolves again.
    uint32_t addRole(const char* name, const char* ownedSchema = nullptr, uint32_t* schemaId = nullptr) {
        analysis->schema = SchemaAccess::Shared();
        analysis->resolved.databaseId = -1;
        SchemaAccess::Exclusive::Guard guard(database.writeSchema());
        Catalog& catalog = *guard.getCatalog();
        uint32_t id = catalog.roles.allocate();
        catalog.roles.placeAt(id, CatalogRole(0, 0, name)).markCreated(catalog, false);
        catalog.roleNames.insert(name, id);
        if (ownedSchema) {
            uint32_t namespaceId = catalog.namespaces.allocate();
            catalog.namespaces.placeAt(namespaceId, CatalogNamespace(0, id, ownedSchema)).markCreated(catalog, false);
            catalog.databases.at(0).namespaceNames.insert(ownedSchema, namespaceId);
            if (schemaId) *schemaId = namespaceId;
        }
        guard.commit(0);
        return id;
    }
};
//---------------------------------------------------------------------------
/// The catalog of SemanaCatalogTest with a role alice that is no superuser,
/// a namespace "mine" owned by alice and a view vw in s2; the transaction
/// belongs to a session whose settings the dispatch resolves (user postgres,
/// search path s1, s2)
class StatementCatalogTest : public SemanaCatalogTest {
    protected:
    /// The session of the transaction
    Session session;
    /// The parse trees
    ParseArena arena;
    /// The parsed texts, which the trees point into
    std::deque<std::string> texts;
    /// The role alice and the namespace mine
    uint32_t alice = 0, mine = 0;
    /// The id of the view vw
    TableObjectId view;

    /// Adds the objects and replaces the transaction by one of the session
    void SetUp() override {
        SemanaCatalogTest::SetUp();
        analysis.reset();
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            alice = catalog.roles.allocate();
            catalog.roles.placeAt(alice, CatalogRole(0, 0, "alice")).markCreated(catalog, false);
            catalog.roleNames.insert("alice", alice);
            mine = addNamespace(catalog, "mine");
            catalog.namespaces.at(mine).owner = alice;
            uint32_t viewIndex = catalog.views.allocate();
            CatalogView vw(s2, 1, "vw", "select 1");
            vw.columns.push_back(TableColumn{"?column?", 0, {}, ""});
            catalog.views.placeAt(viewIndex, std::move(vw)).markCreated(catalog, false);
            view = TableObjectId(TableObjectKind::View, viewIndex);
            catalog.namespaces.at(s2).tableObjects.insert("vw", view);
            guard.commit(0);
        }
        transaction->commitIfActive();
        scope.reset();
        transaction = std::make_unique<Transaction>(&database, &session);
        scope = std::make_unique<TransactionContextScope>(transaction.get());
        session.settings.searchPath = {"s1", "s2"};
        analysis = std::make_unique<SemanticAnalysis>(&session.settings, &options, nullptr);
    }
    /// Ends the transaction, forgetting the prepared statements first
    void TearDown() override {
        session.deallocateAll();
        SemanaCatalogTest::TearDown();
    }

    /// Parses one statement
    const ParseNode& parse(const std::string& text) {
        ParseNode* list = parseStatements(arena, texts.emplace_back(text));
        if (!list || !list->listElement()) throw std::runtime_error("no statement in " + text);
        return *list->listElement();
    }
    /// Analyses one statement
    AnalyzedStatement analyze(const std::string& text) { return analysis->analyzeStatement(parse(text)); }
    /// The statement of a text as the given class
    template <typename T>
    std::unique_ptr<T> analyzeAs(const std::string& text) {
        std::unique_ptr<Statement> statement = analyze(text).statement;
        auto* typed = dynamic_cast<T*>(statement.get());
        if (!typed) throw std::runtime_error("unexpected statement class for " + text);
        statement.release();
        return std::unique_ptr<T>(typed);
    }
    /// "ok", or "error <SQLSTATE> <message>"
    std::string failure(const std::string& text) {
        return outcome([&] {
            analyze(text);
            return std::string("ok");
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
