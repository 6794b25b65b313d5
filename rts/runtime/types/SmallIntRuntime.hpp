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
/// Run-time functions of the 16-bit integer type: the text conversions of
/// BigIntRuntime plus a range check
struct SmallIntRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Writes the decimal text
    static void output(OutputTarget* target, TypeWord type, int16_t value);
    /// Reads as BigIntRuntime::input; a value outside the 16-bit range is
    /// invalid as well
    static int16_t input(RuntimeString text, TypeWord type, bool* error);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of SmallIntRuntime
struct SmallIntRuntime::Descriptors {
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor input;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
