/*
 * Checks where the log appender puts its bytes across files of 256 MiB, how it reports failed
 * system calls, what disk space it keeps and how a file is cut. The placement tests start an
 * appender at a log position, append data marked with one letter per step, and compare bytes, file
 * lengths and the end position with a table. Small chunks stay in memory until they are written
 * together, so writeCombined must run before the disk is looked at. An object that counts or fails
 * file system calls is put in place only after the appender has started.
 */
#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/osdep/FileView.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogFileAppender.hpp"
#include "rts/transaction/LogPosition.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace logfileappendertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
using Call = FaultInjectingFileSystem::Call;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr uint64_t KiB = 1024, MiB = 1048576, span = logFileSpan;
//---------------------------------------------------------------------------
/// Makes a sparse file of a length on disk
void makeSparseFile(const string& path, uint64_t length) {
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0);
    // Extending a file this way leaves a hole, so files close to 256 MiB take next to no disk
    // space.
    ASSERT_EQ(::ftruncate(descriptor, static_cast<off_t>(length)), 0);
    ::close(descriptor);
}
//---------------------------------------------------------------------------
/// The byte at an offset of a file on disk, or -1
int byteAt(const string& path, uint64_t offset) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // -1 lies outside the range of a byte, so a missing file, or an offset at or past the end,
    // never equals an expected letter.
    if (descriptor < 0) return -1;
    unsigned char byte;
    auto got = ::pread(descriptor, &byte, 1, static_cast<off_t>(offset));
    ::close(descriptor);
    return got == 1 ? byte : -1;
}
//---------------------------------------------------------------------------
/// One chunk or large record and where it must land
struct Step {
    uint64_t length;
    /// Log position of its first byte
    uint64_t at;
};
//---------------------------------------------------------------------------
/// An appender on a fresh directory, started at a position: a new file
/// for offset 0, else an existing (sparse) file of that length
class LogFileAppenderTest : public ::testing::Test {
    protected:
    TemporaryDirectory directory;
    // The placement tests point this at a new directory for each case. startAt and both checks
    // build their file names from it, so it must change before startAt is called.
    string databasePath = directory.file("db");

