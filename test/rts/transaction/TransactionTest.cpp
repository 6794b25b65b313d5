/*
 * Checks how a transaction behaves as its callers see it: the states of statements and blocks, the
 * context of each thread, snapshot visibility, bulk load epochs, and the log records that commit
 * and rollback leave behind. Tests drive transactions by hand through start, write and end calls
 * and then compare states, item values, epoch words or records read back from the log file.
 * TestDatabase supplies the database and its transaction manager, and a log as well when it is
 * constructed with a name. Commit timestamps count up from 1 in a new database, so many
 * expectations are exact numbers that depend on how many writing transactions committed before.
 */
#include "LogTestSupport.hpp"
#include "TransactionTestSupport.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace transactiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The outcome of a call: "ok" or the SQLSTATE and the message
template <typename F>
string outcome(F&& function) {
    // Expected errors become plain text, so a table can hold success and failure in the same
    // column. Another exception type is not caught here and fails the test.
    try {
        function();
        return "ok";
    } catch (const RuntimeException& error) {
        return error.sqlState() + " " + error.what();
    }
}
//---------------------------------------------------------------------------
/// The number of thread parts of a transaction
size_t countParts(Transaction& transaction) {
    size_t result = 0;
    // Counts by visiting the parts, so a part whose thread has exited is included for as long as
    // the transaction keeps it.
    transaction.forEachThreadState([&](TransactionThreadState&) { ++result; });
    return result;
}
//---------------------------------------------------------------------------
/// Writes and finishes a statement record of a transaction on the calling
/// thread; returns its LSN
uint64_t writeRecord(Transaction& transaction, string_view payload) {
    // The payload is free text rather than a real table description. Such a record can be written
    // and read back, but undo rejects it, which RollbackOfLoggedChangesNeedsUndo relies on.
    auto writer = transaction.beginLogRecord(LogRecordKind::CreateTable, payload.size());
    memcpy(writer.payload(), payload.data(), payload.size());
    // The LSN is assigned after the payload is in place and before finish() completes the record.
    uint64_t lsn = writer.assignLsn(noLsn);
    writer.finish();
    return lsn;
}
//---------------------------------------------------------------------------
constexpr const char* aborted = "25P02 current transaction is aborted, commands ignored until end of transaction block";
//---------------------------------------------------------------------------
TEST(TransactionTest, NewTransaction) {
    // Construction alone registers nothing: the transaction is Idle, has no snapshot and holds no
    // schema lock until a statement or block starts.
    Database database(nullptr);
    Transaction transaction(&database);
    EXPECT_EQ(transaction.canceled.load(), 0);
    EXPECT_STREQ(transaction.threadName, "");
    EXPECT_EQ(transaction.getDatabase(), &database);
    EXPECT_EQ(database.getCheckpointer(), nullptr);
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    EXPECT_FALSE(transaction.getSnapshot());
    EXPECT_EQ(transaction.getSchemaLock().mode(), SchemaLock::None);
}
//---------------------------------------------------------------------------
TEST(TransactionTest, MemoryResetReturnsToTheInitialRegion) {
    auto transaction = std::make_unique<Transaction>(nullptr);
    // The initial region is part of the Transaction object itself, so comparing a pointer with the
    // bounds of the object tells whether the memory came from there.
    auto inside = [&](const void* pointer) {
        auto* begin = reinterpret_cast<const char*>(transaction.get());
        return pointer >= begin && pointer < begin + sizeof(Transaction);
    };
    EXPECT_TRUE(inside(transaction->memoryPool.allocate(64)));
    // Fill the initial region, so that later memory comes from elsewhere
    void* outside = nullptr;
    // The loop stops at the first block outside the object. The bound of 4096 blocks of 64 bytes,
    // 256 KiB in total, keeps the test finite if the pool stays inside, and the assertion below
    // then reports it.
    for (int index = 0; index < 4096 && !outside; ++index) {
        void* block = transaction->memoryPool.allocate(64);
        if (!inside(block)) outside = block;
    }
    ASSERT_NE(outside, nullptr);
    transaction->resetMemoryPool();
    EXPECT_TRUE(inside(transaction->memoryPool.allocate(64)));
}
//---------------------------------------------------------------------------
TEST(TransactionTest, SetNameKeepsTheLastFifteenCharacters) {
    struct Case {
        const char* name;
        const char* stored;
    };
    // Names of up to fifteen characters are stored whole, longer ones lose their beginning.
    // "sixteen bytes!!!" has 16 characters and loses its "s"; the 20 letters a to t lose the first
    // five and start at "f".
    Case cases[] = {{"query 17", "query 17"}, {"fifteen bytes!!", "fifteen bytes!!"}, {"sixteen bytes!!!", "ixteen bytes!!!"}, {"abcdefghijklmnopqrst", "fghijklmnopqrst"}, {"", ""}};
    Transaction transaction(nullptr);
    // One transaction takes all names in turn, so a shorter name must also replace what a longer
    // one left behind. The empty name comes last, after a full buffer.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        transaction.setName(c.name);
        EXPECT_STREQ(transaction.threadName, c.stored);
        EXPECT_EQ(transaction.threadName[Transaction::threadNameLength - 1], '\0');
    }
}
//---------------------------------------------------------------------------
TEST(TransactionContextTest, EnterAndLeaveNest) {
    Transaction first(nullptr), second(nullptr);
    EXPECT_EQ(currentTransaction(), nullptr);
    EXPECT_FALSE(hasCurrentTransaction());
    // Each enter call stores the context it replaces in its own saved object. The leave calls must
    // therefore run in reverse order, each with the object of its matching enter.
    TransactionContext outerSaved, innerSaved, nullSaved;
    enterTransactionContext(outerSaved, &first);
    EXPECT_EQ(currentTransaction(), &first);
    // Entering does not create a thread part. The pointer stays null until threadState() is called
    // for this transaction on this thread.
    EXPECT_EQ(currentTransactionThreadState(), nullptr);
    enterTransactionContext(innerSaved, &second);
    EXPECT_EQ(currentTransaction(), &second);
    EXPECT_EQ(innerSaved.transaction, &first);
    // Null is a valid context: it hides the outer transaction until the matching leave brings it
    // back.
    enterTransactionContext(nullSaved, nullptr);
    EXPECT_EQ(currentTransaction(), nullptr);
    leaveTransactionContext(nullSaved);
    EXPECT_EQ(currentTransaction(), &second);
    leaveTransactionContext(innerSaved);
    EXPECT_EQ(currentTransaction(), &first);
    leaveTransactionContext(outerSaved);
    EXPECT_EQ(currentTransaction(), nullptr);
}
//---------------------------------------------------------------------------
TEST(TransactionContextTest, ScopeLeavesOnException) {
    Transaction transaction(nullptr);
    try {
        TransactionContextScope scope(&transaction);
        EXPECT_EQ(currentTransaction(), &transaction);
        // Stack unwinding destroys the scope before the handler runs, so the earlier context, here
        // none, must be back after the catch.
        throw runtime_error("leaving");
    } catch (const runtime_error&) {
    }
    EXPECT_EQ(currentTransaction(), nullptr);
}
//---------------------------------------------------------------------------
TEST(TransactionContextTest, ContextIsPerThread) {
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    // Starts as a non-null pointer, so the null expected below can only come from the assignment
    // in the other thread.
    Transaction* seen = &transaction;
    thread other([&seen] { seen = currentTransaction(); });
    other.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(currentTransaction(), &transaction);
}
//---------------------------------------------------------------------------
TEST(TransactionContextTest, ThreadPartsArePerThreadAndBecomeCurrent) {
    Transaction transaction(nullptr);
    TransactionThreadState* mine;
    {
        TransactionContextScope scope(&transaction);
        EXPECT_EQ(currentTransactionThreadState(), nullptr);
        // The first call on a thread creates its part and makes it current; later calls return the
        // same part.
        mine = &transaction.threadState();
        EXPECT_EQ(currentTransactionThreadState(), mine);
        EXPECT_EQ(&transaction.threadState(), mine);
        EXPECT_EQ(mine->owner, &transaction);
    }
    // Entering again finds the thread's part
    {
        TransactionContextScope scope(&transaction);
        EXPECT_EQ(currentTransactionThreadState(), mine);
    }
    TransactionThreadState* other = nullptr;
    // Preset to a non-null value, so that the null checked after the join proves that the worker
    // really had no part when it entered.
    TransactionThreadState* otherBefore = mine;
    thread worker([&] {
        TransactionContextScope scope(&transaction);
        otherBefore = currentTransactionThreadState();
        other = &transaction.threadState();
    });
    worker.join();
    EXPECT_EQ(otherBefore, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, mine);
    EXPECT_NE(other->threadPartId, mine->threadPartId);
    // The worker has exited, yet its part still counts: parts belong to the transaction and not to
    // the thread.
    EXPECT_EQ(countParts(transaction), 2u);

    // A single-threaded transaction has its one inline part, id 0
    Transaction single(nullptr, nullptr, true);
    TransactionContextScope scope(&single);
    // The inline part exists from the start but is not current either before threadState() is
    // called.
    EXPECT_EQ(currentTransactionThreadState(), nullptr);
    EXPECT_EQ(single.threadState().threadPartId, 0u);
    EXPECT_EQ(countParts(single), 1u);
}
//---------------------------------------------------------------------------
/// The statement and block control of one transaction
TEST(TransactionStateTest, StatementAndBlockControl) {
    // Each operation stands for one call in the switch below. The state reached by a step is the
    // starting state of the next, so the order of steps within a case matters.
    enum Operation { Statement, Begin, CommitIfActive, Commit, AbortStatement, Rollback };
    struct Step {
        Operation operation;
        const char* outcome;
        TransactionState state;
    };
    using enum TransactionState;
    struct Case {
        const char* name;
        vector<Step> steps;
    };
    // A statement outside a block runs as Implicit and ends with CommitIfActive or AbortStatement,
    // while a Block survives CommitIfActive and turns Aborted on AbortStatement. An Aborted block
    // refuses Statement and Begin with 25P02 and leaves that state through Commit or Rollback,
    // both of which report ok. Begin turns a running Implicit transaction into a Block, and a
    // second Begin fails with 25001 without harming the block.
    Case cases[] = {
        {"a successful statement", {{Statement, "ok", Implicit}, {CommitIfActive, "ok", Idle}}},
        {"a failed implicit statement", {{Statement, "ok", Implicit}, {AbortStatement, "ok", Idle}}},
        {"a failed statement in a block",
         {{Begin, "ok", Block}, {Statement, "ok", Block}, {AbortStatement, "ok", Aborted}, {Statement, aborted, Aborted}, {CommitIfActive, "ok", Aborted}, {AbortStatement, "ok", Aborted}, {Commit, "ok", Idle}, {Statement, "ok", Implicit}}},
        {"ROLLBACK ends an aborted block", {{Begin, "ok", Block}, {AbortStatement, "ok", Aborted}, {Begin, aborted, Aborted}, {Rollback, "ok", Idle}}},
        {"BEGIN inside a block", {{Begin, "ok", Block}, {Begin, "25001 there is already an active transaction", Block}, {Statement, "ok", Block}, {Commit, "ok", Idle}}},
        {"BEGIN after an implicit statement started", {{Statement, "ok", Implicit}, {Begin, "ok", Block}, {CommitIfActive, "ok", Block}, {Commit, "ok", Idle}}},
        {"ROLLBACK of a block", {{Begin, "ok", Block}, {Statement, "ok", Block}, {Rollback, "ok", Idle}}},
        {"COMMIT and ROLLBACK of an implicit transaction", {{Statement, "ok", Implicit}, {Commit, "ok", Idle}, {Statement, "ok", Implicit}, {Rollback, "ok", Idle}}},
        {"nothing to end", {{CommitIfActive, "ok", Idle}, {Commit, "ok", Idle}, {AbortStatement, "ok", Idle}, {Rollback, "ok", Idle}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case makes this transaction the single one known to the manager,
        // which the checks of oldestActiveId() depend on.
        TestDatabase test;
        Transaction transaction(&test.database);
        TransactionContextScope scope(&transaction);
        for (size_t index = 0; index < c.steps.size(); ++index) {
            SCOPED_TRACE("step " + to_string(index));
            auto& step = c.steps[index];
            // Read before the step, since the step itself may register or unregister the
            // transaction.
            bool wasRegistered = transaction.isRegistered();
            EXPECT_EQ(outcome([&] {
                          switch (step.operation) {
                              case Statement: transaction.startStatement(); break;
                              case Begin: transaction.beginBlock(); break;
                              case CommitIfActive: transaction.commitIfActive(); break;
                              case Commit: transaction.commitBlock(); break;
                              case AbortStatement: transaction.abortStatement(); break;
                              case Rollback: transaction.rollbackBlock(); break;
                          }
                      }),
                      step.outcome);
            EXPECT_EQ(transaction.getState(), step.state);
            // Only Implicit and Block are registered; an aborted block is
            // rolled back and unregistered already
            bool active = step.state == Implicit || step.state == Block;
            EXPECT_EQ(transaction.isRegistered(), active);
            EXPECT_EQ(transaction.getSnapshot().has_value(), active);
            // Applies to steps that find and leave the transaction registered, such as Statement
            // within a Block. With no other transaction around, the oldest active id must be its
            // own.
            if (wasRegistered && active) {
                EXPECT_EQ(test.manager().oldestActiveId(), transaction.getTransactionId());
            }
        }
        // Nothing stays registered behind an ended transaction
        transaction.rollbackBlock();
        // With no transaction registered, the oldest active id equals the next id to be handed
        // out.
        EXPECT_EQ(test.manager().oldestActiveId(), test.manager().getNextTransactionId());
    }
}
//---------------------------------------------------------------------------
TEST(TransactionStateTest, EveryTransactionGetsANewIdAndAFreshSnapshot) {
    TestDatabase test;
    Transaction session(&test.database), writer(&test.database);
    VersionedItem item;
    TransactionContextScope scope(&session);

    session.beginBlock();
    uint64_t first = session.getTransactionId();
    EXPECT_EQ(first, TransactionManager::firstTransactionId);
    // Nothing has committed yet, so the snapshot is timestamp 0.
    EXPECT_EQ(*session.getSnapshot(), 0u);
    // The block is now Aborted and already unregistered, so the id and snapshot taken above are
    // finished although the block is still open for the client.
    session.abortStatement();

    // A commit between the aborted block and the next statement
    writer.startStatement();
    // The change matters: a transaction that only reads takes no commit timestamp, and the
    // snapshot below would stay at 0.
    item.write(writer, 1);
    writer.commitIfActive();

    // Committing the aborted block just returns the session to Idle. Without it, startStatement()
    // would fail with 25P02.
    session.commitBlock();
    session.startStatement();
    EXPECT_GT(session.getTransactionId(), writer.getTransactionId());
    // The writer's commit got timestamp 1 and the aborted block got none, so the new snapshot is
    // 1.
    EXPECT_EQ(*session.getSnapshot(), 1u);
    session.commitIfActive();
}
//---------------------------------------------------------------------------
TEST(TransactionStateTest, CancellationLastsUntilTheNextRegistration) {
    TestDatabase test;
    Transaction transaction(&test.database);
    TransactionContextScope scope(&transaction);
    transaction.beginBlock();
    transaction.canceled = 1;
    // The block is registered already, so this statement does not register again and the
    // cancellation stays in force.
    transaction.startStatement();
    EXPECT_EQ(transaction.canceled.load(), 1);
    transaction.rollbackBlock();
    EXPECT_EQ(transaction.canceled.load(), 1);
    // This statement starts a new transaction, and its registration clears a cancellation that was
    // meant for the previous one.
    transaction.startStatement();
    EXPECT_EQ(transaction.canceled.load(), 0);
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
TEST(TransactionStateTest, TerminationOutlastsRegistrationsAndClears) {
    // A client gone or a shutdown before the statement registered
    TestDatabase test;
    Transaction transaction(&test.database);
    TransactionContextScope scope(&transaction);
    transaction.terminate(sqlstate::AdminShutdown);
    // Registration clears a plain cancel but not a termination, so a request that arrives before
    // the statement starts is not lost.
    transaction.startStatement();
    EXPECT_EQ(transaction.canceled.load(), 1);
    // The error carries the SQLSTATE that was passed to terminate().
    EXPECT_EQ(transaction.cancelError().sqlState(), "57P01");
    transaction.abortStatement();
    // A terminated transaction stays canceled even after an explicit clear, in contrast to the
    // plain cancel below.
    transaction.clearCancel();
    EXPECT_EQ(transaction.canceled.load(), 1);

    // A plain cancel is cleared
    Transaction other(&test.database);
    other.cancel();
    other.clearCancel();
    EXPECT_EQ(other.canceled.load(), 0);
}
//---------------------------------------------------------------------------
TEST(TransactionStateTest, SchemaLockLastsUntilTheEnd) {
    TestDatabase test;
    Transaction transaction(&test.database);
    TransactionContextScope scope(&transaction);
    transaction.beginBlock();
    transaction.startStatement();
    transaction.ensureSchemaLock();
    EXPECT_EQ(transaction.getSchemaLock().mode(), SchemaLock::Shared);
    // Within a block this call ends the statement and not the transaction, so the shared lock must
    // remain.
    transaction.commitIfActive();
    EXPECT_EQ(transaction.getSchemaLock().mode(), SchemaLock::Shared);
    // Asking again while the lock is held must not add a second hold, because the single commit
    // below has to release everything.
    transaction.ensureSchemaLock();
    transaction.commitBlock();
    EXPECT_EQ(transaction.getSchemaLock().mode(), SchemaLock::None);
    // The latch is free again
    SchemaLock exclusive = test.database.lockSchemaExclusive();
    EXPECT_EQ(exclusive.mode(), SchemaLock::Exclusive);
}
//---------------------------------------------------------------------------
/// Readers see the item as of their snapshot, their own changes, and never
/// an aborted change
TEST(VisibilityTest, SnapshotsSeeCommittedStatesOnly) {
    TestDatabase test;
    VersionedItem item;
    // Set directly and without a version, so this is the value that remains for a snapshot older
    // than every change.
    item.value = 10;
    Transaction before(&test.database), writer(&test.database), aborter(&test.database), after(&test.database);

    // The order of starts fixes the snapshots: this reader gets 0, and the writer's commit below
    // gets timestamp 1.
    before.startStatement();
    writer.startStatement();
    item.write(writer, 20);
    struct Look {
        const char* name;
        Transaction& reader;
        uint64_t value;
    };
    // Reads the one shared item through several transactions at the same moment, so a failure
    // names the snapshot that saw the wrong value.
    auto check = [&](initializer_list<Look> looks) {
        for (auto& look : looks) {
            SCOPED_TRACE(look.name);
            EXPECT_EQ(item.read(look.reader), look.value);
        }
    };
    check({{"its own write", writer, 20}, {"an uncommitted write", before, 10}});
    {
        TransactionContextScope scope(&writer);
        writer.commitIfActive();
    }
    // Started after the writer's commit, so its snapshot is 1 and includes the value 20, while the
    // reader with snapshot 0 still has to get 10.
    after.startStatement();
    check({{"committed after the snapshot", before, 10}, {"committed before the snapshot", after, 20}});

    // An aborted change: the rollback restores the value in place and logs
    // the restore as a version too, as undo does
    aborter.startStatement();
    item.write(aborter, 30);
    check({{"own write", aborter, 30}, {"another's uncommitted write", after, 20}});
    // The test does the work of undo by hand here, before the abort ends the transaction. The
    // chain now holds two versions of the aborter, 20 to 30 and 30 to 20, on top of the writer's
    // 10 to 20.
    item.write(aborter, 20);
    {
        TransactionContextScope scope(&aborter);
        aborter.abortStatement();
    }
    Transaction late(&test.database);
    late.startStatement();
    // Stepping back over both aborted versions gives 20 again, so the abort is invisible to every
    // snapshot. The oldest reader goes one version further and gets 10.
    check({{"older snapshot after the abort", before, 10}, {"snapshot before the abort", after, 20}, {"snapshot after the abort", late, 20}});
    for (auto* transaction : {&before, &after, &late}) transaction->commitIfActive();
}
//---------------------------------------------------------------------------
/// Writers change pairs of items in single transactions while readers check
/// that every snapshot holds both changes of a transaction or neither, and
/// garbage collection prunes the chains the readers walk
TEST(VisibilityTest, ConcurrentCommitsAreAtomicForReaders) {
    // The writers make 4 times 200, thus 800 commits, which is also the highest timestamp expected
    // at the end.
    constexpr unsigned writers = 4, readers = 2, commits = 200, reads = 300;
    TestDatabase test;
    // The latch protects the values and chains of the two items while they are changed or read. It
    // does not cover the commit, so readers can meet a pair whose transaction is just committing.
    struct Pair {
        mutex latch;
        VersionedItem first, second;
        vector<uint64_t> timestamps;
    };
    // Created at its final size, since a mutex can be neither copied nor moved and the threads
    // keep references to the elements.
    vector<Pair> pairs(writers);
    atomic<unsigned> mismatches{0};
    vector<thread> threads;
    for (unsigned w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            // Writers with an even number run single-threaded transactions and the others general
            // ones, so both kinds commit side by side.
            Transaction transaction(&test.database, nullptr, w % 2 == 0);
            TransactionContextScope scope(&transaction);
            auto& pair = pairs[w];
            for (unsigned k = 1; k <= commits; ++k) {
                transaction.startStatement();
                VersionRecord* record;
                {
                    lock_guard lock(pair.latch);
                    pair.first.write(transaction, k);
                    pair.second.write(transaction, k);
                    // Taken under the latch right after the write, while the first version in the
                    // chain is still the one of this transaction.
                    record = pair.second.chain.first();
                }
                // Runs outside the latch. Both versions must become visible together through the
                // commit itself, not because the latch hides the moment in between.
                transaction.commitIfActive();
                // The record is still linked: an active reader may need it,
                // or it was pruned, which happens only after the commit
                pair.timestamps.push_back(record->timestamp());
            }
        });
    for (unsigned r = 0; r < readers; ++r)
        threads.emplace_back([&] {
            Transaction transaction(&test.database);
            TransactionContextScope scope(&transaction);
            for (unsigned k = 0; k < reads; ++k) {
                transaction.startStatement();
                for (auto& pair : pairs) {
                    lock_guard lock(pair.latch);
                    // Either the old or the new value is fine, as long as both items show the same
                    // one. Mismatches are counted in an atomic and checked once after the join.
                    if (pair.first.read(transaction) != pair.second.read(transaction)) mismatches.fetch_add(1);
                }
                transaction.commitIfActive();
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0u);
    // The readers' commits leave the timestamp alone; the 800 writing commits alone account for
    // it.
    EXPECT_EQ(test.manager().getLastCommitTimestamp(), uint64_t(writers) * commits);
    vector<uint64_t> all;
    for (auto& pair : pairs) {
        // Each writer commits one transaction after the other, so its own timestamps must ascend
        // even though other writers take values in between.
        EXPECT_TRUE(is_sorted(pair.timestamps.begin(), pair.timestamps.end()));
        all.insert(all.end(), pair.timestamps.begin(), pair.timestamps.end());
    }
    // Sorting puts equal timestamps side by side. 800 distinct values with 800 as the largest mean
    // that no timestamp was skipped or given out twice.
    sort(all.begin(), all.end());
    EXPECT_EQ(adjacent_find(all.begin(), all.end()), all.end()) << "commit timestamps are unique";
    EXPECT_EQ(all.back(), uint64_t(writers) * commits);
}
//---------------------------------------------------------------------------
TEST(TransactionThreadsTest, VersionsOfAnExitedWorkerAreCommitted) {
    TestDatabase test;
    Transaction transaction(&test.database);
    VersionedItem item;
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    item.write(transaction, 1);
    // The worker joins the same transaction and writes through its own thread part, so the chain
    // holds versions from two parts.
    thread worker([&] {
        TransactionContextScope workerScope(&transaction);
        item.write(transaction, 2);
    });
    // The worker is gone before the commit, which therefore has to reach versions in a part whose
    // thread no longer exists.
    worker.join();
    EXPECT_EQ(countParts(transaction), 2u);
    transaction.commitIfActive();
    // Both versions carry the same timestamp, since two threads of one transaction make one
    // commit.
    for (auto& record : item.chain) EXPECT_EQ(record.timestamp(), 1u);
    // The exited worker's part is dropped at the end
    EXPECT_EQ(countParts(transaction), 1u);

    Transaction reader(&test.database);
    reader.startStatement();
    EXPECT_EQ(item.read(reader), 2u);
    reader.commitIfActive();
}
//---------------------------------------------------------------------------
/// Epoch word 7 settled; a bulk load moves it to 8
TEST(BulkLoadTest, EpochsOfReadersAndTheLoader) {
    TestDatabase test;
    auto& word = test.database.getBulkLoadEpoch();
    // Set before any transaction starts, because a transaction takes its epoch from this word when
    // it registers.
    word = 7;
    Transaction older(&test.database), loader(&test.database), during(&test.database), later(&test.database);
    older.startStatement();
    EXPECT_EQ(*older.getEpoch(), 7u);
    {
        TransactionContextScope scope(&loader);
        loader.startStatement();
        // The loader holds the lock in shared mode first, so startBulkLoad() has to turn its own
        // hold into an exclusive one instead of waiting for it.
        loader.ensureSchemaLock();
        loader.startBulkLoad();
    }
    EXPECT_EQ(loader.getSchemaLock().mode(), SchemaLock::Exclusive);
    // The word combines the epoch number with flag bits: 7 became 8, and the flag marks that load
    // as still running.
    EXPECT_EQ(word.load(), 8 | TransactionManager::loadingFlag);
    EXPECT_EQ(test.database.getCatalogLsn(), 0u) << "no log, no record";
    // Registers while epoch 8 is loading. That data may still be rolled back, so the transaction
    // gets the last settled epoch, 7.
    during.startStatement();
    struct Case {
        const char* name;
        Transaction& transaction;
        uint64_t dataEpoch;
        bool sees;
    };
    auto check = [](initializer_list<Case> cases) {
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.transaction.seesEpoch(c.dataEpoch), c.sees);
        }
    };
    // A transaction sees data up to its own epoch, and the loader sees its unfinished load as
    // well. With epoch 7, data of epoch 7 is visible and data of epoch 8 is not.
    check({{"older, settled epoch", older, 7, true},
           {"older, loading epoch", older, 8, false},
           {"loader, its own load", loader, 8, true},
           {"loader, settled epoch", loader, 0, true},
           {"registered during the load", during, 8, false},
           {"registered during the load, settled", during, 7, true}});
    EXPECT_EQ(*during.getEpoch(), 7u);

    {
        TransactionContextScope scope(&loader);
        loader.commitIfActive();
    }
    // Committed while older readers run: flags 01, the lock stays held
    EXPECT_EQ(word.load(), 8 | TransactionManager::loadedFlag);
    // The loader has ended, so the manager now keeps the exclusive lock on behalf of the two
    // transactions that cannot see epoch 8.
    EXPECT_TRUE(test.manager().holdsSchemaLock());
    later.startStatement();
    // The commit changes nothing for transactions that are already running; their epoch stays as
    // it was at registration.
    check({{"registered after the commit", later, 8, true}, {"older after the commit", older, 8, false}, {"during after the commit", during, 8, false}});
    older.commitIfActive();
    // One transaction with epoch 7 is still running, so ending the older one is not enough.
    EXPECT_TRUE(test.manager().holdsSchemaLock());
    during.commitIfActive();
    // The last older transaction ended: settled and released
    EXPECT_EQ(word.load(), 8u);
    EXPECT_FALSE(test.manager().holdsSchemaLock());
    later.commitIfActive();
    Transaction idle(&test.database);
    // A transaction that is not running has no epoch of its own and is judged by the current word:
    // 8 is settled, 9 does not exist yet.
    check({{"inactive, settled", idle, 8, true}, {"inactive, future", idle, 9, false}});
    SchemaLock exclusive = test.database.lockSchemaExclusive();
    EXPECT_EQ(exclusive.mode(), SchemaLock::Exclusive);
}
//---------------------------------------------------------------------------
TEST(BulkLoadTest, RolledBackLoadSettlesTheEpoch) {
    TestDatabase test("talvobulkrollback");
    auto& word = test.database.getBulkLoadEpoch();
    word = 3;
    Transaction loader(&test.database);
    TransactionContextScope scope(&loader);
    loader.startStatement();
    // Called without a schema lock this time, so the load has to take the exclusive lock from
    // nothing.
    loader.startBulkLoad();
    EXPECT_EQ(word.load(), 4 | TransactionManager::loadingFlag);
    uint64_t catalogLsn = test.database.getCatalogLsn();
    // With a log, starting the load writes an epoch record, and the catalog LSN moves to it. The
    // last check of the test compares the two.
    EXPECT_GT(catalogLsn, 0u);
    loader.abortStatement();
    // The epoch number is used up by the failed load: the word stays at 4 and does not return to
    // 3. No older reader is running, so it settles at once.
    EXPECT_EQ(word.load(), 4u);
    EXPECT_EQ(loader.getState(), TransactionState::Idle);
    EXPECT_FALSE(test.manager().holdsSchemaLock());

    // The epoch record in its own committed system transaction, then the
    // loader's abort record
    test.log->waitDurable(test.log->currentTicket());
    LogReader reader(test.log->getPath(), 0, test.log->endPosition());
    LogRecordView record;
    vector<pair<uint16_t, uint64_t>> kinds;
    uint64_t epochRecordLsn = 0;
    while (reader.next(record)) {
        kinds.emplace_back(record.header.kind, record.header.transactionId);
        if (record.header.recordKind() == LogRecordKind::BulkLoadEpoch) epochRecordLsn = record.header.lsn;
    }
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[0].first, uint16_t(LogRecordKind::BulkLoadEpoch));
    // The epoch record and its commit share an id that is not the loader's. The loader's abort
    // therefore does not take the new epoch back.
    EXPECT_EQ(kinds[1], make_pair(uint16_t(LogRecordKind::Commit), kinds[0].second));
    EXPECT_EQ(kinds[2], make_pair(uint16_t(LogRecordKind::Abort), loader.getTransactionId()));
    EXPECT_NE(kinds[0].second, loader.getTransactionId());
    EXPECT_EQ(epochRecordLsn, catalogLsn);
}
//---------------------------------------------------------------------------
/// Transactions on a database with a log
class LoggedTransactionTest : public ::testing::Test {
    protected:
    // GoogleTest builds a new fixture for each test. The tests that compare the whole log rely on
    // it holding no records at the start.
    TestDatabase test{"talvotransactiontest"};

    /// The kinds and transaction ids of the durable records
    vector<TestRecord> durableRecords() {
        // Waits for everything written so far, so that the read does not miss records still on
        // their way to the file.
        test.log->waitDurable(test.log->currentTicket());
        return readLog(*test.log);
    }
};
//---------------------------------------------------------------------------
TEST_F(LoggedTransactionTest, CommitWritesACommitRecordAndIsDurable) {
    Transaction reader(&test.database), writer(&test.database);
    {
        TransactionContextScope scope(&reader);
        reader.startStatement();
        // No other transaction writes at this point, so the end of the log has not moved since the
        // statement started.
        EXPECT_EQ(reader.getLogStartPosition(), test.log->endPosition());
        reader.commitIfActive();
        EXPECT_EQ(reader.getCommitTicket(), 0u) << "a reader commits without the log";
    }
    TransactionContextScope scope(&writer);
    writer.startStatement();
    uint64_t lsn = writeRecord(writer, "change");
    writer.commitIfActive();
    EXPECT_NE(writer.getCommitTicket(), 0u);
    // Checked without waiting first: commitIfActive() itself has to return only after the flush
    // that covers its ticket.
    EXPECT_GE(test.log->getFlushedCycle(), writer.getCommitTicket());
    EXPECT_EQ(test.manager().getLastCommitTimestamp(), 1u);
    // Kind 4 is the record from writeRecord() and kind 2 the commit record, which has no payload.
    // The earlier reader left no trace in the log.
    EXPECT_EQ(durableRecords(), (vector<TestRecord>{{4, writer.getTransactionId(), "change"}, {2, writer.getTransactionId(), ""}}));

    LogReader logReader(test.log->getPath(), 0, test.log->endPosition());
    LogRecordView record;
    ASSERT_TRUE(logReader.next(record));
    // The second call replaces the change record in the view, so the checks below look at the
    // commit record. Its LSN must be higher than that of the change.
    ASSERT_TRUE(logReader.next(record));
    EXPECT_GT(record.header.lsn, lsn);
    EXPECT_EQ(record.header.threadPartId, 0u);
}
//---------------------------------------------------------------------------
TEST_F(LoggedTransactionTest, ConcurrentCommittersReturnOnlyWhenDurable) {
    constexpr unsigned threads = 4, commits = 50;
    atomic<unsigned> early{0};
    vector<thread> committers;
    for (unsigned t = 0; t < threads; ++t)
        committers.emplace_back([&, t] {
            Transaction transaction(&test.database, nullptr, t % 2 == 1);
            TransactionContextScope scope(&transaction);
            for (unsigned k = 0; k < commits; ++k) {
                transaction.startStatement();
                writeRecord(transaction, "x");
                transaction.commitIfActive();
                // Compared right after the commit returns; a later look could find the flush done
                // by another committer and hide an early return.
                if (test.log->getFlushedCycle() < transaction.getCommitTicket()) early.fetch_add(1);
            }
        });
    for (auto& committer : committers) committer.join();
    EXPECT_EQ(early.load(), 0u);
    EXPECT_EQ(test.manager().getLastCommitTimestamp(), threads * commits);
    auto records = durableRecords();
    // Each of the 4 times 50, thus 200, commits must have its own commit record, even where
    // several share one flush.
    EXPECT_EQ(count_if(records.begin(), records.end(), [](auto& r) { return r.kind == 2; }), threads * commits);
}
//---------------------------------------------------------------------------
TEST_F(LoggedTransactionTest, RollbackOfLoggedChangesNeedsUndo) {
    Transaction transaction(&test.database);
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    // No record was written, so there is nothing to undo and the abort succeeds without touching
    // the log.
    transaction.abortStatement();
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);

    transaction.beginBlock();
    writeRecord(transaction, "change");
    // The record cannot be undone: the transaction must not go on
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The failing rollback runs in a child process, since it ends the process with code 1. In this
    // process the transaction stays in its block with the record written.
    EXPECT_EXIT(transaction.abortStatement(), testing::ExitedWithCode(1), "fatal error: unable to undo transaction: malformed payload of log record kind 4\n$");
    // The first rollback wrote no record
    EXPECT_EQ(durableRecords(), (vector<TestRecord>{{4, transaction.getTransactionId(), "change"}}));
}
//---------------------------------------------------------------------------
TEST_F(LoggedTransactionTest, VersionAllocatorComesWithTheFirstRecord) {
    Transaction transaction(&test.database);
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    // A transaction that has not logged anything yet has no version allocator in its part; the
    // first log record creates it.
    EXPECT_FALSE(transaction.threadState().versions);
    writeRecord(transaction, "a");
    ASSERT_TRUE(transaction.threadState().versions);
    // The reference stays usable after the commit, because the part of the calling thread is kept
    // and just reset.
    auto& part = transaction.threadState();
    EXPECT_TRUE(part.logBufferTaken);
    EXPECT_NE(part.lastLsn, noLsn);
    VersionRecord* record = transaction.createVersion(8);
    // An uncommitted version carries the transaction id in place of a timestamp. The commit
    // replaces it with the commit timestamp, here 1, in the record itself.
    EXPECT_EQ(record->timestamp(), transaction.getTransactionId());
    transaction.commitIfActive();
    EXPECT_EQ(record->timestamp(), 1u);
    // The part must not carry its log buffer or last LSN into the next transaction.
    EXPECT_FALSE(part.logBufferTaken);
    EXPECT_EQ(part.lastLsn, noLsn);
}
//---------------------------------------------------------------------------
TEST_F(LoggedTransactionTest, RecoveryTransactionLogsCompensationsForTheLoggedId) {
    constexpr uint64_t loggedId = TransactionManager::firstTransactionId + 77;
    // Takes over the id of a transaction found in the log instead of drawing a new one, and starts
    // in Block, so no begin call is needed.
    Transaction recovery(&test.database, nullptr, RecoveredTransactionId{loggedId});
    EXPECT_EQ(recovery.getTransactionId(), loggedId);
    EXPECT_EQ(recovery.getState(), TransactionState::Block);
    EXPECT_FALSE(recovery.isRegistered());
    // The manager does not know about this transaction, so the adopted id neither holds back the
    // oldest active id nor moves the counter.
    EXPECT_EQ(test.manager().oldestActiveId(), test.manager().getNextTransactionId());
    TransactionContextScope scope(&recovery);
    // The next record must follow the last one of the logged transaction: after 100, the LSN
    // assigned below is 101.
    recovery.setLastLsn(100);
    uint64_t lsn;
    {
        // The 3 names the thread part that the record is written for and the 42 the LSN of the
        // change it compensates; both are read back below.
        auto writer = recovery.beginLogRecordWide(LogRecordKind::CreateForeignTable, 3, 42, 0);
        lsn = writer.assignLsn(noLsn);
        writer.finish();
    }
    EXPECT_EQ(lsn, 101u);
    EXPECT_EQ(recovery.getLastLsn(), lsn);
    test.log->waitDurable(test.log->currentTicket());
    LogReader reader(test.log->getPath(), 0, test.log->endPosition());
    LogRecordView record;
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.header.transactionId, loggedId);
    EXPECT_EQ(record.header.threadPartId, 3u);
    EXPECT_TRUE(record.header.isCompensation());
    EXPECT_EQ(record.compensatedLsn(), 42u);
    // Setting up the recovery transaction writes no record of its own, so the compensation is the
    // only one.
    EXPECT_FALSE(reader.next(record));
}
//---------------------------------------------------------------------------
/// A restart of the database must not hand out ids that its log already
/// holds: recovery groups the records by id, and a reused id would make an
/// unfinished transaction of the earlier run look committed
TEST(TransactionRestartTest, IdsContinueAfterTheLoggedOnes) {
    vector<TestRecord> logged;
    uint64_t unfinishedId;
    {
        // Lives in its own block, so the first database and its log are closed before the second
        // one is created.
        TestDatabase run("talvorestarttest");
        Transaction first(&run.database), unfinished(&run.database);
        TransactionContextScope scope(&first);
        for (int k = 0; k < 3; ++k) {
            first.startStatement();
            writeRecord(first, "committed");
            first.commitIfActive();
        }
        // Started last, so it has the highest id of the run, and left without an end, so the log
        // holds a change but no commit for it.
        unfinished.startStatement();
        unfinishedId = unfinished.getTransactionId();
        {
            TransactionContextScope unfinishedScope(&unfinished);
            writeRecord(unfinished, "unfinished");
        }
        // The unfinished transaction has no commit that would wait for the log, so its record has
        // to be made durable explicitly.
        run.log->waitDurable(run.log->currentTicket());
        logged = readLog(*run.log);
    }
    uint64_t highest = 0;
    for (auto& record : logged) highest = max(highest, record.transactionId);
    EXPECT_EQ(highest, unfinishedId);
    // A fresh start alone would hand out the first logged id again
    EXPECT_EQ(Database(nullptr).getTransactionManager().getNextTransactionId(), logged.front().transactionId);

    Database restarted(nullptr);
    // Must come before the first transaction registers, since that is when ids are handed out.
    restarted.getTransactionManager().continueTransactionIdsAfter(highest);
    Transaction next(&restarted);
    for (int k = 0; k < 3; ++k) {
        next.startStatement();
        // The check against each logged id states the actual rule. The comparison with the highest
        // id is stricter and also rules out ids in gaps between logged ones.
        for (auto& record : logged) EXPECT_NE(next.getTransactionId(), record.transactionId);
        EXPECT_GT(next.getTransactionId(), highest);
        next.commitIfActive();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
