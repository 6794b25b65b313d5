#pragma once
//---------------------------------------------------------------------------
#include "StorageTestSupport.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationTiles.hpp"
#include "rts/storage/TileFormat.hpp"
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::storagetest {
//---------------------------------------------------------------------------
/// Sets tuplespertileshift for a scope and resets it afterwards
class TileShift {
    public:
    /// Constructor
    explicit TileShift(uint32_t shift) { tuplesPerTileShiftSetting.set(std::to_string(shift)); }
    /// Destructor
    ~TileShift() { tuplesPerTileShiftSetting.reset(); }
    TileShift(const TileShift&) = delete;
    TileShift& operator=(const TileShift&) = delete;
};
//---------------------------------------------------------------------------
/// A tile relation with a writer; (bigint, text null, integer null) unless
/// another layout is given
struct TilesFixture {
    /// The layout
    RelationLayout layout = makeLayout({typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::Text, 0, 0, true), typeword::make(SqlTypeId::Integer, 0, 0, true)});
    /// The relation
    std::unique_ptr<RelationTiles> relation;
    /// The writer's memory
    alignas(RelationTiles::Writer) unsigned char writerMemory[sizeof(RelationTiles::Writer)];
    /// Is the writer set up?
    bool hasWriter = false;

    /// Constructor; the standard layout
    TilesFixture() = default;
    /// Constructor; another layout
    explicit TilesFixture(RelationLayout otherLayout) : layout(std::move(otherLayout)) {}
    /// Destructor
    ~TilesFixture() { closeWriter(); }
    TilesFixture(const TilesFixture&) = delete;
    TilesFixture& operator=(const TilesFixture&) = delete;
    /// Opens the relation (path empty: in memory)
    void open(const std::string& path = "", bool existing = false, TableSample* sample = nullptr) {
        closeWriter();
        relation.reset();
        relation = std::make_unique<RelationTiles>();
        relation->open(path, layout, 7, existing, sample);
        RelationTiles::setupInsert(writer(), relation.get());
        hasWriter = true;
    }
    /// Destroys the writer
    void closeWriter() {
        if (hasWriter) RelationTiles::Writer::destroy(writer());
        hasWriter = false;
    }
    /// The writer
    RelationTiles::Writer* writer() { return reinterpret_cast<RelationTiles::Writer*>(writerMemory); }
    /// Appends a tuple as an insert does: growth, storage, publication of the count
    uint64_t insert(const std::vector<uint8_t>& tuple) {
        std::lock_guard lock(relation->relationMutex);
        relation->refreshWriter(*writer());
        uint64_t n = relation->writerLock.appendedTuples;
        if (n == writer()->header[1]) {
            relation->growData();
            relation->refreshWriter(*writer());
        }
        RelationTiles::storeTuple(*writer(), tuple.data(), n);
        relation->writerLock.appendedTuples = n + 1;
        RelationTiles::headerWord(*relation->dataMapping(), 0).exchange(n + 1);
        return n;
    }
    /// Appends tuple i of the standard contents: i, a text (NULL, short or long), i x 3 (NULL every fifth)
    void insertStandard(uint64_t from, uint64_t to) {
        for (uint64_t i = from; i < to; ++i) {
            TupleBuilder builder(layout);
            fillStandard(builder, i);
            insert(builder.tuple);
        }
    }
    /// Sets the values of standard tuple i
    static void fillStandard(TupleBuilder& builder, uint64_t i) {
        builder.setInt(0, static_cast<int64_t>(i)).setInt(2, static_cast<int64_t>(i * 3));
        if (i % 4 == 0)
            builder.setNull(1);
        else
            builder.setString(1, textOf(i));
        if (i % 5 == 0) builder.setNull(2);
    }
    /// The text of standard tuple i: 12 bytes for odd i, 13 and more for even ones
    static std::string textOf(uint64_t i) { return i % 2 ? "twelve-bytes" : "thirteen-byte" + std::to_string(i); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
