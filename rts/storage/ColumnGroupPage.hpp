#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageMemory.hpp"
#include <cstdint>
#include <span>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RelationLayout;
//---------------------------------------------------------------------------
/// The page routines of the older paged format: PAX pages with a 32-byte
/// header, the tuple ids either implicit (base tuple id + slot, a deletion
/// bitmap) or explicit (one u64 per slot, bit 63 marking deletion), one
/// column array per attribute, the null-byte column and a string heap that
/// grows down from the end of the page. The tree calling these routines
/// holds the pages exclusively. The column geometry is given as the widths
/// of the fixed part in tuple order, the null bytes last; their sum is the
/// tuple size.
class ColumnGroupPage {
    public:
    /// The page header, little-endian at byte 0
    struct Header {
        /// The buffer manager's log sequence number
        PageField<uint64_t> pageLsn;
        /// 0 for a leaf, > 0 for an inner page
        PageField<uint32_t> level;
        /// Leaf: 0 implicit tuple ids, 1 explicit tuple ids; inner: keys
        PageField<uint32_t> idMode;
        /// Tuples stored, deleted ones included
        PageField<uint32_t> count;
        /// Slots the columns are laid out for; 0 before the first layout
        PageField<uint32_t> capacity;
        /// Offset of the lowest heap byte relative to the data area
        PageField<uint32_t> heapStart;
        /// Tuples marked deleted and not yet compacted away
        PageField<uint32_t> deletedCount;
    };
    /// A run [begin, end) of slots
    struct Run {
        /// The first slot
        uint32_t begin;
        /// Behind the last slot
        uint32_t end;
        /// Equal runs
        bool operator==(const Run&) const = default;
    };

    /// The column geometry of a relation layout: the widths of the fixed
    /// part in tuple-offset order (gaps between columns as filler columns),
    /// the null bytes last, and which of them are 16-byte string columns
    struct Geometry {
        /// The relation layout; not owned
        const RelationLayout* layout = nullptr;
        /// The widths in tuple order; their sum is the tuple size
        std::vector<uint32_t> widths;
        /// The indices into widths of the string columns
        std::vector<uint32_t> stringColumns;
        /// The bytes per tuple
        uint64_t tupleSize = 0;
        /// The geometry of a layout; raises XX000 for a layout whose
        /// columns overlap or overrun the tuple
        static Geometry of(const RelationLayout& layout);
    };
    /// The result of an insert: the tuple id and the new count; {0, 0} when
    /// the page has no room
    struct Inserted {
        /// The new tuple's id
        uint64_t tid;
        /// The count after the insert; 0 when nothing was inserted
        uint32_t count;
    };
    /// How rebalance ended
    enum class RebalanceStatus : uint32_t {
        /// The left page is not underfull: nothing changed
        Unchanged = 0,
        /// Entries moved; the returned separator is right's new lower bound
        Moved = 1,
        /// Right was emptied and its entry removed from the parent
        Merged = 2
    };

    /// Bytes before the data area
    static constexpr uint32_t headerSize = 32;
    /// The byte of an inner page where its keys begin (key i at + 16 i)
    static constexpr uint32_t innerKeyOffset = 24;
    /// The byte of an inner page where its children begin (child i at + 16 i)
    static constexpr uint32_t innerChildOffset = 16;
    /// The most entries (keys + children) of an inner page
    static constexpr uint32_t innerEntryLimit = 4095;
    /// Deletion mark of an explicit tuple id
    static constexpr uint64_t deletedBit = uint64_t(1) << 63;

