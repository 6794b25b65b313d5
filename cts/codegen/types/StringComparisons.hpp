#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/IRValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class Value;
//---------------------------------------------------------------------------
// The generated comparisons shared by the string types (text, char): the
// collation record of collated run-time calls and the inline forms that
// decide from the two 64-bit halves of RuntimeStrings.
//---------------------------------------------------------------------------
/// The resolved collation as a 16-byte constant global "collate"; raises
/// "missing locale" (XX000) for an unknown locale
IRPtr emitCollateSpec(CodeGen& codegen, const PackingInfo& collation);
/// The UTF-8 text of a char(1) code point; code point 0 stands for the
/// blank and gives blank
std::string codePointText(uint32_t codePoint, const char* blank);
/// The byte order -1, 0 or 1 of a against b at compile time; with
/// ignoreBlanksOfA trailing blanks of a are insignificant
int32_t compareTextBytes(std::string_view a, std::string_view b, bool ignoreBlanksOfA);
/// The text without its trailing blanks
std::string_view withoutTrailingBlanks(std::string_view text);
/// Converts a text, char or char(1) literal in place into the string type
/// target: into char (intoChar) without trailing blanks and with code point
/// 0 as the empty string, into text with its bytes and code point 0 as one
/// blank. Result 1 (exact), or 0 for any other type, arrays included.
int32_t coerceStringConstant(Value& value, TypeWord target, bool intoChar);
/// The order -1, 0 or 1 of two texts under a collation at compile time
int32_t compareCollatedTexts(std::string_view a, std::string_view b, const PackingInfo& collation);
//---------------------------------------------------------------------------
/// Byte-wise equality of two string payloads decided from their halves where
/// they suffice; both operands must have a non-zero marker. A right operand
/// that is a constant of at most 20 bytes is compared without any call.
IRBool emitInlineStringEqual(const SQLValue& l, const SQLValue& r);
/// Are the first halves (length and first four bytes) of two string
/// payloads equal? Necessary for byte-wise equality; decides nothing more
IRBool emitStringHeadEqual(const SQLValue& l, const SQLValue& r);
/// Byte-wise three-way order -1, 0 or 1 of two string payloads decided from
/// the prefixes and, for strings of at most 12 bytes, the second halves;
/// both operands must have a non-zero marker
IRInt32 emitInlineStringCompare(const SQLValue& l, const SQLValue& r);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
