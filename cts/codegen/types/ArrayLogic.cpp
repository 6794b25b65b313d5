#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/ParseCast.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/codegen/types/ValueChoice.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/ConditionalValue.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/StringKernels.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char arrayLogicSource[] = "cts/codegen/types/ArrayLogic";
//---------------------------------------------------------------------------
using ArrayDescriptors = ArrayRuntime::Descriptors;
//---------------------------------------------------------------------------
/// The type word of an array's elements: the array bit cleared, always nullable
constexpr TypeWord arrayElementType(TypeWord array) { return (array & ~(typeword::nullableBit | typeword::arrayBit)) | typeword::nullableBit; }
/// The array type of elements of the type word, nullable as given
constexpr TypeWord arrayTypeOf(TypeWord element, bool nullable) { return typeword::withNullable(element | typeword::arrayBit, nullable); }
/// Do two array type words have the same elements?
constexpr bool sameArrayElements(TypeWord a, TypeWord b) { return (a & ~(typeword::nullableBit | typeword::arrayBit)) == (b & ~(typeword::nullableBit | typeword::arrayBit)); }
//---------------------------------------------------------------------------
/// The element type word of an array as the 64-bit constant the run-time functions take
uint32_t elementTypeArgument(CodeGen& codegen, TypeWord array)
// Bits 0 and 1 cleared, then bit 0 set
{
    return IRUInt64(codegen, arrayElementType(array)).id;
}
//---------------------------------------------------------------------------
/// A 16-byte frame slot that an element is passed in or read from
IRVariable arrayElementSlot(CodeGen& codegen)
// Every element fits the slot the run-time functions read and write
{
    return IRVariable::temp(codegen, IRType(IRTypeKind::Data128));
}
//---------------------------------------------------------------------------
/// Stores a value into a fresh element slot and returns the slot
IRVariable storeArrayElement(const SQLValue& element)
// Stored with the IR type of its own type
{
    IRVariable slot = arrayElementSlot(*element.codegen);
    slot.pointer().store(logicForType(element.type).irType(), IRValue(element.codegen, element.value));
    return slot;
}
//---------------------------------------------------------------------------
/// The null indicator of a value as an IR bool; constant false without one
uint32_t arrayNullFlag(const SQLValue& value)
// Absent indicators are false
{
    return value.isNull == SQLValue::noValue ? value.codegen->getProgram().constBool(false) : value.isNull;
}
//---------------------------------------------------------------------------
/// Raises 22004 with the text when an argument that must not be NULL is
/// NULL at run time
void refuseNullArgument(const SQLValue& argument, const char* text)
// Nothing for an argument that cannot be NULL
{
    if (argument.isNull == SQLValue::noValue) return;
    struct Raise {
        CodeGen& codegen;
        const char* message;
    } raise{*argument.codegen, sourceMessage(arrayLogicSource, text)};
    raise.codegen.ifThen(IRBool(&raise.codegen, argument.isNull), [&raise] {
        IRData128 message = raise.codegen.stringValue(std::strlen(raise.message), raise.message);
        emitRuntimeCall(raise.codegen, RuntimeFunctions::Descriptors::throwException, {IRUInt32(raise.codegen, static_cast<uint32_t>(sqlstate::NullValueNotAllowed)).id, message.id});
    });
}
//---------------------------------------------------------------------------
/// Stores int32 values into a frame array and returns it
IRVariable storeArrayInt32s(CodeGen& codegen, const SQLValue* values, uint32_t count)
// One element per value in order
{
    IRType element(IRTypeKind::Int32);
    IRVariable list = IRVariable::temp(codegen, IRType::makeArray(element, count));
    for (uint32_t i = 0; i < count; ++i) list.pointer().storeAt(static_cast<int32_t>(i), element, IRValue(&codegen, values[i].value));
    return list;
}
//---------------------------------------------------------------------------
/// A computed value without null indicator
SQLValue arrayResult(CodeGen& codegen, uint32_t value, TypeWord type)
// Marker 0
{
    return SQLValue{&codegen, value, SQLValue::noValue, type, 0};
}
//---------------------------------------------------------------------------
/// Two arrays of the same element type in ArrayRuntime::compare's order
class ArrayComparison final : public OrderComparison {
    public:
    /// The elements are compared under the left's element type, so both must have it
    bool applies(TypeWord left, TypeWord right) const override { return sameArrayElements(left, right); }
    IRInt32 order(const SQLValue& l, const SQLValue& r) const override {
        CodeGen& codegen = *l.codegen;
        return IRInt32(&codegen, emitRuntimeCall(codegen, ArrayDescriptors::compare, {l.value, r.value, elementTypeArgument(codegen, l.type)}).id);
    }
};
//---------------------------------------------------------------------------
/// cardinality, arraydims and arrayndims: one run-time call on the array
class ArrayUnary final : public ValueUnary {
    /// The run-time function
    const RuntimeFunctionDescriptor* function;
    /// The result's type id
    SqlTypeId result;

