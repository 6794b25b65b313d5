/*
 * Drives result collectors against a recording queue and checks the PostgreSQL messages, row
 * counts and errors that come out. A collector is used in a fixed order: init, optionally
 * writeRowDescription, then newRow, the values and endRow for each row, then finishQueryResult and
 * destroy; with an ordered queue, startMorsel and finishMorsel enclose the rows. Full buffers
 * leave through the shared queue while the rest ends up in the response's pendingOutput, so tests
 * that flush read the queue's bytes first and the response's after them. The last test exercises
 * the response's modes without a collector.
 */
#include "tools/server/PgQueryResultCollector.hpp"
#include "ResultTestSupport.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "rts/execution/Statement.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "tools/server/QueryResponse.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pgqueryresultcollectortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::resulttestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The integer type
const TypeWord integerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// A recording queue, a response on its pool and one integer output column
class PgQueryResultCollectorTest : public ::testing::Test {
    protected:
    // Declared before the response, which keeps working on the pool inside it; members are
    // destroyed in reverse order, so the pool outlives the response.
    RecordingQueue recording;
    // Shares the queue's pool because finishQueryResult chains chunks into the response and
    // refuses one on a different pool, as ResponseOnAnotherPoolIsRefused shows.
    QueryResponse response{&recording.pool, QueryResponse::Mode::ReadyOnly};
    // The column expression below points at this member, so it has to be declared before the
    // columns and outlive them.
    IU iu{integerType, "n"};
    // The single column passed to writeRowDescription; rowsOf expects it back as the name n with
    // OID 23.
    vector<QueryOutputColumn> columns;
    /// Storage of collectors
    alignas(PgQueryResultCollector) unsigned char storage[4][sizeof(PgQueryResultCollector)];

    // The storage stays raw bytes here: a slot becomes a collector by init and stops being one by
    // destroy, so each test must pair the two on the slots it uses.
    PgQueryResultCollectorTest() { columns.emplace_back("n", make_unique<IURefExpression>(&iu), Collation{}); }

