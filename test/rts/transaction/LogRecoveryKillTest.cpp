#include "RecoveryTestSupport.hpp"
#include "infra/osdep/ChildProcessTestSupport.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "rts/database/Database.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace logrecoverykilltest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The variable that makes the child test run: "path|shared page|first item|report fd|lifeline fd"
constexpr const char* childVariable = "TALVO_RECOVERY_KILL_CHILD";
/// The child's test
constexpr const char* childTest = "RecoveryKillTest.ChildProcess";
/// The items one child commits, on two threads
constexpr uint64_t committedPerChild = 12;
/// The items one child writes in a transaction that it rolls back
constexpr uint64_t rolledBackPerChild = 3;
/// The items of one child
constexpr uint64_t itemsPerChild = committedPerChild + rolledBackPerChild;
//---------------------------------------------------------------------------
/// What a child reports through its pipe
struct Report {
    /// 'S' started, 'O' database opened, 'A' item written (not committed),
    /// 'C' item committed, 'U' item of the transaction to be rolled back
    /// written and durable, 'R' that transaction rolled back, 'D' done
    uint64_t tag = 0;
    /// The item
    uint64_t item = 0;
    /// The item's page id
    uint64_t page = 0;
};
//---------------------------------------------------------------------------
/// The child: opens the database (recovering what the last child left),
/// then commits its items on two threads while a third one writes items in
/// a transaction that it rolls back, reporting every step, and waits until
/// it is killed or its parent has gone
[[noreturn]] void runChild(const string& path, int reportFd, int lifelineFd, PageId shared, uint64_t first) {
    auto report = [&](Report r) {
        if (write(reportFd, &r, sizeof(r)) != sizeof(r)) _exit(3);
    };
    report({'S'});
    TestExtensionScope scope;
    Database database;
    if (!database.open(path)) _exit(2);
    report({'O'});
    vector<thread> workers;
    for (uint64_t start = first; start < first + 2; ++start)
        workers.emplace_back([&, start] {
            for (uint64_t k = start; k < first + committedPerChild; k += 2) {
                Transaction transaction(&database);
                TransactionContextScope context(&transaction);
                transaction.beginBlock();
                PageId page = writeItem(database, *scope.extension, shared, k);
                report({'A', k, page});
                transaction.commitBlock();
                report({'C', k, page});
            }
        });
    workers.emplace_back([&] {
        Transaction transaction(&database);
        TransactionContextScope context(&transaction);
        transaction.beginBlock();
        for (uint64_t k = first + committedPerChild; k < first + itemsPerChild; ++k) {
            PageId page = writeItem(database, *scope.extension, shared, k);
            database.getLog()->waitDurable(database.getLog()->currentTicket());
            report({'U', k, page});
        }
        transaction.rollbackBlock();
        report({'R'});
    });
    for (auto& worker : workers) worker.join();
    report({'D'});
    awaitLifelineAndExit(lifelineFd);
}
//---------------------------------------------------------------------------
/// Opens the database, expects the committed items whole, the rolled-back
/// ones absent with their pages free, the rest whole or absent, checks that
/// no whole item's page can be allocated again, and closes it cleanly;
/// returns the whole items
map<uint64_t, PageId> verify(const string& path, TestLogExtension& extension, PageId shared, uint64_t last, const map<uint64_t, PageId>& committed, const map<uint64_t, PageId>& rolledBack) {
    Database database;
    if (!database.open(path)) {
        ADD_FAILURE() << "the database did not open";
        return {};
    }
    auto whole = expectItems(database, extension, shared, last, committed);
    auto free = freePages(database);
    for (auto& [k, page] : rolledBack) {
        EXPECT_FALSE(whole.contains(k)) << "rolled-back item " << k << " is there";
        EXPECT_TRUE(binary_search(free.begin(), free.end(), page)) << "page of rolled-back item " << k << " is not free";
    }
    uint64_t counter = allocatorCounter(database);
    for (auto& [k, page] : whole) {
        EXPECT_FALSE(binary_search(free.begin(), free.end(), page)) << "page of item " << k << " is free";
        EXPECT_LT(page >> 6, counter) << "page of item " << k << " lies beyond the counter";
    }
    EXPECT_EQ(adjacent_find(free.begin(), free.end()), free.end());
    return whole;
}
//---------------------------------------------------------------------------
TEST(RecoveryKillTest, ChildProcess) {
    const char* setting = getenv(childVariable);
    if (!setting) GTEST_SKIP() << "runs only as the child process of KilledProcessLosesNoCommit";
    auto fields = childSettingFields(setting);
    ASSERT_EQ(fields.size(), 5u);
    runChild(fields[0], stoi(fields[3]), stoi(fields[4]), stoull(fields[1]), stoull(fields[2]));
}
//---------------------------------------------------------------------------
TEST(RecoveryKillTest, KilledProcessLosesNoCommit) {
    TemporaryDirectory directory;
    string path = directory.file("db");
    TestExtensionScope scope;
    PageId shared;
    {
        Database database;
        database.create(path);
        shared = createSharedPage(database, *scope.extension);
    }
    // The reports a child makes before it is killed: 1 is right after it
    // started, before its recovery; a point beyond its last report kills
    // it once it is done
    constexpr unsigned killPoints[] = {1, 3, 2, 6, 1, 11, 17, 4, 1, 40, 9, 22, 5, 14};
    map<uint64_t, PageId> committed, rolledBack;
    uint64_t first = 1;
    // Notes what a report tells
    auto take = [&](const Report& report) {
        if (report.tag == 'C') committed[report.item] = report.page;
        if (report.tag == 'U') rolledBack[report.item] = report.page;
    };
    for (unsigned run = 0; run < size(killPoints); ++run, first += itemsPerChild) {
        SCOPED_TRACE("child " + to_string(run));
        {
            ChildProcess child(childVariable, childTest, path + "|" + to_string(shared) + "|" + to_string(first));
            Report report;
            for (unsigned count = 0; count < killPoints[run] && report.tag != 'D'; ++count) {
                ASSERT_TRUE(child.next(report)) << "the child ended by itself";
                take(report);
            }
            child.kill();
            // Reports made before the kill still count
            while (child.next(report)) take(report);
        }
        // Now and then the parent recovers and closes cleanly in between
        if (run % 4 == 3) verify(path, *scope.extension, shared, first + itemsPerChild - 1, committed, rolledBack);
        scope.extension->forgetPages();
    }
    auto whole = verify(path, *scope.extension, shared, first - 1, committed, rolledBack);
    EXPECT_GE(whole.size(), committed.size());
    EXPECT_FALSE(committed.empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
