/*
 * Checks that PageLoggedFile keeps batches of writes whole across failed calls, torn writes and
 * crashes. A batch goes to a page log next to the data file first and then to its place, so an
 * open after a crash can replay it from the log. The tests inject a fault, let the simulated crash
 * drop unsynced bytes, restart the file system and reopen the file. They compare its contents with
 * an image computed by applyWrites, and the log with bytes built by buildPageLog. The last test
 * runs the same interface on files held in memory.
 */
#include "FaultInjectingFileSystem.hpp"
#include "FileTestSupport.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/osdep/PageLoggedFile.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/Setting.hpp"
#include "infra/util/XorShiftRandom.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pageloggedfiletest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using namespace std;
using Call = FaultInjectingFileSystem::Call;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Writes at offsets
using Writes = vector<pair<uint64_t, string>>;
//---------------------------------------------------------------------------
constexpr uint64_t pageSize = 512;
// Eight pages, 4096 bytes in all. The tests place their writes by page number or by offsets inside
// a page.
constexpr uint64_t fileSize = 8 * pageSize;
//---------------------------------------------------------------------------
/// A page of one repeated character
string page(char c) {
    return string(pageSize, c);
}
//---------------------------------------------------------------------------
/// The requests of writes; they point into writes
vector<FileWrite> requestsOf(const Writes& writes) {
    vector<FileWrite> result;
    // The pointers stay good only while writes is alive and unchanged, so callers keep it in a
    // variable or use the result within one expression.
    for (auto& [offset, bytes] : writes) result.push_back({bytes.data(), offset, bytes.size()});
    return result;
}
//---------------------------------------------------------------------------
/// Applies writes to a file image
string applyWrites(string image, const Writes& writes) {
    for (auto& [offset, bytes] : writes) {
        // A write beyond the end grows the image, with zeros in any gap: 6 bytes at offset 20 turn
        // 16 bytes into 26, of which 16 to 19 are zero. Later writes win where two overlap.
        if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size());
        image.replace(offset, bytes.size(), bytes);
    }
    return image;
}
//---------------------------------------------------------------------------
void appendU32(string& out, uint32_t value) {
    // Takes the bytes as they lie in memory, so the numbers in the log have the machine's byte
    // order.
    out.append(reinterpret_cast<const char*>(&value), 4);
}
void appendU64(string& out, uint64_t value) {
    out.append(reinterpret_cast<const char*>(&value), 8);
}
//---------------------------------------------------------------------------
/// A page log holding one batch, built from the file format; count and
/// entry bytes may be given instead of the true ones (the checksum covers
/// what is written)
string buildPageLog(uint64_t sequence, const Writes& entries, int64_t count = -1, int64_t entryBytes = -1) {
    uint64_t trueEntryBytes = 0;
    // An entry has a head of 16 bytes, its offset and its length, followed by the data.
    for (auto& entry : entries) trueEntryBytes += 16 + entry.second.size();
    // A negative argument stands for the true value, which lets a caller ask for a count of 0 as
    // well.
    uint64_t n = count < 0 ? entries.size() : static_cast<uint64_t>(count);
    uint64_t bytes = entryBytes < 0 ? trueEntryBytes : static_cast<uint64_t>(entryBytes);
    // The zero byte is appended by itself, since a string built from a literal would end at it.
    // With the count, the entry bytes, the sequence and the checksum the header reaches 4 + 4 + 8
    // + 8 + 8 = 32 bytes.
    string header = "PL";
    header += '\0';
    header += '\1';
    appendU32(header, static_cast<uint32_t>(n));
    appendU64(header, bytes);
    appendU64(header, sequence);
    // The checksum runs over three 64-bit values, although the count takes just 4 bytes in the
    // header. Hashing the header bytes themselves would give a different result.
    uint64_t fields[3] = {n, bytes, sequence};
    appendU64(header, hashBytes(fields, sizeof(fields), 0));
    string log = header;
    for (auto& [offset, data] : entries) {
        appendU64(log, offset);
        appendU64(log, data.size());
        log += data;
    }
    // The trailer repeats the header byte for byte, which tells a complete log from one whose
    // write stopped early.
    log += header;
    // Zeros fill the log up to a multiple of 2048. A batch with the 5 bytes "hello" needs 32 + 16
    // + 5 + 32 = 85 bytes and so occupies 2048.
    log.resize((log.size() + 2047) / 2048 * 2048, '\0');
    return log;
}
//---------------------------------------------------------------------------
/// A data file in a fresh directory, under the fault-injecting layer
class PageLoggedFileTest : public ::testing::Test {
    protected:
    TemporaryDirectory directory;
    // Built from the directory, and the log's path from this one, so the three members have to
    // keep their order.
    string path = directory.file("db");
    string logPath = path + ".plog";
    FaultInjectingFileSystem fileSystem;

