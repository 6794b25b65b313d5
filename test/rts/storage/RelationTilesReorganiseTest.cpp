#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "StorageTestSupport.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationTiles.hpp"
#include "rts/storage/TileAnalysis.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationtilesreorganisetest {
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
constexpr TypeWord nullableJSONB = typeword::make(SqlTypeId::JSONB, 0, 0, true);
constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
/// The shape of documents that match no itemset
constexpr int none = -1;
/// Tiles of 8 tuples
constexpr uint32_t tileShift = 3;
constexpr uint64_t tileSize = 8;
//---------------------------------------------------------------------------
/// A tile relation of (id bigint, doc jsonb, label text, extra jsonb) whose
/// first tiles form a tile group with hand-made analysis states. Tuple i
/// carries id i; the document lists of tuple i hold the ids of its shape's
/// itemset plus 2000 + i (doc) and 1000 + i (extra), so that every list
/// names its tuple.
struct GroupFixture {
    /// The layout
    RelationLayout layout = makeLayout({bigInt, nullableJSONB, nullableText, nullableJSONB});
    /// The relation
    unique_ptr<RelationTiles> relation;
    /// The writer's memory
    alignas(RelationTiles::Writer) unsigned char writerMemory[sizeof(RelationTiles::Writer)];
    /// The group
    RelationTiles::TileGroup group;

    /// Constructor; a relation of as many tuples as the tiles given hold, and
    /// a group of groupTiles states over them. shapes gives each tuple's
    /// shape: an itemset number of the doc column, or none. In memory, or
    /// in the files of a database path
    GroupFixture(uint64_t groupTiles, const vector<int>& shapes, const string& path = "") {
        tuplesPerTileShiftSetting.set(to_string(tileShift));
        relation = make_unique<RelationTiles>();
        relation->open(path, layout, 7, false, nullptr);
        tuplesPerTileShiftSetting.reset();
        RelationTiles::setupInsert(writer(), relation.get());
        for (uint64_t i = 0; i < shapes.size(); ++i) insert(i);

        group.push_back(make_unique<TileAnalysis>(vector<uint32_t>{1, 3}, tileSize, groupTiles, 0));
        for (uint64_t tile = 1; tile < groupTiles; ++tile) group.push_back(make_unique<TileAnalysis>(*group[0], tile));
        // Itemsets 0, 1, 2 of the doc column in set order (ascending support);
        // the extra column's itemset would claim every tuple, were it consulted
        auto& itemsets = *group[0]->batchItemsets;
        for (uint32_t shape = 0; shape < 3; ++shape) itemsets[0]->insert(Itemset{shape + 1, {2 * uint64_t(shape) + 1, 2 * uint64_t(shape) + 2}});
        itemsets[1]->insert(Itemset{1, {1, 2, 3, 4, 5, 6}});
        for (uint64_t i = 0; i < shapes.size() && i < groupTiles * tileSize; ++i) {
            TileAnalysis& state = *group[i / tileSize];
            PathIdList& doc = *(*state.documentPaths)[state.documentIndex(0, i % tileSize)];
            if (shapes[i] != none)
                for (uint64_t id : {2 * uint64_t(shapes[i]) + 1, 2 * uint64_t(shapes[i]) + 2}) doc.push_back(id);
            doc.push_back(2000 + i);
            (*state.documentPaths)[state.documentIndex(1, i % tileSize)]->push_back(1000 + i);
        }
    }
    /// Destructor
    ~GroupFixture() { RelationTiles::Writer::destroy(writer()); }
    GroupFixture(const GroupFixture&) = delete;
    GroupFixture& operator=(const GroupFixture&) = delete;

