#include "cts/codegen/storage/RelationMappedScanLogic.hpp"
#include "cts/codegen/storage/ColumnArrayAccessor.hpp"
#include "cts/codegen/storage/RelationMappedLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include <algorithm>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What the scan reads of the reader: the first block and the strings base
struct MappedReaderView {
    /// The first block
    IRPtr data;
    /// The base of long-string offsets
    IRUInt64 strings;
};
//---------------------------------------------------------------------------
/// Loads the reader's data and strings
MappedReaderView loadMappedReader(IRPtr globalState)
// Two member loads
{
    const IRType& reader = irTypeOfRelationMappedReader();
    CodeGen* codegen = globalState.codegen;
    IRPtr data(codegen, loadRecordMember(globalState, reader, "data"));
    IRUInt64 strings(IRPtr(codegen, loadRecordMember(globalState, reader, "strings")));
    return {data, strings};
}
//---------------------------------------------------------------------------
/// Positions a batch of the direct scan checks before it consumes them
constexpr uint32_t directBatchSize = 1024;
//---------------------------------------------------------------------------
/// The start of block number block: data + block x tupleSize x 65536
IRPtr mappedBlockPointer(IRPtr data, IRUInt64 block, uint64_t tupleSize)
// In u64 arithmetic, the two constants multiplied in this order
{
    CodeGen& codegen = *data.codegen;
    IRUInt64 offset = block * IRUInt64(codegen, tupleSize) * IRUInt64(codegen, RelationMapped::blockSize);
    return IRPtr::fromUInt64(IRUInt64(data) + offset);
}
//---------------------------------------------------------------------------
/// The tuples of a block a batch selected, for forSelected's body
struct SelectedTuples {
    /// The positions in the block, 32 bits each
    IRPtr selection;
    /// How many
    IRUInt64 selected;
    /// The block's layouts, pointer and strings
    const RowLayout* rows;
    const RelationLayout* layout;
    IRPtr blockPointer;
    IRUInt64 strings;
};
//---------------------------------------------------------------------------
/// Emits the loop name over the selected tuples, calling body with each
/// one's index in the selection, its position in the block and its accessor
template <typename Body>
void forSelected(const char* name, const SelectedTuples& tuples, Body&& body)
// The index is carried
{
    CodeGen& codegen = *tuples.selected.codegen;
    IRUInt64 zero(codegen, 0);
    struct LoopState {
        const SelectedTuples* tuples;
        Body* body;
        uint32_t values[1];
    } loop{&tuples, &body, {}};
    const CodeGen::CarriedValue carried[] = {{zero.id, "selectedOffset"}};
    uint32_t phis[1];
    codegen.loopWithValues(name, tuples.selected != zero, 1, carried, loop.values, phis, [inner = &loop](LoopContext&) {
        const SelectedTuples& t = *inner->tuples;
        CodeGen& c = *t.selected.codegen;
        IRUInt64 at(&c, inner->values[0]);
        IRUInt64 position(IRUInt32(&c, t.selection.loadAtValue(at, IRType(IRTypeKind::Int32))));
        BlockAccessor accessor(*t.rows, *t.layout, t.blockPointer, RelationMapped::blockSize, t.strings, position);
        (*inner->body)(at, position, accessor);
        IRUInt64 next = at + uint64_t(1);
        inner->values[0] = next.id;
        return CodeGen::LoopBodyResult{next != t.selected, 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// Reads the tuple at position k through the column pointers and the null
/// indicators that the reader local state publishes for the current block
class ColumnPointerAccessor final : public ColumnArrayAccessor {
    /// The column pointer array
    IRPtr columnPointers;
    /// The null indicators of the block
    IRPtr nullIndicators;

    /// The column's pointer
    IRPtr columnStart(uint32_t column) override { return IRPtr(codegen, columnPointers.loadAt(static_cast<int32_t>(column), IRType(IRTypeKind::Int8, 1))); }
    /// The published null indicators
    IRPtr nullIndicatorStart() override { return nullIndicators; }

    public:
    /// Constructor
    ColumnPointerAccessor(const RowLayout& rows, const RelationLayout& layout, IRPtr columnPointers, IRUInt64 strings, IRPtr nullIndicators, IRUInt64 position)
        : ColumnArrayAccessor(*columnPointers.codegen, rows, layout, strings, position, RuntimeString::Persistent), columnPointers(columnPointers), nullIndicators(nullIndicators) {}
};
//---------------------------------------------------------------------------
RelationMappedScanLogic::RelationMappedScanLogic(RelationMappedLogic& logic, ScanColumns& columns)
    : RelationScanLogic(logic, columns), mappedLogic(logic)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationMappedScanLogic::globalStateSize() const
// The reader
{
    return sizeof(RelationMapped::Reader);
}
//---------------------------------------------------------------------------
uint32_t RelationMappedScanLogic::localStateSize() const
// The reader local state and its column pointers in filter mode
{
    // The selection's positions, then the probe hashes of a batch
    if (!filterMode()) return (columns.probeHashes ? 12 : 4) * directBatchSize;
    return static_cast<uint32_t>(sizeof(RelationMapped::ReaderLocalState) + 8 * mappedLogic.getLayout().columns.size());
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount)
// One run-time call with the six values in order
{
    const uint32_t arguments[] = {globalState.id, requiredColumns.id, requiredColumnCount.id, restrictionInfo.id, restrictionValues.id, restrictionCount.id};
    globalState.codegen->callRuntime(RelationMapped::Reader::Descriptors::init, arguments, 6);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id};
    globalState.codegen->callRuntime(RelationMapped::Reader::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::initializeLocalState(IRPtr globalState, IRPtr localState, bool /*sampleScan*/)
// The layout's address is a compile-time constant; it lives as long as the logic
{
    if (!filterMode()) return;
    const uint32_t arguments[] = {localState.id, globalState.id, IRPtr(*globalState.codegen, &mappedLogic.getLayout()).id};
    globalState.codegen->callRuntime(RelationMapped::ReaderLocalState::Descriptors::init, arguments, 3);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::destroyLocalState(IRPtr /*globalState*/, IRPtr localState)
// One run-time call in filter mode
{
    if (!filterMode()) return;
    const uint32_t arguments[] = {localState.id};
    localState.codegen->callRuntime(RelationMapped::ReaderLocalState::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
RelationScanLogic::ReaderAttachment RelationMappedScanLogic::readerAttachment() const
// The format's reader functions
{
    return {RelationMapped::Descriptors::attachReader, RelationMapped::Descriptors::detachReader};
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::setupJob(IRPtr job, IRPtr globalState, IRValue /*attached*/)
// Over the tuples the attached reader sees
{
    setupTableScanJob(job, IRValue(job.codegen, loadRecordMember(globalState, irTypeOfRelationMappedReader(), "tupleCount")));
}
//---------------------------------------------------------------------------
bool RelationMappedScanLogic::consumerChecksRestrictions() const
// The reader filters in filter mode
{
    return !filterMode();
}
//---------------------------------------------------------------------------
bool RelationMappedScanLogic::supportsRestrictions() const
// In filter mode
{
    return filterMode();
}
//---------------------------------------------------------------------------
bool RelationMappedScanLogic::needsRequiredColumns() const
// In filter mode
{
    return filterMode();
}
//---------------------------------------------------------------------------
IRUInt64 RelationMappedScanLogic::refineSelection(IRPtr selection, TupleCallback& callback, uint32_t stage, IRPtr blockPointer, IRUInt64 strings, IRUInt64 selected)
// A "Refine" loop that moves each position down to the count of those kept
// before it and counts it when it passes; no branch waits on a column load
{
    CodeGen& codegen = *selection.codegen;
    IRUInt64 zero(codegen, 0);
    struct RefineState {
        RelationMappedScanLogic* self;
        TupleCallback* callback;
        uint32_t stage;
        IRPtr selection;
        IRPtr blockPointer;
        IRUInt64 strings;
        IRUInt64 selected;
        uint32_t values[2];
    } refine{this, &callback, stage, selection, blockPointer, strings, selected, {}};
    const CodeGen::CarriedValue carried[] = {{zero.id, "refinePosition"}, {zero.id, "kept"}};
    uint32_t phis[2];
    codegen.loopWithValues("Refine", selected != zero, 2, carried, refine.values, phis, [inner = &refine](LoopContext&) {
        CodeGen& c = *inner->selected.codegen;
        IRUInt64 at(&c, inner->values[0]);
        IRUInt64 kept(&c, inner->values[1]);
        IRUInt32 position(&c, inner->selection.loadAtValue(at, IRType(IRTypeKind::Int32)));
        BlockAccessor accessor(inner->self->mappedLogic.getRowLayout(), inner->self->mappedLogic.getLayout(), inner->blockPointer, RelationMapped::blockSize, inner->strings, IRUInt64(position));
        IRBool holds = inner->callback->refineCondition(accessor, inner->stage);
        inner->selection.storeAtValue(kept, IRType(IRTypeKind::Int32), position);
        IRUInt64 next = at + uint64_t(1);
        inner->values[0] = next.id;
        inner->values[1] = (kept + IRUInt64(holds)).id;
        return CodeGen::LoopBodyResult{next != inner->selected, 2};
    });
    return IRUInt64(&codegen, refine.values[1]);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::scanBlockBatched(IRPtr selection, TupleCallback& callback, IRPtr blockPointer, IRUInt64 blockStart, IRUInt64 strings, IRUInt64 start, IRUInt64 limit)
// A "Batches" loop; in each batch a "Check" loop stores every position and
// counts it when it passes, a "Refine" loop per stage of further checks
// keeps those passing them, then a "Selected" loop consumes the kept ones
{
    CodeGen& codegen = *selection.codegen;
    struct BatchesState {
        RelationMappedScanLogic* self;
        TupleCallback* callback;
        IRPtr selection;
        IRPtr blockPointer;
        IRUInt64 blockStart;
        IRUInt64 strings;
        IRUInt64 limit;
        const RowLayout* rows;
        const RelationLayout* layout;
        uint32_t values[1];
    } batches{this, &callback, selection, blockPointer, blockStart, strings, limit, &mappedLogic.getRowLayout(), &mappedLogic.getLayout(), {}};
    const CodeGen::CarriedValue batchStart[] = {{start.id, "batchStart"}};
    uint32_t batchPhis[1];
    codegen.loopWithValues("Batches", start != limit, 1, batchStart, batches.values, batchPhis, [state = &batches](LoopContext&) {
        CodeGen& cg = *state->limit.codegen;
        IRUInt64 first(&cg, state->values[0]);
        IRUInt64 full = first + uint64_t(directBatchSize);
        IRUInt64 end(&cg, (full > state->limit).select(state->limit.id, full.id));
        IRUInt64 zero(cg, 0);
        struct CheckState {
            BatchesState* outer;
            IRUInt64 end;
            uint32_t values[2];
        } check{state, end, {}};
        const CodeGen::CarriedValue checked[] = {{first.id, "checkPosition"}, {zero.id, "selected"}};
        uint32_t checkPhis[2];
        cg.loopWithValues("Check", IRBool(cg, true), 2, checked, check.values, checkPhis, [inner = &check](LoopContext&) {
            CodeGen& c = *inner->end.codegen;
            BatchesState& outer = *inner->outer;
            IRUInt64 position(&c, inner->values[0]);
            IRUInt64 count(&c, inner->values[1]);
            BlockAccessor accessor(*outer.rows, *outer.layout, outer.blockPointer, RelationMapped::blockSize, outer.strings, position);
            IRBool holds = outer.callback->batchCondition(accessor);
            outer.selection.storeAtValue(count, IRType(IRTypeKind::Int32), IRUInt32(position));
            IRUInt64 next = position + uint64_t(1);
            inner->values[0] = next.id;
            inner->values[1] = (count + IRUInt64(holds)).id;
            return CodeGen::LoopBodyResult{next != inner->end, 2};
        });
        IRUInt64 selected(&cg, check.values[1]);
        for (uint32_t stage = 0; stage < state->callback->refineStageCount(); ++stage)
            selected = state->self->refineSelection(state->selection, *state->callback, stage, state->blockPointer, state->strings, selected);
        // The selected tuples' string bytes lie far apart: their misses
        // overlap when all are asked for before the first is consumed
        BlockAccessor block(*state->rows, *state->layout, state->blockPointer, RelationMapped::blockSize, state->strings, zero);
        IRPtr strings = IRPtr::fromUInt64(state->strings);
        for (uint32_t column : state->callback->prefetchedStringColumns()) {
            const uint32_t arguments[] = {block.columnStart(column).id, state->selection.id, strings.id, selected.id};
            cg.callRuntime(RelationMapped::Descriptors::prefetchStrings, arguments, 4);
        }
        // So do the values of columns where the selected tuples lie a line
        // apart or more, as estimated and as measured on the batch; denser
        // ones touch nearly every line in order, which the hardware prefetches
        std::vector<std::pair<uint32_t, uint64_t>> values;
        uint64_t narrowest = 16;
        for (uint32_t column : state->callback->prefetchedValueColumns()) {
            uint64_t width = uint64_t(1) << (state->layout->columns[column].kind % RelationLayout::NullableFixed1);
            if (state->callback->passingDistance() * double(width) < 64) continue;
            values.emplace_back(column, width);
            narrowest = std::min(narrowest, width);
        }
        if (!values.empty()) {
            IRUInt64 one(cg, 1);
            IRUInt64 lastAt(&cg, (selected > one).select((selected - one).id, zero.id));
            IRUInt64 lowest(IRUInt32(&cg, state->selection.loadAtValue(zero, IRType(IRTypeKind::Int32))));
            IRUInt64 highest(IRUInt32(&cg, state->selection.loadAtValue(lastAt, IRType(IRTypeKind::Int32))));
            IRUInt64 lines(&cg, (selected == zero).select(IRUInt64(cg, ~uint64_t(0)).id, (selected << uint64_t(6)).id));
            IRBool sparse = lines < (highest - lowest + one) * IRUInt64(cg, narrowest);
            struct PrefetchState {
                BlockAccessor* block;
                const std::vector<std::pair<uint32_t, uint64_t>>* columns;
                IRPtr selection;
                IRUInt64 selected;
            } prefetch{&block, &values, state->selection, selected};
            cg.ifThen(sparse, [inner = &prefetch]() {
                CodeGen& c = *inner->selected.codegen;
                for (auto [column, width] : *inner->columns) {
                    const uint32_t arguments[] = {inner->block->columnStart(column).id, inner->selection.id, IRUInt64(c, width).id, inner->selected.id};
                    c.callRuntime(RelationMapped::Descriptors::prefetchValues, arguments, 4);
                }
            });
        }
        SelectedTuples tuples{state->selection, selected, state->rows, state->layout, state->blockPointer, state->strings};
        // The probes of the consumer's hash table miss at random: with the
        // hashes of all selected tuples at hand, their lines are asked for
        // before the first probe
        if (state->self->columns.probeHashes && state->callback->prefetchesProbes()) {
            IRPtr hashes = state->selection.elementAt(static_cast<int32_t>(directBatchSize), IRType(IRTypeKind::Int32));
            forSelected("ProbeHashes", tuples, [state, hashes](IRUInt64 at, IRUInt64 /*position*/, BlockAccessor& accessor) { hashes.storeAtValue(at, IRType(IRTypeKind::Int64), state->callback->probeHash(accessor)); });
            state->callback->emitProbePrefetch(hashes, selected);
        }
        forSelected("Selected", tuples, [state](IRUInt64 /*at*/, IRUInt64 position, BlockAccessor& accessor) { state->callback->consumeBatched(position + state->blockStart, accessor); });
        state->values[0] = end.id;
        return CodeGen::LoopBodyResult{end != state->limit, 0};
    });
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::scanRangeDirect(IRPtr globalState, IRPtr selection, TupleCallback& callback, IRUInt64 first, IRUInt64 last, bool sequential)
// A "Blocks" loop over the blocks the range touches, inside it a "Tuples"
// loop over the range's positions in the block, or its batches
{
    CodeGen& codegen = *globalState.codegen;
    MappedReaderView reader = loadMappedReader(globalState);
    struct BlocksState {
        RelationMappedScanLogic* self;
        TupleCallback* callback;
        MappedReaderView reader;
        IRPtr selection;
        IRUInt64 last;
        bool sequential;
        uint32_t values[1];
    } blocks{this, &callback, reader, selection, last, sequential, {}};
    const CodeGen::CarriedValue firstTid[] = {{first.id, "firstTid"}};
    uint32_t blockPhis[1];
    codegen.loopWithValues("Blocks", first < last, 1, firstTid, blocks.values, blockPhis, [state = &blocks](LoopContext&) {
        CodeGen& cg = *state->last.codegen;
        IRUInt64 tid(&cg, state->values[0]);
        IRUInt64 block = tid >> uint64_t(RelationMapped::blockShift);
        IRUInt64 blockStart = block << uint64_t(RelationMapped::blockShift);
        IRUInt64 blockEnd = blockStart + RelationMapped::blockSize;
        IRUInt64 end(&cg, (blockEnd > state->last).select(state->last.id, blockEnd.id));
        const RelationLayout& layout = state->self->mappedLogic.getLayout();
        IRPtr blockPointer = mappedBlockPointer(state->reader.data, block, layout.tupleSize);
        struct TuplesState {
            BlocksState* outer;
            IRPtr blockPointer;
            IRUInt64 blockStart;
            IRUInt64 limit;
            uint32_t values[1];
        } tuples{state, blockPointer, blockStart, end - blockStart, {}};
        IRUInt64 localStart = tid - blockStart;
        if (state->selection.isPresent()) {
            state->self->scanBlockBatched(state->selection, *state->callback, blockPointer, blockStart, state->reader.strings, localStart, tuples.limit);
            state->values[0] = end.id;
            return CodeGen::LoopBodyResult{end != state->last, 0};
        }
        const CodeGen::CarriedValue localTid[] = {{localStart.id, "localTid"}};
        uint32_t tuplePhis[1];
        cg.loopWithValues("Tuples", localStart != tuples.limit, 1, localTid, tuples.values, tuplePhis, [inner = &tuples](LoopContext&) {
            CodeGen& c = *inner->limit.codegen;
            IRUInt64 local(&c, inner->values[0]);
            RelationMappedScanLogic& self = *inner->outer->self;
            BlockAccessor accessor(self.mappedLogic.getRowLayout(), self.mappedLogic.getLayout(), inner->blockPointer, RelationMapped::blockSize, inner->outer->reader.strings, local);
            if (inner->outer->sequential) accessor.setSequential();
            inner->outer->callback->consume(local + inner->blockStart, accessor);
            IRUInt64 next = local + uint64_t(1);
            inner->values[0] = next.id;
            return CodeGen::LoopBodyResult{next != inner->limit, 0};
        });
        state->values[0] = end.id;
        return CodeGen::LoopBodyResult{end != state->last, 0};
    });
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::scanRangeFiltered(IRPtr localState, TupleCallback& callback, IRUInt64 first, IRUInt64 last)
// The reader local state hands out the qualifying positions of one block
// per call of next; a "Tuples" loop consumes them
{
    CodeGen& codegen = *localState.codegen;
    const uint32_t setupArguments[] = {localState.id, first.id, last.id};
    codegen.callRuntime(RelationMapped::ReaderLocalState::Descriptors::setupMorsel, setupArguments, 3);
    struct BlocksState {
        RelationMappedScanLogic* self;
        TupleCallback* callback;
        IRPtr localState;
    } blocks{this, &callback, localState};
    codegen.loopWithValues("Blocks", IRBool(codegen, true), 0, nullptr, nullptr, nullptr, [state = &blocks](LoopContext&) {
        IRPtr local = state->localState;
        CodeGen& cg = *local.codegen;
        const uint32_t nextArguments[] = {local.id};
        IRUInt64 count(&cg, cg.callRuntime(RelationMapped::ReaderLocalState::Descriptors::next, nextArguments, 1));
        const IRType& record = irTypeOfRelationMappedReaderLocalState();
        IRPtr columnPointers = local.elementAt(1, record);
        IRPtr nullIndicators(&cg, loadRecordMember(local, record, "nullIndicators"));
        IRUInt64 tidBase(&cg, loadRecordMember(local, record, "blockFirstTuple"));
        IRUInt64 strings(IRPtr(&cg, loadRecordMember(local, record, "strings")));
        IRPtr matches = local.memberElementAt(recordMemberIndex(record, "positions"), record);
        struct TuplesState {
            BlocksState* outer;
            IRPtr columnPointers;
            IRPtr nullIndicators;
            IRUInt64 tidBase;
            IRUInt64 strings;
            IRPtr matches;
            IRUInt64 count;
            uint32_t values[1];
        } tuples{state, columnPointers, nullIndicators, tidBase, strings, matches, count, {}};
        IRUInt64 zero(cg, 0);
        const CodeGen::CarriedValue localOffset[] = {{zero.id, "localOffset"}};
        uint32_t tuplePhis[1];
        cg.loopWithValues("Tuples", zero < count, 1, localOffset, tuples.values, tuplePhis, [inner = &tuples](LoopContext&) {
            CodeGen& c = *inner->count.codegen;
            IRUInt64 offset(&c, inner->values[0]);
            IRUInt64 position(IRUInt32(&c, inner->matches.loadAtValue(offset, IRType(IRTypeKind::Int32))));
            RelationMappedScanLogic& self = *inner->outer->self;
            ColumnPointerAccessor accessor(self.mappedLogic.getRowLayout(), self.mappedLogic.getLayout(), inner->columnPointers, inner->strings, inner->nullIndicators, position);
            inner->outer->callback->consume(position + inner->tidBase, accessor);
            IRUInt64 next = offset + uint64_t(1);
            inner->values[0] = next.id;
            return CodeGen::LoopBodyResult{next != inner->count, 0};
        });
        return CodeGen::LoopBodyResult{count != IRUInt64(cg, 0), 0};
    });
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::scanRange(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 first, IRUInt64 last, bool batched)
// By the mode; batches only where the consumer has checks for them
{
    if (filterMode())
        scanRangeFiltered(localState, callback, first, last);
    else
        scanRangeDirect(globalState, (batched && callback.hasBatchCondition()) ? localState : IRPtr(globalState.codegen, IRValue::noValue), callback, first, last, batched);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::scanTuple(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 tupleId)
// The range of one tuple
{
    scanRange(globalState, localState, callback, tupleId, tupleId + uint64_t(1), false);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::scanMorsel(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRPtr morsel)
// The morsel's range [from, to)
{
    const IRType& record = irTypeOfTableScanOperatorMorsel();
    IRUInt64 from(morsel.codegen, loadRecordMember(morsel, record, "from"));
    IRUInt64 to(morsel.codegen, loadRecordMember(morsel, record, "to"));
    scanRange(globalState, localState, callback, from, to, true);
}
//---------------------------------------------------------------------------
std::unique_ptr<TupleValues> RelationMappedScanLogic::loadTuple(IRPtr globalState, IRPtr /*localState*/, IRUInt64 tupleId)
// From the tuple's block, whatever the mode
{
    MappedReaderView reader = loadMappedReader(globalState);
    IRUInt64 block = tupleId >> uint64_t(RelationMapped::blockShift);
    IRUInt64 position = tupleId - (block << uint64_t(RelationMapped::blockShift));
    IRPtr blockPointer = mappedBlockPointer(reader.data, block, mappedLogic.getLayout().tupleSize);
    BlockAccessor accessor(mappedLogic.getRowLayout(), mappedLogic.getLayout(), blockPointer, RelationMapped::blockSize, reader.strings, position);
    std::vector<SQLValue> values;
    values.reserve(columns.requiredColumns.size());
    for (uint32_t column : columns.requiredColumns) values.push_back(accessor.loadAttribute(column));
    return std::make_unique<TupleValues>(std::move(values));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
