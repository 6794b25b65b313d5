#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Int128Logic.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Run-time functions of the wide fixed-point decimal: a value is a signed
/// 128-bit integer v standing for v / 10^s, s being the scale of the type
/// word. Operands arrive at equal scale; where a rescaling is needed the
/// caller passes the decimal shift n (0 to 38) explicitly.
///
/// Arithmetic comes in a plain variant (wrapping, or relying on valid
/// input), a Trap variant raising 22003 "numeric overflow" or 22012
/// "division by zero", and a Check variant that sets *flag to 1 on failure
/// and to 0 otherwise. Division truncates toward zero, or in the Round
/// variants (the quotient operator) rounds half away from zero.
struct BigNumericRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// i / 10^n; *flag (when given) tells a non-zero remainder
    static int128 fromIntShiftDown(int64_t value, uint32_t shift, bool* flag);
    /// i * 10^n, wrapping
    static int128 fromIntShiftUp(int64_t value, uint32_t shift);
    /// i * 10^n; overflow raises 22003
    static int128 fromIntShiftUpTrap(int64_t value, uint32_t shift);
    /// i * 10^n; *flag tells an overflow
    static int128 fromIntShiftUpOverflow(int64_t value, uint32_t shift, bool* flag);
    /// x at scale n from its shortest digits, rounded half away from zero
    /// (DoubleRuntime::toDecimal); NaN, infinities or a result outside the
    /// 128-bit range raise 22003, with or without check
    static int128 fromDouble(double value, uint32_t shift, bool check);
    /// As fromDouble; *flag tells NaN, infinities or a result outside the 128-bit range, which give 0
    static int128 fromDoubleCheck(double value, uint32_t shift, bool* flag);

    /// The low word; with trap, a value outside 64 bits raises 22003
    static int64_t toInt(int128 value, bool trap);
    /// The low word; *flag tells a value outside 64 bits
    static int64_t toIntCheck(int128 value, bool* flag);
    /// a * 10^n as 64 bits; with trap, an overflow of the product or of 64 bits raises 22003
    static int64_t toIntShiftUp(int128 value, uint32_t shift, bool trap);
    /// a * 10^n as 64 bits; *flag tells either overflow
    static int64_t toIntShiftUpCheck(int128 value, uint32_t shift, bool* flag);
    /// a / 10^n, with round half away from zero; with trap, a result outside 64 bits raises 22003
    static int64_t toIntShiftDown(int128 value, uint32_t shift, bool trap, bool round);
    /// As toIntShiftDown; *flag tells a result outside 64 bits
    static int64_t toIntShiftDownRoundCheck(int128 value, uint32_t shift, bool round, bool* flag);
    /// a / 10^n truncated; *flag tells a result outside 64 bits or a non-zero remainder
    static int64_t toIntShiftDownCheck(int128 value, uint32_t shift, bool* flag);
    /// double(a) / 10^n
    static double toDouble(int128 value, uint32_t shift);
    /// Does a have more digits than the precision p (1 to 37; otherwise false)?
    static bool exceedsPrecision(int128 value, int64_t precision);

    /// a * 10^n, wrapping
    static int128 shiftUp(int128 value, uint32_t shift);
    /// a * 10^n; overflow raises 22003
    static int128 shiftUpTrap(int128 value, uint32_t shift);
    /// a * 10^n; *flag tells an overflow
    static int128 shiftUpCheck(int128 value, uint32_t shift, bool* flag);
    /// a / 10^n
    static int128 shiftDown(int128 value, uint32_t shift);
    /// a / 10^n; *flag tells a non-zero remainder
    static int128 shiftDownCheck(int128 value, uint32_t shift, bool* flag);

    /// -1, 0 or 1
    static int32_t compare(int128 left, int128 right);
    /// Order of a against b * 10^n; an overflowing product is beyond every a
    static int32_t compareShiftUp(int128 left, int128 right, uint32_t shift);
    /// Order of a * 10^n against b; an overflowing product is beyond every b
    static int32_t compareShiftDown(int128 left, int128 right, uint32_t shift);
    /// Order of a against c
    static int32_t compareInt(int128 left, int64_t right);
    /// Order of a against c * 10^n; an overflowing product is beyond every a
    static int32_t compareIntShiftUp(int128 left, int64_t right, uint32_t shift);
    /// Order of a * 10^n against c; an overflowing product is beyond every c
    static int32_t compareIntShiftDown(int128 left, int64_t right, uint32_t shift);
    /// Order of a / 10^n against d as doubles; NaN gives -1
    static int32_t compareDouble(int128 left, double right, uint32_t shift);

    /// a + b, wrapping
    static int128 add(int128 left, int128 right);
    /// a + b; overflow raises 22003
    static int128 addTrap(int128 left, int128 right);
    /// a - b, wrapping
    static int128 sub(int128 left, int128 right);
    /// a - b; overflow raises 22003
    static int128 subTrap(int128 left, int128 right);
    /// a / 10^m + b / 10^n, exact and then truncated toward zero, wrapping
    static int128 addShiftDown(int128 left, int128 right, uint32_t leftShift, uint32_t rightShift);
    /// a / 10^m + b / 10^n truncated; overflow raises 22003
    static int128 addShiftDownTrap(int128 left, int128 right, uint32_t leftShift, uint32_t rightShift);
    /// a / 10^m - b / 10^n, exact and then truncated toward zero, wrapping
    static int128 subShiftDown(int128 left, int128 right, uint32_t leftShift, uint32_t rightShift);
    /// a / 10^m - b / 10^n truncated; overflow raises 22003
    static int128 subShiftDownTrap(int128 left, int128 right, uint32_t leftShift, uint32_t rightShift);
    /// The low 128 bits of a * b
    static int128 mul(int128 left, int128 right);
    /// a * b; overflow raises 22003
    static int128 mulTrap(int128 left, int128 right);
    /// a * b / 10^n through a 256-bit product
    static int128 mulShift(int128 left, int128 right, uint32_t shift);
    /// a * b / 10^n; overflow raises 22003
    static int128 mulShiftTrap(int128 left, int128 right, uint32_t shift);
    /// a * 10^n / b truncated, through a 256-bit product, wrapping; b = 0 gives 0
    static int128 div(int128 left, int128 right, uint32_t shift);
    /// a * 10^n / b truncated; b = 0 raises 22012, overflow 22003
    static int128 divTrap(int128 left, int128 right, uint32_t shift);
    /// a * 10^n / b rounded, through a 256-bit product, wrapping; b = 0 gives 0
    static int128 divRound(int128 left, int128 right, uint32_t shift);
    /// a * 10^n / b rounded; b = 0 raises 22012, overflow (by the rounding too) 22003
    static int128 divRoundTrap(int128 left, int128 right, uint32_t shift);
    /// The remainder of a / b with the sign of a; b = 0 gives 0
    static int128 rem(int128 left, int128 right);
    /// The remainder of a / b; b = 0 raises 22012
    static int128 remTrap(int128 left, int128 right);
    /// i * 10^n / c truncated, through a 256-bit product, low 64 bits; c = 0 gives -i
    static int64_t divInt(int64_t left, int64_t right, uint32_t shift);
    /// i * 10^n / c truncated; c = 0 raises 22012, a quotient outside 64 bits 22003
    static int64_t divIntTrap(int64_t left, int64_t right, uint32_t shift);
    /// i * 10^n / c rounded, through a 256-bit product, low 64 bits; c = 0 gives -i
    static int64_t divIntRound(int64_t left, int64_t right, uint32_t shift);
    /// i * 10^n / c rounded; c = 0 raises 22012, a quotient outside 64 bits 22003
    static int64_t divIntRoundTrap(int64_t left, int64_t right, uint32_t shift);

    /// |a|, wrapping
    static int128 abs(int128 value);
    /// |a|; the smallest value raises 22003
    static int128 absTrap(int128 value);
    /// -a, wrapping
    static int128 neg(int128 value);
    /// -a; the smallest value raises 22003
    static int128 negTrap(int128 value);
    /// -1, 0 or 1
    static int32_t sign(int128 value);

    // The rounding family raises "numeric overflow" (22003) for a result
    // beyond 128 bits instead of wrapping

    /// The smallest integer not below the value, at scale s
    static int128 ceil(int128 value, uint32_t scale);
    /// The largest integer not above the value, at scale s
    static int128 floor(int128 value, uint32_t scale);
    /// The nearest integer, halves away from zero, at scale s
    static int128 round(int128 value, uint32_t scale);
    /// The integer part, at scale s
    static int128 trunc(int128 value, uint32_t scale);
    /// Rounded half away from zero to digits decimal places (negative: left of the point), at scale s
    static int128 round2(int128 value, int32_t digits, uint32_t scale);
    /// Truncated toward zero to digits decimal places, at scale s
    static int128 trunc2(int128 value, int32_t digits, uint32_t scale);

    /// Writes the decimal text at the type's scale (0 for an array type word);
    /// the scale is at most 38
    static void output(OutputTarget* target, TypeWord type, int128 value);
    /// Reads a decimal number at the type's scale (0 for an array type word):
    /// optional sign, digits, fraction and an unsigned exponent between
    /// spaces. Invalid text raises 22P02 and a value of more digits than a
    /// precision below 38 raises 22003; when error is given, either sets
    /// *error and returns 0. A temporary text is released.
    static int128 input(RuntimeString text, TypeWord type, bool* error);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of BigNumericRuntime
