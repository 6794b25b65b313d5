#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/IndexPartitionFactory.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreevisibilitytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The flags of the tid word
constexpr uint64_t marked = BTreeNode::markedFlag;
constexpr uint64_t removed = BTreeNode::removedFlag;
constexpr uint64_t insertedInEpoch = BTreeNode::insertedInEpochFlag;
constexpr uint64_t removedInEpoch = BTreeNode::removedInEpochFlag;
/// A leaf without epoch flags
constexpr uint64_t noEpoch = BTreeNode::noEpoch;
/// The version kinds
constexpr uint8_t ins = BTreeIndexPartition::insertVersion;
constexpr uint8_t rem = BTreeIndexPartition::removeVersion;
constexpr uint8_t neu = BTreeIndexPartition::neutralVersion;
//---------------------------------------------------------------------------
/// The reader of the decision tests: snapshot 100, epoch 7
constexpr uint64_t readerId = (uint64_t(1) << 63) | 5;
constexpr uint64_t otherId = (uint64_t(1) << 63) | 9;
const TransactionView reader{readerId, 100, 7};
//---------------------------------------------------------------------------
/// One version: its writer's stamp and its kind
struct Version {
    uint64_t timestamp;
    uint8_t kind;
};
//---------------------------------------------------------------------------
/// Version chains built from records of its own storage
class Chains {
    /// The record storage; records never move
    deque<array<uint64_t, 5>> storage;
    /// The chains made
    deque<VersionChain> chains;

