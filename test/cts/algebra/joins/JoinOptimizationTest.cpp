#include "test/cts/algebra/TestOperators.hpp"
#include "test/cts/algebra/GroupJoinTestSupport.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/optimizer/OptimizePlan.hpp"
#include "rts/runtime/Value.hpp"
#include "test/rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinoptimizationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// An integer constant in plan JSON
string intJson(int value) {
    return R"({"expression":"const", "value":{"type":{"type":"Integer"}, "value":)" + to_string(value) + "}}";
}
/// The constant TRUE in plan JSON
const string trueJson = R"({"expression":"const", "value":{"type":{"type":"Bool"}, "value":true}})";
/// A comparison of a named IU with an integer constant in plan JSON
string compareConstJson(const string& name, const string& direction, int value) {
    return compareJson(refJson(name), direction, intJson(value));
}
/// A comparison of two named IUs in plan JSON
string compareIUsJson(const string& left, const string& direction, const string& right) {
    return compareJson(refJson(left), direction, refJson(right));
}
/// The conjunction of the arguments in plan JSON; one argument stands alone
string andJson(const vector<string>& arguments) {
    if (arguments.size() == 1) return arguments.front();
    string result = R"({"expression":"and", "input":[)";
    for (size_t index = 0; index < arguments.size(); ++index) result += (index ? ", " : "") + arguments[index];
    return result + "]}";
}
/// A join in plan JSON, with further members (method, marker, magic)
string joinJson(const string& left, const string& right, const string& condition, const string& type, const string& more = "") {
    return R"({"operator":"join", "left":)" + left + R"(, "right":)" + right + R"(, "condition":)" + condition + R"(, "type":")" + type + R"(")" + more + "}";
}
/// A consumer ("analyzeplan") over input that reads the given IU references
string consumerJson(const string& values, const string& input) {
    return R"({"operator":"analyzeplan", "values":[)" + values + R"(], "scanned":0, "input":)" + input + "}";
}
/// A test table of integer columns with a row count
string integers(const vector<string>& names, uint64_t rows = 10, uint32_t key = 0) {
    vector<string> columns;
    for (auto& name : names) columns.push_back(columnJson(name, "Integer"));
    return tableJson(columns, rows, key);
}
/// A plan text without the cardinality lines of its operators
string withoutEstimates(string text) {
    for (size_t at; (at = text.find("\"cardinality\":")) != string::npos;) text.erase(text.rfind('\n', at), text.find('\n', at) - text.rfind('\n', at));
    return text;
}
/// The definition of the Bool IU m read by a consumer
string markerDefinitionJson(bool nullable) {
    return string(R"({"expression":"iuref", "iu":{"iu":"m", "type":{"type":"Bool")") + (nullable ? R"(, "nullable":true}}})" : "}}}");
}
/// The marker member of a join naming the IU m
const string markerMemberJson = R"(, "marker":"m")";
//---------------------------------------------------------------------------
/// Optimises plans below a consumer that reads some of their IUs
class JoinOptimization : public PlanTableTest {
    protected:
    /// The consumer's reader
    PlanTestOperatorScope testOperator;

