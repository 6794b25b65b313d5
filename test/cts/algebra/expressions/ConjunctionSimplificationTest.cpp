/*
 * Checks how conjunctions are simplified, first as whole trees and then through the duplicate
 * removal step on its own. The tree cases go through a table: a builder makes the input, the
 * simplification runs on it, and the result is compared as text, so the order of the conjuncts
 * counts as well as their content. The second test calls removeDuplicateExpressions directly on a
 * list of slots and looks at which expressions moved and which stayed. Volatile expressions run
 * through both tests, because two calls of random() look the same but must not be merged.
 */
#include "cts/algebra/expressions/ConjunctionSimplification.hpp"
#include "test/cts/algebra/NaryTestSupport.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace conjunctionsimplificationtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operationtest;
using namespace talvo::narytest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
class ConjunctionSimplificationTest : public NaryTest {
    protected:
    /// Double, not nullable
    IU d{typeOf(SqlTypeId::Double), "d"};

    /// random() < 0.5
    static unique_ptr<Expression> coinFlip() { return compare(randomCall(), ComparisonMode::Less, doubleConst(0.5)); }
};
//---------------------------------------------------------------------------
TEST_F(ConjunctionSimplificationTest, Rewrites)
// Flattening, constants, duplicates and range pairs
{
    using enum ComparisonMode;
    // A row holds a label, a builder, a mode number, the phase and the expected text. In mode 2 a
    // NULL counts as false, so and(p, NULL) keeps its NULL in mode 0 but becomes false in mode 2.
    // Nested terms land behind the outer ones: and(and(q, r), p) becomes and(p, q, r). A range
    // pair merges only if its two bounds are neighbours over the same expression, in either order,
    // and a merged bound is used up: y >= 1, y <= 5, y <= 3 gives between(y, 1, 5) and leaves y <=
    // 3.
    RewriteCase cases[] = {
        {"and(p, TRUE)", [&] { return conj(ref(p), boolConst(true)); }, 0, OptimizerPhase::Simplify, "p"},
        {"and(p, FALSE)", [&] { return conj(ref(p), boolConst(false)); }, 0, OptimizerPhase::Simplify, "false"},
        {"and(TRUE, p, TRUE)", [&] { return conj(boolConst(true), ref(p), boolConst(true)); }, 0, OptimizerPhase::Simplify, "p"},
        {"and(p, NULL)", [&] { return conj(ref(p), nullConst(SqlTypeId::Bool)); }, 0, OptimizerPhase::Simplify, "and(p, NULL)"},
        {"and(p, NULL) in a condition", [&] { return conj(ref(p), nullConst(SqlTypeId::Bool)); }, 2, OptimizerPhase::Simplify, "false"},
        {"nested last", [&] { return conj(ref(p), conj(ref(q), ref(r))); }, 0, OptimizerPhase::Simplify, "and(p, q, r)"},
        {"nested first", [&] { return conj(conj(ref(q), ref(r)), ref(p)); }, 0, OptimizerPhase::Simplify, "and(p, q, r)"},
        {"nested twice", [&] { return conj(conj(ref(p), conj(ref(q), ref(r))), ref(b)); }, 0, OptimizerPhase::Simplify, "and(b, p, q, r)"},
        {"duplicates", [&] { return conj(ref(p), ref(q), ref(p)); }, 0, OptimizerPhase::Simplify, "and(p, q)"},
        {"duplicates collapse to one", [&] { return conj(ref(p), ref(p)); }, 0, OptimizerPhase::Simplify, "p"},
        {"volatile duplicates stay", [&] { return conj(coinFlip(), coinFlip()); }, 0, OptimizerPhase::Simplify, "and((random() < 0.5), (random() < 0.5))"},
        {">= then <=", [&] { return conj(compare(ref(y), GreaterOrEqual, intConst(1)), compare(ref(y), LessOrEqual, intConst(5))); }, 0, OptimizerPhase::Simplify, "between(y, 1, 5)"},
        {"<= then >=", [&] { return conj(compare(ref(y), LessOrEqual, intConst(5)), compare(ref(y), GreaterOrEqual, intConst(1))); }, 0, OptimizerPhase::Simplify, "between(y, 1, 5)"},
        {"range pair beside another conjunct", [&] { return conj(ref(p), compare(ref(y), GreaterOrEqual, intConst(1)), compare(ref(y), LessOrEqual, intConst(5))); }, 0, OptimizerPhase::Simplify, "and(p, between(y, 1, 5))"},
        {"range pair inside a nested and", [&] { return conj(ref(p), conj(compare(ref(y), GreaterOrEqual, intConst(1)), compare(ref(y), LessOrEqual, intConst(5)))); }, 0, OptimizerPhase::Simplify, "and(p, between(y, 1, 5))"},
        {"two range pairs in a row", [&] { return conj(compare(ref(y), GreaterOrEqual, intConst(1)), compare(ref(y), LessOrEqual, intConst(5)), compare(ref(y), GreaterOrEqual, intConst(2)), compare(ref(y), LessOrEqual, intConst(4))); }, 0, OptimizerPhase::Simplify, "and(between(y, 1, 5), between(y, 2, 4))"},
        {"a bound after a merged pair stays", [&] { return conj(compare(ref(y), GreaterOrEqual, intConst(1)), compare(ref(y), LessOrEqual, intConst(5)), compare(ref(y), LessOrEqual, intConst(3))); }, 0, OptimizerPhase::Simplify, "and(between(y, 1, 5), (y <= 3))"},
        {"the pair behind a merged pair", [&] { return conj(compare(ref(y), LessOrEqual, intConst(9)), compare(ref(y), GreaterOrEqual, intConst(1)), compare(ref(y), LessOrEqual, intConst(5)), compare(ref(y), GreaterOrEqual, intConst(2))); }, 0, OptimizerPhase::Simplify, "and(between(y, 1, 9), between(y, 2, 5))"},
        {"range pairs between other conjuncts", [&] { return conj(ref(p), compare(ref(y), GreaterOrEqual, intConst(1)), compare(ref(y), LessOrEqual, intConst(5)), ref(q), compare(ref(z), GreaterOrEqual, intConst(0)), compare(ref(z), LessOrEqual, intConst(2))); }, 0, OptimizerPhase::Simplify, "and(p, between(y, 1, 5), q, between(z, 0, 2))"},
        {"not neighbours", [&] { return conj(compare(ref(y), GreaterOrEqual, intConst(1)), compare(ref(z), Equal, intConst(2)), compare(ref(y), LessOrEqual, intConst(5))); }, 0, OptimizerPhase::Simplify, "and((y >= 1), (z = 2), (y <= 5))"},
        {"strict bounds", [&] { return conj(compare(ref(d), Greater, doubleConst(1)), compare(ref(d), Less, doubleConst(5))); }, 0, OptimizerPhase::Simplify, "and((d > 1), (d < 5))"},
        {"different expressions", [&] { return conj(compare(ref(y), GreaterOrEqual, intConst(1)), compare(ref(z), LessOrEqual, intConst(5))); }, 0, OptimizerPhase::Simplify, "and((y >= 1), (z <= 5))"},
    };
    // Pairs are taken from left to right: y <= 9, y >= 1, y <= 5, y >= 2 gives between(y, 1, 9)
    // and between(y, 2, 5), although y >= 1 and y <= 5 are neighbours too. Strict bounds stay as
    // they are, since BETWEEN includes both of its ends.
    expectRewrites(cases);
}
//---------------------------------------------------------------------------
TEST_F(ConjunctionSimplificationTest, RemoveDuplicatesKeepsFirstOccurrencesAndVolatileExpressions)
// The duplicates stay behind; every volatile expression is kept
{
    vector<ExpressionPtr> expressions;
    // The slots get a null parent because these expressions belong to no tree.
    auto add = [&](unique_ptr<Expression> e) { expressions.emplace_back(nullptr, std::move(e)); };
    add(ref(p));
    add(ref(q));
    add(ref(p));
    add(coinFlip());
    add(coinFlip());
    add(ref(q));
    // Taken before the call, because the call moves the expression out of its slot. Finding the
    // same address in the result shows a move and not a copy.
    Expression* first = expressions[0].get();
    // From p, q, p, coin, coin, q the result takes the first p, the first q and both coins.
    auto kept = removeDuplicateExpressions(expressions);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].get(), first);
    string text;
    for (auto& e : kept) text += describeTree(*e) + ";";
    EXPECT_EQ(text, "p;q;(random() < 0.5);(random() < 0.5);");
    // After the move an expression has to point back to its slot in the returned vector, not to
    // the emptied slot it came from. The loop variable must be a reference for this comparison of
    // addresses to work.
    for (auto& e : kept) EXPECT_EQ(e->getOwnerSlot(), &e);
    unsigned left = 0;
    // A slot whose expression was moved out is empty, so this counts what the call did not take:
    // six entries less four kept leaves the second p and the second q.
    for (auto& e : expressions) left += e ? 1 : 0;
    EXPECT_EQ(left, 2u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
