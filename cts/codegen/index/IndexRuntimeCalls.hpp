#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <initializer_list>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The run-time functions of the B-tree that generated index code calls.
/// The index library registers them by name ("BTreeIndexPartition::lookup",
/// with or without the leading "talvo::"); code generation reaches them by
/// those names only, so it needs none of the B-tree's headers.
enum class IndexRuntimeFunction : uint32_t {
    SetupLookup,
    Lookup,
    LookupNext,
    DestroyLookup,
    AccessGlobalTid,
    AccessVisibility,
    AccessAttribute,
    AccessStringsBegin,
    AccessStringsEnd,
    LookupPartition,
    LookupOrCreatePartition,
    PartitionIteratorInit,
    PartitionIteratorNext,
    PartitionIteratorDestroy,
    Insert,
    InsertUnique,
    Remove,
    BulkLoadInit,
    BulkLoadDestroy,
    StoreEntry,
    SortLocal,
    DonateEntryMemory,
    PrepareSortGlobal,
    SetupGlobalSortJob,
    SortGlobal,
    FinishSortGlobal,
    PrepareBulkLoad,
    SetupBulkLoadJob,
    BulkLoad,
    DestroyBulkLoadJob
};
//---------------------------------------------------------------------------
/// The registry key of a run-time function ("<Class>::<method>")
const char* indexRuntimeFunctionKey(IndexRuntimeFunction function);
/// The descriptor of a run-time function, its address resolved by its
/// registry key on first use; XX000 when the key is not registered
const RuntimeFunctionDescriptor& indexRuntimeFunction(IndexRuntimeFunction function);
/// Emits the call of a run-time function of the B-tree; the result, absent for void functions
IRValue emitIndexCall(CodeGen& codegen, IndexRuntimeFunction function, std::initializer_list<IRValue> arguments);
/// A temporary of the current function for bytes of a run-time object or a
/// key, aligned to 8 bytes
IRVariable indexTemporary(CodeGen& codegen, uint32_t bytes);
//---------------------------------------------------------------------------
/// The bytes of the run-time objects that generated code keeps in its own state
struct IndexRuntimeSizes {
    /// A lookup iterator of a partition
    static uint32_t lookupIterator();
    /// An iterator over the partitions of an index
    static uint32_t partitionIterator();
    /// A bulk-load operator
    static uint32_t bulkLoadOperator();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