    public:
    /// Constructor
    constexpr ArrayUnary(const RuntimeFunctionDescriptor& function, SqlTypeId result) : function(&function), result(result) {}

    TypeWord resultType(TypeWord /*argument*/) const override { return typeword::make(result, 0, 0, true); }
    SQLValue emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t /*mode*/) const override { return arrayResult(*argument.codegen, emitRuntimeCall(*argument.codegen, *function, {argument.value}).id, resultType); }
};
//---------------------------------------------------------------------------
/// The overlap of two arrays of the same element type ("and" on arrays)
class ArrayOverlap final : public GuardedBinary {
    public:
    bool applies(TypeWord left, TypeWord right) const override { return sameArrayElements(left, right); }
    TypeWord resultType(TypeWord /*left*/, TypeWord /*right*/) const override { return typeword::make(SqlTypeId::Bool, 0, 0, true); }
    SQLValue emitRaw(const SQLValue& left, const SQLValue& right, TypeWord resultType, uint32_t /*mode*/) const override {
        CodeGen& codegen = *left.codegen;
        return arrayResult(codegen, emitRuntimeCall(codegen, ArrayDescriptors::overlaps, {left.value, right.value, elementTypeArgument(codegen, left.type)}).id, resultType);
    }
};
//---------------------------------------------------------------------------
/// The lower bound, length or upper bound of a dimension; NULL for a
/// dimension the array does not have
class ArrayDimension final : public GuardedBinary {
    /// The run-time function
    const RuntimeFunctionDescriptor* function;

    public:
    /// Constructor
    explicit constexpr ArrayDimension(const RuntimeFunctionDescriptor& function) : function(&function) {}

