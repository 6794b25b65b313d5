#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// The operator tree as kind names with their inputs: "map(select(tablescan))"
inline std::string describePlan(Operator* op) {
    if (!op) return "-";
    std::string text = operatorKindName(static_cast<unsigned>(op->getKind()));
    std::vector<std::string> inputs;
    for (unsigned i = 0; Operator* input = op->getInput(i); ++i) inputs.push_back(describePlan(input));
    if (inputs.empty()) return text;
    text += "(";
    for (size_t i = 0; i < inputs.size(); ++i) text += (i ? "," : "") + inputs[i];
    return text + ")";
}
//---------------------------------------------------------------------------
/// The catalog fixture with the search path s1, s2 for dispatched statements
/// and, in s1: tables r(id integer, name text, n integer nullable), q(id
/// integer, name text, k integer) and x(id integer, xmin integer); a view
/// rv over r; a view loop1 reading itself; the role alice with a table
/// secret she may not read, a table shared granted to her and a view
/// secretview over secret, owned by postgres and granted to her
class SemanaQueryTest : public SemanaCatalogTest {
    protected:
    /// The parse trees
    ParseArena arena;
    /// The role alice
    uint32_t alice = 0;

    /// Adds a table (or, by kind, a stream) of columns {name, type} to s1, owned by postgres
    uint32_t addColumnsTable(Catalog& catalog, const char* name, std::vector<std::pair<const char*, TypeWord>> columns, std::vector<Permission> permissions = {}, TableObjectKind kind = TableObjectKind::Table) {
        CatalogTable table(s1, 1, name);
        for (auto& [columnName, type] : columns) table.columns.push_back(TableColumn{columnName, type, {}, ""});
        table.permissions = std::move(permissions);
        uint32_t id = catalog.tables.allocate();
        catalog.tables.placeAt(id, std::move(table)).markCreated(catalog, false);
        catalog.namespaces.at(s1).tableObjects.insert(name, TableObjectId(kind, id));
        return id;
    }
    /// Adds a view of s1, owned by postgres; the columns carry names only
    /// (type 0), so their types are not checked where the view is read
    void addView(Catalog& catalog, const char* name, const char* query, std::vector<const char*> columns, std::vector<Permission> permissions = {}) {
        CatalogView view(s1, 1, name, query);
        for (auto* column : columns) view.columns.push_back(TableColumn{column, 0, {}, ""});
        view.permissions = std::move(permissions);
        uint32_t id = catalog.views.allocate();
        catalog.views.placeAt(id, std::move(view)).markCreated(catalog, false);
        catalog.namespaces.at(s1).tableObjects.insert(name, TableObjectId(TableObjectKind::View, id));
    }

    /// Adds the tables, views and roles
    void SetUp() override {
        SemanaCatalogTest::SetUp();
        transaction->ensureSchemaLock();
        {
            analysis->schema = SchemaAccess::Shared();
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            alice = catalog.roles.allocate();
            catalog.roles.placeAt(alice, CatalogRole(0, 0, "alice")).markCreated(catalog, false);
            catalog.roleNames.insert("alice", alice);
            TypeWord integer = typeword::make(SqlTypeId::Integer), text = typeword::make(SqlTypeId::Text);
            TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
            addColumnsTable(catalog, "r", {{"id", integer}, {"name", text}, {"n", nullableInteger}});
            addColumnsTable(catalog, "q", {{"id", integer}, {"name", text}, {"k", integer}});
            addColumnsTable(catalog, "x", {{"id", integer}, {"xmin", integer}});
            addColumnsTable(catalog, "secret", {{"a", integer}});
            addColumnsTable(catalog, "shared", {{"a", integer}}, {Permission{alice, privilege::Select}});
            addView(catalog, "rv", "SELECT id, name FROM r", {"rid", "rname"});
            addView(catalog, "loop1", "SELECT * FROM loop1", {"a"});
            addView(catalog, "secretview", "SELECT a FROM secret", {"a"}, {Permission{alice, privilege::Select}});
            guard.commit(0);
        }
        analysis->schema = database.readSchema();
        settings.searchPath = {"s1", "s2"};
        options.enabled = false;
    }
    /// Ends the transaction and drops the parse trees
    void TearDown() override {
        SemanaCatalogTest::TearDown();
    }

    /// Analyses one query statement through the dispatch
    std::unique_ptr<QueryStatement> analyzeQuery(const char* text) {
        ParseNode* list = parseStatements(arena, text);
        if (!list || !list->listElement()) throw RuntimeException(sqlstate::InternalError, "no statement");
        std::unique_ptr<Statement> statement = analysis->dispatchStatement(*list->listElement());
        auto* query = dynamic_cast<QueryStatement*>(statement.get());
        if (!query) throw RuntimeException(sqlstate::InternalError, "no query statement");
        statement.release();
        return std::unique_ptr<QueryStatement>(query);
    }
    /// The shape of a query's plan, or its error
    std::string shape(const char* text) {
        return outcome([&] { return describePlan(analyzeQuery(text)->planRoot.get()); });
    }
    /// The error of a query, or "ok"
    std::string error(const char* text) {
        return outcome([&] {
            analyzeQuery(text);
            return std::string("ok");
        });
    }
    /// The result columns of a query as "name:type" (type with "?" when nullable), or its error
    std::string columns(const char* text) {
        return outcome([&] {
            std::string result;
            auto query = analyzeQuery(text);
            for (auto& column : query->output) result += (result.empty() ? "" : ",") + column.name + ":" + typeText(column.expression->getType());
            return result;
        });
    }
    /// The plan JSON text of a query, or its error
    std::string planJson(const char* text) {
        return outcome([&] { return analyzeQuery(text)->toJsonText(); });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
