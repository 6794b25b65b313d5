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
/// Run-time functions of char(1). A value is one code point in 32 bits; 0
/// stands for the blank (a space, an empty text, a string starting with a
/// space) and prints as one space. Strings are read by their first UTF-8
/// character without validation: an empty string gives 0, a character cut
/// off by the end gives '?', a stray continuation byte or 0xFE/0xFF gives 0,
/// and a decoded space gives 0. Temporary string arguments are released
/// before a function returns or raises.
struct Char1Runtime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// The value of text, which must hold exactly one character. Anything
    /// after it, even a space, sets *error and gives 0, or without error
    /// raises "invalid text format: too many characters" (22P02).
    static uint32_t input(RuntimeString text, TypeWord type, bool* error);
    /// Writes the UTF-8 form of the value, one space for 0
    static void output(OutputTarget* target, TypeWord type, uint32_t value);
    /// The UTF-8 form as an inline string; 0 gives the empty string
    static RuntimeString convertChar1ToChar(uint32_t value);
    /// The UTF-8 form as an inline string; 0 gives one space
    static RuntimeString convertChar1ToText(uint32_t value);
    /// The first character of a char(n) value; only spaces may follow, else
    /// "invalid text format: too many characters" (22P02)
    static uint32_t convertCharToChar1(RuntimeString value);
    /// The first character of a char(n) value; *error says whether something
    /// other than spaces followed it
    static uint32_t convertCharToChar1Check(RuntimeString value, bool* error);
    /// Orders the value against a char(n) value by code point, ignoring the
    /// trailing spaces of text: -1, 0 or 1; a proper prefix is less
    static int32_t compareChar(uint32_t value, RuntimeString text);
    /// The simple lower-case mapping
    static uint32_t lower(uint32_t value);
    /// The simple upper-case mapping
    static uint32_t upper(uint32_t value);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of Char1Runtime
struct Char1Runtime::Descriptors {
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor convertChar1ToChar;
    static const RuntimeFunctionDescriptor convertChar1ToText;
    static const RuntimeFunctionDescriptor convertCharToChar1;
    static const RuntimeFunctionDescriptor convertCharToChar1Check;
    static const RuntimeFunctionDescriptor compareChar;
    static const RuntimeFunctionDescriptor lower;
    static const RuntimeFunctionDescriptor upper;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
