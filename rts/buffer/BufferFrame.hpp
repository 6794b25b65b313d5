#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageLatch.hpp"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PageOwner;
class PageReference;
//---------------------------------------------------------------------------
/// A page id: an allocation counter above six bits of size class. A page of
/// class c is 65536 << c bytes long and lies at byte offset (id >> 6) * 65536
/// of the page file; its first 8 bytes hold the page LSN.
using PageId = uint64_t;
//---------------------------------------------------------------------------
namespace pageid {
/// The bytes of a page of size class 0, and the unit of page file offsets
inline constexpr uint64_t unitLength = 65536;
/// The size class of a page id
constexpr unsigned sizeClass(PageId id) { return static_cast<unsigned>(id & 63); }
/// The bytes of a page
constexpr uint64_t pageLength(PageId id) { return unitLength << sizeClass(id); }
/// The byte offset of a page in the page file
constexpr uint64_t fileOffset(PageId id) { return (id >> 6) * unitLength; }
/// The page id of an allocation counter and a size class
constexpr PageId make(uint64_t counter, unsigned sizeClass) { return (counter << 6) | sizeClass; }
}
//---------------------------------------------------------------------------
/// The tuple versions that the transaction layer attaches to a frame
/// (PageVersions): the frame owns them and destroys them through the
/// virtual destructor; the buffer manager keeps them aside while the page
/// is evicted
class FrameVersions {
    public:
    /// Destructor
    virtual ~FrameVersions() = default;
};
//---------------------------------------------------------------------------
/// The descriptor of one frame of the buffer pool: the page it holds and the
/// page latch. Descriptors lie in one mapping and live as long as the pool.
/// The page id, owner and parent change only under the pool mutex while the
/// latch is held exclusively; the ticket and the versions only under the
/// exclusive latch.
struct BufferFrame {
    /// The page held; 0 while the frame is free. Atomic, since a page
    /// reference reads it without any latch.
    std::atomic<PageId> pageId{0};
    /// The flush ticket of the last logged change; the page may be written
    /// only once the log is durable up to it. Never reset.
    uint64_t ticket = 0;
    /// The one reference that holds this frame's address; replaced by exchange
    std::atomic<PageReference*> parent{nullptr};
    /// The page kind; null while the frame is free, and the clock skips such
    /// frames. Atomic, since guards set it while the clock reads it.
    std::atomic<PageOwner*> owner{nullptr};
    /// The page memory; fixed when the pool is made
    std::byte* page = nullptr;
    /// The tuple versions of the page, or null
    std::unique_ptr<FrameVersions> versions;
    /// The next frame of the free list; guarded by the pool mutex
    BufferFrame* freeNext = nullptr;
    /// The page latch
    PageLatch latch;
    /// The page has changes that are not written; written under the
    /// exclusive latch, read without a latch by the checkpointer
    std::atomic<uint8_t> dirty{0};
    /// The checkpointer holds a copy of the page that it has not finished writing
    std::atomic<uint8_t> writing{0};

    /// The page LSN, the first u64 of the page
    uint64_t& pageLsn() const { return *reinterpret_cast<uint64_t*>(page); }
};
static_assert(sizeof(BufferFrame) == 80, "two descriptors and one 64 KiB page make 65696 bytes of pool");
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