    TypeWord resultType(TypeWord /*left*/, TypeWord /*right*/) const override { return typeword::make(SqlTypeId::Integer, 0, 0, true); }
    SQLValue emitRaw(const SQLValue& left, const SQLValue& right, TypeWord resultType, uint32_t /*mode*/) const override {
        CodeGen& codegen = *left.codegen;
        IRVariable out = IRVariable::temp(codegen, IRType(IRTypeKind::Int32));
        IRValue isNull = emitRuntimeCall(codegen, *function, {left.value, right.value, out.id});
        SQLValue result = arrayResult(codegen, out.load(), resultType);
        result.isNull = isNull.id;
        return result;
    }
};
//---------------------------------------------------------------------------
/// The array without its last n entries
class ArrayTrim final : public GuardedBinary {
    public:
    TypeWord resultType(TypeWord left, TypeWord /*right*/) const override { return typeword::withNullable(left, true); }
    SQLValue emitRaw(const SQLValue& left, const SQLValue& right, TypeWord resultType, uint32_t /*mode*/) const override {
        CodeGen& codegen = *left.codegen;
        return arrayResult(codegen, emitRuntimeCall(codegen, ArrayDescriptors::trim, {left.value, elementTypeArgument(codegen, left.type), right.value}).id, resultType);
    }
};
//---------------------------------------------------------------------------
/// Takes an argument as it is when it is an array
bool matchArrayArgument(TypeWord argument, TypeWord& parameter)
// Arrays have no promotions
{
    if (!typeword::isArray(argument)) return false;
    parameter = argument;
    return true;
}
//---------------------------------------------------------------------------
/// Promotes an argument to a type id, adding the promotion's rank to cost;
/// an untyped NULL becomes a nullable value of the id and costs one conversion
bool matchPromotedArgument(TypeWord argument, uint8_t id, TypeWord& parameter, uint32_t& cost)
// Through the promotion tables
{
    int32_t rank = 0;
    if (!promotionRank(argument, parameter, id, rank)) {
        if (typeword::isArray(argument) || typeword::id(argument) != tableId(SqlTypeId::Unknown)) return false;
        parameter = typeword::make(static_cast<SqlTypeId>(id), 0, 0, true);
        rank = 1;
    }
    cost += static_cast<uint32_t>(rank);
    return true;
}
//---------------------------------------------------------------------------
/// Is the type id one of the two fixed-point decimals, whose values are only
/// comparable and storable at one scale?
constexpr bool isDecimalTypeId(uint8_t id) { return id == tableId(SqlTypeId::Numeric) || id == tableId(SqlTypeId::BigNumeric); }
//---------------------------------------------------------------------------
/// Promotes an element argument to the element type of an array. The run-time
/// functions store and compare elements by their slot bytes, so a decimal
/// takes the elements' scale, and their precision when it fits in it (else
/// the widest, which the slot does not record); one with more decimal places
/// than the elements does not match.
bool matchElementArgument(TypeWord argument, TypeWord array, TypeWord& parameter, uint32_t& cost)
// An untyped NULL takes the element type as it is
{
    if (!matchPromotedArgument(argument, typeword::id(array), parameter, cost)) return false;
    uint8_t id = typeword::id(array);
    if (!isDecimalTypeId(id)) return true;
    uint16_t scale = typeword::modifier2(array);
    if (typeword::id(argument) != tableId(SqlTypeId::Unknown) && typeword::modifier2(parameter) > scale) return false;
    TypeWord element = typeword::withNullable(arrayElementType(array), typeword::isNullable(parameter));
    uint32_t widest = id == tableId(SqlTypeId::Numeric) ? 18 : 38;
    parameter = widensExactly(parameter, element) || typeword::id(argument) == tableId(SqlTypeId::Unknown) ? element : typeword::make(static_cast<SqlTypeId>(id), widest, scale, typeword::isNullable(parameter));
    return true;
}
//---------------------------------------------------------------------------
/// An array function with a body of its own: NULL when any argument is,
/// or, firstOnly set, only when the first one is (the body then sees the
/// other arguments' null indicators)
class ArrayStrictFunction : public NaryFunction {
    /// Is the function strict in its first argument only?
    bool firstOnly;

