#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/BTreeDescent.hpp"
#include "rts/index/BTreeLeafView.hpp"
#include "rts/index/DescentPath.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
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
        BTreeLeafView node(keys, remembered.getFrame());
        bool inRange = true;
        if (!node.hasInfiniteLowerFence()) inRange = searchSuffix < n && node.compareFence(node.lowerFence(), searchSuffix, key) < 0;
        if (inRange && !node.hasInfiniteUpperFence()) inRange = searchSuffix < n && node.compareFence(node.upperFence(), searchSuffix, key) > 0;
        if (inRange && remembered.tryUpgradeToShared(leaf)) {
            BTreeLeafView latched(keys, leaf.getFrame());
            const uint32_t count = latched.count(), prefix = latched.prefixLength();
            const bool comparable = searchSuffix < n - prefix;
            uint32_t p = state.position;
            bool fits = p < count;
            if (fits && p > 0) fits = comparable && latched.compareEntry(p - 1, searchSuffix, key) < 0;
            if (fits && comparable) fits = latched.compareEntry(p, searchSuffix, key) >= 0;
            position = fits ? p : latched.search(key, searchSuffix);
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
        }
        position = BTreeLeafView(keys, leaf.getFrame()).search(key, searchSuffix);
    }
    if (!keepThreadState) state.position = position;
    updateCheckVersions();

    BTreeLeafView node(keys, leaf.getFrame());
    if (position == node.count()) {
        if (node.hasInfiniteUpperFence()) return false;
        if (matchSuffix < n && node.compareFence(node.upperFence(), matchSuffix, key) > 0) return false;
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
    BTreeLeafView node(*partition->keyLayout, leaf.getFrame());
    const uint32_t prefix = node.prefixLength();
    if (matchSuffix >= partition->keyLayout->attributeCount - prefix) return true;
    return node.compareEntry(slot, matchSuffix, key) == 0;
}
//---------------------------------------------------------------------------
void BTreeIndexPartition::LookupIterator::updateCheckVersions()
// Versions beside the frame or a bulk-load epoch on the page
{
    BTreeLeafView node(*partition->keyLayout, leaf.getFrame());
    checkVersions = leaf.getFrame()->versions || node.bulkLoadEpoch() != BTreeNode::noEpoch;
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::LookupIterator::enterNextLeaf()
// Descends to the leaf behind the finished leaf's upper fence before releasing the finished one
{
    SharedGuard finished(std::move(leaf));
    BTreeLeafView node(*partition->keyLayout, finished.getFrame());
    PartitionThreadState& state = partition->threadState();
    if (keepThreadState) {
        DescentPath path;
        copyLookupPath(state.path, path);
        btreedescent::descendForNext(*partition, path, node.begin(), node.end(), node.upperFence(), 0, leaf);
    } else {
        btreedescent::descendForNext(*partition, state.path, node.begin(), node.end(), node.upperFence(), 0, leaf);
    }
    finished.release();
    updateCheckVersions();
    position = 0;
    if (!BTreeLeafView(*partition->keyLayout, leaf.getFrame()).count()) return false;
    return matches(0);
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::LookupIterator::advance()
// The next slot of the leaf, or the first of the next leaf when the upper fence still matches
{
    BTreeLeafView node(*partition->keyLayout, leaf.getFrame());
    const uint32_t p = position + 1;
    if (p < node.count()) {
        if (!matches(p)) return false;
        position = p;
        return true;
    }
    if (node.hasInfiniteUpperFence()) return false;
    if (matchSuffix < partition->keyLayout->attributeCount && node.compareFence(node.upperFence(), matchSuffix, key) != 0) return false;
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
    BTreeLeafView node(*partition->keyLayout, leaf.getFrame());
    const auto& attributes = partition->keyLayout->attributes;
    const uint32_t prefix = node.prefixLength();
    if (i < prefix) return node.lowerFence() + attributes[i].offset;
    return node.entry(position) + attributes[i].offset - attributes[prefix].offset;
}
//---------------------------------------------------------------------------
uint64_t BTreeIndexPartition::LookupIterator::tidWord() const
// The last attribute of the entry
{
    BTreeLeafView node(*partition->keyLayout, leaf.getFrame());
    return node.tidWord(position);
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
    return BTreeLeafView(*iterator->partition->keyLayout, iterator->leaf.getFrame()).end();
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
