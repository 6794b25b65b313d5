#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/buffer/PageReference.hpp"
#include <cassert>
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
OptimisticGuard& OptimisticGuard::operator=(OptimisticGuard&& other)
// Takes frame and version, empties the source
{
    if (this != &other) {
        copyFrom(other);
        other.clear();
    }
    return *this;
}
//---------------------------------------------------------------------------
bool OptimisticGuard::tryUpgradeToShared(SharedGuard& target)
// Adds a reader while the page is unchanged and nobody holds or claims X
{
    if ((version & 1) || frame->latch.latchVersion() != version) return false;
    if (!frame->latch.tryLockShared()) return false;
    if (frame->latch.latchVersion() != version) {
        frame->latch.unlockShared();
        return false;
    }
    target.replaceFrame(frame);
    clear();
    return true;
}
//---------------------------------------------------------------------------
bool OptimisticGuard::tryUpgradeToExclusive(ExclusiveGuard& target)
// Sets X only on a free latch, then checks that the page is unchanged
{
    assert(target.isEmpty());
    if ((version & 1) || frame->latch.latchVersion() != version) return false;
    if (!frame->latch.tryLockExclusive()) return false;
    if (frame->latch.getVersion() * 2 != version) {
        frame->latch.unlockExclusive();
        return false;
    }
    target.frame = frame;
    clear();
    return true;
}
//---------------------------------------------------------------------------
void OptimisticGuard::waitWhileExclusive() const
// Five checks with 1, 2, 4, 8 and 16 pauses after them, as short holds end
// quickly; then a shared latch taken and given back at once
{
    if (!frame) return;
    for (unsigned pauses = 1; pauses <= 16; pauses *= 2) {
        if (!(frame->latch.latchVersion() & 1)) return;
        for (unsigned index = 0; index < pauses; ++index) __builtin_ia32_pause();
    }
    if (frame->latch.lockSharedIf([] { return true; })) frame->latch.unlockShared();
}
//---------------------------------------------------------------------------
bool OptimisticGuard::tryFixChild(const PageReference& child, OptimisticGuard& childGuard) const
// The child counts only when, after reading its version, the reference
// still holds it and this guard is still valid
{
    uint64_t value = child.load();
    if ((value & 1) || !isValid()) {
        childGuard.clear();
        return false;
    }
    auto* childFrame = reinterpret_cast<BufferFrame*>(value);
    childGuard = OptimisticGuard(childFrame, childFrame->latch.latchVersion());
    if (child.load() == value && isValid()) return true;
    childGuard.clear();
    return false;
}
//---------------------------------------------------------------------------
void SharedGuard::downgradeToOptimistic(OptimisticGuard& target)
// The version is read while the latch still keeps writers out
{
    target = OptimisticGuard(frame, frame->latch.latchVersion());
    release();
}
//---------------------------------------------------------------------------
bool ExclusiveGuard::fromLastShared(SharedGuard& source)
// Only the last reader can upgrade
{
    assert(isEmpty());
    if (!source.frame || !source.frame->latch.tryUpgradeLastShared()) return false;
    frame = takeFrame(source);
    return true;
}
//---------------------------------------------------------------------------
uint64_t ExclusiveGuard::markModified(uint64_t ticket)
// Ticket and dirty flag are written before the version grows
{
    recordChange(ticket);
    return frame->latch.bumpVersion();
}
//---------------------------------------------------------------------------
uint64_t ExclusiveGuard::releaseModified(uint64_t ticket)
// Ticket and dirty flag are written before the version grows
{
    recordChange(ticket);
    uint64_t version = frame->latch.unlockExclusiveModified();
    frame = nullptr;
    return version;
}
//---------------------------------------------------------------------------
void ExclusiveGuard::downgradeModified(OptimisticGuard& target, uint64_t ticket)
// The target's version is the one the release produced
{
    BufferFrame* released = frame;
    uint64_t version = releaseModified(ticket);
    target = OptimisticGuard(released, version);
}
//---------------------------------------------------------------------------
void ExclusiveGuard::downgradeToOptimistic(OptimisticGuard& target)
// The version is read while still latched; the release does not change it
{
    target = OptimisticGuard(frame, frame->latch.getVersion() * 2);
    release();
}
//---------------------------------------------------------------------------
void ExclusiveGuard::downgradeToShared(SharedGuard& target)
// One step from X to a single reader
{
    if (!frame) return;
    assert(target.isEmpty());
    frame->latch.downgradeToShared();
    target.frame = takeFrame(*this);
}
//---------------------------------------------------------------------------
void ExclusiveGuard::downgradeModifiedToShared(SharedGuard& target, uint64_t ticket)
// Ticket and dirty flag are written before the version grows
{
    assert(target.isEmpty());
    recordChange(ticket);
    frame->latch.downgradeModifiedToShared();
    target.frame = takeFrame(*this);
}
//---------------------------------------------------------------------------
void ExclusiveGuard::releaseWithPageLsn(uint64_t lsn)
// The ticket stays: redo applies records that are already durable
{
    PageMemory::store(&frame->pageLsn(), lsn);
    frame->dirty.store(1);
    frame->latch.unlockExclusiveModified();
    frame = nullptr;
}
//---------------------------------------------------------------------------
void ExclusiveGuard::destroyVersions()
// Through the virtual destructor
{
    frame->versions.reset();
}
//---------------------------------------------------------------------------
void ExclusiveGuard::setOwner(PageOwner* owner)
// Nothing for an empty guard
{
    if (frame) frame->owner.store(owner);
}
//---------------------------------------------------------------------------
void setEvictionHint(const PageGuard& guard)
// In the buffer manager of the current transaction's database
{
    if (BufferFrame* frame = guard.getFrame()) BufferManagerV::current().setEvictionHint(frame);
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
namespace keptlatches {
//---------------------------------------------------------------------------
namespace {
/// A latch the thread keeps
struct KeptLatch {
    Release release;
    void* context;
};
/// The latches the calling thread keeps; rarely more than one
thread_local std::vector<KeptLatch> kept;
}
//---------------------------------------------------------------------------
void keep(Release release, void* context)
// Once per context
{
    for (auto& latch : kept)
        if (latch.context == context) return;
    kept.push_back({release, context});
}
//---------------------------------------------------------------------------
void forget(void* context)
// The order of the others does not matter
{
    for (size_t index = 0; index < kept.size(); ++index)
        if (kept[index].context == context) {
            kept[index] = kept.back();
            kept.pop_back();
            return;
        }
}
//---------------------------------------------------------------------------
void releaseAll()
// A release forgets its own entry
{
    while (!kept.empty()) {
        KeptLatch latch = kept.back();
        forget(latch.context);
        latch.release(latch.context);
    }
}
//---------------------------------------------------------------------------
}
}
//---------------------------------------------------------------------------
