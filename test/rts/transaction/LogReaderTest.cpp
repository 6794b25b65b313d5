#include "infra/osdep/FileTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogReader.hpp"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace logreadertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bytes of a record; a compensation record when compensated is not noLsn
string recordBytes(uint64_t lsn, const string& payload, uint64_t compensated = noLsn) {
    LogRecordHeader header{compensated ? LogRecordHeader::compensationFormat : LogRecordHeader::normalFormat, 4, 1, 0x8000000000000000ull + lsn, lsn, 0};
    header.length = header.payloadOffset() + payload.size();
    string result(reinterpret_cast<const char*>(&header), sizeof(header));
    if (compensated) result.append(reinterpret_cast<const char*>(&compensated), 8);
    return result + payload;
}
//---------------------------------------------------------------------------
/// A log's files written by hand
class LogReaderTest : public ::testing::Test {
    protected:
    TemporaryDirectory directory;
    string databasePath = directory.file("db");

    void writeFile(uint64_t number, const string& bytes) { writeDiskFile(logFileName(databasePath, number), bytes); }
    /// The LSNs read between two positions
    vector<uint64_t> lsnsBetween(uint64_t from, uint64_t end) {
        vector<uint64_t> result;
        LogReader reader(databasePath, from, end);
        LogRecordView record;
        while (reader.next(record)) result.push_back(record.header.lsn);
        return result;
    }
};
//---------------------------------------------------------------------------
TEST_F(LogReaderTest, ReadsAcrossFilesUpToTheEnd) {
    auto first = recordBytes(1, "one"), second = recordBytes(2, "two", 1);
    auto third = recordBytes(3, ""), fourth = recordBytes(4, "four");
    writeFile(0, first + second);
    // Bytes behind the end position belong to a cycle that never completed
    writeFile(1, third + fourth + "torn");
    uint64_t end = logPosition(1, third.size() + fourth.size());

    LogReader reader(databasePath, 0, end);
    LogRecordView record;
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.header.lsn, 1u);
    EXPECT_EQ(string(record.payload(), record.payloadLength()), "one");
    EXPECT_EQ(record.compensatedLsn(), noLsn);
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.header.lsn, 2u);
    EXPECT_EQ(string(record.payload(), record.payloadLength()), "two");
    EXPECT_EQ(record.compensatedLsn(), 1u);
    EXPECT_EQ(record.offset, first.size());
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.header.lsn, 3u);
    EXPECT_EQ(record.fileNumber, 1u);
    EXPECT_EQ(record.offset, 0u);
    EXPECT_EQ(record.payloadLength(), 0u);
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.header.lsn, 4u);
    EXPECT_FALSE(reader.next(record));
    EXPECT_FALSE(reader.next(record));

    struct Case {
        const char* name;
        uint64_t from;
        vector<uint64_t> lsns;
    };
    Case cases[] = {
        {"from a record inside the first file", first.size(), {2, 3, 4}},
        {"from the start of the second file", logPosition(1, 0), {3, 4}},
        {"from the end", end, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lsnsBetween(c.from, end), c.lsns);
    }
}
//---------------------------------------------------------------------------
TEST_F(LogReaderTest, SkipsNumbersOfALargeFileAndEmptyFiles) {
    // File 4 holds one record longer than 256 MiB (sparse), file 5 does not
    // exist, file 6 is empty, file 7 holds the end
    auto large = recordBytes(10, "");
    auto* header = reinterpret_cast<LogRecordHeader*>(large.data());
    header->length = logFileSpan + 100;
    auto path = logFileName(databasePath, 4);
    writeDiskFile(path, large);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(logFileSpan + 100)), 0);
    writeFile(6, "");
    auto last = recordBytes(11, "last");
    writeFile(7, last);
    EXPECT_EQ(lsnsBetween(logPosition(4, 0), logPosition(7, last.size())), (vector<uint64_t>{10, 11}));
}
//---------------------------------------------------------------------------
TEST_F(LogReaderTest, Failures) {
    struct Case {
        const char* name;
        function<string()> file;
        uint64_t end;
        const char* sqlState;
    };
    auto good = recordBytes(1, "x");
    auto withLength = [good](uint64_t length) {
        auto bytes = good;
        reinterpret_cast<LogRecordHeader*>(bytes.data())->length = length;
        return bytes;
    };
    Case cases[] = {
        {"a missing file", [] { return string("<none>"); }, 33, "58030"},
        {"a file shorter than the end", [good] { return good; }, 40, "58030"},
        {"a record of length 0", [withLength] { return withLength(0); }, 33, "XX000"},
        {"a record running past the end", [withLength] { return withLength(34); }, 33, "XX000"},
        {"an unknown format", [good] {
             auto bytes = good;
             bytes[0] = 7;
             return bytes;
         },
         33, "XX000"},
        {"a header cut by the end", [good] { return good + good.substr(0, 10); }, 43, "XX000"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = logFileName(databasePath, 0);
        ::unlink(path.c_str());
        auto bytes = c.file();
        if (bytes != "<none>") writeFile(0, bytes);
        LogReader reader(databasePath, 0, c.end);
        LogRecordView record;
        try {
            while (reader.next(record)) {
            }
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), c.sqlState) << error.what();
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
