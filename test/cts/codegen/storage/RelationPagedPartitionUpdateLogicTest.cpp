#include "cts/codegen/storage/RelationPagedPartitionUpdateLogic.hpp"
#include "rts/statement/QueryRunnerTestSupport.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "test/cts/codegen/storage/RelationLogicTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedpartitionupdatelogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::queryrunnertestsupport;
using relationlogictestsupport::typeOf;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A paged table u (c0 integer NOT NULL, c1 text, c2 double, c3 bigint,
/// c4 text, c5 smallint) with rows k = 1..n: k, 'first text of row k',
/// k / 4, NULL for odd k else 10k, 'r' || k, k % 5
class PagedUpdateTest : public RunnerTest {
    protected:
    void SetUp() override {
        RunnerTest::SetUp();
        runner.query("CREATE TABLE u (c0 integer NOT NULL, c1 text, c2 double precision, c3 bigint, c4 text, c5 smallint) WITH (storage = paged)");
    }
    /// Inserts rows first to last
    void insertRows(int first, int last) {
        string insert = "INSERT INTO u VALUES ";
        for (int k = first; k <= last; ++k) {
            string c3 = k % 2 ? "NULL" : to_string(10 * k);
            insert += (k == first ? "(" : ", (") + to_string(k) + ", 'first text of row " + to_string(k) + "', " + to_string(k) + " / 4.0, " + c3 + ", 'r" + to_string(k) + "', " + to_string(k % 5) + ")";
        }
        runner.query(insert);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionUpdateLogic, StateSizes)
// Key updates hold a delete state and the statistics of the re-insert; in-place updates no local state
{
    auto logic = make_unique<RelationPagedPartitionLogic>(TableObjectId(TableObjectKind::Table, 3));
    logic->prepare(relationlogictestsupport::tableOf({typeOf(SqlTypeId::Integer, false), typeOf(SqlTypeId::Text, true)}));
    RelationPagedPartitionKeyUpdateLogic key(*logic, false);
    RelationPagedPartitionInPlaceUpdateLogic inPlace(*logic);
    EXPECT_EQ(key.globalStateSize(), sizeof(RelationPagedPartition::WriterGlobalState));
    EXPECT_EQ(key.localStateSize(), sizeof(RelationPagedPartition::DeleteLocalState) + Relation::statisticsLocalStateSize());
    EXPECT_EQ(inPlace.globalStateSize(), sizeof(RelationPagedPartition::WriterGlobalState));
    EXPECT_EQ(inPlace.localStateSize(), 0u);
}
//---------------------------------------------------------------------------
TEST_F(PagedUpdateTest, InPlaceAssignmentsLandInTheirColumnsInListOrder)
// Columns 5 and 2 in this order, a nullable column set to NULL and back; the others stay
{
    insertRows(1, 6);
    runner.query("UPDATE u SET c5 = 40 + c0, c2 = -c0 WHERE c0 <= 3");
    runner.query("UPDATE u SET c3 = NULL WHERE c0 = 2");
    runner.query("UPDATE u SET c3 = 7 WHERE c0 = 3");
    EXPECT_EQ(rows("SELECT c0, c1, c2, c3, c4, c5 FROM u WHERE c0 <= 4"), (vector<Texts>{{"1", "first text of row 1", "-1", "NULL", "r1", "41"}, {"2", "first text of row 2", "-2", "NULL", "r2", "42"}, {"3", "first text of row 3", "-3", "7", "r3", "43"}, {"4", "first text of row 4", "1", "40", "r4", "4"}}));
}
//---------------------------------------------------------------------------
TEST_F(PagedUpdateTest, MovedTuplesKeepTheirOtherLongStrings)
// A string update moves the tuple: the untouched long string is copied out of the old page first
{
    insertRows(1, 3000);
    runner.query("UPDATE u SET c4 = c4 || '+' WHERE c0 % 3 = 0");
    EXPECT_EQ(rows("SELECT c0 FROM u WHERE c1 <> 'first text of row ' || c0 OR c4 <> 'r' || c0 || (CASE WHEN c0 % 3 = 0 THEN '+' ELSE '' END)"), vector<Texts>{});
    EXPECT_EQ(rows("SELECT c0, c1, c3, c4 FROM u WHERE c0 = 2997 OR c0 = 2998"), (vector<Texts>{{"2997", "first text of row 2997", "NULL", "r2997+"}, {"2998", "first text of row 2998", "29980", "r2998"}}));
}
//---------------------------------------------------------------------------
TEST_F(PagedUpdateTest, EveryRowIsUpdatedOnce)
// The rows are all found before the first one moves, and the strings the
// temp keeps of them are copies, not the bytes of pages that change
{
    insertRows(1, 1250);
    runner.query("INSERT INTO u SELECT c0 + 1250, 'first text of row ' || (c0 + 1250), c2, c3, 'r' || (c0 + 1250), c5 FROM u");
    runner.query("UPDATE u SET c5 = 9 WHERE c0 % 500 = 0");
    runner.query("UPDATE u SET c4 = c4 || '' WHERE c0 % 500 = 0");
    runner.parallelism = 4;
    runner.query("UPDATE u SET c1 = c1 || '!', c0 = c0 + 10000");
    EXPECT_EQ(rows("SELECT c0 FROM u WHERE c0 <= 10000 OR c1 <> 'first text of row ' || (c0 - 10000) || '!' OR c4 <> 'r' || (c0 - 10000)"), vector<Texts>{});
    EXPECT_EQ(value("SELECT c1 FROM u WHERE c0 = 12500"), "first text of row 2500!");
}
//---------------------------------------------------------------------------
TEST_F(PagedUpdateTest, APartitionKeyUpdateMovesTheRowToItsPartition)
// The rows are found under their new keys and the old keys are gone
{
    runner.query("CREATE TABLE p (k integer NOT NULL, v text) PARTITION BY hash (k) WITH (storage = paged)");
    string insert = "INSERT INTO p VALUES ";
    for (int k = 0; k < 200; ++k) insert += (k ? ", (" : "(") + to_string(k) + ", 'value " + to_string(k) + "')";
    runner.query(insert);
    runner.query("UPDATE p SET k = k + 1000 WHERE k < 100");
    EXPECT_EQ(rows("SELECT k FROM p WHERE k < 100"), vector<Texts>{});
    EXPECT_EQ(rows("SELECT k, v FROM p WHERE k = 1042 OR k = 142"), (vector<Texts>{{"1042", "value 42"}, {"142", "value 142"}}));
    EXPECT_EQ(rows("SELECT k FROM p WHERE v <> 'value ' || (k % 1000)"), vector<Texts>{});
}
//---------------------------------------------------------------------------
TEST_F(PagedUpdateTest, KeyUpdatesReleaseTheirRowCopiesOnlyAfterTheIndexesAndReturning)
// Every moved row's strings are copied out of its page into transient pool
// memory that the update gives back row by row; what the indexes and
// RETURNING keep of the row must not be those bytes
{
    constexpr int rowCount = 2000;
    runner.query("CREATE TABLE p (k integer NOT NULL, v text, w text) PARTITION BY hash (k) WITH (storage = paged)");
    runner.query("CREATE INDEX p_v ON p (v)");
    string insert = "INSERT INTO p VALUES ";
    for (int k = 0; k < rowCount; ++k) insert += (k ? ", (" : "(") + to_string(k) + ", '" + string(100, 'v') + to_string(k) + "', '" + string(200, 'w') + to_string(k) + "')";
    runner.query(insert);
    runner.query("UPDATE p SET k = k + 100000");
    auto returned = rows("UPDATE p SET k = k + 100000, w = w || '!' WHERE k % 100 = 0 RETURNING k, v, w");
    ASSERT_EQ(returned.size(), size_t(rowCount / 100));
    for (auto& row : returned) {
        int k = stoi(row[0]) - 200000;
        EXPECT_EQ(row[1], string(100, 'v') + to_string(k)) << k;
        EXPECT_EQ(row[2], string(200, 'w') + to_string(k) + "!") << k;
    }
    EXPECT_EQ(rows("SELECT k FROM p WHERE v <> repeat('v', 100) || (k % 100000) OR w <> repeat('w', 200) || (k % 100000) || (CASE WHEN k >= 200000 THEN '!' ELSE '' END)"), vector<Texts>{});
    EXPECT_EQ(rows("SELECT k FROM p WHERE v = repeat('v', 100) || '1700'"), vector<Texts>{{"201700"}});
    EXPECT_EQ(rows("SELECT k FROM p WHERE v = repeat('v', 100) || '1701'"), vector<Texts>{{"101701"}});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
