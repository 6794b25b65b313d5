#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/tuples/TupleLayoutBase.hpp"
#include "cts/codegen/types/RowSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The compact byte layout of a materialised tuple: key part and payload
/// part are serialised rows, in which a NULL takes no space, so the size of
/// a tuple is computed per tuple by generated code.
class SerializedTupleLayout : public TupleLayoutBase {
    public:
    /// The key part
    RowSerializer keySerializer;
    /// The payload part
    RowSerializer payloadSerializer;

    /// Builds the layout from keys and payload IUs
    void computeLayout(const Key* keys, uint32_t count, const IUSet& payload, bool deduplicate);

    /// Emits the byte size (u64) of the tuple of the evaluated values
    IRUInt64 serializedSize(const TransientValueVector& values) const;
    /// The same, evaluating positions on demand in the vector's scope
    IRUInt64 lazySerializedSize(TransientValueVector& values) const;

    /// Emits the serialisation of the evaluated values; returns the pointer behind the tuple
    IRBytePtr storeTuple(const TransientValueVector& values, IRBytePtr pointer) const;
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
