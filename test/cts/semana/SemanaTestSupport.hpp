#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "rts/database/BuiltinFunctionNames.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/Setting.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/statement/StatementAnalysis.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// The outcome of a call: its text, or "error <SQLSTATE> <message>"
template <typename Call>
std::string outcome(Call&& call) {
    try {
        return call();
    } catch (const RuntimeException& e) {
        return "error " + e.sqlState() + " " + e.what();
    }
}
//---------------------------------------------------------------------------
/// The first node of a kind in a parse tree (depth first), or null
inline const ParseNode* findNode(const ParseNode* node, ParseNodeKind kind) {
    if (!node) return nullptr;
    if (node->kind() == kind) return node;
    if (node->isToken()) return nullptr;
    for (uint32_t i = 0; i < node->childCount(); ++i)
        if (auto* found = findNode(node->child(i), kind)) return found;
    return nullptr;
}
//---------------------------------------------------------------------------
/// Analyses the first call in a parse tree as a builtin call, with the
/// clauses and argument records the function-call analysis hands over
inline void analyzeFirstBuiltinCall(SemanticAnalysis& analysis, const ParseNode& tree, AnalyzedExpression& out, Scope& scope, OperatorPtr& input) {
    const ParseNode* clauses = findNode(&tree, ParseNodeKind::FunctionCallFilter);
    const ParseNode* call = findNode(&tree, ParseNodeKind::FunctionCall);
    ASSERT_TRUE(call);
    std::string name = analysis.objectNameFromColumnRef(*call->child(0)).name;
    BuiltinFunctionId id = 0;
    ASSERT_TRUE(lookupBuiltinFunction(name, id, true)) << name;
    std::vector<SemanticAnalysis::FunctionArgument> arguments;
    SemanticAnalysis::collectFunctionArguments(arguments, call->child(1));
    analysis.analyzeBuiltinCall(out, *call, clauses, id, name, arguments, scope, input);
}
//---------------------------------------------------------------------------
/// A context without catalog, as the script checker makes one, with parse trees
class SemanaContextTest : public ::testing::Test {
    protected:
    /// Registers the analyses of the statement layer, which DDL and utility statements go through
    SemanaContextTest() { registerStatementAnalyses(); }
    /// The settings
    SessionSettings settings;
    /// The optimizer options
    OptimizerOptions options;
    /// The context
    SemanticAnalysis analysis{&settings, &options, nullptr};
    /// The parse trees
    ParseArena arena;
    /// The parsed texts, which the trees point into
    std::deque<std::string> texts;

    /// Parses an expression
    const ParseNode& expression(const std::string& text) {
        ParseNode* node = parseExpression(arena, texts.emplace_back(text));
        EXPECT_TRUE(node) << text;
        return *node;
    }
};
//---------------------------------------------------------------------------
/// An in-memory database whose catalog has, besides the defaults, the
/// namespaces s1, s2, "My Schema" and "order", a table t in s2, tables u in
/// s1 and s2 and a table v in "My Schema", the functions s1.f(a integer,
/// b integer) returning integer and s2.g(x text) returning text; a
/// transaction current on the test's thread, and an analysis context
/// holding the catalog with the search path (s1, s2)
class SemanaCatalogTest : public ::testing::Test {
    protected:
    /// The database
    Database database;
    /// The transaction
    std::unique_ptr<Transaction> transaction;
    /// Makes it current
    std::unique_ptr<TransactionContextScope> scope;
    /// The session settings
    SessionSettings settings;
    /// The optimizer options
    OptimizerOptions options;
    /// The analysis context
    std::unique_ptr<SemanticAnalysis> analysis;
    /// The ids of the added namespaces
    uint32_t s1 = 0, s2 = 0, mySchema = 0, orderSchema = 0;

