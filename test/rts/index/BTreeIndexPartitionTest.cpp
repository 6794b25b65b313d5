#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/index/IndexPartitionFactory.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreeindexpartitiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A factory that makes plain partition objects
struct PlainFactory : IndexPartitionFactory {
    BTreeIndexPartition* createPartition(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool attachRoot) override { return BTreeIndexPartition::create(database, index, partitionNumber, attachRoot); }
    void destroyPartition(BTreeIndexPartition* partition) override { BTreeIndexPartition::destroy(partition); }
};
//---------------------------------------------------------------------------
/// A key of three 8-byte attributes (two columns and the tid word)
KeyDescription threeWordKey() {
    KeyDescription keys;
    keys.attributeCount = 3;
    keys.attributes = {{3, 0, 0}, {3, 8, 0}, {3, 16, 0}};
    keys.fixedSize = 24;
    keys.keySize = 24;
    return keys;
}
//---------------------------------------------------------------------------
/// Partition objects that return their slots when the test ends
struct Partitions {
    /// The index the objects belong to
    PartitionedIndex& index;
    /// The objects
    vector<unique_ptr<BTreeIndexPartition>> objects;

    explicit Partitions(PartitionedIndex& index) : index(index) {}
    ~Partitions() {
        while (!objects.empty()) release(objects.size() - 1);
    }
    /// A new object
    BTreeIndexPartition& add() { return *objects.emplace_back(make_unique<BTreeIndexPartition>(index)); }
    /// Returns the slot of object i and frees it
    void release(size_t i) {
        objects[i]->releaseSlot();
        objects.erase(objects.begin() + static_cast<ptrdiff_t>(i));
    }
    /// Takes slot numbers until the registry's free stack is empty, so that
    /// the next objects get fresh numbers at the top
    void drainFreeSlots() {
        while (!BTreeIndexPartition::inspectSlotRegistry().freeSlots.empty()) add();
    }
};
//---------------------------------------------------------------------------
/// The partition tests: an index without partitions over a three-word key,
/// in a new database with a started transaction
class BTreeIndexPartitionTest : public databasetest::DatabaseTest {
    protected:
    /// The key
    KeyDescription keys = threeWordKey();
    /// The factory
    PlainFactory factory;
    /// The index, opened with one slot and no partitions
    PartitionedIndex index{factory};

