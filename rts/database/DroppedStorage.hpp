#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class CatalogRelationLogic;
class IndexLogic;
//---------------------------------------------------------------------------
/// The storage of dropped tables, indexes and continuous views from the
/// commit of their drop until it is released, and its release: the relation
/// or run-time index is closed, its files (data, string and sample file) are
/// removed and the page trees of its partitions go back to the page
/// allocator, their segment directory entries with them; a continuous view
/// also leaves its streams' callbacks and loses its run-time state (compiled
/// plans of the transactions that still see it address that state). The
/// catalog keeps the object itself (its slot and name stay taken), but not
/// its sample or its logic object, which only its storage needed.
///
/// A table, index or continuous view created by a transaction that rolls
/// back is released the same way, from its rollback on.
///
/// A committed drop waits in two steps, by the transaction manager's ids:
/// until every transaction that was active at its commit has ended (they
/// may still read the objects); then the catalog version advances, so that
/// plans those transactions compiled meanwhile compile again and find the
/// objects gone, and the drop waits until every transaction active at that
/// advance has ended (they may still run such a plan). The thread that ends
/// the last of them releases the storage (releaseDue), once the drop's
/// commit record is durable.
///
/// Trees are freed in a crash-safe order: a tree's directory entry first
/// moves to the segment of trees being freed (segment kind 2), then its
/// pages go children first (PageAllocator::freeDescendants), the root last
/// with that entry. A crash leaves the storage to the next start: the
/// storage of a deleted object is opened only while a whole page tree of it
/// is registered (recovery's undo may need it), and once recovery has
/// undone the unfinished transactions, settle finishes the trees being
/// freed, releases the storage of every deleted object and removes the
/// database's table files that belong to no live table.
///
/// Concurrency: the waiting drops are guarded by mutex; one thread at a time
/// releases (releasing), the others return at once.
class DroppedStorage {
    public:
    /// The objects of one committed drop
    struct Drop {
        /// The dropped tables and streams: catalog slot and logic
        std::vector<std::pair<uint32_t, CatalogRelationLogic*>> tables;
        /// The dropped indexes: catalog slot and logic
        std::vector<std::pair<uint32_t, IndexLogic*>> indexes;
        /// The dropped continuous views: catalog slot
        std::vector<uint32_t> continuousViews;
        /// The step ends once every transaction with a lower id has ended
        uint64_t retireId = 0;
        /// Is the drop in its second step (the catalog version advanced)?
        bool plansInvalidated = false;
    };

    private:
    /// Guards drops
    std::mutex mutex;
    /// The waiting drops
    std::vector<Drop> drops;
    /// Does a drop wait? Read without the mutex by every ending transaction
    std::atomic<bool> waiting{false};
    /// Set while a thread releases
    std::atomic<bool> releasing{false};

    /// Takes out a drop whose waits are over (every drop when all is set),
    /// moving drops whose first step ended into their second
    std::optional<Drop> takeDue(Database& database, bool all);
    /// Releases a drop's storage in a transaction of its own; a failure is
    /// printed and leaves the rest to the next start
    static void release(Database& database, Drop& drop);
    /// Lets go of what the catalog objects of a drop held for their storage:
    /// the cached samples of its tables and continuous views and the logic
    /// objects of its tables, indexes and continuous views
    static void releaseObjectState(Database& database, Drop& drop);
    /// Frees the page trees of a segment's partitions, of a tree format
    /// (0 B-tree, 1 paged, 2 older paged), and removes their directory entries
    static void releaseTrees(Database& database, uint64_t segmentId, uint32_t format);

    public:
    /// Constructor
    DroppedStorage();
    /// Destructor
    ~DroppedStorage();
    DroppedStorage(const DroppedStorage&) = delete;
    DroppedStorage& operator=(const DroppedStorage&) = delete;

    /// A drop committed (its transaction's end action): its first step
    /// waits for the transactions registered so far
    void add(Database& database, Drop drop);
    /// Hands the objects of drop to the database's waiting drops when the
    /// current transaction ends with the given outcome: a drop's objects at
    /// its commit, those of a creation at its rollback. Nothing happens for
    /// an empty drop.
    static void addAtTransactionEnd(Database& database, Drop drop, bool committed);
    /// Releases the drops whose waits are over; returns at once when none
    /// waits or another thread releases
    void releaseDue(Database& database);
    /// Releases every waiting drop; while no transaction is active (closing)
    void releaseAll(Database& database);

    /// Closes the relation of a table's slot, removes its files and frees
    /// its pages; what is gone already is passed over
    static void releaseTable(Database& database, uint32_t slot, CatalogRelationLogic& logic);
    /// Takes a continuous view's callbacks from its streams, closes its
    /// relation, removes its files and destroys its run-time state; a view
    /// released before is passed over
    static void releaseContinuousView(Database& database, uint32_t slot);
    /// Closes the run-time index of an index's slot and frees its pages
    static void releaseIndex(Database& database, uint32_t slot, IndexLogic& logic);
    /// Does the segment directory hold a page tree of a table?
    static bool tableHasTrees(Database& database, uint32_t slot);
    /// Does the segment directory hold a page tree of an index?
    static bool indexHasTrees(Database& database, uint32_t slot);
    /// Does a page tree or a file of a table remain?
    static bool tableRemains(Database& database, uint32_t slot, const CatalogRelationLogic& logic);
    /// Start-up pass 4, after recovery's undo: frees the trees a crash left
    /// half freed, opens the storage of live tables and indexes that have
    /// none (their drop was undone), releases that of deleted ones and
    /// removes the table files of the database that belong to no live table
    static void settle(Database& database);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
