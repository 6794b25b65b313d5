/*
 * Checks how boolean text is read and written by calling the runtime functions directly. A null
 * flag pointer makes a bad text throw, while a non-null one reports the failure through the flag;
 * two helpers turn either outcome into a string, so one comparison covers value and error. Output
 * is observed through a target that records its calls, or through one that collects the text for
 * reading it back.
 */
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/BoolRuntime.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace boolruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using typetest::RecordingTarget;
//---------------------------------------------------------------------------
/// Boolean texts in both error modes
struct BoolRuntimeTest : typetest::TypeRuntimeTest {
    /// Reads text in raise mode; the exception's code and message, or "value <v>"
    static string readRaising(const string& text) {
        // Both outcomes share one string form: "value 1" for a text that is read, "22P02 invalid
        // boolean literal" for one that is refused. An exception of another type is not caught and
        // fails the test.
        try {
            return "value " + to_string(BoolRuntime::input(persistent(text), 0, nullptr));
        } catch (const RuntimeException& e) {
            return e.sqlState() + " " + e.what();
        }
    }
    /// Reads text in flag mode; the flag starts set to show that it is cleared
    static string readFlagging(const string& text) {
        bool error = true;
        uint8_t value = BoolRuntime::input(persistent(text), 0, &error);
        // The returned value is kept on failure too, so the tests also fix what comes back beside
        // a set flag. to_string promotes the byte to int and prints "1", not the character with
        // code 1.
        return error ? "flag value " + to_string(value) : "value " + to_string(value);
    }
};
//---------------------------------------------------------------------------
/// The text with each ASCII letter changed by a case function
string mapCase(string text, int (*change)(int)) {
    // The case functions accept EOF or values of unsigned char; a plain char above 0x7F may be
    // negative, hence the inner cast.
    for (char& c : text) c = static_cast<char>(change(static_cast<unsigned char>(c)));
    return text;
}
//---------------------------------------------------------------------------
/// The text with letters alternately upper and lower case, first upper
string alternateCase(string text) {
    for (size_t index = 0; index < text.size(); ++index) text[index] = static_cast<char>(index % 2 ? tolower(text[index]) : toupper(text[index]));
    return text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BoolRuntimeTest, EverySpellingInEveryCaseAndPadding) {
    struct Case {
        const char* spelling;
        uint8_t value;
    };
    const Case cases[] = {
        {"1", 1}, {"t", 1}, {"true", 1}, {"y", 1}, {"yes", 1}, {"on", 1},
        {"0", 0}, {"f", 0}, {"false", 0}, {"n", 0}, {"no", 0}, {"off", 0},
    };
    for (auto& c : cases) {
        // For "true" the case forms are "true", "TRUE", "TrUe" and, with the lambda swapping the
        // case of each letter, "tRuE".
        const string lower = c.spelling;
        // Case forms, then blanks before, after and around; the last is long enough to be out of line
        const string texts[] = {lower, mapCase(lower, ::toupper), alternateCase(lower), mapCase(alternateCase(lower), [](int ch) { return isupper(ch) ? tolower(ch) : toupper(ch); }),
                                " " + lower, lower + "   ", "  " + mapCase(lower, ::toupper) + " ", string(20, ' ') + lower + string(20, ' ')};
        for (auto& text : texts) {
            SCOPED_TRACE("'" + text + "'");
            EXPECT_EQ(readRaising(text), "value " + to_string(c.value));
            EXPECT_EQ(readFlagging(text), "value " + to_string(c.value));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(BoolRuntimeTest, RejectedTexts) {
    // A lone "o" could begin "on" or "off" and is refused, unlike "t" or "n". Blanks count as
    // padding, but tabs, line ends and a no-break space do not. The text with a null byte needs
    // its explicit length of 2: without it the string would end before the null and be the valid
    // "t".
    const string texts[] = {
        "",
        "   ",
        "o",
        "O",
        " o ",
        "tr",
        "truee",
        "fals",
        "ye",
        "of",
        "onn",
        "\ttrue",
        "true\t",
        "true\n",
        "\r\nno",
        "t r u e",
        "1 0",
        "2",
        "+1",
        "01",
        "-0",
        "yes!",
        string("t\0", 2),
        "nope",
        "truetruetruetrue",
        "\xC5\xA3rue",
        "TRUE\xC2\xA0",
    };
    for (auto& text : texts) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_EQ(readRaising(text), "22P02 invalid boolean literal");
        EXPECT_EQ(readFlagging(text), "flag value 0");
    }
}
//---------------------------------------------------------------------------
TEST_F(BoolRuntimeTest, ReleasesTemporaryText) {
    struct Case {
        const char* text;
        bool flagged;
    };
    // Success and failure are both crossed with both error modes, because each way out of input
    // has to release the text. The texts are long so that they live in a pool block instead of
    // inline.
    const Case cases[] = {
        {"                true", false},
        {"                true", true},
        {"  not a boolean at all", false},
        {"  not a boolean at all", true},
    };
    for (auto& c : cases) typetest::expectInputReleasesText(transaction, &BoolRuntime::input, c.text, c.flagged);
}
//---------------------------------------------------------------------------
TEST_F(BoolRuntimeTest, OutputWritesOneLetter) {
    struct Case {
        uint8_t value;
        const char* text;
    };
    // Zero prints "f" and the other bytes tried print "t", so output tests for nonzero and not for
    // 1 or for a single bit.
    const Case cases[] = {{0, "f"}, {1, "t"}, {2, "t"}, {0x80, "t"}, {0xFF, "t"}};
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.value));
        RecordingTarget target;
        BoolRuntime::output(&target, 0, c.value);
        EXPECT_EQ(target.calls, (vector<string>{"prepare 1", string("write ") + c.text}));
    }
}
//---------------------------------------------------------------------------
TEST_F(BoolRuntimeTest, OutputReadsBack) {
    // Just 0 and 1 can make this round trip: 2 would print as "t" and read back as 1.
    for (uint8_t value : {0, 1}) {
        StringOutputTarget target;
        BoolRuntime::output(&target, 0, value);
        EXPECT_EQ(BoolRuntime::input(persistent(target.str()), 0, nullptr), value);
    }
}
//---------------------------------------------------------------------------
TEST(BoolRuntimeDescriptors, RegisteredUnderTheirNames) {
    typetest::expectRegistered("BoolRuntime", {&BoolRuntime::Descriptors::output, &BoolRuntime::Descriptors::input});
    // The byte value is zero-extended, the text passed as two words
    EXPECT_STREQ(BoolRuntime::Descriptors::output.extraText, "   z");
    EXPECT_STREQ(BoolRuntime::Descriptors::input.extraText, " d  ");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
