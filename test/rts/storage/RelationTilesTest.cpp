/*
 * Exercises a relation stored as tiles, in memory and in files: inserting and growing, scanning,
 * reopening with samples and sketches, and reading extracted document columns. Most tests set the
 * tile size, insert numbered standard tuples through a fixture's writer, then attach a reader and
 * recompute the expected values from the tuple number. Tests of extracted columns also reserve
 * string area, serialise a tile info there and store its offset in the tile's header, where a
 * JSONB reader picks it up. A reader works on the mappings it attached to, so whether it is
 * attached before or after a growth decides what it can see. Objects in raw memory need a matching
 * init and destroy, and the reservations made directly here run under the relation's mutex.
 */
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "TilesTestSupport.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "rts/database/DatabaseFile.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeInterfaceTestSupport.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/RowFormat.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include "rts/storage/RelationTiles.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/storage/SampleFile.hpp"
#include "rts/storage/TableSample.hpp"
#include <gtest/gtest.h>
#include <limits>
#include <chrono>
#include <future>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationtilestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::storagetest;
using talvo::test::expectRuntimeError;
using talvo::test::TemporaryDirectory;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord bigInt = typeword::make(SqlTypeId::BigInt);
constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// Memory of generated code for a run-time object that the run-time
/// functions construct and destroy
template <typename T>
struct RawObject {
    /// The memory
    alignas(T) unsigned char memory[sizeof(T)];
    /// The object
    T* get() { return reinterpret_cast<T*>(memory); }
    /// The object
    T* operator->() { return get(); }
};
//---------------------------------------------------------------------------
/// A scan's reader, attached on construction
struct TestReader {
    /// The reader's memory
    RawObject<RelationTiles::Reader> memory;
    /// The reader
    RelationTiles::Reader& reader;
    /// The count at attach
    uint64_t count;
    /// Constructor
    explicit TestReader(RelationTiles& relation) : reader(*memory.get()) {
        // The raw memory holds no object until init has run, so init must come before
        // attachReader, which fills in the areas and the count. The reference member may be bound
        // earlier because binding reads nothing.
        RelationTiles::Reader::init(&reader, nullptr, 0, nullptr, nullptr, 0);
        count = RelationTiles::attachReader(&relation, &reader);
    }
    /// Destructor
    ~TestReader() { RelationTiles::Reader::destroy(&reader); }
    // A copy would destroy the reader a second time, and its reference would still point into the
    // memory of the original.
    TestReader(const TestReader&) = delete;
    TestReader& operator=(const TestReader&) = delete;
};
//---------------------------------------------------------------------------
/// The length of the data mapping
uint64_t dataLength(RelationTiles& relation) { return relation.dataMapping()->getLength(); }
//---------------------------------------------------------------------------
/// Expects the standard tuples 0..count-1 through the reader's areas
void expectStandardTuples(RelationTiles& relation, const RelationTiles::Reader& reader, uint64_t count) {
    // Finds each value by arithmetic alone, without loadTuple, so the byte layout of a tile is
    // checked independently of the code that reads tuples back. Going through the reader's own
    // pointers also shows that its snapshot is still mapped, which
    // ReaderKeepsItsAttachmentWhileTheFilesGrow depends on.
    const RelationLayout& layout = *relation.layout;
    uint64_t tileSize = relation.tuplesPerTile();
    for (uint64_t i = 0; i < count; ++i) {
        // The reader's data pointer addresses the first tile block, behind the file header, so
        // only the tile header is added here. With 8 tuples per tile, tuple 13 lies in tile 1 at j
        // = 5.
        const uint8_t* tile = reader.data + (i / tileSize) * relation.tileBlockSize() + TileFormat::tileHeaderSize;
        uint64_t j = i % tileSize;
        int64_t first;
        // A column occupies one run per tile that starts at its tuple offset times the tile size.
        // For tuple 13 the bigint is therefore 5 * 8 = 40 bytes into that run.
        memcpy(&first, tile + tupleOffset(layout, 0) * tileSize + j * 8, 8);
        EXPECT_EQ(first, static_cast<int64_t>(i)) << i;
        // The null bytes form a run of their own, placed like a column at nullOffset. Bit 0
        // belongs to the text and bit 1 follows the rule i % 5 == 0, so tuple 20 has both bits set
        // and tuple 21 neither.
        uint8_t nulls = tile[layout.nullOffset * tileSize + j * layout.nullBytes];
        EXPECT_EQ(nulls & 1, i % 4 == 0 ? 1 : 0) << i;
        EXPECT_EQ((nulls >> 1) & 1, i % 5 == 0 ? 1 : 0) << i;
        RuntimeString text;
        memcpy(&text, tile + tupleOffset(layout, 1) * tileSize + j * 16, 16);
        if (i % 4 == 0) {
            // A NULL text is stored with both words zero, so no stale offset stays behind in the
            // tile. There is no string to compare, hence the continue.
            EXPECT_EQ(text.word0 | text.word1, 0u) << i;
            continue;
        }
        string expected = TilesFixture::textOf(i);
        // The length is asserted before the bytes are touched, because a wrong length would make
        // the next line read beyond the string.
        ASSERT_EQ(text.length(), expected.size()) << i;
        // A long string keeps its offset into the string area in word1, not a pointer. The offset
        // stays valid when the area moves, and it has to be resolved against the strings pointer
        // of this same reader.
        string stored = text.isInline() ? string(text.view()) : string(reinterpret_cast<const char*>(reader.strings) + text.word1, text.length());
        EXPECT_EQ(stored, expected) << i;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, NewRelationHoldsNoTuple) {
    // Must stand before open, since a new relation takes its tile size from the setting in force
    // when it is created.
    TileShift shift(3);
    TilesFixture fixture;
    fixture.open();
    // A fresh relation consists of the file header alone. The first tile block appears with the
    // first insert.
    EXPECT_EQ(dataLength(*fixture.relation), TileFormat::dataHeaderSize);
    TestReader scan(*fixture.relation);
    EXPECT_EQ(scan.count, 0u);
    EXPECT_EQ(fixture.relation->tupleCount(), 0u);
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, TuplesLandInTheirTilesColumnByColumn) {
    TileShift shift(3);
    TilesFixture fixture;
    fixture.open();
    RelationTiles& relation = *fixture.relation;
    // A block is the tile header followed by the columns of 8 tuples. The sizes below are
    // multiples of this value plus one file header.
    uint64_t block = 8 * fixture.layout.tupleSize + TileFormat::tileHeaderSize;
    ASSERT_EQ(relation.tileBlockSize(), block);
    // The first insert creates one tile block
    fixture.insertStandard(0, 1);
    EXPECT_EQ(dataLength(relation), TileFormat::dataHeaderSize + block);
    // Word 1 of the data header is the capacity in tuples, so one block gives 8 although a single
    // tuple is stored.
    EXPECT_EQ(fixture.writer()->header[1], 8u);
    // 1, 2, 3, 4, 5, 6, 7, 8, 9 blocks; then 9 + 1, ... 16, 18
    fixture.insertStandard(1, 64);
    // 64 tuples fill 8 blocks exactly. The file must not grow ahead of need, and only tuple 64 in
    // the next step brings the ninth block.
    EXPECT_EQ(dataLength(relation), TileFormat::dataHeaderSize + 8 * block);
    fixture.insertStandard(64, 65);
    EXPECT_EQ(dataLength(relation), TileFormat::dataHeaderSize + 9 * block);
    fixture.insertStandard(65, 128);
    EXPECT_EQ(dataLength(relation), TileFormat::dataHeaderSize + 16 * block);
    fixture.insertStandard(128, 129);
    // Tuple 128 needs a 17th block, but at 16 blocks the growth step is two, which leaves one
    // block spare. The capacity becomes 18 * 8 = 144 tuples.
    EXPECT_EQ(dataLength(relation), TileFormat::dataHeaderSize + 18 * block);
    EXPECT_EQ(fixture.writer()->header[1], 18u * 8);

    TestReader scan(relation);
    ASSERT_EQ(scan.count, 129u);
    expectStandardTuples(relation, scan.reader, 129);
    // Every tile starts without tile info and with a free latch
    for (uint64_t tile = 0; tile < 17; ++tile) {
        // The header starts with two 8-byte words, the tile info offset and then the latch. 129
        // tuples reach into tile 16, so 17 tiles are looked at, and the spare 18th block is left
        // out.
        uint64_t header[2];
        memcpy(header, scan.reader.data + tile * block, 16);
        EXPECT_EQ(header[0], TileFormat::noTileInfo) << tile;
        EXPECT_EQ(header[1], 0u) << tile;
    }
    // Long strings only take string area: 13 + 2 digits bytes for every even tuple not a multiple of 4
    uint64_t used = 0;
    // Short texts live inside the tuple and NULL ones have no bytes. What remains are the tuples
    // with i % 4 == 2, that is 2, 6, ... 126, whose sizes are added up.
    for (uint64_t i = 0; i < 129; ++i)
        if (i % 4 && i % 2 == 0) used += TilesFixture::textOf(i).size();
    // Word 0 of the string header counts the bytes in use, without the header itself. An exact
    // match shows that no padding is put between strings and that short ones take no space.
    EXPECT_EQ(RelationTiles::headerWord(*scan.reader.stringSnapshot, 0).load(), used);
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, TileSizeThatMisalignsTileBlocksIsRefused) {
    // Tuples of 29 bytes: from 8 tuples per tile on every block starts 8-byte aligned
    struct Case {
        // The size of a block modulo 8 decides. Shift 0 gives 1 * 29 = 29 bytes and shift 2 gives
        // 4 * 29 = 116, neither a multiple of 8, while shift 3 gives 8 * 29 = 232 = 29 * 8. Larger
        // shifts stay multiples of 8.
        uint32_t shift;
        bool refused;
    } cases[] = {{0, true}, {2, true}, {3, false}, {12, false}};
    TemporaryDirectory directory;
    for (auto& c : cases) {
        TileShift shift(c.shift);
        // Every shift is tried without a path and with one of its own, so the result does not
        // depend on files left by an earlier case.
        for (string path : {string(), directory.file("db" + to_string(c.shift))}) {
            TilesFixture fixture;
            // The refusals and the message text below are worked out for 29 bytes. If the
            // fixture's columns change, this stops the test before the cases give misleading
            // results.
            ASSERT_EQ(fixture.layout.tupleSize, 29u);
            if (!c.refused) {
                fixture.open(path);
                EXPECT_EQ(fixture.relation->getTileShift(), c.shift);
                continue;
            }
            expectRuntimeError([&] { fixture.open(path); }, "22023", "tiles of " + to_string(1u << c.shift) + " tuples do not keep tuples of 29 bytes aligned");
            // The refusal has to come before anything is created. A data file left behind would be
            // found by a later opening.
            EXPECT_FALSE(path.empty() ? false : DatabaseFile::exists(RelationTiles::dataFilePath(path, 7))) << c.shift;
        }
    }
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, FirstLongStringSizesTheStringArea) {
    TileShift shift(3);
    struct Case {
        // The first allocation is the larger of 1024 bytes and the string's length. 13 bytes and
        // 1024 bytes both give 1024, and 3000 bytes give exactly 3000.
        uint32_t length;
        uint64_t capacity;
    } cases[] = {{13, 1024}, {1024, 1024}, {3000, 3000}};
    for (auto& c : cases) {
        TilesFixture fixture;
        fixture.open();
        fixture.insert(TupleBuilder(fixture.layout).setString(1, string(c.length, 'x')).tuple);
        // The snapshot is taken after the insert, because that insert is what makes the string
        // area grow from nothing. Word 1 of its header is the capacity and word 0 the bytes used.
        auto strings = fixture.writer()->stringSnapshot;
        EXPECT_EQ(RelationTiles::headerWord(*strings, 1).load(), c.capacity) << c.length;
        EXPECT_EQ(RelationTiles::headerWord(*strings, 0).load(), c.length) << c.length;
    }
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, LoadAndRewriteTupleGoThroughTheTile) {
    TileShift shift(3);
    TilesFixture fixture;
    fixture.open();
    // Ten tuples span two tiles of 8, so tuple 6 lies in tile 0 and tuple 9 in slot 1 of tile 1.
    // The copy below thus crosses a tile border.
    fixture.insertStandard(0, 10);
    const RelationLayout& layout = fixture.layout;
    vector<uint8_t> row(layout.tupleSize);
    // loadTuple gathers the columns of one tuple into a contiguous row, where a column starts at
    // its tuple offset without the factor of the tile size.
    RelationTiles::loadTuple(*fixture.writer(), row.data(), 6);
    int64_t first;
    memcpy(&first, row.data() + tupleOffset(layout, 0), 8);
    EXPECT_EQ(first, 6);
    RuntimeString text = stringAt(row.data(), layout, 1);
    // Tuple 6 is even and no multiple of 4, so its text is a long one. An inline text would show
    // nothing about string offsets.
    ASSERT_FALSE(text.isInline());
    // Tuple 6 moves to tuple 9 with its string offset
    RelationTiles::rewriteTuple(*fixture.writer(), row.data(), 9);
    vector<uint8_t> moved(layout.tupleSize);
    RelationTiles::loadTuple(*fixture.writer(), moved.data(), 9);
    // Comparing whole rows covers the null bytes and the string offset along with the values.
    EXPECT_EQ(moved, row);
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, CountBeyondTheMappingIsCut) {
    TileShift shift(3);
    TilesFixture fixture;
    fixture.open();
    fixture.insertStandard(0, 5);
    // One block holds 8 tuples at most
    RelationTiles::headerWord(*fixture.relation->dataMapping(), 0).store(100);
    TestReader scan(*fixture.relation);
    // Both ways of asking for the count cut 100 down to the capacity of 8, not to the 5 tuples
    // inserted. A scan that believed the 100 would run past the end of the mapping.
    EXPECT_EQ(scan.count, 8u);
    EXPECT_EQ(fixture.relation->tupleCount(), 8u);
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, JSONBReaderHoldsTheTileAndReadsItsTileInfo) {
    TileShift shift(3);
    TilesFixture fixture;
    fixture.open();
    fixture.insertStandard(0, 16);
    RelationTiles& relation = fixture.relation.operator*();

    // Tile 1 gets a tile info of two extracted columns
    TileInfo info;
    // The arguments are the document column, a type code, a scale and the encoded key path. The
    // column types expected further down show the mapping: code 64 becomes bigint, and code 6 with
    // scale 2 becomes numeric(18, 2).
    info.entries.emplace_back(0, 64, 0, TileKeyPath::encode({"a"}));
    info.entries.emplace_back(0, 6, 2, TileKeyPath::encode({"b", "0"}));
    uint32_t size = info.serializedSize();
    uint64_t offset;
    {
        // The mutex is held from the reservation until the bytes are written, as it is around the
        // other reservations in these tests.
        lock_guard lock(relation.relationMutex);
        offset = RelationTiles::reserveString(*fixture.writer(), size, false);
        // blockEnd is the string area offset just behind the serialised info, where the extracted
        // columns begin. It is part of what serialize writes, so it must be set first.
        info.blockEnd = offset + size;
        // The writer's strings pointer is read after the reservation, since reserving may grow the
        // area and replace that pointer.
        info.serialize(fixture.writer()->strings + offset);
    }

    // Attached after the info was written, so this reader's string snapshot already covers it. The
    // case of a scan that attached earlier has tests of its own below.
    TestReader scan(relation);
    uint8_t* tiles = const_cast<uint8_t*>(scan.reader.data);
    // The first word of the header of tile 1 now holds the offset, which replaces the mark for a
    // tile without tile info. Tile 0 keeps that mark.
    memcpy(tiles + relation.tileBlockSize(), &offset, 8);
    // Reads the second header word. With no writer at work it counts the readers that hold the
    // tile.
    auto latchOf = [&](uint64_t tile) {
        uint64_t latch;
        memcpy(&latch, tiles + tile * relation.tileBlockSize() + 8, 8);
        return latch;
    };
    struct Case {
        uint64_t tile;
        size_t columns;
    } cases[] = {{0, 0}, {1, 2}};
    for (auto& c : cases) {
        RawObject<RelationTiles::JSONBReader> memory;
        RelationTiles::JSONBReader& reader = *memory.get();
        const uint8_t* tileData = tiles + c.tile * relation.tileBlockSize() + TileFormat::tileHeaderSize;
        RelationTiles::JSONBReader::init(&reader, tileData, &scan.reader, TileFormat::tileHeaderSize);
        // init takes one hold whether or not the tile has a tile info, and destroy gives it back.
        // A tile whose hold was kept could not be taken by a writer.
        EXPECT_EQ(latchOf(c.tile), 1u) << c.tile;
        if (!c.columns) {
            EXPECT_FALSE(reader.tileInfo) << c.tile;
            EXPECT_FALSE(reader.layout) << c.tile;
        } else {
            ASSERT_TRUE(reader.tileInfo);
            ASSERT_TRUE(reader.layout);
            EXPECT_EQ(reader.tileInfo->entries.size(), c.columns);
            // Extracted columns are nullable even though the entries say nothing about it, since a
            // document may lack the key.
            vector<TypeWord> types = {typeword::make(SqlTypeId::BigInt, 0, 0, true), typeword::make(SqlTypeId::Numeric, 18, 2, true)};
            EXPECT_EQ(reader.layout->getTypes(), types);
        }
        RelationTiles::JSONBReader::destroy(&reader);
        EXPECT_EQ(latchOf(c.tile), 0u) << c.tile;
    }

    // A tile info offset beyond the string area is refused, the hold released
    uint64_t beyond = relation.stringMapping()->getLength() - TileFormat::stringHeaderSize;
    memcpy(tiles + relation.tileBlockSize(), &beyond, 8);
    RawObject<RelationTiles::JSONBReader> memory;
    RelationTiles::JSONBReader& reader = *memory.get();
    // init throws here, so the raw memory never becomes a finished reader and destroy must not be
    // called on it. For that reason init itself has to release the hold it took, which the next
    // line checks.
    expectRuntimeError([&] { RelationTiles::JSONBReader::init(&reader, tiles + relation.tileBlockSize() + TileFormat::tileHeaderSize, &scan.reader, TileFormat::tileHeaderSize); }, "XX000", "tile info outside the string file");
    EXPECT_EQ(latchOf(1), 0u);
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, ReaderKeepsItsAttachmentWhileTheFilesGrow) {
    TileShift shift(3);
    TilesFixture fixture;
    fixture.open();
    fixture.insertStandard(0, 8);
    // Eight tuples fill the first block, so the inserts below have to grow the data file, and
    // their long texts grow the string file too.
    TestReader early(*fixture.relation);
    // Growth of both files while the reader is attached
    fixture.insertStandard(8, 300);
    // The count is fixed at attach. The early reader goes on seeing 8 tuples through its old
    // pointers, while a reader attached now sees 300.
    EXPECT_EQ(early.count, 8u);
    expectStandardTuples(*fixture.relation, early.reader, 8);
    TestReader late(*fixture.relation);
    ASSERT_EQ(late.count, 300u);
    expectStandardTuples(*fixture.relation, late.reader, 300);
    // Detaching ends the use of the data but leaves the reader object alive, and its destructor
    // still runs at the end of the scope. The count drops to 0 and the data snapshot is released.
    RelationTiles::detachReader(fixture.relation.get(), &early.reader);
    EXPECT_EQ(early.reader.tupleCount, 0u);
    EXPECT_FALSE(early.reader.dataSnapshot);
    // The strings the scan handed out may outlive it in the plan
    EXPECT_TRUE(early.reader.stringSnapshot);
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, PathSummaryLookups) {
    TilesFixture fixture;
    fixture.open();
    RelationTiles& relation = *fixture.relation;
    string a = TileKeyPath::encode({"a"}), b = TileKeyPath::encode({"b"}), c = TileKeyPath::encode({"c"});
    auto bytes = [](const string& path) { return reinterpret_cast<const uint8_t*>(path.data()); };
    // Fills a slot in memory without going through the file. The length is stored beside the
    // bytes, and both belong to a match, so all three fields are set together. The parameter is
    // generic because extracted and frequent slots are different types.
    auto setPath = [&](auto& slot, const string& path, uint64_t count) {
        slot.pathLength = static_cast<uint32_t>(path.size());
        slot.count = count;
        slot.path.clear();
        for (char byte : path) slot.path.push_back(static_cast<uint8_t>(byte));
    };
    // Slots are used out of order with free ones before them, so a lookup that stopped at the
    // first free slot would miss both paths. The result is the slot index, or -1 when nothing
    // matches.
    setPath(relation.extractedPaths[5], a, 1);
    setPath(relation.extractedPaths[9], b, 1);
    EXPECT_EQ(relation.findExtractedPath(static_cast<uint32_t>(a.size()), bytes(a)), 5);
    EXPECT_EQ(relation.findExtractedPath(static_cast<uint32_t>(b.size()), bytes(b)), 9);
    EXPECT_EQ(relation.findExtractedPath(static_cast<uint32_t>(c.size()), bytes(c)), -1);
    // An unused slot has length 0. A lookup of length 0 must still not report such a slot as a
    // hit.
    EXPECT_EQ(relation.findExtractedPath(0, bytes(c)), -1);

    // Index 255 is the last slot, so finding its path requires the search to reach the end of the
    // table.
    setPath(relation.frequentPaths[255], a, 40);
    EXPECT_EQ(relation.frequentPathCount(static_cast<uint32_t>(a.size()), bytes(a)), 40u);
    // An untracked path gets the smallest count: 0 while a slot is free
    EXPECT_EQ(relation.frequentPathCount(static_cast<uint32_t>(b.size()), bytes(b)), 0u);
    // Fills the other 255 slots with counts from 30 to 284, after which no slot is free. The
    // smallest count is now 30, in slot 0, and that is what an untracked path is given, while the
    // tracked path keeps its own 40.
    for (uint32_t index = 0; index < 255; ++index) setPath(relation.frequentPaths[index], TileKeyPath::encode({"p" + to_string(index)}), 30 + index);
    EXPECT_EQ(relation.frequentPathCount(static_cast<uint32_t>(b.size()), bytes(b)), 30u);
    EXPECT_EQ(relation.frequentPathCount(static_cast<uint32_t>(a.size()), bytes(a)), 40u);
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, ReopenedRelationKeepsItsTileSize) {
    TemporaryDirectory directory;
    string path = directory.file("db");
    TilesFixture fixture;
    {
        // Scoped to this block, so the relation is created with 8 tuples per tile and the setting
        // of 32 is made only afterwards.
        TileShift shift(3);
        fixture.open(path);
        fixture.insertStandard(0, 21);
    }
    // Reopened under another setting, the relation is read with 8 tuples per tile
    TileShift shift(5);
    fixture.open(path, true);
    // The tile size comes from the file. Taking 32 from the setting would place the columns of the
    // stored tuples at wrong offsets.
    EXPECT_EQ(fixture.relation->getTileShift(), 3u);
    TestReader scan(*fixture.relation);
    ASSERT_EQ(scan.count, 21u);
    expectStandardTuples(*fixture.relation, scan.reader, 21);
    // Further tuples land in its tiles too
    fixture.insertStandard(21, 30);
    // 21 tuples end in tile 2 at slot 4. The new ones fill slots 5 to 7 and go on in tile 3, which
    // works only if the writer uses the stored tile size as well.
    TestReader again(*fixture.relation);
    ASSERT_EQ(again.count, 30u);
    expectStandardTuples(*fixture.relation, again.reader, 30);
    // A new relation takes the setting's size
    TilesFixture other;
    // Another database path keeps this relation's files apart from the first ones. The setting of
    // 5 is still in force and applies, because the relation is new.
    other.open(directory.file("other"));
    EXPECT_EQ(other.relation->getTileShift(), 5u);
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, OpeningRecreatesOnlyFilesThatNeverHeldData) {
    TemporaryDirectory directory;
    string path = directory.file("db");
    // The number 7 is the one under which the fixture keeps its relation, so these are the very
    // files that the openings below look for.
    string dataPath = RelationTiles::dataFilePath(path, 7), stringPath = RelationTiles::stringFilePath(path, 7);
    // Files whose creation was cut short (none, or the data file without
    // the string file) are created empty as long as neither holds data
    testing::internal::CaptureStderr();
    {
        TilesFixture fixture;
        // Opens as for an existing relation although no file is there yet. Both files are created
        // empty, and a notice goes to the error stream, which is captured and searched afterwards.
        fixture.open(path, true);
        EXPECT_EQ(fixture.relation->tupleCount(), 0u);
        // Leaves an empty data file without its string file, the second state that a creation cut
        // short can produce.
        ASSERT_EQ(remove(stringPath.c_str()), 0);
        fixture.open(path, true);
        EXPECT_EQ(fixture.relation->tupleCount(), 0u);
        // From here on both files hold data: among tuples 0 to 2, tuple 2 has a long text whose
        // bytes go to the string file.
        fixture.insertStandard(0, 3);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("of a table whose creation was cut short"), string::npos);
    // A relation that holds data is never replaced
    ASSERT_EQ(remove(stringPath.c_str()), 0);
    TilesFixture fixture;
    // The missing file is the string file, but the data file counts three tuples. Recreating the
    // string file empty would leave their offsets pointing at nothing.
    expectRuntimeError([&] { fixture.open(path, true); }, "58030", "unable to open data file " + stringPath);
    {
        TilesFixture refill;
        // Opening without the second argument creates the relation anew, so both files exist again
        // with three tuples before the data file is removed.
        refill.open(path);
        refill.insertStandard(0, 3);
    }
    ASSERT_EQ(remove(dataPath.c_str()), 0);
    // Here the string file is the witness. It holds the long text of tuple 2, so the missing data
    // file cannot have been an unfinished creation.
    expectRuntimeError([&] { fixture.open(path, true); }, "58030", "unable to open data file " + dataPath);
    // Files that are both gone held data when the stored sample records
    // tuples; a sample of an empty relation records none
    ASSERT_EQ(remove(stringPath.c_str()), 0);
    // With both files gone, the sample file is the only remaining trace of the relation. Its
    // cardinality decides: 3 refuses the opening, 0 lets it create empty files.
    TableSample stored;
    stored.cardinality = 3;
    ASSERT_TRUE(SampleFile::write(path, 7, stored));
    expectRuntimeError([&] { fixture.open(path, true); }, "58030", "unable to open data file " + dataPath);
    stored.cardinality = 0;
    ASSERT_TRUE(SampleFile::write(path, 7, stored));
    fixture.open(path, true);
    EXPECT_EQ(fixture.relation->tupleCount(), 0u);
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, OpeningLoadsThePathSummaries) {
    TileShift shift(3);
    TemporaryDirectory directory;
    string path = directory.file("db");
    string a = TileKeyPath::encode({"a"}), b = TileKeyPath::encode({"b", "1"});
    uint64_t offsetA, offsetB;
    {
        TilesFixture fixture;
        fixture.open(path);
        fixture.insertStandard(0, 3);
        lock_guard lock(fixture.relation->relationMutex);
        // The bytes of a path live in the string area and a slot records only offset and length.
        // The strings pointer is fetched again after each reservation, because reserving may move
        // the area.
        offsetA = RelationTiles::reserveString(*fixture.writer(), a.size(), false);
        memcpy(fixture.writer()->strings + offsetA, a.data(), a.size());
        offsetB = RelationTiles::reserveString(*fixture.writer(), b.size(), false);
        memcpy(fixture.writer()->strings + offsetB, b.data(), b.size());
        // Slots are stored relative to the start of the data mapping, that is in the file header
        // and not in a tile.
        auto header = reinterpret_cast<uint8_t*>(fixture.relation->dataMapping()->getAddress());
        ExtractedPathSlot extracted;
        extracted.count = 4;
        extracted.pathOffset = offsetA;
        extracted.lastTile = 9;
        extracted.pathLength = static_cast<uint32_t>(a.size());
        extracted.registers[3] = 7;
        // The slot number is part of what is checked: the path must come back at index 12 with its
        // count, last tile and registers. Likewise the frequent path goes to slot 200, and its
        // neighbour 199 must stay empty.
        extracted.store(header, 12);
        FrequentPathSlot frequent;
        frequent.count = 30;
        frequent.pathOffset = offsetB;
        frequent.pathLength = static_cast<uint32_t>(b.size());
        frequent.store(header, 200);
    }
    TilesFixture fixture;
    fixture.open(path, true);
    RelationTiles& relation = *fixture.relation;
    EXPECT_EQ(relation.findExtractedPath(static_cast<uint32_t>(a.size()), reinterpret_cast<const uint8_t*>(a.data())), 12);
    EXPECT_EQ(relation.extractedPaths[12].count, 4u);
    EXPECT_EQ(relation.extractedPaths[12].lastTile, 9u);
    EXPECT_EQ(relation.extractedPaths[12].registers[3], 7);
    EXPECT_EQ(relation.frequentPathCount(static_cast<uint32_t>(b.size()), reinterpret_cast<const uint8_t*>(b.data())), 30u);
    EXPECT_TRUE(relation.frequentPaths[199].path.empty());

    // A summary whose path lies beyond the string file is refused
    ExtractedPathSlot damaged = ExtractedPathSlot::load(reinterpret_cast<const uint8_t*>(relation.dataMapping()->getAddress()), 12);
    // An offset of 2 to the power of 40 lies far behind the end of this small string file,
    // whatever the path's length.
    damaged.pathOffset = uint64_t(1) << 40;
    damaged.store(reinterpret_cast<uint8_t*>(relation.dataMapping()->getAddress()), 12);
    TilesFixture again;
    // The writer goes before the relation it belongs to, and both go before the files are opened
    // by the other fixture.
    fixture.closeWriter();
    fixture.relation.reset();
    expectRuntimeError([&] { again.open(path, true); }, "58030", "data file " + RelationTiles::dataFilePath(path, 7) + " holds a path summary outside its string file");
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, OpeningDrawsASampleFromTheTiles) {
    TileShift shift(4);
    TemporaryDirectory directory;
    string path = directory.file("db");
    struct Case {
        // A relation of up to 1024 tuples is sampled whole, a larger one gives 1024 rows. The case
        // of 1000 tuples therefore expects every tuple, the case of 5000 a true selection.
        uint64_t tuples;
        uint32_t rows;
    } cases[] = {{1000, 1000}, {5000, 1024}};
    for (auto& c : cases) {
        TilesFixture fixture;
        fixture.open(path);
        fixture.insertStandard(0, c.tuples);
        vector<vector<int64_t>> drawn;
        // Two openings of unchanged files must draw the same rows, as the comparison after the
        // loop requires.
        for (int round = 0; round < 2; ++round) {
            TableSample sample;
            fixture.open(path, true, &sample);
            ASSERT_EQ(sample.rowCount(), c.rows) << c.tuples;
            EXPECT_EQ(sample.cardinality, c.tuples);
            EXPECT_EQ(fixture.relation->cardinality(), c.tuples);
            const int64_t* values = reinterpret_cast<const int64_t*>(sample.columnDataAt(tupleOffset(fixture.layout, 0)));
            vector<int64_t> ids(values, values + c.rows);
            // Sorted ids without duplicates show that rows are drawn in tuple order and no tuple
            // twice.
            EXPECT_TRUE(is_sorted(ids.begin(), ids.end())) << c.tuples;
            EXPECT_EQ(set<int64_t>(ids.begin(), ids.end()).size(), c.rows) << c.tuples;
            // When everything is sampled, the last row must be the last tuple: 999 for 1000
            // tuples. Together with the distinct count this rules out a missing tail.
            if (c.tuples == c.rows) EXPECT_EQ(ids.back(), static_cast<int64_t>(c.tuples - 1));
            // Long strings are appended to the buffer
            const RuntimeString* texts = reinterpret_cast<const RuntimeString*>(sample.columnDataAt(tupleOffset(fixture.layout, 1)));
            for (uint32_t row = 0; row < c.rows; ++row) {
                // Texts of these tuples are NULL and have no bytes to compare.
                if (ids[row] % 4 == 0) continue;
                // In a sample, word1 of a long string counts from the start of the sample's own
                // buffer, not from the relation's string area. The sample can thus be read without
                // the relation.
                string text = texts[row].isInline() ? string(texts[row].view()) : string(reinterpret_cast<const char*>(sample.buffer.data()) + texts[row].word1, texts[row].length());
                EXPECT_EQ(text, TilesFixture::textOf(ids[row])) << row;
            }
            drawn.push_back(ids);
        }
        EXPECT_EQ(drawn[0], drawn[1]) << c.tuples;
    }
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, StoredSampleIsUsedWhileItsCountFits) {
    TileShift shift(4);
    TemporaryDirectory directory;
    string path = directory.file("db");
    struct Case {
        // A stored sample is accepted while the relation has outgrown it only a little: 105 tuples
        // against 100 pass, 111 do not. Against a stored count of 0 a single tuple is already too
        // many, so a formerly empty relation is sampled afresh.
        uint64_t tuples;
        uint64_t storedCount;
        bool accepted;
    } cases[] = {{105, 100, true}, {111, 100, false}, {0, 0, true}, {1, 0, false}};
    for (auto& c : cases) {
        TilesFixture fixture;
        fixture.open(path);
        fixture.insertStandard(0, c.tuples);
        // A marker sample: one row whose first column holds -1
        TableSample stored;
        stored.cardinality = c.storedCount;
        stored.resetBuffer(1, fixture.layout.tupleSize);
        int64_t marker = -1;
        // Writes the value where columnDataAt finds the first column of a sample with one row,
        // behind the header at the column's tuple offset times 16. Standard tuples have ids from 0
        // on, so -1 can come only from the stored file.
        memcpy(stored.buffer.data() + TableSample::headerSize + tupleOffset(fixture.layout, 0) * 16, &marker, 8);
        ASSERT_TRUE(SampleFile::write(path, 7, stored));
        TableSample sample;
        fixture.open(path, true, &sample);
        // An accepted sample brings its own, slightly older cardinality with it. A refused one is
        // replaced, and the cardinality is then the actual number of tuples.
        EXPECT_EQ(sample.cardinality, c.accepted ? c.storedCount : c.tuples) << c.tuples;
        bool hasMarker = sample.rowCount() == 1 && *reinterpret_cast<const int64_t*>(sample.columnDataAt(tupleOffset(fixture.layout, 0))) == -1;
        EXPECT_EQ(hasMarker, c.accepted) << c.tuples;
    }
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, ReopenedStatisticsKeepTheSketchesOfTheData) {
    // A reopen without usable sketches (no sample file, a stored sample
    // whose sketches were lost) hashes every stored tuple as inserts do
    TileShift shift(4);
    TemporaryDirectory directory;
    string path = directory.file("db");
    constexpr uint64_t tuples = 5000;
    const RelationLayout layout = TilesFixture().layout;
    // Statistics built without any relation, fed with the same tuples in the same order. They give
    // the sketches that a reopened relation has to arrive at.
    RelationStatistics reference(layout.tupleSize, 0, layout);
    TableSample expected;
    {
        TilesFixture fixture;
        fixture.open(path);
        fixture.insertStandard(0, tuples);
        StatisticsLocalState state;
        // The state's bytes are zeroed before initialize, which then takes what it needs from the
        // statistics' skip pool. The same pool gets it back through returnSkip below.
        memset(static_cast<void*>(&state), 0, sizeof(state));
        state.initialize(reference.getSkipPool());
        for (uint64_t i = 0; i < tuples; ++i) {
            TupleBuilder builder(layout);
            TilesFixture::fillStandard(builder, i);
            reference.addTuple(builder.tuple.data(), state);
        }
        // The local state is handed back before the sample is computed, so that the statistics no
        // longer have a part of their bookkeeping in use elsewhere.
        state.returnSkip(reference.getSkipPool(), reference);
        reference.computeSample(expected);
    }
    // Three columns, three sketches. Without this check the comparisons below could succeed on
    // empty sketch lists.
    ASSERT_TRUE(expected.holdsSketches(3));
    TableSample lost = expected;
    // Keeps rows and cardinality intact and clears the sketches alone. The stored count still
    // fits, so the sketches are the only reason not to rely on this sample.
    for (auto& sketch : lost.sketches) sketch.fill(0);
    for (const TableSample* stored : {static_cast<const TableSample*>(nullptr), static_cast<const TableSample*>(&lost)}) {
        SCOPED_TRACE(stored ? "zero sketches" : "no file");
        // The result is ignored because there may be no file to remove. Afterwards the first case
        // runs without a sample file, and the second writes its own.
        remove(SampleFile::path(path, 7).c_str());
        if (stored) ASSERT_TRUE(SampleFile::write(path, 7, *stored));
        TilesFixture fixture;
        TableSample sample;
        fixture.open(path, true, &sample);
        EXPECT_EQ(sample.cardinality, tuples);
        EXPECT_TRUE(sample.sketches == expected.sketches);
        ASSERT_EQ(sample.columnStatistics.size(), 3u);
        // The 5000 ids are all different, and a sketch gives an estimate, so a generous lower
        // bound is used. Cleared sketches could not reach it.
        EXPECT_GT(sample.columnStatistics[0].distinctCount, 1000.0);
        TableSample recomputed;
        // Asks the relation itself, not the sample filled while opening. The sketches must have
        // entered its live statistics, or the next computed sample would lose them again.
        fixture.relation->computeSample(recomputed);
        EXPECT_TRUE(recomputed.sketches == expected.sketches);
    }
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, SampleCutsLongTextsToTwoHundredCharacters) {
    // Texts are cut on a character boundary; values of other string types
    // stay whole: a cut jsonb document is no document, and the planner
    // walks sampled documents
    TileShift shift(3);
    string twoByteCharacters;
    // 150 characters of two bytes are 300 bytes. The limit counts characters, so this text stays
    // whole, where a limit of 200 bytes would cut it.
    for (int i = 0; i < 150; ++i) twoByteCharacters += "\xc3\xa9";
    string document = string("\x81", 1) + string(299, 'd');
    struct Case {
        TypeWord type;
        string value;
        // Length in bytes after sampling. 300 single-byte characters shrink to 200 and the char
        // value of 250 does too, while the jsonb and byte array values keep their 300 and 400
        // bytes.
        uint32_t kept;
    } cases[] = {
        {nullableText, string(300, 'x'), 200},
        {nullableText, twoByteCharacters, 300},
        {typeword::make(SqlTypeId::Char, 250, 0, true), string(250, 'c'), 200},
        {typeword::make(SqlTypeId::JSONB, 0, 0, true), document, 300},
        {typeword::make(SqlTypeId::ByteArray, 0, 0, true), string(400, '\xff'), 400},
    };
    TemporaryDirectory directory;
    for (auto& c : cases) {
        TilesFixture fixture(makeLayout({bigInt, c.type}));
        // The column type changes with each case although the path stays the same. Opening without
        // the second argument creates the relation anew, so the files of the previous layout do
        // not matter.
        fixture.open(directory.file("db"));
        fixture.insert(TupleBuilder(fixture.layout).setInt(0, 1).setString(1, c.value).tuple);
        TableSample sample;
        fixture.open(directory.file("db"), true, &sample);
        ASSERT_EQ(sample.rowCount(), 1u);
        RuntimeString value = *reinterpret_cast<const RuntimeString*>(sample.columnDataAt(tupleOffset(fixture.layout, 1)));
        EXPECT_EQ(value.length(), c.kept) << c.type;
        // The string is the last thing in the buffer, so the distance from its offset to the end
        // is what was really stored. A value shortened only in its length field would fail here.
        EXPECT_EQ(sample.buffer.size() - value.word1, c.kept) << c.type;
        EXPECT_EQ(string(reinterpret_cast<const char*>(sample.buffer.data()) + value.word1, c.kept), c.value.substr(0, c.kept)) << c.type;
    }
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, TileLayoutGroupsColumnsByWidth) {
    // The tile layout is the relation layout that the logic computes
    struct LayoutOfLogic : RelationLogic {
        using RelationLogic::computeLayout;
    };
    RowLayout rows;
    vector<TypeWord> types = {bigInt, nullableText, nullableInteger};
    rows.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    auto layout = LayoutOfLogic::computeLayout(rows);
    vector<uint32_t> kinds;
    layout->forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) { kinds.push_back(entry.kind); });
    // The columns were declared as bigint, text, integer, but the layout lists text, integer,
    // bigint. Code that needs a column's place must ask for its offset and not derive it from the
    // declaration order.
    EXPECT_EQ(kinds, (vector<uint32_t>{RelationLayout::NullableString, RelationLayout::NullableFixed4, RelationLayout::Fixed8}));
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The row format of the extracted columns of a tile info
RowFormat extractedRows(const TileInfo& info) {
    // Each entry of columnTypes is a pair whose second part is the type. Built from the same types
    // as the tile's extracted columns, this format supplies their offsets and null bytes.
    vector<TypeWord> types;
    for (auto& column : info.columnTypes()) types.push_back(column.second);
    RowFormat rows;
    rows.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    return rows;
}
//---------------------------------------------------------------------------
/// The bytes of the extracted columns of a tile info in a tile
uint64_t extractedColumnBytes(const RelationTiles& relation, const TileInfo& info) { return relation.tuplesPerTile() * extractedRows(info).getTotalSize(); }
//---------------------------------------------------------------------------
/// A relation whose tile 1 has a tile info of the given entries and key
/// filter paths, and a reader attached to it
struct ExtractedTileFixture {
    /// The relation and its writer
    TilesFixture tiles;
    /// The string offset of the tile info
    uint64_t offset = 0;

