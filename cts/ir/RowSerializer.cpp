#include "cts/ir/RowSerializer.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bytes of a type in a row
uint32_t sizeOf(TypeWord type) { return physicalClassSizes[logicForType(type).physicalClass()]; }
//---------------------------------------------------------------------------
/// Copies a constant's bytes by class; a string refers to the text
uint8_t* writeConstant(uint8_t* destination, const Value& value)
{
    uint32_t size = sizeOf(value.type);
    if (isStringRepresentation(value.type)) {
        RuntimeString string = RuntimeString::create(value.textData, static_cast<uint32_t>(value.textLength), RuntimeString::Persistent);
        std::memcpy(destination, &string, sizeof(string));
    } else {
        std::memcpy(destination, value.payload, size);
    }
    return destination + size;
}
//---------------------------------------------------------------------------
/// Reads a constant's bytes by class; a string's text is copied
const uint8_t* readConstant(const uint8_t* source, TypeWord type, Value& value)
{
    value = Value();
    value.type = type;
    uint32_t size = sizeOf(type);
    if (isStringRepresentation(type)) {
        RuntimeString string;
        std::memcpy(&string, source, sizeof(string));
        value.setText(string.view());
    } else {
        std::memcpy(value.payload, source, size);
    }
    return source + size;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RowSerializer::build(const TypeWord* types, uint32_t count)
// Non-nullable first, then falling size, then attribute order
{
    this->types.assign(types, types + count);
    order.resize(count);
    for (uint32_t index = 0; index < count; ++index) order[index] = index;
    std::sort(order.begin(), order.end(), [types](uint32_t a, uint32_t b) {
        bool nullableA = typeword::isNullable(types[a]), nullableB = typeword::isNullable(types[b]);
        if (nullableA != nullableB) return nullableB;
        uint32_t sizeA = sizeOf(types[a]), sizeB = sizeOf(types[b]);
        if (sizeA != sizeB) return sizeA > sizeB;
        return a < b;
    });
    uint32_t nullable = 0;
    fixedSize = 0;
    for (uint32_t index = 0; index < count; ++index) {
        if (typeword::isNullable(types[index]))
            ++nullable;
        else
            fixedSize += sizeOf(types[index]);
    }
    nullByteCount = (nullable + 7) / 8;
}
//---------------------------------------------------------------------------
IRUInt64 RowSerializer::serializedSize(CodeGen& codegen, const SQLValue* values) const
// Wraps the array in a source
{
    return serializedSize(codegen, [values](uint32_t index) { return values[index]; });
}
//---------------------------------------------------------------------------
IRUInt64 RowSerializer::serializedSize(CodeGen& codegen, const AttributeValueSource& source) const
// The constant part, then size & (sign-extended not indicator) per nullable value
{
    uint64_t constantPart = fixedSize + nullByteCount;
    for (uint32_t attribute : order)
        if (typeword::isNullable(types[attribute]) && source(attribute).nullIndicator == SQLValue::noValue) constantPart += sizeOf(types[attribute]);
    IRUInt64 result(codegen, constantPart);
    for (uint32_t attribute : order) {
        if (!typeword::isNullable(types[attribute])) continue;
        SQLValue value = source(attribute);
        if (value.nullIndicator == SQLValue::noValue) continue;
        IRUInt64 present(&codegen, irvalue::convertInteger(!IRBool(&codegen, value.nullIndicator), true, IRTypeCode::Int64));
        result = result + (present & uint64_t(sizeOf(types[attribute])));
    }
    return result;
}
//---------------------------------------------------------------------------
uint64_t RowSerializer::constantRowSize(const Value* values) const
// The null bytes and every non-NULL attribute
{
    uint64_t size = nullByteCount;
    for (uint32_t attribute : order)
        if (!values[attribute].isNull) size += sizeOf(types[attribute]);
    return size;
}
//---------------------------------------------------------------------------
uint8_t* RowSerializer::writeConstantRow(uint8_t* destination, const Value* values) const
// Fixed part, null bytes, variable part
{
    for (uint32_t attribute : order)
        if (!typeword::isNullable(types[attribute])) destination = writeConstant(destination, values[attribute]);
    if (!nullByteCount) return destination;
    uint8_t* nullByte = destination;
    uint8_t* data = destination + nullByteCount;
    uint32_t bit = 0;
    for (uint32_t attribute : order) {
        if (!typeword::isNullable(types[attribute])) continue;
        if (bit == 8) {
            ++nullByte;
            bit = 0;
        }
        bool isNull = values[attribute].isNull;
        if (!bit)
            *nullByte = isNull ? 1 : 0;
        else if (isNull)
            *nullByte |= static_cast<uint8_t>(1u << bit);
        if (!isNull) data = writeConstant(data, values[attribute]);
        ++bit;
    }
    return data;
}
//---------------------------------------------------------------------------
const uint8_t* RowSerializer::readConstantRow(const uint8_t* source, std::vector<Value>& out) const
// The inverse of writeConstantRow
{
    out.resize(types.size());
    for (uint32_t attribute : order)
        if (!typeword::isNullable(types[attribute])) source = readConstant(source, types[attribute], out[attribute]);
    if (!nullByteCount) return source;
    const uint8_t* nullBytes = source;
    source += nullByteCount;
    uint32_t bit = 0;
    for (uint32_t attribute : order) {
        if (!typeword::isNullable(types[attribute])) continue;
        if (nullBytes[bit / 8] & (1u << (bit % 8)))
            out[attribute] = Value::makeNull(types[attribute]);
        else
            source = readConstant(source, types[attribute], out[attribute]);
        ++bit;
    }
    return source;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
