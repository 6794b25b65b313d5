/*
 * Checks how simplification replaces a quantified comparison over constants by an IN, a plain
 * comparison, a constant or a NULL-preserving form. Table tests pin the exact text of the outcome,
 * first over y, which cannot be NULL, then over the nullable x, where a decided list still has to
 * give NULL for NULL. The last test looks at meaning instead of form: it puts values for x into
 * the rewritten tree and compares the result with direct folding of the original. Simplification
 * consumes its tree, so lists come from builders that can be called again.
 */
#include "cts/algebra/expressions/QuantifiedRewrite.hpp"
#include "cts/algebra/expressions/QuantifiedExpression.hpp"
#include "test/cts/algebra/InListTestSupport.hpp"
#include <gtest/gtest.h>
#include <functional>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace quantifiedrewritetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::inlisttest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using QuantifiedRewriteTest = OperationTest;
using M = QuantifiedMode;
//---------------------------------------------------------------------------
/// Builds the list of a case
using ListBuilder = function<vector<ExpressionPtr>()>;
//---------------------------------------------------------------------------
/// A quantified comparison without collation
unique_ptr<Expression> quantified(unique_ptr<Expression> input, M mode, vector<ExpressionPtr> values) {
    return make_unique<QuantifiedExpression>(std::move(input), std::move(values), mode, Collation{});
}
//---------------------------------------------------------------------------
/// Replaces every reference by a copy of a constant
struct ConstantReplacer : IURefReplacer {
    /// The constant
    Value value;
    // The constant is kept here and copied for each reference, as an expression may name the
    // column more than once and each place owns its node.
    explicit ConstantReplacer(Value value) : value(std::move(value)) {}
    unique_ptr<Expression> replace(const IURefExpression& /*ref*/) override { return make_unique<ConstExpression>(value); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedRewriteTest, RewritesConstantLists) {
    // 10000000000 does not fit into an Integer, so y < 10000000000 holds for each y. Under ALL
    // such a value drops out, and with 5 beside it y <= 4 remains; under SOME it decides the whole
    // list as true.
    auto big = [](int64_t v) { return bigConst(v); };
    // This is 2.5. For an integer, y < 2.5 means y <= 2 and y > 2.5 means y >= 3, while y = 2.5
    // cannot hold.
    auto numeric25 = [] { return numericConst(25, 10, 1); };
    // An ordering mode needs a single bound. <all over (5, 3, 9) keeps the smallest, y < 3,
    // written y <= 2; >some over (5, 3) also keeps the smallest, y > 3, written y >= 4. =some
    // sorts its values and removes duplicates, so (3, 1, 2, 3) becomes IN (1, 2, 3), and a single
    // value becomes a plain equality.
    struct Case {
        M mode;
        ListBuilder values;
        const char* expected;
    };
    // y is an integer that is not nullable
    Case cases[] = {
        {M::SomeEqual, [] { return exprs(intConst(3), intConst(1), intConst(2), intConst(3)); }, "y IN (1, 2, 3)"},
        {M::SomeEqual, [] { return exprs(intConst(7)); }, "(y = 7)"},
        {M::SomeEqual, [] { return exprs(); }, "false"},
        {M::AllNotEqual, [] { return exprs(intConst(2), intConst(1)); }, "not(y IN (1, 2))"},
        {M::AllNotEqual, [] { return exprs(intConst(1)); }, "(y <> 1)"},
        {M::AllNotEqual, [] { return exprs(); }, "true"},
        {M::AllEqual, [] { return exprs(intConst(1), intConst(1)); }, "(y = 1)"},
        {M::AllEqual, [] { return exprs(intConst(1), intConst(2)); }, "false"},
        {M::SomeNotEqual, [] { return exprs(intConst(1), intConst(2)); }, "true"},
        {M::SomeNotEqual, [] { return exprs(intConst(4), intConst(4)); }, "(y <> 4)"},
        {M::AllEqual, [] { return exprs(nullConst(SqlTypeId::Integer), intConst(1)); }, "and((y = 1), NULL)"},
        {M::SomeEqual, [] { return exprs(nullConst(SqlTypeId::Integer), intConst(1)); }, "or((y = 1), NULL)"},
        // Strict integer bounds become non-strict ones by the comparison's simplification
        {M::AllLess, [] { return exprs(intConst(5), intConst(3), intConst(9)); }, "(y <= 2)"},
        {M::AllLessOrEqual, [] { return exprs(intConst(5), intConst(3)); }, "(y <= 3)"},
        {M::AllGreater, [] { return exprs(intConst(5), intConst(3)); }, "(y >= 6)"},
        {M::AllGreaterOrEqual, [] { return exprs(intConst(5), intConst(3)); }, "(y >= 5)"},
        {M::SomeGreater, [] { return exprs(intConst(5), intConst(3)); }, "(y >= 4)"},
        {M::SomeLess, [] { return exprs(intConst(5), intConst(3)); }, "(y <= 4)"},
        {M::SomeGreaterOrEqual, [] { return exprs(intConst(5), intConst(3)); }, "(y >= 3)"},
        {M::AllLess, [] { return exprs(); }, "true"},
        {M::SomeLess, [] { return exprs(); }, "false"},
        // Values outside the integer range
        {M::AllLess, [&] { return exprs(big(10000000000), intConst(5)); }, "(y <= 4)"},
        {M::AllLess, [&] { return exprs(big(-10000000000)); }, "false"},
        {M::SomeLess, [&] { return exprs(big(10000000000)); }, "true"},
        {M::SomeGreater, [&] { return exprs(big(10000000000)); }, "false"},
        {M::SomeEqual, [&] { return exprs(big(10000000000), intConst(5)); }, "(y = 5)"},
        // Inexact values round toward the bound
        {M::AllLess, [&] { return exprs(numeric25()); }, "(y <= 2)"},
        {M::AllGreater, [&] { return exprs(numeric25()); }, "(y >= 3)"},
        {M::SomeEqual, [&] { return exprs(numeric25()); }, "false"},
        {M::AllEqual, [&] { return exprs(numeric25()); }, "false"},
        // An exact and an inexact value on the same bound: ALL keeps the strict, SOME the non-strict form
        {M::AllLess, [&] { return exprs(intConst(2), numeric25()); }, "(y <= 1)"},
        {M::AllLess, [&] { return exprs(numeric25(), intConst(2)); }, "(y <= 1)"},
        {M::SomeLess, [&] { return exprs(intConst(2), numeric25()); }, "(y <= 2)"},
        {M::SomeLess, [&] { return exprs(numeric25(), intConst(2)); }, "(y <= 2)"},
        // What cannot be rewritten stays
        {M::AllLess, [] { return exprs(intConst(3), textConst("a")); }, "y <all (3, a)"},
        {M::SomeEqual, [&] { return exprs(ref(x)); }, "y =some (x)"},
    };
    // With 2 and 2.5 in one list, ALL has to satisfy y < 2, thus y <= 1, while SOME is content
    // with y < 2.5, thus y <= 2. Both orders are listed because the bound must not depend on which
    // value comes first. A NULL in a list stays beside the comparison, since it can turn the
    // result into NULL.
    for (auto& c : cases) {
        auto original = quantified(ref(y), c.mode, c.values());
        // The text for the trace is taken before the move, after which original is empty.
        SCOPED_TRACE(text(*original));
        EXPECT_EQ(text(*simplified(std::move(original))), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedRewriteTest, InKeepsTheCollation) {
    Collation collation = parseCollationName("en_CI");
    auto result = simplified(make_unique<QuantifiedExpression>(ref(y), exprs(intConst(2), intConst(1)), M::SomeEqual, collation));
    // Both assertions guard what follows: the cast needs an IN node and the index below needs an
    // element.
    ASSERT_EQ(result->getKind(), ExpressionKind::In);
    auto& in = static_cast<InExpression&>(*result);
    EXPECT_FALSE(in.isMatch());
    ASSERT_EQ(in.getCollations().size(), 1u);
    EXPECT_EQ(in.getCollations()[0], collation);
    // The values carry the input's type, not nullable
    for (auto& v : in.getValues()) EXPECT_EQ(v.type, typeOf(SqlTypeId::Integer));
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedRewriteTest, NullInputGivesNull) {
    // The list holds a column, so it is not a constant list, but comparing NULL with its one value
    // is unknown whatever y is.
    auto result = simplified(quantified(nullConst(SqlTypeId::Integer), M::SomeEqual, exprs(ref(y))));
    EXPECT_EQ(text(*result), "NULL");
    EXPECT_EQ(result->getType(), typeOf(SqlTypeId::Bool, true));
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedRewriteTest, DecidedListsKeepNullForNullableInputs) {
    // x is nullable: a list that decides every non-NULL input still gives NULL for NULL
    struct Case {
        M mode;
        ListBuilder values;
        int32_t simplifyMode;
        const char* expected;
    };
    // No x equals both 1 and 2, so =all is false for each value but NULL for NULL, which
    // falseornull(x) expresses. In mode 2 NULL may count as false, and plain false is enough.
    // <>some is true for each value; there mode 2 cannot use plain true, as NULL must not pass,
    // and isnotnull(x) remains.
    Case cases[] = {
        {M::AllEqual, [] { return exprs(intConst(1), intConst(2)); }, 0, "falseornull(x)"},
        {M::AllEqual, [] { return exprs(intConst(1), intConst(2)); }, 2, "false"},
        {M::SomeNotEqual, [] { return exprs(intConst(1), intConst(2)); }, 0, "trueornull(x)"},
        {M::SomeNotEqual, [] { return exprs(intConst(1), intConst(2)); }, 2, "isnotnull(x)"},
        {M::SomeLess, [] { return exprs(bigConst(10000000000)); }, 0, "trueornull(x)"},
        {M::AllLess, [] { return exprs(bigConst(-10000000000)); }, 0, "falseornull(x)"},
    };
    for (auto& c : cases) {
        auto original = quantified(ref(x), c.mode, c.values());
        // The same list appears under two modes, so the trace names the mode too.
        SCOPED_TRACE(text(*original) + " in mode " + to_string(c.simplifyMode));
        EXPECT_EQ(text(*simplified(std::move(original), c.simplifyMode)), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedRewriteTest, RewriteAgreesWithTheQuantifiedComparison) {
    // For every input value, NULL included, the rewritten expression gives
    // what the quantified comparison itself gives; only over an empty list
    // a NULL input, which the folding keeps NULL, gets the truth of the
    // mode, as from a subquery without rows
    vector<ListBuilder> lists = {
        [] { return exprs(intConst(1), intConst(3)); },
        [] { return exprs(intConst(3), nullConst(SqlTypeId::Integer), intConst(1)); },
        [] { return exprs(); },
        [] { return exprs(nullConst(SqlTypeId::Integer)); },
        [] { return exprs(intConst(2), intConst(2)); },
        [] { return exprs(bigConst(10000000000), intConst(2)); },
        [] { return exprs(bigConst(-10000000000), nullConst(SqlTypeId::Integer)); },
        [] { return exprs(numericConst(25, 10, 1), intConst(4)); },
    };
    // NULL comes first, then 0 to 5, which lie below, on, between and above the small list values
    // 1 to 4 and on both sides of 2.5. The values are nullable to agree with the type of x.
    vector<Value> inputs = {Value::makeNull(typeOf(SqlTypeId::Integer, true))};
    for (int32_t v = 0; v <= 5; ++v) inputs.push_back(intValue(v, true));
    // 12 modes, 8 lists and 7 inputs give 672 comparisons.
    for (uint32_t mode = 0; mode < 12; ++mode) {
        for (auto& values : lists) {
            auto original = quantified(ref(x), static_cast<M>(mode), values());
            string name = text(*original);
            // Rewritten once with x still in place, so the rewrite cannot make use of the value
            // that is put in later.
            auto rewritten = simplified(std::move(original));
            for (auto& input : inputs) {
                SCOPED_TRACE(name + " rewritten to " + text(*rewritten) + " for x = " + input.toText());
                // The expected value comes from folding the quantified comparison itself over a
                // fresh list, without the rewrite.
                auto expected = quantified(make_unique<ConstExpression>(input), static_cast<M>(mode), values())->evaluateConstant(false);
                // This adjusts the one case in which the two differ: over an empty list folding
                // gives NULL for NULL, but the rewrite has already become true for ALL or false
                // for SOME.
                if (input.isNull && values().empty()) expected = Value::makeBool(typeOf(SqlTypeId::Bool, true), isAllMode(static_cast<M>(mode)));
                ConstantReplacer replacer(input);
                // Cloning with the replacer puts the constant in place of x and leaves the
                // rewritten tree intact for the next input. With no column left, a second
                // simplification has to fold it to a constant.
                auto actual = simplified(rewritten->clone(&replacer));
                ASSERT_EQ(actual->getKind(), ExpressionKind::Const) << text(*actual);
                // Texts are compared, so true, false and NULL have to agree, but not whether the
                // type is nullable.
                EXPECT_EQ(valueText(static_cast<ConstExpression&>(*actual).getValue()), valueText(expected));
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