    public:
    /// Constructor
    explicit constexpr ArrayStrictFunction(bool firstOnly) : firstOnly(firstOnly) {}

    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* constants, uint32_t constantCount, const IRPtr* state, uint32_t stateSlot, int32_t mode, const Collation* collation) const override;
    /// The computation on arguments that are not NULL, or on a first argument that is not
    virtual SQLValue body(const SQLValue* arguments, uint32_t count, TypeWord resultType) const = 0;
};
//---------------------------------------------------------------------------
void ArrayStrictFunction::generate(SQLValue& result, CodeGen& /*codegen*/, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const
// The body under emitStrictNary, or emitStrictUnary on the first argument
{
    struct Call {
        const ArrayStrictFunction* function;
        const SQLValue* arguments;
        uint32_t count;
        TypeWord resultType;
    } call{this, arguments, count, resultType};
    const Call* captured = &call;
    if (!firstOnly) {
        result = emitStrictNary(arguments, count, resultType, [captured](const SQLValue* values, uint32_t n) { return captured->function->body(values, n, captured->resultType); });
        return;
    }
    result = emitStrictUnary(arguments[0], resultType, [captured](const SQLValue& first) {
        std::vector<SQLValue> values(captured->arguments, captured->arguments + captured->count);
        values[0] = first;
        return captured->function->body(values.data(), captured->count, captured->resultType);
    });
}
//---------------------------------------------------------------------------
/// a[i], a[i][j], ...: the element, NULL when it is or does not exist
class ArrayAccess final : public ArrayStrictFunction {
    public:
    /// Constructor
    constexpr ArrayAccess() : ArrayStrictFunction(false) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        parameters.assign(count, 0);
        cost = 0;
        if (count < 2 || !matchArrayArgument(arguments[0], parameters[0])) return false;
        for (uint32_t i = 1; i < count; ++i)
            if (!matchPromotedArgument(arguments[i], tableId(SqlTypeId::Integer), parameters[i], cost)) return false;
        return true;
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t /*count*/) const override { return arrayElementType(parameters[0]); }
    SQLValue body(const SQLValue* arguments, uint32_t count, TypeWord resultType) const override {
        CodeGen& codegen = *arguments[0].codegen;
        IRVariable subscripts = storeArrayInt32s(codegen, arguments + 1, count - 1);
        IRVariable slot = arrayElementSlot(codegen);
        IRValue isNull = emitRuntimeCall(codegen, ArrayDescriptors::accessArray, {arguments[0].value, elementTypeArgument(codegen, arguments[0].type), subscripts.id, IRUInt32(codegen, count - 1).id, slot.id});
        SQLValue result = arrayResult(codegen, slot.pointer().load(logicForType(resultType).irType()), resultType);
        result.isNull = isNull.id;
        return result;
    }
};
//---------------------------------------------------------------------------
/// a[l:u], a[l1:u1][l2:u2], ...: the block between the bounds
class ArraySlice final : public ArrayStrictFunction {
    public:
    /// Constructor
    constexpr ArraySlice() : ArrayStrictFunction(false) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        parameters.assign(count, 0);
        cost = 0;
        if (count < 3 || (count - 1) % 2 || !matchArrayArgument(arguments[0], parameters[0])) return false;
        for (uint32_t i = 1; i < count; ++i)
            if (!matchPromotedArgument(arguments[i], tableId(SqlTypeId::Integer), parameters[i], cost)) return false;
        return true;
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t /*count*/) const override { return typeword::withNullable(parameters[0], true); }
    SQLValue body(const SQLValue* arguments, uint32_t count, TypeWord resultType) const override {
        CodeGen& codegen = *arguments[0].codegen;
        IRVariable bounds = storeArrayInt32s(codegen, arguments + 1, count - 1);
        return arrayResult(codegen, emitRuntimeCall(codegen, ArrayDescriptors::slice, {arguments[0].value, elementTypeArgument(codegen, arguments[0].type), bounds.id, IRUInt32(codegen, count - 1).id}).id, resultType);
    }
};
//---------------------------------------------------------------------------
/// The result of an array function with two array arguments
enum class ArrayPairResult : uint8_t { First, Second, Bool };
//---------------------------------------------------------------------------
/// A function of two arrays of the same element type id: append, prepend,
/// concatenation and containment
class ArrayPairFunction final : public ArrayStrictFunction {
    /// The run-time function
    const RuntimeFunctionDescriptor* function;
    /// What the result is
    ArrayPairResult result;
    /// Is a NULL operand left out, so that the other one is the result?
    bool skipsNull;

    public:
    /// Constructor
    constexpr ArrayPairFunction(const RuntimeFunctionDescriptor& function, ArrayPairResult result, bool skipsNull = false) : ArrayStrictFunction(false), function(&function), result(result), skipsNull(skipsNull) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        parameters.assign(count, 0);
        cost = 0;
        if (count != 2 || !matchArrayArgument(arguments[0], parameters[0]) || !matchArrayArgument(arguments[1], parameters[1]) || typeword::id(arguments[0]) != typeword::id(arguments[1])) return false;
        // Decimal elements of two scales have no common slot form
        return !isDecimalTypeId(typeword::id(arguments[0])) || typeword::modifier2(arguments[0]) == typeword::modifier2(arguments[1]);
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t /*count*/) const override {
        switch (result) {
            case ArrayPairResult::First: return typeword::withNullable(parameters[0], true);
            case ArrayPairResult::Second: return typeword::withNullable(parameters[1], true);
            default: return typeword::make(SqlTypeId::Bool, 0, 0, true);
        }
    }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* constants, uint32_t constantCount, const IRPtr* state, uint32_t stateSlot, int32_t mode, const Collation* collation) const override;
    SQLValue body(const SQLValue* arguments, uint32_t /*count*/, TypeWord resultType) const override {
        CodeGen& codegen = *arguments[0].codegen;
        return arrayResult(codegen, emitRuntimeCall(codegen, *function, {arguments[0].value, arguments[1].value, elementTypeArgument(codegen, arguments[0].type)}).id, resultType);
    }
};
//---------------------------------------------------------------------------
void ArrayPairFunction::generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* constants, uint32_t constantCount, const IRPtr* state, uint32_t stateSlot, int32_t mode, const Collation* collation) const
// NULL || b is b, a || NULL is a, and only two NULLs give NULL
{
    if (!skipsNull) {
        ArrayStrictFunction::generate(result, codegen, arguments, count, resultType, constants, constantCount, state, stateSlot, mode, collation);
        return;
    }
    auto typed = [resultType](SQLValue value) {
        value.type = resultType;
        return value;
    };
    auto present = [&](const SQLValue& value) {
        SQLValue known = value;
        known.isNull = SQLValue::noValue;
        return known;
    };
    auto second = [&](const SQLValue& first) {
        const SQLValue& b = arguments[1];
        if (b.isNull == SQLValue::noValue) {
            SQLValue both[2] = {first, b};
            return body(both, 2, resultType);
        }
        return chooseValue(codegen, IRBool(&codegen, b.isNull), [&] { return typed(first); }, [&] {
            SQLValue both[2] = {first, present(b)};
            return body(both, 2, resultType);
        });
    };
    const SQLValue& a = arguments[0];
    if (a.isNull == SQLValue::noValue) {
        result = second(a);
        return;
    }
    result = chooseValue(codegen, IRBool(&codegen, a.isNull), [&] { return typed(arguments[1]); }, [&] { return second(present(a)); });
}
//---------------------------------------------------------------------------
/// An array and an element added at its end (append) or start (prepend); a
/// NULL array counts as the empty array, a NULL element is added as NULL
class ArrayElementFunction final : public NaryFunction {
    /// Is the element the first argument (prepend)?
    bool prepend;