    public:
    /// A record with a one-byte payload
    VersionRecord* record(uint64_t timestamp, uint8_t kind) {
        auto& memory = storage.emplace_back();
        char* base = reinterpret_cast<char*>(memory.data());
        auto* made = new (base) VersionRecord(timestamp, base + sizeof(memory));
        made->payload()[0] = static_cast<char>(kind);
        return made;
    }
    /// Fills a chain from versions listed oldest first
    void fill(VersionChain& chain, const vector<Version>& oldestFirst) {
        for (auto& version : oldestFirst) chain.push(record(version.timestamp, version.kind));
    }
    /// A chain of versions listed oldest first; null for none
    const VersionChain* make(const vector<Version>& oldestFirst) {
        if (oldestFirst.empty()) return nullptr;
        fill(chains.emplace_back(), oldestFirst);
        return &chains.back();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BTreeVisibility, DecidesFromFlagsEpochsAndVersions) {
    struct Case {
        const char* name;
        uint64_t tidWord;
        uint64_t leafEpoch;
        vector<Version> versions;
        /// Results without report flags, with concurrent inserts, with
        /// concurrent removals, with both
        uint8_t expected[4];
    };
    const Case cases[] = {
        {"live, nothing to consult", 1, noEpoch, {}, {0, 0, 0, 0}},
        {"marked, nothing to consult", marked | 1, noEpoch, {}, {1, 1, 1, 1}},
        {"removed", removed | 1, noEpoch, {{50, ins}}, {1, 1, 1, 1}},
        {"inserted by the reader", 1, noEpoch, {{readerId, ins}}, {0, 0, 0, 0}},
        {"inserted before the snapshot", 1, noEpoch, {{100, ins}}, {0, 0, 0, 0}},
        {"inserted by a running transaction", 1, noEpoch, {{otherId, ins}}, {1, 2, 1, 2}},
        {"inserted after the snapshot", 1, noEpoch, {{101, ins}}, {1, 2, 1, 2}},
        {"removal by a running transaction", marked | 1, noEpoch, {{50, ins}, {otherId, rem}}, {0, 0, 3, 3}},
        {"removal after the snapshot", marked | 1, noEpoch, {{50, ins}, {150, rem}}, {0, 0, 3, 3}},
        {"removal before the snapshot", marked | 1, noEpoch, {{50, ins}, {80, rem}}, {1, 1, 1, 1}},
        {"removal by the reader", marked | 1, noEpoch, {{50, ins}, {readerId, rem}}, {1, 1, 1, 1}},
        {"insert and removal both unseen", marked | 1, noEpoch, {{otherId, ins}, {otherId, rem}}, {1, 1, 1, 1}},
        {"removal taken back", 1, noEpoch, {{50, ins}, {otherId, neu}}, {0, 0, 0, 0}},
        {"removal taken back, insert unseen", 1, noEpoch, {{otherId, ins}, {otherId, neu}}, {1, 2, 1, 2}},
        {"reinserted after an unseen removal", 1, noEpoch, {{50, ins}, {150, rem}, {150, neu}}, {0, 0, 0, 0}},
        {"bulk load the reader cannot see", insertedInEpoch | 1, 8, {}, {1, 2, 1, 2}},
        {"bulk load of the reader's epoch", insertedInEpoch | 1, 7, {}, {0, 0, 0, 0}},
        {"older bulk load", insertedInEpoch | 1, 3, {}, {0, 0, 0, 0}},
        {"bulk removal the reader cannot see", marked | removedInEpoch | 1, 8, {}, {0, 0, 3, 3}},
        {"bulk removal of the reader's epoch", marked | removedInEpoch | 1, 7, {{otherId, rem}}, {1, 1, 1, 1}},
        {"bulk insert and removal unseen", marked | insertedInEpoch | removedInEpoch | 1, 8, {}, {1, 1, 1, 1}},
        {"stamped leaf, plain entry", 1, 8, {}, {0, 0, 0, 0}},
        {"stamped leaf, unseen versioned insert", 1, 8, {{otherId, ins}}, {1, 2, 1, 2}},
    };
    Chains chains;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VersionChain* chain = chains.make(c.versions);
        for (unsigned flags = 0; flags < 4; ++flags) {
            SCOPED_TRACE(flags);
            EXPECT_EQ(BTreeIndexPartition::decideVisibility(c.tidWord, c.leafEpoch, chain, reader, flags & 1, flags & 2), c.expected[flags]);
        }
    }
}
//---------------------------------------------------------------------------
TEST(BTreeVisibility, WriteConflictsFollowTheNewestRelevantChange) {
    struct Case {
        const char* name;
        vector<Version> versions;
        bool conflict;
    };
    const Case cases[] = {
        {"no versions", {}, false},
        {"inserted by the writer", {{readerId, ins}}, false},
        {"removal of the writer", {{50, ins}, {readerId, rem}}, false},
        {"committed before the snapshot", {{100, ins}}, false},
        {"committed after the snapshot", {{101, ins}}, true},
        {"written by a running transaction", {{otherId, ins}}, true},
        {"removal taken back", {{50, ins}, {otherId, neu}}, false},
        {"only neutral versions", {{otherId, neu}}, false},
        {"timestamp 0", {{0, ins}}, true},
        {"older conflict hidden by a newer own change", {{otherId, ins}, {readerId, rem}}, false},
    };
    Chains chains;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BTreeIndexPartition::decideWriteConflict(chains.make(c.versions), reader), c.conflict);
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A factory that makes plain partition objects
struct VisibilityFactory : IndexPartitionFactory {
    BTreeIndexPartition* createPartition(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool attachRoot) override { return BTreeIndexPartition::create(database, index, partitionNumber, attachRoot); }
    void destroyPartition(BTreeIndexPartition* partition) override { BTreeIndexPartition::destroy(partition); }
};
//---------------------------------------------------------------------------
/// A leaf image in a frame of its own, for the checks on pages: a key of
/// two 8-byte columns and the tid word, prefix length 1 (slots hold the
/// second column and the tid word, 16 bytes)
class BTreeLeafVisibilityTest : public databasetest::DatabaseTest {
    protected:
    /// The key
    KeyDescription keys;
    /// The factory
    VisibilityFactory factory;
    /// The index
    PartitionedIndex index{factory};
    /// The partition
    BTreeIndexPartition* partition = nullptr;
    /// The page memory
    alignas(8) std::byte page[512] = {};
    /// The frame
    BufferFrame frame;
    /// The guard the checks read through
    OptimisticGuard guard;
    /// The chains' records
    Chains chains;

