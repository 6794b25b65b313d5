#pragma once
//---------------------------------------------------------------------------
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/index/BTreeLogRecord.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeTestSupport.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// A database with a transaction in which the tests log B-tree records on
/// node pages, and replay them on fresh pages
namespace talvo::btreelogtest {
//---------------------------------------------------------------------------
/// The index number of the tests' trees, which have no catalog entry
inline constexpr uint32_t detachedIndex = 7;
//---------------------------------------------------------------------------
/// Installs test keys as those of the detached index number, so that replay
/// finds them without the catalog; removes them again
class DetachedKeysScope {
    public:
    /// Constructor
    explicit DetachedKeysScope(const KeyDescription& keys) { BTreeLogRecord::setDetachedKeys(detachedIndex, &keys); }
    /// Destructor
    ~DetachedKeysScope() { BTreeLogRecord::setDetachedKeys(detachedIndex, nullptr); }
    DetachedKeysScope(const DetachedKeysScope&) = delete;
    DetachedKeysScope& operator=(const DetachedKeysScope&) = delete;
};
//---------------------------------------------------------------------------
/// A logged record: its payload and its header
struct LoggedRecord {
    /// The payload
    std::string payload;
    /// The header (kind, transaction, LSN)
    LogRecordHeader header;
};
//---------------------------------------------------------------------------
/// A node page with the records logged on it
struct LoggedNode {
    /// The page
    ExclusiveGuard* guard;
    /// Its records
    std::vector<LoggedRecord> records;
};
//---------------------------------------------------------------------------
/// The fixture: a database, its transaction, and node pages kept latched
class BTreeLogTest : public databasetest::DatabaseTest {
    protected:
    /// The keys of the test, installed as the detached index's for replay
    std::unique_ptr<btreetest::TestKeys> testKeys = btreetest::TestKeys::stringKeys();
    /// The installation
    std::unique_ptr<DetachedKeysScope> keysScope;
    /// The log target of the records
    BTreeLogTarget target;
    /// The guards of the node pages made by newNode, released at the end
    std::deque<ExclusiveGuard> guards;

    /// Uses other keys
    void useKeys(std::unique_ptr<btreetest::TestKeys> keys) {
        keysScope.reset();
        testKeys = std::move(keys);
        keysScope = std::make_unique<DetachedKeysScope>(testKeys->description());
        target = {&testKeys->description(), BTreeLogTarget::makeIndexWord(detachedIndex, 3)};
    }
    /// Creates the database and installs the keys
    void SetUp() override {
        DatabaseTest::SetUp();
        useKeys(std::move(testKeys));
    }
    /// Releases the pages
    void TearDown() override {
        guards.clear();
        keysScope.reset();
        DatabaseTest::TearDown();
    }
    /// The keys
    const KeyDescription& keys() const { return testKeys->description(); }
    /// A tuple-form key of the test keys
    btreetest::TestKey key(const std::vector<btreetest::TestValue>& values, uint64_t tid) const { return testKeys->key(values, tid); }

    /// A new zeroed node page of a size class, latched exclusively until the test ends
    ExclusiveGuard& newNode(unsigned sizeClass = 0) {
        SystemTransaction system;
        ExclusiveGuard& guard = guards.emplace_back();
        auto changed = database.allocateLoggedPage(guard, newReference(), &BTreeNodeOwner::instance, sizeClass);
        changed.releaseModified(system.commit());
        return guard;
    }
    /// The page of a guard
    static std::byte* page(const ExclusiveGuard& guard) { return guard.getPage(); }
    /// The bytes of a node page
    static uint64_t pageSize(const ExclusiveGuard& guard) { return pageid::pageLength(guard.getFrame()->pageId.load()); }

    /// Creates a record in the current transaction with the arguments
    /// following the target and the guard, applies it and logs the page
    /// change; returns the payload and header as logged
    template <typename Record, typename... Args>
    LoggedRecord logChange(ExclusiveGuard& guard, Args&&... args) {
        auto writer = currentTransaction()->beginLogRecord(LogRecordKind::BTreePage, 0);
        Record record(target, guard, std::forward<Args>(args)..., writer);
        record.apply(guard);
        LoggedRecord logged{std::string(writer.payload(), record.length), {}};
        logPageChange(guard, writer);
        logged.header = LogRecordHeader{LogRecordHeader::normalFormat, uint16_t(LogRecordKind::BTreePage), 0, currentTransaction()->getTransactionId(), writer.getLsn(), LogRecordHeader::size + record.length};
        writer.finish();
        return logged;
    }
    /// Replays records on a page through the redo dispatch
    static void replay(ExclusiveGuard& guard, const std::vector<LoggedRecord>& records) {
        for (auto& record : records) BTreeLogRecord::redo(record.payload.data(), record.payload.size(), guard, record.header);
    }
    /// Do two node pages hold the same bytes behind their LSNs?
    static bool sameImage(const ExclusiveGuard& a, const ExclusiveGuard& b) { return pageSize(a) == pageSize(b) && !std::memcmp(page(a) + 8, page(b) + 8, pageSize(a) - 8); }

    /// A new node of a size class that keeps its records
    LoggedNode node(unsigned sizeClass = 0) { return {&newNode(sizeClass), {}}; }
    /// Logs a record on a node and keeps it
    template <typename Record, typename... Args>
    void change(LoggedNode& target, Args&&... args) {
        target.records.push_back(logChange<Record>(*target.guard, std::forward<Args>(args)...));
    }
    /// Replays each node's records on a fresh page: the same bytes, and a
    /// node in the format
    void expectReplayGivesTheSameImages(const std::vector<LoggedNode*>& nodes) {
        for (auto* target : nodes) {
            ExclusiveGuard& fresh = newNode(pageid::sizeClass(target->guard->getFrame()->pageId.load()));
            replay(fresh, target->records);
            EXPECT_TRUE(sameImage(*target->guard, fresh)) << testKeys->formatNode(page(*target->guard)) << "\n" << testKeys->formatNode(page(fresh));
            EXPECT_EQ(faults(*target->guard), "");
        }
    }
    /// The tid words of a node's slots
    std::vector<uint64_t> tids(const LoggedNode& target) const {
        std::vector<uint64_t> result;
        for (auto& slot : slots(*target.guard)) result.push_back(slot.tid);
        return result;
    }
    /// The page ids of an inner node's children, divided by 64
    static std::vector<uint64_t> children(const LoggedNode& target) {
        std::vector<uint64_t> result;
        std::byte* inner = page(*target.guard);
        for (uint32_t i = 0; i <= BTreeNode::header(inner).count; ++i) result.push_back(BTreeNode::innerChild(inner, i).pageId() / 64);
        return result;
    }

    /// The decoded slots of a node
    std::vector<btreetest::DecodedKey> slots(const ExclusiveGuard& guard) const { return testKeys->decodeSlots(page(guard)); }
    /// The decoded lower fence of a node
    btreetest::DecodedKey lowerFence(const ExclusiveGuard& guard) const { return testKeys->decodeFence(page(guard), BTreeNode::lowerFence(page(guard))); }
    /// The decoded upper fence of a node
    btreetest::DecodedKey upperFence(const ExclusiveGuard& guard) const { return testKeys->decodeFence(page(guard), BTreeNode::upperFence(page(guard))); }
    /// The faults of a node page, empty when none
    std::string faults(const ExclusiveGuard& guard) const { return testKeys->checkNode(page(guard), pageSize(guard)); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