    /// Collector i of the storage
    PgQueryResultCollector* collector(unsigned i) { return reinterpret_cast<PgQueryResultCollector*>(storage[i]); }
    /// Writes rows of one integer each
    void writeRows(PgQueryResultCollector* c, int from, int to) {
        // The range is half open: from 0 to 3 writes the rows 0, 1 and 2, and equal bounds write
        // nothing, which the empty morsel relies on.
        for (int value = from; value < to; ++value) {
            PgQueryResultCollector::newRow(c);
            IntegerRuntime::output(c, integerType, value);
            PgQueryResultCollector::endRow(c);
        }
    }
    /// The integers of the DataRows of the bytes, after an optional RowDescription
    vector<int> rowsOf(const string& bytes, bool withDescription) {
        // The result keeps message order, so callers can compare it directly when the order is
        // defined and have to sort it when it is not.
        vector<int> values;
        auto messages = decodeMessages(bytes);
        size_t first = 0;
        if (withDescription) {
            EXPECT_FALSE(messages.empty());
            // EXPECT_FALSE records the failure but does not stop, so this return keeps messages[0]
            // from being read in an empty vector.
            if (messages.empty()) return values;
            EXPECT_EQ(messages[0].type, 'T');
            // OID 23 is PostgreSQL's int4, the type announced for the integer column.
            EXPECT_EQ((vector<pair<string, int32_t>>{{"n", 23}}), decodeRowDescription(messages[0].body));
            first = 1;
        }
        // Starts after the description if there was one; a second RowDescription, or one behind
        // the rows, fails the check for D.
        for (size_t index = first; index < messages.size(); ++index) {
            EXPECT_EQ(messages[index].type, 'D');
            auto fields = decodeDataRow(messages[index].body);
            // A row with another field count or a NULL adds no value, so it shows up as a missing
            // element when the caller compares the result or its size.
            if (fields.size() == 1 && fields[0]) values.push_back(stoi(*fields[0]));
        }
        return values;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, DataRowBytes) {
    PgQueryResultCollector* c = collector(0);
    // One row with a one-digit value, a two-digit value and a NULL covers the three shapes of a
    // field: the length counts text bytes, and a NULL has a length but no bytes.
    PgQueryResultCollector::init(c, 3, &recording.queue, 0);
    PgQueryResultCollector::newRow(c);
    IntegerRuntime::output(c, integerType, 1);
    IntegerRuntime::output(c, integerType, 22);
    PgQueryResultCollector::writeNull(c);
    PgQueryResultCollector::endRow(c);
    // The length 0x15 is 21: 4 for itself, 2 for the field count, 4+1 for "1", 4+2 for "22" and 4
    // for the NULL's length of -1. The type byte D is not counted, hence 22 bytes in all. The
    // literal is split after \x01 and \x02 because a following digit would be read as part of the
    // hex escape.
    EXPECT_EQ(bytesOf(c->getBuffer()), string("D\0\0\0\x15\0\x03\0\0\0\x01" "1\0\0\0\x02" "22\xFF\xFF\xFF\xFF", 22));
    // An empty text is length 0 without bytes
    PgQueryResultCollector::destroy(c);
    // The same storage is initialised anew, which is why destroy has to come first.
    PgQueryResultCollector::init(c, 1, &recording.queue, 0);
    PgQueryResultCollector::newRow(c);
    TextRuntime::output(c, typeword::make(SqlTypeId::Text), RuntimeString{0, 0});
    PgQueryResultCollector::endRow(c);
    // Length 10 is 4 for itself, 2 for the count and 4 for a field length of 0. That zero is what
    // tells an empty text from a NULL, whose field length is -1.
    EXPECT_EQ(bytesOf(c->getBuffer()), string("D\0\0\0\x0a\0\x01\0\0\0\0", 11));
    // Zero columns: rows with a count of 0
    PgQueryResultCollector::destroy(c);
    // Without columns there is no value call between newRow and endRow, yet the row must still
    // produce a message and be counted.
    PgQueryResultCollector::init(c, 0, &recording.queue, 5);
    PgQueryResultCollector::newRow(c);
    PgQueryResultCollector::endRow(c);
    EXPECT_EQ(bytesOf(c->getBuffer()), string("D\0\0\0\x06\0\0", 7));
    EXPECT_EQ(c->getRowCount(), 1u);
    PgQueryResultCollector::destroy(c);
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, ColumnLimit) {
    // 32766 columns are accepted and 32767 refused, so the pair pins the boundary exactly. The
    // refusal comes from init itself, before a row is started.
    PgQueryResultCollector::init(collector(0), 32766, &recording.queue, 1000);
    PgQueryResultCollector::destroy(collector(0));
    try {
        PgQueryResultCollector::init(collector(0), 32767, &recording.queue, 1000);
        // FAIL leaves the test at once, so a missing exception cannot go unnoticed by skipping the
        // handler.
        FAIL() << "32767 columns accepted";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "54000");
        EXPECT_STREQ(e.what(), "number of columns overflow");
    }
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, FieldsPastTheProtocolLimitsAreRefusedBeforeTheyTakeRoom) {
    // A value longer than a value may be, and a row whose DataRow length
    // would pass its Int32: 54000 before any room is taken, so no message
    // with a wrapped length can be written. The value of 1 GB is reserved,
    // never written.
    PgQueryResultCollector* c = collector(0);
    // Three columns leave room in the row for the integer, the value of the largest length and one
    // more field that must be refused.
    PgQueryResultCollector::init(c, 3, &recording.queue, 0);
    PgQueryResultCollector::newRow(c);
    IntegerRuntime::output(c, integerType, 1);
    struct Case {
        const char* name;
        uint64_t length;
        const char* message;
    };
    // The first two lengths break the limit of a single value, 2^30-1 bytes. The third is allowed
    // by itself but not in this row: 4 for the length, 2 for the count, 4+1 for the integer and
    // twice 4+1073741823 give 2147483665, above 2147483647.
    const Case cases[] = {
        {"a value past the limit", RuntimeString::maxLength + 1, "value of 1073741824 bytes exceeds the limit of 1073741823 bytes"},
        {"a value of 2^31 bytes", uint64_t(1) << 31, "value of 2147483648 bytes exceeds the limit of 1073741823 bytes"},
        {"a second value of the largest length", RuntimeString::maxLength, "DataRow message of 2147483665 bytes exceeds the protocol's limit of 2147483647 bytes"},
    };
    // Has to succeed and come before the loop: the sum of the third case includes this field. It
    // also shows that a value of exactly the maximum length is accepted.
    c->prepare(RuntimeString::maxLength);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Taken anew for each case, after the large reservation, so the check below sees any room
        // a refused call would have added.
        uint64_t total = c->getBuffer().getTotal();
        try {
            c->prepare(k.length);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "54000");
            EXPECT_EQ(string(e.what()), k.message);
        }
        // The total is unchanged after the refusal, so the collector remains usable for the next
        // case and a failed prepare has no partial effect on the buffer size.
        EXPECT_EQ(c->getBuffer().getTotal(), total);
    }
    // The row is still open here, without endRow or finishQueryResult; destroying the collector
    // must not push it to the queue.
    PgQueryResultCollector::destroy(c);
    EXPECT_TRUE(recording.chunks.empty());
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, SerialResultWithoutRowsLeavesTheDescriptionToTheResponse) {
    PgQueryResultCollector* c = collector(0);
    PgQueryResultCollector::init(c, 1, &recording.queue, 10);
    PgQueryResultCollector::writeRowDescription(c, columns.data(), 1);
    // Runs before destroy because it is the step that hands the collector's remaining buffer and
    // row count to the response.
    PgQueryResultCollector::finishQueryResult(c, &response);
    PgQueryResultCollector::destroy(c);
    // Nothing was queued, so there is nothing to complete either: completions stays 0 and the
    // RowDescription is found only in pendingOutput, followed by no rows.
    EXPECT_TRUE(recording.chunks.empty());
    EXPECT_TRUE(recording.queue.nothingWritten());
    EXPECT_EQ(recording.completions, 0);
    EXPECT_EQ(response.rowCount, 0);
    EXPECT_EQ(rowsOf(bytesOf(response.pendingOutput), true), vector<int>{});
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, RowCountGrowsPast32Bits) {
    // The rows of collectors that finished before, as many as 32 bits hold
    response.rowCount = 2147483647;
    PgQueryResultCollector* c = collector(0);
    PgQueryResultCollector::init(c, 1, &recording.queue, 10);
    writeRows(c, 0, 3);
    PgQueryResultCollector::finishQueryResult(c, &response);
    PgQueryResultCollector::destroy(c);
    // The collector's 3 rows are added to the count already there: 2147483647 + 3 = 2147483650,
    // which a signed 32-bit counter could not hold.
    EXPECT_EQ(response.rowCount, 2147483650);
    // The command tag has to print the full 64-bit count as well, not a truncated one.
    EXPECT_EQ(commandCompletion(statementkind::Select, response.rowCount), "SELECT 2147483650");
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, SerialResultThatFitsOneBufferGoesWholeToTheResponse) {
    PgQueryResultCollector* c = collector(0);
    PgQueryResultCollector::init(c, 1, &recording.queue, 100);
    PgQueryResultCollector::writeRowDescription(c, columns.data(), 1);
    // Each message takes 11 bytes plus its digits, so the 50 rows need 10*12 + 40*13 = 640 bytes,
    // which stay in the first buffer.
    writeRows(c, 0, 50);
    PgQueryResultCollector::finishQueryResult(c, &response);
    PgQueryResultCollector::destroy(c);
    EXPECT_TRUE(recording.chunks.empty());
    EXPECT_EQ(response.rowCount, 50);
    vector<int> expected;
    for (int value = 0; value < 50; ++value) expected.push_back(value);
    // Description and rows are both in the response and in the order written, with the queue left
    // out entirely.
    EXPECT_EQ(rowsOf(bytesOf(response.pendingOutput), true), expected);
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, SerialResultFlushesFullBuffersThroughTheQueue) {
    PgQueryResultCollector* c = collector(0);
    // The small size passed here against 5000 rows makes the buffer fill repeatedly: the rows
    // alone take 55000 bytes plus 18890 digits.
    PgQueryResultCollector::init(c, 1, &recording.queue, 2);
    PgQueryResultCollector::writeRowDescription(c, columns.data(), 1);
    writeRows(c, 0, 5000);
    PgQueryResultCollector::finishQueryResult(c, &response);
    PgQueryResultCollector::destroy(c);
    EXPECT_GT(recording.chunks.size(), 2u);
    // Several chunks are written but the queue completes once, when the only collector finishes.
    EXPECT_EQ(recording.completions, 1);
    EXPECT_EQ(response.rowCount, 5000);
    vector<int> expected;
    for (int value = 0; value < 5000; ++value) expected.push_back(value);
    // The queue's bytes go first because the response holds the tail. Comparing the joined string
    // also proves that no message is lost or repeated where one buffer ends and the next begins.
    EXPECT_EQ(rowsOf(recording.written() + bytesOf(response.pendingOutput), true), expected);
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, DescriptionOvertakesRowsQueuedByOtherCollectors) {
    // A second collector's full buffer is queued before the first
    // collector, which holds the RowDescription, finishes
    PgQueryResultCollector::init(collector(0), 1, &recording.queue, 0);
    PgQueryResultCollector::init(collector(1), 1, &recording.queue, 0);
    PgQueryResultCollector::writeRowDescription(collector(0), columns.data(), 1);
    writeRows(collector(1), 100, 2100);
    // The queue has accepted buffers of the second collector, but the writer has received none:
    // rows must not go out ahead of the RowDescription that the first collector still holds.
    EXPECT_FALSE(recording.queue.nothingWritten());
    EXPECT_TRUE(recording.chunks.empty());
    writeRows(collector(0), 0, 2);
    // All collectors finish before the first is destroyed, and each adds its rows to the one
    // shared response.
    for (unsigned i : {0u, 1u}) PgQueryResultCollector::finishQueryResult(collector(i), &response);
    for (unsigned i : {0u, 1u}) PgQueryResultCollector::destroy(collector(i));
    EXPECT_EQ(response.rowCount, 2002);
    // Passing true makes rowsOf insist on the description as the very first message, which is the
    // point of this test.
    vector<int> values = rowsOf(recording.written() + bytesOf(response.pendingOutput), true);
    EXPECT_EQ(values.size(), 2002u);
    // Without an ordered queue the collectors' rows may interleave by buffer, so the values are
    // sorted and checked by count and ends: 2 rows from 0 and 2000 rows from 100 up to 2099.
    sort(values.begin(), values.end());
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), 2099);
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, MorselsReachTheWriterInMorselOrder) {
    // Set before a collector is initialised or a buffer pushed, so the whole run is ordered by
    // morsel number.
    recording.queue.setOrdered();
    // Two collectors take morsels 0-3 out of order; morsel 2 has no rows
    PgQueryResultCollector::init(collector(0), 1, &recording.queue, 0);
    PgQueryResultCollector::init(collector(1), 1, &recording.queue, 0);
    // Takes one morsel through a collector. The description belongs to morsel 0 because that
    // morsel is written first, whichever collector runs it and however late.
    auto run = [&](unsigned c, int64_t morsel, int from, int to) {
        PgQueryResultCollector::startMorsel(collector(c), morsel);
        if (morsel == 0) PgQueryResultCollector::writeRowDescription(collector(c), columns.data(), 1);
        writeRows(collector(c), from, to);
        PgQueryResultCollector::finishMorsel(collector(c));
    };
    run(1, 1, 1000, 3000);
    run(0, 3, 3000, 3010);
    run(1, 2, 0, 0);
    // Morsels 1, 2 and 3 are finished but have to wait, since morsel 0 precedes them.
    EXPECT_TRUE(recording.chunks.empty());
    // Supplies the missing first morsel, after which the waiting ones can follow in the order 1,
    // 2, 3.
    run(0, 0, 0, 1000);
    for (unsigned i : {0u, 1u}) PgQueryResultCollector::finishQueryResult(collector(i), &response);
    for (unsigned i : {0u, 1u}) PgQueryResultCollector::destroy(collector(i));
    EXPECT_EQ(recording.completions, 1);
    EXPECT_EQ(response.rowCount, 3010);
    // finishMorsel has already pushed each morsel's rows to the queue, so finishQueryResult has no
    // bytes left for the response and contributes the count: 1000 + 2000 + 0 + 10 = 3010.
    EXPECT_TRUE(bytesOf(response.pendingOutput).empty());
    // The empty morsel still pushed a chunk holding nothing
    EXPECT_NE(find(recording.chunks.begin(), recording.chunks.end(), string()), recording.chunks.end());
    vector<int> expected;
    for (int value = 0; value < 3010; ++value) expected.push_back(value);
    // Compared without sorting: the values ascend from 0 to 2999 and on to 3009 just when the
    // morsels were written in order.
    EXPECT_EQ(rowsOf(recording.written(), true), expected);
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, SmallMorselsKeepASmallBufferAndFullBuffersGrowItAgain) {
    // A buffer sized for the largest output per morsel would be allocated,
    // queued and freed again for every one-row morsel
    recording.queue.setOrdered();
    PgQueryResultCollector* c = collector(0);
    PgQueryResultCollector::init(c, 1, &recording.queue, 1000000);
    // Usable bytes of the current buffer: the total less one header per chunk.
    auto capacity = [&] { return c->getBuffer().getTotal() - ChunkedBuffer::headerSize * c->getBuffer().getChunkCount(); };
    const uint64_t largest = capacity();
    EXPECT_GE(largest, 1000000u);
    // Morsels 0 to 2 write one row each, with the morsel number as value, so that the values of
    // the whole run still count up from 0.
    for (int64_t morsel = 0; morsel < 3; ++morsel) {
        PgQueryResultCollector::startMorsel(c, morsel);
        if (morsel == 0) PgQueryResultCollector::writeRowDescription(c, columns.data(), 1);
        writeRows(c, static_cast<int>(morsel), static_cast<int>(morsel) + 1);
        PgQueryResultCollector::finishMorsel(c);
        // Finishing a morsel with little output leaves a buffer of the minimum size, although init
        // had asked for the large one.
        EXPECT_EQ(capacity(), ChunkedBuffer::minChunkSize) << "morsel " << morsel;
    }
    // A large morsel fills its buffers, which grow back to the largest size
    PgQueryResultCollector::startMorsel(c, 3);
    // Writes 199997 rows, about 3.3 million bytes, enough to fill even a buffer of the largest
    // size several times.
    writeRows(c, 3, 200000);
    // The allocator may round either size up to its own size class
    EXPECT_GE(capacity(), 1000000u);
    EXPECT_LE(capacity(), largest);
    PgQueryResultCollector::finishMorsel(c);
    PgQueryResultCollector::finishQueryResult(c, &response);
    PgQueryResultCollector::destroy(c);
    EXPECT_EQ(response.rowCount, 200000);
    vector<int> expected;
    for (int value = 0; value < 200000; ++value) expected.push_back(value);
    EXPECT_EQ(rowsOf(recording.written() + bytesOf(response.pendingOutput), true), expected);
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, CancelledQueueLeavesBuffersToTheCollector) {
    PgQueryResultCollector* c = collector(0);
    PgQueryResultCollector::init(c, 1, &recording.queue, 0);
    int cancelled = 0;
    // The callback counts its calls; the queue is cancelled before the first row, so every buffer
    // filled below meets a cancelled queue.
    recording.queue.cancel([&] { ++cancelled; });
    writeRows(c, 0, 3000);
    // The usual closing calls still have to work after a cancel, with destroy ending the collector
    // as in any other run.
    PgQueryResultCollector::finishQueryResult(c, &response);
    PgQueryResultCollector::destroy(c);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(recording.chunks.empty());
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, ResponseOnAnotherPoolIsRefused) {
    // Region, pool and response are declared in this order so that they are destroyed in reverse,
    // the response while its pool still exists.
    alignas(16) char otherRegion[MemoryPool::initialRegionSize];
    MemoryPool otherPool{otherRegion, otherRegion + sizeof(otherRegion)};
    QueryResponse foreign(&otherPool, QueryResponse::Mode::ReadyOnly);
    PgQueryResultCollector* c = collector(0);
    PgQueryResultCollector::init(c, 1, &recording.queue, 10);
    writeRows(c, 0, 3);
    try {
        // A chunk has to be returned to the pool it came from, so chaining it into a response on
        // another pool is refused with the internal error XX000.
        PgQueryResultCollector::finishQueryResult(c, &foreign);
        ADD_FAILURE() << "chunks chained across pools";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
    }
    // The refusal comes before any chunk is linked, so the response stays empty and the collector
    // is still there to be destroyed.
    EXPECT_EQ(foreign.pendingOutput.getHead(), nullptr);
    PgQueryResultCollector::destroy(c);
}
//---------------------------------------------------------------------------
TEST_F(PgQueryResultCollectorTest, ResponseModes) {
    MemoryPool* pool = &recording.pool;
    QueryResponse::Timings timings{1, 2, 3, 4, 5};
    struct Case {
        QueryResponse response;
        QueryResponse::Mode mode;
        int64_t rowCount;
        bool commandComplete, pending;
    };
    // Only the two Tag responses send a CommandComplete, and none starts with pending output. The
    // count of 3000000000 exceeds 32 bits signed, and the copyIn response carries its argument 4
    // as the row count.
    Case cases[] = {{QueryResponse(pool, QueryResponse::Mode::EmptyQuery), QueryResponse::Mode::EmptyQuery, 0, false, false},
                    {QueryResponse(pool, QueryResponse::Mode::ReadyOnly), QueryResponse::Mode::ReadyOnly, 0, false, false},
                    {QueryResponse::copyIn(pool, 4), QueryResponse::Mode::CopyIn, 4, false, false},
                    {QueryResponse(pool, 7, statementkind::Insert, "x", timings), QueryResponse::Mode::Tag, 7, true, false},
                    {QueryResponse(pool, 3000000000, statementkind::Copy, "", timings), QueryResponse::Mode::Tag, 3000000000, true, false}};
    for (Case& c : cases) {
        EXPECT_EQ(c.response.mode, c.mode);
        EXPECT_EQ(c.response.rowCount, c.rowCount);
        EXPECT_EQ(c.response.sendsCommandComplete(), c.commandComplete);
        EXPECT_EQ(c.response.hasPendingOutput(), c.pending);
    }
    EXPECT_EQ(cases[2].response.statementKind, statementkind::Copy);
    // Rows keeps the row count and the pending output; moving hands both on
    QueryResponse& rows = cases[1].response;
    // Sets up what collectors leave behind, a count and pending bytes, before setRows turns the
    // ReadyOnly response into one with rows.
    rows.rowCount = 12;
    memcpy(rows.pendingOutput.append(3), "abc", 3);
    rows.setRows(statementkind::Select, "s", timings);
    QueryResponse moved(std::move(rows));
    EXPECT_TRUE(moved.hasPendingOutput());
    EXPECT_EQ(moved.rowCount, 12);
    EXPECT_EQ(bytesOf(moved.pendingOutput), "abc");
    // The source must give up its chunks; if both objects kept the head, the same chunks would
    // have two owners.
    EXPECT_EQ(rows.pendingOutput.getHead(), nullptr);
    // Changing to a tag alters the mode but keeps the output already pending, so those bytes are
    // not lost.
    moved.setTagged(-1, statementkind::CreateTable, "", timings);
    EXPECT_EQ(moved.mode, QueryResponse::Mode::Tag);
    EXPECT_EQ(bytesOf(moved.pendingOutput), "abc");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
