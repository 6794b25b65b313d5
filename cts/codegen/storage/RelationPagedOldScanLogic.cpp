#include "cts/codegen/storage/RelationPagedOldScanLogic.hpp"
#include "cts/codegen/storage/ColumnArrayAccessor.hpp"
#include "cts/codegen/storage/RelationPagedOldLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Loads a named member of a declared run-time type
uint32_t loadPagedOldMember(IRPtr record, const IRType& type, const char* name)
// By its position in the member list
{
    return loadRecordMember(record, type, name);
}
//---------------------------------------------------------------------------
/// What the generated code reads of a reader local state after next
struct PagedOldBatch {
    /// The column pointer array
    IRPtr columnPointers;
    /// The null bytes of slot 0
    IRPtr nullBytes;
    /// Added to every entry of tids
    IRUInt64 tidBase;
    /// The base of long-string offsets
    IRUInt64 strings;
    /// The tuple ids minus tidBase
    IRPtr tids;
    /// The slots
    IRPtr matches;
};
//---------------------------------------------------------------------------
/// Loads the published members of a reader local state
PagedOldBatch loadPagedOldBatch(IRPtr localState)
// Member loads by name
{
    CodeGen* codegen = localState.codegen;
    const IRType& record = irTypeOfRelationPagedOldReaderLocalState();
    int32_t matchesIndex = recordMemberIndex(record, "matches");
    return {IRPtr(codegen, loadPagedOldMember(localState, record, "columnPointersCG")), IRPtr(codegen, loadPagedOldMember(localState, record, "nullBytesPointer")),
            IRUInt64(codegen, loadPagedOldMember(localState, record, "tidBase")), IRUInt64(IRPtr(codegen, loadPagedOldMember(localState, record, "stringsStart"))),
            IRPtr(codegen, loadPagedOldMember(localState, record, "tidsPointer")), localState.memberElementAt(matchesIndex, record)};
}
//---------------------------------------------------------------------------
/// Reads the columns of the tuple in a slot of the latched leaf: column c
/// at its pointer + slot x width, null bits at the null bytes + slot x
/// nullBytes, long strings rebased on the leaf's data area
class PagedOldAttributeAccessor final : public ColumnArrayAccessor {
    /// The batch
    const PagedOldBatch& batch;

    /// The column's pointer
    IRPtr columnStart(uint32_t column) override { return IRPtr(codegen, batch.columnPointers.loadAt(static_cast<int32_t>(column), IRType(IRTypeKind::Int8, 1))); }
    /// The null bytes of slot 0
    IRPtr nullIndicatorStart() override { return batch.nullBytes; }

