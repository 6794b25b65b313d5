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
/// Text input and output of the result type of statements and functions
/// without a value. Like UnknownRuntime: every text reads as false and every
/// value prints as the empty text.
struct VoidRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Writes the empty text
    static void output(OutputTarget* target, TypeWord type, bool value);
    /// Returns false without looking at the text; clears *error when given.
    /// A temporary text is released.
    static bool input(RuntimeString text, TypeWord type, bool* error);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of VoidRuntime
struct VoidRuntime::Descriptors {
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor input;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
