#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <functional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
//---------------------------------------------------------------------------
// The generated code of two-phase hash aggregation over the run-time
// Preaggregation (one per worker) and AggregationTarget (shared, 512
// fragments). An entry is a 16-byte header {u64 hash, next entry of its
// chain} followed by the payload the caller lays out; consecutive entries
// of a chunk lie stride bytes apart (header included). Where the inserted
// list is kept, the last 8 bytes of every stride link it.
//---------------------------------------------------------------------------
/// Emits code for an entry, given its payload (header + 16) or its header
using EntryVisitGenerator = std::function<void(IRPtr entry)>;
/// Emits the key comparison of a stored payload with the current tuple and
/// branches to the mismatch block on a difference; may continue behind it
using EntryMatchGenerator = std::function<void(IRPtr payload, uint32_t mismatchBlock)>;
/// Emits the comparison of two entries (headers) and, when equal, the merge
/// of the new one into the existing one; branches to the mismatch block on a difference
using EntryMergeGenerator = std::function<void(IRPtr existingHeader, IRPtr newHeader, uint32_t mismatchBlock)>;
//---------------------------------------------------------------------------
/// The payload of an entry: header + 16
IRPtr entryPayload(IRPtr header);
/// Emits the insert into a worker's preaggregation: the cached entry of
/// slot hash & cacheMask is matched when its hash is equal; otherwise, or on a
/// key mismatch, a new entry is added and filled by onNew
void insertIntoPreaggregation(CodeGen& codegen, IRPtr preaggregation, IRUInt64 hash, const EntryVisitGenerator& onNew, const EntryMatchGenerator& onMatch);
/// Emits the merge of the chunks handed to the fragment at *morsel into its
/// directory. An entry whose chain holds an equal one is merged into it and
/// dropped; any other one is linked in when insert is set (and with
/// trackInserted appended to the fragment's inserted list), else dropped;
/// linked, when given, is emitted for every linked entry (header).
void mergeFragmentChunks(CodeGen& codegen, IRPtr morsel, uint64_t stride, bool insert, const EntryMergeGenerator& merge, bool trackInserted, const EntryVisitGenerator* linked = nullptr);
/// Emits a visit of every chunk entry (header) of the fragment at *morsel, then takes its chunks
void scanFragmentChunks(CodeGen& codegen, IRPtr morsel, uint64_t stride, const EntryVisitGenerator& visit);
/// Emits a visit of every entry (payload) of the directory slots of a scan morsel
void scanAggregationTargetMorsel(CodeGen& codegen, IRPtr morsel, const EntryVisitGenerator& visit);
/// Emits a visit of every entry (payload) of the inserted list whose first entry is stored at first
void iterateInsertedEntries(CodeGen& codegen, IRPtr first, uint64_t stride, const EntryVisitGenerator& visit);
/// Emits the search of a group in a target by hash and key comparison;
/// branches to notFound when there is none. Returns the found payload.
IRPtr lookupAggregationTarget(CodeGen& codegen, IRPtr target, IRUInt64 hash, uint32_t notFound, const EntryMatchGenerator& compare);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
