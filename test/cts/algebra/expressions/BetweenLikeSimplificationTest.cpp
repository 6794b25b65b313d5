/*
 * Checks the rewrites of BETWEEN and LIKE into cheaper tests. The test cases pair a builder for an
 * expression with the optimizer phase and the text expected afterwards, and expectRewrites runs
 * the whole table. Expressions that must stay as they are appear with their own text as the
 * expected result, so the tables also mark where a rewrite has to stop.
 */
#include "test/cts/algebra/NaryTestSupport.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace betweenlikesimplificationtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operationtest;
using namespace talvo::narytest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using BetweenLikeSimplificationTest = NaryTest;
//---------------------------------------------------------------------------
TEST_F(BetweenLikeSimplificationTest, BetweenOrdersAndCoercesBounds)
// Symmetric bounds are ordered; bounds of other types are converted or decide the test
{
    // The builders below capture this helper by reference, so it must live until expectRewrites
    // has run them.
    auto between = [&](uint32_t op, unique_ptr<Expression> lower, unique_ptr<Expression> upper) { return nary(op, ref(y), std::move(lower), std::move(upper)); };
    // Numeric bounds are tightened to the integers inside them: 1.5 and 7.5 become 2 and 7, since
    // rounding both the same way would admit or lose a value. A bound such as -1e30 does not fit
    // the type of y; as lower bound it holds for every value and is dropped, as upper bound it
    // makes the test false. A NULL bound is only converted and does not fold the whole test: 6
    // between NULL and 5 is still false. Symmetric bounds with a variable stay, because their
    // order is unknown before execution.
    RewriteCase cases[] = {
        {"symmetric, reversed", [&] { return between(operation::BetweenSymmetric, intConst(10), intConst(1)); }, 0, OptimizerPhase::Simplify, "between(y, 1, 10)"},
        {"symmetric, ordered", [&] { return between(operation::BetweenSymmetric, intConst(1), intConst(10)); }, 0, OptimizerPhase::Simplify, "between(y, 1, 10)"},
        {"symmetric, variable bound", [&] { return nary(operation::BetweenSymmetric, ref(y), ref(z), intConst(1)); }, 0, OptimizerPhase::Simplify, "betweensymmetric(y, z, 1)"},
        {"numeric bounds", [&] { return between(operation::Between, numericConst(15, 2, 1), numericConst(75, 2, 1)); }, 0, OptimizerPhase::Simplify, "between(y, 2, 7)"},
        {"lower bound below the range", [&] { return between(operation::Between, doubleConst(-1e30), intConst(5)); }, 0, OptimizerPhase::Simplify, "(y <= 5)"},
        {"upper bound above the range", [&] { return between(operation::Between, intConst(1), doubleConst(1e30)); }, 0, OptimizerPhase::Simplify, "(y >= 1)"},
        {"lower bound above the range", [&] { return between(operation::Between, doubleConst(1e30), doubleConst(1e31)); }, 0, OptimizerPhase::Simplify, "false"},
        {"upper bound below the range", [&] { return between(operation::Between, intConst(1), doubleConst(-1e30)); }, 0, OptimizerPhase::Simplify, "false"},
        {"NULL bound of another type", [&] { return between(operation::Between, nullConst(SqlTypeId::BigInt), intConst(5)); }, 0, OptimizerPhase::Simplify, "between(y, NULL, 5)"},
        {"bounds of the same type", [&] { return between(operation::Between, intConst(1), intConst(5)); }, 0, OptimizerPhase::Simplify, "between(y, 1, 5)"},
    };
    expectRewrites(cases);
}
//---------------------------------------------------------------------------
TEST_F(BetweenLikeSimplificationTest, LikeWithConstantPattern)
// Patterns without inner wildcards become equalities, prefix tests or NULL tests, in phase 0 only
{
    // The column is a parameter because the result for a lone % depends on whether it is nullable.
    auto like = [&](IU& iu, const char* pattern) { return nary(operation::Like, ref(iu), textConst(pattern)); };
    // A pattern without wildcards matches one text only and becomes an equality, while a single
    // trailing % leaves a prefix test. For a nullable column % alone must not become true, since
    // NULL LIKE '%' is NULL; trueornull keeps that. The pattern a%% matches the same texts as a%,
    // but stays a LIKE. The cases of phases 1 and 2 use patterns that phase 0 does rewrite, so
    // only the phase can keep them unchanged.
    RewriteCase cases[] = {
        {"no wildcard", [&] { return like(t, "abc"); }, 0, OptimizerPhase::Simplify, "(t = abc)"},
        {"trailing %", [&] { return like(t, "abc%"); }, 0, OptimizerPhase::Simplify, "startswith(t, abc)"},
        {"% alone, not nullable", [&] { return like(t, "%"); }, 0, OptimizerPhase::Simplify, "true"},
        {"% alone, nullable", [&] { return like(tn, "%"); }, 0, OptimizerPhase::Simplify, "trueornull(tn)"},
        {"inner %", [&] { return like(t, "a%c"); }, 0, OptimizerPhase::Simplify, "like(t, a%c)"},
        {"leading %", [&] { return like(t, "%a"); }, 0, OptimizerPhase::Simplify, "like(t, %a)"},
        {"_", [&] { return like(t, "a_c"); }, 0, OptimizerPhase::Simplify, "like(t, a_c)"},
        {"two %", [&] { return like(t, "a%%"); }, 0, OptimizerPhase::Simplify, "like(t, a%%)"},
        {"empty pattern", [&] { return like(t, ""); }, 0, OptimizerPhase::Simplify, "(t = )"},
        {"phase 1", [&] { return like(t, "abc"); }, 0, OptimizerPhase::UnnestDependentJoins, "like(t, abc)"},
        {"phase 2", [&] { return like(t, "abc%"); }, 0, OptimizerPhase::PushDownPredicates, "like(t, abc%)"},
    };
    expectRewrites(cases);
}
//---------------------------------------------------------------------------
TEST_F(BetweenLikeSimplificationTest, LikeHonoursTheEscapeCharacter)
// Escaped wildcards are literal; the rewritten pattern loses its escapes
{
    // The escape character is passed as a third operand, which reappears in the expected text
    // whenever the LIKE remains.
    auto like = [&](const char* pattern, const char* escape) { return nary(operation::Like, ref(t), textConst(pattern), textConst(escape)); };
    // C++ doubles the backslashes: "a\\\\%" is the pattern a\\%, an escaped backslash and then a
    // wildcard, hence the prefix a\. In a!%% the first % is literal and the second a wildcard,
    // giving the prefix a%. With % as its own escape, a%% holds no wildcard and becomes an
    // equality with a%. A pattern that ends in its escape, or an escape of two bytes, is left
    // alone. If the LIKE remains, the pattern must keep its escapes, as in a!%_, or the literal %
    // would turn into a wildcard.
    RewriteCase cases[] = {
        {"escaped % only", [&] { return like("100\\%", "\\"); }, 0, OptimizerPhase::Simplify, "(t = 100%)"},
        {"escaped _ before trailing %", [&] { return like("a\\_b%", "\\"); }, 0, OptimizerPhase::Simplify, "startswith(t, a_b)"},
        {"escaped escape", [&] { return like("a\\\\%", "\\"); }, 0, OptimizerPhase::Simplify, "startswith(t, a\\)"},
        {"escaped % then trailing %", [&] { return like("a!%%", "!"); }, 0, OptimizerPhase::Simplify, "startswith(t, a%)"},
        {"escape byte at the end", [&] { return like("ab\\", "\\"); }, 0, OptimizerPhase::Simplify, "like(t, ab\\, \\)"},
        {"no escape character", [&] { return like("a\\%", ""); }, 0, OptimizerPhase::Simplify, "startswith(t, a\\)"},
        {"% is the escape", [&] { return like("a%%", "%"); }, 0, OptimizerPhase::Simplify, "(t = a%)"},
        {"escape of two bytes", [&] { return like("abc", "xy"); }, 0, OptimizerPhase::Simplify, "like(t, abc, xy)"},
        {"unescaped _ stays", [&] { return like("a!%_", "!"); }, 0, OptimizerPhase::Simplify, "like(t, a!%_, !)"},
    };
    expectRewrites(cases);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
