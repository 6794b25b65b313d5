#include "cts/codegen/algebra/AggregationEntries.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/Preaggregation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Byte offsets in an entry
constexpr int32_t entryHashOffset = 0, entryNextOffset = 8, entryPayloadOffset = 16;
/// Byte offsets in an aggregation target's fragment
constexpr int32_t fragmentDirectoryOffset = 0, fragmentShiftOffset = 8, fragmentCountOffset = 16, fragmentChunksOffset = 24, fragmentInsertedMarkOffset = 32, fragmentInsertedListOffset = 40;
/// Byte offsets in an entry chunk: the next chunk, the end of its entries, the first entry
constexpr int32_t chunkNextOffset = 0, chunkEndOffset = 8, chunkEntriesOffset = 16;
static_assert(sizeof(Preaggregation::EntryHeader) == entryPayloadOffset && sizeof(Preaggregation::EntryChunk) == chunkEntriesOffset);
static_assert(sizeof(AggregationTarget::Fragment) == 48);
//---------------------------------------------------------------------------
/// A byte pointer: the IR type of the pointer words
IRType aggregationBytePointer()
// Depth 1 over int8
{
    return IRType(IRTypeKind::Int8, 1);
}
//---------------------------------------------------------------------------
/// The address offset bytes behind base
IRPtr aggregationByteAddress(IRPtr base, int64_t offset)
// Byte steps
{
    return base.elementAtValue(IRUInt64(*base.codegen, static_cast<uint64_t>(offset)), IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
/// The pointer stored offset bytes behind base
IRPtr aggregationLoadPointer(IRPtr base, int64_t offset)
// One load
{
    return IRPtr(base.codegen, aggregationByteAddress(base, offset).load(aggregationBytePointer()));
}
//---------------------------------------------------------------------------
/// The u64 stored offset bytes behind base
IRUInt64 aggregationLoadWord(IRPtr base, int64_t offset)
// One load
{
    return IRUInt64(base.codegen, aggregationByteAddress(base, offset).load(IRType(IRTypeKind::Int64)));
}
//---------------------------------------------------------------------------
/// The state of the merge loops
struct FragmentMerge {
    /// The code generator
    CodeGen* codegen;
    /// The fragment
    IRPtr fragment;
    /// Bytes per entry
    uint64_t entrySize;
    /// The equality of two payloads
    const EntryEqualityGenerator* equal;
    /// Link new entries into the inserted list?
    bool recordInserted;
    /// The carried value of the chunk loop
    uint32_t* chunkValues;
    /// The carried value of the entry loop
    uint32_t* entryValues;
    /// The carried value of the chain loop
    uint32_t* chainValues;
    /// The end of the current chunk's entries
    IRPtr chunkEnd;
    /// The entry being merged
    IRPtr entry;
    /// The hash of the entry
    IRUInt64 hash;
    /// The block after the entry
    uint32_t nextEntry;
};
//---------------------------------------------------------------------------
/// The state of an entry loop
struct EntryLoop {
    /// The code generator
    CodeGen* codegen;
    /// The generator
    const EntryGenerator* generator;
    /// The carried value
    uint32_t* values;
    /// Offset of the link to the next entry
    int64_t linkOffset;
};
//---------------------------------------------------------------------------
/// Emits the loop "Chain" over the entries linked at linkOffset from first
void emitLinkedEntries(CodeGen& codegen, IRPtr first, int64_t linkOffset, const EntryGenerator& generator)
// The generator sees each payload; the link is read after it
{
    CodeGen::CarriedValue carried[] = {{first.id, "iter"}};
    uint32_t values[1] = {first.id}, phis[1];
    EntryLoop loop{&codegen, &generator, values, linkOffset};
    codegen.loopWithValues("Chain", first.isNotNull(), 1, carried, values, phis, [loop = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        IRPtr entry(loop->codegen, loop->values[0]);
        (*loop->generator)(aggregationByteAddress(entry, entryPayloadOffset));
        IRPtr next = aggregationLoadPointer(entry, loop->linkOffset);
        loop->values[0] = next.id;
        return {next.isNotNull(), 0};
    });
}
//---------------------------------------------------------------------------
/// Emits the merge of one entry: the search of its chain, then the link
void emitFragmentEntryMerge(FragmentMerge& merge)
// An equal entry of the chain leaves for the next entry at once
{
    CodeGen& codegen = *merge.codegen;
    IRPtr directory = aggregationLoadPointer(merge.fragment, fragmentDirectoryOffset);
    IRUInt64 shift = aggregationLoadWord(merge.fragment, fragmentShiftOffset);
    IRPtr head = directory.elementAtValue(merge.hash >> shift, aggregationBytePointer());
    IRPtr first(&codegen, head.load(aggregationBytePointer()));
    CodeGen::CarriedValue carried[] = {{first.id, "iter"}};
    uint32_t values[1] = {first.id}, phis[1];
    merge.chainValues = values;
    codegen.loopWithValues("Chain", first.isNotNull(), 1, carried, values, phis, [merge = &merge](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *merge->codegen;
        IRPtr iter(&codegen, merge->chainValues[0]);
        uint32_t sameHash = codegen.createBlock("sameHash");
        uint32_t different = codegen.createBlock("different");
        codegen.conditionalBranch(aggregationLoadWord(iter, entryHashOffset) == merge->hash, sameHash, different);
        codegen.setInsertBlock(sameHash);
        (*merge->equal)(aggregationByteAddress(merge->entry, entryPayloadOffset), aggregationByteAddress(iter, entryPayloadOffset), different);
        codegen.branch(merge->nextEntry);
        codegen.setInsertBlock(different);
        IRPtr next = aggregationLoadPointer(iter, entryNextOffset);
        merge->chainValues[0] = next.id;
        return {next.isNotNull(), 0};
    });
    IRType pointer = aggregationBytePointer(), word(IRTypeKind::Int64);
    aggregationByteAddress(merge.entry, entryNextOffset).store(pointer, IRPtr(&codegen, head.load(pointer)));
    head.store(pointer, merge.entry);
    if (merge.recordInserted) {
        aggregationByteAddress(merge.entry, static_cast<int64_t>(merge.entrySize) - 8).store(pointer, aggregationLoadPointer(merge.fragment, fragmentInsertedListOffset));
        aggregationByteAddress(merge.fragment, fragmentInsertedListOffset).store(pointer, merge.entry);
        aggregationByteAddress(merge.fragment, fragmentInsertedMarkOffset).store(word, IRUInt64(codegen, 1ull));
    }
    IRUInt64 count = aggregationLoadWord(merge.fragment, fragmentCountOffset) + 1ull;
    aggregationByteAddress(merge.fragment, fragmentCountOffset).store(word, count);
    // The table holds at most half as many entries as it has chains
    IRUInt64 halfCapacity = IRUInt64(codegen, 1ull) << (IRUInt64(codegen, 63ull) - shift);
    IRPtr fragment = merge.fragment;
    codegen.ifThen(count > halfCapacity, [&fragment]() { emitRuntimeCall(*fragment.codegen, AggregationTarget::Fragment::Descriptors::checkSize, {fragment.id}); });
    codegen.branch(merge.nextEntry);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void emitPreaggregationInsert(CodeGen& codegen, IRPtr preaggregation, IRUInt64 hash, const EntryGenerator& store, const EntryCompareGenerator& compare)
// The cache is the preaggregation's first member
{
    IRPtr slot = preaggregation.elementAtValue(hash & 1023ull, aggregationBytePointer());
    IRPtr cached(&codegen, slot.load(aggregationBytePointer()));
    uint32_t compareBlock = codegen.createBlock("compareEntry");
    uint32_t addBlock = codegen.createBlock("addEntry");
    uint32_t doneBlock = codegen.createBlock("inserted");
    codegen.conditionalBranch(aggregationLoadWord(cached, entryHashOffset) == hash, compareBlock, addBlock);
    codegen.setInsertBlock(compareBlock);
    compare(aggregationByteAddress(cached, entryPayloadOffset), addBlock);
    codegen.branch(doneBlock);
    codegen.setInsertBlock(addBlock);
    store(IRPtr(&codegen, emitRuntimeCall(codegen, Preaggregation::Descriptors::addEntry, {preaggregation.id, hash.id}).id));
    codegen.branch(doneBlock);
    codegen.setInsertBlock(doneBlock);
}
//---------------------------------------------------------------------------
void emitAggregateFragmentMerge(CodeGen& codegen, IRPtr fragment, uint64_t entrySize, const EntryEqualityGenerator& equal, bool recordInserted)
// "Chunk" over the taken chunks, "ChunkEntries" over each chunk's entries
{
    IRPtr chunks = aggregationLoadPointer(fragment, fragmentChunksOffset);
    aggregationByteAddress(fragment, fragmentChunksOffset).store(aggregationBytePointer(), IRPtr(codegen));
    emitRuntimeCall(codegen, AggregationTarget::Fragment::Descriptors::checkSize, {fragment.id});
    FragmentMerge merge{&codegen, fragment, entrySize, &equal, recordInserted, nullptr, nullptr, nullptr, IRPtr(), IRPtr(), IRUInt64(), 0};
    CodeGen::CarriedValue chunkCarried[] = {{chunks.id, "chunk"}};
    uint32_t chunkValues[1] = {chunks.id}, chunkPhis[1];
    merge.chunkValues = chunkValues;
    codegen.loopWithValues("Chunk", chunks.isNotNull(), 1, chunkCarried, chunkValues, chunkPhis, [merge = &merge](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *merge->codegen;
        IRPtr chunk(&codegen, merge->chunkValues[0]);
        IRPtr begin = aggregationByteAddress(chunk, chunkEntriesOffset);
        merge->chunkEnd = aggregationLoadPointer(chunk, chunkEndOffset);
        CodeGen::CarriedValue entryCarried[] = {{begin.id, "entry"}};
        uint32_t entryValues[1] = {begin.id}, entryPhis[1];
        merge->entryValues = entryValues;
        codegen.loopWithValues("ChunkEntries", begin != merge->chunkEnd, 1, entryCarried, entryValues, entryPhis, [merge](LoopContext&) -> CodeGen::LoopBodyResult {
            CodeGen& codegen = *merge->codegen;
            merge->entry = IRPtr(&codegen, merge->entryValues[0]);
            merge->hash = aggregationLoadWord(merge->entry, entryHashOffset);
            merge->nextEntry = codegen.createBlock("nextEntry");
            emitFragmentEntryMerge(*merge);
            codegen.setInsertBlock(merge->nextEntry);
            IRPtr next = aggregationByteAddress(merge->entry, static_cast<int64_t>(merge->entrySize));
            merge->entryValues[0] = next.id;
            return {next != merge->chunkEnd, 0};
        });
        IRPtr next = aggregationLoadPointer(chunk, chunkNextOffset);
        merge->chunkValues[0] = next.id;
        return {next.isNotNull(), 0};
    });
}
//---------------------------------------------------------------------------
void emitScanMorselEntryLoop(CodeGen& codegen, IRPtr morsel, const EntryGenerator& generator)
// The morsel's first two words delimit its chain heads
{
    IRPtr begin = aggregationLoadPointer(morsel, 0);
    IRPtr end = aggregationLoadPointer(morsel, 8);
    CodeGen::CarriedValue carried[] = {{begin.id, "slot"}};
    uint32_t values[1] = {begin.id}, phis[1];
    struct SlotLoop {
        /// The code generator
        CodeGen* codegen;
        /// The generator
        const EntryGenerator* generator;
        /// The carried value
        uint32_t* values;
        /// Behind the last chain head
        IRPtr end;
    } loop{&codegen, &generator, values, end};
    codegen.loopWithValues("Slots", begin != end, 1, carried, values, phis, [loop = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *loop->codegen;
        IRPtr slot(&codegen, loop->values[0]);
        emitLinkedEntries(codegen, IRPtr(&codegen, slot.load(aggregationBytePointer())), entryNextOffset, *loop->generator);
        IRPtr next = slot.elementAt(1, aggregationBytePointer());
        loop->values[0] = next.id;
        return {next != loop->end, 0};
    });
}
//---------------------------------------------------------------------------
void emitEntryChainLoop(CodeGen& codegen, IRPtr first, uint64_t entrySize, const EntryGenerator& generator)
// Linked through the last word
{
    emitLinkedEntries(codegen, first, static_cast<int64_t>(entrySize) - 8, generator);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
