#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/ParseCast.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/ByteArrayRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// bytea with bytea in the run-time's byte order
class ByteArrayComparison final : public OrderComparison {
    public:
    IRInt32 order(const SQLValue& l, const SQLValue& r) const override { return IRInt32(l.codegen, emitRuntimeCall(*l.codegen, ByteArrayRuntime::Descriptors::compare, {l.value, r.value}).id); }
};
//---------------------------------------------------------------------------
/// A one-argument function of bytea: one run-time call on a value that is not NULL
class ByteArrayUnary final : public ValueUnary {
    /// The run-time function
    const RuntimeFunctionDescriptor* function;
    /// The result's type id
    SqlTypeId result;
    /// Is the distinct count capped at 100 (lengths)?
    bool capped;

    public:
    /// Constructor
    constexpr ByteArrayUnary(const RuntimeFunctionDescriptor& function, SqlTypeId result, bool capped) : function(&function), result(result), capped(capped) {}

    TypeWord resultType(TypeWord argument) const override { return typeword::make(result, 0, 0, typeword::isNullable(argument)); }
    double distinctCount(double argumentDistinct) const override { return capped ? std::min(argumentDistinct, 100.0) : argumentDistinct; }
    SQLValue emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t /*mode*/) const override { return SQLValue{argument.codegen, emitRuntimeCall(*argument.codegen, *function, {argument.value}).id, SQLValue::noValue, resultType, 0}; }
};
//---------------------------------------------------------------------------
/// The most arguments of a bytea function with a fixed argument list
constexpr uint32_t byteArrayMaxArguments = 4;
//---------------------------------------------------------------------------
/// Takes the arguments when each one is of, or promotes to, its wanted type id
bool matchByteArrayArguments(const TypeWord* arguments, uint32_t count, const SqlTypeId* wanted, std::vector<TypeWord>& parameters, uint32_t& cost)
// The cost sums the ranks of the promotions used
{
    parameters.assign(count, 0);
    int32_t rank = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (!promotionRank(arguments[i], parameters[i], tableId(wanted[i]), rank)) return false;
    cost = static_cast<uint32_t>(rank);
    return true;
}
//---------------------------------------------------------------------------
/// What a bytea function takes for its last argument when it is left out
enum class ByteArrayLeftOut : uint8_t {
    /// It may not be left out
    Never,
    /// The length of the second argument
    SecondsLength,
    /// The rest from the second argument, a start position, on: the longest count
    Rest
};
//---------------------------------------------------------------------------
/// A bytea function with a fixed argument list: one run-time call on the
/// argument values in order, NULL when any argument is
class ByteArrayCall final : public NaryFunction {
    /// The run-time function
    const RuntimeFunctionDescriptor* function;
    /// The wanted argument type ids
    std::array<SqlTypeId, byteArrayMaxArguments> wanted;
    /// The number of arguments
    uint32_t count;
    /// The result's type id; Unknown: the first argument's type
    SqlTypeId result;
    /// What stands for a left-out last argument
    ByteArrayLeftOut leftOut;

    public:
    /// Constructor
    constexpr ByteArrayCall(const RuntimeFunctionDescriptor& function, std::array<SqlTypeId, byteArrayMaxArguments> wanted, uint32_t count, SqlTypeId result, ByteArrayLeftOut leftOut = ByteArrayLeftOut::Never) : function(&function), wanted(wanted), count(count), result(result), leftOut(leftOut) {}

