#pragma once
//---------------------------------------------------------------------------
#include <array>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A signed 128-bit integer (two's complement, low word first)
using int128 = __int128;
/// An unsigned 128-bit integer
using uint128 = unsigned __int128;
//---------------------------------------------------------------------------
/// Reciprocal of 10^n for 64-bit inputs:
/// x / 10^n = high64((x >> preShift) * multiplier) >> postShift
struct Pow10Reciprocal64 {
    /// 10^n
    uint64_t power;
    /// The multiplier
    uint64_t multiplier;
    /// Right shift of the input
    uint32_t preShift;
    /// Right shift of the product's high word
    uint32_t postShift;
};
//---------------------------------------------------------------------------
/// Reciprocal of 10^n for 128-bit inputs:
/// x / 10^n = high128((x >> preShift) * multiplier) >> postShift
struct Pow10Reciprocal128 {
    /// 10^n, high word
    uint64_t powerHigh;
    /// 10^n, low word
    uint64_t powerLow;
    /// The multiplier, high word
    uint64_t multiplierHigh;
    /// The multiplier, low word
    uint64_t multiplierLow;
    /// Right shift of the input
    uint32_t preShift;
    /// Right shift of the product's high half
    uint32_t postShift;
};
//---------------------------------------------------------------------------
/// Reciprocal of 10^n for 256-bit inputs:
/// x / 10^n = high256((x >> preShift) * multiplier) >> postShift
struct Pow10Reciprocal256 {
    /// The multiplier, most significant word first
    uint64_t multiplier[4];
    /// Right shift of the input
    uint32_t preShift;
    /// Right shift of the product's high half
    uint32_t postShift;
};
//---------------------------------------------------------------------------
/// Exact arithmetic on 128-bit integers: multiplication with overflow
/// detection, division, and scaling by powers of ten through 256-bit
/// intermediates. Powers of ten are divided by reciprocal multiplication,
/// never by a divide instruction. Nothing throws; overflow is reported through
/// a flag byte (1 on overflow, else 0) and zero divisors are the caller's to
/// reject.
class Int128Logic {
    public:
    /// The descriptors through which generated code calls mulWithOverflow
    /// and mulShift10 (defined with the decimal runtime, rts/runtime/types/BigNumericRuntime)
    struct Descriptors;
    /// A signed quotient and remainder
    struct DivModResult {
        /// The quotient, truncated toward zero
        int128 quotient;
        /// The remainder, with the sign of the dividend
        int128 remainder;
    };
    /// An unsigned quotient and remainder
    struct UnsignedDivModResult {
        /// The quotient
        uint128 quotient;
        /// The remainder
        uint128 remainder;
    };

    /// Reciprocals for 64-bit inputs, indexed by n = 0 to 19 (row 0 is the identity, handled by the callers)
    static const std::array<Pow10Reciprocal64, 20> pow10Table64;
    /// Reciprocals for 128-bit inputs, indexed by n = 0 to 38 (row 0 is the identity, handled by the callers)
    static const std::array<Pow10Reciprocal128, 39> pow10Table128;
    /// Reciprocals for 256-bit inputs, indexed by n - 1 for n = 1 to 38
    static const std::array<Pow10Reciprocal256, 38> pow10Table256;

    /// x * y modulo 2^128
    static int128 mul(int128 x, int128 y);
    /// x * y modulo 2^128; *overflow is set when the product is outside the signed range
    static int128 mulWithOverflow(int128 x, int128 y, uint8_t* overflow);
    /// Quotient truncated toward zero and remainder with the sign of x; y must not be 0
    static DivModResult divMod(int128 x, int128 y);
    /// x / 10^n truncated toward zero and the remainder; n = 0 gives (x, 0), n > 38 gives (0, x)
    static DivModResult divModPow10(int128 x, unsigned n);
    /// x / 10^n and the remainder; n = 0 gives (x, 0), n > 38 gives (0, x)
    static UnsignedDivModResult divModPow10Unsigned(uint128 x, unsigned n);
    /// x / 10^n truncated toward zero; n = 0 gives x, n > 19 gives 0
    static int64_t divPow10(int64_t x, unsigned n);
    /// (x * y) / z truncated toward zero with a 256-bit product; z must not be 0.
    /// *overflow is set when the quotient does not fit
    static int128 mulDiv(int128 x, int128 y, int128 z, uint8_t* overflow);
    /// (x * y) / z rounded half away from zero with a 256-bit product; z must not be 0.
    /// *overflow is set when the rounded quotient does not fit
    static int128 mulDivRounded(int128 x, int128 y, int128 z, uint8_t* overflow);
    /// (x * y) / 10^n truncated toward zero with a 256-bit product; n is at most 38.
    /// *overflow is set when the quotient does not fit
    static int128 mulShift10(int128 x, int128 y, uint32_t n, uint8_t* overflow);
    /// *x * *y modulo 2^128
    static uint128 mulUnsigned(const uint128* x, const uint128* y);
    /// Writes *x * *y modulo 2^128 to *result; returns true when the product is 2^128 or more
    static bool mulUnsignedWithOverflow(const uint128* x, const uint128* y, uint128* result);
    /// Returns *x / *y and writes the remainder to *remainder; *y must not be 0
    static uint128 divModUnsigned(const uint128* x, const uint128* y, uint128* remainder);
};
//---------------------------------------------------------------------------
/// A calendar date
struct YearMonthDay {
    /// The year; negative years are allowed
    int32_t year;
    /// The month, 1 to 12
    uint32_t month;
    /// The day of the month
    int32_t day;
};
//---------------------------------------------------------------------------
/// The value truncated toward zero, by the platform's conversion
int128 int128FromDouble(double value);
/// The nearest double, by the platform's conversion
double int128ToDouble(int128 value);
/// The day of the year, 1 for January 1st
int32_t dayOfYear(const YearMonthDay& date);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
