#pragma once
//---------------------------------------------------------------------------
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class JSONValue;
class JSONWriter;
//---------------------------------------------------------------------------
/// A collation packed into 16 bytes, stored as it is by plans, catalog
/// columns and index columns: byte 0 holds the flags (bit 0
/// accent-insensitive, bit 1 case-insensitive) and the locale name's
/// length << 4, bytes 1-15 the locale name as the locale table spells it.
/// All zero means no collation (byte order, the collation "binary").
using Collation = std::array<uint8_t, 16>;
/// The packed collation under the name the comparison functions use
using CollateSpec = Collation;
//---------------------------------------------------------------------------
namespace collation {
/// The flag of an accent-insensitive collation
inline constexpr uint8_t accentInsensitive = 1;
/// The flag of a case-insensitive collation
inline constexpr uint8_t caseInsensitive = 2;
/// The longest locale name
inline constexpr unsigned maxLocaleLength = 15;
/// The number of locales in the locale table
inline constexpr unsigned localeCount = 733;
/// The element mask of a collation that is case- and accent-sensitive
inline constexpr uint32_t maskSensitive = 0xFFFFFFFFu;
/// The element mask of a case-insensitive collation: no tertiary weight
inline constexpr uint32_t maskCaseInsensitive = 0xFFFFFF00u;
/// The element mask of an accent-insensitive collation: no secondary weight,
/// only the case bits of the tertiary weight
inline constexpr uint32_t maskAccentInsensitive = 0xFFFF00C0u;
/// The element mask of a case- and accent-insensitive collation
inline constexpr uint32_t maskInsensitive = 0xFFFF0000u;
/// The element mask of the flags in byte 0 of a packed collation
uint32_t maskOf(uint8_t flags);
}
//---------------------------------------------------------------------------
/// A locale of the compiled-in locale table. The element tables are
/// shared by all locales; the override fields name the blocks of 128 code
/// points whose elements a locale tailors.
struct LocaleRecord {
    /// The length of the name
    uint64_t nameLength;
    /// The name as the table spells it (not terminated)
    const char* name;
    /// The index of the locale's first entry in the block directory
    int32_t overrideBase;
    /// The first overridden block
    int32_t firstOverriddenBlock;
    /// The number of overridden blocks
    int32_t overriddenBlockCount;
    /// Is the secondary level compared from the end (fr_CA)?
    int32_t backwardsSecondary;

    /// The name
    std::string_view getName() const { return {name, static_cast<size_t>(nameLength)}; }
    /// The position of this record in the locale table
    unsigned getIndex() const;
};
//---------------------------------------------------------------------------
/// A collation resolved for comparison: its locale and its element mask;
/// no locale and mask 0 for byte order
struct ResolvedCollation {
    /// The locale, null for byte order
    const LocaleRecord* locale;
    /// The mask applied to every collation element
    uint32_t mask;
};
static_assert(sizeof(ResolvedCollation) == 16);
//---------------------------------------------------------------------------
/// Are two collations the same? All 16 bytes are compared: locale names
/// may share their first letters and still order differently.
inline bool sameCollation(const Collation& a, const Collation& b) { return a == b; }
//---------------------------------------------------------------------------
/// Parses a collation name: a locale name followed by any of the suffixes
/// _CI/_CS and _AI/_AS (letters in either case), or "binary" or the empty
/// name for no collation. Returns whether the name is accepted.
bool parseCollationName(const char* name, size_t length, Collation& result);
/// As above, raising "unknown collation" (22023) for a name that is not accepted
Collation parseCollationName(std::string_view name);
/// The name of a packed collation, with "_CI" and then "_AI" as the flags
/// say; empty for no collation
std::string collationName(const Collation& collation);
/// Reads a collation from a JSON string (a JSONSerializer read function)
void readJsonCollation(void* readContext, const JSONValue& value, void* field);
/// Writes a collation as a JSON string, "" for none (a JSONSerializer write function)
void writeJsonCollation(JSONWriter& writer, const void* field);
//---------------------------------------------------------------------------
/// The locale of a name, ignoring ASCII case; null when there is none
const LocaleRecord* findLocale(size_t nameLength, const char* name);
/// The locale at a position of the locale table (alphabetical order)
const LocaleRecord& localeAt(unsigned index);
/// The locale and mask of a packed collation; "missing locale" (XX000) when
/// the table does not hold its locale
ResolvedCollation resolveCollation(const Collation& collation);
/// As resolveCollation, but a collation whose first 8 bytes are zero
/// resolves to no locale and mask 0
ResolvedCollation resolveCollationWord(const Collation& collation);
/// Is a collation set? A first 64-bit word of 0 (or none) is byte order
bool isCollated(const Collation* collation);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
