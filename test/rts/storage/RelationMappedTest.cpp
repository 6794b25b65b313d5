/*
 * Tests the mapped relation's storage from file names and exact bytes on disk up to commit and the
 * runtime interface. Most tests append rows through a writer, then check them by a scan, by the
 * counters at the start of each mapping, or by reading the files directly. Both files start with a
 * 16-byte header of used amount and capacity, which the growth, failure and reopen tests rely on.
 * The fixture supplies numbered rows whose content follows from their number, so a prefix of any
 * length can be verified. Passing false to open creates the files, passing true opens existing
 * ones.
 */
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "MappedTestSupport.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeInterfaceTestSupport.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/storage/SampleFile.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationmappedtest {
//---------------------------------------------------------------------------
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::mappedtest;
using namespace talvo::storagetest;
using talvo::test::diskFileLength;
using talvo::test::readDiskFile;
using talvo::test::TemporaryDirectory;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord bigInt = typeword::make(SqlTypeId::BigInt);
// The last argument makes the type nullable; it matches bigInt otherwise.
constexpr TypeWord nullableBigInt = typeword::make(SqlTypeId::BigInt, 0, 0, true);
constexpr TypeWord integer = typeword::make(SqlTypeId::Integer);
constexpr TypeWord text = typeword::make(SqlTypeId::Text);
constexpr TypeWord boolean = typeword::make(SqlTypeId::Bool);
//---------------------------------------------------------------------------
/// The two u64 counters at the start of a file on disk
pair<uint64_t, uint64_t> diskHeader(const string& path) {
    string bytes = readDiskFile(path);
    // A file shorter than its header yields two maximal values, which cannot be mistaken for the
    // zeros of an empty relation.
    pair<uint64_t, uint64_t> header{~uint64_t(0), ~uint64_t(0)};
    if (bytes.size() >= 16) {
        // The first counter is what is in use, tuples or string bytes; the second is the capacity
        // in the same unit.
        memcpy(&header.first, bytes.data(), 8);
        memcpy(&header.second, bytes.data() + 8, 8);
    }
    return header;
}
//---------------------------------------------------------------------------
/// The two u64 counters at the start of a mapping
pair<uint64_t, uint64_t> mappedHeader(const shared_ptr<FileViewMapping>& mapping) {
    pair<uint64_t, uint64_t> header;
    // There is no length check here, unlike in diskHeader: the mapping has to cover the 16 header
    // bytes.
    memcpy(&header.first, mapping->getAddress(), 8);
    memcpy(&header.second, mapping->getAddress() + 8, 8);
    return header;
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
/// Limits the size of the files the process may extend while it lives; the
/// signal of a refused extension is ignored meanwhile
class FileSizeLimit {
    /// The limit before
    rlimit previous;
    /// The handler before
    void (*previousHandler)(int);

    public:
    /// Constructor; sets the soft limit
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous);
        // By default SIGXFSZ ends the process. With the signal ignored, extending a file past the
        // limit fails with an error the code under test can report. It is ignored before the limit
        // drops, so no moment is left in which it could strike.
        previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        // Just the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges. Both settings apply to the whole process, other
        // threads included.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    /// Destructor; restores both
    ~FileSizeLimit() {
        // The reverse of the constructor's order: the limit is lifted before the old handler can
        // receive the signal again.
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, previousHandler);
    }
    // A copy would restore the limit and the handler a second time, possibly while another limit
    // is in force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
//---------------------------------------------------------------------------
/// A (BigInt id, nullable Text) relation in a temporary directory
class MappedRelationTest : public ::testing::Test {
    protected:
    // The directory is declared first because the path is built from it, and it is destroyed last,
    // after the table.
    TemporaryDirectory directory;
    string path = directory.file("db");
    MappedTable table{numberedColumns};

