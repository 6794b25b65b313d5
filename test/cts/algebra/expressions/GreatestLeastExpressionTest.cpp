/*
 * Drives GREATEST and LEAST through simplification, constant folding, equality and hashing, type
 * refresh and the JSON plan form. One builder turns loose arguments into an expression with a
 * default collation. The tests then judge it by its rendered text, folded value, hash or flags.
 * Folding reports two different outcomes that the tests keep apart: no result at all when an
 * argument is not constant or the cheap limit is passed, and a present result that may itself be
 * NULL.
 */
#include "cts/algebra/expressions/GreatestLeastExpression.hpp"
#include "test/cts/algebra/CaseTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace greatestleastexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::casetest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using GreatestLeastExpressionTest = OperationTest;
//---------------------------------------------------------------------------
/// GREATEST or LEAST over the arguments
template <typename... Args>
unique_ptr<GreatestLeastExpression> extreme(GreatestLeastMode mode, Args... args) { return make_unique<GreatestLeastExpression>(expressions(std::move(args)...), Collation{}, mode); }
//---------------------------------------------------------------------------
TEST_F(GreatestLeastExpressionTest, Simplify)
// NULL constants go, short lists collapse, all-constant lists fold
{
    using enum GreatestLeastMode;
    // Holds a builder instead of a finished expression, so that each one is constructed in the
    // loop under its own trace name.
    struct Case {
        const char* name;
        function<unique_ptr<Expression>()> build;
        const char* expected;
    };
    // Dropping NULLs comes before looking at the list length. GREATEST(NULL, x) is left with one
    // argument and becomes plain x, with no greatest() around it. Two NULLs would leave an empty
    // list, so the result is NULL. In greatest(x, 2, y) the constant must stay, because either
    // column may be smaller than 2.
    Case cases[] = {
        {"greatest of constants", [] { return extreme(Greatest, intConst(1), nullConst(SqlTypeId::Integer), intConst(3)); }, "3"},
        {"least of constants", [] { return extreme(Least, intConst(1), nullConst(SqlTypeId::Integer), intConst(3)); }, "1"},
        {"NULL and a column", [&] { return extreme(Greatest, nullConst(SqlTypeId::Integer), ref(x)); }, "x"},
        {"only NULLs", [] { return extreme(Greatest, nullConst(SqlTypeId::Integer), nullConst(SqlTypeId::Integer)); }, "NULL"},
        {"columns stay", [&] { return extreme(Greatest, ref(x), intConst(2), ref(y)); }, "greatest(x, 2, y)"},
        {"NULL among columns goes", [&] { return extreme(Least, ref(x), nullConst(SqlTypeId::Integer), ref(y)); }, "least(x, y)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(simplifiedText(c.build()), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(GreatestLeastExpressionTest, EvaluateConstant)
// NULLs are ignored, a tie keeps the earlier argument, cheap looks at 16 arguments
{
    using enum GreatestLeastMode;
    // The leading NULL must not become the first candidate. The comparison runs over 4, 9 and 2,
    // and the winner stands neither first nor last among them.
    auto value = extreme(Greatest, nullConst(SqlTypeId::Integer), intConst(4), intConst(9), intConst(2))->evaluateConstant(false);
    // Stops the test on a missing result, since the next line dereferences it.
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getInt32(), 9);

    auto allNull = extreme(Least, nullConst(SqlTypeId::Integer), nullConst(SqlTypeId::Integer));
    value = allNull->evaluateConstant(false);
    // A list of NULLs still folds: the result is present and holds a NULL of the expression's own
    // type.
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->isNull);
    EXPECT_EQ(value->type, allNull->getType());

    // Both fives compare equal but differ in type, so the type of the result tells which argument
    // was returned. SmallInt means the first one won, and this has to hold in both modes.
    for (auto mode : {Greatest, Least}) {
        SCOPED_TRACE(greatestLeastModeName(static_cast<uint32_t>(mode)));
        value = extreme(mode, smallConst(5), intConst(5))->evaluateConstant(false);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, typeOf(SqlTypeId::SmallInt));
    }

    vector<ExpressionPtr> arguments;
    // Counts up to 17, one more than the cheap limit, with the greatest value last. A full
    // evaluation that stopped after 16 arguments would return 16.
    for (int i = 1; i <= 17; ++i) arguments.emplace_back(nullptr, intConst(i));
    GreatestLeastExpression many(std::move(arguments), {}, Greatest);
    // The same expression gives nothing when asked cheaply and 17 when asked without the limit, so
    // a missing result here does not mean that the arguments are not constant.
    EXPECT_FALSE(many.evaluateConstant(true));
    value = many.evaluateConstant(false);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getInt32(), 17);
    // One column reference is enough to prevent folding, even without the cheap limit.
    EXPECT_FALSE(extreme(Greatest, intConst(1), ref(x))->evaluateConstant(false));
}
//---------------------------------------------------------------------------
TEST_F(GreatestLeastExpressionTest, EqualityAndHash)
// Mode and the whole collation take part
{
    using enum GreatestLeastMode;
    // Each call makes new references to the same two columns, so the comparisons below test
    // structure and not object identity.
    auto build = [&](GreatestLeastMode mode, const Collation& collation) { return make_unique<GreatestLeastExpression>(expressions(ref(x), ref(y)), collation, mode); };
    // The two names agree in their first eight characters, sr_Cyrl_, and differ only after them. A
    // comparison of just a leading part could take them for the same collation.
    Collation a = parseCollationName("sr_Cyrl_BA"), b = parseCollationName("sr_Cyrl_ME");
    auto e = build(Greatest, a);
    EXPECT_TRUE(e->equals(*build(Greatest, a)));
    EXPECT_EQ(e->getHash(), build(Greatest, a)->getHash());
    EXPECT_FALSE(e->equals(*build(Least, a)));
    EXPECT_NE(e->getHash(), build(Least, a)->getHash());
    // Only equality is checked for the other collation. Unequal expressions may share a hash,
    // while equal ones must not differ in it.
    EXPECT_FALSE(e->equals(*build(Greatest, b)));
    auto copy = e->clone(nullptr);
    EXPECT_TRUE(copy->equals(*e));
    EXPECT_TRUE(linksHold(*copy));
    // Compares the whole flag word, so a further flag on an all-constant expression would fail as
    // well.
    EXPECT_EQ(extreme(Least, intConst(1), intConst(2))->getFlags(), expressionflags::isConstant | expressionflags::isValid);
}
//---------------------------------------------------------------------------
TEST_F(GreatestLeastExpressionTest, UpdateTypeAfterRemap)
// The first argument's type is taken over after its IU changed
{
    // Declared before the expression and therefore destroyed after it, so the remapped reference
    // never outlives its target.
    IU wide{typeOf(SqlTypeId::BigInt, true), "wide"};
    // Replaces a single IU and hands back the others unchanged, which is why y keeps its name
    // after the remap.
    struct Mapper : IUMapper {
        IU* from;
        IU* to;
        IU* map(IU* iu) override { return iu == from ? to : iu; }
    } mapper;
    mapper.from = &x;
    mapper.to = &wide;
    auto e = extreme(GreatestLeastMode::Greatest, ref(x), ref(y));
    // Nothing has changed yet, and updateType reports true only when it alters the type.
    EXPECT_FALSE(e->updateType());
    e->remapIUs(mapper);
    EXPECT_EQ(describeTree(*e), "greatest(wide, y)");
    // Remapping exchanges the reference inside the argument, but the type of the surrounding
    // expression follows only with this call.
    EXPECT_TRUE(e->updateType());
    EXPECT_EQ(e->getType(), wide.type);
}
//---------------------------------------------------------------------------
TEST_F(GreatestLeastExpressionTest, Plan)
// Round trip with mode and collation; defaults for absent keys; unknown mode names fail
{
    // Uses a mode and a collation that are not the defaults, because a reader that lost either one
    // would otherwise fall back to the same value and go unnoticed.
    auto e = make_unique<GreatestLeastExpression>(expressions(textConst("a"), textConst("B")), parseCollationName("en_US_CI"), GreatestLeastMode::Least);
    string text = writeExpressionText(*e);
    EXPECT_NE(text.find("\"mode\":\"least\""), string::npos) << text;
    expectPlanRoundTrip(*e);

    auto plain = readExpressionText(R"({"expression":"greatestleast", "values":[)" + integerOneText + "]}");
    // The static casts below are valid only for this kind, so a mismatch has to end the test here.
    ASSERT_EQ(plain->getKind(), ExpressionKind::GreatestLeast);
    EXPECT_EQ(static_cast<GreatestLeastExpression&>(*plain).getMode(), GreatestLeastMode::Greatest);
    EXPECT_EQ(static_cast<GreatestLeastExpression&>(*plain).getCollation(), Collation{});
    EXPECT_EQ(plain->getType(), typeOf(SqlTypeId::Integer));

    // Unlike mode and collation, the values are required: a missing key, an object in place of the
    // array and an empty array each raise their own message.
    expectReadErrors({
        {R"({"expression":"greatestleast", "values":[)" + integerOneText + R"(], "mode":"max"})", "unknown enum value"},
        {R"({"expression":"greatestleast"})", "unknown entry"},
        {R"({"expression":"greatestleast", "values":{}})", "array expected"},
        {R"({"expression":"greatestleast", "values":[]})", "greatest or least without arguments"},
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
