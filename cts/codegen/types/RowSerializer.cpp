#include "cts/codegen/types/RowSerializer.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/ConditionalValue.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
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
/// The byte address bytes behind a pointer; the pointer itself for 0
IRPtr advance(IRPtr pointer, uint32_t bytes) { return RowLayout::addressAt(IRBytePtr(pointer.codegen, pointer.id, 0), bytes); }
//---------------------------------------------------------------------------
/// Emits the writing of a value at a constant offset of a row: a string
/// through the owning slot store, anything else as a plain store
void writeValue(IRBytePtr row, uint32_t offset, TypeWord type, const SQLValue& value)
{
    CodeGen& codegen = *row.codegen;
    if (!isStringRepresentation(type)) {
        row.store(static_cast<int32_t>(offset), irTypeOfPhysicalClass(logicForType(type).physicalClass()), IRValue(&codegen, value.value));
        return;
    }
    uint32_t arguments[2] = {RowLayout::addressAt(row, offset).id, value.value};
    codegen.callRuntime(value.lifetime == 2 ? TextRuntime::Descriptors::storeOwningPersistent : TextRuntime::Descriptors::storeOwning, arguments, 2);
}
//---------------------------------------------------------------------------
/// Emits the load of a value at a constant offset of a row
uint32_t readValue(IRBytePtr row, uint32_t offset, TypeWord type)
{
    return row.load(static_cast<int32_t>(offset), irTypeOfPhysicalClass(logicForType(type).physicalClass()));
}
//---------------------------------------------------------------------------
/// Emits the marking of null bit k of the byte at n; bit 0 writes the whole byte
void markNull(IRPtr n, uint32_t k)
{
    CodeGen& codegen = *n.codegen;
    if (!k) {
        n.store(IRType(IRTypeKind::Int8), IRUInt8(codegen, 1));
        return;
    }
    IRUInt8 byte(&codegen, n.load(IRType(IRTypeKind::Int8)));
    n.store(IRType(IRTypeKind::Int8), byte | static_cast<uint8_t>(1u << k));
}
//---------------------------------------------------------------------------
/// The reader's walk over the null bits: one load per null byte
class NullBitReader {
    /// The current null byte
    IRPtr n;
    /// Its value; absent until loaded
    IRUInt8 byte;
    /// The bit within the byte
    uint32_t k = 0;

