/*
 * Pins down how a scan cuts the rows of a system table into morsels, how it stores those rows, and
 * how its set-up fails. The sizing and progress tests build a Reader that only claims rows, start
 * a Job on it and pick morsels until nothing is left. The layout test appends real values and
 * compares the whole buffer byte by byte. The failure tests run Reader::init on raw memory, expect
 * a RuntimeException, and still call Reader::destroy, because init leaves a reader behind even
 * when it throws.
 */
#include "rts/operator/SystemTableScanOperator.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/operator/SystemTableTestSupport.hpp"
#include "rts/operator/SystemTables.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include <algorithm>
#include <new>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace systemtablescanoperatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::operatortest;
using namespace talvo::systemtabletest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Reader = SystemTableScanOperator::Reader;
using Morsel = SystemTableScanOperator::Morsel;
using JobStorage = JobArea<SystemTableScanOperator::Job>;
//---------------------------------------------------------------------------
/// A reader that claims rowCount rows without holding them: enough for the job
Reader readerOf(uint64_t rowCount) {
    // The job works from rowCount and the buffer address, so 30,000,000 claimed rows cost no more
    // than the header here. The slots and rows behind the header don't exist, so tests may compare
    // the pointers of such a morsel but must not read through them.
    Reader reader{};
    reader.writeHeader(0);
    reader.rowCount = rowCount;
    return reader;
}
//---------------------------------------------------------------------------
/// A table whose producer runs out of memory after its first row
class ExhaustedTable final : public SystemTable {
    public:
    /// Constructor
    ExhaustedTable() : SystemTable(9, "exhausted", systemtables::talvoNamespace, {{"x", typeword::make(SqlTypeId::Integer)}}) {}
    /// One row, then the failure
    uint64_t produceRows(Reader& reader, uint64_t) override {
        // Two rows are announced and one is written, so the buffer already holds data when the
        // exception leaves. That makes an empty buffer afterwards proof that init released it, not
        // that nothing was ever allocated.
        reader.writeHeader(2);
        reader.beginRow(0);
        reader.appendInteger(1);
        throw bad_alloc();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SystemTableScanOperator, MorselSizeIsAThousandthWithinBounds) {
    struct Case {
        uint64_t rows;
        uint32_t morselSize;
        bool singleMorsel;
    };
    // The size is rows / 1000, held between 1000 and 20000: 25,000 rows would give 25 and are
    // raised to 1000, 2,000,000 give 2000, and 30,000,000 would give 30,000 and are cut to 20,000.
    // The pair 1000 and 1001 marks the edge where one morsel no longer covers the table.
    const Case cases[] = {{0, 1000, true}, {50, 1000, true}, {1000, 1000, true}, {1001, 1000, false}, {25000, 1000, false}, {2000000, 2000, false}, {20000000, 20000, false}, {30000000, 20000, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.rows);
        Reader reader = readerOf(c.rows);
        JobStorage storage(&reader);
        EXPECT_EQ(storage.job().getMorselSize(), c.morselSize);
        EXPECT_EQ(storage.job().isSingleMorsel(), c.singleMorsel);
        EXPECT_EQ(storage.job().progress().total, c.rows);
    }
}
//---------------------------------------------------------------------------
TEST(SystemTableScanOperator, LastMorselsSplitTheRestInHalves) {
    struct Case {
        const char* name;
        uint64_t rows;
        vector<pair<uint64_t, uint64_t>> morsels;
    };
    // While at least two morsels' worth of rows remain, a pick takes a full morsel; between one
    // and two it takes half, rounded down; at one or less it takes all. With 2500 rows the first
    // pick leaves 1500, the second takes 750 and the third the last 750. With 1501 the halves are
    // 750 and 751.
    const Case cases[] = {
        {"no rows", 0, {}},
        {"one row", 1, {{0, 1}}},
        {"fewer rows than a morsel", 50, {{0, 50}}},
        {"2,500 rows", 2500, {{0, 1000}, {1000, 1750}, {1750, 2500}}},
        {"two morsels", 2000, {{0, 1000}, {1000, 2000}}},
        {"one and a half morsels, odd", 1501, {{0, 750}, {750, 1501}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader = readerOf(c.rows);
        JobStorage storage(&reader);
        vector<pair<uint64_t, uint64_t>> morsels;
        for (auto& morsel : pickAll<Morsel>(storage.job())) {
            morsels.emplace_back(morsel.from, morsel.to);
            EXPECT_EQ(morsel.data, reader.buffer.data());
            // The offsets pointer stays at slot 0 even for a morsel that starts at row 1000, so
            // from and to are row numbers in the whole table, not relative to the morsel.
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(morsel.offsets), reader.buffer.data() + 8);
        }
        EXPECT_EQ(morsels, c.morsels);
        Morsel morsel;
        // A drained job has to keep answering NothingLeft, since a worker may ask again after the
        // last morsel is gone.
        EXPECT_EQ(storage.job().pickStaticMorsel(5, &morsel), PickResult::NothingLeft);
        EXPECT_TRUE(storage.job().isSingleMorsel());
        // An empty table stays at 0.0 even when drained; dividing 0 by 0 rows would give NaN.
        EXPECT_EQ(storage.job().progress().fraction, c.rows ? 1.0 : 0.0);
    }
}
//---------------------------------------------------------------------------
TEST(SystemTableScanOperator, ProgressIsTheFractionHandedOut) {
    Reader reader = readerOf(2500);
    JobStorage storage(&reader);
    auto& job = storage.job();
    EXPECT_EQ(job.progress().fraction, 0.0);
    Morsel morsel;
    ASSERT_EQ(job.pickStaticMorsel(0, &morsel), PickResult::Picked);
    // Progress counts rows when they are picked, not when they are processed: 1000 of 2500 gives
    // 0.4, and the half morsel up to row 1750 gives 0.7.
    EXPECT_DOUBLE_EQ(job.progress().fraction, 0.4);
    EXPECT_FALSE(job.isSingleMorsel());
    ASSERT_EQ(job.pickStaticMorsel(0, &morsel), PickResult::Picked);
    // The answer depends on what is left, not on the table size: 1500 remaining rows need more
    // than one pick, the last 750 do not.
    EXPECT_TRUE(job.isSingleMorsel());
    EXPECT_DOUBLE_EQ(job.progress().fraction, 0.7);
}
//---------------------------------------------------------------------------
TEST(SystemTableScanOperator, ConcurrentPicksHandOutEveryRowOnce) {
    Reader reader = readerOf(3000000);
    JobStorage storage(&reader);
    auto morsels = pickAllConcurrently<Morsel>(storage.job(), testThreadCount());
    // Threads finish in no fixed order, so the morsels are sorted by their start; after that, a
    // gap or an overlap shows up as a start that differs from the previous end.
    sort(morsels.begin(), morsels.end(), [](const Morsel& a, const Morsel& b) { return a.from < b.from; });
    uint64_t expected = 0;
    for (auto& morsel : morsels) {
        ASSERT_EQ(morsel.from, expected);
        ASSERT_GT(morsel.to, morsel.from);
        ASSERT_LE(morsel.to - morsel.from, 3000u);
        expected = morsel.to;
    }
    // The loop can't notice missing rows at the end, or an empty result, so the last end is
    // checked against the row count.
    EXPECT_EQ(expected, 3000000u);
}
//---------------------------------------------------------------------------
TEST(SystemTableScanOperator, RowsAreUnalignedValuesBehindTheOffsets) {
    Reader reader{};
    reader.writeHeader(3);
    reader.beginRow(0);
    reader.appendBool(true);
    reader.appendInteger(-7);
    reader.beginRow(1);
    reader.appendNullText();
    reader.appendDouble(2.5);
    reader.appendSmallInt(-2);
    reader.appendChar1(U'\u00e9');
    reader.appendText("ab");
    // The rows start at 32, behind 8 header bytes and three slots of 8. Row 0 takes 1 byte for the
    // bool and 4 for the integer, so row 1 starts at 37, and its double follows the 5 bytes of the
    // NULL text without padding. Slot 2 stays zero because beginRow(2) is never called.
    const uint8_t expected[] = {3, 0, 0, 0, 0, 0, 0, 0,                            // header
                                32, 0, 0, 0, 0, 0, 0, 0, 37, 0, 0, 0, 0, 0, 0, 0,  // offsets of rows 0 and 1
                                0, 0, 0, 0, 0, 0, 0, 0,                            // the unused slot
                                1, 0xF9, 0xFF, 0xFF, 0xFF,                         // row 0
                                1, 0, 0, 0, 0,                                     // row 1: NULL text
                                0, 0, 0, 0, 0, 0, 4, 0x40,                         // 2.5
                                0xFE, 0xFF, 0xE9, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'};
    EXPECT_EQ(reader.buffer, vector<uint8_t>(begin(expected), end(expected)));
    // A producer that writes more rows than announced is caught
    try {
        // Three announced rows have the slots 0 to 2, so 3 is the first index whose slot would
        // overlap the row data.
        reader.beginRow(3);
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "XX000");
    }
}
//---------------------------------------------------------------------------
TEST(SystemTableScanOperator, UnknownTableFailsWithAnEmptyReader) {
    // Raw bytes stand in for a Reader because init has to build the object itself; a declared
    // Reader would already be constructed and would be destroyed a second time at the end of the
    // scope.
    alignas(8) uint8_t area[sizeof(Reader)];
    auto* reader = reinterpret_cast<Reader*>(area);
    try {
        Reader::init(reader, 0, 7);
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "XX000");
    }
    EXPECT_EQ(reader->buffer.capacity(), 0u);
    Reader::destroy(reader);
}
//---------------------------------------------------------------------------
TEST(SystemTableScanOperator, MemoryExhaustionFailsTheQueryWithAnEmptyReader) {
    // Constructing the table registers it under its number, which is how init finds it, so it has
    // to outlive that call.
    ExhaustedTable table;
    alignas(8) uint8_t area[sizeof(Reader)];
    auto* reader = reinterpret_cast<Reader*>(area);
    try {
        Reader::init(reader, 0, table.getNumber());
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& error) {
        // The bad_alloc must not escape as it is: init turns it into a RuntimeException with the
        // SQLSTATE for out of memory, distinct from the internal error of an unknown table.
        EXPECT_EQ(error.sqlState(), "53200");
    }
    EXPECT_EQ(reader->buffer.capacity(), 0u);
    Reader::destroy(reader);
}
//---------------------------------------------------------------------------
TEST(SystemTableScanOperator, Registered) {
    // The names are plain strings that the compiler doesn't tie to the types, so renaming Reader
    // or Job means changing the registered name and this one together.
    typetest::expectRegistered("SystemTableScanOperator::Reader", {&Reader::Descriptors::init, &Reader::Descriptors::destroy});
    typetest::expectRegistered("SystemTableScanOperator::Job", {&SystemTableScanOperator::Job::Descriptors::init, &SystemTableScanOperator::Job::Descriptors::destroy});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
