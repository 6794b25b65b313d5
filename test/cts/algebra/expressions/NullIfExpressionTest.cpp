/*
 * Checks how a NULLIF node folds, derives its type and flags, compares, estimates, clones and
 * passes through plan text. The tests build their trees with nullIf, which moves both operands
 * into the node, and compare what comes back as text, type, flags or equality. Input and compare
 * are not interchangeable: the input supplies type, strictness and distinct count, while the
 * compare is what simplification may convert or drop. Some tests change a column unit that the
 * tree refers to, and such a change has to come before the call that reads it.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/NullIfExpression.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "test/cts/algebra/CaseTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace nullifexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::casetest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using NullIfExpressionTest = OperationTest;
//---------------------------------------------------------------------------
/// NULLIF of two operands
unique_ptr<NullIfExpression> nullIf(unique_ptr<Expression> input, unique_ptr<Expression> compare, const Collation& collation = {}) { return make_unique<NullIfExpression>(std::move(input), std::move(compare), collation); }
//---------------------------------------------------------------------------
TEST_F(NullIfExpressionTest, Simplify)
// Constant operands fold; a constant compare is brought to the input's type or, when it can never match, dropped
{
    // The tree comes from a function because simplification takes it over, so each row builds its
    // own. Mode 0 keeps NULL as a result of its own; mode 2 is for a condition, where NULL may
    // become false, as the row NULLIF(true, true) shows.
    struct Case {
        const char* name;
        function<unique_ptr<Expression>()> build;
        int32_t mode;
        const char* expected;
    };
    // The numeric 3.5 equals no integer, so NULLIF(y, 3.5) is just y, while 3.0 becomes the
    // integer 3 and the node stays. Likewise 100000 lies outside the range of s and leaves s. With
    // a NULL compare the type word decides: over y, which is not nullable, the words differ and
    // the compare is dropped; over the nullable x they agree and the node stays as it is.
    Case cases[] = {
        {"equal constants", [] { return nullIf(intConst(5), intConst(5)); }, 0, "NULL"},
        {"different constants", [] { return nullIf(intConst(5), intConst(6)); }, 0, "5"},
        {"NULL input", [] { return nullIf(nullConst(SqlTypeId::Integer), intConst(5)); }, 0, "NULL"},
        {"NULL compare", [] { return nullIf(intConst(5), nullConst(SqlTypeId::Integer)); }, 0, "5"},
        {"equal in a condition", [] { return nullIf(boolConst(true), boolConst(true)); }, 2, "false"},
        {"NULL of another type word", [&] { return nullIf(ref(y), nullConst(SqlTypeId::Integer)); }, 0, "y"},
        {"NULL of the input's type word", [&] { return nullIf(ref(x), nullConst(SqlTypeId::Integer)); }, 0, "nullif(x, NULL)"},
        {"compare rounds", [&] { return nullIf(ref(y), numericConst(35, 2, 1)); }, 0, "y"},
        {"compare converts exactly", [&] { return nullIf(ref(y), numericConst(30, 2, 1)); }, 0, "nullif(y, 3)"},
        {"compare out of range", [&] { return nullIf(ref(s), intConst(100000)); }, 0, "s"},
        {"compare of the input's type", [&] { return nullIf(ref(y), intConst(3)); }, 0, "nullif(y, 3)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(simplifiedText(c.build(), c.mode), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(NullIfExpressionTest, FoldedTypes)
// A value that survives has the nullable type of the expression; the converted compare has the input's type
{
    // 5 differs from 6, so 5 survives. A bare constant 5 is not nullable, but whoever holds the
    // NULLIF has seen a nullable Integer, so the survivor has to take over that type.
    auto folded = simplified(nullIf(intConst(5), intConst(6)));
    EXPECT_EQ(folded->getType(), typeOf(SqlTypeId::Integer, true));

    auto converted = simplified(nullIf(ref(y), numericConst(30, 2, 1)));
    // The kind is asserted before the cast below: had the node been dropped in favour of y, the
    // static_cast would have undefined behaviour.
    ASSERT_EQ(converted->getKind(), ExpressionKind::NullIf);
    EXPECT_EQ(static_cast<NullIfExpression&>(*converted).getCompare()->getType(), y.type);
    // The compare was exchanged for a new constant, so the links within the tree are checked again
    // after the change.
    EXPECT_TRUE(linksHold(*converted));
}
//---------------------------------------------------------------------------
TEST_F(NullIfExpressionTest, TypeAndFlags)
// Nullable over a non-nullable input, fixed from then on; strict as the input
{
    // y cannot be NULL, yet the result is nullable, because an equal pair turns into NULL.
    auto e = nullIf(ref(y), ref(x));
    EXPECT_EQ(e->getType(), typeOf(SqlTypeId::Integer, true));
    // The child reference is refreshed first, so the parent meets a child that is already BigInt.
    // That its updateType still returns false shows that it keeps the type it was built with, and
    // not that it saw a stale child.
    y.type = typeOf(SqlTypeId::BigInt);
    (*e->getChildSlot(0))->updateType();
    EXPECT_FALSE(e->updateType());
    EXPECT_EQ(e->getType(), typeOf(SqlTypeId::Integer, true));

    // A column makes the node strict but not constant.
    EXPECT_EQ(nullIf(ref(x), intConst(1))->getFlags(), expressionflags::isStrict | expressionflags::isValid);
    EXPECT_EQ(nullIf(intConst(2), intConst(1))->getFlags(), expressionflags::isConstant | expressionflags::isStrict | expressionflags::isValid);
    // A parameter is constant without being strict. The compare, a plain constant, does not make
    // up for that: strictness is taken from the input.
    EXPECT_EQ(nullIf(make_unique<ParamExpression>(0, typeOf(SqlTypeId::Integer)), intConst(1))->getFlags(), expressionflags::isConstant | expressionflags::isValid);
}
//---------------------------------------------------------------------------
TEST_F(NullIfExpressionTest, CollationIsComparedWhole)
// Collations that differ only after their first eight bytes make different expressions
{
    // Both names start with the eight characters sr_Cyrl_ and part at BA and ME, so a comparison
    // that stopped after eight bytes would call the two expressions equal.
    Collation a = parseCollationName("sr_Cyrl_BA_CI");
    Collation b = parseCollationName("sr_Cyrl_ME_CI");
    auto withA = nullIf(ref(x), intConst(1), a);
    EXPECT_TRUE(withA->equals(*nullIf(ref(x), intConst(1), a)));
    EXPECT_FALSE(withA->equals(*nullIf(ref(x), intConst(1), b)));
    EXPECT_FALSE(withA->equals(*nullIf(ref(x), intConst(1))));
    // No replacer is passed, so the references are copied as they are and the copy must equal its
    // source, collation included.
    auto copy = withA->clone(nullptr);
    EXPECT_TRUE(copy->equals(*withA));
    EXPECT_EQ(static_cast<NullIfExpression&>(*copy).getCollation(), a);
}
//---------------------------------------------------------------------------
TEST_F(NullIfExpressionTest, PlanKeepsCollation)
// The collation travels through the plan text; an absent "collate" reads as the default
{
    Collation caseInsensitive = parseCollationName("en_US_CI");
    auto e = nullIf(textConst("a"), textConst("A"), caseInsensitive);
    string text = writeExpressionText(*e);
    // Looking into the text pins the key and the spelling of the name, which a round trip alone
    // would not notice if writer and reader changed together.
    EXPECT_NE(text.find("\"collate\":\"en_US_CI\""), string::npos) << text;
    auto back = readExpressionText(text);
    ASSERT_EQ(back->getKind(), ExpressionKind::NullIf);
    EXPECT_EQ(static_cast<NullIfExpression&>(*back).getCollation(), caseInsensitive);
    expectPlanRoundTrip(*e);

    // Written by hand to leave out the collation. The nullif entry states no type either, so the
    // nullable Integer expected below has to be derived from the input while reading.
    auto plain = readExpressionText(R"({"expression": "nullif", "input": {"expression": "const", "value": {"type": {"type": "Integer"}, "value": 1}}, "compare": {"expression": "const", "value": {"type": {"type": "Integer"}, "value": 2}}})");
    EXPECT_EQ(static_cast<NullIfExpression&>(*plain).getCollation(), Collation{});
    EXPECT_EQ(plain->getType(), typeOf(SqlTypeId::Integer, true));
    // An entry that ends after the input, with no compare, has to be refused with this message.
    expectReadErrors({{R"({"expression":"nullif", "input":)" + integerOneText + "}", "unknown entry"}});
}
//---------------------------------------------------------------------------
TEST_F(NullIfExpressionTest, Estimate)
// The input's distinct count
{
    // The estimate is set on the column before the node is asked for its own; y takes no part in
    // the expected 7.
    x.estimate = makeDistinctEstimate(7);
    EXPECT_DOUBLE_EQ(nullIf(ref(x), ref(y))->getEstimate(nullptr)->distinctCount(), 7);
}
//---------------------------------------------------------------------------
TEST_F(NullIfExpressionTest, ChildSlotsAndClone)
// 0 the input, 1 the compare; a copy is equal
{
    auto e = nullIf(ref(x), ref(y));
    EXPECT_EQ(describeTree(**e->getChildSlot(0)), "x");
    EXPECT_EQ(describeTree(**e->getChildSlot(1)), "y");
    // The null slot after the last child is what ends a loop over the children.
    EXPECT_EQ(e->getChildSlot(2), nullptr);
    // Swapped operands mean something else: NULLIF(1, 2) is 1, but NULLIF(2, 1) is 2.
    EXPECT_FALSE(e->equals(*nullIf(ref(y), ref(x))));
    auto copy = e->clone(nullptr);
    EXPECT_TRUE(copy->equals(*e));
    EXPECT_TRUE(linksHold(*copy));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
