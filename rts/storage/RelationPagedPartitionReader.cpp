#include "rts/storage/RelationPagedPartitionReader.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedPartitionTupleRecords.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/RestrictionFilter.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/TransactionView.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <algorithm>
#include <cstddef>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
// Generated code reads a reader state through its leading page access state
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(RelationPagedPartition::ReaderLocalState, access) == 0 && offsetof(RelationPagedPartition::VectorizedReaderLocalState, access) == 0);
static_assert(sizeof(RelationPagedPartition::PageAccessState) == 24 && offsetof(RelationPagedPartition::PageAccessState, capacity) == 16);
#pragma GCC diagnostic pop
//---------------------------------------------------------------------------
/// The slot-word bits of the slot state: 00 live, 01 marked, 10 removed
constexpr uint64_t pagedSlotStateBits = PagedPage::markedBit | PagedPage::removedBit;
//---------------------------------------------------------------------------
/// The slot of a leaf as the tuple layout addresses it
PagedSlotAddress pagedReaderSlot(const SharedGuard& leaf, uint32_t slot)
// The page size follows from the frame's page id
{
    return {leaf.getPage(), pageid::pageLength(leaf.getFrame()->pageId.load(std::memory_order_relaxed)), slot};
}
//---------------------------------------------------------------------------
/// The visibility test of a slot of a leaf latched by the caller, for a
/// transaction view: true when the slot's tuple is not visible. When the
/// visible state is older than the page content, the slot word and fixed
/// part are rebuilt into buffer (8 + tupleSize bytes) and rebuilt is set.
bool readerIsInvisible(const PagedTupleLayout& layout, const SharedGuard& leaf, uint32_t slot, std::byte* buffer, bool& rebuilt, const TransactionView& view)
// Epoch flags first, then the versions the view does not see, newest first,
// then the insertion epoch
{
    const std::byte* page = leaf.getPage();
    const PagedLeafHeader& header = PagedPage::leafHeader(page);
    uint64_t word = PagedPage::slotWord(page, slot);
    bool deleted = (word & pagedSlotStateBits) != 0;
    rebuilt = false;
    const PageVersions* versions = leaf.getVersions();
    bool hasEpoch = header.bulkLoadEpoch != -1;
    if (!hasEpoch && !versions) return deleted;
    uint64_t leafEpoch = static_cast<uint64_t>(header.bulkLoadEpoch);
    if (hasEpoch && (word & PagedPage::removedInEpochBit)) {
        if (view.bulkLoadEpoch >= leafEpoch) return deleted;
        deleted = false;
    }
    if (const VersionChain* chain = versions ? versions->find(word & PagedPage::tidMask) : nullptr) {
        for (VersionRecord& version : *chain) {
            if (view.sees(version.timestamp())) break;
            const std::byte* payload = reinterpret_cast<const std::byte*>(version.payload());
            switch (static_cast<PagedVersionKind>(payload[0])) {
                case PagedVersionKind::Insert: deleted = true; break;
                case PagedVersionKind::Delete: deleted = false; break;
                case PagedVersionKind::Update: {
                    if (!rebuilt) layout.copySlotToBuffer(pagedReaderSlot(leaf, slot), buffer);
                    const std::byte* descriptor = payload + 1;
                    layout.applyDeltaToBuffer(descriptor, buffer, descriptor + PagedTupleLayout::descriptorBytes(descriptor));
                    rebuilt = true;
                    deleted = false;
                    break;
                }
                default: break;
            }
        }
    }
    if (!hasEpoch) return deleted;
    if ((word & PagedPage::insertedInEpochBit) && view.bulkLoadEpoch < leafEpoch) return true;
    return deleted;
}
//---------------------------------------------------------------------------
/// Points a page access state at the current leaf
void readerAccessLeaf(RelationPagedPartition::PageAccessState& access, const SharedGuard& leaf)
// Byte 80, with the leaf's capacity as stride
{
    std::byte* data = leaf.getPage() + PagedPage::leafHeaderSize;
    access = {data, data, PagedPage::leafHeader(leaf.getPage()).capacity};
}
//---------------------------------------------------------------------------
/// Points a page access state at a state's tuple buffer
void readerAccessBuffer(RelationPagedPartition::PageAccessState& access, std::byte* buffer)
// The leaf's byte 80 stays the base of long strings
{
    access.tupleData = buffer;
    access.capacity = 1;
}
//---------------------------------------------------------------------------
/// Is the slot state 00 (live)?
bool readerIsLiveSlot(const std::byte* page, uint32_t slot)
// Neither marked nor removed
{
    return !(PagedPage::slotWord(page, slot) & pagedSlotStateBits);
}
//---------------------------------------------------------------------------
/// Does a leaf hold neither marked nor removed slots?
bool readerHasOnlyLiveSlots(const std::byte* page)
// The two counters of the header
{
    const PagedLeafHeader& header = PagedPage::leafHeader(page);
    return !header.markedCount && !header.removedCount;
}
//---------------------------------------------------------------------------
/// The state of the reader's transaction
TransactionView readerView()
// The calling thread's transaction
{
    return TransactionView::current();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t readerStateSize(const PagedTupleLayout& layout, bool vectorized)
// The fixed fields, the slot word and the fixed part of one tuple
{
    uint64_t fixed = vectorized ? sizeof(RelationPagedPartition::VectorizedReaderLocalState) : sizeof(RelationPagedPartition::ReaderLocalState);
    return fixed + 8 + layout.tupleSize;
}
//---------------------------------------------------------------------------
void PagedMorselCursor::giveUpLeaf()
// Nothing without a leaf
{
    if (leaf.isEmpty()) return;
    if (keepLeaf) {
        leaf.downgradeToOptimistic(partition->readerCacheEntry().leaf);
    } else {
        setEvictionHint(leaf);
        leaf.release();
    }
}
//---------------------------------------------------------------------------
void PagedMorselCursor::startMorsel(RelationPagedPartition* newPartition, uint64_t firstTid, uint64_t endTid)
// The first next sets up the leaf of firstTid
{
    giveUpLeaf();
    if (partition != newPartition && !keepLeaf) pathStack.clear();
    partition = newPartition;
    end = endTid;
    nextTid = firstTid;
    startSlot = 0;
    endSlot = 0;
    position = 0;
    pendingRebuilt = 0;
}
//---------------------------------------------------------------------------
void PagedMorselCursor::setUpLeaf(RelationPagedPartition::PageAccessState& access)
// The cached leaf is latched first and dropped unless it covers the tid
{
    giveUpLeaf();
    uint64_t tid = nextTid;
    if (keepLeaf) {
        RelationPagedPartition::ReaderCacheEntry& entry = partition->readerCacheEntry();
        if (!entry.leaf.isEmpty() && entry.leaf.tryUpgradeToShared(leaf)) {
            const PagedNodeHeader& header = PagedPage::header(leaf.getPage());
            if (!PagedPage::isLeaf(leaf.getPage()) || tid < header.lowTid || tid >= header.highTid) leaf.release();
        }
        if (leaf.isEmpty()) leaf = partition->descendShared(tid, entry.path, true);
    } else {
        leaf = partition->descendShared(tid, pathStack, false);
    }
    const std::byte* page = leaf.getPage();
    const PagedLeafHeader& header = PagedPage::leafHeader(page);
    readerAccessLeaf(access, leaf);
    needsVisibilityTest = (leaf.getFrame()->versions || header.bulkLoadEpoch != -1) ? 1 : 0;
    startSlot = PagedPage::slotOfTid(page, tid);
    endSlot = PagedPage::slotOfTid(page, end);
    nextTid = (endSlot < header.count) ? (PagedPage::slotWord(page, endSlot) & PagedPage::tidMask) : header.node.highTid;
    position = startSlot;
    pendingRebuilt = 0;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::ReaderGlobalState::init(ReaderGlobalState* state, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount)
// The common part checks the restrictions
{
    state->relation = nullptr;
    RelationReader::init(state, columns, columnCount, restrictions, restrictionValues, restrictionCount);
}
//---------------------------------------------------------------------------
void RelationPagedPartition::ReaderGlobalState::destroy(ReaderGlobalState* /*state*/)
// Nothing is held
{
}
//---------------------------------------------------------------------------
void RelationPagedPartition::ReaderLocalState::init(ReaderLocalState* state, bool keepLeaf)
// Constructed in the memory generated code reserved
{
    new (state) ReaderLocalState();
    state->cursor.keepLeaf = keepLeaf ? 1 : 0;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::ReaderLocalState::destroy(ReaderLocalState* state)
// The leaf first, then the members
{
    state->cursor.giveUpLeaf();
    state->~ReaderLocalState();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::ReaderLocalState::setupMorsel(ReaderLocalState* state, RelationPagedPartition* partition, uint64_t firstTid, uint64_t endTid)
// No run yet
{
    state->cursor.startMorsel(partition, firstTid, endTid);
    state->runStart = 0;
    state->scanStartOffset = 0;
    state->scanEndOffset = 0;
}
//---------------------------------------------------------------------------
bool RelationPagedPartition::ReaderLocalState::next(ReaderLocalState* state)
// Runs of the current leaf until its part of the morsel is used up, then
// the next leaf; a leaf may yield no run at all
{
    ReaderLocalState& s = *state;
    PagedMorselCursor& c = s.cursor;
    auto deliver = [&](uint32_t first, uint32_t end) {
        s.runStart = first;
        s.scanStartOffset = first;
        s.scanEndOffset = end;
        return true;
    };
    auto deliverBuffer = [&] {
        readerAccessBuffer(s.access, s.tupleBuffer());
        return deliver(0, 1);
    };
    TransactionView view{};
    bool haveView = false;
    while (true) {
        if (!c.hasSlots()) {
            if (c.isLastLeaf()) {
                c.giveUpLeaf();
                s.scanStartOffset = 0;
                s.scanEndOffset = 0;
                return false;
            }
            c.setUpLeaf(s.access);
            continue;
        }
        const std::byte* page = c.leaf.getPage();
        readerAccessLeaf(s.access, c.leaf);
        if (!c.needsVisibilityTest) {
            // The live slots, all of them when the leaf has no others
            uint32_t first = c.position, last = c.endSlot;
            if (!readerHasOnlyLiveSlots(page)) {
                while (first < c.endSlot && !readerIsLiveSlot(page, first)) ++first;
                last = first;
                while (last < c.endSlot && readerIsLiveSlot(page, last)) ++last;
            }
            c.position = last;
            if (first != last) return deliver(first, last);
            continue;
        }
        if (c.pendingRebuilt) {
            // The tuple rebuilt by the previous call
            c.pendingRebuilt = 0;
            ++c.position;
            return deliverBuffer();
        }
        if (!haveView) {
            view = readerView();
            haveView = true;
        }
        const PagedTupleLayout& layout = *c.partition->layout;
        std::byte* buffer = s.tupleBuffer();
        while (c.position < c.endSlot) {
            uint32_t first = c.position;
            bool rebuilt = false;
            if ((PagedPage::slotWord(page, first) & PagedPage::removedBit) || readerIsInvisible(layout, c.leaf, first, buffer, rebuilt, view)) {
                ++c.position;
                continue;
            }
            if (rebuilt) {
                c.position = first + 1;
                return deliverBuffer();
            }
            // Visible with the page's values: extend over the following such slots
            uint32_t stop = first + 1;
            while (stop < c.endSlot && !(PagedPage::slotWord(page, stop) & PagedPage::removedBit)) {
                bool stopRebuilt = false;
                if (readerIsInvisible(layout, c.leaf, stop, buffer, stopRebuilt, view)) break;
                if (stopRebuilt) {
                    c.pendingRebuilt = 1;
                    break;
                }
                ++stop;
            }
            c.position = stop;
            return deliver(first, stop);
        }
    }
}
//---------------------------------------------------------------------------
void RelationPagedPartition::ReaderLocalState::finishMorsel(ReaderLocalState* state)
// Gives up the leaf
{
    state->cursor.giveUpLeaf();
}
//---------------------------------------------------------------------------
bool RelationPagedPartition::ReaderLocalState::loadTuple(ReaderLocalState* state, RelationPagedPartition* partition, uint64_t tid)
// A morsel of one tuple id; nothing is delivered for a missing or invisible tuple
{
    setupMorsel(state, partition, tid, tid + 1);
    return next(state) && state->scanEndOffset != state->scanStartOffset;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::VectorizedReaderLocalState::init(VectorizedReaderLocalState* state, const ReaderGlobalState* filters, bool keepLeaf)
// Constructed in the memory generated code reserved
{
    new (state) VectorizedReaderLocalState();
    state->filters = filters;
    state->cursor.keepLeaf = keepLeaf ? 1 : 0;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::VectorizedReaderLocalState::destroy(VectorizedReaderLocalState* state)
// The leaf first, then the members
{
    state->cursor.giveUpLeaf();
    state->~VectorizedReaderLocalState();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::VectorizedReaderLocalState::setupMorsel(VectorizedReaderLocalState* state, RelationPagedPartition* partition, uint64_t firstTid, uint64_t endTid)
// No positions yet
{
    state->cursor.startMorsel(partition, firstTid, endTid);
    state->matchCount = 0;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Narrows count positions of the run described by access through every
/// restriction of the reader; returns the survivors
uint32_t applyPagedRestrictions(const RelationPagedPartition::ReaderGlobalState& reader, const PagedTupleLayout& layout, const RelationPagedPartition::PageAccessState& access, uint32_t count, uint32_t* positions)
// Column and null bytes at their strides; long strings from the leaf's byte 80
{
    const std::byte* nullBase = access.tupleData + uint64_t(access.capacity) * (8 + layout.nullOffset);
    for (uint32_t index = 0; index < reader.restrictionCount && count; ++index) {
        const RelationReader::Restriction& restriction = reader.restrictions[index];
        const PagedTupleLayout::Attribute& attribute = layout.attributes[restriction.column];
        const std::byte* values = access.tupleData + uint64_t(access.capacity) * (8 + attribute.offset);
        NullIndicator nulls{layout.nullBytes, attribute.nullBit >> 3, static_cast<uint8_t>(1u << (attribute.nullBit & 7))};
        RestrictedColumn column{values, reinterpret_cast<const uint8_t*>(access.pageData), reinterpret_cast<const uint8_t*>(nullBase), nulls};
        count = applyRestriction(restriction, reader.restrictionValues[index], column, count, positions);
    }
    return count;
}
//---------------------------------------------------------------------------
/// How a filter step ended
enum class PagedFilterStepEnd : uint8_t {
    /// The examined slots are used up
    Exhausted,
    /// A rebuilt tuple waits for the next step or call
    RebuiltPending,
    /// The rebuilt tuple is delivered alone
    RebuiltDelivered
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t RelationPagedPartition::VectorizedReaderLocalState::next(VectorizedReaderLocalState* state)
// Filter steps over batches of the current leaf until more than 63
// positions are selected, the leaf's part of the morsel ends or a rebuilt
// tuple is delivered alone; a leaf without survivors moves on
{
    VectorizedReaderLocalState& s = *state;
    PagedMorselCursor& c = s.cursor;
    const ReaderGlobalState& reader = *s.filters;
    TransactionView view{};
    bool haveView = false;
    do {
        if (!c.hasSlots()) {
            if (c.isLastLeaf()) {
                c.giveUpLeaf();
                s.matchCount = 0;
                return 0;
            }
            c.setUpLeaf(s.access);
        }
        readerAccessLeaf(s.access, c.leaf);
        s.matchCount = 0;
        const std::byte* page = c.leaf.getPage();
        const PagedTupleLayout& layout = *c.partition->layout;
        std::byte* buffer = s.tupleBuffer();
        while (c.position < c.endSlot) {
            uint32_t first = c.position;
            uint32_t n = std::min<uint32_t>(batchSize - static_cast<uint32_t>(s.matchCount), c.endSlot - first);
            uint32_t* candidates = s.matches + s.matchCount;
            uint32_t count = 0;
            PagedFilterStepEnd outcome = PagedFilterStepEnd::Exhausted;
            if (c.needsVisibilityTest) {
                if (!haveView) {
                    view = readerView();
                    haveView = true;
                }
                uint32_t slot = first;
                for (; slot < first + n; ++slot) {
                    bool rebuilt = false;
                    if (c.pendingRebuilt && slot == first) {
                        rebuilt = true;
                    } else if ((PagedPage::slotWord(page, slot) & PagedPage::removedBit) || readerIsInvisible(layout, c.leaf, slot, buffer, rebuilt, view)) {
                        continue;
                    }
                    if (!rebuilt) {
                        candidates[count++] = slot;
                        continue;
                    }
                    // A rebuilt tuple goes alone: it waits when anything was selected before it
                    if (count || s.matchCount) {
                        c.pendingRebuilt = 1;
                        outcome = PagedFilterStepEnd::RebuiltPending;
                    } else {
                        c.pendingRebuilt = 0;
                        ++slot;
                        outcome = PagedFilterStepEnd::RebuiltDelivered;
                    }
                    break;
                }
                c.position = slot;
                if (outcome == PagedFilterStepEnd::RebuiltDelivered) {
                    readerAccessBuffer(s.access, buffer);
                    candidates[0] = 0;
                    count = 1;
                }
            } else if (readerHasOnlyLiveSlots(page)) {
                // A dense list given by its two ends
                candidates[0] = first;
                candidates[n - 1] = first + n - 1;
                count = n;
                c.position = first + n;
            } else {
                for (uint32_t slot = first; slot < first + n; ++slot)
                    if (readerIsLiveSlot(page, slot)) candidates[count++] = slot;
                c.position = first + n;
            }
            count = applyPagedRestrictions(reader, layout, s.access, count, candidates);
            // One consecutive stretch, possibly still in range form, becomes explicit
            if (count > 2 && candidates[count - 1] == candidates[0] + count - 1)
                for (uint32_t index = 1; index + 1 < count; ++index) candidates[index] = candidates[0] + index;
            s.matchCount += count;
            if (outcome != PagedFilterStepEnd::Exhausted || s.matchCount > 63) break;
        }
    } while (!s.matchCount);
    return s.matchCount;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::VectorizedReaderLocalState::finishMorsel(VectorizedReaderLocalState* state)
// Gives up the leaf
{
    state->cursor.giveUpLeaf();
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RelationPagedPartition::ReaderGlobalState::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RelationPagedPartition::ReaderGlobalState::init, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::ReaderGlobalState::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationPagedPartition::ReaderGlobalState::destroy, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::ReaderLocalState::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RelationPagedPartition::ReaderLocalState::init, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::ReaderLocalState::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationPagedPartition::ReaderLocalState::destroy, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::ReaderLocalState::Descriptors::setupMorsel = RuntimeFunctionDescriptor::describe("setupMorsel", &RelationPagedPartition::ReaderLocalState::setupMorsel, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::ReaderLocalState::Descriptors::next = RuntimeFunctionDescriptor::describe("next", &RelationPagedPartition::ReaderLocalState::next, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::ReaderLocalState::Descriptors::finishMorsel = RuntimeFunctionDescriptor::describe("finishMorsel", &RelationPagedPartition::ReaderLocalState::finishMorsel, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::ReaderLocalState::Descriptors::loadTuple = RuntimeFunctionDescriptor::describe("loadTuple", &RelationPagedPartition::ReaderLocalState::loadTuple, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::VectorizedReaderLocalState::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RelationPagedPartition::VectorizedReaderLocalState::init, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::VectorizedReaderLocalState::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationPagedPartition::VectorizedReaderLocalState::destroy, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::VectorizedReaderLocalState::Descriptors::setupMorsel = RuntimeFunctionDescriptor::describe("setupMorsel", &RelationPagedPartition::VectorizedReaderLocalState::setupMorsel, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::VectorizedReaderLocalState::Descriptors::next = RuntimeFunctionDescriptor::describe("next", &RelationPagedPartition::VectorizedReaderLocalState::next, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::VectorizedReaderLocalState::Descriptors::finishMorsel = RuntimeFunctionDescriptor::describe("finishMorsel", &RelationPagedPartition::VectorizedReaderLocalState::finishMorsel, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
