/*
 * Exercises the in-place operations on column-group pages: layout, deletion marks, compaction,
 * insertion and rebalancing of neighbours. The tests build raw page images, call the static page
 * functions on them and read values, ids and header fields back. A leaf either derives its tuple
 * ids from a base plus the slot (id mode 0) or stores an 8-byte id per slot (id mode 1); only
 * stored ids let a slot move without renumbering its tuple, and many expectations turn on that.
 * Inner pages keep their key count in the idMode field. Refused operations are checked against a
 * copy of the whole image.
 */
#include "rts/storage/ColumnGroupPage.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/RelationLayout.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace columngrouppagetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The page size of the fixtures
constexpr uint64_t pageSize = 65536;
/// The fixed part of the fixture tuples: a u64, a u32 and one null byte
constexpr uint32_t widths[] = {8, 4, 1};
/// The tuple size of that geometry
constexpr uint64_t tupleSize = 13;
//---------------------------------------------------------------------------
/// A leaf image holding count tuples whose u64 is 1000 + slot and whose u32 is slot
struct PageImage {
    /// The page bytes
    vector<byte> bytes = vector<byte>(pageSize);

    /// Lays the page out in an id mode (and a capacity when not 0) and fills it; slot ids are 500 + 2 * slot in idMode 1
    PageImage(uint32_t idMode, uint32_t count, uint32_t capacity = 0) {
        // Asks for no string space, so 13-byte tuples get (65536 * 8 - 264) / (13 * 8 + 1) = 4990
        // slots.
        ColumnGroupPage::layOut(page(), pageSize, tupleSize, 0);
        auto& header = ColumnGroupPage::header(page());
        // A fresh layout has implicit ids. Switching to stored ones costs 8 bytes more per slot,
        // so the capacity must shrink with the mode: (65536 - 32) / (13 + 8) = 3119 slots.
        if (idMode) {
            header.idMode = 1;
            header.capacity = ColumnGroupPage::freshCapacity(pageSize, tupleSize, 1);
        }
        // Has to be settled before the tuples are written: the columns are sized by the capacity,
        // so a later change would leave the values at the wrong places.
        if (capacity) header.capacity = capacity;
        header.count = count;
        for (uint32_t slot = 0; slot < count; ++slot) {
            uint64_t big = 1000 + slot;
            uint32_t small = slot;
            memcpy(ColumnGroupPage::element(page(), widths, 0, slot), &big, 8);
            memcpy(ColumnGroupPage::element(page(), widths, 1, slot), &small, 4);
            *ColumnGroupPage::element(page(), widths, 2, slot) = byte(slot & 1);
            if (idMode) {
                // Steps of two leave gaps between the ids, so a stored id cannot be mistaken for a
                // base plus the slot.
                uint64_t tid = 500 + 2 * slot;
                // The stored ids form an array right behind the header, ahead of the columns: slot
                // 7 has its id 514 at byte 32 + 56 = 88.
                memcpy(bytes.data() + ColumnGroupPage::headerSize + slot * 8, &tid, 8);
            }
        }
    }
    /// The page start
    void* page() { return bytes.data(); }
    /// The u64 of a slot
    uint64_t big(uint32_t slot) {
        uint64_t value;
        // Copies the bytes out instead of casting the pointer, as a column need not start at an
        // address aligned for its type.
        memcpy(&value, ColumnGroupPage::element(page(), widths, 0, slot), 8);
        return value;
    }
    /// The u32 of a slot
    uint32_t small(uint32_t slot) {
        uint32_t value;
        memcpy(&value, ColumnGroupPage::element(page(), widths, 1, slot), 4);
        return value;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, FreshCapacityAndLayout)
// The capacity formulas of both id modes and the layout of an empty page
{
    struct Case {
        uint64_t pageSize, tupleBytes;
        uint32_t idMode, capacity;
    };
    // Implicit ids need one bitmap bit per slot: (65536 * 8 - 264) / (8 * 8 + 1) = 8061. Stored
    // ids need 8 bytes per slot instead: (65536 - 32) / (8 + 8) = 4094. Both round down.
    for (auto& c : {Case{65536, 8, 0, 8061}, Case{65536, 8, 1, 4094}, Case{16384, 13, 0, 1245}, Case{16384, 13, 1, 778}})
        EXPECT_EQ(ColumnGroupPage::freshCapacity(c.pageSize, c.tupleBytes, c.idMode), c.capacity) << c.pageSize << " " << c.tupleBytes << " " << c.idMode;

    // Starts from garbage, so the layout has to write the header and clear the marks itself rather
    // than rely on a zeroed page.
    vector<byte> bytes(pageSize, byte(0xAB));
    ColumnGroupPage::layOut(bytes.data(), pageSize, tupleSize, 20);
    auto& header = ColumnGroupPage::header(bytes.data());
    EXPECT_EQ(header.level, 0u);
    EXPECT_EQ(header.idMode, 0u);
    EXPECT_EQ(header.count, 0u);
    EXPECT_EQ(header.deletedCount, 0u);
    // The 20 string bytes expected per tuple count like fixed ones: 13 + 20 = 33 bytes and one
    // bit, which gives 524024 / 265 = 1977 slots. The space not taken by columns is left to the
    // heap.
    EXPECT_EQ(header.capacity, (pageSize * 8 - 264) / (33 * 8 + 1));
    // Heap positions count from the end of the 32-byte header, so an empty heap starts at 65504,
    // the end of the page.
    EXPECT_EQ(header.heapStart, pageSize - 32);
    // The header fields stand at their byte offsets
    uint32_t heapStart;
    // Reads the field by its raw offset to pin the page format: moving it within the header struct
    // would still pass the checks above, but not this one.
    memcpy(&heapStart, bytes.data() + 24, 4);
    EXPECT_EQ(heapStart, pageSize - 32);
    // Goes up to the capacity, as the count is 0 here and would leave nothing to check.
    for (uint32_t slot = 0; slot < header.capacity; ++slot) EXPECT_FALSE(ColumnGroupPage::isDeleted(bytes.data(), slot));
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, LiveRuns)
// Runs of live slots in both id modes, across whole bitmap bytes and clipped to the bounds
{
    using Runs = vector<ColumnGroupPage::Run>;
    // Slots 3 to 5 lie inside one bitmap byte, 8 to 23 fill two whole bytes and 39 is the last
    // slot. What stays live of 40 slots is 0 to 2, 6 to 7 and 24 to 38.
    vector<uint32_t> pattern = {3, 4, 5, 39};
    for (uint32_t slot = 8; slot < 24; ++slot) pattern.push_back(slot);
    struct Case {
        vector<uint32_t> deleted;
        uint32_t from;
        int64_t to;
        Runs runs;
    };
    // Runs are half-open, so {6, 8} means slots 6 and 7. A bound of -1 stands for the tuple count,
    // a bound beyond the count is clipped to it, and a start at the count yields no run.
    vector<Case> cases = {
        {{}, 0, -1, {{0, 40}}},
        {{}, 5, 12, {{5, 12}}},
        {{}, 40, -1, {}},
        {pattern, 0, -1, {{0, 3}, {6, 8}, {24, 39}}},
        {pattern, 4, 30, {{6, 8}, {24, 30}}},
        {pattern, 8, 24, {}},
        {pattern, 0, 1000, {{0, 3}, {6, 8}, {24, 39}}},
        {{0, 39}, 0, -1, {{1, 39}}},
    };
    // With every slot deleted there must be no run at all, not even an empty one.
    vector<uint32_t> all;
    for (uint32_t slot = 0; slot < 40; ++slot) all.push_back(slot);
    cases.push_back({all, 0, -1, {}});
    for (uint32_t idMode : {0u, 1u})
        for (size_t index = 0; index < cases.size(); ++index) {
            auto& c = cases[index];
            PageImage image(idMode, 40);
            for (auto slot : c.deleted) ColumnGroupPage::markDeleted(image.page(), slot);
            EXPECT_EQ(ColumnGroupPage::header(image.page()).deletedCount, c.deleted.size());
            EXPECT_EQ(ColumnGroupPage::liveRuns(image.page(), c.from, c.to), c.runs) << "case " << index << " idMode " << idMode;
        }
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, MarkDeletedKeepsTupleIds)
// Deletion marks do not change the tuple ids, and marking twice counts once
{
    for (uint32_t idMode : {0u, 1u}) {
        PageImage image(idMode, 10);
        ColumnGroupPage::markDeleted(image.page(), 7);
        ColumnGroupPage::markDeleted(image.page(), 7);
        EXPECT_EQ(ColumnGroupPage::header(image.page()).deletedCount, 1u);
        EXPECT_TRUE(ColumnGroupPage::isDeleted(image.page(), 7));
        EXPECT_FALSE(ColumnGroupPage::isDeleted(image.page(), 6));
        // The stored id is 500 + 2 * 7 = 514 and ignores the base passed in; the implicit one is
        // 100 + 7 = 107.
        EXPECT_EQ(ColumnGroupPage::tupleId(image.page(), 7, 100), idMode ? 514u : 107u);
    }
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, DropLeadingTuples)
// Columns, deletion marks, tuple ids and counts move down by the dropped slots
{
    struct Case {
        uint32_t idMode, n;
    };
    // Dropping 5 slots shifts the marks by less than a bitmap byte, dropping 11 by more than one:
    // the mark of slot 12 moves to 7 or to 1. Dropping none must change nothing.
    for (auto& c : {Case{0, 0}, Case{0, 5}, Case{0, 11}, Case{1, 5}, Case{1, 11}}) {
        PageImage image(c.idMode, 30);
        for (uint32_t slot : {2u, 12u, 13u, 29u}) ColumnGroupPage::markDeleted(image.page(), slot);
        ColumnGroupPage::dropLeadingTuples(image.page(), widths, c.n);
        auto& header = ColumnGroupPage::header(image.page());
        ASSERT_EQ(header.count, 30 - c.n) << c.idMode << " " << c.n;
        // Of the marked slots only slot 2 lies in the dropped front, so its mark leaves the count
        // when more than two slots go.
        EXPECT_EQ(header.deletedCount, c.n > 2 ? 3u : 4u) << c.idMode << " " << c.n;
        for (uint32_t slot = 0; slot < header.count; ++slot) {
            // The slot this tuple had before the drop; the expected values all derive from it.
            uint32_t old = slot + c.n;
            EXPECT_EQ(image.big(slot), 1000 + old) << c.idMode << " " << c.n << " " << slot;
            EXPECT_EQ(image.small(slot), old);
            EXPECT_EQ(*ColumnGroupPage::element(image.page(), widths, 2, slot), byte(old & 1));
            EXPECT_EQ(ColumnGroupPage::isDeleted(image.page(), slot), old == 2 || old == 12 || old == 13 || old == 29) << c.idMode << " " << c.n << " " << slot;
            if (c.idMode) {
                EXPECT_EQ(ColumnGroupPage::tupleId(image.page(), slot, 0), 500 + 2 * old);
            }
        }
        // No stale marks behind the remaining slots
        if (!c.idMode) {
            // After dropping 5 of 30 the mark of slot 29 stands at 24. The bits 25 to 29 must have
            // been cleared, not just left behind the new count.
            for (uint32_t slot = header.count; slot < 30; ++slot) EXPECT_FALSE(ColumnGroupPage::isDeleted(image.page(), slot)) << c.n << " " << slot;
        }
    }
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, DropAllTuplesEmptiesThePage)
// Dropping count or more slots leaves an empty page without marks
{
    for (uint32_t idMode : {0u, 1u}) {
        PageImage image(idMode, 12);
        ColumnGroupPage::markDeleted(image.page(), 3);
        // 20 is more than the 12 tuples present, so the number of dropped slots has to be clamped
        // before it is subtracted from the count.
        ColumnGroupPage::dropLeadingTuples(image.page(), widths, 20);
        auto& header = ColumnGroupPage::header(image.page());
        EXPECT_EQ(header.count, 0u);
        EXPECT_EQ(header.deletedCount, 0u);
        EXPECT_FALSE(ColumnGroupPage::isDeleted(image.page(), 3));
        EXPECT_TRUE(ColumnGroupPage::liveRuns(image.page(), 0, -1).empty());
    }
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, ReorganiseKeepsSurvivors)
// Compaction in the same or the explicit id mode keeps every surviving tuple's values and id
{
    struct Case {
        uint32_t idMode, newIdMode, newCapacity, capacity;
    };
    // Free space is spread over slots that carry an 8-byte id: 65504 / 21 = 3119.
    uint32_t spread = (pageSize - 32) / (tupleSize + 8);
    // A new capacity of 0 leaves the choice to the function, any other value is taken as given.
    // The fourth case asks for mode 0 on a page with stored ids: the page keeps them, as a base
    // could no longer reproduce their gaps.
    for (auto& c : {Case{0, 0, 0, ColumnGroupPage::freshCapacity(pageSize, tupleSize, 0)}, Case{0, 1, 0, spread}, Case{0, 1, 100, 100}, Case{1, 0, 0, ColumnGroupPage::freshCapacity(pageSize, tupleSize, 1)}, Case{0, 0, 64, 64}}) {
        PageImage image(c.idMode, 50);
        vector<uint32_t> deleted = {0, 1, 9, 17, 18, 19, 49};
        for (auto slot : deleted) ColumnGroupPage::markDeleted(image.page(), slot);
        // The last argument is the base of the implicit ids. It matters where a page changes to
        // stored ids, since the ids have to be written out before slots move.
        ColumnGroupPage::reorganise(image.page(), pageSize, widths, {}, c.newCapacity, c.newIdMode, 700);
        auto& header = ColumnGroupPage::header(image.page());
        EXPECT_EQ(header.idMode, max(c.idMode, c.newIdMode));
        EXPECT_EQ(header.capacity, c.capacity) << c.idMode << " " << c.newIdMode << " " << c.newCapacity;
        // 50 tuples less the 7 deleted ones.
        ASSERT_EQ(header.count, 43u);
        EXPECT_EQ(header.deletedCount, 0u);
        // Follows the compacted page while old walks the former slots. Slots 0 and 1 were deleted,
        // so former slot 2 is expected at slot 0.
        uint32_t slot = 0;
        for (uint32_t old = 0; old < 50; ++old) {
            if (find(deleted.begin(), deleted.end(), old) != deleted.end()) continue;
            EXPECT_FALSE(ColumnGroupPage::isDeleted(image.page(), slot));
            EXPECT_EQ(image.big(slot), 1000 + old) << c.idMode << " " << c.newIdMode << " " << old;
            EXPECT_EQ(image.small(slot), old);
            EXPECT_EQ(*ColumnGroupPage::element(image.page(), widths, 2, slot), byte(old & 1));
            if (header.idMode) {
                // Former slot 2 keeps 500 + 4 = 504 if ids were stored before, and gets 700 + 2 =
                // 702 if they were implicit. A page that stays implicit is not checked, because
                // closing the gaps renumbers its tuples.
                EXPECT_EQ(ColumnGroupPage::tupleId(image.page(), slot, 0), c.idMode ? 500 + 2 * old : 700 + old);
            }
            ++slot;
        }
    }
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, ReorganiseCompactsTheHeap)
// The long strings of live tuples move to the page end in heap order; those of deleted tuples are dropped
{
    // A 16-byte string, a u64 and a null byte, 25 bytes in all. Only column 0 refers to the heap.
    constexpr uint32_t stringWidths[] = {16, 8, 1};
    constexpr uint32_t stringColumns[] = {0};
    vector<byte> bytes(pageSize);
    void* page = bytes.data();
    // Planning 300 string bytes per tuple keeps the capacity at 524024 / 2601 = 201 slots, so the
    // strings written by hand below cannot run into the columns.
    ColumnGroupPage::layOut(page, pageSize, 25, 300);
    auto& header = ColumnGroupPage::header(page);
    vector<string> values;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        // Slots 2 and 5 get strings of 6 bytes that fit into the 16-byte field; the others get 20
        // + slot bytes and go to the heap.
        string value = (slot % 3 == 2) ? "short" + to_string(slot) : string(20 + slot, char('a' + slot));
        values.push_back(value);
        auto target = ColumnGroupPage::element(page, stringWidths, 0, slot);
        uint32_t length = value.size();
        memcpy(target, &length, 4);
        if (length <= 12) {
            memcpy(target + 4, value.data(), length);
        } else {
            // The heap grows down from the page end, so its start is lowered before the bytes are
            // copied. The first string, of 20 bytes, lands at 65504 - 20 = 65484.
            header.heapStart -= length;
            memcpy(bytes.data() + 32 + header.heapStart, value.data(), length);
            // A long string keeps its first four bytes beside its length, followed by the heap
            // offset at byte 8.
            memcpy(target + 4, value.data(), 4);
            uint64_t offset = header.heapStart;
            memcpy(target + 8, &offset, 8);
        }
        header.count = slot + 1;
    }
    // Covers both kinds: slots 0 and 3 own heap bytes that must be released, while slot 5 holds
    // its string inline.
    for (uint32_t slot : {0u, 3u, 5u}) ColumnGroupPage::markDeleted(page, slot);
    ColumnGroupPage::reorganise(page, pageSize, stringWidths, stringColumns, 0, 0, 0);
    vector<uint32_t> survivors = {1, 2, 4, 6, 7};
    ASSERT_EQ(header.count, survivors.size());
    uint64_t heapBytes = 0;
    for (uint32_t slot = 0; slot < survivors.size(); ++slot) {
        auto& value = values[survivors[slot]];
        auto target = ColumnGroupPage::element(page, stringWidths, 0, slot);
        uint32_t length;
        memcpy(&length, target, 4);
        ASSERT_EQ(length, value.size());
        string stored;
        if (length <= 12) {
            stored.assign(reinterpret_cast<const char*>(target + 4), length);
        } else {
            uint64_t offset;
            memcpy(&offset, target + 8, 8);
            // No surviving string may lie below the heap start, where later inserts would
            // overwrite it.
            EXPECT_GE(offset, header.heapStart);
            stored.assign(reinterpret_cast<const char*>(bytes.data() + 32 + offset), length);
            heapBytes += length;
        }
        EXPECT_EQ(stored, value) << "slot " << slot;
    }
    // The surviving long strings have 21 + 24 + 26 + 27 = 98 bytes, so the heap must start at
    // exactly 65406. Inline strings take nothing, and no hole may remain from the deleted ones.
    EXPECT_EQ(header.heapStart, pageSize - 32 - heapBytes);
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, ReorganiseRejectsCapacitiesThatDoNotFit)
// Too few slots for the live tuples or a fixed area reaching into the heap throw and leave the page as it was
{
    // 40 slots cannot hold the 49 live tuples, and 6000 slots of 13 bytes need 78000 bytes of a
    // 65504-byte data area.
    for (uint32_t capacity : {40u, 6000u}) {
        PageImage image(0, 50);
        ColumnGroupPage::markDeleted(image.page(), 3);
        auto before = image.bytes;
        EXPECT_THROW(ColumnGroupPage::reorganise(image.page(), pageSize, widths, {}, capacity, 0, 0), RuntimeException) << capacity;
        // The capacity has to be checked before the first byte moves; a throw halfway would leave
        // a damaged page.
        EXPECT_EQ(image.bytes, before) << capacity;
    }
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, ReorganiseLaysOutAPageWithoutCapacity)
// Only the layout happens: the requested capacity or the fresh one of the id mode
{
    vector<byte> bytes(pageSize, byte(0x55));
    // A zeroed header has capacity 0, which marks a page that was never laid out. The garbage
    // behind it must not be read as tuples or marks.
    ColumnGroupPage::header(bytes.data()) = {};
    ColumnGroupPage::reorganise(bytes.data(), pageSize, widths, {}, 0, 1, 0);
    auto& header = ColumnGroupPage::header(bytes.data());
    EXPECT_EQ(header.idMode, 1u);
    EXPECT_EQ(header.capacity, ColumnGroupPage::freshCapacity(pageSize, tupleSize, 1));
    EXPECT_EQ(header.heapStart, pageSize - 32);
    EXPECT_EQ(header.count, 0u);
    EXPECT_FALSE(ColumnGroupPage::isDeleted(bytes.data(), 0));
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, MakeRoom)
// Free slots suffice; a full page with deleted tuples is re-laid out; a full page without, or a large one, has no room
{
    // 4990 slots. Their columns take 64870 of the 65504 data bytes, and the bitmap most of the
    // rest.
    uint32_t full = ColumnGroupPage::freshCapacity(pageSize, tupleSize, 0);
    {
        PageImage image(0, 10);
        auto before = image.bytes;
        // Slots are free and 5 string bytes still fit into the few bytes left between the fixed
        // area and the heap, so nothing may be rewritten.
        EXPECT_TRUE(ColumnGroupPage::makeRoom(image.page(), pageSize, widths, {}, 5));
        EXPECT_EQ(image.bytes, before);
    }
    {
        PageImage image(0, full);
        auto before = image.bytes;
        // No string space is wanted; the missing slot alone makes it fail, as there is no deleted
        // tuple to reclaim.
        EXPECT_FALSE(ColumnGroupPage::makeRoom(image.page(), pageSize, widths, {}, 0));
        EXPECT_EQ(image.bytes, before);
    }
    struct Case {
        uint32_t count, capacity, deleted;
        uint64_t stringBytes;
        uint32_t idMode;
    };
    // A fresh layout leaves no heap for strings; a small layout is spread
    // over the page; with explicit ids deleted tuples are dropped as well
    for (auto& c : {Case{10, 0, 0, 100, 0}, Case{1000, 1000, 0, 0, 0}, Case{1000, 1000, 10, 3000, 1}}) {
        PageImage image(c.idMode, c.count, c.capacity);
        // Marks every fourth slot from 0 on: ten deleted tuples are slots 0, 4, up to 36.
        for (uint32_t slot = 0; slot < 4 * c.deleted; slot += 4) ColumnGroupPage::markDeleted(image.page(), slot);
        ASSERT_TRUE(ColumnGroupPage::makeRoom(image.page(), pageSize, widths, {}, c.stringBytes)) << c.count << " " << c.stringBytes;
        auto& header = ColumnGroupPage::header(image.page());
        EXPECT_EQ(header.count, c.count - c.deleted);
        EXPECT_EQ(header.deletedCount, 0u);
        EXPECT_LT(header.count, header.capacity);
        // The rule a page must keep: columns, id area and the requested string bytes together end
        // at or before the heap start. Otherwise the promised insert would overwrite strings.
        EXPECT_LE(header.capacity * tupleSize + ColumnGroupPage::idAreaSize(header.capacity, c.idMode) + c.stringBytes, header.heapStart) << c.count << " " << c.stringBytes;
        // With deletions slot 0 is gone and former slot 1 moves to the front, with value 1001 and
        // stored id 500 + 2 = 502.
        EXPECT_EQ(image.big(0), c.deleted ? 1001u : 1000u);
        // The last tuple was not marked in any case, so it must still be last, with its former
        // slot number as value.
        EXPECT_EQ(image.small(header.count - 1), c.count - 1);
        if (c.idMode) {
            EXPECT_EQ(ColumnGroupPage::tupleId(image.page(), 0, 0), 502u);
        }
    }
    {
        // Dropping a deleted tuple of a page with implicit ids would
        // renumber the slots behind it: the page is left alone
        PageImage image(0, 1000, 1000);
        ColumnGroupPage::markDeleted(image.page(), 4);
        auto before = image.bytes;
        EXPECT_FALSE(ColumnGroupPage::makeRoom(image.page(), pageSize, widths, {}, 3000));
        EXPECT_EQ(image.bytes, before);
    }
    {
        // A page of a larger size class is never re-laid out
        constexpr uint64_t largeSize = 2 * pageSize;
        vector<byte> bytes(largeSize);
        ColumnGroupPage::layOut(bytes.data(), largeSize, tupleSize, 0);
        auto& header = ColumnGroupPage::header(bytes.data());
        // Only the count is raised; the tuple bytes stay zero, as the test looks at no values.
        header.count = header.capacity;
        for (uint32_t slot = 0; slot < 40; ++slot) ColumnGroupPage::markDeleted(bytes.data(), slot);
        auto before = bytes;
        EXPECT_FALSE(ColumnGroupPage::makeRoom(bytes.data(), largeSize, widths, {}, 0));
        EXPECT_EQ(bytes, before);
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A layout of (bigint, text NULL, integer NULL): the text at 8, the
/// integer at 24, one null byte at 28
RelationLayout insertLayout() {
    RelationLayout layout;
    // Block offsets stand in the upper 16 bits of their word. The last number of the nullable
    // columns is their null bit: 0 for the text, 1 for the integer.
    layout.columns = {{TypeWord(), RelationLayout::Fixed8, 0, 0}, {TypeWord(), RelationLayout::NullableString, 8u << 16, 0}, {TypeWord(), RelationLayout::NullableFixed4, 24u << 16, 1}};
    // One entry per column, in a different order than the columns: text, bigint, integer. The
    // nullable entries have six words, with the tuple offset and the null bit at the end; the
    // bigint has no null bit and only five. The tests below patch words 14 and 15, the two offsets
    // of the integer.
    layout.copyProgram = {RelationLayout::NullableString, 1, 1, 8u << 16, 8, 0, RelationLayout::Fixed8, 1, 0, 0, 0, RelationLayout::NullableFixed4, 1, 2, 24u << 16, 24, 1};
    layout.nullBytes = 1;
    layout.nullOffset = 28;
    layout.tupleSize = 29;
    return layout;
}
//---------------------------------------------------------------------------
/// A tuple of insertLayout; text and integer NULL when absent
struct InsertTuple {
    /// The bytes
    byte bytes[29] = {};
    /// The text the tuple points to
    string text;
    /// Constructor
    InsertTuple(int64_t big, const string* text, const int32_t* small) {
        memcpy(bytes, &big, 8);
        if (text) {
            this->text = *text;
            // The string is borrowed: a long one is stored as a pointer into the member text,
            // which is why the argument is copied there first. The tuple must outlive its
            // insertion and must not be copied, as the copy's bytes would still point to the first
            // object's text.
            RuntimeString value = RuntimeString::create(this->text.data(), static_cast<uint32_t>(this->text.size()), RuntimeString::Borrowed);
            memcpy(bytes + 8, &value, 16);
        } else {
            // Null bit 0 is the text and bit 1, value 2, the integer. The bytes of an absent value
            // stay zero.
            bytes[28] |= byte(1);
        }
        if (small) memcpy(bytes + 24, small, 4);
        else bytes[28] |= byte(2);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, GeometryFollowsTupleOffsetsWithFillers) {
    RelationLayout layout = insertLayout();
    auto geometry = ColumnGroupPage::Geometry::of(layout);
    // Widths follow the tuple offsets, not the order of the copy program, and the null byte comes
    // last as a column of its own. String columns are indexes into this list.
    EXPECT_EQ(geometry.widths, (vector<uint32_t>{8, 16, 4, 1}));
    EXPECT_EQ(geometry.stringColumns, vector<uint32_t>{1});
    EXPECT_EQ(geometry.tupleSize, 29u);
    // A gap before the integer becomes a filler column
    layout.columns[2].blockOffset = 26u << 16;
    // Moves the integer from 24 to 26 in both offsets. The null byte follows at 30, so the tuple
    // grows to 31 bytes.
    layout.copyProgram[14] = 26u << 16;
    layout.copyProgram[15] = 26;
    layout.nullOffset = 30;
    layout.tupleSize = 31;
    geometry = ColumnGroupPage::Geometry::of(layout);
    // The text ends at 24 and the integer starts at 26, so a column of 2 bytes fills the gap and
    // the widths add up to 31 again.
    EXPECT_EQ(geometry.widths, (vector<uint32_t>{8, 16, 2, 4, 1}));
    // Overlapping columns are refused
    layout.copyProgram[15] = 20;
    // Offset 20 lies inside the text, which covers bytes 8 to 23. Only the tuple offset was
    // changed here, so that is the one the check rests on.
    EXPECT_THROW(ColumnGroupPage::Geometry::of(layout), RuntimeException);
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, InsertIntoPage) {
    RelationLayout layout = insertLayout();
    auto geometry = ColumnGroupPage::Geometry::of(layout);
    vector<byte> bytes(pageSize);
    void* page = bytes.data();
    string longText(100, 'q'), shortText = "short";
    int32_t seven = 7;
    // The first tuple lays the page out for tuples of its size
    InsertTuple first(11, &longText, &seven);
    // The zeroed page has capacity 0, which makes the insert lay it out before storing. The last
    // argument is the base of the implicit ids.
    auto inserted = ColumnGroupPage::insertIntoPage(geometry, page, pageSize, first.bytes, 1000);
    EXPECT_EQ(inserted.tid, 1000u);
    EXPECT_EQ(inserted.count, 1u);
    auto& header = ColumnGroupPage::header(page);
    // The string bytes of the first tuple serve as the estimate for all later ones: 524024 / (129
    // * 8 + 1) = 507 slots. Without a string there would be more slots and less heap.
    EXPECT_EQ(header.capacity, (pageSize * 8 - 264) / ((29 + 100) * 8 + 1));
    EXPECT_EQ(header.heapStart, pageSize - ColumnGroupPage::headerSize - 100);
    InsertTuple second(12, &shortText, nullptr), third(13, nullptr, &seven);
    // The base is the same on each call and the slot is added to it: slot 1 gives 1001.
    EXPECT_EQ(ColumnGroupPage::insertIntoPage(geometry, page, pageSize, second.bytes, 1000).tid, 1001u);
    EXPECT_EQ(ColumnGroupPage::insertIntoPage(geometry, page, pageSize, third.bytes, 1000).tid, 1002u);
    auto element = [&](uint32_t column, uint32_t slot) { return ColumnGroupPage::element(page, geometry.widths, column, slot); };
    int64_t big;
    memcpy(&big, element(0, 2), 8);
    EXPECT_EQ(big, 13);
    // A long string: length and prefix, then its heap offset from the data area
    uint32_t length;
    uint64_t offset;
    memcpy(&length, element(1, 0), 4);
    memcpy(&offset, element(1, 0) + 8, 8);
    EXPECT_EQ(length, 100u);
    // The stored offset is relative to the data area, so the header size is added to reach the
    // bytes.
    EXPECT_EQ(string(reinterpret_cast<const char*>(bytes.data()) + ColumnGroupPage::headerSize + offset, length), longText);
    EXPECT_EQ(string(reinterpret_cast<const char*>(element(1, 1)) + 4, 5), shortText);
    // NULL values are stored as zeros, their bits in the null column
    EXPECT_EQ(vector<byte>(element(1, 2), element(1, 2) + 16), vector<byte>(16));
    EXPECT_EQ(vector<byte>(element(2, 1), element(2, 1) + 4), vector<byte>(4));
    // The second tuple lacks its integer, the third its text, which gives the bits 2 and 1.
    EXPECT_EQ(*element(3, 1), byte(2));
    EXPECT_EQ(*element(3, 2), byte(1));
    // A page without room for the tuple's string takes nothing
    string huge(pageSize, 'h');
    // A string as long as the whole page exceeds the 65504 data bytes, so no new layout could take
    // it.
    InsertTuple tooLarge(14, &huge, &seven);
    auto before = bytes;
    inserted = ColumnGroupPage::insertIntoPage(geometry, page, pageSize, tooLarge.bytes, 1000);
    // A count of 0 is the sign of a refused insert, since a successful one reports at least 1.
    EXPECT_EQ(inserted.count, 0u);
    EXPECT_EQ(bytes, before);
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, InsertIntoPageWithExplicitIdsContinuesAfterTheLastId) {
    RelationLayout layout = insertLayout();
    auto geometry = ColumnGroupPage::Geometry::of(layout);
    vector<byte> bytes(pageSize);
    int32_t seven = 7;
    InsertTuple tuple(1, nullptr, &seven);
    // On a zeroed page this only lays it out, here with stored ids.
    ColumnGroupPage::reorganise(bytes.data(), pageSize, geometry.widths, geometry.stringColumns, 0, 1, 0);
    // An empty page has no last id to continue from, so the first tuple takes the base.
    EXPECT_EQ(ColumnGroupPage::insertIntoPage(geometry, bytes.data(), pageSize, tuple.bytes, 40).tid, 40u);
    EXPECT_EQ(ColumnGroupPage::insertIntoPage(geometry, bytes.data(), pageSize, tuple.bytes, 40).tid, 41u);
    // Base 0 is passed on purpose: id 41 is found at slot 1 by its stored value, where base
    // arithmetic would look at slot 41. An id that is not there gives -1.
    EXPECT_EQ(ColumnGroupPage::slotOfTid(bytes.data(), 41, 0), 1);
    EXPECT_EQ(ColumnGroupPage::slotOfTid(bytes.data(), 42, 0), -1);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An inner page whose child i holds the word 2 i + 1 + base and key i the value 100 (i + 1) + keyBase
vector<byte> innerPage(uint32_t keys, uint64_t base, uint64_t keyBase) {
    vector<byte> page(pageSize);
    auto& header = ColumnGroupPage::header(page.data());
    header.level = 1;
    // On an inner page this field is the number of keys, not an id mode.
    header.idMode = keys;
    for (uint32_t i = 0; i <= keys; ++i) {
        // Unique values show where an entry came from. With base 10 child 0 is 21 and child 1 is
        // 23; with keyBase 1000 key 0 is 1100.
        uint64_t word = 2 * (i + base) + 1, key = 100 * (i + 1) + keyBase;
        memcpy(page.data() + ColumnGroupPage::innerChildOffset + 16 * i, &word, 8);
        // There is one child more than there are keys, so the last child has none.
        if (i < keys) memcpy(page.data() + ColumnGroupPage::innerKeyOffset + 16 * i, &key, 8);
    }
    return page;
}
/// Child i of an inner page
uint64_t childWord(const vector<byte>& page, uint32_t i) {
    uint64_t word;
    memcpy(&word, page.data() + ColumnGroupPage::innerChildOffset + 16 * i, 8);
    return word;
}
/// Key i of an inner page
uint64_t keyOf(const vector<byte>& page, uint32_t i) {
    uint64_t key;
    memcpy(&key, page.data() + ColumnGroupPage::innerKeyOffset + 16 * i, 8);
    return key;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, RebalanceLeavesMovesLiveTuplesWithTheirIds) {
    // Built by hand to match the columns PageImage writes; there are no string columns, so no heap
    // is involved.
    ColumnGroupPage::Geometry geometry;
    geometry.widths = {widths[0], widths[1], widths[2]};
    geometry.tupleSize = tupleSize;
    // The parent's children 0 (left), 1 (right) and 2, keys 100 and 200
    auto parent = innerPage(2, 0, 0);
    struct Case {
        const char* name;
        uint32_t leftCount, rightCount, rightCapacity;
        ColumnGroupPage::RebalanceStatus status;
    };
    // Left holds 10 of 1000 slots and is underfull in both cases. With 30 tuples right fits into
    // it entirely; with 900 only a part moves.
    for (auto& c : {Case{"merge", 10, 30, 1000, ColumnGroupPage::RebalanceStatus::Merged}, Case{"half of right", 10, 900, 1000, ColumnGroupPage::RebalanceStatus::Moved}}) {
        SCOPED_TRACE(c.name);
        auto parentCopy = parent;
        PageImage left(0, c.leftCount, 1000), right(0, c.rightCount, c.rightCapacity);
        // Deleted tuples on both sides are left behind
        ColumnGroupPage::markDeleted(left.page(), 1);
        ColumnGroupPage::markDeleted(right.page(), 0);
        ColumnGroupPage::markDeleted(right.page(), 5);
        uint64_t separator = 0;
        // The argument 1 is right's position among the parent's children. The bases 0 and 100 turn
        // the implicit ids of left and right into full ones, and separator is filled in when
        // tuples move.
        auto status = ColumnGroupPage::rebalance(geometry, left.page(), pageSize, right.page(), pageSize, 1, parentCopy.data(), 0, 100, separator);
        ASSERT_EQ(status, c.status);
        auto& l = ColumnGroupPage::header(left.page());
        // Left's ids 0 to 9 and right's from 101 on do not follow one base, so the page has to
        // store them.
        EXPECT_EQ(l.idMode, 1u);
        EXPECT_EQ(l.deletedCount, 0u);
        // Left's survivors keep their ids, right's follow in order with theirs
        vector<uint64_t> expectedIds, expectedBigs;
        for (uint32_t slot = 0; slot < c.leftCount; ++slot)
            if (slot != 1) expectedIds.push_back(slot), expectedBigs.push_back(1000 + slot);
        // Left keeps its tuples except the deleted one; the rest of its new count came from right.
        uint32_t movedFromRight = l.count - (c.leftCount - 1);
        // Walks right's slots past the deleted 0 and 5 until as many live ones are listed as were
        // moved.
        for (uint32_t slot = 0, moved = 0; moved < movedFromRight; ++slot)
            if (slot != 0 && slot != 5) expectedIds.push_back(100 + slot), expectedBigs.push_back(1000 + slot), ++moved;
        for (uint32_t slot = 0; slot < l.count; ++slot) {
            ASSERT_EQ(ColumnGroupPage::tupleId(left.page(), slot, 0), expectedIds[slot]) << slot;
            EXPECT_EQ(left.big(slot), expectedBigs[slot]) << slot;
        }
        if (status == ColumnGroupPage::RebalanceStatus::Merged) {
            // 9 live tuples of left and 28 of right make 37.
            EXPECT_EQ(l.count, c.leftCount - 1 + c.rightCount - 2);
            // Right's entry left the parent; its reference waits behind the last child
            EXPECT_EQ(ColumnGroupPage::header(parentCopy.data()).idMode, 1u);
            // The parent's child words were 1, 3, 5 with keys 100 and 200. Removing right moves 5
            // and 200 forward, and the removed word 3 is parked just behind the last child, where
            // it can still be read.
            EXPECT_EQ(childWord(parentCopy, 1), childWord(parent, 2));
            EXPECT_EQ(keyOf(parentCopy, 0), keyOf(parent, 1));
            EXPECT_EQ(childWord(parentCopy, 2), childWord(parent, 1));
        } else {
            // Half of right's 1000 slots, so 500 live tuples move: its slots 1 to 501 without 5.
            EXPECT_EQ(movedFromRight, c.rightCapacity / 2);
            auto& r = ColumnGroupPage::header(right.page());
            // The first id that stays right: the last one moved is 100 + 501 = 601, so the
            // separator is 602.
            EXPECT_EQ(separator, expectedIds.back() + 1);
            // 900 less 2 deleted and 500 moved leaves 398. Both pages stay, so the parent keeps
            // its two keys.
            EXPECT_EQ(r.count, c.rightCount - 2 - movedFromRight);
            EXPECT_EQ(ColumnGroupPage::header(parentCopy.data()).idMode, 2u);
        }
    }
    // A left page that is not underfull stays as it is
    PageImage full(0, 600, 1000), right(0, 10, 1000);
    auto before = full.bytes;
    uint64_t separator = 0;
    // 600 of 1000 slots are in use. Right's 10 tuples would fit, but only an underfull left page
    // starts a rebalance.
    EXPECT_EQ(ColumnGroupPage::rebalance(geometry, full.page(), pageSize, right.page(), pageSize, 1, parent.data(), 0, 1000, separator), ColumnGroupPage::RebalanceStatus::Unchanged);
    EXPECT_EQ(full.bytes, before);
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, RebalanceKeepsImplicitIdsOfARightLeafTooDenseForExplicitOnes) {
    // Right is full with implicit ids and has deleted slots; left takes
    // what fits, and the rest of right would need 8 more bytes per tuple
    ColumnGroupPage::Geometry geometry;
    geometry.widths = {widths[0], widths[1], widths[2]};
    geometry.tupleSize = tupleSize;
    auto parent = innerPage(2, 0, 0);
    // 4990 tuples, more than the 3119 that fit with stored ids.
    uint32_t rightCount = ColumnGroupPage::freshCapacity(pageSize, tupleSize, 0);
    // 1500 of 3100 slots is just under half, so left counts as underfull and can take at most
    // about 1600 tuples.
    PageImage left(0, 1500, 3100), right(0, rightCount);
    // Far enough back to stay in right, while the deleted slot 1 lies in the part that moves.
    uint32_t lateDeleted = rightCount - 10;
    ColumnGroupPage::markDeleted(right.page(), 1);
    ColumnGroupPage::markDeleted(right.page(), lateDeleted);
    uint64_t separator = 0;
    // At least 3370 tuples stay in right. With stored ids they would need 3370 * 21 = 70770 bytes,
    // so right has to keep its implicit ids.
    ASSERT_EQ(ColumnGroupPage::rebalance(geometry, left.page(), pageSize, right.page(), pageSize, 1, parent.data(), 0, 100000, separator), ColumnGroupPage::RebalanceStatus::Moved);
    auto& l = ColumnGroupPage::header(left.page());
    auto& r = ColumnGroupPage::header(right.page());
    uint32_t moved = l.count - 1500;
    ASSERT_GT(moved, 0u);
    // Right's slot 0 is the first one not taken, its ids still count from the new base
    uint32_t consumed = moved + 1;
    // Right loses the moved tuples and the deleted slot 1 among them. The base must advance by
    // both, or every id left in right would be off by one.
    EXPECT_EQ(separator, 100000u + consumed);
    EXPECT_EQ(r.idMode, 0u);
    EXPECT_EQ(r.count, rightCount - consumed);
    // This deleted tuple cannot be dropped: closing its gap would renumber the slots behind it.
    // Its mark moves down with the slots instead.
    EXPECT_EQ(r.deletedCount, 1u);
    EXPECT_TRUE(ColumnGroupPage::isDeleted(right.page(), lateDeleted - consumed));
    // The first slot, the one just before the deleted slot and the last: an id that slipped at the
    // gap would show in the last one.
    for (uint32_t slot : {0u, lateDeleted - consumed - 1, r.count - 1}) {
        EXPECT_EQ(ColumnGroupPage::tupleId(right.page(), slot, separator), 100000u + consumed + slot) << slot;
        EXPECT_EQ(right.big(slot), 1000 + consumed + slot) << slot;
    }
    // Left's last id is the one directly before the separator.
    EXPECT_EQ(ColumnGroupPage::tupleId(left.page(), l.count - 1, 0), 100000u + consumed - 1);
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, RebalanceLeavesReStoresLongStrings) {
    RelationLayout layout = insertLayout();
    auto geometry = ColumnGroupPage::Geometry::of(layout);
    vector<byte> left(pageSize), right(pageSize);
    int32_t seven = 7;
    vector<string> texts;
    // Lengths 20 to 25, all too long to be stored inline.
    for (uint32_t i = 0; i < 6; ++i) texts.push_back(string(20 + i, char('a' + i)));
    InsertTuple first(0, &texts[0], &seven);
    // The pages start zeroed, so each is laid out by its first insert. Left gets id 0, right the
    // ids 50 to 54.
    ColumnGroupPage::insertIntoPage(geometry, left.data(), pageSize, first.bytes, 0);
    for (uint32_t i = 1; i < 6; ++i) {
        InsertTuple tuple(i, &texts[i], &seven);
        ColumnGroupPage::insertIntoPage(geometry, right.data(), pageSize, tuple.bytes, 50);
    }
    auto parent = innerPage(1, 0, 0);
    uint64_t separator = 0;
    ASSERT_EQ(ColumnGroupPage::rebalance(geometry, left.data(), pageSize, right.data(), pageSize, 1, parent.data(), 0, 50, separator), ColumnGroupPage::RebalanceStatus::Merged);
    ASSERT_EQ(ColumnGroupPage::header(left.data()).count, 6u);
    for (uint32_t slot = 0; slot < 6; ++slot) {
        auto stored = ColumnGroupPage::element(left.data(), geometry.widths, 1, slot);
        uint32_t length;
        uint64_t offset;
        memcpy(&length, stored, 4);
        memcpy(&offset, stored + 8, 8);
        // An offset is valid only within its own page. A string field copied from right unchanged
        // would point to unrelated bytes of left's heap, so the string has to be stored anew.
        EXPECT_EQ(string(reinterpret_cast<const char*>(left.data()) + ColumnGroupPage::headerSize + offset, length), texts[slot]);
        // Slot 1 holds right's first tuple with id 50, hence 49 + slot from there on.
        EXPECT_EQ(ColumnGroupPage::tupleId(left.data(), slot, 0), slot ? 49 + slot : 0u);
    }
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, MergedLeafKeepsRoomForLaterMergesAndEmptyRightPagesGo) {
    ColumnGroupPage::Geometry geometry;
    geometry.widths = {widths[0], widths[1], widths[2]};
    geometry.tupleSize = tupleSize;
    // Children 0, 1 and 2 with keys 100 and 200; then an empty page behind them
    auto parent = innerPage(3, 0, 0);
    // No page has deleted tuples, so 10 and 30 tuples add up directly.
    PageImage left(0, 10, 1000), middle(0, 30, 1000), right(0, 30, 1000), empty(0, 0, 1000);
    uint64_t separator = 0;
    // Middle is child 1. Once it is merged its entry is gone and right takes that position, which
    // is why each call below passes 1 again.
    ASSERT_EQ(ColumnGroupPage::rebalance(geometry, left.page(), pageSize, middle.page(), pageSize, 1, parent.data(), 0, 100, separator), ColumnGroupPage::RebalanceStatus::Merged);
    auto& l = ColumnGroupPage::header(left.page());
    // 40 tuples need at least 80 slots here. A tighter page could not take the next neighbour
    // without being laid out once more.
    EXPECT_GE(l.capacity, 2u * l.count) << "the merged page is underfull again";
    ASSERT_EQ(ColumnGroupPage::rebalance(geometry, left.page(), pageSize, right.page(), pageSize, 1, parent.data(), 0, 200, separator), ColumnGroupPage::RebalanceStatus::Merged);
    ASSERT_EQ(l.count, 70u);
    for (uint32_t slot = 0; slot < 70; ++slot) {
        // Three id ranges: slots 0 to 9 keep 0 to 9, slots 10 to 39 have 100 to 129 and slots 40
        // to 69 have 200 to 229.
        uint64_t expected = slot < 10 ? slot : (slot < 40 ? 90 + slot : 160 + slot);
        EXPECT_EQ(ColumnGroupPage::tupleId(left.page(), slot, 0), expected) << "slot " << slot;
        // Each image numbers its values from 1000 on, so they start over at slots 10 and 40.
        EXPECT_EQ(left.big(slot), 1000 + (slot < 10 ? slot : (slot - 10) % 30));
    }
    // A right page without live tuples leaves the parent although nothing moves
    ASSERT_EQ(ColumnGroupPage::header(parent.data()).idMode, 1u);
    ASSERT_EQ(ColumnGroupPage::rebalance(geometry, left.page(), pageSize, empty.page(), pageSize, 1, parent.data(), 0, 300, separator), ColumnGroupPage::RebalanceStatus::Merged);
    // No key is left, which means one child: the merged page.
    EXPECT_EQ(ColumnGroupPage::header(parent.data()).idMode, 0u);
    EXPECT_EQ(l.count, 70u);
}
//---------------------------------------------------------------------------
TEST(ColumnGroupPageTest, RebalanceInnerPages) {
    // Left empty, as inner pages hold only keys and child words and need no column widths.
    ColumnGroupPage::Geometry geometry;
    {
        // Few entries: right merges into left behind the parent's separator
        auto parent = innerPage(2, 50, 0);
        // Left has keys 100 to 300 over the children 1 to 7; right has keys 1100 and 1200 over 21,
        // 23 and 25.
        auto left = innerPage(3, 0, 0), right = innerPage(2, 10, 1000);
        uint64_t separator = 0;
        ASSERT_EQ(ColumnGroupPage::rebalance(geometry, left.data(), pageSize, right.data(), pageSize, 1, parent.data(), 0, 0, separator), ColumnGroupPage::RebalanceStatus::Merged);
        // 3 keys, the parent's separator and 2 more. The separator is needed because left's last
        // child had no key of its own.
        EXPECT_EQ(ColumnGroupPage::header(left.data()).idMode, 6u);
        vector<uint64_t> keys, children;
        for (uint32_t i = 0; i < 6; ++i) keys.push_back(keyOf(left, i));
        for (uint32_t i = 0; i <= 6; ++i) children.push_back(childWord(left, i));
        // The fourth key, 100, is the parent's key 0. It is out of order only because the
        // fixture's keys are made up; its position is what matters.
        EXPECT_EQ(keys, (vector<uint64_t>{100, 200, 300, 100, 1100, 1200}));
        EXPECT_EQ(children, (vector<uint64_t>{1, 3, 5, 7, 21, 23, 25}));
        EXPECT_EQ(ColumnGroupPage::header(parent.data()).idMode, 1u);
    }
    {
        // Too many entries for one page: children move from right's front until both hold about half
        auto parent = innerPage(1, 50, 0);
        // Together 4501 keys of 16 bytes per entry, 72016 bytes, which one page cannot hold.
        auto left = innerPage(1000, 0, 0), right = innerPage(3500, 5000, 1000000);
        uint64_t separator = 0;
        ASSERT_EQ(ColumnGroupPage::rebalance(geometry, left.data(), pageSize, right.data(), pageSize, 1, parent.data(), 0, 0, separator), ColumnGroupPage::RebalanceStatus::Moved);
        // 4502 children halve to 2251. Left has 1001 already, so 1250 move and both pages end with
        // 2250 keys.
        uint32_t children = 1000 + 3500 + 2, moved = children / 2 - 1000 - 1;
        EXPECT_EQ(ColumnGroupPage::header(left.data()).idMode, 1000 + moved);
        EXPECT_EQ(ColumnGroupPage::header(right.data()).idMode, 3500 - moved);
        // The parent's old separator comes down behind left's former last child, and right's first
        // child follows it.
        EXPECT_EQ(keyOf(left, 1000), 100u);
        EXPECT_EQ(childWord(left, 1001), 2 * 5000 + 1u);
        // The key between the last child moved and the first one kept goes up as the new
        // separator: 1000000 + 100 * 1250 = 1125000. It stays in neither page.
        EXPECT_EQ(separator, 1000000 + 100u * moved);
        // Right's remaining entries are shifted to its front: child 1250 with word 12501 comes
        // first, then key 1125100.
        EXPECT_EQ(childWord(right, 0), 2 * (5000 + moved) + 1);
        EXPECT_EQ(keyOf(right, 0), 1000000 + 100u * (moved + 1));
    }
    {
        // A left page with more than 2046 keys is not underfull
        auto parent = innerPage(1, 50, 0);
        // One key above the limit. The few entries of right would fit, so only left's fill level
        // can explain that nothing happens.
        auto left = innerPage(2047, 0, 0), right = innerPage(10, 5000, 1000000);
        uint64_t separator = 0;
        EXPECT_EQ(ColumnGroupPage::rebalance(geometry, left.data(), pageSize, right.data(), pageSize, 1, parent.data(), 0, 0, separator), ColumnGroupPage::RebalanceStatus::Unchanged);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
