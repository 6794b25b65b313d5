#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Keyword categories
enum class KeywordCategory : uint32_t { Reserved = 0, Unreserved = 1, TypeFunctionName = 2, ColumnName = 3, LookaheadOnly = 4 };
//---------------------------------------------------------------------------
/// One keyword of the static keyword array: the one list of SQL keywords,
/// read by the SQL lexer and by the run-time functions that quote identifiers
struct KeywordRecord {
    /// Next record of the same hash slot
    const KeywordRecord* next;
    /// Name length
    uint64_t length;
    /// Lower-case name
    const char* name;
    /// Token code
    uint32_t code;
    /// Category
    KeywordCategory category;
};
//---------------------------------------------------------------------------
/// Number of records in the static keyword array: the keywords and the three lookahead-only records
inline constexpr uint32_t keywordRecordCount = 445;
/// The static keyword array in code order (keywordRecordCount records)
const KeywordRecord* keywordRecords();
/// The hash of a keyword text with ASCII letters folded to lower case; its top 9 bits select the slot
uint64_t hashKeywordText(uint64_t length, const char* text);
/// The record of a keyword (any letter case), or null; lookahead-only records are never found
const KeywordRecord* lookupKeyword(uint64_t length, const char* text);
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
