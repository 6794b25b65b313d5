#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/BufferFrame.hpp"
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
class LogRecordWriter;
class PageReference;
struct LogRecordHeader;
//---------------------------------------------------------------------------
/// The payload of a log record of kind 17 (a change of a page of the page
/// allocator) in its in-memory form while it is written or replayed. Every
/// payload starts with the page id of the changed page (u64) and the record
/// type (u32); the type's fields follow without padding, little-endian.
///
/// Records are written and applied while the changed page is latched
/// exclusively. During normal operation the records that move a free page
/// carry its reference: types 3 and 4 (the caller has moved the child out of
/// its slot before the record is applied, so that the reused page stays
/// resident), types 5 and 6 (the apply step moves the freed page's reference
/// into the slot). Redo uses the unswizzled reference of the page id. Type 9
/// changes a page of another format: the parent of a freed page of a dropped
/// tree, whose reference to it freeing emptied.
class AllocationRecord {
    public:
    /// The record types
    enum class Type : uint32_t {
        /// Allocator root page: the counter becomes 2
        InitAllocatorRoot = 0,
        /// Allocator root page: the counter grows by 2^(class of the page id)
        AllocateFromCounter = 1,
        /// Allocator root page: as AllocateFromCounter; undone by returning the page id
        AllocatePageId = 2,
        /// Allocator root page: the free-list root of the page's class becomes empty
        DetachFreeListRoot = 3,
        /// Free-list page: child i is removed, the last child takes its slot
        RemoveFreeListChild = 4,
        /// Allocator root page: the page becomes the free-list root of its class
        SetFreeListRoot = 5,
        /// Free-list page: the page becomes its last child
        AddFreeListChild = 6,
        /// The freed page: every byte after the LSN becomes zero
        ClearFreedPage = 7,
        /// The reused page: bytes 8 to 65535 become zero
        ClearReusedPage = 8,
        /// The parent of a freed page: its reference to it (8 bytes at an
        /// offset inside the page) becomes empty
        ClearReference = 9,
        /// A free page taken for a page whose allocation is published at
        /// once: as DetachFreeListRoot on the allocator root page, else as
        /// RemoveFreeListChild; undone by returning the page
        ReuseFreePage = 10
    };
    /// The highest type; redo ignores higher ones
    static constexpr uint32_t lastType = 10;
    /// The offset of the type in the payload
    static constexpr uint64_t typeOffset = 8;
    /// The offset of the first type-specific field
    static constexpr uint64_t fieldsOffset = 12;

    /// The record type
    Type type = Type::InitAllocatorRoot;
    /// The page changed (the prefix's page id)
    PageId pageId = 0;
    /// Types 1 to 6 and 10: the page id the record names
    PageId target = 0;
    /// Types 4 and 10: the child index
    uint32_t childIndex = 0;
    /// Type 9: the offset of the emptied reference in the page
    uint32_t referenceOffset = 0;
    /// Types 5 and 6 during normal operation: the reference to move into the
    /// slot; null in redo
    PageReference* reference = nullptr;

    /// The payload size of a type (44, 20, 20, 20, 24, 20, 20, 12, 12, 16, 24)
    static uint64_t payloadSize(Type type);
    /// The record of a payload; false when it is too short for its type, the
    /// type is above 10 or an emptied reference lies outside its page
    static bool read(const char* payload, uint64_t length, AllocationRecord& record);

    /// Reserves the payload in the record being written and writes the
    /// fields; the page id is that of the guard's frame
    void write(ExclusiveGuard& page, LogRecordWriter& writer);
    /// Applies the record to the page image (the page latched exclusively)
    void apply(std::byte* page) const;
    /// Applies DetachFreeListRoot: the class's free-list root becomes empty
    void detachFreeListRoot(std::byte* page) const;
    /// Applies RemoveFreeListChild: child i leaves, the last child takes its slot
    void removeFreeListChild(std::byte* page) const;

    /// Replays a payload on the page the guard holds exclusively; types
    /// above 10 are ignored
    static void redo(const char* payload, uint64_t length, ExclusiveGuard& guard);
    /// Undoes a payload of the current transaction: an allocated page id
    /// (type 2) or reused free page (type 10) goes into the free list of its
    /// class with compensation records; every other type raises XX000
    /// "cannot undo redo-only action"
    static void undo(const char* payload, uint64_t length, const LogRecordHeader& header);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