    bool matches(const TypeWord* arguments, uint32_t argumentCount, std::vector<TypeWord>& parameters, uint32_t& cost) const override
    // The exact count (or one less where the last may be left out), each argument promoted to its wanted type
    {
        bool counted = argumentCount == count || (leftOut != ByteArrayLeftOut::Never && argumentCount + 1 == count);
        return counted && matchByteArrayArguments(arguments, argumentCount, wanted.data(), parameters, cost);
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t parameterCount) const override
    // Nullable when any parameter is
    {
        bool nullable = anyNullable(parameters, parameterCount);
        if (result == SqlTypeId::Unknown) return typeword::withNullable(parameters[0], nullable);
        return typeword::make(result, 0, 0, nullable);
    }
    void generate(SQLValue& output, CodeGen& /*codegen*/, const SQLValue* arguments, uint32_t argumentCount, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // The call on operands that are not NULL
    {
        struct Call {
            const RuntimeFunctionDescriptor* function;
            TypeWord resultType;
            uint32_t count;
            ByteArrayLeftOut leftOut;
        } call{function, resultType, count, leftOut};
        const Call* captured = &call;
        output = emitStrictNary(arguments, argumentCount, resultType, [captured](const SQLValue* values, uint32_t n) {
            CodeGen& codegen = *values[0].codegen;
            std::array<uint32_t, byteArrayMaxArguments> ids{};
            for (uint32_t i = 0; i < n; ++i) ids[i] = values[i].value;
            if (n < captured->count) {
                if (captured->leftOut == ByteArrayLeftOut::SecondsLength) {
                    // The length word of the one evaluated second argument
                    ids[n++] = IRUInt32(IRData128(&codegen, values[1].value).extract(0)).id;
                } else {
                    // The rest from the start on: a start before the first byte counts from the first
                    IRInt32 start(&codegen, ids[1]);
                    ids[1] = (start < 1).select(IRInt32(codegen, 1).id, start.id);
                    ids[n++] = IRInt32(codegen, std::numeric_limits<int32_t>::max()).id;
                }
            }
            uint32_t value = codegen.callRuntime(*captured->function, ids.data(), n);
            return SQLValue{&codegen, value, SQLValue::noValue, captured->resultType, 0};
        });
    }
};
//---------------------------------------------------------------------------
/// The concatenation of two or more bytea values: the values go to the
/// run-time function as one array
class ByteArrayConcat final : public NaryFunction {
    public:
    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override
    // Two or more arguments, each promoted to bytea
    {
        if (count < 2) return false;
        std::vector<SqlTypeId> wanted(count, SqlTypeId::ByteArray);
        return matchByteArrayArguments(arguments, count, wanted.data(), parameters, cost);
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t count) const override { return typeword::make(SqlTypeId::ByteArray, 0, 0, anyNullable(parameters, count)); }
    void generate(SQLValue& output, CodeGen& /*codegen*/, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // The values stored in a frame array of data128, then one call
    {
        output = emitStrictNary(arguments, count, resultType, [resultType](const SQLValue* values, uint32_t n) {
            CodeGen& codegen = *values[0].codegen;
            IRType element(IRTypeKind::Data128);
            IRVariable pieces = IRVariable::temp(codegen, IRType::makeArray(element, n));
            for (uint32_t i = 0; i < n; ++i) pieces.pointer().storeAt(static_cast<int32_t>(i), element, IRValue(&codegen, values[i].value));
            IRValue result = emitRuntimeCall(codegen, ByteArrayRuntime::Descriptors::concat, {pieces.id, IRUInt32(codegen, n).id});
            return SQLValue{&codegen, result.id, SQLValue::noValue, resultType, 0};
        });
    }
};
//---------------------------------------------------------------------------
using ByteArrayDescriptors = ByteArrayRuntime::Descriptors;
constexpr SqlTypeId byteaId = SqlTypeId::ByteArray, integerId = SqlTypeId::Integer, textId = SqlTypeId::Text, sameAsFirst = SqlTypeId::Unknown;
//---------------------------------------------------------------------------
constinit const ParseCast byteArrayFromText{ByteArrayRuntime::Descriptors::input, false};
constinit const ByteArrayComparison byteArrayComparison{};
constinit const ByteArrayUnary byteArrayBitLength{ByteArrayDescriptors::bitLength, integerId, true};
constinit const ByteArrayUnary byteArrayMd5{ByteArrayDescriptors::md5, textId, false};
constinit const ByteArrayUnary byteArrayOctetLength{ByteArrayDescriptors::octetLength, integerId, true};
constinit const ByteArrayConcat byteArrayConcat{};
constinit const ByteArrayCall byteArrayOverlay{ByteArrayDescriptors::overlay, {byteaId, byteaId, integerId, integerId}, 4, sameAsFirst, ByteArrayLeftOut::SecondsLength};
constinit const ByteArrayCall byteArrayPosition{ByteArrayDescriptors::position, {byteaId, byteaId}, 2, integerId};
constinit const ByteArrayCall byteArrayConvert{ByteArrayDescriptors::convert, {byteaId, textId, textId}, 3, byteaId};
constinit const ByteArrayCall byteArrayConvertFrom{ByteArrayDescriptors::convertFrom, {byteaId, textId}, 2, textId};
constinit const ByteArrayCall byteArrayConvertTo{ByteArrayDescriptors::convertTo, {textId, textId}, 2, byteaId};
constinit const ByteArrayCall byteArrayDecode{ByteArrayDescriptors::decode, {textId, textId}, 2, byteaId};
constinit const ByteArrayCall byteArrayEncode{ByteArrayDescriptors::encode, {byteaId, textId}, 2, textId};
constinit const ByteArrayCall byteArrayGetBit{ByteArrayDescriptors::getBit, {byteaId, integerId}, 2, integerId};
constinit const ByteArrayCall byteArrayGetByte{ByteArrayDescriptors::getByte, {byteaId, integerId}, 2, integerId};
constinit const ByteArrayCall byteArrayLengthEncoding{ByteArrayDescriptors::lengthWithEncoding, {byteaId, textId}, 2, integerId};
constinit const ByteArrayCall byteArraySetBit{ByteArrayDescriptors::setBit, {byteaId, integerId, integerId}, 3, byteaId};
constinit const ByteArrayCall byteArraySetByte{ByteArrayDescriptors::setByte, {byteaId, integerId, integerId}, 3, byteaId};
constinit const ByteArrayCall byteArraySubstring{ByteArrayDescriptors::substring, {byteaId, integerId, integerId}, 3, byteaId, ByteArrayLeftOut::Rest};
constinit const ByteArrayCall byteArrayTrim{ByteArrayDescriptors::trim, {byteaId, byteaId}, 2, byteaId};
//---------------------------------------------------------------------------
/// The casts into bytea
constexpr CastEntry byteArrayCasts[] = {{&byteArrayFromText, tableId(SqlTypeId::Text), 0}, {&byteArrayFromText, tableId(SqlTypeId::Char), 0}};
/// The comparison of two bytea values
constexpr ComparisonEntry byteArrayComparisons[] = {{&byteArrayComparison, tableId(byteaId), 0}};
/// The unary functions
constexpr FunctionEntry byteArrayFunctions[] = {{operation::BitLength, &byteArrayBitLength}, {operation::Md5, &byteArrayMd5}, {operation::OctetLength, &byteArrayOctetLength}};
/// The n-ary functions
constexpr NaryFunctionEntry byteArrayNaryFunctions[] = {
    {operation::Concat, &byteArrayConcat},
    {operation::ByteaOverlay, &byteArrayOverlay},
    {operation::ByteaPosition, &byteArrayPosition},
    {operation::Convert, &byteArrayConvert},
    {operation::ConvertFrom, &byteArrayConvertFrom},
    {operation::ConvertTo, &byteArrayConvertTo},
    {operation::Decode, &byteArrayDecode},
    {operation::Encode, &byteArrayEncode},
    {operation::GetBit, &byteArrayGetBit},
    {operation::GetByte, &byteArrayGetByte},
    {operation::LengthEncoding, &byteArrayLengthEncoding},
    {operation::SetBit, &byteArraySetBit},
    {operation::SetByte, &byteArraySetByte},
    {operation::Substring, &byteArraySubstring},
    {operation::TrimBoth, &byteArrayTrim}};
//---------------------------------------------------------------------------
/// The logic of bytea
class ByteArrayLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr ByteArrayLogic() : TypeLogic(PhysicalClass::String, SelectionTableKind::ByteArray, {byteArrayCasts, byteArrayComparisons, byteArrayFunctions, {}, byteArrayNaryFunctions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &ByteArrayDescriptors::output : &ByteArrayDescriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t ByteArrayLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// The common prefix by memcmp, then the longer is greater
{
    if (!isTypeId(b.type, byteaId)) return -2;
    size_t common = std::min(a.text.size(), b.text.size());
    if (int order = std::memcmp(a.text.data(), b.text.data(), common)) return order < 0 ? -1 : 1;
    if (a.text.size() == b.text.size()) return 0;
    return a.text.size() < b.text.size() ? -1 : 1;
}
//---------------------------------------------------------------------------
int32_t ByteArrayLogic::coerceConstant(Value& value, TypeWord target, int32_t /*rounding*/) const
// Only bytea literals: they keep their bytes
{
    if (!isTypeId(value.type, byteaId)) return 0;
    value = Value::makeText(target, value.text);
    return 1;
}
//---------------------------------------------------------------------------
constinit const ByteArrayLogic byteArrayLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& byteArrayLogic()
// The unit's object
{
    return byteArrayLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
