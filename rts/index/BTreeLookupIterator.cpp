#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/BTreeDescent.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/BTreeTreeNode.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/storage/DescentPath.hpp"
#include "rts/transaction/PageVersions.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Copies a descent path, for lookups that leave the thread's state alone
void copyLookupPath(const DescentPath& source, DescentPath& target)
// Element by element; the guards hold no latch
{
    target.clear();
    for (uint32_t index = 0; index < source.size(); ++index) target.push(source[index].guard, source[index].position);
}
//---------------------------------------------------------------------------
/// The most entries between two lookups in a leaf that count as ascending
/// keys: searching on from the last costs at most 2 log2 of it comparisons
constexpr uint32_t ascendingStep = 16;
//---------------------------------------------------------------------------
/// The position of a key among the leaf's entries: the first that does not order before it
uint32_t searchLookupLeaf(const BTreeTreeNode& node, const std::byte* key, uint32_t ignoredSuffix)
// The compiled leaf search
{
    return BTreeSearch::searchLeafTuple(node.getKeys(), node.getPage(), node.getPageSize(), key, ignoredSuffix);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BTreeIndexPartition::LookupIterator::LookupIterator(bool reportConcurrentInsert, bool reportConcurrentRemove, uint32_t searchSuffix, uint32_t matchSuffix, bool keepThreadState)
    : reportConcurrentInsert(reportConcurrentInsert), reportConcurrentRemove(reportConcurrentRemove), searchSuffix(searchSuffix), matchSuffix(matchSuffix), keepThreadState(keepThreadState)
// The options; nothing held
{
}
//---------------------------------------------------------------------------
BTreeIndexPartition::LookupIterator::~LookupIterator()
// As destroyLookup
{
    destroy();
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::LookupIterator::release()
// The leaf's shared latch becomes the thread's optimistic guard
{
    if (!partition) return;
    position = 0;
    if (keepThreadState) {
        leaf.release();
    } else {
        PartitionThreadState& state = partition->threadState();
        if (!leaf.isEmpty()) leaf.downgradeToOptimistic(state.leaf);
    }
    partition = nullptr;
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::LookupIterator::destroy()
// Releases, then drops a latch held without a partition
{
    release();
    leaf.release();
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::LookupIterator::lookup(BTreeIndexPartition* target, const std::byte* probe)
// The thread's remembered leaf and position when they still hold the key, else a descent
{
    if (!target) return false;
    release();
    partition = target;
    if (partition->root.load() < 2) return false;
    key = probe;
    PartitionThreadState& state = partition->threadState();
    const KeyDescription& keys = *partition->keyLayout;
    const uint32_t n = keys.attributeCount;

    bool positioned = false;
    if (!state.leaf.isEmpty() && state.leaf.isValid()) {
        OptimisticGuard remembered;
        remembered.copyFrom(state.leaf);
        BTreeTreeNode node(remembered, keys);
        bool inRange = true;
        if (!node.isInfinite(node.lowerFence())) inRange = searchSuffix < n && node.compareFenceTuple(searchSuffix, node.lowerFence(), key) < 0;
        if (inRange && !node.isInfinite(node.upperFence())) inRange = searchSuffix < n && node.compareFenceTuple(searchSuffix, node.upperFence(), key) > 0;
        if (inRange && remembered.tryUpgradeToShared(leaf)) {
            BTreeTreeNode latched(leaf, keys);
            const uint32_t count = latched.count(), prefix = latched.prefix();
            const bool comparable = searchSuffix < n - prefix;
            // While the probe keys ascend in small steps, search on from
            // the remembered position when the key does not sort before it
            uint32_t p = state.position;
            bool after = state.ascending && comparable && p > 0 && p <= count && latched.compareTuple(searchSuffix, latched.slot(p - 1), key) < 0;
            position = after ? BTreeSearch::searchLeafTupleFrom(keys, latched.getPage(), latched.getPageSize(), key, searchSuffix, p) : searchLookupLeaf(latched, key, searchSuffix);
            if (!keepThreadState) state.ascending = position >= p && position - p <= ascendingStep;
            positioned = true;
        }
    }
    if (!positioned) {
        if (keepThreadState) {
            DescentPath path;
            copyLookupPath(state.path, path);
            btreedescent::descendForLookup(*partition, path, key, searchSuffix, leaf);
        } else {
            btreedescent::descendForLookup(*partition, state.path, key, searchSuffix, leaf);
            state.ascending = 0;
        }
        position = searchLookupLeaf(BTreeTreeNode(leaf, keys), key, searchSuffix);
    }
    if (!keepThreadState) state.position = position;
    updateCheckVersions();

    BTreeTreeNode node(leaf, keys);
    if (position == node.count()) {
        if (node.isInfinite(node.upperFence())) return false;
        if (matchSuffix < n && node.compareFenceTuple(matchSuffix, node.upperFence(), key) > 0) return false;
        if (!enterNextLeaf()) return false;
    } else if (!matches(position)) {
        return false;
    }
    return accept() || next();
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::LookupIterator::matches(uint32_t slot) const
// On the match attributes from the leaf's prefix on; everything matches when none are left
{
    BTreeTreeNode node(leaf, *partition->keyLayout);
    const uint32_t prefix = node.prefix();
    if (matchSuffix >= partition->keyLayout->attributeCount - prefix) return true;
    return node.compareTuple(matchSuffix, node.slot(slot), key) == 0;
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::LookupIterator::updateCheckVersions()
// Versions beside the frame or a bulk-load epoch on the page
{
    BTreeTreeNode node(leaf, *partition->keyLayout);
    checkVersions = leaf.getFrame()->versions || node.bulkLoadEpoch() != BTreeNode::noEpoch;
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::LookupIterator::enterNextLeaf()
// Descends to the leaf behind the finished leaf's upper fence before
// releasing the finished one. An empty leaf (the last child of its parent is
// never merged away) ends nothing: the matches go on behind it while its
// upper fence still matches.
{
    const KeyDescription& keys = *partition->keyLayout;
    PartitionThreadState& state = partition->threadState();
    while (true) {
        SharedGuard finished(std::move(leaf));
        BTreeTreeNode node(finished, keys);
        if (keepThreadState) {
            DescentPath path;
            copyLookupPath(state.path, path);
            btreedescent::descendForNext(*partition, path, node.getPage(), node.end(), node.upperFence(), 0, leaf);
        } else {
            btreedescent::descendForNext(*partition, state.path, node.getPage(), node.end(), node.upperFence(), 0, leaf);
        }
        finished.release();
        updateCheckVersions();
        position = 0;
        BTreeTreeNode entered(leaf, keys);
        if (entered.count()) return matches(0);
        if (entered.isInfinite(entered.upperFence())) return false;
        if (matchSuffix < keys.attributeCount && entered.compareFenceTuple(matchSuffix, entered.upperFence(), key) != 0) return false;
    }
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::LookupIterator::advance()
// The next slot of the leaf, or the first of the next leaf when the upper fence still matches
{
    BTreeTreeNode node(leaf, *partition->keyLayout);
    const uint32_t p = position + 1;
    if (p < node.count()) {
        if (!matches(p)) return false;
        position = p;
        return true;
    }
    if (node.isInfinite(node.upperFence())) return false;
    if (matchSuffix < partition->keyLayout->attributeCount && node.compareFenceTuple(matchSuffix, node.upperFence(), key) != 0) return false;
    return enterNextLeaf();
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::LookupIterator::accept()
// Removed entries never; without versions and epoch the live ones; else by the visibility check
{
    const uint64_t state = tidWord() >> 62;
    if (state >= 2) return false;
    if (!checkVersions) {
        if (state) return false;
        visibility = 0;
        return true;
    }
    visibility = partition->checkVisibility(leaf, position, reportConcurrentInsert, reportConcurrentRemove);
    return visibility != 1;
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::LookupIterator::next()
// Steps until an entry is reported or the matches end
{
    if (!partition || leaf.isEmpty()) return false;
    while (true) {
        if (!advance()) return false;
        if (accept()) return true;
    }
}
//---------------------------------------------------------------------------
std::byte* BTreeIndexPartition::LookupIterator::attribute(uint32_t i) const
// Shared attributes from the lower fence, the others from the slot
{
    BTreeTreeNode node(leaf, *partition->keyLayout);
    const auto& attributes = partition->keyLayout->attributes;
    const uint32_t prefix = node.prefix();
    if (i < prefix) return node.lowerFence() + attributes[i].offset;
    return node.slot(position) + attributes[i].offset - attributes[prefix].offset;
}
//---------------------------------------------------------------------------
uint64_t BTreeIndexPartition::LookupIterator::tidWord() const
// The last attribute of the entry
{
    BTreeTreeNode node(leaf, *partition->keyLayout);
    return node.slotTid(position);
}
//---------------------------------------------------------------------------
std::byte* BTreeIndexPartition::LookupIterator::accessAttribute(LookupIterator* iterator, uint32_t i)
// Forwards
{
    return iterator->attribute(i);
}
//---------------------------------------------------------------------------
std::byte* BTreeIndexPartition::LookupIterator::accessStringsBegin(LookupIterator* iterator)
// The leaf page
{
    return iterator->leaf.getPage();
}
//---------------------------------------------------------------------------
std::byte* BTreeIndexPartition::LookupIterator::accessStringsEnd(LookupIterator* iterator)
// The leaf page plus its size
{
    return iterator->leaf.getPage() + pageid::pageLength(iterator->leaf.getFrame()->pageId.load());
}
//---------------------------------------------------------------------------
uint64_t BTreeIndexPartition::LookupIterator::accessGlobalTid(LookupIterator* iterator)
// The tuple id with the partition number above bit 54
{
    return iterator->tupleId() | (static_cast<uint64_t>(iterator->partition->partitionNumber) << 54);
}
//---------------------------------------------------------------------------
uint8_t BTreeIndexPartition::LookupIterator::accessVisibility(LookupIterator* iterator)
// The field
{
    return iterator->visibility;
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::setupLookup(PartitionedIndex* index, LookupIterator* iterator, uint8_t reportConcurrentInsert, uint8_t reportConcurrentRemove, uint32_t searchAttributes, uint32_t matchAttributes)
// Constructs the iterator in generated code's state
{
    const uint32_t n = index->getKeyLayout()->attributeCount;
    new (iterator) LookupIterator(reportConcurrentInsert, reportConcurrentRemove, n - searchAttributes, n - matchAttributes, false);
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::lookup(BTreeIndexPartition* partition, LookupIterator* iterator, const std::byte* key)
// Forwards
{
    return iterator->lookup(partition, key);
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::lookupNext(LookupIterator* iterator)
// Forwards
{
    return iterator->next();
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::destroyLookup(LookupIterator* iterator)
// Forwards; the iterator stays usable
{
    iterator->destroy();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
