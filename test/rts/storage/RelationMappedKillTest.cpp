#include "MappedTestSupport.hpp"
#include "infra/osdep/ChildProcessTestSupport.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "rts/database/Database.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationmappedkilltest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::mappedtest;
using namespace talvo::storagetest;
using talvo::test::ChildProcess;
using talvo::test::TemporaryDirectory;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The variable that makes the child test run: "path|report fd|lifeline fd"
constexpr const char* childVariable = "TALVO_MAPPED_KILL_CHILD";
/// The child's test
constexpr const char* childTest = "RelationMappedKillTest.ChildProcess";
/// The transactions of one child
constexpr unsigned transactionsPerChild = 6;
/// The rows of one transaction
constexpr uint64_t rowsPerTransaction = 15000;
//---------------------------------------------------------------------------
/// What a child reports through its pipe
struct Report {
    /// 'S' started, 'O' relation opened (count: its tuples), 'A' rows of a
    /// transaction appended (count: tuples so far), 'C' that transaction
    /// committed, 'D' done
    uint64_t tag = 0;
    /// The tuple count the report is about
    uint64_t count = 0;
};
//---------------------------------------------------------------------------
/// The child: opens the relation, appends rows in transactions, reporting
/// each commit once it returned, and waits until it is killed or its parent
/// has gone
[[noreturn]] void runChild(const string& path, int reportFd, int lifelineFd) {
    auto report = [&](Report r) {
        if (write(reportFd, &r, sizeof(r)) != sizeof(r)) _exit(3);
    };
    report({'S'});
    Database database{nullptr};
    MappedTable table(numberedColumns);
    auto relation = table.open(path, true);
    uint64_t next = relation->tupleCount();
    report({'O', next});
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    for (unsigned round = 0; round < transactionsPerChild; ++round) {
        transaction.beginBlock();
        insertNumbered(*relation, next, next + rowsPerTransaction);
        next += rowsPerTransaction;
        report({'A', next});
        transaction.commitBlock();
        report({'C', next});
    }
    report({'D', next});
    talvo::test::awaitLifelineAndExit(lifelineFd);
}
//---------------------------------------------------------------------------
/// Opens the relation and expects the committed tuples, every tuple whole,
/// and no tuple of a transaction that did not commit: at most the one whose
/// commit completed before it was reported
void verify(const string& path, uint64_t committed) {
    MappedTable table(numberedColumns);
    auto relation = table.open(path, true);
    uint64_t count = expectNumbered(*relation);
    EXPECT_GE(count, committed);
    EXPECT_LE(count, committed + rowsPerTransaction);
    EXPECT_EQ(count % rowsPerTransaction, 0u);
    EXPECT_EQ(relation->cardinality(), count);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationMappedKillTest, ChildProcess) {
    const char* setting = getenv(childVariable);
    if (!setting) GTEST_SKIP() << "runs only as the child process of CommittedRowsSurviveAKill";
    auto fields = talvo::test::childSettingFields(setting);
    ASSERT_EQ(fields.size(), 3u);
    runChild(fields[0], stoi(fields[1]), stoi(fields[2]));
}
//---------------------------------------------------------------------------
TEST(RelationMappedKillTest, CommittedRowsSurviveAKill) {
    TemporaryDirectory directory;
    string path = directory.file("db");
    MappedTable(numberedColumns).open(path, false);
    // The reports a child makes before it is killed: 1 is right after it
    // started, before it opened the relation; a point beyond its last report
    // kills it once it is done
    constexpr unsigned killPoints[] = {3, 1, 4, 8, 2, 20, 5};
    uint64_t committed = 0;
    for (unsigned run = 0; run < size(killPoints); ++run) {
        SCOPED_TRACE("child " + to_string(run));
        {
            ChildProcess child(childVariable, childTest, path);
            Report report;
            auto take = [&] {
                if (report.tag == 'C') committed = max(committed, report.count);
            };
            for (unsigned count = 0; count < killPoints[run] && report.tag != 'D'; ++count) {
                ASSERT_TRUE(child.next(report)) << "the child ended by itself";
                take();
            }
            child.kill();
            // Reports made before the kill still count
            while (child.next(report)) take();
        }
        verify(path, committed);
    }
    EXPECT_GT(committed, 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
