/*
 * Checks the multiplier, adjustment and shift that turn a signed division by a constant into a
 * multiplication. Widths 8, 16 and 32 share one packed result type and are reached through
 * magicOf, while width 64 has its own type with separate fields. Fixed tables pin the triples of
 * ordinary divisors. The divisors -1, 0 and 1 must give all zeros, and the most negative divisor
 * of a width must give a nonzero multiplier with a shift inside the width.
 */
#include "cts/backend/SignedDivisionMagic.hpp"
#include <gtest/gtest.h>
#include <limits>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace signeddivisionmagictest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An expected triple of a width up to 32
struct MagicCase {
    unsigned width;
    int32_t divisor;
    // Holds the multiplier's bits zero-extended from its own width: the 8-bit divisor 7 has 0x93,
    // which a signed multiplication reads as -109. For a dividend of 100 the high part of -10900
    // is -43, adding the dividend once (adjust 1) gives 57, and 57 >> 2 is 14.
    uint32_t magic;
    int32_t adjust;
    uint32_t shift;
};
//---------------------------------------------------------------------------
SignedDivisionMagic magicOf(unsigned width, int32_t divisor)
// The function of the width
{
    // The divisor has to fit the width, as the casts drop the upper bits: 256 would reach the
    // 8-bit function as 0. A width other than 8 or 16 ends in the 32-bit function.
    switch (width) {
        case 8: return signedDivisionMagic8(static_cast<int8_t>(divisor));
        case 16: return signedDivisionMagic16(static_cast<int16_t>(divisor));
        default: return signedDivisionMagic32(divisor);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SignedDivisionMagicTest, KnownTriples) {
    const MagicCase cases[] = {
        {32, 3, 0x55555556, 0, 0},
        {32, 5, 0x66666667, 0, 1},
        {32, 7, 0x92492493, 1, 2},
        {32, -7, 0x6DB6DB6D, -1, 2},
        {32, 2, 0x80000001, 1, 0},
        {16, 7, 0x4925, 0, 1},
        {8, 7, 0x93, 1, 2},
        {8, -3, 0x55, -1, 1},
        // The most negative 32-bit divisor
        {32, std::numeric_limits<int32_t>::min(), 0x7FFFFFFF, -1, 30},
    };
    for (auto& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " divisor " + std::to_string(c.divisor));
        SignedDivisionMagic result = magicOf(c.width, c.divisor);
        // For {8, -3} the packed word compared last is 0xFFFFFFFF00000055.
        EXPECT_EQ(result.magic(), c.magic);
        EXPECT_EQ(result.adjust(), c.adjust);
        EXPECT_EQ(result.shift, c.shift);
        // The adjustment is packed as 1, 0xFFFFFFFF or 0 above the zero-extended multiplier
        EXPECT_EQ(result.magicAndAdjust, c.magic | (uint64_t(static_cast<uint32_t>(c.adjust)) << 32));
    }
}
//---------------------------------------------------------------------------
TEST(SignedDivisionMagicTest, MinusOneZeroAndOneGiveZero) {
    // Divisor 0 is accepted as well and yields the same zeros as 1 and -1, so the result alone
    // does not tell the three apart.
    for (int32_t divisor : {-1, 0, 1}) {
        SCOPED_TRACE(divisor);
        for (unsigned width : {8u, 16u, 32u}) {
            SignedDivisionMagic result = magicOf(width, divisor);
            EXPECT_EQ(result.magicAndAdjust, 0u);
            EXPECT_EQ(result.shift, 0u);
        }
        SignedDivisionMagic64 wide = signedDivisionMagic64(divisor);
        EXPECT_EQ(wide.magic, 0);
        EXPECT_EQ(wide.adjust, 0);
        EXPECT_EQ(wide.shift, 0u);
        EXPECT_EQ(wide.zero, 0u);
    }
}
//---------------------------------------------------------------------------
TEST(SignedDivisionMagicTest, SixtyFourBitTriples) {
    struct Case {
        int64_t divisor;
        // Unsigned, because 0xB6DB6DB6DB6DB6DB does not fit int64_t. It is the negation of the
        // multiplier for 7, and -7 keeps the same shift.
        uint64_t magic;
        int8_t adjust;
        uint32_t shift;
    };
    const Case cases[] = {
        {3, 0x5555555555555556, 0, 0},
        {5, 0x6666666666666667, 0, 1},
        {7, 0x4924924924924925, 0, 1},
        {-7, 0xB6DB6DB6DB6DB6DB, 0, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.divisor);
        SignedDivisionMagic64 result = signedDivisionMagic64(c.divisor);
        EXPECT_EQ(static_cast<uint64_t>(result.magic), c.magic);
        EXPECT_EQ(result.adjust, c.adjust);
        EXPECT_EQ(result.shift, c.shift);
        EXPECT_EQ(result.zero, 0u);
    }
}
//---------------------------------------------------------------------------
TEST(SignedDivisionMagicTest, MostNegativeDivisorsAreAccepted) {
    // Whether the triples divide correctly is checked through the VM's
    // magic division; here: a triple with a shift inside the width
    EXPECT_LT(signedDivisionMagic8(std::numeric_limits<int8_t>::min()).shift, 8u);
    // A shift below the width would also hold for the all-zero triple of -1, 0 and 1, so the
    // multiplier has to be nonzero too.
    EXPECT_NE(signedDivisionMagic8(std::numeric_limits<int8_t>::min()).magic(), 0u);
    EXPECT_LT(signedDivisionMagic16(std::numeric_limits<int16_t>::min()).shift, 16u);
    EXPECT_NE(signedDivisionMagic16(std::numeric_limits<int16_t>::min()).magic(), 0u);
    SignedDivisionMagic64 wide = signedDivisionMagic64(std::numeric_limits<int64_t>::min());
    EXPECT_LT(wide.shift, 64u);
    EXPECT_NE(wide.magic, 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
