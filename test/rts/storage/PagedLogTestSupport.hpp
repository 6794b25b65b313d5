#pragma once
//---------------------------------------------------------------------------
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedPartitionFieldRecord.hpp"
#include "rts/storage/PagedPartitionLogRecord.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// A database with a transaction in which the tests log paged-partition
/// records on pages of the format, and replay them on fresh pages
namespace talvo::pagedlogtest {
//---------------------------------------------------------------------------
/// The table number of the tests' relation, which has no catalog entry
inline constexpr uint32_t detachedTable = 9;
/// The partition number of the tests' records
inline constexpr uint32_t testPartition = 5;
//---------------------------------------------------------------------------
/// A row of the test layout: a number and a nullable text
struct TestRow {
    /// The number (int8, not null)
    uint64_t id = 0;
    /// The text; none for NULL
    std::optional<std::string> text;

    /// Equality
    bool operator==(const TestRow&) const = default;
};
//---------------------------------------------------------------------------
/// A logged record: its payload and its header
struct LoggedRecord {
    /// The payload
    std::string payload;
    /// The header
    LogRecordHeader header;
};
//---------------------------------------------------------------------------
/// The fixture: a database, its transaction, the test layout installed as
/// the detached relation's, and pages kept latched until the test ends
class PagedLogTest : public databasetest::DatabaseTest {
    protected:
    /// An int8 that is not null, then a nullable text
    PagedTupleLayout layout{{{TypeWord(3), 3}, {TypeWord(5), 11}}};
    /// The log target of the records
    PagedPartitionLogTarget target{&layout, PagedPartitionLogTarget::makeRelationWord(detachedTable, testPartition)};
    /// The guards of the pages made by newPage
    std::deque<ExclusiveGuard> guards;

    /// Creates the database and installs the layout
    void SetUp() override {
        DatabaseTest::SetUp();
        PagedPartitionLogRecord::setDetachedRelation(detachedTable, &layout, nullptr);
    }
    /// Releases the pages and the layout
    void TearDown() override {
        guards.clear();
        PagedPartitionLogRecord::setDetachedRelation(detachedTable, nullptr, nullptr);
        DatabaseTest::TearDown();
    }

    /// A new zeroed page of a size class, latched exclusively until the test ends
    ExclusiveGuard& newPage(unsigned sizeClass = 0) {
        SystemTransaction system;
        ExclusiveGuard& guard = guards.emplace_back();
        auto changed = database.allocateLoggedPage(guard, newReference(), &PagedPartitionPageKind::instance, sizeClass);
        changed.releaseModified(system.commit());
        return guard;
    }
    /// The page memory of a guard
    static std::byte* page(const ExclusiveGuard& guard) { return guard.getPage(); }
    /// The bytes of a page
    static uint64_t pageSize(const ExclusiveGuard& guard) { return pagedPageSize(guard); }
    /// The leaf header of a page
    static PagedLeafHeader& leaf(const ExclusiveGuard& guard) { return PagedPage::leafHeader(guard.getPage()); }
    /// The inner header of a page
    static PagedInnerHeader& inner(const ExclusiveGuard& guard) { return PagedPage::innerHeader(guard.getPage()); }

    /// Creates a record in the current transaction with the arguments
    /// following the target and the guard, applies it and logs the page
    /// change; returns the payload and header as logged
    template <typename Record, typename... Args>
    LoggedRecord logChange(ExclusiveGuard& guard, Args&&... args) {
        auto writer = currentTransaction()->beginLogRecord(LogRecordKind::PagedPartitionPage, 0);
        Record record(target, guard, std::forward<Args>(args)..., writer);
        record.apply(guard);
        LoggedRecord logged{std::string(writer.payload(), record.length), {}};
        logPageChange(guard, writer);
        logged.header = LogRecordHeader{LogRecordHeader::normalFormat, uint16_t(LogRecordKind::PagedPartitionPage), 0, currentTransaction()->getTransactionId(), writer.getLsn(), LogRecordHeader::size + record.length};
        writer.finish();
        return logged;
    }
    /// Replays records on a page through the framework's redo dispatch
    static void replay(ExclusiveGuard& guard, const std::vector<LoggedRecord>& records) {
        for (auto& record : records) PagedPartitionLogRecord::redo(record.payload.data(), record.payload.size(), guard, record.header);
    }
    /// The bytes of a page behind its LSN
    static std::string image(const ExclusiveGuard& guard) { return std::string(reinterpret_cast<const char*>(page(guard)) + 8, pageSize(guard) - 8); }
    /// A fresh page of the size class of original that holds image before
    /// the records are replayed on it; expects the original's bytes after
    void expectReplayGives(const ExclusiveGuard& original, const std::string& before, const std::vector<LoggedRecord>& records) {
        ExclusiveGuard& fresh = newPage(pageid::sizeClass(original.getFrame()->pageId.load()));
        std::memcpy(page(fresh) + 8, before.data(), before.size());
        replay(fresh, records);
        EXPECT_TRUE(image(fresh) == image(original)) << "the replayed page differs";
    }

