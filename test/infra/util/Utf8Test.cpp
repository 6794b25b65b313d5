/*
 * Tests UTF-8 validation, the error raised for invalid text, and the case and letter lookups for
 * single code points. Validation is first checked on hand-picked sequences at the borders of the
 * encoding, then at many alignments and positions within a buffer filled with invalid bytes, and
 * finally next to inaccessible pages. Together these show wrong verdicts as well as reads outside
 * the range that influence the result or cross a page. The lookups are compared with chosen code
 * points, with simple arithmetic for ASCII, and with values beyond their tables.
 */
#include "infra/util/Utf8.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Utf8Tables.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace utf8test {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
bool isValid(const string& text) { return isValidUtf8(text.data(), text.data() + text.size()); }
//---------------------------------------------------------------------------
/// Bytes and whether they are valid UTF-8
struct SequenceCase {
    const char* name;
    // A plain literal would end at its first zero byte when converted, so the cases with zero
    // bytes pass an explicit length.
    string bytes;
    bool valid;
};
//---------------------------------------------------------------------------
TEST(Utf8Test, ValidatesSequences) {
    // Many cases sit on either side of a limit. E0 9F BF decodes to 0x7FF, which fits in two bytes
    // and is thus overlong, while E0 A0 80 is 0x800 and valid. F4 90 80 80 would be 0x110000, one
    // above the last code point. A zero byte is refused although the encoding itself permits it.
    const SequenceCase cases[] = {
        {"empty", "", true},
        {"single zero byte", string(1, '\0'), false},
        {"zero byte inside text", string("ab\0cd", 5), false},
        {"ascii", "hello", true},
        {"two-byte minimum U+0080", "\xC2\x80", true},
        {"two-byte maximum U+07FF", "\xDF\xBF", true},
        {"overlong NUL", "\xC0\x80", false},
        {"overlong two-byte", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x80\x80", false},
        {"overlong three-byte maximum", "\xE0\x9F\xBF", false},
        {"three-byte minimum U+0800", "\xE0\xA0\x80", true},
        {"euro sign", "\xE2\x82\xAC", true},
        {"last before surrogates U+D7FF", "\xED\x9F\xBF", true},
        {"first surrogate", "\xED\xA0\x80", false},
        {"last surrogate", "\xED\xBF\xBF", false},
        {"first after surrogates U+E000", "\xEE\x80\x80", true},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"four-byte lead F5", "\xF5\x80\x80\x80", false},
        {"four-byte lead F7", "\xF7\xBF\xBF\xBF", false},
        {"five-byte 0x200000", "\xF8\x88\x80\x80\x80", false},
        {"overlong five-byte", "\xF8\x87\xBF\xBF\xBF", false},
        {"six-byte 0x4000000", "\xFC\x84\x80\x80\x80\x80", false},
        {"six-byte maximum", "\xFD\xBF\xBF\xBF\xBF\xBF", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte slash", "\xE0\x80\xAF", false},
        {"truncated three-byte", "\xE2\x82", false},
        {"truncated two-byte at end", "abc\xC3", false},
        {"truncated four-byte", "\xF0\x9F\x98", false},
        {"lone continuation", "\x80", false},
        {"continuation after ascii", "a\xBF", false},
        {"ascii in place of continuation", "\xC3\x41", false},
        {"lead in place of continuation", "\xE2\xC2\x80", false},
        {"byte FE", "\xFE", false},
        {"byte FF", "\xFF", false},
        {"mixed text", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValid(c.bytes), c.valid);
    }
}
//---------------------------------------------------------------------------
TEST(Utf8Test, SequenceMustEndInsideRange) {
    // The bytes after the range would complete the sequence
    struct Case {
        const char* name;
        string bytes;
        // Number of leading bytes handed to the validator, less than the size of the string.
        size_t checked;
    };
    // The last case has nine ASCII bytes before the lead, so its range of 10 ends between C3 and
    // A9.
    const Case cases[] = {
        {"three-byte cut after two", "a\xE2\x82\xAC", 3},
        {"four-byte cut after three", "\xF0\x9F\x98\x80", 3},
        {"two-byte cut after lead", "abcdefghi\xC3\xA9", 10},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shows that the full text is valid, so the rejection below can only come from the cut.
        EXPECT_TRUE(isValid(c.bytes));
        EXPECT_FALSE(isValidUtf8(c.bytes.data(), c.bytes.data() + c.checked));
    }
}
//---------------------------------------------------------------------------
/// A 64-byte aligned buffer whose bytes around the text are all invalid, so that
/// any byte the validator reads outside the range shows
class Utf8FastPathTest : public ::testing::Test {
    protected:
    // Due to the alignment, the offset of a text is also its address modulo 64. The largest use is
    // offset 63 plus 40 bytes, which leaves invalid bytes behind the text.
    alignas(64) unsigned char buffer[256];

    /// Places text at offset and validates exactly its bytes
    bool validateAt(unsigned offset, const string& text) {
        // Refilled on every call so that nothing of an earlier, longer text remains. The byte FF
        // occurs in no valid sequence, so one that entered the check would spoil the verdict.
        memset(buffer, 0xFF, sizeof(buffer));
        memcpy(buffer + offset, text.data(), text.size());
        auto begin = reinterpret_cast<const char*>(buffer + offset);
        return isValidUtf8(begin, begin + text.size());
    }
    /// Places text at offset; the index of its first invalid sequence, or its length
    size_t invalidAt(unsigned offset, const string& text) {
        // Called only to fill the buffer; the verdict is not needed here.
        validateAt(offset, text);
        auto begin = reinterpret_cast<const char*>(buffer + offset);
        // For valid text findInvalidUtf8() returns the end pointer, so the difference is the
        // length of the text.
        return static_cast<size_t>(findInvalidUtf8(begin, begin + text.size()) - begin);
    }
};
//---------------------------------------------------------------------------
TEST_F(Utf8FastPathTest, AsciiAtEveryAlignmentIgnoresNeighbours) {
    // Length 0 is included: the range is empty and valid even though its begin points at an FF
    // byte.
    for (unsigned offset = 0; offset < 64; ++offset)
        for (unsigned length = 0; length <= 40; ++length)
            ASSERT_TRUE(validateAt(offset, string(length, 'x'))) << "offset " << offset << " length " << length;
}
//---------------------------------------------------------------------------
TEST_F(Utf8FastPathTest, FindsInvalidByteAtEveryPosition) {
    // Bytes 01 and 7F are the outermost accepted ASCII values, next to the refused 00 and 80. The
    // lead C3 is invalid in both rounds below: first an 'a' follows it, then the text ends.
    const SequenceCase cases[] = {
        {"zero byte", string(1, '\0'), false},
        {"byte 01", "\x01", true},
        {"byte 7F", "\x7F", true},
        {"lone continuation", "\x80", false},
        {"byte FF", "\xFF", false},
        {"lead before ascii", "\xC3", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"two-byte", "\xC3\xA9", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned offset = 0; offset < 64; ++offset)
            for (unsigned position = 0; position <= 20; ++position) {
                string text(24, 'a');
                // Replaces as many bytes as it inserts, so the length stays 24. The longest
                // sequence at the last position just fits: 20 + 4 = 24.
                text.replace(position, c.bytes.size(), c.bytes);
                ASSERT_EQ(validateAt(offset, text), c.valid) << "offset " << offset << " position " << position;
                // The index is that of the lead byte, even where a later byte makes the sequence
                // invalid: a surrogate at position 5 yields 5, not 6.
                ASSERT_EQ(invalidAt(offset, text), c.valid ? text.size() : position) << "offset " << offset << " position " << position;
                // The same text cut off right after the tested bytes, so that they lie in the tail
                text.resize(position + c.bytes.size());
                ASSERT_EQ(validateAt(offset, text), c.valid) << "offset " << offset << " cut at " << text.size();
            }
    }
}
//---------------------------------------------------------------------------
TEST(Utf8Test, TailLoadsStayOffGuardPages) {
    // One readable page between two inaccessible ones; a load that crossed a page boundary would fault
    auto pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // One mapping of three pages guarantees that the neighbours of the middle page belong to this
    // test and can be locked.
    void* mapping = mmap(nullptr, 3 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* page = static_cast<char*>(mapping) + pageSize;
    // Fatal on failure, because with a readable neighbour a stray load would go unnoticed.
    ASSERT_EQ(mprotect(mapping, pageSize, PROT_NONE), 0);
    ASSERT_EQ(mprotect(page + pageSize, pageSize, PROT_NONE), 0);
    memset(page, 'x', pageSize);

    char* pageEnd = page + pageSize;
    for (size_t length = 0; length <= 20; ++length) {
        SCOPED_TRACE("length " + to_string(length));
        // A range at the start of the page catches loads that reach back before it; the range at
        // the end of the page, checked next, catches loads that run past it.
        EXPECT_TRUE(isValidUtf8(page, page + length));
        EXPECT_TRUE(isValidUtf8(pageEnd - length, pageEnd));
        // An empty range contains no byte to spoil, so it would stay valid.
        if (length > 0) {
            pageEnd[-1] = '\x80';
            EXPECT_FALSE(isValidUtf8(pageEnd - length, pageEnd));
            // Restored at once, since the following lengths expect the page to hold only 'x'
            // again.
            pageEnd[-1] = 'x';
            page[0] = '\x80';
            EXPECT_FALSE(isValidUtf8(page, page + length));
            page[0] = 'x';
        }
    }
    munmap(mapping, 3 * pageSize);
}
//---------------------------------------------------------------------------
TEST(Utf8Test, CheckRaisesNamingTheBytesOfTheFirstInvalidSequence) {
    string valid = "gr\xC3\xBC\xC3\x9F";
    EXPECT_NO_THROW(checkUtf8(valid.data(), valid.data() + valid.size()));

    // The message shows the bytes that the first invalid sequence's lead announces, as far as the
    // checked range has them
    struct Case {
        const char* label;
        string text;
        string shown;
    };
    // The lead decides how many bytes are shown: E2 announces three, so the 0x41 appears although
    // it is ASCII. F8 and FF start no valid sequence and are shown alone. The first literal is
    // split because c and d are hex digits and would otherwise extend the escape.
    Case cases[] = {
        {"stray continuation byte", string("ab\x80" "cd"), "0x80"},
        {"zero byte", string("a\0b", 3), "0x00"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "0xf4 0x90 0x80 0x80"},
        {"overlong", "x\xC0\xAF", "0xc0 0xaf"},
        {"surrogate", "\xED\xA0\x80", "0xed 0xa0 0x80"},
        {"lead with ascii in place of a continuation", "\xE2\x82\x41", "0xe2 0x82 0x41"},
        {"cut at the end of the range", "a\xE2\x82", "0xe2 0x82"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", "0xf8"},
        {"byte FF after valid text", string(300, 'x') + "\xC3\xA9\xFF", "0xff"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The byte after the range would complete a cut sequence: it must not be read
        string framed = "[" + c.text + "\xAC";
        try {
            // Skips the bracket in front and excludes the AC at the end. For the cut case the
            // range is 61 E2 82, which the AC would turn into a valid euro sign.
            checkUtf8(framed.data() + 1, framed.data() + framed.size() - 1);
            // Reached only if checkUtf8() returns normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "22021");
            EXPECT_EQ(e.getCode(), sqlstate::CharacterNotInRepertoire);
            // Compared as a string, by content and not by pointer. The whole message counts,
            // including lower-case hex digits and single blanks between bytes.
            EXPECT_EQ(string(e.what()), "invalid byte sequence for encoding \"UTF8\": " + c.shown);
        }
    }
}
//---------------------------------------------------------------------------
TEST(Utf8Test, MapsCase) {
    struct Case {
        uint32_t codePoint;
        uint32_t lower;
        uint32_t upper;
    };
    // The two mappings are not inverses of each other. U+0130 becomes 0x69 in lower case, but the
    // upper case of 'i' is 0x49, and long s becomes 'S', whose lower case is a plain 's'. The
    // title case letter U+01C5 differs from both of its results.
    const Case cases[] = {
        {'A', 'a', 'A'},
        {'z', 'z', 'Z'},
        {'0', '0', '0'},
        {0x00DF, 0x00DF, 0x00DF}, // sharp s: no one-to-many mappings
        {0x00FF, 0x00FF, 0x0178},
        {0x0178, 0x00FF, 0x0178},
        {0x0100, 0x0101, 0x0100}, // first of a block
        {0x017F, 0x017F, 0x0053}, // last of a block: long s
        {0x0180, 0x0180, 0x0243},
        {0x0130, 0x0069, 0x0130},
        {0x0131, 0x0131, 0x0049},
        {0x01C5, 0x01C6, 0x01C4}, // title case
        {0x03C2, 0x03C2, 0x03A3}, // final sigma
        {0x0410, 0x0430, 0x0410},
        {0x1E9E, 0x00DF, 0x1E9E},
        {0x4E2D, 0x4E2D, 0x4E2D}, // a block without mappings
        {0xA7B8, 0xA7B9, 0xA7B8},
        {0xA7B9, 0xA7B9, 0xA7B8},
        {0xFF21, 0xFF41, 0xFF21},
        {0x10400, 0x10428, 0x10400},
        {0x1E921, 0x1E943, 0x1E921}, // the last block with mappings
        {0x1E943, 0x1E943, 0x1E921},
    };
    for (auto& c : cases) {
        SCOPED_TRACE("U+" + to_string(c.codePoint));
        EXPECT_EQ(toLowerCodePoint(c.codePoint), c.lower);
        EXPECT_EQ(toUpperCodePoint(c.codePoint), c.upper);
    }
}
//---------------------------------------------------------------------------
TEST(Utf8Test, TestsAlphabetic) {
    struct Case {
        uint32_t codePoint;
        bool alphabetic;
    };
    // Alphabetic is wider than "letter": the Roman numeral and the mark U+0345 count, while digits
    // and the accent U+0301 do not.
    const Case cases[] = {
        {'A', true},
        {'0', false},
        {'_', false},
        {' ', false},
        {0x00AA, true}, // feminine ordinal: word 1 of its bitmap
        {0x00AB, false},
        {0x00BA, true},
        {0x00D7, false}, // multiplication sign amid letters
        {0x00DF, true},
        {0x00F7, false},
        {0x0301, false}, // combining acute accent
        {0x0345, true}, // a mark that counts as alphabetic
        {0x0660, false}, // Arabic-Indic digit zero
        {0x2160, true}, // Roman numeral one
        {0x3000, false},
        {0x4E2D, true},
        {0x20000, true},
        {0x2FA1D, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE("U+" + to_string(c.codePoint));
        EXPECT_EQ(isAlphabeticCodePoint(c.codePoint), c.alphabetic);
    }
}
//---------------------------------------------------------------------------
TEST(Utf8Test, AsciiMatchesClassicRules) {
    for (uint32_t c = 0; c < 128; ++c) {
        SCOPED_TRACE(c);
        // The expectation is computed without the tables: upper and lower case lie 32 apart, as in
        // 'A' = 65 and 'a' = 97. Exactly these two ranges are alphabetic, so the digits,
        // punctuation and control characters must come back unchanged.
        bool isUpper = c >= 'A' && c <= 'Z', isLower = c >= 'a' && c <= 'z';
        EXPECT_EQ(toLowerCodePoint(c), isUpper ? c + 32 : c);
        EXPECT_EQ(toUpperCodePoint(c), isLower ? c - 32 : c);
        EXPECT_EQ(isAlphabeticCodePoint(c), isUpper || isLower);
    }
}
//---------------------------------------------------------------------------
TEST(Utf8Test, CodePointsAboveTablesAreUnmapped) {
    // Starts one past the limit of the case tables and goes on to values that are no code points
    // at all. The functions must accept any 32-bit value and return it as it is, without indexing
    // a table with it.
    for (uint32_t c : {unicodeCaseLimit + 1, 0x10FFFFu, 0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(toLowerCodePoint(c), c);
        EXPECT_EQ(toUpperCodePoint(c), c);
    }
    // Letters have a limit of their own, so the first value differs from the loop above. Beyond it
    // the answer must be false, even for values no text can contain.
    for (uint32_t c : {unicodeLetterLimit + 1, 0xE0000u, 0x10FFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(isAlphabeticCodePoint(c));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
