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
/// Run-time functions of the 64-bit fixed-point decimal: a value v stands for
/// v / 10^s, the scale s being the second modifier of the type word (0 for an
/// array type word). Arithmetic is emitted inline; these are the text
/// conversions, the rounding family and the conversion between scales.
/// Scales above 18 leave no integer digit in a 64-bit value; the rounding
/// family gives 0 there.
struct NumericRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Writes the decimal text with exactly the type's number of fraction digits
    static void output(OutputTarget* target, TypeWord type, int64_t value);
    /// Reads a decimal text with optional sign, fraction and unsigned exponent
    /// at the type's scale. Invalid text, digits lost to the scale and values
    /// outside 64 bits raise 22P02, or, when error is given, set *error and
    /// return 0 (*error is cleared on success). A temporary text is released.
    static int64_t input(RuntimeString text, TypeWord type, bool* error);
    /// Has the value more digits than the precision of the type (1 to 18; otherwise false)?
    static bool exceedsPrecision(int64_t value, TypeWord type);
    // The rounding family computes exactly, for any scale and number of
    // places; a result beyond 64 bits raises "numeric overflow" (22003)

    /// The smallest integer not below value, at scale
    static int64_t ceil(int64_t value, uint32_t scale);
    /// The largest integer not above value, at scale
    static int64_t floor(int64_t value, uint32_t scale);
    /// The nearest integer, halves away from zero, at scale
    static int64_t round(int64_t value, uint32_t scale);
    /// The integer part, at scale
    static int64_t trunc(int64_t value, uint32_t scale);
    /// Rounds half away from zero to digits decimal places (negative: left
    /// of the point), keeping scale
    static int64_t round2(int64_t value, int32_t digits, uint32_t scale);
    /// Truncates toward zero to digits decimal places, keeping scale
    static int64_t trunc2(int64_t value, int32_t digits, uint32_t scale);
    /// Converts value from the scale of from to the scale of to; dropped
    /// digits are truncated toward zero, an up-scale that does not fit
    /// raises 22003
    static int64_t rescale(int64_t value, TypeWord from, TypeWord to);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of NumericRuntime
struct NumericRuntime::Descriptors {
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor ceil;
    static const RuntimeFunctionDescriptor floor;
    static const RuntimeFunctionDescriptor round;
    static const RuntimeFunctionDescriptor trunc;
    static const RuntimeFunctionDescriptor round2;
    static const RuntimeFunctionDescriptor trunc2;
    static const RuntimeFunctionDescriptor rescale;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
