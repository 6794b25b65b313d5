#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/ParseCast.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/types/BoolRuntime.hpp"
#include "rts/runtime/types/Char1Runtime.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/runtime/types/StringTarget.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char typeCastSource[] = "cts/codegen/types/TypeCast";
//---------------------------------------------------------------------------
/// The result of a conversion: the payload with the target type, no null indicator
SQLValue converted(CodeGen* codegen, uint32_t value, TypeWord to)
// A computed value
{
    return SQLValue{codegen, value, SQLValue::noValue, to, 0};
}
//---------------------------------------------------------------------------
/// The run-time text function of a type, or 0A000 naming the cast
const RuntimeFunctionDescriptor& textFunction(TypeWord type, bool output, TypeWord from, TypeWord to)
// Types without a unit have none
{
    const RuntimeFunctionDescriptor* function = logicForType(type).ioFunction(output);
    if (!function) throwUnsupportedCast(from, to);
    return *function;
}
//---------------------------------------------------------------------------
/// Any type into text: the source's output function writes into a string
/// target, which cuts the text to a char(1), char(n) or varchar(n) target's
/// length. Stores into such columns refuse what does not fit instead: the
/// analysis casts the value to text first (SemanticAnalysis::coerceForStore)
class CastToText final : public ValueCast {
    public:
    /// The text that output writes for the source; spec bits 0-31 the
    /// maximum number of characters (0: any, longer text is cut), bit 32
    /// the char semantics
    static IRValue format(const SQLValue& from, const RuntimeFunctionDescriptor& output, uint64_t spec) {
        CodeGen& codegen = *from.codegen;
        IRVariable buffer = IRVariable::temp(codegen, irTypeOfStringTarget());
        emitRuntimeCall(codegen, TextRuntime::Descriptors::initializeStringTarget, {buffer.id});
        emitRuntimeCall(codegen, output, {buffer.id, IRUInt64(codegen, from.type).id, from.value});
        return emitRuntimeCall(codegen, TextRuntime::Descriptors::finishStringTarget, {buffer.id, IRUInt64(codegen, spec).id});
    }

    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t /*mode*/) const override {
        CodeGen& codegen = *from.codegen;
        uint64_t spec = 0;
        if (isTypeId(to, SqlTypeId::Text)) spec = typeword::modifier1(to);
        if (isTypeId(to, SqlTypeId::Char)) spec = (uint64_t(1) << 32) | typeword::modifier1(to);
        if (isTypeId(to, SqlTypeId::Char1)) spec = (uint64_t(1) << 32) | 1;
        // A bool casts to its word, as its output function gives only the letter
        const RuntimeFunctionDescriptor& output = isTypeId(from.type, SqlTypeId::Bool) ? BoolRuntime::Descriptors::outputWord : textFunction(from.type, true, from.type, to);
        IRValue text = format(from, output, spec);
        // char(1) holds the code point of the one character
        if (isTypeId(to, SqlTypeId::Char1)) text = emitRuntimeCall(codegen, Char1Runtime::Descriptors::convertCharToChar1, {text.id});
        return converted(&codegen, text.id, to);
    }
    /// A value's text is no exact lookup key among strings: the checked cast always fails
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override {
        failure = IRBool(*from.codegen, true);
        return nullValue(*from.codegen, to);
    }
};
//---------------------------------------------------------------------------
/// Text into any type: the target's input function parses the string
class CastFromText final : public ValueCast {
    /// The target's input function and the string it reads: char(1) holds a code point
    static const RuntimeFunctionDescriptor& prepareInput(const SQLValue& from, TypeWord to, uint32_t& text) {
        const RuntimeFunctionDescriptor& input = textFunction(to, false, from.type, to);
        text = from.value;
        if (isTypeId(from.type, SqlTypeId::Char1)) text = emitRuntimeCall(*from.codegen, Char1Runtime::Descriptors::convertChar1ToChar, {text}).id;
        return input;
    }

