#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/VersionChain.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What the checks read of a leaf entry
struct VisibilityEntry {
    /// The entry's tid word
    uint64_t tidWord;
    /// The leaf's bulk-load epoch
    uint64_t leafEpoch;
    /// The version chain of the entry's tuple id, or null
    const VersionChain* chain;
};
//---------------------------------------------------------------------------
VisibilityEntry readVisibilityEntry(const KeyDescription& keys, const PageGuard& leaf, uint32_t position)
// The entry, the leaf header and the frame's versions under the caller's latch
{
    const std::byte* page = leaf.getPage();
    uint64_t tidWord = BTreeNode::tidWordOf(keys, page, BTreeNode::leafEntry(page, position));
    const PageVersions* versions = leaf.getVersions();
    const VersionChain* chain = versions ? versions->find(tidWord & BTreeNode::tidMask) : nullptr;
    return {tidWord, BTreeNode::leafHeader(page).bulkLoadEpoch, chain};
}
//---------------------------------------------------------------------------
uint8_t plainVisibility(uint64_t state)
// A live entry is visible, a marked or removed one is not
{
    return state ? BTreeIndexPartition::invisible : BTreeIndexPartition::visible;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint8_t BTreeIndexPartition::decideVisibility(uint64_t tidWord, uint64_t leafEpoch, const VersionChain* chain, const TransactionView& reader, bool reportConcurrentInsert, bool reportConcurrentRemove)
// The corrected state is the entry's state before the oldest change the
// reader cannot see; epoch flags override it for bulk loads
{
    uint64_t state = tidWord >> 62;
    uint64_t corrected = state;
    bool hasEpoch = leafEpoch != BTreeNode::noEpoch;
    if (hasEpoch && (tidWord & BTreeNode::removedInEpochFlag)) {
        if (leafEpoch <= reader.bulkLoadEpoch) return plainVisibility(state);
        corrected = 0;
    }
    if (chain) {
        for (VersionRecord& version : *chain) {
            if (reader.sees(version.timestamp())) break;
            uint8_t kind = static_cast<uint8_t>(version.payload()[0]);
            if (kind == insertVersion)
                corrected = 1;
            else if (kind == removeVersion)
                corrected = 0;
        }
    } else if (!hasEpoch) {
        return plainVisibility(state);
    }
    if (hasEpoch && (tidWord & BTreeNode::insertedInEpochFlag) && reader.bulkLoadEpoch < leafEpoch)
        return (state == 0 && reportConcurrentInsert) ? insertedConcurrently : invisible;
    if (!(corrected | state)) return visible;
    if (corrected) return (corrected == 1 && state == 0 && reportConcurrentInsert) ? insertedConcurrently : invisible;
    if (state == 1) return reportConcurrentRemove ? removedConcurrently : visible;
    return invisible;
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::decideWriteConflict(const VersionChain* chain, const TransactionView& writer)
// The newest version that is not neutral decides
{
    if (!chain) return false;
    for (VersionRecord& version : *chain) {
        if (static_cast<uint8_t>(version.payload()[0]) == neutralVersion) continue;
        uint64_t timestamp = version.timestamp();
        return !timestamp || (timestamp > writer.startTimestamp && timestamp != writer.transactionId);
    }
    return false;
}
//---------------------------------------------------------------------------
uint8_t BTreeIndexPartition::checkVisibility(const PageGuard& leaf, uint32_t position, bool reportConcurrentInsert, bool reportConcurrentRemove) const
// Reads the entry under the caller's latch
{
    VisibilityEntry entry = readVisibilityEntry(*keyLayout, leaf, position);
    return decideVisibility(entry.tidWord, entry.leafEpoch, entry.chain, TransactionView::current(), reportConcurrentInsert, reportConcurrentRemove);
}
//---------------------------------------------------------------------------
bool BTreeIndexPartition::hasWriteConflict(const PageGuard& leaf, uint32_t position) const
// Reads the entry's chain under the caller's exclusive latch
{
    VisibilityEntry entry = readVisibilityEntry(*keyLayout, leaf, position);
    return decideWriteConflict(entry.chain, TransactionView::current());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