    unique_ptr<LogFileAppender> startAt(uint64_t position) {
        auto appender = make_unique<LogFileAppender>(databasePath);
        // Position span - 1000 has a nonzero offset, so file 0 is made with span - 1000 bytes and
        // then opened at its end; logPosition(4, 0) has offset 0 and starts file 4 anew.
        if (logFileOffset(position)) {
            makeSparseFile(logFileName(databasePath, logFileNumber(position)), logFileOffset(position));
            EXPECT_TRUE(appender->openAt(position));
        } else {
            EXPECT_TRUE(appender->startFile(logFileNumber(position)));
        }
        return appender;
    }
    /// The steps' bytes are where they belong: every step's bytes are its index + 'a'
    void expectPlaced(const vector<Step>& steps) {
        for (size_t index = 0; index < steps.size(); ++index) {
            SCOPED_TRACE(index);
            auto name = logFileName(databasePath, logFileNumber(steps[index].at));
            EXPECT_EQ(byteAt(name, logFileOffset(steps[index].at)), 'a' + static_cast<int>(index));
            EXPECT_EQ(byteAt(name, logFileOffset(steps[index].at) + steps[index].length - 1), 'a' + static_cast<int>(index));
        }
    }
    /// The lengths of log files; -1 for a missing file
    void expectFileLengths(const vector<pair<uint64_t, int64_t>>& lengths) {
        for (auto& [number, length] : lengths) {
            SCOPED_TRACE(number);
            EXPECT_EQ(diskFileLength(logFileName(databasePath, number)), length);
        }
    }
};
//---------------------------------------------------------------------------
TEST_F(LogFileAppenderTest, ChunkPlacement) {
    struct Case {
        const char* name;
        uint64_t start;
        vector<Step> chunks;
        /// Writes made until the combined bytes are written
        uint64_t writes;
        uint64_t end;
        vector<pair<uint64_t, int64_t>> fileLengths;
    };
    // A chunk is never split between files: with 400 bytes left, one of 600 starts file 1, and
    // file 0 stays at span - 400. The write counts follow from the 1 MiB limit: 600 + 600 KiB
    // would pass it, so the first chunk is written before the second is taken in. A chunk of
    // exactly 1 MiB is still combined, so after the 100 bytes and the 2 MiB chunk it makes the
    // third write.
    Case cases[] = {
        {"a chunk that makes the file exactly 256 MiB ends it", span - 1000, {{1000, span - 1000}, {10, logPosition(1, 0)}}, 2, logPosition(1, 10), {{0, span}, {1, 10}}},
        {"a 5 MiB chunk with 2 MiB left goes to the next file", logPosition(3, span - 2 * MiB), {{5 * MiB, logPosition(4, 0)}}, 1, logPosition(4, 5 * MiB), {{3, span - 2 * MiB}, {4, 5 * MiB}}},
        {"small chunks are combined into one write", 0, {{100, 0}, {200, 100}}, 1, 300, {{0, 300}}},
        {"combined chunks are written before they would pass 1 MiB", 0, {{600 * KiB, 0}, {600 * KiB, 600 * KiB}}, 2, 1200 * KiB, {{0, 1200 * KiB}}},
        {"a chunk above 1 MiB is written directly after the combined ones", 0, {{100, 0}, {2 * MiB, 100}, {1 * MiB, 100 + 2 * MiB}}, 3, 3 * MiB + 100, {{0, 3 * MiB + 100}}},
        {"combined chunks that end the file exactly", span - 300, {{100, span - 300}, {200, span - 200}}, 1, logPosition(1, 0), {{0, span}, {1, 0}}},
        {"a chunk that does not fit leaves the combined ones in the old file", span - 1000, {{600, span - 1000}, {600, logPosition(1, 0)}}, 2, logPosition(1, 600), {{0, span - 400}, {1, 600}}},
    };
    string bytes(5 * MiB, '\0');
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory caseDirectory;
        databasePath = caseDirectory.file("db");
        auto appender = startAt(c.start);
        FaultInjectingFileSystem calls;
        for (size_t index = 0; index < c.chunks.size(); ++index) {
            // The buffer is filled anew for each chunk while earlier ones may still wait to be
            // written, so appendChunk has to keep its own copy of what it combines.
            bytes.assign(c.chunks[index].length, static_cast<char>('a' + index));
            appender->appendChunk(bytes.data(), c.chunks[index].length);
        }
        appender->writeCombined();
        EXPECT_EQ(calls.count(Call::Pwrite), c.writes);
        EXPECT_EQ(appender->position(), c.end);
        expectPlaced(c.chunks);
        expectFileLengths(c.fileLengths);
    }
}
//---------------------------------------------------------------------------
TEST_F(LogFileAppenderTest, LargeRecordPlacement) {
    struct Case {
        const char* name;
        uint64_t start;
        /// A small chunk combined before the record (0: none)
        uint64_t chunk;
        uint64_t length;
        uint64_t at;
        uint64_t end;
        vector<pair<uint64_t, int64_t>> fileLengths;
    };
    // A record also stays in one file, which may grow past 256 MiB. 300 MiB from offset 0 of file
    // 4 reach into the positions of file 5, so the log goes on in file 6. A record moved to a file
    // of its own ends that file too: file 5 stays at 20 MiB and the next position is in file 6.
    Case cases[] = {
        {"a 300 MiB record at offset 0 of file 4 makes it 300 MiB; file 5 is skipped", logPosition(4, 0), 0, 300 * MiB, logPosition(4, 0), logPosition(6, 0), {{4, 300 * MiB}, {5, -1}, {6, 0}}},
        {"a 20 MiB record with 10 MiB left gets file 5 of its own", logPosition(4, span - 10 * MiB), 0, 20 * MiB, logPosition(5, 0), logPosition(6, 0), {{4, span - 10 * MiB}, {5, 20 * MiB}, {6, 0}}},
        {"a record that exactly fills the rest ends the file", logPosition(2, span - 9 * MiB), 0, 9 * MiB, logPosition(2, span - 9 * MiB), logPosition(3, 0), {{2, span}, {3, 0}}},
        {"a record that fits is appended", logPosition(2, 100), 0, 9 * MiB, logPosition(2, 100), logPosition(2, 100 + 9 * MiB), {{2, 100 + 9 * MiB}, {3, -1}}},
        {"combined chunks go first", 0, 100, 9 * MiB, 100, 100 + 9 * MiB, {{0, 100 + 9 * MiB}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory caseDirectory;
        databasePath = caseDirectory.file("db");
        auto appender = startAt(c.start);
        vector<Step> steps;
        char index = 'a';
        if (c.chunk) {
            // The increment leaves the next letter for the record: 'b' after a chunk, 'a' without
            // one. This matches expectPlaced, which derives the letter from the index of the step.
            string bytes(c.chunk, index++);
            steps.push_back({c.chunk, c.start});
            appender->appendChunk(bytes.data(), c.chunk);
        }
        // Untouched anonymous memory reads as zeros without taking memory
        auto* record = static_cast<char*>(mapAnonymousMemory(c.length));
        ASSERT_NE(record, nullptr);
        // Setting the two end bytes is enough, because expectPlaced reads only the first and last
        // byte of a step.
        record[0] = record[c.length - 1] = index;
        steps.push_back({c.length, c.at});
        // No writeCombined follows, so the call itself must write the waiting chunk ahead of the
        // record. The record is unmapped right after it, so nothing may still refer to that
        // memory.
        appender->appendLarge(record, c.length);
        munmap(record, c.length);
        EXPECT_EQ(appender->position(), c.end);
        expectPlaced(steps);
        expectFileLengths(c.fileLengths);
    }
}
//---------------------------------------------------------------------------
TEST_F(LogFileAppenderTest, FailuresRaise) {
    struct Case {
        const char* name;
        Call call;
        const char* message;
    };
    Case cases[] = {
        {"write", Call::Pwrite, "unable to write log file "},
        {"sync", Call::Fdatasync, "unable to sync log file "},
        {"next file", Call::Openat, "unable to create log file "},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first 100 bytes fill file 0 and the next 200 need file 1, so the run comes past a
        // write, a sync and the creation of a file. The cases share one directory; makeSparseFile
        // sets the length of file 0 back to span - 100 each time.
        auto appender = startAt(span - 100);
        FaultInjectingFileSystem calls;
        calls.failCall(c.call, 1, EIO);
        string bytes(200, 'x');
        try {
            appender->appendChunk(bytes.data(), 100);
            appender->appendChunk(bytes.data(), 200);
            appender->writeCombined();
            // The error may come from any of the three calls above, so they share one try block;
            // getting here means that it was swallowed.
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "58030");
            EXPECT_EQ(string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}
//---------------------------------------------------------------------------
/// The bytes of disk space a file occupies
uint64_t allocatedBytes(const string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status)) return 0;
    // st_blocks counts units of 512 bytes whatever the block size of the file system is. Reserved
    // space is included, so the result can be far above the file length.
    return static_cast<uint64_t>(status.st_blocks) * 512;
}
//---------------------------------------------------------------------------
TEST_F(LogFileAppenderTest, LeftFileGivesBackItsReservation) {
    // A file that the log leaves before its end (a checkpoint cycle starts
    // the next one) keeps only its bytes: the rest of its 256 MiB
    // reservation would otherwise stay taken until the file is trimmed,
    // once per cycle while an old transaction holds the log
    auto appender = startAt(0);
    string bytes(4 * KiB, 'a');
    appender->appendChunk(bytes.data(), bytes.size());
    appender->writeCombined();
    appender->sync();
    // Only 4 KiB were written, so a file that occupies less than half the span has no reservation
    // that could be given back.
    if (allocatedBytes(logFileName(databasePath, 0)) < span / 2) GTEST_SKIP() << "the file system reserves no space";
    appender->startNextFile();
    EXPECT_LT(allocatedBytes(logFileName(databasePath, 0)), 1 * MiB);
    expectFileLengths({{0, 4 * KiB}});
    expectPlaced({{4 * KiB, 0}});
    // The file the log moved to keeps its reservation
    EXPECT_GE(allocatedBytes(logFileName(databasePath, 1)), span / 2);
    // The position moves to the start of file 1 although file 0 holds only 4 KiB; the positions
    // between them stay unused.
    EXPECT_EQ(appender->position(), logPosition(1, 0));
}
//---------------------------------------------------------------------------
TEST_F(LogFileAppenderTest, CutFile) {
    struct Case {
        const char* name;
        /// The file's length before; -1: missing
        int64_t before;
        uint64_t cut;
        bool result;
        // Where the cut fails, this equals the length before: the file is neither extended nor
        // created.
        int64_t after;
    };
    Case cases[] = {
        {"a torn tail is cut", 100, 60, true, 60},
        {"a file ending at the cut stays", 100, 100, true, 100},
        {"a missing file at length 0 is created empty", -1, 0, true, 0},
        {"a missing file with a log in it fails", -1, 10, false, -1},
        {"a file shorter than the log fails", 50, 60, false, 50},
    };
    auto inMemory = InMemoryFileRegistry::addDirectory("talvocutfiletest");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same path, so the file of the previous case is removed first;
        // otherwise the cases with a missing file would find one.
        auto path = directory.file("cut");
        ::unlink(path.c_str());
        if (c.before >= 0) writeDiskFile(path, string(c.before, 'x'));
        EXPECT_EQ(LogFileAppender::cutFile(path, c.cut), c.result);
        EXPECT_EQ(diskFileLength(path), c.after);

        // The same on an in-memory file
        string memoryPath = "talvocutfiletest/cut";
        auto* file = InMemoryFileRegistry::lookup(memoryPath, true);
        file->contents.assign(c.before >= 0 ? c.before : 0, 'x');
        // A missing file is an entry in state Removed, not an absent entry. Contents and state are
        // both set in each round, because the cases share the entry.
        file->state = c.before >= 0 ? InMemoryFile::State::Present : InMemoryFile::State::Removed;
        EXPECT_EQ(LogFileAppender::cutFile(memoryPath, c.cut), c.result);
        // After a failure the size says little: a removed entry has size 0 where the table has -1.
        if (c.result) {
            EXPECT_EQ(file->contents.size(), c.cut);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
