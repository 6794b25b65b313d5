/*
 * Checks how PagedTupleLayout places attributes and converts a tuple between its forms. A row
 * points to its long strings; an image is self-contained, with a slot word, the fixed part and
 * then the string bytes; a slot is spread over a leaf page with long strings in the page's heap.
 * The first tests work on plain buffers, while the PagedSlotTest ones use two leaf pages in
 * ordinary memory without a database. There, an image is encoded from a row, stored, loaded, moved
 * or changed by a delta, and compared byte for byte.
 */
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/PagedPage.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pagedtuplelayouttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Writes a 16-byte string value for text at value (pointer form when long)
void putString(std::byte* value, const string& text)
// Length, then inline bytes or a 4-byte prefix and a pointer with a storage-class bit
{
    // Zeroing first gives the unused bytes of a short string a defined value, so byte comparisons
    // of whole 16-byte values are meaningful.
    memset(value, 0, 16);
    uint32_t length = static_cast<uint32_t>(text.size());
    memcpy(value, &length, 4);
    if (length <= 12) {
        memcpy(value + 4, text.data(), length);
        return;
    }
    // From 13 bytes on, the value holds a pointer into text and no copy, so text must stay alive
    // and unmoved until the row has been encoded.
    memcpy(value + 4, text.data(), 4);
    uint64_t pointer = reinterpret_cast<uint64_t>(text.data()) | (uint64_t(1) << 62);
    memcpy(value + 8, &pointer, 8);
}
//---------------------------------------------------------------------------
/// A tuple of two strings and a nullable number with its expected string bytes
struct StringCase {
    /// The case
    const char* name;
    /// The nullable string
    string first;
    /// Is it NULL?
    bool firstNull;
    /// The string that is not nullable
    string second;
    /// Is the nullable number NULL?
    bool thirdNull;
    /// The expected string bytes
    uint64_t stringBytes;
};
//---------------------------------------------------------------------------
/// Reads a u64 at address
uint64_t readWord(const std::byte* address)
// Unaligned
{
    uint64_t value;
    memcpy(&value, address, 8);
    return value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(PagedTupleLayoutTest, OffsetsNullBitsAndCopyProgram)
{
    // int4 not null, nullable text, int8 not null, nullable int2, text not null
    PagedTupleLayout layout({{1, 2}, {2, 11}, {3, 3}, {4, 7}, {5, 5}});
    vector<uint32_t> offsets, nullBits;
    for (auto& a : layout.attributes) {
        offsets.push_back(a.offset);
        nullBits.push_back(a.nullBit);
    }
    // Attributes are packed without padding: the int4 takes 0 to 3, the text 4 to 19, and the int8
    // starts unaligned at 20. Null bits number just the nullable attributes, so the text has bit 0
    // and the int2 bit 1; the other zeros carry no meaning.
    EXPECT_EQ(offsets, (vector<uint32_t>{0, 4, 20, 28, 30}));
    EXPECT_EQ(nullBits, (vector<uint32_t>{0, 0, 0, 1, 0}));
    EXPECT_EQ(layout.nullOffset, 46u);
    EXPECT_EQ(layout.nullBytes, 1u);
    // 46 value bytes and one null byte. The copy program below has a group for each type code: the
    // code, the number of attributes, then for each its index and its offset twice, plus the null
    // bit if nullable. So 11, 1, 1, 4, 4, 0 is code 11 with one attribute: index 1, offset 4, null
    // bit 0.
    EXPECT_EQ(layout.tupleSize, 47u);
    // Groups in the order 5, 11, 0, 6, 1, 7, 2, 8, 3, ...
    EXPECT_EQ(layout.copyProgram, (vector<uint32_t>{5, 1, 4, 30, 30, 11, 1, 1, 4, 4, 0, 7, 1, 3, 28, 28, 1, 2, 1, 0, 0, 0, 3, 1, 2, 20, 20}));

    // Without nullable attributes there are no null bytes, and nullOffset equals the tuple size.
    PagedTupleLayout plain({{1, 0}, {1, 3}});
    EXPECT_EQ(plain.nullBytes, 0u);
    EXPECT_EQ(plain.nullOffset, 9u);
    EXPECT_EQ(plain.tupleSize, 9u);

    // Nine nullable attributes need nine bits, one more than a byte holds.
    vector<pair<TypeWord, uint32_t>> nine(9, {1, 6});
    EXPECT_EQ(PagedTupleLayout(nine).nullBytes, 2u);
}
//---------------------------------------------------------------------------
TEST(PagedTupleLayoutTest, StringBytesAndImage)
{
    // nullable text, text not null, nullable int4
    PagedTupleLayout layout({{1, 11}, {2, 5}, {3, 8}});
    ASSERT_EQ(layout.tupleSize, 37u);
    // Twelve bytes is the longest inline string. The null case keeps a 26-byte text in the row, to
    // show that the null bit decides and not the length: just the 13 bytes of the second string
    // count.
    StringCase cases[] = {
        {"twelve bytes inline", "abcdefghijkl", false, "x", false, 0},
        {"thirteen bytes out of line", "abcdefghijklm", false, "", false, 13},
        {"both long", "abcdefghijklmnop", false, "0123456789abcdefghij", false, 36},
        {"null string not counted", "abcdefghijklmnopqrstuvwxyz", true, "0123456789abc", true, 13},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vector<std::byte> row(layout.tupleSize, std::byte{0x5a});
        putString(row.data(), c.first);
        putString(row.data() + 16, c.second);
        uint32_t number = 0x01020304;
        memcpy(row.data() + 32, &number, 4);
        // Clears the fill pattern, so that after the two calls below no bits but the requested
        // ones are set.
        row[36] = std::byte{0};
        PagedTupleLayout::setNullBit(row.data() + 36, 0, c.firstNull);
        PagedTupleLayout::setNullBit(row.data() + 36, 1, c.thirdNull);
        EXPECT_EQ(layout.tupleStringBytes(row.data()), c.stringBytes);

        // The size is exact and the fill is not zero, so bytes that encodeImage should have
        // cleared stand out.
        vector<std::byte> image(8 + layout.tupleSize + c.stringBytes, std::byte{0x77});
        layout.encodeImage(row.data(), image.data());
        EXPECT_EQ(layout.imageStringBytes(image.data()), c.stringBytes);
        const std::byte* fixed = image.data() + 8;
        EXPECT_EQ(memcmp(fixed + 36, row.data() + 36, 1), 0);
        // The number is at offset 32. Reading the word at 28 and shifting by 32 leaves its four
        // bytes on a little-endian machine, without reading past the fixed part. The row still
        // holds 0x01020304 there, so the zeros must come from the encoder.
        if (c.thirdNull)
            EXPECT_EQ(readWord(fixed + 28) >> 32, 0u) << "NULL value bytes are zero";
        else
            EXPECT_EQ(memcmp(fixed + 32, &number, 4), 0);
        // The not-null string group comes before the nullable one
        uint64_t pos = 8 + layout.tupleSize;
        // Walks the strings in the order in which their bytes are appended. For two long strings,
        // the second one's 20 bytes start at 8 + 37 = 45 and the first one's 16 bytes at 65, which
        // ends the image at 81.
        for (auto [offset, text, isNull] : {tuple<uint32_t, string, bool>{16, c.second, false}, {0, c.first, c.firstNull}}) {
            if (isNull) {
                EXPECT_EQ(readWord(fixed + offset), 0u);
                EXPECT_EQ(readWord(fixed + offset + 8), 0u);
            } else if (text.size() <= 12) {
                EXPECT_EQ(memcmp(fixed + offset, row.data() + offset, 16), 0);
            } else {
                // Length and prefix are kept, while the pointer is replaced by the string's
                // position counted from the start of the image, slot word included. That lets an
                // image be copied elsewhere without fixing it up.
                EXPECT_EQ(memcmp(fixed + offset, row.data() + offset, 8), 0);
                EXPECT_EQ(readWord(fixed + offset + 8), pos);
                EXPECT_EQ(string(reinterpret_cast<const char*>(image.data() + pos), text.size()), text);
                pos += text.size();
            }
        }
        EXPECT_EQ(pos, image.size());
    }
}
//---------------------------------------------------------------------------
/// A leaf page and tuples of the layout: nullable text, text, nullable int4, int8
class PagedSlotTest : public ::testing::Test {
    protected:
    /// The layout
    PagedTupleLayout layout{{{1, 11}, {2, 5}, {3, 8}, {4, 3}}};
    /// The strings the tuples point to
    vector<string> texts;
    /// Two aligned leaf pages
    vector<uint64_t> pages[2] = {vector<uint64_t>(65536 / 8), vector<uint64_t>(65536 / 8)};

    /// Page i
    std::byte* page(int i) { return reinterpret_cast<std::byte*>(pages[i].data()); }
    /// Slot j of page i
    PagedSlotAddress slot(int i, uint32_t j) { return {page(i), 65536, j}; }
    /// Formats both pages with capacity 4
    void SetUp() override {
        // The capacity is set by hand after formatting and before the first store, since the slots
        // are laid out for it. Vectors of uint64_t give the pages 8-byte alignment.
        for (int i = 0; i != 2; ++i) {
            PagedPage::formatLeaf(page(i), 65536, 0, PagedPage::infiniteTid, true);
            PagedPage::leafHeader(page(i)).capacity = 4;
        }
    }
    /// The image of a tuple with the slot word
    vector<std::byte> image(uint64_t word, const string& first, bool firstNull, const string& second, int32_t third, bool thirdNull, int64_t fourth) {
        texts.push_back(first);
        texts.push_back(second);
        vector<std::byte> row(layout.tupleSize);
        // Addresses are taken only after both strings were added, because growing the vector can
        // move them. Later growth does no harm: the image returned holds its own copy of the long
        // strings.
        putString(row.data(), texts[texts.size() - 2]);
        putString(row.data() + 16, texts.back());
        memcpy(row.data() + 32, &third, 4);
        memcpy(row.data() + 36, &fourth, 8);
        PagedTupleLayout::setNullBit(row.data() + 44, 0, firstNull);
        PagedTupleLayout::setNullBit(row.data() + 44, 1, thirdNull);
        vector<std::byte> result(8 + layout.tupleSize + layout.tupleStringBytes(row.data()));
        // The slot word is the caller's part of the image; encodeImage fills in what follows it.
        memcpy(result.data(), &word, 8);
        layout.encodeImage(row.data(), result.data());
        return result;
    }
    /// The image loaded from a slot
    vector<std::byte> load(const PagedSlotAddress& address) {
        vector<std::byte> result(8 + layout.tupleSize + layout.slotStringBytes(address));
        layout.loadImage(address, result.data());
        return result;
    }
};
//---------------------------------------------------------------------------
TEST_F(PagedSlotTest, StoreLoadAndMoveKeepTheImage)
{
    StringCase cases[] = {
        {"inline strings", "short", false, "abcdefghijkl", false, 0},
        {"two long strings", "abcdefghijklmnopq", false, "0123456789abc", true, 30},
        {"null long string", "abcdefghijklmnopq", true, "0123456789abcdef", false, 16},
    };
    uint32_t j = 0;
    // Running total of the string bytes: 0, then 30, then 46. It also holds for page 1, which
    // receives the same tuples one by one.
    uint64_t heapUsed = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t word = (100 + j) | PagedPage::markedBit | PagedPage::insertedInEpochBit;
        // 2^40 does not fit into 32 bits, so an int8 copied with the wrong width would be noticed.
        // The flag bits in the word must come through as well.
        auto stored = image(word, c.first, c.firstNull, c.second, -7, c.thirdNull, int64_t(1) << 40);
        uint32_t heapStart = PagedPage::leafHeader(page(0)).heapStart;
        layout.storeImage(stored.data(), slot(0, j));
        auto& h = PagedPage::leafHeader(page(0));
        heapUsed += c.stringBytes;
        EXPECT_EQ(h.heapUsed, heapUsed);
        EXPECT_EQ(heapStart - h.heapStart, c.stringBytes);
        EXPECT_EQ(h.count, 0u) << "the count is the caller's";
        EXPECT_EQ(PagedPage::slotWord(page(0), j), word);
        EXPECT_EQ(layout.slotStringBytes(slot(0, j)), c.stringBytes);
        // Equality of all bytes means that loading turned heap references back into image
        // positions and laid the strings out in the encoder's order.
        EXPECT_EQ(load(slot(0, j)), stored);

        // A page reference counts from byte 80
        const std::byte* element = layout.columnElement(slot(0, j), 16, 16);
        if (c.second.size() > 12) {
            EXPECT_EQ(string(reinterpret_cast<const char*>(page(0) + 80 + readWord(element + 8)), c.second.size()), c.second);
        }

        // Source and target differ in page and slot: 0 goes to 3, 1 to 2 and 2 to 1. The strings
        // are copied into page 1's heap, and page 0's heapUsed is not reduced, as the running
        // total checked in the next round shows.
        layout.moveSlot(slot(0, j), slot(1, 3 - j));
        EXPECT_EQ(PagedPage::leafHeader(page(1)).heapUsed, heapUsed);
        EXPECT_EQ(load(slot(1, 3 - j)), stored);
        ++j;
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedSlotTest, UpdateDeltas)
{
    // With the layout's offsets, the int4 is at 32, the int8 at 36 and the null byte at 44. Both
    // strings are inline, so the image has no string bytes.
    auto stored = image(5, "a", false, "b", 11, false, 22);
    layout.storeImage(stored.data(), slot(0, 1));
    // int8, then nullable int4: 12 value bytes and one null byte
    uint32_t descriptor[5] = {2, 12, 1, 3, 2};
    // The descriptor's five words are 2 attributes, 12 value bytes, 1 null byte, then the
    // attribute indexes 3 and 2, which makes 20 bytes.
    vector<std::byte> copy(20);
    PagedTupleLayout::copyDescriptor(reinterpret_cast<const std::byte*>(descriptor), copy.data());
    EXPECT_EQ(memcmp(copy.data(), descriptor, 20), 0);
    auto* d = reinterpret_cast<const std::byte*>(descriptor);

    vector<std::byte> before(13, std::byte{0xff});
    layout.captureBeforeValues(d, slot(0, 1), before.data());
    // Values are packed in descriptor order: the int8 in bytes 0 to 7, the int4 in 8 to 11, null
    // bits in byte 12. The 0xff fill shows that a clear null bit was really written.
    EXPECT_EQ(readWord(before.data()), 22u);
    EXPECT_EQ(static_cast<uint8_t>(before[12]) & 1, 0);

    // The buffer form is the slot word plus the fixed part, 53 bytes here, without room for heap
    // strings.
    vector<std::byte> buffer(8 + layout.tupleSize);
    layout.copySlotToBuffer(slot(0, 1), buffer.data());
    EXPECT_EQ(readWord(buffer.data()), 5u);

    vector<std::byte> after(13);
    int64_t fourth = -3;
    int32_t third = 0;
    memcpy(after.data(), &fourth, 8);
    memcpy(after.data() + 8, &third, 4);
    // Null bits in a delta are numbered by its own nullable attributes. The int4 has bit 0 here
    // but bit 1 in the tuple, so applying the delta has to translate between the two.
    after[12] = std::byte{1};
    // The result is the number of attributes applied. The same delta then goes to the buffer copy,
    // and both ways must give identical bytes.
    EXPECT_EQ(layout.applyDeltaToSlot(d, slot(0, 1), after.data()), 2u);
    layout.applyDeltaToBuffer(d, buffer.data(), after.data());
    vector<std::byte> updated(8 + layout.tupleSize);
    layout.copySlotToBuffer(slot(0, 1), updated.data());
    EXPECT_EQ(updated, buffer);
    EXPECT_EQ(readWord(updated.data() + 8 + 36), uint64_t(-3));
    EXPECT_TRUE(PagedTupleLayout::isNullBitSet(updated.data() + 8 + 44, 1));
    EXPECT_FALSE(PagedTupleLayout::isNullBitSet(updated.data() + 8 + 44, 0));

    // Capturing again and applying the before values restores the slot
    vector<std::byte> captured(13);
    // This match needs the int4's value bytes in the after block to be 0, as they are above, since
    // the comparison covers the bytes of a NULL value too.
    layout.captureBeforeValues(d, slot(0, 1), captured.data());
    EXPECT_EQ(captured, after);
    layout.applyDeltaToSlot(d, slot(0, 1), before.data());
    EXPECT_EQ(load(slot(0, 1)), stored);

    // An empty delta: 12 descriptor bytes, no data
    uint32_t empty[3] = {0, 0, 0};
    // With no attributes the data pointer is not read, so null is allowed, and the slot stays as
    // it was.
    EXPECT_EQ(layout.applyDeltaToSlot(reinterpret_cast<const std::byte*>(empty), slot(0, 1), nullptr), 0u);
    EXPECT_EQ(load(slot(0, 1)), stored);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
