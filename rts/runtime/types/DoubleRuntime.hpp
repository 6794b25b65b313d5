#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Run-time functions of the double precision type (IEEE 754 binary64): text
/// input and output, the total order of sorting, the mathematical functions
/// with domain checks, decimal rounding and width buckets.
struct DoubleRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// The total order: NaN equals NaN and is above every number, -0 equals +0; -1, 0 or 1
    static int32_t compare(double a, double b);
    /// The cube root
    static double cbrt(double x);
    /// The square root; a negative argument raises 2201F
    static double sqrt(double x);
    /// The natural logarithm; zero or a negative argument raises 2201E
    static double log(double x);
    /// The decimal logarithm; zero or a negative argument raises 2201E
    static double log10(double x);
    /// The logarithm of x to a base; zero or a negative x or base raises 2201E
    static double logBase(double x, double base);
    /// x rounded half away from zero to d decimal places (d may be negative)
    static double round2(double x, int32_t d);
    /// x truncated toward zero to d decimal places (d may be negative)
    static double trunc2(double x, int32_t d);
    /// The bucket of operand among count equal buckets between low and high:
    /// 0 before the first, count + 1 after the last
    static int32_t widthBucket(double operand, double low, double high, int32_t count);

    /// Writes the text of a value: NaN, Infinity, -Infinity, or the digits
    /// the session's extra_float_digits asks for (1 to 3: the fewest that
    /// read back to the value; -15 to 0: 15 + that many significant digits)
    static void output(OutputTarget* target, TypeWord type, double value);
    /// The fewest significant digits that read back to a finite value, in
    /// positional notation for decimal exponents -4 to 14, else as
    /// d.ddde+XX; a view of buffer
    static std::string_view shortestDoubleText(char (&buffer)[32], double value);
    /// The decimal of a value at a scale: its fewest significant digits that
    /// read back to it, rounded half away from zero to scale fraction digits,
    /// times 10^scale; false for NaN, infinities and results beyond 128 bits.
    /// With dropped, the digits are truncated toward zero instead and
    /// *dropped tells the sign of those cut off (0 when none were).
    static bool toDecimal(double value, uint32_t scale, __int128& result, int32_t* dropped = nullptr);
    /// Reads the text of a value. Invalid text raises 22P02, or with an error
    /// flag sets it and returns 0. A temporary text is released.
    static double input(RuntimeString text, TypeWord type, bool* error);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of DoubleRuntime that generated code calls
struct DoubleRuntime::Descriptors {
    static const RuntimeFunctionDescriptor compare;
    static const RuntimeFunctionDescriptor cbrt;
    static const RuntimeFunctionDescriptor sqrt;
    static const RuntimeFunctionDescriptor log;
    static const RuntimeFunctionDescriptor log10;
    static const RuntimeFunctionDescriptor logBase;
    static const RuntimeFunctionDescriptor round2;
    static const RuntimeFunctionDescriptor trunc2;
    static const RuntimeFunctionDescriptor widthBucket;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor input;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
