#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/JoinTestSupport.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/algebra/TestOperators.hpp"
#include "cts/optimizer/CardinalityOracle.hpp"
#include "cts/optimizer/ExactCardinalityStore.hpp"
#include "cts/optimizer/QueryGraph.hpp"
#include "cts/optimizer/QueryGraphBuilder.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/cts/optimizer/StatisticsTestSupport.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A node set of the builder
inline IndexSet nodes(std::initializer_list<uint32_t> members) {
    IndexSet result;
    for (uint32_t member : members) result.insert(member);
    return result;
}
//---------------------------------------------------------------------------
/// Join trees made by hand, for rebuilds of chosen shapes
struct TestJoinTrees {
    /// The trees; a deque keeps their addresses
    std::deque<JoinTree> trees;
    /// The leaves of the base relations
    std::deque<JoinTreeLeaf> leaves;

    /// A base-relation tree
    JoinTree* addRelation(uint32_t relation, double cardinality) {
        JoinTreeLeaf& leaf = leaves.emplace_back();
        leaf.relation = relation;
        leaf.cardinality = cardinality;
        trees.push_back({&leaf, nullptr, cardinality, 0});
        return &trees.back();
    }
    /// A join of two trees
    JoinTree* addJoin(JoinTree* left, JoinTree* right, double cardinality) {
        trees.push_back({left, right, cardinality, JoinTree::joinCost(*left, *right, cardinality)});
        return &trees.back();
    }
};
//---------------------------------------------------------------------------
/// The relations of the query-graph tests: scans t0, t1, ... with the
/// columns x<i> and y<i> (integers, not nullable) and the given row counts
struct GraphRelations {
    /// The scans, owned by the caller's trees or a builder
    std::vector<TestScan*> scans;

    /// Constructor
    explicit GraphRelations(std::vector<double> rows, TypeWord type = typeword::make(SqlTypeId::Integer)) {
        for (uint32_t index = 0; index < rows.size(); ++index) {
            std::string suffix = std::to_string(index);
            scans.push_back(new TestScan(index, {{"x" + suffix, type}, {"y" + suffix, type}}, rows[index]));
        }
    }
    /// Column x of relation i
    IU* x(uint32_t i) const { return scans[i]->column(0); }
    /// Column y of relation i
    IU* y(uint32_t i) const { return scans[i]->column(1); }
    /// Registers every scan with the builder, in order
    void registerWith(QueryGraphBuilder& builder) const {
        for (auto* scan : scans) builder.addRelation(OperatorPtr(scan));
    }
};
//---------------------------------------------------------------------------
/// An equality of two IUs as an owned slot
inline ExpressionPtr equal(IU* a, IU* b, ComparisonMode mode = ComparisonMode::Equal) {
    return own(compareIUs(a, b, mode));
}
/// The "and" of owned predicates (no flattening)
inline ExpressionPtr allOf(std::vector<std::unique_ptr<Expression>> predicates) {
    return own(makeAll(std::move(predicates)));
}
//---------------------------------------------------------------------------
/// A compact text of an expression: IU names, comparisons in infix, "and(...)", "true"
inline std::string describeExpression(Expression* expression) {
    switch (expression->getKind()) {
        case ExpressionKind::IURef: return static_cast<IURefExpression*>(expression)->getIU()->name;
        case ExpressionKind::Compare: {
            auto* comparison = static_cast<ComparisonExpression*>(expression);
            return describeExpression(comparison->getLeft().get()) + " " + comparisonModeName(static_cast<uint32_t>(comparison->getMode())) + " " + describeExpression(comparison->getRight().get());
        }
        case ExpressionKind::Nary: {
            auto* nary = static_cast<NaryExpression*>(expression);
            std::string result = (nary->getOperation() == operation::And) ? "and(" : "nary(";
            for (size_t index = 0; index < nary->getArguments().size(); ++index) result += (index ? ", " : "") + describeExpression(nary->getArguments()[index].get());
            return result + ")";
        }
        case ExpressionKind::Const: return isBoolConstant(expression, true) ? "true" : isBoolConstant(expression, false) ? "false" : "const";
        default: return "?";
    }
}
/// A compact text of a tree of joins, selects and test scans: "t<i>",
/// "select(input; condition)", "<type>(left, right; condition)"
inline std::string describeTree(Operator* op) {
    if (auto* scan = dynamic_cast<TestScan*>(op)) return "t" + std::to_string(scan->table);
    switch (op->getKind()) {
        case OperatorKind::Select: {
            auto* select = static_cast<Select*>(op);
            return "select(" + describeTree(select->getInput(0)) + "; " + describeExpression(select->condition.get()) + ")";
        }
        case OperatorKind::Join: {
            auto* join = static_cast<Join*>(op);
            std::string result = std::string(joinTypeName(static_cast<uint32_t>(join->getType()))) + "(" + describeTree(join->getLeft()) + ", " + describeTree(join->getRight()) + "; " + describeExpression(join->getCondition()) + ")";
            if (join->getMagic()) result += "+magic";
            return result;
        }
        default: {
            // Other leaves by kind and produced columns
            std::vector<std::unique_ptr<IU>*> ius;
            op->collectProducedIUs(ius, false);
            std::string result = operatorKindName(static_cast<unsigned>(op->getKind()));
            for (auto* iu : ius) result += ":" + (*iu)->name;
            return result;
        }
    }
}
//---------------------------------------------------------------------------
/// A store of exact counts in a map, recording the keys asked for
class MapCardinalityStore : public ExactCardinalityStore {
    public:
    /// The counts
    std::map<uint64_t, uint64_t> counts;
    /// The answer of shouldCompute
    bool compute = false;
    /// The calls of prepare
    unsigned prepared = 0;
    /// The keys looked up, in order
    std::vector<uint64_t> lookups;

