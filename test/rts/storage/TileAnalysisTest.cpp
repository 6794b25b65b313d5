#include "infra/osdep/MemoryBudget.hpp"
#include "rts/runtime/types/JSONBTestSupport.hpp"
#include "rts/storage/TileAnalysis.hpp"
#include "rts/storage/TilePathSets.hpp"
#include "rts/transaction/Transaction.hpp"
#include <set>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tileanalysistest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using typetest::jsonbBytes;
using typetest::jsonbHex;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The analysis state of tile groups filled from JSON texts
struct TileAnalysisTest : typetest::JSONBRuntimeTestBase {
    /// Adds the encoding of json as the document of a tuple and column position
    void add(TileAnalysis& state, uint64_t column, uint64_t tuple, const string& json) { state.addDocument(column, tuple, persistent(encode(json))); }
    /// "kind: path hex" of a path id
    static string shownPath(const TileAnalysis& state, uint64_t id) {
        auto found = state.pathsById->find(id);
        if (found == state.pathsById->end()) return "none";
        return to_string(found->second.kind) + ": " + jsonbHex(string(found->second.bytes()));
    }
    /// The ids of a document list
    static vector<uint64_t> idsOf(const PathIdList& list) { return vector<uint64_t>(list.begin(), list.end()); }
    /// The SQLSTATE and message of a failing addDocument of raw bytes, or "ok"
    static string failure(TileAnalysis& state, const string& bytes) {
        try {
            state.addDocument(0, 0, persistent(bytes));
            return "ok";
        } catch (const RuntimeException& e) {
            return e.sqlState() + " " + e.what();
        }
    }
};
//---------------------------------------------------------------------------
/// An array holding one element, the element's encoding given; the offset width fits the element
string wrapInArray(const string& element) {
    uint64_t size = element.size();
    string result;
    if (size < 256) {
        result = jsonbBytes({0xA2, int(size)});
    } else if (size < 65536) {
        result = jsonbBytes({0xA3, int(size & 0xFF), int(size >> 8)});
    } else {
        result = jsonbBytes({0xBA, 1, 0, 0, 0, int(size & 0xFF), int((size >> 8) & 0xFF), int(size >> 16), 0});
    }
    return result + element;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TileAnalysisTest, GivesPathIdsInTheOrderTheDocumentsMeetThem) {
    // Two tiles of 2 tuples, two jsonb columns (relation columns 1 and 3). In
    // the second tile the key a holds strings instead of integers.
    vector<uint32_t> columns{1, 3};
    TileAnalysis first(std::move(columns), 2, 2, 4);
    EXPECT_TRUE(columns.empty());
    TileAnalysis second(first, 5);
    struct Document {
        TileAnalysis* state;
        uint64_t column, tuple;
        const char* json;
    };
    const Document documents[] = {
        {&first, 0, 0, "{\"a\": 1, \"b\": {\"c\": [true, null]}}"},
        {&first, 1, 0, "[{\"a\": 2}]"},
        {&first, 0, 1, "{\"a\": 3}"},
        // tuple 1 of column position 1 is NULL: no document
        {&second, 0, 0, "{\"a\": \"xy\"}"},
        {&second, 1, 0, "5"},
        {&second, 0, 1, "{\"a\": \"yz\", \"b\": {}}"},
        {&second, 1, 1, "{\"d\": 1.5, \"e\": \"12.50\"}"},
    };
    for (auto& d : documents) add(*d.state, d.column, d.tuple, d.json);

    const char* expectedPaths[] = {
        "64: 01 00 61 00",             // 0: a, integer
        "128: 01 00 62 00",            // 1: b, object
        "160: 02 00 62 00 63 00",      // 2: b.c, array
        "1: 03 00 62 00 63 00 30 00",  // 3: b.c.0, true
        "0: 03 00 62 00 63 00 31 00",  // 4: b.c.1, null
        "128: 01 00 30 00",            // 5: 0, object
        "64: 02 00 30 00 61 00",       // 6: 0.a, integer
        "32: 01 00 61 00",             // 7: a, string: another path than id 0
        "5: 01 00 64 00",              // 8: d, float
        "518: 01 00 65 00",            // 9: e, numeric string of scale 2
    };
    ASSERT_EQ(first.pathsById->size(), size(expectedPaths));
    for (uint64_t id = 0; id < size(expectedPaths); ++id) EXPECT_EQ(shownPath(first, id), expectedPaths[id]) << id;
    EXPECT_EQ(*first.pathDocumentCounts, (vector<uint64_t>{2, 2, 1, 1, 1, 1, 1, 2, 1, 1}));

    struct List {
        TileAnalysis* state;
        uint64_t column, tuple;
        vector<uint64_t> ids;
    };
    const List lists[] = {
        {&first, 0, 0, {0, 1, 2, 3, 4}}, {&first, 0, 1, {0}}, {&first, 1, 0, {5, 6}}, {&first, 1, 1, {}},
        {&second, 0, 0, {7}}, {&second, 0, 1, {7, 1}}, {&second, 1, 0, {}}, {&second, 1, 1, {8, 9}},
    };
    for (auto& l : lists) {
        EXPECT_EQ(idsOf(*(*first.documentPaths)[l.state->documentIndex(l.column, l.tuple)]), l.ids) << l.state->tile << " " << l.column << " " << l.tuple;
        EXPECT_EQ(idsOf(*l.state->tileDocuments(l.column)[l.tuple]), l.ids);
    }
    // Tile 5 is the group's second: its lists follow those of tile 4
    EXPECT_EQ(second.documentIndex(1, 1), 2u * (1 + 1 * 2) + 1);

    first.finishConversion();
    EXPECT_TRUE(second.pathIds->empty());
    EXPECT_EQ(second.pathsById->size(), size(expectedPaths));
}
//---------------------------------------------------------------------------
TEST_F(TileAnalysisTest, CountsEveryKindOfAKeyOnItsOwnInEachTile) {
    // A group of three tiles of 5 documents; the key a changes its type from
    // tile to tile. At 60% a (kind, path) needs 3 documents of its tile.
    struct Tile {
        vector<const char*> documents;
        set<string> frequent;
    };
    const Tile tiles[] = {
        {{"{\"a\": 1}", "{\"a\": 2}", "{\"a\": 3}", "{\"a\": \"ab\"}", "{\"a\": \"cd\"}"}, {"64 a"}},
        {{"{\"a\": 1}", "{\"a\": 2}", "{\"a\": \"ab\"}", "{\"a\": \"cd\"}", "{\"b\": 1}"}, {}},
        {{"{\"a\": \"ab\"}", "{\"a\": \"cd\"}", "{\"a\": \"ef\"}", "{\"a\": {\"x\": 1}}", "{\"a\": {\"x\": 2}}"}, {"32 a"}},
    };
    vector<unique_ptr<TileAnalysis>> group;
    group.push_back(make_unique<TileAnalysis>(vector<uint32_t>{0}, 5, 3, 0));
    for (uint64_t tile = 1; tile < size(tiles); ++tile) group.push_back(make_unique<TileAnalysis>(*group[0], tile));
    for (uint64_t tile = 0; tile < size(tiles); ++tile)
        for (uint64_t tuple = 0; tuple < 5; ++tuple) add(*group[tile], 0, tuple, tiles[tile].documents[tuple]);
    group[0]->finishConversion();
    for (uint64_t tile = 0; tile < size(tiles); ++tile) {
        set<uint64_t> frequent;
        countFrequentPaths(group[tile]->tileDocuments(0).data(), 5, frequent, group[tile]->tilePathCounts, 0.6);
        set<string> shown;
        for (uint64_t id : frequent) {
            const KeyPath& path = group[tile]->pathsById->at(id);
            shown.insert(to_string(path.kind) + " " + string(path.bytes().substr(2, path.bytes().size() - 3)));
        }
        EXPECT_EQ(shown, tiles[tile].frequent) << tile;
    }
    // Over the group a is an integer in 5 documents and a string in 7
    auto idOf = [&](uint16_t kind) {
        for (auto& [id, path] : *group[0]->pathsById)
            if (path == KeyPath(kind, jsonbBytes({1, 0, 'a', 0}))) return id;
        return ~uint64_t(0);
    };
    EXPECT_EQ(group[0]->pathDocumentCounts->at(idOf(64)), 5u);
    EXPECT_EQ(group[0]->pathDocumentCounts->at(idOf(32)), 7u);
    EXPECT_EQ(group[0]->pathDocumentCounts->at(idOf(128)), 2u);
}
//---------------------------------------------------------------------------
TEST_F(TileAnalysisTest, SharesTheGroupObjectsAndOwnsTheTileObjects) {
    struct Case {
        uint64_t tuplesPerTile, groupTiles, columns;
    };
    const Case cases[] = {{4, 1, 1}, {4, 3, 2}, {1, 8, 3}};
    for (auto& c : cases) {
        vector<uint32_t> columns;
        for (uint32_t column = 0; column < c.columns; ++column) columns.push_back(2 * column);
        auto first = make_unique<TileAnalysis>(std::move(columns), c.tuplesPerTile, c.groupTiles, 3 * c.groupTiles);
        EXPECT_EQ(first->documentPaths->size(), c.tuplesPerTile * c.groupTiles * c.columns);
        for (auto& list : *first->documentPaths) EXPECT_EQ(list->getCapacity(), 64u);
        EXPECT_EQ(first->batchItemsets->size(), c.columns);
        EXPECT_EQ(first->tileItemsets.size(), c.columns);

        vector<unique_ptr<TileAnalysis>> group;
        group.push_back(std::move(first));
        for (uint64_t tile = 1; tile < c.groupTiles; ++tile) group.push_back(make_unique<TileAnalysis>(*group[0], group[0]->tile + tile));
        for (auto& state : group) {
            EXPECT_EQ(state->columns, group[0]->columns);
            EXPECT_EQ(state->documentPaths, group[0]->documentPaths);
            EXPECT_EQ(state->pathIds, group[0]->pathIds);
            EXPECT_EQ(state->pathsById, group[0]->pathsById);
            EXPECT_EQ(state->pathDocumentCounts, group[0]->pathDocumentCounts);
            EXPECT_EQ(state->batchItemsets, group[0]->batchItemsets);
            EXPECT_EQ(state->tileItemsets.size(), c.columns);
            if (state != group[0]) EXPECT_NE(state->tileItemsets[0], group[0]->tileItemsets[0]);
        }
        // A tile's own counts stay its own
        group.back()->tilePathCounts[7] = 1;
        EXPECT_EQ(group[0]->tilePathCounts.size(), c.groupTiles == 1 ? 1u : 0u);

        // The shared objects go with the last state that refers to them
        weak_ptr<vector<unique_ptr<PathIdList>>> documents = group[0]->documentPaths;
        weak_ptr<TileAnalysis::ItemsetSets> itemsets = group[0]->batchItemsets;
        while (group.size() > 1) {
            group.erase(group.begin());
            EXPECT_FALSE(documents.expired());
        }
        group.clear();
        EXPECT_TRUE(documents.expired());
        EXPECT_TRUE(itemsets.expired());
    }
}
//---------------------------------------------------------------------------
TEST_F(TileAnalysisTest, ChargesTheDocumentListsOfAGroupToTheStatementsMemory) {
    // The lists of a group exist all at once and groups are built side by
    // side: they count in the memory of all statements, so that a wide
    // relation fails its group's build instead of exhausting the machine
    MemoryBudget& budget = statementsMemoryBudget();
    struct Restore {
        MemoryBudget& budget;
        uint64_t limit;
        ~Restore() { budget.setLimit(limit); }
    } restore{budget, budget.getLimit()};
    uint64_t before = budget.getUsed();
    budget.setLimit(before + (uint64_t(1) << 20));

    // 8 tiles of 4,096 tuples and two jsonb columns: 65,536 lists, over 32 MiB
    string failed = "ok";
    try {
        TileAnalysis state(vector<uint32_t>{1, 3}, 4096, 8, 0);
    } catch (const RuntimeException& e) {
        failed = e.sqlState();
    }
    EXPECT_EQ(failed, "53200");
    EXPECT_EQ(budget.getUsed(), before);

    // A small group is charged while any of its states lives
    auto first = make_unique<TileAnalysis>(vector<uint32_t>{1, 3}, 16, 2, 0);
    auto second = make_unique<TileAnalysis>(*first, 1);
    uint64_t charged = budget.getUsed() - before;
    EXPECT_GE(charged, 64 * sizeof(PathIdList));
    first.reset();
    EXPECT_EQ(budget.getUsed() - before, charged);
    second.reset();
    EXPECT_EQ(budget.getUsed(), before);
}
//---------------------------------------------------------------------------
TEST_F(TileAnalysisTest, KeyPathsKeepShortPathsInlineAndTellKindsApart) {
    struct Case {
        uint32_t length, capacity;
        bool isInline;
    };
    const Case cases[] = {{0, 64, true}, {64, 64, true}, {65, 80, false}, {100, 100, false}};
    for (auto& c : cases) {
        string bytes(c.length, 'p');
        KeyPath path(32, bytes);
        EXPECT_EQ(path.path.getCapacity(), c.capacity) << c.length;
        EXPECT_EQ(path.bytes(), bytes);
        const void* buffer = path.path.begin();
        KeyPath moved(std::move(path));
        EXPECT_EQ(moved.bytes(), bytes);
        EXPECT_EQ(moved.path.begin() == buffer, !c.isInline) << c.length;
        EXPECT_EQ(path.path.size(), 0u);
        EXPECT_EQ(path.path.getCapacity(), 64u);
        KeyPath copy(moved);
        EXPECT_TRUE(copy == moved);
        EXPECT_EQ(KeyPathHash()(copy), KeyPathHash()(moved));
        KeyPath otherKind(64, bytes);
        EXPECT_FALSE(otherKind == moved);
    }

    // The same bytes with two kinds are two paths of their own
    TileAnalysis state({0}, 2, 1, 0);
    add(state, 0, 0, "{\"k\": 1}");
    add(state, 0, 1, "{\"k\": \"one\"}");
    ASSERT_EQ(state.pathsById->size(), 2u);
    EXPECT_EQ(shownPath(state, 0), "64: 01 00 6B 00");
    EXPECT_EQ(shownPath(state, 1), "32: 01 00 6B 00");
    EXPECT_EQ(*state.pathDocumentCounts, (vector<uint64_t>{1, 1}));
}
//---------------------------------------------------------------------------
TEST_F(TileAnalysisTest, ItemsetSetsHoldDistinctItemsetsByItsOrder) {
    ItemsetSet set;
    const Itemset inserted[] = {{3, {1, 2}}, {2, {5}}, {3, {1}}, {3, {1, 2}}, {2, {5}}, {4, {1, 2}}, {3, {0, 9}}};
    for (auto& itemset : inserted) set.insert(itemset);
    vector<Itemset> expected{{2, {5}}, {3, {0, 9}}, {3, {1}}, {3, {1, 2}}, {4, {1, 2}}};
    EXPECT_EQ(vector<Itemset>(set.begin(), set.end()), expected);
}
//---------------------------------------------------------------------------
TEST_F(TileAnalysisTest, RefusesBytesThatAreNoDocumentAndKeepsTheStateUnchanged) {
    struct Case {
        const char* name;
        string bytes;
    };
    string deepest = encode(string(JSONBRuntime::maxDepth, '[') + string(JSONBRuntime::maxDepth, ']'));
    string valid = encode("{\"ab\": [1, \"xyz\"]}");
    const Case cases[] = {
        {"offset beyond the value", jsonbBytes({0xA2, 5, 0x41})},
        {"table beyond the value", jsonbBytes({0xA3, 1})},
        {"decreasing offsets", jsonbBytes({0xA4, 2, 1, 0x41, 0x42})},
        {"element count beyond the value", jsonbBytes({0xB7, 0xFF, 0x01})},
        {"string longer than its element", jsonbBytes({0xA2, 2, 0x25, 0x41})},
        {"nested container cut short", jsonbBytes({0x82, 1, 0xA2})},
        {"integer longer than its element", jsonbBytes({0xA2, 2, 0x58, 1})},
        {"numeric string cut short", jsonbBytes({0xA2, 1, 0x06})},
        {"truncated document", valid.substr(0, valid.size() - 1)},
        {"more containers than a document holds", wrapInArray(deepest)},
    };
    TileAnalysis state({0}, 1, 1, 0);
    for (auto& c : cases) {
        EXPECT_EQ(failure(state, c.bytes), "22P03 invalid jsonb document") << c.name;
        EXPECT_TRUE(state.pathsById->empty()) << c.name;
        EXPECT_TRUE(state.pathDocumentCounts->empty()) << c.name;
        EXPECT_TRUE((*state.documentPaths)[0]->empty()) << c.name;
    }

    // The deepest document input makes has a path of maxDepth components
    state.addDocument(0, 0, persistent(deepest));
    ASSERT_EQ(state.pathsById->size(), JSONBRuntime::maxDepth - 1);
    string last = string(state.pathsById->at(JSONBRuntime::maxDepth - 2).bytes());
    EXPECT_EQ(last.substr(0, 2), jsonbBytes({0xFF, 0x03}));
    EXPECT_EQ((*state.documentPaths)[0]->size(), JSONBRuntime::maxDepth - 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
