/*
 * Builds small two-input join trees over test scans and checks how a join takes its own condition
 * apart. Splitting yields equality keys, with one side from each input, and residual conjuncts;
 * the band search then works on that split result, picks BETWEEN residuals and may rewrite them
 * inside the condition. So most tests build the join, split it, and only then ask for bands or
 * selectivities. Expected results are compared by expression pointer, which shows that keys,
 * residuals and bands refer to the conjuncts in the join's condition and not to copies.
 */
#include "cts/algebra/joins/JoinCondition.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <functional>
#include <map>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinconditiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
// The last argument makes the type nullable. The tests use it where NULL changes what may become a
// key or a band.
constexpr TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// A reference to an IU
unique_ptr<Expression> refTo(IU* iu) {
    return make_unique<IURefExpression>(iu);
}
/// An integer constant
unique_ptr<Expression> integer(int32_t value) {
    return make_unique<ConstExpression>(Value::makeInt32(integerType, value));
}
/// iu + value, or iu - value for a negative value
unique_ptr<Expression> shifted(IU* iu, int32_t by) {
    // The constant is never negative: by = -5 gives iu - 5 and by = 5 gives iu + 5, so the
    // operation alone carries the direction. The band test relies on this when it expects Sub in
    // the lower bound and Add in the upper one.
    return make_unique<BinaryExpression>(by < 0 ? operation::Sub : operation::Add, refTo(iu), integer(by < 0 ? -by : by));
}
/// value BETWEEN lower AND upper
unique_ptr<Expression> between(unique_ptr<Expression> value, unique_ptr<Expression> lower, unique_ptr<Expression> upper) {
    // The tests address these arguments by position: 0 is the value, 1 the lower bound, 2 the
    // upper bound.
    return makeNary(operation::Between, expressionList(std::move(value), std::move(lower), std::move(upper)));
}
//---------------------------------------------------------------------------
/// The IU an expression references directly, null for another kind
IU* iuOf(const Expression* expression) {
    // The null result lets a test compare the outcome with an expected IU directly: a constant,
    // cast or shifted column then fails the comparison instead of being cast to the wrong class.
    return expression->getKind() == ExpressionKind::IURef ? static_cast<const IURefExpression*>(expression)->getIU() : nullptr;
}
//---------------------------------------------------------------------------
/// A join of a and b, both with columns x, y, z, w, t, lo, hi, under a condition built over the fixture
struct Tables {
    // Plain pointers, which the fixture does not delete itself. The scans become part of a tree
    // when a join is made over them, either by build or by a test that makes its own join.
    TestScan* a;
    TestScan* b;
    OperatorPtr root;

