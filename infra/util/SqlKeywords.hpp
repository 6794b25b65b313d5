#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The grammar's keyword classes, which say where a keyword may stand as a
/// name, and the lookahead variants, which belong to none and are never looked up
enum class KeywordCategory : uint32_t { Reserved = 0, Unreserved = 1, TypeFuncName = 2, ColName = 3, Lookahead = 4 };
//---------------------------------------------------------------------------
/// One keyword of the static keyword array: the one list of SQL keywords,
/// read by the SQL lexer and by the run-time functions that quote identifiers
struct SqlKeyword {
    /// Next record of the same hash slot; written only by the table build
    const SqlKeyword* next;
    /// Lower-case text
    std::string_view text;
    /// Token code: 41 + position in the array
    uint32_t token;
    /// Category
    KeywordCategory category;
};
//---------------------------------------------------------------------------
/// Number of records in the static keyword array: the keywords and the three lookahead records
inline constexpr uint32_t keywordRecordCount = 445;
/// The static keyword array in code order. Only the table build, during
/// start-up, writes it (the chain links); it is read-only afterwards.
extern SqlKeyword sqlKeywords[keywordRecordCount];
//---------------------------------------------------------------------------
/// The hash index over the keyword records: 512 chains linked through
/// SqlKeyword::next. Built once during start-up, read-only afterwards.
struct SqlKeywordTable {
    /// The chain heads; null for an empty slot
    std::vector<const SqlKeyword*> slots;
    /// 64 minus the base-2 logarithm of the slot count: a hash's slot is hash >> shift
    uint32_t shift = 0;
};
/// The one keyword table, built before the first lookup
const SqlKeywordTable& keywordTable();
/// The hash of a keyword text with ASCII letters folded to lower case; its top 9 bits select the slot
uint64_t keywordHash(uint64_t length, const char* text);
/// The record of a keyword (any letter case), or null; lookahead-only records are never found
const SqlKeyword* lookupKeyword(uint64_t length, const char* text);
/// Is the word (any letter case) a keyword?
bool isKeyword(uint64_t length, const char* text);
/// Must the name be written in double quotes to read back as itself? True
/// when empty, for a byte other than a-z, '_' and (after the first) 0-9, and
/// for a keyword that the grammar does not accept as a plain name
bool identifierNeedsQuotes(uint64_t length, const char* text);
/// The names of the keyword records that start with the prefix
std::vector<std::string_view> keywordsWithPrefix(uint64_t length, const char* prefix);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
