#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/database/Database.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/PartitionedIndex.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The process-wide allocator of partition slot numbers and incarnations
PartitionSlotAllocator& partitionSlotRegistry()
// Constructed on first use, so that partitions made during static
// initialisation find it
{
    static PartitionSlotAllocator registry;
    return registry;
}
//---------------------------------------------------------------------------
/// The numbering of the thread's state table: slot number b lies in segment
/// floor(log2(max(b / 8, 1))) at index b - 2^segment / 2
struct BTreeStateNumbering {
    /// The segment of slot number b
    static constexpr uint32_t segmentOf(uint32_t b) { return BTreeIndexPartition::stateSegmentOf(b); }
    /// The index of slot number b inside its segment
    static constexpr uint32_t indexOf(uint32_t b) { return BTreeIndexPartition::stateIndexOf(b); }
};
//---------------------------------------------------------------------------
/// The thread tables of partition states; freed with the paths' heap
/// storage when the thread exits
using BTreeStateTable = PartitionThreadTable<PartitionThreadState, BTreeStateNumbering, &PartitionThreadState::incarnation>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PartitionThreadState::reset(uint32_t owner)
// The path returns to its inline room
{
    path.clear();
    leaf.clear();
    position = 0;
    ascending = 0;
    incarnation = owner;
}
//---------------------------------------------------------------------------
BTreeIndexPartition::BTreeIndexPartition(PartitionedIndex& index)
    : index(&index), keyLayout(index.getKeyLayout())
// A new incarnation; the most recently returned slot number, else a fresh one
{
    auto slot = partitionSlotRegistry().take();
    slotNumber = slot.slot;
    incarnation = slot.instance;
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
    partitionSlotRegistry().giveBack(slotNumber);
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
    return BTreeStateTable::local().entry(slotNumber, incarnation);
}
//---------------------------------------------------------------------------
BTreeIndexPartition::SlotRegistryState BTreeIndexPartition::inspectSlotRegistry()
// Under the registry's mutex
{
    return partitionSlotRegistry().inspect();
}
//---------------------------------------------------------------------------
uint32_t BTreeIndexPartition::threadStateSegments()
// The allocated segments of the calling thread's table
{
    return BTreeStateTable::local().allocatedSegments();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
