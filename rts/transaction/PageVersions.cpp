/*
 * Maps the item keys of one page to the head cells of their version chains and controls when a
 * removed cell is deleted. A new key in addVersion triggers prune, so the table is tidied as it
 * grows. Cells that prune or retireAll take out of the map move to a retired list with a
 * transaction id, and a later prune deletes them once the horizon has reached that id. The other
 * removals hand the cell over or delete it at once. Pruning and retiring need a current
 * transaction.
 */
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <cassert>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
PageVersions::PageVersions()
// Constructor
{
    chains.max_load_factor(0.5f);
}
//---------------------------------------------------------------------------
PageVersions::~PageVersions()
// The cells are ours, the records belong to their allocators
{
    // Between calls a cell is in the map or in the retired list, not in both, so the two loops
    // delete it once.
    for (auto& entry : chains) delete entry.second;
    for (auto& retired : retiredCells) delete retired.cell;
}
//---------------------------------------------------------------------------
void PageVersions::addVersion(uint64_t key, VersionRecord* record)
// A new key first makes room by pruning
{
    auto found = chains.find(key);
    if (found != chains.end()) {
        found->second->push(record);
        return;
    }
    // Pruning comes before the new cell is added, because a cell still without a record would
    // count as emptied and be retired.
    prune();
    auto* cell = new VersionChain;
    chains.emplace(key, cell);
    cell->push(record);
}
//---------------------------------------------------------------------------
VersionChain* PageVersions::find(uint64_t key) const
// Lookup
{
    auto found = chains.find(key);
    return found != chains.end() ? found->second : nullptr;
}
//---------------------------------------------------------------------------
VersionChain* PageVersions::extract(uint64_t key)
// The caller owns the cell
{
    auto found = chains.find(key);
    if (found == chains.end()) return nullptr;
    VersionChain* cell = found->second;
    chains.erase(found);
    return cell;
}
//---------------------------------------------------------------------------
void PageVersions::insert(uint64_t key, VersionChain* cell)
// A present key keeps its own cell
{
    if (!chains.emplace(key, cell).second) delete cell;
}
//---------------------------------------------------------------------------
void PageVersions::merge(PageVersions& other)
// Take the other's cells and retired cells
{
    for (auto& entry : other.chains) insert(entry.first, entry.second);
    // Only the pointers are forgotten: insert has taken over or deleted the cells, and the other
    // table's destructor must not delete them again.
    other.chains.clear();
    retiredCells.insert(retiredCells.end(), other.retiredCells.begin(), other.retiredCells.end());
    other.retiredCells.clear();
}
//---------------------------------------------------------------------------
void PageVersions::retireAll()
// The records stay with their allocators; the cells wait like pruned ones
{
    uint64_t retireId = currentTransaction()->manager().getNextTransactionId();
    for (auto& entry : chains) {
        // No timestamp lies above the largest u64, so the bound spares no record.
        entry.second->prune(~uint64_t(0));
        retiredCells.push_back({retireId, entry.second});
    }
    chains.clear();
}
//---------------------------------------------------------------------------
bool PageVersions::dropOwnChain(uint64_t key, uint64_t transactionId)
// The map gives its buckets back once its last chain is gone
{
    auto found = chains.find(key);
    if (found == chains.end()) return false;
    VersionChain* cell = found->second;
    // All records are checked before the first is unlinked, so a false result leaves the chain
    // untouched. A chain without records passes and is removed.
    for (VersionRecord& record : *cell)
        if (record.timestamp() != transactionId) return false;
    for (VersionRecord& record : *cell) record.chain.store(nullptr, std::memory_order_release);
    chains.erase(found);
    delete cell;
    if (chains.empty()) {
        // Erasing keeps the bucket array; the swap lets the old one die with the local map. The
        // load factor is swapped too, so it is set again.
        decltype(chains) empty;
        empty.max_load_factor(0.5f);
        chains.swap(empty);
    }
    return true;
}
//---------------------------------------------------------------------------
bool PageVersions::prune()
// Emptied chains are retired after a commit (pruning happens only then);
// retired cells are freed once every transaction that might hold one ended
{
    Transaction* transaction = currentTransaction();
    assert(transaction && transaction->getDatabase());
    auto& manager = transaction->manager();
    bool useless;
    uint64_t lastCommit = manager.getLastCommitTimestamp();
    if (lastCommit > lastPruneTimestamp) {
        useless = true;
        for (auto entry = chains.begin(); entry != chains.end();) {
            if (entry->second->isEmpty()) {
                retiredCells.push_back({manager.getNextTransactionId(), entry->second});
                entry = chains.erase(entry);
            } else {
                useless = false;
                ++entry;
            }
        }
        lastPruneTimestamp = lastCommit;
    } else {
        // Without a new commit the chains are not scanned, so even an emptied one keeps the table
        // in use.
        useless = chains.empty();
    }
    uint64_t oldest = transaction->getOldestActiveAtStart();
    // While the horizon stands still the scan is skipped; cells brought in by merge wait for its
    // next advance as well.
    if (oldest > lastFreeHorizon) {
        std::erase_if(retiredCells, [&](const RetiredCell& retired) {
            // A cell retired with id 50 stays while the horizon is 49, as transaction 49 may hold
            // it, and goes at 50.
            if (retired.retireId > oldest) return false;
            delete retired.cell;
            return true;
        });
        lastFreeHorizon = oldest;
    }
    return useless && retiredCells.empty();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