    void prepare() override { ++prepared; }
    int64_t lookup(uint64_t key) override {
        lookups.push_back(key);
        auto found = counts.find(key);
        return (found == counts.end()) ? -1 : static_cast<int64_t>(found->second);
    }
    bool shouldCompute() override { return compute; }
    void store(uint64_t key, uint64_t count) override { counts[key] = count; }
};
//---------------------------------------------------------------------------
/// An executor answering from a list of results: a count, or -1 for a run-time error
class ScriptedExecutor : public SubplanExecutor {
    public:
    /// The results of the next runs, in order; an empty list answers 0
    std::vector<int64_t> results;
    /// The number of runs
    unsigned runs = 0;

    uint64_t execute(OperatorPtr /*plan*/) override {
        int64_t result = (runs < results.size()) ? results[runs] : 0;
        ++runs;
        if (result < 0) throw RuntimeException(sqlstate::DivisionByZero, "division by zero");
        return static_cast<uint64_t>(result);
    }
};
//---------------------------------------------------------------------------
/// A transaction in which test scans can be copied, with options that count
/// subplans through a scripted executor and a store the test may hand on
struct ExactCountScope {
    /// The database
    Database database;
    /// The transaction
    Transaction transaction{&database};
    /// Makes the transaction current
    TransactionContextScope scope{&transaction};
    /// Reads test scans back from plan JSON
    TestScanScope scans;
    /// The options, with the executor
    OptimizerOptions options;
    /// A store, not yet in the options
    MapCardinalityStore store;
    /// The executor
    ScriptedExecutor executor;

    /// Constructor
    ExactCountScope() { options.subplanExecutor = &executor; }
};
//---------------------------------------------------------------------------
/// The catalog table t (a integer primary key, b integer) of the scope's
/// database with fresh statistics, and scans of it
struct ScannedTableScope : ExactCountScope {
    /// The table's storage
    StatisticsTestRelation relation;
    /// The table
    CatalogTable* table = nullptr;

    /// Constructor; statistics of rows rows, a distinct in every row, b with 40 values
    explicit ScannedTableScope(uint64_t rows) {
        constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
        auto& placed = database.getCatalog()->tables.placeAt(0, CatalogTable(2, 1, "t"));
        placed.columns = {{"a", integerType, {}, ""}, {"b", integerType, {}, ""}};
        placed.primaryKey = {0};
        placed.logic = std::make_unique<StatisticsTestLogic>(TableObjectId(TableObjectKind::Table, 0));
        table = &placed;
        database.getTableStorage().growTo(0);
        database.getTableStorage().at(0) = static_cast<Relation*>(&relation);
        auto sample = std::make_shared<TableSample>();
        sample->cardinality = rows;
        sample->computedAt = statisticsTime;
        sample->columnStatistics = {{static_cast<double>(rows), 500, 100, 0}, {40, 10, 5, 0.5}};
        table->statistics.store(sample);
        options.statisticsTimeStamp = statisticsTime;
    }
    /// A scan of t whose IUs are named a and b with the suffix
    TableScan* makeScan(const std::string& suffix) {
        constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
        std::vector<NamedIU> columns;
        columns.push_back({"a", std::make_unique<IU>(integerType, "a" + suffix)});
        columns.push_back({"b", std::make_unique<IU>(integerType, "b" + suffix)});
        return new TableScan(table, std::move(columns), TableObjectId(TableObjectKind::Table, 0));
    }
};
//---------------------------------------------------------------------------
/// Sets a setting for a scope and resets it afterwards
class QueryGraphSettingScope {
    /// The setting
    Setting* setting;

    public:
    /// Constructor
    QueryGraphSettingScope(const char* name, const char* text) : setting(findSetting(name)) { EXPECT_TRUE(setting && setting->set(text)) << name; }
    /// Destructor
    ~QueryGraphSettingScope() {
        if (setting) setting->reset();
    }
    QueryGraphSettingScope(const QueryGraphSettingScope&) = delete;
    QueryGraphSettingScope& operator=(const QueryGraphSettingScope&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
