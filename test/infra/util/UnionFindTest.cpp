/*
 * Checks UnionFind from two sides: small hand-built forests whose exact parents, ranks and roots
 * are known, and random operations compared with a slow but simple partition. Since roots depend
 * on the order of operations, whole partitions are compared through labels that name the smallest
 * member of each set. Where a test examines links as they were built, it reads entry() before
 * find(), because find() shortens paths and rewrites those links. In the random test both
 * structures receive the same unions, and their normalised labels must agree before and after
 * combine().
 */
#include "infra/util/UnionFind.hpp"
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace unionfindtest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The partition as a label per index: the smallest index of its set
std::vector<uint32_t> labelsOf(UnionFind& sets) {
    // ~0u marks a root whose set has not been met yet.
    std::vector<uint32_t> smallest(sets.size(), ~0u), labels(sets.size());
    for (uint32_t index = 0; index < sets.size(); ++index) {
        uint32_t root = sets.find(index);
        // Indices are visited in ascending order, so the first one to reach a root is the smallest
        // of its set. With {1,2} under root 2, index 1 sets smallest[2] to 1 and index 2 then
        // reads 1 as well.
        if (smallest[root] == ~0u) smallest[root] = index;
        labels[index] = smallest[root];
    }
    return labels;
}
//---------------------------------------------------------------------------
/// A naive partition: a label per index, relabelled on every union
struct NaivePartition {
    // The label is a member of the set but not always the smallest: unite(2, 0) gives index 0 the
    // label 2.
    std::vector<uint32_t> label;
    explicit NaivePartition(uint32_t n) : label(n) {
        for (uint32_t index = 0; index < n; ++index) label[index] = index;
    }
    void unite(uint32_t a, uint32_t b) {
        // Both labels are copied first because the loop overwrites label[b] itself. If a and b are
        // already together, from equals to and nothing changes.
        uint32_t from = label[b], to = label[a];
        for (auto& l : label)
            if (l == from) l = to;
    }
    std::vector<uint32_t> labels() const {
        // Raw labels start as indices and are only copied around, so they stay below label.size()
        // and can index this array.
        std::vector<uint32_t> smallest(label.size(), ~0u), result(label.size());
        for (uint32_t index = 0; index < label.size(); ++index) {
            if (smallest[label[index]] == ~0u) smallest[label[index]] = index;
            result[index] = smallest[label[index]];
        }
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(UnionFind, FreshStructureHasSingletons) {
    UnionFind sets(4);
    for (uint32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(sets.find(index), index);
        // A parent is stored as index + 1, which leaves 0 free to mean "is a root".
        EXPECT_EQ(sets.entry(index).parent, 0u);
        EXPECT_EQ(sets.entry(index).rank, 0u);
    }
}
//---------------------------------------------------------------------------
TEST(UnionFind, UniteByRank) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> setup;
        uint32_t a, b;
        uint32_t expectedRoot;
        uint32_t expectedRootRank;
    };
    // In the last case the setup gives roots 0 and 2, both of rank 1. unite(3, 1) then compares
    // these roots, the tie goes to 2 as the root of the first argument, and its rank becomes 2.
    const Case cases[] = {
        {"two singletons: the first argument's root wins with rank 1", {}, 3, 1, 3, 1},
        {"already one set: root returned, nothing changes", {{0, 1}}, 1, 0, 0, 1},
        {"b's root has the higher rank and wins, ranks unchanged", {{1, 2}}, 0, 2, 1, 1},
        {"a's root has the higher rank", {{1, 2}}, 2, 3, 1, 1},
        {"equal ranks above 0: a's root wins and grows", {{0, 1}, {2, 3}}, 3, 1, 2, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnionFind sets(4);
        for (auto [x, y] : c.setup) sets.unite(x, y);
        EXPECT_EQ(sets.unite(c.a, c.b), c.expectedRoot);
        EXPECT_EQ(sets.entry(c.expectedRoot).parent, 0u);
        EXPECT_EQ(sets.entry(c.expectedRoot).rank, c.expectedRootRank);
        EXPECT_EQ(sets.find(c.a), c.expectedRoot);
        EXPECT_EQ(sets.find(c.b), c.expectedRoot);
    }
}
//---------------------------------------------------------------------------
TEST(UnionFind, UniteOfSameSetChangesNothing) {
    UnionFind sets(3);
    sets.unite(0, 1);
    // These are copies, so the later calls cannot alter the values compared against.
    auto before0 = sets.entry(0), before1 = sets.entry(1);
    EXPECT_EQ(sets.unite(1, 0), 0u);
    EXPECT_EQ(sets.entry(0).parent, before0.parent);
    EXPECT_EQ(sets.entry(0).rank, before0.rank);
    EXPECT_EQ(sets.entry(1).parent, before1.parent);
}
//---------------------------------------------------------------------------
TEST(UnionFind, AttachHangsUnderTheTargetItself) {
    UnionFind sets(5);
    sets.unite(1, 2); // root 1, 2 below it
    // b = 2 is not a root: a's root hangs under 2 itself and 2 is returned
    EXPECT_EQ(sets.attach(3, 2), 2u);
    // The stored 3 means parent 2; that it equals the node's own index is a coincidence. This must
    // be read before find(3), which may move the node directly under root 1.
    EXPECT_EQ(sets.entry(3).parent, 2u + 1);
    EXPECT_EQ(sets.find(3), 1u);
    // No rank changes
    EXPECT_EQ(sets.entry(1).rank, 1u);
    EXPECT_EQ(sets.entry(3).rank, 0u);
    // Within one set the common root is returned
    EXPECT_EQ(sets.attach(3, 2), 1u);
    // A root of higher rank may hang under a singleton
    EXPECT_EQ(sets.attach(1, 4), 4u);
    // Index 2 still hangs under 1, so its root is now found through the new link from 1 to 4.
    EXPECT_EQ(sets.find(2), 4u);
}
//---------------------------------------------------------------------------
TEST(UnionFind, FindCompressesTheWholePath) {
    UnionFind sets(4);
    // Path 0 -> 1 -> 2 -> 3 (3 is the root)
    sets.attach(0, 1);
    // Each call passes the current root as its first argument, so the path grows by one link.
    // unite() would choose roots by rank and keep the tree flat.
    sets.attach(1, 2);
    sets.attach(2, 3);
    EXPECT_EQ(sets.entry(0).parent, 1u + 1);
    EXPECT_EQ(sets.entry(1).parent, 2u + 1);
    EXPECT_EQ(sets.find(0), 3u);
    for (uint32_t index = 0; index < 3; ++index) EXPECT_EQ(sets.entry(index).parent, 3u + 1) << index;
    EXPECT_EQ(sets.entry(3).parent, 0u);
}
//---------------------------------------------------------------------------
TEST(UnionFind, CombineJoinsBothPartitions) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> first, second;
        // Expected result in the form of labelsOf(): the smallest member of the set of each index.
        std::vector<uint32_t> labels;
    };
    // In the first case both partitions contain index 1, which links 0 to 2: the labels are 0, 0,
    // 0 and 3 stays alone. The equal partitions are built with swapped arguments, so their roots
    // differ, 3 and 1, while the sets agree.
    const Case cases[] = {
        {"{0,1}{2}{3} and {0}{1,2}{3}", {{0, 1}}, {{1, 2}}, {0, 0, 0, 3}},
        {"both singletons", {}, {}, {0, 1, 2, 3}},
        {"disjoint pairs chain up", {{0, 1}, {2, 3}}, {{1, 2}}, {0, 0, 0, 0}},
        {"equal partitions", {{3, 1}}, {{1, 3}}, {0, 1, 2, 1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnionFind first(4), second(4);
        for (auto [x, y] : c.first) first.unite(x, y);
        for (auto [x, y] : c.second) second.unite(x, y);
        // Taken before combine() and as labels, not entries, since compressed paths would be no
        // change of the partition.
        auto firstLabels = labelsOf(first), secondLabels = labelsOf(second);
        UnionFind result = UnionFind::combine(first, second);
        EXPECT_EQ(labelsOf(result), c.labels);
        // The arguments keep their partitions
        EXPECT_EQ(labelsOf(first), firstLabels);
        EXPECT_EQ(labelsOf(second), secondLabels);
    }
}
//---------------------------------------------------------------------------
TEST(UnionFind, LongChainsCompress) {
    constexpr uint32_t n = 100000;
    UnionFind sets(n);
    // Builds one path of n - 1 links, so a find() that recursed once per link would need 99999
    // nested calls from index 0.
    for (uint32_t index = 1; index < n; ++index) sets.attach(index - 1, index);
    EXPECT_EQ(sets.find(0), n - 1);
    EXPECT_EQ(sets.entry(0).parent, n);
    EXPECT_EQ(sets.find(n / 2), n - 1);
}
//---------------------------------------------------------------------------
TEST(UnionFind, RandomOperationsMatchNaivePartition) {
    std::mt19937 random(4711);
    for (unsigned round = 0; round < 50; ++round) {
        // Gives 1 to 40 elements, never 0, which keeps the modulo by n defined. With n = 1 every
        // operation meets a single element.
        uint32_t n = 1 + random() % 40;
        UnionFind sets(n), other(n);
        NaivePartition naive(n), naiveOther(n);
        for (unsigned step = 0; step < 60; ++step) {
            uint32_t a = random() % n, b = random() % n;
            switch (random() % 4) {
                case 0: sets.unite(a, b); naive.unite(a, b); break;
                case 1: {
                    uint32_t result = sets.attach(a, b);
                    // Must be determined before the naive union, after which both labels are equal
                    // in any case.
                    bool together = naive.label[a] == naive.label[b];
                    naive.unite(b, a);
                    // If both were already together, attach() returns their common root, which the
                    // naive partition does not know.
                    if (!together) {
                        EXPECT_EQ(result, b);
                    }
                    break;
                }
                case 2: other.unite(a, b); naiveOther.unite(a, b); break;
                default: {
                    uint32_t root = sets.find(a);
                    EXPECT_EQ(sets.entry(root).parent, 0u);
                    EXPECT_EQ(root == sets.find(b), naive.label[a] == naive.label[b]);
                }
            }
        }
        ASSERT_EQ(labelsOf(sets), naive.labels()) << "round " << round;
        // Combining equals uniting along the other partition
        UnionFind combined = UnionFind::combine(sets, other);
        // A raw label is itself a member of its set, so uniting each index with its label
        // transfers every set of the other partition. For {2,5} labelled 2, this calls unite(2, 2)
        // and unite(2, 5).
        for (uint32_t index = 0; index < n; ++index) naive.unite(naiveOther.label[index], index);
        ASSERT_EQ(labelsOf(combined), naive.labels()) << "round " << round;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
