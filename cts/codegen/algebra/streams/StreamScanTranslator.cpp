#include "cts/codegen/algebra/streams/StreamScanTranslator.hpp"
#include "cts/algebra/streams/StreamScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/ScanTranslation.hpp"
#include "cts/codegen/storage/RelationStreamLogic.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/operator/ChunkedQueue.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include "rts/operator/StreamScanOperator.hpp"
#include "rts/operator/TupleMaterializationBuffer.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/storage/RelationStream.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* streamScanTranslatorSource = "cts/codegen/algebra/streams/StreamScanTranslator";
//---------------------------------------------------------------------------
/// Copies each tuple of a morsel's loop into the worker's tuple buffer: the
/// required columns in order, in the copy layout
class TupleCopier final : public TupleCallback {
    /// The translator
    StreamScanTranslator& translator;
    /// The tuple buffer
    IRPtr buffer;

    public:
    /// Constructor
    TupleCopier(StreamScanTranslator& translator, IRPtr buffer) : translator(translator), buffer(buffer) {}

    /// The scan's computations
    const std::vector<ScanComputation>* computations() const override { return &translator.scan().getComputations(); }
    /// Emits the copy of one tuple
    void consume(IRUInt64 /*tupleId*/, AttributeAccessor& accessor) override {
        CodeGen& codegen = *buffer.codegen;
        std::vector<SQLValue> values;
        values.reserve(translator.columns.requiredColumns.size());
        for (uint32_t column : translator.columns.requiredColumns) values.push_back(accessor.loadAttribute(column));
        IRValue row = emitRuntimeCall(codegen, TupleMaterializationBuffer::Descriptors::storeTuple, {buffer.id, translator.copyLayout.sizeConstant(codegen).id});
        translator.copyLayout.storeRow(values.data(), IRBytePtr(&codegen, row.id, 0));
    }
};
//---------------------------------------------------------------------------
/// What the body of a loop with one carried value returns: the value of the
/// next pass and whether there is one
struct NextPass {
    /// The next value
    IRValue next;
    /// Does the loop go on?
    IRBool goOn;
};
//---------------------------------------------------------------------------
/// A loop carrying one value, entered when enter holds; body gets the
/// current value
void loopCarrying(CodeGen& codegen, const char* name, const char* valueName, IRValue initial, IRBool enter, const std::function<NextPass(IRValue current)>& body)
// loopWithValues with one value
{
    uint32_t values[1];
    uint32_t phis[1];
    const CodeGen::CarriedValue carried[] = {{initial.id, valueName}};
    struct LoopState {
        CodeGen* codegen;
        const std::function<NextPass(IRValue)>* body;
        uint32_t* values;
    } state{&codegen, &body, values};
    codegen.loopWithValues(name, enter, 1, carried, values, phis, [loop = &state](LoopContext&) {
        NextPass pass = (*loop->body)(IRValue(loop->codegen, loop->values[0]));
        loop->values[0] = pass.next.id;
        return CodeGen::LoopBodyResult{pass.goOn, 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
StreamScanTranslator::StreamScanTranslator(CompilationContext& context, StreamScan* op, Pipeline& pipeline)
    : StreamSourceTranslator(context, op, pipeline.addSource(this, 1))
// Expression translators, required columns, the scan logic, the reader, the
// tuple buffer and string region, the copy layout
{
    createScanExpressionTranslators(context, *op, *this->pipeline);
    columns.requiredColumns = computeRequiredColumns(*op);
    CatalogTable* stream = op->getStream();
    if (!stream || !stream->logic || !dynamic_cast<RelationStreamLogic*>(stream->logic.get())) throw RuntimeException(sqlstate::InternalError, sourceMessage(streamScanTranslatorSource, "stream without stream logic"));
    columns.projected = columns.requiredColumns.size() < stream->columns.size();
    scanLogic = RelationLogic::of(*stream->logic).createScanLogic(columns);
    readerOffset = context.allocateState(scanLogic->globalStateSize(), 0);
    tupleBufferOffset = this->pipeline->allocateLocalState(sizeof(TupleMaterializationBuffer), alignof(TupleMaterializationBuffer));
    stringRegionOffset = this->pipeline->allocateLocalState(sizeof(StreamScanStringRegion), alignof(StreamScanStringRegion));
    const std::vector<TypeWord>& stored = streamLogic().rowLayout().getTypes();
    std::vector<TypeWord> types;
    for (uint32_t column : columns.requiredColumns) types.push_back(typeword::withNullable(op->getAttributes()[column].iu->type, typeword::isNullable(stored[column])));
    copyLayout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
}
//---------------------------------------------------------------------------
StreamScanTranslator::~StreamScanTranslator()
// The scan logic goes with the translator
{
}
//---------------------------------------------------------------------------
StreamScan& StreamScanTranslator::scan() const
// The operator
{
    return *static_cast<StreamScan*>(op);
}
//---------------------------------------------------------------------------
const RelationStreamLogic& StreamScanTranslator::streamLogic() const
// Checked by the constructor
{
    return static_cast<const RelationStreamLogic&>(RelationLogic::of(*scan().getStream()->logic));
}
//---------------------------------------------------------------------------
IRPtr StreamScanTranslator::reader() const
// The reserved offset
{
    return context->statePointer(readerOffset);
}
//---------------------------------------------------------------------------
std::string StreamScanTranslator::displayName()
// The stream's name
{
    CatalogTable* stream = scan().getStream();
    return stream ? "streamscan " + stream->name : "streamscan";
}
//---------------------------------------------------------------------------
void StreamScanTranslator::setupGlobalState()
// As a table scan's reader
{
    emitScanReaderSetup(*context->codegen, *scanLogic, reader(), columns.requiredColumns);
}
//---------------------------------------------------------------------------
void StreamScanTranslator::cleanupGlobalState()
// The reader's destruction
{
    scanLogic->cleanupGlobalState(reader());
}
//---------------------------------------------------------------------------
void StreamScanTranslator::initializeLocalState(Pipeline& target)
// The buffer for rows of the copy layout, then the region
{
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, TupleMaterializationBuffer::Descriptors::init, {target.localStatePointer(*context, tupleBufferOffset).id, copyLayout.sizeConstant(codegen).id});
    emitRuntimeCall(codegen, StreamScanStringRegion::Descriptors::init, {target.localStatePointer(*context, stringRegionOffset).id});
}
//---------------------------------------------------------------------------
void StreamScanTranslator::destroyLocalState(Pipeline& target)
// In the order of the set-up
{
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, TupleMaterializationBuffer::Descriptors::destroy, {target.localStatePointer(*context, tupleBufferOffset).id});
    emitRuntimeCall(codegen, StreamScanStringRegion::Descriptors::destroy, {target.localStatePointer(*context, stringRegionOffset).id});
}
//---------------------------------------------------------------------------
Relation* StreamScanTranslator::streamRelation() const
// Through the database of the current transaction, as the scan's
// transaction sees the stream
{
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(streamScanTranslatorSource, "no database to scan"));
    return database->lookupVisibleStorage(scan().getStreamId());
}
//---------------------------------------------------------------------------
void StreamScanTranslator::setupJob(IRPtr jobArea)
// The stream's own job: the format's job refuses streams. It hands out the
// tuples from the oldest readable one on and follows the writers until the
// operator's timeout passes without a new tuple.
{
    CodeGen& codegen = *context->codegen;
    scanLogic->attachReader(IRPtr(codegen, streamRelation()), reader());
    emitRuntimeCall(codegen, StreamScanOperator::Job::Descriptors::init, {jobArea.id, reader().id, IRUInt32(codegen, scan().getTimeout()).id});
}
//---------------------------------------------------------------------------
void StreamScanTranslator::destroyJob(IRPtr jobArea)
// The job, then the detach
{
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, StreamScanOperator::Job::Descriptors::destroy, {jobArea.id});
    scanLogic->detachReader(IRPtr(codegen, streamRelation()), reader());
}
//---------------------------------------------------------------------------
void StreamScanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// Copy, check, consume: the check follows the copy, so no tuple the writers
// overwrote while it was copied reaches the parent. The morsel lies at the
// start of the local state.
{
    CodeGen& codegen = *context->codegen;
    IRPtr buffer = pipeline->localStatePointer(*context, tupleBufferOffset);
    IRPtr region = pipeline->localStatePointer(*context, stringRegionOffset);
    auto [from, to] = RelationStreamScanLogic::loadMorsel(localState);
    const std::vector<TypeWord>& types = copyLayout.getTypes();
    if (std::any_of(types.begin(), types.end(), [](TypeWord type) { return isStringRepresentation(type); })) emitRuntimeCall(codegen, StreamScanStringRegion::Descriptors::checkLimitAndHold, {region.id, reader().id, from.id});
    IRUInt64 count = to - from;
    emitRuntimeCall(codegen, TupleMaterializationBuffer::Descriptors::allocateBuffer, {buffer.id, count.id});
    TupleCopier copier(*this, buffer);
    scanLogic->scanMorsel(reader(), IRPtr(codegen), copier, localState);
    emitRuntimeCall(codegen, RelationStream::Reader::Descriptors::checkLimit, {reader().id, from.id});
    IRUInt64 zero(codegen, 0);
    loopCarrying(codegen, "tupleOffsets", "tupleOffset", zero, count != zero, [&](IRValue current) {
        IRUInt64 offset(&codegen, current.id);
        IRValue row = emitRuntimeCall(codegen, TupleMaterializationBuffer::Descriptors::getTuple, {buffer.id, offset.id});
        std::vector<SQLValue> values;
        copyLayout.loadRow(values, 0, IRBytePtr(&codegen, row.id, 0));
        consumeRow(consumer, values, true, [](ConsumerContext& context) { context.consume(); });
        IRUInt64 next = offset + uint64_t(1);
        return NextPass{next, next != count};
    });
    emitRuntimeCall(codegen, StreamScanStringRegion::Descriptors::release, {region.id});
    emitRuntimeCall(codegen, TupleMaterializationBuffer::Descriptors::clearBuffer, {buffer.id});
}
//---------------------------------------------------------------------------
void StreamScanTranslator::consumeRow(ConsumerContext& consumer, const std::vector<SQLValue>& values, bool checkPredicates, const std::function<void(ConsumerContext&)>& body)
// Stored strings are bound with flag 1, so that no reader frees them; a
// stored NULL of a column whose IU is not nullable skips to "storedNull"
{
    CodeGen& codegen = *context->codegen;
    ConsumerContext row(consumer);
    uint32_t storedNull = codegen.createBlock("storedNull");
    const auto& attributes = scan().getAttributes();
    for (uint32_t index = 0; index < columns.requiredColumns.size(); ++index) {
        IU* iu = attributes[columns.requiredColumns[index]].iu.get();
        SQLValue value = values[index];
        if (isStringRepresentation(value.type)) {
            value.value = emitRuntimeCall(codegen, TextRuntime::Descriptors::makePersistentTransient, {value.value}).id;
            value.lifetime = 1;
        }
        bindScanValue(row, iu, value, storedNull);
    }
    consumeScanRow(row, scan(), checkPredicates, body);
    codegen.branch(storedNull);
    codegen.setInsertBlock(storedNull);
}
//---------------------------------------------------------------------------
std::vector<SQLValue> StreamScanTranslator::loadStreamRow(IRPtr row)
// All columns loaded, the required ones kept
{
    std::vector<SQLValue> all;
    streamLogic().rowLayout().loadRow(all, 0, IRBytePtr(row.codegen, row.id, 0));
    std::vector<SQLValue> result;
    result.reserve(columns.requiredColumns.size());
    for (uint32_t column : columns.requiredColumns) result.push_back(all[column]);
    return result;
}
//---------------------------------------------------------------------------
uint32_t StreamScanTranslator::streamIdentifier() const
// The catalog index
{
    return scan().getStreamId().index();
}
//---------------------------------------------------------------------------
void StreamScanTranslator::emitStreamRegistration(uint32_t streamIndex, IRPtr viewState)
// Rows of the stream's format
{
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, ContinuousViewState::Descriptors::initializeIntermediateMaterialization, {viewState.id, IRUInt64(codegen, uint64_t(streamLogic().rowLayout().getTotalSize())).id, IRUInt32(codegen, streamIndex).id});
}
//---------------------------------------------------------------------------
void StreamScanTranslator::generateTupleUpdate(uint32_t streamIndex, IRPtr tuple, IRPtr viewState)
// The predicates are checked in a context of their own, which ends before
// the tuple is processed or queued; queued tuples passed them already. The
// queue is asked of the state per call: its map is not changed while
// inserts run, so the lookup needs no lock.
{
    CodeGen& codegen = *context->codegen;
    uint32_t consumeDone = codegen.createBlock("consumeDone");
    IUScope scope(*context, pipeline, consumeDone);
    ConsumerContext consumer(scope, this);
    uint32_t skip = codegen.createBlock("skip");
    IRVariable passed = IRVariable::temp(codegen, IRType(IRTypeKind::Bool));
    passed.store(IRBool(codegen, false));
    consumeRow(consumer, loadStreamRow(tuple), true, [&](ConsumerContext&) { passed.store(IRBool(codegen, true)); });
    codegen.branchIfNot(IRBool(&codegen, passed.load()), skip);

    IRPtr queue(&codegen, emitRuntimeCall(codegen, ContinuousViewState::Descriptors::getIntermediateMaterialization, {viewState.id, IRUInt32(codegen, streamIndex).id}).id);
    IRBool locked(&codegen, emitRuntimeCall(codegen, ContinuousViewState::Descriptors::tryLockShared, {viewState.id}).id);
    // The queue has one consumer: the update's queue processing, under the
    // exclusive lock. Inserters, which hold the lock shared side by side,
    // process only their own tuple.
    std::function<void()> process = [&]() {
        // Inserters that hold the lock shared raise the flag side by side
        viewState.memberAt(ContinuousViewStateMembers::newEntries, irTypeOfContinuousViewState()).atomicStore(IRType(IRTypeKind::Int8), IRUInt8(codegen, 1));
        consumeRow(consumer, loadStreamRow(tuple), false, [](ConsumerContext& context) { context.consume(); });
        emitRuntimeCall(codegen, ContinuousViewState::Descriptors::unlockShared, {viewState.id});
    };
    std::function<void()> enqueue = [&]() {
        const RowLayout& rows = streamLogic().rowLayout();
        IRPtr entry(&codegen, emitRuntimeCall(codegen, ChunkedQueue::Descriptors::enqueue, {queue.id}).id);
        std::vector<SQLValue> all;
        rows.loadRow(all, 0, IRBytePtr(&codegen, tuple.id, 0));
        // The entry outlives the inserting statement, whose strings may be
        // persistent only for it: the owning store copies every string
        // that is not persistent into the view transaction's pool
        for (auto& value : all)
            if (isStringRepresentation(value.type)) value.value = emitRuntimeCall(codegen, TextRuntime::Descriptors::makePersistentTransient, {value.value}).id;
        rows.storeRow(all.data(), IRBytePtr(&codegen, entry.id, 0));
        emitRuntimeCall(codegen, ChunkedQueue::Descriptors::markEnqueued, {queue.id, entry.id});
        // After the entry is published: a materialisation that cleared the
        // flag before draining the queue leaves it set for the next read
        viewState.memberAt(ContinuousViewStateMembers::newEntries, irTypeOfContinuousViewState()).atomicStore(IRType(IRTypeKind::Int8), IRUInt8(codegen, 1));
    };
    codegen.ifThenElse(locked, [body = &process]() { (*body)(); }, [body = &enqueue]() { (*body)(); });
    codegen.branch(skip);
    codegen.setInsertBlock(skip);
    codegen.branch(consumeDone);
    codegen.setInsertBlock(consumeDone);
}
//---------------------------------------------------------------------------
void StreamScanTranslator::generateQueueProcessing(uint32_t streamIndex, IRPtr viewState)
// Entries lie back to back, each a flag byte followed by the row. Each
// entry is marked taken before its row is processed, so that after a row
// whose processing fails the queue hands out the rows behind it again
// (ChunkedQueue::abandonPass) and drops only that one.
{
    CodeGen& codegen = *context->codegen;
    IRPtr queue(&codegen, emitRuntimeCall(codegen, ContinuousViewState::Descriptors::getIntermediateMaterialization, {viewState.id, IRUInt32(codegen, streamIndex).id}).id);
    IRVariable count = IRVariable::temp(codegen, IRType(IRTypeKind::Int32));
    uint32_t consumeDone = codegen.createBlock("consumeDone");
    IUScope scope(*context, pipeline, consumeDone);
    ConsumerContext consumer(scope, this);
    uint64_t entrySize = uint64_t(streamLogic().rowLayout().getTotalSize()) + 1;
    IRPtr first(&codegen, emitRuntimeCall(codegen, ChunkedQueue::Descriptors::dequeueChunk, {queue.id, count.id}).id);
    loopCarrying(codegen, "Chunk", "chunkStart", first, !first.isNull(), [&](IRValue current) {
        IRUInt32 entries(&codegen, count.load());
        IRUInt64 firstEntry(IRPtr(&codegen, current.id));
        IRUInt32 zero(codegen, 0u);
        loopCarrying(codegen, "Tuple", "tupleOffset", zero, entries > zero, [&](IRValue offsetValue) {
            IRUInt32 offset(&codegen, offsetValue.id);
            IRUInt64 entry = firstEntry + IRUInt64(offset) * entrySize;
            IRPtr::fromUInt64(entry).store(IRType(IRTypeKind::Int8), IRUInt8(codegen, 2));
            IRPtr row = IRPtr::fromUInt64(entry + uint64_t(1));
            consumeRow(consumer, loadStreamRow(row), false, [](ConsumerContext& context) { context.consume(); });
            releaseQueuedStrings(row);
            IRUInt32 next = offset + uint32_t(1);
            return NextPass{next, next < entries};
        });
        IRPtr chunk(&codegen, emitRuntimeCall(codegen, ChunkedQueue::Descriptors::dequeueChunk, {queue.id, count.id}).id);
        return NextPass{chunk, !chunk.isNull()};
    });
    codegen.branch(consumeDone);
    codegen.setInsertBlock(consumeDone);
}
//---------------------------------------------------------------------------
void StreamScanTranslator::releaseQueuedStrings(IRPtr row)
// The enqueue copied every long string into the view transaction's pool,
// which lives as long as the view: the copies go back once the row has
// passed, as the consumers copy what they keep
{
    CodeGen& codegen = *context->codegen;
    std::vector<SQLValue> all;
    streamLogic().rowLayout().loadRow(all, 0, IRBytePtr(&codegen, row.id, 0));
    for (auto& value : all) {
        if (!isStringRepresentation(value.type)) continue;
        IRValue owned = emitRuntimeCall(codegen, TextRuntime::Descriptors::makePersistentTransient, {value.value});
        emitRuntimeCall(codegen, TextRuntime::Descriptors::freeTransient, {owned.id});
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeStreamScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* /*requiredIUs*/)
// The scan decides by the IUs' users
{
    return std::make_unique<StreamScanTranslator>(context, static_cast<StreamScan*>(op), *pipeline);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
