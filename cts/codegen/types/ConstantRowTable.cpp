/*
 * Moves rows of constants between the compiler and generated code, in a form where a fixed
 * serialised part holds each string's length and the string bytes follow. setTypes comes first,
 * since the other methods depend on the serializer and the declared types it fills. The same
 * layout is handled twice: rowSize, writeRow and readRow work on values at compile time, while
 * emitRowSize, emitWriteRow and loadRow emit code for it. Both sides must agree on attribute order
 * and on NULL strings taking no bytes, because no offsets are stored.
 */
#include "cts/codegen/types/ConstantRowTable.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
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
    std::vector<Value> result;
    result.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        const Value& value = values[index];
        // A NULL string becomes a NULL length and not 0, so the row keeps NULL apart from the
        // empty string: 'abc' gives 3, '' gives 0 and NULL gives a NULL integer.
        if (!isStringRepresentation(value.type))
            result.push_back(value);
        else if (value.isNull)
            result.push_back(Value::makeNull(lengthType(value.type)));
        else
            result.push_back(Value::makePayload(lengthType(value.type), static_cast<uint32_t>(value.text.size())));
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void ConstantRowTable::setTypes(const TypeWord* types, uint32_t count)
// Strings become lengths
{
    // Kept beside the serialised types because those show a string as a plain integer; the reading
    // methods look here to find which attributes have bytes behind the row.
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
    uint64_t size = serializer.constantRowSize(serialisationValues(values, count).data());
    // The condition must match the skip in writeRow, or the buffer size and the bytes written
    // differ. For 'abc', NULL, 'de' this adds 3 + 2 = 5 bytes.
    for (uint32_t index = 0; index < count; ++index)
        if (isStringRepresentation(values[index].type) && !values[index].isNull) size += values[index].text.size();
    return size;
}
//---------------------------------------------------------------------------
uint8_t* ConstantRowTable::writeRow(uint8_t* destination, const Value* values, uint32_t count) const
// The serialised row, then the strings in attribute order
{
    // The serializer returns the end of its part, and the first string starts exactly there.
    // Strings are packed without terminators or padding.
    uint8_t* position = serializer.writeConstantRow(destination, serialisationValues(values, count).data());
    for (uint32_t index = 0; index < count; ++index) {
        const Value& value = values[index];
        if (!isStringRepresentation(value.type) || value.isNull) continue;
        // memcpy requires valid pointers even for zero bytes, and an empty string need not have
        // one.
        if (value.text.size()) std::memcpy(position, value.text.data(), value.text.size());
        position += value.text.size();
    }
    return position;
}
//---------------------------------------------------------------------------
const uint8_t* ConstantRowTable::readRow(const uint8_t* source, std::vector<Value>& out) const
// Lengths from the serialised row, then the strings behind it
{
    // Fills out with the serialised values, so string attributes hold integer lengths until the
    // loop replaces them in place.
    const uint8_t* position = serializer.readConstantRow(source, out);
    for (uint32_t index = 0; index < declaredTypes.size(); ++index) {
        TypeWord type = declaredTypes[index];
        if (!isStringRepresentation(type)) continue;
        // Gives the NULL its declared string type back in place of the integer type. The position
        // stays, as writeRow stored no bytes for it.
        if (out[index].isNull) {
            out[index] = Value::makeNull(type);
            continue;
        }
        // Must be read before the next statement overwrites the element that holds it.
        uint32_t length = static_cast<uint32_t>(out[index].payloadWord());
        out[index] = Value::makeText(type, std::string_view(reinterpret_cast<const char*>(position), length));
        // A string's start is known only as the sum of the lengths before it, so the attributes
        // have to be visited in order.
        position += length;
    }
    return position;
}
//---------------------------------------------------------------------------
IRPtr ConstantRowTable::loadRow(IRPtr row, std::vector<SQLValue>& out, uint8_t flag) const
// The serialised row, then one referring string per string attribute
{
    CodeGen& codegen = *row.codegen;
    // The cursor now stands behind the serialised part, at the bytes of the first string that is
    // not NULL.
    IRPtr cursor = serializer.deserialize(out, 1, IRBytePtr(&codegen, row.id, 0));
    for (uint32_t index = 0; index < declaredTypes.size(); ++index) {
        if (!isStringRepresentation(declaredTypes[index])) continue;
        SQLValue& value = out[index];
        IRUInt32 length(&codegen, value.value);
        // A NULL string reads no bytes
        if (value.isNull != SQLValue::noValue) length = length & IRUInt32(&codegen, RowSerializer::presentMask(codegen, value.isNull, IRTypeCode::Int32));
        uint32_t arguments[2] = {cursor.id, length.id};
        uint32_t string = codegen.callRuntime(TextRuntime::Descriptors::deserializeString, arguments, 2);
        // Only the value and its type change; the null indicator read with the length now serves
        // the string.
        value = SQLValue{&codegen, string, value.isNull, declaredTypes[index], flag};
        // The step is in bytes, hence the 8-bit element type. With the length masked to 0, a NULL
        // string leaves the cursor where it is.
        cursor = cursor.elementAtUnsigned(length, IRType(IRTypeKind::Int8));
    }
    return cursor;
}
//---------------------------------------------------------------------------
std::vector<SQLValue> ConstantRowTable::lengthValues(const SQLValue* values, uint32_t count, bool masked) const
// A string becomes its length, of the serialisation type
{
    // Works on a copy, so the caller's strings stay usable; emitWriteRow still needs them after
    // the lengths are serialised.
    std::vector<SQLValue> result(values, values + count);
    for (uint32_t index = 0; index < count; ++index) {
        if (!isStringRepresentation(declaredTypes[index])) continue;
        SQLValue& value = result[index];
        CodeGen& codegen = *value.codegen;
        IRUInt32 length = codegen.stringLength(IRValue(&codegen, value.value));
        // Needed where lengths are summed, since the length computed for a NULL string would
        // otherwise count. Unmasked lengths still carry their null indicator.
        if (masked && value.isNull != SQLValue::noValue) length = length & IRUInt32(&codegen, RowSerializer::presentMask(codegen, value.isNull, IRTypeCode::Int32));
        value.value = length.id;
        // The serializer was built over integers in place of strings, so the value must carry that
        // type to match its attribute.
        value.type = serializer.getTypes()[index];
    }
    return result;
}
//---------------------------------------------------------------------------
IRUInt64 ConstantRowTable::emitRowSize(CodeGen& codegen, const SQLValue* values, uint32_t count) const
// The serialised size plus the lengths of the strings that are not NULL
{
    std::vector<SQLValue> lengths = lengthValues(values, count, true);
    IRUInt64 total;
    for (uint32_t index = 0; index < count; ++index) {
        if (!isStringRepresentation(declaredTypes[index])) continue;
        // Widened before adding, so the sum is formed in 64 bits: two strings of 3,000,000,000
        // bytes give 6,000,000,000, which 32 bits cannot hold.
        IRUInt64 length(IRUInt32(&codegen, lengths[index].value));
        // The first string starts the sum, so no addition to a zero is emitted, and a row without
        // strings costs only its serialised size.
        total = total.isPresent() ? total + length : length;
    }
    IRUInt64 size = serializer.serializedSize(codegen, lengths.data());
    return total.isPresent() ? size + total : size;
}
//---------------------------------------------------------------------------
IRPtr ConstantRowTable::emitWriteRow(IRPtr destination, const SQLValue* values, uint32_t count) const
// The serialised row, then the strings' bytes in attribute order
{
    CodeGen& codegen = *destination.codegen;
    std::vector<SQLValue> lengths = lengthValues(values, count, false);
    IRPtr position = serializer.serialize(lengths.data(), count, IRBytePtr(&codegen, destination.id, 0));
    for (uint32_t index = 0; index < count; ++index) {
        if (!isStringRepresentation(declaredTypes[index])) continue;
        // Taken from the original values, because lengths no longer refers to the strings
        // themselves.
        const SQLValue& value = values[index];
        // The run-time function takes a null flag in every call, so a value without an indicator
        // passes constant false.
        uint32_t isNull = value.isNull != SQLValue::noValue ? value.isNull : codegen.getProgram().constBool(false);
        uint32_t arguments[3] = {position.id, value.value, isNull};
        // Each call returns the position for the next one, which chains the strings in attribute
        // order.
        position = IRPtr(&codegen, codegen.callRuntime(TextRuntime::Descriptors::serializeString, arguments, 3));
    }
    return position;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
