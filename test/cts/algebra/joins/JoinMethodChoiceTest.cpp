#include "cts/algebra/joins/JoinMethodChoice.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/joins/EarlyProbe.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/optimizer/OptimizePlan.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinmethodchoicetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// A table scan whose table may have an index for lookups: it reports its
/// row count and the rows one lookup finds, and records what it was asked
class IndexedScan : public Scan {
    public:
    /// The row count
    double rows;
    /// Is there an index?
    bool indexed;
    /// The rows one lookup finds
    double rowsPerLookup;
    /// The key positions of the last question, empty before the first
    IUKeyPositions asked;

    /// Constructor; the columns k and v
    IndexedScan(double rows, bool indexed, double rowsPerLookup, TypeWord type = integerType) : Scan(scanColumns({{"k", type}, {"v", type}})), rows(rows), indexed(indexed), rowsPerLookup(rowsPerLookup) {}

    void equals(std::optional<IUMapping>& result, const Operator& /*other*/, TreeComparisonState& /*state*/) const override { result.reset(); }
    bool producesSingleTuple(bool /*exactlyOne*/) override { return false; }
    const FunctionalDependencies* getFunctionalDependencies() override { return buildFunctionalDependencies(false); }
    double estimateCardinality(OptimizerOptions& /*context*/) override {
        if (getCardinality() < 0) setCardinality(rows);
        return getCardinality();
    }
    OperatorKind getKind() const override { return OperatorKind::TableScan; }
    void deserialize(PlanReader& /*reader*/, const JSONValue& /*object*/) override {}
    void serialize(PlanWriter& /*writer*/) override {}
    bool findIndexLookup(OptimizerOptions& /*context*/, const IUKeyPositions& keys, double& scanRows, double& lookupRows) override {
        asked = keys;
        if (!indexed) return false;
        scanRows = rows;
        lookupRows = rowsPerLookup;
        return true;
    }
};
//---------------------------------------------------------------------------
/// Sets the overhead of index nested-loop joins while alive
class OverheadScope {
    public:
    /// Constructor
    explicit OverheadScope(const char* value) { EXPECT_TRUE(indexNLJoinOverheadSetting.set(value)); }
    /// Destructor
    ~OverheadScope() { indexNLJoinOverheadSetting.reset(); }
};
//---------------------------------------------------------------------------
/// iu + value, or iu - value for a negative value
unique_ptr<Expression> shifted(IU* iu, int32_t by) {
    return make_unique<BinaryExpression>(by < 0 ? operation::Sub : operation::Add, ref(iu), make_unique<ConstExpression>(Value::makeInt32(integerType, by < 0 ? -by : by)));
}
/// value BETWEEN bound - 5 AND bound + 5
unique_ptr<Expression> near(IU* value, IU* bound) {
    return makeNary(operation::Between, expressionList(ref(value), shifted(bound, -5), shifted(bound, 5)));
}
/// A relation with integer columns x and t (x with distinct values)
TestScan* relation(uint32_t table, double rows, double distinct = 10) {
    auto* scan = new TestScan(table, {{"x", integerType}, {"t", integerType}}, rows);
    scan->column("x")->estimate = makeDistinctEstimate(distinct);
    return scan;
}
/// The method after the choice
JoinMethod chosen(Join& join, OptimizerOptions& options) {
    join.chooseMethod(options);
    return join.getMethod();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(JoinMethodChoice, OverheadSettingIsRegisteredOnce) {
    Setting* setting = findSetting("indexnljoinoverhead");
    ASSERT_EQ(setting, &indexNLJoinOverheadSetting);
    EXPECT_EQ(setting->getHelp(), "The assumed overhead of an Index Nested Loop Join. Set to 0 to force their use");
    EXPECT_DOUBLE_EQ(indexNLJoinOverheadSetting.get(), 20.0);
    // A text that is no number leaves the value
    EXPECT_FALSE(indexNLJoinOverheadSetting.set("much"));
    EXPECT_DOUBLE_EQ(indexNLJoinOverheadSetting.get(), 20.0);
}
//---------------------------------------------------------------------------
TEST(JoinMethodChoice, IndexLookupThreshold) {
    // A table scan of A rows against L lookups of B rows each at overhead c: A > L x (B + 1) x c
    struct Case {
        double scanRows, rowsPerLookup, leftRows, overhead;
        bool expected;
    };
    const Case cases[] = {
        {1000, 1, 10, 20, true}, // 1000 > 400
        {1000, 1, 50, 20, false}, // 1000 > 2000 fails
        {400, 1, 10, 20, false}, // equal is not enough
        {1000, 4, 10, 20, false}, // 1000 > 1000 fails
        {1000, 1, 50, 0, true}, // without overhead every non-empty table
        {0, 1, 50, 0, false},
    };
    for (auto& c : cases) EXPECT_EQ(indexLookupsPayOff(c.scanRows, c.rowsPerLookup, c.leftRows, c.overhead), c.expected) << c.scanRows << " " << c.rowsPerLookup << " " << c.leftRows << " " << c.overhead;
}
//---------------------------------------------------------------------------
TEST(JoinMethodChoice, EarlyProbeFactor) {
    // L x rightSemiFactor at most 0.9
    struct Case {
        double leftRows, rightSemiFactor;
        bool expected;
    };
    const Case cases[] = {{1, 0.9, true}, {1, 0.91, false}, {9, 0.1, true}, {91, 0.01, false}, {1000, 0, true}};
    for (auto& c : cases) EXPECT_EQ(earlyProbePaysOff(c.leftRows, c.rightSemiFactor), c.expected) << c.leftRows << " " << c.rightSemiFactor;
}
//---------------------------------------------------------------------------
TEST(JoinMethodChoice, IndexNestedLoopOverATableScanWithIndex) {
    // l.x = k over an indexed table of 1000 rows, one row per lookup
    struct Case {
        const char* name;
        JoinType type;
        double leftRows;
        const char* overhead;
        bool indexed;
        JoinMethod expected;
    };
    const Case cases[] = {
        {"1000 > 10 x 2 x 20", JoinType::Inner, 10, "20", true, JoinMethod::IndexNestedLoop},
        {"1000 > 50 x 2 x 20 fails", JoinType::Inner, 50, "20", true, JoinMethod::Hash},
        {"no overhead", JoinType::Inner, 50, "0", true, JoinMethod::IndexNestedLoop},
        {"no index", JoinType::Inner, 10, "0", false, JoinMethod::Hash},
        {"left outer", JoinType::LeftOuter, 10, "20", true, JoinMethod::IndexNestedLoop},
        {"left anti", JoinType::LeftAnti, 10, "20", true, JoinMethod::IndexNestedLoop},
        {"right outer", JoinType::RightOuter, 10, "0", true, JoinMethod::Hash},
        {"right semi", JoinType::RightSemi, 10, "0", true, JoinMethod::Hash},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        OverheadScope overhead(c.overhead);
        TestScan* left = relation(1, c.leftRows);
        auto* right = new IndexedScan(1000, c.indexed, 1);
        OperatorPtr root(makeJoin(left, right, compareIUs(left->column("x"), attributeIU(*right, 0)), c.type));
        OptimizerOptions options;
        EXPECT_EQ(chosen(static_cast<Join&>(*root), options), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(JoinMethodChoice, IndexLookupsUseThePlainKeyColumns) {
    OverheadScope overhead("0");
    TestScan* left = relation(1, 10);
    auto* right = new IndexedScan(1000, true, 1);
    IU *k = attributeIU(*right, 0), *v = attributeIU(*right, 1);
    // k = l.x, v + 1 = l.t (not a plain column), v = l.x: positions 0 and 2
    auto condition = makeAll(expressionList(compareIUs(left->column("x"), k), make_unique<ComparisonExpression>(ref(left->column("t")), shifted(v, 1), ComparisonMode::Equal), compareIUs(v, left->column("x"))));
    OperatorPtr root(makeJoin(left, right, std::move(condition), JoinType::Inner));
    OptimizerOptions options;
    EXPECT_EQ(chosen(static_cast<Join&>(*root), options), JoinMethod::IndexNestedLoop);
    ASSERT_EQ(right->asked.size(), 2u);
    EXPECT_EQ(right->asked.at(k).key, 0u);
    EXPECT_EQ(right->asked.at(v).key, 2u);

    // A mark join with a nullable marker cannot look up its last key when
    // the key does not compare NULLs as equal and its left side may be NULL
    auto* nullableLeft = new TestScan(2, {{"x", nullableIntegerType}, {"y", nullableIntegerType}});
    auto* nullableRight = new IndexedScan(1000, true, 1, nullableIntegerType);
    IU *nk = attributeIU(*nullableRight, 0), *nv = attributeIU(*nullableRight, 1);
    OperatorPtr mark(makeJoin(nullableLeft, nullableRight, makeAll(expressionList(compareIUs(nullableLeft->column("x"), nk, ComparisonMode::Is), compareIUs(nullableLeft->column("y"), nv))), JoinType::LeftMark));
    ASSERT_TRUE(typeword::isNullable(static_cast<Join&>(*mark).getMarker()->type));
    EXPECT_EQ(chosen(static_cast<Join&>(*mark), options), JoinMethod::IndexNestedLoop);
    ASSERT_EQ(nullableRight->asked.size(), 1u);
    EXPECT_EQ(nullableRight->asked.count(nk), 1u);
}
//---------------------------------------------------------------------------
TEST(JoinMethodChoice, WithoutKeysOrHashingNestedLoops) {
    struct Case {
        const char* name;
        bool equality;
        bool hashJoins;
        JoinMethod expected;
    };
    const Case cases[] = {{"equi-join", true, true, JoinMethod::Hash}, {"hash joins disabled", true, false, JoinMethod::BlockNestedLoop}, {"residuals only", false, true, JoinMethod::BlockNestedLoop}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScan *a = relation(1, 100), *b = relation(2, 100);
        OperatorPtr root(makeJoin(a, b, compareIUs(a->column("x"), b->column("x"), c.equality ? ComparisonMode::Equal : ComparisonMode::Less), JoinType::Inner));
        OptimizerOptions options;
        options.hashJoins = c.hashJoins;
        EXPECT_EQ(chosen(static_cast<Join&>(*root), options), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(JoinMethodChoice, BandJoinsByDimension) {
    struct Case {
        const char* name;
        unsigned dimensions;
        bool preferKdBandJoin, bandJoins;
        double leftRows;
        JoinMethod expected;
        bool swapped;
    };
    const Case cases[] = {
        {"one dimension", 1, false, true, 1000, JoinMethod::Band, false},
        {"one dimension, k-d preferred", 1, true, true, 1000, JoinMethod::KdBand, false},
        {"two dimensions", 2, false, true, 1000, JoinMethod::KdBand, false},
        {"two dimensions, k-d preferred", 2, true, true, 1000, JoinMethod::KdBand, false},
        // The larger left input turns the band around and the inputs are exchanged
        {"turned around", 1, false, true, 2000, JoinMethod::Band, true},
        {"band joins disabled", 1, false, false, 1000, JoinMethod::BlockNestedLoop, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScan *a = relation(1, c.leftRows), *b = relation(2, 1000);
        auto condition = (c.dimensions == 1) ? near(a->column("t"), b->column("t")) : makeAll(expressionList(near(a->column("t"), b->column("t")), near(a->column("x"), b->column("x"))));
        OperatorPtr root(makeJoin(a, b, std::move(condition), JoinType::Inner));
        auto& join = static_cast<Join&>(*root);
        OptimizerOptions options;
        options.preferKdBandJoin = c.preferKdBandJoin;
        options.bandJoins = c.bandJoins;
        EXPECT_EQ(chosen(join, options), c.expected);
        EXPECT_EQ(join.hasFixedSides(), c.bandJoins);
        EXPECT_EQ(join.getLeft(), c.swapped ? static_cast<Operator*>(b) : a);
    }
}
//---------------------------------------------------------------------------
TEST(JoinMethodChoice, AChosenMethodStays) {
    TestScan *a = relation(1, 100), *b = relation(2, 100);
    OperatorPtr root(makeJoin(a, b, compareIUs(a->column("x"), b->column("x"), ComparisonMode::Less), JoinType::Inner));
    // Join ordering in phase 3 rebuilds the join: always the one at the root
    auto join = [&]() -> Join& { return static_cast<Join&>(*root); };
    join().setMethod(JoinMethod::Hash);
    OptimizerOptions options;
    installJoinOrdering(options);
    Operator::optimizeGuarded(options, OptimizerPhase::ChoosePhysicalForms, root);
    EXPECT_EQ(join().getMethod(), JoinMethod::Hash);
    // An "auto" join gets its method in phase 4, and only there
    join().setMethod(JoinMethod::Auto);
    Operator::optimizeGuarded(options, OptimizerPhase::OrderJoins, root);
    EXPECT_EQ(join().getMethod(), JoinMethod::Auto);
    Operator::optimizeGuarded(options, OptimizerPhase::ChoosePhysicalForms, root);
    EXPECT_EQ(join().getMethod(), JoinMethod::BlockNestedLoop);
}
//---------------------------------------------------------------------------
TEST(JoinMethodChoice, EarlyProbesGoBelowTheLeftInputOfAJoin) {
    // build join (p join q) on build.x = p.x or build.x = q.x; p under a
    // select that an early probe may pass. The build side's x has
    // buildRows distinct values, the probe sides' x has distinct: a probe
    // pays off when at most 0.9 of the probe values find a partner.
    struct Case {
        const char* name;
        double buildRows, distinct;
        bool probeOnP;
        JoinType type, probeSideType;
        bool enabled;
        bool probed;
    };
    const Case cases[] = {
        {"9 of 10 probe values on the build side", 9, 10, true, JoinType::Inner, JoinType::Inner, true, true},
        {"91 of 100 probe values on the build side", 91, 100, true, JoinType::Inner, JoinType::Inner, true, false},
        {"disabled", 9, 10, true, JoinType::Inner, JoinType::Inner, false, false},
        {"a right outer join keeps its probe tuples", 9, 10, true, JoinType::RightOuter, JoinType::Inner, true, false},
        {"a left semi join", 9, 10, true, JoinType::LeftSemi, JoinType::Inner, true, true},
        {"the probe side's right input only", 9, 10, false, JoinType::Inner, JoinType::Inner, true, false},
        {"the probe side's outer join guards its right input", 9, 10, false, JoinType::Inner, JoinType::LeftOuter, true, false},
        {"the left input of an outer join", 9, 10, true, JoinType::Inner, JoinType::LeftOuter, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScan *build = relation(1, c.buildRows, c.buildRows), *p = relation(2, 1000, c.distinct), *q = relation(3, 1000, c.distinct);
        auto* filter = new Select(OperatorPtr(p), makeBoolConstant(true));
        Join* probeSide = makeJoin(filter, q, compareIUs(p->column("t"), q->column("t")), c.probeSideType);
        TestScan* probed = c.probeOnP ? p : q;
        OperatorPtr root(makeJoin(build, probeSide, compareIUs(build->column("x"), probed->column("x")), c.type));
        auto& join = static_cast<Join&>(*root);
        OptimizerOptions options;
        options.earlyProbes = c.enabled;
        EXPECT_EQ(chosen(join, options), JoinMethod::Hash);
        Operator* parent = probed->getParent();
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->getKind() == OperatorKind::EarlyProbe, c.probed);
        if (!c.probed) continue;
        // At the deepest place: directly over p, below the select
        auto& probe = static_cast<EarlyProbe&>(*parent);
        EXPECT_EQ(probe.getParent(), filter);
        EXPECT_EQ(probe.getSource(), &join);
        ASSERT_EQ(probe.getIUs().size(), 1u);
        EXPECT_EQ(static_cast<IURefExpression&>(*probe.getIUs()[0]).getIU(), p->column("x"));
        EXPECT_EQ(probe.getIUs()[0]->getOperator(), &probe);
        EXPECT_LT(probeSide->getCardinality(), 0) << "the estimates above the probe are dropped";
    }
    // A plain table scan on the probe side passes no join: no probe
    TestScan *build = relation(1, 9), *scan = relation(2, 1000);
    OperatorPtr root(makeJoin(build, scan, compareIUs(build->column("x"), scan->column("x")), JoinType::Inner));
    OptimizerOptions options;
    EXPECT_EQ(chosen(static_cast<Join&>(*root), options), JoinMethod::Hash);
    EXPECT_EQ(static_cast<Join&>(*root).getRight(), scan);
}
//---------------------------------------------------------------------------
TEST(JoinMethodChoice, EarlyProbesGoBelowTheRightInputOfAHashJoinWhenMostTuplesDrop) {
    // build join (p join q) on build.x = q.x: below the probe side's right
    // input the probe spares that join's lookups for the tuples it drops,
    // so it must drop most of them, and the join must look up a hash table
    struct Case {
        const char* name;
        double buildRows;
        JoinMethod probeSideMethod;
        bool probed;
    };
    const Case cases[] = {
        {"4 of 10 probe values on the build side", 4, JoinMethod::Hash, true},
        {"6 of 10 probe values on the build side", 6, JoinMethod::Hash, false},
        {"the probe side's method not chosen yet", 4, JoinMethod::Auto, false},
        {"the probe side looks its right input up by nested loops", 4, JoinMethod::BlockNestedLoop, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScan *build = relation(1, c.buildRows, c.buildRows), *p = relation(2, 1000, 10), *q = relation(3, 1000, 10);
        Join* probeSide = makeJoin(p, q, compareIUs(p->column("t"), q->column("t")), JoinType::Inner);
        probeSide->setMethod(c.probeSideMethod);
        OperatorPtr root(makeJoin(build, probeSide, compareIUs(build->column("x"), q->column("x")), JoinType::Inner));
        auto& join = static_cast<Join&>(*root);
        OptimizerOptions options;
        EXPECT_EQ(chosen(join, options), JoinMethod::Hash);
        Operator* parent = q->getParent();
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->getKind() == OperatorKind::EarlyProbe, c.probed);
        if (c.probed) EXPECT_EQ(parent->getParent(), probeSide);
    }
}
//---------------------------------------------------------------------------
TEST(JoinMethodChoice, EarlyProbesPassGroupingsByPlainKeys) {
    // build join group by(p.x; p) on build.x = key: the probe reads p.x below
    // the grouping; 9 of the key's 10 values are on the build side
    struct Case {
        const char* name;
        bool plainKey;
        bool probed;
    };
    const Case cases[] = {{"a plain key column", true, true}, {"a computed key", false, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScan *build = relation(1, 9, 9), *p = relation(2, 1000);
        auto* grouping = new GroupBy(OperatorPtr(p), GroupingMode::Regular);
        unique_ptr<Expression> keyValue = make_unique<IURefExpression>(p->column("x"));
        if (!c.plainKey) keyValue = make_unique<BinaryExpression>(operation::Add, std::move(keyValue), make_unique<IURefExpression>(p->column("t")));
        IU* key = grouping->findOrAddKey(std::move(keyValue), Collation{}, nullptr, nullptr);
        key->estimate = makeDistinctEstimate(10);
        OperatorPtr root(makeJoin(build, grouping, compareIUs(build->column("x"), key), JoinType::Inner));
        auto& join = static_cast<Join&>(*root);
        OptimizerOptions options;
        EXPECT_EQ(chosen(join, options), JoinMethod::Hash);
        Operator* parent = p->getParent();
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->getKind() == OperatorKind::EarlyProbe, c.probed);
        if (!c.probed) continue;
        auto& probe = static_cast<EarlyProbe&>(*parent);
        EXPECT_EQ(probe.getParent(), grouping);
        ASSERT_EQ(probe.getIUs().size(), 1u);
        EXPECT_EQ(static_cast<IURefExpression&>(*probe.getIUs()[0]).getIU(), p->column("x"));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