    void SetUp() override {
        DatabaseTest::SetUp();
        index.open(database, keys, 7, 1, false);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeIndexPartitionTest, SlotNumbersAreDenseAndIncarnationsNew) {
    Partitions partitions(index);
    partitions.drainFreeSlots();
    uint32_t top = BTreeIndexPartition::inspectSlotRegistry().nextSlot;
    uint32_t lastIncarnation = BTreeIndexPartition::inspectSlotRegistry().instance;
    BTreeIndexPartition& a = partitions.add();
    BTreeIndexPartition& b = partitions.add();
    EXPECT_EQ(a.slotNumber, top);
    EXPECT_EQ(a.incarnation, lastIncarnation + 1);
    EXPECT_EQ(b.slotNumber, top + 1);
    EXPECT_EQ(b.incarnation, lastIncarnation + 2);
    EXPECT_EQ(BTreeIndexPartition::inspectSlotRegistry().nextSlot, top + 2);

    // Returning the top slot shrinks the range; its number comes back with a new incarnation
    partitions.release(partitions.objects.size() - 1);
    EXPECT_EQ(BTreeIndexPartition::inspectSlotRegistry().nextSlot, top + 1);
    BTreeIndexPartition& c = partitions.add();
    EXPECT_EQ(c.slotNumber, top + 1);
    EXPECT_EQ(c.incarnation, lastIncarnation + 3);

    // A slot below the top goes on the free stack and is handed out next
    partitions.release(partitions.objects.size() - 2);
    EXPECT_EQ(BTreeIndexPartition::inspectSlotRegistry().freeSlots.back(), top);
    BTreeIndexPartition& d = partitions.add();
    EXPECT_EQ(d.slotNumber, top);
    EXPECT_TRUE(BTreeIndexPartition::inspectSlotRegistry().freeSlots.empty());

    // A freed number stays on the stack when the slots above it are returned later
    partitions.release(partitions.objects.size() - 1);
    partitions.release(partitions.objects.size() - 1);
    auto registry = BTreeIndexPartition::inspectSlotRegistry();
    EXPECT_EQ(registry.nextSlot, top + 1);
    EXPECT_EQ(registry.freeSlots, vector<uint32_t>{top});
}
//---------------------------------------------------------------------------
TEST_F(BTreeIndexPartitionTest, ThreadStateBelongsToOneIncarnation) {
    Partitions partitions(index);
    partitions.drainFreeSlots();
    BTreeIndexPartition& first = partitions.add();
    uint32_t slot = first.slotNumber;
    PartitionThreadState& state = first.threadState();
    EXPECT_EQ(state.incarnation, first.incarnation);
    EXPECT_TRUE(state.path.isEmpty());
    EXPECT_TRUE(state.leaf.isEmpty());

    // The object's own state is handed out unchanged
    BufferFrame frame;
    state.position = 17;
    state.leaf = OptimisticGuard(&frame, 4);
    for (uint32_t i = 0; i < 6; ++i) state.path.push(OptimisticGuard(&frame, 2), i);
    EXPECT_EQ(&first.threadState(), &state);
    EXPECT_EQ(state.position, 17u);
    EXPECT_EQ(state.path.size(), 6u);

    // Another thread has a state of its own
    std::thread([&] {
        PartitionThreadState& other = first.threadState();
        EXPECT_NE(&other, &state);
        EXPECT_EQ(other.position, 0u);
        EXPECT_TRUE(other.leaf.isEmpty());
    }).join();

    // The next object in the same slot finds the state reset, the path back in its inline room
    partitions.release(partitions.objects.size() - 1);
    BTreeIndexPartition& second = partitions.add();
    ASSERT_EQ(second.slotNumber, slot);
    PartitionThreadState& reused = second.threadState();
    EXPECT_EQ(&reused, &state);
    EXPECT_EQ(reused.incarnation, second.incarnation);
    EXPECT_EQ(reused.position, 0u);
    EXPECT_TRUE(reused.leaf.isEmpty());
    EXPECT_TRUE(reused.path.isEmpty());
}
//---------------------------------------------------------------------------
TEST_F(BTreeIndexPartitionTest, ConcurrentObjectsNeverShareAState) {
    // Threads create, use and destroy partition objects at once: slot
    // numbers are reused, and every object finds a fresh state of its own
    constexpr unsigned threads = 6;
    constexpr unsigned rounds = 300;
    auto liveSlots = [] {
        auto registry = BTreeIndexPartition::inspectSlotRegistry();
        return registry.nextSlot - registry.freeSlots.size();
    };
    size_t liveBefore = liveSlots();
    atomic<unsigned> ready{0};
    atomic<unsigned> faults{0};
    vector<thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ++ready;
            while (ready.load() < threads) {
            }
            for (unsigned round = 0; round < rounds; ++round) {
                BTreeIndexPartition* partition = BTreeIndexPartition::create(database, index, 0, false);
                PartitionThreadState& state = partition->threadState();
                if (state.incarnation != partition->incarnation || state.position != 0 || !state.leaf.isEmpty() || !state.path.isEmpty()) ++faults;
                state.position = t * rounds + round + 1;
                if (partition->threadState().position != state.position) ++faults;
                BTreeIndexPartition::destroy(partition);
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(faults.load(), 0u);
    // Every number went back, none twice
    EXPECT_EQ(liveSlots(), liveBefore);
    auto registry = BTreeIndexPartition::inspectSlotRegistry();
    EXPECT_EQ(set<uint32_t>(registry.freeSlots.begin(), registry.freeSlots.end()).size(), registry.freeSlots.size());
}
//---------------------------------------------------------------------------
TEST(BTreeIndexPartition, ThreadStateTableSegments) {
    struct Case {
        uint32_t slot, segment, index;
    };
    const Case cases[] = {{0, 0, 0}, {15, 0, 15}, {16, 1, 15}, {31, 1, 30}, {32, 2, 30}, {40, 2, 38}, {63, 2, 61}, {64, 3, 60}, {~uint32_t(0), 28, ~uint32_t(0) - (1u << 27)}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(BTreeIndexPartition::stateSegmentOf(c.slot), c.segment);
        EXPECT_EQ(BTreeIndexPartition::stateIndexOf(c.slot), c.index);
        EXPECT_LT(BTreeIndexPartition::stateIndexOf(c.slot), 16ull << c.segment);
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeIndexPartitionTest, FirstUseOfSlot40AllocatesThreeSegments) {
    Partitions partitions(index);
    BTreeIndexPartition* target = nullptr;
    for (int i = 0; i < 200 && !target; ++i) {
        BTreeIndexPartition& partition = partitions.add();
        if (partition.slotNumber == 40) target = &partition;
    }
    ASSERT_NE(target, nullptr);
    std::thread([&] {
        EXPECT_EQ(BTreeIndexPartition::threadStateSegments(), 0u);
        PartitionThreadState& state = target->threadState();
        EXPECT_EQ(BTreeIndexPartition::threadStateSegments(), 3u);
        EXPECT_EQ(state.incarnation, target->incarnation);
        // A state stays where it is while the table grows
        BTreeIndexPartition& later = partitions.add();
        later.threadState();
        EXPECT_EQ(&target->threadState(), &state);
    }).join();
}
//---------------------------------------------------------------------------
TEST_F(BTreeIndexPartitionTest, AttachSizesNodesAndLoadsTheRoot) {
    // Without loading the root stays unset; the node size counts 32-bit
    BTreeIndexPartition* fresh = BTreeIndexPartition::create(database, index, 0, false);
    EXPECT_EQ(fresh->root.load(), 0u);
    EXPECT_FALSE(fresh->hasRoot());
    EXPECT_EQ(fresh->minimumNodeSize, 168u);
    EXPECT_EQ(fresh->keyLayout, &keys);
    EXPECT_EQ(fresh->database, &database);
    BTreeIndexPartition::destroy(fresh);

    // A partition without a directory entry has root 1
    BTreeIndexPartition* missing = BTreeIndexPartition::create(database, index, 3, true);
    EXPECT_EQ(missing->root.load(), 1u);
    EXPECT_FALSE(missing->hasRoot());
    EXPECT_EQ(missing->partitionNumber, 3u);
    BTreeIndexPartition::destroy(missing);

    // A registered partition gets its root page, unswizzled
    database.registerSegment(uint64_t(7) << 32 | 1, 5, 4096);
    BTreeIndexPartition* registered = BTreeIndexPartition::create(database, index, 5, true);
    EXPECT_EQ(registered->root.load(), PageReference::unswizzled(4096));
    EXPECT_TRUE(registered->hasRoot());
    BTreeIndexPartition::destroy(registered);
}
//---------------------------------------------------------------------------
TEST_F(BTreeIndexPartitionTest, NodeSizeOfLongKeys) {
    // Keys are counted rounded up to 8 bytes; 16360-byte keys still fit 64 KiB
    struct Case {
        uint64_t keySize;
        uint64_t expected;
    };
    const Case cases[] = {{24, 168}, {20, 168}, {16360, 65512}, {16361, 65544}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.keySize);
        KeyDescription sized = threeWordKey();
        sized.keySize = c.keySize;
        PartitionedIndex sizedIndex(factory);
        sizedIndex.open(database, sized, 8, 1, false);
        BTreeIndexPartition* partition = PartitionedIndex::lookupOrCreatePartition(&sizedIndex, 0);
        EXPECT_EQ(partition->minimumNodeSize, c.expected);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