    public:
    /// Constructor
    explicit constexpr ArrayElementFunction(bool prepend) : prepend(prepend) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        parameters.assign(count, 0);
        cost = 0;
        if (count != 2) return false;
        uint32_t array = prepend ? 1 : 0, element = 1 - array;
        return matchArrayArgument(arguments[array], parameters[array]) && matchElementArgument(arguments[element], arguments[array], parameters[element], cost);
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t /*count*/) const override { return parameters[prepend ? 0 : 1] | typeword::arrayBit; }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t /*count*/, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override {
        const SQLValue& array = arguments[prepend ? 1 : 0];
        const SQLValue& element = arguments[prepend ? 0 : 1];
        IRVariable slot = storeArrayElement(element);
        const RuntimeFunctionDescriptor& function = prepend ? ArrayDescriptors::prependElement : ArrayDescriptors::appendElement;
        auto call = [&](uint32_t arrayValue) { return emitRuntimeCall(codegen, function, {arrayValue, arrayNullFlag(element), IRUInt64(codegen, element.type).id, slot.id}).id; };
        uint32_t value;
        if (array.isNull == SQLValue::noValue)
            value = call(array.value);
        else
            value = conditionalValue(codegen, IRBool(&codegen, array.isNull), [&] { return call(IRData128(codegen, 0, 0).id); }, [&] { return call(array.value); });
        result = arrayResult(codegen, value, resultType);
    }
};
//---------------------------------------------------------------------------
/// An array of copies of a value by dimensions and optional lower bounds
class ArrayFill final : public NaryFunction {
    /// The parameter of a dimension list: a non-nullable integer array
    static constexpr TypeWord dimensions = typeword::make(SqlTypeId::Integer) | typeword::arrayBit;

    public:
    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        parameters.assign(count, 0);
        cost = 0;
        if (count != 2 && count != 3) return false;
        parameters[0] = arguments[0];
        for (uint32_t i = 1; i < count; ++i) {
            if (!typeword::isArray(arguments[i]) || typeword::id(arguments[i]) != tableId(SqlTypeId::Integer)) return false;
            // A NULL list is refused in generate, not by the not-null cast
            parameters[i] = dimensions | (arguments[i] & typeword::nullableBit);
        }
        return true;
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t /*count*/) const override { return parameters[0] | typeword::arrayBit; }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override {
        for (uint32_t i = 1; i < count; ++i) refuseNullArgument(arguments[i], "dimension array or low bound array cannot be null");
        IRVariable slot = storeArrayElement(arguments[0]);
        uint32_t lowerBounds = count == 3 ? arguments[2].value : IRData128(codegen, 0, 0).id;
        result = arrayResult(codegen, emitRuntimeCall(codegen, ArrayDescriptors::fill, {slot.id, arguments[1].value, lowerBounds, arrayNullFlag(arguments[0]), IRUInt64(codegen, arguments[0].type).id}).id, resultType);
    }
};
//---------------------------------------------------------------------------
/// The run-time search functions of arrays
enum class ArraySearch : uint8_t { Position, Positions, Remove, Replace };
//---------------------------------------------------------------------------
/// Searches an array for an element (a NULL element finds NULL elements):
/// position, positions, remove and replace; NULL for a NULL array, and
/// position also where nothing is found
class ArraySearchFunction final : public ArrayStrictFunction {
    /// The search
    ArraySearch search;

