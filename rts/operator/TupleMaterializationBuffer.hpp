#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// A fixed-capacity array of equal-size tuples addressed by index, in the
/// memory of the current transaction, with bounds checks. Generated code
/// places it in its state and drives it through the run-time functions
/// below; not synchronised.
struct TupleMaterializationBuffer {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// The tuples; null before allocateBuffer
    char* data;
    /// The bytes of data as the pool reported them
    uint64_t capacity;
    /// The stored tuples
    uint64_t count;
    /// The bytes of one tuple
    uint64_t tupleSize;

    /// Sets up an empty buffer for tuples of tupleSize bytes
    static void init(TupleMaterializationBuffer* buffer, uint64_t tupleSize);
    /// Allocates room for tupleCount tuples at data and returns data; a
    /// previous allocation must have been cleared first
    static char* allocateBuffer(TupleMaterializationBuffer* buffer, uint64_t tupleCount);
    /// The address of the next tuple of size bytes; "Store out of bounds for
    /// tuple materialization buffer!" (58000) when it would not fit
    static char* storeTuple(TupleMaterializationBuffer* buffer, uint64_t size);
    /// The address of tuple index, index = count giving the end of the
    /// stored tuples; "Tuple materialization buffer is read out of bounds!"
    /// (58000) for a larger index
    static char* getTuple(TupleMaterializationBuffer* buffer, uint64_t index);
    /// The number of stored tuples
    static uint64_t getStoredTupleCount(TupleMaterializationBuffer* buffer);
    /// Returns the data to the pool; the buffer is empty and may allocate again
    static void clearBuffer(TupleMaterializationBuffer* buffer);
    /// Returns the data to the pool, leaving the fields as they are
    static void destroy(TupleMaterializationBuffer* buffer);
};
static_assert(sizeof(TupleMaterializationBuffer) == 32);
//---------------------------------------------------------------------------
struct TupleMaterializationBuffer::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor allocateBuffer;
    static const RuntimeFunctionDescriptor storeTuple;
    static const RuntimeFunctionDescriptor getTuple;
    static const RuntimeFunctionDescriptor getStoredTupleCount;
    static const RuntimeFunctionDescriptor clearBuffer;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
