#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/tuples/TupleLayoutBase.hpp"
#include "cts/codegen/types/RowLayout.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The fixed-width byte layout of a materialised tuple: the key part and the
/// payload part are each a RowLayout, the payload part starting directly
/// behind the key part, without padding or length word.
class TupleLayout : public TupleLayoutBase {
    public:
    /// The key part
    RowLayout keyRow;
    /// The payload part
    RowLayout payloadRow;

    /// Builds the layout from keys and payload IUs
    void computeLayout(const Key* keys, uint32_t count, const IUSet& payload, bool deduplicate);
    /// The tuple size in bytes
    uint32_t getSize() const { return keyRow.getTotalSize() + payloadRow.getTotalSize(); }

    /// Emits the store of the evaluated values; returns the pointer behind the
    /// tuple. With sharedStrings present, the string attributes (the key
    /// part's first) share copies through the SharedStringCaches there.
    IRBytePtr storeTuple(const TransientValueVector& values, IRBytePtr pointer, IRPtr sharedStrings = {}) const;
    /// The number of string attributes, one SharedStringCache each
    uint32_t stringAttributeCount() const { return keyRow.stringAttributeCount() + payloadRow.stringAttributeCount(); }
    /// The same, evaluating positions on demand in the vector's scope
    IRBytePtr storeLazyTuple(TransientValueVector& values, IRBytePtr pointer) const;

    /// Emits the loads of the key part into positions 0 to keyCount-1; returns the pointer behind it
    IRBytePtr loadKeys(SQLValueVector& values, uint8_t flag, IRBytePtr pointer) const;
    /// Emits the loads of the payload part at pointer; returns the pointer behind it
    IRBytePtr loadPayload(SQLValueVector& values, uint8_t flag, IRBytePtr pointer) const;
    /// loadKeys, then loadPayload
    IRBytePtr loadTuple(SQLValueVector& values, uint8_t flag, IRBytePtr pointer) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
