/*
 * Checks index lookups by running them against one small fixed index and comparing the logged
 * matches with literal expectations. The fixture builds a fresh index and fills it before each
 * test, so the tests share the same six entries but no state. Each lookup returns a log whose rows
 * start with the tuple id, followed by as many key attributes as the test asked for. The expected
 * lists are ordered, so they check the sequence of the matches as well as their set.
 */
#include "cts/codegen/index/IndexLookupLogic.hpp"
#include "cts/codegen/index/IndexCodeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace indexlookuplogictest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::indexcodetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tuple ids of the matches
std::vector<std::string> tidsOf(const MatchLog& log) {
    std::vector<std::string> tids;
    // The tuple id is the first string of a match, ahead of any key attributes; log order is kept
    // because the tests compare it.
    for (auto& match : log.matches) tids.push_back(match.front());
    return tids;
}
//---------------------------------------------------------------------------
/// The tests over a two-column index (a, b) of nullable BigInts
class IndexLookupLogicTest : public IndexCodeTest {
    protected:
    void SetUp() override {
        // The base fixture has to be set up before createIndex and insert can use it.
        IndexCodeTest::SetUp();
        TypeWord nullableBigInt = typeword::make(SqlTypeId::BigInt, 0, 0, true);
        createIndex({nullableBigInt, nullableBigInt}, {0, 1}, false);
        // (a, b) -> tid: a = 1 with b = 10, 20, 30; a = 2 with b = 10; NULLs
        insert({number(1), number(20)}, 102);
        // Tuple 101 goes in after 102 although its key is smaller, so results in insertion order
        // would fail the tests.
        insert({number(1), number(10)}, 101);
        insert({number(2), number(10)}, 201);
        insert({number(1), number(30)}, 103);
        insert({null(), number(10)}, 901);
        // This has the highest tuple id under a = 1 but is expected first there, as its NULL in b
        // sorts before 10.
        insert({number(1), null()}, 109);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(IndexLookupLogicTest, FullAndPrefixKeysFindTheirEntriesInKeyOrder) {
    // NULL sorts first and matches NULL; a key found nowhere calls no handler
    struct Case {
        const char* name;
        // Fewer values than index columns make a prefix lookup: {1} matches all four entries with
        // a = 1.
        std::vector<KeyValue> key;
        std::vector<std::string> tids;
    };
    const Case cases[] = {
        {"full key", {number(1), number(20)}, {"102"}},
        {"absent full key", {number(1), number(25)}, {}},
        {"prefix", {number(1)}, {"109", "101", "102", "103"}},
        {"prefix of one entry", {number(2)}, {"201"}},
        {"absent prefix", {number(3)}, {}},
        {"NULL prefix", {null()}, {"901"}},
        {"NULL in the second column", {number(1), null()}, {"109"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tidsOf(lookup(c.key, 0)), c.tids);
    }
}
//---------------------------------------------------------------------------
TEST_F(IndexLookupLogicTest, TheAccessorReadsTheKeyAttributesOfEachMatch) {
    // The 2 asks for both key attributes behind the tuple id, so each row has three strings.
    MatchLog log = lookup({number(1)}, 2);
    std::vector<std::vector<std::string>> expected = {{"109", "1", "NULL"}, {"101", "1", "10"}, {"102", "1", "20"}, {"103", "1", "30"}};
    EXPECT_EQ(log.matches, expected);
    log = lookup({null()}, 2);
    expected = {{"901", "NULL", "10"}};
    EXPECT_EQ(log.matches, expected);
}
//---------------------------------------------------------------------------
TEST_F(IndexLookupLogicTest, RangeLookupsStartAtTheKeyAndStayInTheShorterPrefix) {
    struct Case {
        const char* name;
        // The last value is a lower bound, inclusive, and the values before it must match exactly.
        // From (1, 15) the scan begins at b = 20 and ends before (2, 10); from (1, 31) the next
        // entry is already (2, 10), so nothing matches.
        std::vector<KeyValue> key;
        std::vector<std::string> tids;
    };
    const Case cases[] = {
        {"between entries", {number(1), number(15)}, {"102", "103"}},
        {"on an entry", {number(1), number(20)}, {"102", "103"}},
        {"behind the prefix", {number(1), number(31)}, {}},
        {"from NULL", {number(1), null()}, {"109", "101", "102", "103"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tidsOf(lookup(c.key, 0, true)), c.tids);
    }
}
//---------------------------------------------------------------------------
TEST_F(IndexLookupLogicTest, SingleMatchOffsetAndLimitCutTheMatches) {
    struct Case {
        const char* name;
        bool singleMatch;
        uint64_t offset;
        // Zero means no limit, as the cases with only an offset return all the remaining entries.
        uint64_t limit;
        std::vector<std::string> tids;
    };
    const Case cases[] = {
        {"single match", true, 0, 0, {"109"}},
        {"limit 2", false, 0, 2, {"109", "101"}},
        {"limit past the end", false, 0, 9, {"109", "101", "102", "103"}},
        {"offset 1", false, 1, 0, {"101", "102", "103"}},
        {"offset 3", false, 3, 0, {"103"}},
        {"offset past the end", false, 5, 0, {}},
        {"offset 1, limit 2", false, 1, 2, {"101", "102"}},
        {"offset 2, single match", true, 2, 0, {"102"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix a = 1 yields 109, 101, 102, 103, and the offset is taken off before the limit
        // or single match applies: offset 2 with single match skips 109 and 101 and stops after
        // 102.
        EXPECT_EQ(tidsOf(lookup({number(1)}, 0, false, c.singleMatch, c.offset, c.limit)), c.tids);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