    public:
    /// Constructor
    explicit constexpr ArraySearchFunction(ArraySearch search) : ArrayStrictFunction(true), search(search) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        parameters.assign(count, 0);
        cost = 0;
        bool optionalStart = search == ArraySearch::Position && count == 3;
        if (count != (search == ArraySearch::Replace ? 3u : 2u) && !optionalStart) return false;
        if (!matchArrayArgument(arguments[0], parameters[0])) return false;
        for (uint32_t i = 1; i < (optionalStart ? 2 : count); ++i)
            if (!matchElementArgument(arguments[i], arguments[0], parameters[i], cost)) return false;
        if (optionalStart) {
            // A NULL start is refused in body, not by the not-null cast
            if (!matchPromotedArgument(arguments[2], tableId(SqlTypeId::Integer), parameters[2], cost)) return false;
        }
        return true;
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t /*count*/) const override {
        // A NULL array gives NULL, so the result is nullable with the array
        bool nullArray = typeword::isNullable(parameters[0]);
        switch (search) {
            case ArraySearch::Position: return typeword::make(SqlTypeId::Integer, 0, 0, true);
            case ArraySearch::Positions: return typeword::make(SqlTypeId::Integer, 0, 0, nullArray) | typeword::arrayBit;
            default: return (parameters[1] | typeword::arrayBit) | (nullArray ? typeword::nullableBit : 0);
        }
    }
    SQLValue body(const SQLValue* arguments, uint32_t count, TypeWord resultType) const override {
        CodeGen& codegen = *arguments[0].codegen;
        const SQLValue& element = arguments[1];
        IRVariable slot = storeArrayElement(element);
        uint32_t array = arguments[0].value, isNull = arrayNullFlag(element), type = IRUInt64(codegen, element.type).id;
        switch (search) {
            case ArraySearch::Position: {
                IRVariable out = IRVariable::temp(codegen, IRType(IRTypeKind::Int32));
                if (count == 3) refuseNullArgument(arguments[2], "initial position must not be null");
                // Without a start the search begins at the first element, whatever the lower bound
                uint32_t start = count == 3 ? arguments[2].value : IRInt32(codegen, std::numeric_limits<int32_t>::min()).id;
                IRValue notFound = emitRuntimeCall(codegen, ArrayDescriptors::position, {array, isNull, type, slot.id, start, out.id});
                SQLValue result = arrayResult(codegen, out.load(), resultType);
                result.isNull = notFound.id;
                return result;
            }
            case ArraySearch::Positions: return arrayResult(codegen, emitRuntimeCall(codegen, ArrayDescriptors::positions, {array, isNull, type, slot.id}).id, resultType);
            case ArraySearch::Remove: return arrayResult(codegen, emitRuntimeCall(codegen, ArrayDescriptors::remove, {array, isNull, type, slot.id}).id, resultType);
            case ArraySearch::Replace: {
                IRVariable replacement = storeArrayElement(arguments[2]);
                return arrayResult(codegen, emitRuntimeCall(codegen, ArrayDescriptors::replace, {array, isNull, arrayNullFlag(arguments[2]), type, slot.id, replacement.id}).id, resultType);
            }
        }
        throw RuntimeException(sqlstate::InternalError, sourceMessage(arrayLogicSource, "should be unreachable"));
    }
};
//---------------------------------------------------------------------------
/// Takes text arguments after the first one: two or three, promoted to text
bool matchTextArguments(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost)
// From the second argument on
{
    if (count != 2 && count != 3) return false;
    for (uint32_t i = 1; i < count; ++i)
        if (!matchPromotedArgument(arguments[i], tableId(SqlTypeId::Text), parameters[i], cost)) return false;
    return true;
}
//---------------------------------------------------------------------------
/// The element texts between delimiters, NULLs as the optional null text or,
/// without one or with a NULL one, left out
class ArrayToString final : public ArrayStrictFunction {
    public:
    /// Constructor
    constexpr ArrayToString() : ArrayStrictFunction(false) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        parameters.assign(count, 0);
        cost = 0;
        return count >= 2 && matchArrayArgument(arguments[0], parameters[0]) && matchTextArguments(arguments, count, parameters, cost);
    }
    TypeWord resultType(const TypeWord* /*parameters*/, uint32_t /*count*/) const override { return typeword::make(SqlTypeId::Text, 0, 0, true); }
    /// Strict in the array and the delimiter only: a NULL null text is as
    /// none, which leaves NULL elements out
    void generate(SQLValue& result, CodeGen& /*codegen*/, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override {
        struct Call {
            const ArrayToString* function;
            const SQLValue* nullText;
            TypeWord resultType;
        } call{this, count == 3 ? &arguments[2] : nullptr, resultType};
        const Call* captured = &call;
        result = emitStrictNary(arguments, 2, resultType, [captured](const SQLValue* values, uint32_t) {
            SQLValue operands[3] = {values[0], values[1], captured->nullText ? *captured->nullText : values[1]};
            return captured->function->body(operands, captured->nullText ? 3 : 2, captured->resultType);
        });
    }
    SQLValue body(const SQLValue* arguments, uint32_t count, TypeWord resultType) const override {
        CodeGen& codegen = *arguments[0].codegen;
        auto marker = [&] { return IRData128(codegen, RuntimeString::nullMarker.word0, RuntimeString::nullMarker.word1).id; };
        uint32_t nullText = count == 3 ? conditionalValue(codegen, IRBool(&codegen, arrayNullFlag(arguments[2])), marker, [&] { return arguments[2].value; }) : marker();
        return arrayResult(codegen, emitRuntimeCall(codegen, ArrayDescriptors::arrayToString, {arguments[0].value, arguments[1].value, nullText, elementTypeArgument(codegen, arguments[0].type)}).id, resultType);
    }
};
//---------------------------------------------------------------------------
/// A text split at a delimiter into a text array; a NULL delimiter splits
/// it into characters, a NULL text gives NULL
class StringToArray final : public ArrayStrictFunction {
    public:
    /// Constructor
    constexpr StringToArray() : ArrayStrictFunction(true) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        parameters.assign(count, 0);
        cost = 0;
        return count >= 2 && matchPromotedArgument(arguments[0], tableId(SqlTypeId::Text), parameters[0], cost) && matchTextArguments(arguments, count, parameters, cost);
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t /*count*/) const override { return typeword::make(SqlTypeId::Text, 0, 0, typeword::isNullable(parameters[0])) | typeword::arrayBit; }
    SQLValue body(const SQLValue* arguments, uint32_t count, TypeWord resultType) const override {
        CodeGen& codegen = *arguments[0].codegen;
        uint32_t text = arguments[0].value, delimiter = arguments[1].value;
        uint32_t nullText = count == 3 ? arguments[2].value : IRData128(codegen, 0, 0).id;
        auto characters = [&] { return emitRuntimeCall(codegen, ArrayDescriptors::charsToArray, {text, nullText}).id; };
        auto fields = [&] { return emitRuntimeCall(codegen, ArrayDescriptors::stringToArray, {text, delimiter, nullText}).id; };
        return arrayResult(codegen, conditionalValue(codegen, IRBool(&codegen, arrayNullFlag(arguments[1])), characters, fields), resultType);
    }
};
//---------------------------------------------------------------------------
constinit const ParseCast arrayFromText{ArrayDescriptors::input, true};
constinit const ArrayComparison arrayComparison{};
constinit const ArrayUnary arrayCardinality{ArrayDescriptors::cardinality, SqlTypeId::Integer};
constinit const ArrayUnary arrayDims{ArrayDescriptors::dims, SqlTypeId::Text};
constinit const ArrayUnary arrayNDims{ArrayDescriptors::ndims, SqlTypeId::Integer};
constinit const ArrayOverlap arrayOverlap{};
constinit const ArrayDimension arrayLower{ArrayDescriptors::lowerbound}, arrayLength{ArrayDescriptors::length}, arrayUpper{ArrayDescriptors::upperbound};
constinit const ArrayTrim arrayTrim{};
constinit const ArrayAccess arrayAccess{};
constinit const ArraySlice arraySlice{};
constinit const ArrayPairFunction arrayAppendArray{ArrayDescriptors::appendArray, ArrayPairResult::Second};
constinit const ArrayPairFunction arrayPrependArray{ArrayDescriptors::prependArray, ArrayPairResult::First};
constinit const ArrayPairFunction arrayConcatArrays{ArrayDescriptors::concatSwitch, ArrayPairResult::Second, true};
constinit const ArrayPairFunction arrayContains{ArrayDescriptors::contains, ArrayPairResult::Bool};
constinit const ArrayElementFunction arrayAppendElement{false}, arrayPrependElement{true};
constinit const ArrayFill arrayFill{};
constinit const ArraySearchFunction arrayPosition{ArraySearch::Position}, arrayPositions{ArraySearch::Positions}, arrayRemove{ArraySearch::Remove}, arrayReplace{ArraySearch::Replace};
constinit const ArrayToString arrayToString{};
constinit const StringToArray stringToArray{};
//---------------------------------------------------------------------------
/// The cast into arrays
constexpr CastEntry arrayCasts[] = {{&arrayFromText, tableId(SqlTypeId::Text), 0}};
/// The comparison of two arrays
constexpr ComparisonEntry arrayComparisons[] = {{&arrayComparison, tableId(SqlTypeId::Array), 0}};
/// The unary functions
constexpr FunctionEntry arrayFunctions[] = {{operation::Cardinality, &arrayCardinality}, {operation::ArrayDims, &arrayDims}, {operation::ArrayNDims, &arrayNDims}};
/// The binary functions, the array on the left
constexpr BinaryFunctionEntry arrayBinaryFunctions[] = {
    {&arrayOverlap, operation::And, 0, tableId(SqlTypeId::Array)},
    {&arrayLower, operation::ArrayLower, 0, tableId(SqlTypeId::Integer)},
    {&arrayLength, operation::ArrayLength, 0, tableId(SqlTypeId::Integer)},
    {&arrayUpper, operation::ArrayUpper, 0, tableId(SqlTypeId::Integer)},
    {&arrayTrim, operation::ArrayTrim, 0, tableId(SqlTypeId::Integer)}};