struct BigNumericRuntime::Descriptors {
    static const RuntimeFunctionDescriptor fromIntShiftDown;
    static const RuntimeFunctionDescriptor fromIntShiftUp;
    static const RuntimeFunctionDescriptor fromIntShiftUpTrap;
    static const RuntimeFunctionDescriptor fromIntShiftUpOverflow;
    static const RuntimeFunctionDescriptor fromDouble;
    static const RuntimeFunctionDescriptor fromDoubleCheck;
    static const RuntimeFunctionDescriptor toInt;
    static const RuntimeFunctionDescriptor toIntCheck;
    static const RuntimeFunctionDescriptor toIntShiftUp;
    static const RuntimeFunctionDescriptor toIntShiftUpCheck;
    static const RuntimeFunctionDescriptor toIntShiftDown;
    static const RuntimeFunctionDescriptor toIntShiftDownRoundCheck;
    static const RuntimeFunctionDescriptor toIntShiftDownCheck;
    static const RuntimeFunctionDescriptor toDouble;
    static const RuntimeFunctionDescriptor exceedsPrecision;
    static const RuntimeFunctionDescriptor shiftUp;
    static const RuntimeFunctionDescriptor shiftUpTrap;
    static const RuntimeFunctionDescriptor shiftUpCheck;
    static const RuntimeFunctionDescriptor shiftDown;
    static const RuntimeFunctionDescriptor shiftDownCheck;
    static const RuntimeFunctionDescriptor compare;
    static const RuntimeFunctionDescriptor compareShiftUp;
    static const RuntimeFunctionDescriptor compareShiftDown;
    static const RuntimeFunctionDescriptor compareInt;
    static const RuntimeFunctionDescriptor compareIntShiftUp;
    static const RuntimeFunctionDescriptor compareIntShiftDown;
    static const RuntimeFunctionDescriptor compareDouble;
    static const RuntimeFunctionDescriptor add;
    static const RuntimeFunctionDescriptor addTrap;
    static const RuntimeFunctionDescriptor sub;
    static const RuntimeFunctionDescriptor subTrap;
    static const RuntimeFunctionDescriptor addShiftDown;
    static const RuntimeFunctionDescriptor addShiftDownTrap;
    static const RuntimeFunctionDescriptor subShiftDown;
    static const RuntimeFunctionDescriptor subShiftDownTrap;
    static const RuntimeFunctionDescriptor mul;
    static const RuntimeFunctionDescriptor mulTrap;
    static const RuntimeFunctionDescriptor mulShift;
    static const RuntimeFunctionDescriptor mulShiftTrap;
    static const RuntimeFunctionDescriptor div;
    static const RuntimeFunctionDescriptor divTrap;
    static const RuntimeFunctionDescriptor divRound;
    static const RuntimeFunctionDescriptor divRoundTrap;
    static const RuntimeFunctionDescriptor rem;
    static const RuntimeFunctionDescriptor remTrap;
    static const RuntimeFunctionDescriptor divInt;
    static const RuntimeFunctionDescriptor divIntTrap;
    static const RuntimeFunctionDescriptor divIntRound;
    static const RuntimeFunctionDescriptor divIntRoundTrap;
    static const RuntimeFunctionDescriptor abs;
    static const RuntimeFunctionDescriptor absTrap;
    static const RuntimeFunctionDescriptor neg;
    static const RuntimeFunctionDescriptor negTrap;
    static const RuntimeFunctionDescriptor sign;
    static const RuntimeFunctionDescriptor ceil;
    static const RuntimeFunctionDescriptor floor;
    static const RuntimeFunctionDescriptor round;
    static const RuntimeFunctionDescriptor trunc;
    static const RuntimeFunctionDescriptor round2;
    static const RuntimeFunctionDescriptor trunc2;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor input;
};
//---------------------------------------------------------------------------
/// The descriptors of the 128-bit multiplications that the decimal runtime
/// and its inline code call
struct Int128Logic::Descriptors {
    static const RuntimeFunctionDescriptor mulShift10;
    static const RuntimeFunctionDescriptor mulWithOverflow;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
