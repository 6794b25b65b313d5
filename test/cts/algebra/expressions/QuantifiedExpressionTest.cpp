/*
 * Checks the comparison of one input with a list of values under ALL or SOME: its mode names,
 * three-valued folding, type, equality, hash, estimate and plan text. Most tests build the node
 * with quantified, and constants turns optional integers into a list in which nullopt is NULL.
 * Folding walks the list from left to right until a value decides the result, and its flag selects
 * a cheap walk over the first 16 values or a full one. An undecided walk yields no value, shown as
 * "none", which is different from a folded NULL.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/QuantifiedExpression.hpp"
#include "test/cts/algebra/InListTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace quantifiedexpressiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::inlisttest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using QuantifiedExpressionTest = OperationTest;
//---------------------------------------------------------------------------
/// A quantified comparison without collation
unique_ptr<QuantifiedExpression> quantified(unique_ptr<Expression> input, QuantifiedMode mode, vector<ExpressionPtr> values) {
    // The collation is fixed to the default here; tests that need another one construct the node
    // themselves.
    return make_unique<QuantifiedExpression>(std::move(input), std::move(values), mode, Collation{});
}
/// Integer constants, NULL for nullopt
vector<ExpressionPtr> constants(const vector<optional<int32_t>>& values) {
    vector<unique_ptr<Expression>> result;
    // A NULL still carries the type Integer, so it is compared like its neighbours.
    for (auto& v : values) result.push_back(v ? intConst(*v) : nullConst(SqlTypeId::Integer));
    return slots(std::move(result));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedExpressionTest, ModeNames) {
    // The position in this array is the numeric value of the mode: six ALL modes, then the six
    // SOME modes in the same order of operators. Moving an enum value breaks the match.
    const char* names[] = {"=all", "<>all", "<all", "<=all", ">all", ">=all", "=some", "<>some", "<some", "<=some", ">some", ">=some"};
    for (uint32_t mode = 0; mode < 12; ++mode) EXPECT_STREQ(quantifiedModeName(mode), names[mode]);
    // 12 is the first number past the last mode and gives null instead of a name.
    EXPECT_EQ(quantifiedModeName(12), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedExpressionTest, FoldsThreeValued) {
    using M = QuantifiedMode;
    struct Case {
        optional<int32_t> x;
        M mode;
        vector<optional<int32_t>> values;
        const char* expected;
    };
    // For SOME a true comparison decides, for ALL a false one, and an undecided list with a NULL
    // gives NULL. So 2 =some (NULL, 1) is unknown or false, thus NULL, but 2 =all (NULL, 1) is
    // false, as 2 = 1 fails. An empty list gives true for ALL and false for SOME, except that a
    // NULL input yields NULL even then.
    Case cases[] = {
        {1, M::SomeEqual, {nullopt, 1}, "true"},
        {2, M::SomeEqual, {nullopt, 1}, "NULL"},
        {2, M::AllEqual, {nullopt, 1}, "false"},
        {1, M::AllEqual, {nullopt, 1}, "NULL"},
        {nullopt, M::AllEqual, {}, "NULL"},
        {5, M::AllEqual, {}, "true"},
        {5, M::SomeEqual, {}, "false"},
        {1, M::AllNotEqual, {2, nullopt}, "NULL"},
        {1, M::AllNotEqual, {1, nullopt}, "false"},
        {1, M::AllNotEqual, {2, 3}, "true"},
        {1, M::SomeNotEqual, {1, 1}, "false"},
        {1, M::SomeNotEqual, {1, 2}, "true"},
        {2, M::AllLess, {3, 4}, "true"},
        {3, M::AllLess, {3, 4}, "false"},
        {3, M::AllLessOrEqual, {3, 4}, "true"},
        {5, M::AllGreater, {3, 4}, "true"},
        {4, M::AllGreater, {3, 4}, "false"},
        {4, M::AllGreaterOrEqual, {3, 4}, "true"},
        {3, M::SomeLess, {1, 4}, "true"},
        {4, M::SomeLess, {1, 4}, "false"},
        {4, M::SomeLessOrEqual, {1, 4}, "true"},
        {2, M::SomeGreater, {1, 4}, "true"},
        {1, M::SomeGreater, {1, 4}, "false"},
        {1, M::SomeGreaterOrEqual, {1, 4}, "true"},
        {0, M::SomeGreaterOrEqual, {1, nullopt}, "NULL"},
    };
    for (auto& c : cases) {
        auto q = quantified(c.x ? intConst(*c.x) : nullConst(SqlTypeId::Integer), c.mode, constants(c.values));
        SCOPED_TRACE(text(*q));
        auto folded = q->evaluateConstant(false);
        EXPECT_EQ(valueText(folded), c.expected);
        // The expectation above does not end the test on failure, so the value is tested before it
        // is dereferenced. A folded value must carry the node's own type, nullability included.
        if (folded) {
            EXPECT_EQ(folded->type, q->getType());
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedExpressionTest, CheapFoldingLooksAt16Values) {
    vector<optional<int32_t>> values;
    for (int i = 1; i <= 20; ++i) values.push_back(i);
    EXPECT_EQ(valueText(quantified(intConst(3), QuantifiedMode::SomeEqual, constants(values))->evaluateConstant(true)), "true");
    // 18 is the eighteenth value, beyond the 16 that the cheap walk looks at. Having found no
    // match it must report nothing, not false, since the values left out may still match, as the
    // full walk below shows.
    EXPECT_EQ(valueText(quantified(intConst(18), QuantifiedMode::SomeEqual, constants(values))->evaluateConstant(true)), "none");
    EXPECT_EQ(valueText(quantified(intConst(18), QuantifiedMode::SomeEqual, constants(values))->evaluateConstant(false)), "true");
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedExpressionTest, NonConstantValuesStopTheWalk) {
    // After the deciding value the reference does not matter; before it, it does
    EXPECT_EQ(valueText(quantified(intConst(1), QuantifiedMode::SomeEqual, exprs(intConst(1), ref(x)))->evaluateConstant(false)), "true");
    // The constant 1 would make the result true whatever x is, but the walk ends at x and does not
    // look ahead.
    EXPECT_EQ(valueText(quantified(intConst(1), QuantifiedMode::SomeEqual, exprs(ref(x), intConst(1)))->evaluateConstant(false)), "none");
    // Without a constant input there is nothing to compare, even over a constant list.
    EXPECT_EQ(valueText(quantified(ref(x), QuantifiedMode::SomeEqual, exprs(intConst(1)))->evaluateConstant(false)), "none");
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedExpressionTest, TypeFollowsInputAndValues) {
    TypeWord boolType = typeOf(SqlTypeId::Bool), nullableBool = typeOf(SqlTypeId::Bool, true);
    // One nullable operand is enough to make the result nullable, be it the input or a single
    // value of the list.
    EXPECT_EQ(quantified(ref(y), QuantifiedMode::SomeEqual, exprs(intConst(1)))->getType(), boolType);
    EXPECT_EQ(quantified(ref(x), QuantifiedMode::SomeEqual, exprs(intConst(1)))->getType(), nullableBool);
    EXPECT_EQ(quantified(ref(y), QuantifiedMode::SomeEqual, exprs(intConst(1), ref(x)))->getType(), nullableBool);
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedExpressionTest, UpdateTypeReportsChanges) {
    // A column of its own, so that its type can change halfway through the test.
    IU z(typeOf(SqlTypeId::Integer), "z");
    auto q = quantified(ref(z), QuantifiedMode::SomeEqual, exprs(intConst(1)));
    EXPECT_FALSE(q->updateType());
    z.type = typeOf(SqlTypeId::Integer, true);
    // Types are refreshed from the bottom up: the node reads the type of its input, so the
    // reference has to take over the change first. The node then reports true once, and false
    // again when nothing is left to change.
    ASSERT_TRUE(q->getInput()->updateType());
    EXPECT_TRUE(q->updateType());
    EXPECT_EQ(q->getType(), typeOf(SqlTypeId::Bool, true));
    EXPECT_FALSE(q->updateType());
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedExpressionTest, EqualityAndHash) {
    auto base = quantified(ref(x), QuantifiedMode::SomeEqual, exprs(intConst(1), intConst(2)));
    auto copy = base->clone(nullptr);
    EXPECT_TRUE(base->equals(*copy));
    EXPECT_EQ(base->getHash(), copy->getHash());
    auto otherMode = quantified(ref(x), QuantifiedMode::AllEqual, exprs(intConst(1), intConst(2)));
    EXPECT_FALSE(base->equals(*otherMode));
    // The mode has to enter the hash as well, not only the comparison.
    EXPECT_NE(base->getHash(), otherMode->getHash());
    // Lists are compared position by position. For =some the order does not affect the meaning,
    // yet (1, 2) and (2, 1) count as different expressions.
    EXPECT_FALSE(base->equals(*quantified(ref(x), QuantifiedMode::SomeEqual, exprs(intConst(2), intConst(1)))));
    EXPECT_FALSE(base->equals(*quantified(ref(x), QuantifiedMode::SomeEqual, exprs(intConst(1)))));
    Collation caseInsensitive = parseCollationName("en_CI");
    EXPECT_FALSE(base->equals(*make_unique<QuantifiedExpression>(ref(x), exprs(intConst(1), intConst(2)), QuantifiedMode::SomeEqual, caseInsensitive)));
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedExpressionTest, Estimate) {
    using M = QuantifiedMode;
    // The expected value for two list values: the exponent is 1 + ln 2, about 1.693, so 0.3
    // shrinks to about 0.130 for ALL, and SOME gets the complement, about 0.870.
    double ordered = pow(0.3, 1 + log(2.0));
    struct Case {
        M mode;
        double expected;
    };
    // With 10 distinct values one equality has selectivity 0.1. Two values give 0.2 for =some and
    // the complement 0.8 for <>all, while =all stays at 0.1 and <>some is its complement 0.9.
    Case cases[] = {
        {M::AllEqual, 0.1}, {M::AllNotEqual, 0.8}, {M::AllLess, ordered}, {M::AllGreaterOrEqual, ordered},
        {M::SomeEqual, 0.2}, {M::SomeNotEqual, 0.9}, {M::SomeLess, 1 - ordered}, {M::SomeGreater, 1 - ordered},
    };
    x.estimate = makeDistinctEstimate(10);
    for (auto& c : cases) {
        SCOPED_TRACE(quantifiedModeName(static_cast<uint32_t>(c.mode)));
        EXPECT_DOUBLE_EQ(quantified(ref(x), c.mode, exprs(intConst(1), intConst(2)))->getEstimate(nullptr)->truthSelectivity(), c.expected);
    }
    // Ordering modes over an empty list stay probabilities
    EXPECT_DOUBLE_EQ(quantified(ref(x), M::AllLess, {})->getEstimate(nullptr)->truthSelectivity(), 1.0);
    // The formula above cannot cover a count of 0: ln 0 is minus infinity, and 0.3 to that power
    // is infinite. The expected values are those of the folded results, 1 for ALL and 0 for SOME.
    EXPECT_DOUBLE_EQ(quantified(ref(x), M::SomeLess, {})->getEstimate(nullptr)->truthSelectivity(), 0.0);
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedExpressionTest, PlanJsonRoundTrip) {
    // One node combines a NULL value, a mode with a two-character operator and a collation other
    // than the default, so losing any of them makes the comparison below fail.
    auto q = make_unique<QuantifiedExpression>(intConst(1), exprs(intConst(2), nullConst(SqlTypeId::Integer)), QuantifiedMode::SomeLessOrEqual, parseCollationName("de_CI"));
    string written = writeExpressionText(*q);
    auto read = readExpressionText(written);
    ASSERT_TRUE(read);
    EXPECT_TRUE(q->equals(*read)) << written;
    // Writing what was read must give the same text again.
    EXPECT_EQ(writeExpressionText(*read), written);
    EXPECT_NE(written.find("\"<=some\""), string::npos) << written;

    string renamed = written;
    // The 6 is the length of "<=some". The name "=any" is not among the mode names, so reading has
    // to end in an error and not in some other mode.
    renamed.replace(renamed.find("<=some"), 6, "=any");
    auto unknown = raised([&] { readExpressionText(renamed); });
    EXPECT_EQ(unknown.second, "unknown enum value");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
