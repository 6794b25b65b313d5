#include "rts/storage/RelationMapped.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/DatabaseFile.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include "rts/storage/SampleFile.hpp"
#include "rts/storage/TableFileState.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationMappedSource[] = "rts/storage/RelationMapped";
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
/// The bytes of one block of tuples
uint64_t blockBytes(const RelationLayout& layout)
// tupleSize tuples of 65536
{
    return layout.tupleSize * RelationMapped::blockSize;
}
//---------------------------------------------------------------------------
/// A counter of a file header, read or written atomically
std::atomic_ref<uint64_t> counter(const FileViewMapping& mapping, unsigned index)
// The header lies at the start of the mapping, which is page-aligned
{
    return std::atomic_ref<uint64_t>(reinterpret_cast<uint64_t*>(mapping.getAddress())[index]);
}
//---------------------------------------------------------------------------
/// The tuples of a data mapping visible for a stored size: no more than its
/// whole blocks hold
uint64_t visibleTuples(const FileViewMapping& mapping, uint64_t size, uint64_t tupleSize)
// Tuples of no bytes (a table without columns) occupy no block: all are visible
{
    uint64_t length = mapping.getLength();
    if (length < RelationMapped::headerSize) return 0;
    if (!tupleSize) return size;
    return std::min(size, (length - RelationMapped::headerSize) / (tupleSize * RelationMapped::blockSize) * RelationMapped::blockSize);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationMapped::RelationMapped()
// Constructor
{
}
//---------------------------------------------------------------------------
void RelationMapped::open(Database& database, const RelationLayout& layout, uint64_t tableObjectId, bool openExisting, TableSample* sample)
// With the database's path
{
    open(database.getPath(), layout, tableObjectId, openExisting, sample);
}
//---------------------------------------------------------------------------
void RelationMapped::open(const std::string& databasePath, const RelationLayout& layout, uint64_t tableObjectId, bool openExisting, TableSample* sample)
// Files first, then the layout, then the statistics
{
    if (databasePath.empty()) {
        if (!dataView.createAnonymous(headerSize) || !stringView.createAnonymous(headerSize)) throw RuntimeException(sqlstate::ExternalSystemError, sourceMessage(relationMappedSource, "unable to allocate table data"));
        writerLock.hasFiles = false;
        this->layout = &layout;
        writerLock.resetCounts();
        resetStatistics();
        return;
    }

    dataPath = dataFilePath(databasePath, tableObjectId);
    stringPath = stringFilePath(databasePath, tableObjectId);
    writerLock.tableObjectId = tableObjectId;
    FileView* views[] = {&dataView, &stringView};
    const std::string* paths[] = {&dataPath, &stringPath};
    // The files of a table whose creation was logged but whose files were
    // not created (a crash after the catalog commit, a failed creation) are
    // created empty, as long as no file of the relation holds a tuple or a
    // string and no stored sample records a tuple: a file that held data is
    // never replaced
    bool recreate = openExisting && tableFilesCutShort(dataPath, stringPath, databasePath, tableObjectId);
    for (unsigned index = 0; index < 2; ++index) {
        if (openExisting && !recreate) {
            // A file too short for its header cannot be read
            if (!views[index]->open(*paths[index], true) || views[index]->mapping()->getLength() < headerSize) raiseFileError("unable to open data file {0}", *paths[index]);
            continue;
        }
        if (recreate) std::cerr << "creating the data file " << *paths[index] << " of a table whose creation was cut short" << std::endl;
        if (!views[index]->create(*paths[index], headerSize)) raiseFileError("unable to create data file {0}", *paths[index]);
    }
    // The new files must survive a crash once rows committed into them do
    if ((!openExisting || recreate) && !syncDirectoryOf(dataPath)) raiseFileError("unable to create data file {0}", dataPath);
    writerLock.hasFiles = true;
    this->layout = &layout;
    adviseFolios(counter(*dataView.mapping(), 1).load(std::memory_order_relaxed) / blockSize);
    writerLock.resetCounts();
    if (!openExisting) {
        resetStatistics();
        return;
    }

    // The stored sample when it counted about as many tuples as there are
    uint64_t tuples = tupleCount();
    TableSample local;
    TableSample& target = sample ? *sample : local;
    uint64_t computedAt = target.computedAt;
    bool accepted = SampleFile::read(databasePath, tableObjectId, target) && target.fitsLayout(layout) && TableSample::countsAgree(static_cast<double>(tuples), static_cast<double>(target.cardinality));
    if (accepted && target.holdsSketches(layout.columns.size())) {
        loadStatistics(target);
        return;
    }
    // Otherwise a new sample from the data, or the stored one, with the
    // sketches of every stored tuple
    if (!accepted) {
        target = TableSample();
        target.computedAt = computedAt;
    }
    Reader reader{};
    attachReader(this, &reader);
    try {
        if (!accepted) buildSample(reader, target);
        loadStatistics(target);
        for (uint64_t first = 0; first < reader.tupleCount; first += blockSize) statistics->addStoredRows(reader.data + (first >> blockShift) * blockBytes(layout), blockSize, std::min<uint64_t>(blockSize, reader.tupleCount - first), reader.strings);
    } catch (...) {
        detachReader(this, &reader);
        throw;
    }
    detachReader(this, &reader);
    computeSample(target);
}
//---------------------------------------------------------------------------
uint64_t RelationMapped::tupleCount() const
// As attachReader counts
{
    std::shared_ptr<FileViewMapping> data;
    uint64_t size = writerLock.readableTuples(snapshotPublishedTuples(data, false));
    return visibleTuples(*data, size, layout->tupleSize);
}
//---------------------------------------------------------------------------
uint64_t RelationMapped::readerLocalStateSize() const
// The fixed part and one pointer per column
{
    return sizeof(ReaderLocalState) + layout->columns.size() * sizeof(const uint8_t*);
}
//---------------------------------------------------------------------------
void RelationMapped::growData()
// One block first, then by an eighth, at least one block
{
    auto data = dataView.mapping();
    uint64_t blocks = counter(*data, 1).load(std::memory_order_relaxed) / blockSize;
    uint64_t newBlocks = blocks + std::max<uint64_t>(1, blocks / 8);
    uint64_t length = headerSize + newBlocks * blockBytes(*layout);
    // Tuples without bytes need no room
    if (length > data->getLength() && !dataView.grow(length)) throw RuntimeException(dataView.failureState(), sourceMessage(relationMappedSource, "unable to grow data file"));
    counter(*dataView.mapping(), 1).store(newBlocks * blockSize, std::memory_order_relaxed);
    adviseFolios(newBlocks);
}
//---------------------------------------------------------------------------
void RelationMapped::adviseFolios(uint64_t blocks)
// A table of more blocks than one fills its files densely: a block is full
// before the next one begins, strings are appended. The first block of a
// table of a few rows holds mostly zeros: small folios hold only the parts
// of its columns that were written
{
    if (blocks <= 1) return;
    dataView.takeHugeFolios();
    stringView.takeHugeFolios();
}
//---------------------------------------------------------------------------
void RelationMapped::refreshWriter(Writer& writer) const
// Snapshots of the current mappings
{
    writer.dataSnapshot = dataView.mapping();
    writer.stringSnapshot = stringView.mapping();
    writer.header = reinterpret_cast<uint64_t*>(writer.dataSnapshot->getAddress());
    writer.data = reinterpret_cast<uint8_t*>(writer.dataSnapshot->getAddress()) + headerSize;
    writer.strings = reinterpret_cast<uint8_t*>(writer.stringSnapshot->getAddress()) + headerSize;
}
//---------------------------------------------------------------------------
void RelationMapped::storeString(Writer& writer, uint8_t* slot, const uint8_t* valueBytes)
// Short strings inline; long ones appended to the string file
{
    RuntimeString value;
    std::memcpy(&value, valueBytes, sizeof(value));
    uint32_t length = value.length();
    if (length <= RuntimeString::inlineCapacity) {
        std::memcpy(slot, &value, sizeof(value));
        return;
    }
    RelationMapped& relation = *writer.relation;
    uint64_t used = relation.writerLock.appendedStringBytes;
    uint64_t capacity = counter(*writer.stringSnapshot, 1).load(std::memory_order_relaxed);
    if (capacity - used < length) {
        uint64_t newCapacity = capacity + std::max(minimumStringGrowth, capacity / 8);
        newCapacity = std::max(newCapacity, used + length);
        // A writer killed between growing the file and storing the capacity
        // leaves a file longer than its capacity: that space is taken first
        uint64_t mapped = relation.stringView.mapping()->getLength();
        if (mapped >= newCapacity + headerSize)
            newCapacity = mapped - headerSize;
        else if (!relation.stringView.grow(newCapacity + headerSize))
            throw RuntimeException(relation.stringView.failureState(), sourceMessage(relationMappedSource, "unable to grow string file"));
        writer.stringSnapshot = relation.stringView.mapping();
        writer.strings = reinterpret_cast<uint8_t*>(writer.stringSnapshot->getAddress()) + headerSize;
        counter(*writer.stringSnapshot, 1).store(newCapacity, std::memory_order_relaxed);
    }
    std::memcpy(writer.strings + used, value.data(), length);
    RuntimeString stored{value.word0, used};
    std::memcpy(slot, &stored, sizeof(stored));
    relation.writerLock.appendedStringBytes = used + length;
    if (relation.writerLock.publishesAtOnce()) counter(*writer.stringSnapshot, 0).store(used + length, std::memory_order_release);
    if (value.isTemporary()) RuntimeString::releaseTemporary(value);
}
//---------------------------------------------------------------------------
uint64_t RelationMapped::WriterLock::publishedTuples() const
// The data file's size
{
    return counter(*relation.dataView.mapping(), 0).load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
uint64_t RelationMapped::WriterLock::publishedStringBytes() const
// The string file's used bytes
{
    return counter(*relation.stringView.mapping(), 0).load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
void RelationMapped::WriterLock::storePublished(uint64_t tuples, uint64_t stringBytes)
// The strings' size goes before the tuples' that point into them
{
    counter(*relation.stringView.mapping(), 0).store(stringBytes, std::memory_order_release);
    counter(*relation.dataView.mapping(), 0).store(tuples, std::memory_order_seq_cst);
}
//---------------------------------------------------------------------------
void RelationMapped::WriterLock::syncAppended(uint64_t fromTuples, uint64_t toTuples, uint64_t fromBytes, uint64_t toBytes)
// The strings, then the blocks that hold the tuples
{
    auto data = relation.dataView.mapping();
    auto strings = relation.stringView.mapping();
    if (toBytes > fromBytes) syncRange(*strings, headerSize + fromBytes, headerSize + toBytes, relation.stringPath);
    if (toTuples > fromTuples) {
        uint64_t firstBlock = fromTuples >> blockShift, endBlock = ((toTuples - 1) >> blockShift) + 1;
        syncRange(*data, headerSize + firstBlock * blockBytes(*relation.layout), headerSize + endBlock * blockBytes(*relation.layout), relation.dataPath);
    }
}
//---------------------------------------------------------------------------
void RelationMapped::WriterLock::syncHeaders()
// The string file's first
{
    syncRange(*relation.stringView.mapping(), 0, headerSize, relation.stringPath);
    syncRange(*relation.dataView.mapping(), 0, headerSize, relation.dataPath);
}
//---------------------------------------------------------------------------
void RelationMapped::setupInsert(Writer* writer, RelationMapped* relation)
// The writer's memory belongs to generated code; the flush is registered
// with the transaction the rows belong to
{
    new (writer) Writer{};
    writer->relation = relation;
    writer->statementWriter = relation->writerLock.joinWriter();
    relation->refreshWriter(*writer);
}
//---------------------------------------------------------------------------
void RelationMapped::initializeInsertLocalState(Writer* writer, StatisticsLocalState* state)
// The insert local state is a statistics local state
{
    writer->relation->initializeStatisticsLocalState(*state);
}
//---------------------------------------------------------------------------
uint64_t RelationMapped::insert(Writer* writer, const uint8_t* tuple, StatisticsLocalState* state)
// Statistics first, outside the mutex; then the tuple is written into its
// block column by column and published by the exchange of size
{
    RelationMapped& relation = *writer->relation;
    const RelationLayout& layout = *relation.layout;
    relation.addToStatistics(tuple, *state);
    std::lock_guard lock(relation.insertMutex);
    // Another writer of the relation may have replaced a mapping
    if (writer->dataSnapshot->getVersion() != relation.dataView.version() || writer->stringSnapshot->getVersion() != relation.stringView.version()) relation.refreshWriter(*writer);
    uint64_t tupleId = relation.writerLock.appendedTuples;
    if (tupleId == counter(*writer->dataSnapshot, 1).load(std::memory_order_relaxed)) {
        relation.growData();
        relation.refreshWriter(*writer);
    }
    uint8_t* block = writer->data + (tupleId >> blockShift) * blockBytes(layout);
    uint64_t row = tupleId & (blockSize - 1);
    layout.scatterTuple(tuple, block, blockSize, row, [&](uint8_t* slot, const uint8_t* value) { storeString(*writer, slot, value); });
    relation.writerLock.appendedTuples = tupleId + 1;
    if (relation.writerLock.publishesAtOnce()) counter(*writer->dataSnapshot, 0).exchange(tupleId + 1, std::memory_order_seq_cst);
    return tupleId;
}
//---------------------------------------------------------------------------
void RelationMapped::destroyInsertLocalState(Writer* writer, StatisticsLocalState* state)
// Forwarded to the base
{
    writer->relation->destroyStatisticsLocalState(*state);
}
//---------------------------------------------------------------------------
void RelationMapped::Writer::destroy(Writer* writer)
// The count was cleared already when the transaction ended before
{
    if (writer->statementWriter) {
        writer->statementWriter = false;
        writer->relation->writerLock.leaveWriter();
    }
    writer->~Writer();
}
//---------------------------------------------------------------------------
void RelationMapped::Reader::init(Reader* reader, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount)
// The reader's memory belongs to generated code
{
    new (reader) Reader{};
    RelationReader::init(reader, columns, columnCount, restrictions, restrictionValues, restrictionCount);
}
//---------------------------------------------------------------------------
void RelationMapped::Reader::destroy(Reader* reader)
// Releases what is still held
{
    reader->~Reader();
}
//---------------------------------------------------------------------------
uint64_t RelationMapped::attachReader(RelationMapped* relation, Reader* reader)
// The size is read before both snapshots are taken: every byte of a
// counted tuple was written, and both files grown for it, before the size
// that counts it was published. The string snapshot of an earlier attach
// stays held: strings read through it may still be in use.
{
    Transaction* transaction = currentTransaction();
    uint64_t size;
    std::shared_ptr<FileViewMapping> strings;
    if (relation->writerLock.isWriting(transaction)) {
        // The writing transaction's own tuples, taken together with the
        // mappings that hold them; none that its running statement appends
        std::lock_guard lock(relation->insertMutex);
        reader->dataSnapshot = relation->dataView.mapping();
        size = relation->writerLock.writerVisibleTuples();
        strings = relation->stringView.mapping();
    } else {
        size = relation->writerLock.scanTuples(relation->snapshotPublishedTuples(reader->dataSnapshot, true));
        strings = relation->stringView.mapping();
    }
    if (reader->stringSnapshot && reader->stringSnapshot != strings) reader->earlierStringSnapshots.push_back(std::move(reader->stringSnapshot));
    reader->stringSnapshot = std::move(strings);
    reader->data = reinterpret_cast<const uint8_t*>(reader->dataSnapshot->getAddress()) + headerSize;
    reader->strings = reinterpret_cast<const uint8_t*>(reader->stringSnapshot->getAddress()) + headerSize;
    reader->tupleCount = visibleTuples(*reader->dataSnapshot, size, relation->layout->tupleSize);
    return reader->tupleCount;
}
//---------------------------------------------------------------------------
void RelationMapped::detachReader(RelationMapped* /*relation*/, Reader* reader)
// The string snapshots stay: the plan may still hold strings read through them
{
    reader->dataSnapshot.reset();
    reader->tupleCount = 0;
    reader->data = nullptr;
    reader->strings = nullptr;
}
//---------------------------------------------------------------------------
void RelationMapped::prefetchStrings(const uint8_t* column, const uint32_t* selection, const uint8_t* strings, uint64_t count)
// A stored long string holds its length in the low half of word 0 and its
// offset in the string data in word 1
{
    for (uint64_t index = 0; index < count; ++index) {
        uint64_t words[2];
        std::memcpy(words, column + uint64_t(selection[index]) * sizeof(words), sizeof(words));
        if (static_cast<uint32_t>(words[0]) > RuntimeString::inlineCapacity) __builtin_prefetch(strings + words[1]);
    }
}
//---------------------------------------------------------------------------
void RelationMapped::prefetchValues(const uint8_t* column, const uint32_t* selection, uint64_t width, uint64_t count)
// Sparse: the selected rows lie more than a line apart on average; each line once
{
    if (!count || count * 64 >= (uint64_t(selection[count - 1] - selection[0]) + 1) * width) return;
    uintptr_t previous = 0;
    for (uint64_t index = 0; index < count; ++index) {
        uintptr_t line = reinterpret_cast<uintptr_t>(column + uint64_t(selection[index]) * width) & ~uintptr_t(63);
        if (line != previous) __builtin_prefetch(reinterpret_cast<const void*>(line));
        previous = line;
    }
}
//---------------------------------------------------------------------------
void RelationMapped::buildSample(const Reader& reader, TableSample& sample) const
// The chosen tuples column-wise from their blocks
{
    sample.cardinality = reader.tupleCount;
    std::vector<uint64_t> ids = TableSample::chooseStoredTuples(reader.tupleCount);
    const RelationLayout& layout = *this->layout;
    sample.resetBuffer(static_cast<uint32_t>(ids.size()), layout.tupleSize);
    for (uint32_t index = 0; index < ids.size(); ++index) sample.copyStoredRow(layout, index, reader.data + (ids[index] >> blockShift) * blockBytes(layout), blockSize, ids[index] & (blockSize - 1), reader.strings);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RelationMapped::Descriptors::setupInsert = RuntimeFunctionDescriptor::describe("setupInsert", &RelationMapped::setupInsert, 0);
const RuntimeFunctionDescriptor RelationMapped::Descriptors::initializeInsertLocalState = RuntimeFunctionDescriptor::describe("initializeInsertLocalState", &RelationMapped::initializeInsertLocalState, 0);
const RuntimeFunctionDescriptor RelationMapped::Descriptors::insert = RuntimeFunctionDescriptor::describe("insert", &RelationMapped::insert, 0);
const RuntimeFunctionDescriptor RelationMapped::Descriptors::destroyInsertLocalState = RuntimeFunctionDescriptor::describe("destroyInsertLocalState", &RelationMapped::destroyInsertLocalState, 0);
const RuntimeFunctionDescriptor RelationMapped::Descriptors::attachReader = RuntimeFunctionDescriptor::describe("attachReader", &RelationMapped::attachReader, 0);
const RuntimeFunctionDescriptor RelationMapped::Descriptors::detachReader = RuntimeFunctionDescriptor::describe("detachReader", &RelationMapped::detachReader, 0);
const RuntimeFunctionDescriptor RelationMapped::Descriptors::prefetchStrings = RuntimeFunctionDescriptor::describe("prefetchStrings", &RelationMapped::prefetchStrings, 0);
const RuntimeFunctionDescriptor RelationMapped::Descriptors::prefetchValues = RuntimeFunctionDescriptor::describe("prefetchValues", &RelationMapped::prefetchValues, 0);
const RuntimeFunctionDescriptor RelationMapped::Writer::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationMapped::Writer::destroy, 0);
const RuntimeFunctionDescriptor RelationMapped::Reader::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RelationMapped::Reader::init, 0);
const RuntimeFunctionDescriptor RelationMapped::Reader::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationMapped::Reader::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
