#include "rts/storage/RelationPaged.hpp"
#include "rts/database/Database.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include "rts/storage/TableSample.hpp"
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Writes the tuple form of a leaf slot into buffer (8 + tuple size bytes:
/// the slot word, then the fixed part); long strings point into the page,
/// which must stay latched while the tuple is used
void pagedSlotToTuple(const PagedTupleLayout& layout, const PagedSlotAddress& slot, std::byte* buffer)
// The page form first, then the heap offsets of long strings turned into pointers
{
    layout.copySlotToBuffer(slot, buffer);
    std::byte* fixed = buffer + 8;
    const std::byte* data = slot.page + PagedPage::leafHeaderSize;
    for (auto& attribute : layout.attributes) {
        if (!attribute.isString()) continue;
        if (attribute.isNullable() && PagedTupleLayout::isNullBitSet(fixed + layout.nullOffset, attribute.nullBit)) continue;
        std::byte* value = fixed + attribute.offset;
        if (PagedTupleLayout::stringLength(value) <= PagedTupleLayout::inlineStringLength) continue;
        auto pointer = reinterpret_cast<uint64_t>(data + PagedPage::loadWord(value + 8));
        memcpy(value + 8, &pointer, sizeof(pointer));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPaged::RelationPaged() = default;
//---------------------------------------------------------------------------
RelationPaged::~RelationPaged() = default;
//---------------------------------------------------------------------------
void RelationPaged::open(Database& database, const RelationLayout& layout, const PagedTupleLayout& tupleLayout, RelationPartitionFactory& factory, uint64_t tableObjectId, bool openExisting, TableSample* sample)
// The slot count from the catalog
{
    open(database, layout, tupleLayout, factory, tableObjectId, partitionSlotsOf(database, tableObjectId), openExisting, sample);
}
//---------------------------------------------------------------------------
void RelationPaged::open(Database& database, const RelationLayout& layout, const PagedTupleLayout& tupleLayout, RelationPartitionFactory& factory, uint64_t tableObjectId, uint32_t slotCount, bool openExisting, TableSample* sample)
// A stored sample that cannot be used is rebuilt from the tuples, so that a
// lost sample file never keeps the table from opening
{
    attach(database, layout, tupleLayout, factory, tableObjectId, slotCount, openExisting);
    uint64_t computedAt = sample ? sample->computedAt : 0;
    if (openStatistics(database.getPath(), tableObjectId, openExisting, sample)) return;
    *sample = TableSample();
    sample->computedAt = computedAt;
    rebuildSample(*sample);
}
//---------------------------------------------------------------------------
void RelationPaged::rebuildSample(TableSample& sample)
// Leaf by leaf along each partition's tid range; slots that are removed or
// delete-marked are not stored tuples
{
    resetStatistics();
    StatisticsLocalState state;
    initializeStatisticsLocalState(state);
    std::vector<std::byte> tuple(8 + tupleLayout->tupleSize);
    try {
        for (uint32_t slot = 0; slot < slotCount; ++slot) {
            RelationPagedPartition* partition = partitions[slot].load(std::memory_order_acquire);
            if (!partition || !partition->hasRoot()) continue;
            DescentPath path;
            uint64_t tid = 0;
            while (true) {
                SharedGuard leaf = partition->descendShared(tid, path, false);
                std::byte* page = leaf.getPage();
                const auto& header = PagedPage::leafHeader(page);
                PagedSlotAddress address{page, pageid::pageLength(leaf.getFrame()->pageId.load()), 0};
                for (; address.slot < header.count; ++address.slot) {
                    if (PagedPage::slotWord(page, address.slot) & (PagedPage::removedBit | PagedPage::markedBit)) continue;
                    pagedSlotToTuple(*tupleLayout, address, tuple.data());
                    addToStatistics(tuple.data() + 8, state);
                }
                tid = header.node.highTid;
                if (tid == PagedPage::infiniteTid) break;
            }
        }
    } catch (...) {
        destroyStatisticsLocalState(state);
        throw;
    }
    destroyStatisticsLocalState(state);
    computeSample(sample);
}
//---------------------------------------------------------------------------
void RelationPaged::attachReader(RelationPaged* relation, Reader* reader)
// Touches no page
{
    reader->relation = relation;
}
//---------------------------------------------------------------------------
void RelationPaged::detachReader(RelationPaged*, Reader* reader)
// Touches no page
{
    reader->relation = nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
