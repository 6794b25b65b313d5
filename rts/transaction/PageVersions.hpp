#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/BufferFrame.hpp"
#include <tsl/hopscotch_map.h>
#include <cstddef>
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class VersionChain;
class VersionRecord;
//---------------------------------------------------------------------------
/// The per-page table of version chains, keyed by a u64 the client chooses
/// for the changed item, attached to the buffer frame of a page. The frame
/// owns it and destroys it through the virtual destructor; the buffer
/// manager keeps it aside while the page is evicted. Clients change it only
/// under the page's exclusive latch; lookups run under whatever latch the
/// reader holds.
///
/// Chains that pruning emptied are retired with the next transaction id as
/// retire id: a reader that found the cell before may still hold it, so the
/// cell is freed only once the oldest transaction active at a later
/// registration has an id at or above the retire id.
class PageVersions : public FrameVersions {
    public:
    /// The key itself as hash: buckets are the key's low bits
    struct IdentityHash {
        size_t operator()(uint64_t key) const { return static_cast<size_t>(key); }
    };
    /// An emptied head cell waiting to be freed
    struct RetiredCell {
        /// The next transaction id when the cell was retired
        uint64_t retireId;
        /// The cell
        VersionChain* cell;
    };

    private:
    /// The head cells by key; the cells are owned
    tsl::hopscotch_map<uint64_t, VersionChain*, IdentityHash> chains;
    /// Cells removed from chains, owned until freed
    std::vector<RetiredCell> retiredCells;
    /// The manager's last commit timestamp at the last prune
    uint64_t lastPruneTimestamp = 0;
    /// The oldest active id used at the last freeing of retired cells
    uint64_t lastFreeHorizon = 0;

    public:
    /// Constructor; empty
    PageVersions();
    /// Destructor; frees the head cells, not the records (their allocators
    /// own them)
    ~PageVersions() override;
    PageVersions(const PageVersions&) = delete;
    PageVersions& operator=(const PageVersions&) = delete;

    /// Pushes a record on the chain of a key; a missing chain is created
    /// after pruning the table for the current transaction
    void addVersion(uint64_t key, VersionRecord* record);
    /// The head cell of a key, or null
    VersionChain* find(uint64_t key) const;
    /// Removes a key and returns its head cell (now owned by the caller), or null
    VersionChain* extract(uint64_t key);
    /// Inserts a head cell taken from another table with extract; frees the
    /// cell when the key is present already
    void insert(uint64_t key, VersionChain* cell);
    /// Moves every entry and retired cell of another table into this one;
    /// an incoming cell whose key is present is freed
    void merge(PageVersions& other);
    /// Cuts every chain loose from its records and retires its cell, for
    /// the current transaction: the page was freed, its items are gone
    void retireAll();
    /// Removes the chain of a key and frees its cell at once when every
    /// record on it is the writer's own, still unstamped: an undone insert
    /// leaves an item that no view can see, garbage collection cannot reach
    /// records that are not yet handed over, and readers are kept out by the
    /// exclusive latch the caller holds. The records stay with their
    /// allocator, unlinked. False when the key has no chain or another
    /// writer's record is on it.
    bool dropOwnChain(uint64_t key, uint64_t transactionId);
    /// Retires emptied chains once a commit happened since the last prune,
    /// and frees retired cells that no active transaction can hold, for the
    /// current transaction; true when the table is now useless (no chains,
    /// no retired cells) and may be dropped
    bool prune();
    /// No chains and no retired cells?
    bool isEmpty() const { return chains.empty() && retiredCells.empty(); }
    /// The number of chains
    size_t chainCount() const { return chains.size(); }
    /// The number of retired cells
    size_t retiredCount() const { return retiredCells.size(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
