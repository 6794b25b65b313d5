/*
 * Checks the helpers that join predicates into an AND and take one apart again: makeConjunction
 * for a list, splitConjunction for the way back and makeAnd for a pair. Each test runs a table of
 * builders, since the helpers take over the nodes they are given, and compares the text of the
 * outcome. It then checks the links, because nodes move between lists, AND nodes and local
 * variables, and after each move they have to name their present owner and parent.
 */
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "test/cts/algebra/NaryTestSupport.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace predicateconjunctionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operationtest;
using namespace talvo::narytest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using PredicateConjunctionsTest = NaryTest;
//---------------------------------------------------------------------------
/// The texts of a list, separated by ";"
string listText(vector<ExpressionPtr>& list) {
    // The separator is left out while the text is empty, so an empty list gives "", which is what
    // the split of a lone TRUE expects.
    string text;
    for (auto& e : list) text += (text.empty() ? "" : ";") + describeTree(*e);
    return text;
}
//---------------------------------------------------------------------------
TEST_F(PredicateConjunctionsTest, MakeConjunction)
// TRUE gives way to the last predicate, FALSE wins at once
{
    struct Case {
        const char* name;
        function<vector<ExpressionPtr>()> build;
        const char* expected;
    };
    // The operands can be moved but not copied, and an initializer list would copy them. The comma
    // fold appends them one by one, left to right, each without a parent.
    auto list = [](auto... predicates) {
        vector<ExpressionPtr> result;
        (result.emplace_back(nullptr, std::move(predicates)), ...);
        return result;
    };
    // The order of the result shows how TRUE is removed: in [TRUE, p, q] the last predicate q
    // moves into the place of TRUE, which gives and(q, p), while in [p, TRUE, q] the same step
    // keeps the order. NULL is not dropped, as p AND NULL is not p.
    Case cases[] = {
        {"empty", [&] { return list(); }, "true"},
        {"[TRUE, TRUE]", [&] { return list(boolConst(true), boolConst(true)); }, "true"},
        {"[p]", [&] { return list(ref(p)); }, "p"},
        {"[p, TRUE, q]", [&] { return list(ref(p), boolConst(true), ref(q)); }, "and(p, q)"},
        {"[TRUE, p, q]", [&] { return list(boolConst(true), ref(p), ref(q)); }, "and(q, p)"},
        {"[p, FALSE, q]", [&] { return list(ref(p), boolConst(false), ref(q)); }, "false"},
        {"[TRUE, FALSE]", [&] { return list(boolConst(true), boolConst(false)); }, "false"},
        {"[p, NULL]", [&] { return list(ref(p), nullConst(SqlTypeId::Bool)); }, "and(p, NULL)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto predicates = c.build();
        ExpressionPtr result = makeConjunction(predicates);
        EXPECT_EQ(describeTree(*result), c.expected);
        // The result has to name this local variable as its slot. For [p] the node comes straight
        // out of the list, so a link left pointing at the list element would show up here.
        EXPECT_EQ(result->getOwnerSlot(), &result);
        EXPECT_TRUE(result->getParent().isNull());
    }
}
//---------------------------------------------------------------------------
TEST_F(PredicateConjunctionsTest, SplitConjunction)
// The non-TRUE leaves of the AND tree, left to right
{
    struct Case {
        const char* name;
        function<unique_ptr<Expression>()> build;
        const char* expected;
    };
    // Nested ANDs are opened at any depth tried here and TRUE disappears, so a lone TRUE leaves no
    // conjunct at all. FALSE and NULL affect the outcome and stay as leaves, and an OR is one
    // leaf, whatever it contains.
    Case cases[] = {
        {"and(p, and(q, TRUE), r)", [&] { return conj(ref(p), conj(ref(q), boolConst(true)), ref(r)); }, "p;q;r"},
        {"TRUE", [&] { return boolConst(true); }, ""},
        {"FALSE", [&] { return boolConst(false); }, "false"},
        {"NULL", [&] { return nullConst(SqlTypeId::Bool); }, "NULL"},
        {"or(p, q)", [&] { return disj(ref(p), ref(q)); }, "or(p, q)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto conjuncts = splitConjunction(ExpressionPtr(nullptr, c.build()));
        EXPECT_EQ(listText(conjuncts), c.expected);
        // The leaves hung below an AND before the split; now the list owns them, so no parent may
        // remain.
        for (auto& e : conjuncts) EXPECT_TRUE(e->getParent().isNull());
    }
}
//---------------------------------------------------------------------------
TEST_F(PredicateConjunctionsTest, MakeAnd)
// The first applicable rule wins; an AND's arguments are taken over
{
    struct Case {
        const char* name;
        function<unique_ptr<Expression>()> a, b;
        const char* expected;
    };
    // With one AND, the other operand is appended to it, even when the AND stands on the right: p
    // with AND(q, r) gives and(q, r, p). With two, the left one takes the right one as a single
    // argument, so and(r, b) stays nested.
    Case cases[] = {
        {"TRUE, FALSE", [&] { return boolConst(true); }, [&] { return boolConst(false); }, "false"},
        {"FALSE, TRUE", [&] { return boolConst(false); }, [&] { return boolConst(true); }, "false"},
        {"p, TRUE", [&] { return ref(p); }, [&] { return boolConst(true); }, "p"},
        {"TRUE, p", [&] { return boolConst(true); }, [&] { return ref(p); }, "p"},
        {"p, q", [&] { return ref(p); }, [&] { return ref(q); }, "and(p, q)"},
        {"AND(p, q), r", [&] { return conj(ref(p), ref(q)); }, [&] { return ref(r); }, "and(p, q, r)"},
        {"p, AND(q, r)", [&] { return ref(p); }, [&] { return conj(ref(q), ref(r)); }, "and(q, r, p)"},
        {"AND(p, q), AND(r, b)", [&] { return conj(ref(p), ref(q)); }, [&] { return conj(ref(r), ref(b)); }, "and(p, q, and(r, b))"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpressionPtr a(nullptr, c.a()), b(nullptr, c.b());
        ExpressionPtr result = makeAnd(a, b);
        EXPECT_EQ(describeTree(*result), c.expected);
        EXPECT_EQ(result->getOwnerSlot(), &result);
        // Arguments that were taken over or appended must name the resulting node as their parent.
        // The loop ends at the first null slot, so a result without children passes with no step.
        for (uint32_t i = 0; result->getChildSlot(i); ++i) EXPECT_EQ((*result->getChildSlot(i))->getParentExpression(), result.get());
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
