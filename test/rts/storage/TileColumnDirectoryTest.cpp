/*
 * Pins the stored byte format of a tile column directory and the behaviour of the key filter kept
 * with it. Most tests start from sampleDirectory, turn it into bytes with serialized, and then
 * compare fixed offsets, read the bytes back, or damage them and check the error text that raised
 * returns. The offsets written into the tests, such as 96 for the second entry, follow from the
 * name lengths and path count of that sample, so a change to the sample moves them. The remaining
 * tests cover the mapping from type codes to SQL types, the sizing and bit positions of the
 * filter, and the limit on its bit count. No state is shared between tests, as each one builds its
 * own directories.
 */
#include "infra/util/HashBytes.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include "rts/storage/TileColumnDirectory.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tilecolumndirectorytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The stored block of a directory
vector<uint8_t> serialized(const TileColumnDirectory& directory) {
    // The buffer is filled with 0xEE so that a byte serialize leaves unwritten shows up in
    // comparisons, even where the format wants a zero.
    vector<uint8_t> block(directory.serializedSize(), 0xEE);
    directory.serialize(block.data());
    return block;
}
//---------------------------------------------------------------------------
/// A directory of two entries (the second with a name longer than the inline
/// storage) and a filter over three paths
TileColumnDirectory sampleDirectory() {
    TileColumnDirectory directory;
    directory.blockEnd = 0x0A0B0C0D01020304;
    auto& first = directory.entries.emplace_back(3, 64, 0, string("\1\0a\0", 4));
    // These two flags are the opposite of what the second entry keeps from its construction (exact
    // 0, hasGaps 1), so the sample stores both values of each flag.
    first.exact = 1;
    first.hasGaps = 0;
    // Each register holds its own index, so a block of registers shifted by even one byte no
    // longer matches.
    for (unsigned index = 0; index < 64; ++index) first.registers[index] = static_cast<uint8_t>(index);
    // The name is 2 + 100 + 1 + 1 + 1 = 105 bytes long and contains zero bytes, so it has to be
    // handled by length and not as a C string.
    auto& second = directory.entries.emplace_back(5, 6, 2, string("\2\0", 2) + string(100, 'n') + string(1, '\0') + "7" + string(1, '\0'));
    second.registers[63] = 59;
    directory.keyFilter = TileKeyFilter::forPathCount(3);
    for (const char* path : {"p", "q", "r"}) directory.keyFilter->add(path);
    return directory;
}
//---------------------------------------------------------------------------
/// Expects two directories to hold the same entries and filter
void expectEqualDirectories(const TileColumnDirectory& a, const TileColumnDirectory& b) {
    EXPECT_EQ(a.blockEnd, b.blockEnd);
    // A failing ASSERT leaves only this helper, not the calling test. It is needed here because
    // the loop indexes both entry lists with the size of a.
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (size_t index = 0; index < a.entries.size(); ++index) {
        SCOPED_TRACE(index);
        auto &x = a.entries[index], &y = b.entries[index];
        EXPECT_EQ(x.column, y.column);
        EXPECT_EQ(x.typeCode, y.typeCode);
        EXPECT_EQ(x.typeScale, y.typeScale);
        EXPECT_EQ(x.exact, y.exact);
        EXPECT_EQ(x.hasGaps, y.hasGaps);
        EXPECT_EQ(x.nameView(), y.nameView());
        EXPECT_EQ(memcmp(x.registers, y.registers, 64), 0);
    }
    // Either both filters exist or neither does. After this check, testing a alone is enough
    // before both pointers are dereferenced.
    ASSERT_EQ(!a.keyFilter, !b.keyFilter);
    if (a.keyFilter) {
        EXPECT_EQ(a.keyFilter->bitCount, b.keyFilter->bitCount);
        EXPECT_EQ(a.keyFilter->hashCount, b.keyFilter->hashCount);
        EXPECT_EQ(a.keyFilter->bytes, b.keyFilter->bytes);
    }
}
//---------------------------------------------------------------------------
/// The SQLSTATE and message a call raises, or "none"
template <typename F>
string raised(F&& f) {
    // Only RuntimeException becomes text; an exception of another type passes through and fails
    // the test.
    try {
        f();
    } catch (const RuntimeException& e) {
        return e.sqlState() + " " + e.what();
    }
    return "none";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TileColumnDirectoryTest, StoredBlockBytes) {
    // An empty directory without a filter: size 28, blockEnd, count 0, twelve zero bytes
    TileColumnDirectory empty;
    empty.blockEnd = 0x1122334455667788;
    // The 28 bytes are the smallest block: 4 for the size, 8 for blockEnd, 4 for the entry count
    // and 12 for the filter trailer, with integers in little-endian order.
    vector<uint8_t> emptyBlock = {28, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(serialized(empty), emptyBlock);

    // Entries and filter at their offsets
    auto directory = sampleDirectory();
    auto block = serialized(directory);
    uint32_t secondNameLength = 2 + 101 + 2;
    uint32_t filterBytes = 4;
    ASSERT_EQ(directory.keyFilter->bitCount, 28u);
    ASSERT_EQ(directory.keyFilter->bytes.size(), filterBytes);
    // An entry's fixed part is 76 bytes: size 4, column 4, type code 1, scale 1, registers 64 and
    // the two flags, followed by the name. The total is 16 + 80 + 181 + 12 + 4 = 293.
    uint32_t size = 16 + (76 + 4) + (76 + secondNameLength) + 12 + filterBytes;
    // This has to be an ASSERT, since the checks below read at fixed offsets and would run past a
    // shorter block.
    ASSERT_EQ(block.size(), size);
    EXPECT_EQ(loadLittleEndian32(block.data()), size);
    EXPECT_EQ(loadLittleEndian64(block.data() + 4), directory.blockEnd);
    EXPECT_EQ(loadLittleEndian32(block.data() + 12), 2u);
    // First entry at 16
    EXPECT_EQ(loadLittleEndian32(block.data() + 16), 80u);
    EXPECT_EQ(loadLittleEndian32(block.data() + 20), 3u);
    EXPECT_EQ(block[24], 64);
    EXPECT_EQ(block[25], 0);
    EXPECT_EQ(block[26], 0);
    // The last register, at offset 89, borders on the flags at 90 and 91, so this catches a
    // register array of the wrong length.
    EXPECT_EQ(block[26 + 63], 63);
    EXPECT_EQ(block[90], 1);
    EXPECT_EQ(block[91], 0);
    EXPECT_EQ(string(reinterpret_cast<char*>(block.data() + 92), 4), string("\1\0a\0", 4));
    // Second entry at 96
    EXPECT_EQ(loadLittleEndian32(block.data() + 96), 76 + secondNameLength);
    EXPECT_EQ(loadLittleEndian32(block.data() + 100), 5u);
    EXPECT_EQ(block[104], 6);
    EXPECT_EQ(block[105], 2);
    EXPECT_EQ(block[106 + 63], 59);
    EXPECT_EQ(block[170], 0);
    EXPECT_EQ(block[171], 1);
    // Trailer and filter bytes
    uint32_t trailer = 96 + 76 + secondNameLength;
    EXPECT_EQ(loadLittleEndian32(block.data() + trailer), 28u);
    EXPECT_EQ(loadLittleEndian32(block.data() + trailer + 4), filterBytes);
    // The hash count takes four bytes in the block, which brings the trailer to 12 bytes before
    // the filter bytes start.
    EXPECT_EQ(loadLittleEndian32(block.data() + trailer + 8), directory.keyFilter->hashCount);
    EXPECT_EQ(vector<uint8_t>(block.begin() + trailer + 12, block.end()), directory.keyFilter->bytes);
}
//---------------------------------------------------------------------------
TEST(TileColumnDirectoryTest, RoundTrip) {
    auto directory = sampleDirectory();
    auto block = serialized(directory);
    TileColumnDirectory read;
    read.deserialize(block.data(), block.size());
    expectEqualDirectories(read, directory);
    // Writing the directory again must give identical bytes, which also covers anything the field
    // comparison leaves out.
    EXPECT_EQ(serialized(read), block);
    for (const char* path : {"p", "q", "r"}) EXPECT_TRUE(read.keyFilter->mayContain(path)) << path;

    // Reading appends the stored entries to those the directory has
    read.deserialize(block.data(), block.size());
    ASSERT_EQ(read.entries.size(), 4u);
    EXPECT_EQ(read.entries[3].nameView(), directory.entries[1].nameView());

    // Names longer than the inline storage survive growth, copies and moves
    TileColumnEntry entry;
    entry.setName(string(64, 'a'));
    // The second call replaces the longer-lived name instead of extending it: the result has 300
    // bytes, not 364.
    entry.setName(string(300, 'b'));
    EXPECT_EQ(entry.nameView(), string(300, 'b'));
    TileColumnDirectory copied;
    copied.blockEnd = directory.blockEnd;
    copied.entries = directory.entries;
    // Two swaps cancel out, so the entries end in their first order after being moved through
    // temporaries, and the comparison below can expect equality with the source.
    swap(copied.entries[0], copied.entries[1]);
    swap(copied.entries[0], copied.entries[1]);
    // The directory holds its filter through a unique pointer, so a copy needs a filter object of
    // its own.
    copied.keyFilter = make_unique<TileKeyFilter>(*directory.keyFilter);
    expectEqualDirectories(copied, directory);
}
//---------------------------------------------------------------------------
TEST(TileColumnDirectoryTest, NameAddress) {
    auto directory = sampleDirectory();
    uint32_t size = directory.serializedSize();
    // blockEnd is the address just behind the block, so the start is found by going back its full
    // size. A change in any name length or in the filter size therefore moves every name address.
    uint64_t start = directory.blockEnd - size;
    // Entry 0's name lies 92 bytes past the start of the block
    EXPECT_EQ(directory.nameAddress(0), start + 92);
    // The second name follows the first name's 4 bytes and the 76 fixed bytes of its own entry: 92
    // + 4 + 76 = 172 from the start.
    EXPECT_EQ(directory.nameAddress(1), start + 92 + 4 + 76);
    // The addresses point at the stored names
    auto block = serialized(directory);
    for (uint32_t index = 0; index < 2; ++index) {
        auto name = directory.entries[index].nameView();
        EXPECT_EQ(string(reinterpret_cast<char*>(block.data() + (directory.nameAddress(index) - start)), name.size()), name) << index;
    }
}
//---------------------------------------------------------------------------
TEST(TileColumnDirectoryTest, FilterWithoutBitsIsNotStored) {
    auto directory = sampleDirectory();
    auto withFilter = serialized(directory);
    // A filter without bits is written like none at all
    directory.keyFilter = TileKeyFilter::forPathCount(0);
    EXPECT_EQ(directory.keyFilter->bitCount, 0u);
    EXPECT_EQ(directory.keyFilter->hashCount, 0);
    // With no bits to test, the filter cannot rule out a path, so it must let every path pass.
    EXPECT_TRUE(directory.keyFilter->mayContain("anything"));
    auto withoutBits = serialized(directory);
    directory.keyFilter.reset();
    EXPECT_EQ(serialized(directory), withoutBits);
    // The 12-byte trailer stays and only the 4 filter bytes go, 293 down to 289. A fresh sample
    // supplies the byte count because the filter of this directory was just reset.
    EXPECT_EQ(withoutBits.size(), withFilter.size() - sampleDirectory().keyFilter->bytes.size());
    for (unsigned index = 1; index <= 12; ++index) EXPECT_EQ(withoutBits[withoutBits.size() - index], 0);

    // Reading such a block keeps the filter the directory had
    TileColumnDirectory read;
    read.deserialize(withFilter.data(), withFilter.size());
    auto filterBytes = read.keyFilter->bytes;
    // Reading appends entries, so without this the count at the end would be 4 and not 2.
    read.entries.clear();
    read.deserialize(withoutBits.data(), withoutBits.size());
    ASSERT_TRUE(read.keyFilter);
    EXPECT_EQ(read.keyFilter->bytes, filterBytes);
    EXPECT_EQ(read.entries.size(), 2u);
}
//---------------------------------------------------------------------------
TEST(TileColumnDirectoryTest, DamagedBlocksAreRefused) {
    const auto good = serialized(sampleDirectory());
    const uint32_t size = static_cast<uint32_t>(good.size());
    // The trailer starts at 277, behind the second entry at 96 with its 76 fixed bytes and
    // 105-byte name.
    const uint32_t trailer = 96 + 76 + 105;
    struct Case {
        const char* name;
        uint64_t available; // 0: all bytes of the block
        vector<pair<uint64_t, uint32_t>> patches; // u32 values replaced at offsets
        bool trailingByte; // one more byte behind the block
        const char* message;
    };
    // The patches sit close to the limits. An entry size of 186 at offset 96 ends at 282, one byte
    // past 281, the last place where a 12-byte trailer still fits into 293 bytes. A bit count of
    // 92 with 12 filter bytes is consistent in itself, but 289 + 12 = 301 exceeds the block. Three
    // entries of 76 bytes would fit by their minimum size alone, yet the two real ones already
    // reach the trailer.
    const Case cases[] = {
        {"shorter than a prefix and trailer", 27, {}, false, "block too short"},
        {"size past the available bytes", 100, {}, false, "block size"},
        {"size below the minimum", 0, {{0, 20}}, false, "block size"},
        {"more entries than the block holds", 0, {{12, 3}}, false, "entry count"},
        {"entry size below its fixed part", 0, {{16, 75}}, false, "entry size"},
        {"entry past the trailer", 0, {{96, 76 + 105 + 5}}, false, "entry size"},
        {"filter byte length not the bit count's", 0, {{trailer + 4, 3}}, false, "filter size"},
        {"filter bytes past the block", 0, {{trailer, 92}, {trailer + 4, 92 / 8 + 1}}, false, "filter bytes"},
        {"block size beyond its parts", 0, {{0, size + 1}}, true, "block size"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto block = good;
        // The extra byte makes the raised size of 294 agree with the available bytes, so the
        // mismatch with the sum of the parts is what gets reported.
        if (c.trailingByte) block.push_back(0);
        for (auto& [offset, value] : c.patches) storeLittleEndian32(block.data() + offset, value);
        // The target already has entries and a filter, so entries appended before the error was
        // found would change its serialized form.
        auto directory = sampleDirectory();
        auto before = serialized(directory);
        EXPECT_EQ(raised([&] { directory.deserialize(block.data(), c.available ? c.available : block.size()); }), string("XX000 damaged tile column directory: ") + c.message);
        // A refused block changes nothing
        EXPECT_EQ(serialized(directory), before);
    }
}
//---------------------------------------------------------------------------
TEST(TileColumnDirectoryTest, ColumnTypes) {
    auto nullable = [](SqlTypeId id, uint32_t precision = 0, uint16_t scale = 0) { return typeword::make(id, precision, scale, true); };
    struct Case {
        uint8_t typeCode;
        uint8_t typeScale;
        TypeWord type;
    };
    // The cases take both ends of the wide ranges: 10 to 31 Unknown, 32 to 63 Text, 64 to 127
    // BigInt, 128 to 191 JSONB and 192 to 255 Unknown. For code 7 a scale byte of 0x13 gives scale
    // 3, its low four bits.
    const Case cases[] = {
        {0, 0, nullable(SqlTypeId::Bool)},         {2, 0, nullable(SqlTypeId::Bool)},           {3, 0, nullable(SqlTypeId::Double)},
        {5, 0, nullable(SqlTypeId::Double)},       {6, 3, nullable(SqlTypeId::Numeric, 18, 3)}, {7, 0x13, nullable(SqlTypeId::Numeric, 18, 3)},
        {8, 0, nullable(SqlTypeId::Timestamp)},    {9, 0, nullable(SqlTypeId::Char1)},          {10, 0, nullable(SqlTypeId::Unknown)},
        {31, 0, nullable(SqlTypeId::Unknown)},     {32, 0, nullable(SqlTypeId::Text)},          {63, 0, nullable(SqlTypeId::Text)},
        {64, 0, nullable(SqlTypeId::BigInt)},      {127, 0, nullable(SqlTypeId::BigInt)},       {128, 0, nullable(SqlTypeId::JSONB)},
        {191, 0, nullable(SqlTypeId::JSONB)},      {192, 0, nullable(SqlTypeId::Unknown)},      {255, 0, nullable(SqlTypeId::Unknown)},
    };
    TileColumnDirectory directory;
    for (auto& c : cases) directory.entries.emplace_back(0, c.typeCode, c.typeScale, "path" + to_string(c.typeCode));
    auto types = directory.columnTypes();
    ASSERT_EQ(types.size(), size(cases));
    for (size_t index = 0; index < types.size(); ++index) {
        SCOPED_TRACE(int(cases[index].typeCode));
        EXPECT_EQ(types[index].first, "path" + to_string(cases[index].typeCode));
        EXPECT_EQ(types[index].second, cases[index].type);
    }
}
//---------------------------------------------------------------------------
TEST(TileColumnDirectoryTest, KeyFilterSizingAndBits) {
    // bits = trunc(n x ln 100 / (ln 2)^2), bytes = bits / 8 + 1, hashes = trunc(bits / n x ln 2)
    struct Case {
        uint64_t n;
        uint64_t bits;
        size_t bytes;
        uint8_t hashes;
    };
    // For n = 3 the formula gives 28.75, cut to 28 bits, then 28 / 8 + 1 = 4 bytes, and 28 / 3 x
    // 0.693 = 6.47, cut to 6 hashes.
    const Case cases[] = {{1, 9, 2, 6}, {3, 28, 4, 6}, {100, 958, 120, 6}, {1000, 9585, 1199, 6}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.n);
        auto filter = TileKeyFilter::forPathCount(c.n);
        EXPECT_EQ(filter->bitCount, c.bits);
        EXPECT_EQ(filter->bytes.size(), c.bytes);
        EXPECT_EQ(filter->hashCount, c.hashes);
    }

    // Bit b is bit 7 - (b mod 8) of byte b / 8; the first bit is the high
    // half of h1 x M with h1 seeded by M, the next one h2 (seeded by the
    // byte count) further
    TileKeyFilter filter;
    // 61 bits need 61 / 8 + 1 = 8 bytes. The two numbers differ, so exchanging the seeds of h1 and
    // h2 would change the result.
    filter.bitCount = 61;
    filter.bytes.assign(8, 0);
    filter.hashCount = 2;
    string path("\1\0key\0", 6);
    filter.add(path);
    uint64_t h1 = hashBytes(path.data(), path.size(), 61), h2 = hashBytes(path.data(), path.size(), 8);
    vector<uint8_t> expected(8, 0);
    for (uint64_t h : {h1, h1 + h2}) {
        // The high half of the 128-bit product maps any 64-bit hash to 0..60 without a division. A
        // hash of 2^63 gives bit 30, which is mask 0x02 in byte 3. The sum h1 + h2 may wrap
        // around, which is well defined for unsigned values.
        uint64_t bit = static_cast<uint64_t>((static_cast<unsigned __int128>(h) * 61) >> 64);
        expected[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
    EXPECT_EQ(filter.bytes, expected);

    // Every added path passes; about 1% of the others do
    auto sized = TileKeyFilter::forPathCount(1000);
    for (unsigned index = 0; index < 1000; ++index) sized->add("added" + to_string(index));
    for (unsigned index = 0; index < 1000; ++index) ASSERT_TRUE(sized->mayContain("added" + to_string(index))) << index;
    unsigned falsePositives = 0;
    for (unsigned index = 0; index < 10000; ++index) falsePositives += sized->mayContain("other" + to_string(index));
    // About 100 of the 10,000 foreign paths are expected to pass, so the bound leaves threefold
    // room.
    EXPECT_LT(falsePositives, 300u);
}
//---------------------------------------------------------------------------
TEST(TileColumnDirectoryTest, SizesBeyondTheFormatAreRefused) {
    // The block stores its filter bit count in 32 bits
    TileColumnDirectory directory;
    directory.keyFilter = make_unique<TileKeyFilter>();
    // 2^32 is the first bit count that no longer fits into 32 bits. The 16 filter bytes stay the
    // same below, so the bit count alone decides between refusal and success.
    directory.keyFilter->bitCount = uint64_t(1) << 32;
    directory.keyFilter->bytes.assign(16, 0);
    EXPECT_EQ(raised([&] { directory.serializedSize(); }), "54000 tile column directory exceeds the format's limits");
    // 127 bits match the 16 bytes, as 127 / 8 + 1 = 16, and the size is the empty block's 28 bytes
    // plus the filter.
    directory.keyFilter->bitCount = 127;
    EXPECT_EQ(directory.serializedSize(), 28u + 16);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
