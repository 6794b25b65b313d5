/*
 * Checks the size arithmetic and the searches of PagedPage on plain memory, with no buffer
 * manager, log or database behind them. Each test formats an aligned image as a leaf or inner
 * node, writes counts and other header fields directly to reach the state it wants, and then asks
 * PagedPage about it. Leaves may claim tuples that were never written, as the size checks work
 * from the counts. The expected values are worked out by hand from an 80-byte leaf header and 24
 * bytes per tuple.
 */
#include "rts/storage/PagedPage.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pagedpagetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The size of a class-0 page
constexpr uint64_t smallPage = PagedPage::pageSizeOfClass(0);
//---------------------------------------------------------------------------
/// An aligned page image
struct PageImage {
    /// The words
    vector<uint64_t> words;
    /// Constructor
    explicit PageImage(uint64_t size = smallPage) : words(size / 8) {}
    /// The first byte
    std::byte* data() { return reinterpret_cast<std::byte*>(words.data()); }
};
//---------------------------------------------------------------------------
/// Two eight-byte attributes: tupleSize 16
PagedTupleLayout twoLongs()
// Kind 3 twice
{
    // Each tuple also has an 8-byte slot word, so it takes 24 bytes, the factor in the size checks
    // below.
    return PagedTupleLayout({{1, 3}, {1, 3}});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(PagedPageTest, FreshLeafFitsOnlyAfterRestride)
{
    PageImage page;
    PagedPage::formatLeaf(page.data(), smallPage, 100, PagedPage::infiniteTid, true);
    auto& h = PagedPage::leafHeader(page.data());
    EXPECT_EQ(h.capacity, 0u);
    // heapStart counts from the end of the 80-byte header, so an empty heap starts at 65536 - 80 =
    // 65456.
    EXPECT_EQ(h.heapStart, smallPage - 80);
    EXPECT_EQ(h.nextTid, 100u);
    EXPECT_EQ(h.bulkLoadEpoch, -1);
    auto layout = twoLongs();
    EXPECT_FALSE(PagedPage::leafFitsInPlace(page.data(), layout, 0));
    // Header, one tuple and 65432 string bytes make exactly 65536, so one byte more no longer
    // fits.
    EXPECT_TRUE(PagedPage::leafFitsAfterRestride(page.data(), layout, smallPage, smallPage - 80 - 24));
    EXPECT_FALSE(PagedPage::leafFitsAfterRestride(page.data(), layout, smallPage, smallPage - 80 - 23));
    // 1 + (65536 - 80 - 24) / 25
    uint32_t capacity = PagedPage::restrideCapacity(page.data(), layout, smallPage, 0);
    EXPECT_EQ(capacity, 2618u);
    EXPECT_LE(capacity * 24u, h.heapStart);

    // Laid out for the capacity, the columns leave room below the heap
    h.capacity = capacity;
    EXPECT_TRUE(PagedPage::leafFitsInPlace(page.data(), layout, 0));
    // The slot words and the first attribute lie in front of this column, hence 16 bytes for each
    // slot of the capacity, filled or not.
    EXPECT_EQ(uint64_t(PagedPage::column(page.data(), 8) - page.data()), 80 + uint64_t(capacity) * 16);
    h.count = capacity;
    EXPECT_FALSE(PagedPage::leafFitsInPlace(page.data(), layout, 0));
}
//---------------------------------------------------------------------------
TEST(PagedPageTest, RestrideCountsStringsAndExistingTuples)
{
    PageImage page;
    PagedPage::formatLeaf(page.data(), smallPage, 0, PagedPage::infiniteTid, true);
    auto layout = twoLongs();
    auto& h = PagedPage::leafHeader(page.data());
    h.capacity = h.count = 10;
    h.heapStart -= 1000;
    h.heapUsed = 1000;
    EXPECT_FALSE(PagedPage::leafFitsInPlace(page.data(), layout, 0));
    EXPECT_TRUE(PagedPage::leafFitsAfterRestride(page.data(), layout, smallPage, 100));
    // c = 11, B = 100 + 65536 + 264 - 64456 = 1444, 11 + 64092 / (1364 / 11 + 1)
    EXPECT_EQ(PagedPage::restrideCapacity(page.data(), layout, smallPage, 100), 11u + 64092u / 125u);
    EXPECT_EQ(PagedPage::leafUsedBytes(page.data(), layout), 10u * 24 + 1000 + 80);
    // Removed slots and their strings no longer count as used, although heapStart has not moved.
    h.removedCount = 4;
    h.heapUsed = 600;
    EXPECT_EQ(PagedPage::leafUsedBytes(page.data(), layout), 6u * 24 + 600 + 80);
    // A merged leaf has one header, so 80 is added once.
    EXPECT_EQ(PagedPage::leafMergedBytes(page.data(), page.data(), layout), 12u * 24 + 1200 + 80);
}
//---------------------------------------------------------------------------
TEST(PagedPageTest, SlotOfTid)
{
    PageImage dense;
    // In a dense leaf slot i holds tid 100 + i, so the slot is tid - 100, held between 0 and
    // count.
    PagedPage::formatLeaf(dense.data(), smallPage, 100, 200, true);
    PagedPage::leafHeader(dense.data()).count = 5;
    PageImage sparse;
    PagedPage::formatLeaf(sparse.data(), smallPage, 100, 200, false);
    uint64_t tids[] = {101, 103 | PagedPage::markedBit, 107 | PagedPage::removedBit, 110 | PagedPage::insertedInEpochBit, 111};
    PagedPage::leafHeader(sparse.data()).count = 5;
    PagedPage::leafHeader(sparse.data()).capacity = 5;
    // A sparse leaf is searched by its slot words, which ascend by tid. The flags on three of them
    // must not disturb the comparison.
    for (uint32_t i = 0; i != 5; ++i) PagedPage::setSlotWord(sparse.data(), i, tids[i]);
    struct Case {
        uint64_t tid;
        uint32_t denseSlot, sparseSlot;
    };
    // A tid that is not there gives the slot of the next larger one: sparse 104 lies between 103
    // and 107 and gives slot 2. Past the last tid the result is the count, 5.
    Case cases[] = {{0, 0, 0}, {100, 0, 0}, {101, 1, 0}, {103, 3, 1}, {104, 4, 2}, {107, 5, 2}, {108, 5, 3}, {111, 5, 4}, {112, 5, 5}, {PagedPage::infiniteTid >> 4, 5, 5}};
    for (auto& c : cases) {
        EXPECT_EQ(PagedPage::slotOfTid(dense.data(), c.tid), c.denseSlot) << c.tid;
        EXPECT_EQ(PagedPage::slotOfTid(sparse.data(), c.tid), c.sparseSlot) << c.tid;
    }
    // The old slot words stay in place, so only the count can end the search here.
    PagedPage::leafHeader(sparse.data()).count = 0;
    EXPECT_EQ(PagedPage::slotOfTid(sparse.data(), 105), 0u);
}
//---------------------------------------------------------------------------
TEST(PagedPageTest, ChildIndexOfTid)
{
    PageImage page;
    PagedPage::formatInner(page.data(), 1, 0, PagedPage::infiniteTid, PageReference::unswizzled(7));
    EXPECT_EQ(PagedPage::childIndexOfTid(page.data(), 12345), 0u);
    uint64_t keys[] = {10, 20, 30, 40, 50, 60, 70};
    PagedPage::innerHeader(page.data()).count = 7;
    for (uint32_t i = 0; i != 7; ++i) PagedPage::setInnerKey(page.data(), i, keys[i]);
    struct Case {
        uint64_t tid;
        uint32_t child;
    };
    // The index is the number of keys not above the tid, since child i + 1 starts at key i: 29 has
    // 10 and 20 below it and gives child 2, while 30 gives child 3.
    Case cases[] = {{0, 0}, {9, 0}, {10, 1}, {11, 1}, {29, 2}, {30, 3}, {69, 6}, {70, 7}, {1000, 7}};
    for (auto& c : cases) EXPECT_EQ(PagedPage::childIndexOfTid(page.data(), c.tid), c.child) << c.tid;
    // The header and child 0 take 48 bytes, three times 16, and each key with the child behind it
    // takes 16 more.
    EXPECT_EQ(PagedPage::innerUsedBytes(page.data()), 16u * 10);
    // Two nodes of 7 keys merge into 15 keys, as a separator goes between them.
    EXPECT_EQ(PagedPage::innerMergedBytes(page.data(), page.data()), 16u * 18);
    // The most keys fill a class-0 page exactly; larger classes hold no more
    EXPECT_EQ(16 * (uint64_t(PagedPage::maxInnerKeys) + 3), smallPage);
}
//---------------------------------------------------------------------------
TEST(PagedPageTest, MaintenanceAndMergeCandidates)
{
    PageImage leaf;
    PagedPage::formatLeaf(leaf.data(), smallPage, 0, 100, true);
    auto& h = PagedPage::leafHeader(leaf.data());
    struct Case {
        uint32_t count, marked, removed;
        bool needs;
    };
    // Of 40 slots, 2 marked and 20 removed together are tolerated, while 3 marked or 21 removed
    // are enough on their own.
    Case cases[] = {{40, 2, 20, false}, {40, 3, 0, true}, {40, 0, 21, true}, {0, 0, 0, false}};
    for (auto& c : cases) {
        h.count = c.count;
        h.markedCount = c.marked;
        h.removedCount = c.removed;
        EXPECT_EQ(PagedPage::leafNeedsMaintenance(leaf.data()), c.needs) << c.count << " " << c.marked << " " << c.removed;
    }

    auto layout = twoLongs();
    PageImage parent;
    PagedPage::formatInner(parent.data(), 1, 0, PagedPage::infiniteTid, PageReference::unswizzled(3));
    // Two keys mean three children, so index 2 is the last child and has no right neighbour to
    // merge with.
    PagedPage::innerHeader(parent.data()).count = 2;
    h.count = h.markedCount = h.removedCount = 0;
    EXPECT_TRUE(PagedPage::isMergeCandidate(parent.data(), 0, leaf.data(), layout, smallPage));
    EXPECT_FALSE(PagedPage::isMergeCandidate(parent.data(), 2, leaf.data(), layout, smallPage));
    // 40 percent of 65536 is 26214.4 bytes: 1088 tuples of 24 bytes are below, 1089 are not
    h.count = 1088;
    EXPECT_TRUE(PagedPage::isMergeCandidate(parent.data(), 1, leaf.data(), layout, smallPage));
    h.count = 1089;
    EXPECT_FALSE(PagedPage::isMergeCandidate(parent.data(), 1, leaf.data(), layout, smallPage));
    // The same leaf is underfull in a larger size class
    EXPECT_TRUE(PagedPage::isMergeCandidate(parent.data(), 1, leaf.data(), layout, PagedPage::pageSizeOfClass(1)));

    PageImage inner;
    PagedPage::formatInner(inner.data(), 1, 0, 100, PageReference::unswizzled(5));
    EXPECT_TRUE(PagedPage::isMergeCandidate(parent.data(), 0, inner.data(), layout, smallPage));
    // 1700 keys take 16 * 1703 = 27248 bytes, above the same 40 percent limit.
    PagedPage::innerHeader(inner.data()).count = 1700;
    EXPECT_FALSE(PagedPage::isMergeCandidate(parent.data(), 0, inner.data(), layout, smallPage));
}
//---------------------------------------------------------------------------
TEST(PagedPageTest, VisitChildrenFindsResidentChild)
{
    PageImage inner;
    PagedPage::formatInner(inner.data(), 2, 0, PagedPage::infiniteTid, PageReference::unswizzled(5));
    PagedPage::innerHeader(inner.data()).count = 2;
    uint64_t second = PageReference::unswizzled(6), resident = 0x1000;
    // Child i lies at byte 40 + 16 * i, so this is child 1, and the write at 72 below hits child
    // 2.
    memcpy(inner.data() + 56, &second, 8);
    EXPECT_EQ(PagedPartitionPageKind::instance.visitChildren(inner.data(), true), nullptr);
    memcpy(inner.data() + 72, &resident, 8);
    EXPECT_EQ(PagedPartitionPageKind::instance.visitChildren(inner.data(), true), &PagedPage::innerChild(inner.data(), 2));
    PageImage leaf;
    PagedPage::formatLeaf(leaf.data(), smallPage, 0, 10, true);
    // A leaf has no children, so its bytes must not be read as references.
    EXPECT_EQ(PagedPartitionPageKind::instance.visitChildren(leaf.data(), true), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
