#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageMemory.hpp"
#include <cstdint>
#include <memory>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PageReference;
class PageVersions;
class SharedGuard;
class ExclusiveGuard;
//---------------------------------------------------------------------------
/// What the three page guards share: the frame they refer to, null when
/// empty. Guards move; they are not copied.
class PageGuard {
    protected:
    /// The frame, or null
    BufferFrame* frame = nullptr;

    /// Constructor
    explicit PageGuard(BufferFrame* frame) : frame(frame) {}
    /// Takes the frame of other, which becomes empty
    static BufferFrame* takeFrame(PageGuard& other) {
        BufferFrame* taken = other.frame;
        other.frame = nullptr;
        return taken;
    }

    public:
    PageGuard(const PageGuard&) = delete;
    PageGuard& operator=(const PageGuard&) = delete;

    /// The frame, or null
    BufferFrame* getFrame() const { return frame; }
    /// The page memory; the guard holds a frame
    std::byte* getPage() const { return frame->page; }
    /// Is the guard empty?
    bool isEmpty() const { return !frame; }
    /// The frame's tuple versions, or null; the guard holds a frame
    template <class Versions = PageVersions>
    Versions* getVersions() const { return static_cast<Versions*>(frame->versions.get()); }
};
//---------------------------------------------------------------------------
/// A guard that holds its frame's latch and gives it back through Unlock,
/// at the latest on destruction
template <void (PageLatch::*Unlock)()>
class LatchHoldingGuard : public PageGuard {
    protected:
    /// Constructor; empty
    LatchHoldingGuard() : PageGuard(nullptr) {}
    /// Move constructor
    LatchHoldingGuard(LatchHoldingGuard&& other) : PageGuard(takeFrame(other)) {}
    /// Move assignment; releases its own latch first
    LatchHoldingGuard& operator=(LatchHoldingGuard&& other) {
        if (this != &other) {
            release();
            frame = takeFrame(other);
        }
        return *this;
    }
    /// Destructor; releases the latch
    ~LatchHoldingGuard() { release(); }
    /// Replaces the held frame (already latched) and releases the previous
    /// latch only then: lock coupling
    void replaceFrame(BufferFrame* latched) {
        BufferFrame* previous = frame;
        frame = latched;
        if (previous) (previous->latch.*Unlock)();
    }

    public:
    /// Releases the latch without a modification; the guard becomes empty
    void release() {
        if (frame) (frame->latch.*Unlock)();
        frame = nullptr;
    }
};
//---------------------------------------------------------------------------
/// A guard without a latch: reads made under it are valid when, after the
/// reads, its version is even and the frame's latch version still equals it.
/// Reads that fail validation may be torn and must not be used.
class OptimisticGuard : public PageGuard {
    /// The optimistic version read when the guard was taken
    uint64_t version = 0;

    public:
    /// Constructor; empty
    OptimisticGuard() : PageGuard(nullptr) {}
    /// Constructor
    OptimisticGuard(BufferFrame* frame, uint64_t version) : PageGuard(frame), version(version) {}
    /// Move constructor
    OptimisticGuard(OptimisticGuard&& other) : PageGuard(takeFrame(other)), version(other.version) { other.version = 0; }
    /// Move assignment; nothing on self-assignment
    OptimisticGuard& operator=(OptimisticGuard&& other);

    /// The optimistic version
    uint64_t getVersion() const { return version; }
    /// Empties the guard
    void clear() {
        frame = nullptr;
        version = 0;
    }
    /// Takes frame and version of other, which keeps them
    void copyFrom(const OptimisticGuard& other) {
        frame = other.frame;
        version = other.version;
    }
    /// Are the reads made since the guard was taken valid?
    bool isValid() const { return !(version & 1) && frame && frame->latch.latchVersion() == version; }
    /// Takes a shared latch when the page is unchanged; on success the
    /// target releases its previous latch and takes the frame, and this
    /// guard is cleared. Never waits.
    bool tryUpgradeToShared(SharedGuard& target);
    /// Takes the exclusive latch when the page is unchanged and nobody holds
    /// it; on success the (empty) target takes the frame and this guard is
    /// cleared. Never waits.
    bool tryUpgradeToExclusive(ExclusiveGuard& target);
    /// Fixes the resident child of the reference optimistically while this
    /// guard is valid; never loads and never waits. On false the child guard
    /// is empty.
    bool tryFixChild(const PageReference& child, OptimisticGuard& childGuard) const;
    /// Parks the calling thread while the page is latched exclusively;
    /// returns at once when it is not. For operations that restart after a
    /// failed validation, so that they wait for the holder instead of spinning.
    void waitWhileExclusive() const;
};
//---------------------------------------------------------------------------
/// A guard holding a shared latch; releases it on destruction
class SharedGuard : public LatchHoldingGuard<&PageLatch::unlockShared> {
    friend class OptimisticGuard;
    friend class ExclusiveGuard;
    friend void fixShared(PageReference& reference, SharedGuard& guard, PageOwner* owner);

