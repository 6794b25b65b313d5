#pragma once
//---------------------------------------------------------------------------
#include "infra/util/SqlKeywords.hpp"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// How a token's text must be decoded; kept as the variant of token nodes
enum class LiteralKind : uint32_t {
    Other = 0,
    BitString = 1,
    DollarString = 2,
    EscapeString = 3,
    HexString = 4,
    Word = 5,
    QuotedIdentifier = 6,
    NationalString = 7,
    Parameter = 8,
    String = 9,
    UnicodeIdentifier = 10,
    UnicodeString = 11
};
//---------------------------------------------------------------------------
/// The codes a lexer scan returns. Keywords are keywordBase + their position
/// in the keyword list.
namespace sqltoken {
inline constexpr uint32_t EndOfInput = 0;
inline constexpr uint32_t InvalidCharacter = 1;
inline constexpr uint32_t Star = 2;
inline constexpr uint32_t BitString = 3;
inline constexpr uint32_t Caret = 4;
inline constexpr uint32_t BackslashCommand = 5;
inline constexpr uint32_t Colon = 6;
inline constexpr uint32_t DoubleColon = 7;
inline constexpr uint32_t ColonEquals = 8;
inline constexpr uint32_t Comma = 9;
inline constexpr uint32_t Dot = 10;
inline constexpr uint32_t DotDot = 11;
inline constexpr uint32_t Equals = 12;
inline constexpr uint32_t EqualsGreater = 13;
inline constexpr uint32_t Float = 14;
inline constexpr uint32_t Greater = 15;
inline constexpr uint32_t GreaterEquals = 16;
inline constexpr uint32_t HexString = 17;
inline constexpr uint32_t Identifier = 18;
inline constexpr uint32_t Integer = 19;
inline constexpr uint32_t LeftBrace = 20;
inline constexpr uint32_t LeftParen = 21;
inline constexpr uint32_t LeftBracket = 22;
inline constexpr uint32_t Less = 23;
inline constexpr uint32_t LessEquals = 24;
inline constexpr uint32_t Minus = 25;
inline constexpr uint32_t NotEquals = 26;
inline constexpr uint32_t Operator = 27;
inline constexpr uint32_t Percent = 28;
inline constexpr uint32_t Parameter = 29;
inline constexpr uint32_t Plus = 30;
inline constexpr uint32_t RightBrace = 31;
inline constexpr uint32_t RightParen = 32;
inline constexpr uint32_t RightBracket = 33;
inline constexpr uint32_t Semicolon = 34;
inline constexpr uint32_t Slash = 35;
inline constexpr uint32_t String = 36;
inline constexpr uint32_t UnterminatedLiteral = 37;
inline constexpr uint32_t UnterminatedComment = 38;
inline constexpr uint32_t StartExpression = 39;
inline constexpr uint32_t StartTypeName = 40;
/// Code of the first keyword ("abort")
inline constexpr uint32_t keywordBase = 41;
/// Number of keywords (codes keywordBase .. keywordBase + keywordCount - 1)
inline constexpr uint32_t keywordCount = 442;
inline constexpr uint32_t NotLookahead = 483;
inline constexpr uint32_t NullsLookahead = 484;
inline constexpr uint32_t WithLookahead = 485;
/// Keyword codes that the lexer itself refers to
inline constexpr uint32_t KeywordBetween = 70;
inline constexpr uint32_t KeywordFirst = 180;
inline constexpr uint32_t KeywordIlike = 207;
inline constexpr uint32_t KeywordIn = 212;
inline constexpr uint32_t KeywordLast = 242;
inline constexpr uint32_t KeywordLike = 249;
inline constexpr uint32_t KeywordNot = 279;
inline constexpr uint32_t KeywordNulls = 286;
inline constexpr uint32_t KeywordOrdinality = 301;
inline constexpr uint32_t KeywordSelect = 371;
inline constexpr uint32_t KeywordSimilar = 383;
inline constexpr uint32_t KeywordTime = 417;
inline constexpr uint32_t KeywordWith = 461;
/// The start code of a COPY option list, after the lookahead codes
inline constexpr uint32_t StartCopyOptions = 486;
/// The start code of a table element list
inline constexpr uint32_t StartTableElements = 487;
/// Largest code
inline constexpr uint32_t maxCode = 487;
}
//---------------------------------------------------------------------------
/// One scanned token: a view into the lexer's text and its literal kind
struct SqlToken {
    /// Byte length of the token text
    uint64_t length = 0;
    /// First byte of the token text
    const char* text = nullptr;
    /// How the text decodes
    LiteralKind kind = LiteralKind::Other;
};
//---------------------------------------------------------------------------
/// The SQL lexer: one token per call, never copies text, never raises.
/// Unusable input becomes token codes that no grammar rule accepts.
class SqlLexer {
    public:
    /// Byte length of the text
    uint64_t length;
    /// First byte of the text
    const char* start;
    /// Next byte to scan
    const char* cursor;
    /// 0, or a start code returned by the next lex() before scanning
    uint32_t pendingStartToken;

    /// Constructor; startToken is 0 or one of the start codes (sqltoken::StartExpression, StartTypeName, StartCopyOptions, StartTableElements)
    SqlLexer(uint64_t length, const char* text, uint32_t startToken = 0);

    /// Scans one token with the lookahead merging of not, nulls and with
    uint32_t lex(SqlToken& token);
    /// Scans one token without merging
    uint32_t scanToken(SqlToken& token);
    /// The character at the cursor, moving past it; 0 at the end or at a NUL byte (not moving)
    uint32_t nextChar();

    /// Raises the syntax error (42601) for a token at the given column (byte offset + 1)
    [[noreturn]] void syntaxError(uint64_t column, const char* found, const std::vector<const char*>& expected) const;
    /// Raises 42601 for a delimited identifier without characters ("") at
    /// the given column
    [[noreturn]] void zeroLengthIdentifier(uint64_t column) const;
    /// Appends the text around offset with "*error*" at it: up to 25 bytes on
    /// either side, else at most 22 of them and "...", cut on character
    /// boundaries (never inside a UTF-8 sequence)
    void appendErrorContext(std::string& message, uint64_t offset) const;

    private:
    /// Scans the rest of a word whose first character is the token
    uint32_t scanWord(SqlToken& token);
    /// Scans a number starting at the token's first byte
    uint32_t scanNumber(SqlToken& token);
    /// Scans a string literal starting at the token's first byte whose body starts at body
    uint32_t scanString(SqlToken& token, const char* body, LiteralKind kind, uint32_t code);
};
//---------------------------------------------------------------------------
static_assert(keywordRecordCount == sqltoken::keywordCount + 3, "the keyword table holds every keyword and the lookahead-only records");
/// The first position at or after position that is neither white space nor in a comment;
/// crossedBreak (optional) tells whether a line break or comment was crossed
const char* skipWhitespaceAndComments(const char* position, const char* end, bool* crossedBreak = nullptr);
/// The position after a UESCAPE clause that starts at position, or null; stores the escape character
const char* parseUescapeClause(const char* position, const char* end, char* escape);
/// The code point of the n-byte UTF-8 sequence at position (n = 2..6, else 0)
uint32_t decodeUtf8Sequence(const char* position, unsigned char lead, unsigned n);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