    /// Constructor
    ExtractedTileFixture(vector<TileColumnEntry> entries, const vector<string>& filterPaths) {
        // Inserts 16 tuples, which make two full tiles only with 8 tuples per tile, so a test has
        // to set a shift of 3 before it constructs the fixture.
        tiles.open();
        tiles.insertStandard(0, 16);
        TileInfo info;
        info.entries = std::move(entries);
        if (!filterPaths.empty()) {
            // The filter is sized by the number of paths before they are added. With no paths the
            // info carries no filter at all.
            info.keyFilter = TileKeyFilter::forPathCount(filterPaths.size());
            for (auto& path : filterPaths) info.keyFilter->add(path);
        }
        uint32_t size = info.serializedSize();
        lock_guard lock(tiles.relation->relationMutex);
        // Info and columns are reserved in one piece, so the columns lie directly behind the info
        // at blockEnd. Their bytes are left unwritten here, since the tests using this fixture
        // look at addresses and entries but not at values.
        offset = RelationTiles::reserveString(*tiles.writer(), size + extractedColumnBytes(*tiles.relation, info), false);
        info.blockEnd = offset + size;
        info.serialize(tiles.writer()->strings + offset);
        uint8_t* tileHeader = reinterpret_cast<uint8_t*>(tiles.relation->dataMapping()->getAddress()) + TileFormat::dataHeaderSize + tiles.relation->tileBlockSize();
        // No reader can be attached to this relation yet, so a plain copy into the header of tile
        // 1 is enough. publishSecondTileInfo, which runs beside an attached scan, uses a release
        // store.
        memcpy(tileHeader, &offset, 8);
    }
    /// The data of a tile
    const uint8_t* tileData(const TestReader& scan, uint64_t tile) { return scan.reader.data + tile * tiles.relation->tileBlockSize() + TileFormat::tileHeaderSize; }
};
//---------------------------------------------------------------------------
/// The type word of a type id, not nullable
constexpr TypeWord typeOf(SqlTypeId id, uint16_t scale = 0) { return typeword::make(id, id == SqlTypeId::Numeric ? 18 : 0, scale); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, ComputationLayoutClassifiesKeyPaths) {
    TileShift shift(3);
    // Builds an entry for document column 0 with its two flags. exact and hasGaps decide which
    // state a matching request gets below.
    auto entry = [](const char* name, uint8_t code, uint8_t scale, uint8_t exact, uint8_t gaps) {
        TileColumnEntry column(0, code, scale, TileKeyPath::encode({name}));
        column.exact = exact;
        column.hasGaps = gaps;
        return column;
    };
    vector<string> present;
    // Seven paths go into the key filter but only a to f get a column. A request for g shows the
    // case of a key that occurs in the tile without being extracted.
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) present.push_back(TileKeyPath::encode({name}));
    ExtractedTileFixture fixture({entry("a", 64, 0, 1, 0), entry("b", 6, 2, 1, 1), entry("c", 8, 0, 0, 1), entry("d", 32, 0, 1, 0), entry("e", 9, 0, 1, 0), entry("f", 5, 0, 0, 0)}, present);
    TestReader scan(*fixture.tiles.relation);
    // A path that the filter proves absent
    string absent;
    // The filter may report a path it was not given, so no fixed name can be relied on. The loop
    // tries x0, x1 and so on until one is rejected.
    for (uint32_t candidate = 0; absent.empty(); ++candidate) {
        string path = TileKeyPath::encode({"x" + to_string(candidate)});
        TileInfo probe;
        // Same size and same paths as in the fixture, so this filter answers as the one stored in
        // the tile does.
        probe.keyFilter = TileKeyFilter::forPathCount(present.size());
        for (auto& p : present) probe.keyFilter->add(p);
        if (!probe.keyFilter->mayContain(path)) absent = path;
    }
    struct Case {
        string path;
        TypeWord requested;
        // 5 stands for an exact column without gaps, 4 for an exact one with gaps and 3 for an
        // inexact one. 2 means that the key is absent from the tile. 0 means that the document has
        // to be parsed, as for text read as bigint or the inexact timestamp read as text.
        uint8_t state;
        // For numeric columns the scale is added to the base kind: b has scale 2 and gives 7 + 2 =
        // 9. The other kinds are the ones named in LoadsConvertExtractedValues.
        uint32_t kind;
        uint32_t entry;
    } cases[] = {
        {present[0], typeOf(SqlTypeId::BigInt), 5, 3, 0},
        {present[0], typeOf(SqlTypeId::Text), 5, 3, 0},
        {present[0], typeOf(SqlTypeId::Double), 5, 3, 0},
        {present[1], typeOf(SqlTypeId::Double), 4, 9, 1},
        {present[1], typeOf(SqlTypeId::Text), 4, 9, 1},
        {present[2], typeOf(SqlTypeId::Timestamp), 3, 5, 2},
        {present[2], typeOf(SqlTypeId::Text), 0, 0, 0},
        {present[3], typeOf(SqlTypeId::Text), 5, 2, 3},
        {present[4], typeOf(SqlTypeId::Text), 5, 6, 4},
        {present[5], typeOf(SqlTypeId::Text), 3, 1, 5},
        {present[3], typeOf(SqlTypeId::BigInt), 0, 0, 0},
        {present[6], typeOf(SqlTypeId::BigInt), 0, 0, 0},
        {absent, typeOf(SqlTypeId::BigInt), 2, 0, 0},
    };
    RawObject<RelationTiles::JSONBReader> memory;
    RelationTiles::JSONBReader& reader = *memory.get();
    RelationTiles::JSONBReader::init(&reader, fixture.tileData(scan, 1), &scan.reader, TileFormat::tileHeaderSize);
    for (auto& c : cases) {
        // Starts zeroed, which also selects document column 0, the one the entries belong to.
        RelationTiles::ComputationLayout layout{};
        RuntimeString path = RuntimeString::create(c.path.data(), static_cast<uint32_t>(c.path.size()), RuntimeString::Persistent);
        RelationTiles::computeComputationLayout(&reader, &layout, path, c.requested);
        string name = TileKeyPath::decode(c.path)[0] + " as " + sqlTypeSpelling(c.requested);
        EXPECT_EQ(layout.state, c.state) << name;
        // States below 3 name no column, so the remaining fields carry nothing to compare.
        if (c.state < 3) continue;
        EXPECT_EQ(layout.kind, c.kind) << name;
        // The columns begin where the serialised info ends. Column and null offsets are given per
        // tuple, so a reader multiplies them by the tile size before adding them to this address.
        EXPECT_EQ(layout.address, reinterpret_cast<uint64_t>(scan.reader.strings + reader.tileInfo->blockEnd)) << name;
        EXPECT_EQ(layout.columnOffset, reader.layout->getEntries()[c.entry].offset) << name;
        EXPECT_EQ(layout.nullBit, reader.layout->getEntries()[c.entry].nullBit) << name;
        // The null bytes come behind the data of all extracted columns, hence their offset equals
        // the data size.
        EXPECT_EQ(layout.nullOffset, reader.layout->getDataSize()) << name;
        EXPECT_EQ(layout.nullBytes, reader.layout->getNullByteCount()) << name;
    }
    // The columns hold the paths of the documents of column 0: those of
    // another document column parse, absence holds for every one
    for (auto& [path, state] : {pair{present[0], 0}, pair{absent, 2}}) {
        RelationTiles::ComputationLayout layout{};
        // Path a has an exact column, but for document column 0. For column 1 it must be parsed,
        // while the filter's proof of absence still counts.
        layout.column = 1;
        RelationTiles::computeComputationLayout(&reader, &layout, RuntimeString::create(path.data(), static_cast<uint32_t>(path.size()), RuntimeString::Persistent), typeOf(SqlTypeId::BigInt));
        EXPECT_EQ(layout.state, state) << "column 1";
    }
    RelationTiles::JSONBReader::destroy(&reader);

    // A tile without tile info always parses
    RawObject<RelationTiles::JSONBReader> bareMemory;
    RelationTiles::JSONBReader& bare = *bareMemory.get();
    RelationTiles::JSONBReader::init(&bare, fixture.tileData(scan, 0), &scan.reader, TileFormat::tileHeaderSize);
    RelationTiles::ComputationLayout layout{};
    // A value that no case above expects. Finding 0 afterwards shows that the state was written
    // and not merely left as it was.
    layout.state = 7;
    RelationTiles::computeComputationLayout(&bare, &layout, RuntimeString::create(absent.data(), static_cast<uint32_t>(absent.size()), RuntimeString::Persistent), typeOf(SqlTypeId::BigInt));
    EXPECT_EQ(layout.state, 0);
    RelationTiles::JSONBReader::destroy(&bare);
}
//---------------------------------------------------------------------------
/// Occupies the page behind a mapping, so that its next growth cannot
/// happen in place and moves it
struct GrowthBlocker {
    /// The page
    void* page = nullptr;
    /// Its length
    size_t length = 0;
    /// Maps the page behind mapping (nothing when something lies there already)
    explicit GrowthBlocker(const FileViewMapping& mapping) {
        length = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds the end of the mapping up to a page border, which relies on the page size being a
        // power of two. With pages of 4096 bytes an end of 0x7001 becomes 0x8000, and an end of
        // 0x8000 stays where it is.
        uintptr_t end = (reinterpret_cast<uintptr_t>(mapping.getAddress()) + mapping.getLength() + length - 1) & ~(length - 1);
        // PROT_NONE occupies the addresses without making them usable. MAP_FIXED_NOREPLACE asks
        // for exactly this address and fails if something is mapped there, where MAP_FIXED would
        // silently replace it.
        void* at = mmap(reinterpret_cast<void*>(end), length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        // Nothing is owned in this case, and page stays null so that the destructor unmaps
        // nothing.
        if (at == MAP_FAILED) return;
        // A kernel that does not know the flag treats the address as a mere hint and may choose
        // another one. That page blocks nothing and is given back.
        if (at != reinterpret_cast<void*>(end)) {
            munmap(at, length);
            return;
        }
        page = at;
    }
    /// Unmaps the page
    ~GrowthBlocker() {
        if (page) munmap(page, length);
    }
    // Two copies would unmap the same page twice, and the second time it might already belong to
    // another mapping.
    GrowthBlocker(const GrowthBlocker&) = delete;
    GrowthBlocker& operator=(const GrowthBlocker&) = delete;
};
//---------------------------------------------------------------------------
/// Grows the string file (moving it when move is set), then writes a tile
/// info for the second tile into the grown area, with one exact extracted
/// bigint column for the path "a" holding first + j for tuple j, and
/// publishes it
void publishSecondTileInfo(TilesFixture& fixture, int64_t first, bool move) {
    RelationTiles& relation = *fixture.relation;
    TileInfo info;
    info.entries.emplace_back(0, 64, 0, TileKeyPath::encode({"a"}));
    // Exact and without gaps, so that a bigint request for the path yields ExactComplete and the
    // values can be read straight from the column.
    info.entries.back().exact = 1;
    info.entries.back().hasGaps = 0;
    RowFormat rows = extractedRows(info);
    uint64_t tiles = relation.tuplesPerTile();
    // Held until the offset is published, so no other holder of the mutex reserves or grows in
    // between.
    lock_guard lock(relation.relationMutex);
    {
        // The blocker lives only in this block. It must exist while the area grows, and the page
        // is released again before the next reservation.
        optional<GrowthBlocker> blocker;
        if (move) blocker.emplace(*relation.stringMapping());
        // Asks for 1 MiB, far more than 16 tuples have caused to be allocated, so the file has to
        // grow. The reserved bytes stay unused and push the tile info into the grown part.
        RelationTiles::reserveString(*fixture.writer(), 1 << 20, false);
    }
    uint32_t size = info.serializedSize();
    uint64_t offset = RelationTiles::reserveString(*fixture.writer(), size + extractedColumnBytes(relation, info), false);
    info.blockEnd = offset + size;
    // Fetched after both reservations, since either may replace the writer's pointer. An earlier
    // copy could refer to the old mapping.
    uint8_t* area = fixture.writer()->strings;
    info.serialize(area + offset);
    uint8_t* columns = area + info.blockEnd;
    // Clears the null bytes of the whole tile, which follow the data of all its tuples. No value
    // is NULL, in line with the entry having no gaps.
    memset(columns + rows.getDataSize() * tiles, 0, rows.getNullByteCount() * tiles);
    for (uint64_t j = 0; j < tiles; ++j) {
        int64_t value = first + static_cast<int64_t>(j);
        // With first = 100, tuple 3 gets the value 103 at byte 24 of the column's run.
        memcpy(columns + rows.getEntries()[0].offset * tiles + j * 8, &value, 8);
    }
    uint8_t* block = reinterpret_cast<uint8_t*>(relation.dataMapping()->getAddress()) + TileFormat::dataHeaderSize + relation.tileBlockSize();
    // Publication comes last. The release order makes the info and the columns visible to a reader
    // that loads the offset with acquire, so it cannot find an offset to bytes not yet written.
    TileHeader::tileInfoOffset(block).store(offset, memory_order_release);
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, ScansReadTileInfosPublishedAfterTheyAttachedWhole) {
    // A scan attached before the string file grew finds a tile info that
    // was written into the grown area and published afterwards: it reads
    // it whole, in memory (the growth may copy the area) and on a file (it
    // may grow in place, behind the scan's snapshot)
    TileShift shift(3);
    TemporaryDirectory directory;
    for (const string& path : {string(), directory.file("db")}) {
        TilesFixture fixture;
        fixture.open(path);
        fixture.insertStandard(0, 16);
        RelationTiles& relation = *fixture.relation;
        // Attached before the growth on purpose: its string snapshot is older than the tile info,
        // and the offset it will find may lie behind that snapshot's end.
        TestReader scan(relation);
        publishSecondTileInfo(fixture, 100, false);
        uint64_t tiles = relation.tuplesPerTile();
        RawObject<RelationTiles::JSONBReader> memory;
        // Goes through the scan's own data pointer. Only the string file has grown since, so the
        // newly published offset shows up in the header the scan already sees.
        RelationTiles::JSONBReader::init(memory.get(), scan.reader.data + relation.tileBlockSize() + TileFormat::tileHeaderSize, &scan.reader, TileFormat::tileHeaderSize);
        ASSERT_TRUE(memory->tileInfo) << path;
        EXPECT_EQ(memory->tileInfo->entries.size(), 1u) << path;
        string key = TileKeyPath::encode({"a"});
        RelationTiles::ComputationLayout layout{};
        RelationTiles::computeComputationLayout(memory.get(), &layout, RuntimeString::create(key.data(), static_cast<uint32_t>(key.size()), RuntimeString::Persistent), typeword::make(SqlTypeId::BigInt));
        EXPECT_EQ(layout.state, RelationTiles::ComputationLayout::ExactComplete) << path;
        for (uint64_t j = 0; j < tiles; ++j) {
            int64_t value;
            // Uses the address from the layout and not the scan's strings pointer, because the
            // column may lie in an area that the older snapshot does not cover.
            memcpy(&value, reinterpret_cast<const uint8_t*>(layout.address) + layout.columnOffset * tiles + j * 8, 8);
            EXPECT_EQ(value, 100 + static_cast<int64_t>(j)) << path << " tuple " << j;
        }
        RelationTiles::JSONBReader::destroy(memory.get());
    }
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, ValuesReadThroughANewerStringSnapshotStayMappedWithTheScan) {
    // A tile info published after the scan attached, in a string file that
    // moved since: the JSONB reader reads it through the current mapping.
    // The extracted values it hands out may be kept by the plan (a sort, a
    // hash table) past the tile, while the file moves again
    TileShift shift(3);
    TilesFixture fixture;
    fixture.open();
    fixture.insertStandard(0, 16);
    RelationTiles& relation = *fixture.relation;
    TestReader scan(relation);
    publishSecondTileInfo(fixture, 200, true);
    // Confirms that the blocker really forced a move. Had the file grown in place, the reader
    // would not need a newer mapping and the rest would prove nothing.
    ASSERT_NE(relation.stringMapping()->getVersion(), scan.reader.stringSnapshot->getVersion());
    uint64_t tiles = relation.tuplesPerTile();
    RawObject<RelationTiles::JSONBReader> memory;
    RelationTiles::JSONBReader::init(memory.get(), scan.reader.data + relation.tileBlockSize() + TileFormat::tileHeaderSize, &scan.reader, TileFormat::tileHeaderSize);
    ASSERT_TRUE(memory->tileInfo);
    string key = TileKeyPath::encode({"a"});
    RelationTiles::ComputationLayout layout{};
    RelationTiles::computeComputationLayout(memory.get(), &layout, RuntimeString::create(key.data(), static_cast<uint32_t>(key.size()), RuntimeString::Persistent), bigInt);
    ASSERT_EQ(layout.state, RelationTiles::ComputationLayout::ExactComplete);
    // Stands for a pointer that an operator keeps. It is computed while the JSONB reader is alive
    // and used after that reader is gone.
    const uint8_t* kept = reinterpret_cast<const uint8_t*>(layout.address) + layout.columnOffset * tiles;
    // Ends the hold on the tile. From here on the mapping behind kept has to be held by the scan,
    // which is still attached.
    RelationTiles::JSONBReader::destroy(memory.get());
    // The tile is done; the string file moves once more
    {
        lock_guard lock(relation.relationMutex);
        GrowthBlocker blocker(*relation.stringMapping());
        uint64_t version = relation.stringMapping()->getVersion();
        // 4 MiB exceed what the previous growth left, so the area must grow again, and the blocked
        // page makes it move. The version check confirms it.
        RelationTiles::reserveString(*fixture.writer(), 4 << 20, false);
        ASSERT_NE(relation.stringMapping()->getVersion(), version);
    }
    for (uint64_t j = 0; j < tiles; ++j) {
        int64_t value;
        // If the mapping had been released with the JSONB reader or by the second move, this would
        // read unmapped memory. Correct values show that the scan kept it.
        memcpy(&value, kept + j * 8, 8);
        EXPECT_EQ(value, 200 + static_cast<int64_t>(j)) << "tuple " << j;
    }
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, LoadsConvertExtractedValues) {
    // Values of 8 bytes at index i, 16-byte strings at index 2j, long ones
    // behind a string offset; failing loads make temporary texts
    StandaloneValueContext context;
    // 16 characters are too many for an inline string, so this text takes the path through the
    // string area although its value is just 2.5.
    string longText = "2.50000000000000";
    vector<uint8_t> strings(longText.begin(), longText.end());
    // Copies the bytes of a value to the front of a 64-bit word without converting it, so that
    // doubles and negative integers can stand in one list of words.
    auto word = [](auto value) {
        uint64_t bits = 0;
        memcpy(&bits, &value, sizeof(value));
        return bits;
    };
    auto text = [&](const string& value) {
        RuntimeString stored = RuntimeString::create(value.data(), static_cast<uint32_t>(value.size()), RuntimeString::Persistent);
        // create leaves a pointer in word1 of a long string, while stored strings hold an offset.
        // Offset 0 is right because longText is the only long one used and strings contains
        // nothing else.
        if (!stored.isInline()) stored.word1 = 0;
        return stored;
    };
    // For numeric the scale is part of the kind: numericKind + 2 means a scale of 2 and
    // numericKind + 4 a scale of 4.
    constexpr uint32_t doubleKind = 1, textKind = 2, bigIntKind = 3, timestampKind = 5, char1Kind = 6, numericKind = 7;
    struct Case {
        const char* name;
        uint32_t kind;
        vector<uint64_t> words;
        uint64_t index;
    };
    auto textWords = [&](const string& value) {
        RuntimeString stored = text(value);
        // Two zero words come first, so the string is the second 16-byte value. The index for
        // strings counts words, hence 2 * 1 = 2 in the cases below.
        return vector<uint64_t>{0, 0, stored.word0, stored.word1};
    };

    // loadInt, loadDouble, loadNumeric into numeric(18, 2); a value with a
    // fraction read as bigint fails as its text does (noInt)
    TypeWord numeric2 = typeOf(SqlTypeId::Numeric, 2);
    // The smallest int64 serves as the mark for a value whose load as bigint must fail. No case
    // has it as a real result.
    constexpr int64_t noInt = numeric_limits<int64_t>::min();
    struct NumberCase {
        Case value;
        int64_t asInt;
        double asDouble;
        // The expected value is scaled by 100. -2.999 gives -300, so doubles are rounded and not
        // cut, and 4.35 gives 435 although its product with 100 lies slightly below that in
        // binary. The -1.2300 with four digits becomes -123, since the dropped digits are zeros.
        int64_t asNumeric2;
    } numbers[] = {
        {{"numeric(18,2) 12.34", numericKind + 2, {0, 1234}, 1}, noInt, 12.34, 1234},
        {{"numeric(18,0) 1234", numericKind, {1234}, 0}, 1234, 1234, 123400},
        {{"numeric(18,4) -1.2300", numericKind + 4, {word(int64_t(-12300))}, 0}, noInt, -1.23, -123},
        {{"double 1.5", doubleKind, {word(1.5)}, 0}, noInt, 1.5, 150},
        {{"double -2.999", doubleKind, {word(-2.999)}, 0}, noInt, -2.999, -300},
        {{"double 3", doubleKind, {word(3.0)}, 0}, 3, 3, 300},
        {{"double 4.35", doubleKind, {word(4.35)}, 0}, noInt, 4.35, 435},
        {{"timestamp 86400", timestampKind, {86400}, 0}, 86400, 86400, 8640000},
        {{"text 2.5", textKind, textWords("2.5"), 2}, 0, 2.5, 250},
        {{"long text 2.5", textKind, textWords(longText), 2}, 0, 2.5, 250},
    };
    for (auto& c : numbers) {
        auto base = reinterpret_cast<const uint8_t*>(c.value.words.data());
        // Doubles are left out here, and texts are left out of loadInt below, which is why the 0
        // in their asInt is not compared with anything.
        if (c.value.kind != doubleKind) EXPECT_DOUBLE_EQ(RelationTiles::loadDouble(base, strings.data(), c.value.index, c.value.kind), c.asDouble) << c.value.name;
        if (c.value.kind != textKind && c.asInt != noInt) EXPECT_EQ(RelationTiles::loadInt(base, strings.data(), c.value.index, c.value.kind), c.asInt) << c.value.name;
        if (c.asInt == noInt) expectRuntimeError([&] { RelationTiles::loadInt(base, strings.data(), c.value.index, c.value.kind); }, "22P02", "invalid number format: non-integer value not allowed");
        EXPECT_EQ(RelationTiles::loadNumeric(base, strings.data(), c.value.index, c.value.kind, numeric2), c.asNumeric2) << c.value.name;
    }
    // The temporary vector lives until the end of the full expression, so its data stays valid
    // during the call. The value 5 at scale 3 becomes 5000.
    EXPECT_EQ(RelationTiles::loadNumeric(reinterpret_cast<const uint8_t*>(vector<uint64_t>{5}.data()), nullptr, 0, bigIntKind, typeOf(SqlTypeId::Numeric, 3)), 5000);
    // A decimal whose digits beyond the scale are not all zeros fails as its text does
    vector<uint64_t> finer{word(int64_t(-12345))};
    // -12345 at scale 4 is -1.2345, and going to scale 2 would drop the digits 45. The earlier
    // -12300 passed because its last two digits are zeros.
    expectRuntimeError([&] { RelationTiles::loadNumeric(reinterpret_cast<const uint8_t*>(finer.data()), strings.data(), 0, numericKind + 4, numeric2); }, "22P02", "invalid number format: loss of precision");

    // loadText
    uint32_t letter = 'x';
    // The char(1) case counts in 4-byte values: index 3 is byte 12, the upper half of the second
    // word, which is why the letter is shifted by 32 bits.
    struct TextCase {
        Case value;
        string expected;
    } texts[] = {
        {{"bigint", bigIntKind, {word(int64_t(-42))}, 0}, "-42"},
        {{"numeric(18,2)", numericKind + 2, {1234}, 0}, "12.34"},
        {{"double", doubleKind, {word(2.5)}, 0}, "2.5"},
        {{"char(1)", char1Kind, {0, word(uint64_t(letter) << 32)}, 3}, "x"},
    };
    for (auto& c : texts) {
        RuntimeString result = RelationTiles::loadText(reinterpret_cast<const uint8_t*>(c.value.words.data()), strings.data(), c.value.index, c.value.kind);
        EXPECT_EQ(string(result.view()), c.expected) << c.value.name;
        // loadText may have allocated the result as a temporary. It is released after the
        // comparison has copied its characters.
        RuntimeString::releaseTemporary(result);
    }

    // Errors: overflow and the kinds generated code reads directly
    vector<uint64_t> huge = {word(1e30)};
    // 1e30 fits neither numeric(18, 2) nor bigint, and the two loads report it with different
    // codes: a numeric overflow here, an invalid number format for the integer.
    expectRuntimeError([&] { RelationTiles::loadNumeric(reinterpret_cast<const uint8_t*>(huge.data()), nullptr, 0, doubleKind, numeric2); }, "22003", "numeric overflow");
    expectRuntimeError([&] { RelationTiles::loadInt(reinterpret_cast<const uint8_t*>(huge.data()), nullptr, 0, doubleKind); }, "22P02", "invalid number format: value outside range");
    // The last two calls are refused because of the kind, whatever the words contain. A bigint
    // read as bigint and a text read as text need no conversion function.
    expectRuntimeError([&] { RelationTiles::loadInt(reinterpret_cast<const uint8_t*>(huge.data()), nullptr, 0, bigIntKind); }, "XX000", "loadInt cannot load extraction kind 3");
    expectRuntimeError([&] { RelationTiles::loadText(reinterpret_cast<const uint8_t*>(huge.data()), nullptr, 0, textKind); }, "XX000", "loadText cannot load extraction kind 2");
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, JSONBReaderWaitsForAWriterOfTheTile) {
    TileShift shift(3);
    ExtractedTileFixture fixture({TileColumnEntry(0, 64, 0, TileKeyPath::encode({"a"}))}, {});
    TestReader scan(*fixture.tiles.relation);
    const uint8_t* tileData = fixture.tileData(scan, 1);
    // The latch lies in the tile header in front of the column data, so the pointer steps back by
    // the header size. The cast is needed because scans see tiles as constant.
    auto latch = TileHeader::latchWord(const_cast<uint8_t*>(tileData) - TileFormat::tileHeaderSize);
    // Set before the other thread starts, so its init meets a tile that a writer holds.
    latch.store(TileFormat::writerLatchBit);
    RawObject<RelationTiles::JSONBReader> memory;
    // init runs on its own thread because it waits until the latch is free. The object it builds
    // stays in memory and is destroyed by the main thread at the end.
    auto reading = async(launch::async, [&] {
        RelationTiles::JSONBReader::init(memory.get(), tileData, &scan.reader, TileFormat::tileHeaderSize);
        return memory->tileInfo ? memory->tileInfo->entries.size() : size_t(0);
    });
    // The reader never takes a hold beside the writer: the writer's word is intact when it leaves
    uint64_t expected = TileFormat::writerLatchBit;
    // The exchange succeeds only if the word is exactly the writer's bit. A reader that had added
    // its hold and meant to take it back would make it fail. The same step then frees the tile.
    EXPECT_TRUE(latch.compare_exchange_strong(expected, 0));
    if (reading.wait_for(chrono::seconds(30)) != future_status::ready) {
        // The reader spins for good: end the process instead of waiting for it
        cerr << "the reader did not take the released tile" << endl;
        // The future of a task started with async waits for the task in its destructor, so
        // returning would hang as well. _Exit ends the process without running destructors.
        _Exit(1);
    }
    EXPECT_EQ(reading.get(), 1u);
    // After the writer has left, the waiting reader holds the tile with a count of 1, and
    // destroying it brings the latch back to 0.
    EXPECT_EQ(latch.load(), 1u);
    RelationTiles::JSONBReader::destroy(memory.get());
    EXPECT_EQ(latch.load(), 0u);
}
//---------------------------------------------------------------------------
TEST(RelationTilesTest, RuntimeInterface) {
    // Generated code reaches these functions by name, so each name must lead to the address of the
    // function compiled here.
    test::expectRegisteredFunctions({
        {"talvo::RelationTiles::setupInsert", reinterpret_cast<void*>(&RelationTiles::setupInsert)},
        {"talvo::RelationTiles::attachReader", reinterpret_cast<void*>(&RelationTiles::attachReader)},
        {"talvo::RelationTiles::Reader::init", reinterpret_cast<void*>(&RelationTiles::Reader::init)},
        {"talvo::RelationTiles::JSONBReader::init", reinterpret_cast<void*>(&RelationTiles::JSONBReader::init)},
        {"talvo::RelationTiles::computeComputationLayout", reinterpret_cast<void*>(&RelationTiles::computeComputationLayout)},
        {"talvo::RelationTiles::loadNumeric", reinterpret_cast<void*>(&RelationTiles::loadNumeric)},
        {"talvo::RelationTiles::Writer::destroy", reinterpret_cast<void*>(&RelationTiles::Writer::destroy)},
    });
    // Generated code provides the memory for these objects, as RawObject does in this test. The
    // declared size has to match the class, so a new member in one of them requires both its
    // declaration and the number here to change.
    test::expectDeclaredTypes({
        {irTypeOfRelationTiles(), "talvo::RelationTiles", sizeof(RelationTiles)},
        {irTypeOfRelationTilesReader(), "talvo::RelationTiles::Reader", 192},
        {irTypeOfRelationTilesJSONBReader(), "talvo::RelationTiles::JSONBReader", 40},
        {irTypeOfRelationTilesComputationLayout(), "talvo::RelationTiles::ComputationLayout", 56},
        {irTypeOfRelationTilesWriter(), "talvo::RelationTiles::Writer", 72},
    });
    // Pointers to the relation are typed in signatures
    EXPECT_EQ(RelationTiles::Descriptors::attachReader.signature[1], irTypeOfRelationTiles().pointerTo());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