/// The n-ary functions
constexpr NaryFunctionEntry arrayNaryFunctions[] = {
    {operation::ArrayAccess, &arrayAccess},
    {operation::ArrayAppend, &arrayAppendArray},
    {operation::ArrayAppend, &arrayAppendElement},
    {operation::ArrayFill, &arrayFill},
    {operation::ArrayPosition, &arrayPosition},
    {operation::ArrayPositions, &arrayPositions},
    {operation::ArrayPrepend, &arrayPrependArray},
    {operation::ArrayPrepend, &arrayPrependElement},
    {operation::ArrayRemove, &arrayRemove},
    {operation::ArrayReplace, &arrayReplace},
    {operation::ArraySlice, &arraySlice},
    {operation::ArrayToString, &arrayToString},
    {operation::StringToArray, &stringToArray},
    {operation::Contains, &arrayContains},
    {operation::Concat, &arrayAppendElement},
    {operation::Concat, &arrayPrependElement},
    {operation::Concat, &arrayConcatArrays}};
//---------------------------------------------------------------------------
/// The logic of every array type
class ArrayLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr ArrayLogic() : TypeLogic(PhysicalClass::String, SelectionTableKind::Uniform, {arrayCasts, arrayComparisons, arrayFunctions, arrayBinaryFunctions, arrayNaryFunctions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &ArrayDescriptors::output : &ArrayDescriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    /// Arrays are compressed as byte strings
    const ColumnKernel& columnKernel() const override { return byteStringKernel; }
};
//---------------------------------------------------------------------------
int32_t ArrayLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// ArrayRuntime::compare on the borrowed bytes; arrays of other elements raise 42883
{
    if (!typeword::isArray(b.type) && typeword::id(b.type) != tableId(SqlTypeId::Array)) return -2;
    if (!sameArrayElements(a.type, b.type)) throw RuntimeException(sqlstate::UndefinedFunction, sourceMessage(arrayLogicSource, "array type mismatch"));
    auto borrowed = [](const Value& v) { return RuntimeString::create(v.text.data(), static_cast<uint32_t>(v.text.size()), RuntimeString::Borrowed); };
    return ArrayRuntime::compare(borrowed(a), borrowed(b), arrayElementType(a.type));
}
//---------------------------------------------------------------------------
constinit const ArrayLogic arrayLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& arrayLogic()
// The unit's object
{
    return arrayLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
