#include "rts/transaction/LogPosition.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace logpositiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(LogPositionTest, FileNames) {
    struct Case {
        uint64_t number;
        const char* name;
    };
    Case cases[] = {
        {0, "/data/db.wal.0000000000000000"},
        {26, "/data/db.wal.000000000000001A"},
        {0x0123456789ABCDEFull, "/data/db.wal.0123456789ABCDEF"},
        {~uint64_t(0), "/data/db.wal.FFFFFFFFFFFFFFFF"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logFileName("/data/db", c.number), c.name);
    }
    EXPECT_EQ(logControlFileName("/data/db"), "/data/db.wal");
}
//---------------------------------------------------------------------------
TEST(LogPositionTest, PositionsAndCoveredFiles) {
    struct Case {
        uint64_t file, offset, position;
    };
    Case cases[] = {{0, 0, 0}, {0, 268435455, 268435455}, {1, 0, 268435456}, {3, 5, (uint64_t(3) << 28) | 5}};
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.position));
        EXPECT_EQ(logPosition(c.file, c.offset), c.position);
        EXPECT_EQ(logFileNumber(c.position), c.file);
        EXPECT_EQ(logFileOffset(c.position), c.offset);
    }

    // A large record's file covers the numbers its length reaches into
    struct Covered {
        uint64_t length, numbers;
    };
    Covered covered[] = {{0, 1}, {logFileSpan, 1}, {logFileSpan + 1, 2}, {300ull << 20, 2}, {3 * logFileSpan, 3}};
    for (auto& c : covered) {
        SCOPED_TRACE(to_string(c.length));
        EXPECT_EQ(logFileNumbersCovered(c.length), c.numbers);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
