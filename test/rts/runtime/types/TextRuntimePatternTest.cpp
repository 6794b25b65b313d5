#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimepatterntest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A current transaction for temporary texts
struct TextRuntimePatternTest : typetest::TypeRuntimeTest {
    /// A temporary copy of text in the pool
    static RuntimeString temporary(const string& text) { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); }
    /// The packed SQLSTATE and message raised by a call
    template <class Call>
    static pair<int32_t, string> raised(Call call) {
        try {
            call();
        } catch (const RuntimeException& error) {
            return {error.getCode(), error.what()};
        }
        return {0, "nothing raised"};
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePatternTest, LikeAndIlike)
// Wildcards, escapes, anchoring, characters and case folding
{
    struct Case {
        string text, pattern, escape;
        bool like, ilike;
    };
    const string e = "\xC3\xA9", E = "\xC3\x89";
    const Case cases[] = {
        {"", "", "", true, true},
        {"a", "", "", false, false},
        {"", "%", "", true, true},
        {"anything at all", "%", "", true, true},
        {"", "_", "", false, false},
        {"abc", "abc", "", true, true},
        {"abc", "ABC", "", false, true},
        {"abc", "ab", "", false, false},
        {"abc", "a%c", "", true, true},
        {"abc", "%b%", "", true, true},
        {"abc", "%b", "", false, false},
        {"ab", "a%b%", "", true, true},
        {"ab", "a%%b", "", true, true},
        {"abc", "a_c", "", true, true},
        {"abbc", "a_c", "", false, false},
        {e, "_", "", true, true},
        {e, "__", "", false, false},
        {"a" + e + "c", "a_c", "", true, true},
        {"x" + e, "%_", "", true, true},
        {"x" + e, "%x_", "", true, true},
        {"x" + e + "y", "%_y", "", true, true},
        {"x" + e + "y", "%__y", "", true, true},
        {"x" + e + "y", "%___y", "", false, false},
        {"xaxbyaybyc", "%a_b_c%", "", true, true},
        {"xaxxbxcx", "%a_b_c%", "", false, false},
        {"a%b", "a\\%b", "\\", true, true},
        {"axb", "a\\%b", "\\", false, false},
        {"a_", "%\\_", "\\", true, true},
        {"ab", "%\\_", "\\", false, false},
        {"a\\", "a\\\\", "\\", true, true},
        {"a", "a\\", "\\", false, false},
        {"abc", "%\\", "\\", false, false},
        {"x%y_z", "%!%y!_%", "!", true, true},
        {"x%yzz", "%!%y!_%", "!", false, false},
        {"a%b", "a\\%b", "", false, false},
        {"a\\xb", "a\\%b", "", true, true},
        {"\xC3\x84" "BC", "\xC3\xA4" "b%", "", false, true},
        {"caf" + E, "%" + e, "", false, true},
        {"x" + E + "x", "%" + e + "%", "", false, true},
        {"AbCdE", "a%c%e", "", false, true},
        {"mississippi", "%iss%ppi", "", true, true},
        {"mississippi", "%issip%", "", true, true},
        {"mississippi", "%isp%", "", false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text + " LIKE " + c.pattern + " ESCAPE " + c.escape);
        EXPECT_EQ(TextRuntime::like(persistent(c.text), persistent(c.pattern), persistent(c.escape)), c.like);
        EXPECT_EQ(TextRuntime::ilike(persistent(c.text), persistent(c.pattern), persistent(c.escape)), c.ilike);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePatternTest, Errors)
// A long escape string always fails; a long ILIKE middle segment fails
{
    pair<int32_t, string> invalidEscape = {packSqlState("22019"), "invalid escape string"};
    EXPECT_EQ(raised([&] { TextRuntime::like(persistent("abc"), persistent("abc"), persistent("\\\\")); }), invalidEscape);
    EXPECT_EQ(raised([&] { TextRuntime::ilike(persistent("abc"), persistent("abc"), persistent("ab")); }), invalidEscape);
    string segment(1025, 'a');
    pair<int32_t, string> tooLong = {packSqlState("54000"), "limit pattern too long"};
    EXPECT_EQ(raised([&] { TextRuntime::ilike(persistent("abc"), persistent("%" + segment + "%"), persistent("")); }), tooLong);
    EXPECT_TRUE(TextRuntime::ilike(persistent(segment), persistent("%" + segment.substr(1) + "%"), persistent("")));
    EXPECT_TRUE(TextRuntime::like(persistent("x" + segment), persistent("%" + segment + "%"), persistent("")));
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePatternTest, TemporariesAreReleased)
// On a match, a mismatch and an error
{
    string text = "a temporary text of some length", pattern = "%temporary text of some%";
    for (bool folded : {false, true}) {
        auto call = [&](RuntimeString value, RuntimeString pattern, RuntimeString escape) { return folded ? TextRuntime::ilike(value, pattern, escape) : TextRuntime::like(value, pattern, escape); };
        RuntimeString value = temporary(text);
        EXPECT_TRUE(call(value, persistent(pattern), persistent("")));
        EXPECT_TRUE(isReleased(value.data(), value.length()));
        RuntimeString patternValue = temporary(pattern);
        EXPECT_FALSE(call(persistent("short"), patternValue, persistent("")));
        EXPECT_TRUE(isReleased(patternValue.data(), patternValue.length()));
        value = temporary(text);
        EXPECT_NE(raised([&] { call(value, persistent(pattern), persistent("!!")); }).first, 0);
        EXPECT_TRUE(isReleased(value.data(), value.length()));
        RuntimeString escape = temporary(text);
        EXPECT_NE(raised([&] { call(persistent(text), persistent(pattern), escape); }).first, 0);
        EXPECT_TRUE(isReleased(escape.data(), escape.length()));
    }
}
//---------------------------------------------------------------------------
TEST(TextRuntimePatternDescriptors, Registered)
// The matchers of this file and of the constant-pattern programs
{
    typetest::expectRegistered("TextRuntime", {&TextRuntime::Descriptors::like, &TextRuntime::Descriptors::ilike, &TextRuntime::Descriptors::likeProgram, &TextRuntime::Descriptors::likeProgramWithUnderscore, &TextRuntime::Descriptors::startsWith, &TextCollation::Descriptors::startsWithCollate});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
