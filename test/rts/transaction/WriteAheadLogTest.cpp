/*
 * Tests the write-ahead log on disk, in memory and under injected file errors. A record goes into
 * the calling thread's buffer and yields a ticket, the number of the flush cycle that makes it
 * durable; a cycle writes the buffered records to the log file and then records the new end in the
 * control file. Tests either call flushCycle themselves, for exact steps, or start the writer
 * thread and wait on tickets. The client notes what the log reports and, through oldestActive,
 * decides which files must stay. Results are mostly checked by reading the log back, often after
 * reopening it.
 */
#include "LogTestSupport.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/osdep/Clock.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LogWriter.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace writeaheadlogtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
using Call = FaultInjectingFileSystem::Call;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr uint64_t span = logFileSpan;
//---------------------------------------------------------------------------
/// The u64 at an offset of a file on disk
uint64_t diskWord(const string& path, uint64_t offset) {
    // A file too short for the word yields 0, so only a nonzero expectation proves that the word
    // was there.
    auto bytes = readDiskFile(path);
    uint64_t value = 0;
    if (bytes.size() >= offset + 8) memcpy(&value, bytes.data() + offset, 8);
    return value;
}
//---------------------------------------------------------------------------
/// Records of one transaction with the given payloads
vector<TestRecord> records(uint64_t transactionId, initializer_list<const char*> payloads) {
    vector<TestRecord> result;
    // Kind 4 is what records from writeTestRecord carry when read back; those from
    // writeLargeRecord carry 8.
    for (auto* payload : payloads) result.push_back({4, transactionId, payload});
    return result;
}
//---------------------------------------------------------------------------
/// A log on disk in a fresh directory
class WriteAheadLogTest : public ::testing::Test {
    protected:
    // The order of these members matters: initializers use members above them, and destruction
    // runs the other way, so the log goes before the client it reports to and before its
    // directory.
    TemporaryDirectory directory;
    string databasePath = directory.file("db");
    RecordingLogClient client;
    unique_ptr<WriteAheadLog> log = make_unique<WriteAheadLog>(&client, databasePath);
};
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, CreateMakesControlFileAndFirstLogFile) {
    ASSERT_TRUE(log->create());
    EXPECT_FALSE(log->isReplaying());
    auto control = databasePath + ".wal";
    // The control file is two 64-bit words, the log's end position and the number of its first
    // file, both zero in a new log.
    EXPECT_EQ(readDiskFile(control), string(16, '\0'));
    EXPECT_TRUE(diskFileExists(control + ".plog"));
    auto first = databasePath + ".wal.0000000000000000";
    EXPECT_EQ(diskFileLength(first), 0);
    for (auto& path : {control, first}) {
        SCOPED_TRACE(path);
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    // File numbers are written as 16 uppercase hexadecimal digits: 26 becomes 1A after 14 zeros.
    EXPECT_EQ(log->fileName(26), databasePath + ".wal.000000000000001A");
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, TicketsFollowFlushCycles) {
    // A record published while a cycle runs (here: from inside the cycle)
    // carries the next cycle's ticket
    struct PublishingClient : RecordingLogClient {
        function<void()> duringCycle;
        void notifyDurable(uint64_t cycle) override {
            RecordingLogClient::notifyDurable(cycle);
            // The function is taken out before it is called, so it runs in one cycle only and the
            // record it writes cannot trigger another.
            if (duringCycle) exchange(duringCycle, nullptr)();
        }
    } publishing;
    // This log hides the fixture's, which is constructed on the same path but never created in
    // this test. It is declared after its client so that it is destroyed first.
    WriteAheadLog log(&publishing, databasePath);
    ASSERT_TRUE(log.create());

    uint64_t first = writeTestRecord(log, 1, "first");
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(log.getFlushedCycle(), 0u);
    EXPECT_TRUE(log.flushCycle());
    EXPECT_EQ(log.getFlushedCycle(), 1u);
    EXPECT_EQ(publishing.durableCycle.load(), 1u);
    // No writer thread runs, so this returns only because cycle 1 is already complete.
    log.waitDurable(first);

    uint64_t second = writeTestRecord(log, 1, "second"), during = 0;
    EXPECT_EQ(second, 2u);
    publishing.duringCycle = [&] { during = writeTestRecord(log, 1, "during"); };
    EXPECT_TRUE(log.flushCycle());
    EXPECT_EQ(log.getFlushedCycle(), 2u);
    // The record came too late for cycle 2: it gets ticket 3 and is absent from the log until the
    // next cycle has run.
    EXPECT_EQ(during, 3u);
    EXPECT_EQ(readLog(log), records(1, {"first", "second"}));

    EXPECT_TRUE(log.flushCycle());
    EXPECT_EQ(log.getFlushedCycle(), 3u);
    EXPECT_EQ(readLog(log), records(1, {"first", "second", "during"}));
    EXPECT_FALSE(log.flushCycle());
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, WaitDurableFromManyThreads) {
    ASSERT_TRUE(log->create());
    log->startWriter();
    constexpr unsigned threadCount = 8, recordCount = 100;
    vector<thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (unsigned n = 0; n < recordCount; ++n) {
                auto ticket = writeTestRecord(*log, t, to_string(n));
                // Waits after records 9, 19 and so on up to 99. As the last record of a thread is
                // one of them, all its records are durable when the thread ends, and the log can
                // be read after the joins without stopping the writer.
                if (n % 10 == 9) {
                    log->waitDurable(ticket);
                    EXPECT_GE(log->getFlushedCycle(), ticket);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    // Every record is durable, each thread's in its order
    vector<unsigned> next(threadCount);
    // Threads interleave in the log, so the order is checked per transaction id; next holds the
    // number that each thread's next payload must have.
    for (auto& record : readLog(*log)) {
        ASSERT_LT(record.transactionId, threadCount);
        EXPECT_EQ(record.payload, to_string(next[record.transactionId]++));
    }
    EXPECT_EQ(next, vector<unsigned>(threadCount, recordCount));
    EXPECT_GE(client.durableCycle.load(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, ProducerWaitsForRingRoom) {
    // 40 MiB through one 8 MiB ring: the producer waits for the log writer
    ASSERT_TRUE(log->create());
    log->startWriter();
    constexpr unsigned recordCount = 40;
    // Together with its header each record takes exactly 1 MiB.
    string payload(1048576 - LogRecordHeader::size, 'r');
    uint64_t ticket = 0;
    for (unsigned n = 0; n < recordCount; ++n) {
        payload[0] = static_cast<char>('a' + n % 26);
        ticket = writeTestRecord(*log, 1, payload);
    }
    EXPECT_FALSE(log->threadBuffer().privateUsed);
    log->waitDurable(ticket);
    auto read = readLog(*log);
    ASSERT_EQ(read.size(), recordCount);
    for (unsigned n = 0; n < recordCount; ++n) EXPECT_EQ(read[n].payload[0], 'a' + n % 26);
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, IdleCyclesSlowDown) {
    ASSERT_TRUE(log->create());
    struct Case {
        unsigned idleCycles;
        uint64_t interval;
    };
    // 100, 200, ... 819200, then capped at one second
    Case cases[] = {{0, 100}, {1, 200}, {13, 819200}, {14, 1000000}, {20, 1000000}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.idleCycles);
        // A finished record resets the interval, so each case starts from 100 whatever the case
        // before it left.
        writeTestRecord(*log, 1, "busy");
        EXPECT_TRUE(log->flushCycle());
        EXPECT_EQ(log->getFlushInterval(), 100u);
        for (unsigned cycle = 0; cycle < c.idleCycles; ++cycle) EXPECT_FALSE(log->flushCycle());
        // Each idle cycle doubles the interval: 13 of them give 100 * 2^13 = 819200 microseconds,
        // while the 14th would give 1638400 and is capped at 1000000.
        EXPECT_EQ(log->getFlushInterval(), c.interval);
    }
    // The next finished record brings the short interval back
    writeTestRecord(*log, 1, "busy");
    EXPECT_EQ(log->getFlushInterval(), 100u);
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, ThreadBuffersAndOrphans) {
    ASSERT_TRUE(log->create());
    auto* mine = log->localBuffer();
    EXPECT_EQ(log->threadBuffer().buffer, mine);
    EXPECT_EQ(mine->log, log.get());
    writeTestRecord(*log, 1, "main");

    // A thread logs and exits before the log writer ran: its bytes stay
    // until they are written, then its buffer goes
    LogBuffer* theirs = nullptr;
    // Joining at once makes the buffer an orphan before a cycle has run. Its address is only
    // compared afterwards, never followed.
    thread([&] {
        theirs = log->localBuffer();
        for (auto* payload : {"a", "b", "c"}) writeTestRecord(*log, 2, payload);
    }).join();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(log->getBuffers().count(), 2u);
    EXPECT_TRUE(log->flushCycle());
    EXPECT_EQ(log->getBuffers().count(), 1u);
    auto read = readLog(*log);
    EXPECT_EQ(read.size(), 4u);
    EXPECT_EQ(count(read.begin(), read.end(), TestRecord{4, 2, "b"}), 1);

    // A later log that takes the same instance id gives this thread a new buffer
    auto id = log->getBuffers().getLogInstanceId();
    // Destroying the log frees its instance id for the next one. The id alone therefore cannot
    // tell whether a buffer belongs to the current log, which is what the last check is about.
    log.reset();
    TemporaryDirectory other;
    WriteAheadLog next(nullptr, other.file("db"));
    ASSERT_TRUE(next.create());
    EXPECT_EQ(next.getBuffers().getLogInstanceId(), id);
    EXPECT_EQ(next.localBuffer()->log, &next);
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, RolloverReadingAndTrimming) {
    ASSERT_TRUE(log->create());
    writeTestRecord(*log, 1, "in file 0");
    log->flushCycle();
    // A record that exactly fills the rest of file 0 moves the log to file 1
    auto ticket = writeLargeRecord(*log, span - log->endPosition());
    EXPECT_GE(log->getFlushedCycle(), ticket);
    // File 0 is exactly full, so the end is given as the start of file 1, not as the last offset
    // of file 0.
    EXPECT_EQ(log->endPosition(), logPosition(1, 0));
    EXPECT_EQ(diskFileLength(log->fileName(0)), static_cast<int64_t>(span));
    writeTestRecord(*log, 1, "in file 1");
    log->flushCycle();
    auto read = readLog(*log);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].payload, "in file 0");
    EXPECT_EQ(read[1].kind, 8);
    EXPECT_EQ(read[2].payload, "in file 1");

    // Only whole files are removed: position 100 lies inside file 1, so file 0 goes and file 1
    // keeps its record, although that begins before the position.
    log->truncateBefore(logPosition(1, 100));
    EXPECT_FALSE(diskFileExists(log->fileName(0)));
    EXPECT_EQ(log->getFirstFileNumber(), 1u);
    EXPECT_EQ(diskWord(databasePath + ".wal", 8), 1u);
    EXPECT_EQ(readLog(*log), records(1, {"in file 1"}));

    // Stopping without active transactions leaves an empty log that ends at
    // the next file number
    log->startWriter();
    // Stopping also updates the control file, so the end and the first file number both name file
    // 2 although nothing was logged there.
    log->stop();
    EXPECT_EQ(log->endPosition(), logPosition(2, 0));
    EXPECT_FALSE(diskFileExists(log->fileName(1)));
    EXPECT_EQ(diskWord(databasePath + ".wal", 0), logPosition(2, 0));
    EXPECT_EQ(diskWord(databasePath + ".wal", 8), 2u);
    log.reset();

    // The next open reads nothing and continues in a new file
    WriteAheadLog reopened(nullptr, databasePath);
    ASSERT_TRUE(reopened.open());
    EXPECT_TRUE(reopened.isReplaying());
    EXPECT_EQ(reopened.endPosition(), logPosition(2, 0));
    EXPECT_EQ(readLog(reopened), vector<TestRecord>{});
    ASSERT_TRUE(reopened.continueInNewFile());
    EXPECT_EQ(reopened.endPosition(), logPosition(3, 0));
    // No startWriter call precedes this wait, here or in the other tests that continue a reopened
    // log.
    reopened.waitDurable(writeTestRecord(reopened, 5, "after reopening"));
    EXPECT_EQ(readLog(reopened), records(5, {"after reopening"}));
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, StopKeepsFilesOfActiveTransactions) {
    // Three runs of the log, each in a new file, stopped while a transaction
    // that started in file 0 is active
    client.oldestActive = 0;
    ASSERT_TRUE(log->create());
    log->startWriter();
    for (unsigned run = 0; run < 3; ++run) {
        log->waitDurable(writeTestRecord(*log, 1, "run " + to_string(run)));
        // Set before the third stop: the oldest transaction now begins in file 1, so file 0 is no
        // longer needed while files 1 and 2 are.
        if (run == 2) client.oldestActive = logPosition(1, 0);
        log->stop();
        // The new object is constructed while the stopped log still exists; the assignment then
        // destroys the old one, before open is called.
        log = make_unique<WriteAheadLog>(&client, databasePath);
        ASSERT_TRUE(log->open());
        ASSERT_TRUE(log->continueInNewFile());
    }
    EXPECT_FALSE(diskFileExists(log->fileName(0)));
    EXPECT_TRUE(diskFileExists(log->fileName(1)));
    EXPECT_EQ(log->getFirstFileNumber(), 1u);
    EXPECT_EQ(readLog(*log), records(1, {"run 1", "run 2"}));
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, CheckpointWorkFollowsLogVolume) {
    // A cycle of passes per max_wal_size, or per walreplaysize when smaller
    struct Case {
        const char* replaySize;
        uint64_t step;
    };
    // The step is a sixteenth of the smaller size: 128M gives 8 MiB and 16k gives 1024. A size of
    // 10b counts as the minimum of 1024 bytes, hence 64, and 4G is above the default max_wal_size,
    // so that limit decides.
    Case cases[] = {{"128M", 8 << 20}, {"16k", 1024}, {"10b", 64}, {"4G", startupMaxWalSize() / 16}};
    for (auto& c : cases) {
        ScopedSetting replaySize("walreplaysize", c.replaySize);
        WriteAheadLog made(&client, directory.file(string("step") + c.replaySize));
        EXPECT_EQ(made.getCheckpointStep(), c.step) << c.replaySize;
    }
    ASSERT_TRUE(log->create());
    uint64_t step = log->getCheckpointStep();
    // Crosses two steps with 100 bytes to spare. The small record adds 37 bytes, a 32 byte header
    // and 5 bytes of payload, which is not enough for a third step, so one request for 2 passes is
    // expected.
    writeLargeRecord(*log, 2 * step + 100);
    writeTestRecord(*log, 1, "small");
    log->flushCycle();
    EXPECT_EQ(client.checkpointRequests, vector<uint64_t>{2});
    EXPECT_EQ(log->getBytesWritten(), 2 * step + 100 + 37);
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, CheckpointWorkFollowsTimeWhileTheLogGrows) {
    // One pass per checkpoint_timeout / buffershards (here 1 ms) however
    // little is logged, but none while nothing is
    ScopedSetting timeout("checkpoint_timeout", "16ms");
    WriteAheadLog timed(&client, directory.file("timed"));
    // The writer measures on the coarse clock, which advances a tick (some
    // milliseconds) at a time: wait on it, from a reading after the writer's
    uint64_t made = monotonicNanos();
    ASSERT_TRUE(timed.create());
    while (monotonicNanos() - made < 2000000) this_thread::yield();
    // At least 2 ms have passed, yet nothing was logged, so the cycle asks for no pass.
    EXPECT_FALSE(timed.flushCycle());
    EXPECT_EQ(client.checkpointRequests, vector<uint64_t>{});
    writeTestRecord(timed, 1, "small");
    EXPECT_TRUE(timed.flushCycle());
    // At least two intervals have elapsed, but a single pass is requested, not one for each
    // interval missed.
    EXPECT_EQ(client.checkpointRequests, vector<uint64_t>{1});
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, NewFileTakesWhatIsLoggedAfterIt) {
    ASSERT_TRUE(log->create());
    // An empty file is not ended
    EXPECT_EQ(log->startNewFile(), logPosition(0, 0));
    writeTestRecord(*log, 1, "before");
    // The record was not flushed beforehand; startNewFile itself brings it into file 0 and moves
    // the end to file 1.
    EXPECT_EQ(log->startNewFile(), logPosition(1, 0));
    EXPECT_EQ(log->endPosition(), logPosition(1, 0));
    EXPECT_EQ(diskWord(databasePath + ".wal", 0), logPosition(1, 0));
    EXPECT_EQ(log->startNewFile(), logPosition(1, 0));
    writeTestRecord(*log, 1, "after");
    log->flushCycle();
    EXPECT_EQ(readLog(databasePath, logPosition(0, 0), logPosition(1, 0)), records(1, {"before"}));
    EXPECT_EQ(readLog(databasePath, logPosition(1, 0), log->endPosition()), records(1, {"after"}));
    // A reopened log reads on across the file end
    log.reset();
    // The earlier log was destroyed without a stop, so files 0 and 1 are both still there to be
    // read.
    WriteAheadLog reopened(nullptr, databasePath);
    ASSERT_TRUE(reopened.open());
    EXPECT_EQ(readLog(reopened), records(1, {"before", "after"}));
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, WriterThreadIsNamed) {
    ASSERT_TRUE(log->create());
    log->startWriter();
    // Once the record is durable the thread has named itself
    log->waitDurable(writeTestRecord(*log, 1, "x"));
    EXPECT_TRUE(hasThreadNamed("logwriter"));
    log->stop();
    EXPECT_FALSE(hasThreadNamed("logwriter"));
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogTest, OpenFailsWithoutAReadableControlFile) {
    struct Case {
        const char* name;
        function<void()> damage;
    };
    Case cases[] = {
        {"missing", [&] { ::unlink((databasePath + ".wal").c_str()); }},
        {"short", [&] { writeDiskFile(databasePath + ".wal", string(8, '\0')); }},
        {"first file beyond the end", [&] {
             string words(16, '\0');
             // Byte 8 is the lowest byte of the second word on a little-endian machine: the first
             // file would be 1 while the end is still in file 0.
             words[8] = 1;
             writeDiskFile(databasePath + ".wal", words);
         }},
        {"end beyond its file", [&] {
             string words(16, '\0');
             // The end would be at byte 100 of file 0, which is empty.
             words[0] = 100;
             writeDiskFile(databasePath + ".wal", words);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the log before its control file is damaged. Each case creates
            // the log afresh at the same path, so create must accept the files left by the case
            // before.
            WriteAheadLog created(nullptr, databasePath);
            ASSERT_TRUE(created.create());
        }
        ::unlink((databasePath + ".wal.plog").c_str());
        // The journal is removed before this, so open has only the damaged control file to go by.
        c.damage();
        WriteAheadLog damaged(nullptr, databasePath);
        EXPECT_FALSE(damaged.open());
    }
}
//---------------------------------------------------------------------------
TEST(WriteAheadLogSettingTest, MaxWalSizeText) {
    struct Case {
        const char* text;
        bool accepted;
        uint64_t value;
    };
    // A number without a unit counts in MiB, so 512 is 536870912 bytes; a unit without a number
    // counts as one; 10 bytes are raised to the minimum of 1024. Units are a single letter in
    // either case, which rules out 1kb, and a minus sign or an inner space is rejected.
    Case cases[] = {
        {"10b", true, 1024},
        {"2g", true, 2147483648},
        {"512", true, 536870912},
        {"K", true, 1024},
        {"3K", true, 3072},
        {"5M", true, 5242880},
        {"1024B", true, 1024},
        {"2048b", true, 2048},
        {"12x", false, 0},
        {"", false, 0},
        {"1kb", false, 0},
        {"-1", false, 0},
        {"1 G", false, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker value: a rejected text must leave it untouched.
        uint64_t value = 77;
        EXPECT_EQ(parseMaxWalSize(value, c.text), c.accepted);
        EXPECT_EQ(value, c.accepted ? c.value : 77);
    }
    auto* setting = findSetting("max_wal_size");
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->getHelp(), "maximum size of the write-ahead log");
    // The environment variable can change the startup value, so the defaults are checked only
    // without it.
    if (!getenv("MAX_WAL_SIZE")) {
        EXPECT_EQ(setting->valueText(), "1G");
        EXPECT_EQ(startupMaxWalSize(), 1073741824u);
    }
}
//---------------------------------------------------------------------------
/// A log on disk under the fault-injecting file layer
class WriteAheadLogFailureTest : public WriteAheadLogTest {
    protected:
    FaultInjectingFileSystem calls;
};
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogFailureTest, FailedWriteOrSyncIsNeverReportedDurable) {
    struct Case {
        const char* name;
        Call call;
        uint64_t nth;
        /// What a reopened log holds
        vector<TestRecord> durable;
        /// Is the cycle of the failing record reported durable?
        bool reported = false;
    };
    // The nth call is counted from the moment failCall runs, after A is durable. A cycle syncs the
    // log file first and the control file second, which is why the first and the second Fdatasync
    // stand for different cases.
    Case cases[] = {
        {"failed write of the log file", Call::Pwrite, 1, records(1, {"A"})},
        {"failed sync of the log file", Call::Fdatasync, 1, records(1, {"A"})},
        {"failed update of the control file", Call::Pwritev, 1, records(1, {"A"})},
        // The control file's journal holds the new end before its sync in
        // place, so the record is durable and reported so; the log fails
        // for every later cycle
        {"failed sync of the control file", Call::Fdatasync, 2, records(1, {"A", "B"}), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory caseDirectory;
        databasePath = caseDirectory.file("db");
        // Local to the case, while log is a fixture member: the log has to be reset before the
        // loop body ends, or it would keep a pointer to a destroyed client.
        RecordingLogClient caseClient;
        log = make_unique<WriteAheadLog>(&caseClient, databasePath);
        ASSERT_TRUE(log->create());
        auto durable = writeTestRecord(*log, 1, "A");
        EXPECT_TRUE(log->flushCycle());

        calls.failCall(c.call, c.nth, EIO);
        auto failing = writeTestRecord(*log, 1, "B");
        EXPECT_EQ(log->flushCycle(), c.reported);
        EXPECT_TRUE(log->hasFailed());
        EXPECT_EQ(caseClient.failures.load(), 1u);
        auto flushed = log->getFlushedCycle();
        EXPECT_EQ(flushed >= failing, c.reported);
        // A failure does not take back what was reported earlier: waiting for A still returns.
        log->waitDurable(durable);
        try {
            log->waitDurable(failing);
            EXPECT_TRUE(c.reported) << "reported durable";
        } catch (const RuntimeException& error) {
            EXPECT_FALSE(c.reported);
            EXPECT_EQ(error.sqlState(), "58030");
        }

        // Later writers get the error too, through the ring and through a
        // private block, and no later cycle completes
        auto later = writeTestRecord(*log, 1, "C");
        EXPECT_FALSE(log->flushCycle());
        EXPECT_THROW(log->waitDurable(later), RuntimeException);
        EXPECT_THROW(log->waitFlushed(later), RuntimeException);
        // A record of 9 MiB exceeds the 8 MiB ring, so this one takes the private block.
        EXPECT_THROW(log->waitDurable(writeLargeRecord(*log, 9 << 20)), RuntimeException);
        EXPECT_EQ(log->getFlushedCycle(), flushed);

        // A failed log is not trimmed
        log->startWriter();
        log->stop();
        EXPECT_TRUE(diskFileExists(log->fileName(0)));
        log.reset();

        WriteAheadLog reopened(nullptr, databasePath);
        ASSERT_TRUE(reopened.open());
        // B must not come back unless it was reported. When the control file update fails, its
        // bytes are already in the log file, but the recorded end lies before them, so reopening
        // leaves them out.
        EXPECT_EQ(readLog(reopened), c.durable);
        ASSERT_TRUE(reopened.continueInNewFile());
        reopened.waitDurable(writeTestRecord(reopened, 1, "D"));
        auto expected = c.durable;
        expected.push_back({4, 1, "D"});
        EXPECT_EQ(readLog(reopened), expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogFailureTest, FailureWakesWaitingThreads) {
    ASSERT_TRUE(log->create());
    log->startWriter();
    calls.failCall(Call::Pwrite, 1, EIO);
    constexpr unsigned threadCount = 4;
    atomic<unsigned> failures{0};
    vector<thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            try {
                log->waitDurable(writeTestRecord(*log, t, "commit"));
            } catch (const RuntimeException& error) {
                if (error.sqlState() == "58030") failures.fetch_add(1);
            }
        });
    }
    // A thread that the failure did not wake would block its join for good.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), threadCount);
    EXPECT_THROW(log->waitDurable(writeTestRecord(*log, 9, "later")), RuntimeException);
}
//---------------------------------------------------------------------------
TEST_F(WriteAheadLogFailureTest, TornTailIsCutOnReopen) {
    ASSERT_TRUE(log->create());
    writeTestRecord(*log, 1, "A");
    writeTestRecord(*log, 1, "B");
    log->flushCycle();
    auto end = log->endPosition();

    // A crash in the middle of writing C: 20 of its bytes reach the file
    calls.failCall(Call::Pwrite, 1, EIO, 20);
    writeTestRecord(*log, 1, "C");
    EXPECT_FALSE(log->flushCycle());
    calls.crash(~uint64_t(0));
    // The log is destroyed between crash and restart, and the torn bytes must still be in the file
    // afterwards.
    log.reset();
    calls.restart();
    EXPECT_EQ(diskFileLength(logFileName(databasePath, 0)), static_cast<int64_t>(end + 20));

    WriteAheadLog reopened(nullptr, databasePath);
    ASSERT_TRUE(reopened.open());
    // A and B take 33 bytes each, so the end is 66. The 20 bytes of C, less than its header, had
    // made the file 86 bytes long, and open cuts it back to 66.
    EXPECT_EQ(reopened.endPosition(), end);
    EXPECT_EQ(diskFileLength(logFileName(databasePath, 0)), static_cast<int64_t>(end));
    EXPECT_EQ(readLog(reopened), records(1, {"A", "B"}));
    ASSERT_TRUE(reopened.continueInNewFile());
    reopened.waitDurable(writeTestRecord(reopened, 1, "D"));
    EXPECT_EQ(readLog(reopened), records(1, {"A", "B", "D"}));
}
//---------------------------------------------------------------------------
TEST(WriteAheadLogMemoryTest, InMemoryLog) {
    // The returned handle is kept to the end of the test and, being declared first, is destroyed
    // after the log that uses the directory.
    auto directory = InMemoryFileRegistry::addDirectory("talvowaltest");
    WriteAheadLog log(nullptr, "talvowaltest/db");
    ASSERT_TRUE(log.create());
    log.startWriter();
    log.waitDurable(writeTestRecord(log, 3, "kept in memory"));
    EXPECT_EQ(readLog(log), records(3, {"kept in memory"}));
    EXPECT_NE(InMemoryFileRegistry::lookup("talvowaltest/db.wal.0000000000000000", false), nullptr);
}
//---------------------------------------------------------------------------
TEST(WriteAheadLogMemoryTest, InMemoryLogKeepsOnlyWhatRunningTransactionsLogged) {
    auto directory = InMemoryFileRegistry::addDirectory("talvowaltest");
    RecordingLogClient client;
    // A transaction runs since the log's start
    client.oldestActive = 0;
    WriteAheadLog log(&client, "talvowaltest/db");
    ASSERT_TRUE(log.create());
    writeTestRecord(log, 1, "first");
    // Together with the first record this takes the file past the size at which a file in memory
    // is ended.
    writeLargeRecord(log, LogWriter::inMemoryFileBytes);
    log.flushCycle();
    // The file is full enough to end, but the transaction may still undo
    EXPECT_EQ(log.endPosition(), logPosition(1, 0));
    EXPECT_EQ(log.getFirstFileNumber(), 0u);
    // The pointer is kept so that the file object can be examined after the log has dropped the
    // file.
    InMemoryFile* first = InMemoryFileRegistry::lookup(log.fileName(0), false);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isPresent());
    // Once it ended, the next cycle drops the file and its memory, while
    // the transaction that started in the new file keeps that one
    writeTestRecord(log, 2, "second");
    client.oldestActive = logPosition(1, 0);
    log.flushCycle();
    EXPECT_EQ(log.getFirstFileNumber(), 1u);
    EXPECT_FALSE(first->isPresent());
    // Capacity rather than size is checked, since clearing a buffer alone could keep its memory.
    EXPECT_LT(first->contents.capacity(), 1024u);
    EXPECT_EQ(readLog(log), records(2, {"second"}));
    // Without running transactions a short file stays as it is
    client.oldestActive = ~uint64_t(0);
    // File 1 holds just one small record, so it is kept although no transaction needs it.
    log.flushCycle();
    EXPECT_EQ(log.getFirstFileNumber(), 1u);
    EXPECT_EQ(readLog(log), records(2, {"second"}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