    /// The whole file read through file
    static string readAll(PageLoggedFile& file) {
        string result(fileSize, '\0');
        // The text returned on failure is shorter than any full image, so a comparison with one
        // fails and shows the reason.
        if (!file.read(result.data(), 0, fileSize)) return "<unreadable>";
        return result;
    }
    /// Writes a batch, expecting success
    static void writeBatch(PageLoggedFile& file, const Writes& writes) {
        auto requests = requestsOf(writes);
        // A failed assertion here leaves only this helper; the test that called it goes on with
        // its next line.
        ASSERT_TRUE(file.writeBatch(requests.data(), requests.size()));
    }
    /// A crash keeping keptBytes of each file's unsynced writes; file is
    /// closed (which fails after a crash) and opened again
    void crashAndReopen(PageLoggedFile& file, uint64_t keptBytes) {
        fileSystem.crash(keptBytes);
        // Closing a file after the crash has to report failure, because its pending work can no
        // longer reach the disk.
        EXPECT_FALSE(file.close());
        // The file system must run again before the open, which reads the log and may replay it.
        fileSystem.restart();
        EXPECT_TRUE(file.open(path));
    }
};
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, CreateWriteReadClose) {
    PageLoggedFile file(false);
    ASSERT_TRUE(file.create(path, fileSize));
    EXPECT_EQ(diskFileLength(path), static_cast<int64_t>(fileSize));
    // The page log is created together with the data file and stays empty until a batch arrives.
    EXPECT_EQ(diskFileLength(logPath), 0);
    // The third write starts 7 bytes into a page and covers 3 bytes, so batches need not consist
    // of whole pages.
    Writes writes = {{0, page('a')}, {3 * pageSize, page('b')}, {pageSize + 7, "xyz"}};
    writeBatch(file, writes);
    auto expected = applyWrites(string(fileSize, '\0'), writes);
    EXPECT_EQ(readAll(file), expected);
    char buffer[8];
    // Reading nothing at the very end of the file is allowed.
    EXPECT_TRUE(file.read(buffer, fileSize, 0));
    // Bytes 4092 to 4099 would pass the end at 4096. Such a read fails as a whole instead of
    // returning the 4 bytes that exist.
    EXPECT_FALSE(file.read(buffer, fileSize - 4, 8));

    // A clean close leaves no page log
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(diskFileExists(logPath));
    EXPECT_FALSE(file.read(buffer, 0, 1));
    // The temporary vector lives until the call returns, so its data pointer is good for that
    // long.
    EXPECT_FALSE(file.writeBatch(requestsOf(writes).data(), 1));

    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(diskFileLength(logPath), 0);
    EXPECT_EQ(readAll(file), expected);
    EXPECT_TRUE(file.close());
    // Read from disk after the close, past the file object, so the data must have reached the file
    // itself.
    EXPECT_EQ(readDiskFile(path), expected);

    // Creating again replaces the old file
    ASSERT_TRUE(file.create(path, 0));
    // A size of 0 shows that the old 4096 bytes are gone, not merely hidden behind a new length.
    EXPECT_EQ(diskFileLength(path), 0);
}
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, EmptyBatchWritesNothing) {
    PageLoggedFile file(false);
    ASSERT_TRUE(file.create(path, fileSize));
    // Both requests have length 0, so the batch is empty even though it has two entries.
    Writes writes = {{0, ""}, {pageSize, ""}};
    auto requests = requestsOf(writes);
    EXPECT_TRUE(file.writeBatch(requests.data(), requests.size()));
    EXPECT_TRUE(file.writeBatch(nullptr, 0));
    // Neither the log nor the data file is touched and nothing is synced. The counts start at zero
    // because the creation used none of these calls.
    for (auto call : {Call::Pwritev, Call::Pwrite, Call::Fdatasync}) EXPECT_EQ(fileSystem.count(call), 0u);
    EXPECT_EQ(diskFileLength(logPath), 0);
}
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, LogFormat) {
    PageLoggedFile file(false);
    ASSERT_TRUE(file.create(path, fileSize));
    Writes first = {{0, page('a')}, {pageSize, ""}, {2 * pageSize, page('b')}};
    writeBatch(file, first);
    // The log keeps the last batch; skipped requests are not logged
    Writes logged = {{0, page('a')}, {2 * pageSize, page('b')}};
    // The first batch after the creation has sequence 1, and its count is 2 since the empty
    // request in the middle left no entry.
    EXPECT_EQ(readDiskFile(logPath), buildPageLog(1, logged));
    // The length is given explicitly because the text contains a zero byte.
    EXPECT_EQ(readDiskFile(logPath).substr(0, 4), string("PL\0\1", 4));

    // A shorter second batch overwrites the start; the rest stays behind it
    Writes second = {{100, "hello"}};
    writeBatch(file, second);
    auto log = readDiskFile(logPath);
    auto expected = buildPageLog(2, second);
    ASSERT_EQ(expected.size(), 2048u);
    EXPECT_EQ(log.substr(0, expected.size()), expected);
    // Both logs take 2048 bytes: the first needs 32 + 2 * 528 + 32 = 1120 bytes before the
    // padding, the second 85. The second batch thus leaves the length of the log as it was.
    EXPECT_EQ(log.size(), buildPageLog(1, logged).size());
}
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, CrashAfterLogWriteReplays) {
    struct Case {
        const char* label;
        // The call that fails and which of its uses, then how many bytes it still writes, and how
        // many unsynced bytes the crash leaves on disk.
        Call call;
        uint64_t nth;
        uint64_t tornBytes;
        uint64_t keptBytes;
        const char* printed;
    };
    Case cases[] = {
        {"first page write fails", Call::Pwrite, 1, 0, 0, "pwrite: Input/output error"},
        {"second page write torn", Call::Pwrite, 2, 200, 0, "pwrite: Input/output error"},
        {"second page write torn, first page kept", Call::Pwrite, 2, 200, pageSize, "pwrite: Input/output error"},
        {"data sync fails, pages lost", Call::Fdatasync, 1, 0, 0, "fdatasync: Input/output error"},
        {"data sync fails, a torn page survives", Call::Fdatasync, 1, 0, pageSize + 100, "fdatasync: Input/output error"},
        {"data sync fails, pages survive", Call::Fdatasync, 1, 0, ~0ull, "fdatasync: Input/output error"},
    };
    Writes first = {{0, page('a')}, {pageSize, page('b')}, {2 * pageSize, page('c')}};
    // The third write changes 7 bytes inside page 2, which the first batch filled, so the replay
    // must leave the rest of that page alone.
    Writes second = {{pageSize, page('x')}, {6 * pageSize, page('y')}, {2 * pageSize + 10, "partial"}};
    auto afterFirst = applyWrites(string(fileSize, '\0'), first);
    auto afterSecond = applyWrites(afterFirst, second);
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        PageLoggedFile file(false);
        ASSERT_TRUE(file.create(path, fileSize));
        // This batch is complete and synced before the fault is set, which makes afterFirst the
        // state to fall back on.
        writeBatch(file, first);
        // The count of calls starts here, so the page writes and the sync of the first batch do
        // not use it up.
        fileSystem.failCall(c.call, c.nth, EIO, c.tornBytes);
        testing::internal::CaptureStderr();
        auto requests = requestsOf(second);
        EXPECT_FALSE(file.writeBatch(requests.data(), requests.size()));
        // After a failed page write or sync every batch fails until the file is opened again
        EXPECT_FALSE(file.writeBatch(requests.data(), requests.size()));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.printed), string::npos);

        // Whatever is kept, the page log has to survive: no batch counts as lost once its log
        // write is through. Keeping 512 bytes leaves a complete first page, 612 a torn second one,
        // and ~0 everything.
        fileSystem.crash(c.keptBytes);
        if (!c.keptBytes) {
            // Only with nothing kept is the state on disk known in advance. In the other cases the
            // file holds a mixture that the replay has to repair.
            EXPECT_EQ(readDiskFile(path), afterFirst) << "the crash lost the unsynced pages";
        }
        EXPECT_FALSE(file.close());
        // The failed close must leave the log in place, since it is now the one complete copy of
        // the second batch.
        EXPECT_GT(diskFileLength(logPath), 0);
        fileSystem.restart();
        ASSERT_TRUE(file.open(path));
        // The second batch is there in full although writeBatch reported failure: its log was
        // complete, so the open repeats all of its writes.
        EXPECT_EQ(readAll(file), afterSecond);
        // The open empties the log after the replay, so the batch is not applied once more to
        // later data.
        EXPECT_EQ(diskFileLength(logPath), 0);
        EXPECT_TRUE(file.close());
    }
}
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, TornLogWriteHoldsNoBatch) {
    // The first batch leaves a longer log behind, so a torn second batch
    // lies over old bytes
    Writes first = {{0, page('a')}, {pageSize, page('b')}, {2 * pageSize, page('c')}, {3 * pageSize, page('d')}};
    Writes second = {{pageSize, page('x')}, {7 * pageSize, page('y')}};
    // Two entries of 16 + 512 bytes make 1056. With header and trailer the batch ends at 32 + 1056
    // + 32 = 1120.
    uint64_t entryBytes = 2 * (16 + pageSize);
    auto afterFirst = applyWrites(string(fileSize, '\0'), first);
    struct Case {
        const char* label;
        // How much of the log write reaches the disk before it fails, counted from the start of
        // the log.
        uint64_t tornBytes;
        bool replayed;
    };
    Case cases[] = {
        {"nothing written", 0, false},
        {"part of the header", 5, false},
        {"the header", 32, false},
        {"part of the first entry", 100, false},
        {"all entries, no trailer", 32 + entryBytes, false},
        {"the trailer but its last byte", 32 + entryBytes + 31, false},
        {"the whole batch, but the call failed", 32 + entryBytes + 32, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        PageLoggedFile file(false);
        ASSERT_TRUE(file.create(path, fileSize));
        // Its log needs 2176 bytes and is padded to 4096, twice the length of the second one. What
        // the torn write does not reach is therefore left over from a valid log.
        writeBatch(file, first);
        fileSystem.failCall(Call::Pwritev, 1, EIO, c.tornBytes);
        testing::internal::CaptureStderr();
        auto requests = requestsOf(second);
        EXPECT_FALSE(file.writeBatch(requests.data(), requests.size()));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("pwritev: Input/output error"), string::npos);
        crashAndReopen(file, 0);
        // A failed write does not decide the outcome, the log does. Once the last byte of the
        // trailer is there, the batch is replayed in full; one byte less and the file keeps the
        // first batch.
        EXPECT_EQ(readAll(file), c.replayed ? applyWrites(afterFirst, second) : afterFirst);
        EXPECT_EQ(diskFileLength(logPath), 0);
        EXPECT_TRUE(file.close());
    }
}
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, DamagedLogHoldsNoBatch) {
    Writes entry = {{pageSize, page('x')}};
    Writes two = {{pageSize, page('x')}, {4 * pageSize, "tail"}};
    auto valid = buildPageLog(7, entry);
    // The trailer of the one-entry log starts at 32 + 16 + 512 = 560.
    uint64_t end = 32 + 16 + pageSize;
    auto flipped = [](string log, uint64_t at) {
        // Changes one bit, so the byte is certain to differ. The log was passed by value and the
        // original stays intact.
        log[at] = static_cast<char>(log[at] ^ 0x40);
        return log;
    };
    // Changing header and trailer alike keeps them equal, so the comparison of the two cannot be
    // what rejects the log and the checksum has to.
    auto flippedInBoth = [&](const string& log, uint64_t at) { return flipped(flipped(log, at), end + at); };
    auto withEntryLength = [&](uint64_t length) {
        auto log = valid;
        // The first entry starts at 32 with its 8-byte offset, so its length lies at 40. Header
        // and trailer do not cover it, and the log stays valid apart from this field.
        memcpy(log.data() + 40, &length, 8);
        return log;
    };
    // The first entry's length wraps the walk back into its own head, where a
    // forged second head leads exactly to the trailer
    auto forgedWalk = [&] {
        uint64_t entryBytes = 70000;
        Writes forged = {{0, string(entryBytes - 16, 'g')}};
        // The forged second head starts 8 bytes into the entries. With its own 16 bytes, 8 + 16 +
        // 69976 ends exactly at 70000, where the trailer begins.
        uint64_t secondLength = entryBytes - 24;
        // The first 8 data bytes lie 16 bytes into the entries, which is where a head starting at
        // 8 has its length.
        memcpy(forged[0].second.data(), &secondLength, 8);
        auto log = buildPageLog(7, forged);
        // This is 2^64 - 8. After the first head the walk stands at 16, and adding the length
        // wraps it back to 8.
        uint64_t firstLength = ~0ull - 7;
        memcpy(log.data() + 40, &firstLength, 8);
        // Raises the count to 2 so that it agrees with the forged walk, written with the low byte
        // first.
        log.replace(4, 4, string("\2\0\0\0", 4));
        uint64_t fields[3] = {2, entryBytes, 7};
        uint64_t checksum = hashBytes(fields, sizeof(fields), 0);
        // The count is part of the checksum, so it has to be computed again. It sits at 24, behind
        // the magic, the count, the entry bytes and the sequence.
        memcpy(log.data() + 24, &checksum, 8);
        // The trailer is copied from the changed header, which leaves the wrapped length as the
        // one thing wrong with this log.
        log.replace(32 + entryBytes, 32, log.substr(0, 32));
        return log;
    };
    struct Case {
        string label;
        string log;
        /// The batch replayed; empty when the log holds none
        Writes replayed;
    };
    // Logs made by buildPageLog with a false count or false entry bytes carry a matching checksum,
    // so they get past it and must be turned down by the walk over the entries or by the checks on
    // the fields. Those changed afterwards test the checksum and the comparison with the trailer.
    vector<Case> cases = {
        {"valid", valid, entry},
        {"valid, old bytes behind it", valid + string(5000, 'q'), entry},
        {"valid, two entries", buildPageLog(3, two), two},
        {"empty", "", {}},
        {"shorter than a header", valid.substr(0, 31), {}},
        {"wrong magic", flipped(valid, 1), {}},
        {"zero sequence", buildPageLog(0, entry), {}},
        {"zero count", buildPageLog(7, entry, 0), {}},
        {"zero entry bytes", buildPageLog(7, entry, -1, 0), {}},
        {"checksum mismatch", flippedInBoth(valid, 24), {}},
        {"count field changed", flippedInBoth(valid, 4), {}},
        {"header differs from its trailer", flipped(valid, 17), {}},
        {"missing trailer", valid.substr(0, end), {}},
        {"trailer cut short", valid.substr(0, end + 31), {}},
        {"count beyond the entries", buildPageLog(7, entry, 2), {}},
        {"count short of the entries", buildPageLog(7, two, 1), {}},
        {"entry bytes short of the entries", buildPageLog(7, entry, -1, 16 + 100), {}},
        {"entry longer than the batch", withEntryLength(pageSize + 1), {}},
        {"entry length wraps around", withEntryLength(~0ull - 8), {}},
        {"entry length wraps around to a forged head", forgedWalk(), {}},
    };
    // Runs through all 32 bytes of the trailer, at 560 to 591, so a comparison that leaves out one
    // field is found.
    for (unsigned at = 0; at < 32; ++at) cases.push_back({"trailer byte " + to_string(at) + " differs", flipped(valid, end + at), {}});

    string initial = applyWrites(string(fileSize, '\0'), {{0, page('a')}, {pageSize, page('b')}});
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        {
            // This object is gone before the log below is written, so its end cannot empty or
            // remove the prepared log.
            PageLoggedFile file(false);
            ASSERT_TRUE(file.create(path, fileSize));
            writeBatch(file, {{0, initial}});
        }
        writeDiskFile(logPath, c.log);
        PageLoggedFile file(false);
        ASSERT_TRUE(file.open(path));
        // With an empty replayed list the expected contents are the initial ones: a rejected log
        // must not change a single byte.
        EXPECT_EQ(readAll(file), applyWrites(initial, c.replayed));
        // A log without a valid batch is no error. The open succeeds and empties it just like one
        // it has replayed.
        EXPECT_EQ(diskFileLength(logPath), 0);
    }
}
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, UnreadableLogIsKept) {
    Writes batch = {{0, page('x')}};
    {
        PageLoggedFile file(false);
        ASSERT_TRUE(file.create(path, fileSize));
    }
    writeDiskFile(logPath, buildPageLog(1, batch));
    PageLoggedFile file(false);
    // Fails the first read during the open, when the log already holds a complete batch.
    fileSystem.failCall(Call::Pread, 1, EIO);
    testing::internal::CaptureStderr();
    // A log that cannot be read may contain a batch the data file lacks, so the open fails instead
    // of treating it as empty.
    EXPECT_FALSE(file.open(path));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("pread: Input/output error"), string::npos);
    // Emptying the log here would destroy the batch that the second open below still finds.
    EXPECT_EQ(readDiskFile(logPath), buildPageLog(1, batch));
    EXPECT_FALSE(file.isOpen());

    // Once the log reads again, its batch is replayed
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(readAll(file), applyWrites(string(fileSize, '\0'), batch));
}
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, LargeBatchLogsInTwoGatheredWrites) {
    PageLoggedFile file(false);
    // Each of the 600 entries has a head and data, 1200 pieces together. Linux takes at most 1024
    // in one pwritev, so the log needs a second call.
    constexpr unsigned requestCount = 600;
    ASSERT_TRUE(file.create(path, requestCount * 8));
    Writes writes;
    // The numbers 1000 to 1599 have four digits each, so every write has 8 bytes and the writes
    // follow each other without a gap.
    for (unsigned index = 0; index < requestCount; ++index) writes.push_back({index * 8ull, "page" + to_string(1000 + index)});
    auto requests = requestsOf(writes);
    // The log is written in full but the pages are not made durable, so the data after the crash
    // has to come from the log.
    fileSystem.failCall(Call::Fdatasync, 1, EIO);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.writeBatch(requests.data(), requests.size()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fileSystem.count(Call::Pwritev), 2u);
    EXPECT_EQ(readDiskFile(logPath), buildPageLog(1, writes));

    crashAndReopen(file, 0);
    // This file has 4800 bytes instead of the usual 4096, so readAll does not fit here.
    string replayed(requestCount * 8, '\0');
    ASSERT_TRUE(file.read(replayed.data(), 0, replayed.size()));
    EXPECT_EQ(replayed, applyWrites(string(requestCount * 8, '\0'), writes));
}
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, FailuresAreReported) {
    struct Case {
        const char* label;
        // Whether a data file exists beforehand, which the cases that open a file need and those
        // that create one must not have.
        bool existing;
        Call call;
        uint64_t nth;
        function<bool(PageLoggedFile&, const string&)> operation;
        const char* printed;
        // A create that fails before or at opening the data file leaves none behind. From the
        // reservation on the file exists and stays.
        bool dataFileStays;
    };
    auto create = [](PageLoggedFile& file, const string& path) { return file.create(path, fileSize); };
    auto open = [](PageLoggedFile& file, const string& path) { return file.open(path); };
    auto write = [](PageLoggedFile& file, const string& path) {
        string bytes = page('w');
        // The request points into bytes, which lives until the lambda returns and so past the
        // batch.
        FileWrite request{bytes.data(), 0, bytes.size()};
        // The batch runs only if the open succeeded. The faults of these cases concern calls made
        // by the batch, so the open gets through.
        return file.open(path) && file.writeBatch(&request, 1);
    };
    Case cases[] = {
        {"create: directory", false, Call::Open, 1, create, "open: Input/output error", false},
        {"create: data file", false, Call::Openat, 1, create, "openat: Input/output error", false},
        {"create: reservation", false, Call::PosixFallocate, 1, create, "posix_fallocate: Input/output error", true},
        {"create: page log", false, Call::Openat, 2, create, "openat: Input/output error", true},
        {"create: directory sync", false, Call::Fsync, 1, create, "fsync: Input/output error", true},
        {"open: directory", true, Call::Open, 1, open, "open: Input/output error", true},
        {"open: data file", true, Call::Openat, 1, open, "openat: Input/output error", true},
        {"open: new page log", true, Call::Openat, 3, open, "openat: Input/output error", true},
        {"open: directory sync", true, Call::Fsync, 1, open, "fsync: Input/output error", true},
        {"batch: log write", true, Call::Pwritev, 1, write, "pwritev: Input/output error", true},
        {"batch: page write", true, Call::Pwrite, 1, write, "pwrite: Input/output error", true},
        {"batch: data sync", true, Call::Fdatasync, 1, write, "fdatasync: Input/output error", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes what the previous case left, or the check for the data file at the end would see
        // the old one.
        unlink(path.c_str());
        if (c.existing) {
            PageLoggedFile file(false);
            ASSERT_TRUE(file.create(path, fileSize));
            // A clean close removes the page log. The open under test then has to create one, as
            // its third openat, while a create does so with its second.
            ASSERT_TRUE(file.close());
        }
        PageLoggedFile file(false);
        // Set after the preparation, so that the file made above does not use up the fault.
        fileSystem.failCall(c.call, c.nth, EIO);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.operation(file, path));
        auto printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find(c.printed), string::npos) << printed;
        EXPECT_EQ(diskFileExists(path), c.dataFileStays);
        fileSystem.restart();
    }
}
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, DirectIO) {
    auto* setting = findSetting("usedirectio");
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(describeSetting(*setting), "Use direct IO? (on/off)");
    // The setting has to be on for O_DIRECT to be tried at all in the first two cases. The third
    // shows that a file can still go without it.
    ASSERT_TRUE(setting->set("on"));

    struct Case {
        const char* label;
        bool wants;
        bool rejected;
        // One value for every open of the data file, in order: true where O_DIRECT is expected.
        // When it is rejected, a second open without the flag has to follow.
        vector<bool> direct;
    };
    Case cases[] = {
        {"file system with direct I/O", true, false, {true}},
        {"file system without direct I/O", true, true, {true, false}},
        {"file without direct I/O", false, false, {false}},
    };
    // Direct I/O needs aligned buffers
    unique_ptr<char, decltype(&free)> buffer(static_cast<char*>(aligned_alloc(4096, 2 * 4096)), &free);
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // EINVAL is what open reports on a file system that does not support O_DIRECT.
        if (c.rejected) fileSystem.rejectOpenFlag(O_DIRECT, EINVAL);
        PageLoggedFile file(c.wants);
        // The record of open flags also contains the earlier cases, so only what is added after
        // this point is compared.
        auto before = fileSystem.openFlagsOf("db").size();
        ASSERT_TRUE(file.create(path, 2 * 4096));
        auto flags = fileSystem.openFlagsOf("db");
        ASSERT_EQ(flags.size() - before, c.direct.size());
        for (size_t index = 0; index < c.direct.size(); ++index) EXPECT_EQ((flags[before + index] & O_DIRECT) != 0, c.direct[index]);

        memset(buffer.get(), 'd', 4096);
        // Address, offset and length are all multiples of 4096, as direct I/O commonly requires.
        FileWrite request{buffer.get(), 4096, 4096};
        // Leaves the batch in the page log alone, so that the open below has to replay it, for the
        // first case through direct I/O.
        fileSystem.failCall(Call::Fdatasync, 1, EIO);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(file.writeBatch(&request, 1));
        testing::internal::GetCapturedStderr();
        // The replay writes through its aligned buffer
        fileSystem.crash(0);
        file.close();
        fileSystem.restart();
        // Set again after the restart, so the reopened file meets the same file system as the
        // created one.
        if (c.rejected) fileSystem.rejectOpenFlag(O_DIRECT, EINVAL);
        ASSERT_TRUE(file.open(path));
        // Clears the d bytes, which could otherwise pass for data read from the file.
        memset(buffer.get(), 0, 2 * 4096);
        ASSERT_TRUE(file.read(buffer.get(), 0, 2 * 4096));
        EXPECT_EQ(string(buffer.get(), 2 * 4096), string(4096, '\0') + string(4096, 'd'));
        EXPECT_TRUE(file.close());
        fileSystem.restart();
    }
    // The setting is shared beyond this test, so it must not stay on for the tests that follow.
    setting->reset();
}
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, NothingReportedDurableIsLost) {
    // Random batches with random faults and crashes: after each crash the
    // file holds every batch reported durable, and a failed batch entirely
    // or not at all
    PageLoggedFile file(false);
    ASSERT_TRUE(file.create(path, fileSize));
    // The model of the file: all batches reported durable, applied in order.
    string durable(fileSize, '\0');
    uint64_t state = 42;
    auto random = [&] { return nextXorShiftRandom(state); };
    // Which batches leave their sync in place to the next batch or a crash
    uint64_t syncState = 7;
    testing::internal::CaptureStderr();
    for (unsigned round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        Writes batch;
        unsigned writeCount = 1 + random() % 4;
        for (unsigned index = 0; index < writeCount; ++index) {
            // The largest offset is 7 * 512 + 299 = 3883, which leaves at least 213 bytes before
            // the end and keeps the modulus in the next line above zero.
            uint64_t offset = (random() % 8) * pageSize + (random() % 2 ? random() % 300 : 0);
            uint64_t length = 1 + random() % (fileSize - offset);
            batch.push_back({offset, string(min<uint64_t>(length, pageSize), static_cast<char>('a' + round % 26))});
        }
        switch (random() % 5) {
            // Up to 2499 bytes get through. Four entries of full pages need 2176 with header and
            // trailer, so even a failed write may leave a complete batch.
            case 0: fileSystem.failCall(Call::Pwritev, 1, EIO, random() % 2500); break;
            case 1: fileSystem.failCall(Call::Pwrite, 1 + random() % writeCount, EIO, random() % 600); break;
            case 2: fileSystem.failCall(Call::Fdatasync, 1, EIO); break;
            default: break;
        }
        auto requests = requestsOf(batch);
        bool syncLater = nextXorShiftRandom(syncState) % 2;
        bool durableBatch = syncLater ? file.writeBatchSyncLater(requests.data(), requests.size()) : file.writeBatch(requests.data(), requests.size());
        if (durableBatch) durable = applyWrites(durable, batch);
        // The number is drawn only after a success. Two in three of those rounds go on without a
        // crash, so batches follow each other on an open file, and a failed batch always leads to
        // the crash.
        if (durableBatch && random() % 3) {
            // Clears a fault that this batch did not run into, such as a failing sync when the
            // sync was put off.
            fileSystem.restart();
            continue;
        }
        crashAndReopen(file, random() % 3000);
        auto contents = readAll(file);
        if (durableBatch) {
            ASSERT_EQ(contents, durable);
        } else {
            // A mixture of old and new pages matches neither image, which is how a batch applied
            // in part is detected.
            ASSERT_TRUE(contents == durable || contents == applyWrites(durable, batch));
            // Whichever outcome the open found is settled now, and later rounds have to preserve
            // it.
            durable = contents;
        }
    }
    testing::internal::GetCapturedStderr();
}
//---------------------------------------------------------------------------
TEST_F(PageLoggedFileTest, LaterSyncHappensBeforeThePageLogIsGivenUp) {
    // A batch whose in-place writes are not synced yet is durable through
    // the page log until that sync, which comes before anything reuses or
    // empties the page log
    struct Case {
        const char* label;
        /// What happens before the crash
        enum { Nothing, TornNextBatch, FailedNextBatchSync, Close, SyncData } step;
    };
    const Case cases[] = {
        {"crash at once", Case::Nothing},
        {"the next batch's log write is torn", Case::TornNextBatch},
        {"the next batch's own sync fails", Case::FailedNextBatchSync},
        {"close", Case::Close},
        {"syncData", Case::SyncData},
    };
    Writes first = {{0, page('a')}, {3 * pageSize, page('b')}};
    // Overwrites page 0 but not page 3, so the contents show separately whether each of the two
    // batches is there.
    Writes second = {{0, page('x')}};
    auto afterFirst = applyWrites(string(fileSize, '\0'), first);
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        PageLoggedFile file(false);
        ASSERT_TRUE(file.create(path, fileSize));
        auto requests = requestsOf(first);
        // Success means durable here as well, though so far only the page log guarantees it.
        ASSERT_TRUE(file.writeBatchSyncLater(requests.data(), requests.size()));
        // The batch is readable at once, before any sync of the data file.
        EXPECT_EQ(readAll(file), afterFirst);
        auto secondRequests = requestsOf(second);
        testing::internal::CaptureStderr();
        switch (c.step) {
            case Case::Nothing: break;
            case Case::TornNextBatch:
                // The torn write destroys the start of the first batch's log. The first batch
                // survives only if its pages were synced before this write began.
                fileSystem.failCall(Call::Pwritev, 1, EIO, 100);
                EXPECT_FALSE(file.writeBatch(secondRequests.data(), secondRequests.size()));
                break;
            case Case::FailedNextBatchSync:
                // The first sync is the pending one, the second the batch's own
                fileSystem.failCall(Call::Fdatasync, 2, EIO);
                // Its log write was complete when the sync failed, so the batch is reported as
                // failed and still replayed after the crash.
                EXPECT_FALSE(file.writeBatch(secondRequests.data(), secondRequests.size()));
                break;
            case Case::Close: EXPECT_TRUE(file.close()); break;
            case Case::SyncData: EXPECT_TRUE(file.syncData()); break;
        }
        testing::internal::GetCapturedStderr();
        fileSystem.crash();
        // The result is ignored because the file is already closed in one case and open after a
        // crash in the others.
        file.close();
        fileSystem.restart();
        ASSERT_TRUE(file.open(path));
        auto contents = readAll(file);
        if (c.step == Case::FailedNextBatchSync)
            EXPECT_EQ(contents, applyWrites(afterFirst, second)) << "the second batch was logged whole";
        else
            EXPECT_EQ(contents, afterFirst);
        EXPECT_TRUE(file.close());
    }
}
//---------------------------------------------------------------------------
TEST(PageLoggedFile, InMemory) {
    auto directory = InMemoryFileRegistry::addDirectory(InMemoryFileRegistry::databasePrefix);
    PageLoggedFile file(true);
    ASSERT_TRUE(file.create("talvoinmem/db", 16));
    // The entry stays the same object through the removal and the second creation below, so the
    // test can keep using this pointer.
    auto* entry = InMemoryFileRegistry::lookup("talvoinmem/db", false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->contents, string(16, '\0'));
    // The second write starts beyond the 16 bytes and grows the file to 26, and the empty one
    // changes nothing.
    Writes writes = {{4, "abc"}, {20, "beyond"}, {8, ""}};
    auto requests = requestsOf(writes);
    EXPECT_TRUE(file.writeBatch(requests.data(), requests.size()));
    EXPECT_EQ(entry->contents, applyWrites(string(16, '\0'), writes));
    char buffer[6];
    EXPECT_TRUE(file.read(buffer, 20, 6));
    EXPECT_EQ(string(buffer, 6), "beyond");
    // Reading 6 bytes from 21 would end at 27, one past the end.
    EXPECT_FALSE(file.read(buffer, 21, 6));
    // The sum of this offset and 2 wraps around to 1, so a check that simply adds the two would
    // let the read pass.
    EXPECT_FALSE(file.read(buffer, ~0ull, 2));
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.read(buffer, 0, 1));

    ASSERT_TRUE(file.open("talvoinmem/db"));
    EXPECT_TRUE(file.read(buffer, 4, 3));
    EXPECT_EQ(string(buffer, 3), "abc");

    // A removed entry does not open; creating it again brings it back
    entry->state = InMemoryFile::State::Removed;
    // The entry can still be looked up, but its state alone makes the open fail.
    EXPECT_FALSE(file.open("talvoinmem/db"));
    // A path without an entry lies on disk, where it is missing
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.open("talvoinmem/missing"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "open: No such file or directory\n");
    ASSERT_TRUE(file.create("talvoinmem/db", 4));
    // The creation brings the removed entry back with 4 zero bytes, and nothing of its earlier
    // contents shows through.
    EXPECT_TRUE(entry->isPresent());
    EXPECT_EQ(entry->contents, string(4, '\0'));
    EXPECT_TRUE(file.open("talvoinmem/db"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
