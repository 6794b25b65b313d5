/*
 * Checks how the text of an SQL token becomes its value, for names, numbers, parameters and the
 * string forms, and how a code point becomes UTF-8 bytes. The table tests list token text, its
 * kind and the expected value, and hand the rows to checkDecoding, which runs decodeLiteral on
 * each. Tests that expect an exception, build very long input or call encodeUtf8 bring their own
 * row type and loop. The last test takes its tokens from SqlLexer and from a ParseNode, so it ties
 * the decoder to the code that feeds it.
 */
#include "cts/sqlparser/LiteralDecoder.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace literaldecodertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std::literals;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
struct DecodeCase {
    // Shown when a row fails. The rows share one EXPECT line, so only this tells them apart.
    const char* name;
    // The whole token as written in SQL, with its prefix, quotes, continued pieces and any UESCAPE
    // clause.
    std::string_view text;
    LiteralKind kind;
    // A value with a zero byte needs the sv suffix: a plain literal is measured up to its first
    // zero, so "\0" would turn into an empty expectation.
    std::string_view value;
};
//---------------------------------------------------------------------------
void checkDecoding(const DecodeCase* begin, const DecodeCase* end) {
    // The range is half open, and passing pointers lets tables of different lengths share this
    // function.
    for (auto* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        // The length is passed beside the pointer, so the end of the token does not depend on a
        // terminator. EXPECT instead of ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(decodeLiteral(c->text.size(), c->text.data(), c->kind), c->value);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(LiteralDecoder, NamesNumbersAndParameters) {
    // Only A-Z fold in a word: the UTF-8 bytes of non-ASCII capitals come back unchanged. In the
    // row of four double quotes the outer two delimit the name and the inner two collapse to one.
    // A parameter loses its dollar sign but stays text, so $42 gives the string 42.
    const DecodeCase cases[] = {
        {"number", "12.5e3", LiteralKind::Other, "12.5e3"},
        {"operator", "<>", LiteralKind::Other, "<>"},
        {"word folds A-Z", "MyTable_9", LiteralKind::Word, "mytable_9"},
        {"word keeps non-ASCII letters", "\xC3\x84rger\xC3\x9C", LiteralKind::Word, "\xC3\x84rger\xC3\x9C"},
        {"long word", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ", LiteralKind::Word,
         "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"},
        {"quoted identifier keeps case", "\"MyTable\"", LiteralKind::QuotedIdentifier, "MyTable"},
        {"quoted identifier with doubled quote", "\"a\"\"b\"", LiteralKind::QuotedIdentifier, "a\"b"},
        {"quoted identifier of one quote", "\"\"\"\"", LiteralKind::QuotedIdentifier, "\""},
        {"empty quoted identifier", "\"\"", LiteralKind::QuotedIdentifier, ""},
        {"quoted identifier keeps backslash", "\"a\\nb\"", LiteralKind::QuotedIdentifier, "a\\nb"},
        {"parameter", "$1", LiteralKind::Parameter, "1"},
        {"parameter with digits", "$42", LiteralKind::Parameter, "42"},
    };
    checkDecoding(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(LiteralDecoder, DollarQuotes) {
    // The delimiter is the tag with both its dollar signs, and it is cut off at both ends: $$a$b$$
    // loses two bytes on each side and leaves a$b. Nothing inside is interpreted, so $$ within an
    // $x$ string, backslashes and apostrophes all stay.
    const DecodeCase cases[] = {
        {"empty tag", "$$a$b$$", LiteralKind::DollarString, "a$b"},
        {"named tag", "$x$ $$ $x$", LiteralKind::DollarString, " $$ "},
        {"empty body", "$$$$", LiteralKind::DollarString, ""},
        {"body is raw", "$tag$it's \\n 'q'$tag$", LiteralKind::DollarString, "it's \\n 'q'"},
    };
    checkDecoding(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(LiteralDecoder, PlainAndPrefixedStrings) {
    // Pieces are joined after dropping whatever separates them, even a block comment without a
    // line break. Apostrophes pair up before one can close a piece: in 'a''' the two after the
    // letter give one apostrophe, the last closes the piece, and the next piece adds b. Bit and
    // hex bodies are neither converted nor checked, so x'1fz' yields 1fz.
    const DecodeCase cases[] = {
        {"doubled apostrophe", "'it''s'", LiteralKind::String, "it's"},
        {"empty", "''", LiteralKind::String, ""},
        {"one apostrophe", "''''", LiteralKind::String, "'"},
        {"backslash is ordinary", "'\\n'", LiteralKind::String, "\\n"},
        {"lone backslash", "'\\'", LiteralKind::String, "\\"},
        {"pieces over a line break", "'ab'\n'cd'", LiteralKind::String, "abcd"},
        {"pieces over a line comment", "'ab' -- note\n  'cd'", LiteralKind::String, "abcd"},
        {"pieces over a block comment", "'ab'/* note */'cd'", LiteralKind::String, "abcd"},
        {"three pieces and a doubled apostrophe", "'a'\r\n'b'\n''''", LiteralKind::String, "ab'"},
        {"doubled apostrophe ending a piece", "'a'''\n'b'", LiteralKind::String, "a'b"},
        {"bit string", "B'0101'", LiteralKind::BitString, "0101"},
        {"bit string in pieces", "b'01'\n'10'", LiteralKind::BitString, "0110"},
        {"hex string as written", "X'1F'", LiteralKind::HexString, "1F"},
        {"hex string lower case", "x'1fz'", LiteralKind::HexString, "1fz"},
        {"national string", "N'it''s'", LiteralKind::NationalString, "it's"},
        {"national string keeps backslash", "n'\\t'", LiteralKind::NationalString, "\\t"},
    };
    checkDecoding(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(LiteralDecoder, EscapeStrings) {
    const DecodeCase cases[] = {
        {"control escapes", "E'\\b\\f\\n\\r\\t\\\\'", LiteralKind::EscapeString, "\b\f\n\r\t\\"},
        {"lower-case prefix", "e'a\\nb'", LiteralKind::EscapeString, "a\nb"},
        {"escaped apostrophe", "E'\\''", LiteralKind::EscapeString, "'"},
        {"escaped apostrophe inside", "E'it\\'s'", LiteralKind::EscapeString, "it's"},
        {"doubled apostrophe", "E'a''b'", LiteralKind::EscapeString, "a'b"},
        {"escaped double quote", "E'\\\"'", LiteralKind::EscapeString, "\""},
        {"other byte stands for itself", "E'\\q'", LiteralKind::EscapeString, "q"},
        {"hex escape", "E'\\x41'", LiteralKind::EscapeString, "A"},
        {"hex digits in either case; X is no hex escape", "E'\\X4a\\x4A'", LiteralKind::EscapeString, "X4aJ"},
        {"hex at most two digits", "E'\\x414'", LiteralKind::EscapeString, "A4"},
        {"hex one digit", "E'\\xAg'", LiteralKind::EscapeString, "\ng"},
        {"hex without digits", "E'\\x41\\x'", LiteralKind::EscapeString, "Ax"},
        {"hex without digits before letter", "E'\\xg'", LiteralKind::EscapeString, "xg"},
        {"hex zero byte stays for validation", "E'\\x0'", LiteralKind::EscapeString, "\0"sv},
        {"hex high byte", "E'\\xff'", LiteralKind::EscapeString, "\xff"},
        {"octal", "E'\\101'", LiteralKind::EscapeString, "A"},
        {"octal at most three digits", "E'\\1011'", LiteralKind::EscapeString, "A1"},
        {"octal zero byte", "E'\\0'", LiteralKind::EscapeString, "\0"sv},
        {"octal ends at non-octal digit", "E'\\08'", LiteralKind::EscapeString, "\0"
                                                                               "8"sv},
        {"octal modulo 256", "E'\\777\\400'", LiteralKind::EscapeString, "\xff\0"sv},
        {"four-digit unicode", "E'\\u00e9'", LiteralKind::EscapeString, "\xC3\xA9"},
        {"four-digit unicode too short", "E'\\u00e'", LiteralKind::EscapeString, "u00e"},
        {"surrogate pair", "E'\\uD83D\\uDE00'", LiteralKind::EscapeString, "\xF0\x9F\x98\x80"},
        {"surrogate pair of eight-digit escapes", "E'\\U0000D83D\\U0000DE00x'", LiteralKind::EscapeString, "\xF0\x9F\x98\x80x"},
        {"largest code point", "E'\\U0010FFFF'", LiteralKind::EscapeString, "\xF4\x8F\xBF\xBF"},
        {"eight-digit unicode", "E'\\U0001F600'", LiteralKind::EscapeString, "\xF0\x9F\x98\x80"},
        {"eight-digit unicode too short", "E'\\U0001F60'", LiteralKind::EscapeString, "U0001F60"},
        {"escapes in continued pieces", "E'a\\n'\n'\\x42'", LiteralKind::EscapeString, "a\nB"},
        {"escaped apostrophe ends a piece", "E'a\\''\n'b'", LiteralKind::EscapeString, "a'b"},
    };
    checkDecoding(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(LiteralDecoder, UnicodeStringsAndIdentifiers) {
    // Unlike in E strings, an incomplete escape here keeps its escape character: \12 stays \12. A
    // plus sign demands six digits, so \+0041 is plain text as well. The UESCAPE clause follows
    // the body yet governs all of its pieces, and once it names another character the backslash is
    // ordinary: with '!' the body \0041!0041 becomes \0041A.
    const DecodeCase cases[] = {
        {"four and six digits", "U&'d\\0061t\\+000061'", LiteralKind::UnicodeString, "data"},
        {"lower-case prefix", "u&'\\00e9'", LiteralKind::UnicodeString, "\xC3\xA9"},
        {"doubled escape", "U&'a\\\\b'", LiteralKind::UnicodeString, "a\\b"},
        {"surrogate pair", "U&'\\D83D\\DE00'", LiteralKind::UnicodeString, "\xF0\x9F\x98\x80"},
        {"surrogate pair of six-digit escapes", "U&'!+00D83D!+00DE00' UESCAPE '!'", LiteralKind::UnicodeString, "\xF0\x9F\x98\x80"},
        {"largest code point", "U&'\\+10FFFF'", LiteralKind::UnicodeString, "\xF4\x8F\xBF\xBF"},
        {"escape before other byte", "U&'a\\q'", LiteralKind::UnicodeString, "a\\q"},
        {"escape at end of body", "U&'a\\'", LiteralKind::UnicodeString, "a\\"},
        {"too few digits", "U&'\\12'", LiteralKind::UnicodeString, "\\12"},
        {"plus with four digits", "U&'\\+0041'", LiteralKind::UnicodeString, "\\+0041"},
        {"doubled apostrophe", "U&'it''s'", LiteralKind::UnicodeString, "it's"},
        {"continued pieces", "U&'\\0041'\n'\\0042'", LiteralKind::UnicodeString, "AB"},
        {"uescape", "U&'d!0061t' UESCAPE '!'", LiteralKind::UnicodeString, "dat"},
        {"uescape doubled", "U&'a!!b' UESCAPE '!'", LiteralKind::UnicodeString, "a!b"},
        {"uescape makes backslash ordinary", "U&'\\0041!0041' uescape '!'", LiteralKind::UnicodeString, "\\0041A"},
        {"uescape after comment and pieces", "U&'!0041'\n'!+000042' /* c */ UEscape\n'!'", LiteralKind::UnicodeString, "AB"},
        {"identifier", "U&\"d\\0061t\\+000061\"", LiteralKind::UnicodeIdentifier, "data"},
        {"identifier keeps case", "u&\"MyTable\"", LiteralKind::UnicodeIdentifier, "MyTable"},
        {"identifier doubled quote", "U&\"a\"\"b\"", LiteralKind::UnicodeIdentifier, "a\"b"},
        {"identifier uescape", "U&\"d!0061t\" UESCAPE '!'", LiteralKind::UnicodeIdentifier, "dat"},
    };
    checkDecoding(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST(LiteralDecoder, LongRunsOfEscapesBeforeTheClosingQuote) {
    // Millions of escapes far from the closing quote: each escape must not
    // rescan the body up to that quote (the decoding would take hours)
    constexpr size_t count = size_t(1) << 23;
    struct Case {
        const char* name;
        // Only the escape is repeated. The prefix ends with the opening quote, and the suffix
        // starts with the closing one.
        std::string prefix, escape, suffix;
        LiteralKind kind;
        // The bytes of a single decoded escape. This can be more than one byte, as for !00e9, so
        // the checks below scale by its size.
        std::string value;
    };
    // With 8388608 repetitions, the five-byte escapes make a body of 40 MiB. In the UESCAPE row
    // the clause naming the escape character lies behind that whole body, so looking it up again
    // for each escape would be just as slow as searching for the quote.
    const Case cases[] = {
        {"escape string", "E'", "\\n", "'", LiteralKind::EscapeString, "\n"},
        {"unicode string", "U&'", "\\0041", "'", LiteralKind::UnicodeString, "A"},
        {"unicode string with uescape", "U&'", "!00e9", "' UESCAPE '!'", LiteralKind::UnicodeString, "\xC3\xA9"},
        {"unicode identifier", "U&\"", "\\0041", "\"", LiteralKind::UnicodeIdentifier, "A"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.prefix;
        // Reserving the final size keeps the appends from reallocating and copying the text.
        text.reserve(c.prefix.size() + count * c.escape.size() + c.suffix.size());
        for (size_t index = 0; index < count; ++index) text += c.escape;
        text += c.suffix;
        std::string decoded = decodeLiteral(text.size(), text.data(), c.kind);
        // ASSERT because the substr calls below rely on this length: on an empty result, the start
        // offset of the last one would wrap around and substr would throw.
        ASSERT_EQ(decoded.size(), count * c.value.size());
        // Comparing the first two values and the last one, together with the size, avoids building
        // a second string of many megabytes.
        EXPECT_EQ(decoded.substr(0, 2 * c.value.size()), c.value + c.value);
        EXPECT_EQ(decoded.substr(decoded.size() - c.value.size()), c.value);
    }
}
//---------------------------------------------------------------------------
TEST(LiteralDecoder, UnicodeEscapesOfNoCharacterRaise) {
    struct Case {
        const char* name;
        std::string_view text;
        LiteralKind kind;
        const char* message;
    };
    // Expected for code point zero and for values above U+10FFFF.
    const char* value = "invalid Unicode escape value";
    // Expected for a surrogate without its partner: a high one followed by the end, a character or
    // another high one, or a low one on its own.
    const char* pair = "invalid Unicode surrogate pair";
    const Case cases[] = {
        {"zero", "E'a\\u0000b'", LiteralKind::EscapeString, value},
        {"eight-digit zero", "E'\\U00000000'", LiteralKind::EscapeString, value},
        {"beyond U+10FFFF", "E'\\U00110000'", LiteralKind::EscapeString, value},
        {"all ones", "E'\\UFFFFFFFF'", LiteralKind::EscapeString, value},
        {"high surrogate alone", "E'\\uD800'", LiteralKind::EscapeString, pair},
        {"high surrogate before a character", "E'\\uD800x'", LiteralKind::EscapeString, pair},
        {"high surrogate before another high one", "E'\\uD800\\uD800'", LiteralKind::EscapeString, pair},
        {"low surrogate alone", "E'\\uDC00'", LiteralKind::EscapeString, pair},
        {"Unicode string zero", "U&'\\0000x'", LiteralKind::UnicodeString, value},
        {"Unicode string six-digit zero", "U&'\\+000000'", LiteralKind::UnicodeString, value},
        {"Unicode string beyond U+10FFFF", "U&'\\+110000'", LiteralKind::UnicodeString, value},
        {"Unicode string high surrogate alone", "U&'\\D800'", LiteralKind::UnicodeString, pair},
        {"Unicode string low surrogate alone", "U&'\\DC00'", LiteralKind::UnicodeString, pair},
        {"Unicode identifier zero", "U&\"\\0000\"", LiteralKind::UnicodeIdentifier, value},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            decodeLiteral(c.text.size(), c.text.data(), c.kind);
            // Reached only if decodeLiteral returns. It records the failure without throwing, so
            // the loop goes on with the next row.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            // Both errors carry the same SQL state, so the message alone separates a bad value
            // from a bad pair.
            EXPECT_EQ(e.sqlState(), "42601");
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
//---------------------------------------------------------------------------
TEST(LiteralDecoder, EncodeUtf8) {
    struct Case {
        uint32_t codePoint;
        std::string_view bytes;
    };
    // The rows sit on both sides of each change in length, such as 0x7FF with two bytes and 0x800
    // with three. The encoder does not stop at U+10FFFF: it goes up to six bytes for 0x7FFFFFFF
    // and writes nothing once the top bit is set. The Unicode limit is therefore tested on
    // decodeLiteral, not here.
    const Case cases[] = {
        {0, "\0"sv},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {0x80000000, ""},
        {0xFFFFFFFF, ""},
    };
    for (auto& c : cases) {
        // The trace prints the code point in decimal, so 0x80 shows up as 128.
        SCOPED_TRACE(c.codePoint);
        // The longest encoding is six bytes, which fits with room to spare.
        char buffer[8] = {};
        // The result points just past the last byte written. It equals buffer when nothing was
        // written, which gives the empty view expected for 0x80000000.
        char* end = encodeUtf8(buffer, c.codePoint);
        EXPECT_EQ(std::string_view(buffer, end - buffer), c.bytes);
    }
}
//---------------------------------------------------------------------------
TEST(LiteralDecoder, ScannedTokensAndTokenNodes) {
    // Token texts exactly as the lexer hands them over decode to their values
    static const char sql[] = "SELECT \"Col\", E'a\\tb'\n'c', $2, U&'!0041' UESCAPE '!' FROM MyTab";
    // The terminating zero is left out of the length, so the lexer sees only the SQL text.
    SqlLexer lexer(sizeof(sql) - 1, sql);
    std::vector<std::string> values;
    // One token object is reused for every call of lex, so each token is decoded into its own
    // string before the next one replaces it.
    SqlToken token;
    while (lexer.lex(token) != sqltoken::EndOfInput) values.push_back(decodeLiteral(token));
    // The E string with its continuation on the next line arrives as one token, and so does the U&
    // string with its UESCAPE clause. Keywords fold like other words.
    const std::vector<std::string> expected = {"select", "Col", ",", "a\tbc", ",", "2", ",", "A", "from", "mytab"};
    EXPECT_EQ(values, expected);

    // A token node decodes by the kind its caller passes (the node's variant)
    ParseArena arena;
    // Static because the node refers to this text instead of copying it, and a plain local
    // declared after the arena would be destroyed before it.
    static const char text[] = "'it''s'";
    // The literal kind is stored as the variant in the header, and a token has no children, hence
    // the 0.
    ParseNode* node = arena.makeNode(sizeof(text) - 1, text, parseNodeHeader(ParseNodeKind::Token, static_cast<uint32_t>(LiteralKind::String), 0));
    EXPECT_EQ(decodeStringLiteral(node, static_cast<LiteralKind>(node->variant())), "it's");
    // The node's variant still says String, yet the text comes back with its quotes: the kind
    // passed in decides, not the one stored.
    EXPECT_EQ(decodeStringLiteral(node, LiteralKind::Other), text);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
