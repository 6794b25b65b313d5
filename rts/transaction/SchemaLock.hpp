#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class SchemaLatch;
//---------------------------------------------------------------------------
/// A transaction's hold on the database's schema latch: none, shared (every
/// statement) or exclusive (a bulk load). The transaction takes it for a
/// statement or until its commit; an exclusive commit downgrades it and
/// hands it to the transaction manager. Movable, not copyable.
/// The shared holds transactions take through the latch's gates are
/// counted apart from those the manager keeps after a bulk load: an index
/// build waits for the former only (SchemaLatch).
class SchemaLock {
    public:
    /// The modes
    enum Mode : uint32_t {
        /// Nothing held
        None = 0,
        /// Held shared
        Shared = 1,
        /// Held exclusively
        Exclusive = 2
    };

    private:
    /// The schema latch; null when nothing is held
    SchemaLatch* latch = nullptr;
    /// The mode
    uint32_t lockMode = None;
    /// Is it a transaction's shared hold taken through the latch's gates,
    /// which the latch counts?
    bool counted = false;

    /// A lock in a mode on a latch taken by the caller, or none when not taken
    static SchemaLock holding(SchemaLatch& latch, uint32_t mode, bool taken);

    public:
    /// Constructor; holds nothing
    SchemaLock() = default;
    /// Constructor; takes the latch in a mode (None takes nothing), waiting
    /// as long as it takes
    SchemaLock(SchemaLatch* latch, uint32_t mode);
    /// Is it a counted shared hold?
    bool isCounted() const { return counted; }
    /// A shared hold if the latch can be taken shared at once, else none
    static SchemaLock tryShared(SchemaLatch& latch);
    /// A shared hold of a transaction's own as tryShared, counted by the
    /// latch until it is released
    static SchemaLock tryTransactionShared(SchemaLatch& latch);
    /// An exclusive hold if nobody holds the latch, else none
    static SchemaLock tryExclusive(SchemaLatch& latch);
    /// Move constructor; the other lock becomes empty
    SchemaLock(SchemaLock&& other) noexcept;
    /// Move assignment; releases the own hold first
    SchemaLock& operator=(SchemaLock&& other) noexcept;
    /// Destructor; releases the hold
    ~SchemaLock();
    SchemaLock(const SchemaLock&) = delete;
    SchemaLock& operator=(const SchemaLock&) = delete;

    /// Releases the hold; the lock becomes empty. The end of an exclusive
    /// hold wakes the transactions that wait for a shared one.
    void release();
    /// Turns an exclusive hold into a shared one, waking the waiters too
    void downgrade();
    /// The mode
    uint32_t mode() const { return lockMode; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
