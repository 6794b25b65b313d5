#include "LogTestSupport.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/transaction/LogBuffer.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace logrecordwritertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A created log in memory; flush cycles run on the test thread
class LogRecordWriterTest : public ::testing::Test {
    protected:
    /// The in-memory directory
    unique_ptr<InMemoryDirectory> directory = InMemoryFileRegistry::addDirectory("talvowritertest");
    /// The log
    WriteAheadLog log{nullptr, "talvowritertest/db"};

    void SetUp() override { ASSERT_TRUE(log.create()); }

    /// Writes the log's published records to its files and reads them all
    vector<LogRecordHeader> flushAndReadHeaders() {
        log.flushCycle();
        vector<LogRecordHeader> result;
        LogReader reader(log.getPath(), 0, log.endPosition());
        LogRecordView record;
        while (reader.next(record)) result.push_back(record.header);
        return result;
    }
};
//---------------------------------------------------------------------------
TEST_F(LogRecordWriterTest, LsnRules) {
    struct Case {
        const char* name;
        uint64_t bufferLast;
        /// The chain's lastLsn; noChain for none
        uint64_t chain;
        uint64_t minimum;
        /// assignLsnAtLeast instead of assignLsn
        bool atLeast;
        uint64_t lsn;
        uint64_t chainAfter;
    };
    constexpr uint64_t noChain = ~uint64_t(0);
    Case cases[] = {
        {"consecutive in one buffer", 7, 0, 0, false, 8, 8},
        {"a page at LSN 500 lifts the record to 501", 7, 0, 501, false, 501, 501},
        {"the chain lies above the buffer", 7, 12, 0, false, 13, 13},
        {"the buffer lies above the chain", 30, 12, 0, false, 31, 31},
        {"commit after parts at 7 and 12", 3, 12, 13, true, 13, 12},
        {"at least ignores the chain", 3, 50, 0, true, 4, 50},
        {"without a chain", 5, noChain, 0, false, 6, noChain},
        {"compared unsigned", 0x8000000000000000ull, 3, 4, false, 0x8000000000000001ull, 0x8000000000000001ull},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = log.threadBuffer();
        handle.buffer->lastLsn = c.bufferLast;
        uint64_t chain = c.chain;
        LogRecordWriter writer(handle, LogRecordKind::CreateTable, 9, 1, c.chain == noChain ? nullptr : &chain, 0);
        EXPECT_EQ(c.atLeast ? writer.assignLsnAtLeast(c.minimum) : writer.assignLsn(c.minimum), c.lsn);
        EXPECT_EQ(chain, c.chainAfter);
        EXPECT_EQ(handle.buffer->lastLsn, c.lsn);
        EXPECT_EQ(LogRecordHeader::load(writer.payload() - LogRecordHeader::size).lsn, c.lsn);
        writer.finish();
    }
}
//---------------------------------------------------------------------------
TEST_F(LogRecordWriterTest, PageLsnsRiseAcrossThreads) {
    // Three page changes by two threads whose buffers are far apart; each
    // takes at least the page LSN + 1 and becomes the page LSN
    uint64_t page[8] = {500};
    const uint64_t pageId = 4242;
    auto logPageChange = [&](uint64_t bufferLast) {
        auto handle = log.threadBuffer();
        if (bufferLast) handle.buffer->lastLsn = bufferLast;
        LogRecordWriter writer(handle, LogRecordKind::BTreePage, 9, 1, nullptr, sizeof(pageId));
        memcpy(writer.payload(), &pageId, sizeof(pageId));
        page[0] = writer.assignLsn(page[0] + 1);
        writer.finish();
    };
    thread([&] { logPageChange(1000); }).join();
    EXPECT_EQ(page[0], 1001u);
    thread([&] { logPageChange(0); }).join();
    EXPECT_EQ(page[0], 1002u);
    logPageChange(0);
    EXPECT_EQ(page[0], 1003u);

    log.flushCycle();
    LogReader reader(log.getPath(), 0, log.endPosition());
    LogRecordView record;
    vector<uint64_t> lsns;
    while (reader.next(record)) {
        EXPECT_EQ(LogRecordHeader::loadPageId(record.record), pageId);
        lsns.push_back(record.header.lsn);
    }
    EXPECT_EQ(lsns.size(), 3u);
    sort(lsns.begin(), lsns.end());
    EXPECT_EQ(lsns, (vector<uint64_t>{1001, 1002, 1003}));
}
//---------------------------------------------------------------------------
TEST_F(LogRecordWriterTest, CompensationRecordLayout) {
    auto handle = log.threadBuffer();
    uint64_t transactionLast = 20;
    LogRecordWriter writer(handle, LogRecordKind::PageAllocation, 0x8000000000000001ull, 3, &transactionLast, 41, 4);
    memcpy(writer.payload(), "undo", 4);
    EXPECT_EQ(writer.assignLsn(noLsn), 21u);
    EXPECT_EQ(transactionLast, 21u);

    const char* record = writer.payload() - LogRecordHeader::compensationSize;
    auto header = LogRecordHeader::load(record);
    EXPECT_EQ(header.format, LogRecordHeader::compensationFormat);
    EXPECT_EQ(header.recordKind(), LogRecordKind::PageAllocation);
    EXPECT_EQ(header.threadPartId, 3u);
    EXPECT_EQ(header.transactionId, 0x8000000000000001ull);
    EXPECT_EQ(header.length, 44u);
    EXPECT_EQ(LogRecordHeader::loadCompensatedLsn(record), 41u);
    EXPECT_EQ(string(record + 40, 4), "undo");
    writer.finish();
    auto headers = flushAndReadHeaders();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].length, 44u);
}
//---------------------------------------------------------------------------
TEST_F(LogRecordWriterTest, UnfinishedRecordsWaitForTheNextFinish) {
    auto handle = log.threadBuffer();
    auto head = handle.buffer->ring.writePosition();
    {
        // Sealed, not finished: stays pending
        LogRecordWriter writer(handle, LogRecordKind::PageAllocation, 5, 1, nullptr, 8);
        memset(writer.payload(), 0, 8);
        writer.assignLsn(noLsn);
    }
    EXPECT_EQ(handle.buffer->ring.writePosition(), head);
    EXPECT_FALSE(log.flushCycle());

    LogRecordWriter writer(handle, LogRecordKind::BTreePage, 5, 1, nullptr, 8);
    memset(writer.payload(), 0, 8);
    writer.assignLsn(noLsn);
    writer.finish();
    EXPECT_EQ(handle.buffer->ring.writePosition(), head + 80);
    auto headers = flushAndReadHeaders();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].recordKind(), LogRecordKind::PageAllocation);
    EXPECT_EQ(headers[1].recordKind(), LogRecordKind::BTreePage);
    EXPECT_LT(headers[0].lsn, headers[1].lsn);
}
//---------------------------------------------------------------------------
TEST_F(LogRecordWriterTest, AbandonedRecordIsCut) {
    // A record given up before its LSN (an error while building it) must
    // not reach the log with a header that was never written
    auto handle = log.threadBuffer();
    {
        LogRecordWriter sealed(handle, LogRecordKind::CreateFunction, 1, 1, nullptr, 0);
        sealed.assignLsn(noLsn);
    }
    {
        LogRecordWriter abandoned(handle, LogRecordKind::CreateSchema, 1, 1, nullptr, 100);
        memset(abandoned.payload(), 0xFF, 100);
    }
    writeTestRecord(log, 1, "last");
    auto headers = flushAndReadHeaders();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].recordKind(), LogRecordKind::CreateFunction);
    EXPECT_EQ(headers[1].recordKind(), LogRecordKind::CreateTable);
    EXPECT_EQ(headers[1].length, 36u);
}
//---------------------------------------------------------------------------
TEST_F(LogRecordWriterTest, PrivateThreshold) {
    struct Case {
        const char* name;
        /// The bytes of a sealed, unfinished record in front
        uint64_t pendingBefore;
        /// The record's size, header included
        uint64_t recordSize;
        /// Built inside a transaction, whose pool provides the private block
        bool inTransaction;
        bool isPrivate;
    };
    Case cases[] = {
        {"8388607 bytes with the pending ones stay in the ring", 1000, 8388607 - 1000, false, false},
        {"8388608 bytes with the pending ones go private", 1000, 8388608 - 1000, false, true},
        {"a record of 8388607 bytes stays in the ring", 0, 8388607, false, false},
        {"a record of 8388608 bytes goes private", 0, 8388608, true, true},
    };
    Transaction transaction(nullptr);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransactionContextScope scope(c.inTransaction ? &transaction : nullptr);
        auto handle = log.threadBuffer();
        if (c.pendingBefore) {
            LogRecordWriter before(handle, LogRecordKind::CreateFunction, 2, 1, nullptr, c.pendingBefore - 32);
            memset(before.payload(), 'b', c.pendingBefore - 32);
            before.assignLsn(noLsn);
        }
        uint64_t payloadSize = c.recordSize - 32;
        LogRecordWriter writer(handle, LogRecordKind::CreateSchema, 2, 1, nullptr, payloadSize);
        memset(writer.payload(), 'p', payloadSize);
        writer.payload()[payloadSize - 1] = 'e';
        writer.assignLsn(noLsn);
        uint64_t ticket = writer.finish();
        EXPECT_EQ(handle.privateUsed, c.isPrivate);
        // A private record is written by its own thread at once
        EXPECT_EQ(log.getFlushedCycle() >= ticket, c.isPrivate);
        log.flushCycle();
        EXPECT_GE(log.getFlushedCycle(), ticket);
    }
    // Every record came through whole, in order
    LogReader reader(log.getPath(), 0, log.endPosition());
    LogRecordView record;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pendingBefore) {
            ASSERT_TRUE(reader.next(record));
            EXPECT_EQ(record.header.length, c.pendingBefore);
        }
        ASSERT_TRUE(reader.next(record));
        EXPECT_EQ(record.header.length, c.recordSize);
        EXPECT_EQ(record.payload()[0], 'p');
        EXPECT_EQ(record.payload()[record.payloadLength() - 1], 'e');
    }
    EXPECT_FALSE(reader.next(record));
}
//---------------------------------------------------------------------------
TEST_F(LogRecordWriterTest, ReserveKeepsWrittenBytes) {
    // Growing into a private block and shrinking again keep the payload
    auto handle = log.threadBuffer();
    LogRecordWriter writer(handle, LogRecordKind::CreateForeignTable, 3, 1, nullptr, 16);
    memcpy(writer.payload(), "0123456789abcdef", 16);
    writer.reserve(9 << 20);
    EXPECT_TRUE(handle.privateUsed);
    EXPECT_EQ(string(writer.payload(), 16), "0123456789abcdef");
    writer.reserve(20);
    memcpy(writer.payload() + 16, "wxyz", 4);
    writer.assignLsn(noLsn);
    writer.finish();

    LogReader reader(log.getPath(), 0, log.endPosition());
    LogRecordView record;
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(string(record.payload(), record.payloadLength()), "0123456789abcdefwxyz");
    EXPECT_FALSE(reader.next(record));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
