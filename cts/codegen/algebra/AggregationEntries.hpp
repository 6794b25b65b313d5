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
// The generated code over the entries of the run-time preaggregations and
// aggregation targets. An entry is {u64 hash, next entry of its hash chain,
// payload}; generators receive the payload's address (entry + 16).
//---------------------------------------------------------------------------
/// Emits code for the payload of an entry
using EntryGenerator = std::function<void(IRPtr payload)>;
/// Emits the comparison of a stored payload with what is being inserted; jumps to the block on a difference
using EntryCompareGenerator = std::function<void(IRPtr payload, uint32_t differentBlock)>;
/// Emits the comparison of two payloads; jumps to the block on a difference
using EntryEqualityGenerator = std::function<void(IRPtr left, IRPtr right, uint32_t differentBlock)>;
//---------------------------------------------------------------------------
/// Emits the insert into a thread's preaggregation: the cached entry of the
/// slot hash & 1023 is compared when its hash is equal; otherwise, or when
/// the compare finds a difference, a new entry is added and filled by store.
/// An equal entry inserts nothing.
void emitPreaggregationInsert(CodeGen& codegen, IRPtr preaggregation, IRUInt64 hash, const EntryGenerator& store, const EntryCompareGenerator& compare);
/// Emits the merge of the entry chunks handed to one fragment of an
/// aggregation target into the fragment's hash table (entries of entrySize
/// bytes, header included): an entry whose chain holds an equal one is
/// dropped, every other one is linked in and, with recordInserted, also into
/// the fragment's inserted list through its last 8 bytes. The fragment's
/// chunks are taken, so a later merge sees only newer ones.
void emitAggregateFragmentMerge(CodeGen& codegen, IRPtr fragment, uint64_t entrySize, const EntryEqualityGenerator& equal, bool recordInserted);
/// Emits the loops "Slots" over the chain heads of an aggregation target's
/// scan morsel and "Chain" over each chain
void emitScanMorselEntryLoop(CodeGen& codegen, IRPtr morsel, const EntryGenerator& generator);
/// Emits the loop "Chain" over a list of entries of entrySize bytes linked
/// through their last 8 bytes, starting at first (null: empty)
void emitEntryChainLoop(CodeGen& codegen, IRPtr first, uint64_t entrySize, const EntryGenerator& generator);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
