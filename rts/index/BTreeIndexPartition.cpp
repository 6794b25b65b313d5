#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/database/Database.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include <memory>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The process-wide registry of partition slot numbers and incarnations
struct PartitionSlotRegistry {
    /// Guards the registry
    std::mutex mutex;
    /// The next slot number never handed out
    uint32_t nextSlot = 0;
    /// Returned slot numbers below nextSlot, last returned on top
    std::vector<uint32_t> freeSlots;
    /// The last incarnation handed out
    uint32_t incarnation = 0;
};
//---------------------------------------------------------------------------
PartitionSlotRegistry& partitionSlotRegistry()
// Constructed on first use, so that partitions made during static
// initialisation find it
{
    static PartitionSlotRegistry registry;
    return registry;
}
//---------------------------------------------------------------------------
/// A thread's states of all partitions, by slot number: segment s holds
/// 16 << s states; segments never move while the thread runs, so a state
/// stays where it is while the table grows
struct PartitionThreadStateTable {
    /// The most segments: enough for every u32 slot number
    static constexpr uint32_t maxSegments = 29;
    /// The slot numbers covered
    uint32_t capacity = 0;
    /// The segments, allocated on demand
    std::unique_ptr<PartitionThreadState[]> segments[maxSegments];
};
//---------------------------------------------------------------------------
/// The calling thread's table; freed with the paths' heap storage when the
/// thread exits
thread_local PartitionThreadStateTable partitionThreadStates;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PartitionThreadState::reset(uint32_t owner)
// The path returns to its inline room
{
    path.clear();
    leaf.clear();
    position = 0;
    incarnation = owner;
}
//---------------------------------------------------------------------------
BTreeIndexPartition::BTreeIndexPartition(PartitionedIndex& index)
    : index(&index), keyLayout(index.getKeyLayout())
// A new incarnation; the most recently returned slot number, else a fresh one
{
    auto& registry = partitionSlotRegistry();
    std::lock_guard lock(registry.mutex);
    incarnation = ++registry.incarnation;
    if (!registry.freeSlots.empty()) {
        slotNumber = registry.freeSlots.back();
        registry.freeSlots.pop_back();
    } else {
        slotNumber = registry.nextSlot++;
    }
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::attach(Database& database, uint32_t partitionNumber, bool loadRoot)
// The root from the segment directory
{
    this->database = &database;
    this->partitionNumber = partitionNumber;
    minimumNodeSize = BTreeNode::minimumNodeSize(*keyLayout);
    if (loadRoot) database.segmentRoot(index->segmentId(), partitionNumber, root);
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::releaseSlot()
// The top of the range shrinks; numbers below it are kept for reuse
{
    auto& registry = partitionSlotRegistry();
    std::lock_guard lock(registry.mutex);
    if (registry.nextSlot == slotNumber + 1)
        registry.nextSlot = slotNumber;
    else
        registry.freeSlots.push_back(slotNumber);
}
//---------------------------------------------------------------------------
BTreeIndexPartition* BTreeIndexPartition::create(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool loadRoot)
// The slot goes back when attaching fails
{
    auto partition = std::make_unique<BTreeIndexPartition>(index);
    try {
        partition->attach(database, partitionNumber, loadRoot);
    } catch (...) {
        partition->releaseSlot();
        throw;
    }
    return partition.release();
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::destroy(BTreeIndexPartition* partition)
// Slot first, then the object; a resident root must not keep the object as
// its frame's parent
{
    partition->releaseSlot();
    if (partition->database) partition->database->detachSegmentRoot(partition->root);
    delete partition;
}
//---------------------------------------------------------------------------
PartitionThreadState& BTreeIndexPartition::threadState()
// A state of another incarnation, or never used, is reset before it is handed out
{
    auto& table = partitionThreadStates;
    if (slotNumber < table.capacity) {
        auto& state = table.segments[stateSegmentOf(slotNumber)][stateIndexOf(slotNumber)];
        if (state.incarnation == incarnation) return state;
        state.reset(incarnation);
        return state;
    }
    uint32_t last = stateSegmentOf(slotNumber);
    for (uint32_t segment = 0; segment <= last; ++segment)
        if (!table.segments[segment]) table.segments[segment] = std::make_unique<PartitionThreadState[]>(size_t(16) << segment);
    table.capacity = slotNumber + 1;
    auto& state = table.segments[last][stateIndexOf(slotNumber)];
    state.reset(incarnation);
    return state;
}
//---------------------------------------------------------------------------
BTreeIndexPartition::SlotRegistryState BTreeIndexPartition::inspectSlotRegistry()
// Under the registry's mutex
{
    auto& registry = partitionSlotRegistry();
    std::lock_guard lock(registry.mutex);
    return {registry.nextSlot, registry.freeSlots, registry.incarnation};
}
//---------------------------------------------------------------------------
uint32_t BTreeIndexPartition::threadStateSegments()
// The allocated segments of the calling thread's table
{
    uint32_t segments = 0;
    for (auto& segment : partitionThreadStates.segments) segments += segment != nullptr;
    return segments;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
