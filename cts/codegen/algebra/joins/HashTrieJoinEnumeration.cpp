/*
 * Generates the code that enumerates a multi-way join's results for one morsel of root slots. Each
 * level stands for one equivalence class: its first iterator supplies a hash, the class's other
 * iterators must hold the same hash, and then the iterators of that class go down together. Below
 * the last level the cross product of the outputs' tuple chains is walked, with real key
 * comparison and residuals before the consumer. The methods recurse while generating, so loops
 * nest in the emitted code; they communicate at run time through the position stored in each
 * iterator's top stack entry, and down and up calls must stay paired.
 */
#include "cts/codegen/algebra/joins/HashTrieJoinEnumeration.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/MultiWayJoin.hpp"
#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/joins/MultiwayJoinTranslator.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CarriedLoop.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/ConditionalValue.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "rts/operator/HashTrieJoinOperator.hpp"
#include "rts/operator/LinearProbingHashTrie.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "tsl/hopscotch_map.h"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Members of the IR declarations that the generated code reads and writes
namespace member {
/// LinearProbingHashTrie::Iterator
constexpr int32_t iteratorLevel = 2;
// Added to the iterator's level to get the level number handed to the hash function.
constexpr int32_t iteratorHashLevelOffset = 3;
// Pointer to the stack entry the iterator currently stands on; container, position and end are
// read through it.
constexpr int32_t iteratorTop = 4;
/// LinearProbingHashTrie::Iterator::StackEntry
constexpr int32_t entryType = 0;
// At a table entry this is the hash table; at a tuple entry it is the head of the tuple chain,
// from which enumerateChains restarts.
constexpr int32_t container = 2;
// At a table entry the current slot, at a tuple entry the current tuple. It is the one cursor that
// the loops below move.
constexpr int32_t position = 3;
// The slot behind the last one; it serves as a bound for comparison, and its hash must not be
// read.
constexpr int32_t end = 4;
/// LinearProbingHashTrie::HashTable
constexpr int32_t shift = 0;
/// LinearProbingHashTrie::Entry
constexpr int32_t hash = 0;
/// LinearProbingHashTrie::Tuple
constexpr int32_t next = 0;
/// LinearProbingHashTrie::ScanMorsel
constexpr int32_t from = 0;
// Exclusive bound of the slots; a morsel with from equal to to is skipped entirely.
constexpr int32_t to = 1;
}
//---------------------------------------------------------------------------
/// A byte pointer
const IRType& enumerationPointer()
// A static
{
    // Built once on first use and shared by later calls, so returning a reference is valid.
    static const IRType type(IRTypeKind::Int8, 1);
    return type;
}
//---------------------------------------------------------------------------
/// The value of whenTable or whenTuple by the entry type of a stack entry,
/// as conditionalValue; each returns a value id of one type
template <typename WhenTable, typename WhenTuple>
uint32_t byEntryType(CodeGen& codegen, IRPtr top, WhenTable&& whenTable, WhenTuple&& whenTuple)
// The type byte against the table kind
{
    // The type is tested at run time because one iterator may stand on a table for one binding and
    // on a single tuple for another; both variants are therefore emitted.
    IRUInt8 type(&codegen, top.loadMember(member::entryType, irTypeOfLinearProbingHashTrieIteratorStackEntry()));
    return conditionalValue(codegen, type == uint8_t(LinearProbingHashTrie::Iterator::tableKind), whenTable, whenTuple);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
HashTrieJoinEnumeration::HashTrieJoinEnumeration(MultiwayJoinTranslator& translator, ConsumerContext& consumer)
    : translator(&translator), consumer(&consumer), codegen(translator.context->codegen)
// Bounds are fetched by produceMorsel
{
}
//---------------------------------------------------------------------------
void HashTrieJoinEnumeration::produceMorsel(IRPtr morsel)
// Iterators and join operator back at the root, the level bounds, then level 0
{
    // Iterators keep their stack between morsels, so each output's iterator is reset before the
    // first slot is looked at.
    for (uint32_t k = 0; k < translator->outputCount; ++k) emitRuntimeCall(*codegen, LinearProbingHashTrie::Iterator::Descriptors::reset, {translator->iterator(k).id});
    IRPtr joinOperator = translator->joinOperator();
    emitRuntimeCall(*codegen, HashTrieJoinOperator::Descriptors::reset, {joinOperator.id});
    auto classCount = static_cast<uint32_t>(translator->classes.size());
    // The bounds are fetched once, ahead of all loops, so their values are usable at any nesting
    // depth. They are appended in class order, which makes the index into begins and ends the
    // level number; a level's list is the half-open range from begins to ends.
    for (uint32_t c = 0; c < classCount; ++c) {
        ends.emplace_back(codegen, emitRuntimeCall(*codegen, HashTrieJoinOperator::Descriptors::getEnd, {joinOperator.id, IRUInt32(*codegen, c).id}).id);
        begins.emplace_back(codegen, emitRuntimeCall(*codegen, HashTrieJoinOperator::Descriptors::getBegin, {joinOperator.id, IRUInt32(*codegen, c).id}).id);
    }
    enterLevel(0, [this, morsel]() { scanMorsel(morsel); });
}
//---------------------------------------------------------------------------
template <typename Body>
void HashTrieJoinEnumeration::enterLevel(uint32_t level, Body&& body)
// Level 0 is never sorted
{
    // This call may reorder the iterators in the level's list. The bounds stay the same, but the
    // pointers between them must be loaded after it, as driveLevel does.
    if (level > 0) emitRuntimeCall(*codegen, HashTrieJoinOperator::Descriptors::next, {translator->joinOperator().id});
    body();
    // Undoes the step of next once the level's loops are done, so the enclosing level finds the
    // join operator as it left it.
    if (level > 0) emitRuntimeCall(*codegen, HashTrieJoinOperator::Descriptors::previous, {translator->joinOperator().id});
}
//---------------------------------------------------------------------------
void HashTrieJoinEnumeration::scanMorsel(IRPtr morsel)
// Loop "slots" over the morsel's root slots; an occupied one becomes the
// first iterator's position
{
    const IRType& morselType = irTypeOfLinearProbingHashTrieScanMorsel();
    // Loading the first iterator once outside the loop is enough, because the order of level 0
    // does not change.
    IRPtr first(codegen, begins[0].load(enumerationPointer()));
    IRPtr from(codegen, morsel.loadMember(member::from, morselType));
    IRPtr to(codegen, morsel.loadMember(member::to, morselType));
    loopCarrying(*codegen, "slots", from != to, {{from.id, "slot"}}, 0, [this, first, to](std::vector<uint32_t>& values) {
        const IRType& entryType = irTypeOfLinearProbingHashTrieEntry();
        IRPtr slot(codegen, values[0]);
        IRUInt64 hash(codegen, slot.loadMember(member::hash, entryType));
        // The callback captures one pointer to this struct on the stack, so it has to run before
        // ifThen returns. The same pattern is used for the other callback states below.
        struct Occupied {
            HashTrieJoinEnumeration* self;
            IRPtr first;
            IRPtr slot;
            IRUInt64 hash;
        } occupied{this, first, slot, hash};
        // A stored hash of 0 marks an empty slot, which has no subtree to visit.
        codegen->ifThen(hash != uint64_t(0), [state = &occupied]() {
            IRPtr top(state->self->codegen, state->first.loadMember(member::iteratorTop, irTypeOfLinearProbingHashTrieIterator()));
            // The position has to be stored before the other iterators are checked: a match goes
            // straight on to the down calls, and those receive nothing but the iterator.
            top.storeMember(member::position, irTypeOfLinearProbingHashTrieIteratorStackEntry(), state->slot);
            state->self->checkOtherIterators(0, state->hash);
        });
        // The slot is advanced after the body, and the comparison with the end decides on another
        // round; the entry test has already covered the empty morsel.
        IRPtr next = slot.elementAt(1, entryType);
        values[0] = next.id;
        return next != to;
    });
}
//---------------------------------------------------------------------------
IRUInt64 HashTrieJoinEnumeration::currentHash(IRPtr iterator)
// The slot's stored hash at a table, else the helper's hash of the tuple
{
    const IRType& iteratorType = irTypeOfLinearProbingHashTrieIterator();
    const IRType& stackType = irTypeOfLinearProbingHashTrieIteratorStackEntry();
    IRPtr top(codegen, iterator.loadMember(member::iteratorTop, iteratorType));
    uint32_t hash = byEntryType(
        *codegen, top,
        [&]() {
            IRPtr slot(codegen, top.loadMember(member::position, stackType));
            return slot.loadMember(member::hash, irTypeOfLinearProbingHashTrieEntry());
        },
        [&]() {
            IRPtr tuple(codegen, top.loadMember(member::position, stackType));
            // A tuple entry has no stored hash for this level, so it is computed from the tuple.
            // The level of the key to hash is the iterator's depth plus its own offset, for
            // example depth 1 and offset 2 give level 3.
            IRUInt32 level = IRUInt32(codegen, iterator.loadMember(member::iteratorLevel, iteratorType)) + IRUInt32(codegen, iterator.loadMember(member::iteratorHashLevelOffset, iteratorType));
            uint32_t arguments[] = {IRPtr(*codegen).id, tuple.id, level.id};
            IRUInt64 computed(codegen, codegen->getProgram().createCall(translator->hashFunction, arguments, 3));
            // Setting the lowest bit keeps the hash apart from the 0 of empty slots and gives it
            // the form of the key that checkOtherIterators passes on. Since 6 and 7 both become 7,
            // equal hashes do not prove equal keys; emitOutput compares the keys themselves.
            return (computed | uint64_t(1)).id;
        });
    return IRUInt64(codegen, hash);
}
//---------------------------------------------------------------------------
void HashTrieJoinEnumeration::checkOtherIterators(uint32_t level, IRUInt64 hash)
// Loop "iterators" over the level's list behind its first iterator, up to
// the first one that lacks the hash
{
    // With a single iterator in the class there is nothing to compare, so the constant stays and
    // the descent is unconditional.
    IRBool success(*codegen, true);
    auto memberCount = translator->classes[level].size();
    if (memberCount > 1) {
        // The list is walked from its second element because the first iterator supplied the hash.
        IRPtr second = begins[level].elementAt(1, enumerationPointer());
        IRPtr end = ends[level];
        auto after = loopCarrying(*codegen, "iterators", second != end, {{second.id, "iterator"}, {IRBool(*codegen, true).id, "success"}}, 2, [this, hash, end](std::vector<uint32_t>& values) {
            IRPtr current(codegen, values[0]);
            IRPtr iterator(codegen, current.load(enumerationPointer()));
            // Setting the lowest bit again is harmless for a hash that already has it. On success
            // the probe also leaves the iterator positioned on the match, ready for down.
            IRBool found = probeIterator(iterator, hash | uint64_t(1));
            IRPtr next = current.elementAt(1, enumerationPointer());
            values[0] = next.id;
            values[1] = found.id;
            // The loop ends on the first miss or at the end of the list, so the exit alone does
            // not tell which; the carried success does. With three iterators and a miss in the
            // second, the third is not probed and success is false.
            return found.andIfPresent(next != end);
        });
        success = IRBool(codegen, after[1]);
    }
    struct Descend {
        HashTrieJoinEnumeration* self;
        uint32_t level;
    } descend{this, level};
    codegen->ifThen(success, [state = &descend]() { state->self->descendAndContinue(state->level); });
}
//---------------------------------------------------------------------------
IRBool HashTrieJoinEnumeration::probeIterator(IRPtr iterator, IRUInt64 key)
// At a table: linear probing from the key's home slot up to the key or an
// empty slot; at a tuple: its current hash
{
    const IRType& stackType = irTypeOfLinearProbingHashTrieIteratorStackEntry();
    IRPtr top(codegen, iterator.loadMember(member::iteratorTop, irTypeOfLinearProbingHashTrieIterator()));
    uint32_t found = byEntryType(
        *codegen, top,
        [&]() {
            const IRType& entryType = irTypeOfLinearProbingHashTrieEntry();
            IRPtr table(codegen, top.loadMember(member::container, stackType));
            IRUInt64 shift(codegen, table.loadMember(member::shift, irTypeOfLinearProbingHashTrieHashTable()));
            // The home slot is the key's top bits and the mask is the slot count minus one. A
            // shift of 54 gives 64 - 54 = 10 bits, hence 1024 slots, a mask of 1023 and home slots
            // from 0 to 1023.
            IRUInt64 mask = (IRUInt64(*codegen, uint64_t(1)) << (IRUInt64(*codegen, uint64_t(64)) - shift)) - uint64_t(1);
            // The slots lie directly behind the table's header.
            IRPtr slots = table.elementAt(1, irTypeOfLinearProbingHashTrieHashTable());
            auto hashAt = [&](IRUInt64 index) { return IRUInt64(codegen, slots.elementAtValue(index, entryType).loadMember(member::hash, entryType)); };
            // These are the only two exits of the probing loop, so it ends only if the table
            // contains the key or at least one empty slot.
            auto goesOn = [&](IRUInt64 stored) { return (stored != uint64_t(0)).andIfPresent(stored != key); };
            IRUInt64 home = key >> shift;
            auto after = loopCarrying(*codegen, "buckets", goesOn(hashAt(home)), {{home.id, "slot"}}, 1, [&](std::vector<uint32_t>& values) {
                // Probing wraps around at the end of the table: after slot 1023 of 1024, (1023 +
                // 1) & 1023 is slot 0.
                IRUInt64 next = (IRUInt64(codegen, values[0]) + uint64_t(1)) & mask;
                values[0] = next.id;
                return goesOn(hashAt(next));
            });
            IRUInt64 index(codegen, after[0]);
            // The loop stopped either at the key or at an empty slot, so a nonzero hash here means
            // that the key was found.
            IRBool hit = hashAt(index) != uint64_t(0);
            struct Position {
                IRPtr top;
                IRPtr slot;
            } position{top, slots.elementAtValue(index, entryType)};
            // The position is moved only on a hit; after a miss it keeps its old value, and no
            // descent follows that would read it.
            codegen->ifThen(hit, [state = &position]() { state->top.storeMember(member::position, irTypeOfLinearProbingHashTrieIteratorStackEntry(), state->slot); });
            return hit.id;
        },
        [&]() { return (currentHash(iterator) == key).id; });
    return IRBool(codegen, found);
}
//---------------------------------------------------------------------------
void HashTrieJoinEnumeration::descendAndContinue(uint32_t level)
// Down, the next level or the chains, up
{
    // Emits a loop that calls one runtime function on each iterator of the level. It is entered
    // without a test, so the level's list must have at least one iterator.
    auto walk = [this, level](const RuntimeFunctionDescriptor& function) {
        struct Walk {
            HashTrieJoinEnumeration* self;
            const RuntimeFunctionDescriptor* function;
            IRPtr end;
        } walk{this, &function, ends[level]};
        loopCarrying(*codegen, "iterators", IRBool(*codegen, true), {{begins[level].id, "iterator"}}, 0, [state = &walk](std::vector<uint32_t>& values) {
            CodeGen& codegen = *state->self->codegen;
            IRPtr current(&codegen, values[0]);
            emitRuntimeCall(codegen, *state->function, {current.load(enumerationPointer())});
            IRPtr next = current.elementAt(1, enumerationPointer());
            values[0] = next.id;
            return next != state->end;
        });
    };
    walk(LinearProbingHashTrie::Iterator::Descriptors::down);
    // One level is generated per class; behind the last one the iterators have gone down to tuple
    // chains, and the enumeration starts with output 0.
    if (level + 1 < translator->classes.size())
        enterLevel(level + 1, [this, level]() { driveLevel(level + 1); });
    else
        enumerateChains(0);
    // Brings the same iterators back to this level, where the loop that led here goes on from the
    // position stored before the descent.
    walk(LinearProbingHashTrie::Iterator::Descriptors::up);
}
//---------------------------------------------------------------------------
IRPtr HashTrieJoinEnumeration::skipEmptySlots(IRPtr top, IRPtr bucket, bool includeBucket)
// Loop "buckets"; never reads the slot at the end
{
    const IRType& entryType = irTypeOfLinearProbingHashTrieEntry();
    IRPtr end(codegen, top.loadMember(member::end, irTypeOfLinearProbingHashTrieIteratorStackEntry()));
    // With includeBucket the given slot is itself a candidate and its hash is read, so it must not
    // be the end. Without it the loop is entered unconditionally, which steps past the current
    // slot. For hashes 0, 0, 9 starting at the first slot the result is the third slot; if no
    // occupied slot remains, the result is the end.
    IRBool enter = includeBucket ? IRBool(IRUInt64(codegen, bucket.loadMember(member::hash, entryType)) == uint64_t(0)) : IRBool(*codegen, true);
    auto after = loopCarrying(*codegen, "buckets", enter, {{bucket.id, "bucket"}}, 1, [this, end, &entryType](std::vector<uint32_t>& values) {
        IRPtr next = IRPtr(codegen, values[0]).elementAt(1, entryType);
        values[0] = next.id;
        // The test "not at the end and empty" needs real control flow, because the hash may be
        // loaded only where the slot exists. At the end the phi yields false and the loop stops.
        uint32_t before = codegen->currentBlock();
        uint32_t read = codegen->createBlock("then");
        uint32_t cont = codegen->createBlock("cont");
        codegen->conditionalBranch(next != end, read, cont);
        codegen->setInsertBlock(read);
        IRBool empty = IRUInt64(codegen, next.loadMember(member::hash, entryType)) == uint64_t(0);
        // The phi needs the block that actually branches to "cont", so the current block is taken
        // after the load has been emitted.
        uint32_t readEnd = codegen->currentBlock();
        codegen->branch(cont);
        codegen->setInsertBlock(cont);
        return IRBool(codegen, codegen->phi2(before, IRBool(*codegen, false).id, readEnd, empty.id));
    });
    return IRPtr(codegen, after[0]);
}
//---------------------------------------------------------------------------
void HashTrieJoinEnumeration::driveLevel(uint32_t level)
// The level's first iterator (the one with the fewest candidates after
// next) enumerates its occupied slots, or its single tuple
{
    const IRType& stackType = irTypeOfLinearProbingHashTrieIteratorStackEntry();
    const IRType& iteratorType = irTypeOfLinearProbingHashTrieIterator();
    // Loaded here, after the call of next in enterLevel, since that call may have put another
    // iterator first.
    IRPtr first(codegen, begins[level].load(enumerationPointer()));
    IRPtr top(codegen, first.loadMember(member::iteratorTop, iteratorType));
    // Positions a table iterator on its first occupied slot and tells whether there is one; a
    // table without any skips the loop. A tuple entry enters it for exactly one round.
    IRBool more(codegen, byEntryType(
                             *codegen, top,
                             [&]() {
                                 IRPtr table(codegen, top.loadMember(member::container, stackType));
                                 IRPtr bucket = skipEmptySlots(top, table.elementAt(1, irTypeOfLinearProbingHashTrieHashTable()), true);
                                 top.storeMember(member::position, stackType, bucket);
                                 return (bucket != IRPtr(codegen, top.loadMember(member::end, stackType))).id;
                             },
                             [&]() { return IRBool(*codegen, true).id; }));
    struct Drive {
        HashTrieJoinEnumeration* self;
        IRPtr first;
        uint32_t level;
    } drive{this, first, level};
    loopCarrying(*codegen, "buckets", more, {}, 0, [state = &drive](std::vector<uint32_t>&) {
        HashTrieJoinEnumeration& self = *state->self;
        CodeGen& codegen = *self.codegen;
        const IRType& stackType = irTypeOfLinearProbingHashTrieIteratorStackEntry();
        // The hash is read anew in each round from the stored position, which the previous round
        // has moved on.
        self.checkOtherIterators(state->level, self.currentHash(state->first));
        // The top entry is loaded again from the iterator, because down and up may have run on it
        // during the round.
        IRPtr top(&codegen, state->first.loadMember(member::iteratorTop, irTypeOfLinearProbingHashTrieIterator()));
        return IRBool(&codegen, byEntryType(
                                    codegen, top,
                                    [&]() {
                                        // Passing false leaves the slot that was just handled;
                                        // passing true would find the same occupied slot again and
                                        // not make progress.
                                        IRPtr bucket = self.skipEmptySlots(top, IRPtr(&codegen, top.loadMember(member::position, stackType)), false);
                                        top.storeMember(member::position, stackType, bucket);
                                        return (bucket != IRPtr(&codegen, top.loadMember(member::end, stackType))).id;
                                    },
                                    [&]() { return IRBool(codegen, false).id; }));
    });
}
//---------------------------------------------------------------------------
void HashTrieJoinEnumeration::enumerateChains(uint32_t output)
// Loop "chain" over output k's chain, the next output's chains inside;
// deep joins continue on a large stack
{
    // The recursion goes one step deeper per output while generating, together with the nested
    // loop callbacks. The whole call is repeated on the larger stack, so this invocation must
    // return without emitting anything itself.
    if (isStackLow()) {
        callWithLargeStack([this, output]() { enumerateChains(output); });
        return;
    }
    const IRType& stackType = irTypeOfLinearProbingHashTrieIteratorStackEntry();
    IRPtr iterator = translator->iterator(output);
    IRPtr top(codegen, iterator.loadMember(member::iteratorTop, irTypeOfLinearProbingHashTrieIterator()));
    // Rewinds the chain to its head. This code sits inside the loop of the previous output, so the
    // chain starts afresh for each of that output's tuples: chains of 2 and 3 tuples give 6
    // combinations.
    top.storeMember(member::position, stackType, IRPtr(codegen, top.loadMember(member::container, stackType)));
    struct Chain {
        HashTrieJoinEnumeration* self;
        uint32_t output;
    } chain{this, output};
    // Entered without a test, which requires a chain of at least one tuple.
    loopCarrying(*codegen, "chain", IRBool(*codegen, true), {}, 0, [state = &chain](std::vector<uint32_t>&) {
        HashTrieJoinEnumeration& self = *state->self;
        CodeGen& codegen = *self.codegen;
        // The cross product of the chains can run for hours inside one
        // morsel: every pass over the innermost chain ends with a look at
        // the flags, which bounds the wait by one chain's combinations
        if (state->output + 1 == self.translator->outputCount) {
            self.emitOutput();
        } else {
            self.enumerateChains(state->output + 1);
            // True only in the loop directly around the innermost one. With three outputs the
            // check is emitted in the loop of output 1, after each full pass over output 2's
            // chain; a join with a single output gets no check here.
            if (state->output + 2 == self.translator->outputCount) self.consumer->checkCancellation();
        }
        const IRType& stackType = irTypeOfLinearProbingHashTrieIteratorStackEntry();
        IRPtr iterator = self.translator->iterator(state->output);
        IRPtr top(&codegen, iterator.loadMember(member::iteratorTop, irTypeOfLinearProbingHashTrieIterator()));
        IRPtr current(&codegen, top.loadMember(member::position, stackType));
        IRPtr next(&codegen, current.loadMember(member::next, irTypeOfLinearProbingHashTrieTuple()));
        // The advanced position goes back to memory, where emitOutput reads it. At the end of the
        // chain it is null, which the rewind above replaces before the next pass.
        top.storeMember(member::position, stackType, next);
        return next.isNotNull();
    });
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Binds every IU as itself
class IdentityMapper final : public IUMapper {
    public:
    IU* map(IU* iu) override { return iu; }
};
//---------------------------------------------------------------------------
/// Binds the IUs of an input to the IUs the join produces for them
class AliasMapper final : public IUMapper {
    public:
    /// The produced IU of each source IU
    tsl::hopscotch_map<IU*, IU*> produced;

    // The lookup throws for an IU without an entry, so the IUs passed along with this mapper must
    // all have been entered in produced.
    IU* map(IU* iu) override { return produced.at(iu); }
};
//---------------------------------------------------------------------------
/// The values of the next key group of an output, advancing its cursors
std::pair<std::vector<SQLValue>, std::vector<Collation>> takeKeyGroup(const MultiwayJoinTranslator::InputLayout& layout, const std::vector<SQLValue>& keys, uint32_t& groupCursor)
// The group's key positions
{
    std::pair<std::vector<SQLValue>, std::vector<Collation>> result;
    // Group g covers the key positions from groupStarts[g] up to, but excluding, groupStarts[g +
    // 1], so the vector needs one element more than there are groups. With starts 0, 2, 3 the
    // first group is keys 0 and 1, the second is key 2.
    for (uint32_t p = layout.groupStarts[groupCursor]; p < layout.groupStarts[groupCursor + 1]; ++p) {
        result.first.push_back(keys[p]);
        result.second.push_back(layout.keys[p].collation);
    }
    // The cursor counts the classes this output has taken part in so far; calls must therefore
    // follow the class order in which the layout's groups are arranged.
    ++groupCursor;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void HashTrieJoinEnumeration::emitOutput()
// Every output's tuple loaded, the key groups of each class compared with
// IS NOT DISTINCT FROM under their collations, the IUs bound, the residuals
// checked, then the consumer; "cont" continues the enumeration
{
    const MultiWayJoin& join = translator->join();
    const auto& outputs = join.getOutputs();
    const IRType& stackType = irTypeOfLinearProbingHashTrieIteratorStackEntry();
    std::vector<SQLValueVector> values(translator->outputCount), keys(translator->outputCount);
    for (uint32_t k = 0; k < translator->outputCount; ++k) {
        IRPtr top(codegen, translator->iterator(k).loadMember(member::iteratorTop, irTypeOfLinearProbingHashTrieIterator()));
        IRPtr tuple(codegen, top.loadMember(member::position, stackType));
        const TupleLayout& layout = translator->layouts[outputs[k].input].tuple;
        // The attributes are stored behind the chain header, hence the offset by the size of
        // Tuple.
        layout.loadTuple(values[k], 1, IRBytePtr(codegen, tuple.id, sizeof(LinearProbingHashTrie::Tuple)));
        keys[k] = layout.keyValues(values[k]);
    }
    // Created before the comparisons because each failing check jumps to it; code is placed into
    // it only at the end.
    uint32_t cont = codegen->createBlock("cont");

    std::vector<uint32_t> groupCursors(translator->outputCount, 0);
    // The descent matched hashes only, so the key values still have to be compared. Each further
    // member is compared with the class's first one: for members 0, 2 and 5 the pairs are 2 with 0
    // and 5 with 0, which covers 2 with 5 as well.
    for (const auto& equivalenceClass : translator->classes) {
        uint32_t first = equivalenceClass[0];
        auto firstGroup = takeKeyGroup(translator->layouts[outputs[first].input], keys[first], groupCursors[first]);
        for (size_t m = 1; m < equivalenceClass.size(); ++m) {
            uint32_t other = equivalenceClass[m];
            auto otherGroup = takeKeyGroup(translator->layouts[outputs[other].input], keys[other], groupCursors[other]);
            combineConditions(otherGroup.first.data(), firstGroup.first.data(), firstGroup.second.data(), static_cast<uint32_t>(firstGroup.first.size()), cont);
        }
    }

    // The bindings of this combination go into a context of their own, built from the consumer's.
    ConsumerContext bound(*consumer);
    for (uint32_t k = 0; k < translator->outputCount; ++k) {
        const TupleLayout& layout = translator->layouts[outputs[k].input].tuple;
        if (outputs[k].aliases.empty()) {
            IdentityMapper same;
            // An input without aliases passes on its own IUs, limited to those that are required
            // above the join.
            layout.bindRequiredValues(bound, values[k], computeAvailableIUs(join.getInputs()[outputs[k].input].op.get()).intersection(translator->required), same);
            continue;
        }
        AliasMapper aliases;
        IUSet sources;
        std::vector<std::pair<IU*, IU*>> repeated;
        for (const OutputMapping& alias : outputs[k].aliases) {
            // Aliases that nobody requires are dropped before they can cause a value to be bound.
            if (!translator->required.contains(alias.iu.get())) continue;
            IU* source = static_cast<IURefExpression&>(*alias.originalIU).getIU();
            // A source can be mapped to only one produced IU. If a is output as both x and y, x
            // enters the mapper and the pair of x and y is remembered in repeated.
            if (aliases.produced.emplace(source, alias.iu.get()).second)
                sources.insert(source);
            else
                repeated.emplace_back(aliases.produced[source], alias.iu.get());
        }
        layout.bindRequiredValues(bound, values[k], sources, aliases);
        // Must follow bindRequiredValues, as it reads the binding of the first alias and gives the
        // same value to the further ones.
        for (auto& [first, other] : repeated) bound.bindIU(other, bound.getIU(first));
    }
    std::vector<Expression*> checks;
    // The expressions stay owned by the join; collecting plain pointers allows the checks to be
    // reordered without touching the join's own list.
    for (const ExpressionPtr& residual : join.getResiduals()) checks.push_back(residual.get());
    bound.orderByErrorRisk(checks);
    // A residual that does not hold skips the remaining ones and the consumer for this
    // combination.
    for (Expression* check : checks) codegen->branchIfNot(bound.evaluateCondition(check), cont);
    bound.consume();
    codegen->branch(cont);
    // Passing and failing combinations meet here, and the caller goes on emitting the advance of
    // the innermost chain in this block.
    codegen->setInsertBlock(cont);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
