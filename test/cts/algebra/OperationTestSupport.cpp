/*
 * Renders expression trees as short strings and runs tables of simplification cases against them.
 * The expected texts depend on the exact format of describe, so a change to its spacing or names
 * affects every case that uses it.
 */
#include "test/cts/algebra/OperationTestSupport.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
//---------------------------------------------------------------------------
namespace talvo::operationtest {
//---------------------------------------------------------------------------
std::string describe(Expression& e)
// Recursive over the child slots
{
    auto child = [&e](uint32_t i) { return describe(**e.getChildSlot(i)); };
    switch (e.getKind()) {
        case ExpressionKind::Const: {
            const Value& v = static_cast<ConstExpression&>(e).getValue();
            // NULL is tested first, so a NULL of any type prints alike and the accessors below see
            // only real values.
            if (v.isNull) return "NULL";
            if (isTypeId(v.type, SqlTypeId::Bool)) return v.getBool() ? "true" : "false";
            return v.toText();
        }
        // Only the name is printed, so two IUs of the same name cannot be told apart in the text.
        case ExpressionKind::IURef: return static_cast<IURefExpression&>(e).getIU()->name;
        case ExpressionKind::Compare: return "(" + child(0) + " " + comparisonModeName(static_cast<uint32_t>(static_cast<ComparisonExpression&>(e).getMode())) + " " + child(1) + ")";
        // The target type is left out, so a wrong cast type does not show in the text.
        case ExpressionKind::Cast: return "cast(" + child(0) + ")";
        case ExpressionKind::Error: return "error";
        case ExpressionKind::Unary:
        case ExpressionKind::Binary:
        case ExpressionKind::Nary: {
            std::string text = std::string(operationName(expressionOperation(e)).name) + "(";
            // Stops at the first missing or empty slot, which serves unary, binary and n-ary
            // operations alike.
            for (uint32_t i = 0; e.getChildSlot(i) && e.getChildSlot(i)->get(); ++i) text += (i ? ", " : "") + child(i);
            return text + ")";
        }
        // Kinds without a text of their own, such as IN lists, end here and their children are not
        // visited.
        default: return "?";
    }
}
//---------------------------------------------------------------------------
void expectSimplifications(std::span<const SimplificationCase> cases)
// One root slot per case
{
    for (const SimplificationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot is returned by value, and simplification may have exchanged the expression in
        // it.
        ExpressionPtr root = simplified(c.build(), c.mode);
        EXPECT_EQ(describe(*root), c.expected);
        EXPECT_EQ(root->getParent(), ExpressionParent());
        // The expression's back pointer must name this local slot, also after a replacement or a
        // move of the slot.
        EXPECT_EQ(root->getOwnerSlot(), &root);
    }
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