    public:
    /// Constructor at the first null byte
    explicit NullBitReader(IRPtr first) : n(first) {}
    /// The next nullable attribute's null condition
    IRBool next()
    {
        if (k == 8) {
            n = advance(n, 1);
            k = 0;
            byte = IRUInt8();
        }
        if (!byte.isPresent()) byte = IRUInt8(n.codegen, n.load(IRType(IRTypeKind::Int8)));
        return (byte & static_cast<uint8_t>(1u << k++)) != 0;
    }
};
//---------------------------------------------------------------------------
/// Copies a constant's bytes by class; a string refers to the text
uint8_t* writeConstant(uint8_t* destination, const Value& value)
{
    uint32_t size = sizeOf(value.type);
    if (isStringRepresentation(value.type)) {
        RuntimeString string = RuntimeString::create(value.text.data(), static_cast<uint32_t>(value.text.size()), RuntimeString::Persistent);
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
        value.text = string.view();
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
uint32_t RowSerializer::presentMask(CodeGen& codegen, uint32_t nullIndicator, IRTypeCode target)
// not isNull, sign-extended (a zero extension would give 1, not all ones)
{
    return irvalue::cast(&codegen, IROpcode::SExt, (!IRBool(&codegen, nullIndicator)).id, target);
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
        if (typeword::isNullable(types[attribute]) && source(attribute).isNull == SQLValue::noValue) constantPart += sizeOf(types[attribute]);
    IRUInt64 result(codegen, constantPart);
    for (uint32_t attribute : order) {
        if (!typeword::isNullable(types[attribute])) continue;
        SQLValue value = source(attribute);
        if (value.isNull == SQLValue::noValue) continue;
        IRUInt64 present(&codegen, presentMask(codegen, value.isNull, IRTypeCode::Int64));
        result = result + (present & uint64_t(sizeOf(types[attribute])));
    }
    return result;
}
//---------------------------------------------------------------------------
IRPtr RowSerializer::serialize(const SQLValue* values, uint32_t /*count*/, IRBytePtr destination) const
// Wraps the array in a source
{
    return serialize([values](uint32_t index) { return values[index]; }, destination);
}
//---------------------------------------------------------------------------
IRPtr RowSerializer::serialize(const AttributeValueSource& source, IRBytePtr destination) const
// Fixed part; then each null byte written whole by its first attribute, later ones or their bit in
{
    CodeGen& codegen = *destination.codegen;
    uint32_t offset = 0;
    for (uint32_t attribute : order) {
        if (typeword::isNullable(types[attribute])) continue;
        writeValue(destination, offset, types[attribute], source(attribute));
        offset += sizeOf(types[attribute]);
    }
    IRPtr q = RowLayout::addressAt(destination, fixedSize);
    if (!nullByteCount) return q;
    IRPtr n = q, d = advance(q, nullByteCount);
    uint32_t k = 0;
    for (uint32_t attribute : order) {
        TypeWord type = types[attribute];
        if (!typeword::isNullable(type)) continue;
        if (k == 8) {
            n = advance(n, 1);
            k = 0;
        }
        SQLValue value = source(attribute);
        uint32_t size = sizeOf(type);
        // A value without a null indicator is never NULL
        d = conditionalValue(
            codegen, IRBool(&codegen, value.isNull),
            [&] {
                markNull(n, k);
                return d;
            },
            [&] {
                if (!k) n.store(IRType(IRTypeKind::Int8), IRUInt8(codegen, 0));
                writeValue(IRBytePtr(&codegen, d.id, 0), 0, type, value);
                return advance(d, size);
            });
        ++k;
    }
    return d;
}
//---------------------------------------------------------------------------
IRPtr RowSerializer::rowEnd(IRBytePtr row) const
// Adds the sizes of the nullable attributes whose bit is clear
{
    CodeGen& codegen = *row.codegen;
    IRPtr q = RowLayout::addressAt(row, fixedSize);
    if (!nullByteCount) return q;
    IRPtr d = advance(q, nullByteCount);
    NullBitReader nullBits(q);
    for (uint32_t attribute : order) {
        if (!typeword::isNullable(types[attribute])) continue;
        IRBool isNull = nullBits.next();
        uint32_t size = sizeOf(types[attribute]);
        switch (isNull.constantValue()) {
            case 1: continue;
            case 2: d = advance(d, size); continue;
            default: break;
        }
        uint32_t before = codegen.currentBlock();
        uint32_t elseBlock = codegen.createBlock("else"), cont = codegen.createBlock("cont");
        codegen.conditionalBranch(isNull, cont, elseBlock);
        codegen.setInsertBlock(elseBlock);
        IRPtr next = advance(d, size);
        codegen.branch(cont);
        codegen.setInsertBlock(cont);
        d = IRPtr(&codegen, codegen.phi2(before, d.id, elseBlock, next.id));
    }
    return d;
}
//---------------------------------------------------------------------------
IRPtr RowSerializer::deserialize(std::vector<SQLValue>& out, uint8_t flag, IRBytePtr row) const
// As rowEnd, with NULL merged in from the block before each branch
{
    CodeGen& codegen = *row.codegen;
    out.resize(types.size());
    uint32_t offset = 0;
    for (uint32_t attribute : order) {
        TypeWord type = types[attribute];
        if (typeword::isNullable(type)) continue;
        out[attribute] = SQLValue{&codegen, readValue(row, offset, type), SQLValue::noValue, type, flag};
        offset += sizeOf(type);
    }
    IRPtr q = RowLayout::addressAt(row, fixedSize);
    if (!nullByteCount) return q;
    IRPtr d = advance(q, nullByteCount);
    NullBitReader nullBits(q);
    for (uint32_t attribute : order) {
        TypeWord type = types[attribute];
        if (!typeword::isNullable(type)) continue;
        IRBool isNull = nullBits.next();
        SQLValue null = nullValue(codegen, type);
        uint32_t size = sizeOf(type);
        switch (isNull.constantValue()) {
            case 1: out[attribute] = null; continue;
            case 2:
                out[attribute] = SQLValue{&codegen, readValue(IRBytePtr(&codegen, d.id, 0), 0, type), SQLValue::noValue, type, flag};
                d = advance(d, size);
                continue;
            default: break;
        }
        uint32_t before = codegen.currentBlock();
        uint32_t elseBlock = codegen.createBlock("else"), cont = codegen.createBlock("cont");
        codegen.conditionalBranch(isNull, cont, elseBlock);
        codegen.setInsertBlock(elseBlock);
        SQLValue value{&codegen, readValue(IRBytePtr(&codegen, d.id, 0), 0, type), SQLValue::noValue, type, flag};
        IRPtr next = advance(d, size);
        codegen.branch(cont);
        codegen.setInsertBlock(cont);
        out[attribute] = mergeNullable(codegen, isNull.id, before, elseBlock, null, value);
        d = IRPtr(&codegen, codegen.phi2(before, d.id, elseBlock, next.id));
    }
    return d;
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
