#include "infra/parallel/Scheduler.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationTiles.hpp"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void RelationTiles::prepareWriter(Writer* writer, RelationTiles* relation)
// The writer's memory belongs to the caller
{
    new (writer) Writer{};
    writer->relation = relation;
    relation->refreshWriter(*writer);
}
//---------------------------------------------------------------------------
void RelationTiles::setupInsert(Writer* writer, RelationTiles* relation)
// The writer's memory belongs to generated code; an empty relation keeps
// its header-only data file until the first insert grows it
{
    prepareWriter(writer, relation);
    writer->statementWriter = relation->writerLock.joinWriter();
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::insert(Writer* writer, const uint8_t* row, StatisticsLocalState* state)
// Statistics first, outside the mutex; without a writing transaction the
// count is published by exchange after every byte of the row. The tile
// building runs after the unlock, over committed tiles only.
{
    RelationTiles& relation = *writer->relation;
    relation.addToStatistics(row, *state);
    uint64_t n;
    bool committedBelow;
    {
        std::lock_guard lock(relation.relationMutex);
        if (writer->dataSnapshot->getVersion() != relation.dataView.version() || writer->stringSnapshot->getVersion() != relation.stringView.version()) relation.refreshWriter(*writer);
        n = relation.writerLock.appendedTuples;
        if (n == std::atomic_ref<uint64_t>(writer->header[1]).load(std::memory_order_relaxed)) {
            relation.growData();
            relation.refreshWriter(*writer);
        }
        storeTuple(*writer, row, n);
        relation.writerLock.appendedTuples = n + 1;
        std::atomic_ref<uint64_t> published(writer->header[0]);
        if (relation.writerLock.publishesAtOnce()) published.exchange(n + 1, std::memory_order_seq_cst);
        committedBelow = published.load(std::memory_order_relaxed) >= n;
    }
    if (n && !(n & (relation.tuplesPerTile() - 1)) && committedBelow) relation.buildTileGroups(n - 1, n);
    return n;
}
//---------------------------------------------------------------------------
void RelationTiles::Writer::destroy(Writer* writer)
// The count was cleared already when the transaction ended before
{
    if (writer->statementWriter) {
        writer->statementWriter = false;
        writer->relation->writerLock.leaveWriter();
    }
    writer->~Writer();
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::WriterLock::publishedTuples() const
// The data file header's count
{
    return headerWord(*relation.dataView.mapping(), 0).load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::WriterLock::publishedStringBytes() const
// The string file header's used bytes
{
    return headerWord(*relation.stringView.mapping(), 0).load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
void RelationTiles::WriterLock::storePublished(uint64_t tuples, uint64_t stringBytes)
// The strings' count goes first and never back: the tile building publishes
// its bytes at once, also behind those of a transaction
{
    std::atomic_ref<uint64_t> used = headerWord(*relation.stringView.mapping(), 0);
    used.store(std::max(used.load(std::memory_order_relaxed), stringBytes), std::memory_order_release);
    headerWord(*relation.dataView.mapping(), 0).store(tuples, std::memory_order_seq_cst);
}
//---------------------------------------------------------------------------
void RelationTiles::WriterLock::syncAppended(uint64_t fromTuples, uint64_t toTuples, uint64_t fromBytes, uint64_t toBytes)
// The strings, then the tile blocks that hold the tuples
{
    auto data = relation.dataView.mapping();
    auto strings = relation.stringView.mapping();
    if (toBytes > fromBytes) syncRange(*strings, TileFormat::stringHeaderSize + fromBytes, TileFormat::stringHeaderSize + toBytes, relation.stringPath);
    if (toTuples > fromTuples) {
        uint64_t shift = relation.tileShift, tupleSize = relation.layout->tupleSize;
        uint64_t firstBlock = fromTuples >> shift, endBlock = ((toTuples - 1) >> shift) + 1;
        syncRange(*data, TileFormat::tileBlockOffset(firstBlock, shift, tupleSize), TileFormat::tileBlockOffset(endBlock, shift, tupleSize), relation.dataPath);
    }
}
//---------------------------------------------------------------------------
void RelationTiles::WriterLock::syncHeaders()
// The string file's first; the data file header holds the summaries too
{
    syncRange(*relation.stringView.mapping(), 0, TileFormat::stringHeaderSize, relation.stringPath);
    syncRange(*relation.dataView.mapping(), 0, TileFormat::dataHeaderSize, relation.dataPath);
}
//---------------------------------------------------------------------------
void RelationTiles::WriterLock::afterCommit(uint64_t fromTuples, uint64_t toTuples)
// The tile boundaries in (fromTuples, toTuples] were crossed while tuples
// below them were uncommitted
{
    relation.buildTileGroups(fromTuples, toTuples);
}
//---------------------------------------------------------------------------
void RelationTiles::buildTileGroups(uint64_t fromTuples, uint64_t toTuples)
// The groups are independent: they are built side by side, each thread with
// a writer of its own (an insert's writer is shared by the plan's workers).
// The insert or commit stands whatever the building does: a failure leaves
// the group unbuilt (its scans parse the documents).
{
    RelationTiles& relation = *this;
    uint64_t tuplesPerTile = relation.tuplesPerTile();
    uint64_t first = (fromTuples / tuplesPerTile + 1) * tuplesPerTile;
    if (first > toTuples) return;
    uint64_t boundaries = (toTuples - first) / tuplesPerTile + 1;
    std::atomic<uint64_t> next{0};
    auto build = [&]() {
        alignas(Writer) unsigned char memory[sizeof(Writer)];
        Writer* writer = reinterpret_cast<Writer*>(memory);
        try {
            prepareWriter(writer, &relation);
        } catch (const std::exception& error) {
            std::cerr << "the tiles of tuples " << fromTuples << " to " << toTuples << " are not built: " << error.what() << std::endl;
            return;
        }
        for (uint64_t index = next++; index < boundaries; index = next++) {
            uint64_t n = first + index * tuplesPerTile;
            try {
                relation.tileGroupBuilder(*writer, n);
            } catch (const std::exception& error) {
                std::cerr << "the tiles below tuple " << n << " are not built: " << error.what() << std::endl;
            }
        }
        Writer::destroy(writer);
    };
    // Most boundaries end no group; one thread per group at most
    uint64_t groups = boundaries / std::max<uint64_t>(reorderCountSetting.get(), 1) + 1;
    std::vector<std::thread> helpers;
    for (uint64_t count = std::min<uint64_t>(groups, defaultParallelism()); helpers.size() + 1 < count;) {
        try {
            helpers.emplace_back(build);
        } catch (const std::system_error&) {
            break;
        }
    }
    build();
    for (auto& helper : helpers) helper.join();
}
//---------------------------------------------------------------------------
void RelationTiles::refreshWriter(Writer& writer) const
// Snapshots of the current mappings
{
    writer.dataSnapshot = dataView.mapping();
    writer.stringSnapshot = stringView.mapping();
    writer.header = reinterpret_cast<uint64_t*>(writer.dataSnapshot->getAddress());
    writer.data = reinterpret_cast<uint8_t*>(writer.dataSnapshot->getAddress()) + TileFormat::dataHeaderSize;
    writer.strings = reinterpret_cast<uint8_t*>(writer.stringSnapshot->getAddress()) + TileFormat::stringHeaderSize;
}
//---------------------------------------------------------------------------
void RelationTiles::growData()
// The capacity is raised only after the file has grown
{
    auto data = dataView.mapping();
    uint64_t blocks = headerWord(*data, 1).load(std::memory_order_relaxed) >> tileShift;
    uint64_t newBlocks = TileFormat::grownTileBlocks(blocks);
    uint64_t length = TileFormat::tileBlockOffset(newBlocks, tileShift, layout->tupleSize);
    if (length > data->getLength() && !dataView.grow(length)) throw RuntimeException(dataView.failureState(), sourceMessage(RelationTiles::sourcePath, "unable to grow data file"));
    headerWord(*dataView.mapping(), 1).store(newBlocks << tileShift, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::reserveString(Writer& writer, uint64_t length, bool lock)
// Under the relation mutex, taken here with lock
{
    std::unique_lock guard(writer.relation->relationMutex, std::defer_lock);
    if (lock) guard.lock();
    return reserveStringHeld(writer, length, lock || writer.relation->writerLock.publishesAtOnce());
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::reserveBuildingString(Writer& writer, uint64_t length)
// The caller holds the mutex
{
    return reserveStringHeld(writer, length, true);
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::reserveStringHeld(Writer& writer, uint64_t length, bool publish)
// The header of the current mapping counts, not that of the writer's
// snapshot: another writer may have grown the file since
{
    RelationTiles& relation = *writer.relation;
    auto strings = relation.stringView.mapping();
    uint64_t used = relation.writerLock.appendedStringBytes;
    uint64_t capacity = headerWord(*strings, 1).load(std::memory_order_relaxed);
    if (capacity - used < length) {
        capacity = TileFormat::grownStringCapacity(capacity, used, length);
        if (capacity + TileFormat::stringHeaderSize > strings->getLength() && !relation.stringView.grow(capacity + TileFormat::stringHeaderSize)) throw RuntimeException(relation.stringView.failureState(), sourceMessage(RelationTiles::sourcePath, "unable to grow string file"));
        strings = relation.stringView.mapping();
        headerWord(*strings, 1).store(capacity, std::memory_order_relaxed);
    }
    if (writer.stringSnapshot != strings) {
        writer.stringSnapshot = strings;
        writer.strings = reinterpret_cast<uint8_t*>(strings->getAddress()) + TileFormat::stringHeaderSize;
    }
    relation.writerLock.appendedStringBytes = used + length;
    if (publish) {
        std::atomic_ref<uint64_t> published = headerWord(*strings, 0);
        published.store(std::max(published.load(std::memory_order_relaxed), used + length), std::memory_order_release);
    }
    return used;
}
//---------------------------------------------------------------------------
void RelationTiles::storeString(Writer& writer, uint8_t* slot, const uint8_t* valueBytes)
// A long string keeps its length and prefix; the string offset replaces its address
{
    RuntimeString value;
    std::memcpy(&value, valueBytes, sizeof(value));
    if (value.isInline()) {
        std::memcpy(slot, &value, sizeof(value));
        return;
    }
    uint64_t offset = reserveString(writer, value.length(), false);
    std::memcpy(writer.strings + offset, value.data(), value.length());
    RuntimeString stored{value.word0, offset};
    std::memcpy(slot, &stored, sizeof(stored));
    RuntimeString::releaseTemporary(value);
}
//---------------------------------------------------------------------------
void RelationTiles::storeTuple(Writer& writer, const uint8_t* row, uint64_t n)
// The first tuple of a tile also prepares the tile header
{
    RelationTiles& relation = *writer.relation;
    auto data = relation.dataView.mapping();
    uint64_t j = n & (relation.tuplesPerTile() - 1);
    uint8_t* tileData = reinterpret_cast<uint8_t*>(data->getAddress()) + TileFormat::tileBlockOffset(n >> relation.tileShift, relation.tileShift, relation.layout->tupleSize) + TileFormat::tileHeaderSize;
    if (!j) TileHeader::initialize(tileData - TileFormat::tileHeaderSize);
    relation.layout->scatterTuple(row, tileData, relation.tuplesPerTile(), j, [&](uint8_t* slot, const uint8_t* value) { storeString(writer, slot, value); });
}
//---------------------------------------------------------------------------
void RelationTiles::rewriteTuple(Writer& writer, const uint8_t* row, uint64_t n)
// Into the current mapping under the mutex: a growth that moves the mapping
// copies the tiles under the mutex
{
    RelationTiles& relation = *writer.relation;
    uint64_t j = n & (relation.tuplesPerTile() - 1);
    uint64_t blockOffset = TileFormat::tileBlockOffset(n >> relation.tileShift, relation.tileShift, relation.layout->tupleSize);
    std::lock_guard lock(relation.relationMutex);
    auto data = relation.dataView.mapping();
    uint8_t* tileData = reinterpret_cast<uint8_t*>(data->getAddress()) + blockOffset + TileFormat::tileHeaderSize;
    relation.layout->scatterTuple(row, tileData, relation.tuplesPerTile(), j, [](uint8_t* slot, const uint8_t* value) { std::memcpy(slot, value, sizeof(RuntimeString)); });
}
//---------------------------------------------------------------------------
void RelationTiles::loadTuple(Writer& writer, uint8_t* row, uint64_t n)
// Through a fresh snapshot
{
    RelationTiles& relation = *writer.relation;
    auto data = relation.dataView.mapping();
    const uint8_t* tileData = reinterpret_cast<const uint8_t*>(data->getAddress()) + TileFormat::tileBlockOffset(n >> relation.tileShift, relation.tileShift, relation.layout->tupleSize) + TileFormat::tileHeaderSize;
    relation.layout->gatherTuple(row, tileData, relation.tuplesPerTile(), n & (relation.tuplesPerTile() - 1));
}
//---------------------------------------------------------------------------
void RelationTiles::syncTileGroup(uint64_t firstTile, uint64_t tiles)
// The tile building writes in place after the commit that published the
// group: its changes are synced here, not by a later commit
{
    if (!writerLock.hasFiles) return;
    auto strings = stringView.mapping();
    RelationWriterLock::syncRange(*strings, 0, TileFormat::stringHeaderSize + headerWord(*strings, 0).load(std::memory_order_acquire), stringPath);
    auto data = dataView.mapping();
    RelationWriterLock::syncRange(*data, TileFormat::tileBlockOffset(firstTile, tileShift, layout->tupleSize), TileFormat::tileBlockOffset(firstTile + tiles, tileShift, layout->tupleSize), dataPath);
    RelationWriterLock::syncRange(*data, 0, TileFormat::dataHeaderSize, dataPath);
}
//---------------------------------------------------------------------------
bool RelationTiles::tryCloseScanGate()
// Only from no scan at all: a scan that read some tiles of a group before
// the exchanges and others after them would see tuples twice or miss them.
// Another reorganisation holding the gate is waited for: it keeps scans
// out only while it exchanges tuples
{
    uint64_t gate = scanGate.load(std::memory_order_relaxed);
    while (true) {
        if (gate & ~scanGateClosed) return false;
        if (gate & scanGateClosed) {
            std::this_thread::yield();
            gate = scanGate.load(std::memory_order_relaxed);
            continue;
        }
        if (scanGate.compare_exchange_weak(gate, scanGateClosed, std::memory_order_acquire)) return true;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
