/*
 * Generates, while a statement compiles, the code that appends tuples to an in-memory stream and
 * reads them back by tuple id, and opens and closes the stream's storage. The C++ here runs once
 * per generated position, while the instructions and run-time calls it emits run for each tuple.
 * Preparation has to come first, because the row layout it fills is what both the insert and the
 * scan generator work from. An insert builds a row image, stores it through the run-time writer
 * and then passes the same image to the callbacks. A scan takes the ring buffer's address from the
 * reader in its global state, turns each tuple id into a slot and gives the consumer an accessor
 * that emits column loads on request.
 */
#include "cts/codegen/storage/RelationStreamLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/operator/StreamScanOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationStream.hpp"
#include <cstddef>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationStreamLogicSource[] = "cts/codegen/storage/RelationStreamLogic";
/// The tuple slots of the ring buffer
constexpr uint64_t streamCapacity = RelationStream::streamBufferCapacity;
//---------------------------------------------------------------------------
/// Raises the internal error of a logic used before prepare
void requireStreamPrepared(bool prepared)
// Compile time
{
    // An internal error, since only a wrong call order in the compiler leads here and no user
    // input does. It stops the call before a generator or a relation is built on a layout that has
    // not been computed.
    if (!prepared) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationStreamLogicSource, "relation logic used before it was prepared"));
}
//---------------------------------------------------------------------------
/// The ring buffer the reader in the global state published
IRPtr loadStreamData(IRPtr globalState)
// The reader's field at its offset
{
    // The element type is a single byte, so the index given to elementAt is the byte offset of the
    // field within the reader.
    IRPtr field = globalState.elementAt(static_cast<int32_t>(offsetof(RelationStream::Reader, data)), IRType(IRTypeKind::Int8));
    // The field holds an address, so this load yields the start of the ring buffer and not data
    // from it. Each call emits its own load at the current insertion point, and the reader must
    // have been set up before that code runs.
    return IRPtr(globalState.codegen, field.load(IRType(IRTypeKind::Int8, 1)));
}

//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationStreamLogic::RelationStreamLogic(TableObjectId owner)
    : RelationLogic(StorageKind::Stream, owner.value)
