#include "cts/codegen/storage/RelationPagedPartitionInsertLogic.hpp"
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
namespace relationpagedpartitioninsertlogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::queryrunnertestsupport;
using relationlogictestsupport::typeOf;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The values of rows first..last of the tests' table i as an INSERT's VALUES list
string insertedRows(int first, int last) {
    string values;
    for (int k = first; k <= last; ++k) values += (k == first ? "(" : ", (") + to_string(k) + ", 'text number " + to_string(k) + "')";
    return values;
}
//---------------------------------------------------------------------------
/// Inserts into paged tables through SQL
class PagedInsertTest : public RunnerTest {};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionInsertLogic, StateSizes)
// The full-page state precedes the statistics only under the exclusive lock
{
    auto logic = make_unique<RelationPagedPartitionLogic>(TableObjectId(TableObjectKind::Table, 3));
    logic->prepare(relationlogictestsupport::tableOf({typeOf(SqlTypeId::Integer, false)}));
    RelationPagedPartitionInsertLogic normal(*logic, false), fullPage(*logic, true);
    EXPECT_EQ(normal.globalStateSize(), sizeof(RelationPagedPartition::WriterGlobalState));
    EXPECT_EQ(normal.localStateSize(), Relation::statisticsLocalStateSize());
    EXPECT_EQ(fullPage.localStateSize(), 24 + Relation::statisticsLocalStateSize());
    EXPECT_GE(24u, sizeof(RelationPagedPartition::FullPageInsertLocalState));
}
//---------------------------------------------------------------------------
TEST_F(PagedInsertTest, NullsStringsAndConstants)
// All-NULL rows set every null bit; strings of 12 and 13 bytes and constants read back
{
    runner.query("CREATE TABLE n (a integer, b text, c double precision, d boolean) WITH (storage = paged)");
    runner.query("INSERT INTO n VALUES (NULL, NULL, NULL, NULL), (1, 'twelve bytes', 1.5, true), (2, 'thirteen byte', NULL, false)");
    runner.query("INSERT INTO n SELECT a + 10, b || '!', c, d FROM n");
    EXPECT_EQ(rows("SELECT a, b, c, d FROM n"), (vector<Texts>{{"1", "twelve bytes", "1.5", "t"}, {"11", "twelve bytes!", "1.5", "t"}, {"12", "thirteen byte!", "NULL", "f"}, {"2", "thirteen byte", "NULL", "f"}, {"NULL", "NULL", "NULL", "NULL"}, {"NULL", "NULL", "NULL", "NULL"}}));
}
//---------------------------------------------------------------------------
TEST_F(PagedInsertTest, FullPageInsertsUnderTheExclusiveLock)
// In the transaction that created the table each worker keeps its page; the rows survive the commit
{
    runner.query("BEGIN");
    runner.query("CREATE TABLE i (k integer NOT NULL, t text) WITH (storage = paged)");
    runner.query("INSERT INTO i VALUES " + insertedRows(1, 1500));
    runner.query("INSERT INTO i SELECT k + 1500, 'text number ' || (k + 1500) FROM i");
    runner.query("COMMIT");
    runner.query("INSERT INTO i VALUES " + insertedRows(3001, 3010));
    EXPECT_EQ(rows("SELECT k FROM i WHERE t <> 'text number ' || k"), vector<Texts>{});
    EXPECT_EQ(rows("SELECT k, t FROM i WHERE k = 1 OR k = 3000 OR k = 3010"), (vector<Texts>{{"1", "text number 1"}, {"3000", "text number 3000"}, {"3010", "text number 3010"}}));
    EXPECT_EQ(rows("SELECT k FROM i WHERE k > 3008"), (vector<Texts>{{"3009"}, {"3010"}}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
