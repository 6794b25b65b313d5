#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Is it char(n) or varchar(n)?
bool isLengthConstrainedText(TypeWord type)
// Char or Text with a declared length, not an array
{
    return !typeword::isArray(type) && typeword::modifier1(type) && (isTypeId(type, SqlTypeId::Char) || isTypeId(type, SqlTypeId::Text));
}
//---------------------------------------------------------------------------
/// The constant part of a cast into result: a copy relabelled when only the
/// nullability changes (1); else, unless the target is char(n) or
/// varchar(n) (0), the coercion code of the target type's exact conversion
int32_t coerceCopy(const Value& value, TypeWord target, uint32_t nullResult, Value& result)
// A copy is converted in place
{
    result = value;
    if ((value.type | typeword::nullableBit) == (target | typeword::nullableBit)) {
        result.type = target;
        return 1;
    }
    if (isLengthConstrainedText(target)) return 0;
    return result.coerceTo(target, 0, nullResult);
}
//---------------------------------------------------------------------------
/// An empty value of a type; NULL when asked
Value emptyValue(TypeWord type, bool null)
// Payload 0, no text
{
    Value result;
    result.type = type;
    result.isNull = null;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int32_t Value::coerceTo(TypeWord target, int32_t rounding, uint32_t nullResult)
// NULL is answered here, a change of nullability relabels, anything else asks the target's logic
{
    if (isNull) {
        *this = makeNull(target);
        if (nullResult == 0) return 6;
        if (nullResult == 1) return 5;
        return 1;
    }
    if ((type | typeword::nullableBit) != (target | typeword::nullableBit)) return valueCodeGeneration().coerceConstant(*this, target, rounding);
    type = target;
    return 1;
}
//---------------------------------------------------------------------------
Value Value::castTo(TypeWord target, uint32_t mode) const
// Constant coercion, then the text parse of strings, then text output, then the generated cast
{
    if (isNull && !typeword::isNullable(target)) RuntimeFunctions::throwNotNullViolation();
    Value coerced;
    if (coerceCopy(*this, target, 2, coerced) == 1) return coerced;
    if (!isNull && (isTypeId(type, SqlTypeId::Char) || isTypeId(type, SqlTypeId::Text))) {
        // A text that does not parse is left to the generated cast, whose error is the one that counts
        try {
            return fromText(text.data(), text.size(), target);
        } catch (const RuntimeException&) {
        }
    }
    // A bool casts to its word (its output text is only the letter), as the generated cast does
    if (isTypeId(target, SqlTypeId::Text) && !typeword::modifier1(target)) return makeText(target, (!isNull && isTypeId(type, SqlTypeId::Bool)) ? std::string(getBool() ? "true" : "false") : toText());
    ValueCastState state{target, mode};
    Value argument = *this;
    return evaluateValueOperation(target, 1, &argument, valueCodeGeneration().emitCast, &state, 0);
}
//---------------------------------------------------------------------------
Value Value::tryCastTo(TypeWord target, bool& failed) const
// Constant coercion decides where it can; else the generated checked cast
{
    if (isNull && !typeword::isNullable(target)) {
        failed = true;
        return emptyValue(target, false);
    }
    failed = false;
    Value coerced;
    int32_t code = coerceCopy(*this, target, typeword::isNullable(target) ? 2 : 1, coerced);
    if (code == 1) return coerced;
    if (code == 5) {
        failed = true;
        return emptyValue(target, typeword::isNullable(target));
    }
    ValueCastState state{target, 0};
    Value arguments[2] = {*this, makeBool(typeword::make(SqlTypeId::Bool), false)};
    Value result = evaluateValueOperation(target, 2, arguments, valueCodeGeneration().emitCheckedCast, &state, 1);
    failed = arguments[1].getBool();
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
