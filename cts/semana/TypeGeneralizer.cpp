#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include <algorithm>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* typeGeneralizerSource = "cts/semana/TypeGeneralizer";
/// The largest precision of a scaled number
constexpr uint32_t typeGeneralizerMaxPrecision = 38;
/// The largest precision of a Numeric
constexpr uint32_t typeGeneralizerMaxNumericPrecision = 18;
//---------------------------------------------------------------------------
/// The type id a type promotes to when it joins a type: Array for arrays
uint8_t promotionTargetOf(TypeWord type) { return typeword::isArray(type) ? static_cast<uint8_t>(SqlTypeId::Array) : typeword::id(type); }
//---------------------------------------------------------------------------
/// Is the type bit or bit varying (not an array of them)?
bool isBitString(TypeWord type) { return !typeword::isArray(type) && (isTypeId(type, SqlTypeId::Bit) || isTypeId(type, SqlTypeId::BitVar)); }
//---------------------------------------------------------------------------
/// Raises 42804 for two types without a common type
[[noreturn]] void mismatch(TypeWord a, TypeWord b) {
    throw RuntimeException(sqlstate::DatatypeMismatch, formatText(sourceMessage(typeGeneralizerSource, "data type mismatch, unable to generalize types {0} and {1}"), sqlTypeSpelling(a), sqlTypeSpelling(b)));
}
//---------------------------------------------------------------------------
/// The common scaled number of two of the same id with different modifiers
TypeWord generalizeScaled(TypeWord a, TypeWord b) {
    // A product or quotient may carry a precision above the largest one, yet
    // its values hold no more digits: its integer digits count from the
    // largest precision, so that its scale is not cut for digits it lacks
    auto integerDigits = [](TypeWord type) {
        uint32_t precision = std::min<uint32_t>(typeword::modifier1(type), typeGeneralizerMaxPrecision);
        return precision - std::min<uint32_t>(typeword::modifier2(type), precision);
    };
    uint32_t scale = std::max(typeword::modifier2(a), typeword::modifier2(b));
    uint32_t digits = std::max(integerDigits(a), integerDigits(b));
    uint32_t precision = digits + scale;
    if (precision > typeGeneralizerMaxPrecision) {
        uint32_t excess = precision - typeGeneralizerMaxPrecision;
        scale = (scale <= excess) ? 0 : scale - excess;
        precision = typeGeneralizerMaxPrecision;
    }
    bool big = typeword::id(a) == static_cast<uint8_t>(SqlTypeId::BigNumeric) || precision > typeGeneralizerMaxNumericPrecision;
    return typeword::make(big ? SqlTypeId::BigNumeric : SqlTypeId::Numeric, precision, static_cast<uint16_t>(scale));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::coerce(ExpressionPtr& expression, TypeWord target, const char* message, bool checkConstant)
// Types the untyped first, then casts unless the types agree
{
    TypeWord type = expression->getType();
    if (isUntyped(type)) {
        if (isUntyped(target)) {
            if (type == target) return;
        } else if (expression->getKind() == ExpressionKind::Param) {
            // A parameter typed by an earlier use keeps that type and is cast
            uint32_t index = static_cast<ParamExpression*>(expression.get())->getIndex();
            if (parameterTypes.size() <= index) parameterTypes.resize(index + 1, typeword::nullableBit);
            if (isUntyped(parameterTypes[index])) parameterTypes[index] = typeword::withNullable(target, true);
            expression.replace(std::make_unique<ParamExpression>(index, parameterTypes[index]));
        } else {
            expression.replace(makeNullConstant(typeword::withNullable(target, true)));
        }
        type = expression->getType();
    }
    // ARRAY[] has no element type: it becomes the empty array of any array target
    if (typeword::isArray(target) && typeword::isArray(type) && typeword::id(type) == 0 && expression->getKind() == ExpressionKind::Const) {
        expression.replace(std::make_unique<ConstExpression>(Value::makeText(target, {})));
        return;
    }
    if (type == target) return;
    // Character values flow into unbounded text without a cast
    if (target == typeword::withNullable(typeword::make(SqlTypeId::Text), typeword::isNullable(target)) && typeword::isNullable(type) == typeword::isNullable(target) && !typeword::isArray(type)) {
        auto id = static_cast<SqlTypeId>(typeword::id(type));
        if (id == SqlTypeId::Char || id == SqlTypeId::Text) return;
    }
    if (!findCast(type, target)) {
        if (message) throw RuntimeException(sqlstate::DatatypeMismatch, sourceMessage(typeGeneralizerSource, message));
        throw RuntimeException(sqlstate::DatatypeMismatch, formatText(sourceMessage(typeGeneralizerSource, "unable to cast from {0} to {1}"), sqlTypeSpelling(type), sqlTypeSpelling(target)));
    }
    bool constant = expression->getKind() == ExpressionKind::Const && !static_cast<ConstExpression&>(*expression).getValue().isNull;
    ExpressionParent parent = expression->getParent();
    auto cast = std::make_unique<CastExpression>(expression.release(), target);
    expression.assign(parent, std::move(cast));
    // A value that cannot be converted fails the statement here, as its
    // input would, even where folding later drops the cast ('x' OR true);
    // a NULL meets a NOT NULL target only where a row takes it
    if (constant && checkConstant) expression->evaluateConstant(false);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::typeParameterForTarget(ExpressionPtr& expression, const ParseNode* list, size_t position)
// Only bare untyped parameters, only where the list has a target type
{
    if (!list || list != valueTargetList || position >= valueTargetTypes.size() || !valueTargetTypes[position]) return;
    if (expression->getKind() != ExpressionKind::Param || !isUntyped(expression->getType())) return;
    coerce(expression, typeword::withNullable(valueTargetTypes[position], true), nullptr);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::coerceKeepNullability(ExpressionPtr& expression, TypeWord target, const char* message)
// The target takes the expression's nullable bit
{
    coerce(expression, typeword::withNullable(target, typeword::isNullable(expression->getType())), message);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::coerceForStore(ExpressionPtr& expression, TypeWord target)
// The length check of the cast from text decides, not the cut of the cast
// into text or between bit strings
{
    TypeWord type = expression->getType();
    // A bit string that fits the target's maximum needs no check
    bool fitsVarying = isTypeId(target, SqlTypeId::BitVar) && typeword::modifier1(type) && typeword::modifier1(type) <= typeword::modifier1(target);
    bool otherBitString = isBitString(type) && typeword::withNullable(type, false) != typeword::withNullable(target, false) && !fitsVarying;
    bool bounded = !typeword::isArray(target) &&
                   (isTypeId(target, SqlTypeId::Char1) || (isCollatable(target) && typeword::modifier1(target)) || (isBitString(target) && typeword::modifier1(target) && otherBitString));
    if (bounded && !isUntyped(type) && !isTextType(type)) coerce(expression, typeword::make(SqlTypeId::Text, 0, 0, typeword::isNullable(type)), nullptr);
    coerce(expression, target, nullptr);
}
//---------------------------------------------------------------------------
TypeGeneralizer::TypeGeneralizer(SemanticAnalysis& context, const char* message)
    : context(&context), message(message)
// Nothing seen yet
{
}
//---------------------------------------------------------------------------
void TypeGeneralizer::add(TypeWord operandType, const CollationInfo& operandCollation)
// Unknown yields, equal types agree, else one side promotes to the other and equal ids widen their modifiers
{
    TypeWord a = type, t = operandType;
    bool nullable = typeword::isNullable(a) || typeword::isNullable(t);
    auto same = [](TypeWord x, TypeWord y) { return typeword::withNullable(x, false) == typeword::withNullable(y, false); };
    if (isUntyped(t)) {
        // An untyped operand only adds its nullability
    } else if (isUntyped(a)) {
        a = t;
    } else if (!same(a, t)) {
        TypeWord promoted = 0;
        if (promoteType(t, promotionTargetOf(a), promoted)) {
            t = promoted;
        } else if (promoteType(a, promotionTargetOf(t), promoted)) {
            a = promoted;
        }
        if (!same(a, t) && isBitString(a) && isBitString(t)) {
            // Bit strings of different lengths meet in unbounded bit varying
            a = typeword::make(SqlTypeId::BitVar);
            t = a;
        }
        if (!same(a, t)) {
            if (typeword::isArray(a) || typeword::isArray(t) || typeword::id(a) != typeword::id(t)) {
                type = a;
                mismatch(a, t);
            }
            switch (static_cast<SqlTypeId>(typeword::id(a))) {
                case SqlTypeId::Numeric:
                case SqlTypeId::BigNumeric: a = generalizeScaled(a, t); break;
                case SqlTypeId::Text: a = typeword::make(SqlTypeId::Text); break;
                case SqlTypeId::Char: a = typeword::make(SqlTypeId::Char); break;
                case SqlTypeId::ByteArray: a = typeword::make(SqlTypeId::ByteArray); break;
                default: type = a; mismatch(a, t);
            }
        }
    }
    type = typeword::withNullable(a, nullable);
    collation.merge(operandCollation);
}
//---------------------------------------------------------------------------
void TypeGeneralizer::addUntypedParameter(const Expression& operand)
// Only once a typed operand gave the common type
{
    if (operand.getKind() != ExpressionKind::Param || !isUntyped(operand.getType())) return;
    if (!isTypeId(type, SqlTypeId::Numeric) && !isTypeId(type, SqlTypeId::BigNumeric)) return;
    add(untypedOperandType(operand, type), CollationInfo{});
}
//---------------------------------------------------------------------------
void TypeGeneralizer::coerceTo(ExpressionPtr& expression, CollationInfo& collationOut, bool keepNullability)
// Parameters need a type from some operand
{
    if (isUntyped(type) && expression->getKind() == ExpressionKind::Param) {
        uint32_t number = static_cast<ParamExpression*>(expression.get())->getIndex() + 1;
        throw RuntimeException(sqlstate::IndeterminateDatatype, formatText(sourceMessage(typeGeneralizerSource, "unable to infer data type, use ${0}::type to specify a type"), number));
    }
    if (keepNullability)
        context->coerceKeepNullability(expression, type, message);
    else
        context->coerce(expression, type, message);
    collationOut = collation;
}
//---------------------------------------------------------------------------
void TypeGeneralizer::coerce(ExpressionPtr& expression, CollationInfo& collationOut)
// The common type with its nullability
{
    coerceTo(expression, collationOut, false);
}
//---------------------------------------------------------------------------
void TypeGeneralizer::coerceKeepNullability(ExpressionPtr& expression, CollationInfo& collationOut)
// The common type with the operand's nullability
{
    coerceTo(expression, collationOut, true);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
