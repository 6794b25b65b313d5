/*
 * Emits the code that stores and loads a materialised tuple as two fixed-width rows, keys first.
 * computeLayout sets the types of both rows and must run before the other methods. Unlike a
 * serialised row, a row's end follows from the layout through nextRow, so the stores return
 * nothing that is needed to find the payload. Strings can optionally share copies through an array
 * of caches that both rows divide between them.
 */
#include "cts/codegen/algebra/tuples/TupleLayout.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/tuples/TransientValueVector.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void TupleLayout::computeLayout(const Key* keys, uint32_t count, const IUSet& payload, bool deduplicate)
// One row layout per part
{
    // Fixes keyCount and the attribute list that the two type ranges below are cut from.
    addAttributes(keys, count, payload, deduplicate);
    std::vector<TypeWord> keyTypes = typesOf(0, keyCount), payloadTypes = typesOf(keyCount, attributeCount());
    keyRow.setTypes(keyTypes.data(), static_cast<uint32_t>(keyTypes.size()));
    payloadRow.setTypes(payloadTypes.data(), static_cast<uint32_t>(payloadTypes.size()));
}
//---------------------------------------------------------------------------
IRBytePtr TupleLayout::storeTuple(const TransientValueVector& values, IRBytePtr pointer, IRPtr sharedStrings) const
// The payload part directly behind the key part
{
    std::vector<SQLValue> keys = valuesOf(values, 0, keyCount), payload = valuesOf(values, keyCount, attributeCount());
    // Here the strings go through the caller's caches; the plain store follows below.
    if (sharedStrings.isPresent()) {
        keyRow.storeRowSharingStrings([&keys](uint32_t i) { return keys[i]; }, pointer, sharedStrings);
        // The payload's caches lie behind those of the key strings. The step is in bytes, hence
        // the multiplication: with 2 string keys it is 2 * sizeof(SharedStringCache). Passing
        // sharedStrings itself would make payload strings use the key strings' caches.
        IRPtr payloadCaches = sharedStrings.elementAt(static_cast<int32_t>(keyRow.stringAttributeCount() * sizeof(SharedStringCache)), IRType(IRTypeKind::Int8));
        if (!payload.empty()) payloadRow.storeRowSharingStrings([&payload](uint32_t i) { return payload[i]; }, keyRow.nextRow(pointer), payloadCaches);
        // Steps over both rows from the original pointer, also when the payload is empty and its
        // store was skipped.
        return payloadRow.nextRow(keyRow.nextRow(pointer));
    }
    keyRow.storeRow(keys.data(), pointer);
    if (!payload.empty()) payloadRow.storeRow(payload.data(), keyRow.nextRow(pointer));
    return payloadRow.nextRow(keyRow.nextRow(pointer));
}
//---------------------------------------------------------------------------
IRBytePtr TupleLayout::storeLazyTuple(TransientValueVector& values, IRBytePtr pointer) const
// The row layouts ask for each value once, in attribute order
{
    keyRow.storeRow([&](uint32_t i) { return lazyValue(values, i); }, pointer);
    // Row position i is vector position keyCount + i; with 3 keys, the first payload value is
    // position 3.
    if (attributeCount() > keyCount) payloadRow.storeRow([&](uint32_t i) { return lazyValue(values, keyCount + i); }, keyRow.nextRow(pointer));
    return payloadRow.nextRow(keyRow.nextRow(pointer));
}
//---------------------------------------------------------------------------
IRBytePtr TupleLayout::loadKeys(SQLValueVector& values, uint8_t flag, IRBytePtr pointer) const
// Positions 0 to keyCount-1
{
    // Sized for the whole tuple, not just the keys, so loadPayload can fill the rest without
    // another resize.
    if (values.size() < attributeCount()) values.resize(attributeCount());
    std::vector<SQLValue> loaded;
    keyRow.loadRow(loaded, flag, pointer);
    for (uint32_t a = 0; a < keyCount; ++a) values[a] = loaded[a];
    return keyRow.nextRow(pointer);
}
//---------------------------------------------------------------------------
IRBytePtr TupleLayout::loadPayload(SQLValueVector& values, uint8_t flag, IRBytePtr pointer) const
// Positions keyCount to n-1
{
    if (values.size() < attributeCount()) values.resize(attributeCount());
    std::vector<SQLValue> loaded;
    // pointer must be the start of the payload row, as returned by loadKeys, not the start of the
    // tuple.
    payloadRow.loadRow(loaded, flag, pointer);
    // Shifts row positions back to tuple positions and leaves the key values untouched.
    for (uint32_t a = keyCount; a < attributeCount(); ++a) values[a] = loaded[a - keyCount];
    return payloadRow.nextRow(pointer);
}
//---------------------------------------------------------------------------
IRBytePtr TupleLayout::loadTuple(SQLValueVector& values, uint8_t flag, IRBytePtr pointer) const
// Keys first
{
    return loadPayload(values, flag, loadKeys(values, flag, pointer));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
