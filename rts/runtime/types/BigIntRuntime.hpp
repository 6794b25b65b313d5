#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Reads an unsigned run of decimal digits starting at cursor, eight digits
/// per step, and moves cursor to the first non-digit (at most end). Signs,
/// spaces and points are left to the caller. No digit at all, or a value
/// beyond 64 bits, raises 22P02 when raise is set; otherwise it returns 0 and
/// leaves cursor where it was, so an unmoved cursor tells the failure.
uint64_t parseDecimalInteger(const char*& cursor, const char* end, bool raise);
//---------------------------------------------------------------------------
/// The messages of invalid number texts, shared by the number runtimes
namespace numbertext {
inline constexpr const char* noDigitsMessage = "invalid number format: no digits found";
inline constexpr const char* outsideRangeMessage = "invalid number format: value outside range";
inline constexpr const char* invalidCharactersMessage = "invalid number format: invalid characters";
inline constexpr const char* lossOfPrecisionMessage = "invalid number format: loss of precision";
}
//---------------------------------------------------------------------------
/// A number text without its surrounding blanks and its sign
struct SignedNumberText {
    /// The first character after the sign
    const char* begin;
    /// The end without trailing blanks
    const char* end;
    /// Was the sign '-'?
    bool negative;
};
/// Trims blanks (' ') at both ends and reads an optional '+' or '-'
SignedNumberText splitNumberSign(const char* begin, const char* end);
/// The signed 64-bit value of a magnitude and a sign; false when it does not fit
bool applyNumberSign(uint64_t magnitude, bool negative, int64_t& result);
/// The message for a number text whose integer digits at [begin, end) did
/// not parse: no digits, too many, or another character
const char* integerDigitsFailure(const char* begin, const char* end);
//---------------------------------------------------------------------------
/// Run-time functions of the 64-bit integer type: text input and output,
/// rounding to a power of ten and the probe of constant IN-list tables.
///
/// An IN-list table starts with a 64-bit header (bits 0-5 the shift s, bits
/// 32-63 the probe limit L) followed by 64-bit slots; an empty slot holds the
/// smallest 64-bit integer, which therefore cannot be a member. A value v
/// lives between its home slot probeHash(v) >> s and home + L.
struct BigIntRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Writes the decimal text, '-' in front of a negative value
    static void output(OutputTarget* target, TypeWord type, int64_t value);
    /// Reads an optionally signed decimal integer between spaces; a point
    /// may follow when only zeros come after it. Invalid text raises 22P02,
    /// or, when error is given, sets *error and returns 0 (*error is cleared
    /// on success). A temporary text is released.
    static int64_t input(RuntimeString text, TypeWord type, bool* error);
    /// As input, but a value outside lowest ... highest is invalid as well;
    /// the input of the narrower integer types
    static int64_t inputInRange(RuntimeString text, TypeWord type, bool* error, int64_t lowest, int64_t highest);
    /// Rounds half away from zero to digits decimal places (negative: left
    /// of the point); a result beyond 64 bits raises "bigint out of range"
    /// (22003)
    static int64_t round2(int64_t value, int32_t digits);
    /// Truncates toward zero to digits decimal places
    static int64_t trunc2(int64_t value, int32_t digits);

    /// The directions of roundToPowerOfTen
    enum class Rounding : uint8_t { Ceiling, Floor, HalfAwayFromZero, TowardZero };
    /// value rounded to a multiple of 10^digits in the direction, any number
    /// of digits; a result beyond the 64-bit range raises 22003 with the
    /// message. Works on the magnitude, so the smallest value works.
    static int64_t roundToPowerOfTen(int64_t value, uint32_t digits, Rounding rounding, const char* overflowMessage);
    /// Is value in the IN-list table?
    static bool probeInTable(const void* table, int64_t value);

    /// The hash that places a value in an IN-list table
    static uint64_t probeHash(uint64_t value) { return (__builtin_bswap64(value) * 0x9e3779b97f4a7c55ull) ^ (value * 0x9e3779b97f4a7c15ull); }
    /// Linear probing of IN-list slots from home to home + limit inclusive;
    /// an empty slot ends the search
    template <typename Slot>
    static bool probeSlots(const Slot* slots, uint64_t home, uint64_t limit, Slot value, Slot empty) {
        for (uint64_t index = home, last = home + limit; index <= last; ++index) {
            if (slots[index] == value) return true;
            if (slots[index] == empty) return false;
        }
        return false;
    }
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of BigIntRuntime
struct BigIntRuntime::Descriptors {
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor round2;
    static const RuntimeFunctionDescriptor trunc2;
    static const RuntimeFunctionDescriptor probeInTable;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
