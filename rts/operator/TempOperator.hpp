#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/TupleMaterializationChunked.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The temporary tuple store of generated code: materialised intermediate
/// results that are scanned again. A chunked tuple storage in the memory of
/// the current transaction, filled by one thread per operator; thread-local
/// operators are merged into a shared one, which a scan job then hands out
/// one chunk per morsel.
struct TempOperator {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The functions that construct the scan job
    struct ScanJob;

    /// The tuples
    TupleMaterializationChunked tuples;

    /// Constructs an empty operator in place
    static void init(TempOperator* op);
    /// Returns all chunks to the pool; the fields are left as they are
    static void destroy(TempOperator* op);
    /// Returns all chunks to the pool and empties the operator
    static void clear(TempOperator* op);
    /// size bytes for one tuple, which generated code writes there
    static char* storeTuple(TempOperator* op, uint64_t size);
    /// Moves all chunks to target, leaving op empty; safe against
    /// concurrent merges into the same target
    static void mergeInto(TempOperator* op, TempOperator* target);
    /// Moves all tuples behind target's, leaving op empty, copying those of
    /// chunks with much free room (TupleMaterializationChunked::mergePacked);
    /// one merge into the same target at a time
    static void mergePacked(TempOperator* op, TempOperator* target);

    /// The increment of a recursive query's result: the tuples the last pass
    /// added, between two end positions of the result store. Lives in the
    /// state of generated code, which passes its address.
    struct Increment {
        /// The end of the store before the pass
        TupleMaterializationChunked::Position start;
        /// The end of the store after the pass
        TupleMaterializationChunked::Position end;
    };
    /// Starts the increments at the current end of the store: both positions
    /// are the end
    static void startIncrement(TempOperator* op, uint8_t* increment);
    /// When tuples were added behind the increment's end, the increment
    /// becomes those tuples and the result is true; otherwise it stays and
    /// the result is false
    static bool advanceIncrement(TempOperator* op, uint8_t* increment);
};
static_assert(sizeof(TempOperator) == 32);
static_assert(sizeof(TempOperator::Increment) == 32);
//---------------------------------------------------------------------------
/// The run-time functions that construct the scan job of a temp operator,
/// a TupleMaterializationChunked::ScanJob over its chunks
struct TempOperator::ScanJob {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// Constructs a scan job over all chunks of op in job storage
    static void init(uint8_t* job, TempOperator* op);
    /// Constructs a scan job in job storage over the tuples of the increment
    /// at increment; the store must not have changed since it advanced
    static void initIncrementScan(uint8_t* job, TempOperator* op, uint8_t* increment);
};
//---------------------------------------------------------------------------
struct TempOperator::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor clear;
    static const RuntimeFunctionDescriptor storeTuple;
    static const RuntimeFunctionDescriptor mergeInto;
    static const RuntimeFunctionDescriptor mergePacked;
    static const RuntimeFunctionDescriptor startIncrement;
    static const RuntimeFunctionDescriptor advanceIncrement;
};
//---------------------------------------------------------------------------
struct TempOperator::ScanJob::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor initIncrementScan;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
