#include "cts/algebra/joins/EarlyProbe.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "infra/util/HashBytes.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace earlyprobetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// The key expressions: one reference per given IU
std::vector<ExpressionPtr> keys(std::initializer_list<IU*> ius) {
    std::vector<ExpressionPtr> result;
    for (IU* iu : ius) result.emplace_back(nullptr, ref(iu));
    return result;
}
//---------------------------------------------------------------------------
/// An inner join of a build scan (left) and a probe scan (right) on
/// build.c0 = probe.c0 (and build.c1 = probe.c1 with twoKeys), every column
/// with distinct values (buildDistinct on the build side when not negative),
/// and an early probe put over the probe scan once the join exists
struct ProbedJoin {
    TestScan* build;
    TestScan* probeInput;
    EarlyProbe* probe;
    OperatorPtr root;

    explicit ProbedJoin(double buildRows = 100, double probeRows = 1000, bool twoKeys = false, double distinct = 100, double buildDistinct = -1) {
        build = new TestScan(0, namelessColumns(2, integerType), buildRows);
        probeInput = new TestScan(0, namelessColumns(2, integerType), probeRows);
        for (TestScan* scan : {build, probeInput})
            for (auto& column : scan->columns) column->estimate = makeDistinctEstimate((scan == build && buildDistinct >= 0) ? buildDistinct : distinct);
        auto condition = twoKeys ? makeAll(expressionList(compareIUs(build->column(0), probeInput->column(0)), compareIUs(build->column(1), probeInput->column(1)))) : compareIUs(build->column(0), probeInput->column(0));
        Join* join = makeJoin(build, probeInput, std::move(condition), JoinType::Inner);
        root = OperatorPtr(join);
        OperatorPtr& slot = *root->getInputSlot(1);
        Operator* input = slot.release();
        auto probeKeys = twoKeys ? keys({probeInput->column(0), probeInput->column(1)}) : keys({probeInput->column(0)});
        probe = new EarlyProbe(OperatorPtr(input), join, std::move(probeKeys));
        slot.link(root.get(), probe);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(EarlyProbe, ShareOfProbeTuplesThatPass) {
    struct Case {
        double probe;
        double buildMatches;
        double expected;
    };
    const Case cases[] = {
        {1000, 0.5, 550},
        {1000, 0.96, 1000},
        {1000, 0.95, 1000},
        {1000, 0, 50},
        {0, 0.5, 0},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(EarlyProbe::probedCardinality(c.probe, c.buildMatches), c.expected) << c.probe << " " << c.buildMatches;
}
//---------------------------------------------------------------------------
TEST(EarlyProbe, EstimateUsesTheJoinsKeySelectivity) {
    // The build side's rows times the equi-keys' right semi selectivity is
    // the share of probe tuples that match: the share of the probe key's
    // distinct values that the build key has too
    struct Case {
        double buildRows;
        double buildDistinct, probeDistinct;
        double expected;
    };
    const Case cases[] = {{100, 100, 200, 550}, {96, 96, 100, 1000}, {1, 1, 20, 100}, {100, 100, 100, 1000}, {5, 300, 100, 1000}, {0.5, 10, 1000, 55}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.buildRows);
        ProbedJoin plan(c.buildRows, 1000, false, c.probeDistinct, c.buildDistinct);
        OptimizerOptions options;
        EXPECT_DOUBLE_EQ(plan.probe->estimateCardinality(options), c.expected);
        EXPECT_DOUBLE_EQ(plan.probe->getCardinality(), c.expected);
        EXPECT_EQ(plan.build->getCardinality(), c.buildRows);
        // Stored: a changed input is not seen until the estimates are invalidated
        plan.probeInput->rows = 10;
        EXPECT_DOUBLE_EQ(plan.probe->estimateCardinality(options), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(EarlyProbe, ResidualsDoNotCountInTheEstimate) {
    // A residual that filters nearly everything leaves the key share at 0.5
    ProbedJoin plan(100, 1000, false, 200, 100);
    auto& join = static_cast<Join&>(*plan.root);
    join.addCondition(own(compareIUs(plan.build->column(1), plan.probeInput->column(1), ComparisonMode::Less)));
    OptimizerOptions options;
    EXPECT_DOUBLE_EQ(plan.probe->estimateCardinality(options), 550);
}
//---------------------------------------------------------------------------
TEST(EarlyProbe, HashCoversKindsAndInputOnly) {
    ProbedJoin plan;
    uint64_t words[3] = {7, 16, Operator::hashCached(plan.probeInput, nullptr)};
    EXPECT_EQ(plan.probe->hash(nullptr), hashBytes(words, sizeof(words), 0));
    ProbedJoin twoKeys(100, 1000, true);
    EXPECT_EQ(twoKeys.probe->hash(nullptr), plan.probe->hash(nullptr));
}
//---------------------------------------------------------------------------
TEST(EarlyProbe, EqualityPairsTheSourceJoins) {
    ProbedJoin a, b, c;
    {
        TreeComparisonState state;
        std::optional<IUMapping> result;
        Operator::equalsGuarded(result, a.probe, b.probe, state);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->find(b.probeInput->column(0)), a.probeInput->column(0));
        // The sources were paired on the way
        ASSERT_EQ(state.referencedOperators.count(a.root.get()), 1u);
        EXPECT_EQ(state.referencedOperators.at(a.root.get()), b.root.get());
        // This source is paired with b's join now: c's probe differs by its source
        Operator::equalsGuarded(result, a.probe, c.probe, state);
        EXPECT_FALSE(result);
    }
    // Whole trees compare equal: the sources are the roots compared
    EXPECT_TRUE(compareOperatorTrees(a.root.get(), b.root.get()));

    // Different keys or key counts are not equal
    ProbedJoin twoKeys(100, 1000, true);
    EXPECT_FALSE(compareOperatorTrees(a.root.get(), twoKeys.root.get()));
    ProbedJoin otherKey;
    static_cast<IURefExpression&>(*otherKey.probe->getIUs()[0]).bind(otherKey.probeInput->column(1));
    EXPECT_FALSE(compareOperatorTrees(a.root.get(), otherKey.root.get()));
}
//---------------------------------------------------------------------------
TEST(EarlyProbe, NeverExactlyOneTuple) {
    for (double rows : {1.0, 100.0}) {
        SCOPED_TRACE(rows);
        ProbedJoin plan(100, rows);
        EXPECT_FALSE(plan.probe->producesSingleTuple(true));
        EXPECT_EQ(plan.probe->producesSingleTuple(false), rows == 1);
    }
}
//---------------------------------------------------------------------------
TEST(EarlyProbe, PlanJsonReferencesTheSourceById) {
    TestScanScope scope;
    ProbedJoin plan(100, 1000, true);
    std::string text = writePlan(*plan.root);
    EXPECT_NE(text.find(R"("operator":"earlyprobe",
  "operatorId":3,
  "input":{
   "operator":"tablescan",
   "operatorId":4,
   "columns":[{"iu":{"iu":"v3", "type":{"type":"Integer"}}}, {"iu":{"iu":"v4", "type":{"type":"Integer"}}}],
   "rows":1000
  },
  "source":1,
  "ius":[{"expression":"iuref", "iu":"v3"}, {"expression":"iuref", "iu":"v4"}]
 },)"),
              std::string::npos)
        << text;
    auto copy = expectRoundTrip(*plan.root);
    EXPECT_EQ(writePlan(*copy), text);
    auto& probe = static_cast<EarlyProbe&>(*copy->getInput(1));
    EXPECT_EQ(probe.getSource(), copy.get());
    expectOwnLinks(probe);
    // The copy is equal to the original, its source paired with the original's
    EXPECT_TRUE(compareOperatorTrees(plan.root.get(), copy.get()));
}
//---------------------------------------------------------------------------
TEST(EarlyProbe, SourceReferenceClearsWhenTheJoinDies) {
    ProbedJoin plan;
    OperatorPtr& slot = *plan.root->getInputSlot(1);
    OperatorPtr probe(slot.release());
    plan.root.reset();
    EXPECT_EQ(static_cast<EarlyProbe&>(*probe).getSource(), nullptr);
    // Nothing is probed any more: every tuple passes
    OptimizerOptions options;
    EXPECT_EQ(probe->estimateCardinality(options), 1000.0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