    public:
    /// Constructor; empty
    SharedGuard() = default;
    /// Move constructor
    SharedGuard(SharedGuard&& other) = default;
    /// Move assignment; releases its own latch first
    SharedGuard& operator=(SharedGuard&& other) = default;

    /// The target takes the frame and its latch version read while the
    /// latch is still held; then releases
    void downgradeToOptimistic(OptimisticGuard& target);
};
//---------------------------------------------------------------------------
/// A guard holding the exclusive latch; releases it on destruction. The
/// modifying releases mark the frame dirty, record the flush ticket of the
/// change and increment the version, which invalidates every optimistic
/// guard taken before.
class ExclusiveGuard : public LatchHoldingGuard<&PageLatch::unlockExclusive> {
    friend class OptimisticGuard;
    friend void fixExclusive(PageReference& reference, ExclusiveGuard& guard, PageOwner* owner);
    friend void allocatePageInto(PageReference& reference, ExclusiveGuard& guard, PageOwner* owner, uint64_t pageId);

    /// Marks the frame dirty with the ticket; the version is not yet changed
    void recordChange(uint64_t ticket) {
        frame->ticket = ticket;
        frame->dirty.store(1);
    }

    public:
    /// Constructor; empty
    ExclusiveGuard() = default;
    /// Move constructor
    ExclusiveGuard(ExclusiveGuard&& other) = default;
    /// Move assignment; releases its own latch first
    ExclusiveGuard& operator=(ExclusiveGuard&& other) = default;

    /// Upgrades the only shared latch of the source; on success this (empty)
    /// guard takes the frame and the source becomes empty. False for an empty source.
    bool fromLastShared(SharedGuard& source);
    /// Marks the page changed with the ticket, keeping the latch; returns the
    /// new optimistic version
    uint64_t markModified(uint64_t ticket);
    /// Marks the page changed with the ticket and releases; returns the new
    /// optimistic version
    uint64_t releaseModified(uint64_t ticket);
    /// As releaseModified; the target takes the frame and the new version
    void downgradeModified(OptimisticGuard& target, uint64_t ticket);
    /// The target takes the frame and the version read while still
    /// latched; releases without a modification
    void downgradeToOptimistic(OptimisticGuard& target);
    /// Turns the latch into a shared one held by the (empty) target
    void downgradeToShared(SharedGuard& target);
    /// Marks the page changed with the ticket, then downgrades to the target
    void downgradeModifiedToShared(SharedGuard& target, uint64_t ticket);
    /// Stamps the page LSN, marks the page dirty and releases; the ticket is
    /// kept (redo applies records that are already durable)
    void releaseWithPageLsn(uint64_t lsn);
    /// The page LSN
    uint64_t getPageLsn() const { return frame->pageLsn(); }
    /// Stamps the page LSN (bytes that optimistic readers may read); the
    /// caller releases with a modifying release
    void setPageLsn(uint64_t lsn) { PageMemory::store(&frame->pageLsn(), lsn); }

    /// Detaches the frame's tuple versions
    template <class Versions = PageVersions>
    std::unique_ptr<Versions> takeVersions() { return std::unique_ptr<Versions>(static_cast<Versions*>(frame->versions.release())); }
    /// Installs tuple versions, destroying the previous ones
    template <class Versions>
    void setVersions(std::unique_ptr<Versions> versions) { frame->versions = std::move(versions); }
    /// Detaches and destroys the frame's tuple versions
    void destroyVersions();
    /// Sets the page kind when the guard holds a frame
    void setOwner(PageOwner* owner);
};
//---------------------------------------------------------------------------
/// Offers the guard's page to the current database's buffer manager as the
/// calling thread's eviction hint; nothing for an empty guard
void setEvictionHint(const PageGuard& guard);
//---------------------------------------------------------------------------
/// The latches a thread keeps between calls of generated code (the leaf of
/// a full-page insert). A thread that spins for a latch while it keeps one
/// would spin for ever when the holder of the latch it wants waits for the
/// one it keeps (an index lookup keeps its leaf shared while the tuple of
/// an entry is read from the kept page), so a spin that keeps failing gives
/// the kept latches up; their owners take them again when they next need them.
namespace keptlatches {
/// Gives a kept latch up; context is what keep recorded
using Release = void (*)(void* context);
/// Records a latch the thread keeps until forget
void keep(Release release, void* context);
/// Forgets a latch that its owner gave up
void forget(void* context);
/// Gives every latch the thread keeps up
void releaseAll();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
