#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/ShiftedIU.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/Operations.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Does subtracting what a shift step added (or adding what it subtracted)
/// give back exactly the shifted value? Exact numbers and days added to a
/// date do; rounding doubles and intervals whose months and days depend on
/// the calendar do not.
bool isExactShift(const Expression& shift, const Expression& constant)
// Decided by the result type and the constant's type
{
    TypeWord type = shift.getType();
    if (isExactNumberType(type)) return isExactNumberType(constant.getType());
    return isTypeId(type, SqlTypeId::Date) && isExactNumberType(constant.getType());
}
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
        if (left->getKind() == ExpressionKind::Const) return isExactShift(binary, *left) ? right : nullptr;
        if (right->getKind() == ExpressionKind::Const) return isExactShift(binary, *right) ? left : nullptr;
    } else if (binary.getOperation() == operation::Sub) {
        if (right->getKind() == ExpressionKind::Const) return isExactShift(binary, *right) ? left : nullptr;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
/// Is the expression a reference to iu?
bool isReferenceTo(const Expression& expression, const IU* iu)
// An IU reference bound to iu
{
    return expression.getKind() == ExpressionKind::IURef && static_cast<const IURefExpression&>(expression).getIU() == iu;
}
//---------------------------------------------------------------------------
/// Is the type one that isolateIU widens to bigint before shifting it?
bool isWidenedBeforeShift(TypeWord type)
// The integers narrower than bigint
{
    return isTypeId(type, SqlTypeId::SmallInt) || isTypeId(type, SqlTypeId::Integer);
}
//---------------------------------------------------------------------------
/// The integer value of a constant shift operand; false for NULL or another type
bool integerShiftOf(const Expression& constant, int64_t& value)
// Only the integer types up to bigint
{
    const Value& constantValue = static_cast<const ConstExpression&>(constant).getValue();
    TypeWord type = constant.getType();
    if (constantValue.isNull) return false;
    if (isTypeId(type, SqlTypeId::SmallInt)) value = constantValue.getInt16();
    else if (isTypeId(type, SqlTypeId::Integer)) value = constantValue.getInt32();
    else if (isTypeId(type, SqlTypeId::BigInt)) value = constantValue.getInt64();
    else return false;
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool isShiftedIU(const Expression& expression, const IU* iu)
// Peels shift steps off until the reference
{
    for (const Expression* current = &expression; current; current = shiftedOperandOf(*current))
        if (isReferenceTo(*current, iu)) return true;
    return false;
}
//---------------------------------------------------------------------------
bool isShiftMovableOnto(const Expression& shifted, TypeWord otherType)
// Every value of a type narrower than bigint, shifted by less than 2^62 in all, stays within bigint
{
    if (!isWidenedBeforeShift(otherType)) return false;
    constexpr uint64_t limit = uint64_t(1) << 62;
    uint64_t total = 0;
    for (const Expression* current = &shifted; current->getKind() == ExpressionKind::Binary;) {
        auto& binary = const_cast<BinaryExpression&>(static_cast<const BinaryExpression&>(*current));
        const Expression* rest = shiftedOperandOf(binary);
        if (!rest) return false;
        const Expression* constant = (rest == binary.getLeft().get()) ? binary.getRight().get() : binary.getLeft().get();
        int64_t value;
        if (!integerShiftOf(*constant, value)) return false;
        uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
        if (magnitude >= limit || (total += magnitude) >= limit) return false;
        current = rest;
    }
    return true;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> isolateIU(std::unique_ptr<Expression>& other, std::unique_ptr<Expression>& side, const IU* target)
// One step per binary operation of side; the constant moves over with the inverse operation
{
    // Shifting a narrow integer could overflow where the original comparison computed nothing on it
    if (side->getKind() == ExpressionKind::Binary && isWidenedBeforeShift(other->getType())) {
        TypeWord wide = typeword::make(SqlTypeId::BigInt, 0, 0, typeword::isNullable(other->getType()));
        other = std::make_unique<CastExpression>(std::move(other), wide);
    }
    while (true) {
        if (side->getKind() != ExpressionKind::Binary) {
            if (isReferenceTo(*side, target)) return std::move(other);
            return nullptr;
        }
        auto& binary = static_cast<BinaryExpression&>(*side);
        uint32_t op = binary.getOperation();
        if (op != operation::Add && op != operation::Sub) return nullptr;
        // Only the steps isShiftedIU accepts: inexact shifts stay in place
        if (!shiftedOperandOf(binary)) return nullptr;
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
