/*
 * Writes table samples to files in an in-memory directory, reads them back, and checks both the
 * round trip and the bytes in between. The fixture computes a sample from 1000 generated tuples
 * before each of its tests, and fileContents gives the tests direct access to the stored bytes.
 * The layout test pins the leading fields, the closing magic and the total size. The truncation
 * and corruption tests derive their offsets from the same arithmetic, so a change of the format
 * has to be carried through all three.
 */
#include "StorageTestSupport.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/storage/SampleFile.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace samplefiletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::storagetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The id of the table object of kind 0 and index 12
constexpr uint64_t tableId = uint64_t(12) << 32;
//---------------------------------------------------------------------------
/// An in-memory directory with a sample of the mixed table
class SampleFileTest : public ::testing::Test {
    protected:
    /// The in-memory directory
    unique_ptr<InMemoryDirectory> directory = InMemoryFileRegistry::addDirectory("talvosampletest");
    /// The database path under it
    const string databasePath = "talvosampletest/db";
    /// The statistics the sample comes from
    StatisticsFixture fixture{mixedTypes()};
    /// The sample
    TableSample sample;

    void SetUp() override {
        // A sample holds at most 1024 rows, so all 1000 tuples end up in it. The corruption test
        // also needs a row count that is not a multiple of 64.
        feedMixed(fixture, 1000);
        fixture.statistics->computeSample(sample);
    }
    /// The bytes of the written file
    string& fileContents() {
        // The result refers to the stored file itself, so assigning to it changes what the next
        // SampleFile::read sees.
        InMemoryFile* file = InMemoryFileRegistry::lookup(SampleFile::path(databasePath, tableId), false);
        EXPECT_NE(file, nullptr);
        return file->contents;
    }
};
//---------------------------------------------------------------------------
TEST(SampleFilePathTest, NamesKindAndIndex) {
    struct Case {
        string databasePath;
        uint64_t id;
        string expected;
    };
    // The low half of the id is the kind and the high half the index, and the kind comes first in
    // the name: (7 << 32) | 4 becomes 4_7. The last case has all bits set, so both halves must be
    // printed as unsigned 32-bit numbers.
    const Case cases[] = {
        {"/data/db", 0, "/data/db.0_0.sample"},
        {"/data/db", uint64_t(12) << 32, "/data/db.0_12.sample"},
        {"db", (uint64_t(7) << 32) | 4, "db.4_7.sample"},
        {"x", ~uint64_t(0), "x.4294967295_4294967295.sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(SampleFile::path(c.databasePath, c.id), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(SampleFileTest, WrittenSampleReadsBackEqual) {
    // The time is not carried through the file: 99 goes in and 0 comes back, which is why
    // expectSameSample leaves this field out.
    sample.computedAt = 99;
    ASSERT_TRUE(SampleFile::write(databasePath, tableId, sample));
    TableSample read;
    ASSERT_TRUE(SampleFile::read(databasePath, tableId, read));
    expectSameSample(sample, read);
    EXPECT_EQ(read.computedAt, 0u);
    EXPECT_EQ(sample.rowCount(), 1000u);

    // The layout of the file: magic, cardinality, column count, ... magic
    const string& bytes = fileContents();
    uint64_t word;
    memcpy(&word, bytes.data(), 8);
    EXPECT_EQ(word, 0x454C504D41530002ull);
    // The explicit length is needed because the second byte is NUL, which would end a plain C
    // string. The integer compared above is the same 8 bytes read in little-endian order.
    EXPECT_EQ(bytes.substr(0, 8), string("\x02\x00SAMPLE", 8));
    EXPECT_EQ(bytes.substr(bytes.size() - 8), bytes.substr(0, 8));
    memcpy(&word, bytes.data() + 8, 8);
    EXPECT_EQ(word, 1000u);
    memcpy(&word, bytes.data() + 16, 8);
    EXPECT_EQ(word, mixedTypes().size());
    uint64_t columns = word, rows = sample.rowCount();
    // In file order: three leading words, 32 bytes of statistics per column, the buffer length,
    // the buffer, a 2-byte distinct count per column, the singleton bits, 2-byte value ids, the
    // register block count, one 64-byte block per column and the closing magic. Singleton bits are
    // rounded up to whole words per column, so 1000 rows take 16 words.
    EXPECT_EQ(bytes.size(), 8 + 8 + 8 + 32 * columns + 8 + sample.buffer.size() + 2 * columns + 8 * ((rows + 63) / 64) * columns + 2 * rows * columns + 8 + 64 * columns + 8);
}
//---------------------------------------------------------------------------
TEST_F(SampleFileTest, RewritingReplacesTheFile) {
    ASSERT_TRUE(SampleFile::write(databasePath, tableId, sample));
    // A sample without dictionary and sketches, as a format's scan builds it
    TableSample scanned;
    // The cardinality of 17 is independent of the 2 rows in the buffer. This file is far shorter
    // than the first, so bytes left over from that one would show up behind it.
    scanned.cardinality = 17;
    scanned.columnStatistics.resize(3);
    scanned.resetBuffer(2, fixture.layout.tupleSize);
    ASSERT_TRUE(SampleFile::write(databasePath, tableId, scanned));
    TableSample read;
    ASSERT_TRUE(SampleFile::read(databasePath, tableId, read));
    EXPECT_EQ(read.cardinality, 17u);
    EXPECT_EQ(read.buffer, scanned.buffer);
    // The dictionary was never filled, yet its areas exist in the file: 3 distinct counts and 2 *
    // 3 value ids come back as zeros.
    EXPECT_EQ(read.dictionary.distinctCounts, vector<uint16_t>(3, 0));
    EXPECT_EQ(read.dictionary.valueIds, vector<uint16_t>(6, 0));
    EXPECT_TRUE(read.sketches.empty());
}
//---------------------------------------------------------------------------
TEST_F(SampleFileTest, WithoutPathNothingIsStored) {
    EXPECT_TRUE(SampleFile::write("", tableId, sample));
    TableSample read;
    EXPECT_FALSE(SampleFile::read("", tableId, read));
}
//---------------------------------------------------------------------------
TEST_F(SampleFileTest, MissingFileIsNoSample) {
    TableSample read;
    EXPECT_FALSE(SampleFile::read(databasePath, tableId, read));
    EXPECT_FALSE(SampleFile::read("/nonexistent-talvo-directory/db", tableId, read));
}
//---------------------------------------------------------------------------
TEST_F(SampleFileTest, UnwritableFileReportsFailure) {
    EXPECT_FALSE(SampleFile::write("/nonexistent-talvo-directory/db", tableId, sample));
}
//---------------------------------------------------------------------------
TEST_F(SampleFileTest, TruncatedFilesAreNoSample) {
    ASSERT_TRUE(SampleFile::write(databasePath, tableId, sample));
    const string complete = fileContents();
    uint64_t columns = mixedTypes().size();
    // The 32 bytes are the three leading words and the buffer length, so with 7 columns the buffer
    // starts at byte 256.
    uint64_t bufferEnd = 32 + 32 * columns + sample.buffer.size();
    // Apart from the empty file, the cuts fall inside and right behind the first magic, inside the
    // column count and the buffer length, one byte to either side of the buffer's end, inside the
    // register blocks, and before and inside the closing magic. Taking off 64 * columns bytes
    // removes the magic and all but 8 bytes of the blocks.
    for (uint64_t length : {uint64_t(0), uint64_t(4), uint64_t(8), uint64_t(20), uint64_t(24 + 32 * columns + 4), bufferEnd - 1, bufferEnd + 1, uint64_t(complete.size() - 64 * columns), uint64_t(complete.size() - 8), uint64_t(complete.size() - 1)}) {
        SCOPED_TRACE(length);
        fileContents() = complete.substr(0, length);
        TableSample read;
        EXPECT_FALSE(SampleFile::read(databasePath, tableId, read));
    }
    // With all bytes back the file is accepted again, so the failures above come from the length
    // alone.
    fileContents() = complete;
    TableSample read;
    EXPECT_TRUE(SampleFile::read(databasePath, tableId, read));
}
//---------------------------------------------------------------------------
TEST_F(SampleFileTest, CorruptedFilesAreNoSample) {
    ASSERT_TRUE(SampleFile::write(databasePath, tableId, sample));
    const string complete = fileContents();
    uint64_t columns = mixedTypes().size(), rows = sample.rowCount();
    uint64_t bufferStart = 32 + 32 * columns;
    uint64_t singletonsStart = bufferStart + sample.buffer.size() + 2 * columns;
    uint64_t blocksCount = singletonsStart + 8 * ((rows + 63) / 64) * columns + 2 * rows * columns;
    auto setWord = [](string& bytes, uint64_t offset, uint64_t value) { memcpy(bytes.data() + offset, &value, 8); };
    struct Case {
        const char* name;
        function<void(string&)> damage;
    };
    // Two of the huge counts wrap to 0 in 64 bits when multiplied by their element size: 2^60
    // columns of 32 bytes and 2^58 blocks of 64 bytes. A bounds check on the product alone would
    // accept them. The singleton case sets bit 63 of the first column's 16th word, which is row
    // 1023 of a sample with 1000 rows.
    const Case cases[] = {
        {"first magic", [](string& b) { b[2] = 's'; }},
        {"closing magic", [](string& b) { b[b.size() - 1] ^= 1; }},
        {"huge column count", [&](string& b) { setWord(b, 16, uint64_t(1) << 60); }},
        {"huge buffer length", [&](string& b) { setWord(b, bufferStart - 8, uint64_t(1) << 62); }},
        {"buffer length off by one", [&](string& b) { setWord(b, bufferStart - 8, sample.buffer.size() + 1); }},
        {"more than 1024 rows", [&](string& b) { uint32_t many = 5000; memcpy(b.data() + bufferStart, &many, 4); }},
        {"singleton beyond the rows", [&](string& b) { setWord(b, singletonsStart + 8 * ((rows + 63) / 64 - 1), uint64_t(1) << 63); }},
        {"huge register block count", [&](string& b) { setWord(b, blocksCount, uint64_t(1) << 58); }},
    };
    // The last singleton word has bits beyond the rows
    ASSERT_NE(rows % 64, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the complete bytes, so damage does not add up across cases.
        string damaged = complete;
        c.damage(damaged);
        fileContents() = damaged;
        TableSample read;
        EXPECT_FALSE(SampleFile::read(databasePath, tableId, read));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
