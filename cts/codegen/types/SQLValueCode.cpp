#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char sqlValueCodeSource[] = "cts/codegen/types/SQLValueCode";
//---------------------------------------------------------------------------
/// Are both types' code generations there?
bool bothImplemented(TypeWord a, TypeWord b)
// The stand-ins of missing units say no
{
    return logicForType(a).isImplemented() && logicForType(b).isImplemented();
}
//---------------------------------------------------------------------------
/// The comparison of the operands' types; the caller guarantees one, a missing type raises 0A000
const ComparisonOperation& comparisonOf(const SQLValue& l, const SQLValue& r)
// findBinaryOperation
{
    if (const ComparisonOperation* comparison = findBinaryOperation(l.type, r.type)) return *comparison;
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(sqlValueCodeSource, "comparison of {0} with {1} not supported"), sqlTypeSpelling(l.type), sqlTypeSpelling(r.type)));
}
//---------------------------------------------------------------------------
/// Is the target the value's type, or that type made nullable? result is then the relabelled value
bool isRelabel(const SQLValue& value, TypeWord to, SQLValue& result)
// Only the same type, or the nullable bit added
{
    if (to != value.type && to != (value.type | typeword::nullableBit)) return false;
    result = value;
    result.type = to;
    return true;
}
//---------------------------------------------------------------------------
/// An operand brought to the type a function takes: relabelled for a change
/// of nullability, else cast in Strict mode
SQLValue acceptedOperand(const SQLValue& value, TypeWord accepted)
// castValue relabels and casts
{
    return castValue(value, accepted, 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SQLValue sqlConstant(CodeGen& codegen, const Value& value)
// By the physical class; strings up to 12 bytes inline, longer ones global
{
    if (value.isNull) return nullValue(codegen, value.type);
    uint64_t words[2];
    std::memcpy(words, value.payload, sizeof(words));
    uint32_t id;
    switch (static_cast<PhysicalClass>(logicForType(value.type).physicalClass())) {
        case PhysicalClass::Bool: id = IRBool(codegen, value.getBool()).id; break;
        case PhysicalClass::Int16: id = irvalue::integerConstant(&codegen, IRTypeCode::Int16, words[0] & 0xFFFF); break;
        case PhysicalClass::Int32:
        case PhysicalClass::UInt32: id = irvalue::integerConstant(&codegen, IRTypeCode::Int32, words[0] & 0xFFFFFFFF); break;
        case PhysicalClass::Int64:
        case PhysicalClass::UInt64: id = irvalue::integerConstant(&codegen, IRTypeCode::Int64, words[0]); break;
        case PhysicalClass::Data128: id = IRData128(codegen, words[0], words[1]).id; break;
        case PhysicalClass::Double: id = IRDouble(codegen, value.getDouble()).id; break;
        default: id = codegen.stringValue(value.text.size(), value.text.data()).id; break;
    }
    return SQLValue{&codegen, id, SQLValue::noValue, value.type, 2};
}
//---------------------------------------------------------------------------
IRBool conditionValue(const SQLValue& value, bool nullMeansTrue)
// value OR isNull, or value AND NOT isNull
{
    IRBool truth(value.codegen, value.value);
    if (value.isNull == SQLValue::noValue) return truth;
    IRBool isNull(value.codegen, value.isNull);
    return nullMeansTrue ? truth.orIfPresent(isNull) : truth.andIfPresent(!isNull);
}
//---------------------------------------------------------------------------
SQLValue castValue(const SQLValue& value, TypeWord to, uint32_t policy)
// Relabel or the found cast; a pair without a cast raises while generating,
// never a silent NULL
{
    SQLValue result;
    if (isRelabel(value, to, result)) return result;
    uint32_t mode = policy <= emitmode::Strict ? emitmode::Strict - policy : emitmode::Unchecked;
    if (const CastOperation* cast = findCast(value.type, to)) return cast->cast(value, to, mode);
    if (!bothImplemented(value.type, to)) throwUnsupportedCast(value.type, to);
    throwImpossibleCast(value.type, to);
}
//---------------------------------------------------------------------------
SQLValue castValueChecked(const SQLValue& value, TypeWord to, IRBool& failure)
// Relabel, the found cast, or NULL of the target that always fails
{
    failure = IRBool();
    SQLValue result;
    if (isRelabel(value, to, result)) return result;
    if (const CastOperation* cast = findCast(value.type, to)) return cast->castChecked(value, to, failure);
    if (!bothImplemented(value.type, to)) throwUnsupportedCast(value.type, to);
    failure = IRBool(*value.codegen, true);
    return nullValue(*value.codegen, to);
}
//---------------------------------------------------------------------------
SQLValue emitEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation)
// Through the comparison of the types
{
    return comparisonOf(l, r).equal(l, r, collation);
}
//---------------------------------------------------------------------------
SQLValue emitNotEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation)
// Through the comparison of the types
{
    return comparisonOf(l, r).notEqual(l, r, collation);
}
//---------------------------------------------------------------------------
SQLValue emitIsNotDistinctFrom(const SQLValue& l, const SQLValue& r, const PackingInfo* collation)
// Through the comparison of the types
{
    return comparisonOf(l, r).isNotDistinctFrom(l, r, collation);
}
//---------------------------------------------------------------------------
SQLValue emitIsDistinctFrom(const SQLValue& l, const SQLValue& r, const PackingInfo* collation)
// Through the comparison of the types
{
    return comparisonOf(l, r).isDistinctFrom(l, r, collation);
}
//---------------------------------------------------------------------------
SQLValue emitLess(const SQLValue& l, const SQLValue& r, const PackingInfo* collation)
// Through the comparison of the types
{
    return comparisonOf(l, r).less(l, r, collation);
}
//---------------------------------------------------------------------------
SQLValue emitLessOrEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation)
// Through the comparison of the types
{
    return comparisonOf(l, r).lessOrEqual(l, r, collation);
}
//---------------------------------------------------------------------------
IRInt32 emitCompare(const SQLValue& l, const SQLValue& r, const PackingInfo* collation, bool nullsFirst)
// Through the comparison of the types
{
    return comparisonOf(l, r).compare(l, r, collation, nullsFirst);
}
//---------------------------------------------------------------------------
void freeComputedString(const SQLValue& value)
// Only a computed string owns its bytes
{
    if (value.lifetime == 0 && isStringRepresentation(value.type)) emitRuntimeCall(*value.codegen, TextRuntime::Descriptors::freeTemporary, {value.value});
}
//---------------------------------------------------------------------------
SQLValue emitFunction(const SQLValue& argument, uint32_t operation)
// The operand as the function takes it
{
    TypeWord accepted = 0;
    const UnaryFunction& function = requireUnaryFunction(operation, argument.type, accepted);
    return function.emit(acceptedOperand(argument, accepted), emitmode::Strict);
}
//---------------------------------------------------------------------------
SQLValue emitSqrt(const SQLValue& argument)
// Operation "sqrt"
{
    return emitFunction(argument, operation::Sqrt);
}
//---------------------------------------------------------------------------
SQLValue emitBinaryFunction(const SQLValue& left, uint32_t operation, const SQLValue& right)
// The operands as the function takes them
{
    TypeWord acceptedLeft = 0, acceptedRight = 0;
    const BinaryFunction& function = requireBinaryFunction(operation, left.type, right.type, acceptedLeft, acceptedRight);
    return function.emit(acceptedOperand(left, acceptedLeft), acceptedOperand(right, acceptedRight), emitmode::Strict);
}
//---------------------------------------------------------------------------
SQLValue emitAdd(const SQLValue& left, const SQLValue& right)
// Operation "add"
{
    return emitBinaryFunction(left, operation::Add, right);
}
//---------------------------------------------------------------------------
SQLValue emitSubtract(const SQLValue& left, const SQLValue& right)
// Operation "sub"
{
    return emitBinaryFunction(left, operation::Sub, right);
}
//---------------------------------------------------------------------------
SQLValue emitMultiply(const SQLValue& left, const SQLValue& right)
// Operation "mul"
{
    return emitBinaryFunction(left, operation::Mul, right);
}
//---------------------------------------------------------------------------
SQLValue emitDivide(const SQLValue& left, const SQLValue& right)
// Operation "div"
{
    return emitBinaryFunction(left, operation::Div, right);
}
//---------------------------------------------------------------------------
TypeWord binaryFunctionResultTypeOf(const SQLValue& left, uint32_t operation, const SQLValue& right)
// Of the values' types
{
    return binaryFunctionResultType(operation, left.type, right.type);
}
//---------------------------------------------------------------------------
void emitOutputValue(const SQLValue& value, IRPtr target)
// NULL through outputNull, a value through the type's output function
{
    CodeGen& codegen = *value.codegen;
    const RuntimeFunctionDescriptor* output = logicForType(value.type).ioFunction(true);
    if (!output) throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(sqlValueCodeSource, "output of {0} not supported"), sqlTypeSpelling(value.type)));
    struct Call {
        const RuntimeFunctionDescriptor* output;
        const SQLValue* value;
        IRPtr target;
    } call{output, &value, target};
    const Call* captured = &call;
    auto emitValue = [captured] {
        CodeGen& codegen = *captured->value->codegen;
        emitRuntimeCall(codegen, *captured->output, {captured->target.id, IRUInt64(codegen, captured->value->type).id, captured->value->value});
    };
    if (value.isNull == SQLValue::noValue) {
        emitValue();
        return;
    }
    codegen.ifThenElse(IRBool(&codegen, value.isNull), [captured] { emitRuntimeCall(*captured->value->codegen, RuntimeFunctions::Descriptors::outputNull, {captured->target.id}); }, emitValue);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
