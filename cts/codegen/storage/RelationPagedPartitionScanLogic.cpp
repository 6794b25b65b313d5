/*
 * Generates the code that scans a paged relation, using one of two run-time readers chosen by
 * vectorized(): a plain one that delivers ranges of slots and a vectorized one that delivers lists
 * of matching slots. Global state, job and local state are each initialised and destroyed by
 * emitted run-time calls. Reading a partition has a fixed order: setupMorsel with a range of local
 * tuple ids, next until it delivers nothing (once for a single tuple), finishMorsel. Between those
 * calls the generated code reads slot numbers straight from the reader's state by byte offset and
 * lets a PagedTupleAccessor find the columns. The mode is settled while generating, so state size,
 * run-time calls and member offsets must all follow the same vectorized() answer.
 */
#include "cts/codegen/storage/RelationPagedPartitionScanLogic.hpp"
#include "cts/codegen/storage/PagedTupleAccessor.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/RelationPaged.hpp"
#include "rts/storage/RelationPagedPartitionReader.hpp"
#include "rts/storage/RelationPagedPartitionScanJob.hpp"
#include <cstddef>
#include <vector>
//---------------------------------------------------------------------------
// The reader states hold page guards, so their members' offsets are taken
// from the classes
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationPagedPartitionScanLogicSource[] = "cts/codegen/storage/RelationPagedPartitionScanLogic";
using PagedPlainReader = RelationPagedPartition::ReaderLocalState;
using PagedVectorizedReader = RelationPagedPartition::VectorizedReaderLocalState;
//---------------------------------------------------------------------------
/// The descriptor of RelationPaged::attachReader
const RuntimeFunctionDescriptor& pagedAttachReaderDescriptor()
// Built on first use
{
    // A function-local static is initialised once, even with concurrent first calls, and lives
    // until program exit, so the returned reference stays valid for the generators using it.
    static const RuntimeFunctionDescriptor descriptor = RuntimeFunctionDescriptor::describe("attachReader", &RelationPaged::attachReader, 0);
    return descriptor;
}
//---------------------------------------------------------------------------
/// The descriptor of RelationPaged::detachReader
const RuntimeFunctionDescriptor& pagedDetachReaderDescriptor()
// Built on first use
{
    static const RuntimeFunctionDescriptor descriptor = RuntimeFunctionDescriptor::describe("detachReader", &RelationPaged::detachReader, 0);
    return descriptor;
}
//---------------------------------------------------------------------------
/// Loads a u32 member at a byte offset of a reader state
IRUInt32 loadReaderWord(IRPtr state, uint64_t offset)
// Through a byte pointer
{
    // The Int8 element type makes elementAt count in bytes, so a value from offsetof can be passed
    // unscaled; only the load itself is 32 bits wide. The load is emitted at the current insert
    // position, so it sees what the reader stored by that point and has to be emitted again after
    // a further next.
    return IRUInt32(state.codegen, state.elementAt(static_cast<int32_t>(offset), IRType(IRTypeKind::Int8)).load(IRType(IRTypeKind::Int32)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedPartitionScanLogic::RelationPagedPartitionScanLogic(RelationPagedPartitionLogic& logic, ScanColumns& columns)
    : PartitionedScanLogic(logic, columns), pagedLogic(&logic)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionScanLogic::globalStateSize() const
// The attached reader
{
    // Does not depend on the mode, unlike localStateSize: both readers share this global state
    // type.
    return sizeof(RelationPagedPartition::ReaderGlobalState);
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionScanLogic::localStateSize() const
// The mode's reader state with its buffer for one rebuilt tuple
{
    // Depends on the tuple layout as well as the mode, because the buffer must hold a rebuilt
    // tuple of this relation. getPlan dereferences the layout, so the logic has to be prepared
    // first.
    return static_cast<uint32_t>(readerStateSize(pagedLogic->getPlan(), vectorized()));
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount)
// One run-time call with the six values in order
{
    // The argument list is positional and has to match the parameters of init. In vectorized mode
    // this call must run before any initializeLocalState, which hands the global state to the
    // reader's init.
    RelationScanLogic::emitRuntimeCall(*globalState.codegen, RelationPagedPartition::ReaderGlobalState::Descriptors::init, {globalState.id, requiredColumns.id, requiredColumnCount.id, restrictionInfo.id, restrictionValues.id, restrictionCount.id});
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    RelationScanLogic::emitRuntimeCall(*globalState.codegen, RelationPagedPartition::ReaderGlobalState::Descriptors::destroy, {globalState.id});
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::initializeLocalState(IRPtr globalState, IRPtr localState, bool sampleScan)
// The vectorized reader takes the global state's restrictions
{
    CodeGen& codegen = *localState.codegen;
    // sampleScan is known while generating, so it becomes a constant in the emitted code. The
    // branch on vectorized() below likewise leaves just one of the two calls in the generated
    // code.
    IRBool flag(codegen, sampleScan);
    if (vectorized())
        RelationScanLogic::emitRuntimeCall(codegen, PagedVectorizedReader::Descriptors::init, {localState.id, globalState.id, flag.id});
    else
        RelationScanLogic::emitRuntimeCall(codegen, PagedPlainReader::Descriptors::init, {localState.id, flag.id});
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::destroyLocalState(IRPtr /*globalState*/, IRPtr localState)
// By the mode
{
    // Has to pick the same reader type as initializeLocalState, since the two classes have
    // different layouts and destroy interprets the memory as its own class.
    RelationScanLogic::emitRuntimeCall(*localState.codegen, vectorized() ? PagedVectorizedReader::Descriptors::destroy : PagedPlainReader::Descriptors::destroy, {localState.id});
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::preemptLocalState(IRPtr /*globalState*/, IRPtr localState)
// A consumer that needs no more tuples jumps out of the morsel before its
// finishMorsel. The worker must not take that shared latch into other work:
// an exclusive locker waiting for it refuses every new reader, and a reader
// among that work would wait for ever.
{
    // The same call that ends a morsel on the normal path in scanPartitionMorsel, here for the
    // path that leaves the loops early.
    RelationScanLogic::emitRuntimeCall(*localState.codegen, vectorized() ? PagedVectorizedReader::Descriptors::finishMorsel : PagedPlainReader::Descriptors::finishMorsel, {localState.id});
}
//---------------------------------------------------------------------------
RelationScanLogic::ReaderAttachment RelationPagedPartitionScanLogic::readerAttachment() const
// The format's reader functions
{
    return {pagedAttachReaderDescriptor(), pagedDetachReaderDescriptor()};
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::setupJob(IRPtr job, IRPtr globalState, IRValue /*attached*/)
// Over the partitions of the attached relation
{
    // Gets its input from the global state alone; the attached value is not passed on, so the
    // global state must be set up before the job.
    RelationScanLogic::emitRuntimeCall(*job.codegen, RelationPagedPartition::ScanJob::Descriptors::init, {job.id, globalState.id});
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::destroyJob(IRPtr job, IRPtr /*globalState*/)
// One run-time call
{
    RelationScanLogic::emitRuntimeCall(*job.codegen, RelationPagedPartition::ScanJob::Descriptors::destroy, {job.id});
}
//---------------------------------------------------------------------------
bool RelationPagedPartitionScanLogic::consumerChecksRestrictions() const
// The plain reader does not evaluate them
{
    // The exact opposite of supportsRestrictions, so in either mode one side evaluates the
    // restrictions. If both returned false, the filters would be lost; if both returned true, they
    // would be evaluated twice.
    return !vectorized();
}
//---------------------------------------------------------------------------
bool RelationPagedPartitionScanLogic::supportsRestrictions() const
// Only the vectorized reader evaluates them
{
    return vectorized();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::produceTupleInPartition(IRPtr partition, IRPtr /*globalState*/, TupleCallback& callback, IRPtr localState, IRUInt64 localTupleId)
// The morsel of the one tuple; the consumer runs only when the reader
// delivered it (an invisible tuple leaves no page held to read)
{
    CodeGen& codegen = *localState.codegen;
    struct SingleTuple {
        const PagedTupleLayout& plan;
        const std::vector<uint32_t>& columns;
        TupleCallback& callback;
        IRPtr localState;
        /// Reads the tuple in a slot and hands it to the consumer
        void consume(IRUInt32 slot) {
            // Built inside consume, so its loads land in the conditional block and run only for a
            // delivered tuple. The 32-bit slot is widened because this constructor takes a 64-bit
            // one.
            PagedTupleAccessor accessor(plan, localState, columns, IRUInt64(slot));
            callback.consume(accessor.tupleIdOf(), accessor);
        }
    } step{pagedLogic->getPlan(), columns.requiredColumns, callback, localState};
    // The range excludes its end: local tuple id 41 gives begin 41 and end 42, a morsel of one
    // tuple.
    IRUInt64 end = localTupleId + uint64_t(1);
    if (!vectorized()) {
        RelationScanLogic::emitRuntimeCall(codegen, PagedPlainReader::Descriptors::setupMorsel, {localState.id, partition.id, localTupleId.id, end.id});
        IRBool delivered(&codegen, codegen.callRuntime(PagedPlainReader::Descriptors::next, &localState.id, 1));
        // After a successful next, scanStartOffset is the first slot of the delivered range, which
        // for this morsel is the wanted tuple's slot. The lambda holds a pointer to a local of
        // this frame, so the body has to be generated before this method returns.
        codegen.ifThen(delivered, [step = &step]() { step->consume(loadReaderWord(step->localState, offsetof(PagedPlainReader, scanStartOffset))); });
        // Emitted behind the conditional block, not in it, so the morsel is finished whether or
        // not a tuple was delivered.
        RelationScanLogic::emitRuntimeCall(codegen, PagedPlainReader::Descriptors::finishMorsel, {localState.id});
        // Ends the generation for the plain mode; it emits no return into the generated code.
        return;
    }
    RelationScanLogic::emitRuntimeCall(codegen, PagedVectorizedReader::Descriptors::setupMorsel, {localState.id, partition.id, localTupleId.id, end.id});
    IRUInt64 count(&codegen, codegen.callRuntime(PagedVectorizedReader::Descriptors::next, &localState.id, 1));
    // next returns a count here, not a flag. With a range of one id a non-zero count means one
    // match, so the first word of matches is its slot.
    codegen.ifThen(count != IRUInt64(codegen, 0), [step = &step]() { step->consume(loadReaderWord(step->localState, offsetof(PagedVectorizedReader, matches))); });
    RelationScanLogic::emitRuntimeCall(codegen, PagedVectorizedReader::Descriptors::finishMorsel, {localState.id});
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::scanPartitionMorsel(IRPtr partition, IRPtr /*globalState*/, TupleCallback& callback, IRPtr localState, IRUInt64 begin, IRUInt64 end)
// A "blocks" loop over what the reader delivers, with the column addresses
// computed once per block, and a "tuples" loop over the block's slots
{
    CodeGen& codegen = *localState.codegen;
    // Bundles what the loop bodies need so that the lambdas capture a single pointer. It lives on
    // this frame and must not be kept beyond it.
    struct BlocksState {
        RelationPagedPartitionScanLogic* self;
        TupleCallback* callback;
        IRPtr localState;
    } blocks{this, &callback, localState};
    if (!vectorized()) {
        RelationScanLogic::emitRuntimeCall(codegen, PagedPlainReader::Descriptors::setupMorsel, {localState.id, partition.id, begin.id, end.id});
        // The first next runs ahead of the loop and the later ones at the end of its body. A range
        // in which nothing is delivered therefore skips the loop and goes straight to
        // finishMorsel.
        IRBool first(&codegen, codegen.callRuntime(PagedPlainReader::Descriptors::next, &localState.id, 1));
        codegen.loopWithValues("blocks", first, 0, nullptr, nullptr, nullptr, [state = &blocks](LoopContext&) {
            IRPtr local = state->localState;
            CodeGen& cg = *local.codegen;
            // Loaded anew for each block, since next moves the range. start is included and stop
            // is not: 3 and 6 stand for the slots 3, 4 and 5.
            IRUInt32 start = loadReaderWord(local, offsetof(PagedPlainReader, scanStartOffset));
            IRUInt32 stop = loadReaderWord(local, offsetof(PagedPlainReader, scanEndOffset));
            // Created without a slot, once per block: the addresses it derives belong to the page
            // data published by the latest next and must not be carried into the following block.
            // setSlot then selects the tuple.
            PagedTupleAccessor accessor(state->self->pagedLogic->getPlan(), local, state->self->columns.requiredColumns);
            struct TuplesState {
                BlocksState* outer;
                PagedTupleAccessor* accessor;
                IRUInt32 stop;
                uint32_t values[1];
            } tuples{state, &accessor, stop, {}};
            const CodeGen::CarriedValue localOffset[] = {{start.id, "localOffset"}};
            uint32_t tuplePhis[1];
            // The check start < stop is needed because the body tests its exit at the end and by
            // inequality. Entered with start equal to stop, it would consume one slot too many,
            // and next would already be past stop.
            cg.loopWithValues("tuples", start < stop, 1, localOffset, tuples.values, tuplePhis, [inner = &tuples](LoopContext&) {
                CodeGen& c = *inner->stop.codegen;
                // values[0] holds the IR id of the carried value: on entry to the body the current
                // slot, on exit the one for the next round.
                IRUInt32 offset(&c, inner->values[0]);
                inner->accessor->setSlot(offset);
                inner->outer->callback->consume(inner->accessor->tupleIdOf(), *inner->accessor);
                IRUInt32 next = offset + uint32_t(1);
                inner->values[0] = next.id;
                // With start 3 and stop 6, the round for slot 5 computes next as 6, which equals
                // stop and ends the loop.
                return CodeGen::LoopBodyResult{next != inner->stop, 0};
            });
            // Must come after the tuples loop: it makes the reader move on, and the consumer has
            // to be done with the current block by then.
            IRBool more(&cg, cg.callRuntime(PagedPlainReader::Descriptors::next, &local.id, 1));
            return CodeGen::LoopBodyResult{more, 0};
        });
        RelationScanLogic::emitRuntimeCall(codegen, PagedPlainReader::Descriptors::finishMorsel, {localState.id});
        return;
    }
    RelationScanLogic::emitRuntimeCall(codegen, PagedVectorizedReader::Descriptors::setupMorsel, {localState.id, partition.id, begin.id, end.id});
    // Entered unconditionally, so the call to next appears once, at the top of the body. Counts of
    // 5, 2 and 0 give three rounds: the last one consumes nothing and leaves the loop.
    codegen.loopWithValues("blocks", IRBool(codegen, true), 0, nullptr, nullptr, nullptr, [state = &blocks](LoopContext&) {
        IRPtr local = state->localState;
        CodeGen& cg = *local.codegen;
        IRUInt64 count(&cg, cg.callRuntime(PagedVectorizedReader::Descriptors::next, &local.id, 1));
        // Only an address is computed, without a load, because matches is an array inside the
        // reader state. Its elements are 32-bit slot numbers.
        IRPtr matches = local.elementAt(static_cast<int32_t>(offsetof(PagedVectorizedReader, matches)), IRType(IRTypeKind::Int8));
        PagedTupleAccessor accessor(state->self->pagedLogic->getPlan(), local, state->self->columns.requiredColumns);
        struct TuplesState {
            BlocksState* outer;
            PagedTupleAccessor* accessor;
            IRPtr matches;
            IRUInt64 count;
            uint32_t values[1];
        } tuples{state, &accessor, matches, count, {}};
        IRUInt64 zero(cg, 0);
        const CodeGen::CarriedValue localOffset[] = {{zero.id, "localOffset"}};
        uint32_t tuplePhis[1];
        // The carried value is a position in matches, not a slot. The check against count skips
        // the body in the final round, where next returned 0.
        cg.loopWithValues("tuples", zero < count, 1, localOffset, tuples.values, tuplePhis, [inner = &tuples](LoopContext&) {
            CodeGen& c = *inner->count.codegen;
            IRUInt64 offset(&c, inner->values[0]);
            // Translates position into slot: with matches 2, 7, 9 and a count of 3, the positions
            // 0, 1, 2 visit the slots 2, 7 and 9. Slots that did not match are never touched.
            inner->accessor->setSlot(IRUInt32(&c, inner->matches.loadAtValue(offset, IRType(IRTypeKind::Int32))));
            inner->outer->callback->consume(inner->accessor->tupleIdOf(), *inner->accessor);
            IRUInt64 next = offset + uint64_t(1);
            inner->values[0] = next.id;
            return CodeGen::LoopBodyResult{next != inner->count, 0};
        });
        // Tests the count from the top of this round, so the loop stops only after next has
        // reported an empty block.
        return CodeGen::LoopBodyResult{count != IRUInt64(cg, 0), 0};
    });
    RelationScanLogic::emitRuntimeCall(codegen, PagedVectorizedReader::Descriptors::finishMorsel, {localState.id});
}
//---------------------------------------------------------------------------
std::unique_ptr<TupleValues> RelationPagedPartitionScanLogic::loadTuple(IRPtr globalState, IRPtr localState, IRUInt64 tupleId)
// Refused before anything is emitted: the local state of a vectorized scan
// is not a plain reader's
{
    // Thrown while generating, not when the query runs. loadTupleInPartition emits plain reader
    // calls and offsets, which would misread a vectorized state.
    if (vectorized()) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionScanLogicSource, "tuple loads by id need a scan without projection"));
    return PartitionedScanLogic::loadTuple(globalState, localState, tupleId);
}
//---------------------------------------------------------------------------
std::unique_ptr<TupleValues> RelationPagedPartitionScanLogic::loadTupleInPartition(IRPtr partition, IRPtr /*globalState*/, IRPtr localState, IRUInt64 localTupleId)
// Through the plain reader, whatever the mode. The columns are read only
// when the reader delivered the tuple; a tuple it does not deliver (not
// visible, or no tuple with that id) loads as the columns' NULL values
// instead of reading a page that is not held
{
    CodeGen& codegen = *localState.codegen;
    const PagedTupleLayout& plan = pagedLogic->getPlan();
    IRUInt64 end = localTupleId + uint64_t(1);
    RelationScanLogic::emitRuntimeCall(codegen, PagedPlainReader::Descriptors::setupMorsel, {localState.id, partition.id, localTupleId.id, end.id});
    // Called even if no columns are required; in that case the flag goes unused and the result is
    // an empty set of values.
    IRBool delivered(&codegen, codegen.callRuntime(PagedPlainReader::Descriptors::next, &localState.id, 1));
    std::vector<SQLValue> values;
    values.reserve(columns.requiredColumns.size());
    if (!columns.requiredColumns.empty()) {
        // Remembered before branching: this block is the predecessor of cont on the path where
        // nothing was delivered, and the merges below need to name it.
        uint32_t before = codegen.currentBlock();
        uint32_t loadBlock = codegen.createBlock("loadTuple"), cont = codegen.createBlock("cont");
        codegen.conditionalBranch(delivered, loadBlock, cont);
        codegen.setInsertBlock(loadBlock);
        // Generated into loadBlock, so neither the slot nor the page is read unless the tuple was
        // delivered.
        PagedTupleAccessor accessor(plan, localState, columns.requiredColumns, IRUInt64(loadReaderWord(localState, offsetof(PagedPlainReader, scanStartOffset))));
        std::vector<SQLValue> loaded;
        for (uint32_t column : columns.requiredColumns) loaded.push_back(accessor.loadAttribute(column));
        // Asked for again instead of reusing loadBlock, because loading an attribute may itself
        // open new blocks. The merge needs the block that really branches to cont.
        uint32_t loadedBlock = codegen.currentBlock();
        codegen.branch(cont);
        codegen.setInsertBlock(cont);
        // Merges each column in cont: coming from loadedBlock the loaded value wins, coming from
        // before the NULL of the column's type. The results keep the order of requiredColumns, so
        // values[0] belongs to requiredColumns[0], whatever its column number.
        for (size_t index = 0; index < loaded.size(); ++index)
            values.push_back(mergeNullable(codegen, delivered.id, loadedBlock, before, loaded[index], nullValue(codegen, plan.attributes[columns.requiredColumns[index]].type)));
    }
    // Placed in cont, where both paths meet, and after the column loads, which need the page the
    // reader holds until this call.
    RelationScanLogic::emitRuntimeCall(codegen, PagedPlainReader::Descriptors::finishMorsel, {localState.id});
    return std::make_unique<TupleValues>(std::move(values));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
