#include "infra/osdep/ChildProcessTestSupport.hpp"
#include "rts/storage/PagedOldTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedoldkilltest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::pagedoldtest;
using talvo::test::ChildProcess;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The variable that makes the child test run: "path|report fd|lifeline fd"
constexpr const char* pagedOldChildVariable = "TALVO_PAGED_OLD_KILL_CHILD";
/// The child's test
constexpr const char* pagedOldChildTest = "RelationPagedOldKillTest.ChildProcess";
/// The rows each round inserts
constexpr int64_t rowsPerRound = 3000;
/// The rounds of one child
constexpr unsigned roundsPerChild = 4;
//---------------------------------------------------------------------------
/// What a child reports through its pipe: 'S' started, 'O' opened (count:
/// rounds found), 'A' a round's work done, 'C' that round committed
/// (count: rounds committed), 'D' done
struct PagedOldReport {
    /// The tag
    uint64_t tag = 0;
    /// The rounds the report is about
    uint64_t count = 0;
};
//---------------------------------------------------------------------------
/// The keys after r committed rounds: round i inserts [i N, (i + 1) N) and
/// deletes the keys of round i - 1 that are multiples of 10
vector<int64_t> keysAfter(uint64_t rounds) {
    vector<int64_t> keys;
    for (int64_t k = 0; k < int64_t(rounds) * rowsPerRound; ++k)
        if (k % 10 || k >= (int64_t(rounds) - 1) * rowsPerRound) keys.push_back(k);
    return keys;
}
//---------------------------------------------------------------------------
/// The keys of a scan, ascending
vector<int64_t> keysOf(const Rows& rows) {
    vector<int64_t> keys;
    for (auto& [tid, row] : rows) {
        EXPECT_EQ(row, numberedRow(row.k)) << "tuple " << tid;
        keys.push_back(row.k);
    }
    sort(keys.begin(), keys.end());
    return keys;
}
//---------------------------------------------------------------------------
/// The child: opens the database, continues the rounds where the table
/// stands, reporting each commit once it returned, and waits to be killed
[[noreturn]] void runPagedOldChild(const string& path, int reportFd, int lifelineFd) {
    auto report = [&](PagedOldReport r) {
        if (write(reportFd, &r, sizeof(r)) != sizeof(r)) _exit(3);
    };
    report({'S', 0});
    PagedOldDatabase db;
    db.directory.reset();
    db.database = make_unique<Database>();
    if (!db.database->open(path)) _exit(4);
    talvo::statementtest::Connection connection(*db.database);
    if (connection.lookup("t", db.table) != 1) _exit(5);
    Rows rows = db.scanAll();
    uint64_t round = 0;
    for (auto& [tid, row] : rows) round = max<uint64_t>(round, uint64_t(row.k / rowsPerRound) + 1);
    report({'O', round});
    for (unsigned step = 0; step < roundsPerChild; ++step, ++round) {
        auto session = db.session();
        session->insert(numberedRows(int64_t(round) * rowsPerRound, int64_t(round + 1) * rowsPerRound));
        vector<uint64_t> victims;
        for (auto& [tid, row] : rows)
            if (row.k % 10 == 0 && uint64_t(row.k / rowsPerRound) + 1 == round) victims.push_back(tid);
        session->remove(victims);
        report({'A', round});
        session->commit();
        report({'C', round + 1});
        rows = db.scanAll();
    }
    report({'D', round});
    talvo::test::awaitLifelineAndExit(lifelineFd);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationPagedOldKillTest, ChildProcess) {
    const char* setting = getenv(pagedOldChildVariable);
    if (!setting) GTEST_SKIP() << "runs only as the child process of CommittedRoundsSurviveAKill";
    auto fields = talvo::test::childSettingFields(setting);
    ASSERT_EQ(fields.size(), 3u);
    runPagedOldChild(fields[0], stoi(fields[1]), stoi(fields[2]));
}
//---------------------------------------------------------------------------
TEST(RelationPagedOldKillTest, CommittedRoundsSurviveAKill) {
    PagedOldDatabase db;
    db.create();
    db.database.reset();
    // The reports a child makes before it is killed; a point beyond its
    // last report kills it once it is done
    constexpr unsigned killPoints[] = {3, 1, 4, 6, 2, 20, 5};
    uint64_t committed = 0;
    for (unsigned run = 0; run < size(killPoints); ++run) {
        SCOPED_TRACE("child " + to_string(run));
        {
            ChildProcess child(pagedOldChildVariable, pagedOldChildTest, db.path());
            PagedOldReport report;
            auto take = [&] {
                if (report.tag == 'C') committed = max(committed, report.count);
            };
            for (unsigned count = 0; count < killPoints[run] && report.tag != 'D'; ++count) {
                ASSERT_TRUE(child.next(report)) << "the child ended by itself";
                take();
            }
            child.kill();
            while (child.next(report)) take();
        }
        // Every reported commit is there; the round in progress is there whole or not at all
        ASSERT_NO_THROW(db.reopen()) << "reopen";
        vector<int64_t> keys;
        ASSERT_NO_THROW(keys = keysOf(db.scanAll())) << "scan";
        EXPECT_TRUE(keys == keysAfter(committed) || keys == keysAfter(committed + 1)) << keys.size() << " keys after " << committed << " committed rounds";
        db.database.reset();
    }
    // The child killed only once it was done committed all of its rounds
    EXPECT_GE(committed, roundsPerChild);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
