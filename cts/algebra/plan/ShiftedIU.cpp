#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/ShiftedIU.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The operand of a shift step that holds the rest of the shift: the other
/// operand of an addition of a constant (either side) or the left operand
/// of a subtraction of a constant; null for anything else
const Expression* shiftedOperandOf(const Expression& expression)
// Constants are constant expressions, not merely tuple-independent ones
{
    if (expression.getKind() != ExpressionKind::Binary) return nullptr;
    auto& binary = const_cast<BinaryExpression&>(static_cast<const BinaryExpression&>(expression));
    const Expression* left = binary.getLeft().get();
    const Expression* right = binary.getRight().get();
    if (binary.getOperation() == operation::Add) {
        if (left->getKind() == ExpressionKind::Const) return right;
        if (right->getKind() == ExpressionKind::Const) return left;
    } else if (binary.getOperation() == operation::Sub) {
        if (right->getKind() == ExpressionKind::Const) return left;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
/// Does a shift step undo exactly, so that v <= y + c holds exactly when
/// v - c <= y does? Integers and numerics do, and intervals of a fixed
/// length; a month has none, nor has a day across a time zone's change of
/// offset, and doubles round
bool shiftUndoesExactly(const Expression& step)
// The constant of the step decides, with the shifted type for days
{
    auto& binary = const_cast<BinaryExpression&>(static_cast<const BinaryExpression&>(step));
    const Expression* constant = binary.getRight().get();
    if (constant->getKind() != ExpressionKind::Const) constant = binary.getLeft().get();
    TypeWord type = constant->getType();
    for (SqlTypeId exact : {SqlTypeId::SmallInt, SqlTypeId::Integer, SqlTypeId::BigInt, SqlTypeId::Numeric, SqlTypeId::BigNumeric})
        if (isTypeId(type, exact)) return true;
    if (!isTypeId(type, SqlTypeId::Interval)) return false;
    auto& value = static_cast<const ConstExpression&>(*constant).getValue();
    if (value.isNull) return true;
    IntervalValue interval;
    std::memcpy(&interval, value.payload, sizeof(interval));
    return !interval.months && (!interval.days || !isTypeId(step.getType(), SqlTypeId::TimestampTZ));
}
//---------------------------------------------------------------------------
/// Is the expression a reference to iu?
bool isReferenceTo(const Expression& expression, const IU* iu)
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
    for (const Expression* current = &expression; current; current = shiftedOperandOf(*current)) {
        if (isReferenceTo(*current, iu)) return true;
        if (shiftedOperandOf(*current) && !shiftUndoesExactly(*current)) return false;
    }
    return false;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> isolateIU(std::unique_ptr<Expression>& other, std::unique_ptr<Expression>& side, const IU* target)
// One step per binary operation of side; the constant moves over with the inverse operation
{
    while (true) {
        if (side->getKind() != ExpressionKind::Binary) {
            if (isReferenceTo(*side, target)) return std::move(other);
            return nullptr;
        }
        auto& binary = static_cast<BinaryExpression&>(*side);
        uint32_t op = binary.getOperation();
        if (op != operation::Add && op != operation::Sub) return nullptr;
        std::unique_ptr<Expression> left = binary.getLeft().release();
        std::unique_ptr<Expression> right = binary.getRight().release();
        if (op == operation::Add && left->getKind() == ExpressionKind::Const) {
            other = std::make_unique<BinaryExpression>(operation::Sub, std::move(other), std::move(left));
            side = std::move(right);
        } else if (right->getKind() == ExpressionKind::Const) {
            other = std::make_unique<BinaryExpression>(op == operation::Add ? operation::Sub : operation::Add, std::move(other), std::move(right));
            side = std::move(left);
        } else {
            return nullptr;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
