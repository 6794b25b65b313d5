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
/// Whether [begin, end) is UTF-8 of 1- to 6-byte sequences without byte 0, overlong forms or surrogates
bool isValidUtf8(const char* begin, const char* end);
/// Throws a RuntimeException (22P02) unless [begin, end) is valid UTF-8
void checkUtf8(const char* begin, const char* end);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