    /// The header of a page
    static Header& header(void* page);
    /// The header of a page
    static const Header& header(const void* page);
    /// The capacity of a fresh page in an id mode for tuples of tupleBytes
    /// fixed (and string) bytes
    static uint32_t freshCapacity(uint64_t pageSize, uint64_t tupleBytes, uint32_t idMode);
    /// Bytes of the bitmap (idMode 0) or tuple-id words (idMode 1) for a capacity
    static uint64_t idAreaSize(uint32_t capacity, uint32_t idMode);
    /// Formats an empty leaf laid out in idMode 0 for tuples of tupleSize
    /// fixed bytes whose first one brings stringBytes heap bytes
    static void layOut(void* page, uint64_t pageSize, uint64_t tupleSize, uint64_t stringBytes);
    /// Is a slot marked deleted?
    static bool isDeleted(const void* page, uint32_t slot);
    /// Marks a live slot deleted and counts it
    static void markDeleted(void* page, uint32_t slot);
    /// Clears the deletion mark of a slot and uncounts it
    static void unmarkDeleted(void* page, uint32_t slot);
    /// The slot holding a tuple id, deleted or not; -1 when the leaf has none
    static int64_t slotOfTid(const void* page, uint64_t tid, uint64_t baseTid);
    /// The tuple id of a slot (without the deletion mark)
    static uint64_t tupleId(const void* page, uint32_t slot, uint64_t baseTid);
    /// The address of a slot's element in column `column` of the geometry
    static std::byte* element(void* page, std::span<const uint32_t> widths, uint32_t column, uint32_t slot);
    /// The runs of non-deleted slots within [from, to); to = count when negative
    static std::vector<Run> liveRuns(const void* page, uint32_t from, int64_t to);
    /// True when one more tuple with stringBytes heap bytes fits, after
    /// reorganising the page to spread its space if needed; pages above
    /// 64 KiB of heap are never re-laid out
    static bool makeRoom(void* page, uint64_t pageSize, std::span<const uint32_t> widths, std::span<const uint32_t> stringColumns, uint64_t stringBytes);
    /// Compacts a leaf (drops deleted slots and their heap bytes) and lays it
    /// out for newCapacity slots in idMode max(current, newIdMode); capacity
    /// 0 keeps the current one, or spreads the heap space over explicit ids
    /// when the page switches to them. A page without capacity is only laid
    /// out. stringColumns are the indices of the 16-byte string columns.
    /// Throws, leaving the slots unchanged, when the live tuples or the new
    /// fixed area do not fit below the compacted heap.
    static void reorganise(void* page, uint64_t pageSize, std::span<const uint32_t> widths, std::span<const uint32_t> stringColumns, uint32_t newCapacity, uint32_t newIdMode, uint64_t baseTid);
    /// Do the live tuples with explicit ids and the current heap fit the
    /// leaf, so that reorganise can compact it with capacity 0 and explicit
    /// ids? A dense leaf with implicit ids may lack the 8 bytes per tuple.
    static bool compactsWithIds(const void* page, uint64_t pageSize, uint64_t tupleSize);
    /// Removes slots 0 .. n - 1 of a leaf and shifts the rest down
    static void dropLeadingTuples(void* page, std::span<const uint32_t> widths, uint32_t n);
    /// Does one more tuple with stringBytes heap bytes fit without re-laying out the page?
    static bool fitsInPlace(const void* page, uint64_t tupleSize, uint64_t stringBytes);
    /// Inserts a tuple in the layout's tuple form behind the last slot of a
    /// leaf, laying out a page without capacity first; baseTid is the
    /// leaf's first tuple id. {0, 0} when the page has no room.
    static Inserted insertIntoPage(const Geometry& geometry, void* page, uint64_t pageSize, const void* tuple, uint64_t baseTid);
    /// Merges or rebalances two sibling pages of one level when left is
    /// underfull: moves right's live tuples (or children) into left as far
    /// as they fit and half of right at most, left then holding explicit
    /// ids. When right empties, its entry (child indexInParent and the key
    /// before it) leaves the parent and its reference is put behind the
    /// parent's last child for the caller to free; otherwise separator
    /// receives right's new lower bound (the caller stores it), and right is
    /// compacted when its tuples fit with explicit ids, else it keeps its
    /// implicit ids and its deleted slots. leftBaseTid
    /// and baseTid are the first tuple ids of the two leaves (for implicit ids).
    static RebalanceStatus rebalance(const Geometry& geometry, void* left, uint64_t leftPageSize, void* right, uint64_t rightPageSize, uint32_t indexInParent, void* parent, uint64_t leftBaseTid, uint64_t baseTid, uint64_t& separator);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
