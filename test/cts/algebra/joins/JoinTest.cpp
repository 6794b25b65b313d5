/*
 * Checks joins end to end: which IUs, marks, keys and markers each type gives, how swapping and
 * added conditions change them, how a join is written to plan text and read back, and how trees
 * are compared and rewritten when a dependent join is unnested. A test builds small trees over
 * TestScan leaves, runs one operation on the join and then inspects the tree through raw pointers
 * kept from construction. The root pointer owns the tree, so those pointers hold only while it
 * lives. A rewrite may put another operator into the root, so the join has to be fetched before
 * it.
 */
#include "cts/algebra/joins/Join.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jointest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
// The fourth argument makes the type nullable. A comparison over such columns can itself yield
// NULL, and that is what changes a mark join's marker type and its filter rules.
constexpr TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// A join of two scans, left (l0, l1) and right (r0, r1), on l1 = r0
struct JoinFixture {
    // Both scan pointers are borrowed: the fixture never deletes them, they point into the tree
    // below root. They stay usable after root has been handed to another owner, as long as that
    // tree lives.
    TestScan* leftScan;
    TestScan* rightScan;
    OperatorPtr root;

    // One key vector serves both scans: with keyed set, column 0 is the key, so l0 on the left and
    // r0 on the right. The row counts go to the scans and let a test ask about inputs of 0, 1 or
    // many rows.
    JoinFixture(JoinType type, TypeWord columnType = integerType, bool keyed = false, double leftRows = 100, double rightRows = 100) {
        vector<uint32_t> key;
        if (keyed) key.push_back(0);
        leftScan = new TestScan(1, {{"l0", columnType}, {"l1", columnType}}, leftRows, key);
        rightScan = new TestScan(2, {{"r0", columnType}, {"r1", columnType}}, rightRows, key);
        // iu() looks names up in both scans, so the two pointers above must be assigned before the
        // condition is built.
        root = OperatorPtr(makeJoin(leftScan, rightScan, compareIUs(iu("l1"), iu("r0")), type));
    }
    // The cast is unchecked and root is dereferenced, so this holds only while root is the join
    // itself. After root has been released or replaced, use a reference taken earlier.
    Join& join() const { return static_cast<Join&>(*root); }
    // The left scan is asked first and the right one is the fallback, which works because the
    // column names of the two scans differ. A name found in neither gives whatever the right scan
    // returns for it.
    IU* iu(const string& name) const { return leftScan->column(name) ? leftScan->column(name) : rightScan->column(name); }
};
//---------------------------------------------------------------------------
/// Every join type
vector<JoinType> allJoinTypes() {
    vector<JoinType> result;
    // Relies on the type codes running from 0 to joinTypeCount - 1 without gaps. A new type thus
    // reaches the tests that loop over this list by itself, while the hand-written case tables
    // need a new row.
    for (unsigned code = 0; code < joinTypeCount; ++code) result.push_back(static_cast<JoinType>(code));
    return result;
}
//---------------------------------------------------------------------------
/// The null-supplied and barrier marks of a join's inputs
struct InputMarks {
    // The order matters, since the case table fills these by position: null-supplied left and
    // right, then barred left and right. LeftOuter's {false, true, false, true} says that the
    // right input is both null-supplied and barred.
    bool leftNullSupplied, rightNullSupplied, leftBarred, rightBarred;
    bool operator==(const InputMarks&) const = default;
};
// The barrier is compared with this join's address, so a barrier that belongs to some other
// operator counts as not barred.
InputMarks marksOf(Join& join) {
    return {join.getLeft()->isNullSupplied(), join.getRight()->isNullSupplied(), join.getLeft()->getBarrier() == &join, join.getRight()->getBarrier() == &join};
}
//---------------------------------------------------------------------------
/// The message of reading a plan text ("" when it reads)
string readError(const string& text) {
    return errorOf([&] { readPlanText(text); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Join, TypePropertiesFollowTheTable) {
    struct Case {
        JoinType type;
        // Filled by position from the table below, in pairs of left and right. Swapping two
        // entries still compiles, so keep the column header of the table in step with this order.
        bool producesLeft, producesRight, preservesLeft, preservesRight, mergeLeft, mergeRight;
        InputMarks marks;
        bool marker, outerJoin;
        // The expected return value of collectProducedIUs. It is not a count of columns: both
        // scans have two, yet a join that passes only its right side expects 3 where one that
        // passes only its left side expects 2.
        int passed;
    };
    // Types come in mirrored pairs, so a Right row is its Left row with the sides exchanged. A
    // filter on a preserved side may not merge: for LeftOuter, a left row failing the merged
    // condition would still come out, extended with NULLs, instead of disappearing. Null-supplied
    // and barred are separate marks: LeftSemi and LeftSingleInner bar their right input without
    // null-supplying it.
    const Case cases[] = {
        // type                          produces     preserves     merge filters  null-supplied, barred       marker outer passed
        {JoinType::Inner, true, true, false, false, true, true, {false, false, false, false}, false, false, 4},
        {JoinType::LeftOuter, true, true, true, false, false, true, {false, true, false, true}, false, true, 4},
        {JoinType::RightOuter, true, true, false, true, true, false, {true, false, true, false}, false, true, 4},
        {JoinType::FullOuter, true, true, true, true, false, false, {true, true, true, true}, false, true, 4},
        {JoinType::LeftSemi, true, false, false, false, false, true, {false, false, false, true}, false, false, 2},
        {JoinType::RightSemi, false, true, false, false, true, false, {false, false, true, false}, false, false, 3},
        {JoinType::LeftAnti, true, false, true, false, false, true, {false, false, false, true}, false, false, 2},
        {JoinType::RightAnti, false, true, false, true, true, false, {false, false, true, false}, false, false, 3},
        {JoinType::LeftMark, true, false, true, false, false, true, {false, false, false, true}, true, false, 2},
        {JoinType::RightMark, false, true, false, true, true, false, {false, false, true, false}, true, false, 3},
        {JoinType::LeftSingle, true, true, true, false, false, true, {false, true, false, true}, false, true, 4},
        {JoinType::RightSingle, true, true, false, true, true, false, {true, false, true, false}, false, true, 4},
        {JoinType::LeftSingleInner, true, true, false, false, false, true, {false, false, false, true}, false, false, 4},
        {JoinType::RightSingleInner, true, true, false, false, true, false, {false, false, true, false}, false, false, 4},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(joinTypeName(static_cast<uint32_t>(c.type)));
        JoinFixture fixture(c.type);
        Join& join = fixture.join();
        EXPECT_EQ(join.producesLeftIUs(), c.producesLeft);
        EXPECT_EQ(join.producesRightIUs(), c.producesRight);
        EXPECT_EQ(join.preservesLeft(), c.preservesLeft);
        EXPECT_EQ(join.preservesRight(), c.preservesRight);
        EXPECT_EQ(join.canMergeLeftFilter(), c.mergeLeft);
        EXPECT_EQ(join.canMergeRightFilter(), c.mergeRight);
        EXPECT_TRUE(marksOf(join) == c.marks);
        EXPECT_EQ(join.isOuterJoin(), c.outerJoin);
        // Inner is the one type that is no barrier, which matches its row in the table, where
        // neither input is barred.
        EXPECT_EQ(join.isBarrier(), c.type != JoinType::Inner);
        EXPECT_EQ(join.getMethod(), JoinMethod::Auto);
        EXPECT_FALSE(join.hasFixedSides());
        // An assertion rather than an expectation, because the marker is dereferenced below when
        // the case asks for one.
        ASSERT_EQ(join.getMarker() != nullptr, c.marker);
        vector<unique_ptr<IU>*> produced;
        // With false as second argument the marker is collected although nobody reads it; with
        // true, further down, an unread marker is left out.
        EXPECT_EQ(join.collectProducedIUs(produced, false), c.passed);
        // The list holds what the join makes itself, which is at most the marker. Columns that
        // pass through from the inputs show in the return value, not here.
        EXPECT_EQ(produced.size(), c.marker ? 1u : 0u);
        if (c.marker) {
            EXPECT_EQ(join.getMarker()->name, "marker");
            EXPECT_EQ(join.getMarker()->producer, &join);
            // Nobody reads the marker yet
            produced.clear();
            join.collectProducedIUs(produced, true);
            EXPECT_TRUE(produced.empty());
        }
    }
}
//---------------------------------------------------------------------------
TEST(Join, MarkerTakesTheConditionsNullability) {
    for (JoinType type : {JoinType::LeftMark, JoinType::RightMark}) {
        // The two fixtures differ in column type alone, so any difference in the marker or the
        // filter rules comes from the nullability of l1 = r0.
        JoinFixture strict(type, integerType), nullable(type, nullableIntegerType);
        EXPECT_EQ(strict.join().getMarker()->type, typeword::make(SqlTypeId::Bool));
        EXPECT_EQ(nullable.join().getMarker()->type, typeword::make(SqlTypeId::Bool, 0, 0, true));
        // A NULL marker would tell a filtered row from one without partner: nothing moves
        EXPECT_FALSE(nullable.join().canMergeLeftFilter());
        EXPECT_FALSE(nullable.join().canMergeRightFilter());
        // Without NULLs, a row of the other side that was filtered out before the join and one
        // that fails the merged condition both simply give no match. The marker is false either
        // way, so this one side stays mergeable.
        EXPECT_TRUE(type == JoinType::LeftMark ? strict.join().canMergeRightFilter() : strict.join().canMergeLeftFilter());
    }
}
//---------------------------------------------------------------------------
TEST(Join, SwapInputsMirrorsTheTypeAndTheMarks) {
    for (JoinType type : allJoinTypes()) {
        SCOPED_TRACE(joinTypeName(static_cast<uint32_t>(type)));
        JoinFixture fixture(type);
        Join& join = fixture.join();
        // Kept to show that the swap keeps the same marker object. IU references are by pointer,
        // so a newly made marker would leave expressions above the join pointing at the old one.
        IU* marker = join.getMarker();
        // A fresh join has method Auto, so a different value is set first; otherwise a swap that
        // reset the method would go unnoticed.
        join.setMethod(JoinMethod::Hash);
        EXPECT_TRUE(join.swapInputs());
        EXPECT_EQ(join.getType(), mirrorJoinType(type));
        EXPECT_EQ(join.getLeft(), fixture.rightScan);
        EXPECT_EQ(join.getRight(), fixture.leftScan);
        EXPECT_EQ(fixture.rightScan->getParent(), &join);
        EXPECT_EQ(fixture.leftScan->getParent(), &join);
        // A swap also fixes the sides. That is why the swapInputsIfAllowed call further down
        // refuses: the sides of this join have just been decided.
        EXPECT_TRUE(join.hasFixedSides());
        EXPECT_EQ(join.getMarker(), marker);
        EXPECT_EQ(join.getMethod(), JoinMethod::Hash);
        // The marks are those of a join built with the mirrored type
        JoinFixture mirrored(mirrorJoinType(type));
        EXPECT_TRUE(marksOf(join) == marksOf(mirrored.join()));
        // Snapshot taken before the refused swap, to show that a refusal returns false and leaves
        // type, inputs and marks as they were.
        InputMarks before = marksOf(join);
        EXPECT_FALSE(join.swapInputsIfAllowed());
        EXPECT_EQ(join.getType(), mirrorJoinType(type));
        EXPECT_EQ(join.getLeft(), fixture.rightScan);
        EXPECT_TRUE(marksOf(join) == before);
    }
    // The counterpart: a join whose sides are still free. The checked variant swaps it, turning
    // LeftAnti into RightAnti, and fixes the sides just as the unconditional swap does.
    JoinFixture free(JoinType::LeftAnti);
    EXPECT_TRUE(free.join().swapInputsIfAllowed());
    EXPECT_EQ(free.join().getType(), JoinType::RightAnti);
    EXPECT_TRUE(free.join().hasFixedSides());
}
//---------------------------------------------------------------------------
TEST(Join, InputSlotsIncludeTheMagicInput) {
    JoinFixture fixture(JoinType::Inner);
    Join& join = fixture.join();
    // Slot 2 exists even while it is empty: its address is returned here, while getInput(2) gives
    // null until an operator is assigned. Index 3 has no slot at all.
    EXPECT_EQ(join.getInputSlot(2), &join.getMagicSlot());
    EXPECT_EQ(join.getInputSlot(3), nullptr);
    EXPECT_EQ(join.getInput(2), nullptr);
    auto* magic = new TestScan(3, {{"m", integerType}});
    // Assigning through the slot with the join as owner also sets the parent link of the new
    // input, which is checked below.
    join.getMagicSlot().assign(&join, magic);
    EXPECT_EQ(join.getInput(2), magic);
    EXPECT_EQ(magic->getParent(), &join);
    // The magic input's IUs never pass through; the inputs' still do
    vector<unique_ptr<IU>*> produced;
    EXPECT_EQ(join.collectProducedIUs(produced, false), 4);
    // The shape stays Binary although a third input is now attached, so code that walks inputs by
    // shape alone does not learn of the magic input.
    EXPECT_EQ(join.getShape(), OperatorShape::Binary);
    EXPECT_EQ(join.getKind(), OperatorKind::Join);
}
//---------------------------------------------------------------------------
TEST(Join, AddConditionConjoinsAndDropsEstimatesAndDependencies) {
    JoinFixture fixture(JoinType::Inner);
    Join& join = fixture.join();
    OptimizerOptions options;
    // The estimate has to exist before a condition is added, or the check for its removal further
    // down would pass without proving anything.
    join.estimateCardinality(options);
    EXPECT_GE(join.getCardinality(), 0);
    IUSet l0;
    l0.insert(fixture.iu("l0"));
    IUSet closed = l0;
    // This call also makes the join compute its dependencies, so there is an older result that
    // addCondition must drop. closure extends the set it is given in place, hence the copy of l0.
    join.getFunctionalDependencies()->closure(closed);
    // The condition is l1 = r0 and neither scan has a key, so nothing leads from l0 to r1 yet.
    EXPECT_FALSE(closed.contains(fixture.iu("r1")));

    // A constant true adds nothing to a conjunction: the condition stays the bare comparison
    // instead of becoming an And with two arguments.
    join.addCondition(own(makeBoolConstant(true)));
    EXPECT_EQ(join.getCondition()->getKind(), ExpressionKind::Compare);
    join.addCondition(own(compareIUs(fixture.iu("l0"), fixture.iu("r1"))));
    ASSERT_EQ(join.getCondition()->getKind(), ExpressionKind::Nary);
    auto& conjunction = static_cast<const NaryExpression&>(*join.getCondition());
    EXPECT_EQ(conjunction.getOperation(), operation::And);
    EXPECT_EQ(conjunction.getArguments().size(), 2u);
    // The new And node must name the join as its operator, like the comparison it replaced.
    EXPECT_EQ(join.getCondition()->getOperator(), &join);
    // -1.0 stands for "not estimated". The old estimate was made for the weaker condition and may
    // not survive it.
    EXPECT_EQ(join.getCardinality(), -1.0);
    // The set was extended by the earlier call, so it is reset to {l0} first. With l0 = r1 now in
    // the condition, the closure reaches r1; dependencies kept from before would not.
    closed = l0;
    join.getFunctionalDependencies()->closure(closed);
    EXPECT_TRUE(closed.contains(fixture.iu("r1")));
}
//---------------------------------------------------------------------------
TEST(Join, AddConditionDropsDependenciesCachedWithoutEstimate) {
    JoinFixture fixture(JoinType::Inner);
    // The Select takes the tree over and fixture.root becomes null, so fixture.join() may not be
    // called any more and the join is reached through the Select. fixture.iu() still works,
    // because it goes through the scan pointers.
    Select top(OperatorPtr(fixture.root.release()), makeBoolConstant(true));
    Join& join = static_cast<Join&>(*top.getInputOperator());
    IUSet l0;
    l0.insert(fixture.iu("l0"));
    // Asking for the dependencies caches them without making an estimate; the next assertion
    // confirms that. Invalidation therefore cannot be skipped just because the cardinality is
    // still -1.0.
    ASSERT_NE(join.getFunctionalDependencies(), nullptr);
    ASSERT_EQ(join.getCardinality(), -1.0);
    join.addCondition(own(compareIUs(fixture.iu("l0"), fixture.iu("r1"))));
    IUSet closed = l0;
    join.getFunctionalDependencies()->closure(closed);
    EXPECT_TRUE(closed.contains(fixture.iu("r1")));
}
//---------------------------------------------------------------------------
TEST(Join, ProducesSingleTupleByType) {
    struct Case {
        JoinType type;
        double leftRows, rightRows;
        // exactlyOne asks whether precisely one row comes out, false whether at most one does.
        // expected is the answer to that question.
        bool exactlyOne, expected;
    };
    // Inner 1 x 1 gives at most one row but not surely one, since the condition may fail.
    // LeftOuter 1 x 0 gives exactly one, extended with NULLs, while 0 x 1 gives none. FullOuter 1
    // x 1 can give two rows when the sides do not match. LeftSemi 1 x 50 still gives at most one,
    // because a left row comes out once however many partners it has.
    const Case cases[] = {
        {JoinType::Inner, 1, 1, true, false},
        {JoinType::Inner, 1, 1, false, true},
        {JoinType::Inner, 1, 2, false, false},
        {JoinType::LeftOuter, 1, 1, true, true},
        {JoinType::LeftOuter, 1, 0, true, true},
        {JoinType::LeftOuter, 1, 2, true, false},
        {JoinType::LeftOuter, 0, 1, true, false},
        {JoinType::RightOuter, 1, 1, true, true},
        {JoinType::RightOuter, 2, 1, true, false},
        {JoinType::FullOuter, 1, 1, false, false},
        {JoinType::LeftSemi, 1, 50, false, true},
        {JoinType::LeftSemi, 1, 1, true, false},
        {JoinType::RightAnti, 50, 1, false, true},
        {JoinType::LeftMark, 1, 50, true, true},
        {JoinType::RightSingle, 50, 1, true, true},
        {JoinType::LeftSingleInner, 1, 1, true, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(joinTypeName(static_cast<uint32_t>(c.type))) + " " + to_string(c.leftRows) + " x " + to_string(c.rightRows) + (c.exactlyOne ? " exactly one" : " at most one"));
        JoinFixture fixture(c.type, integerType, false, c.leftRows, c.rightRows);
        EXPECT_EQ(fixture.join().producesSingleTuple(c.exactlyOne), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(Join, FunctionalDependenciesByType) {
    // Keys l0 and r0; the condition l1 = r0
    struct Case {
        JoinType type;
        // The column expected to form the whole key of the output. Text without a first character
        // means that no key is expected, which is how the loop below tests it.
        const char* key;
        // Whether the closure of the first column contains the second. Both can hold only where an
        // output row carries both sides; semi, anti and mark joins expect neither.
        bool l1DeterminesR0, r0DeterminesL1;
    };
    // For Inner, a left row meets at most one right row, because r0 is the key of the right scan
    // and l1 = r0 picks a single value of it. No left row is repeated, so l0 stays a key.
    // RightSingle instead keeps r0, since a right row comes out once.
    const Case cases[] = {
        {JoinType::Inner, "l0", true, true},
        {JoinType::LeftSingleInner, "l0", true, true},
        {JoinType::RightSingleInner, "l0", true, true},
        // The preserved side's l1 fixes r0; a NULL-extended r0 fixes nothing
        {JoinType::LeftOuter, "l0", true, false},
        {JoinType::RightOuter, "", false, true},
        {JoinType::FullOuter, "", false, false},
        {JoinType::LeftSemi, "l0", false, false},
        {JoinType::LeftAnti, "l0", false, false},
        {JoinType::LeftMark, "l0", false, false},
        {JoinType::RightSemi, "r0", false, false},
        {JoinType::RightAnti, "r0", false, false},
        {JoinType::RightMark, "r0", false, false},
        {JoinType::LeftSingle, "l0", true, false},
        {JoinType::RightSingle, "r0", false, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(joinTypeName(static_cast<uint32_t>(c.type)));
        // keyed is set here: without the keys on l0 and r0 the joins would have nothing to derive
        // a key from.
        JoinFixture fixture(c.type, integerType, true);
        const FunctionalDependencies* dependencies = fixture.join().getFunctionalDependencies();
        ASSERT_NE(dependencies, nullptr);
        // A second call returns the same pointer, so the dependencies are computed once and kept
        // in the join.
        EXPECT_EQ(fixture.join().getFunctionalDependencies(), dependencies);
        EXPECT_EQ(dependencies->hasKey, *c.key != 0);
        if (*c.key) {
            EXPECT_EQ(dependencies->key.size(), 1u);
            EXPECT_TRUE(dependencies->key.contains(fixture.iu(c.key)));
        }
        // Starts from a fresh set on each call, because closure adds to the set it is given and an
        // earlier result would carry over.
        auto determines = [&](const char* from, const char* to) {
            IUSet closed;
            closed.insert(fixture.iu(from));
            dependencies->closure(closed);
            return closed.contains(fixture.iu(to));
        };
        EXPECT_EQ(determines("l1", "r0"), c.l1DeterminesR0);
        EXPECT_EQ(determines("r0", "l1"), c.r0DeterminesL1);
    }
}
//---------------------------------------------------------------------------
TEST(Join, PlanJsonRoundTripForEveryType) {
    // Stays alive for the whole test: the plans read back here contain test scans.
    TestScanScope scanReader;
    for (JoinType type : allJoinTypes()) {
        SCOPED_TRACE(joinTypeName(static_cast<uint32_t>(type)));
        // Nullable columns give the mark joins a nullable marker, so the comparison of marker
        // types below also covers that flag.
        JoinFixture fixture(type, nullableIntegerType);
        Join& join = fixture.join();
        // Spreads the join methods over the types: the type code modulo joinMethodCount is always
        // a valid method code, so type 0 gets method 0 and the methods start over after the last
        // one.
        join.setMethod(static_cast<JoinMethod>(static_cast<unsigned>(type) % joinMethodCount));
        // A full outer join carries a marker once unnesting gave it one
        if (type == JoinType::FullOuter) join.provideMarker("joinmarker", typeword::make(SqlTypeId::Bool));
        PlanRoundTrip trip(join);
        expectStableRoundTrip(*trip.copy);
        // The quotes are part of the searched text, so a type name that is merely the start of a
        // longer one does not match.
        EXPECT_NE(trip.text.find("\"type\":\"" + string(joinTypeName(static_cast<uint32_t>(type))) + "\""), string::npos) << trip.text;
        EXPECT_NE(trip.text.find("\"method\":\"" + string(joinMethodName(static_cast<uint32_t>(join.getMethod()))) + "\""), string::npos) << trip.text;
        // An absent magic input leaves the member out altogether instead of writing an empty one.
        // The marker follows the same rule.
        EXPECT_EQ(trip.text.find("\"magic\""), string::npos);
        EXPECT_EQ(trip.text.find("\"marker\"") != string::npos, join.getMarker() != nullptr);

        // The read join restores its links and the marks of its inputs
        ASSERT_EQ(trip.copy->getKind(), OperatorKind::Join);
        auto& copy = static_cast<Join&>(*trip.copy);
        EXPECT_EQ(copy.getType(), type);
        EXPECT_EQ(copy.getMethod(), join.getMethod());
        EXPECT_FALSE(copy.hasFixedSides());
        EXPECT_EQ(copy.getCondition()->getOperator(), &copy);
        EXPECT_EQ(copy.getLeft()->getParent(), &copy);
        EXPECT_EQ(copy.isOuterJoin(), join.isOuterJoin());
        EXPECT_EQ(copy.isBarrier(), join.isBarrier());
        // The text has no member for these marks, as the expected text in the next test shows. The
        // reader has to set them again from the join type.
        EXPECT_TRUE(marksOf(copy) == marksOf(join));
        ASSERT_EQ(copy.getMarker() != nullptr, join.getMarker() != nullptr);
        if (copy.getMarker()) {
            // The producer must be the copy. A link to the original join would dangle once that
            // tree is gone.
            EXPECT_EQ(copy.getMarker()->producer, &copy);
            EXPECT_EQ(copy.getMarker()->type, join.getMarker()->type);
        }
    }
}
//---------------------------------------------------------------------------
TEST(Join, PlanJsonWritesTheMembersInOrder) {
    TestScanScope scanReader;
    JoinFixture fixture(JoinType::LeftMark);
    // The magic scan is attached before writing, so that this one plan contains both optional
    // members, marker and magic.
    fixture.join().getMagicSlot().assign(&fixture.join(), new TestScan(3, {{"m", integerType}}));
    PlanRoundTrip trip(fixture.join());
    expectStableRoundTrip(*trip.copy);
    // Compared character by character, so member order, indentation and spacing all count.
    // Operator ids run from the join down: 1 for the join, 2 for left, 3 for right, 4 for magic.
    // The method is written even when it is auto.
    const char* expected = R"({
 "operator":"join",
 "operatorId":1,
 "left":{
  "operator":"tablescan",
  "operatorId":2,
  "table":1,
  "columns":[{"iu":{"iu":"l0", "type":{"type":"Integer"}}}, {"iu":{"iu":"l1", "type":{"type":"Integer"}}}],
  "rows":100
 },
 "right":{
  "operator":"tablescan",
  "operatorId":3,
  "table":2,
  "columns":[{"iu":{"iu":"r0", "type":{"type":"Integer"}}}, {"iu":{"iu":"r1", "type":{"type":"Integer"}}}],
  "rows":100
 },
 "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"l1"}, "right":{"expression":"iuref", "iu":"r0"}, "direction":"=", "collate":""},
 "type":"leftmark",
 "method":"auto",
 "marker":{"iu":"marker", "type":{"type":"Bool"}},
 "magic":{
  "operator":"tablescan",
  "operatorId":4,
  "table":3,
  "columns":[{"iu":{"iu":"m", "type":{"type":"Integer"}}}],
  "rows":100
 }
})";
    EXPECT_EQ(trip.text, expected);
    auto& copy = static_cast<Join&>(*trip.copy);
    ASSERT_NE(copy.getMagic(), nullptr);
    EXPECT_EQ(copy.getMagic()->getParent(), &copy);
}
//---------------------------------------------------------------------------
TEST(Join, PlanJsonReadingDefaultsAndErrors) {
    TestScanScope scanReader;
    // The texts carry no operatorId, so reading does not depend on it. The scans use the column
    // names a and b, which the condition below refers to.
    const string scan = R"({"operator": "tablescan", "table": 1, "rows": 1, "columns": [{"iu": {"iu": "a", "type": {"type": "Integer"}}}]})";
    const string scan2 = R"({"operator": "tablescan", "table": 2, "rows": 1, "columns": [{"iu": {"iu": "b", "type": {"type": "Integer"}}}]})";
    const string condition = R"({"expression": "compare", "left": {"expression": "iuref", "iu": "a"}, "right": {"expression": "iuref", "iu": "b"}, "direction": "=", "collate": ""})";
    // The members are pasted directly behind the right input, so the argument has to start with
    // its own comma.
    auto join = [&](const string& members) { return R"({"operator": "join", "left": )" + scan + R"(, "right": )" + scan2 + members + "}"; };

    // Without "method" the join is "auto"; a leftsingle join marks its right input when read
    PlanReader reader(nullptr);
    unique_ptr<Operator> read = readPlanText(reader, join(R"(, "condition": )" + condition + R"(, "type": "leftsingle")"));
    auto& leftSingle = static_cast<Join&>(*read);
    EXPECT_EQ(leftSingle.getMethod(), JoinMethod::Auto);
    EXPECT_TRUE(leftSingle.getRight()->isNullSupplied());
    EXPECT_EQ(leftSingle.getRight()->getBarrier(), &leftSingle);
    EXPECT_FALSE(leftSingle.getLeft()->isNullSupplied());

    EXPECT_NE(readError(join(R"(, "condition": )" + condition + R"(, "type": "sideways")")).find("unknown enum value"), string::npos);
    // The type is valid here, so the error must come from the method. Leaving the method out is
    // fine, but a name that is not known is refused.
    EXPECT_NE(readError(join(R"(, "condition": )" + condition + R"(, "type": "inner", "method": "merge")")).find("unknown enum value"), string::npos);
    // Condition and type are both required, unlike the method: this plan leaves out the condition
    // and the next one the type.
    EXPECT_NE(readError(join(R"(, "type": "inner")")).find("unknown entry"), string::npos);
    EXPECT_NE(readError(join(R"(, "condition": )" + condition)).find("unknown entry"), string::npos);
}
//---------------------------------------------------------------------------
TEST(Join, EqualsComparesKeysInAnyOrder) {
    TestScanScope scanReader;
    // Each call makes new scans and so new IUs. Two results never share a pointer, and the
    // comparison has to match columns by their place in the tree.
    auto build = [](bool swapped, JoinType type, JoinMethod method, bool sidesFixed) {
        auto* left = new TestScan(1, {{"l0", integerType}, {"l1", integerType}});
        auto* right = new TestScan(2, {{"r0", integerType}, {"r1", integerType}});
        // Fetched before the scans are handed to the join. The IUs live on the heap, so the
        // pointers stay valid after the move.
        IU *l0 = left->columns[0].get(), *l1 = left->columns[1].get(), *r0 = right->columns[0].get(), *r1 = right->columns[1].get();
        vector<ExpressionPtr> conjuncts;
        // Both branches state the same three conditions. This one changes their order and writes
        // l1 = r1 as r1 = l1; l0 < r0 keeps its direction, since exchanging its operands would
        // change its meaning.
        if (swapped) {
            conjuncts.push_back(own(compareIUs(r1, l1)));
            conjuncts.push_back(own(compareIUs(l0, r0, ComparisonMode::Less)));
            conjuncts.push_back(own(compareIUs(l0, r0)));
        } else {
            conjuncts.push_back(own(compareIUs(l0, r0)));
            conjuncts.push_back(own(compareIUs(l1, r1)));
            conjuncts.push_back(own(compareIUs(l0, r0, ComparisonMode::Less)));
        }
        Join* join = new Join(OperatorPtr(left), OperatorPtr(right), makeConjunction(conjuncts), type, sidesFixed);
        join->setMethod(method);
        return OperatorPtr(join);
    };
    OperatorPtr base = build(false, JoinType::LeftMark, JoinMethod::Hash, false);
    OperatorPtr reordered = build(true, JoinType::LeftMark, JoinMethod::Hash, false);
    // The result tests false when the trees differ. Otherwise it maps IUs of the second tree to
    // those of the first, so lookups start from the reordered tree.
    auto mapping = compareOperatorTrees(base.get(), reordered.get());
    ASSERT_TRUE(mapping);
    auto& baseJoin = static_cast<Join&>(*base);
    auto& reorderedJoin = static_cast<Join&>(*reordered);
    EXPECT_EQ(mapping->find(reorderedJoin.getMarker()), baseJoin.getMarker());
    // r1 is a column from below the join, so the mapping has to include what the inputs produce as
    // well as the join's own marker.
    EXPECT_EQ(mapping->find(static_cast<TestScan*>(reorderedJoin.getRight())->columns[1].get()), static_cast<TestScan*>(baseJoin.getRight())->columns[1].get());

    // From here each variant differs from base in one property: the method, then the fixed sides,
    // then the type. The temporary tree lives until the end of the statement, long enough for the
    // comparison.
    EXPECT_FALSE(compareOperatorTrees(base.get(), build(false, JoinType::LeftMark, JoinMethod::Auto, false).get()));
    EXPECT_FALSE(compareOperatorTrees(base.get(), build(false, JoinType::LeftMark, JoinMethod::Hash, true).get()));
    EXPECT_FALSE(compareOperatorTrees(base.get(), build(false, JoinType::LeftSemi, JoinMethod::Hash, false).get()));

    // A copy read from the plan compares equal and maps its IUs onto the original's
    PlanRoundTrip trip(*base);
    auto copyMapping = compareOperatorTrees(base.get(), trip.copy.get());
    ASSERT_TRUE(copyMapping);
    auto& copy = static_cast<Join&>(*trip.copy);
    EXPECT_EQ(copyMapping->find(copy.getMarker()), baseJoin.getMarker());
    EXPECT_EQ(copyMapping->find(static_cast<TestScan*>(copy.getLeft())->columns[0].get()), static_cast<TestScan*>(baseJoin.getLeft())->columns[0].get());
}
//---------------------------------------------------------------------------
TEST(Join, EqualsNeedsTheSameKeysAndResiduals) {
    // The condition comes from a callback, because it must refer to the columns of the scans made
    // in this very call; one prebuilt expression could not serve two trees.
    auto build = [](auto makeCondition) {
        auto* left = new TestScan(1, {{"l0", integerType}, {"l1", integerType}});
        auto* right = new TestScan(2, {{"r0", integerType}, {"r1", integerType}});
        vector<ExpressionPtr> conjuncts = makeCondition(left->columns, right->columns);
        return OperatorPtr(new Join(OperatorPtr(left), OperatorPtr(right), makeConjunction(conjuncts), JoinType::Inner, false));
    };
    using Columns = vector<unique_ptr<IU>>;
    auto twoKeys = [](Columns& l, Columns& r) {
        vector<ExpressionPtr> result;
        result.push_back(own(compareIUs(l[0].get(), r[0].get())));
        result.push_back(own(compareIUs(l[1].get(), r[1].get())));
        return result;
    };
    // Also two equalities, but both are l0 = r0, once with its sides exchanged. Counting keys, or
    // looking up each of them in the other join without marking it as used, would take this for
    // equal to twoKeys.
    auto oneKeyTwice = [](Columns& l, Columns& r) {
        vector<ExpressionPtr> result;
        result.push_back(own(compareIUs(l[0].get(), r[0].get())));
        result.push_back(own(compareIUs(r[0].get(), l[0].get())));
        return result;
    };
    // Has the same column pairs as twoKeys, but l1 < r1 is no equality and so remains a residual.
    // One key and one residual may not match two keys.
    auto keyAndResidual = [](Columns& l, Columns& r) {
        vector<ExpressionPtr> result;
        result.push_back(own(compareIUs(l[0].get(), r[0].get())));
        result.push_back(own(compareIUs(l[1].get(), r[1].get(), ComparisonMode::Less)));
        return result;
    };
    OperatorPtr base = build(twoKeys);
    EXPECT_TRUE(compareOperatorTrees(base.get(), build(twoKeys).get()));
    EXPECT_FALSE(compareOperatorTrees(base.get(), build(oneKeyTwice).get()));
    EXPECT_FALSE(compareOperatorTrees(base.get(), build(keyAndResidual).get()));
}
//---------------------------------------------------------------------------
TEST(Join, OptimizeVisitsBothInputsAndSimplifiesTheCondition) {
    JoinFixture fixture(JoinType::Inner);
    Join& join = fixture.join();
    // Replaces the condition with l1 = r0 AND true, so that the Simplify phase has a constant to
    // remove.
    join.getConditionSlot().assign(&join, makeAll(expressionList(compareIUs(fixture.iu("l1"), fixture.iu("r0")), unique_ptr<Expression>(makeBoolConstant(true)))));
    OptimizerOptions options;
    Operator::optimizeGuarded(options, OptimizerPhase::Simplify, fixture.root);
    // The scan records the phases it is asked to run. A list with this single entry shows one
    // visit, neither none nor a repeated one.
    EXPECT_EQ(fixture.leftScan->phases, vector<OptimizerPhase>{OptimizerPhase::Simplify});
    EXPECT_EQ(fixture.rightScan->phases, vector<OptimizerPhase>{OptimizerPhase::Simplify});
    EXPECT_EQ(join.getCondition()->getKind(), ExpressionKind::Compare);
}
//---------------------------------------------------------------------------
/// An unnesting of a dependent join: outer scan o (column x, the required IU)
/// and, below the join under test, a filter that refers to x
struct Unnesting {
    // The order of the members matters: x is read from outer, context uses outer and x, and
    // equivalence points to context. They also hold addresses within this object, so do not copy
    // or move it.
    TestScan outer{9, {{"x", integerType}}};
    IU* x = outer.columns[0].get();
    // The lambda is called on the spot and builds the set of required IUs, which holds x alone.
    UnnestingContext context{&outer, nullptr, [this] {
                                 IUSet set;
                                 set.insert(x);
                                 return set;
                             }()};
    IUEquivalence equivalence{&context};
};
/// A join whose right input is a filter r0 = x over its right scan, or its left input the filter l0 = x
struct DependentInput {
    // Like the scans, the filter is owned by the tree below root. The pointers are kept so that a
    // test can name the nodes after the rewrite has moved them.
    TestScan* leftScan;
    TestScan* rightScan;
    Select* filter;
    OperatorPtr root;

    // x belongs to a scan outside this tree, so the filter is the part that depends on the outer
    // side. The join condition is l1 = r1 and does not mention x.
    DependentInput(JoinType type, IU* x, bool filterOnLeft) {
        leftScan = new TestScan(1, {{"l0", integerType}, {"l1", integerType}});
        rightScan = new TestScan(2, {{"r0", integerType}, {"r1", integerType}});
        Operator* left = leftScan;
        Operator* right = rightScan;
        if (filterOnLeft)
            left = filter = new Select(OperatorPtr(leftScan), compareIUs(leftScan->column(0), x));
        else
            right = filter = new Select(OperatorPtr(rightScan), compareIUs(rightScan->column(0), x));
        // The scans may already sit below the Select here, but they are still the same objects, so
        // their columns can go into the condition.
        root = OperatorPtr(makeJoin(left, right, compareIUs(leftScan->columns[1].get(), rightScan->columns[1].get()), type));
    }
    // Valid while root is the join. The rewrite of a full outer join puts a Map into root, so take
    // the pointer before rewriting there.
    Join& join() { return static_cast<Join&>(*root); }
};
//---------------------------------------------------------------------------
TEST(Join, RewriteIUsVisitsTheDependentInputAlone) {
    struct Case {
        JoinType type;
        bool filterOnLeft;
    };
    // Pinned on the right of a join that drops unmatched left rows, or on the left of one that drops unmatched right rows
    for (auto c : {Case{JoinType::Inner, false}, Case{JoinType::LeftSemi, false}, Case{JoinType::RightSingle, false}, Case{JoinType::Inner, true}, Case{JoinType::LeftOuter, true}}) {
        SCOPED_TRACE(string(joinTypeName(static_cast<uint32_t>(c.type))) + (c.filterOnLeft ? " left" : " right"));
        Unnesting unnesting;
        DependentInput input(c.type, unnesting.x, c.filterOnLeft);
        // Holds the operators below the join that refer to x. The rewrite takes the filter off the
        // list once it has dealt with it, so the list must be empty afterwards.
        vector<Operator*> pinned{input.filter};
        Operator::rewriteIUsGuarded(unnesting.equivalence, input.root, pinned);
        // The filter says l0 = x or r0 = x, so its own column can stand for x from then on.
        IU* replacement = c.filterOnLeft ? input.leftScan->columns[0].get() : input.rightScan->columns[0].get();
        EXPECT_EQ(unnesting.equivalence.substitute(unnesting.x), replacement);
        EXPECT_TRUE(pinned.empty());
        // The equality in the filter already supplies the values of x, so no domain had to be
        // built.
        EXPECT_FALSE(unnesting.context.domain);
        // The other input was not touched
        EXPECT_EQ(input.join().getLeft()->getKind(), c.filterOnLeft ? OperatorKind::Select : OperatorKind::TableScan);
        EXPECT_EQ(input.join().getRight()->getKind(), c.filterOnLeft ? OperatorKind::TableScan : OperatorKind::Select);
        // With one side rewritten there is a single substitute and nothing to compare, so no
        // conjunct was added to the condition.
        EXPECT_EQ(input.join().getCondition()->getKind(), ExpressionKind::Compare);
    }
}
//---------------------------------------------------------------------------
TEST(Join, RewriteIUsOfAPreservingJoinRewritesBothInputsAndComparesTheirSubstitutes) {
    Unnesting unnesting;
    // The filter is on the right, but a left outer join also returns left rows without a partner.
    // For those, r0 is NULL and cannot stand for x, so the left input needs a source of its own.
    DependentInput input(JoinType::LeftOuter, unnesting.x, false);
    vector<Operator*> pinned{input.filter};
    Operator::rewriteIUsGuarded(unnesting.equivalence, input.root, pinned);
    Join& join = input.join();
    // The left input found no equivalent of x and reads the domain
    ASSERT_EQ(join.getLeft()->getKind(), OperatorKind::Join);
    // The left scan is now wrapped in a join whose left input is a TempScan that delivers the
    // domain; its first output column carries x.
    auto* domainJoin = static_cast<Join*>(join.getLeft());
    ASSERT_EQ(domainJoin->getLeft()->getKind(), OperatorKind::TempScan);
    IU* domainColumn = static_cast<TempScan*>(domainJoin->getLeft())->getOutput()[0].iu.get();
    EXPECT_TRUE(unnesting.context.domain);
    // The output carries the left input: its substitute wins, the right one must agree
    EXPECT_EQ(unnesting.equivalence.substitute(unnesting.x), domainColumn);
    ASSERT_EQ(join.getCondition()->getKind(), ExpressionKind::Nary);
    auto& conjuncts = static_cast<const NaryExpression&>(*join.getCondition()).getArguments();
    ASSERT_EQ(conjuncts.size(), 2u);
    // The original condition comes first and the added comparison second. It ties the two
    // substitutes together, so that a left row meets just the right rows that belong to the same
    // x.
    auto& comparison = static_cast<ComparisonExpression&>(*conjuncts[1]);
    EXPECT_EQ(comparison.getMode(), ComparisonMode::Is);
    EXPECT_EQ(static_cast<IURefExpression&>(*comparison.getLeft()).getIU(), domainColumn);
    EXPECT_EQ(static_cast<IURefExpression&>(*comparison.getRight()).getIU(), input.rightScan->columns[0].get());
    EXPECT_EQ(join.getCondition()->getOperator(), &join);
}
//---------------------------------------------------------------------------
TEST(Join, RewriteIUsOfAMarkJoinTakesTheSubstituteOfTheOutputSide) {
    Unnesting unnesting;
    // The filter is on the left, yet a right mark join returns its right rows. l0 is not part of
    // the output and cannot serve as the substitute above the join.
    DependentInput input(JoinType::RightMark, unnesting.x, true);
    vector<Operator*> pinned{input.filter};
    Operator::rewriteIUsGuarded(unnesting.equivalence, input.root, pinned);
    // The right input is preserved and so rewritten too; the right side's substitute wins
    ASSERT_EQ(input.join().getRight()->getKind(), OperatorKind::Join);
    IU* domainColumn = static_cast<TempScan*>(static_cast<Join*>(input.join().getRight())->getLeft())->getOutput()[0].iu.get();
    EXPECT_EQ(unnesting.equivalence.substitute(unnesting.x), domainColumn);
}
//---------------------------------------------------------------------------
TEST(Join, RewriteIUsOfAFullOuterJoinChoosesTheSubstituteByTheMarker) {
    Unnesting unnesting;
    DependentInput input(JoinType::FullOuter, unnesting.x, false);
    // Taken before the rewrite, because root holds the new Map afterwards and input.join() would
    // cast the wrong operator.
    Join* join = &input.join();
    vector<Operator*> pinned{input.filter};
    Operator::rewriteIUsGuarded(unnesting.equivalence, input.root, pinned);

    // The left input joined the domain; the right one learned x = r0
    IU* domainColumn = static_cast<TempScan*>(static_cast<Join*>(join->getLeft())->getLeft())->getOutput()[0].iu.get();
    IU* r0 = input.rightScan->columns[0].get();
    auto& conjuncts = static_cast<const NaryExpression&>(*join->getCondition()).getArguments();
    ASSERT_EQ(conjuncts.size(), 2u);
    auto& comparison = static_cast<ComparisonExpression&>(*conjuncts[1]);
    EXPECT_EQ(static_cast<IURefExpression&>(*comparison.getLeft()).getIU(), domainColumn);
    EXPECT_EQ(static_cast<IURefExpression&>(*comparison.getRight()).getIU(), r0);

    // The join got a boolean marker; a map above it takes x from the side the marker says is present
    IU* marker = join->getMarker();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->name, "joinmarker");
    EXPECT_EQ(marker->type, typeword::make(SqlTypeId::Bool));
    EXPECT_EQ(marker->producer, join);
    ASSERT_EQ(input.root->getKind(), OperatorKind::Map);
    auto& map = static_cast<Map&>(*input.root);
    // The Map took the join's place at the top: it has no parent, and it has become the parent of
    // the join.
    EXPECT_EQ(map.getParent(), nullptr);
    EXPECT_EQ(map.getInput(0), join);
    EXPECT_EQ(join->getParent(), &map);
    ASSERT_EQ(map.values.size(), 1u);
    IU* chosen = map.values[0].iu.get();
    EXPECT_EQ(chosen->name, "x");
    EXPECT_EQ(chosen->type, integerType);
    EXPECT_EQ(chosen->producer, &map);
    // Operators above must use the column computed by the Map, not one of the two substitutes
    // below it.
    EXPECT_EQ(unnesting.equivalence.substitute(unnesting.x), chosen);
    ASSERT_EQ(map.values[0].expression->getKind(), ExpressionKind::SearchedCase);
    auto& choice = static_cast<SearchedCaseExpression&>(*map.values[0].expression);
    ASSERT_EQ(choice.getBranches().size(), 1u);
    // The expression reads: when the marker is true take the domain column, else r0. For a right
    // row without a partner the domain column is NULL, and the else branch supplies x from r0.
    EXPECT_EQ(static_cast<IURefExpression&>(*choice.getBranches()[0].first).getIU(), marker);
    EXPECT_EQ(static_cast<IURefExpression&>(*choice.getBranches()[0].second).getIU(), domainColumn);
    EXPECT_EQ(static_cast<IURefExpression&>(*choice.getElse()).getIU(), r0);
    EXPECT_EQ(choice.getOperator(), &map);
}
//---------------------------------------------------------------------------
TEST(Join, ProvideMarkerKeepsAnExistingMarker) {
    JoinFixture mark(JoinType::LeftMark);
    IU* marker = mark.join().getMarker();
    // Asking for a marker is no rename: an existing one is returned unchanged, so its name is
    // still "marker" and references to it stay valid.
    EXPECT_EQ(mark.join().provideMarker("joinmarker", typeword::make(SqlTypeId::Bool)), marker);
    EXPECT_EQ(marker->name, "marker");
    JoinFixture full(JoinType::FullOuter);
    EXPECT_FALSE(full.join().getMarker());
    IU* created = full.join().provideMarker("joinmarker", typeword::make(SqlTypeId::Bool));
    EXPECT_EQ(full.join().getMarker(), created);
    // A second request with another name returns the marker made by the first, so callers can ask
    // repeatedly and share one IU.
    EXPECT_EQ(full.join().provideMarker("other", typeword::make(SqlTypeId::Bool)), created);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
