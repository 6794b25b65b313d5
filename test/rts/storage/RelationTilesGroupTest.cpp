#include "TilesTestSupport.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/JSONBTestSupport.hpp"
#include "rts/storage/RelationTilesGroup.hpp"
#include "rts/storage/TileAnalysis.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationtilesgrouptest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::storagetest;
using talvo::test::ScopedSetting;
using typetest::jsonbBytes;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord bigInt = typeword::make(SqlTypeId::BigInt);
constexpr TypeWord jsonb = typeword::make(SqlTypeId::JSONB);
constexpr TypeWord nullableJSONB = typeword::make(SqlTypeId::JSONB, 0, 0, true);
//---------------------------------------------------------------------------
/// Tile relations of jsonb documents in tiles of 16 tuples: 9 documents
/// reach the default threshold of 60%
struct RelationTilesGroupTest : typetest::JSONBRuntimeTestBase {
    /// The tuples per tile
    static constexpr uint64_t tileSize = 16;
    /// The tile size of the relations
    TileShift shift{4};
    /// The relation
    unique_ptr<TilesFixture> tiles;

    /// Opens a relation of the column types; the first is a bigint, the others jsonb
    void open(const vector<TypeWord>& types = {bigInt, nullableJSONB}) {
        tiles = make_unique<TilesFixture>(makeLayout(types));
        tiles->open();
    }
    /// The writer
    RelationTiles::Writer& writer() { return *tiles->writer(); }
    /// Appends a tuple whose columns from 1 on hold the encodings of texts (null: NULL)
    void insert(const vector<const char*>& texts) {
        TupleBuilder builder(tiles->layout);
        builder.setInt(0, 0);
        for (uint32_t index = 0; index < texts.size(); ++index) {
            if (texts[index])
                builder.setString(index + 1, encode(texts[index]));
            else
                builder.setNull(index + 1);
        }
        tiles->insert(builder.tuple);
    }
    /// Appends count tuples of one document column, the text of tuple i made by text(i)
    void insertTile(const function<string(uint64_t)>& text, uint64_t count = tileSize) {
        for (uint64_t i = 0; i < count; ++i) {
            string json = text(i);
            insert({json.empty() ? nullptr : json.c_str()});
        }
    }
    /// Appends a tuple whose column 1 holds bytes as they are
    void insertBytes(const string& bytes) { tiles->insert(TupleBuilder(tiles->layout).setInt(0, 0).setString(1, bytes).tuple); }

