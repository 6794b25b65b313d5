/*
 * Checks how disjunctions are simplified: constants and duplicates disappear, conjuncts shared by
 * all branches are pulled out, and equalities over the same columns become an IN list. A table of
 * builders and expected texts covers whole trees, where the order of the result matters too. The
 * second test calls extractCommonConjuncts directly, which works on one term list per disjunct,
 * returns the shared terms and removes them from the lists it was given.
 */
#include "cts/algebra/expressions/DisjunctionSimplification.hpp"
#include "test/cts/algebra/NaryTestSupport.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace disjunctionsimplificationtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operationtest;
using namespace talvo::narytest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using DisjunctionSimplificationTest = NaryTest;
//---------------------------------------------------------------------------
TEST_F(DisjunctionSimplificationTest, Rewrites)
// Constants, duplicates, common conjuncts and IN lists
{
    using enum ComparisonMode;
    // These helpers build a new tree on each call, because the enclosing expression takes
    // ownership of its inputs. The table's builders capture them by reference and so must run
    // before this test returns.
    auto eq = [](IU& iu, int32_t v) { return compare(ref(iu), Equal, intConst(v)); };
    auto isNull = [](IU& iu) { return unary(operation::IsNull, ref(iu)); };
    auto coinFlip = [] { return compare(randomCall(), Less, doubleConst(0.5)); };
    // IN lists match columns by position: (y = 1 and z = 2) or (y = 3 and z = 4) gives the tuples
    // 1,2 and 3,4, but with z first in the second branch nothing merges. Plain equalities on the
    // nullable x stay apart even in mode 2, while null-safe ones on tn merge and can take isnull
    // in as a NULL entry. An equality with its own collation does not merge with isnull, whichever
    // comes first.
    RewriteCase cases[] = {
        {"or(p, FALSE)", [&] { return disj(ref(p), boolConst(false)); }, 0, OptimizerPhase::Simplify, "p"},
        {"or(p, TRUE)", [&] { return disj(ref(p), boolConst(true)); }, 0, OptimizerPhase::Simplify, "true"},
        {"or(FALSE, FALSE)", [&] { return disj(boolConst(false), ref(p), boolConst(false)); }, 0, OptimizerPhase::Simplify, "p"},
        {"or(p, NULL)", [&] { return disj(ref(p), nullConst(SqlTypeId::Bool)); }, 0, OptimizerPhase::Simplify, "or(p, NULL)"},
        {"or(p, NULL) in a condition", [&] { return disj(ref(p), nullConst(SqlTypeId::Bool)); }, 2, OptimizerPhase::Simplify, "p"},
        {"nested", [&] { return disj(disj(ref(p), ref(q)), ref(r)); }, 0, OptimizerPhase::Simplify, "or(r, p, q)"},
        {"duplicates", [&] { return disj(ref(p), ref(q), ref(p)); }, 0, OptimizerPhase::Simplify, "or(p, q)"},
        {"one column", [&] { return disj(eq(y, 1), eq(y, 2), eq(y, 3)); }, 0, OptimizerPhase::Simplify, "in(y; 1 2 3)"},
        {"two columns", [&] { return disj(conj(eq(y, 1), eq(z, 2)), conj(eq(y, 3), eq(z, 4))); }, 0, OptimizerPhase::Simplify, "in(y, z; 1,2 3,4)"},
        {"conjunct order differs", [&] { return disj(conj(eq(y, 1), eq(z, 2)), conj(eq(z, 4), eq(y, 3))); }, 0, OptimizerPhase::Simplify, "or(and((y = 1), (z = 2)), and((z = 4), (y = 3)))"},
        {"nullable column", [&] { return disj(eq(x, 1), eq(x, 2)); }, 0, OptimizerPhase::Simplify, "or((x = 1), (x = 2))"},
        {"nullable column in a condition", [&] { return disj(eq(x, 1), eq(x, 2)); }, 2, OptimizerPhase::Simplify, "or((x = 1), (x = 2))"},
        {"null-safe equalities and isnull", [&] { return disj(compare(ref(tn), Is, textConst("a")), compare(ref(tn), Is, textConst("b")), isNull(tn)); }, 0, OptimizerPhase::Simplify, "in(tn; a b NULL)"},
        {"isnull then a collated equality", [&] { return disj(isNull(tn), compare(ref(tn), Is, textConst("a"), parseCollationName("de_DE"))); }, 0, OptimizerPhase::Simplify, "or(isnull(tn), (tn is a))"},
        {"collated equality then isnull", [&] { return disj(compare(ref(tn), Is, textConst("a"), parseCollationName("de_DE")), isNull(tn)); }, 0, OptimizerPhase::Simplify, "or((tn is a), isnull(tn))"},
        {"isnull twice", [&] { return disj(isNull(x), isNull(x)); }, 0, OptimizerPhase::Simplify, "isnull(x)"},
        {"isnull and a conjunction with it", [&] { return disj(isNull(x), conj(isNull(x), eq(y, 1))); }, 0, OptimizerPhase::Simplify, "and(isnull(x), true)"},
        {"common conjunct", [&] { return disj(conj(ref(p), ref(q)), conj(ref(p), ref(r))); }, 0, OptimizerPhase::Simplify, "and(p, or(q, r))"},
        {"common conjunct and IN", [&] { return disj(conj(eq(y, 1), eq(z, 5)), conj(eq(y, 2), eq(z, 5))); }, 0, OptimizerPhase::Simplify, "and((z = 5), in(y; 1 2))"},
        {"nothing to merge", [&] { return disj(ref(p), conj(ref(q), ref(r))); }, 0, OptimizerPhase::Simplify, "or(p, and(q, r))"},
        {"volatile conjuncts are not common", [&] { return disj(conj(coinFlip(), ref(p)), conj(coinFlip(), ref(q))); }, 0, OptimizerPhase::Simplify, "or(and((random() < 0.5), p), and((random() < 0.5), q))"},
        {"volatile disjuncts stay", [&] { return disj(coinFlip(), coinFlip()); }, 0, OptimizerPhase::Simplify, "or((random() < 0.5), (random() < 0.5))"},
    };
    // Shared conjuncts are pulled out before the IN list is formed: (y = 1 and z = 5) or (y = 2
    // and z = 5) becomes z = 5 and in(y; 1 2), not a list of pairs. If a branch consists only of
    // the shared term, nothing remains of it, which means true: isnull(x) or (isnull(x) and y = 1)
    // becomes and(isnull(x), true). Volatile conjuncts never count as shared, since each random()
    // call may give another result.
    expectRewrites(cases);
}
//---------------------------------------------------------------------------
TEST_F(DisjunctionSimplificationTest, ExtractCommonConjunctsLeavesListsAloneWithoutCommonTerms)
// Nothing in common: no result and unchanged lists; one list: nothing
{
    // Builds the lists {p, q} and {r}, or {p, q} and {r, q} if shared is set. Both checks need
    // lists of their own, because the extraction changes its argument.
    auto lists = [&](bool shared) {
        TermLists result(2);
        result[0].emplace_back(nullptr, ref(p));
        result[0].emplace_back(nullptr, ref(q));
        result[1].emplace_back(nullptr, ref(r));
        if (shared) result[1].emplace_back(nullptr, ref(q));
        return result;
    };
    TermLists separate = lists(false);
    // An empty result must also mean untouched lists, so that a caller can go on using its terms
    // when nothing was shared.
    EXPECT_TRUE(extractCommonConjuncts(separate).empty());
    ASSERT_EQ(separate.size(), 2u);
    EXPECT_EQ(separate[0].size(), 2u);
    EXPECT_EQ(separate[1].size(), 1u);

    TermLists shared = lists(true);
    // From {p, q} and {r, q} the call returns a single q and takes q out of both lists, leaving
    // {p} and {r}.
    auto common = extractCommonConjuncts(shared);
    ASSERT_EQ(common.size(), 1u);
    EXPECT_EQ(describeTree(*common[0]), "q");
    // The number of lists must not change, as each one still stands for a disjunct. The size
    // checks use ASSERT because the elements are accessed right after them.
    ASSERT_EQ(shared.size(), 2u);
    ASSERT_EQ(shared[0].size(), 1u);
    ASSERT_EQ(shared[1].size(), 1u);
    EXPECT_EQ(describeTree(*shared[0][0]), "p");
    EXPECT_EQ(describeTree(*shared[1][0]), "r");

    // With only one list every term would trivially be shared. The call must return nothing and
    // leave p in place.
    TermLists single(1);
    single[0].emplace_back(nullptr, ref(p));
    EXPECT_TRUE(extractCommonConjuncts(single).empty());
    EXPECT_EQ(single[0].size(), 1u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
