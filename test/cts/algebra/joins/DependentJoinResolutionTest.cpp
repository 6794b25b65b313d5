#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace dependentjoinresolutiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A join of two inputs in plan JSON
string joinJson(const string& left, const string& right, const string& condition, const char* type, const string& more = "") {
    return R"({"operator":"join", "left":)" + left + R"(, "right":)" + right + R"(, "condition":)" + condition + R"(, "type":")" + type + R"(")" + more + "}";
}
/// A select in plan JSON
string selectJson(const string& input, const string& condition) {
    return R"({"operator":"select", "input":)" + input + R"(, "condition":)" + condition + "}";
}
/// A temp in plan JSON
string tempJson(const string& input) {
    return R"({"operator":"temp", "input":)" + input + "}";
}
/// A comparison of two IUs named in plan JSON
string compareJson(const string& left, const char* direction, const string& right) {
    return R"({"expression":"compare", "left":)" + refJson(left) + R"(, "right":)" + refJson(right) + R"(, "direction":")" + direction + R"(", "collate":""})";
}
/// The conjunction of the arguments in plan JSON
string andJson(const vector<string>& arguments) {
    string result = R"({"expression":"and", "input":[)";
    for (size_t index = 0; index < arguments.size(); ++index) result += (index ? ", " : "") + arguments[index];
    return result + "]}";
}
/// The constant TRUE in plan JSON
const string trueJson = R"({"expression":"const", "value":{"type":{"type":"Bool"}, "value":true}})";
/// A test scan of integer columns (nullable ones with nullable set)
string integers(const vector<string>& names, bool nullable = false) {
    vector<string> columns;
    for (auto& name : names) columns.push_back(columnJson(name, "Integer", nullable));
    return tableJson(columns, 10);
}
//---------------------------------------------------------------------------
/// The marker of a mark join in plan JSON
string markerJson(bool nullable) {
    return string(R"(, "marker":{"iu":"m", "type":{"type":"Bool")") + (nullable ? R"(, "nullable":true}})" : "}}");
}
//---------------------------------------------------------------------------
/// Runs phase 1 (which resolves the dependent joins it records) over plans in JSON
class DependentJoinResolution : public PlanTableTest {
    protected:
    /// The text of a plan after phase 1
    string resolved(const string& text) { return optimized(text, {OptimizerPhase::UnnestDependentJoins}); }
    /// A join read with its inputs exchanged: plan JSON defines an IU before
    /// its uses, so a left input referring to the right one is written as the
    /// mirrored join
    OperatorPtr readSwapped(const string& text) {
        OperatorPtr root = read(text);
        static_cast<Join&>(*root).swapInputs();
        return root;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(DependentJoinResolution, SelectsOnTheDependentInputMoveIntoTheCondition) {
    // b = a refers to the left input's a: its select is dissolved
    const string a = integers({"a"}), b = integers({"b"}), bc = tableJson({columnJson("b", "Integer"), columnJson("c", "Bool")}, 10);
    expectRewrites({
        {"the select over the right input", joinJson(a, selectJson(b, compareJson("b", "=", "a")), trueJson, "inner"), 1, joinJson(a, b, compareJson("b", "=", "a"), "inner")},
        // The upper select goes first even though only the lower one depends on the left input
        {"two stacked selects", joinJson(a, selectJson(selectJson(bc, compareJson("b", "=", "a")), refJson("c")), trueJson, "inner"), 1, joinJson(a, bc, andJson({refJson("c"), compareJson("b", "=", "a")}), "inner")},
        {"after the condition", joinJson(a, selectJson(b, compareJson("b", "<", "a")), compareJson("a", "<>", "b"), "leftsemi"), 1, joinJson(a, b, andJson({compareJson("a", "<>", "b"), compareJson("b", "<", "a")}), "leftsemi")},
        {"a mark join with a non-nullable marker", joinJson(a, selectJson(b, compareJson("b", "=", "a")), compareJson("a", "<", "b"), "leftmark", markerJson(false)), 1,
         joinJson(a, b, andJson({compareJson("a", "<", "b"), compareJson("b", "=", "a")}), "leftmark", markerJson(false))},
        // A select that refers to its own input only is no dependency
        {"an independent select stays", joinJson(a, selectJson(bc, refJson("c")), trueJson, "inner"), 1, joinJson(a, selectJson(bc, refJson("c")), trueJson, "inner")},
    });
    EXPECT_FALSE(context.correlations && !context.correlations->empty()) << "every record was resolved";
}
//---------------------------------------------------------------------------
TEST_F(DependentJoinResolution, SelectsOnADependentLeftInputMoveIntoTheCondition) {
    // Read as the mirrored join with the select on the right, then exchanged
    // (an inner join stays inner, a left semi join becomes a right semi join)
    const string a = integers({"a"}), b = integers({"b"});
    for (const char* type : {"inner", "leftsemi"}) {
        SCOPED_TRACE(type);
        OperatorPtr root = readSwapped(joinJson(b, selectJson(a, compareJson("a", "=", "b")), trueJson, type));
        auto& join = static_cast<Join&>(*root);
        ASSERT_EQ(join.getLeft()->getKind(), OperatorKind::Select);
        Operator* scan = join.getLeft()->getInput(0);
        Operator::optimizeGuarded(context, OptimizerPhase::UnnestDependentJoins, root);
        EXPECT_EQ(join.getLeft(), scan);
        ASSERT_EQ(join.getCondition()->getKind(), ExpressionKind::Compare);
        EXPECT_EQ(static_cast<ComparisonExpression&>(*join.getCondition()).getMode(), ComparisonMode::Equal);
        EXPECT_FALSE(join.getMagic());
    }
}
//---------------------------------------------------------------------------
TEST_F(DependentJoinResolution, AnEquivalentIUOfTheRightInputReplacesTheOuterIU) {
    // Selects stay where the join type forbids moving them: the rewrite
    // learns b = a and compares a with b in the condition, without magic input
    const string a = integers({"a"}), b = integers({"b"});
    const string nullableA = integers({"a"}, true), nullableB = integers({"b"}, true);
    expectRewrites({
        {"right outer join", joinJson(a, selectJson(b, compareJson("b", "=", "a")), trueJson, "rightouter"), 1, joinJson(a, selectJson(b, compareJson("b", "=", "b")), compareJson("a", "is", "b"), "rightouter")},
        // The marker's three-valued result must not change
        {"mark join with a nullable marker", joinJson(nullableA, selectJson(nullableB, compareJson("b", "=", "a")), compareJson("a", "=", "b"), "leftmark", markerJson(true)), 1,
         joinJson(nullableA, selectJson(nullableB, compareJson("b", "=", "b")), andJson({compareJson("a", "=", "b"), compareJson("a", "is", "b")}), "leftmark", markerJson(true))},
    });
}
//---------------------------------------------------------------------------
TEST_F(DependentJoinResolution, WithoutEquivalentIUTheRightInputReadsTheMagicInput) {
    // Neither a select nor an equality: the leaf is joined with a scan of the
    // grouped outer IUs, which the join holds as its magic input
    const string temp = tempJson(selectJson(integers({"b"}), compareJson("b", "<", "a")));
    OperatorPtr root = read(joinJson(integers({"a"}), temp, compareJson("a", "<>", "b"), "leftouter"));
    Operator::optimizeGuarded(context, OptimizerPhase::UnnestDependentJoins, root);
    string text = writePlan(*root);
    // Everything up to the magic input, whose group by has a plan form of its own
    EXPECT_EQ(text.substr(0, text.find(R"(,
 "magic":)")),
              R"({
 "operator":"join",
 "operatorId":1,
 "left":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}],
  "rows":10
 },
 "right":{
  "operator":"temp",
  "operatorId":3,
  "input":{
   "operator":"select",
   "operatorId":4,
   "input":{
    "operator":"join",
    "operatorId":5,
    "left":{
     "operator":"tempscan",
     "operatorId":6,
     "scannedOperator":7,
     "output":[{"originalIU":{"iu":"v2", "type":{"type":"Integer"}}, "iu":{"iu":"v3", "type":{"type":"Integer"}}}]
    },
    "right":{
     "operator":"tablescan",
     "operatorId":8,
     "columns":[{"iu":{"iu":"v4", "type":{"type":"Integer"}}}],
     "rows":10
    },
    "condition":{"expression":"const", "value":{"type":{"type":"Bool"}, "value":true}},
    "type":"inner",
    "method":"auto"
   },
   "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"v4"}, "right":{"expression":"iuref", "iu":"v3"}, "direction":"<", "collate":""}
  }
 },
 "condition":{"expression":"and", "input":[{"expression":"compare", "left":{"expression":"iuref", "iu":"v"}, "right":{"expression":"iuref", "iu":"v4"}, "direction":"<>", "collate":""}, {"expression":"compare", "left":{"expression":"iuref", "iu":"v"}, "right":{"expression":"iuref", "iu":"v3"}, "direction":"is", "collate":""}]},
 "type":"leftouter",
 "method":"auto")");
    // The magic input groups a, which the domain scan reads
    auto& join = static_cast<Join&>(*root);
    ASSERT_TRUE(join.getMagic());
    ASSERT_EQ(join.getMagic()->getKind(), OperatorKind::GroupBy);
    auto& domain = static_cast<GroupBy&>(*join.getMagic());
    EXPECT_EQ(domain.getParent(), &join);
    ASSERT_EQ(domain.keys.size(), 1u);
    EXPECT_EQ(static_cast<IURefExpression&>(*domain.values[domain.keys[0].arg]).getIU(), static_cast<TestScan&>(*join.getLeft()).columns[0].get());
}
//---------------------------------------------------------------------------
TEST_F(DependentJoinResolution, ADependentLeftInputThatStaysIsAnError) {
    // The left input may only be freed by moving its selects into the condition
    const string a = integers({"a"}), b = integers({"b"});
    struct Case {
        const char* name;
        string plan;
    };
    // Written mirrored: the left input here is the right one there
    const Case cases[] = {
        {"a left outer join keeps its left filters", joinJson(b, selectJson(a, compareJson("a", "=", "b")), trueJson, "rightouter")},
        {"the dependency lies below another operator", joinJson(b, tempJson(selectJson(a, compareJson("a", "=", "b"))), trueJson, "inner")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        OperatorPtr root = readSwapped(c.plan);
        OptimizerOptions options;
        expectRuntimeError([&] { Operator::optimizeGuarded(options, OptimizerPhase::UnnestDependentJoins, root); }, "38001", "Invalid dependent join for continuous views");
    }
}
//---------------------------------------------------------------------------
TEST_F(DependentJoinResolution, SelectsMergedBeforeTheErrorStayMerged) {
    // The upper select is merged, then the dependent select below a temp stops the resolution
    OperatorPtr root = readSwapped(joinJson(integers({"b"}), selectJson(tempJson(selectJson(integers({"a"}), compareJson("a", "=", "b"))), compareJson("a", "<", "b")), trueJson, "inner"));
    OptimizerOptions options;
    expectRuntimeError([&] { Operator::optimizeGuarded(options, OptimizerPhase::UnnestDependentJoins, root); }, "38001", "Invalid dependent join for continuous views");
    auto& join = static_cast<Join&>(*root);
    EXPECT_EQ(join.getLeft()->getKind(), OperatorKind::Temp);
    ASSERT_EQ(join.getCondition()->getKind(), ExpressionKind::Compare);
    EXPECT_EQ(static_cast<ComparisonExpression&>(*join.getCondition()).getMode(), ComparisonMode::Less);
}
//---------------------------------------------------------------------------
TEST_F(DependentJoinResolution, AMergedSelectIsReplacedByTheJoinInOtherRecords) {
    // c = x refers to the top join's x, b = a to the middle join's a: the
    // middle join takes over the select, so the top join finds the middle one
    // as its dependent operator and unnests its right input
    const string inner = joinJson(integers({"a"}), selectJson(integers({"b", "c"}), andJson({compareJson("b", "=", "a"), compareJson("c", "=", "x")})), trueJson, "inner");
    OperatorPtr root = read(joinJson(integers({"x"}), inner, trueJson, "inner"));
    Operator::optimizeGuarded(context, OptimizerPhase::UnnestDependentJoins, root);
    auto& top = static_cast<Join&>(*root);
    auto& middle = static_cast<Join&>(*top.getRight());
    ASSERT_EQ(middle.getKind(), OperatorKind::Join);
    EXPECT_EQ(middle.getRight()->getKind(), OperatorKind::TableScan);
    ASSERT_EQ(middle.getCondition()->getKind(), ExpressionKind::Nary);
    // The top join compares x with its substitute below
    auto& conjunct = static_cast<ComparisonExpression&>(*top.getCondition());
    EXPECT_EQ(conjunct.getMode(), ComparisonMode::Is);
    EXPECT_EQ(static_cast<const IURefExpression&>(*conjunct.getLeft()).getIU(), static_cast<TestScan&>(*top.getLeft()).columns[0].get());
    EXPECT_FALSE(context.correlations && !context.correlations->empty());
}
//---------------------------------------------------------------------------
TEST(CorrelatedUsers, ReplacementRenamesTheUsers) {
    OptimizerOptions context;
    TestScan scan(0, namelessColumns(1, typeword::make(SqlTypeId::Integer)));
    IU* iu = scan.column(0);
    TestScan operators[4] = {TestScan(1, 0), TestScan(2, 0), TestScan(3, 0), TestScan(4, 0)};
    Operator *a = &operators[0], *b = &operators[1], *lca = &operators[2], *other = &operators[3];
    recordCorrelatedUse(&context, lca, iu, a);
    recordCorrelatedUse(&context, lca, iu, b);
    Operator* chain[] = {a, other};
    recordCorrelatedUseThroughTemps(&context, other, iu, chain, 2);
    context.replaceCorrelatedUser(a, b);
    CorrelationInfo info = takeCorrelations(context, lca);
    EXPECT_EQ(info.users, vector<Operator*>{b});
    // usersByRoot keeps the operator it was recorded with
    CorrelationInfo across = takeCorrelations(context, other);
    ASSERT_EQ(across.usersByRoot.count(other), 1u);
    EXPECT_EQ(across.usersByRoot.at(other), vector<Operator*>{a});
    // Without any record nothing happens
    OptimizerOptions empty;
    empty.replaceCorrelatedUser(a, b);
    EXPECT_FALSE(empty.correlations);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
