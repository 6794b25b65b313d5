/*
 * Tests SharedMutex in three ways: single operations compared by the lock word before and after,
 * blocking calls with threads brought into a known order, and stress runs. The word counts readers
 * in its low bits and uses its top three bits for an exclusive holder, a waiting writer and parked
 * threads. The ordered tests read the word through a subclass and wait until a bit appears or
 * threads are parked, so they need no sleeps. The stress runs go through a watchdog, which turns a
 * deadlock or a missed wake-up into a failed assertion.
 */
#include "infra/osdep/SharedMutex.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/WaitTestSupport.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sharedmutextest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr uint64_t exclusive = SharedMutex::exclusiveBit;
// While this is set, tryLockShared fails even if just readers hold the lock, so that newcomers
// cannot starve the writer. lockSharedBesideWaitingWriter ignores it.
constexpr uint64_t writerWaiting = SharedMutex::writerWaitingBit;
// Marks that threads sleep on the word, so the release that frees the lock has someone to wake.
constexpr uint64_t parked = SharedMutex::parkedBit;
//---------------------------------------------------------------------------
/// A mutex whose word the test can set and read
class InspectableMutex : public SharedMutex {
    public:
    /// Replaces the word
    void setBits(uint64_t bits) { word.store(bits); }
    /// The word
    uint64_t bits() const { return word.load(); }
    /// The address threads park on
    const void* parkAddress() const { return &word; }
};
//---------------------------------------------------------------------------
TEST(SharedMutexTest, WordTransitions) {
    // The case table runs on a single thread, so the operations that can block appear only with
    // words on which they finish at once.
    enum Operation { TryLock, TryLockShared, LockSharedBesideWaitingWriter, Unlock, UnlockShared, Downgrade };
    struct Case {
        const char* name;
        uint64_t before;
        Operation operation;
        bool result;
        uint64_t after;
    };
    // tryLock keeps the waiting and parked bits, so that the later unlock still knows of the
    // sleepers. Example for the last reader: writerWaiting | parked | 1 becomes writerWaiting,
    // since the count drops to 0 and the sleepers are woken, but new readers must still stay out.
    // unlock and downgrade clear both bits.
    Case cases[] = {
        {"tryLock on a free word", 0, TryLock, true, exclusive},
        {"tryLock with a waiting writer and parked threads", writerWaiting | parked, TryLock, true, exclusive | writerWaiting | parked},
        {"tryLock with a reader", 1, TryLock, false, 1},
        {"tryLock with an exclusive holder", exclusive, TryLock, false, exclusive},
        {"tryLockShared on a free word", 0, TryLockShared, true, 1},
        {"tryLockShared with parked threads", parked | 2, TryLockShared, true, parked | 3},
        {"tryLockShared with a waiting writer", writerWaiting | 1, TryLockShared, false, writerWaiting | 1},
        {"tryLockShared with an exclusive holder", exclusive, TryLockShared, false, exclusive},
        {"lockSharedBesideWaitingWriter on a free word", 0, LockSharedBesideWaitingWriter, true, 1},
        {"lockSharedBesideWaitingWriter joins the readers a writer waits for", writerWaiting | parked | 1, LockSharedBesideWaitingWriter, true, writerWaiting | parked | 2},
        {"unlock clears bits 63 to 61", exclusive | writerWaiting | parked, Unlock, true, 0},
        {"unlockShared of one of two readers keeps bit 61", parked | 2, UnlockShared, true, parked | 1},
        {"last unlockShared clears bit 61", parked | 1, UnlockShared, true, 0},
        {"last unlockShared keeps the waiting writer", writerWaiting | parked | 1, UnlockShared, true, writerWaiting},
        {"downgrade leaves one reader", exclusive, Downgrade, true, 1},
        {"downgrade clears the waiting and parked bits", exclusive | writerWaiting | parked, Downgrade, true, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        InspectableMutex mutex;
        // Sets the word without taking the lock, so no thread really sleeps here even if the
        // parked bit is set.
        mutex.setBits(c.before);
        // Stays true for operations without a result, which is why their table rows say true.
        bool result = true;
        switch (c.operation) {
            case TryLock: result = mutex.tryLock(); break;
            case TryLockShared: result = mutex.tryLockShared(); break;
            case LockSharedBesideWaitingWriter: mutex.lockSharedBesideWaitingWriter(); break;
            case Unlock: mutex.unlock(); break;
            case UnlockShared: mutex.unlockShared(); break;
            case Downgrade: mutex.downgrade(); break;
        }
        EXPECT_EQ(result, c.result);
        // A failed attempt must leave no trace: in each row with result false, the words before
        // and after are equal.
        EXPECT_EQ(mutex.bits(), c.after);
    }
}
//---------------------------------------------------------------------------
TEST(SharedMutexTest, DowngradeWakesParkedReaders) {
    constexpr int readers = 3;
    InspectableMutex mutex;
    // Held exclusively before the readers start, so none of them can get in without parking.
    mutex.lock();
    atomic<int> inside{0};
    vector<thread> threads;
    for (int index = 0; index < readers; ++index) {
        threads.emplace_back([&] {
            mutex.lockShared();
            ++inside;
            mutex.unlockShared();
        });
    }
    // Once all three sleep, the word no longer changes. Without this wait a reader could arrive
    // after the downgrade and get in without needing a wake-up.
    waitForParkedThreads(mutex.parkAddress(), readers);
    // Readers that wait set the parked bit alone: they neither count as readers yet nor announce a
    // writer.
    EXPECT_EQ(mutex.bits(), exclusive | parked);
    EXPECT_EQ(inside.load(), 0);

    mutex.downgrade();
    // Joined while this thread still has its shared hold. No full release has happened, so only
    // the downgrade can have woken the readers.
    for (auto& t : threads) t.join();
    EXPECT_EQ(inside.load(), readers);
    // The hold left over from the downgrade, which must be given back with unlockShared and not
    // unlock.
    EXPECT_EQ(mutex.bits(), 1u);
    mutex.unlockShared();
    EXPECT_EQ(mutex.bits(), 0u);
}
//---------------------------------------------------------------------------
TEST(SharedMutexTest, WriterWaitsForLastReader) {
    InspectableMutex mutex;
    // Two shared holds taken by one thread. The word counts holds and not their owners, so this
    // stands for two readers.
    mutex.lockShared();
    mutex.lockShared();
    atomic<bool> locked{false};
    thread writer([&] {
        mutex.lock();
        locked = true;
        mutex.unlock();
    });
    // The writer announces itself; new readers stay out from then on
    while (!(mutex.bits() & writerWaiting)) this_thread::yield();
    // The failed attempt adds nothing to the count, so exactly two releases remain.
    EXPECT_FALSE(mutex.tryLockShared());
    mutex.unlockShared();
    // One shared hold is left, so lock() cannot have returned yet.
    EXPECT_FALSE(locked.load());
    // The count reaches 0 here, which lets the writer in. The join below would hang if it were not
    // woken.
    mutex.unlockShared();
    writer.join();
    EXPECT_TRUE(locked.load());
    EXPECT_EQ(mutex.bits(), 0u);
}
//---------------------------------------------------------------------------
TEST(SharedMutexTest, ReaderBesideAWaitingWriterWaitsOnlyForTheHolder) {
    // A writer waits for a reader: a reader beside it gets in at once, and
    // the writer gets the lock once both have left. Then, while the writer
    // holds the lock, such a reader parks until it is released
    InspectableMutex mutex;
    mutex.lockShared();
    // 0 until the writer is in, 1 while it holds the lock, and 2 once it may release it.
    atomic<int> stage{0};
    thread writer([&] {
        mutex.lock();
        stage = 1;
        while (stage.load() != 2) this_thread::yield();
        mutex.unlock();
    });
    while (!(mutex.bits() & writerWaiting)) this_thread::yield();
    // A plain lockShared would wait for the writer, which itself waits for the hold this thread
    // already has, and neither would go on.
    mutex.lockSharedBesideWaitingWriter();
    // Masked to the reader count, because the writer may or may not have parked by now and the
    // parked bit is thus not settled.
    EXPECT_EQ(mutex.bits() & SharedMutex::readerMask, 2u);
    mutex.unlockShared();
    // The count is back at 1, so the writer is still kept out by the first hold.
    EXPECT_EQ(stage.load(), 0);
    mutex.unlockShared();
    while (stage.load() != 1) this_thread::yield();
    atomic<bool> inside{false};
    thread reader([&] {
        mutex.lockSharedBesideWaitingWriter();
        inside = true;
        mutex.unlockShared();
    });
    // The writer spins on stage and does not park, so the one sleeping thread is the reader.
    waitForParkedThreads(mutex.parkAddress(), 1);
    EXPECT_FALSE(inside.load());
    // Set only after the reader sleeps, so that the writer's unlock has to wake it.
    stage = 2;
    reader.join();
    writer.join();
    EXPECT_TRUE(inside.load());
    EXPECT_EQ(mutex.bits(), 0u);
}
//---------------------------------------------------------------------------
TEST(SharedMutexStressTest, ReadersAndWritersKeepTheInvariant) {
    // Writers keep two plain counters equal; readers check them. Exclusive
    // and shared holds are counted to see that they never overlap.
    constexpr int threadCount = 6, iterations = 3000;
    struct Shared {
        SharedMutex mutex;
        // Plain fields on purpose: the mutex alone protects them, so a failing lock can show up as
        // unequal or lost counts. The counters below are atomic to stay reliable even then.
        uint64_t first = 0, second = 0;
        atomic<int> writersInside{0}, readersInside{0};
        atomic<int> violations{0};
        atomic<uint64_t> writes{0};

        // Call only with the exclusive lock held. fetch_add returns the count before the addition,
        // so anything but 0 means another writer is inside.
        void write() {
            if (writersInside.fetch_add(1) != 0 || readersInside.load() != 0) ++violations;
            ++first;
            ++second;
            writersInside.fetch_sub(1);
            ++writes;
        }
        // Call with a shared hold. Other readers may be inside, so only writers are checked for.
        // The plain fields are not read if a writer is found.
        void read() {
            readersInside.fetch_add(1);
            if (writersInside.load() != 0 || first != second) ++violations;
            readersInside.fetch_sub(1);
        }
    };
    auto shared = make_shared<Shared>();
    bool ended = runThreadsWithinWatchdog(threadCount, [shared](uint32_t index) {
        Shared& s = *shared;
        for (int iteration = 0; iteration < iterations; ++iteration) {
            // The thread index shifts the sequence, so different operations meet: in iteration 0
            // the six threads start with cases 0, 1, 2, 3, 4 and 0.
            switch ((index + iteration) % 5) {
                case 0:
                    s.mutex.lock();
                    s.write();
                    s.mutex.unlock();
                    break;
                case 1:
                    // A failed attempt is simply skipped, which is why the number of writes is
                    // counted and not computed from the iterations.
                    if (s.mutex.tryLock()) {
                        s.write();
                        s.mutex.unlock();
                    }
                    break;
                case 2:
                    s.mutex.lock();
                    s.write();
                    // Turns the exclusive hold into a shared one without letting go, so the hold
                    // must now end with unlockShared. The read in between must find no writer
                    // inside.
                    s.mutex.downgrade();
                    s.read();
                    s.mutex.unlockShared();
                    break;
                case 3:
                    if (s.mutex.tryLockShared()) {
                        s.read();
                        s.mutex.unlockShared();
                    }
                    break;
                default:
                    s.mutex.lockShared();
                    s.read();
                    s.mutex.unlockShared();
                    break;
            }
        }
    });
    // The threads still running keep the shared state alive
    ASSERT_TRUE(ended) << "the holds deadlocked";
    EXPECT_EQ(shared->violations.load(), 0);
    // A lost update from overlapping writers would leave this plain counter behind the atomic one.
    EXPECT_EQ(shared->first, shared->writes.load());
    EXPECT_EQ(shared->second, shared->writes.load());
}
//---------------------------------------------------------------------------
TEST(SharedMutexStressTest, WritersOutliveReadersTurnedAway) {
    // A reader that finds the lock free but adds itself after a writer took
    // it takes the addition back; the writer may leave and the next one park
    // behind that reader in between, and its leaving must wake that writer.
    // Readers that only ever try keep the window open all the time.
    constexpr uint32_t writers = 2, readers = 4, iterations = 200000;
    struct Shared {
        SharedMutex mutex;
        // Tells the readers when to stop. They must outlast both writers to keep disturbing them.
        atomic<uint32_t> writersDone{0};
        // Not atomic: the exclusive lock is its only protection, so the total at the end also
        // checks mutual exclusion.
        uint64_t writes = 0;
    };
    auto shared = make_shared<Shared>();
    bool ended = runThreadsWithinWatchdog(writers + readers, [shared](uint32_t index) {
        Shared& s = *shared;
        // Indexes 0 and 1 are writers, 2 to 5 are readers.
        if (index < writers) {
            for (uint32_t iteration = 0; iteration < iterations; ++iteration) {
                s.mutex.lock();
                ++s.writes;
                s.mutex.unlock();
            }
            // Counted after the last unlock. A writer that sleeps forever never gets here, so the
            // readers keep running and the watchdog ends the wait.
            s.writersDone.fetch_add(1);
        } else {
            while (s.writersDone.load() < writers)
                if (s.mutex.tryLockShared()) s.mutex.unlockShared();
        }
    });
    // The threads still running keep the shared state alive
    ASSERT_TRUE(ended) << "a writer was not woken";
    // Two writers with 200000 rounds each give 400000.
    EXPECT_EQ(shared->writes, uint64_t(writers) * iterations);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
