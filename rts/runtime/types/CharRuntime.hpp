#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
struct ResolvedCollation;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Run-time functions of the blank-padded char(n). A value is a string of
/// UTF-8 bytes without trailing spaces; the padding to n characters exists
/// only in the printed form. n is the type word's first modifier, 0 or an
/// array type word meaning no bound. Results that are shorter than their
/// argument refer to the argument's bytes with its storage class, except
/// that a temporary argument is copied and released. Every function
/// releases temporary string arguments before it returns or raises.
struct CharRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// The text without trailing spaces. More than n characters set *error
    /// and give the empty string, or without error raise "invalid text
    /// format: text longer than specified" (22P02).
    static RuntimeString input(RuntimeString text, TypeWord type, bool* error);
    /// Writes the value followed by spaces up to n characters; a longer
    /// value is written as it is
    static void output(OutputTarget* target, TypeWord type, RuntimeString value);
    /// The bytes of the value as printed: its own and the padding to n
    /// characters (n = 0: no padding)
    static uint32_t octetLength(RuntimeString value, uint32_t n);
    /// The value as printed, as text: followed by spaces up to n characters
    /// (n = 0: no padding); a padded result is a temporary
    static RuntimeString padded(RuntimeString value, uint32_t n);
    /// The value without trailing spaces
    static RuntimeString trim(RuntimeString value);
    /// The value without trailing spaces, cut to its first n characters and
    /// trimmed again when it has more; *truncated says whether it was cut
    static RuntimeString trimAndBound(RuntimeString value, uint32_t n, bool* truncated);
    /// Unsigned byte order of two char(n) values: negative, 0 or positive,
    /// a proper prefix first
    static int32_t compare(RuntimeString a, RuntimeString b);
    /// As compare, but trailing spaces of text are ignored
    static int32_t compareText(RuntimeString value, RuntimeString text);
    /// The collated order of value and text without its trailing spaces
    static int32_t compareTextCollate(RuntimeString value, RuntimeString text, const ResolvedCollation* collation);

    /// The letter that follows the backslash when byte is written escaped;
    /// 0 for a byte written as it is
    static char escapeLetter(unsigned char byte);
    /// The one escaper of the text format: writes the bytes (after one
    /// prepare of the escaped length) with every byte that escapeLetter
    /// names written as a backslash and its letter, and the delimiter
    /// between fields as a backslash and itself, then padding spaces
    /// (escaped too when the delimiter is a space). Other bytes, other
    /// control bytes included, are written as they are.
    static void writeEscaped(OutputTarget* target, const char* bytes, uint32_t length, uint32_t padding, char delimiter);
    /// Would writeEscaped change any of the bytes?
    static bool needsEscape(const char* bytes, uint32_t length, char delimiter);
    /// The number of spaces that pad a value of length bytes to the bound
    /// of type: the characters short of n, 0 without a bound
    static uint32_t paddingOf(TypeWord type, const char* bytes, uint32_t length);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of CharRuntime
struct CharRuntime::Descriptors {
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor octetLength;
    static const RuntimeFunctionDescriptor padded;
    static const RuntimeFunctionDescriptor trim;
    static const RuntimeFunctionDescriptor trimAndBound;
    static const RuntimeFunctionDescriptor compare;
    static const RuntimeFunctionDescriptor compareText;
    static const RuntimeFunctionDescriptor compareTextCollate;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
