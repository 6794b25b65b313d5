#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/SemanaTestSupport.hpp"
#include "rts/statement/Statement.hpp"
#include <deque>
#include <memory>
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
}
//---------------------------------------------------------------------------
