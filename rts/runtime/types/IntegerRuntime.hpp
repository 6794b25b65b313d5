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
/// Run-time functions of the 32-bit integer type. Text conversions are those
/// of BigIntRuntime plus a range check.
///
/// An IN-list table starts with a u32 shift s (bits 0-5 used) and a u32 probe
/// limit L, followed by 32-bit slots; an empty slot holds the smallest 32-bit
/// integer. A value lives between its home slot
/// BigIntRuntime::probeHash(zero-extended value) >> s and home + L.
struct IntegerRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Writes the decimal text
    static void output(OutputTarget* target, TypeWord type, int32_t value);
    /// Reads as BigIntRuntime::input; a value outside the 32-bit range is
    /// invalid as well
    static int32_t input(RuntimeString text, TypeWord type, bool* error);
    /// Is value in the IN-list table?
    static bool probeInTable(const void* table, int32_t value);
    /// n!, 1 for n < 2; n > 20 raises 22003
    static int64_t factorial(int32_t n);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of IntegerRuntime
struct IntegerRuntime::Descriptors {
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor probeInTable;
    static const RuntimeFunctionDescriptor factorial;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