    /// Formats an empty dense leaf from lowTid laid out for capacity slots, without logging
    void formatLeaf(ExclusiveGuard& guard, uint64_t lowTid, uint32_t capacity) {
        PagedPage::formatLeaf(page(guard), pageSize(guard), lowTid, PagedPage::infiniteTid, true);
        leaf(guard).capacity = capacity;
    }
    /// The image of a row with a slot word
    std::vector<std::byte> rowImage(const TestRow& row, uint64_t slotWord) const {
        std::vector<std::byte> tuple(layout.tupleSize);
        std::memcpy(tuple.data() + layout.attributes[0].offset, &row.id, 8);
        std::byte* value = tuple.data() + layout.attributes[1].offset;
        PagedTupleLayout::setNullBit(tuple.data() + layout.nullOffset, layout.attributes[1].nullBit, !row.text);
        if (row.text) {
            uint32_t length = static_cast<uint32_t>(row.text->size());
            std::memcpy(value, &length, 4);
            if (length <= PagedTupleLayout::inlineStringLength) {
                std::memcpy(value + 4, row.text->data(), length);
            } else {
                std::memcpy(value + 4, row.text->data(), 4);
                uint64_t pointer = reinterpret_cast<uint64_t>(row.text->data()) | (uint64_t(1) << 62);
                std::memcpy(value + 8, &pointer, 8);
            }
        }
        std::vector<std::byte> result(8 + layout.tupleSize + layout.tupleStringBytes(tuple.data()));
        std::memcpy(result.data(), &slotWord, 8);
        layout.encodeImage(tuple.data(), result.data());
        return result;
    }
    /// Appends rows with tuple ids from the leaf's nextTid (flags added from
    /// flags[i] when given) into the free slots, without logging; the
    /// removed and marked counts follow the flags
    void appendRows(ExclusiveGuard& guard, const std::vector<TestRow>& rows, const std::vector<uint64_t>& flags = {}) {
        auto& h = leaf(guard);
        for (size_t i = 0; i < rows.size(); ++i) {
            uint64_t flag = i < flags.size() ? flags[i] : 0;
            auto image = rowImage(rows[i], h.nextTid | flag);
            layout.storeImage(image.data(), {page(guard), pageSize(guard), h.count});
            if (flag & PagedPage::removedBit) {
                h.removedCount += 1;
                h.heapUsed -= static_cast<uint32_t>(layout.slotStringBytes({page(guard), pageSize(guard), h.count}));
            } else if (flag & PagedPage::markedBit) {
                h.markedCount += 1;
            }
            h.count += 1;
            h.nextTid += 1;
        }
    }
    /// The row of an image
    TestRow readImage(const std::byte* image) const {
        TestRow row;
        std::memcpy(&row.id, image + 8 + layout.attributes[0].offset, 8);
        if (PagedTupleLayout::isNullBitSet(image + 8 + layout.nullOffset, layout.attributes[1].nullBit)) return row;
        const std::byte* value = image + 8 + layout.attributes[1].offset;
        uint32_t length = PagedTupleLayout::stringLength(value);
        const std::byte* bytes = value + 4;
        if (length > PagedTupleLayout::inlineStringLength) bytes = image + PagedPage::loadWord(value + 8);
        row.text = std::string(reinterpret_cast<const char*>(bytes), length);
        return row;
    }
    /// The rows and slot words of a leaf, in slot order
    std::vector<std::pair<uint64_t, TestRow>> slots(const ExclusiveGuard& guard) const {
        std::vector<std::pair<uint64_t, TestRow>> result;
        for (uint32_t j = 0; j < leaf(guard).count; ++j) {
            std::vector<std::byte> image(8 + layout.tupleSize + layout.slotStringBytes({page(guard), pageSize(guard), j}));
            layout.loadImage({page(guard), pageSize(guard), j}, image.data());
            result.emplace_back(PagedPage::loadWord(image.data()), readImage(image.data()));
        }
        return result;
    }
    /// Gives a tuple id of a leaf a version of the running transaction, which
    /// keeps its chain alive until the transaction ends
    void addLiveVersion(ExclusiveGuard& guard, uint64_t tid) {
        if (!guard.getVersions()) guard.setVersions(std::make_unique<PageVersions>());
        transaction->ensureVersionAllocator();
        VersionRecord* version = transaction->createVersion(1);
        version->payload()[0] = 1;
        guard.getVersions()->addVersion(tid, version);
    }
    /// The out-of-line string bytes of the rows
    static uint64_t stringBytes(const std::vector<TestRow>& rows) {
        uint64_t bytes = 0;
        for (auto& row : rows)
            if (row.text && row.text->size() > PagedTupleLayout::inlineStringLength) bytes += row.text->size();
        return bytes;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
