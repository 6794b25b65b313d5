#include "rts/storage/RelationTiles.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/DatabaseFile.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/RowFormat.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include "rts/storage/SampleFile.hpp"
#include "rts/storage/TableFileState.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <new>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Does the path copy of a summary slot hold the path?
template <typename Slot>
bool holdsPath(const Slot& slot, uint32_t length, const uint8_t* path)
// The length first: free slots have length 0
{
    return slot.pathLength == length && slot.path.size() == length && !std::memcmp(slot.path.begin(), path, length);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationTiles::RelationTiles()
// Free slots have empty path copies
{
}
//---------------------------------------------------------------------------
void RelationTiles::open(Database& database, const RelationLayout& layout, uint64_t relationId, bool openExisting, TableSample* sample)
// With the database's path
{
    open(database.getPath(), layout, relationId, openExisting, sample);
}
//---------------------------------------------------------------------------
void RelationTiles::open(const std::string& databasePath, const RelationLayout& layout, uint64_t relationId, bool openExisting, TableSample* sample)
// Files, tile size, layout, summaries, then the statistics
{
    if (databasePath.empty()) {
        useTileShift(tuplesPerTileShiftSetting.get() % 32, layout);
        if (!dataView.createAnonymous(TileFormat::dataHeaderSize) || !stringView.createAnonymous(TileFormat::stringHeaderSize)) throw RuntimeException(sqlstate::ExternalSystemError, sourceMessage(RelationTiles::sourcePath, "unable to allocate table data"));
        TileFormat::formatDataHeader(reinterpret_cast<uint8_t*>(dataView.mapping()->getAddress()), tileShift);
        this->layout = &layout;
        writerLock.hasFiles = false;
        writerLock.resetCounts();
        resetStatistics();
        return;
    }

    dataPath = dataFilePath(databasePath, relationId);
    stringPath = stringFilePath(databasePath, relationId);
    writerLock.tableObjectId = relationId;
    // The files of a table whose creation was logged but whose files were
    // not created (a crash after the catalog commit) are created empty, as
    // long as neither holds anything and no stored sample records a tuple
    bool recreate = openExisting && tableFilesCutShort(dataPath, stringPath, databasePath, relationId);
    if (recreate) std::cerr << "creating the data files " << dataPath << " and " << stringPath << " of a table whose creation was cut short" << std::endl;
    if (!openExisting || recreate) {
        useTileShift(tuplesPerTileShiftSetting.get() % 32, layout);
        if (!dataView.create(dataPath, TileFormat::dataHeaderSize)) raiseFileError("unable to create data file {0}", dataPath);
        if (!stringView.create(stringPath, TileFormat::stringHeaderSize)) raiseFileError("unable to create data file {0}", stringPath);
        TileFormat::formatDataHeader(reinterpret_cast<uint8_t*>(dataView.mapping()->getAddress()), tileShift);
        // The new files must survive a crash once rows committed into them do
        if (!syncDirectoryOf(dataPath)) raiseFileError("unable to create data file {0}", dataPath);
        this->layout = &layout;
        writerLock.hasFiles = true;
        writerLock.resetCounts();
        resetStatistics();
        return;
    }

    // A file too short for its header cannot be read
    if (!dataView.open(dataPath, true) || dataView.mapping()->getLength() < TileFormat::dataHeaderSize) raiseFileError("unable to open data file {0}", dataPath);
    if (!stringView.open(stringPath, true) || stringView.mapping()->getLength() < TileFormat::stringHeaderSize) raiseFileError("unable to open data file {0}", stringPath);
    useTileShift(TileFormat::useRecordedTileShift(reinterpret_cast<uint8_t*>(dataView.mapping()->getAddress()), dataPath), layout);
    this->layout = &layout;
    writerLock.hasFiles = true;
    writerLock.resetCounts();
    completeExchange();
    uint64_t tuples = tupleCount();

    TableSample local;
    TableSample& target = sample ? *sample : local;
    uint64_t computedAt = target.computedAt;
    bool accepted = SampleFile::read(databasePath, relationId, target) && target.fitsLayout(layout) && TableSample::countsAgree(static_cast<double>(tuples), static_cast<double>(target.cardinality));
    loadSummaries();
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
        uint64_t perTile = tuplesPerTile(), blockSize = tileBlockSize();
        for (uint64_t first = 0; first < reader.tupleCount; first += perTile) statistics->addStoredRows(reader.data + (first >> tileShift) * blockSize + TileFormat::tileHeaderSize, perTile, std::min<uint64_t>(perTile, reader.tupleCount - first), reader.strings);
    } catch (...) {
        detachReader(this, &reader);
        throw;
    }
    detachReader(this, &reader);
    computeSample(target);
}
//---------------------------------------------------------------------------
void RelationTiles::completeExchange()
// Both writes again, from the record: whichever of them the crash left
// undone is done, the other is repeated. Then synced, as a build would have
{
    auto data = dataView.mapping();
    std::atomic_ref<uint64_t> word = headerWord(*data, TileFormat::exchangeJournalOffset / 8);
    uint64_t value = word.load(std::memory_order_acquire);
    if (!value) return;
    uint64_t journal = value - 1, width = layout->tupleSize, recordSize = 2 * (sizeof(uint64_t) + width);
    auto strings = stringView.mapping();
    uint64_t areaSize = strings->getLength() - TileFormat::stringHeaderSize;
    if (journal > areaSize || recordSize > areaSize - journal) raiseFileError("data file {0} records a tuple exchange outside its string file", dataPath);
    const uint8_t* record = reinterpret_cast<const uint8_t*>(strings->getAddress()) + TileFormat::stringHeaderSize + journal;
    uint64_t a, b;
    std::memcpy(&a, record, sizeof(a));
    std::memcpy(&b, record + sizeof(a), sizeof(b));
    uint64_t capacity = headerWord(*data, 1).load(std::memory_order_relaxed);
    if (a >= capacity || b >= capacity || TileFormat::tileBlockOffset((std::max(a, b) >> tileShift) + 1, tileShift, width) > data->getLength()) raiseFileError("data file {0} records a tuple exchange outside its tiles", dataPath);
    alignas(Writer) unsigned char memory[sizeof(Writer)];
    Writer* writer = reinterpret_cast<Writer*>(memory);
    prepareWriter(writer, this);
    rewriteTuple(*writer, record + 2 * sizeof(uint64_t), a);
    rewriteTuple(*writer, record + 2 * sizeof(uint64_t) + width, b);
    Writer::destroy(writer);
    for (uint64_t tuple : {a, b}) RelationWriterLock::syncRange(*data, TileFormat::tileBlockOffset(tuple >> tileShift, tileShift, width), TileFormat::tileBlockOffset((tuple >> tileShift) + 1, tileShift, width), dataPath);
    word.store(0, std::memory_order_release);
    RelationWriterLock::syncRange(*data, 0, TileFormat::dataHeaderSize, dataPath);
    std::cerr << "completed the exchange of tuples " << a << " and " << b << " of " << dataPath << " that a crash cut off" << std::endl;
}
//---------------------------------------------------------------------------
void RelationTiles::useTileShift(uint32_t shift, const RelationLayout& layout)
// The tile headers are changed atomically: every tile block must be 8-byte aligned
{
    if (!TileFormat::hasAlignedTileBlocks(shift, layout.tupleSize)) throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(RelationTiles::sourcePath, "tiles of {0} tuples do not keep tuples of {1} bytes aligned"), TileFormat::tuplesPerTile(shift), layout.tupleSize));
    tileShift = shift;
}
//---------------------------------------------------------------------------
void RelationTiles::loadSummaries()
// A path outside the string area is a damaged file, never read
{
    auto data = dataView.mapping();
    auto strings = stringView.mapping();
    auto header = reinterpret_cast<const uint8_t*>(data->getAddress());
    const uint8_t* area = reinterpret_cast<const uint8_t*>(strings->getAddress()) + TileFormat::stringHeaderSize;
    uint64_t areaSize = strings->getLength() - TileFormat::stringHeaderSize;
    auto copyPath = [&](const PathSummarySlot& slot, SmallVector<uint8_t, 64>& path) {
        path.clear();
        if (slot.isFree()) return;
        if (slot.pathOffset > areaSize || slot.pathLength > areaSize - slot.pathOffset) raiseFileError("data file {0} holds a path summary outside its string file", dataPath);
        for (uint32_t index = 0; index < slot.pathLength; ++index) path.push_back(area[slot.pathOffset + index]);
    };
    for (uint32_t index = 0; index < extractedPaths.size(); ++index) {
        static_cast<ExtractedPathSlot&>(extractedPaths[index]) = ExtractedPathSlot::load(header, index);
        copyPath(extractedPaths[index], extractedPaths[index].path);
    }
    for (uint32_t index = 0; index < frequentPaths.size(); ++index) {
        static_cast<FrequentPathSlot&>(frequentPaths[index]) = FrequentPathSlot::load(header, index);
        copyPath(frequentPaths[index], frequentPaths[index].path);
    }
}
//---------------------------------------------------------------------------
void RelationTiles::buildSample(const Reader& reader, TableSample& sample) const
// The chosen tuples column-wise from their tiles
{
    sample.cardinality = reader.tupleCount;
    std::vector<uint64_t> ids = TableSample::chooseStoredTuples(reader.tupleCount);
    sample.resetBuffer(static_cast<uint32_t>(ids.size()), layout->tupleSize);
    uint64_t blockSize = tileBlockSize();
    for (uint32_t index = 0; index < ids.size(); ++index) {
        const uint8_t* tileData = reader.data + (ids[index] >> tileShift) * blockSize + TileFormat::tileHeaderSize;
        sample.copyStoredRow(*layout, index, tileData, tuplesPerTile(), ids[index] & (tuplesPerTile() - 1), reader.strings);
    }
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::tileBlockSize() const
// T x W + H
{
    return TileFormat::tileBlockSize(tileShift, layout->tupleSize);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tuples of a data mapping visible for a tuple count
uint64_t visibleTuples(const FileViewMapping& mapping, uint64_t count, uint64_t blockSize, uint32_t shift)
// Whole tile blocks only; a block size of 0 divides by 1
{
    uint64_t length = mapping.getLength();
    if (length < TileFormat::dataHeaderSize) return 0;
    uint64_t blocks = (length - TileFormat::dataHeaderSize) / (blockSize ? blockSize : 1);
    // Blocks beyond those the count fills would overflow blocks x T
    if (blocks > (count >> (shift % 32))) return count;
    return std::min(count, blocks << (shift % 32));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::tupleCount() const
// Through a fresh snapshot taken after the count was read
{
    std::shared_ptr<FileViewMapping> data;
    uint64_t count = writerLock.readableTuples(snapshotPublishedTuples(data, false));
    return visibleTuples(*data, count, tileBlockSize(), tileShift);
}
//---------------------------------------------------------------------------
int32_t RelationTiles::findExtractedPath(uint32_t length, const uint8_t* path) const
// The empty path matches no slot, free ones included
{
    if (!length) return -1;
    std::lock_guard lock(relationMutex);
    for (uint32_t index = 0; index < extractedPaths.size(); ++index)
        if (holdsPath(extractedPaths[index], length, path)) return static_cast<int32_t>(index);
    return -1;
}
//---------------------------------------------------------------------------
bool RelationTiles::copyExtractedSketch(uint32_t length, const uint8_t* path, uint8_t sketch[64]) const
// As findExtractedPath
{
    if (!length) return false;
    std::lock_guard lock(relationMutex);
    for (auto& slot : extractedPaths)
        if (holdsPath(slot, length, path)) {
            std::memcpy(sketch, slot.registers, sizeof(slot.registers));
            return true;
        }
    return false;
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::frequentPathCount(uint32_t length, const uint8_t* path) const
// The bound of the Space-Saving summary for an untracked path
{
    std::lock_guard lock(relationMutex);
    uint64_t smallest = ~uint64_t(0);
    for (auto& slot : frequentPaths) {
        if (length && holdsPath(slot, length, path)) return slot.count;
        smallest = std::min(smallest, slot.count);
    }
    return smallest;
}
//---------------------------------------------------------------------------
void RelationTiles::initializeInsertLocalState(Writer* writer, StatisticsLocalState* state)
// The insert local state is a statistics local state
{
    writer->relation->initializeStatisticsLocalState(*state);
}
//---------------------------------------------------------------------------
void RelationTiles::destroyInsertLocalState(Writer* writer, StatisticsLocalState* state)
// Forwarded to the base
{
    writer->relation->destroyStatisticsLocalState(*state);
}
//---------------------------------------------------------------------------
void RelationTiles::Reader::init(Reader* reader, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount)
// The reader's memory belongs to generated code
{
    new (reader) Reader{};
    RelationReader::init(reader, columns, columnCount, restrictions, restrictionValues, restrictionCount);
}
//---------------------------------------------------------------------------
void RelationTiles::Reader::destroy(Reader* reader)
// Releases the snapshots; a run that failed between attach and detach
// destroys its reader still attached, which must leave the scan gate too
{
    if (reader->relation) detachReader(reader->relation, reader);
    reader->~Reader();
}
//---------------------------------------------------------------------------
const FileViewMapping* RelationTiles::Reader::keepCurrentStrings() const
// One entry per mapping: the file moves seldom, the tiles are many
{
    std::shared_ptr<FileViewMapping> current = relation->stringView.mapping();
    std::lock_guard lock(tileSnapshotLatch);
    if (tileStringSnapshots.empty() || tileStringSnapshots.back() != current) tileStringSnapshots.push_back(std::move(current));
    return tileStringSnapshots.back().get();
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::attachReader(RelationTiles* relation, Reader* reader)
// The count is read before both snapshots are taken: every byte of a
// counted tuple was stored, and both files grown for it, before the count
// that counts it was published
{
    // A reorganisation moving tuples keeps new scans out until it is done
    uint64_t gate = relation->scanGate.load(std::memory_order_relaxed);
    while ((gate & scanGateClosed) || !relation->scanGate.compare_exchange_weak(gate, gate + 1, std::memory_order_acquire)) {
        if (gate & scanGateClosed) {
            std::this_thread::yield();
            gate = relation->scanGate.load(std::memory_order_relaxed);
        }
    }
    uint64_t count;
    std::shared_ptr<FileViewMapping> strings;
    if (relation->writerLock.isWriting(currentTransaction())) {
        // The writing transaction's own tuples, taken together with the
        // mappings that hold them; none that its running statement appends
        std::lock_guard lock(relation->relationMutex);
        reader->dataSnapshot = relation->dataView.mapping();
        count = relation->writerLock.writerVisibleTuples();
        strings = relation->stringView.mapping();
    } else {
        count = relation->writerLock.scanTuples(relation->snapshotPublishedTuples(reader->dataSnapshot, true));
        strings = relation->stringView.mapping();
    }
    if (reader->stringSnapshot && reader->stringSnapshot != strings) reader->earlierStringSnapshots.push_back(std::move(reader->stringSnapshot));
    reader->stringSnapshot = std::move(strings);
    reader->data = reinterpret_cast<const uint8_t*>(reader->dataSnapshot->getAddress()) + TileFormat::dataHeaderSize;
    reader->strings = reinterpret_cast<const uint8_t*>(reader->stringSnapshot->getAddress()) + TileFormat::stringHeaderSize;
    reader->relation = relation;
    reader->tupleCount = visibleTuples(*reader->dataSnapshot, count, relation->tileBlockSize(), relation->tileShift);
    return reader->tupleCount;
}
//---------------------------------------------------------------------------
void RelationTiles::detachReader(RelationTiles* relation, Reader* reader)
// The data snapshot goes; the string snapshots stay until destroy: the plan
// may still hold strings read through them (a temp, a sort, a hash table)
// while an insert moves the string file. A reader detached twice leaves the
// scan gate once
{
    if (reader->dataSnapshot) relation->scanGate.fetch_sub(1, std::memory_order_release);
    reader->dataSnapshot.reset();
    reader->tupleCount = 0;
    reader->data = nullptr;
    reader->strings = nullptr;
    reader->relation = nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