    /// The writer
    RelationTiles::Writer* writer() { return reinterpret_cast<RelationTiles::Writer*>(writerMemory); }
    /// Appends tuple i: a long doc for odd i, a short one for even i; a long
    /// label, NULL every third tuple; an extra document
    void insert(uint64_t i) {
        TupleBuilder builder(layout);
        builder.setInt(0, static_cast<int64_t>(i)).setString(1, i % 2 ? "a long document " + to_string(i) : "d" + to_string(i)).setString(3, "x" + to_string(i));
        if (i % 3)
            builder.setString(2, "label of tuple number " + to_string(i));
        else
            builder.setNull(2);
        lock_guard lock(relation->relationMutex);
        relation->refreshWriter(*writer());
        if (writer()->header[0] == writer()->header[1]) {
            relation->growData();
            relation->refreshWriter(*writer());
        }
        RelationTiles::storeTuple(*writer(), builder.tuple.data(), i);
        RelationTiles::headerWord(*relation->dataMapping(), 0).exchange(i + 1);
    }
    /// Tuple n with its long strings' bytes in place of their string offsets
    string tupleText(uint64_t n) {
        vector<uint8_t> row(layout.tupleSize);
        RelationTiles::loadTuple(*writer(), row.data(), n);
        int64_t id;
        memcpy(&id, row.data(), 8);
        string text = to_string(id) + " nulls " + to_string(row[layout.nullOffset]);
        // Every insert left the writer on the current string mapping
        const char* area = reinterpret_cast<const char*>(writer()->strings);
        for (uint32_t column = 1; column < 4; ++column) {
            RuntimeString value = stringAt(row.data(), layout, column);
            text += " | ";
            if (value.isInline())
                text += string(value.view());
            else
                text += string(area + value.word1, value.length());
        }
        return text;
    }
    /// The id of tuple n
    uint64_t idAt(uint64_t n) {
        vector<uint8_t> row(layout.tupleSize);
        RelationTiles::loadTuple(*writer(), row.data(), n);
        uint64_t id;
        memcpy(&id, row.data(), 8);
        return id;
    }
    /// The document lists of the group's tuple n, per column
    pair<vector<uint64_t>, vector<uint64_t>> listsAt(uint64_t n) {
        TileAnalysis& state = *group[n / tileSize];
        auto& doc = *(*state.documentPaths)[state.documentIndex(0, n % tileSize)];
        auto& extra = *(*state.documentPaths)[state.documentIndex(1, n % tileSize)];
        return {vector<uint64_t>(doc.begin(), doc.end()), vector<uint64_t>(extra.begin(), extra.end())};
    }
    /// The latch word of a tile
    uint64_t latchOf(uint64_t tile) {
        auto data = relation->dataMapping();
        return TileHeader::latchWord(reinterpret_cast<uint8_t*>(data->getAddress()) + TileFormat::tileBlockOffset(tile, tileShift, layout.tupleSize)).load();
    }
    /// Reorganises the group
    void reorganise() { RelationTiles::reorganiseTileGroup(*writer(), group); }
    /// Opens the relation's files again, as a restart does
    void reopen(const string& path) {
        RelationTiles::Writer::destroy(writer());
        relation = make_unique<RelationTiles>();
        relation->open(path, layout, 7, true, nullptr);
        RelationTiles::setupInsert(writer(), relation.get());
    }
};
//---------------------------------------------------------------------------
/// shapes repeated to count tuples
vector<int> repeated(const vector<int>& shapes, uint64_t count) {
    vector<int> result;
    while (result.size() < count) result.push_back(shapes[result.size() % shapes.size()]);
    return result;
}
//---------------------------------------------------------------------------
/// The tiles' contents
vector<string> contentsOf(GroupFixture& fixture, uint64_t tuples) {
    vector<string> contents;
    for (uint64_t n = 0; n < tuples; ++n) contents.push_back(fixture.tupleText(n));
    return contents;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationTilesReorganiseTest, ExchangesGatherEachShapeInItsTiles) {
    // expected: the shapes of the tuples after the reorganisation, by tuple number
    struct Case {
        const char* name;
        uint64_t tiles;
        vector<int> shapes;
        vector<int> expected;
    } cases[] = {
        {"one shape keeps every tuple", 2, repeated({1}, 16), repeated({1}, 16)},
        {"two interleaved shapes", 2, repeated({0, 1}, 16), repeated({0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}, 16)},
        // The larger count takes the first tiles
        {"three tiles", 3, repeated({2, 1, 2}, 24), repeated({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, 24)},
        // Equal counts are all placed, by ascending shape
        {"equal counts", 4, repeated({1, 0, 0, 1}, 32), repeated({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 32)},
        // Documents that match no itemset form a shape of their own, the last among equal counts
        {"no shape", 2, repeated({none, 0}, 16), repeated({0, 0, 0, 0, 0, 0, 0, 0, none, none, none, none, none, none, none, none}, 16)},
        // Shape 2 is below 60 % of a tile: it gets no tile, and its tuples stay where they are
        {"shape below the threshold", 2, {0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 2, 0, 1, 2, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 1, 1, 2, 1, 1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        GroupFixture fixture(c.tiles, c.shapes);
        uint64_t tuples = c.shapes.size();
        vector<string> before = contentsOf(fixture, tuples);
        fixture.reorganise();
        vector<string> after = contentsOf(fixture, tuples);
        vector<int> shapes;
        for (uint64_t n = 0; n < tuples; ++n) {
            uint64_t id = fixture.idAt(n);
            ASSERT_LT(id, tuples);
            shapes.push_back(c.shapes[id]);
            // The tuple moved whole, long strings included, and its document lists with it
            EXPECT_EQ(after[n], before[id]) << n;
            auto lists = fixture.listsAt(n);
            EXPECT_EQ(lists.first.back(), 2000 + id) << n;
            EXPECT_EQ(lists.second, vector<uint64_t>{1000 + id}) << n;
        }
        EXPECT_EQ(shapes, c.expected);
        // Every tuple is still there exactly once
        sort(before.begin(), before.end());
        sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
        for (uint64_t tile = 0; tile < c.tiles; ++tile) EXPECT_EQ(fixture.latchOf(tile), 0u) << tile;
    }
}
//---------------------------------------------------------------------------
TEST(RelationTilesReorganiseTest, TupleNumbersThatMustStayKeepTheGroupAsItIs) {
    GroupFixture fixture(2, repeated({0, 1}, 16));
    fixture.relation->setKeepsTupleNumbers(true);
    EXPECT_TRUE(fixture.relation->keepsTupleNumbers());
    vector<string> before = contentsOf(fixture, 16);
    fixture.reorganise();
    EXPECT_EQ(contentsOf(fixture, 16), before);
    for (uint64_t n = 0; n < 16; ++n) EXPECT_EQ(fixture.listsAt(n).second, vector<uint64_t>{1000 + n}) << n;
}
//---------------------------------------------------------------------------
TEST(RelationTilesReorganiseTest, FailureMovesNothingAndLeavesScansIn) {
    // A group of three tiles over a data file of two: refused before anything moves
    GroupFixture fixture(3, repeated({0, 1}, 16));
    ASSERT_EQ(fixture.writer()->header[1], 16u);
    vector<string> before = contentsOf(fixture, 16);
    expectRuntimeError([&] { fixture.reorganise(); }, "XX000", "tile 2 lies outside the data file");
    EXPECT_EQ(fixture.latchOf(0), 0u);
    EXPECT_EQ(fixture.latchOf(1), 0u);
    EXPECT_EQ(contentsOf(fixture, 16), before);

    // A group whose states do not describe consecutive tiles is refused before any tile is held
    GroupFixture gap(2, repeated({0, 1}, 24));
    gap.group[1] = make_unique<TileAnalysis>(*gap.group[0], 2);
    expectRuntimeError([&] { gap.reorganise(); }, "XX000", "malformed tile group");
    for (uint64_t tile = 0; tile < 3; ++tile) EXPECT_EQ(gap.latchOf(tile), 0u) << tile;
    alignas(RelationTiles::Reader) unsigned char readerMemory[sizeof(RelationTiles::Reader)];
    auto* reader = reinterpret_cast<RelationTiles::Reader*>(readerMemory);
    RelationTiles::Reader::init(reader, nullptr, 0, nullptr, nullptr, 0);
    EXPECT_EQ(RelationTiles::attachReader(fixture.relation.get(), reader), 16u);
    RelationTiles::detachReader(fixture.relation.get(), reader);
    RelationTiles::Reader::destroy(reader);
}
//---------------------------------------------------------------------------
TEST(RelationTilesReorganiseTest, MovesNothingWhileAScanIsAttached) {
    GroupFixture fixture(2, repeated({0, 1}, 16));
    vector<string> before = contentsOf(fixture, 16);
    alignas(RelationTiles::Reader) unsigned char readerMemory[sizeof(RelationTiles::Reader)];
    auto* reader = reinterpret_cast<RelationTiles::Reader*>(readerMemory);
    RelationTiles::Reader::init(reader, nullptr, 0, nullptr, nullptr, 0);
    RelationTiles::attachReader(fixture.relation.get(), reader);
    fixture.reorganise();
    EXPECT_EQ(contentsOf(fixture, 16), before);

    // Once the scan is gone the same group is reorganised, and a scan
    // attached afterwards finds the gate open again
    RelationTiles::detachReader(fixture.relation.get(), reader);
    RelationTiles::detachReader(fixture.relation.get(), reader);
    fixture.reorganise();
    for (uint64_t n = 0; n < 16; ++n) EXPECT_EQ(fixture.idAt(n) % 2, n / tileSize) << n;
    EXPECT_EQ(RelationTiles::attachReader(fixture.relation.get(), reader), 16u);
    RelationTiles::detachReader(fixture.relation.get(), reader);
    RelationTiles::Reader::destroy(reader);
}
//---------------------------------------------------------------------------
TEST(RelationTilesReorganiseTest, OpeningCompletesAnExchangeACrashCutOff) {
    // The reorganisation stops after the first write of an exchange, as a
    // kill would stop it: one tuple is in two places and another in none.
    // Opening the files again completes the exchange
    TemporaryDirectory directory;
    string path = directory.file("db");
    GroupFixture fixture(2, repeated({0, 1}, 16), path);
    vector<string> before = contentsOf(fixture, 16);
    fixture.relation->exchangeObserver = [](RelationTiles&) { throw RuntimeException(sqlstate::InternalError, "killed"); };
    expectRuntimeError([&] { fixture.reorganise(); }, "XX000", "killed");
    vector<string> cut = contentsOf(fixture, 16);
    sort(cut.begin(), cut.end());
    EXPECT_NE(adjacent_find(cut.begin(), cut.end()), cut.end()) << "the exchange was not cut off";

    fixture.reopen(path);
    vector<string> after = contentsOf(fixture, 16);
    EXPECT_NE(after, before);
    sort(before.begin(), before.end());
    sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(RelationTiles::headerWord(*fixture.relation->dataMapping(), TileFormat::exchangeJournalOffset / 8).load(), 0u);
    // A completed journal is not replayed by the next opening
    vector<string> completed = contentsOf(fixture, 16);
    fixture.reopen(path);
    EXPECT_EQ(contentsOf(fixture, 16), completed);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
