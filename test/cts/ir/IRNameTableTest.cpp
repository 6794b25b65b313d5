/*
 * Checks how the name table hands out names: unchanged while they are free, with a counter as
 * suffix once they are taken, and empty when names are switched off. The views returned by take
 * are read again after later calls and after a move of the table, so the tests rely on the name
 * bytes staying in place.
 */
#include "cts/ir/IRNameTable.hpp"
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace irnametabletest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(IRNameTable, SuffixesComeFromOneCounter) {
    IRNameTable table(true);
    struct Case {
        const char* requested;
        const char* taken;
    };
    // The rows depend on their order, since they share one table. The counter does not restart per
    // name: the second "y" gets 3 because "x0", "x1" and "x02" have used up 0 to 2.
    const Case cases[] = {
        {"x", "x"}, {"x", "x0"}, {"x", "x1"}, {"x0", "x02"}, {"y", "y"}, {"y", "y3"}, {"x1", "x14"}, {"", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(table.take(c.requested), c.taken);
    }
}
//---------------------------------------------------------------------------
TEST(IRNameTable, NamesOffKeepsNothing) {
    IRNameTable table(false);
    EXPECT_FALSE(table.keepsNames());
    EXPECT_TRUE(table.take("x").empty());
    EXPECT_TRUE(table.take("x").empty());
}
//---------------------------------------------------------------------------
TEST(IRNameTable, ManyNamesStayUniqueAndValid) {
    // Enough names to grow the buckets several times and fill many arena chunks
    IRNameTable table(true);
    std::vector<std::string_view> taken;
    // Copies made at once serve as the reference for the views in taken, so a later call that
    // moved or overwrote stored bytes would show up as a difference.
    std::vector<std::string> expected;
    std::string longName(300, 'n');
    for (uint32_t index = 0; index < 2000; ++index) {
        std::string requested = (index % 3 == 0) ? std::string("v") : (index % 3 == 1) ? "w" + std::to_string(index) : longName;
        taken.push_back(table.take(requested));
        expected.emplace_back(taken.back());
    }
    std::set<std::string> distinct(expected.begin(), expected.end());
    EXPECT_EQ(distinct.size(), expected.size());
    for (size_t index = 0; index < taken.size(); ++index) EXPECT_EQ(taken[index], expected[index]);
    EXPECT_EQ(taken[0], "v");
    EXPECT_EQ(taken[2], longName);
}
//---------------------------------------------------------------------------
TEST(IRNameTable, MovedTableKeepsItsNames) {
    IRNameTable table(true);
    std::string_view first = table.take("a");
    IRNameTable moved(std::move(table));
    EXPECT_EQ(first, "a");
    // The new table must know that "a" is taken, or this would return a plain "a".
    EXPECT_EQ(moved.take("a"), "a0");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
