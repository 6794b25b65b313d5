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
/// Text input and output of boolean values.
struct BoolRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Writes "t" for true, else "f"
    static void output(OutputTarget* target, TypeWord type, bool value);
    /// Writes "true" or "false", the text a cast to a string type gives
    static void outputWord(OutputTarget* target, TypeWord type, bool value);
    /// Reads 1/0, t/f, true/false, y/n, yes/no, on/off in any ASCII case,
    /// with blanks around them. Invalid text raises 22P02, or, when error is
    /// given, sets *error and returns false. A temporary text is released.
    static bool input(RuntimeString text, TypeWord type, bool* error);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of BoolRuntime
struct BoolRuntime::Descriptors {
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor outputWord;
    static const RuntimeFunctionDescriptor input;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
