/*
 * Builds searched CASE expressions by hand and checks how they simplify, evaluate to constants,
 * compare, hash, clone and travel through plan text. The small builders wrap ownership: branches
 * and results are moved into the tree, while column references point at IUs held by the fixture.
 * Simplification is tested in two steps. The general rules fold constant conditions and turn
 * equality chains into a simple CASE. In the predicate pushdown phase, branches that test the same
 * keys become a simple CASE over an IN lookup. Trees that went through a rewrite are also checked
 * for intact parent links, because children move to a new owner there.
 */
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "test/cts/algebra/CaseTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace searchedcaseexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::casetest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
class SearchedCaseExpressionTest : public OperationTest {
    protected:
    /// Text, nullable
    IU t{typeOf(SqlTypeId::Text, true), "t"};
};
//---------------------------------------------------------------------------
/// A searched CASE
unique_ptr<SearchedCaseExpression> searchedCase(vector<ExpressionPair> branches, unique_ptr<Expression> elseResult = nullptr) { return make_unique<SearchedCaseExpression>(std::move(branches), std::move(elseResult)); }
/// key = value AND ... as an n-ary AND
template <typename... Args>
unique_ptr<Expression> conjunction(Args... args) { return make_unique<NaryExpression>(operation::And, expressions(std::move(args)...)); }
//---------------------------------------------------------------------------
TEST_F(SearchedCaseExpressionTest, Simplify)
// Constant conditions decide or drop branches; equality chains of one operand become a simple CASE
{
    using enum ComparisonMode;
    // The tree is stored as a builder function, so it is made inside the loop, under the trace of
    // its own case, and its ownership passes straight on to the simplification.
    struct Case {
        const char* name;
        function<unique_ptr<Expression>()> build;
        const char* expected;
    };
    // The two names share their first eight characters, "sr_Cyrl_", and differ from the ninth on.
    // A comparison that looked at a prefix of that length would wrongly take them as equal and
    // merge the two branches into one simple CASE.
    Collation longA = parseCollationName("sr_Cyrl_BA"), longB = parseCollationName("sr_Cyrl_ME");
    // A leading TRUE replaces the whole CASE by its result, but after an undecided condition it
    // has to stay a branch, since the earlier branch may still win. A simple CASE needs at least
    // two equalities on the same operand under the same collation; a lone x = 1, a mix with <>, or
    // a switch from x to y keeps the searched form. The expected texts show the conditions after
    // their own simplification, so x > 0 appears as x >= 1.
    Case cases[] = {
        {"FALSE and NULL leave the ELSE", [] { return searchedCase(branches(branch(boolConst(false), intConst(1)), branch(nullConst(SqlTypeId::Bool), intConst(2))), intConst(3)); }, "3"},
        {"FALSE and NULL without ELSE", [] { return searchedCase(branches(branch(boolConst(false), intConst(1)), branch(nullConst(SqlTypeId::Bool), intConst(2)))); }, "NULL"},
        {"leading TRUE", [&] { return searchedCase(branches(branch(boolConst(true), ref(x)), branch(ref(b), intConst(2)))); }, "x"},
        {"TRUE after a FALSE", [] { return searchedCase(branches(branch(boolConst(false), intConst(1)), branch(boolConst(true), intConst(2))), intConst(3)); }, "2"},
        {"TRUE after a column condition stays",
         [&] { return searchedCase(branches(branch(compare(ref(x), Greater, intConst(0)), intConst(1)), branch(boolConst(true), intConst(2)), branch(ref(b), intConst(3)))); },
         "case when (x >= 1) then 1 when true then 2 when b then 3 end"},
        {"FALSE after the TRUE goes",
         [&] { return searchedCase(branches(branch(ref(b), intConst(1)), branch(boolConst(true), intConst(2)), branch(boolConst(false), intConst(3)))); },
         "case when b then 1 when true then 2 end"},
        {"equality chain",
         [&] { return searchedCase(branches(branch(compare(ref(x), Equal, intConst(1)), textConst("a")), branch(compare(ref(x), Equal, intConst(2)), textConst("b"))), textConst("c")); },
         "case x when 1 then a when 2 then b else c end"},
        {"single equality",
         [&] { return searchedCase(branches(branch(compare(ref(x), Equal, intConst(1)), textConst("a")))); },
         "case when (x = 1) then a end"},
        {"one inequality",
         [&] { return searchedCase(branches(branch(compare(ref(x), Equal, intConst(1)), textConst("a")), branch(compare(ref(x), NotEqual, intConst(2)), textConst("b")))); },
         "case when (x = 1) then a when (x <> 2) then b end"},
        {"two operands",
         [&] { return searchedCase(branches(branch(compare(ref(x), Equal, intConst(1)), textConst("a")), branch(compare(ref(y), Equal, intConst(2)), textConst("b")))); },
         "case when (x = 1) then a when (y = 2) then b end"},
        {"collations differ after eight bytes",
         [&] { return searchedCase(branches(branch(compare(ref(t), Equal, textConst("p"), longA), intConst(1)), branch(compare(ref(t), Equal, textConst("q"), longB), intConst(2)))); },
         "case when (t = p) then 1 when (t = q) then 2 end"},
        {"same collation",
         [&] { return searchedCase(branches(branch(compare(ref(t), Equal, textConst("p"), longA), intConst(1)), branch(compare(ref(t), Equal, textConst("q"), longA), intConst(2)))); },
         "case t when p then 1 when q then 2 end"},
    };
    // The trace adds the case's name to a failure message, which would otherwise show just the two
    // texts.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(simplifiedText(c.build()), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(SearchedCaseExpressionTest, SimpleCaseRewriteKeepsCollationAndLinks)
// The new simple CASE takes the first comparison's collation; every child has it as parent
{
    // The simple CASE has a single collation for its comparisons, so the one used in the WHEN
    // conditions must be carried over. If it were lost, the rewritten CASE could match other texts
    // than the original.
    Collation collation = parseCollationName("en_US_CI");
    // Two branches are needed here, because a single equality is not rewritten.
    auto root = simplified(searchedCase(branches(branch(compare(ref(t), ComparisonMode::Equal, textConst("p"), collation), intConst(1)), branch(compare(ref(t), ComparisonMode::Equal, textConst("q"), collation), intConst(2))), intConst(0)));
    // This is an ASSERT because the static_cast below is unchecked and would be undefined for
    // another kind of expression.
    ASSERT_EQ(root->getKind(), ExpressionKind::SimpleCase);
    EXPECT_EQ(static_cast<SimpleCaseExpression&>(*root).getCollation(), collation);
    // The rewrite moves the operand, the values and the results out of the old tree. A child that
    // still named the old CASE as parent would point to a destroyed object.
    EXPECT_TRUE(linksHold(*root));
}
//---------------------------------------------------------------------------
class SearchedCaseInLookupTest : public SearchedCaseExpressionTest {
    protected:
    /// Integer, nullable
    IU a{typeOf(SqlTypeId::Integer, true), "a"};
    /// Integer, nullable
    IU k{typeOf(SqlTypeId::Integer, true), "k"};

    /// WHEN a = av AND k <mode> kv THEN result
    ExpressionPair when(int32_t av, ComparisonMode mode, unique_ptr<Expression> kv, int32_t result) {
        // The mode applies to the test on k alone; a is compared with Equal throughout. With the
        // mode Is and a NULL constant, the second conjunct is true for a NULL k, which Equal could
        // not express.
        return branch(conjunction(compare(ref(a), ComparisonMode::Equal, intConst(av)), compare(ref(k), mode, std::move(kv))), intConst(result));
    }
    /// The CASE of the lookup example with branches from the first n
    unique_ptr<Expression> example(size_t n) {
        using enum ComparisonMode;
        // The third branch repeats the tuple (1, 2) of the first, so its result 12 can never be
        // reached: the first branch wins with 10. The fourth branch brings a NULL key by way of
        // IS.
        vector<ExpressionPair> all = branches(when(1, Equal, intConst(2), 10), when(3, Equal, intConst(4), 11), when(1, Equal, intConst(2), 12), when(5, Is, nullConst(SqlTypeId::Integer), 13));
        // The list is cut from the end, so n must be at most 4. A larger n would append pairs
        // without condition and result.
        all.resize(n);
        return searchedCase(std::move(all));
    }
};
//---------------------------------------------------------------------------
TEST_F(SearchedCaseInLookupTest, RewritesInPhaseTwo)
// Duplicate tuples are dropped; the cases are the positions of the retained tuples
{
    ExpressionPtr root(ExpressionParent(), example(4));
    // The root is passed as the slot too, so the call can replace the expression it runs on.
    // Everything below is therefore fetched from root again, not from a pointer taken before the
    // call.
    root->simplify(nullptr, OptimizerPhase::PushDownPredicates, nullptr, root, 0);
    ASSERT_EQ(root->getKind(), ExpressionKind::SimpleCase);
    auto& lookupCase = static_cast<SimpleCaseExpression&>(*root);
    ASSERT_EQ(lookupCase.getInput()->getKind(), ExpressionKind::In);
    auto& lookup = static_cast<InExpression&>(*lookupCase.getInput());
    // The IN has to deliver the position of the matching row, not a truth value, since the
    // surrounding CASE picks the result by that position.
    EXPECT_TRUE(lookup.isMatch());
    ASSERT_EQ(lookup.getInputCount(), 2u);
    EXPECT_EQ(describeTree(*lookup.getInput(0)), "a");
    EXPECT_EQ(describeTree(*lookup.getInput(1)), "k");
    // Four branches leave three rows, because (1, 2) occurs twice.
    ASSERT_EQ(lookup.getRowCount(), 3u);
    // The values are one flat list, row after row with one value per input: (1, 2), (3, 4), (5,
    // NULL). NULLs are spelled out, as they have no text of their own to compare.
    vector<string> rows;
    for (auto& value : lookup.getValues()) rows.push_back(value.isNull ? "NULL" : value.toText());
    EXPECT_EQ(rows, (vector<string>{"1", "2", "3", "4", "5", "NULL"}));
    // The NULL of the IS test must meet a NULL key
    EXPECT_TRUE(lookup.isNullMatching(1));

    // The case values count retained rows, not source branches. The fourth branch is row 2 because
    // the third was dropped, so its result 13 belongs to 2, and 12 must not appear at all.
    string cases;
    for (auto& entry : lookupCase.getCases()) cases += describeTree(*entry.first) + "->" + describeTree(*entry.second) + " ";
    EXPECT_EQ(cases, "0->10 1->11 2->13 ");
    EXPECT_EQ(lookupCase.getCases()[0].first->getType(), typeOf(SqlTypeId::Integer));
    // A key without a matching row falls through to the missing ELSE and gives NULL, as the
    // searched CASE did.
    EXPECT_FALSE(lookupCase.getElse());
    EXPECT_TRUE(linksHold(*root));
}
//---------------------------------------------------------------------------
TEST_F(SearchedCaseInLookupTest, LeftAlone)
// Too few branches, another phase or a conjunct that is no key test keep the searched CASE
{
    // Besides the tree, a case names the phase, because the same four branches are rewritten in
    // one phase and left alone in another.
    struct Case {
        const char* name;
        function<unique_ptr<Expression>()> build;
        OptimizerPhase phase;
    };
    // The first two cases differ from the rewritten example in a single respect: the number of
    // branches or the phase. Four branches with three different tuples are rewritten; three
    // branches with two different tuples are not.
    Case cases[] = {
        {"three branches", [&] { return example(3); }, OptimizerPhase::PushDownPredicates},
        {"phase 1", [&] { return example(4); }, OptimizerPhase::UnnestDependentJoins},
        {"a range test", [&] {
             // This builds four branches again, with k > 1 in the last one. Number of branches and
             // phase then equal those of the rewritten example, and the range test is what remains
             // to prevent the lookup.
             auto e = example(3);
             auto& all = const_cast<vector<ExpressionPair>&>(static_cast<SearchedCaseExpression&>(*e).getBranches());
             vector<ExpressionPair> copy;
             // The pairs own their expressions and cannot be copied, so condition and result are
             // cloned. The originals stay with e and are destroyed with it when the lambda
             // returns.
             for (auto& entry : all) copy.push_back(branch(entry.first->clone(nullptr), entry.second->clone(nullptr)));
             copy.push_back(when(7, ComparisonMode::Greater, intConst(1), 14));
             return searchedCase(std::move(copy));
         },
         OptimizerPhase::PushDownPredicates},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpressionPtr root(ExpressionParent(), c.build());
        // A simplification that does nothing to the kind must still leave the tree well linked,
        // hence the link check after the kind.
        root->simplify(nullptr, c.phase, nullptr, root, 0);
        EXPECT_EQ(root->getKind(), ExpressionKind::SearchedCase);
        EXPECT_TRUE(linksHold(*root));
    }
}
//---------------------------------------------------------------------------
TEST_F(SearchedCaseExpressionTest, EvaluateConstant)
// The first TRUE branch's constant; cheap looks at 16 branches
{
    vector<ExpressionPair> all;
    // Sixteen FALSE branches fill the cheap limit exactly, so the TRUE branch is the seventeenth.
    // Cheap evaluation gives up before it and returns no value; the full one reaches it and yields
    // 99.
    for (int i = 0; i < 16; ++i) all.push_back(branch(boolConst(false), intConst(i)));
    all.push_back(branch(boolConst(true), intConst(99)));
    auto e = searchedCase(std::move(all));
    EXPECT_FALSE(e->evaluateConstant(true));
    auto value = e->evaluateConstant(false);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getInt32(), 99);

    // A NULL condition does not select its branch. Without ELSE the outcome is a NULL value, which
    // must be told apart from no value: the first is a known constant, the second means that the
    // CASE could not be evaluated.
    auto none = searchedCase(branches(branch(nullConst(SqlTypeId::Bool), intConst(1))));
    value = none->evaluateConstant(false);
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->isNull);
    // Even a NULL carries the type of the CASE, so that it can stand in for the expression.
    EXPECT_EQ(value->type, none->getType());
    // The CASE is a temporary that is gone after this statement, while the value is read
    // afterwards.
    value = searchedCase(branches(branch(boolConst(false), intConst(1))), intConst(5))->evaluateConstant(false);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getInt32(), 5);
    // Two ways to fail: here the condition is a column and cannot be decided, below the branch is
    // decided but its result is a column.
    EXPECT_FALSE(searchedCase(branches(branch(ref(b), intConst(1))))->evaluateConstant(false));
    EXPECT_FALSE(searchedCase(branches(branch(boolConst(true), ref(x))))->evaluateConstant(false));
}
//---------------------------------------------------------------------------
TEST_F(SearchedCaseExpressionTest, ChildSlotsEqualityAndType)
// Two slots per branch, then the ELSE slot; the type is the first result's,
// nullable when a result is or no ELSE catches the rest
{
    // A fresh tree is built per call, so the equality and hash checks below compare structure and
    // not object identity.
    auto build = [&](bool withElse) { return searchedCase(branches(branch(ref(b), ref(y)), branch(compare(ref(x), ComparisonMode::Less, intConst(3)), ref(x))), withElse ? intConst(0) : nullptr); };
    auto e = build(false);
    EXPECT_EQ(e->getType(), x.type);
    // With an ELSE the CASE keeps the type of y. Without one, the next line expects x.type, as a
    // row may match no branch and give NULL.
    EXPECT_EQ(searchedCase(branches(branch(ref(b), ref(y))), intConst(0))->getType(), y.type);
    EXPECT_EQ(searchedCase(branches(branch(ref(b), ref(y))))->getType(), x.type);
    // A clone must arrive at the same type, including the nullability that stems from the missing
    // ELSE.
    EXPECT_EQ(searchedCase(branches(branch(ref(b), ref(y))))->cloneGuarded(nullptr)->getType(), x.type);
    // Branch i has its condition in slot 2i and its result in slot 2i + 1, so slot 3 is the result
    // x of the second branch.
    EXPECT_EQ(describeTree(**e->getChildSlot(0)), "b");
    EXPECT_EQ(describeTree(**e->getChildSlot(3)), "x");
    // With two branches the ELSE slot is number 4. It exists even when it is empty, so that an
    // ELSE could be placed there; a null slot pointer marks the end, here at 5. Code that walks
    // the slots must tell the two apart.
    ASSERT_NE(e->getChildSlot(4), nullptr);
    EXPECT_FALSE(*e->getChildSlot(4));
    EXPECT_EQ(e->getChildSlot(5), nullptr);

    EXPECT_TRUE(e->equals(*build(false)));
    EXPECT_EQ(e->getHash(), build(false)->getHash());
    EXPECT_FALSE(e->equals(*build(true)));
    // The presence of an ELSE enters the hash as well as the equality.
    EXPECT_NE(e->getHash(), build(true)->getHash());
    auto copy = build(true)->clone(nullptr);
    EXPECT_TRUE(copy->equals(*build(true)));
    EXPECT_TRUE(linksHold(*copy));
}
//---------------------------------------------------------------------------
TEST_F(SearchedCaseExpressionTest, PlanRoundTrip)
// No "else" key without ELSE; read back equal with the same hash and links
{
    // Both forms are run, as a missing ELSE must stay missing and not come back as a NULL
    // constant.
    for (bool withElse : {false, true}) {
        SCOPED_TRACE(withElse ? "with ELSE" : "without ELSE");
        // The tree is written without being simplified first, so both constant branches are still
        // there to be read back.
        auto e = searchedCase(branches(branch(boolConst(false), intConst(1)), branch(nullConst(SqlTypeId::Bool), intConst(2))), withElse ? intConst(3) : nullptr);
        string text = writeExpressionText(*e);
        EXPECT_EQ(text.find("\"else\"") != string::npos, withElse) << text;
        expectPlanRoundTrip(*e);
    }
}
//---------------------------------------------------------------------------
TEST_F(SearchedCaseExpressionTest, ReadingErrors)
// The required members and their shapes
{
    // Each entry pairs a plan text with a part of the expected message. They go from the outside
    // in: no list of cases, a list of the wrong shape, an entry that is no object, an entry with a
    // condition but no result, and finally an empty list, which is well formed but has no branch
    // to take a type from.
    expectReadErrors({
        {R"({"expression":"searchedcase"})", "unknown entry"},
        {R"({"expression":"searchedcase", "cases":{}})", "array expected"},
        {R"({"expression":"searchedcase", "cases":[[]]})", "object expected"},
        {R"({"expression":"searchedcase", "cases":[{"condition":)" + integerOneText + "}]}", "unknown entry"},
        {R"({"expression":"searchedcase", "cases":[]})", "case without branches"},
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