    // The row counts matter only to the tests on bands, where they decide orientation and cost.
    // With the equal defaults the left input is not the larger one, so a band keeps its value on
    // the left.
    Tables(TypeWord columnType = integerType, double aRows = 1000, double bRows = 1000) {
        vector<pair<string, TypeWord>> columns;
        for (const char* name : {"x", "y", "z", "w", "t", "lo", "hi"}) columns.emplace_back(name, columnType);
        a = new TestScan(1, columns, aRows);
        b = new TestScan(2, columns, bRows);
    }
    /// Builds the join over the condition; once per fixture
    Join& build(unique_ptr<Expression> condition, JoinType type = JoinType::Inner, bool sidesFixed = false) {
        // A second call would put the same two scans under another join while the first tree still
        // holds them, hence one build per fixture.
        root = OperatorPtr(makeJoin(a, b, std::move(condition), type, sidesFixed));
        return join();
    }
    // Valid only after build, since root is empty until then.
    Join& join() { return static_cast<Join&>(*root); }
    IU* ia(const char* name) { return a->column(name); }
    IU* ib(const char* name) { return b->column(name); }
    /// The split condition
    JoinKeys split(bool resolveThroughRoots = false) {
        // The result holds pointers into the join's condition, so it can be used only while the
        // join and those conjuncts exist.
        JoinKeys keys;
        join().splitCondition(keys, resolveThroughRoots);
        return keys;
    }
};
//---------------------------------------------------------------------------
/// A key as the IUs of its two sides
pair<IU*, IU*> keyIUs(const JoinKeys::Key& key) {
    // The pair follows the join's inputs, left first, and not the order in which the comparison
    // was written. A side that is not a plain column reference shows up as null.
    return {iuOf(key.left), iuOf(key.right)};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(JoinCondition, SplitsKeysAndResiduals) {
    Tables tables;
    // By position: 0 is a.x = b.y, 1 is a.z < b.w, 2 is b.x = a.y, 3 is a.x = 5 and 4 is a.x =
    // a.y. Only 0 and 2 equate the two inputs and become keys; 1, 3 and 4 are left over.
    auto& join = tables.build(makeAll(expressionList(compareIUs(tables.ia("x"), tables.ib("y")), compareIUs(tables.ia("z"), tables.ib("w"), ComparisonMode::Less), compareIUs(tables.ib("x"), tables.ia("y")), make_unique<ComparisonExpression>(refTo(tables.ia("x")), integer(5), ComparisonMode::Equal), compareIUs(tables.ia("x"), tables.ia("y")))));
    JoinKeys keys = tables.split();
    auto& conjuncts = static_cast<const NaryExpression*>(join.getCondition())->getArguments();
    ASSERT_EQ(keys.keys.size(), 2u);
    EXPECT_EQ(keyIUs(keys.keys[0]), make_pair(tables.ia("x"), tables.ib("y")));
    EXPECT_EQ(keys.keys[0].source, conjuncts[0].get());
    // b.x = a.y: the left side is the comparison's second operand
    EXPECT_EQ(keyIUs(keys.keys[1]), make_pair(tables.ia("y"), tables.ib("x")));
    EXPECT_EQ(keys.keys[1].source, conjuncts[2].get());
    EXPECT_EQ(keys.keys[1].keyType, integerType);
    // A comparison with a constant and one within one input stay residuals
    ASSERT_EQ(keys.residuals.size(), 3u);
    // Residuals keep the order of the condition, so conjuncts 1, 3 and 4 arrive as residuals 0, 1
    // and 2.
    EXPECT_EQ(keys.residuals[0], conjuncts[1].get());
    EXPECT_EQ(keys.residuals[1], conjuncts[3].get());
    EXPECT_EQ(keys.residuals[2], conjuncts[4].get());
}
//---------------------------------------------------------------------------
TEST(JoinCondition, NestedConjunctionsAreFlattenedInOrder) {
    Tables tables;
    auto p = compareIUs(tables.ia("x"), tables.ib("x"));
    auto q = compareIUs(tables.ia("y"), tables.ib("y"), ComparisonMode::Less);
    auto r = compareIUs(tables.ia("z"), tables.ib("w"));
    // The addresses are taken before the moves below empty p, q and r. The expressions themselves
    // stay where they are, so the pointers still identify them inside the join.
    Expression *first = p.get(), *second = q.get(), *third = r.get();
    // The condition is p AND (q AND r). Although r sits one level deeper, it has to come out as
    // the second key, after p, with q as the only residual.
    tables.build(makeAll(expressionList(std::move(p), makeAll(expressionList(std::move(q), std::move(r))))));
    JoinKeys keys = tables.split();
    ASSERT_EQ(keys.keys.size(), 2u);
    EXPECT_EQ(keys.keys[0].source, first);
    EXPECT_EQ(keys.keys[1].source, third);
    ASSERT_EQ(keys.residuals.size(), 1u);
    EXPECT_EQ(keys.residuals[0], second);
}
//---------------------------------------------------------------------------
TEST(JoinCondition, KeyTypeIsNullableOnlyForIsOverNullableOperands) {
    struct Case {
        TypeWord leftType, rightType;
        ComparisonMode mode;
        bool nullable;
    };
    // The key type is nullable only in the first case, where the mode is Is and both operands are
    // nullable. One operand that cannot be NULL is enough to make the key non-nullable, as is the
    // mode Equal.
    const Case cases[] = {
        {nullableIntegerType, nullableIntegerType, ComparisonMode::Is, true},
        {nullableIntegerType, integerType, ComparisonMode::Is, false},
        {nullableIntegerType, nullableIntegerType, ComparisonMode::Equal, false},
        {integerType, integerType, ComparisonMode::Is, false},
    };
    for (auto& c : cases) {
        auto* a = new TestScan(1, {{"x", c.leftType}});
        auto* b = new TestScan(2, {{"x", c.rightType}});
        OperatorPtr root(makeJoin(a, b, compareIUs(a->columns[0].get(), b->columns[0].get(), c.mode), JoinType::Inner));
        JoinKeys keys;
        static_cast<Join&>(*root).splitCondition(keys, false);
        ASSERT_EQ(keys.keys.size(), 1u);
        EXPECT_EQ(typeword::isNullable(keys.keys[0].keyType), c.nullable) << comparisonModeName(static_cast<uint32_t>(c.mode));
    }
}
//---------------------------------------------------------------------------
TEST(JoinCondition, MarkJoinsKeepOneNullSensitiveKeyLast) {
    // k is not nullable in either table; x and y of the nullable tables are
    struct Case {
        const char* name;
        JoinType type;
        vector<const char*> conjuncts; // "xy" is a.x = b.y; "kk" a.k = b.k; "lt" a.x < b.y
        vector<const char*> keys, residuals;
    };
    // In a mark join a key over nullable columns may stay only if it is alone and nothing is
    // residual; it then goes last, so xy, kk becomes kk, xy. Otherwise such keys join the end of
    // the residuals: xy, lt, kk leaves the key kk and the residuals lt, xy, although xy was
    // written first. The inner join keeps its keys in the written order.
    const Case cases[] = {
        {"single sensitive key moves last", JoinType::LeftMark, {"xy", "kk"}, {"kk", "xy"}, {}},
        {"two sensitive keys", JoinType::LeftMark, {"xy", "kk", "yx"}, {"kk"}, {"xy", "yx"}},
        {"sensitive key and a residual", JoinType::RightMark, {"xy", "lt", "kk"}, {"kk"}, {"lt", "xy"}},
        {"inner keeps all", JoinType::Inner, {"xy", "lt", "kk", "yx"}, {"xy", "kk", "yx"}, {"lt"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* a = new TestScan(1, {{"x", nullableIntegerType}, {"y", nullableIntegerType}, {"k", integerType}});
        auto* b = new TestScan(2, {{"x", nullableIntegerType}, {"y", nullableIntegerType}, {"k", integerType}});
        // Maps each short name to its expression so that the expected lists can be checked by
        // pointer. A name may therefore occur only once in a case.
        map<string, Expression*> made;
        vector<unique_ptr<Expression>> conjuncts;
        for (const char* name : c.conjuncts) {
            string n = name;
            if (n == "xy") conjuncts.push_back(compareIUs(a->column("x"), b->column("y")));
            if (n == "yx") conjuncts.push_back(compareIUs(a->column("y"), b->column("x")));
            if (n == "kk") conjuncts.push_back(compareIUs(a->column("k"), b->column("k")));
            if (n == "lt") conjuncts.push_back(compareIUs(a->column("x"), b->column("y"), ComparisonMode::Less));
            // Takes the conjunct just added, so each name in a case has to match one of the four
            // tests above.
            made[n] = conjuncts.back().get();
        }
        OperatorPtr root(makeJoin(a, b, makeAll(std::move(conjuncts)), c.type));
        JoinKeys keys;
        static_cast<Join&>(*root).splitCondition(keys, false);
        // The sizes are asserted first because the loop indexes the actual keys by the expected
        // count.
        ASSERT_EQ(keys.keys.size(), c.keys.size());
        for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(keys.keys[i].source, made[c.keys[i]]) << i;
        ASSERT_EQ(keys.residuals.size(), c.residuals.size());
        for (size_t i = 0; i < c.residuals.size(); ++i) EXPECT_EQ(keys.residuals[i], made[c.residuals[i]]) << i;
    }
}
//---------------------------------------------------------------------------
TEST(JoinCondition, IUsFromOutsideTheJoinMakeResiduals) {
    Tables tables;
    // This scan lives on the stack and is never put into the tree, so its column belongs to
    // neither input.
    TestScan outer(3, {{"v", integerType}});
    // The outside column stands once as the right operand and once as the left one. Both
    // equalities have to stay residuals, which leaves a.y = b.y as the only key.
    tables.build(makeAll(expressionList(compareIUs(tables.ia("x"), outer.columns[0].get()), compareIUs(outer.columns[0].get(), tables.ib("x")), compareIUs(tables.ia("y"), tables.ib("y")))));
    JoinKeys keys = tables.split();
    ASSERT_EQ(keys.keys.size(), 1u);
    EXPECT_EQ(keyIUs(keys.keys[0]), make_pair(tables.ia("y"), tables.ib("y")));
    EXPECT_EQ(keys.residuals.size(), 2u);
}
//---------------------------------------------------------------------------
TEST(JoinCondition, SplitResolvesSidesThroughCutRelations) {
    // Relations cut from the link-cut forest are located by their component's top
    Tables tables;
    auto* filter = new TestScan(4, {{"f", integerType}});
    // The constant true condition makes this a cross product, whose sole purpose is to put two
    // relations below the left input of the upper join.
    auto* inner = makeJoin(tables.a, filter, make_unique<ConstExpression>(Value::makeBool(typeword::make(SqlTypeId::Bool), true)), JoinType::Inner);
    OperatorPtr root(makeJoin(inner, tables.b, makeAll(expressionList(compareIUs(tables.ia("x"), tables.ib("x")), compareIUs(tables.ib("y"), filter->columns[0].get()))), JoinType::Inner));
    auto& join = static_cast<Join&>(*root);
    // With the three scans cut, a column's side can no longer be found by following its scan's
    // link up to the join. Passing true to splitCondition selects the lookup that copes with this.
    tables.a->cutLink();
    filter->cutLink();
    tables.b->cutLink();
    JoinKeys keys;
    join.splitCondition(keys, true);
    // The links are restored before the first ASSERT, which would leave the test on failure with
    // the scans still cut.
    tables.a->linkToParent(inner);
    filter->linkToParent(inner);
    tables.b->linkToParent(&join);
    ASSERT_EQ(keys.keys.size(), 2u);
    EXPECT_EQ(keyIUs(keys.keys[0]), make_pair(tables.ia("x"), tables.ib("x")));
    // The filter column is written as the second operand but lies below the left input, so it
    // becomes the left side of the key.
    EXPECT_EQ(keyIUs(keys.keys[1]), make_pair(filter->columns[0].get(), tables.ib("y")));
}
//---------------------------------------------------------------------------
TEST(JoinCondition, KeySelectivityLeavesResidualsOutOnRequest) {
    Tables tables;
    // The only conjunct is an inequality, so the join has no key at all and any reduction has to
    // come from the residual.
    auto& join = tables.build(compareIUs(tables.ia("x"), tables.ib("x"), ComparisonMode::Less));
    OptimizerOptions options;
    JoinSelectivity withResiduals = join.computeKeySelectivity(options, true, 10, 10);
    JoinSelectivity keysOnly = join.computeKeySelectivity(options, false, 10, 10);
    EXPECT_LT(withResiduals.selectivity, 1.0);
    // With the residual left out nothing restricts the join, so all factors are the neutral 1.0.
    EXPECT_EQ(keysOnly.selectivity, 1.0);
    EXPECT_EQ(keysOnly.leftSemiFactor, 1.0);
    EXPECT_EQ(keysOnly.rightSemiFactor, 1.0);
    EXPECT_EQ(keysOnly.keyJoin, false);
    // The estimate of a typed join carries its type
    Tables semiTables;
    auto& semi = semiTables.build(compareIUs(semiTables.ia("x"), semiTables.ib("x")), JoinType::LeftSemi);
    EXPECT_EQ(semi.computeSelectivity(options).joinType, JoinType::LeftSemi);
}
//---------------------------------------------------------------------------
TEST(JoinCondition, BandConditionsAreOrientedByCardinality) {
    struct Case {
        const char* name;
        double aRows, bRows;
        bool sidesFixed;
        bool valueOnLeft;
    };
    // The value side turns only if the left input is larger and the sides are not fixed: 5000
    // against 1000 rows turns, 1000 against 2000 does not. The inputs must also be big enough to
    // pass the cost test, which is not skipped here.
    const Case cases[] = {
        {"smaller left keeps the value left", 1000, 2000, false, true},
        {"larger left turns around", 5000, 1000, false, false},
        {"fixed sides keep the value left", 5000, 1000, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tables tables(integerType, c.aRows, c.bRows);
        auto& join = tables.build(between(refTo(tables.ia("t")), shifted(tables.ib("t"), -5), shifted(tables.ib("t"), 5)), JoinType::Inner, c.sidesFixed);
        // Taken before the band search and compared again afterwards: the turn-around changes the
        // arguments of this BETWEEN in place and keeps the node itself.
        Expression* predicate = join.getCondition();
        OptimizerOptions options;
        JoinKeys keys = tables.split();
        vector<BandCondition> bands = join.findBandConditions(options, keys, false);
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_EQ(bands[0].predicate, predicate);
        // Constant shifts can be moved to the other side. For a.t = 12 and b.t = 8, 12 BETWEEN 3
        // AND 13 holds, and so does the turned form, 8 BETWEEN 7 AND 17.
        EXPECT_TRUE(bands[0].invertible);
        EXPECT_EQ(bands[0].valueOnLeft, c.valueOnLeft);
        // The bound IU is b.t in all three cases, also after b.t has become the value of the
        // turned predicate.
        EXPECT_EQ(bands[0].boundIU, tables.ib("t"));
        auto& arguments = static_cast<NaryExpression*>(predicate)->getArguments();
        if (c.valueOnLeft) {
            EXPECT_EQ(iuOf(arguments[0].get()), tables.ia("t"));
            continue;
        }
        // b.t BETWEEN bigint(a.t) - 5 AND bigint(a.t) + 5: the shifted integer is widened so it cannot overflow
        EXPECT_EQ(iuOf(arguments[0].get()), tables.ib("t"));
        for (int bound : {1, 2}) {
            ASSERT_EQ(arguments[bound]->getKind(), ExpressionKind::Binary);
            auto& shift = static_cast<BinaryExpression&>(*arguments[bound]);
            EXPECT_EQ(shift.getOperation(), bound == 1 ? operation::Sub : operation::Add);
            ASSERT_EQ(shift.getLeft()->getKind(), ExpressionKind::Cast);
            EXPECT_EQ(typeword::id(shift.getLeft()->getType()), static_cast<uint8_t>(SqlTypeId::BigInt));
            EXPECT_EQ(iuOf(static_cast<CastExpression&>(*shift.getLeft()).getInput().get()), tables.ia("t"));
            EXPECT_EQ(shift.getRight()->getKind(), ExpressionKind::Const);
            // The bounds of the turned predicate are checked for their parent link, and the
            // predicate below for its operator, because a rewrite in place has to leave both
            // intact.
            EXPECT_EQ(arguments[bound]->getParentExpression(), predicate);
        }
        EXPECT_EQ(predicate->getOperator(), &join);
    }
}
//---------------------------------------------------------------------------
TEST(JoinCondition, BandsThatCannotTurnKeepTheirOrientation) {
    struct Case {
        const char* name;
        bool valueFromA;
        double aRows, bRows;
    };
    // The bounds are the bare columns lo and hi, which cannot be solved for a single column as t -
    // 5 and t + 5 can. Both cases have sizes that would favour the other orientation, yet the
    // value stays where it was written.
    const Case cases[] = {
        {"value left, left larger", true, 5000, 1000},
        {"value right, left smaller", false, 1000, 5000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tables tables(integerType, c.aRows, c.bRows);
        // These two pick the scan for the value and the one for the bounds, so that one condition
        // serves both directions.
        auto value = [&](const char* n) { return c.valueFromA ? tables.ia(n) : tables.ib(n); };
        auto bound = [&](const char* n) { return c.valueFromA ? tables.ib(n) : tables.ia(n); };
        auto& join = tables.build(between(refTo(value("t")), refTo(bound("lo")), refTo(bound("hi"))));
        OptimizerOptions options;
        JoinKeys keys = tables.split();
        vector<BandCondition> bands = join.findBandConditions(options, keys, false);
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_FALSE(bands[0].invertible);
        EXPECT_EQ(bands[0].valueOnLeft, c.valueFromA);
        EXPECT_EQ(iuOf(static_cast<const NaryExpression*>(join.getCondition())->getArguments()[0].get()), value("t"));
    }
}
//---------------------------------------------------------------------------
TEST(JoinCondition, BandConditionsLeadTheResiduals) {
    // The second BETWEEN draws its bounds from both inputs: no band
    Tables tables(integerType, 1000, 1000);
    // By position: 0 is a.x < b.x, 1 the key a.y = b.y, 2 the BETWEEN with both bounds from b, and
    // 3 the BETWEEN with one bound from each input.
    auto& join = tables.build(makeAll(expressionList(compareIUs(tables.ia("x"), tables.ib("x"), ComparisonMode::Less), compareIUs(tables.ia("y"), tables.ib("y")), between(refTo(tables.ia("t")), refTo(tables.ib("lo")), refTo(tables.ib("hi"))), between(refTo(tables.ia("x")), refTo(tables.ia("lo")), refTo(tables.ib("hi"))))));
    auto& conjuncts = static_cast<const NaryExpression*>(join.getCondition())->getArguments();
    OptimizerOptions options;
    JoinKeys keys = tables.split();
    ASSERT_EQ(keys.residuals.size(), 3u);
    // Reorders keys.residuals as well as returning the bands: the split leaves conjuncts 0, 2, 3,
    // and afterwards the band leads with 2, 0, 3. The other residuals keep their relative order.
    vector<BandCondition> bands = join.findBandConditions(options, keys, true);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].predicate, conjuncts[2].get());
    EXPECT_EQ(keys.residuals[0], conjuncts[2].get());
    EXPECT_EQ(keys.residuals[1], conjuncts[0].get());
    EXPECT_EQ(keys.residuals[2], conjuncts[3].get());
}
//---------------------------------------------------------------------------
TEST(JoinCondition, BandCostTestNeedsLargeInputs) {
    struct Case {
        const char* name;
        double aRows, bRows;
        bool skipCostTest, unconditionalBandJoins;
        bool kept;
    };
    // A small input on either side loses the band: 40 rows against 100000 fails both ways, and 300
    // by 300, only 90000 pairs, fails too. Skipping the test or setting unconditionalBandJoins
    // keeps the band whatever the sizes.
    const Case cases[] = {
        {"large inputs", 100000, 100000, false, false, true},
        {"40 rows on the left", 40, 100000, false, false, false},
        {"40 rows on the right", 100000, 40, false, false, false},
        {"skipped test", 40, 100000, true, false, true},
        {"forced band join", 100000, 40, false, true, true},
        {"cross product too small to pay", 300, 300, false, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tables tables(integerType, c.aRows, c.bRows);
        auto& join = tables.build(between(refTo(tables.ia("t")), shifted(tables.ib("t"), -1), shifted(tables.ib("t"), 1)));
        OptimizerOptions options;
        options.unconditionalBandJoins = c.unconditionalBandJoins;
        JoinKeys keys = tables.split();
        EXPECT_EQ(join.findBandConditions(options, keys, c.skipCostTest).size(), c.kept ? 1u : 0u);
        // A turn-around stays in the condition even when the band is dropped
        bool turned = c.aRows > c.bRows;
        // With 100000 rows against 40 and no option set, the band is dropped but the condition
        // already reads b.t BETWEEN a shift of a.t. Equal sizes do not turn.
        EXPECT_EQ(iuOf(static_cast<const NaryExpression*>(join.getCondition())->getArguments()[0].get()), turned ? tables.ib("t") : tables.ia("t"));
    }
}
//---------------------------------------------------------------------------
TEST(JoinCondition, NoBandConditionsForNullableMarkersOrWithoutResiduals) {
    Tables nullable(nullableIntegerType);
    auto& mark = nullable.build(between(refTo(nullable.ia("t")), refTo(nullable.ib("lo")), refTo(nullable.ib("hi"))), JoinType::LeftMark);
    // Makes sure that the nullable columns really gave a nullable marker; without that the empty
    // result below would prove nothing about it.
    ASSERT_TRUE(typeword::isNullable(mark.getMarker()->type));
    OptimizerOptions options;
    JoinKeys keys = nullable.split();
    // The cost test is skipped here, so the empty result cannot be put down to the size of the
    // inputs.
    EXPECT_TRUE(mark.findBandConditions(options, keys, true).empty());

    // The same mark join over columns that are not nullable does yield its band, so the
    // nullability makes the difference and not the join type.
    Tables strict;
    auto& strictMark = strict.build(between(refTo(strict.ia("t")), refTo(strict.ib("lo")), refTo(strict.ib("hi"))), JoinType::LeftMark);
    keys = strict.split();
    EXPECT_EQ(strictMark.findBandConditions(options, keys, true).size(), 1u);

    Tables plain;
    // The single equality becomes a key and leaves no residuals, and bands are looked for only
    // among residuals.
    auto& equi = plain.build(compareIUs(plain.ia("x"), plain.ib("x")));
    keys = plain.split();
    EXPECT_TRUE(equi.findBandConditions(options, keys, true).empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
