#include "rts/operator/HashTableInline.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/ChainingHashTable.hpp"
#include "rts/operator/LinearProbingHashTrie.hpp"
#include "rts/operator/RadixPartitionLocal.hpp"
#include "rts/operator/RobinHoodHashTable.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <array>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The members of the chaining table's IR type; member 4 is the padding
/// member over the entry storage
constexpr int32_t chainingSizeMember = 0, chainingDirectoryMember = 1, chainingShiftMember = 2, chainingExtraMember = 3, chainingFilterMember = 5, chainingFilterShiftMember = 6;
/// The members of the robin-hood table's IR type; member 2 is the padding
/// member that stands for the undeclared shift
constexpr int32_t robinHoodElementSizeMember = 0, robinHoodSizeMember = 1, robinHoodExtraMember = 3, robinHoodSlotsMember = 4;
/// The members of the radix partitioner's local side, of its outputs and of its split
constexpr int32_t radixEntrySizeMember = 0, radixOutputMember = 2, radixSplitMember = 4;
constexpr int32_t outputSizeMember = 0, outputWriterMember = 1, outputLimitMember = 2;
constexpr int32_t splitFanOutMember = 1;
/// The members of the hash trie, its slots, tables, iterator and stack entries
constexpr int32_t trieLevelsMember = 0, trieSlotChainMember = 1, trieTableShiftMember = 0;
constexpr int32_t iteratorTrieMember = 0, iteratorLevelMember = 2, iteratorTopMember = 4;
constexpr int32_t stackKindMember = 0, stackContainerMember = 2, stackPositionMember = 3, stackEndMember = 4;
using Trie = ::LinearProbingHashTrie;
static_assert(offsetof(Trie::Iterator, depth) == 32 && offsetof(Trie::Iterator, top) == 40 && offsetof(Trie::Iterator::StackEntry, end) == 24 && offsetof(Trie::Entry, chain) == 8);
static_assert(Trie::nestedFlag == uint64_t(1) << 16 && sizeof(Trie::HashTable) == 8 && sizeof(Trie::Entry) == 16);
/// Byte offsets in a chaining entry
constexpr int32_t chainHashOffset = 0, chainNextOffset = 8;
static_assert(offsetof(ChainingHashTable::Entry, hash) == chainHashOffset && offsetof(ChainingHashTable::Entry, next) == chainNextOffset);
//---------------------------------------------------------------------------
/// A byte pointer's IR type
IRType inlineBytePointer()
// Depth 1 over int8
{
    return IRType(IRTypeKind::Int8, 1);
}
//---------------------------------------------------------------------------
/// The directory word of a hash
IRUInt64 chainingWord(IRPtr table, IRUInt64 hash)
// Its top bits select the word
{
    const IRType& type = irTypeOfChainingHashTable();
    IRPtr directory(table.codegen, table.loadMember(chainingDirectoryMember, type));
    IRUInt64 shift(IRUInt32(table.codegen, table.loadMember(chainingShiftMember, type)));
    return IRUInt64(table.codegen, directory.loadAtValue(hash >> shift, IRType(IRTypeKind::Int64)));
}
//---------------------------------------------------------------------------
/// The tag bits of every value of a hash's low byte, the only bits they depend on
constexpr std::array<uint64_t, 256> chainingTagTable = [] {
    std::array<uint64_t, 256> table{};
    for (uint64_t low = 0; low < table.size(); ++low) table[low] = ChainingHashTable::tagBits(low);
    return table;
}();
constexpr const char chainingTagTableName[] = "chainingTags";
//---------------------------------------------------------------------------
/// Are the tag bits of the hash set in the word?
IRBool chainingTagTest(IRUInt64 word, IRUInt64 hash)
// The tag bits from the table by the low byte: one load where two variable
// shifts would take the shift count register
{
    CodeGen& codegen = *hash.codegen;
    IRPtr table = codegen.globalData(chainingTagTable.data(), sizeof(chainingTagTable), sizeof(chainingTagTableName) - 1, chainingTagTableName);
    IRUInt64 tags(&codegen, table.loadAtValue(hash & 255ull, IRType(IRTypeKind::Int64)));
    return (~word & tags).isNull();
}
//---------------------------------------------------------------------------
/// The Bloom filter bits of the hash in its filter word
IRUInt64 chainingFilterBits(IRUInt64 hash)
// Bits (hash >> 8, 14, 20, 26) & 63 as in ChainingHashTable::filterBits
{
    IRUInt64 one(*hash.codegen, 1ull);
    return (one << ((hash >> 8ull) & 63ull)) | (one << ((hash >> 14ull) & 63ull)) | (one << ((hash >> 20ull) & 63ull)) | (one << ((hash >> 26ull) & 63ull));
}
//---------------------------------------------------------------------------
/// Are the Bloom filter bits of the hash set in its word of the table's
/// filter, which is not null?
IRBool chainingFilterTest(IRPtr table, IRPtr filter, IRUInt64 hash)
// Word hash >> filterShift
{
    IRUInt64 shift(IRUInt32(table.codegen, table.loadMember(chainingFilterShiftMember, irTypeOfChainingHashTable())));
    IRUInt64 word(table.codegen, filter.loadAtValue(hash >> shift, IRType(IRTypeKind::Int64)));
    return (~word & chainingFilterBits(hash)).isNull();
}
//---------------------------------------------------------------------------
/// The state of a chain walk while it is emitted
struct ChainWalk {
    /// The code generator
    CodeGen* codegen;
    /// The carried entry
    uint32_t* values;
    /// The hash searched for
    IRUInt64 hash;
};
//---------------------------------------------------------------------------
/// Emits the loop "HashTable" from first on, leaving with the first entry
/// whose hash equals hash; the result is that entry or null
IRPtr chainingWalk(IRPtr first, IRUInt64 hash)
// The carried value is live after the loop: the exit's entry or the null that ended it
{
    CodeGen& codegen = *first.codegen;
    CodeGen::CarriedValue carried[] = {{first.id, "iter"}};
    uint32_t values[1] = {first.id}, phis[1];
    ChainWalk walk{&codegen, values, hash};
    codegen.loopWithValues("HashTable", first.isNotNull(), 1, carried, values, phis, [walk = &walk](LoopContext& loop) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *walk->codegen;
        IRPtr iter(&codegen, walk->values[0]);
        IRUInt64 stored(&codegen, iter.elementAt(chainHashOffset, IRType(IRTypeKind::Int8)).load(IRType(IRTypeKind::Int64)));
        loop.exitIf(stored == walk->hash, walk->values, 1);
        IRPtr next(&codegen, iter.elementAt(chainNextOffset, IRType(IRTypeKind::Int8)).load(inlineBytePointer()));
        walk->values[0] = next.id;
        return {next.isNotNull(), 1};
    });
    return IRPtr(&codegen, values[0]);
}
//---------------------------------------------------------------------------
/// base, or null when base is null
uint32_t unlessNull(IRPtr base, IRPtr value)
// A select
{
    return base.isNull().select(base.id, value.id);
}
//---------------------------------------------------------------------------
/// The address in a chain word: bits 16 and up, the two low bits cleared
IRPtr trieAddressOf(IRUInt64 word)
// As LinearProbingHashTrie::addressOf
{
    return IRPtr::fromUInt64((word >> 16ull) & ~uint64_t(3));
}
//---------------------------------------------------------------------------
/// The values of a stack entry that down writes
struct StackEntryWrite {
    /// The entry written
    IRPtr entry;
    /// The iterator's new level
    IRUInt32 level;
    /// The trie's last level
    IRUInt32 levels;
    /// The slot or record the current entry stands on
    IRPtr position;
};
//---------------------------------------------------------------------------
/// Writes kind, container, position and end of a stack entry
void writeStackEntry(IRPtr entry, IRUInt8 kind, IRPtr container, IRPtr position, IRPtr end)
// Members 0, 2, 3, 4
{
    const IRType& type = irTypeOfLinearProbingHashTrieIteratorStackEntry();
    entry.storeMember(stackKindMember, type, kind);
    entry.storeMember(stackContainerMember, type, container);
    entry.storeMember(stackPositionMember, type, position);
    entry.storeMember(stackEndMember, type, end);
}
//---------------------------------------------------------------------------
/// The chain kind of a level: the last one holds raw chains
IRUInt8 chainKindOf(const StackEntryWrite& w)
// 2 at the last level, else 1
{
    CodeGen& codegen = *w.entry.codegen;
    return IRUInt8(&codegen, (w.level == w.levels).select(IRUInt8(codegen, Trie::Iterator::lastChainKind).id, IRUInt8(codegen, Trie::Iterator::chainKind).id));
}
//---------------------------------------------------------------------------
/// Descends from a table slot: the slot's chain at the last level, else the
/// nested level that getOrBuildNested returns (a table or a chain)
void descendFromSlot(const StackEntryWrite& w, IRPtr trie)
// The tests become "then"/"else"/"cont" blocks
{
    struct State {
        const StackEntryWrite* w;
        IRPtr trie;
    } state{&w, trie};
    CodeGen& codegen = *w.entry.codegen;
    codegen.ifThenElse(
        w.level == w.levels,
        [s = &state] {
            IRUInt64 chain(s->w->entry.codegen, s->w->position.loadMember(trieSlotChainMember, irTypeOfLinearProbingHashTrieEntry()));
            IRPtr head = trieAddressOf(chain);
            writeStackEntry(s->w->entry, IRUInt8(*s->w->entry.codegen, Trie::Iterator::lastChainKind), head, head, IRPtr(*s->w->entry.codegen));
        },
        [s = &state] {
            CodeGen& codegen = *s->w->entry.codegen;
            uint32_t arguments[3] = {s->trie.id, s->w->position.id, s->w->level.id};
            IRUInt64 word(&codegen, codegen.callRuntime(Trie::Descriptors::getOrBuildNested, arguments, 3));
            IRPtr address = trieAddressOf(word);
            struct Nested {
                const StackEntryWrite* w;
                IRPtr address;
            } nested{s->w, address};
            codegen.ifThenElse(
                (word & Trie::nestedFlag) != 0ull,
                [n = &nested] {
                    CodeGen& codegen = *n->address.codegen;
                    IRUInt64 shift(IRUInt32(IRUInt64(&codegen, n->address.loadMember(trieTableShiftMember, irTypeOfLinearProbingHashTrieHashTable()))));
                    IRUInt64 bytes = IRUInt64(codegen, uint64_t(sizeof(Trie::Entry))) << ((IRUInt64(codegen, 64ull) - shift) & 63ull);
                    IRPtr first = n->address.elementAt(static_cast<int32_t>(sizeof(Trie::HashTable)), IRType(IRTypeKind::Int8));
                    writeStackEntry(n->w->entry, IRUInt8(codegen, Trie::Iterator::tableKind), n->address, first, first.elementAtValue(bytes, IRType(IRTypeKind::Int8)));
                },
                [n = &nested] {
                    CodeGen& codegen = *n->address.codegen;
                    writeStackEntry(n->w->entry, IRUInt8(codegen, Trie::Iterator::chainKind), n->address, n->address, IRPtr(codegen));
                });
        });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t inlineChainingHashTableGetBegin(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// Member hashTable
{
    return IRPtr(&codegen, arguments[0]).loadMember(chainingDirectoryMember, irTypeOfChainingHashTable());
}
//---------------------------------------------------------------------------
uint32_t inlineChainingHashTableGetEnd(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// hashTable + hashTableSize + extraSlots words
{
    IRPtr table(&codegen, arguments[0]);
    const IRType& type = irTypeOfChainingHashTable();
    IRPtr directory(&codegen, table.loadMember(chainingDirectoryMember, type));
    IRUInt64 size(&codegen, table.loadMember(chainingSizeMember, type));
    IRUInt64 extra(IRUInt32(&codegen, table.loadMember(chainingExtraMember, type)));
    return unlessNull(directory, directory.elementAtValue(size + extra, IRType(IRTypeKind::Int64)));
}
//---------------------------------------------------------------------------
uint32_t inlineChainingHashTableGetFilter(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// Member filter
{
    return IRPtr(&codegen, arguments[0]).loadMember(chainingFilterMember, irTypeOfChainingHashTable());
}
//---------------------------------------------------------------------------
uint32_t inlineChainingHashTableCouldContain(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// "filterTest" tests the filter of a table that has one; "filterPassed"
// loads the directory word for the tag test, "filterTested" merges
{
    IRPtr table(&codegen, arguments[0]);
    IRUInt64 hash(&codegen, arguments[1]);
    IRPtr filter(&codegen, table.loadMember(chainingFilterMember, irTypeOfChainingHashTable()));
    IRBool rejected(codegen, false);
    uint32_t test = codegen.createBlock("filterTest");
    uint32_t passed = codegen.createBlock("filterPassed");
    uint32_t cont = codegen.createBlock("filterTested");
    codegen.conditionalBranch(filter.isNotNull(), test, passed);
    codegen.setInsertBlock(test);
    IRBool filtered = chainingFilterTest(table, filter, hash);
    uint32_t tested = codegen.currentBlock();
    codegen.conditionalBranch(filtered, passed, cont);
    codegen.setInsertBlock(passed);
    IRBool tagged = chainingTagTest(chainingWord(table, hash), hash);
    uint32_t tagTested = codegen.currentBlock();
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
    return codegen.phi2(tested, rejected.id, tagTested, tagged.id);
}
//---------------------------------------------------------------------------
uint32_t inlineChainingHashTableCouldContainByFilter(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// One block: without filter the table's first word stands in for the
// filter word and no bit is wanted
{
    IRPtr table(&codegen, arguments[0]);
    IRUInt64 hash(&codegen, arguments[1]);
    const IRType& type = irTypeOfChainingHashTable();
    IRPtr filter(&codegen, table.loadMember(chainingFilterMember, type));
    IRBool none = filter.isNull();
    IRUInt64 shift(IRUInt32(&codegen, table.loadMember(chainingFilterShiftMember, type)));
    IRPtr address(&codegen, none.select(table.id, filter.elementAtValue(hash >> shift, IRType(IRTypeKind::Int64)).id));
    IRUInt64 word(&codegen, address.load(IRType(IRTypeKind::Int64)));
    IRUInt64 wanted(&codegen, none.select(IRUInt64(codegen, 0ull).id, chainingFilterBits(hash).id));
    return (~word & wanted).isNull().id;
}
//---------------------------------------------------------------------------
uint32_t inlineChainingHashTableCouldContainByTags(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// One load and a bit test
{
    IRUInt64 hash(&codegen, arguments[1]);
    return chainingTagTest(chainingWord(IRPtr(&codegen, arguments[0]), hash), hash).id;
}
//---------------------------------------------------------------------------
uint32_t inlineChainingHashTableLookup(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// Null at once when a tag bit is clear; "then" walks the chain, "cont" merges
{
    IRUInt64 hash(&codegen, arguments[1]);
    IRUInt64 word = chainingWord(IRPtr(&codegen, arguments[0]), hash);
    IRBool tagged = chainingTagTest(word, hash);
    IRPtr null(codegen);
    switch (tagged.constantValue()) {
        case 1: return chainingWalk(IRPtr::fromUInt64(word >> 16ull), hash).id;
        case 2: return null.id;
        default: break;
    }
    uint32_t entry = codegen.currentBlock();
    uint32_t thenBlock = codegen.createBlock("then");
    uint32_t cont = codegen.createBlock("cont");
    codegen.conditionalBranch(tagged, thenBlock, cont);
    codegen.setInsertBlock(thenBlock);
    IRPtr found = chainingWalk(IRPtr::fromUInt64(word >> 16ull), hash);
    uint32_t walked = codegen.currentBlock();
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
    return codegen.phi2(entry, null.id, walked, found.id);
}
//---------------------------------------------------------------------------
uint32_t inlineChainingHashTableLookupNext(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// The walk from the entry's successor for the entry's hash
{
    IRPtr entry(&codegen, arguments[0]);
    IRUInt64 hash(&codegen, entry.elementAt(chainHashOffset, IRType(IRTypeKind::Int8)).load(IRType(IRTypeKind::Int64)));
    IRPtr next(&codegen, entry.elementAt(chainNextOffset, IRType(IRTypeKind::Int8)).load(inlineBytePointer()));
    return chainingWalk(next, hash).id;
}
//---------------------------------------------------------------------------
uint32_t inlineRobinHoodHashTableGetBegin(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// Member hashTable
{
    return IRPtr(&codegen, arguments[0]).loadMember(robinHoodSlotsMember, irTypeOfRobinHoodHashTable());
}
//---------------------------------------------------------------------------
uint32_t inlineRobinHoodHashTableGetEnd(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// hashTable + (hashTableSize + extraSlots) x elementSize bytes
{
    IRPtr table(&codegen, arguments[0]);
    const IRType& type = irTypeOfRobinHoodHashTable();
    IRPtr slots(&codegen, table.loadMember(robinHoodSlotsMember, type));
    IRUInt64 size(&codegen, table.loadMember(robinHoodSizeMember, type));
    IRUInt64 extra(IRUInt32(&codegen, table.loadMember(robinHoodExtraMember, type)));
    IRUInt64 elementSize(&codegen, table.loadMember(robinHoodElementSizeMember, type));
    return unlessNull(slots, slots.elementAtValue((size + extra) * elementSize, IRType(IRTypeKind::Int8)));
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
uint32_t inlineRadixPartitionLocalAddEntry(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// The partition by hash & (fanOut - 1); "then"/"cont" around the call of allocForAdd
{
    IRPtr local(&codegen, arguments[0]);
    IRUInt64 hash(&codegen, arguments[1]);
    const IRType& localType = irTypeOfRadixPartitionLocal();
    const IRType& outputType = irTypeOfRadixPartitionLocalOutput();
    IRPtr split = local.memberAt(radixSplitMember, localType);
    IRUInt32 fanOut(&codegen, split.loadMember(splitFanOutMember, irTypeOfRadixPartitionLocalSplitInfo()));
    IRUInt64 partition = hash & IRUInt64(fanOut - 1u);
    IRPtr outputs(&codegen, local.loadMember(radixOutputMember, localType));
    IRPtr output = outputs.elementAtValue(partition, outputType);
    IRPtr writer(&codegen, output.loadMember(outputWriterMember, outputType));
    IRPtr limit(&codegen, output.loadMember(outputLimitMember, outputType));
    struct State {
        IRPtr local;
        IRPtr output;
    } state{local, output};
    codegen.ifThen(writer == limit, [s = &state] {
        uint32_t callArguments[2] = {s->local.id, s->output.id};
        s->local.codegen->callRuntime(RadixPartitionLocal::Descriptors::allocForAdd, callArguments, 2);
    });
    IRUInt64 size(&codegen, output.loadMember(outputSizeMember, outputType));
    output.storeMember(outputSizeMember, outputType, size + 1ull);
    IRPtr entry(&codegen, output.loadMember(outputWriterMember, outputType));
    IRUInt64 entrySize(&codegen, local.loadMember(radixEntrySizeMember, localType));
    output.storeMember(outputWriterMember, outputType, entry.elementAtValue(entrySize, IRType(IRTypeKind::Int8)));
    entry.storeMember(0, irTypeOfRadixPartitionLocalEntryHeader(), hash);
    return entry.elementAt(static_cast<int32_t>(sizeof(RadixPartitionLocal::EntryHeader)), IRType(IRTypeKind::Int8)).id;
}
//---------------------------------------------------------------------------
uint32_t inlineLinearProbingHashTrieIteratorUp(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// level - 1, top one StackEntry back
{
    IRPtr iterator(&codegen, arguments[0]);
    const IRType& type = irTypeOfLinearProbingHashTrieIterator();
    IRUInt32 level(&codegen, iterator.loadMember(iteratorLevelMember, type));
    iterator.storeMember(iteratorLevelMember, type, level - 1u);
    IRPtr top(&codegen, iterator.loadMember(iteratorTopMember, type));
    iterator.storeMember(iteratorTopMember, type, top.elementAt(-1, irTypeOfLinearProbingHashTrieIteratorStackEntry()));
    return 0;
}
//---------------------------------------------------------------------------
uint32_t inlineLinearProbingHashTrieIteratorDown(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// A chain continues as a chain; a table slot descends by its chain word
{
    IRPtr iterator(&codegen, arguments[0]);
    const IRType& type = irTypeOfLinearProbingHashTrieIterator();
    const IRType& entryType = irTypeOfLinearProbingHashTrieIteratorStackEntry();
    IRPtr trie(&codegen, iterator.loadMember(iteratorTrieMember, type));
    IRUInt32 level = IRUInt32(&codegen, iterator.loadMember(iteratorLevelMember, type)) + 1u;
    iterator.storeMember(iteratorLevelMember, type, level);
    IRPtr top(&codegen, iterator.loadMember(iteratorTopMember, type));
    IRPtr next = top.elementAt(1, entryType);
    IRUInt8 kind(&codegen, top.loadMember(stackKindMember, entryType));
    IRUInt32 levels(&codegen, trie.loadMember(trieLevelsMember, irTypeOfLinearProbingHashTrie()));
    StackEntryWrite w{next, level, levels, IRPtr(&codegen, top.loadMember(stackPositionMember, entryType))};
    struct State {
        const StackEntryWrite* w;
        IRPtr trie;
    } state{&w, trie};
    codegen.ifThenElse(
        kind != Trie::Iterator::tableKind,
        [s = &state] { writeStackEntry(s->w->entry, chainKindOf(*s->w), s->w->position, s->w->position, IRPtr(*s->w->entry.codegen)); },
        [s = &state] { descendFromSlot(*s->w, s->trie); });
    iterator.storeMember(iteratorTopMember, type, next);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
