#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedPartitionFieldRecord.hpp"
#include "rts/storage/PagedPartitionLeafLog.hpp"
#include "rts/storage/PagedPartitionTupleRecords.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages of this file
constexpr const char* relationPagedPartitionInsertSource = "rts/storage/RelationPagedPartition";
//---------------------------------------------------------------------------
/// Raises the partition's tidBound to at least bound
void raiseTidBound(RelationPagedPartition& partition, uint64_t bound)
// An atomic maximum by compare-and-swap
{
    uint64_t current = partition.tidBound.load();
    while (current < bound && !partition.tidBound.compare_exchange_weak(current, bound)) {
    }
}
//---------------------------------------------------------------------------
/// Can the leaf take a tuple with stringBytes, after a restride if need be?
bool leafCanTake(const ExclusiveGuard& leaf, const PagedTupleLayout& layout, uint64_t stringBytes)
// A tuple id left in its range, and room
{
    const std::byte* page = leaf.getPage();
    return PagedPage::leafHeader(page).nextTid < PagedPage::leafHeader(page).node.highTid && PagedPage::leafFitsAfterRestride(page, layout, pagedPageSize(leaf), stringBytes);
}
//---------------------------------------------------------------------------
/// Lays the leaf's columns out so that one more tuple with stringBytes fits
/// in place, in a system transaction of its own; nothing when it fits already
void makeRoomInLeaf(RelationPagedPartition& partition, ExclusiveGuard& leaf, uint64_t stringBytes)
// Restride of a leaf with a capacity, first capacity of a fresh one
{
    const std::byte* page = leaf.getPage();
    const PagedTupleLayout& layout = *partition.layout;
    if (PagedPage::leafFitsInPlace(page, layout, stringBytes)) return;
    const uint32_t capacity = PagedPage::restrideCapacity(page, layout, pagedPageSize(leaf), stringBytes);
    SystemTransaction system;
    if (PagedPage::leafHeader(page).capacity) {
        pagedLoggedChange<LeafRestrideRecord>(partition.logTarget(), leaf, capacity);
    } else {
        pagedLoggedChange<LeafSetCapacityRecord>(partition.logTarget(), leaf, capacity);
    }
    leaf.markModified(system.commit());
}
//---------------------------------------------------------------------------
/// Appends the tuple to the leaf, which has room, in the calling
/// transaction: under the bulk-load epoch, or with an insert version.
/// Returns the tuple id; the caller releases the leaf with the writer.
uint64_t appendToLeaf(RelationPagedPartition& partition, ExclusiveGuard& leaf, const std::byte* tuple, bool epochMode, LogRecordWriter& writer)
// The record is created, then applied
{
    if (epochMode) {
        TupleInsertInEpochRecord record(partition.logTarget(), leaf, tuple, writer);
        record.apply(leaf);
        return record.tupleId();
    }
    TupleInsertRecord record(partition.logTarget(), leaf, tuple, writer);
    record.applyWithVersion(leaf);
    return record.tupleId();
}
//---------------------------------------------------------------------------
/// The leaf the thread inserts into, latched exclusively: its cached leaf or
/// the leaf of its last tuple id; for a thread without one the rightmost
/// leaf, which threads share until it fills (a partition that gets a few
/// tuples from many threads keeps them in one leaf). The cache holds no leaf
/// afterwards: the caller caches one again once its insert is done, so that
/// an insert that fails on the way leaves no emptied guard behind.
ExclusiveGuard latchInsertLeaf(RelationPagedPartition& partition, RelationPagedPartition::WriterCacheEntry& writer)
// The cached guard is tried without waiting
{
    if (!writer.hasLeaf) return partition.descendExclusive(PagedPage::infiniteTid - 1, writer.path, true);
    writer.hasLeaf = 0;
    ExclusiveGuard leaf;
    if (writer.leaf.tryUpgradeToExclusive(leaf)) return leaf;
    writer.leaf.clear();
    return partition.descendExclusive(writer.lastTid, writer.path, true);
}
//---------------------------------------------------------------------------
/// Is the latched leaf the rightmost one, behind which leaves are appended?
bool isRightmostLeaf(const ExclusiveGuard& leaf)
// Only its range is open
{
    return PagedPage::header(leaf.getPage()).highTid == PagedPage::infiniteTid;
}
//---------------------------------------------------------------------------
/// Appends a new leaf for a tuple that the thread's leaf cannot take and
/// inserts it there (under the epoch when asked): the new leaf gets its
/// capacity first. Returns the tuple id; the leaf that was rightmost before
/// the append is handed back latched, for the thread to go on with, so that
/// the rightmost leaf, which appends latch, is one that threads with a leaf
/// of their own leave alone.
uint64_t insertIntoNewLeaf(RelationPagedPartition& partition, RelationPagedPartition::WriterCacheEntry& writerEntry, const std::byte* tuple, uint64_t stringBytes, bool epochMode, ExclusiveGuard& rightmost)
// appendRightLeaf, capacity in a system transaction, the tuple in the caller's
{
    const PagedTupleLayout& layout = *partition.layout;
    ExclusiveGuard fresh;
    partition.appendRightLeaf(layout.tupleSize + stringBytes + 8, writerEntry, &rightmost, &fresh);
    makeRoomInLeaf(partition, fresh, stringBytes);
    if (epochMode) partition.epochStamp(fresh);
    auto writer = pagedRecordWriter();
    uint64_t tid = appendToLeaf(partition, fresh, tuple, epochMode, writer);
    releaseLogged(fresh, writer);
    return tid;
}
//---------------------------------------------------------------------------
/// Logs the state's open batch in the calling transaction and applies it
/// to its leaf, which stays latched; the page change is left to the caller
void writeOpenBatch(RelationPagedPartition::FullPageInsertLocalState& state, LogRecordWriter& writer)
// The builder is freed and the batch's tuple ids are published in tidBound
{
    TupleBatchBuilder* batch = state.batch;
    state.batch = nullptr;
    std::unique_ptr<TupleBatchBuilder> owned(batch);
    TupleBatchInsertRecord record(*batch, state.page, writer);
    record.apply(state.page);
    raiseTidBound(*state.partition, record.endTid);
}
//---------------------------------------------------------------------------
/// Opens a batch on the state's leaf, which can take the tuple: room and
/// the transaction's epoch first
void openBatch(RelationPagedPartition& partition, RelationPagedPartition::FullPageInsertLocalState& state, uint64_t stringBytes)
// The builder's blocks come from the transaction's memory pool
{
    makeRoomInLeaf(partition, state.page, stringBytes);
    partition.epochStamp(state.page);
    state.batch = new TupleBatchBuilder(partition.logTarget(), state.page, currentTransaction()->memoryPool);
}
//---------------------------------------------------------------------------
/// Records the latched leaf of a full-page insert as kept by the thread: the
/// index inserts between its tuples give it up when they cannot latch a node
void keepFullPageLeaf(RelationPagedPartition::FullPageInsertLocalState* state)
// The release logs the open batch, as a preempted worker's does
{
    keptlatches::keep([](void* context) { RelationPagedPartition::FullPageInsertLocalState::unlatch(static_cast<RelationPagedPartition::FullPageInsertLocalState*>(context)); }, state);
}
//---------------------------------------------------------------------------
/// Raises the failure of a batch that refuses a tuple it was opened for
[[noreturn]] void raiseBatchRefused()
// Room was made for the tuple just before
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionInsertSource, "full-page insert found no room after making room"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t RelationPagedPartition::insertTuple(RelationPagedPartition* partition, const std::byte* tuple, StatisticsLocalState* statistics, bool epochMode)
// The thread's leaf when it can take the tuple, else a new leaf at the right edge
{
    if (statistics) partition->relation->addToStatistics(tuple, *statistics);
    const uint64_t stringBytes = partition->layout->tupleStringBytes(tuple);
    WriterCacheEntry& writerEntry = partition->writerCacheEntry();
    ExclusiveGuard leaf = latchInsertLeaf(*partition, writerEntry);
    uint64_t tid;
    if (leafCanTake(leaf, *partition->layout, stringBytes)) {
        makeRoomInLeaf(*partition, leaf, stringBytes);
        if (epochMode) partition->epochStamp(leaf);
        auto writer = pagedRecordWriter();
        tid = appendToLeaf(*partition, leaf, tuple, epochMode, writer);
        downgradeLogged(leaf, writerEntry.leaf, writer);
        writerEntry.hasLeaf = 1;
        writerEntry.lastTid = tid;
    } else {
        leaf.release();
        ExclusiveGuard rightmost;
        tid = insertIntoNewLeaf(*partition, writerEntry, tuple, stringBytes, epochMode, rightmost);
        writerEntry.lastTid = PagedPage::header(rightmost.getPage()).lowTid;
        writerEntry.hasLeaf = 1;
        rightmost.downgradeToOptimistic(writerEntry.leaf);
    }
    raiseTidBound(*partition, tid + 1);
    return tid;
}
//---------------------------------------------------------------------------
uint64_t RelationPagedPartition::fullPageInsertTuple(RelationPagedPartition* partition, const std::byte* tuple, FullPageInsertLocalState* state, StatisticsLocalState* statistics)
// The leaf is kept between calls, not while a call works on it, and the
// rightmost leaf not at all
{
    keptlatches::forget(state);
    uint64_t tid = fullPageInsertIntoLeaf(partition, tuple, state, statistics);
    if (!state->partition) return tid;
    // Appends latch the rightmost leaf: nobody keeps it between calls
    if (isRightmostLeaf(state->page)) {
        FullPageInsertLocalState::unlatch(state);
    } else {
        keepFullPageLeaf(state);
    }
    return tid;
}
//---------------------------------------------------------------------------
uint64_t RelationPagedPartition::fullPageInsertIntoLeaf(RelationPagedPartition* partition, const std::byte* tuple, FullPageInsertLocalState* state, StatisticsLocalState* statistics)
// Tuples collect in the batch of the latched leaf; a full leaf is logged
// and restrided once more, or left for a new leaf at the right edge
{
    if (statistics) partition->relation->addToStatistics(tuple, *statistics);
    const PagedTupleLayout& layout = *partition->layout;
    const uint64_t stringBytes = layout.tupleStringBytes(tuple);
    WriterCacheEntry& writerEntry = partition->writerCacheEntry();
    if (state->partition && state->partition != partition) FullPageInsertLocalState::unlatch(state);
    if (!state->partition) {
        state->page = latchInsertLeaf(*partition, writerEntry);
        state->partition = partition;
    }
    uint64_t tid;
    if (!state->batch) {
        if (leafCanTake(state->page, layout, stringBytes)) {
            openBatch(*partition, *state, stringBytes);
            if (!state->batch->add(tuple, tid)) raiseBatchRefused();
            return tid;
        }
    } else {
        if (state->batch->add(tuple, tid)) return tid;
        auto writer = pagedRecordWriter();
        writeOpenBatch(*state, writer);
        logPageChange(state->page, writer);
        state->page.markModified(writer.finish());
        if (leafCanTake(state->page, layout, stringBytes)) {
            openBatch(*partition, *state, stringBytes);
            if (!state->batch->add(tuple, tid)) raiseBatchRefused();
            return tid;
        }
    }
    // The leaf is full: the tuple goes alone into a new leaf, and the state
    // moves to the leaf that was rightmost before it
    FullPageInsertLocalState::unlatch(state);
    ExclusiveGuard rightmost;
    tid = insertIntoNewLeaf(*partition, writerEntry, tuple, stringBytes, true, rightmost);
    state->page = std::move(rightmost);
    state->partition = partition;
    raiseTidBound(*partition, tid + 1);
    return tid;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::initializeStatisticsLocalState(WriterGlobalState* global, StatisticsLocalState* statistics)
// The global state's value is the partitioned relation
{
    static_cast<PartitionedRelation*>(global->value)->initializeStatisticsLocalState(*statistics);
}
//---------------------------------------------------------------------------
void RelationPagedPartition::destroyStatisticsLocalState(WriterGlobalState* global, StatisticsLocalState* statistics)
// Merged into the relation's statistics
{
    static_cast<PartitionedRelation*>(global->value)->destroyStatisticsLocalState(*statistics);
}
//---------------------------------------------------------------------------
PagedPartitionLogTarget RelationPagedPartition::logTarget() const
// The relation word of table and partition number
{
    return {layout, PagedPartitionLogTarget::makeRelationWord(tableNumber(), partitionIndex)};
}
//---------------------------------------------------------------------------
void RelationPagedPartition::epochStamp(ExclusiveGuard& leaf)
// In one system transaction: the old epoch's bits cleared, the new epoch set
{
    const int64_t epoch = static_cast<int64_t>(currentTransaction()->getEpoch().value_or(0));
    const int64_t leafEpoch = PagedPage::leafHeader(leaf.getPage()).bulkLoadEpoch;
    if (leafEpoch == epoch) return;
    SystemTransaction system;
    if (leafEpoch != -1) pagedLoggedChange<LeafClearEpochRecord>(logTarget(), leaf);
    pagedLoggedChange<LeafSetEpochRecord>(logTarget(), leaf, static_cast<uint64_t>(epoch));
    leaf.markModified(system.commit());
}
//---------------------------------------------------------------------------
void RelationPagedPartition::FullPageInsertLocalState::init(FullPageInsertLocalState* state)
// Constructed in place
{
    new (state) FullPageInsertLocalState{nullptr, ExclusiveGuard(), nullptr};
}
//---------------------------------------------------------------------------
void RelationPagedPartition::FullPageInsertLocalState::unlatch(FullPageInsertLocalState* state)
// An open batch is logged; the leaf becomes the thread's cached leaf
{
    if (!state->partition) return;
    WriterCacheEntry& writerEntry = state->partition->writerCacheEntry();
    if (state->batch && state->batch->size()) {
        auto writer = pagedRecordWriter();
        const uint64_t endTid = state->batch->runningTid;
        writeOpenBatch(*state, writer);
        writerEntry.lastTid = endTid - 1;
        downgradeLogged(state->page, writerEntry.leaf, writer);
    } else {
        delete state->batch;
        state->batch = nullptr;
        writerEntry.lastTid = PagedPage::header(state->page.getPage()).lowTid;
        state->page.downgradeToOptimistic(writerEntry.leaf);
    }
    writerEntry.hasLeaf = 1;
    state->partition = nullptr;
    keptlatches::forget(state);
}
//---------------------------------------------------------------------------
void RelationPagedPartition::FullPageInsertLocalState::destroy(FullPageInsertLocalState* state)
// Unlatched first; a failed unlatch still frees the batch and the latch
{
    try {
        unlatch(state);
    } catch (...) {
        keptlatches::forget(state);
        delete state->batch;
        state->~FullPageInsertLocalState();
        throw;
    }
    state->~FullPageInsertLocalState();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::WriterGlobalState::init(WriterGlobalState* state, void* value)
// One pointer
{
    state->value = value;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::WriterGlobalState::destroy(WriterGlobalState*)
// Nothing owned
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