    /// The plan text after optimising the consumer's input in a phase
    string optimizedBelow(const string& text, OptimizerPhase phase) {
        OperatorPtr root = read(text);
        Operator::optimizeGuarded(context, phase, static_cast<PlanTestOperator&>(*root).input);
        return writePlan(*root);
    }
    /// Each case's plan with its input optimised in its phase must be its expected plan
    void expectRewritesBelow(const vector<PlanRewriteCase>& cases) {
        for (auto& c : cases) EXPECT_EQ(optimizedBelow(c.in, optimizerPhases[c.phase]), normalized(c.out)) << c.name;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(JoinOptimization, Phase2MovesSingleInputConjunctsWhereTheTypeAllows) {
    // x <= 1 and y <= 2 each read one input, x = y both
    struct Case {
        const char* type;
        bool mark, nullableMarker;
        bool toLeft, toRight;
    };
    const Case cases[] = {
        // An inner join normalises its region instead, with the same outcome here
        {"inner", false, false, true, true},
        {"leftouter", false, false, false, true},
        {"rightouter", false, false, true, false},
        {"fullouter", false, false, false, false},
        {"leftsemi", false, false, false, true},
        {"rightsemi", false, false, true, false},
        {"leftanti", false, false, false, true},
        {"rightanti", false, false, true, false},
        {"leftmark", true, false, false, true},
        {"rightmark", true, false, true, false},
        // A NULL of a filtered-out conjunct would no longer make the marker NULL
        {"leftmark", true, true, false, false},
        {"rightmark", true, true, false, false},
        {"leftsingle", false, false, false, true},
        {"rightsingle", false, false, true, false},
        {"leftsingleinner", false, false, false, true},
        {"rightsingleinner", false, false, true, false},
    };
    const string a = integers({"x"}), b = integers({"y"});
    const string leftOnly = compareConstJson("x", "<=", 1), rightOnly = compareConstJson("y", "<=", 2), both = compareIUsJson("x", "=", "y");
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.type) + (c.nullableMarker ? ", nullable marker" : ""));
        string values = c.mark ? markerDefinitionJson(c.nullableMarker) : "";
        string more = c.mark ? markerMemberJson : "";
        string in = consumerJson(values, joinJson(a, b, andJson({leftOnly, rightOnly, both}), c.type, more));
        vector<string> kept;
        if (!c.toLeft) kept.push_back(leftOnly);
        if (!c.toRight) kept.push_back(rightOnly);
        kept.push_back(both);
        string out = consumerJson(values, joinJson(c.toLeft ? selectJson(a, leftOnly) : a, c.toRight ? selectJson(b, rightOnly) : b, andJson(kept), c.type, more));
        EXPECT_EQ(optimizedBelow(in, OptimizerPhase::PushDownPredicates), normalized(out));
    }
}
//---------------------------------------------------------------------------
TEST_F(JoinOptimization, Phase2DropsMarkersNothingReads) {
    // The left input is itself a join, optimised in phase 2 once it takes the mark join's place
    const string ab = joinJson(integers({"x"}), integers({"y"}), andJson({compareConstJson("x", "<=", 1), compareIUsJson("x", "=", "y")}), "inner");
    const string abOptimized = joinJson(selectJson(integers({"x"}), compareConstJson("x", "<=", 1)), integers({"y"}), compareIUsJson("x", "=", "y"), "inner");
    const string c = integers({"z"});
    const string markerDefinition = R"(, "marker":{"iu":"m", "type":{"type":"Bool"}})";
    expectRewritesBelow({
        {"a left mark join gives way to its left input", consumerJson("", joinJson(ab, c, compareIUsJson("x", "=", "z"), "leftmark", markerDefinition)), 2, consumerJson("", abOptimized)},
        {"a right mark join to its right input", consumerJson("", joinJson(c, ab, compareIUsJson("x", "=", "z"), "rightmark", markerDefinition)), 2, consumerJson("", abOptimized)},
        // A full outer join loses its marker and keeps its conjuncts
        {"a full outer join drops the marker", consumerJson("", joinJson(c, integers({"y"}), andJson({compareConstJson("z", "<=", 1), compareIUsJson("z", "=", "y")}), "fullouter", markerDefinition)), 2,
         consumerJson("", joinJson(c, integers({"y"}), andJson({compareConstJson("z", "<=", 1), compareIUsJson("z", "=", "y")}), "fullouter"))},
        {"a read marker stays", consumerJson(markerDefinitionJson(false), joinJson(c, integers({"y"}), compareIUsJson("z", "=", "y"), "leftmark", markerMemberJson)), 2,
         consumerJson(markerDefinitionJson(false), joinJson(c, integers({"y"}), compareIUsJson("z", "=", "y"), "leftmark", markerMemberJson))},
    });
}
//---------------------------------------------------------------------------
TEST_F(JoinOptimization, Phase2DropsOneRowInputsNothingReads) {
    // one: a single row; b: ten rows
    const string one = integers({"o"}, 1), b = integers({"y"});
    const string readO = R"({"expression":"iuref", "iu":{"iu":"o", "type":{"type":"Integer"}}})";
    const string oneRead = tableJson({R"({"iu":"o"})"}, 1);
    expectRewritesBelow({
        {"a cross product with the row", consumerJson("", joinJson(one, b, trueJson, "inner")), 2, consumerJson("", b)},
        {"the row on the right", consumerJson("", joinJson(b, one, trueJson, "inner")), 2, consumerJson("", b)},
        // The condition still filters the other input
        {"a condition on the other input stays", consumerJson("", joinJson(one, b, compareConstJson("y", "<=", 2), "inner")), 2, consumerJson("", selectJson(b, compareConstJson("y", "<=", 2)))},
        // The row's IU is read above: the join stays
        {"a read row stays", consumerJson(readO, joinJson(oneRead, b, trueJson, "inner")), 2, consumerJson(readO, joinJson(oneRead, b, trueJson, "inner"))},
        // Only inner joins lose such an input
        {"a left outer join keeps it", consumerJson("", joinJson(b, one, trueJson, "leftouter")), 2, consumerJson("", joinJson(b, one, trueJson, "leftouter"))},
    });
}
//---------------------------------------------------------------------------
TEST_F(JoinOptimization, Phase2NormalisesInnerJoinRegionsOnly) {
    // (a join b on x = y) join c on y = z and z <= 3: a region gains z = x;
    // with fixed sides or a magic input at the top, the top join only pushes z <= 3 down
    const string a = integers({"x"}), b = integers({"y"}), c = integers({"z"});
    const string ab = joinJson(a, b, compareIUsJson("x", "=", "y"), "inner");
    auto top = [&](const string& more) { return consumerJson("", joinJson(ab, c, andJson({compareIUsJson("y", "=", "z"), compareConstJson("z", "<=", 3)}), "inner", more)); };
    auto pushed = [&](const string& more) { return consumerJson("", joinJson(ab, selectJson(c, compareConstJson("z", "<=", 3)), compareIUsJson("y", "=", "z"), "inner", more)); };
    // The region is rebuilt along its conjuncts: y = z joins b and c first, then z = x and x = y join a
    const string rebuilt = joinJson(a, joinJson(b, selectJson(c, compareConstJson("z", "<=", 3)), compareIUsJson("y", "=", "z"), "inner"), andJson({compareIUsJson("z", "=", "x"), compareIUsJson("x", "=", "y")}), "inner");
    EXPECT_EQ(optimizedBelow(top(""), OptimizerPhase::PushDownPredicates), normalized(consumerJson("", rebuilt)));

    OperatorPtr fixed = read(top(""));
    auto& slot = static_cast<PlanTestOperator&>(*fixed).input;
    static_cast<Join&>(*slot).fixSides();
    Operator::optimizeGuarded(context, OptimizerPhase::PushDownPredicates, slot);
    EXPECT_EQ(writePlan(*fixed), normalized(pushed("")));

    const string magic = R"(, "magic":)" + integers({"g"});
    EXPECT_EQ(optimizedBelow(top(magic), OptimizerPhase::PushDownPredicates), normalized(pushed(magic)));
}
//---------------------------------------------------------------------------
TEST(JoinOptimizationPhase3, JoinOrderingVisitsTheRegionOnce) {
    // (s1 join[magic s5] select(s2)) leftouter (s3 join[fixed sides] s4)
    auto scan = [](uint32_t table) { return new TestScan(table, {{"x", integerType}}); };
    TestScan *s1 = scan(1), *s2 = scan(2), *s3 = scan(3), *s4 = scan(4), *s5 = scan(5);
    auto truth = [] { return unique_ptr<Expression>(makeBoolConstant(true)); };
    auto* select = new Select(OperatorPtr(s2), makeAll(expressionList(compareIUs(s2->column("x"), s5->column("x"), ComparisonMode::Less), truth())));
    Join* lower = makeJoin(s1, select, compareIUs(s1->column("x"), s2->column("x")), JoinType::Inner);
    lower->getMagicSlot().link(lower, s5);
    Join* fixed = makeJoin(s3, s4, makeAll(expressionList(compareIUs(s3->column("x"), s4->column("x")), truth())), JoinType::Inner, true);
    Join* top = makeJoin(lower, fixed, makeAll(expressionList(compareIUs(s1->column("x"), s3->column("x")), truth())), JoinType::LeftOuter);
    OperatorPtr root(top);
    OptimizerOptions context;
    installJoinOrdering(context);
    Operator::optimizeGuarded(context, OptimizerPhase::OrderJoins, root);

    // The order stays, the joins of the region are rebuilt (either input on
    // the left): the relations s1, select(s2) and the fixed join keep their
    // operators; every relation is optimised once in phase 3, the magic input not at all
    ASSERT_EQ(root->getKind(), OperatorKind::Join);
    auto* rebuiltTop = static_cast<Join*>(root.get());
    bool mirrored = rebuiltTop->getType() == JoinType::RightOuter;
    EXPECT_EQ(rebuiltTop->getType(), mirrored ? JoinType::RightOuter : JoinType::LeftOuter);
    EXPECT_EQ(mirrored ? rebuiltTop->getLeft() : rebuiltTop->getRight(), fixed);
    Operator* rebuiltLower = mirrored ? rebuiltTop->getRight() : rebuiltTop->getLeft();
    ASSERT_EQ(rebuiltLower->getKind(), OperatorKind::Join);
    EXPECT_EQ(static_cast<Join*>(rebuiltLower)->getMagic(), s5);
    EXPECT_TRUE((rebuiltLower->getInput(0) == s1 && rebuiltLower->getInput(1) == select) || (rebuiltLower->getInput(0) == select && rebuiltLower->getInput(1) == s1));
    EXPECT_EQ(select->getInput(0), s2);
    for (TestScan* relation : {s1, s2, s3, s4}) EXPECT_EQ(relation->phases, vector<OptimizerPhase>{OptimizerPhase::OrderJoins}) << relation->table;
    EXPECT_TRUE(s5->phases.empty());
    // The conditions of the region, and the fixed join's by its own optimisation, lose their TRUE
    for (Expression* condition : {rebuiltTop->getCondition(), select->condition.get(), fixed->getCondition()}) EXPECT_EQ(condition->getKind(), ExpressionKind::Compare);
    EXPECT_GE(rebuiltTop->getCardinality(), 0.0);

    // A join with fixed sides is no start of join ordering: it only passes the phase on
    TestScan *s6 = scan(6), *s7 = scan(7);
    OperatorPtr alone(makeJoin(s6, s7, compareIUs(s6->column("x"), s7->column("x")), JoinType::Inner, true));
    Operator::optimizeGuarded(context, OptimizerPhase::OrderJoins, alone);
    EXPECT_LT(alone->getCardinality(), 0.0);
    EXPECT_EQ(s6->phases, vector<OptimizerPhase>{OptimizerPhase::OrderJoins});
    EXPECT_EQ(s7->phases, vector<OptimizerPhase>{OptimizerPhase::OrderJoins});
}
//---------------------------------------------------------------------------
TEST(JoinOptimizationPhase3, WithoutInstalledJoinOrderingOnlyFixedJoinsPass) {
    // The join ordering comes from the optimizer; options that never got it
    // refuse a join to be ordered, and still pass a join with fixed sides on
    auto scan = [](uint32_t table) { return new TestScan(table, {{"x", integerType}}); };
    OptimizerOptions context;
    TestScan *s1 = scan(1), *s2 = scan(2);
    OperatorPtr ordered(makeJoin(s1, s2, compareIUs(s1->column("x"), s2->column("x")), JoinType::Inner));
    expectRuntimeError([&] { Operator::optimizeGuarded(context, OptimizerPhase::OrderJoins, ordered); }, "XX000", "no join ordering installed for phase 3");
    TestScan *s3 = scan(3), *s4 = scan(4);
    OperatorPtr fixed(makeJoin(s3, s4, compareIUs(s3->column("x"), s4->column("x")), JoinType::Inner, true));
    Operator::optimizeGuarded(context, OptimizerPhase::OrderJoins, fixed);
    EXPECT_EQ(s3->phases, vector<OptimizerPhase>{OptimizerPhase::OrderJoins});
    EXPECT_EQ(s4->phases, vector<OptimizerPhase>{OptimizerPhase::OrderJoins});
}
//---------------------------------------------------------------------------
TEST_F(JoinOptimization, Phase4ChoosesTheMethodOfAutoJoinsOnly) {
    struct Case {
        const char* name;
        string condition;
        string more;
        JoinMethod expected;
    };
    const Case cases[] = {
        {"an equi-join", compareIUsJson("x", "=", "y"), "", JoinMethod::Hash},
        {"no equi-key", compareIUsJson("x", "<", "y"), "", JoinMethod::BlockNestedLoop},
        {"a chosen method stays", compareIUsJson("x", "=", "y"), R"(, "method":"bnl")", JoinMethod::BlockNestedLoop},
        {"a chosen hash join stays", compareIUsJson("x", "<", "y"), R"(, "method":"hash")", JoinMethod::Hash},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        OperatorPtr root = read(joinJson(integers({"x"}), integers({"y"}), c.condition, "inner", c.more));
        Operator::optimizeGuarded(context, OptimizerPhase::ChoosePhysicalForms, root);
        ASSERT_EQ(root->getKind(), OperatorKind::Join);
        EXPECT_EQ(static_cast<Join&>(*root).getMethod(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(JoinOptimization, Phase4FusesAJoinOverAGroupingFirst) {
    // x (k its key) joins (SELECT k2, count(*) FROM y GROUP BY k2) on k = k2's group key
    GroupJoinSettingScope hybrid{"H"};
    const string consumed = R"({"expression":"iuref", "iu":{"iu":"gk", "type":{"type":"Integer"}}}, {"expression":"iuref", "iu":{"iu":"n", "type":{"type":"BigInt"}}})";
    const string grouping = R"({"operator":"groupby", "input":)" + integers({"k2", "v2"}, 1000) + R"(, "values":[{"expression":"iuref", "iu":"k2"}], "key":[{"arg":0, "iu":"gk"}], "aggregates":[{"op":"countstar", "iu":"n"}], "groupingmode":"regular"})";
    struct Case {
        const char* type;
        OperatorKind expected;
    };
    // Only an inner join is fused; the others choose their method
    for (auto c : {Case{"inner", OperatorKind::GroupJoin}, Case{"leftouter", OperatorKind::Join}}) {
        SCOPED_TRACE(c.type);
        OperatorPtr root = read(consumerJson(consumed, joinJson(integers({"k"}, 10, 1), grouping, compareIUsJson("k", "=", "gk"), c.type)));
        auto& slot = static_cast<PlanTestOperator&>(*root).input;
        Operator::optimizeGuarded(context, OptimizerPhase::ChoosePhysicalForms, slot);
        ASSERT_EQ(slot->getKind(), c.expected);
        if (c.expected == OperatorKind::Join) {
            EXPECT_EQ(static_cast<Join&>(*slot).getMethod(), JoinMethod::Hash);
        }
        EXPECT_EQ(slot->getParent(), root.get());
    }
}
//---------------------------------------------------------------------------
TEST_F(JoinOptimization, WholePlan) {
    // COPY of k, n, m, dw from
    //   ((SELECT ax k, count(*) n FROM a JOIN b ON ax = by AND by <= 5 GROUP BY ax)
    //    LEFT JOIN (d SEMI JOIN (SELECT * FROM e WHERE ev < dw)) ON k = dw)
    //   MARK JOIN c ON cz = k (marker m)
    // The semi join's right input depends on d: its select moves into the condition
    const string a = integers({"ax", "aw"}, 100), b = integers({"by"}, 1000), c = integers({"cz"}, 50), d = integers({"dw"}, 20), e = integers({"ev"}, 30);
    auto groupingOver = [](const string& input) {
        return R"({"operator":"groupby", "input":)" + input + R"(, "values":[{"expression":"iuref", "iu":"ax"}], "key":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer"}}}], "aggregates":[{"op":"countstar", "iu":{"iu":"n", "type":{"type":"BigInt"}}}], "groupingmode":"regular"})";
    };
    auto copyOf = [](const string& input) {
        return R"({"operator":"csvwriter", "input":)" + input + R"(, "values":[{"expression":"iuref", "iu":"k"}, {"expression":"iuref", "iu":"n"}, {"expression":"iuref", "iu":"m"}, {"expression":"iuref", "iu":"dw"}], "columnNames":["k", "n", "m", "w"], "options":{"format":"text", "delimiter":"\t", "quote":"", "escape":"", "null":"", "header":false}})";
    };
    const string markerDefinition = R"(, "marker":{"iu":"m", "type":{"type":"Bool"}})";
    const string in = copyOf(joinJson(joinJson(groupingOver(joinJson(a, b, andJson({compareIUsJson("ax", "=", "by"), compareConstJson("by", "<=", 5)}), "inner")),
                                               joinJson(d, selectJson(e, compareIUsJson("ev", "<", "dw")), trueJson, "leftsemi"), compareIUsJson("k", "=", "dw"), "leftouter"),
                                      c, compareIUsJson("cz", "=", "k"), "leftmark", markerDefinition));
    // Every join has its method; the filter on b went below the inner join;
    // join ordering keeps the order and puts the smaller semi join on the
    // left of the outer join, which so becomes a right outer join
    const string out = copyOf(joinJson(joinJson(joinJson(d, e, compareIUsJson("ev", "<", "dw"), "leftsemi", R"(, "method":"bnl")"),
                                                groupingOver(joinJson(a, selectJson(b, compareConstJson("by", "<=", 5)), compareIUsJson("ax", "=", "by"), "inner", R"(, "method":"hash")")), compareIUsJson("k", "=", "dw"), "rightouter", R"(, "method":"hash")"),
                                       c, compareIUsJson("cz", "=", "k"), "leftmark", R"(, "method":"hash")" + markerDefinition));
    OperatorPtr root = read(in);
    optimizePlan(context, root);
    // The estimates are those of the estimation stand-ins; the root has one
    EXPECT_GE(root->getCardinality(), 0.0);
    EXPECT_EQ(withoutEstimates(writePlan(*root)), normalized(out));
    EXPECT_FALSE(context.correlations && !context.correlations->empty()) << "the dependent join was resolved";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
