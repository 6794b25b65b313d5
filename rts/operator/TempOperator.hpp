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
};
static_assert(sizeof(TempOperator) == 32);
//---------------------------------------------------------------------------
/// The run-time functions that construct the scan job of a temp operator,
/// a TupleMaterializationChunked::ScanJob over its chunks
struct TempOperator::ScanJob {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// Constructs a scan job over all chunks of op in job storage
    static void init(uint8_t* job, TempOperator* op);
    /// Constructs a scan job in job storage that starts at the chunk named
    /// by the tail of the earlier copy of the operator's header at from (at
    /// the first chunk when that copy held none), over the operator's bytes
    /// minus bytesBefore
    static void initPartialScan(uint8_t* job, TempOperator* op, uint8_t* from, uint64_t bytesBefore);
};
//---------------------------------------------------------------------------
struct TempOperator::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor clear;
    static const RuntimeFunctionDescriptor storeTuple;
    static const RuntimeFunctionDescriptor mergeInto;
};
//---------------------------------------------------------------------------
struct TempOperator::ScanJob::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor initPartialScan;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
