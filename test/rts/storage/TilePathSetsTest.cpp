#include "rts/storage/TilePathSets.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tilepathsetstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Path-id lists of a tile, with the pointer array the algorithms take
struct Documents {
    /// The lists
    vector<unique_ptr<PathIdList>> lists;
    /// Pointers to the lists
    vector<PathIdList*> pointers;

    /// Constructor
    explicit Documents(const vector<vector<uint64_t>>& ids) {
        for (auto& document : ids) {
            lists.push_back(make_unique<PathIdList>(document.data(), document.size()));
            pointers.push_back(lists.back().get());
        }
    }
    /// The ids of list i
    vector<uint64_t> ids(size_t i) const { return vector<uint64_t>(lists[i]->begin(), lists[i]->end()); }
};
//---------------------------------------------------------------------------
/// Itemsets as "support: ids" texts in set order
vector<string> shown(const ItemsetSet& set) {
    vector<string> result;
    for (auto& itemset : set) {
        string text = to_string(itemset.support) + ":";
        for (uint64_t id : itemset.ids) text += " " + to_string(id);
        result.push_back(text);
    }
    return result;
}
//---------------------------------------------------------------------------
/// The patterns as an itemset set
ItemsetSet asItemsets(const vector<PathPattern>& patterns) {
    ItemsetSet result;
    for (auto& pattern : patterns) {
        vector<uint64_t> ids = pattern.ids;
        sort(ids.begin(), ids.end());
        EXPECT_EQ(adjacent_find(ids.begin(), ids.end()), ids.end()) << "a pattern holds an id twice";
        result.insert(Itemset{pattern.support, ids});
    }
    return result;
}
//---------------------------------------------------------------------------
/// The analysis of one tile and column as the tile group builder runs it:
/// frequent ids, their tree on copies of the lists, the mined sets as
/// itemsets, reduced to the closed ones unless closed is false
ItemsetSet analyse(const vector<vector<uint64_t>>& ids, double fraction, uint64_t depth, bool closed = true) {
    Documents documents(ids);
    set<uint64_t> frequent;
    TileAnalysis::PathCounts counts;
    countFrequentPaths(documents.pointers.data(), ids.size(), frequent, counts, fraction);
    PathHeaderTable header;
    auto minSupport = static_cast<uint32_t>(ids.size() * fraction);
    buildPathTree(documents.pointers.data(), ids.size(), minSupport, header, nullptr, &frequent, 64);
    vector<PathPattern> patterns;
    minePathSets(ids.size(), header, minSupport, patterns, depth);
    for (auto& pattern : patterns) EXPECT_GE(pattern.support, minSupport);
    ItemsetSet result = asItemsets(patterns);
    EXPECT_EQ(result.size(), patterns.size()) << "a set was mined twice";
    if (closed) keepClosedItemsets(result);
    return result;
}
//---------------------------------------------------------------------------
/// The same by enumerating every subset of the frequent ids
ItemsetSet bruteForce(const vector<vector<uint64_t>>& ids, double fraction, uint64_t depth, bool closed = true) {
    auto minSupport = static_cast<uint32_t>(ids.size() * fraction);
    map<uint64_t, uint32_t> counts;
    for (auto& document : ids)
        for (uint64_t id : set<uint64_t>(document.begin(), document.end())) ++counts[id];
    vector<uint64_t> frequent;
    for (auto& [id, count] : counts)
        if (count >= minSupport) frequent.push_back(id);
    ItemsetSet all;
    for (uint64_t mask = 1; mask < (uint64_t(1) << frequent.size()); ++mask) {
        vector<uint64_t> subset;
        for (size_t bit = 0; bit < frequent.size(); ++bit)
            if (mask >> bit & 1) subset.push_back(frequent[bit]);
        if (subset.size() > depth) continue;
        uint32_t support = 0;
        for (auto& document : ids) {
            set<uint64_t> present(document.begin(), document.end());
            support += all_of(subset.begin(), subset.end(), [&](uint64_t id) { return present.count(id); });
        }
        // A set that no document holds is never mined, even with a threshold of 0
        if (support >= max(minSupport, 1u)) all.insert(Itemset{support, subset});
    }
    if (!closed) return all;
    ItemsetSet result;
    for (auto& itemset : all) {
        bool isClosed = none_of(all.begin(), all.end(), [&](const Itemset& other) { return other.support == itemset.support && other.ids.size() > itemset.ids.size() && includes(other.ids.begin(), other.ids.end(), itemset.ids.begin(), itemset.ids.end()); });
        if (isClosed) result.insert(itemset);
    }
    return result;
}
//---------------------------------------------------------------------------
/// The ids from a node up to the first level, as "id/count" texts
string prefixOf(const PathTreeNode* node) {
    string result;
    for (; node; node = node->parent) result += (result.empty() ? "" : " ") + to_string(node->id) + "/" + to_string(node->count);
    return result;
}
//---------------------------------------------------------------------------
/// The prefixes of the nodes of an id's chain, in chain order
vector<string> chainOf(const PathHeaderTable& header, uint64_t id) {
    vector<string> result;
    for (const PathTreeNode* node = header.at(id).head.get(); node; node = node->next.get()) result.push_back(prefixOf(node));
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TilePathSetsTest, CountsFrequentPathsAcrossCalls) {
    struct Case {
        vector<vector<uint64_t>> ids;
        double fraction;
        set<uint64_t> frequent;
    };
    const Case cases[] = {
        {{{1, 2}, {1}, {1, 3}, {2}}, 0.5, {1, 2}},
        {{{1, 2}, {1}, {1, 3}, {2}}, 0.6, {1, 2}},  // threshold trunc(2.4) = 2
        {{{1, 2}, {1}, {1, 3}, {2}}, 0.8, {1}},
        {{{1, 2}, {1}, {1, 3}, {2}}, 0.0, {1, 2, 3}},
        {{{1, 2}, {1}, {1, 3}, {2}}, 1.0, {}},
        {{}, 0.6, {}},
    };
    for (auto& c : cases) {
        Documents documents(c.ids);
        set<uint64_t> frequent;
        TileAnalysis::PathCounts counts;
        countFrequentPaths(documents.pointers.data(), c.ids.size(), frequent, counts, c.fraction);
        EXPECT_EQ(frequent, c.frequent) << c.fraction;
    }

    // The counts carry over: a later column of the same tile sees the earlier one's
    Documents first({{7}, {7}, {8}}), second({{9}, {8}, {10}});
    set<uint64_t> frequent;
    TileAnalysis::PathCounts counts;
    countFrequentPaths(first.pointers.data(), 3, frequent, counts, 0.7);
    EXPECT_EQ(frequent, (set<uint64_t>{7}));
    frequent.clear();
    countFrequentPaths(second.pointers.data(), 3, frequent, counts, 0.7);
    EXPECT_EQ(frequent, (set<uint64_t>{7, 8}));
    EXPECT_EQ(counts.at(8), 2u);
}
//---------------------------------------------------------------------------
TEST(TilePathSetsTest, BuildsThePrefixTreeOfTheFrequentIds) {
    // Id 9 is not in the filter and 4 is infrequent: both are pruned from the lists
    Documents documents({{3, 1, 9}, {1, 2}, {2, 3, 1}, {4, 2}, {}, {1, 3}});
    set<uint64_t> filter{1, 2, 3, 4};
    PathHeaderTable header;
    EXPECT_EQ(buildPathTree(documents.pointers.data(), 6, 2, header, nullptr, &filter, 64), 3u);
    // Sorted by support (1: 4, 2: 3, 3: 3), equal supports by id
    const vector<vector<uint64_t>> sorted{{1, 3}, {1, 2}, {1, 2, 3}, {2}, {}, {1, 3}};
    for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(documents.ids(i), sorted[i]) << i;
    ASSERT_EQ(header.size(), 3u);
    EXPECT_EQ(header.at(1).count, 4u);
    EXPECT_EQ(header.at(2).count, 3u);
    EXPECT_EQ(header.at(3).count, 3u);
    EXPECT_EQ(chainOf(header, 1), (vector<string>{"1/4"}));
    EXPECT_EQ(chainOf(header, 3), (vector<string>{"3/2 1/4", "3/1 2/2 1/4"}));
    EXPECT_EQ(chainOf(header, 2), (vector<string>{"2/2 1/4", "2/1"}));

    // The cap keeps the most frequent ids and prunes the others from the lists
    Documents capped({{1, 2, 3}, {2, 3}, {3}});
    PathHeaderTable small;
    EXPECT_EQ(buildPathTree(capped.pointers.data(), 3, 1, small, nullptr, nullptr, 2), 2u);
    EXPECT_FALSE(small.count(1));
    EXPECT_EQ(capped.ids(0), (vector<uint64_t>{3, 2}));
    EXPECT_EQ(chainOf(small, 2), (vector<string>{"2/2 3/3"}));

    // Weights count in place of documents
    Documents weighted({{5, 6}, {6}});
    const uint32_t weights[] = {3, 4};
    PathHeaderTable heavy;
    // Without a filter or cap nothing is pruned: the infrequent 5 enters
    // with count 0 when its list is sorted, and still gets its nodes
    EXPECT_EQ(buildPathTree(weighted.pointers.data(), 2, 4, heavy, weights, nullptr, numeric_limits<uint64_t>::max()), 2u);
    EXPECT_EQ(heavy.at(6).count, 7u);
    EXPECT_EQ(heavy.at(5).count, 0u);
    EXPECT_EQ(weighted.ids(0), (vector<uint64_t>{6, 5}));
    EXPECT_EQ(chainOf(heavy, 6), (vector<string>{"6/7"}));
    EXPECT_EQ(chainOf(heavy, 5), (vector<string>{"5/3 6/7"}));

    // No documents: nothing counted, nothing built
    PathHeaderTable empty;
    EXPECT_EQ(buildPathTree(nullptr, 0, 0, empty, nullptr, &filter, 64), 0u);
    EXPECT_TRUE(empty.empty());
}
//---------------------------------------------------------------------------
TEST(TilePathSetsTest, MinesTheClosedFrequentSetsOfWorkedTiles) {
    struct Case {
        const char* name;
        vector<vector<uint64_t>> ids;
        double fraction;
        uint64_t depth;
        vector<string> closed;
    };
    const Case cases[] = {
        // Paths 0 and 1 always together, 2 in half the documents: {0, 1}
        // hides its subsets; {0, 1, 2} has a support of its own
        {"documents of two shapes", {{0, 1, 2}, {0, 1}, {0, 1, 2}, {0, 1}}, 0.5, 3, {"2: 0 1 2", "4: 0 1"}},
        {"the depth bounds the sets", {{0, 1, 2}, {0, 1}, {0, 1, 2}, {0, 1}}, 0.5, 1, {"2: 2", "4: 0", "4: 1"}},
        {"nothing reaches the threshold", {{0}, {1}, {2}, {3}}, 0.5, 3, {}},
        {"an empty tile", {}, 0.6, 3, {}},
        {"documents without paths", {{}, {}, {}}, 0.6, 3, {}},
        {"depth 0 mines nothing", {{0}, {0}}, 0.5, 0, {}},
        {"a threshold of 0 keeps every set a document holds", {{0, 1}, {2}}, 0.0, 2, {"1: 0 1", "1: 2"}},
        {"overlapping shapes", {{0, 1, 3}, {0, 1, 3}, {2, 1, 3}, {2, 1}, {0, 1}}, 0.4, 3, {"2: 0 1 3", "2: 1 2", "3: 0 1", "3: 1 3", "5: 1"}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(shown(analyse(c.ids, c.fraction, c.depth)), c.closed) << c.name;
        EXPECT_EQ(shown(bruteForce(c.ids, c.fraction, c.depth)), c.closed) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(TilePathSetsTest, MinesWhatEnumeratingEverySubsetFinds) {
    // Random tiles of up to 12 path ids with skewed frequencies, mined at
    // several depths and thresholds, with and without the closing step
    mt19937 generator(20261216);
    for (unsigned round = 0; round < 60; ++round) {
        uint64_t paths = 1 + generator() % 12;
        uint64_t documentCount = generator() % 40;
        vector<vector<uint64_t>> ids(documentCount);
        for (auto& document : ids)
            for (uint64_t id = 0; id < paths; ++id)
                if (generator() % (id + 2) == 0 || generator() % 3 == 0) document.push_back(id);
        for (auto& document : ids) shuffle(document.begin(), document.end(), generator);
        double fraction = 0.1 * (1 + generator() % 6);
        uint64_t depth = 1 + generator() % 5;
        bool closed = generator() % 2;
        EXPECT_EQ(shown(analyse(ids, fraction, depth, closed)), shown(bruteForce(ids, fraction, depth, closed))) << "round " << round;
    }
}
//---------------------------------------------------------------------------
TEST(TilePathSetsTest, KeepsTheClosedItemsets) {
    struct Case {
        vector<Itemset> itemsets;
        vector<string> closed;
    };
    const Case cases[] = {
        {{}, {}},
        {{{3, {1}}, {3, {1, 2}}, {3, {1, 2, 4}}, {3, {2}}}, {"3: 1 2 4"}},
        {{{3, {1}}, {2, {1, 2}}}, {"2: 1 2", "3: 1"}},
        {{{2, {2}}, {2, {1, 2}}, {2, {1, 3}}}, {"2: 1 2", "2: 1 3"}},
        {{{5, {1, 2}}, {5, {1, 3}}, {5, {1}}}, {"5: 1 2", "5: 1 3"}},
    };
    for (auto& c : cases) {
        ItemsetSet set(c.itemsets.begin(), c.itemsets.end());
        keepClosedItemsets(set);
        EXPECT_EQ(shown(set), c.closed);
    }
}
//---------------------------------------------------------------------------
TEST(TilePathSetsTest, ChainsStandInCreationOrderAndReleaseLongChains) {
    // Every list puts id 0 below another id of its own (each under a root of
    // its own, so that no child list grows long), so the chain of 0 has one
    // node per list; destroying it must not recurse along the chain
    const uint64_t lists = 200000;
    PathHeaderTable header;
    PathIdList list;
    for (uint64_t i = 1; i <= lists; ++i) {
        PathTreeNode root(nullptr, 0, 0);
        list.clear();
        list.push_back(i);
        list.push_back(0);
        insertPathList(list, header, root, 1);
    }
    uint64_t nodes = 0, expectedParent = 1;
    for (const PathTreeNode* node = header.at(0).head.get(); node; node = node->next.get(), ++expectedParent, ++nodes) ASSERT_EQ(node->parent->id, expectedParent);
    EXPECT_EQ(nodes, lists);
    header.clear();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
