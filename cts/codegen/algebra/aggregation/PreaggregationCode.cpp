#include "cts/codegen/algebra/aggregation/PreaggregationCode.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/Preaggregation.hpp"
#include <cstddef>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Header = Preaggregation::EntryHeader;
using Chunk = Preaggregation::EntryChunk;
using Fragment = AggregationTarget::Fragment;
/// Byte offsets of the run-time records read by the generated code
constexpr int64_t headerHash = offsetof(Header, hash), headerNext = offsetof(Header, next), headerSize = sizeof(Header);
constexpr int64_t chunkNext = offsetof(Chunk, next), chunkLimit = offsetof(Chunk, end), chunkSize = sizeof(Chunk);
constexpr int64_t fragmentDirectory = offsetof(Fragment, directory), fragmentShift = offsetof(Fragment, shift), fragmentCount = offsetof(Fragment, count), fragmentChunks = offsetof(Fragment, chunks);
/// The inserted list: the last entry, then the first one
constexpr int64_t fragmentInsertedLast = offsetof(Fragment, insertedMark), fragmentInsertedFirst = offsetof(Fragment, insertedList);
constexpr int64_t targetMorselBegin = offsetof(AggregationTarget::ScanMorsel, begin), targetMorselEnd = offsetof(AggregationTarget::ScanMorsel, end);
static_assert(headerSize == 16 && chunkSize == 16 && sizeof(Fragment) == 48 && offsetof(AggregationTarget, fragments) == 0);
static_assert(fragmentInsertedFirst == fragmentInsertedLast + 8);
//---------------------------------------------------------------------------
/// The IR type of a pointer word
IRType pointerType()
// A byte pointer
{
    return IRType(IRTypeKind::Int8, 1);
}
//---------------------------------------------------------------------------
/// The address offset bytes behind base
IRPtr byteAddress(IRPtr base, int64_t offset)
// Byte steps
{
    return base.elementAtValue(IRUInt64(*base.codegen, static_cast<uint64_t>(offset)), IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
/// The pointer stored offset bytes behind base
IRPtr loadPointer(IRPtr base, int64_t offset)
// One load
{
    return IRPtr(base.codegen, byteAddress(base, offset).load(pointerType()));
}
//---------------------------------------------------------------------------
/// The u64 stored offset bytes behind base
IRUInt64 loadWord(IRPtr base, int64_t offset)
// One load
{
    return IRUInt64(base.codegen, byteAddress(base, offset).load(IRType(IRTypeKind::Int64)));
}
//---------------------------------------------------------------------------
/// Stores a pointer offset bytes behind base
void storePointer(IRPtr base, int64_t offset, IRPtr value)
// One store
{
    byteAddress(base, offset).store(pointerType(), value);
}
//---------------------------------------------------------------------------
/// The state shared by the loops of one chunk walk
struct ChunkWalk {
    /// The code generator
    CodeGen* codegen;
    /// The fragment
    IRPtr fragment;
    /// Bytes per entry, header included
    uint64_t stride;
    /// Per entry (merge): null for a plain visit
    const EntryMergeGenerator* merge;
    /// Per entry (visit): used when merge is null
    const EntryVisitGenerator* visit;
    /// Link entries without partner?
    bool insert;
    /// Append linked entries to the inserted list?
    bool trackInserted;
    /// Emitted for every entry (header) that is linked in; may be null
    const EntryVisitGenerator* linked;
    /// The carried value of "Chunk"
    uint32_t* chunkValues;
    /// The carried value of "ChunkEntries"
    uint32_t* entryValues;
    /// The carried value of "Chain"
    uint32_t* chainValues;
    /// The end of the current chunk's entries
    IRPtr limit;
    /// The current directory and its shift (merge only)
    IRPtr directory;
    IRUInt64 shift;
};
//---------------------------------------------------------------------------
/// Emits the merge of one entry into the fragment's directory; continues in
/// the block after the entry
void emitEntryMerge(ChunkWalk& walk, IRPtr entry)
// The chain of the entry's slot is searched for an equal entry first
{
    CodeGen& codegen = *walk.codegen;
    IRUInt64 hash = loadWord(entry, headerHash);
    IRPtr slot = walk.directory.elementAtValue(hash >> walk.shift, pointerType());
    uint32_t next = codegen.createBlock("continue");
    IRPtr head(&codegen, slot.load(pointerType()));
    CodeGen::CarriedValue carried[] = {{head.id, "chainEntry"}};
    uint32_t values[1] = {head.id}, phis[1];
    walk.chainValues = values;
    struct ChainState {
        ChunkWalk* walk;
        IRPtr entry;
        IRUInt64 hash;
        uint32_t next;
    } state{&walk, entry, hash, next};
    codegen.loopWithValues("Chain", head.isNotNull(), 1, carried, values, phis, [state = &state](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *state->walk->codegen;
        IRPtr chainEntry(&codegen, state->walk->chainValues[0]);
        uint32_t noMatch = codegen.createBlock("noMatch");
        codegen.branchIfNot(loadWord(chainEntry, headerHash) == state->hash, noMatch);
        (*state->walk->merge)(chainEntry, state->entry, noMatch);
        codegen.branch(state->next);
        codegen.setInsertBlock(noMatch);
        IRPtr following = loadPointer(chainEntry, headerNext);
        state->walk->chainValues[0] = following.id;
        return {following.isNotNull(), 0};
    });
    if (walk.insert) {
        storePointer(entry, headerNext, IRPtr(&codegen, slot.load(pointerType())));
        slot.store(pointerType(), entry);
        IRPtr count = byteAddress(walk.fragment, fragmentCount);
        count.store(IRType(IRTypeKind::Int64), loadWord(walk.fragment, fragmentCount) + 1ull);
        if (walk.trackInserted) {
            int64_t link = static_cast<int64_t>(walk.stride) - 8;
            struct Append {
                IRPtr fragment, tail, entry;
                int64_t link;
            } append{walk.fragment, loadPointer(walk.fragment, fragmentInsertedLast), entry, link};
            codegen.ifThenElse(
                append.tail.isNull(), [append = &append]() { storePointer(append->fragment, fragmentInsertedFirst, append->entry); },
                [append = &append]() { storePointer(append->tail, append->link, append->entry); });
            storePointer(walk.fragment, fragmentInsertedLast, entry);
            storePointer(entry, link, IRPtr(codegen));
        }
        if (walk.linked) (*walk.linked)(entry);
    }
    codegen.branch(next);
    codegen.setInsertBlock(next);
}
//---------------------------------------------------------------------------
/// Emits the loops "Chunk" and "ChunkEntries" over the fragment's chunks, then takes them
void emitChunkWalk(ChunkWalk& walk)
// With a merge, the directory is sized once per chunk and read after that
{
    CodeGen& codegen = *walk.codegen;
    IRPtr first = loadPointer(walk.fragment, fragmentChunks);
    CodeGen::CarriedValue chunkCarried[] = {{first.id, "chunk"}};
    uint32_t chunkValues[1] = {first.id}, chunkPhis[1];
    walk.chunkValues = chunkValues;
    codegen.loopWithValues("Chunk", first.isNotNull(), 1, chunkCarried, chunkValues, chunkPhis, [walk = &walk](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *walk->codegen;
        IRPtr chunk(&codegen, walk->chunkValues[0]);
        if (walk->merge) {
            emitRuntimeCall(codegen, AggregationTarget::Fragment::Descriptors::checkSize, {walk->fragment.id, chunk.id, IRUInt64(codegen, walk->stride).id});
            walk->directory = loadPointer(walk->fragment, fragmentDirectory);
            walk->shift = loadWord(walk->fragment, fragmentShift);
        }
        IRPtr entry = byteAddress(chunk, chunkSize);
        walk->limit = loadPointer(chunk, chunkLimit);
        CodeGen::CarriedValue entryCarried[] = {{entry.id, "entry"}};
        uint32_t entryValues[1] = {entry.id}, entryPhis[1];
        walk->entryValues = entryValues;
        codegen.loopWithValues("ChunkEntries", entry != walk->limit, 1, entryCarried, entryValues, entryPhis, [walk](LoopContext&) -> CodeGen::LoopBodyResult {
            CodeGen& codegen = *walk->codegen;
            IRPtr current(&codegen, walk->entryValues[0]);
            if (walk->merge)
                emitEntryMerge(*walk, current);
            else
                (*walk->visit)(current);
            IRPtr next = byteAddress(current, static_cast<int64_t>(walk->stride));
            walk->entryValues[0] = next.id;
            return {next != walk->limit, 0};
        });
        IRPtr next = loadPointer(chunk, chunkNext);
        walk->chunkValues[0] = next.id;
        return {next.isNotNull(), 0};
    });
    storePointer(walk.fragment, fragmentChunks, IRPtr(codegen));
}
//---------------------------------------------------------------------------
/// The state of a loop over a linked list of entries
struct ListLoop {
    /// The code generator
    CodeGen* codegen;
    /// The visit
    const EntryVisitGenerator* visit;
    /// The carried value
    uint32_t* values;
    /// Offset of the link to the next entry
    int64_t linkOffset;
};
//---------------------------------------------------------------------------
/// Emits the loop "Chain" over the entries linked at linkOffset from head, visiting each payload
void emitListLoop(CodeGen& codegen, IRPtr head, int64_t linkOffset, const EntryVisitGenerator& visit)
// The link is read after the visit
{
    CodeGen::CarriedValue carried[] = {{head.id, "iter"}};
    uint32_t values[1] = {head.id}, phis[1];
    ListLoop loop{&codegen, &visit, values, linkOffset};
    codegen.loopWithValues("Chain", head.isNotNull(), 1, carried, values, phis, [loop = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        IRPtr iter(loop->codegen, loop->values[0]);
        (*loop->visit)(byteAddress(iter, headerSize));
        IRPtr next = loadPointer(iter, loop->linkOffset);
        loop->values[0] = next.id;
        return {next.isNotNull(), 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRPtr entryPayload(IRPtr header)
// Behind the header
{
    return byteAddress(header, headerSize);
}
//---------------------------------------------------------------------------
void insertIntoPreaggregation(CodeGen& codegen, IRPtr preaggregation, IRUInt64 hash, const EntryVisitGenerator& onNew, const EntryMatchGenerator& onMatch)
// The cache in use and its mask are read from the preaggregation; an empty slot holds a header whose hash cannot select it
{
    IRPtr slots = loadPointer(preaggregation, offsetof(Preaggregation, cacheSlots));
    IRPtr cached(&codegen, slots.elementAtValue(hash & loadWord(preaggregation, offsetof(Preaggregation, cacheMask)), pointerType()).load(pointerType()));
    uint32_t newEntry = codegen.createBlock("then");
    uint32_t match = codegen.createBlock("else");
    uint32_t done = codegen.createBlock("cont");
    codegen.conditionalBranch(loadWord(cached, headerHash) != hash, newEntry, match);
    codegen.setInsertBlock(newEntry);
    onNew(IRPtr(&codegen, emitRuntimeCall(codegen, Preaggregation::Descriptors::addEntry, {preaggregation.id, hash.id}).id));
    codegen.branch(done);
    codegen.setInsertBlock(match);
    onMatch(byteAddress(cached, headerSize), newEntry);
    codegen.branch(done);
    codegen.setInsertBlock(done);
}
//---------------------------------------------------------------------------
void mergeFragmentChunks(CodeGen& codegen, IRPtr morsel, uint64_t stride, bool insert, const EntryMergeGenerator& merge, bool trackInserted, const EntryVisitGenerator* linked)
// The morsel holds the fragment's address
{
    ChunkWalk walk{&codegen, loadPointer(morsel, 0), stride, &merge, nullptr, insert, trackInserted, linked, nullptr, nullptr, nullptr, IRPtr(), IRPtr(), IRUInt64()};
    emitChunkWalk(walk);
}
//---------------------------------------------------------------------------
void scanFragmentChunks(CodeGen& codegen, IRPtr morsel, uint64_t stride, const EntryVisitGenerator& visit)
// Without directory
{
    ChunkWalk walk{&codegen, loadPointer(morsel, 0), stride, nullptr, &visit, false, false, nullptr, nullptr, nullptr, nullptr, IRPtr(), IRPtr(), IRUInt64()};
    emitChunkWalk(walk);
}
//---------------------------------------------------------------------------
void scanAggregationTargetMorsel(CodeGen& codegen, IRPtr morsel, const EntryVisitGenerator& visit)
// "Slots" over the morsel's directory slots, "Chain" over each chain in order
{
    IRPtr from = loadPointer(morsel, targetMorselBegin);
    IRPtr to = loadPointer(morsel, targetMorselEnd);
    CodeGen::CarriedValue carried[] = {{from.id, "slot"}};
    uint32_t values[1] = {from.id}, phis[1];
    struct SlotLoop {
        CodeGen* codegen;
        const EntryVisitGenerator* visit;
        uint32_t* values;
        IRPtr to;
    } loop{&codegen, &visit, values, to};
    codegen.loopWithValues("Slots", from != to, 1, carried, values, phis, [loop = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *loop->codegen;
        IRPtr slot(&codegen, loop->values[0]);
        emitListLoop(codegen, IRPtr(&codegen, slot.load(pointerType())), headerNext, *loop->visit);
        IRPtr next = slot.elementAt(1, pointerType());
        loop->values[0] = next.id;
        return {next != loop->to, 0};
    });
}
//---------------------------------------------------------------------------
void iterateInsertedEntries(CodeGen& codegen, IRPtr first, uint64_t stride, const EntryVisitGenerator& visit)
// Linked through the last word of the stride
{
    emitListLoop(codegen, IRPtr(&codegen, first.load(pointerType())), static_cast<int64_t>(stride) - 8, visit);
}
//---------------------------------------------------------------------------
IRPtr lookupAggregationTarget(CodeGen& codegen, IRPtr target, IRUInt64 hash, uint32_t notFound, const EntryMatchGenerator& compare)
// The key comparison alone decides; the stored hash is not compared
{
    IRPtr fragment = target.elementAtValue((hash & 511ull) * uint64_t(sizeof(Fragment)), IRType(IRTypeKind::Int8));
    IRPtr directory = loadPointer(fragment, fragmentDirectory);
    codegen.branchIf(directory.isNull(), notFound);
    IRPtr head(&codegen, directory.elementAtValue(hash >> loadWord(fragment, fragmentShift), pointerType()).load(pointerType()));
    uint32_t found = codegen.createBlock("found");
    CodeGen::CarriedValue carried[] = {{head.id, "iter"}};
    uint32_t values[1] = {head.id}, phis[1];
    struct ChainSearch {
        CodeGen* codegen;
        const EntryMatchGenerator* compare;
        uint32_t* values;
        uint32_t found;
        IRPtr payload;
    } search{&codegen, &compare, values, found, IRPtr()};
    codegen.loopWithValues("Chain", head.isNotNull(), 1, carried, values, phis, [search = &search](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *search->codegen;
        IRPtr iter(&codegen, search->values[0]);
        search->payload = byteAddress(iter, headerSize);
        uint32_t notEqual = codegen.createBlock("notEqual");
        (*search->compare)(search->payload, notEqual);
        codegen.branch(search->found);
        codegen.setInsertBlock(notEqual);
        IRPtr next = loadPointer(iter, headerNext);
        search->values[0] = next.id;
        return {next.isNotNull(), 0};
    });
    codegen.branch(notFound);
    codegen.setInsertBlock(found);
    return search.payload;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