    public:
    /// Constructor; long strings belong to the latched page (class Borrowed)
    PagedOldAttributeAccessor(const RowLayout& rows, const RelationLayout& layout, const PagedOldBatch& batch, IRUInt64 slot) : ColumnArrayAccessor(*slot.codegen, rows, layout, batch.strings, slot, RuntimeString::Borrowed), batch(batch) {}
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedOldScanLogic::RelationPagedOldScanLogic(RelationPagedOldLogic& logic, ScanColumns& columns)
    : RelationScanLogic(logic, columns), pagedLogic(logic)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationPagedOldScanLogic::globalStateSize() const
// The reader
{
    return sizeof(RelationPagedOld::Reader);
}
//---------------------------------------------------------------------------
uint32_t RelationPagedOldScanLogic::localStateSize() const
// The fixed part and the column pointers
{
    return RelationPagedOld::readerLocalStateSize(static_cast<uint32_t>(pagedLogic.getLayout().columns.size()));
}
//---------------------------------------------------------------------------
void RelationPagedOldScanLogic::setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount)
// One run-time call with the six values in order
{
    const uint32_t arguments[] = {globalState.id, requiredColumns.id, requiredColumnCount.id, restrictionInfo.id, restrictionValues.id, restrictionCount.id};
    globalState.codegen->callRuntime(RelationPagedOld::Reader::Descriptors::init, arguments, 6);
}
//---------------------------------------------------------------------------
void RelationPagedOldScanLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id};
    globalState.codegen->callRuntime(RelationPagedOld::Reader::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationPagedOldScanLogic::initializeLocalState(IRPtr globalState, IRPtr localState, bool /*sampleScan*/)
// One run-time call
{
    const uint32_t arguments[] = {localState.id, globalState.id};
    globalState.codegen->callRuntime(RelationPagedOld::ReaderLocalState::Descriptors::init, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationPagedOldScanLogic::destroyLocalState(IRPtr /*globalState*/, IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {localState.id};
    localState.codegen->callRuntime(RelationPagedOld::ReaderLocalState::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationPagedOldScanLogic::preemptLocalState(IRPtr /*globalState*/, IRPtr localState)
// The path stays for the next descent
{
    emitUnloadPage(localState);
}
//---------------------------------------------------------------------------
RelationScanLogic::ReaderAttachment RelationPagedOldScanLogic::readerAttachment() const
// The format's reader functions
{
    return {RelationPagedOld::Descriptors::attachReader, RelationPagedOld::Descriptors::detachReader};
}
//---------------------------------------------------------------------------
void RelationPagedOldScanLogic::setupJob(IRPtr job, IRPtr globalState, IRValue /*attached*/)
// Over the tuple ids below the reader's bound
{
    setupTableScanJob(job, IRValue(job.codegen, loadPagedOldMember(globalState, irTypeOfRelationPagedOldReader(), "maxTid")));
}
//---------------------------------------------------------------------------
bool RelationPagedOldScanLogic::consumerChecksRestrictions() const
// The reader filters
{
    return false;
}
//---------------------------------------------------------------------------
bool RelationPagedOldScanLogic::supportsRestrictions() const
// The reader filters
{
    return true;
}
//---------------------------------------------------------------------------
bool RelationPagedOldScanLogic::needsRequiredColumns() const
// The reader publishes the required columns' pointers
{
    return true;
}
//---------------------------------------------------------------------------
void RelationPagedOldScanLogic::emitResetStack(IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {localState.id};
    localState.codegen->callRuntime(RelationPagedOld::ReaderLocalState::Descriptors::resetStack, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationPagedOldScanLogic::emitUnloadPage(IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {localState.id};
    localState.codegen->callRuntime(RelationPagedOld::ReaderLocalState::Descriptors::unloadPage, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationPagedOldScanLogic::scanRange(IRPtr localState, TupleCallback& callback, IRUInt64 first, IRUInt64 last)
// A "Blocks" loop calling next, inside it a "Tuples" loop over the batch;
// the leaf is given up after the range, the path to it is kept for the
// worker's next range
{
    CodeGen& codegen = *localState.codegen;
    const uint32_t setupArguments[] = {localState.id, first.id, last.id};
    codegen.callRuntime(RelationPagedOld::ReaderLocalState::Descriptors::setupMorsel, setupArguments, 3);
    struct BlocksState {
        RelationPagedOldScanLogic* self;
        TupleCallback* callback;
        IRPtr localState;
    } blocks{this, &callback, localState};
    codegen.loopWithValues("Blocks", IRBool(codegen, true), 0, nullptr, nullptr, nullptr, [state = &blocks](LoopContext&) {
        IRPtr local = state->localState;
        CodeGen& cg = *local.codegen;
        const uint32_t nextArguments[] = {local.id};
        IRUInt64 count(&cg, cg.callRuntime(RelationPagedOld::ReaderLocalState::Descriptors::next, nextArguments, 1));
        PagedOldBatch batch = loadPagedOldBatch(local);
        struct TuplesState {
            BlocksState* outer;
            PagedOldBatch* batch;
            IRUInt64 count;
            uint32_t values[1];
        } tuples{state, &batch, count, {}};
        IRUInt64 zero(cg, 0);
        const CodeGen::CarriedValue localOffset[] = {{zero.id, "localOffset"}};
        uint32_t tuplePhis[1];
        cg.loopWithValues("Tuples", zero < count, 1, localOffset, tuples.values, tuplePhis, [inner = &tuples](LoopContext&) {
            CodeGen& c = *inner->count.codegen;
            IRUInt64 offset(&c, inner->values[0]);
            IRUInt64 slot(IRUInt32(&c, inner->batch->matches.loadAtValue(offset, IRType(IRTypeKind::Int32))));
            IRUInt64 tid = IRUInt64(&c, inner->batch->tids.loadAtValue(offset, IRType(IRTypeKind::Int64))) + inner->batch->tidBase;
            RelationPagedOldLogic& logic = inner->outer->self->pagedLogic;
            PagedOldAttributeAccessor accessor(logic.getRowLayout(), logic.getLayout(), *inner->batch, slot);
            inner->outer->callback->consume(tid, accessor);
            IRUInt64 next = offset + uint64_t(1);
            inner->values[0] = next.id;
            return CodeGen::LoopBodyResult{next != inner->count, 0};
        });
        return CodeGen::LoopBodyResult{count != IRUInt64(cg, 0), 0};
    });
    emitUnloadPage(localState);
}
//---------------------------------------------------------------------------
void RelationPagedOldScanLogic::scanTuple(IRPtr /*globalState*/, IRPtr localState, TupleCallback& callback, IRUInt64 tupleId)
// The range of one tuple
{
    scanRange(localState, callback, tupleId, tupleId + uint64_t(1));
}
//---------------------------------------------------------------------------
void RelationPagedOldScanLogic::scanMorsel(IRPtr /*globalState*/, IRPtr localState, TupleCallback& callback, IRPtr morsel)
// The morsel's range [from, to)
{
    const IRType& record = irTypeOfTableScanOperatorMorsel();
    IRUInt64 from(morsel.codegen, loadPagedOldMember(morsel, record, "from"));
    IRUInt64 to(morsel.codegen, loadPagedOldMember(morsel, record, "to"));
    scanRange(localState, callback, from, to);
}
//---------------------------------------------------------------------------
std::vector<SQLValue> RelationPagedOldScanLogic::fetchColumns(RelationPagedOldLogic& logic, IRPtr localState, IRUInt64 tupleId, const std::vector<uint32_t>& columns)
// The fetch raises when nothing was delivered, so the slot read is the tuple's
{
    CodeGen& codegen = *localState.codegen;
    const uint32_t fetchArguments[] = {localState.id, tupleId.id};
    codegen.callRuntime(RelationPagedOld::ReaderLocalState::Descriptors::fetch, fetchArguments, 2);
    PagedOldBatch batch = loadPagedOldBatch(localState);
    IRUInt64 slot(IRUInt32(&codegen, batch.matches.loadAt(0, IRType(IRTypeKind::Int32))));
    PagedOldAttributeAccessor accessor(logic.getRowLayout(), logic.getLayout(), batch, slot);
    std::vector<SQLValue> values;
    values.reserve(columns.size());
    for (uint32_t column : columns) values.push_back(accessor.loadAttribute(column));
    return values;
}
//---------------------------------------------------------------------------
std::unique_ptr<TupleValues> RelationPagedOldScanLogic::loadTuple(IRPtr /*globalState*/, IRPtr localState, IRUInt64 tupleId)
// The fetch, the loads, then the leaf given up
{
    auto values = fetchColumns(pagedLogic, localState, tupleId, columns.requiredColumns);
    emitResetStack(localState);
    return std::make_unique<TupleValues>(std::move(values));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
