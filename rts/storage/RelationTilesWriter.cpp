#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationTiles.hpp"
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationTiles::setupInsert(Writer* writer, RelationTiles* relation)
// The writer's memory belongs to generated code; an empty relation keeps
// its header-only data file until the first insert grows it
{
    new (writer) Writer{};
    writer->relation = relation;
    relation->refreshWriter(*writer);
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::insert(Writer* writer, const uint8_t* row, StatisticsLocalState* state)
// Statistics first, outside the mutex; the count is published by exchange
// after every byte of the row; the tile building runs after the unlock
{
    RelationTiles& relation = *writer->relation;
    relation.addToStatistics(row, *state);
    uint64_t n;
    {
        std::lock_guard lock(relation.relationMutex);
        if (writer->dataSnapshot->getVersion() != relation.dataView.version() || writer->stringSnapshot->getVersion() != relation.stringView.version()) relation.refreshWriter(*writer);
        n = std::atomic_ref<uint64_t>(writer->header[0]).load(std::memory_order_relaxed);
        if (n == std::atomic_ref<uint64_t>(writer->header[1]).load(std::memory_order_relaxed)) {
            relation.growData();
            relation.refreshWriter(*writer);
        }
        storeTuple(*writer, row, n);
        std::atomic_ref<uint64_t>(writer->header[0]).exchange(n + 1, std::memory_order_seq_cst);
    }
    if (n && !(n & (relation.tuplesPerTile() - 1))) buildTileGroup(*writer, n);
    return n;
}
//---------------------------------------------------------------------------
void RelationTiles::Writer::destroy(Writer* writer)
// Releases both snapshots
{
    writer->~Writer();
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
    if (length > data->getLength() && !dataView.grow(length)) throw RuntimeException(sqlstate::SystemError, sourceMessage(RelationTiles::sourcePath, "unable to grow data file"));
    headerWord(*dataView.mapping(), 1).store(newBlocks << tileShift, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
uint64_t RelationTiles::reserveString(Writer& writer, uint64_t length, bool lock)
// The header of the current mapping counts, not that of the writer's
// snapshot: another writer may have grown the file since
{
    RelationTiles& relation = *writer.relation;
    std::unique_lock guard(relation.relationMutex, std::defer_lock);
    if (lock) guard.lock();
    auto strings = relation.stringView.mapping();
    uint64_t used = headerWord(*strings, 0).load(std::memory_order_relaxed);
    uint64_t capacity = headerWord(*strings, 1).load(std::memory_order_relaxed);
    if (capacity - used < length) {
        capacity = TileFormat::grownStringCapacity(capacity, used, length);
        if (capacity + TileFormat::stringHeaderSize > strings->getLength() && !relation.stringView.grow(capacity + TileFormat::stringHeaderSize)) throw RuntimeException(sqlstate::SystemError, sourceMessage(RelationTiles::sourcePath, "unable to grow string file"));
        strings = relation.stringView.mapping();
        headerWord(*strings, 1).store(capacity, std::memory_order_relaxed);
    }
    if (writer.stringSnapshot != strings) {
        writer.stringSnapshot = strings;
        writer.strings = reinterpret_cast<uint8_t*>(strings->getAddress()) + TileFormat::stringHeaderSize;
    }
    headerWord(*strings, 0).store(used + length, std::memory_order_release);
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
// A growth that moved the mapping meanwhile may have copied the tile before
// the write: then the write goes to the new mapping again
{
    RelationTiles& relation = *writer.relation;
    uint64_t j = n & (relation.tuplesPerTile() - 1);
    uint64_t blockOffset = TileFormat::tileBlockOffset(n >> relation.tileShift, relation.tileShift, relation.layout->tupleSize);
    while (true) {
        auto data = relation.dataView.mapping();
        uint8_t* tileData = reinterpret_cast<uint8_t*>(data->getAddress()) + blockOffset + TileFormat::tileHeaderSize;
        relation.layout->scatterTuple(row, tileData, relation.tuplesPerTile(), j, [](uint8_t* slot, const uint8_t* value) { std::memcpy(slot, value, sizeof(RuntimeString)); });
        if (relation.dataView.version() == data->getVersion()) return;
    }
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
bool RelationTiles::tryCloseScanGate()
// Only from no scan at all: a scan that read some tiles of a group before
// the exchanges and others after them would see tuples twice or miss them
{
    uint64_t open = 0;
    return scanGate.compare_exchange_strong(open, scanGateClosed, std::memory_order_acquire);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
