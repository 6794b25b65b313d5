/*
 * Checks the SQL lexer, its free helper functions and the keyword table behind it against tables
 * of literal inputs and expected results. The token tests go through two small drivers: one scans
 * a whole input into comparable copies, the other keeps just the first token together with its
 * kind. Tests that care about the cursor drive a lexer directly instead. The keyword tests compare
 * lookups with the record array by address and recompute hashes with a slow byte-wise version.
 * Token codes and record positions differ by a fixed base, so inserting a keyword shifts numbers
 * written out in several tests.
 */
#include "cts/sqlparser/SqlLexer.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sqllexertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std::string_literals;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A token as the tests compare it
struct Scanned {
    uint32_t code;
    std::string text;
    // EXPECT_EQ on two vectors compares their elements with this operator, so code and text must
    // both match.
    bool operator==(const Scanned&) const = default;
};
//---------------------------------------------------------------------------
std::ostream& operator<<(std::ostream& out, const Scanned& token) {
    // GoogleTest finds this operator through the argument's namespace and prints mismatching
    // tokens with it; without it a failure would show raw bytes.
    return out << token.code << " '" << token.text << "'";
}
//---------------------------------------------------------------------------
/// All tokens up to the end of the input (not included) or a NUL byte (included)
std::vector<Scanned> lexAll(std::string_view text, bool merge = true) {
    // The lexer works on the caller's buffer, and token.text points into it, so the text has to
    // outlive the scan.
    SqlLexer lexer(text.size(), text.data());
    std::vector<Scanned> result;
    // The bound turns a lexer that stops advancing into a failed comparison instead of an endless
    // loop. An input for this helper must therefore yield at most 100 tokens.
    for (unsigned count = 0; count < 100; ++count) {
        SqlToken token;
        // lex() may replace a keyword's code by a lookahead code after peeking at the next word;
        // scanToken() reports the plain keyword.
        uint32_t code = merge ? lexer.lex(token) : lexer.scanToken(token);
        if (code == sqltoken::EndOfInput) break;
        result.push_back({code, std::string(token.text, token.length)});
        // A NUL byte comes back as an invalid character of length 0 and the lexer stays in front
        // of it, so going on would repeat it until the bound. Other invalid characters, such as a
        // lone "$", have a length and scanning continues after them.
        if (code == sqltoken::InvalidCharacter && !token.length) break;
    }
    return result;
}
//---------------------------------------------------------------------------
/// The first token's code, text and kind
struct FirstToken {
    uint32_t code;
    std::string text;
    LiteralKind kind;
};
//---------------------------------------------------------------------------
FirstToken firstToken(std::string_view text) {
    // The whole text is handed over although one token is read, since the code of that token can
    // depend on what follows: "not in" gives NotLookahead, "not" alone gives KeywordNot.
    SqlLexer lexer(text.size(), text.data());
    SqlToken token;
    uint32_t code = lexer.lex(token);
    return {code, std::string(token.text, token.length), token.kind};
}
//---------------------------------------------------------------------------
/// Reference hash: one byte at a time
uint64_t referenceHash(std::string_view text) {
    // An empty text never enters the loop, so this start value is also its hash.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t offset = 0; offset < text.size(); offset += 8) {
        uint64_t chunk = 0;
        // The second bound cuts the last chunk short, and its missing high bytes stay zero. A
        // 17-byte word takes three rounds of 8, 8 and 1 bytes.
        for (size_t index = 0; index < 8 && offset + index < text.size(); ++index) {
            // Unsigned, so that bytes from 0x80 up compare greater than 'Z' and are not
            // sign-extended when widened below.
            unsigned char c = text[offset + index];
            // Folds ASCII capitals alone: 'A' (0x41) becomes 'a' (0x61), while an underscore or a
            // high byte stays as it is.
            if (c >= 'A' && c <= 'Z') c += 0x20;
            // The first byte lands in the lowest bits, whatever the byte order of the machine:
            // "abc" gives 0x636261.
            chunk |= uint64_t(c) << (8 * index);
        }
        // Rotating the previous state left by 17 bits before mixing in the chunk makes the order
        // of chunks count. The multiplication wraps modulo 2^64.
        hash = (chunk ^ ((hash << 17) | (hash >> 47))) * 0x2545f4914f6cdd1dull;
    }
    return hash;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SqlLexer, TokenSequences) {
    using namespace sqltoken;
    using sqltoken::Operator;
    struct Case {
        const char* name;
        // A std::string rather than a C string, because inputs with the s suffix contain NUL bytes
        // that have to count towards the size.
        std::string input;
        // For a quoted literal without an end, the expected text is one byte long, yet nothing
        // follows it: "'abc" yields just "'". An unclosed dollar tag differs, as scanning resumes
        // right after its first dollar, so "$a$ body" still yields a, "$" and body. An
        // unterminated comment keeps its full text.
        std::vector<Scanned> expected;
    };
    // The operator cases fix when a trailing sign is split off. In "x=-1" the run "=-" loses its
    // minus and becomes two tokens. In "?@-" the "@" stands after the first character and holds
    // the run together, whereas in "@-" it is the first character and the minus is split off.
    // Literals such as "\xA0" "b" are written in two pieces because a hex escape would otherwise
    // swallow the b as a further digit. Bare numbers such as 221 are keyword codes written without
    // a named constant.
    const Case cases[] = {
        // Words and keywords
        {"keyword in any case", "SELECT select SeLeCt", {{KeywordSelect, "SELECT"}, {KeywordSelect, "select"}, {KeywordSelect, "SeLeCt"}}},
        {"quoted keyword", "\"select\"", {{Identifier, "\"select\""}}},
        {"word with digits, underscore and dollar", "a_1$b", {{Identifier, "a_1"}, {InvalidCharacter, "$"}, {Identifier, "b"}}},
        {"non-ASCII letters", "caf\xC3\xA9 \xC3\xA9t\xC3\xA9", {{Identifier, "caf\xC3\xA9"}, {Identifier, "\xC3\xA9t\xC3\xA9"}}},
        {"prefix letter without literal", "b bx e n x u", {{Identifier, "b"}, {Identifier, "bx"}, {Identifier, "e"}, {Identifier, "n"}, {Identifier, "x"}, {Identifier, "u"}}},
        // Operators
        {"not equals", "a!=b", {{Identifier, "a"}, {NotEquals, "!="}, {Identifier, "b"}}},
        {"trailing minus split off", "x=-1", {{Identifier, "x"}, {Equals, "="}, {Minus, "-"}, {Integer, "1"}}},
        {"three-character operator", "<=>", {{Operator, "<=>"}}},
        {"greater-equals then minus", ">=-", {{GreaterEquals, ">="}, {Minus, "-"}}},
        {"first character does not mark", "@-", {{Operator, "@"}, {Minus, "-"}}},
        {"later at sign marks", "?@-", {{Operator, "?@-"}}},
        {"later tilde keeps plus", "~~+", {{Operator, "~~+"}}},
        {"every trailing sign split", "*+-", {{Star, "*"}, {Plus, "+"}, {Minus, "-"}}},
        {"two-character codes", "=> <> <= || ^ % / != >", {{EqualsGreater, "=>"}, {NotEquals, "<>"}, {LessEquals, "<="}, {Operator, "||"}, {Caret, "^"}, {Percent, "%"}, {Slash, "/"}, {NotEquals, "!="}, {Greater, ">"}}},
        {"operator stops at line comment", "a+--c\nb", {{Identifier, "a"}, {Plus, "+"}, {Identifier, "b"}}},
        {"operator stops at block comment", "a*/*c*/b", {{Identifier, "a"}, {Star, "*"}, {Identifier, "b"}}},
        {"single grave accent", "`", {{Operator, "`"}}},
        // Numbers
        {"exponent without digits", "1e", {{Float, "1"}, {Identifier, "e"}}},
        {"exponent sign without digits", "1e+", {{Float, "1"}, {Identifier, "e"}, {Plus, "+"}}},
        {"float forms", "1.e5 5. .5 2.5E-3x", {{Float, "1.e5"}, {Float, "5."}, {Float, ".5"}, {Float, "2.5E-3"}, {Identifier, "x"}}},
        {"range of two numbers", "1..2", {{Float, "1."}, {Float, ".2"}}},
        {"no radix prefix", "0x1F", {{Integer, "0"}, {Identifier, "x1F"}}},
        {"integer at end", "42", {{Integer, "42"}}},
        // Punctuation
        {"dots", "a.b..c", {{Identifier, "a"}, {Dot, "."}, {Identifier, "b"}, {DotDot, ".."}, {Identifier, "c"}}},
        {"colons", ":: := :", {{DoubleColon, "::"}, {ColonEquals, ":="}, {Colon, ":"}}},
        {"brackets", "()[],;", {{LeftParen, "("}, {RightParen, ")"}, {LeftBracket, "["}, {RightBracket, "]"}, {Comma, ","}, {Semicolon, ";"}}},
        {"braces", "{}", {{LeftBrace, "{"}, {RightBrace, "}"}}},
        // Parameters and dollar quotes
        {"parameter then word", "$1abc", {{Parameter, "$1"}, {Identifier, "abc"}}},
        {"lone dollar", "$ x", {{InvalidCharacter, "$"}, {Identifier, "x"}}},
        {"empty tag", "$$abc$$", {{String, "$$abc$$"}}},
        {"tag with dollars inside", "$tag$a$b$tag$;", {{String, "$tag$a$b$tag$"}, {Semicolon, ";"}}},
        {"unclosed tag resumes after dollar", "$a$ body", {{UnterminatedLiteral, "$"}, {Identifier, "a"}, {InvalidCharacter, "$"}, {Identifier, "body"}}},
        // Strings
        {"doubled apostrophe", "'it''s'", {{String, "'it''s'"}}},
        {"strings on one line", "'a' 'b'", {{String, "'a'"}, {String, "'b'"}}},
        {"continued over a line break", "'a'\n'b' x", {{String, "'a'\n'b'"}, {Identifier, "x"}}},
        {"continued over a block comment", "'a'/*c*/'b'", {{String, "'a'/*c*/'b'"}}},
        {"continued over a line comment", "'a' -- c\n 'b'", {{String, "'a' -- c\n 'b'"}}},
        {"escaped apostrophe", "E'\\''", {{String, "E'\\''"}}},
        {"plain backslash", "'\\'", {{String, "'\\'"}}},
        {"escape string takes the closing apostrophe", "E'\\'", {{UnterminatedLiteral, "E"}}},
        {"escape string ends in backslash", "e'\\", {{UnterminatedLiteral, "e"}}},
        {"unterminated plain string", "'abc", {{UnterminatedLiteral, "'"}}},
        {"prefixed literals", "B'101' x'1F' N'a'", {{BitString, "B'101'"}, {HexString, "x'1F'"}, {String, "N'a'"}}},
        {"Unicode string with escape clause", "U&'!0041' UESCAPE '!' x", {{String, "U&'!0041' UESCAPE '!'"}, {Identifier, "x"}}},
        {"Unicode string without escape clause", "u&'a' uescape x", {{String, "u&'a'"}, {Identifier, "uescape"}, {Identifier, "x"}}},
        {"ampersand without quote", "U&x", {{Identifier, "U"}, {Operator, "&"}, {Identifier, "x"}}},
        // Identifiers
        {"doubled quote", "\"a\"\"b\"", {{Identifier, "\"a\"\"b\""}}},
        {"empty quoted name", "\"\"", {{Identifier, "\"\""}}},
        {"unterminated quoted name", "\"abc", {{UnterminatedLiteral, "\""}}},
        {"Unicode identifier with escape clause", "U&\"a\" uescape '#' x", {{Identifier, "U&\"a\" uescape '#'"}, {Identifier, "x"}}},
        {"unterminated Unicode identifier", "U&\"ab", {{UnterminatedLiteral, "U"}}},
        // Comments
        {"block comments do not nest", "/* a /* b */ c", {{Identifier, "c"}}},
        {"slash after opening star", "/*/x*/y", {{Identifier, "y"}}},
        {"shortest block comment", "/**/z", {{Identifier, "z"}}},
        {"end inside line comment", "a -- c", {{Identifier, "a"}}},
        {"end inside block comment", "a /* c", {{Identifier, "a"}, {UnterminatedComment, "/* c"}}},
        {"block comment ends at NUL", "/*x\0y"s, {{UnterminatedComment, "/*x\0"s}, {Identifier, "y"}}},
        // Invalid input
        {"NUL byte", "a\0b"s, {{Identifier, "a"}, {InvalidCharacter, ""}}},
        {"control characters", "\x01\x7F", {{InvalidCharacter, "\x01"}, {InvalidCharacter, "\x7F"}}},
        {"backslash command", "\\dt x", {{BackslashCommand, "\\dt"}, {Identifier, "x"}}},
        {"backslash command with question mark", "\\?", {{BackslashCommand, "\\?"}}},
        {"backslash and space", "\\ x", {{InvalidCharacter, "\\ "}, {Identifier, "x"}}},
        {"backslash at end", "\\", {{InvalidCharacter, "\\"}}},
        // White space
        {"no-break space", "a\xC2\xA0" "b", {{Identifier, "a"}, {Identifier, "b"}}},
        {"byte order mark", "a\xEF\xBB\xBF" "b", {{Identifier, "a"}, {Identifier, "b"}}},
        {"ideographic space", "a\xE3\x80\x80" "b", {{Identifier, "a"}, {Identifier, "b"}}},
        {"stray 0xA0 byte", "a\xA0" "b", {{Identifier, "a"}, {Identifier, "b"}}},
        {"overlong space is a word byte", "\xC0\xA0x", {{Identifier, "\xC0"}, {Identifier, "x"}}},
        {"control white space", "a\t\r\n\v\fb", {{Identifier, "a"}, {Identifier, "b"}}},
        // Lookahead merging
        {"not in", "NOT IN", {{NotLookahead, "NOT"}, {KeywordIn, "IN"}}},
        {"not before other words", "not between not like not ilike not similar", {{NotLookahead, "not"}, {KeywordBetween, "between"}, {NotLookahead, "not"}, {KeywordLike, "like"}, {NotLookahead, "not"}, {KeywordIlike, "ilike"}, {NotLookahead, "not"}, {KeywordSimilar, "similar"}}},
        {"not inner", "not inner", {{KeywordNot, "not"}, {221, "inner"}}},
        {"not across a comment", "not /* c */ in", {{NotLookahead, "not"}, {KeywordIn, "in"}}},
        {"not at end", "not", {{KeywordNot, "not"}}},
        {"nulls first and last", "nulls first nulls last nulls x", {{NullsLookahead, "nulls"}, {KeywordFirst, "first"}, {NullsLookahead, "nulls"}, {KeywordLast, "last"}, {KeywordNulls, "nulls"}, {Identifier, "x"}}},
        {"with time and ordinality", "with time with ordinality with recursive", {{WithLookahead, "with"}, {KeywordTime, "time"}, {WithLookahead, "with"}, {KeywordOrdinality, "ordinality"}, {KeywordWith, "with"}, {340, "recursive"}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lexAll(c.input), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(SqlLexer, LiteralKinds) {
    using namespace sqltoken;
    using sqltoken::Operator;
    // The kind carries what the code leaves out: 'x', e'x', n'x', U&'x' and $q$x$q$ share the code
    // String, and a plain, a quoted and a Unicode name share Identifier.
    struct Case {
        const char* input;
        uint32_t code;
        LiteralKind kind;
    };
    // Numbers, operators, unterminated literals and backslash commands are expected to have the
    // kind Other. A merged "not" stays a Word like an ordinary keyword.
    const Case cases[] = {
        {"42", Integer, LiteralKind::Other},
        {"<=", LessEquals, LiteralKind::Other},
        {"b'1'", BitString, LiteralKind::BitString},
        {"$q$x$q$", String, LiteralKind::DollarString},
        {"e'x'", String, LiteralKind::EscapeString},
        {"X'ff'", HexString, LiteralKind::HexString},
        {"Select", KeywordSelect, LiteralKind::Word},
        {"foo", Identifier, LiteralKind::Word},
        {"\"Name\"", Identifier, LiteralKind::QuotedIdentifier},
        {"n'x'", String, LiteralKind::NationalString},
        {"$12", Parameter, LiteralKind::Parameter},
        {"'x'", String, LiteralKind::String},
        {"u&\"x\"", Identifier, LiteralKind::UnicodeIdentifier},
        {"U&'x'", String, LiteralKind::UnicodeString},
        {"not in", NotLookahead, LiteralKind::Word},
        {"'x", UnterminatedLiteral, LiteralKind::Other},
        {"\\dt", BackslashCommand, LiteralKind::Other},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto token = firstToken(c.input);
        EXPECT_EQ(token.code, c.code);
        EXPECT_EQ(token.kind, c.kind);
    }
}
//---------------------------------------------------------------------------
TEST(SqlLexer, ScanTokenDoesNotMerge) {
    // With lex() the same input would give NotLookahead, NullsLookahead and WithLookahead for the
    // first word of each pair.
    EXPECT_EQ(lexAll("not in nulls first with time", false),
              (std::vector<Scanned>{{sqltoken::KeywordNot, "not"}, {sqltoken::KeywordIn, "in"}, {sqltoken::KeywordNulls, "nulls"}, {sqltoken::KeywordFirst, "first"}, {sqltoken::KeywordWith, "with"}, {sqltoken::KeywordTime, "time"}}));
}
//---------------------------------------------------------------------------
TEST(SqlLexer, StartTokenComesFirst) {
    // The optional third constructor argument makes the first call return that code before any
    // text is read, so one token stream can begin with a marker.
    for (uint32_t start : {sqltoken::StartExpression, sqltoken::StartTypeName, sqltoken::StartCopyOptions, sqltoken::StartTableElements}) {
        SCOPED_TRACE(start);
        std::string_view text = "  int";
        SqlLexer lexer(text.size(), text.data(), start);
        SqlToken token;
        EXPECT_EQ(lexer.lex(token), start);
        EXPECT_EQ(token.length, 0u);
        EXPECT_EQ(token.kind, LiteralKind::Other);
        // The start token consumes nothing, not even the two leading blanks; the next call skips
        // them and finds "int" at offset 2.
        EXPECT_EQ(lexer.cursor, text.data());
        // 227 is the keyword code of "int".
        EXPECT_EQ(lexer.lex(token), 227u);
        EXPECT_EQ(token.text - lexer.start, 2);
        EXPECT_EQ(lexer.lex(token), sqltoken::EndOfInput);
    }
}
//---------------------------------------------------------------------------
TEST(SqlLexer, EndAndNulRepeat) {
    // Three bytes: the s suffix keeps the NUL, which a C string would treat as its end.
    std::string text("x \0"s);
    SqlLexer lexer(text.size(), text.data());
    SqlToken token;
    EXPECT_EQ(lexer.lex(token), sqltoken::Identifier);
    // Two rounds show that the lexer does not move past a NUL byte: the token stays at offset 2
    // with length 0 on repeated calls.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(lexer.lex(token), sqltoken::InvalidCharacter);
        EXPECT_EQ(token.text - lexer.start, 2);
        EXPECT_EQ(token.length, 0u);
    }
    // The client steps over the NUL byte itself
    ++lexer.cursor;
    // The cursor now equals the end of the buffer, where further calls keep reporting the end.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(lexer.lex(token), sqltoken::EndOfInput);
        // The end token still has a usable position, one past the last byte, so offsets can be
        // computed from it without a special case.
        EXPECT_EQ(token.text, lexer.start + lexer.length);
        EXPECT_EQ(token.length, 0u);
    }
}
//---------------------------------------------------------------------------
TEST(SqlLexer, LookaheadLeavesCursorAfterFirstKeyword) {
    // Two blanks separate the words, so a cursor left at the start of "in" (5) or after it (7)
    // differs clearly from the expected 3.
    std::string_view text = "not  in";
    SqlLexer lexer(text.size(), text.data());
    SqlToken token;
    EXPECT_EQ(lexer.lex(token), sqltoken::NotLookahead);
    // The lexer had to read "in" to choose the code, but the cursor stands right after "not", so
    // "in" is still delivered as its own token.
    EXPECT_EQ(lexer.cursor - lexer.start, 3);
    // Giving a token back by resetting the cursor scans it again
    lexer.cursor = lexer.start;
    // The same code comes back, so the merging depends on the text at the cursor and not on state
    // kept from the first scan.
    EXPECT_EQ(lexer.lex(token), sqltoken::NotLookahead);
}
//---------------------------------------------------------------------------
TEST(SqlLexer, NextChar) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<uint32_t> values;
    };
    // Values are built from the payload bits: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9. C3 29 gives the
    // same, since the upper bits of the second byte are masked off unchecked. C1 BF would decode
    // to 0x7F, which fits in one byte, so both bytes are returned singly. E2 82 lacks its third
    // byte and is split up likewise.
    const Case cases[] = {
        {"one to four bytes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {'a', 0xE9, 0x20AC, 0x1F600}},
        {"five and six bytes", "\xF8\x88\x80\x80\x80\xFC\x84\x80\x80\x80\x80", {0x200000, 0x4000000}},
        {"overlong forms are single bytes", "\xC1\xBF\xE0\x80\x80", {0xC1, 0xBF, 0xE0, 0x80, 0x80}},
        {"continuation bits are not tested", "\xC3\x29", {0xE9}},
        {"cut-off sequence", "\xE2\x82", {0xE2, 0x82}},
        {"bytes FE and FF", "\xFE\xFF", {0xFE, 0xFF}},
        {"stops at NUL", "a\0b"s, {'a'}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SqlLexer lexer(c.input.size(), c.input.data());
        // A return value of zero means either a NUL byte or the end of the text, and it ends the
        // loop, so zero never appears in the collected values.
        std::vector<uint32_t> values;
        while (uint32_t value = lexer.nextChar()) values.push_back(value);
        EXPECT_EQ(values, c.values);
        // A further call has to return zero again without moving, so that a caller may poll at the
        // end or at a NUL byte.
        const char* stop = lexer.cursor;
        EXPECT_EQ(lexer.nextChar(), 0u);
        EXPECT_EQ(lexer.cursor, stop);
    }
}
//---------------------------------------------------------------------------
TEST(SqlLexer, DecodeUtf8Sequence) {
    struct Case {
        const char* bytes;
        // The caller states the sequence length; it is not derived from the first byte. C3 A9 with
        // a length of 1 gives 0, as does a length of 7.
        unsigned n;
        uint32_t expected;
    };
    // Unlike nextChar(), this function accepts overlong forms: C0 A0 decodes to 0x20. The largest
    // six-byte value, 0x7FFFFFFF, still fits in 31 bits.
    const Case cases[] = {
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xFB\xBF\xBF\xBF\xBF", 5, 0x3FFFFFF},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 6, 0x7FFFFFFF},
        {"\xC0\xA0", 2, 0x20},
        {"\xC3\xA9", 1, 0},
        {"\xFE\xBF\xBF\xBF\xBF\xBF\xBF", 7, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The first byte is passed as an unsigned value because plain char may be signed, which
        // would turn 0xC3 into a negative number.
        EXPECT_EQ(decodeUtf8Sequence(c.bytes, static_cast<unsigned char>(c.bytes[0]), c.n), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(SqlLexer, SkipWhitespaceAndComments) {
    struct Case {
        const char* name;
        std::string input;
        size_t expectedOffset;
        bool expectedBreak;
    };
    const Case cases[] = {
        {"spaces", "  x", 2, false},
        {"tab, vertical tab, form feed", "\t\v\f x", 4, false},
        {"line feed", " \n x", 3, true},
        {"carriage return at end", "\r", 1, true},
        {"line comment", "-- c\nx", 5, true},
        {"line comment to end", "-- c", 4, true},
        {"block comment without line break", "/* c */x", 7, true},
        {"block comment needs its own star", "/*/x", 4, true},
        {"shortest block comment", "/**/x", 4, true},
        {"no-break space", "\xC2\xA0x", 2, false},
        {"overlong space", "\xC0\xA0x", 2, false},
        {"stray 0xA0 byte", "\xA0x", 0, false},
        {"cut-off sequence", "\xE2\x80", 0, false},
        {"non-space sequence", "\xC3\xA9", 0, false},
        {"single minus", "-x", 0, false},
        {"empty", "", 0, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* begin = c.input.data();
        const char* end = begin + c.input.size();
        // Starting from the opposite of the expected value shows that the function writes the flag
        // in both cases instead of merely setting it on a break.
        bool crossed = !c.expectedBreak;
        EXPECT_EQ(skipWhitespaceAndComments(begin, end, &crossed) - begin, static_cast<ptrdiff_t>(c.expectedOffset));
        EXPECT_EQ(crossed, c.expectedBreak);
        // The flag pointer may be omitted, and the result must be the same without it.
        EXPECT_EQ(skipWhitespaceAndComments(begin, end) - begin, static_cast<ptrdiff_t>(c.expectedOffset));
    }
}
//---------------------------------------------------------------------------
TEST(SqlLexer, ParseUescapeClause) {
    struct Case {
        const char* input;
        int expectedOffset; // -1: no clause
        char expectedEscape;
    };
    // The keyword matches in any case and needs no blank before the apostrophe. An apostrophe
    // cannot be the escape character, so '''' is no clause, and neither is one whose closing
    // apostrophe is absent.
    const Case cases[] = {
        {"UESCAPE '!'", 11, '!'},
        {" /*c*/ uescape\n'#'rest", 18, '#'},
        {"uEsCaPe'+'", 10, '+'},
        {"UESCAPE ''''", -1, 0},
        {"UESCAPE '!", -1, 0},
        {"UESCAPE '!x", -1, 0},
        {"UESCAP", -1, 0},
        {"escape '!'", -1, 0},
        {"", -1, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string_view text = c.input;
        // None of the cases expects '?', so finding it afterwards proves that a failed parse left
        // the output untouched.
        char escape = '?';
        const char* result = parseUescapeClause(text.data(), text.data() + text.size(), &escape);
        if (c.expectedOffset < 0) {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(escape, '?');
        } else {
            // ASSERT rather than EXPECT, because the pointer subtraction below needs a valid
            // result; a failure leaves the whole test.
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result - text.data(), c.expectedOffset);
            EXPECT_EQ(escape, c.expectedEscape);
        }
    }
}
//---------------------------------------------------------------------------
TEST(SqlKeywords, RecordsMatchTheLexerCodes) {
    const SqlKeyword* records = sqlKeywords;
    for (uint32_t index = 0; index < keywordRecordCount; ++index) {
        SCOPED_TRACE(std::string(records[index].text));
        // Codes run in step with array positions, which lets code and index be converted by adding
        // or subtracting the base. The other keyword tests rely on this.
        EXPECT_EQ(records[index].token, sqltoken::keywordBase + index);
        std::string_view text = records[index].text;
        // The upper limit is the length of "current_timestamp".
        EXPECT_TRUE(text.size() >= 2 && text.size() <= 17);
        // Record texts must already be lower case, since lookups fold the searched word and not
        // the record.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }));
        // The lookahead records form the tail of the array, so a loop up to keywordCount visits
        // exactly the words that can be looked up.
        EXPECT_EQ(records[index].category == KeywordCategory::Lookahead, index >= sqltoken::keywordCount);
    }
    struct Named {
        uint32_t code;
        const char* name;
    };
    // Spot checks across the array, the three lookahead records included, whose texts repeat those
    // of real keywords. A keyword inserted in the middle moves the later codes and shows up here.
    const Named named[] = {{41, "abort"}, {sqltoken::KeywordBetween, "between"}, {sqltoken::KeywordFirst, "first"}, {sqltoken::KeywordIlike, "ilike"}, {sqltoken::KeywordIn, "in"}, {sqltoken::KeywordLast, "last"}, {sqltoken::KeywordLike, "like"}, {sqltoken::KeywordNot, "not"}, {sqltoken::KeywordNulls, "nulls"}, {sqltoken::KeywordOrdinality, "ordinality"}, {sqltoken::KeywordSelect, "select"}, {sqltoken::KeywordSimilar, "similar"}, {sqltoken::KeywordTime, "time"}, {sqltoken::KeywordWith, "with"}, {415, "ties"}, {416, "through"}, {481, "zone"}, {482, "visualize"}, {sqltoken::NotLookahead, "not"}, {sqltoken::NullsLookahead, "nulls"}, {sqltoken::WithLookahead, "with"}};
    for (auto& n : named) EXPECT_EQ(records[n.code - sqltoken::keywordBase].text, n.name);

    // One counter for each category value from 0 to 4. The expected counts add up to 445 records,
    // so adding or reclassifying a keyword means adjusting them.
    unsigned counts[5] = {};
    for (uint32_t index = 0; index < keywordRecordCount; ++index) ++counts[static_cast<unsigned>(records[index].category)];
    EXPECT_EQ(counts[0], 77u);
    EXPECT_EQ(counts[1], 293u);
    EXPECT_EQ(counts[2], 23u);
    EXPECT_EQ(counts[3], 49u);
    EXPECT_EQ(counts[4], 3u);
    // The grammar takes "semantics" wherever an unreserved keyword may stand
    EXPECT_EQ(records[372 - sqltoken::keywordBase].category, KeywordCategory::Unreserved);
}
//---------------------------------------------------------------------------
TEST(SqlKeywords, LookupFindsEveryKeywordInAnyCase) {
    const SqlKeyword* records = sqlKeywords;
    // Stops before the lookahead records: their texts are found too, but the lookup returns the
    // real keyword's record, so the address check would fail for them.
    for (uint32_t index = 0; index < sqltoken::keywordCount; ++index) {
        std::string name(records[index].text), upper = name;
        // toupper() is undefined for negative values other than EOF, hence the detour through
        // unsigned char.
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        SCOPED_TRACE(name);
        EXPECT_EQ(lookupKeyword(name.size(), name.data()), &records[index]);
        EXPECT_EQ(lookupKeyword(upper.size(), upper.data()), &records[index]);
        // Hashing the upper-case form and comparing it with the reference for the lower-case form
        // checks the folding and the chunk reading at once.
        EXPECT_EQ(keywordHash(upper.size(), upper.data()), referenceHash(name));
    }
}
//---------------------------------------------------------------------------
TEST(SqlKeywords, IsKeyword) {
    struct Case {
        std::string word;
        bool expected;
    };
    // 0xF3 is 's' (0x73) with the top bit set, so it would slip through if that bit were ignored.
    // The words with a NUL or a blank inside check that the full length is compared and nothing is
    // cut or trimmed.
    const Case cases[] = {
        {"Time", true},
        {"times", false},
        {"CURRENT_TIMESTAMP", true},     // underscore is not folded; two chunks
        {"current_timestampx", false},
        {"xmlSerialize", true},
        {"selec", false},
        {"", false},
        {"\xF3" "elect", false}, // a high byte is not folded onto a letter
        {"s\0lect"s, false},
        {"se lect", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(isKeyword(c.word.size(), c.word.data()), c.expected);
    }
    // Lookahead-only records are never found: the word maps to the keyword itself
    EXPECT_EQ(lookupKeyword(3, "not")->token, sqltoken::KeywordNot);
    EXPECT_EQ(lookupKeyword(4, "WITH")->token, sqltoken::KeywordWith);
}
//---------------------------------------------------------------------------
TEST(SqlKeywords, HashValuesAndSlots) {
    struct Case {
        std::string word;
        uint64_t hash;
        uint64_t slot;
    };
    // Literal values pin the hash down independently of the reference function, so a change made
    // to both in the same way still fails here.
    const Case cases[] = {
        {"abc", 0xae25fd1c9e46c3f4ull, 348},
        {"ABC", 0xae25fd1c9e46c3f4ull, 348},
        {"Abc", 0xae25fd1c9e46c3f4ull, 348},
        {"", 0xcbf29ce484222325ull, 407},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(keywordHash(c.word.size(), c.word.data()), c.hash);
        // The slot is the top 9 of 64 bits. For "abc" the hash begins with 0xAE2: 0xAE is 174, the
        // next bit is 0, and 174 * 2 = 348.
        EXPECT_EQ(c.hash >> 55, c.slot);
    }
}
//---------------------------------------------------------------------------
TEST(SqlKeywords, TableChains) {
    // Every keyword stands in the chain of its hash's slot, later records first; the lookahead records in none
    const SqlKeywordTable& table = keywordTable();
    // The slot count and the shift belong together: 64 - 55 = 9 bits address 2^9 = 512 slots.
    // ASSERT, as the chain walk makes no sense with another size.
    ASSERT_EQ(table.slots.size(), 512u);
    EXPECT_EQ(table.shift, 55u);
    // Counts how often each record is met in the chains, so that both a lost and a doubly linked
    // record are noticed.
    std::vector<uint32_t> seen(keywordRecordCount);
    std::map<uint32_t, uint32_t> chainLengths;
    std::vector<std::string> longest;
    for (uint64_t slot = 0; slot < table.slots.size(); ++slot) {
        std::vector<std::string> chain;
        // The chains run through the next pointers of the records themselves, and an empty slot
        // holds a null pointer.
        for (auto record = table.slots[slot]; record; record = record->next) {
            EXPECT_EQ(keywordHash(record->text.size(), record->text.data()) >> table.shift, slot) << record->text;
            // Addresses must fall along a chain, which is the order that results from putting
            // records in front one by one in array order. Comparing them is valid because they lie
            // in one array.
            if (record->next) EXPECT_GT(record, record->next) << record->text;
            ++seen[record - sqlKeywords];
            chain.emplace_back(record->text);
        }
        ++chainLengths[chain.size()];
        if (chain.size() == 5) longest = chain;
    }
    for (uint32_t index = 0; index < keywordRecordCount; ++index) {
        // A lookahead record in a chain could hide the real keyword of the same text, so it must
        // be met zero times and the others once.
        EXPECT_EQ(seen[index], sqlKeywords[index].category == KeywordCategory::Lookahead ? 0u : 1u) << sqlKeywords[index].text;
        if (sqlKeywords[index].category == KeywordCategory::Lookahead) EXPECT_EQ(sqlKeywords[index].next, nullptr);
    }
    // Maps chain length to number of slots. The slots add up to 214 + 186 + 85 + 23 + 3 + 1 = 512,
    // and the records to 186 + 2 * 85 + 3 * 23 + 4 * 3 + 5 = 442. Changes to the keywords or the
    // hash alter this distribution.
    EXPECT_EQ(chainLengths, (std::map<uint32_t, uint32_t>{{0, 214}, {1, 186}, {2, 85}, {3, 23}, {4, 3}, {5, 1}}));
    // Exactly one chain has five records, so its content does not depend on which slot is visited
    // last. Later records come first, hence the reverse alphabetical order.
    EXPECT_EQ(longest, (std::vector<std::string>{"truncate", "trailing", "stdout", "release", "coalesce"}));
}
//---------------------------------------------------------------------------
TEST(SqlKeywords, LookupResults) {
    struct Case {
        std::string word;
        int position; // -1: not a keyword
    };
    // Positions are array indexes, not token codes: "ties" is at 374 and has the code 415. The
    // words "not", "nulls" and "with" must lead to the real keyword and not to the lookahead
    // record at the end.
    const Case cases[] = {
        {"select", 330},
        {"SELECT", 330},
        {"sElEcT", 330},
        {"not", 238},
        {"NOT", 238},
        {"nulls", 245},
        {"With", 420},
        {"current_timestamp", 82},
        {"ties", 374},
        {"through", 375},
        {"visualize", 441},
        {"select_", -1},
        {"\xC1ll", -1}, // 0xC1 is not folded onto 'a'
        {"\xC1LL", -1},
        {"", -1},
    };
    const SqlKeyword* records = sqlKeywords;
    for (auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto record = lookupKeyword(c.word.size(), c.word.data());
        if (c.position < 0) {
            EXPECT_EQ(record, nullptr);
        } else {
            EXPECT_EQ(record, &records[c.position]);
            EXPECT_EQ(record->token, sqltoken::keywordBase + c.position);
        }
    }
}
//---------------------------------------------------------------------------
TEST(SqlKeywords, LookupReadsOnlyTheWord) {
    // Every keyword, and each keyword less its last letter, ends an exactly
    // sized heap buffer (checked by the address sanitizer) and a page that is
    // followed by an inaccessible page (checked in every build)
    long pageSize = sysconf(_SC_PAGESIZE);
    auto mapping = static_cast<char*>(mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mapping, MAP_FAILED);
    // Any access to the second page now faults, so reading a single byte past a word that ends the
    // first page stops the test.
    ASSERT_EQ(mprotect(mapping + pageSize, pageSize, PROT_NONE), 0);
    char* pageEnd = mapping + pageSize;
    const SqlKeyword* records = sqlKeywords;
    for (uint32_t index = 0; index < sqltoken::keywordCount; ++index) {
        std::string upper(records[index].text);
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The shortened form shifts the word's length within its last chunk, so the partial read
        // is tried with many remainders. Records have at least two letters, so the length never
        // reaches zero.
        for (uint64_t length : {upper.size(), upper.size() - 1}) {
            SCOPED_TRACE(upper.substr(0, length));
            auto exact = std::make_unique<char[]>(length);
            std::memcpy(exact.get(), upper.data(), length);
            std::memcpy(pageEnd - length, upper.data(), length);
            // A shortened keyword can be a keyword itself, as "INT" without its last letter is
            // "IN", so null cannot be assumed. The expected result comes from the untrimmed
            // string, where a readable byte follows the word.
            auto expected = length == upper.size() ? &records[index] : lookupKeyword(length, upper.data());
            EXPECT_EQ(lookupKeyword(length, exact.get()), expected);
            // The word is placed to end exactly at the page boundary, so its start address varies
            // with its length and is often unaligned.
            EXPECT_EQ(lookupKeyword(length, pageEnd - length), expected);
        }
    }
    munmap(mapping, 2 * pageSize);
}
//---------------------------------------------------------------------------
TEST(SqlKeywords, KeywordsWithPrefix) {
    struct Case {
        const char* prefix;
        std::vector<std::string_view> expected;
    };
    // Matches come in array order, and the lookahead records take part: "not" and "with" appear a
    // second time at the end. The prefix is not folded, so "NO" finds nothing. An empty prefix
    // gives an empty list rather than all keywords, and a complete word matches itself.
    const Case cases[] = {
        {"no", {"no", "none", "not", "nothing", "notify", "notnull", "nowait", "not"}},
        {"with", {"with", "within", "without", "with"}},
        {"visualize", {"visualize"}},
        {"NO", {}},
        {"_", {}},
        {"", {}},
        {"zz", {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(keywordsWithPrefix(std::string_view(c.prefix).size(), c.prefix), c.expected);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
