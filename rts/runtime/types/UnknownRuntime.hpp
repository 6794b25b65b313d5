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
/// Text input and output of the type of an untyped NULL or literal before
/// its type is resolved. Its values carry no information: every text reads
/// as false and every value prints as the empty text.
struct UnknownRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Writes the empty text
    static void output(OutputTarget* target, TypeWord type, bool value);
    /// Returns false without looking at the text; clears *error when given.
    /// A temporary text is released.
    static bool input(RuntimeString text, TypeWord type, bool* error);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of UnknownRuntime
struct UnknownRuntime::Descriptors {
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor input;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
