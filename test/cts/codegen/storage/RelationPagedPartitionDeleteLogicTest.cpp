#include "cts/codegen/storage/RelationPagedPartitionDeleteLogic.hpp"
#include "rts/statement/QueryRunnerTestSupport.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "test/cts/codegen/storage/RelationLogicTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedpartitiondeletelogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::queryrunnertestsupport;
using relationlogictestsupport::typeOf;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A paged table d (id integer NOT NULL, s text, n bigint, f boolean) with
/// rows k = 0..n-1: k, a 12- or 13-byte text by parity, NULL every third row, k % 2 = 0
class PagedDeleteTest : public RunnerTest {
    protected:
    void SetUp() override {
        RunnerTest::SetUp();
        runner.query("CREATE TABLE d (id integer NOT NULL, s text, n bigint, f boolean) WITH (storage = paged)");
    }
    /// The text of row k: 12 bytes for even k, 13 for odd k
    static string textOf(int k) {
        string text = "row " + to_string(k) + " ";
        text.resize(k % 2 ? 13 : 12, 'x');
        return text;
    }
    /// Inserts rows 0..count-1
    void insertRows(int count) {
        string insert = "INSERT INTO d VALUES ";
        for (int k = 0; k < count; ++k) insert += (k ? ", (" : "(") + to_string(k) + ", '" + textOf(k) + "', " + (k % 3 ? to_string(k) : string("NULL")) + ", " + (k % 2 ? "false" : "true") + ")";
        runner.query(insert);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationPagedPartitionDeleteLogic, StateSizes)
// The writers' global state and a delete state
{
    auto logic = make_unique<RelationPagedPartitionLogic>(TableObjectId(TableObjectKind::Table, 3));
    logic->prepare(relationlogictestsupport::tableOf({typeOf(SqlTypeId::Integer, false)}));
    RelationPagedPartitionDeleteLogic deletes(*logic, false);
    EXPECT_EQ(deletes.globalStateSize(), sizeof(RelationPagedPartition::WriterGlobalState));
    EXPECT_EQ(deletes.localStateSize(), sizeof(RelationPagedPartition::DeleteLocalState));
}
//---------------------------------------------------------------------------
TEST_F(PagedDeleteTest, TheOldVersionHasEveryColumn)
// RETURNING reads what the delete loaded from the page: inline and long strings, NULLs, booleans
{
    insertRows(12);
    EXPECT_EQ(rows("DELETE FROM d WHERE id >= 8 RETURNING id, s, n, f"), (vector<Texts>{{"10", textOf(10), "10", "t"}, {"11", textOf(11), "11", "f"}, {"8", textOf(8), "8", "t"}, {"9", textOf(9), "NULL", "f"}}));
    EXPECT_EQ(rows("DELETE FROM d WHERE id = 3 RETURNING s"), (vector<Texts>{{textOf(3)}}));
    EXPECT_EQ(rows("SELECT id FROM d"), (vector<Texts>{{"0"}, {"1"}, {"2"}, {"4"}, {"5"}, {"6"}, {"7"}}));
}
//---------------------------------------------------------------------------
TEST_F(PagedDeleteTest, DeletedRowsStayGoneAcrossPages)
// Every other row of several pages; a second delete of the same rows finds none
{
    insertRows(4000);
    runner.query("DELETE FROM d WHERE id % 2 = 1");
    EXPECT_EQ(rows("SELECT id FROM d WHERE id % 2 = 1"), vector<Texts>{});
    EXPECT_EQ(rows("DELETE FROM d WHERE id % 2 = 1 RETURNING id"), vector<Texts>{});
    EXPECT_EQ(rows("SELECT id, s FROM d WHERE id = 3998"), (vector<Texts>{{"3998", textOf(3998)}}));
    runner.query("DELETE FROM d");
    EXPECT_EQ(rows("SELECT id FROM d"), vector<Texts>{});
    insertRows(3);
    EXPECT_EQ(rows("SELECT id FROM d"), (vector<Texts>{{"0"}, {"1"}, {"2"}}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
