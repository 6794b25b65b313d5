#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/SharedMutex.hpp"
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Catalog;
class LogRecordWriter;
class Transaction;
//---------------------------------------------------------------------------
/// The database's catalog latch: a SharedMutex whose shared holds are
/// counted per transaction. A transaction that holds it shared takes further
/// shared holds without waiting, also while a writer waits: a statement
/// reads the catalog again and again (its analysis holds it while the
/// optimizer's scans look up their indexes, on one thread or on several),
/// and a hold queued behind a writer that waits for the statement's own
/// first hold would never be granted.
class CatalogLatch : public SharedMutex {
    /// Guards holders, and orders a holder's last release before a new hold
    /// of the same transaction counts on it
    std::mutex holdersMutex;
    /// The shared holds of each transaction that holds the latch
    std::vector<std::pair<const Transaction*, uint32_t>> holders;

    /// The count of a transaction, created at 0 when missing; under holdersMutex
    uint32_t& holdsOf(const Transaction* transaction);

    public:
    /// Takes a shared hold for a transaction (null: for nobody, a plain
    /// shared lock); at once when the transaction holds the latch already.
    /// Beside a waiting writer: not kept out by a writer that only waits
    void lockSharedFor(const Transaction* transaction, bool besideWaitingWriter = false);
    /// Takes one more shared hold for a transaction that holds the latch
    void addSharedHoldFor(const Transaction* transaction);
    /// Releases a shared hold taken for the transaction
    void unlockSharedFor(const Transaction* transaction);
};
//---------------------------------------------------------------------------
/// Access to the catalog object under the catalog latch: shared while code
/// reads it, exclusive while code changes it (until the change is durable
/// in the log and the database file is rewritten). The database is reached
/// through the current transaction.
class SchemaAccess {
    public:
    /// A read access: holds the latch shared. Copies hold it too.
    class Shared {
        /// The catalog
        Catalog* catalog = nullptr;
        /// The latch; null when empty
        CatalogLatch* latch = nullptr;
        /// The transaction the hold is counted for; may be null
        const Transaction* owner = nullptr;

        public:
        /// Constructor; empty
        Shared() = default;
        /// Constructor; takes the latch shared, beside a waiting writer when asked
        Shared(Catalog* catalog, CatalogLatch* latch, bool besideWaitingWriter = false);
        /// Copy constructor; takes one more shared hold
        Shared(const Shared& other);
        /// Move constructor; the other access becomes empty
        Shared(Shared&& other) noexcept;
        /// Copy assignment; releases the own hold, then takes one more
        Shared& operator=(const Shared& other);
        /// Move assignment; releases the own hold first
        Shared& operator=(Shared&& other) noexcept;
        /// Destructor; releases the hold
        ~Shared();

        /// The catalog
        Catalog* getCatalog() const { return catalog; }
        /// Does the access hold the latch?
        bool isHeld() const { return latch; }
    };
    /// A change access: holds the latch exclusively
    class Exclusive {
        /// The catalog
        Catalog* catalog = nullptr;
        /// The latch; null when empty
        SharedMutex* latch = nullptr;

        public:
        /// The commit guard of a change: takes over the access's hold, which
        /// one of its commit operations releases once the change is durable
        /// and the database file is rewritten. A guard destroyed without a
        /// commit (a failing change) releases the latch, so that the catalog
        /// stays available.
        class Guard {
            /// The catalog
            Catalog* catalog = nullptr;
            /// The latch; null when empty
            SharedMutex* latch = nullptr;

            /// Rewrites the database file (raising 58030 "unable to write DB
            /// file" on failure) and, when asked, releases the latch
            void writeSchemaFile(bool release);

            public:
            /// Constructor; takes over the access's hold
            explicit Guard(Exclusive&& access);
            /// Move constructor; the other guard becomes empty
            Guard(Guard&& other) noexcept;
            /// Move assignment; the other guard becomes empty
            Guard& operator=(Guard&& other) noexcept;
            /// Destructor; releases a hold that no commit released
            ~Guard();
            Guard(const Guard&) = delete;
            Guard& operator=(const Guard&) = delete;

            /// Commits a change logged by a catalog record being written:
            /// stamps the catalog LSN, finishes the record and commits with
            /// its flush ticket
            void commitLogged(LogRecordWriter& record);
            /// Records the flush ticket of the change, rewrites the database
            /// file and releases the latch
            void commit(uint64_t flushTicket);
            /// Records the LSN of a replayed catalog record as the catalog
            /// LSN, rewrites the database file and releases the latch
            void commitReplayed(uint64_t lsn);
            /// Records the flush ticket and rewrites the database file,
            /// keeping the latch
            void persist(uint64_t flushTicket);

            /// The catalog
            Catalog* getCatalog() const { return catalog; }
            /// Does the guard hold the latch?
            bool isHeld() const { return latch; }
        };

        /// Constructor; empty
        Exclusive() = default;
        /// Constructor; takes the latch exclusively
        Exclusive(Catalog* catalog, SharedMutex* latch);
        /// Move constructor; the other access becomes empty
        Exclusive(Exclusive&& other) noexcept;
        /// Move assignment; releases the own hold first
        Exclusive& operator=(Exclusive&& other) noexcept;
        /// Destructor; releases the hold
        ~Exclusive();
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

        /// The catalog
        Catalog* getCatalog() const { return catalog; }
        /// Does the access hold the latch?
        bool isHeld() const { return latch; }
    };

    /// Assigns the LSN of a catalog record being written: at least one above
    /// the database's catalog LSN, which becomes that LSN
    static uint64_t stampCatalogLsn(Exclusive::Guard& guard, LogRecordWriter& record);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
