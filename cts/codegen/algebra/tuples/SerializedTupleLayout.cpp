/*
 * Emits the code that sizes, writes and reads a materialised tuple held as two serialised rows,
 * the payload directly behind the keys. computeLayout must run first, since it builds the two
 * serialisers the other methods call. The length of a part depends on the values, so each store or
 * load hands on the pointer behind its part and the next part starts there. The lazy variants
 * fetch values by position through lazyValue instead of reading a fully evaluated vector.
 */
#include "cts/codegen/algebra/tuples/SerializedTupleLayout.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/tuples/TransientValueVector.hpp"
#include "cts/ir/IRIntegerValues.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The byte pointer of a pointer the serialiser returned
IRBytePtr bytePointer(CodeGen* codegen, IRPtr pointer)
// Offset 0
{
    // The end of a part is an address computed at run time, so the result starts again from that
    // address and carries no constant offset over from the old pointer.
    return IRBytePtr(codegen, pointer.id, 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SerializedTupleLayout::computeLayout(const Key* keys, uint32_t count, const IUSet& payload, bool deduplicate)
// One serialiser per part
{
    // Comes first because the split below reads keyCount and attributeCount().
    addAttributes(keys, count, payload, deduplicate);
    // The ranges are half open: with 2 keys and 5 attributes, the key types are positions 0 and 1
    // and the payload types positions 2 to 4.
    std::vector<TypeWord> keyTypes = typesOf(0, keyCount), payloadTypes = typesOf(keyCount, attributeCount());
    keySerializer.build(keyTypes.data(), static_cast<uint32_t>(keyTypes.size()));
    payloadSerializer.build(payloadTypes.data(), static_cast<uint32_t>(payloadTypes.size()));
}
//---------------------------------------------------------------------------
IRUInt64 SerializedTupleLayout::serializedSize(const TransientValueVector& values) const
// An empty part contributes nothing
{
    // Copies the values out, so every position must already be evaluated; lazySerializedSize is
    // the variant for vectors with open positions.
    std::vector<SQLValue> keys = valuesOf(values, 0, keyCount), payload = valuesOf(values, keyCount, attributeCount());
    CodeGen& codegen = *values.scope->scope->context->codegen;
    // Stays absent until a part supplies a size, which tells "no part yet" from a computed size.
    IRUInt64 size;
    if (keyCount) size = keySerializer.serializedSize(codegen, keys.data());
    if (!payload.empty()) {
        IRUInt64 part = payloadSerializer.serializedSize(codegen, payload.data());
        // An addition is emitted only when both parts exist.
        size = size.isPresent() ? size + part : part;
    }
    // A tuple without attributes still yields a usable value, the constant 0.
    return size.isPresent() ? size : IRUInt64(codegen, 0);
}
//---------------------------------------------------------------------------
IRUInt64 SerializedTupleLayout::lazySerializedSize(TransientValueVector& values) const
// The serialisers may ask for a value twice: it is evaluated once
{
    CodeGen& codegen = *values.scope->scope->context->codegen;
    IRUInt64 size;
    if (keyCount) size = keySerializer.serializedSize(codegen, [&](uint32_t i) { return lazyValue(values, i); });
    if (attributeCount() > keyCount) {
        // The serialiser counts from 0 within its part, so keyCount is added: with 2 keys, payload
        // attribute 0 is position 2 of the vector.
        IRUInt64 part = payloadSerializer.serializedSize(codegen, [&](uint32_t i) { return lazyValue(values, keyCount + i); });
        size = size.isPresent() ? size + part : part;
    }
    return size.isPresent() ? size : IRUInt64(codegen, 0);
}
//---------------------------------------------------------------------------
IRBytePtr SerializedTupleLayout::storeTuple(const TransientValueVector& values, IRBytePtr pointer) const
// The payload part where the key part ended
{
    std::vector<SQLValue> keys = valuesOf(values, 0, keyCount), payload = valuesOf(values, keyCount, attributeCount());
    // Replaces pointer with the end of the key part; without keys it stays put and the payload
    // starts at the tuple's first byte.
    if (keyCount) pointer = bytePointer(pointer.codegen, keySerializer.serialize(keys.data(), keyCount, pointer));
    if (!payload.empty()) pointer = bytePointer(pointer.codegen, payloadSerializer.serialize(payload.data(), static_cast<uint32_t>(payload.size()), pointer));
    return pointer;
}
//---------------------------------------------------------------------------
IRBytePtr SerializedTupleLayout::storeLazyTuple(TransientValueVector& values, IRBytePtr pointer) const
// The serialisers ask for each value once
{
    if (keyCount) pointer = bytePointer(pointer.codegen, keySerializer.serialize([&](uint32_t i) { return lazyValue(values, i); }, pointer));
    // Must follow the key store, whose returned end is the address written to here.
    if (attributeCount() > keyCount) pointer = bytePointer(pointer.codegen, payloadSerializer.serialize([&](uint32_t i) { return lazyValue(values, keyCount + i); }, pointer));
    return pointer;
}
//---------------------------------------------------------------------------
IRBytePtr SerializedTupleLayout::loadKeys(SQLValueVector& values, uint8_t flag, IRBytePtr pointer) const
// Positions 0 to keyCount-1
{
    // Only ever grows the vector, so values that loadPayload put there earlier survive.
    if (values.size() < attributeCount()) values.resize(attributeCount());
    // Without keys no load is emitted and the payload begins at the same pointer.
    if (!keyCount) return pointer;
    std::vector<SQLValue> loaded;
    IRPtr end = keySerializer.deserialize(loaded, flag, pointer);
    for (uint32_t a = 0; a < keyCount; ++a) values[a] = loaded[a];
    return bytePointer(pointer.codegen, end);
}
//---------------------------------------------------------------------------
IRBytePtr SerializedTupleLayout::loadPayload(SQLValueVector& values, uint8_t flag, IRBytePtr pointer) const
// Positions keyCount to n-1
{
    if (values.size() < attributeCount()) values.resize(attributeCount());
    if (attributeCount() == keyCount) return pointer;
    std::vector<SQLValue> loaded;
    IRPtr end = payloadSerializer.deserialize(loaded, flag, pointer);
    // loaded counts from 0 within the payload: with 2 keys and 5 attributes, loaded[0] to
    // loaded[2] go to positions 2 to 4.
    for (uint32_t a = keyCount; a < attributeCount(); ++a) values[a] = loaded[a - keyCount];
    return bytePointer(pointer.codegen, end);
}
//---------------------------------------------------------------------------
IRBytePtr SerializedTupleLayout::loadTuple(SQLValueVector& values, uint8_t flag, IRBytePtr pointer) const
// Keys first
{
    // The inner call runs first and its result is the start of the payload, which can't be found
    // without walking over the keys.
    return loadPayload(values, flag, loadKeys(values, flag, pointer));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
