#include "cts/optimizer/ShiftedIU.hpp"
#include "cts/algebra/BinaryExpression.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/codegen/types/Operations.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One step of a shift: the shifted operand and the constant with the operation that undoes it
struct ShiftStep {
    /// The operand that holds the rest of the shift, null when the expression is no shift
    const Expression* shifted = nullptr;
    /// The constant
    const Expression* constant = nullptr;
    /// The operation that undoes the step
    uint32_t inverse = 0;
};
//---------------------------------------------------------------------------
/// The step of an addition of a constant (either side) or a subtraction of a constant (right side)
ShiftStep shiftStepOf(const Expression& expression)
// No step for anything else
{
    if (expression.getKind() != ExpressionKind::Binary) return {};
    auto& binary = const_cast<BinaryExpression&>(static_cast<const BinaryExpression&>(expression));
    const Expression* left = binary.getLeft().get();
    const Expression* right = binary.getRight().get();
    if (binary.getOperation() == operation::Add) {
        if (left->isConstant()) return {right, left, operation::Sub};
        if (right->isConstant()) return {left, right, operation::Sub};
    } else if (binary.getOperation() == operation::Sub) {
        if (right->isConstant()) return {left, right, operation::Add};
    }
    return {};
}
//---------------------------------------------------------------------------
/// Is the expression a reference to iu?
bool isShiftBase(const Expression& expression, const IU* iu)
// An IU reference bound to iu
{
    return expression.getKind() == ExpressionKind::IURef && static_cast<const IURefExpression&>(expression).getIU() == iu;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool isShiftedIU(const Expression& expression, const IU* iu)
// Peels shift steps off until the reference
{
    for (const Expression* current = &expression; current; current = shiftStepOf(*current).shifted)
        if (isShiftBase(*current, iu)) return true;
    return false;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> invertShift(std::unique_ptr<Expression> value, const Expression& bound, const IU* iu)
// Each peeled step is undone on the value with a copy of its constant
{
    for (const Expression* current = &bound; current;) {
        if (isShiftBase(*current, iu)) return value;
        ShiftStep step = shiftStepOf(*current);
        if (!step.shifted) break;
        value = std::make_unique<BinaryExpression>(step.inverse, std::move(value), step.constant->cloneGuarded(nullptr));
        current = step.shifted;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
