#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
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
/// The state of the emitted casts
struct CastState {
    /// The target type
    TypeWord target;
    /// The cast mode
    uint32_t mode;
};
//---------------------------------------------------------------------------
/// Emits the cast of argument 0
void emitCast(void* state, SQLValue* arguments, SQLValue& output)
// castValue with the mode
{
    auto* cast = static_cast<const CastState*>(state);
    output = castValue(arguments[0], cast->target, cast->mode);
}
//---------------------------------------------------------------------------
/// Emits the checked cast of argument 0; its failure condition replaces the Bool argument 1
void emitCheckedCast(void* state, SQLValue* arguments, SQLValue& output)
// castValueChecked; no condition is false
{
    auto* cast = static_cast<const CastState*>(state);
    IRBool failure;
    output = castValueChecked(arguments[0], cast->target, failure);
    CodeGen& codegen = *arguments[0].codegen;
    if (!failure.isPresent()) failure = IRBool(codegen, false);
    arguments[1] = SQLValue{&codegen, failure.id, SQLValue::noValue, arguments[1].type, 0};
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
    if (isTypeId(target, SqlTypeId::Text) && !typeword::modifier1(target)) return makeText(target, toText());
    CastState state{target, mode};
    Value argument = *this;
    return evaluateValueOperation(target, 1, &argument, &emitCast, &state, 0);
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
    CastState state{target, 0};
    Value arguments[2] = {*this, makeBool(typeword::make(SqlTypeId::Bool), false)};
    Value result = evaluateValueOperation(target, 2, arguments, &emitCheckedCast, &state, 1);
    failed = arguments[1].getBool();
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