    void SetUp() override {
        DatabaseTest::SetUp();
        keys.attributeCount = 3;
        keys.attributes = {{3, 0, 0}, {3, 8, 0}, {3, 16, 0}};
        keys.fixedSize = keys.keySize = 24;
        index.open(database, keys, 3, 1, false);
        partition = PartitionedIndex::lookupOrCreatePartition(&index, 0);
        frame.page = page;
        guard = OptimisticGuard(&frame, 2);
        write<uint32_t>(12, 1);
        write<uint32_t>(16, 24);
        write<uint32_t>(20, 16);
        write<uint64_t>(48, noEpoch);
    }
    void TearDown() override {
        frame.versions.reset();
        DatabaseTest::TearDown();
    }
    /// Writes a header field
    template <typename T>
    void write(uint32_t offset, T value) { std::memcpy(page + offset, &value, sizeof(T)); }
    /// Sets entry i: its second column and tid word
    void setEntry(uint32_t i, uint64_t column, uint64_t tidWord) {
        write<uint64_t>(72 + 24 + i * 16, column);
        write<uint64_t>(72 + 24 + i * 16 + 8, tidWord);
    }
    /// Gives a tuple id a chain of versions listed oldest first
    void addVersions(uint64_t tupleId, const vector<Version>& oldestFirst) {
        if (!frame.versions) frame.versions = std::make_unique<PageVersions>();
        auto* chain = new VersionChain;
        chains.fill(*chain, oldestFirst);
        static_cast<PageVersions*>(frame.versions.get())->insert(tupleId, chain);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeLeafVisibilityTest, ChecksReadTheEntryTheLeafAndItsVersions) {
    uint64_t own = transaction->getTransactionId();
    uint64_t snapshot = *transaction->getSnapshot();
    // Entries 0-3: live without versions, marked without versions, inserted
    // by the reader, inserted by a transaction the reader cannot see
    setEntry(0, 10, 4);
    setEntry(1, 11, marked | 5);
    setEntry(2, 12, 6);
    setEntry(3, 13, 7);
    EXPECT_EQ(partition->checkVisibility(guard, 0, true, true), BTreeIndexPartition::visible);
    EXPECT_EQ(partition->checkVisibility(guard, 1, true, true), BTreeIndexPartition::invisible);
    addVersions(6, {{own, ins}});
    addVersions(7, {{own + 1, ins}});
    EXPECT_EQ(partition->checkVisibility(guard, 2, true, true), BTreeIndexPartition::visible);
    EXPECT_EQ(partition->checkVisibility(guard, 3, true, true), BTreeIndexPartition::insertedConcurrently);
    EXPECT_EQ(partition->checkVisibility(guard, 3, false, true), BTreeIndexPartition::invisible);
    EXPECT_FALSE(partition->hasWriteConflict(guard, 2));
    EXPECT_TRUE(partition->hasWriteConflict(guard, 3));
    EXPECT_FALSE(partition->hasWriteConflict(guard, 0));

    // A marked entry inserted long ago whose removal committed after the snapshot
    addVersions(5, {{snapshot, ins}, {snapshot + 1, rem}});
    EXPECT_EQ(partition->checkVisibility(guard, 1, true, true), BTreeIndexPartition::removedConcurrently);
    EXPECT_EQ(partition->checkVisibility(guard, 1, true, false), BTreeIndexPartition::visible);
    EXPECT_TRUE(partition->hasWriteConflict(guard, 1));

    // The leaf's epoch decides for bulk-loaded entries
    uint64_t epoch = *transaction->getEpoch();
    setEntry(4, 14, insertedInEpoch | 8);
    write<uint64_t>(48, epoch + 1);
    EXPECT_EQ(partition->checkVisibility(guard, 4, true, true), BTreeIndexPartition::insertedConcurrently);
    write<uint64_t>(48, epoch);
    EXPECT_EQ(partition->checkVisibility(guard, 4, true, true), BTreeIndexPartition::visible);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
