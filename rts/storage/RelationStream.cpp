#include "rts/storage/RelationStream.hpp"
#include "infra/osdep/FileViewChunked.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationStreamSource[] = "rts/storage/RelationStream";
/// The fields of a string chunk's header
enum StringHeaderField : unsigned { usedField = 0, capacityField = 1, firstTupleField = 2 };
//---------------------------------------------------------------------------
/// A word of a header (data header or string chunk header), read or written atomically
std::atomic_ref<uint64_t> headerWord(void* header, unsigned index)
// Headers are 8-byte aligned mapping starts
{
    return std::atomic_ref<uint64_t>(static_cast<uint64_t*>(header)[index]);
}
//---------------------------------------------------------------------------
/// Stores a 64-bit word of a string slot atomically
void exchangeSlotWord(uint8_t* slot, unsigned index, uint64_t value)
// Slots are 8-byte aligned: the ring buffer starts 16 bytes into a page and
// every column starts at a multiple of the capacity
{
    std::atomic_ref<uint64_t>(reinterpret_cast<uint64_t*>(slot)[index]).exchange(value, std::memory_order_release);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationStream::RelationStream()
// Nothing is mapped before create
{
}
//---------------------------------------------------------------------------
RelationStream::~RelationStream()
// File B, file A, then the data view
{
    stringFiles[1].store(nullptr);
    stringFiles[0].store(nullptr);
    dataView.close();
}
//---------------------------------------------------------------------------
void RelationStream::create(const RelationLayout* layout)
// A data header (count 0, capacity 0) and two string files with one empty header each
{
    auto fileA = std::make_shared<FileViewChunked>(), fileB = std::make_shared<FileViewChunked>();
    if (!dataView.createAnonymous(headerSize) || !fileA->create(stringHeaderSize) || !fileB->create(stringHeaderSize))
        throw RuntimeException(sqlstate::ExternalSystemError, sourceMessage(relationStreamSource, "unable to allocate table data"));
    stringFiles[0].store(std::move(fileA));
    stringFiles[1].store(std::move(fileB));
    this->layout = layout;
    resetStatistics();
}
//---------------------------------------------------------------------------
uint64_t RelationStream::tupleCount() const
// The published count
{
    auto mapping = dataView.mapping();
    return mapping ? headerWord(mapping->getAddress(), 0).load(std::memory_order_acquire) : 0;
}
//---------------------------------------------------------------------------
std::shared_ptr<FileViewChunked> RelationStream::stringFileOf(uint64_t tuple) const
// The parity of the tuple's generation
{
    return stringFiles[(tuple / streamBufferCapacity) & 1].load();
}
//---------------------------------------------------------------------------
uint64_t RelationStream::stringFileFirstTuple(const FileViewChunked& file)
// Field 16 of the first chunk; a file is published after its header is written
{
    return headerWord(file.getHead()->getAddress(), firstTupleField).load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
void RelationStream::refreshWriter(Writer& writer) const
// A snapshot of the current data mapping
{
    writer.snapshot = dataView.mapping();
    writer.header = reinterpret_cast<uint64_t*>(writer.snapshot->getAddress());
    writer.data = reinterpret_cast<uint8_t*>(writer.snapshot->getAddress()) + headerSize;
}
//---------------------------------------------------------------------------
void RelationStream::startGeneration(unsigned parity, uint64_t firstTuple)
// A fresh file of the old first chunk's length; the old one stays with its holders
{
    auto old = stringFiles[parity].load();
    auto fresh = std::make_shared<FileViewChunked>();
    uint64_t length = std::max(old->getHead()->getLength(), stringHeaderSize);
    if (!fresh->create(length)) throw RuntimeException(sqlstate::SystemError, sourceMessage(relationStreamSource, "unable to clear chunked file"));
    void* header = fresh->getHead()->getAddress();
    headerWord(header, usedField).store(0, std::memory_order_relaxed);
    headerWord(header, capacityField).store(length - stringHeaderSize, std::memory_order_relaxed);
    headerWord(header, firstTupleField).store(firstTuple, std::memory_order_relaxed);
    stringFiles[parity].store(std::move(fresh));
}
//---------------------------------------------------------------------------
void RelationStream::storeString(unsigned parity, uint8_t* slot, const uint8_t* valueBytes)
// Short strings inline; long ones appended to the current chunk of the
// file, which grows in place or chains a new chunk (stored pointers never move)
{
    RuntimeString value;
    std::memcpy(&value, valueBytes, sizeof(value));
    uint32_t length = value.length();
    if (length <= RuntimeString::inlineCapacity) {
        std::memcpy(slot, &value, sizeof(value));
        return;
    }
    // Only this thread (under the insert mutex) replaces or grows the file
    FileViewChunked& file = *stringFiles[parity].load();
    FileViewChunk* chunk = file.getTail();
    uint64_t used = headerWord(chunk->getAddress(), usedField).load(std::memory_order_relaxed);
    uint64_t capacity = chunk->getLength() - stringHeaderSize;
    if (capacity - used < length) {
        uint64_t requested = std::max(capacity + std::max(minimumStringGrowth, capacity / 8), used + length);
        if (!file.grow(requested + stringHeaderSize, used)) throw RuntimeException(sqlstate::SystemError, sourceMessage(relationStreamSource, "unable to grow string file"));
        // A chained chunk starts empty (grow reset used): the whole string fits it
        chunk = file.getTail();
        capacity = chunk->getLength() - stringHeaderSize;
    }
    uint8_t* cursor = reinterpret_cast<uint8_t*>(chunk->getAddress()) + stringHeaderSize;
    headerWord(chunk->getAddress(), capacityField).store(capacity, std::memory_order_relaxed);
    std::memcpy(cursor + used, value.data(), length);
    headerWord(chunk->getAddress(), usedField).store(used + length, std::memory_order_relaxed);
    // A reader racing an overwrite sees length 0 rather than a length with a stale pointer
    exchangeSlotWord(slot, 0, 0);
    exchangeSlotWord(slot, 1, reinterpret_cast<uint64_t>(cursor + used) & RuntimeString::addressMask);
    exchangeSlotWord(slot, 0, value.word0);
    if (value.isTemporary()) RuntimeString::releaseTemporary(value);
}
//---------------------------------------------------------------------------
void RelationStream::reserveData()
// Once: a reservation without committed memory, so the mapping never moves after
{
    std::lock_guard lock(setupMutex);
    auto mapping = dataView.mapping();
    if (headerWord(mapping->getAddress(), 1).load(std::memory_order_acquire)) return;
    uint64_t length = headerSize + layout->tupleSize * streamBufferCapacity;
    if (length > mapping->getLength() && !dataView.grow(length)) throw RuntimeException(sqlstate::SystemError, sourceMessage(relationStreamSource, "unable to grow data file"));
    headerWord(dataView.mapping()->getAddress(), 1).store(streamBufferCapacity, std::memory_order_release);
}
//---------------------------------------------------------------------------
void RelationStream::setupInsert(Writer* writer, RelationStream* relation)
// The writer's memory belongs to generated code
{
    relation->reserveData();
    new (writer) Writer{};
    writer->relation = relation;
    relation->refreshWriter(*writer);
}
//---------------------------------------------------------------------------
void RelationStream::initializeInsertLocalState(Writer* writer, StatisticsLocalState* state)
// The insert local state is a statistics local state
{
    writer->relation->initializeStatisticsLocalState(*state);
}
//---------------------------------------------------------------------------
uint64_t RelationStream::insert(Writer* writer, const uint8_t* row, StatisticsLocalState* state)
// Statistics first, outside the mutex; the tuple is published by the
// exchange of the count after all its bytes are in place
{
    RelationStream& relation = *writer->relation;
    const RelationLayout& layout = *relation.layout;
    relation.addToStatistics(row, *state);
    std::lock_guard lock(relation.insertMutex);
    uint64_t count = headerWord(writer->header, 0).load(std::memory_order_relaxed);
    uint64_t capacity = headerWord(writer->header, 1).load(std::memory_order_relaxed);
    uint64_t slot = count % capacity;
    auto parity = static_cast<unsigned>((count / capacity) & 1);
    if (!slot) relation.startGeneration(parity, count);
    layout.scatterTuple(row, writer->data, capacity, slot, [&](uint8_t* target, const uint8_t* value) { relation.storeString(parity, target, value); });
    headerWord(writer->header, 0).exchange(count + 1, std::memory_order_seq_cst);
    return count;
}
//---------------------------------------------------------------------------
void RelationStream::handleInsertCallbacks(Writer* writer, const uint8_t* row)
// Under shared schema access: the views the current transaction sees, also
// one that a concurrent transaction has dropped, since that drop may roll back
{
    CatalogRelationLogic* logic = writer->relation->logic;
    if (!logic) return;
    Database* database = currentTransaction()->getDatabase();
    auto schema = database->readSchema();
    const Catalog& catalog = *schema.getCatalog();
    const uint8_t* rowPointer = row;
    logic->handleInsertCallbacks(&rowPointer, [&](uint32_t viewIndex) {
        return catalog.sees(catalog.tableObject(TableObjectId(TableObjectKind::ContinuousView, viewIndex)));
    });
}
//---------------------------------------------------------------------------
void RelationStream::destroyInsertLocalState(Writer* writer, StatisticsLocalState* state)
// Forwarded to the base
{
    writer->relation->destroyStatisticsLocalState(*state);
}
//---------------------------------------------------------------------------
void RelationStream::Writer::destroy(Writer* writer)
// Releases the snapshot
{
    writer->~Writer();
}
//---------------------------------------------------------------------------
uint64_t RelationStream::Reader::liveCount() const
// Header word 0 of the snapshot
{
    return headerWord(snapshot->getAddress(), 0).load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
void RelationStream::Reader::init(Reader* reader, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount)
// The reader's memory belongs to generated code
{
    new (reader) Reader{};
    RelationReader::init(reader, columns, columnCount, restrictions, restrictionValues, restrictionCount);
}
//---------------------------------------------------------------------------
void RelationStream::Reader::checkLimit(Reader* reader, uint64_t tuple)
// The writer writes tuple count into its slot before it raises the count, so
// once the count reaches tuple + capacity the tuple's slot may be half
// overwritten already
{
    if (tuple + streamBufferCapacity > reader->liveCount()) return;
    throw RuntimeException(sqlstate::DataException, sourceMessage(relationStreamSource, "Stream Buffer Overflow!"));
}
//---------------------------------------------------------------------------
void RelationStream::Reader::destroy(Reader* reader)
// Releases the snapshot
{
    reader->~Reader();
}
//---------------------------------------------------------------------------
uint64_t RelationStream::attachReader(RelationStream* relation, Reader* reader)
// The tuples below the count at attach, minus those already overwritten.
// The ring buffer is reserved first: a snapshot of the mapping before it
// would never see the count move.
{
    relation->reserveData();
    reader->snapshot = relation->dataView.mapping();
    reader->data = reinterpret_cast<const uint8_t*>(reader->snapshot->getAddress()) + headerSize;
    reader->tupleCount = reader->liveCount();
    reader->firstReadable = reader->tupleCount >= streamBufferCapacity ? reader->tupleCount - streamBufferCapacity + 1 : 0;
    reader->relation = relation;
    return reader->firstReadable;
}
//---------------------------------------------------------------------------
void RelationStream::detachReader(RelationStream* /*relation*/, Reader* reader)
// Back to the state after init
{
    reader->snapshot.reset();
    reader->tupleCount = 0;
    reader->data = nullptr;
    reader->firstReadable = 0;
    reader->relation = nullptr;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RelationStream::Descriptors::setupInsert = RuntimeFunctionDescriptor::describe("setupInsert", &RelationStream::setupInsert, 0);
const RuntimeFunctionDescriptor RelationStream::Descriptors::initializeInsertLocalState = RuntimeFunctionDescriptor::describe("initializeInsertLocalState", &RelationStream::initializeInsertLocalState, 0);
const RuntimeFunctionDescriptor RelationStream::Descriptors::insert = RuntimeFunctionDescriptor::describe("insert", &RelationStream::insert, 0);
const RuntimeFunctionDescriptor RelationStream::Descriptors::handleInsertCallbacks = RuntimeFunctionDescriptor::describe("handleInsertCallbacks", &RelationStream::handleInsertCallbacks, 0);
const RuntimeFunctionDescriptor RelationStream::Descriptors::destroyInsertLocalState = RuntimeFunctionDescriptor::describe("destroyInsertLocalState", &RelationStream::destroyInsertLocalState, 0);
const RuntimeFunctionDescriptor RelationStream::Descriptors::attachReader = RuntimeFunctionDescriptor::describe("attachReader", &RelationStream::attachReader, 0);
const RuntimeFunctionDescriptor RelationStream::Descriptors::detachReader = RuntimeFunctionDescriptor::describe("detachReader", &RelationStream::detachReader, 0);
const RuntimeFunctionDescriptor RelationStream::Writer::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationStream::Writer::destroy, 0);
const RuntimeFunctionDescriptor RelationStream::Reader::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RelationStream::Reader::init, 0);
const RuntimeFunctionDescriptor RelationStream::Reader::Descriptors::checkLimit = RuntimeFunctionDescriptor::describe("checkLimit", &RelationStream::Reader::checkLimit, 0);
const RuntimeFunctionDescriptor RelationStream::Reader::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationStream::Reader::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
