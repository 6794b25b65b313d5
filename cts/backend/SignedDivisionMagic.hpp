#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The multiplier, correction and shift that replace a signed division by a
/// constant for widths 8, 16 and 32: the multiplier zero-extended in the low
/// 32 bits, the adjustment (+1 add the dividend, -1 subtract it, 0 neither)
/// in the high 32 bits as 1, 0xFFFFFFFF or 0
struct SignedDivisionMagic {
    /// Multiplier (low half) and adjustment (high half)
    uint64_t magicAndAdjust = 0;
    /// The arithmetic shift of the corrected high product
    uint32_t shift = 0;

    /// The multiplier as a signed number of the width
    uint32_t magic() const { return static_cast<uint32_t>(magicAndAdjust); }
    /// The adjustment: +1, -1 or 0
    int32_t adjust() const { return static_cast<int32_t>(magicAndAdjust >> 32); }
};
//---------------------------------------------------------------------------
/// The same for width 64
struct SignedDivisionMagic64 {
    /// The multiplier
    int64_t magic = 0;
    /// The adjustment: +1, -1 or 0
    int8_t adjust = 0;
    /// The arithmetic shift
    uint32_t shift = 0;
    /// Always zero
    uint64_t zero = 0;
};
//---------------------------------------------------------------------------
/// The magic triple of an 8-bit divisor; all zero for -1, 0 and 1
SignedDivisionMagic signedDivisionMagic8(int8_t divisor);
/// The magic triple of a 16-bit divisor; all zero for -1, 0 and 1
SignedDivisionMagic signedDivisionMagic16(int16_t divisor);
/// The magic triple of a 32-bit divisor; all zero for -1, 0 and 1
SignedDivisionMagic signedDivisionMagic32(int32_t divisor);
/// The magic triple of a 64-bit divisor; all zero for -1, 0 and 1
SignedDivisionMagic64 signedDivisionMagic64(int64_t divisor);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
