#include "rts/operator/HashTableInline.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/ChainingHashTable.hpp"
#include "rts/operator/RobinHoodHashTable.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The members of the chaining table's IR type
constexpr int32_t chainingSizeMember = 0, chainingDirectoryMember = 1, chainingShiftMember = 2, chainingExtraMember = 3;
/// The members of the robin-hood table's IR type; member 2 is the padding
/// member that stands for the undeclared shift
constexpr int32_t robinHoodElementSizeMember = 0, robinHoodSizeMember = 1, robinHoodExtraMember = 3, robinHoodSlotsMember = 4;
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
/// Is the tag bit of the hash set in the word?
IRBool chainingTagTest(IRUInt64 word, IRUInt64 hash)
// Bit hash & 15
{
    CodeGen& codegen = *word.codegen;
    IRUInt64 bit = IRUInt64(codegen, 1ull) << (hash & 15ull);
    return (word & bit) != IRUInt64(codegen, 0ull);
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
}
//---------------------------------------------------------------------------
uint32_t inlineChainingGetBegin(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// Member hashTable
{
    return IRPtr(&codegen, arguments[0]).loadMember(chainingDirectoryMember, irTypeOfChainingHashTable());
}
//---------------------------------------------------------------------------
uint32_t inlineChainingGetEnd(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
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
uint32_t inlineChainingCouldContain(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// One load and a bit test
{
    IRUInt64 hash(&codegen, arguments[1]);
    return chainingTagTest(chainingWord(IRPtr(&codegen, arguments[0]), hash), hash).id;
}
//---------------------------------------------------------------------------
uint32_t inlineChainingLookup(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// Null at once when the tag bit is clear; "then" walks the chain, "cont" merges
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
uint32_t inlineChainingLookupNext(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// The walk from the entry's successor for the entry's hash
{
    IRPtr entry(&codegen, arguments[0]);
    IRUInt64 hash(&codegen, entry.elementAt(chainHashOffset, IRType(IRTypeKind::Int8)).load(IRType(IRTypeKind::Int64)));
    IRPtr next(&codegen, entry.elementAt(chainNextOffset, IRType(IRTypeKind::Int8)).load(inlineBytePointer()));
    return chainingWalk(next, hash).id;
}
//---------------------------------------------------------------------------
uint32_t inlineRobinHoodGetBegin(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// Member hashTable
{
    return IRPtr(&codegen, arguments[0]).loadMember(robinHoodSlotsMember, irTypeOfRobinHoodHashTable());
}
//---------------------------------------------------------------------------
uint32_t inlineRobinHoodGetEnd(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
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
}
//---------------------------------------------------------------------------
