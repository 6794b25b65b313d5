/*
 * Stores rows of constant values as bytes and reads them back. A row is a part written by the
 * serializer, in which each string is replaced by its integer length, followed by the bytes of the
 * non-null strings without separators. setTypes must run first, because it builds the serializer
 * and keeps the declared types that readRow needs to turn lengths back into strings. rowSize gives
 * the bytes that writeRow fills, and both writeRow and readRow return the position behind the row,
 * so rows can follow one another.
 */
#include "cts/ir/ConstantRowTable.hpp"
#include "rts/runtime/Value.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The integer type that holds a string's length, of the same nullability
TypeWord lengthType(TypeWord type) { return typeword::make(SqlTypeId::Integer, 0, 0, typeword::isNullable(type)); }
//---------------------------------------------------------------------------
/// The values with each string replaced by its length
std::vector<Value> serialisationValues(const Value* values, uint32_t count)
{
    // Null strings become null lengths, so the null state travels in the serialised part and no
    // bytes follow for them.
    std::vector<Value> result;
    result.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        const Value& value = values[index];
        if (!isStringRepresentation(value.type))
            result.push_back(value);
        else if (value.isNull)
            result.push_back(Value::makeNull(lengthType(value.type)));
        else
            result.push_back(Value::makePayload(lengthType(value.type), static_cast<uint32_t>(value.textLength)));
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void ConstantRowTable::setTypes(const TypeWord* types, uint32_t count)
// Strings become lengths
{
    // Two type lists are needed: the serializer is built on the one with lengths, while
    // declaredTypes keeps the strings for readRow.
    declaredTypes.assign(types, types + count);
    std::vector<TypeWord> serialised(declaredTypes);
    for (TypeWord& type : serialised)
        if (isStringRepresentation(type)) type = lengthType(type);
    serializer.build(serialised.data(), count);
}
//---------------------------------------------------------------------------
uint64_t ConstantRowTable::rowSize(const Value* values, uint32_t count) const
// The serialised row and the string bytes
{
    // The temporary vector lives until the end of this statement, so its data pointer must not be
    // kept for later use.
    uint64_t size = serializer.constantRowSize(serialisationValues(values, count).data());
    // This must count the same strings that writeRow copies. For "ab", null and "xyz" it adds 2 +
    // 3 = 5 bytes.
    for (uint32_t index = 0; index < count; ++index)
        if (isStringRepresentation(values[index].type) && !values[index].isNull) size += values[index].textLength;
    return size;
}
//---------------------------------------------------------------------------
uint8_t* ConstantRowTable::writeRow(uint8_t* destination, const Value* values, uint32_t count) const
// The serialised row, then the strings in attribute order
{
    uint8_t* position = serializer.writeConstantRow(destination, serialisationValues(values, count).data());
    for (uint32_t index = 0; index < count; ++index) {
        const Value& value = values[index];
        // The test uses the value's own type, while readRow goes by the declared one; both must
        // agree on which attributes are strings, or the later strings are read from the wrong
        // place.
        if (!isStringRepresentation(value.type) || value.isNull) continue;
        // An empty string may have no data pointer, and memcpy requires valid pointers even for
        // zero bytes.
        if (value.textLength) std::memcpy(position, value.textData, value.textLength);
        position += value.textLength;
    }
    return position;
}
//---------------------------------------------------------------------------
const uint8_t* ConstantRowTable::readRow(const uint8_t* source, std::vector<Value>& out) const
// Lengths from the serialised row, then the strings behind it
{
    // Fills out with one value per attribute, strings still as lengths, and returns where the
    // string bytes begin.
    const uint8_t* position = serializer.readConstantRow(source, out);
    for (uint32_t index = 0; index < declaredTypes.size(); ++index) {
        TypeWord type = declaredTypes[index];
        if (!isStringRepresentation(type)) continue;
        if (out[index].isNull) {
            // The value read is a null of the integer length type, so it is replaced by a null of
            // the declared string type; position stays, as nothing was written for it.
            out[index] = Value::makeNull(type);
            continue;
        }
        uint32_t length = static_cast<uint32_t>(out[index].payloadWord());
        out[index] = Value::makeText(type, std::string_view(reinterpret_cast<const char*>(position), length));
        // Strings carry no offsets, so each start follows from the lengths before it, and the loop
        // must keep the attribute order of writeRow.
        position += length;
    }
    return position;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
