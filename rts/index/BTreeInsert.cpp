#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLogEntryRecords.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/BTreeMerge.hpp"
#include "rts/index/BTreeDescent.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/BTreeTreeNode.hpp"
#include "rts/storage/DescentPath.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <cstring>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* btreeInsertSource = "rts/index/BTreeInsert";
//---------------------------------------------------------------------------
/// How an entry change is made visible
enum class EntryWriteMode {
    /// Version records beside the leaf
    Versioned,
    /// The leaf's bulk-load epoch and the entry's epoch flags
    Epoch,
    /// Neither: the change is visible to everyone at once
    Unversioned
};
//---------------------------------------------------------------------------
/// The position of a tuple-form key among the leaf's entries: the first that does not order before it
uint32_t searchLeaf(const BTreeTreeNode& node, const std::byte* key, uint32_t ignoredSuffix)
// The compiled leaf search
{
    return BTreeSearch::searchLeafTuple(node.getKeys(), node.getPage(), node.getPageSize(), key, ignoredSuffix);
}
//---------------------------------------------------------------------------
/// The string bytes a slot for a tuple-form key needs in the node
uint64_t keyStringBytes(const BTreeTreeNode& node, const std::byte* key)
// From the node's prefix on
{
    return BTreeTreeNode::tupleStringBytes(node.getKeys(), key, node.prefix());
}
//---------------------------------------------------------------------------
/// The tuple id in the tid word of a tuple-form key
uint64_t tupleIdOfKey(const KeyDescription& keys, const std::byte* key)
// The last attribute without its flags
{
    uint64_t tid;
    std::memcpy(&tid, key + keys.attributes.back().offset, sizeof(tid));
    return tid & BTreeNode::tidMask;
}
//---------------------------------------------------------------------------
/// The write mode of the current transaction: a transaction holding the
/// schema lock exclusively uses the epoch scheme
EntryWriteMode currentWriteMode()
// By the schema lock
{
    return currentTransaction()->getSchemaLock().mode() == SchemaLock::Exclusive ? EntryWriteMode::Epoch : EntryWriteMode::Versioned;
}
//---------------------------------------------------------------------------
/// The bulk-load epoch of the current transaction
uint64_t currentEpoch()
// Set while the transaction is active
{
    auto& epoch = currentTransaction()->getEpoch();
    return epoch ? *epoch : 0;
}
//---------------------------------------------------------------------------
/// Records a version of the current transaction for a tuple id beside the leaf
void addEntryVersion(ExclusiveGuard& leaf, uint64_t tupleId, uint8_t kind)
// Creates the frame's table on first use
{
    if (!leaf.getVersions()) leaf.setVersions(std::make_unique<PageVersions>());
    VersionRecord* version = currentTransaction()->createVersion(1);
    version->payload()[0] = static_cast<char>(kind);
    leaf.getVersions()->addVersion(tupleId, version);
}
//---------------------------------------------------------------------------
/// Is the key within the leaf's fences, compared on all attributes?
bool leafHoldsKey(const BTreeTreeNode& node, const std::byte* key)
// A finite lower fence must not order after the key, a finite upper fence must order after it
{
    if (!node.isInfinite(node.lowerFence()) && node.compareFenceTuple(0, node.lowerFence(), key) > 0) return false;
    if (!node.isInfinite(node.upperFence()) && node.compareFenceTuple(0, node.upperFence(), key) <= 0) return false;
    return true;
}
//---------------------------------------------------------------------------
/// Latches the thread's remembered leaf exclusively when it is unchanged and
/// holds the key (and, for inserts, has room for it)
bool latchRememberedLeaf(BTreeIndexPartition& partition, PartitionThreadState& state, const std::byte* key, bool needsRoom, ExclusiveGuard& leaf)
// Optimistic reads, validated by the upgrade
{
    if (state.leaf.isEmpty() || !state.leaf.isValid()) return false;
    OptimisticGuard remembered;
    remembered.copyFrom(state.leaf);
    BTreeTreeNode node(remembered, *partition.keyLayout);
    if (!leafHoldsKey(node, key)) return false;
    if (needsRoom && !BTreeNode::fitsAfterCompaction(node.getPage(), node.getPageSize(), keyStringBytes(node, key))) return false;
    return remembered.tryUpgradeToExclusive(leaf);
}
//---------------------------------------------------------------------------
/// Writes a record on the leaf in a system transaction of its own, keeping the latch
template <typename Record, typename... Values>
void writeSystemRecord(BTreeIndexPartition& partition, ExclusiveGuard& leaf, Values... values)
// Committed at once: the change survives a rollback of the user's transaction
{
    SystemTransaction system;
    auto writer = btreeRecordWriter();
    Record record(partition.logTarget(), leaf, values..., writer);
    record.apply(leaf);
    logPageChange(leaf, writer);
    leaf.markModified(system.commit());
}
//---------------------------------------------------------------------------
/// Writes a record on the leaf in the current transaction; returns the flush ticket
template <typename Record, typename... Values>
uint64_t writeUserRecord(BTreeIndexPartition& partition, ExclusiveGuard& leaf, Values... values)
// Applied, then the page is stamped
{
    auto writer = btreeRecordWriter();
    Record record(partition.logTarget(), leaf, values..., writer);
    record.apply(leaf);
    logPageChange(leaf, writer);
    return writer.finish();
}
//---------------------------------------------------------------------------
/// Brings the leaf's bulk-load epoch to the writer's epoch
void stampEpoch(BTreeIndexPartition& partition, ExclusiveGuard& leaf, uint64_t epoch)
// Clears the flags of an older epoch first
{
    BTreeTreeNode node(leaf, *partition.keyLayout);
    if (node.bulkLoadEpoch() == epoch) return;
    if (node.bulkLoadEpoch() != BTreeNode::noEpoch) writeSystemRecord<ClearEpochFlagsRecord>(partition, leaf);
    writeSystemRecord<SetBulkLoadEpochRecord>(partition, leaf, epoch);
}
//---------------------------------------------------------------------------
/// Inserts the key at position r of the exclusively latched leaf; returns the flush ticket
uint64_t insertIntoLeaf(BTreeIndexPartition& partition, ExclusiveGuard& leaf, uint32_t& r, const std::byte* key, EntryWriteMode mode, uint64_t epoch)
// Compacts first when the entry fits only after compaction
{
    BTreeTreeNode node(leaf, *partition.keyLayout);
    if (!BTreeNode::fitsInPlace(node.getPage(), keyStringBytes(node, key))) {
        writeSystemRecord<CompactLeafRecord>(partition, leaf);
        r = searchLeaf(node, key, 0);
    }
    if (mode == EntryWriteMode::Epoch) {
        stampEpoch(partition, leaf, epoch);
        return writeUserRecord<InsertEntryInEpochRecord>(partition, leaf, r, key);
    }
    uint64_t ticket = writeUserRecord<InsertEntryRecord>(partition, leaf, r, key);
    if (mode == EntryWriteMode::Versioned) addEntryVersion(leaf, tupleIdOfKey(*partition.keyLayout, key), BTreeIndexPartition::insertVersion);
    return ticket;
}
//---------------------------------------------------------------------------
/// Inserts the entry of a key in a write mode
void insertWithMode(BTreeIndexPartition& partition, const std::byte* key, EntryWriteMode mode)
// The remembered leaf, with the position behind the previous insert when it fits; else a descent
{
    const uint64_t epoch = mode == EntryWriteMode::Epoch ? currentEpoch() : 0;
    PartitionThreadState& state = partition.threadState();
    ExclusiveGuard leaf;
    uint32_t r;
    if (latchRememberedLeaf(partition, state, key, true, leaf)) {
        BTreeTreeNode node(leaf, *partition.keyLayout);
        const uint32_t count = node.count(), p = state.position;
        r = p + 1;
        bool behind = r <= count && node.compareTuple(0, node.slot(p), key) <= 0 && (r == count || node.compareTuple(0, node.slot(r), key) >= 0);
        if (!behind) r = searchLeaf(node, key, 0);
    } else {
        btreedescent::descendForInsert(partition, state.path, key, 0, leaf);
        r = searchLeaf(BTreeTreeNode(leaf, *partition.keyLayout), key, 0);
    }
    uint64_t ticket = insertIntoLeaf(partition, leaf, r, key, mode, epoch);
    leaf.downgradeModified(state.leaf, ticket);
    state.position = r;
}
//---------------------------------------------------------------------------
/// Raises the unique violation when an entry other than the key's own has
/// the key's columns for the current transaction
void raiseUniqueViolation(BTreeIndexPartition& partition, const std::byte* key)
// All attributes but the tid word; entries of concurrent inserts are reported as such
{
    const uint64_t tupleId = tupleIdOfKey(*partition.keyLayout, key);
    BTreeIndexPartition::LookupIterator iterator(true, false, 1, 1, true);
    for (bool found = iterator.lookup(&partition, key); found; found = iterator.next()) {
        if (iterator.tupleId() == tupleId) continue;
        if (iterator.visibility == BTreeIndexPartition::insertedConcurrently) throw RuntimeException(sqlstate::SerializationFailure, sourceMessage(btreeInsertSource, "potential unique constraint violation"));
        throw RuntimeException(sqlstate::UniqueViolation, sourceMessage(btreeInsertSource, "unique constraint violation"));
    }
}
//---------------------------------------------------------------------------
/// The position of the first entry from p on that holds exactly the key and
/// is not removed; count when there is none
uint32_t findEntryToRemove(const BTreeTreeNode& node, const std::byte* key, uint32_t p)
// Equal keys (a removed entry whose tuple id came back) lie side by side
{
    const uint32_t count = node.count();
    for (; p < count; ++p) {
        if (node.compareTuple(0, node.slot(p), key)) return count;
        if (!(node.slotTid(p) >> 63)) return p;
    }
    return count;
}
//---------------------------------------------------------------------------
/// Latches the leaf of the entry that holds exactly the key and is not
/// removed (the remembered leaf, else by a descent); returns its position,
/// the leaf's count when there is none
uint32_t latchEntryToRemove(BTreeIndexPartition& partition, PartitionThreadState& state, const std::byte* key, ExclusiveGuard& leaf)
// Near the remembered position first
{
    const KeyDescription& keys = *partition.keyLayout;
    if (latchRememberedLeaf(partition, state, key, false, leaf)) {
        BTreeTreeNode node(leaf, keys);
        uint32_t p = findEntryToRemove(node, key, state.position);
        if (p != state.position || p == node.count()) p = findEntryToRemove(node, key, searchLeaf(node, key, 0));
        return p;
    }
    btreedescent::descendForRemove(partition, state.path, key, 0, leaf);
    BTreeTreeNode node(leaf, keys);
    return findEntryToRemove(node, key, searchLeaf(node, key, 0));
}
//---------------------------------------------------------------------------
/// Raises the internal failure of a removal whose key has no live entry
[[noreturn]] void raiseEntryNotFound()
// One message for both removals
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(btreeInsertSource, "index entry to remove not found"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::insert(const std::byte* key)
// In the current transaction's write mode
{
    insertWithMode(*this, key, currentWriteMode());
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::insertUnversioned(const std::byte* key)
// Logged only
{
    insertWithMode(*this, key, EntryWriteMode::Unversioned);
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::insertUnique(const std::byte* key)
// Checks before the insert, so that a refused key leaves no entry behind;
// checks again after it, so that concurrent inserts of equal columns see
// each other (the entry of a refusal found then goes with the rollback)
{
    raiseUniqueViolation(*this, key);
    insert(key);
    raiseUniqueViolation(*this, key);
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::remove(const std::byte* key)
// Marks the entry; refuses when no live entry holds the key
{
    BTreeIndexPartition* partition = this;
    const KeyDescription& keys = *keyLayout;
    const EntryWriteMode mode = currentWriteMode();
    const uint64_t epoch = mode == EntryWriteMode::Epoch ? currentEpoch() : 0;
    PartitionThreadState& state = partition->threadState();
    ExclusiveGuard leaf;
    uint32_t p = latchEntryToRemove(*partition, state, key, leaf);
    BTreeTreeNode node(leaf, keys);
    // An entry marked already was removed by a transaction this one cannot see (a conflict) or can see (gone)
    const bool found = p < node.count();
    if (found && mode == EntryWriteMode::Versioned && partition->hasWriteConflict(leaf, p)) throw RuntimeException(sqlstate::SerializationFailure, sourceMessage(btreeInsertSource, "conflict with concurrent transaction"));
    if (!found || (node.slotTid(p) & BTreeNode::markedFlag)) raiseEntryNotFound();
    uint64_t ticket;
    if (mode == EntryWriteMode::Epoch) {
        stampEpoch(*partition, leaf, epoch);
        ticket = writeUserRecord<MarkEntryInEpochRecord>(*partition, leaf, p);
    } else {
        ticket = writeUserRecord<MarkEntryRecord>(*partition, leaf, p);
        addEntryVersion(leaf, node.slotTid(p) & LookupIterator::tupleIdMask, BTreeIndexPartition::removeVersion);
    }
    const void* frame = leaf.getFrame();
    leaf.downgradeModified(state.leaf, ticket);
    state.position = p;
    partition->noteRemoval(key, frame);
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::noteRemoval(const std::byte* key, const void* leafFrame)
// Keys of the current transaction stay, and so does the oldest key while its
// leaf waits for removals to become final. Races between threads only move
// which key is kept or sweep a leaf twice.
{
    uint64_t count = removals.fetch_add(1, std::memory_order_relaxed) + 1;
    if (leafFrame == lastKeptLeaf.load(std::memory_order_relaxed) || count - lastKept.load(std::memory_order_relaxed) < sweepSpacing) return;
    lastKeptLeaf.store(leafFrame, std::memory_order_relaxed);
    lastKept.store(count, std::memory_order_relaxed);
    const KeyDescription& keys = *keyLayout;
    const uint64_t transactionId = currentTransaction()->getTransactionId();
    uint64_t length = keys.entryStride(0) + BTreeKeyCopy::tupleKeyStringBytes(keys, key, 0);
    if (length <= sweepKeyLimit) {
        std::vector<std::byte> record(length);
        BTreeKeyCopy::encodeTupleKey(keys, {record.data(), 0}, key);
        std::lock_guard lock(sweepMutex);
        if (sweepKeys.size() < sweepCapacity) sweepKeys.push_back({transactionId, std::move(record)});
    }
    for (unsigned sweep = 0; sweep < sweepsPerKey; ++sweep) {
        SweepKey oldest;
        {
            std::lock_guard lock(sweepMutex);
            if (sweepKeys.empty() || sweepKeys.front().transactionId == transactionId) return;
            oldest = std::move(sweepKeys.front());
            sweepKeys.pop_front();
        }
        if (btreemerge::sweepLeaf(*this, oldest.key.data())) continue;
        std::lock_guard lock(sweepMutex);
        sweepKeys.push_front(std::move(oldest));
        return;
    }
}
//---------------------------------------------------------------------------
ExclusiveGuard BTreeIndexPartition::removeUnversioned(const std::byte* key)
// A marked entry without a version is invisible to every reader; leaf
// maintenance drops it later
{
    PartitionThreadState& state = threadState();
    ExclusiveGuard leaf;
    uint32_t p = latchEntryToRemove(*this, state, key, leaf);
    BTreeTreeNode node(leaf, *keyLayout);
    if (p == node.count() || (node.slotTid(p) & BTreeNode::markedFlag)) raiseEntryNotFound();
    btreeLoggedChange<MarkEntryRecord>(logTarget(), leaf, p);
    return leaf;
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::insertEntry(BTreeIndexPartition* partition, const std::byte* key)
// Forwards
{
    partition->insert(key);
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::insertUniqueEntry(BTreeIndexPartition* partition, const std::byte* key)
// Forwards
{
    partition->insertUnique(key);
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::removeEntry(BTreeIndexPartition* partition, const std::byte* key)
// Forwards
{
    partition->remove(key);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