    /// Adds a namespace to database 0
    static uint32_t addNamespace(Catalog& catalog, const char* name) {
        uint32_t id = catalog.namespaces.allocate();
        catalog.namespaces.placeAt(id, CatalogNamespace(0, 1, name)).markCreated(catalog, false);
        catalog.databases.at(0).namespaceNames.insert(name, id);
        return id;
    }
    /// Adds a table with one integer column to a namespace
    static void addTable(Catalog& catalog, uint32_t namespaceId, const char* name) { addTableTo(catalog, namespaceId, name, 1, {TableColumn{"a", typeword::make(SqlTypeId::Integer), {}, ""}}, {}); }
    /// Adds a table object with columns to a namespace; returns its index
    static uint32_t addTableTo(Catalog& catalog, uint32_t namespaceId, const char* name, uint32_t owner, std::vector<TableColumn> columns, std::vector<uint32_t> primaryKey, TableObjectKind kind = TableObjectKind::Table) {
        CatalogTable table(namespaceId, owner, name);
        table.columns = std::move(columns);
        table.primaryKey = std::move(primaryKey);
        if (kind == TableObjectKind::Stream) table.storage = StorageKind::Stream;
        uint32_t id = catalog.tables.allocate();
        catalog.tables.placeAt(id, std::move(table)).markCreated(catalog, false);
        catalog.namespaces.at(namespaceId).tableObjects.insert(name, TableObjectId(kind, id));
        return id;
    }
    /// Adds a SQL function with parameters and one result column to a namespace
    static void addFunction(Catalog& catalog, uint32_t namespaceId, const char* name, std::vector<FunctionParameter> parameters, TypeWord result) {
        FunctionProperties properties;
        properties.parameters = std::move(parameters);
        properties.returnAttributes = {ReturnAttribute{"", result}};
        properties.language = "sql";
        uint32_t id = catalog.functions.allocate();
        catalog.functions.placeAt(id, CatalogFunction(namespaceId, 1, name, properties)).markCreated(catalog, false);
        catalog.namespaces.at(namespaceId).functionNames.insert(name, id);
    }

    /// Creates the database, the catalog objects and the context
    void SetUp() override {
        ASSERT_TRUE(bufferSizeSetting.set("16M"));
        database.createInMemory();
        transaction = std::make_unique<Transaction>(&database);
        scope = std::make_unique<TransactionContextScope>(transaction.get());
        transaction->startStatement();
        transaction->ensureSchemaLock();
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            s1 = addNamespace(catalog, "s1");
            s2 = addNamespace(catalog, "s2");
            mySchema = addNamespace(catalog, "My Schema");
            orderSchema = addNamespace(catalog, "order");
            addTable(catalog, s2, "t");
            addTable(catalog, s1, "u");
            addTable(catalog, s2, "u");
            addTable(catalog, mySchema, "v");
            addTable(catalog, orderSchema, "w");
            addTable(catalog, 2, "p");
            auto integer = ParameterType::scalar(typeword::make(SqlTypeId::Integer, 0, 0, true));
            addFunction(catalog, s1, "f", {FunctionParameter{"a", integer, ParameterMode::In, ""}, FunctionParameter{"b", integer, ParameterMode::In, ""}}, typeword::make(SqlTypeId::Integer, 0, 0, true));
            addFunction(catalog, s2, "g", {FunctionParameter{"x", ParameterType::scalar(typeword::make(SqlTypeId::Text, 0, 0, true)), ParameterMode::In, ""}}, typeword::make(SqlTypeId::Text, 0, 0, true));
            guard.commit(0);
        }
        registerStatementAnalyses();
        analysis = std::make_unique<SemanticAnalysis>(&settings, &options, nullptr);
        analysis->schema = database.readSchema();
        analysis->resolved.databaseId = 0;
        analysis->resolved.searchNamespaces = {0, s1, s2};
        analysis->resolved.creationNamespace = s1;
    }
    /// Ends the transaction
    void TearDown() override {
        analysis.reset();
        transaction->commitIfActive();
        scope.reset();
        transaction.reset();
        bufferSizeSetting.reset();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
