/*
 * Turns a constant signed divisor into a multiplier, a correction and a shift, so that a quotient
 * can be computed without a divide. The four entry points differ only in width and result layout:
 * 8, 16 and 32 bits share one packing step, while 64 bits fills separate fields. Both paths filter
 * out -1, 0 and 1 before the common search runs. Nothing is shared between calls.
 */
#include "cts/backend/SignedDivisionMagic.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The magic triple of a width, all arithmetic unsigned modulo 2^width
struct MagicTriple {
    /// The multiplier, zero-extended
    uint64_t magic = 0;
    /// +1, -1 or 0
    int32_t adjust = 0;
    /// The arithmetic shift
    uint32_t shift = 0;
};
//---------------------------------------------------------------------------
MagicTriple computeMagic(int64_t divisor, unsigned width)
// Computes multiplier, shift and adjustment of a divisor other than -1, 0, 1
{
    // Width 64 is a case of its own because shifting a 64-bit value by 64 is undefined.
    const uint64_t mask = (width == 64) ? ~uint64_t(0) : ((uint64_t(1) << width) - 1);
    const uint64_t half = uint64_t(1) << (width - 1);
    const bool negative = divisor < 0;
    // Negating in unsigned arithmetic keeps the most negative divisor valid: -128 at width 8 gives
    // 128.
    const uint64_t ad = (negative ? (uint64_t(0) - static_cast<uint64_t>(divisor)) : static_cast<uint64_t>(divisor)) & mask;
    const uint64_t t = half + (negative ? 1 : 0);
    // The largest dividend magnitude that leaves remainder ad - 1; for 7 at width 8, 128 - 1 - 2 =
    // 125.
    const uint64_t anc = t - 1 - (t % ad);

    unsigned p = width - 1;
    uint64_t q1 = half / anc, r1 = half % anc;
    uint64_t q2 = half / ad, r2 = half % ad;
    uint64_t delta;
    // Each round doubles 2^p and updates both quotients and remainders in place, so 2^p itself
    // never has to fit the width. For 7 at width 8 the search stops at p = 10 with q1 = 8, q2 =
    // 146 and delta = 5.
    do {
        ++p;
        q1 = (q1 << 1) & mask;
        r1 = (r1 << 1) & mask;
        if (r1 >= anc) {
            q1 = (q1 + 1) & mask;
            r1 -= anc;
        }
        q2 = (q2 << 1) & mask;
        r2 = (r2 << 1) & mask;
        if (r2 >= ad) {
            q2 = (q2 + 1) & mask;
            r2 -= ad;
        }
        delta = ad - r2;
    } while (q1 < delta || (q1 == delta && r1 == 0));

    MagicTriple result;
    result.magic = (q2 + 1) & mask;
    if (negative) result.magic = (uint64_t(0) - result.magic) & mask;
    // The high half of the product already drops width bits; 7 at width 8 leaves 10 - 8 = 2.
    result.shift = p - width;
    const bool magicNegative = (result.magic & half) != 0;
    // 147 for divisor 7 reads as -109 in 8 bits, 256 too low, so the high product lacks one
    // dividend.
    if (!negative && magicNegative) result.adjust = 1;
    if (negative && !magicNegative && result.magic != 0) result.adjust = -1;
    return result;
}
//---------------------------------------------------------------------------
SignedDivisionMagic packMagic(int64_t divisor, unsigned width)
// The triple of widths 8, 16 and 32 in their packed form
{
    SignedDivisionMagic result;
    // Zero must not reach the modulo in computeMagic.
    if (divisor >= -1 && divisor <= 1) return result;
    MagicTriple triple = computeMagic(divisor, width);
    // Going through uint32_t keeps -1 within the high half: -7 at width 8 packs as
    // 0xFFFFFFFF0000006D.
    result.magicAndAdjust = triple.magic | (uint64_t(static_cast<uint32_t>(triple.adjust)) << 32);
    result.shift = triple.shift;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SignedDivisionMagic signedDivisionMagic8(int8_t divisor)
// The magic triple of an 8-bit divisor
{
    return packMagic(divisor, 8);
}
//---------------------------------------------------------------------------
SignedDivisionMagic signedDivisionMagic16(int16_t divisor)
// The magic triple of a 16-bit divisor
{
    return packMagic(divisor, 16);
}
//---------------------------------------------------------------------------
SignedDivisionMagic signedDivisionMagic32(int32_t divisor)
// The magic triple of a 32-bit divisor
{
    return packMagic(divisor, 32);
}
//---------------------------------------------------------------------------
SignedDivisionMagic64 signedDivisionMagic64(int64_t divisor)
// The magic triple of a 64-bit divisor
{
    SignedDivisionMagic64 result;
    if (divisor >= -1 && divisor <= 1) return result;
    MagicTriple triple = computeMagic(divisor, 64);
    // The multiplier needs all 64 bits here, which leaves no room to pack the adjustment beside
    // it.
    result.magic = static_cast<int64_t>(triple.magic);
    result.adjust = static_cast<int8_t>(triple.adjust);
    result.shift = triple.shift;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