    /// An extracted column as "column kind[/modifier] path", the path's components joined by dots
    static string shown(const TileColumnEntry& entry) {
        string path;
        for (auto& component : TileKeyPath::decode(entry.nameView())) path += (path.empty() ? "" : ".") + component;
        return to_string(entry.column) + " " + to_string(entry.typeCode) + (entry.typeScale ? "/" + to_string(entry.typeScale) : "") + " " + path;
    }
    /// The extracted columns that the builder chooses for each tile of the
    /// group from firstTile, the reorganisation left out; nothing for a
    /// group that is left alone
    vector<vector<string>> analyse(uint64_t firstTile, uint64_t groupTiles, uint32_t threshold = 60) {
        RelationTiles::TileGroup group = collectTileGroup(writer(), tileGroupColumns(tiles->layout), firstTile, groupTiles);
        if (group.empty()) return {};
        if (groupTiles > 1) {
            for (auto& state : group) selectTileItemsets(writer(), *state, threshold, groupTiles);
            mergeTileItemsets(group);
        }
        vector<vector<string>> result;
        for (auto& state : group) {
            selectTileItemsets(writer(), *state, threshold, 1);
            TileInfo info;
            chooseExtractedColumns(*state, info);
            result.emplace_back();
            for (auto& entry : info.entries) {
                EXPECT_EQ(entry.exact, 0u);
                EXPECT_EQ(entry.hasGaps, 1u);
                EXPECT_EQ(vector<uint8_t>(entry.registers, entry.registers + 64), vector<uint8_t>(64));
                result.back().push_back(shown(entry));
            }
        }
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationTilesGroupSettingsTest, MinimumSupportAndDepthLimit) {
    struct Support {
        uint64_t tileSize;
        uint32_t threshold;
        uint64_t divisor;
        uint32_t support;
    } supports[] = {
        {4096, 60, 1, 2457}, {4096, 60, 8, 307}, {16, 60, 1, 9}, {16, 60, 2, 4}, {16, 0, 1, 0}, {16, 100, 1, 16}, {4096, 4000000000u, 1, ~0u},
    };
    for (auto& c : supports) EXPECT_EQ(tileMinimumSupport(c.tileSize, c.threshold, c.divisor), c.support) << c.tileSize << " " << c.threshold << " " << c.divisor;

    // The largest L with C(I,1) + ... + C(I,L) <= 1024
    struct Depth {
        uint64_t paths, depth;
    } depths[] = {
        {0, 0}, {1, 1}, {2, 2}, {10, 10}, {11, 5}, {12, 4}, {13, 3}, {18, 3}, {19, 2}, {44, 2}, {45, 1}, {64, 1}, {1024, 1}, {1025, 0}, {~uint64_t(0), 0},
    };
    for (auto& c : depths) EXPECT_EQ(itemsetDepthLimit(c.paths), c.depth) << c.paths;
}
//---------------------------------------------------------------------------
TEST(RelationTilesGroupSettingsTest, GroupsEndWhereTheCompleteTilesMakeAMultipleOfTheReorderCount) {
    struct Case {
        uint64_t n;
        uint32_t shift;
        uint64_t groupTiles;
        optional<uint64_t> firstTile;
    } cases[] = {
        // Every complete tile is a group of its own
        {16, 4, 1, 0}, {32, 4, 1, 1}, {0, 4, 1, nullopt}, {15, 4, 1, nullopt},
        // Groups of 8 tiles
        {16, 4, 8, nullopt}, {7 * 16, 4, 8, nullopt}, {8 * 16, 4, 8, 0}, {9 * 16, 4, 8, nullopt}, {16 * 16, 4, 8, 8},
        // A count inside a tile counts its complete tiles
        {8 * 16 + 3, 4, 8, 0},
        // The defaults: nothing before tuple 32768
        {32767, 12, 8, nullopt}, {32768, 12, 8, 0},
        // No groups of no tiles
        {16, 4, 0, nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(tileGroupFirstTile(c.n, c.shift, c.groupTiles), c.firstTile) << c.n << " " << c.shift << " " << c.groupTiles;
}
//---------------------------------------------------------------------------
TEST(RelationTilesGroupSettingsTest, OnlyJSONBColumnsThatAreNoArraysAreAnalysed) {
    struct Case {
        vector<TypeWord> types;
        vector<uint32_t> columns;
    } cases[] = {
        {{bigInt, typeword::make(SqlTypeId::Text)}, {}},
        {{typeword::arrayOf(nullableJSONB)}, {}},
        {{jsonb, bigInt, typeword::arrayOf(nullableJSONB), nullableJSONB}, {0, 3}},
    };
    for (auto& c : cases) EXPECT_EQ(tileGroupColumns(makeLayout(c.types)), c.columns) << c.types.size();
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesGroupTest, UniformDocumentsExtractTheirScalarPaths) {
    // Containers never, their leaves yes; strings only when they read as timestamps
    open();
    insertTile([](uint64_t i) { return "{\"a\": " + to_string(i) + R"(, "f": 1.5, "n": null, "b": true, "e": "12.50", "s": "word", "ts": "2024-01-02 03:04:05", "o": {"c": 1}, "r": [2, "xy"]})"; });
    auto tiles = analyse(0, 1);
    ASSERT_EQ(tiles.size(), 1u);
    vector<string> expected{"1 0 n", "1 1 b", "1 5 f", "1 6/2 e", "1 64 a", "1 64 o.c", "1 64 r.0", "1 8 ts"};
    vector<string> chosen = tiles[0];
    sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, expected);
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesGroupTest, PathsBelowTheThresholdOfTheirTileAreNotExtracted) {
    open();
    // Tile 0: a everywhere, c in 9 documents, b in 8
    insertTile([](uint64_t i) { return "{\"a\": 1" + string(i < 9 ? ", \"c\": 2" : "") + (i < 8 ? ", \"b\": 3" : "") + "}"; });
    // Tile 1: 9 documents, the others NULL; tile 2: 8 documents
    insertTile([](uint64_t i) { return i < 7 ? string() : "{\"x\": 1}"; });
    insertTile([](uint64_t i) { return i < 8 ? string() : "{\"x\": 1}"; });
    // Tile 3: the documents of tile 0 with the threshold at 50%: b too
    insertTile([](uint64_t i) { return "{\"a\": 1" + string(i < 9 ? ", \"c\": 2" : "") + (i < 8 ? ", \"b\": 3" : "") + "}"; });
    struct Case {
        uint64_t tile;
        uint32_t threshold;
        vector<string> chosen;
    } cases[] = {
        {0, 60, {"1 64 a", "1 64 c"}},
        {1, 60, {"1 64 x"}},
        {2, 60, {}},
        {3, 50, {"1 64 a", "1 64 b", "1 64 c"}},
    };
    for (auto& c : cases) {
        auto tiles = analyse(c.tile, 1, c.threshold);
        ASSERT_EQ(tiles.size(), 1u) << c.tile;
        // The closed itemsets by ascending support: {a, c} (9) before {a} (16)
        EXPECT_EQ(tiles[0], c.chosen) << c.tile;
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesGroupTest, TimestampStringsBecomeTimestampColumns) {
    // Every sample of t reads as a timestamp, none of s does
    open();
    insertTile([](uint64_t i) { return R"({"t": "2024-03-)" + to_string(10 + i) + R"( 12:00:00", "s": "day )" + to_string(i) + "\"}"; });
    EXPECT_EQ(analyse(0, 1), (vector<vector<string>>{{"1 8 t"}}));
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesGroupTest, KeyChangingItsTypeBetweenTilesIsChosenPerTileWithItsKind) {
    // One group of two tiles: k holds integers in tile 0 and timestamps in tile 1
    open();
    insertTile([](uint64_t i) { return "{\"k\": " + to_string(i) + "}"; });
    insertTile([](uint64_t i) { return R"({"k": "2024-03-)" + to_string(10 + i) + R"( 12:00:00"})"; });
    EXPECT_EQ(analyse(0, 2), (vector<vector<string>>{{"1 64 k"}, {"1 8 k"}}));
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesGroupTest, EachJSONBColumnGetsItsOwnExtractedColumns) {
    open({bigInt, nullableJSONB, jsonb});
    for (uint64_t i = 0; i < tileSize; ++i) insert({R"({"a": 1, "b": 2})", R"({"a": 3})"});
    EXPECT_EQ(analyse(0, 1), (vector<vector<string>>{{"1 64 a", "1 64 b", "2 64 a"}}));
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesGroupTest, MergeMovesTheGroupingPassIntoTheGroupItemsets) {
    // At 60% over two tiles the grouping pass needs 4 documents, the final pass 9
    open();
    insertTile([](uint64_t i) { return "{\"a\": 1" + string(i < 5 ? ", \"p\": 2" : "") + "}"; });
    insertTile([](uint64_t) { return "{\"q\": 1}"; });
    RelationTiles::TileGroup group = collectTileGroup(writer(), {1}, 0, 2);
    ASSERT_EQ(group.size(), 2u);
    for (auto& state : group) selectTileItemsets(writer(), *state, 60, 2);
    EXPECT_EQ(group[0]->tileItemsets[0]->size(), 2u);
    mergeTileItemsets(group);
    // a = 0, p = 1, q = 2
    vector<Itemset> batch((*group[0]->batchItemsets)[0]->begin(), (*group[0]->batchItemsets)[0]->end());
    EXPECT_EQ(batch, (vector<Itemset>{{5, {0, 1}}, {16, {0}}, {16, {2}}}));
    for (auto& state : group) {
        EXPECT_TRUE(state->tileItemsets[0]->empty());
        EXPECT_TRUE(state->tilePathCounts.empty());
    }
    // The final pass of tile 0 starts from nothing: p stays below 9 documents
    selectTileItemsets(writer(), *group[0], 60, 1);
    TileInfo info;
    chooseExtractedColumns(*group[0], info);
    ASSERT_EQ(info.entries.size(), 1u);
    EXPECT_EQ(shown(info.entries[0]), "1 64 a");
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesGroupTest, StoredDocumentThatIsNoJSONBLeavesTheGroupAlone) {
    string valid = encode(R"({"abc": [1, "xyz"], "d": 2})");
    ASSERT_GT(valid.size(), 12u);
    struct Case {
        const char* name;
        function<void(RelationTilesGroupTest&)> damage;
    } cases[] = {
        {"inline bytes that are no document", [](RelationTilesGroupTest& test) { test.insertBytes(jsonbBytes({0xA2, 5, 0x41})); }},
        {"truncated long document", [&](RelationTilesGroupTest& test) { test.insertBytes(valid.substr(0, valid.size() - 1)); }},
        {"long document beyond the string file",
         [&](RelationTilesGroupTest& test) {
             uint64_t n = test.tiles->insert(TupleBuilder(test.tiles->layout).setString(1, valid).tuple);
             // The slot of tuple n of tile 1 names a string offset past the area
             auto& layout = test.tiles->layout;
             uint8_t* tile = reinterpret_cast<uint8_t*>(test.tiles->relation->dataMapping()->getAddress()) + TileFormat::tileBlockOffset(1, 4, layout.tupleSize) + TileFormat::tileHeaderSize;
             uint64_t offset = uint64_t(1) << 40;
             memcpy(tile + tupleOffset(layout, 1) * tileSize + (n % tileSize) * 16 + 8, &offset, 8);
         }},
    };
    ScopedSetting groupTiles("reordercount", "2");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        insertTile([](uint64_t) { return "{\"a\": 1}"; });
        insertTile([](uint64_t) { return "{\"a\": 1}"; }, 5);
        c.damage(*this);
        insertTile([](uint64_t) { return "{\"a\": 1}"; }, 10);
        EXPECT_TRUE(collectTileGroup(writer(), {1}, 0, 2).empty());
        EXPECT_NO_THROW(RelationTiles::buildTileGroup(writer(), 2 * tileSize));
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesGroupTest, BuildingLeavesBoundariesAloneThatTheStoredTuplesDoNotReach) {
    // One complete tile and part of a second: tiles 2 and 3 do not exist
    ScopedSetting groupTiles("reordercount", "1");
    open();
    insertTile([](uint64_t) { return "{\"a\": 1}"; }, tileSize + 3);
    EXPECT_NO_THROW(RelationTiles::buildTileGroup(writer(), 4 * tileSize));
    EXPECT_NO_THROW(RelationTiles::buildTileGroup(writer(), 2 * tileSize));
}
//---------------------------------------------------------------------------
TEST_F(RelationTilesGroupTest, BuildingRunsOutsideAnyTransaction) {
    // Values that the timestamp test reads as text need a pool of temporaries
    ScopedSetting groupTiles("reordercount", "2");
    open();
    insertTile([](uint64_t i) { return i < 10 ? R"({"s": "2024-03-10 12:00:00"})" : R"({"s": {"x": [1, 2]}})"; }, 2 * tileSize);
    ValueContextScope none(nullptr);
    EXPECT_NO_THROW(RelationTiles::buildTileGroup(writer(), 2 * tileSize));
    EXPECT_NO_THROW(RelationTiles::buildTileGroup(writer(), 2 * tileSize));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
