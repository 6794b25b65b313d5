#pragma once
//---------------------------------------------------------------------------
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class JSONValue;
class JSONWriter;
//---------------------------------------------------------------------------
/// A collation packed into 16 bytes, stored as it is by catalog columns and
/// index columns: byte 0 holds the flags (bit 0 accent-insensitive, bit 1
/// case-insensitive) and the locale name's length << 4, bytes 1-15 the
/// locale name. All zero means no collation.
///
/// Only the packed form and its names live here so far; the collation
/// support itself (locales, comparison) is still to come and will keep this
/// interface.
using Collation = std::array<uint8_t, 16>;
//---------------------------------------------------------------------------
namespace collation {
/// The flag of an accent-insensitive collation
inline constexpr uint8_t accentInsensitive = 1;
/// The flag of a case-insensitive collation
inline constexpr uint8_t caseInsensitive = 2;
/// The longest locale name
inline constexpr unsigned maxLocaleLength = 15;
}
//---------------------------------------------------------------------------
/// Packs a collation name: a locale name followed by any of the suffixes
/// "_CI" (case-insensitive) and "_AI" (accent-insensitive); the empty name
/// gives no collation. Raises 22023 for a locale name above 15 bytes.
Collation parseCollationName(std::string_view name);
/// The name of a packed collation, with "_CI" and then "_AI" as the flags
/// say; empty for no collation
std::string collationName(const Collation& collation);
/// Reads a collation from a JSON string (a JSONSerializer read function)
void readJsonCollation(void* readContext, const JSONValue& value, void* field);
/// Writes a collation as a JSON string, "" for none (a JSONSerializer write function)
void writeJsonCollation(JSONWriter& writer, const void* field);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