    public:
    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t mode) const override {
        CodeGen& codegen = *from.codegen;
        uint32_t text;
        const RuntimeFunctionDescriptor& input = prepareInput(from, to, text);
        if (mode != emitmode::Lenient) return converted(&codegen, emitRuntimeCall(codegen, input, {text, IRUInt64(codegen, to).id, IRPtr(codegen).id}).id, to);
        // Text that does not parse becomes NULL
        IRBool failed;
        SQLValue result = emitFlaggedParse(codegen, input, text, to, failed);
        result.isNull = failed.id;
        return result;
    }
    /// Text that parses is the exact image; text that does not is the failure
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override {
        uint32_t text;
        const RuntimeFunctionDescriptor& input = prepareInput(from, to, text);
        return emitFlaggedParse(*from.codegen, input, text, to, failure);
    }
};
//---------------------------------------------------------------------------
/// A change of nullability alone
class IdentityCast final : public FallibleCast {
    public:
    IRValue convertChecked(IRValue from, TypeWord /*source*/, TypeWord /*to*/, IRBool& /*failure*/) const override { return from; }
};
//---------------------------------------------------------------------------
constinit const CastToText castToTextObject{};
constinit const CastFromText castFromTextObject{};
constinit const IdentityCast identityCastObject{};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SQLValue printedText(const SQLValue& value, TypeWord text)
// A bool through its output function; every other type as it casts
{
    if (!isTypeId(value.type, SqlTypeId::Bool)) return castValue(value, text, 0);
    return emitStrictUnary(value, text, [text](const SQLValue& present) {
        return converted(present.codegen, CastToText::format(present, BoolRuntime::Descriptors::output, 0).id, text);
    });
}
//---------------------------------------------------------------------------
void throwUnsupportedCast(TypeWord from, TypeWord to)
// 0A000 with both spellings
{
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(typeCastSource, "cast from {0} to {1} not supported"), sqlTypeSpelling(from), sqlTypeSpelling(to)));
}
//---------------------------------------------------------------------------
void throwImpossibleCast(TypeWord from, TypeWord to)
// 42846 with both spellings
{
    throw RuntimeException(sqlstate::CannotCoerce, formatText(sourceMessage(typeCastSource, "cannot cast type {0} to {1}"), sqlTypeSpelling(from), sqlTypeSpelling(to)));
}
//---------------------------------------------------------------------------
SQLValue SimpleCast::cast(const SQLValue& from, TypeWord to, uint32_t /*mode*/) const
// Into a type that is not nullable a NULL raises; otherwise the indicator passes
{
    SQLValue result = converted(from.codegen, convert(IRValue(from.codegen, from.value), from.type, to).id, to);
    if (from.isNull == SQLValue::noValue) return result;
    if (typeword::isNullable(from.type) && !typeword::isNullable(to))
        emitNotNullCheck(*from.codegen, from.isNull);
    else
        result.isNull = from.isNull;
    return result;
}
//---------------------------------------------------------------------------
SQLValue SimpleCast::castChecked(const SQLValue& from, TypeWord to, IRBool& failure) const
// A NULL into a type that is not nullable fails
{
    failure = IRBool();
    SQLValue result = converted(from.codegen, convert(IRValue(from.codegen, from.value), from.type, to).id, to);
    result.isNull = from.isNull;
    if (from.isNull != SQLValue::noValue && typeword::isNullable(from.type) && !typeword::isNullable(to)) failure = IRBool(from.codegen, from.isNull);
    return result;
}
//---------------------------------------------------------------------------
SQLValue ValueCast::cast(const SQLValue& from, TypeWord to, uint32_t mode) const
// The conversion runs only on a value that is not NULL
{
    CodeGen& codegen = *from.codegen;
    if (from.isNull == SQLValue::noValue) return convertValue(from, to, mode);
    if (!typeword::isNullable(to)) {
        emitNotNullCheck(codegen, from.isNull);
        return convertValue(from, to, mode);
    }
    struct Operands {
        const ValueCast* cast;
        const SQLValue* from;
        TypeWord to;
        uint32_t mode;
    } operands{this, &from, to, mode};
    const Operands* captured = &operands;
    return emitStrict(codegen, from.isNull, to, [captured] { return captured->cast->convertValue(*captured->from, captured->to, captured->mode); });
}
//---------------------------------------------------------------------------
SQLValue ValueCast::castChecked(const SQLValue& from, TypeWord to, IRBool& failure) const
// A NULL fails only into a type that is not nullable; a constant false failure is absent
{
    CodeGen& codegen = *from.codegen;
    failure = IRBool();
    if (from.isNull == SQLValue::noValue) return convertValueChecked(from, to, failure);
    IRBool isNull(&codegen, from.isNull);
    IRBool nullFailure(codegen, !typeword::isNullable(to));
    SQLValue null = nullValue(codegen, to);
    SQLValue result;
    switch (isNull.constantValue()) {
        case 1:
            result = null;
            failure = nullFailure;
            break;
        case 2:
            result = convertValueChecked(from, to, failure);
            break;
        default: {
            struct Conversion {
                const ValueCast* cast;
                const SQLValue* from;
                TypeWord to;
                SQLValue value;
                IRBool failure;
            } conversion{this, &from, to, {}, {}};
            Conversion* captured = &conversion;
            NonNullPath path = emitNonNullPath(codegen, isNull, [captured] { captured->value = captured->cast->convertValueChecked(*captured->from, captured->to, captured->failure); });
            if (path.terminated) {
                result = null;
                failure = nullFailure;
            } else {
                IRBool valueFailure = conversion.failure.isPresent() ? conversion.failure : IRBool(codegen, false);
                result = mergeNullable(codegen, isNull.id, path.start, path.end, null, conversion.value);
                failure = IRBool(&codegen, codegen.mergeValues(isNull.id, path.start, nullFailure, path.end, valueFailure));
            }
            break;
        }
    }
    if (failure.isPresent() && failure.constantValue() == 2) failure = IRBool();
    return result;
}
//---------------------------------------------------------------------------
IRValue FallibleCast::convert(IRValue from, TypeWord source, TypeWord to, IRBool* failure) const
// The checked conversion; without a failure output its failure traps
{
    IRBool failed;
    IRValue result = convertChecked(from, source, to, failed);
    if (failure)
        *failure = failed;
    else if (failed.isPresent())
        from.codegen->branchToOverflow(failed);
    return result;
}
//---------------------------------------------------------------------------
SQLValue FallibleCast::cast(const SQLValue& from, TypeWord to, uint32_t mode) const
// Strict: guarded and trapping; otherwise unconditional, a failure giving NULL
{
    CodeGen& codegen = *from.codegen;
    IRValue payload(&codegen, from.value);
    if (mode == emitmode::Strict) {
        if (from.isNull == SQLValue::noValue) return converted(&codegen, convert(payload, from.type, to, nullptr).id, to);
        if (!typeword::isNullable(to)) {
            emitNotNullCheck(codegen, from.isNull);
            return converted(&codegen, convert(payload, from.type, to, nullptr).id, to);
        }
        struct Operands {
            const FallibleCast* cast;
            IRValue payload;
            TypeWord source, to;
        } operands{this, payload, from.type, to};
        const Operands* captured = &operands;
        return emitStrict(codegen, from.isNull, to, [captured] { return converted(captured->payload.codegen, captured->cast->convert(captured->payload, captured->source, captured->to, nullptr).id, captured->to); });
    }
    IRBool failed;
    SQLValue result = converted(&codegen, convert(payload, from.type, to, &failed).id, to);
    IRBool isNull = typeword::isNullable(to) && from.isNull != SQLValue::noValue ? failed.orIfPresent(IRBool(&codegen, from.isNull)) : failed;
    if (isNull.isPresent()) result.isNull = isNull.id;
    return result;
}
//---------------------------------------------------------------------------
SQLValue FallibleCast::castChecked(const SQLValue& from, TypeWord to, IRBool& failure) const
// A NULL into a type that is not nullable counts as a failure. The
// conversion also runs over the bytes of a NULL, which may be any (an outer
// join's padding): a NULL into a nullable type never fails
{
    failure = IRBool();
    SQLValue result = converted(from.codegen, convertChecked(IRValue(from.codegen, from.value), from.type, to, failure).id, to);
    if (from.isNull == SQLValue::noValue) return result;
    IRBool isNull(from.codegen, from.isNull);
    if (typeword::isNullable(to)) {
        result.isNull = from.isNull;
        if (failure.isPresent()) failure = failure.andIfPresent(!isNull);
    } else {
        failure = failure.orIfPresent(isNull);
    }
    return result;
}
//---------------------------------------------------------------------------
const CastOperation& castToText()
// The shared object
{
    return castToTextObject;
}
//---------------------------------------------------------------------------
const CastOperation& castFromText()
// The shared object
{
    return castFromTextObject;
}
//---------------------------------------------------------------------------
const CastOperation& identityCast()
// The shared object
{
    return identityCastObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
