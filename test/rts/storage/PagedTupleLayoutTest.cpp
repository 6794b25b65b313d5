#include "rts/storage/PagedTupleLayout.hpp"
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
    memset(value, 0, 16);
    uint32_t length = static_cast<uint32_t>(text.size());
    memcpy(value, &length, 4);
    if (length <= 12) {
        memcpy(value + 4, text.data(), length);
        return;
    }
    memcpy(value + 4, text.data(), 4);
    uint64_t pointer = reinterpret_cast<uint64_t>(text.data()) | (uint64_t(1) << 62);
    memcpy(value + 8, &pointer, 8);
}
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
    EXPECT_EQ(offsets, (vector<uint32_t>{0, 4, 20, 28, 30}));
    EXPECT_EQ(nullBits, (vector<uint32_t>{0, 0, 0, 1, 0}));
    EXPECT_EQ(layout.nullOffset, 46u);
    EXPECT_EQ(layout.nullBytes, 1u);
    EXPECT_EQ(layout.tupleSize, 47u);
    // Groups in the order 5, 11, 0, 6, 1, 7, 2, 8, 3, ...
    EXPECT_EQ(layout.copyProgram, (vector<uint32_t>{5, 1, 4, 30, 30, 11, 1, 1, 4, 4, 0, 7, 1, 3, 28, 28, 1, 2, 1, 0, 0, 0, 3, 1, 2, 20, 20}));

    PagedTupleLayout plain({{1, 0}, {1, 3}});
    EXPECT_EQ(plain.nullBytes, 0u);
    EXPECT_EQ(plain.nullOffset, 9u);
    EXPECT_EQ(plain.tupleSize, 9u);

    vector<pair<TypeWord, uint32_t>> nine(9, {1, 6});
    EXPECT_EQ(PagedTupleLayout(nine).nullBytes, 2u);
}
//---------------------------------------------------------------------------
TEST(PagedTupleLayoutTest, StringBytesAndImage)
{
    // nullable text, text not null, nullable int4
    PagedTupleLayout layout({{1, 11}, {2, 5}, {3, 8}});
    ASSERT_EQ(layout.tupleSize, 37u);
    struct Case {
        const char* name;
        string first;
        bool firstNull;
        string second;
        bool thirdNull;
        uint64_t stringBytes;
    };
    Case cases[] = {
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
        row[36] = std::byte{0};
        PagedTupleLayout::setNullBit(row.data() + 36, 0, c.firstNull);
        PagedTupleLayout::setNullBit(row.data() + 36, 1, c.thirdNull);
        EXPECT_EQ(layout.tupleStringBytes(row.data()), c.stringBytes);

        vector<std::byte> image(8 + layout.tupleSize + c.stringBytes, std::byte{0x77});
        layout.encodeImage(row.data(), image.data());
        EXPECT_EQ(layout.imageStringBytes(image.data()), c.stringBytes);
        const std::byte* fixed = image.data() + 8;
        EXPECT_EQ(memcmp(fixed + 36, row.data() + 36, 1), 0);
        if (c.thirdNull)
            EXPECT_EQ(readWord(fixed + 28) >> 32, 0u) << "NULL value bytes are zero";
        else
            EXPECT_EQ(memcmp(fixed + 32, &number, 4), 0);
        // The not-null string group comes before the nullable one
        uint64_t pos = 8 + layout.tupleSize;
        for (auto [offset, text, isNull] : {tuple<uint32_t, string, bool>{16, c.second, false}, {0, c.first, c.firstNull}}) {
            if (isNull) {
                EXPECT_EQ(readWord(fixed + offset), 0u);
                EXPECT_EQ(readWord(fixed + offset + 8), 0u);
            } else if (text.size() <= 12) {
                EXPECT_EQ(memcmp(fixed + offset, row.data() + offset, 16), 0);
            } else {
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
}
//---------------------------------------------------------------------------