// Not prepared
{
}
//---------------------------------------------------------------------------
RelationStreamLogic::~RelationStreamLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
void RelationStreamLogic::prepare(const CatalogTableObject& entry)
// As every format
{
    // Fills rows along with the base's layout; openStorage needs the latter, the accessors and the
    // insert image the former.
    prepareLayout(entry, rows);
}
//---------------------------------------------------------------------------
Relation* RelationStreamLogic::openStorage(Database& /*database*/, bool /*openExisting*/, TableSample* /*sample*/)
// A stream starts empty after every open: nothing of it is stored. The
// relation is destroyed again when the reservation fails.
{
    requireStreamPrepared(isPrepared());
    // Held by a unique_ptr until the end, so that an exception from create frees the relation.
    auto relation = std::make_unique<RelationStream>();
    relation->logic = this;
    relation->create(layout.get());
    // Ownership passes to the caller here, who gives the relation back through closeStorage.
    return relation.release();
}
//---------------------------------------------------------------------------
void RelationStreamLogic::closeStorage(Relation* relation)
// Through the format's own type
{
    // The cast is unchecked, so only relations from this format's openStorage may come here. A
    // null pointer does nothing.
    delete static_cast<RelationStream*>(relation);
}
//---------------------------------------------------------------------------
uint64_t RelationStreamLogic::currentCardinality(Relation* relation, uint64_t /*hint*/)
// Tuple numbers are never reused
{
    // This also counts tuples that later ones have overwritten: after capacity + 5 inserts it is
    // capacity + 5, although only capacity tuples can still be read.
    return static_cast<RelationStream*>(relation)->tupleCount();
}
//---------------------------------------------------------------------------
bool RelationStreamLogic::isEmpty(Relation* /*relation*/)
// Tuples may always come
{
    // False even before the first insert, so a caller must not drop a scan because the buffer
    // holds nothing yet.
    return false;
}
//---------------------------------------------------------------------------
bool RelationStreamLogic::writeSample(Database& /*database*/, const TableSample& /*sample*/)
// Nothing of a stream is stored
{
    return false;
}
//---------------------------------------------------------------------------
bool RelationStreamLogic::readSample(Database& /*database*/, TableSample& /*sample*/)
// Nothing of a stream is stored
{
    // The caller's sample is left as it was; false tells that none was read.
    return false;
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationInsertLogic> RelationStreamLogic::createInsertLogic(bool /*exclusiveAccess*/)
// Appends need no exclusive path
{
    requireStreamPrepared(isPrepared());
    // The generator keeps a reference to this logic and must not outlive it.
    return std::make_unique<RelationStreamInsertLogic>(*this);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationScanLogic> RelationStreamLogic::createScanLogic(ScanColumns& columns)
// The consumer always checks the restrictions
{
    requireStreamPrepared(isPrepared());
    // The scan generator refers to both this logic and the caller's columns, so both have to stay
    // alive as long as it does.
    return std::make_unique<RelationStreamScanLogic>(*this, columns);
}
//---------------------------------------------------------------------------
uint32_t RelationStreamInsertLogic::globalStateSize() const
// The writer
{
    // The caller reserves this many bytes; setupInsert fills them and Writer's destroy ends their
    // use.
    return sizeof(RelationStream::Writer);
}
//---------------------------------------------------------------------------
uint32_t RelationStreamInsertLogic::localStateSize() const
// The statistics local state
{
    return RelationStream::insertLocalStateSize();
}
//---------------------------------------------------------------------------
void RelationStreamInsertLogic::setupGlobalState(IRPtr globalState, IRPtr relation)
// One run-time call
{
    // Run-time calls take bare value ids, so the order here has to be that of the run-time
    // function's parameters, and the count passed below has to match the array.
    const uint32_t arguments[] = {globalState.id, relation.id};
    globalState.codegen->callRuntime(RelationStream::Descriptors::setupInsert, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationStreamInsertLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id};
    globalState.codegen->callRuntime(RelationStream::Writer::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationStreamInsertLogic::initializeLocalState(IRPtr globalState, IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, localState.id};
    globalState.codegen->callRuntime(RelationStream::Descriptors::initializeInsertLocalState, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationStreamInsertLogic::destroyLocalState(IRPtr globalState, IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, localState.id};
    globalState.codegen->callRuntime(RelationStream::Descriptors::destroyInsertLocalState, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationStreamInsertLogic::insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState)
// The callbacks get the image the tuple was stored from, after it is stored
// and before its temporary strings are released
{
    CodeGen& codegen = *globalState.codegen;
    // The lambda runs during this call, while the row image exists, which is why capturing by
    // reference is enough. The downcast of logic holds because the constructor accepts only a
    // RelationStreamLogic.
    insertRowImage(codegen, static_cast<RelationStreamLogic*>(logic)->rowLayout(), values, count, [&](IRPtr row) {
        const uint32_t insertArguments[] = {globalState.id, row.id, localState.id};
        IRUInt64 tupleId(&codegen, codegen.callRuntime(RelationStream::Descriptors::insert, insertArguments, 3));
        const uint32_t callbackArguments[] = {globalState.id, row.id};
        // Emitted after the insert, so a callback runs when its tuple is already in the stream. It
        // gets the writer and the image, but neither the tuple id nor the local state.
        codegen.callRuntime(RelationStream::Descriptors::handleInsertCallbacks, callbackArguments, 2);
        return tupleId;
    });
}
//---------------------------------------------------------------------------
SQLValue StreamAttributeAccessor::loadAttribute(uint32_t column)
// Only the column asked for
{
    // Checked while the code is generated, so it costs nothing per tuple.
    if (column >= rows.getTypes().size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationStreamLogicSource, "column index out of range"));
    TypeWord type = rows.getTypes()[column];
    SQLValue result;
    result.codegen = codegen;
    result.type = type;
    if (typeword::isNullable(type)) {
        uint32_t bit = rows.getEntries()[column].nullBit;
        // Everything but the slot's share is a constant computed here. With two null bytes per
        // slot, null bit 10 of slot 3 lies in byte 3 x 2 + (10 >> 3) = 7 behind the column arrays.
        IRUInt64 byteAddress = IRUInt64(data) + IRUInt64(*codegen, uint64_t(rows.getDataSize()) * streamCapacity + (bit >> 3)) + slot * IRUInt64(*codegen, uint64_t(rows.getNullByteCount()));
        IRUInt8 byte(codegen, IRPtr::fromUInt64(byteAddress).load(IRType(IRTypeKind::Int8)));
        // The low three bits choose the bit within the byte: null bit 10 gives 10 & 7 = 2 and so
        // the mask 4. A set bit means NULL.
        result.isNull = ((byte & static_cast<uint8_t>(1u << (bit & 7))) != IRUInt8(*codegen, 0)).id;
    }
    auto physicalClass = static_cast<uint8_t>(physicalClassOf(type));
    const IRType& elementType = irTypeOfPhysicalClass(physicalClass);
    IRPtr columnStart = IRPtr::fromUInt64(IRUInt64(data) + IRUInt64(*codegen, uint64_t(rows.getEntries()[column].offset) * streamCapacity));
    // The slot is scaled by the element's size: for a column at offset 8 with 4-byte elements,
    // slot 3 is read at data + 8 x capacity + 12. The load does not depend on the null bit, as
    // each slot has room for an element, so isNull alone tells whether the value counts.
    result.value = columnStart.elementAtValue(slot, elementType).load(elementType);
    return result;
}
//---------------------------------------------------------------------------
uint32_t RelationStreamScanLogic::globalStateSize() const
// The reader
{
    // Never 0, so the scan always has a global state from which loadStreamData can read.
    return sizeof(RelationStream::Reader);
}
//---------------------------------------------------------------------------
void RelationStreamScanLogic::setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount)
// One run-time call with the six values in order
{
    const uint32_t arguments[] = {globalState.id, requiredColumns.id, requiredColumnCount.id, restrictionInfo.id, restrictionValues.id, restrictionCount.id};
    globalState.codegen->callRuntime(RelationStream::Reader::Descriptors::init, arguments, 6);
}
//---------------------------------------------------------------------------
void RelationStreamScanLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id};
    globalState.codegen->callRuntime(RelationStream::Reader::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
RelationScanLogic::ReaderAttachment RelationStreamScanLogic::readerAttachment() const
// The format's reader functions
{
    // The result holds references, so the descriptors have to outlive it.
    return {RelationStream::Descriptors::attachReader, RelationStream::Descriptors::detachReader};
}
//---------------------------------------------------------------------------
void RelationStreamScanLogic::setupJob(IRPtr /*job*/, IRPtr /*globalState*/, IRValue /*attached*/)
// Raised while the statement compiles
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationStreamLogicSource, "regular scan of stream is not supported"));
}
//---------------------------------------------------------------------------
void RelationStreamScanLogic::destroyJob(IRPtr /*job*/, IRPtr /*globalState*/)
// Raised while the statement compiles
{
    // Overridden because the base's default cleans up a table-scan job, which this format never
    // sets up.
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationStreamLogicSource, "regular scan of stream is not supported"));
}
//---------------------------------------------------------------------------
void RelationStreamScanLogic::scanRange(IRPtr globalState, TupleCallback& callback, IRUInt64 first, IRUInt64 end, const char* name)
// One carried tuple id; the slot is its remainder by the capacity
{
    CodeGen& codegen = *globalState.codegen;
    struct LoopState {
        RelationStreamScanLogic* self;
        TupleCallback* callback;
        IRPtr data;
        IRUInt64 end;
        uint32_t values[1];
    } state{this, &callback, loadStreamData(globalState), end, {}};
    const CodeGen::CarriedValue tupleId[] = {{first.id, "tupleId"}};
    uint32_t phis[1];
    // The entry condition keeps an empty range from producing a tuple, since the body tests for
    // the end only after consuming. Both tests are for inequality, so first must not lie beyond
    // end. For [5, 7) the body handles 5, goes on because 6 != 7, handles 6 and stops at 7.
    codegen.loopWithValues(name, first != end, 1, tupleId, state.values, phis, [loop = &state](LoopContext&) {
        CodeGen& cg = *loop->end.codegen;
        IRUInt64 tid(&cg, loop->values[0]);
        // With a capacity of 8, tuple 19 would lie in slot 3, as would 11 and 27. Nothing here
        // checks the id against the readable window, so the caller has to pass ids whose tuples
        // are still in the buffer.
        StreamAttributeAccessor accessor(loop->self->streamLogic.rowLayout(), loop->data, tid % streamCapacity);
        // Only consume is called, never batchCondition or consumeBatched, so the consumer has to
        // make all its checks there.
        loop->callback->consume(tid, accessor);
        IRUInt64 next = tid + uint64_t(1);
        // The same entry carries the id both ways: the body finds the current id in it and leaves
        // the next one for the following round.
        loop->values[0] = next.id;
        return CodeGen::LoopBodyResult{next != loop->end, 0};
    });
}
//---------------------------------------------------------------------------
std::pair<IRUInt64, IRUInt64> RelationStreamScanLogic::loadMorsel(IRPtr morsel)
// Two u64 words
{
    // The loads below index the morsel as an array of 8-byte words, so from has to be word 0 and
    // to word 1. Moving either field breaks the build instead of the scan.
    static_assert(offsetof(StreamScanOperator::Morsel, from) == 0 && offsetof(StreamScanOperator::Morsel, to) == 8);
    const IRType word(IRTypeKind::Int64);
    return {IRUInt64(morsel.codegen, morsel.loadAt(0, word)), IRUInt64(morsel.codegen, morsel.loadAt(1, word))};
}
//---------------------------------------------------------------------------
void RelationStreamScanLogic::scanTuple(IRPtr globalState, IRPtr /*localState*/, TupleCallback& callback, IRUInt64 tupleId)
// The range of one tuple
{
    // The range ends right behind the tuple, so the loop body runs exactly once and a single tuple
    // takes the same path as a morsel.
    scanRange(globalState, callback, tupleId, tupleId + uint64_t(1), "SampleTuples");
}
//---------------------------------------------------------------------------
void RelationStreamScanLogic::scanMorsel(IRPtr globalState, IRPtr /*localState*/, TupleCallback& callback, IRPtr morsel)
// The morsel's tuple ids [from, to)
{
    auto [from, to] = loadMorsel(morsel);
    scanRange(globalState, callback, from, to, "Tuples");
}
//---------------------------------------------------------------------------
std::unique_ptr<TupleValues> RelationStreamScanLogic::loadTuple(IRPtr globalState, IRPtr /*localState*/, IRUInt64 tupleId)
// From the tuple's slot
{
    StreamAttributeAccessor accessor(streamLogic.rowLayout(), loadStreamData(globalState), tupleId % streamCapacity);
    std::vector<SQLValue> values;
    values.reserve(columns.requiredColumns.size());
    // All required columns are loaded at once, in the order of the list and not of the table: for
    // columns {4, 1}, valueAt(0) is column 4 and valueAt(1) is column 1.
    for (uint32_t column : columns.requiredColumns) values.push_back(accessor.loadAttribute(column));
    return std::make_unique<TupleValues>(std::move(values));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
