#include "rts/operator/BTreeBulkLoadOperator.hpp"
#include "cts/backend/Backend.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/index/BTreeBulkLoadTree.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path for messages
constexpr const char bulkLoadOperatorSource[] = "rts/operator/BTreeBulkLoadOperator";
//---------------------------------------------------------------------------
/// The page bytes of the size class that holds x bytes
uint64_t bulkLoadPageBytes(uint64_t x)
// The size class's page length
{
    return pageid::pageLength(pageid::make(0, BTreeNode::sizeClassFor(x)));
}
//---------------------------------------------------------------------------
/// The string bytes of an entry's key from attribute 0 on
uint64_t bulkLoadStringBytes(const KeyDescription& layout, const uint8_t* entry)
// Of the tuple-form key behind the partition number
{
    return layout.hasStrings ? BTreeKeyCopy::tupleKeyStringBytes(layout, reinterpret_cast<const std::byte*>(entry + 8), 0) : 0;
}
//---------------------------------------------------------------------------
/// Compares two tuple-form keys on all attributes but the last ignoredSuffix
int32_t bulkLoadCompareKeys(const KeyDescription& layout, uint32_t ignoredSuffix, const uint8_t* a, const uint8_t* b)
// The layout's full comparison
{
    return BTreeSearch::compareKeys(layout, ignoredSuffix, reinterpret_cast<const std::byte*>(a), reinterpret_cast<const std::byte*>(b));
}
//---------------------------------------------------------------------------
/// Do two tuple-form keys clash in a unique index? Equal index columns
/// clash unless one of them is NULL: NULLs are distinct, and equal keys
/// share their NULLs, so a's null bits decide.
bool bulkLoadKeysClash(const KeyDescription& layout, const uint8_t* a, const uint8_t* b)
// The index columns' null bits, then the comparison without the tid word
{
    for (uint32_t attribute = 0; attribute + 1 < layout.attributeCount; ++attribute) {
        auto& description = layout.attributes[attribute];
        if (description.kind >= 6 && (a[layout.fixedSize + description.nullBit / 8] >> (description.nullBit % 8)) & 1) return false;
    }
    return bulkLoadCompareKeys(layout, 1, a, b) == 0;
}
//---------------------------------------------------------------------------
/// A merge input: the rest of one run's slice
struct BulkLoadMergePart {
    /// The current first entry
    uint8_t** current;
    /// Behind the last entry
    uint8_t** end;
};
//---------------------------------------------------------------------------
/// Compares two entries for the sort core: the handle's context is the key layout
int32_t bulkLoadCompareHandle(FunctionHandle* handle, uint64_t a, uint64_t b)
// The entry order of compareEntries
{
    return BTreeBulkLoadOperator::compareEntries(*static_cast<const KeyDescription*>(handle->context), reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b));
}
//---------------------------------------------------------------------------
/// The comparator handle of the entry order under a layout
FunctionHandle bulkLoadComparator(const KeyDescription& layout)
// The layout travels as the handle's context
{
    return FunctionHandle{reinterpret_cast<void*>(&bulkLoadCompareHandle), const_cast<KeyDescription*>(&layout)};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BTreeBulkLoadOperator::BTreeBulkLoadOperator(PartitionedIndex* index, const KeyDescription* keyLayout)
    : index(index), keyLayout(keyLayout), sortCore(currentTransaction()->memoryPool), comparisonContext(keyLayout)
// Empty sort core and ranges
{
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::init(BTreeBulkLoadOperator* state, PartitionedIndex* index)
// The layout of the index
{
    new (state) BTreeBulkLoadOperator(index, index->getKeyLayout());
}
//---------------------------------------------------------------------------
uint64_t BTreeBulkLoadOperator::entrySize(const KeyDescription& layout)
// The partition word and the key's fixed part from attribute 0
{
    return 8 + BTreeNode::roundUp8(layout.keySize - layout.attributes[0].offset);
}
//---------------------------------------------------------------------------
uint64_t BTreeBulkLoadOperator::partitionOf(const uint8_t* entry)
// The leading u64
{
    uint64_t result;
    std::memcpy(&result, entry, sizeof(result));
    return result;
}
//---------------------------------------------------------------------------
int32_t BTreeBulkLoadOperator::compareEntries(const KeyDescription& layout, const uint8_t* a, const uint8_t* b)
// Partition numbers unsigned, then the compiled comparison over all attributes
{
    uint64_t pa = partitionOf(a), pb = partitionOf(b);
    if (pa != pb) return pa < pb ? -1 : 1;
    return bulkLoadCompareKeys(layout, 0, a + 8, b + 8);
}
//---------------------------------------------------------------------------
uint8_t* BTreeBulkLoadOperator::storeEntry(BTreeBulkLoadOperator* local, uint64_t partitionNumber)
// Entry memory of the local state; the key follows the partition word
{
    uint8_t* entry = local->sortCore.allocateEntry(entrySize(*local->keyLayout));
    std::memcpy(entry, &partitionNumber, sizeof(partitionNumber));
    return entry + 8;
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::sortLocal(BTreeBulkLoadOperator* local)
// An introspective sort of the pointers
{
    const KeyDescription& layout = *local->comparisonContext;
    std::sort(local->sortCore.run.begin(), local->sortCore.run.end(), [&layout](const uint8_t* a, const uint8_t* b) { return compareEntries(layout, a, b) < 0; });
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::donateEntryMemory(BTreeBulkLoadOperator* global, BTreeBulkLoadOperator* local)
// The sort core moves memory and run
{
    global->sortCore.donate(local->sortCore);
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::prepareSortGlobal(BTreeBulkLoadOperator* global)
// The sort core's splitters under the entry order
{
    FunctionHandle comparator = bulkLoadComparator(*global->comparisonContext);
    global->sortCore.prepareMerge(comparator);
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::setupGlobalSortJob(BTreeBulkLoadOperator* global, uint8_t* job)
// One u64 morsel per splitter
{
    new (job) SortRunCollector::MergeJob(global->sortCore.splitters.count, sizeof(uint64_t));
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::sortGlobal(BTreeBulkLoadOperator* global, uint64_t step)
// The sort core merges the step's slice of every run
{
    FunctionHandle comparator = bulkLoadComparator(*global->comparisonContext);
    global->sortCore.mergeSlice(comparator, step);
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::finishSortGlobal(BTreeBulkLoadOperator* global)
// The sort core keeps merged array and entries
{
    global->sortCore.releaseRuns();
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::destroy(BTreeBulkLoadOperator* state)
// The destructor frees ranges and sort core
{
    state->~BTreeBulkLoadOperator();
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::planLeaves(const KeyDescription& layout, uint8_t** first, uint8_t** last, std::vector<EntryRange>& out)
// Accounts the bytes of each entry and of the upper fence that follows it
{
    if (first == last) return;
    uint64_t fixedPart = BTreeNode::roundUp8(layout.keySize - layout.attributes[0].offset);
    auto strings = [&](uint8_t** entry) -> uint64_t { return entry < last ? bulkLoadStringBytes(layout, *entry) : 0; };

    EntryRange range{nullptr, nullptr, first, nullptr, nullptr, 72 + 3 * fixedPart + strings(first) + strings(first + 1)};
    uint64_t freeRoom = bulkLoadPageBytes(range.size) - range.size;
    for (uint8_t** entry = first + 1; entry < last; ++entry) {
        if (layout.unique && bulkLoadKeysClash(layout, keyOf(entry[-1]), keyOf(*entry)))
            throw RuntimeException(sqlstate::UniqueViolation, sourceMessage(bulkLoadOperatorSource, "unique constraint violation"));
        uint64_t need = fixedPart + strings(entry + 1);
        if (freeRoom < need) {
            range.end = entry;
            range.upperFence = entry;
            out.push_back(range);
            uint64_t own = fixedPart + strings(entry);
            range = EntryRange{nullptr, entry, entry, nullptr, nullptr, 72 + 2 * own + fixedPart + strings(entry + 1)};
            freeRoom = bulkLoadPageBytes(range.size) - range.size;
        } else {
            freeRoom -= need;
        }
    }
    range.end = last;
    out.push_back(range);
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::checkUniqueAcrossRuns(const KeyDescription& layout, const std::vector<std::pair<uint8_t**, uint8_t**>>& runs)
// Merges the runs by key with a min-heap; equal neighbours in the merged
// order are duplicates
{
    if (runs.size() < 2) return;
    std::vector<BulkLoadMergePart> parts;
    for (auto& [first, last] : runs)
        if (first != last) parts.push_back({first, last});
    auto greater = [&layout](const BulkLoadMergePart& a, const BulkLoadMergePart& b) { return bulkLoadCompareKeys(layout, 0, *a.current + 8, *b.current + 8) > 0; };
    std::make_heap(parts.begin(), parts.end(), greater);
    const uint8_t* previous = nullptr;
    while (!parts.empty()) {
        std::pop_heap(parts.begin(), parts.end(), greater);
        auto& smallest = parts.back();
        const uint8_t* entry = *smallest.current++;
        if (previous && bulkLoadKeysClash(layout, previous + 8, entry + 8))
            throw RuntimeException(sqlstate::UniqueViolation, sourceMessage(bulkLoadOperatorSource, "unique constraint violation"));
        previous = entry;
        if (smallest.current == smallest.end) {
            parts.pop_back();
        } else {
            std::push_heap(parts.begin(), parts.end(), greater);
        }
    }
}
//---------------------------------------------------------------------------
bool BTreeBulkLoadOperator::FillJob::isSingleMorsel()
// At most one range behind the next pointer
{
    return last - next.load(std::memory_order_relaxed) <= 1;
}
//---------------------------------------------------------------------------
PickResult BTreeBulkLoadOperator::FillJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Compare-and-swap of the next pointer
{
    EntryRange* range = next.load();
    do {
        if (range == last) return PickResult::NothingLeft;
    } while (!next.compare_exchange_weak(range, range + 1));
    std::memcpy(destination, &range, sizeof(range));
    return PickResult::Picked;
}
//---------------------------------------------------------------------------
JobProgress BTreeBulkLoadOperator::FillJob::progress()
// Ranges taken of all
{
    uint64_t total = static_cast<uint64_t>(last - first);
    if (!total) return {0, 0.0};
    return {total, static_cast<double>(next.load(std::memory_order_relaxed) - first) / static_cast<double>(total)};
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::prepareBulkLoad(BTreeBulkLoadOperator* global)
// All partitions are planned (and checked for uniqueness and for leaves that
// fit a page) before any tree changes, so that a refused load leaves every
// tree as it was
{
    auto& merged = global->sortCore.merged;
    if (!merged.count) return;
    const KeyDescription& keys = *global->keyLayout;

    /// The entries of one partition and its ranges
    struct PartitionPlan {
        uint64_t partitionNumber;
        uint64_t firstRange;
        uint64_t endRange;
    };
    std::vector<PartitionPlan> plans;
    std::vector<EntryRange> planned;
    std::vector<std::pair<uint8_t**, uint8_t**>> runs;
    for (uint8_t** first = merged.begin(); first != merged.end();) {
        uint64_t partitionNumber = partitionOf(*first);
        uint8_t** last = first + 1;
        while (last != merged.end() && partitionOf(*last) == partitionNumber) ++last;
        uint64_t firstRange = planned.size();
        planLeaves(keys, first, last, planned);
        plans.push_back({partitionNumber, firstRange, planned.size()});
        runs.emplace_back(first, last);
        first = last;
    }
    if (keys.unique) checkUniqueAcrossRuns(keys, runs);
    btreebulkload::checkLeafSizes(*global->index->getDatabase(), planned.data(), planned.data() + planned.size());

    for (auto& plan : plans) {
        BTreeIndexPartition* partition = PartitionedIndex::lookupOrCreatePartition(global->index, plan.partitionNumber);
        btreebulkload::prepareTree(*partition, planned.data() + plan.firstRange, planned.data() + plan.endRange);
    }
    global->ranges.insert(global->ranges.end(), planned.begin(), planned.end());
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::bulkLoad(BTreeBulkLoadOperator* /*global*/, EntryRange* range)
// The tree fills the leaf
{
    btreebulkload::fillLeaf(*range);
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::setupBulkLoadJob(BTreeBulkLoadOperator* global, uint8_t* job)
// Over the ranges array
{
    new (job) FillJob(global->ranges.data(), global->ranges.data() + global->ranges.size());
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::destroyBulkLoadJob(BTreeBulkLoadOperator* /*global*/, uint8_t* job)
// Only the job object ends
{
    reinterpret_cast<FillJob*>(job)->~FillJob();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
