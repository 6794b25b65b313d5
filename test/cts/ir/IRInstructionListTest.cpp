/*
 * Checks how a list of ids spreads its contents over chunks of growing capacity, and that the
 * chunks can be used again through the pool. Small helpers fill a list with consecutive ids and
 * read back its ids and its chunk capacities, so contents and layout are compared separately. Each
 * test declares its pool before the lists built on it, so the pool outlives them.
 */
#include "cts/ir/IRInstructionList.hpp"
#include <gtest/gtest.h>
#include <numeric>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace irinstructionlisttest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The capacities of a list's chunks
std::vector<uint32_t> capacities(const IRInstructionList& list) {
    std::vector<uint32_t> result;
    // Follows the next pointers from the first chunk; a list without chunks would give an empty
    // vector.
    for (auto chunk = list.firstChunk(); chunk; chunk = chunk->next) result.push_back(chunk->capacity);
    return result;
}
//---------------------------------------------------------------------------
/// The ids of a list
std::vector<uint32_t> idsOf(const IRInstructionList& list) { return std::vector<uint32_t>(list.begin(), list.end()); }
//---------------------------------------------------------------------------
/// The ids first, first + 1, ..., first + count - 1
std::vector<uint32_t> range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> result(count);
    std::iota(result.begin(), result.end(), first);
    return result;
}
//---------------------------------------------------------------------------
/// A list of the ids first to first + count - 1
void fill(IRInstructionList& list, uint32_t first, uint32_t count) {
    for (uint32_t id : range(first, count)) list.append(id);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IRInstructionList, ChunkGrowth) {
    IRInstructionPool pool;
    IRInstructionList list(&pool);
    fill(list, 0, 200);
    // One chunk of 4 and sixteen of 8 hold 4 + 16 * 8 = 132 ids. The remaining 68 of the 200 need
    // two chunks of 64, the second holding just 4.
    std::vector<uint32_t> expected = {4};
    expected.insert(expected.end(), 16, 8);
    expected.insert(expected.end(), 2, 64);
    EXPECT_EQ(capacities(list), expected);
    EXPECT_EQ(idsOf(list), range(0, 200));
    EXPECT_EQ(list.size(), 200u);
    EXPECT_EQ(list.front(), 0u);
    EXPECT_EQ(list.back(), 199u);
    // Ids equal positions here: 131 is the last slot of the small chunks and 132 the first slot of
    // the large ones, so lookup is checked on both sides of the step.
    EXPECT_EQ(list.at(131), 131u);
    EXPECT_EQ(list.at(132), 132u);
}
//---------------------------------------------------------------------------
TEST(IRInstructionList, TruncateRetainAndSplice) {
    IRInstructionPool pool;
    IRInstructionList list(&pool), other(&pool);
    fill(list, 0, 30);
    // 4 + 8 = 12, so the cut falls exactly on a chunk end and no empty third chunk may remain.
    list.truncate(12);
    EXPECT_EQ(idsOf(list), range(0, 12));
    EXPECT_EQ(capacities(list), (std::vector<uint32_t>{4, 8}));
    // Four of the twelve ids pass, which fit the first chunk, so the second must leave the list.
    list.retain([](uint32_t id) { return id % 3 == 0; });
    EXPECT_EQ(idsOf(list), (std::vector<uint32_t>{0, 3, 6, 9}));
    EXPECT_EQ(capacities(list), (std::vector<uint32_t>{4}));
    fill(other, 100, 10);
    list.splice(other);
    // The 9 that ended the list is not expected any more: the ids of the other list take the place
    // of the last id.
    std::vector<uint32_t> expected = {0, 3, 6};
    for (uint32_t id : range(100, 10)) expected.push_back(id);
    EXPECT_EQ(idsOf(list), expected);
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(idsOf(other), std::vector<uint32_t>());
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
}
//---------------------------------------------------------------------------
TEST(IRInstructionList, ChunksReturnToThePool) {
    IRInstructionPool pool;
    {
        IRInstructionList list(&pool);
        fill(list, 0, 300);
    }
    // Taken after the first list is destroyed, as the number of slabs that 300 ids need.
    uint64_t slabs = pool.slabCount();
    for (int round = 0; round < 3; ++round) {
        IRInstructionList list(&pool);
        fill(list, 0, 300);
        // Drops all but two ids, so that the refill with 298 reaches 300 again. The slab count
        // stays equal if both truncation and destruction hand chunks back.
        list.truncate(2);
        fill(list, 0, 298);
    }
    EXPECT_EQ(pool.slabCount(), slabs);
}
//---------------------------------------------------------------------------
TEST(IRInstructionList, MovesKeepTheInlineChunk) {
    IRInstructionPool pool;
    std::vector<IRInstructionList> lists;
    for (uint32_t index = 0; index < 40; ++index) {
        // Nothing is reserved, so the growing vector relocates lists that already hold ids.
        // Lengths of 0 to 6 cover empty lists, lists within the first chunk of 4 and lists that
        // need a second one.
        lists.emplace_back(&pool);
        fill(lists.back(), index * 100, index % 7);
    }
    for (uint32_t index = 0; index < 40; ++index) {
        // Appending after the relocations shows that a list still writes to its own last chunk and
        // not to its old place.
        fill(lists[index], 50, 1);
        std::vector<uint32_t> expected = range(index * 100, index % 7);
        expected.push_back(50);
        EXPECT_EQ(idsOf(lists[index]), expected);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
