#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The simple lower-case mapping of a code point; code points without one map to themselves
uint32_t toLowerCodePoint(uint32_t codePoint);
/// The simple upper-case mapping of a code point; code points without one map to themselves
uint32_t toUpperCodePoint(uint32_t codePoint);
/// Whether a code point has the Unicode property Alphabetic
bool isAlphabeticCodePoint(uint32_t codePoint);
/// The start of the first sequence in [begin, end) that is no UTF-8 of a
/// Unicode scalar value (byte 0, overlong forms, surrogates, values beyond
/// U+10FFFF, bytes F5-FF, cut sequences), or end when there is none
const char* findInvalidUtf8(const char* begin, const char* end);
/// Whether [begin, end) is valid UTF-8 without byte 0
bool isValidUtf8(const char* begin, const char* end);
/// Throws a RuntimeException (22021) naming the bytes of the first invalid
/// sequence unless [begin, end) is valid UTF-8: the one check of text that
/// enters the system
void checkUtf8(const char* begin, const char* end);
/// Throws the error of checkUtf8 for the invalid sequence that starts at sequence
[[noreturn]] void throwInvalidUtf8Sequence(const char* sequence, const char* end);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