    /// The text of numbered row k, not NULL
    static string textOf(uint64_t k) { return numberedText(k).value(); }
    /// The tuple of numbered row k
    TupleBuilder tupleOf(uint64_t k) { return numberedTuple(table.layout(), k); }
    /// Appends the numbered rows first .. last - 1
    static void insertRange(RelationMapped& relation, uint64_t first, uint64_t last) { insertNumbered(relation, first, last); }
    /// Expects exactly the numbered rows 0 .. count - 1
    static void expectTuples(RelationMapped& relation, uint64_t count) { EXPECT_EQ(expectNumbered(relation), count); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationMapped, FileNames) {
    // The high 32 bits of the id come after the underscore and the low 32 bits before it: 12 << 32
    // | 4 gives "4_12". The string file has an "s" before its extension. 4000000000 checks that
    // the high half is printed as unsigned.
    EXPECT_EQ(RelationMapped::dataFilePath("/x/db", uint64_t(7) << 32), "/x/db.0_7.data");
    EXPECT_EQ(RelationMapped::stringFilePath("/x/db", uint64_t(7) << 32), "/x/db.0_7s.data");
    EXPECT_EQ(RelationMapped::dataFilePath("db", uint64_t(12) << 32 | 4), "db.4_12.data");
    EXPECT_EQ(RelationMapped::stringFilePath("db", uint64_t(4000000000) << 32 | 3), "db.3_4000000000s.data");
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, NewRelationHasEmptyFiles) {
    auto relation = table.open(path, false);
    string dataPath = RelationMapped::dataFilePath(path, table.id()), stringPath = RelationMapped::stringFilePath(path, table.id());
    // A new file consists of its header alone: nothing used and no capacity. The first block is
    // allocated by the first insert.
    EXPECT_EQ(readDiskFile(dataPath), string(16, '\0'));
    EXPECT_EQ(readDiskFile(stringPath), string(16, '\0'));
    EXPECT_EQ(relation->tupleCount(), 0u);
    EXPECT_EQ(relation->cardinality(), 0u);
    TestScan scan(*relation, {0, 1});
    EXPECT_EQ(scan.count, 0u);
    EXPECT_TRUE(scan.batches(0, 0).empty());
    // Creating again replaces the files
    insertRange(*relation, 0, 3);
    // The old relation is closed before the same files are created anew.
    relation.reset();
    relation = table.open(path, false);
    EXPECT_EQ(readDiskFile(dataPath), string(16, '\0'));
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, FirstInsertMakesOneBlock) {
    auto relation = table.open(path, false);
    const RelationLayout& layout = table.layout();
    // 8 bytes for the id, 16 for the string and one null byte. The offsets below are computed from
    // these sizes.
    ASSERT_EQ(layout.tupleSize, 8u + 16u + 1u);
    {
        TestWriter writer(*relation);
        // insert returns the tuple's number in the relation, which is independent of the id in the
        // row: row 4 becomes tuple 1. It is chosen because its text is NULL.
        EXPECT_EQ(writer.insert(tupleOf(0).tuple), 0u);
        EXPECT_EQ(writer.insert(tupleOf(4).tuple), 1u);
    }
    string dataPath = RelationMapped::dataFilePath(path, table.id());
    // Space is allocated by whole blocks of 65536 tuples, so two rows already take 16 + 25 * 65536
    // = 1638416 bytes.
    EXPECT_EQ(diskFileLength(dataPath), static_cast<int64_t>(16 + layout.tupleSize * 65536));
    EXPECT_EQ(diskHeader(dataPath), make_pair(uint64_t(2), uint64_t(65536)));
    // Column regions at offset x 65536, then the null bytes
    string bytes = readDiskFile(dataPath);
    int64_t id;
    // Skips the header and the 8-byte id of tuple 0. Values of one column lie side by side, not
    // row by row.
    memcpy(&id, bytes.data() + 16 + 8, 8);
    EXPECT_EQ(id, 4);
    // The string region starts after 65536 ids. Its first slot holds the length 2 in four bytes,
    // followed by the characters of "s0" inline.
    EXPECT_EQ(bytes.substr(16 + 8 * 65536, 8), string("\x02\0\0\0s0\0\0", 8));
    EXPECT_EQ(bytes.substr(16 + 8 * 65536 + 16, 16), string(16, '\0')) << "a NULL string is stored as zeros";
    // Each tuple has one byte in the null region. Tuple 0 has no NULL, and bit 0 of tuple 1 marks
    // its text as NULL.
    uint64_t nulls = 16 + uint64_t(layout.nullOffset) * 65536;
    EXPECT_EQ(bytes[nulls], 0);
    EXPECT_EQ(bytes[nulls + 1], 1);
    EXPECT_EQ(relation->tupleCount(), 2u);
}
//---------------------------------------------------------------------------
TEST(RelationMapped, DataFileGrowsByAnEighth) {
    // One byte per tuple keeps the seventeen blocks small
    TemporaryDirectory directory;
    // The column is not nullable, so a tuple is a single byte without a null byte.
    MappedTable table({boolean});
    auto relation = table.open(directory.file("db"), false);
    vector<uint64_t> blocks;
    TestWriter writer(*relation);
    vector<uint8_t> tuple(1, 1);
    // The bound is inclusive: the last insert is the first row beyond sixteen full blocks and
    // forces the growth under test.
    for (uint64_t k = 0; k <= 16 * 65536; ++k) {
        writer.insert(tuple);
        uint64_t capacity = mappedHeader(relation->dataMapping()).second;
        // Notes a capacity just when it differs from the last one, which leaves one entry per
        // growth.
        if (blocks.empty() || blocks.back() != capacity / 65536) blocks.push_back(capacity / 65536);
    }
    // Growth is an eighth of the blocks, rounded down, but at least one block. From 8 to 15 blocks
    // an eighth is still one; at 16 it is two, so 17 is skipped.
    EXPECT_EQ(blocks, (vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18}));
    EXPECT_EQ(relation->dataMapping()->getLength(), 16u + 18 * 65536);
    EXPECT_EQ(mappedHeader(relation->dataMapping()).first, 16u * 65536 + 1);
    TestScan scan(*relation, {0});
    EXPECT_EQ(scan.count, 16u * 65536 + 1);
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, FilesTakeHugeFoliosPastTheFirstBlock) {
    if (!talvo::test::transparentHugePagesExist()) GTEST_SKIP() << "no transparent huge pages";
    // The first block of a small table is mostly zeros: only a table that
    // filled it maps its files with huge folios, also when opened again
    auto advised = [](RelationMapped& relation) {
        // The pair holds the state of the data mapping first and that of the string mapping
        // second.
        return make_pair(talvo::test::advisedHugePages(relation.dataMapping()->getAddress()), talvo::test::advisedHugePages(relation.stringMapping()->getAddress()));
    };
    {
        auto relation = table.open(path, false);
        insertRange(*relation, 0, 65536);
        EXPECT_EQ(advised(*relation), make_pair(false, false)) << "one block";
    }
    {
        auto relation = table.open(path, true);
        EXPECT_EQ(advised(*relation), make_pair(false, false)) << "one block, opened again";
        // A single row beyond the first block is enough to switch both mappings over.
        insertRange(*relation, 65536, 65537);
        EXPECT_EQ(advised(*relation), make_pair(true, true)) << "two blocks";
    }
    auto relation = table.open(path, true);
    EXPECT_EQ(advised(*relation), make_pair(true, true)) << "two blocks, opened again";
    expectTuples(*relation, 65537);
}
//---------------------------------------------------------------------------
TEST(RelationMapped, StringFileLayout) {
    struct Case {
        const char* name;
        // The lengths of the strings inserted one after another, with the resulting used bytes and
        // capacity of the string file.
        vector<uint32_t> lengths;
        uint64_t used;
        uint64_t capacity;
    };
    // A string that does not fit raises the capacity by the largest of an eighth, 1024 bytes, and
    // what the string needs. In the last case 9000 bytes set the capacity to 9000; 200 more raise
    // it by 9000 / 8 = 1125 to 10125; 1500 more need 10700, so 10125 / 8 = 1265 is added, giving
    // 11390.
    const Case cases[] = {
        {"twelve bytes stay inline", {12}, 0, 0},
        {"thirteen bytes go to the string file", {13}, 13, 1024},
        {"a first long string grows to its length", {2000}, 2000, 2000},
        {"growth by at least 1024 bytes", {1000, 100}, 1100, 2048},
        {"growth to the string's end", {1000, 3000}, 4000, 4000},
        {"growth by an eighth", {9000, 200, 1500}, 10700, 11390},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        MappedTable table({text});
        auto relation = table.open(directory.file("db"), false);
        vector<string> texts;
        {
            TestWriter writer(*relation);
            for (uint32_t length : c.lengths) {
                // Each string repeats its own letter, 'a', then 'b' and so on, so a value read
                // from the wrong offset shows up.
                texts.push_back(string(length, static_cast<char>('a' + texts.size())));
                TupleBuilder builder(table.layout());
                builder.setString(0, texts.back());
                writer.insert(builder.tuple);
            }
        }
        string stringPath = RelationMapped::stringFilePath(directory.file("db"), table.id());
        EXPECT_EQ(diskHeader(stringPath), make_pair(c.used, c.capacity));
        EXPECT_EQ(diskFileLength(stringPath), static_cast<int64_t>(16 + c.capacity));
        // The stored values: inline, or length, prefix and offset
        string data = readDiskFile(RelationMapped::dataFilePath(directory.file("db"), table.id()));
        // Long strings are packed without gaps in the order of insertion; inline ones take no
        // space in the string file and do not advance the offset.
        uint64_t offset = 0;
        for (uint32_t index = 0; index < texts.size(); ++index) {
            RuntimeString stored;
            memcpy(&stored, data.data() + 16 + index * 16, 16);
            EXPECT_EQ(stored.length(), texts[index].size());
            if (texts[index].size() <= 12) {
                EXPECT_EQ(string(stored.view()), texts[index]);
                continue;
            }
            // The prefix is the first four characters. As they are all the same letter, the
            // expected value is that byte four times, 0x61616161 for 'a', whatever the byte order.
            EXPECT_EQ(stored.prefix(), 0x01010101u * static_cast<uint8_t>(texts[index][0]));
            // What is stored is an offset from the end of the file's header and not an address, so
            // it remains valid when the file is mapped elsewhere.
            EXPECT_EQ(stored.word1, offset);
            EXPECT_EQ(readDiskFile(stringPath).substr(16 + offset, texts[index].size()), texts[index]);
            offset += texts[index].size();
        }
    }
}
//---------------------------------------------------------------------------
TEST(RelationMapped, TemporaryStringsAreReleasedAfterTheCopy) {
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    MappedTable table({text});
    auto relation = table.open({}, false);
    string bytes(40, 'q');
    // Forty bytes are too long to be inline, so the value refers to a block outside itself.
    RuntimeString value = RuntimeString::create(bytes.data(), 40, RuntimeString::Temporary);
    ASSERT_TRUE(value.isTemporary());
    vector<uint8_t> tuple(16);
    memcpy(tuple.data(), &value, 16);
    {
        TestWriter writer(*relation);
        writer.insert(tuple);
    }
    // The pool block went back and is handed out again
    RuntimeString again = RuntimeString::create(bytes.data(), 40, RuntimeString::Temporary);
    // Getting the same address back shows that insert released the block. From the insert on, the
    // old value may be used for its address but not for its bytes.
    EXPECT_EQ(again.data(), value.data());
    // No insert consumes this second string, so the test has to release it itself.
    RuntimeString::releaseTemporary(again);
    TestScan scan(*relation, {0});
    ASSERT_EQ(scan.batches(0, 1).size(), 1u);
    EXPECT_EQ(scan.stringAt(0, 0), bytes);
}
//---------------------------------------------------------------------------
TEST(RelationMapped, InMemoryRelationHasNoFiles) {
    TemporaryDirectory directory;
    MappedTable table({bigInt, text});
    auto relation = table.open({}, false);
    {
        TestWriter writer(*relation);
        // More than 65536 rows, so growth to a second block is covered without files too. Every
        // thousandth row has a long string, which exercises the string mapping as well.
        for (int64_t k = 0; k < 70000; ++k) {
            TupleBuilder builder(table.layout());
            builder.setInt(0, k).setString(1, k % 1000 ? "short" : string(100, 'x'));
            ASSERT_EQ(writer.insert(builder.tuple), static_cast<uint64_t>(k));
        }
    }
    TestScan scan(*relation, {0, 1});
    EXPECT_EQ(scan.count, 70000u);
    auto ids = scan.all();
    ASSERT_EQ(ids.size(), 70000u);
    EXPECT_EQ(ids.back(), 69999u);
    EXPECT_EQ(relation->cardinality(), 70000u);
    // Flushing has nothing to do
    relation->flush();
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, OpeningFailures) {
    string dataPath = RelationMapped::dataFilePath(path, table.id()), stringPath = RelationMapped::stringFilePath(path, table.id());
    // Files whose creation was cut short (none, or the data file without
    // the string file) are created empty as long as no file holds data
    testing::internal::CaptureStderr();
    EXPECT_EQ(table.open(path, true)->tupleCount(), 0u);
    // The data file is still empty at this point, so opening may create the missing string file
    // again.
    ASSERT_EQ(remove(stringPath.c_str()), 0);
    EXPECT_EQ(table.open(path, true)->tupleCount(), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("creating the data file " + stringPath), string::npos);
    // A file of a relation that holds data is never replaced
    insertRange(*table.open(path, true), 0, 3);
    // Now the data file holds three rows whose strings would be lost, so opening has to fail.
    // 58030 is the SQLSTATE for an input/output error.
    ASSERT_EQ(remove(stringPath.c_str()), 0);
    expectRuntimeError([&] { table.open(path, true); }, "58030", "unable to open data file " + stringPath);
    // Creating with false replaces both files, which gives the next case a consistent pair to
    // start from.
    table.open(path, false);
    insertRange(*table.open(path, true), 0, 3);
    ASSERT_EQ(remove(dataPath.c_str()), 0);
    expectRuntimeError([&] { table.open(path, true); }, "58030", "unable to open data file " + dataPath);
    // A data file too short for its header
    { ofstream(dataPath, ios::trunc) << "short"; }
    // Five bytes are fewer than the 16 of the header. The braces above close the stream, so its
    // content is in the file before the open.
    expectRuntimeError([&] { table.open(path, true); }, "58030", "unable to open data file " + dataPath);
    string missing = directory.file("missing/db");
    expectRuntimeError([&] { table.open(missing, false); }, "58030", "unable to create data file " + RelationMapped::dataFilePath(missing, table.id()));
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, FailedGrowthPublishesNothing) {
    auto relation = table.open(path, false);
    TestWriter writer(*relation);
    {
        // The first block needs over 1.6 MB, far beyond 4096 bytes, so the very first growth is
        // refused.
        FileSizeLimit limit(4096);
        expectRuntimeError([&] { writer.insert(tupleOf(0).tuple); }, "58030", "unable to grow data file");
    }
    // Neither counter changed, so a reader attaching now would still see an empty relation.
    EXPECT_EQ(mappedHeader(relation->dataMapping()), make_pair(uint64_t(0), uint64_t(0)));
    EXPECT_EQ(relation->cardinality(), 1u) << "the statistics counted the tuple";
    // The same writer goes on after the failure, and the row gets number 0 because the failed
    // attempt used up no place.
    EXPECT_EQ(writer.insert(tupleOf(0).tuple), 0u);
    EXPECT_EQ(writer.insert(tupleOf(1).tuple), 1u);
    auto strings = mappedHeader(relation->stringMapping());
    EXPECT_EQ(strings.second, 1024u);
    {
        // The data file already has room for this row, so it needs no extension. Just the string
        // file has to grow to hold 3000 more bytes, which 2000 does not allow.
        FileSizeLimit limit(2000);
        TupleBuilder builder(table.layout());
        builder.setInt(0, 2).setString(1, string(3000, 'z'));
        expectRuntimeError([&] { writer.insert(builder.tuple); }, "58030", "unable to grow string file");
    }
    EXPECT_EQ(mappedHeader(relation->dataMapping()).first, 2u);
    // Used bytes and capacity of the string file are both as before, so the failed string leaves
    // no gap.
    EXPECT_EQ(mappedHeader(relation->stringMapping()), strings);
    // The next insert takes the slot of the failed one
    insertRange(*relation, 2, 10);
    expectTuples(*relation, 10);
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, ReaderSeesOnlyTuplesBeforeItsAttach) {
    auto relation = table.open(path, false);
    insertRange(*relation, 0, 10);
    // The scan takes its tuple count when it is constructed, and later appends do not change it.
    TestScan early(*relation, {0, 1});
    ASSERT_EQ(early.count, 10u);
    // Growing to a second block may move the data mapping; the early
    // reader's snapshot stays readable
    insertRange(*relation, 10, 70000);
    EXPECT_EQ(early.count, 10u);
    auto batches = early.batches(0, early.count);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].size(), 10u);
    // Row 7 is read after the growth, through the pointers the early reader got when it attached.
    EXPECT_EQ(early.stringAt(1, 7), textOf(7));
    TestScan late(*relation, {0, 1});
    EXPECT_EQ(late.count, 70000u);
    expectTuples(*relation, 70000);
}
//---------------------------------------------------------------------------
TEST(RelationMapped, StringsOfADetachedReaderStayReadableUntilItIsDestroyed) {
    // A plan keeps the long strings a scan handed out (in a temp, a sort,
    // a hash table) after the scan detached, while the string file grows
    // and moves under later inserts
    MappedTable table({text});
    auto relation = table.open({}, false);
    string first(100, 'f');
    {
        TupleBuilder builder(table.layout());
        builder.setString(0, first);
        TestWriter writer(*relation);
        writer.insert(builder.tuple);
    }
    TestScan scan(*relation, {0});
    ASSERT_EQ(scan.batches(0, 1).size(), 1u);
    RuntimeString stored;
    // Copies the 16-byte value out of the column, as a plan would. The long string's bytes are not
    // copied; they stay in the string mapping.
    memcpy(&stored, scan.state()->columnPointers()[0], sizeof(stored));
    // The stored word is an offset, so the address comes from the base this reader had at its
    // attach.
    const char* kept = reinterpret_cast<const char*>(scan.state()->strings) + stored.word1;
    RelationMapped::detachReader(relation.get(), scan.reader());
    const char* mappedBefore = relation->stringMapping()->getAddress();
    {
        // Until the string mapping moved
        TestWriter writer(*relation);
        // Growth may extend the mapping in place, so rows are added until its address changes. The
        // count bounds the loop at about 100 MB of strings if it never does.
        for (uint64_t k = 0; k < 100000 && relation->stringMapping()->getAddress() == mappedBefore; ++k) {
            TupleBuilder builder(table.layout());
            builder.setString(0, string(1000, 'a' + k % 26));
            writer.insert(builder.tuple);
        }
    }
    // Without an actual move the next check would prove nothing, as the loop may also have ended
    // at its bound.
    EXPECT_NE(relation->stringMapping()->getAddress(), mappedBefore);
    // The reader has detached but still exists, which is what keeps the old mapping and this
    // address readable.
    EXPECT_EQ(string(kept, stored.length()), first);
    // A scan run again attaches to the new mapping and keeps the old one
    EXPECT_EQ(RelationMapped::attachReader(relation.get(), scan.reader()), relation->tupleCount());
    EXPECT_EQ(string(kept, stored.length()), first);
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, ReadersAndFlushesRunBesideTheWriter) {
    auto relation = table.open(path, false);
    insertRange(*relation, 0, 100);
    // Readers attach and scan while the files grow and move; every scan
    // sees whole tuples of a prefix
    vector<thread> threads;
    for (unsigned reader = 0; reader < 3; ++reader)
        threads.emplace_back([&] {
            // The count a thread sees must not shrink from one scan to the next.
            uint64_t previous = 0;
            for (unsigned round = 0; round < 30; ++round) {
                uint64_t count = expectNumbered(*relation);
                EXPECT_GE(count, previous);
                previous = count;
            }
        });
    threads.emplace_back([&] {
        for (unsigned round = 0; round < 30; ++round) relation->flush();
    });
    // The main thread is the sole writer while three readers and the flushing thread run.
    insertRange(*relation, 100, 200000);
    for (auto& thread : threads) thread.join();
    // The concurrent flushes may have covered just a prefix, so the full durable count is
    // guaranteed after this one, made once the threads have joined.
    relation->flush();
    EXPECT_EQ(relation->durableTupleCount(), 200000u);
    expectTuples(*relation, 200000);
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, MorselsAreCutAtBlocksAndBatches) {
    auto relation = table.open(path, false);
    // 65556 rows put 20 tuples in the second block, enough for morsels on both sides of the block
    // end.
    insertRange(*relation, 0, 65546 + 10);
    TestScan scan(*relation, {0, 1});
    struct Case {
        const char* name;
        uint64_t begin, end;
        vector<pair<uint64_t, uint64_t>> batches;
    };
    // A batch ends at the first of 512 tuples, the block end and the morsel end. Batches count
    // from the morsel's begin and not from multiples of 512: 100 to 1100 splits at 612. From 65000
    // the first ends at 65512 and the second, after 24 tuples, at the block end.
    const Case cases[] = {
        {"one call never mixes blocks", 65530, 65546, {{65530, 65536}, {65536, 65546}}},
        {"a batch holds at most 512 tuples", 100, 1100, {{100, 612}, {612, 1100}}},
        {"the block end stops a short batch", 65000, 65536, {{65000, 65512}, {65512, 65536}}},
        {"an empty morsel", 40, 40, {}},
        {"a single tuple", 65536, 65537, {{65536, 65537}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto batches = scan.batches(c.begin, c.end);
        ASSERT_EQ(batches.size(), c.batches.size());
        for (size_t index = 0; index < batches.size(); ++index) {
            vector<uint64_t> expected;
            for (uint64_t id = c.batches[index].first; id < c.batches[index].second; ++id) expected.push_back(id);
            EXPECT_EQ(batches[index], expected);
        }
    }
    // The column pointers address the current block's regions
    RelationMapped::ReaderLocalState::setupMorsel(scan.state(), 65540, 65541);
    ASSERT_EQ(RelationMapped::ReaderLocalState::next(scan.state()), 1u);
    EXPECT_EQ(scan.state()->blockFirstTuple, 65536u);
    // Positions are relative to the block: 65540 - 65536 = 4.
    EXPECT_EQ(scan.state()->positions[0], 4u);
    EXPECT_EQ(scan.fixedAt(0, 0), 65540u);
    EXPECT_EQ(scan.stringAt(1, 0), textOf(65540));
    EXPECT_EQ(RelationMapped::ReaderLocalState::next(scan.state()), 0u);
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, RowsSurviveACleanReopen) {
    {
        auto relation = table.open(path, false);
        insertRange(*relation, 0, 66000);
    }
    TableSample sample;
    // A marker value: building the sample on opening must leave this field as the caller set it.
    sample.computedAt = 77;
    auto relation = table.open(path, true, &sample);
    expectTuples(*relation, 66000);
    // No sample file: a sample is built from the data
    EXPECT_EQ(sample.cardinality, 66000u);
    // A sample holds at most 1024 rows, however large the relation is.
    EXPECT_EQ(sample.rowCount(), 1024u);
    EXPECT_EQ(sample.computedAt, 77u);
    EXPECT_EQ(relation->cardinality(), 66000u);
    // Appending continues behind the reopened tuples
    insertRange(*relation, 66000, 66010);
    expectTuples(*relation, 66010);
    EXPECT_EQ(relation->cardinality(), 66010u);
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, StoredSampleIsKeptWhileTheCountAgrees) {
    struct Case {
        uint64_t stored;
        uint64_t tuples;
        bool kept;
    };
    // The stored sample survives a deviation of about a tenth in either direction: 99 rows more
    // than 1000 are accepted, 101 are not, and 100 fewer than 1100 are accepted. A count of zero
    // agrees with zero alone.
    const Case cases[] = {{1000, 1099, true}, {1000, 1101, false}, {1100, 1000, true}, {0, 0, true}, {0, 1, false}, {3, 0, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.stored) + " stored, " + to_string(c.tuples) + " in the files");
        {
            auto relation = table.open(path, false);
            insertRange(*relation, 0, c.tuples);
        }
        // Just the cardinality is set, so the count found after opening tells whether the file was
        // used or a new sample was built.
        TableSample stored;
        stored.cardinality = c.stored;
        // Written between closing and reopening the relation, so it is the file that the next open
        // finds.
        ASSERT_TRUE(SampleFile::write(path, table.id(), stored));
        TableSample sample;
        auto relation = table.open(path, true, &sample);
        EXPECT_EQ(sample.cardinality, c.kept ? c.stored : c.tuples);
        EXPECT_EQ(relation->cardinality(), c.kept ? c.stored : c.tuples);
        if (!c.kept) {
            EXPECT_EQ(sample.rowCount(), min<uint64_t>(c.tuples, 1024));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, BuiltSampleIsFixedByTheData) {
    // More than the 1024 rows of a sample, so rows have to be chosen and the choice can be
    // compared between the two runs.
    constexpr uint64_t tuples = 5000;
    vector<vector<uint8_t>> buffers;
    for (unsigned run = 0; run < 2; ++run) {
        {
            auto relation = table.open(path, false);
            insertRange(*relation, 0, tuples);
        }
        TableSample sample;
        table.open(path, true, &sample);
        buffers.push_back(sample.buffer);
        // 1024 distinct ids in ascending order, each with its own values
        ASSERT_EQ(sample.rowCount(), 1024u);
        const RelationLayout& layout = table.layout();
        const uint8_t* ids = sample.columnDataAt(0);
        // The argument is the column's byte offset in a tuple, 8 for the text behind the id, and
        // not a column number.
        const uint8_t* texts = sample.columnDataAt(8);
        int64_t previous = -1;
        for (uint32_t row = 0; row < 1024; ++row) {
            int64_t id;
            memcpy(&id, ids + row * 8, 8);
            // Strictly ascending ids prove both the order and that no row was drawn twice.
            EXPECT_GT(id, previous);
            EXPECT_LT(id, static_cast<int64_t>(tuples));
            previous = id;
            RuntimeString value;
            memcpy(&value, texts + row * 16, 16);
            // The sample's buffer is laid out by columns behind a 16-byte header, with the rounded
            // row count as the region length. The null bytes therefore start at that count times
            // their tuple offset.
            bool isNull = sample.buffer[16 + TableSample::roundedRows(1024) * layout.nullOffset + row] & 1;
            EXPECT_EQ(isNull, id % 5 == 4);
            // Long strings lie in the sample's own buffer, at an offset from its start, so they
            // can be read after the relation is closed.
            string stored = value.isInline() ? string(value.view()) : string(reinterpret_cast<const char*>(sample.buffer.data()) + value.word1, value.length());
            EXPECT_EQ(stored, isNull ? "" : textOf(id));
        }
    }
    // Two relations built from the same rows must yield identical bytes, which rules out a random
    // choice of rows.
    EXPECT_EQ(buffers[0], buffers[1]);
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, ReopenedStatisticsKeepTheSketchesOfTheData) {
    // The registers the inserts raised, then a reopen without a usable
    // sample: no file, a file whose sketches were lost, a file that counted
    // other tuples
    constexpr uint64_t tuples = 70000;
    TableSample inserted;
    {
        auto relation = table.open(path, false);
        insertRange(*relation, 0, tuples);
        // Taken from the live relation, so these sketches come from the inserts themselves and
        // serve as the reference for the rebuilt ones.
        table.logic->computeSample(relation.get(), inserted);
    }
    ASSERT_TRUE(inserted.holdsSketches(2));
    TableSample lost = inserted;
    // The sketches are still there in the right number but hold nothing, unlike in the next
    // variant, which has none.
    for (auto& sketch : lost.sketches) sketch.fill(0);
    TableSample missing = inserted;
    missing.sketches.clear();
    TableSample other = inserted;
    // These sketches are intact, but a count of 35000 against 70000 tuples is too far off for the
    // file to be used.
    other.cardinality = tuples / 2;
    struct Case {
        const char* name;
        const TableSample* stored;
        uint64_t cardinality;
    };
    const Case cases[] = {{"no file", nullptr, tuples}, {"zero sketches", &lost, tuples}, {"no sketches", &missing, tuples}, {"other count", &other, tuples}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case left behind, so that "no file" really starts without one.
        // Removing a file that does not exist is no error here.
        std::filesystem::remove(SampleFile::path(path, table.id()));
        if (c.stored) ASSERT_TRUE(SampleFile::write(path, table.id(), *c.stored));
        TableSample sample;
        auto relation = table.open(path, true, &sample);
        EXPECT_EQ(sample.cardinality, c.cardinality);
        // Reading the data again has to raise exactly the registers the inserts raised, not just
        // lead to a similar estimate.
        EXPECT_TRUE(sample.sketches == inserted.sketches);
        ASSERT_EQ(sample.columnStatistics.size(), 2u);
        // A sample has at most 1024 rows, so an estimate above 10000 cannot be a plain count of
        // its distinct values.
        EXPECT_GT(sample.columnStatistics[0].distinctCount, 10000.0);
        // The sample written at shutdown keeps them
        TableSample recomputed;
        table.logic->computeSample(relation.get(), recomputed);
        EXPECT_TRUE(recomputed.sketches == inserted.sketches);
    }
}
//---------------------------------------------------------------------------
TEST(RelationMapped, BuiltSampleCutsLongStrings) {
    TemporaryDirectory directory;
    string path = directory.file("db");
    MappedTable table({text});
    // One character encoded in two bytes of UTF-8, which tells a limit in characters from one in
    // bytes.
    string twoByte = "\xC3\xA9";
    struct Case {
        string value;
        string expected;
    };
    string many, cut;
    for (int i = 0; i < 250; ++i) many += twoByte;
    for (int i = 0; i < 200; ++i) cut += twoByte;
    string fewer;
    for (int i = 0; i < 150; ++i) fewer += twoByte;
    // The limit is 200 characters: 250 two-byte characters are cut to 200, which are 400 bytes,
    // while 150 of them stay whole although they take 300 bytes. Exactly 200 characters are not
    // cut.
    const vector<Case> cases = {{string(300, 'x'), string(200, 'x')}, {many, cut}, {fewer, fewer}, {string(200, 'y'), string(200, 'y')}, {"short", "short"}};
    {
        auto relation = table.open(path, false);
        TestWriter writer(*relation);
        for (auto& c : cases) {
            TupleBuilder builder(table.layout());
            builder.setString(0, c.value);
            writer.insert(builder.tuple);
        }
    }
    TableSample sample;
    table.open(path, true, &sample);
    // Five rows are fewer than a sample can hold, so each one is in it, and the loop can match
    // sample rows to cases by position.
    ASSERT_EQ(sample.rowCount(), cases.size());
    for (uint32_t row = 0; row < cases.size(); ++row) {
        SCOPED_TRACE(row);
        RuntimeString value;
        memcpy(&value, sample.columnDataAt(0) + row * 16, 16);
        string stored = value.isInline() ? string(value.view()) : string(reinterpret_cast<const char*>(sample.buffer.data()) + value.word1, value.length());
        EXPECT_EQ(stored, cases[row].expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, InsertsFeedTheStatistics) {
    auto relation = table.open(path, false);
    insertRange(*relation, 0, 3000);
    EXPECT_EQ(relation->cardinality(), 3000u);
    TableSample sample;
    table.logic->computeSample(relation.get(), sample);
    EXPECT_EQ(sample.cardinality, 3000u);
    EXPECT_EQ(sample.rowCount(), 1024u);
    ASSERT_EQ(sample.columnStatistics.size(), 2u);
    EXPECT_GT(sample.columnStatistics[0].distinctCount, 1000.0);
    EXPECT_EQ(table.logic->currentCardinality(relation.get(), 1), 3000u);
    // Two writers of one relation append in turn, each after the other's growth
    {
        // Both writers stay open together, so each has to continue at the place the other one left
        // and notice capacity the other one added.
        TestWriter first(*relation), second(*relation);
        // The rows cross the block ends at 65536 and 131072, so the data file grows while both
        // writers are in use.
        for (uint64_t k = 3000; k < 140000; k += 2) {
            ASSERT_EQ(first.insert(tupleOf(k).tuple), k);
            ASSERT_EQ(second.insert(tupleOf(k + 1).tuple), k + 1);
        }
    }
    EXPECT_EQ(relation->cardinality(), 140000u);
    expectTuples(*relation, 140000);
}
//---------------------------------------------------------------------------
TEST_F(MappedRelationTest, CommitFlushesTheAppendedRows) {
    Database database{nullptr};
    auto relation = table.open(path, false);
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    // Rolled back: nothing is flushed, and the next commit does not flush for it
    transaction.beginBlock();
    insertRange(*relation, 0, 10);
    // The rows are appended but the transaction is still open, so nothing counts as durable yet.
    EXPECT_EQ(relation->durableTupleCount(), 0u);
    transaction.rollbackBlock();
    EXPECT_EQ(relation->durableTupleCount(), 0u);
    // The rollback takes the rows out of the relation again, so the next append starts at tuple 0.
    EXPECT_EQ(relation->tupleCount(), 0u);
    transaction.beginBlock();
    // This transaction appended nothing. If the rolled back one had left the relation marked for
    // flushing, it would show here.
    transaction.commitBlock();
    EXPECT_EQ(relation->durableTupleCount(), 0u);
    // Committed: the rows are flushed before the commit returns; the rolled
    // back rows' places are taken again
    transaction.beginBlock();
    insertRange(*relation, 0, 70000);
    // A second append to the same relation in one transaction; the commit has to cover both
    // ranges, up to 70010.
    insertRange(*relation, 70000, 70010);
    EXPECT_EQ(relation->durableTupleCount(), 0u);
    transaction.commitBlock();
    EXPECT_EQ(relation->durableTupleCount(), 70010u);
    // An implicit transaction commits with its statement
    transaction.startStatement();
    // No block is open here; the append belongs to the transaction that startStatement began, and
    // commitIfActive ends it.
    insertRange(*relation, 70010, 70020);
    transaction.commitIfActive();
    EXPECT_EQ(relation->durableTupleCount(), 70020u);
}
//---------------------------------------------------------------------------
TEST(RelationMapped, RuntimeInterface) {
    MappedTable table({bigInt, text, nullableBigInt, integer});
    auto relation = table.open({}, false);
    // The state is followed by one 8-byte pointer per column of the relation, here four, so its
    // size depends on the table.
    EXPECT_EQ(relation->readerLocalStateSize(), sizeof(RelationMapped::ReaderLocalState) + 4 * 8);
    // Written as a number, so a change in the size of the insert state is noticed here.
    EXPECT_EQ(RelationMapped::insertLocalStateSize(), 24u);
    // Each function has to be registered under exactly this name with the address of the function
    // itself.
    test::expectRegisteredFunctions({
        {"talvo::RelationMapped::setupInsert", reinterpret_cast<void*>(&RelationMapped::setupInsert)},
        {"talvo::RelationMapped::insert", reinterpret_cast<void*>(&RelationMapped::insert)},
        {"talvo::RelationMapped::attachReader", reinterpret_cast<void*>(&RelationMapped::attachReader)},
        {"talvo::RelationMapped::Reader::init", reinterpret_cast<void*>(&RelationMapped::Reader::init)},
        {"talvo::RelationMapped::ReaderLocalState::next", reinterpret_cast<void*>(&RelationMapped::ReaderLocalState::next)},
        {"talvo::RelationMapped::Writer::destroy", reinterpret_cast<void*>(&RelationMapped::Writer::destroy)},
    });
    // The sizes of the last three are literal, so adding a field to one of these classes fails
    // here until the number is adapted.
    test::expectDeclaredTypes({
        {irTypeOfRelationMapped(), "talvo::RelationMapped", sizeof(RelationMapped)},
        {irTypeOfRelationMappedReader(), "talvo::RelationMapped::Reader", 120},
        {irTypeOfRelationMappedReaderLocalState(), "talvo::RelationMapped::ReaderLocalState", 2112},
        {irTypeOfRelationMappedWriter(), "talvo::RelationMapped::Writer", 72},
    });
    // Pointers to the relation are typed in signatures
    EXPECT_EQ(RelationMapped::Descriptors::attachReader.signature[1], irTypeOfRelationMapped().pointerTo());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
