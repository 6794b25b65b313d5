#include "infra/util/Collation.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <list>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textcollationliketest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Collated LIKE inside a transaction, with texts the fixture keeps
struct TextCollationLikeTest : typetest::TypeRuntimeTest {
    /// The bytes of the persistent values
    list<string> texts;

    /// A persistent value of text
    RuntimeString make(const string& text) { return persistent(texts.emplace_back(text)); }
    /// likeWithCollate of text and pattern with an escape under a named collation
    bool like(const string& text, const string& pattern, const char* collation, const string& escape = "") {
        ResolvedCollation resolved = resolveCollation(parseCollationName(collation));
        return TextCollation::likeWithCollate(make(text), make(pattern), make(escape), &resolved);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextCollationLikeTest, MatchesByCollationElements)
// Literals compare elements and end on character boundaries; '_' takes a whole character
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* collation;
        bool expected;
    };
    const Case cases[] = {
        {"ABC", "abc", "en_US_CI", true},
        {"ABC", "abc", "en_US", false},
        {"\xC3\xA1rbol", "ar%", "en_US_AI", true},
        {"\xC3\xA1rbol", "ar%", "en_US", false},
        {"\xC3\xA1rbol", "_rbol", "en_US", true},
        // e followed by a combining acute accent is one character
        {"e\xCC\x81", "_", "en_US", true},
        {"e\xCC\x81", "e", "en_US", false},
        {"e\xCC\x81", "e%", "en_US", false},
        {"e\xCC\x81", "e", "en_US_AI", true},
        {"abc", "a%", "en_US", true},
        {"abc", "%c", "en_US", true},
        {"abc", "a_c", "en_US", true},
        {"abc", "a__c", "en_US", false},
        {"abc", "a%%c", "en_US", true},
        {"abc", "%", "en_US", true},
        {"", "%", "en_US", true},
        {"", "", "en_US", true},
        {"a", "", "en_US", false},
        {"ab", "a", "en_US", false},
        {"a", "ab", "en_US", false},
        {"xaybzc", "%a%b%c", "en_US", true},
        {"xaybz", "%a%b%c", "en_US", false},
        {"abcbc", "%bc", "en_US", true},
        {"abcbcx", "%bc", "en_US", false},
        {"aXbXc", "a%C", "en_US_CI", true},
        {"ab", "%_%_%", "en_US", true},
        {"a", "%_%_%", "en_US", false},
        // middle and final segments: the search resumes after partial matches
        {"abababac", "%abac%", "en_US", true},
        {"ABABABAC", "%abac", "en_US_CI", true},
        {"abababa", "%abac%", "en_US", false},
        {"abXcab", "%ab", "en_US", true},
        {"abcab_", "%ab_", "en_US", true},
        {"abxbycz", "%b_c_", "en_US", true},
        {"abcabc", "%b_c_", "en_US", false},
        {"abc", "%_c%", "en_US", true},
        // '_' takes a character with its elements without primary weight
        {"xe\xCC\x81y", "%x__", "en_US", true},
        {"xe\xCC\x81y", "%x___", "en_US", false},
        {"xe\xCC\x81y", "%e_", "en_US", false},
        {"xe\xCC\x81y", "%_y%", "en_US", true},
        // no match starts inside a character
        {"e\xCC\x81", "%\xCC\x81", "en_US", false},
        {"\xCC\x81" "a", "%", "en_US", true},
    };
    for (const auto& c : cases) EXPECT_EQ(like(c.text, c.pattern, c.collation), c.expected) << c.text << " LIKE " << c.pattern << " " << c.collation;
    // Without a locale the bytes decide
    ResolvedCollation byteOrder{nullptr, 0};
    EXPECT_FALSE(TextCollation::likeWithCollate(make("ABC"), make("abc"), make(""), &byteOrder));
    EXPECT_TRUE(TextCollation::likeWithCollate(make("abc"), make("a_c"), make(""), &byteOrder));
}
//---------------------------------------------------------------------------
TEST_F(TextCollationLikeTest, EscapesAndLimits)
// The escape makes the next character literal; long segments and long escapes raise
{
    EXPECT_TRUE(like("a%c", "a\\%c", "en_US", "\\"));
    EXPECT_FALSE(like("abc", "a\\%c", "en_US", "\\"));
    EXPECT_TRUE(like("a_C", "a#_c", "en_US_CI", "#"));
    EXPECT_FALSE(like("a", "a\\", "en_US", "\\"));
    EXPECT_TRUE(like("x%y_", "%!%y!_", "en_US", "!"));
    EXPECT_FALSE(like("x%yz", "%!%y!_", "en_US", "!"));
    EXPECT_TRUE(like("x%Y%z", "%!%y!%%", "en_US_CI", "!"));
    EXPECT_FALSE(like("abc", "%b!", "en_US", "!"));
    test::expectRuntimeError([&] { like("a", "a", "en_US", "ab"); }, "22019", "invalid escape string");
    test::expectRuntimeError([&] { like("a", "%" + string(1025, 'a') + "%", "en_US"); }, "54000", "limit pattern too long");
    EXPECT_FALSE(like("a", "%" + string(1024, 'a') + "%", "en_US"));
    test::expectRuntimeError([&] { like("a", "a%" + string(1025, 'a'), "en_US"); }, "54000", "limit pattern too long");
    EXPECT_TRUE(like(string(1100, 'a'), string(1100, 'a') + "%", "en_US"));
}
//---------------------------------------------------------------------------
TEST_F(TextCollationLikeTest, TemporaryArgumentsAreReleased)
// Each argument in turn is a temporary, with and without an error
{
    ResolvedCollation collation = resolveCollation(parseCollationName("en_US_CI"));
    const string text = "a text longer than twelve bytes";
    for (unsigned argument = 0; argument < 3; ++argument)
        for (bool raising : {false, true}) {
            SCOPED_TRACE(to_string(argument) + (raising ? " raising" : ""));
            RuntimeString value = RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary);
            const char* bytes = value.data();
            RuntimeString arguments[] = {make(text), make("A TEXT%"), make(raising ? "ab" : "")};
            arguments[argument] = value;
            try {
                TextCollation::likeWithCollate(arguments[0], arguments[1], arguments[2], &collation);
                EXPECT_FALSE(raising && argument != 2);
            } catch (const RuntimeException&) {
                EXPECT_TRUE(raising || argument == 2);
            }
            EXPECT_TRUE(isReleased(bytes, static_cast<uint32_t>(text.size())));
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
