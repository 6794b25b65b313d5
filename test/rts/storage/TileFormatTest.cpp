/*
 * Pins the tile data file format to literal bytes, offsets and SQLSTATEs, so a changed layout,
 * growth rule or hash fails here even if its readers and writers still agree with each other. Most
 * tests walk a local table of cases, and a trace or streamed value names the failing one. Header
 * tests work on a zeroed in-memory image instead of a file: one function writes it, and raw
 * little-endian loads or a second function read it back. The settings are process-wide state, so a
 * test that changes them has to reset them before a later one looks at the defaults.
 */
#include "infra/util/RuntimeException.hpp"
#include "infra/util/SettingTestSupport.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/JSONBTestSupport.hpp"
#include "rts/storage/TileFormat.hpp"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tileformattest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The SQLSTATE a call raises, or "none"
template <typename F>
string raisedState(F&& f) {
    // Only RuntimeException is caught; another exception type leaves the helper and fails the
    // calling test. A call that succeeds yields "none", so a missing refusal shows up as a plain
    // mismatch.
    try {
        f();
    } catch (const RuntimeException& e) {
        return e.sqlState();
    }
    return "none";
}
//---------------------------------------------------------------------------
/// Sets the tile shift setting for a scope, then resets it
struct TileShiftScope {
    explicit TileShiftScope(const char* value) { EXPECT_TRUE(tuplesPerTileShiftSetting.set(value)); }
    // Runs on every way out of the scope, so an early return or an exception doesn't leak the tile
    // size into later tests. It resets instead of restoring the earlier value, so the end of a
    // nested scope would also undo the outer one.
    ~TileShiftScope() { tuplesPerTileShiftSetting.reset(); }
};
//---------------------------------------------------------------------------
/// A zeroed data file header
vector<uint8_t> zeroHeader() { return vector<uint8_t>(TileFormat::dataHeaderSize, 0); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TileFormatTest, SettingsAreRegisteredWithTheirDefaults) {
    test::expectRegisteredSettings({
        {"tuplespertileshift", "How large (in power of 2) should the tiles be.", "12"},
        {"reordercount", "How many tiles are used to group tuples together.", "8"},
        {"globalthreshold", "The integral percentage of when columns are extracted [so 60 for 60%].", "60"},
    });
    EXPECT_EQ(tuplesPerTileShiftSetting.typeName(), "unsigned");
    EXPECT_EQ(reorderCountSetting.typeName(), "uint64");
    EXPECT_EQ(globalThresholdSetting.typeName(), "unsigned");
    // Holds only while no earlier test has left a changed value behind and the environment doesn't
    // override the defaults.
    EXPECT_EQ(tuplesPerTileShiftSetting.get(), 12u);
    EXPECT_EQ(reorderCountSetting.get(), 8u);
    EXPECT_EQ(globalThresholdSetting.get(), 60u);

    // SET debug.<name> reaches the typed values; reset restores the defaults
    ASSERT_TRUE(reorderCountSetting.set("18446744073709551615"));
    EXPECT_EQ(reorderCountSetting.get(), ~uint64_t(0));
    ASSERT_TRUE(globalThresholdSetting.set("100"));
    EXPECT_EQ(globalThresholdSetting.get(), 100u);
    // A negative number is refused instead of wrapping to a huge unsigned one, and the refused
    // call leaves the earlier 100 in place.
    EXPECT_FALSE(globalThresholdSetting.set("-1"));
    EXPECT_EQ(globalThresholdSetting.get(), 100u);
    reorderCountSetting.reset();
    globalThresholdSetting.reset();
    EXPECT_EQ(reorderCountSetting.get(), 8u);
    EXPECT_EQ(globalThresholdSetting.get(), 60u);
}
//---------------------------------------------------------------------------
TEST(TileFormatTest, SettingsTakeParsableEnvironmentValues) {
    // Each case runs in a fresh process, where the setting is read for the first time
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exactly one of the two setting pointers is set in each case, because the value types need
    // different TypedSetting instances.
    struct Case {
        const char* variable;
        const char* value; // null: unset
        TypedSetting<uint32_t>* shortSetting;
        TypedSetting<uint64_t>* longSetting;
        const char* expected;
    };
    // Text that doesn't parse as unsigned falls back to the default: "ten" and "-3" leave the
    // shift at 12, while "10" is taken.
    const Case cases[] = {
        {"TUPLESPERTILESHIFT", nullptr, &tuplesPerTileShiftSetting, nullptr, "12"},
        {"TUPLESPERTILESHIFT", "ten", &tuplesPerTileShiftSetting, nullptr, "12"},
        {"TUPLESPERTILESHIFT", "-3", &tuplesPerTileShiftSetting, nullptr, "12"},
        {"TUPLESPERTILESHIFT", "10", &tuplesPerTileShiftSetting, nullptr, "10"},
        {"REORDERCOUNT", "1", nullptr, &reorderCountSetting, "1"},
        {"REORDERCOUNT", "x", nullptr, &reorderCountSetting, "8"},
        {"GLOBALTHRESHOLD", "75", &globalThresholdSetting, nullptr, "75"},
        {"GLOBALTHRESHOLD", "", &globalThresholdSetting, nullptr, "60"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.variable) + "=" + (c.value ? c.value : "(unset)"));
        // The body runs only in the child process of the death test, so the environment of the
        // test process stays as it is. The threadsafe style starts the binary anew for that child;
        // a plain fork would inherit settings that the parent has already read, and the variable
        // would come too late.
        auto readFirstTime = [&c] {
            if (c.value)
                setenv(c.variable, c.value, 1);
            else
                unsetenv(c.variable);
            uint64_t value = c.shortSetting ? c.shortSetting->get() : c.longSetting->get();
            // EXPECT_EXIT matches against stderr, so the value goes there and not to stdout.
            cerr << "value " << value << endl;
            exit(0);
        };
        // The newline and the end anchor stop prefix matches: an expected 1 doesn't accept a
        // printed 12.
        EXPECT_EXIT(readFirstTime(), testing::ExitedWithCode(0), "value " + string(c.expected) + "\n$");
    }
}
//---------------------------------------------------------------------------
TEST(TileFormatTest, TileGeometry) {
    struct Case {
        uint32_t shift;
        uint64_t tupleWidth;
        uint64_t tile;
        uint64_t tuplesPerTile;
        uint64_t blockSize;
        uint64_t blockOffset;
    };
    // With T = 2^(shift mod 32) tuples of W bytes, a block takes T x W bytes plus 16 for the tile
    // header, and tile t starts at 14352 + t x block size. For shift 12 and W = 17 a block has
    // 69648 bytes, so tile 2 starts at 14352 + 139296 = 153648. The last case passes 2^32, which
    // 32-bit arithmetic would cut off.
    const Case cases[] = {
        // The default: 4096 tuples per tile
        {12, 17, 0, 4096, 4096 * 17 + 16, 14352},
        {12, 17, 2, 4096, 4096 * 17 + 16, 14352 + 2 * (4096 * 17 + 16)},
        // The shift counts modulo 32
        {44, 17, 2, 4096, 4096 * 17 + 16, 14352 + 2 * (4096 * 17 + 16)},
        {0, 1, 3, 1, 17, 14352 + 3 * 17},
        {31, 2, 1, uint64_t(1) << 31, (uint64_t(1) << 32) + 16, 14352 + (uint64_t(1) << 32) + 16},
    };
    for (auto& c : cases) {
        SCOPED_TRACE("shift " + to_string(c.shift) + " tile " + to_string(c.tile));
        EXPECT_EQ(TileFormat::tuplesPerTile(c.shift), c.tuplesPerTile);
        EXPECT_EQ(TileFormat::tileBlockSize(c.shift, c.tupleWidth), c.blockSize);
        EXPECT_EQ(TileFormat::tileBlockOffset(c.tile, c.shift, c.tupleWidth), c.blockOffset);
    }
    // Sizes beyond 64 bits are refused, never wrapped
    EXPECT_EQ(raisedState([] { TileFormat::tileBlockSize(31, uint64_t(1) << 33); }), "54000");
    // The call before needs 2^31 x 2^33 = 2^64 bytes for a single block. Here a block has only
    // 2^30 + 16 bytes and fits, but 2^40 of them don't, so the multiplication by the tile number
    // needs its own check.
    EXPECT_EQ(raisedState([] { TileFormat::tileBlockOffset(uint64_t(1) << 40, 20, 1 << 10); }), "54000");

    // Column c of tuple j at o(c) x T + j x w(c); the null bytes likewise
    EXPECT_EQ(TileFormat::tileSlotOffset(8, 4, 12, 5), 8u * 4096 + 20);
    EXPECT_EQ(TileFormat::tileSlotOffset(0, 16, 12, 4095), 4095u * 16);
    // Shift 3 means T = 8, so the column starts at 24 x 8 = 192 and tuple 7 with its 2-byte values
    // sits at 192 + 14 = 206. The 16 bytes of the tile header are not part of the result.
    EXPECT_EQ(TileFormat::tileSlotOffset(24, 2, 3, 7), 24u * 8 + 14);
}
//---------------------------------------------------------------------------
TEST(TileFormatTest, TileHeaderFields) {
    // Blocks start 8-byte aligned when T x W is a multiple of 8
    const tuple<uint32_t, uint64_t, bool> alignmentCases[] = {{12, 17, true}, {3, 1, true}, {2, 2, true}, {2, 3, false}, {0, 12, false}, {0, 16, true}, {35, 5, true}};
    // Both 14352 and the 16 header bytes are multiples of 8, so T x W alone decides: shift 2 with
    // width 3 gives 12 and is unaligned, while shift 35 counts as 3 and gives 8 x 5 = 40.
    for (auto& [shift, width, aligned] : alignmentCases) {
        EXPECT_EQ(TileFormat::hasAlignedTileBlocks(shift, width), aligned) << shift << " " << width;
        if (aligned) {
            // An odd tile number is needed here: 5 x size is a multiple of 8 only if the size is,
            // whereas tile 8 would be aligned with any size.
            EXPECT_EQ(TileFormat::tileBlockOffset(5, shift, width) % 8, 0u) << shift << " " << width;
        }
    }

    // A fresh tile has no tile info and a free latch; the fields are the block's first 16 bytes
    vector<uint64_t> words(4, 0x5A5A5A5A5A5A5A5A);
    // The buffer consists of 64-bit words so that the block is 8-byte aligned for the atomic
    // accesses to its two header fields. The fill pattern makes untouched bytes recognisable.
    auto* block = reinterpret_cast<uint8_t*>(words.data());
    TileHeader::initialize(block);
    EXPECT_EQ(loadLittleEndian64(block), ~uint64_t(0));
    EXPECT_EQ(loadLittleEndian64(block + 8), 0u);
    // Initializing has to stop after 16 bytes, because the tuple data follows there.
    EXPECT_EQ(words[2], 0x5A5A5A5A5A5A5A5Au);
    TileHeader::tileInfoOffset(block).store(4711);
    TileHeader::latchWord(block).fetch_or(TileFormat::writerLatchBit);
    EXPECT_EQ(loadLittleEndian64(block), 4711u);
    // Byte 15 is the top byte of the little-endian second word, so 0x80 there puts the writer
    // latch at bit 63.
    EXPECT_EQ(block[15], 0x80);
}
//---------------------------------------------------------------------------
TEST(TileFormatTest, FileGrowth) {
    // Tile blocks: a + max(1, a / 8)
    const pair<uint64_t, uint64_t> blockCases[] = {{0, 1}, {1, 2}, {7, 8}, {8, 9}, {16, 18}, {100, 112}};
    // Integer division makes 7 / 8 zero, so the minimum of one block keeps small files growing;
    // 100 blocks grow by 100 / 8 = 12.
    for (auto& [blocks, grown] : blockCases) EXPECT_EQ(TileFormat::grownTileBlocks(blocks), grown) << blocks;

    struct Case {
        uint64_t capacity;
        uint64_t used;
        uint64_t request;
        uint64_t grown;
    };
    // The results fit max(used + request, capacity + max(1024, capacity / 8)). With 16384 bytes, a
    // request of 100 still adds 2048 although 16000 + 100 would fit, so the function grows whether
    // or not there is room. A request of 4000 needs 20000, which is more than 18432, and gets
    // exactly that.
    const Case stringCases[] = {
        {0, 0, 10, 1024},
        {0, 0, 5000, 5000},
        {1024, 1000, 100, 2048},
        {16384, 16000, 100, 16384 + 2048},
        {16384, 16000, 4000, 20000},
    };
    for (auto& c : stringCases) EXPECT_EQ(TileFormat::grownStringCapacity(c.capacity, c.used, c.request), c.grown) << c.capacity << " " << c.used << " " << c.request;
    // Unchecked, 1000 plus this request would wrap around to 989 and seem to fit.
    EXPECT_EQ(raisedState([] { TileFormat::grownStringCapacity(1024, 1000, ~uint64_t(0) - 10); }), "54000");
}
//---------------------------------------------------------------------------
TEST(TileFormatTest, SummarySlotBytes) {
    auto header = zeroHeader();
    ExtractedPathSlot extracted;
    // No byte value repeats within these fields, so a swapped byte order, a cut field or two
    // exchanged fields can't go unnoticed.
    extracted.count = 0x0102030405060708;
    extracted.pathOffset = 0x1112131415161718;
    extracted.lastTile = 0x2122232425262728;
    extracted.pathLength = 0x31323334;
    for (unsigned index = 0; index < 64; ++index) extracted.registers[index] = static_cast<uint8_t>(index + 1);
    FrequentPathSlot frequent;
    frequent.count = 7;
    frequent.pathOffset = 99;
    frequent.lastTile = 3;
    frequent.pathLength = 12;

    // Slot i of the extracted summary at 16 + 92 i, of the frequent one at 5904 + 28 i
    struct Case {
        bool isExtracted;
        uint32_t slot;
        uint64_t offset;
    };
    // The last slots pin the ends of both arrays: 16 + 64 x 92 = 5904 is where the frequent
    // summary begins, and 5904 + 256 x 28 = 13072 is where it ends. A different slot size or count
    // would move everything behind it.
    const Case cases[] = {{true, 0, 16}, {true, 1, 108}, {true, 63, 5812}, {false, 0, 5904}, {false, 255, 13044}};
    for (auto& c : cases) {
        SCOPED_TRACE((c.isExtracted ? "extracted " : "frequent ") + to_string(c.slot));
        auto image = zeroHeader();
        if (c.isExtracted) {
            extracted.store(image.data(), c.slot);
            auto loaded = ExtractedPathSlot::load(image.data(), c.slot);
            EXPECT_EQ(loaded.count, extracted.count);
            EXPECT_EQ(loaded.pathOffset, extracted.pathOffset);
            EXPECT_EQ(loaded.lastTile, extracted.lastTile);
            EXPECT_EQ(loaded.pathLength, extracted.pathLength);
            EXPECT_EQ(memcmp(loaded.registers, extracted.registers, 64), 0);
            // The round trip above would also pass with a wrong layout shared by store and load.
            // These raw reads fix the fields at 0, 8, 16 and 24 within the slot and the 64
            // registers at 28 to 91.
            EXPECT_EQ(loadLittleEndian64(image.data() + c.offset), extracted.count);
            EXPECT_EQ(loadLittleEndian64(image.data() + c.offset + 8), extracted.pathOffset);
            EXPECT_EQ(loadLittleEndian64(image.data() + c.offset + 16), extracted.lastTile);
            EXPECT_EQ(loadLittleEndian32(image.data() + c.offset + 24), extracted.pathLength);
            EXPECT_EQ(image[c.offset + 28], 1);
            EXPECT_EQ(image[c.offset + 91], 64);
        } else {
            frequent.store(image.data(), c.slot);
            auto loaded = FrequentPathSlot::load(image.data(), c.slot);
            EXPECT_EQ(loaded.count, 7u);
            EXPECT_EQ(loaded.pathOffset, 99u);
            EXPECT_EQ(loaded.lastTile, 3u);
            EXPECT_EQ(loaded.pathLength, 12u);
            EXPECT_EQ(loadLittleEndian64(image.data() + c.offset + 8), 99u);
            EXPECT_EQ(loadLittleEndian32(image.data() + c.offset + 24), 12u);
        }
        // Nothing outside the slot changes
        uint64_t slotSize = c.isExtracted ? TileFormat::extractedSlotSize : TileFormat::frequentSlotSize;
        // The image was zeroed for this case, so a nonzero byte outside the slot can only come
        // from this store, for instance one that runs into the neighbouring slot.
        for (uint64_t index = 0; index < image.size(); ++index) {
            if (index < c.offset || index >= c.offset + slotSize) {
                ASSERT_EQ(image[index], 0) << index;
            }
        }
    }

    // Replacing a slot overwrites all of its fields
    extracted.store(header.data(), 5);
    // The fields left unset here have to be written as zeros too, or the new path would inherit
    // the registers and the last tile of the old one.
    ExtractedPathSlot replacement;
    replacement.count = 2;
    replacement.pathLength = 6;
    replacement.store(header.data(), 5);
    auto loaded = ExtractedPathSlot::load(header.data(), 5);
    EXPECT_EQ(loaded.pathOffset, 0u);
    EXPECT_EQ(loaded.lastTile, 0u);
    EXPECT_EQ(loaded.registers[63], 0);
}
//---------------------------------------------------------------------------
TEST(TileFormatTest, SummarySlotToReplace) {
    struct Case {
        const char* name;
        vector<pair<uint64_t, uint64_t>> countAndLastTile;
        uint32_t chosen;
    };
    // The slot with the smallest count + lastTile is chosen, and among equals the one with the
    // highest index. In the tie case slots 0 to 2 all have the sum 4, so slot 2 goes. In the last
    // case the sums are 11, 10 and 12, so slot 1 goes although slot 0 has the smallest count.
    const Case cases[] = {
        // Free slots fill from the last one down
        {"all free", vector<pair<uint64_t, uint64_t>>(64), 63},
        {"last taken", {{0, 0}, {0, 0}, {0, 0}, {1, 4}}, 2},
        {"smallest sum", {{3, 1}, {1, 1}, {2, 4}}, 1},
        {"ties go to the highest", {{2, 2}, {1, 3}, {4, 0}, {3, 5}}, 2},
        {"sum of count and last tile", {{1, 10}, {9, 1}, {5, 7}}, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vector<FrequentPathSlot> slots(c.countAndLastTile.size());
        for (size_t index = 0; index < slots.size(); ++index) {
            slots[index].count = c.countAndLastTile[index].first;
            slots[index].lastTile = c.countAndLastTile[index].second;
            // Keeps the slots consistent: a taken slot has a path, while a free one has length 0
            // along with its zero count.
            slots[index].pathLength = slots[index].count ? 4 : 0;
        }
        EXPECT_EQ(summarySlotToReplace(slots.data(), static_cast<uint32_t>(slots.size())), c.chosen);
    }
    // Default-constructed slots count as free, so an empty summary of either kind hands out its
    // last slot first.
    vector<ExtractedPathSlot> extracted(TileFormat::extractedSlotCount);
    EXPECT_EQ(summarySlotToReplace(extracted.data(), TileFormat::extractedSlotCount), 63u);
    vector<FrequentPathSlot> frequent(TileFormat::frequentSlotCount);
    EXPECT_EQ(summarySlotToReplace(frequent.data(), TileFormat::frequentSlotCount), 255u);
}
//---------------------------------------------------------------------------
TEST(TileFormatTest, RecordedTileShiftWins) {
    // A relation created with one tile size is read with it after the setting changed
    vector<uint8_t> header = zeroHeader();
    {
        // The scope ends before the checks below, so the shift they get can come only from the
        // header.
        TileShiftScope scope("12");
        TileFormat::formatDataHeader(header.data(), tuplesPerTileShiftSetting.get());
    }
    // The record is the shift plus one, which leaves 0 to mean that nothing was recorded: shift 12
    // is stored as 13. The literal offset pins its place right behind the frequent summary.
    EXPECT_EQ(loadLittleEndian32(header.data() + 13072), 13u);
    // A nonzero capacity, here three tiles of 4096 tuples, makes this the header of a file that
    // already has tiles.
    storeLittleEndian64(header.data() + 8, 4096 * 3);
    for (const char* now : {"12", "10", "44", "0"}) {
        TileShiftScope scope(now);
        // The existing blocks were laid out with shift 12, so following a setting of 10 or 0 would
        // compute wrong offsets for them.
        EXPECT_EQ(TileFormat::useRecordedTileShift(header.data(), "P.1_0.data"), 12u) << now;
    }
    // Shifts count modulo 32 when recorded too
    TileFormat::formatDataHeader(header.data(), 33);
    EXPECT_EQ(TileFormat::useRecordedTileShift(header.data(), "P.1_0.data"), 1u);
    // Formatting leaves nothing of the old header
    EXPECT_EQ(loadLittleEndian64(header.data() + 8), 0u);
}
//---------------------------------------------------------------------------
TEST(TileFormatTest, UnrecordedTileShift) {
    struct Case {
        const char* name;
        // The stored form, shift plus one: 1 to 32 are valid and 0 means no record.
        uint32_t record;
        uint64_t capacity;
        const char* setting;
        // Either the shift used and the record afterwards, or the SQLSTATE and message, so one
        // comparison covers success and failure.
        const char* outcome;
    };
    // Once there are tiles, a missing record can't be filled in from the setting: a capacity of
    // 4096 may be one tile of shift 12 or four of shift 10. Record 33 would stand for shift 32,
    // one past the largest.
    const Case cases[] = {
        // A header without tiles takes the setting's value and keeps it
        {"empty header", 0, 0, "9", "shift 9 record 10"},
        {"empty header, shift modulo 32", 0, 0, "35", "shift 3 record 4"},
        {"tiles without record", 0, 4096, "12", "58030 data file P.7_0.data does not record its tile size"},
        {"record out of range", 33, 4096, "12", "58030 data file P.7_0.data records an invalid tile size"},
        {"largest record", 32, 4096, "12", "shift 31 record 32"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TileShiftScope scope(c.setting);
        auto header = zeroHeader();
        storeLittleEndian32(header.data() + TileFormat::tileShiftRecordOffset, c.record);
        storeLittleEndian64(header.data() + 8, c.capacity);
        string outcome;
        try {
            uint32_t shift = TileFormat::useRecordedTileShift(header.data(), "P.7_0.data");
            // Read after the call, because useRecordedTileShift writes the record into a header
            // without tiles: a setting of 9 leaves 10 there.
            outcome = "shift " + to_string(shift) + " record " + to_string(loadLittleEndian32(header.data() + TileFormat::tileShiftRecordOffset));
        } catch (const RuntimeException& e) {
            outcome = e.sqlState() + " " + e.what();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}
//---------------------------------------------------------------------------
TEST(TileFormatTest, SketchRegisters) {
    struct Case {
        uint64_t hash;
        unsigned reg;
        uint8_t rank;
    };
    // The top six bits of the hash pick the register, and the rank is one plus the number of zeros
    // before the first set bit among the other 58. With only bit 52 set, bits 57 to 53 are zero,
    // so the rank is 6; with none of the 58 set it is 59.
    const Case cases[] = {
        {0, 0, 59},
        {uint64_t(1) << 57, 0, 1},
        {uint64_t(1) << 52, 0, 6},
        {~uint64_t(0), 63, 1},
        {uint64_t(0x3F) << 58, 63, 59},
        {(uint64_t(5) << 58) | 1, 5, 58},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.hash);
        uint8_t registers[64] = {};
        TileSketch::add(registers, c.hash);
        EXPECT_EQ(registers[c.reg], c.rank);
        // A lower rank never lowers a register
        TileSketch::add(registers, c.hash | (uint64_t(1) << 57));
        // Setting bit 57 keeps the same register but lowers the rank to 1, so the register must
        // keep its maximum.
        EXPECT_EQ(registers[c.reg], c.rank);
    }

    // One formula for every fixed width: a byte's (v << 56) is its zero-extended byte swap
    for (uint64_t v : {uint64_t(0), uint64_t(1), uint64_t(0x7F), uint64_t(0xFF)}) EXPECT_EQ(TileSketch::hashFixed(v), ((v << 56) * 0x9e3779b97f4a7c55ull) ^ (v * 0x9e3779b97f4a7c15ull)) << v;
    // Two bytes tell the swap from a plain shift: 0x0102 << 56 would lose the 01, while the swap
    // keeps both bytes as 0x0201 at the top.
    EXPECT_EQ(TileSketch::hashFixed(0x0102), (0x0201000000000000ull * 0x9e3779b97f4a7c55ull) ^ (0x0102ull * 0x9e3779b97f4a7c15ull));

    // A missing value: register 0 at least 59 for fixed widths, the hash of 16 zero bytes otherwise
    uint8_t fixed[64] = {};
    TileSketch::addMissing(fixed, false);
    // Both products in hashFixed are 0 for v = 0, so a missing fixed-width value acts like a
    // stored 0: hash 0 goes to register 0 with rank 59.
    EXPECT_EQ(fixed[0], 59);
    uint8_t strings[64] = {}, expected[64] = {};
    TileSketch::addMissing(strings, true);
    TileSketch::add(expected, TileSketch::hashBytes(string(16, '\0')));
    EXPECT_EQ(memcmp(strings, expected, 64), 0);

    uint8_t target[64] = {}, source[64] = {};
    target[1] = 3;
    source[1] = 2;
    source[2] = 9;
    // Merging keeps the larger rank of each register, so the order in which sketches are merged
    // doesn't matter.
    TileSketch::merge(target, source);
    EXPECT_EQ(target[1], 3);
    EXPECT_EQ(target[2], 9);
}
//---------------------------------------------------------------------------
TEST(TileFormatTest, KeyPathEncoding) {
    struct Case {
        vector<string> components;
        string encoded;
    };
    // A two-byte little-endian component count comes first, then each component with a terminating
    // zero byte; a, 0, bc takes 2 + 2 + 2 + 3 = 9 bytes. The explicit lengths are needed because
    // the literals contain zero bytes. The third literal is split because \0 followed by the digit
    // 0 would be read as one octal escape.
    const Case cases[] = {
        {{}, string("\0\0", 2)},
        {{"a"}, string("\1\0a\0", 4)},
        {{"a", "0", "bc"}, string("\3\0a\0" "0\0bc\0", 9)},
        {{""}, string("\1\0\0", 3)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(typetest::jsonbHex(c.encoded));
        EXPECT_EQ(TileKeyPath::encode(c.components), c.encoded);
        EXPECT_TRUE(TileKeyPath::isValid(c.encoded));
        EXPECT_EQ(TileKeyPath::decode(c.encoded), c.components);
    }
    // After string() come half a count, a component without its terminator, a byte left over
    // behind the last component, and a count of 2 with only one component.
    for (auto& invalid : {string(), string("\1", 1), string("\1\0a", 3), string("\1\0a\0x", 5), string("\2\0a\0", 4)}) {
        SCOPED_TRACE(typetest::jsonbHex(invalid));
        EXPECT_FALSE(TileKeyPath::isValid(invalid));
        // Malformed input has to raise an error in decode itself, even if the caller didn't ask
        // isValid first.
        EXPECT_EQ(raisedState([&] { TileKeyPath::decode(invalid); }), "XX000");
    }
    // What the format cannot store is refused, not wrapped or cut
    EXPECT_EQ(raisedState([] { TileKeyPath::encode({string("a\0b", 3)}); }), "22023");
    // The count has 16 bits, so 65536 components would wrap to 0, while 65535 still fit. In the
    // call before, the zero byte inside the component would be taken for its end when read back.
    EXPECT_EQ(raisedState([] { TileKeyPath::encode(vector<string>(65536, "k")); }), "54000");
    EXPECT_EQ(TileKeyPath::decode(TileKeyPath::encode(vector<string>(65535, "k"))).size(), 65535u);
}
//---------------------------------------------------------------------------
/// The paths the jsonb enumeration yields are encoded key paths
struct TileKeyPathEnumerationTest : typetest::JSONBRuntimeTestBase {};
//---------------------------------------------------------------------------
TEST_F(TileKeyPathEnumerationTest, EnumeratedPathsAreEncodedKeyPaths) {
    // The maxDepth - 1 arrays around one object give a path of exactly maxDepth components: the
    // array positions and then k.
    string deepest = string(JSONBRuntime::maxDepth - 1, '[') + "{\"k\": 1}" + string(JSONBRuntime::maxDepth - 1, ']');
    struct Case {
        string json;
        // Components of the last path enumerated; left empty for the deepest value, where only
        // their number is checked.
        vector<string> lastComponents;
    };
    // Array positions become decimal text: b sits in element 1 of a, which gives a, 1, b.
    const Case cases[] = {
        {"{\"a\": [10, {\"b\": \"x\"}]}", {"a", "1", "b"}},
        {"{\"\": 1, \"long key with spaces\": 2}", {"long key with spaces"}},
        {deepest, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.json.substr(0, 40));
        vector<JSONBPathRecord> records;
        JSONBRuntime::collectPaths(persistent(encode(c.json)), records);
        // An empty list would let the loop below pass without checking anything and make
        // records.back() undefined, so the test stops here.
        ASSERT_FALSE(records.empty());
        for (auto& record : records) {
            ASSERT_TRUE(TileKeyPath::isValid(record.path)) << typetest::jsonbHex(record.path);
            // Getting the same bytes back shows that the enumeration and TileKeyPath share one
            // encoding, so their paths can be compared bytewise.
            EXPECT_EQ(TileKeyPath::encode(TileKeyPath::decode(record.path)), record.path);
        }
        auto last = TileKeyPath::decode(records.back().path);
        if (c.lastComponents.empty()) {
            EXPECT_EQ(last.size(), JSONBRuntime::maxDepth);
        } else {
            EXPECT_EQ(last, c.lastComponents);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
