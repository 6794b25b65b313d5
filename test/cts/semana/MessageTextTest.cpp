#include "cts/semana/MessageText.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace messagetexttest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(MessageText, PlainMessages)
// Plain texts stay as written, doubled braces come out single, placeholders vanish
{
    struct Case {
        const char* text;
        std::string expected;
    };
    std::vector<Case> cases = {{"not an array", "not an array"}, {"a {{b}} c", "a {b} c"}, {"{{", "{"}, {"x{0}y", "xy"}, {"", ""}};
    for (auto& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(formatPlainMessage(out, "cts/semana/Test", c.text), c.expected) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST(MessageText, MessagesWithAString)
// The string fills {0}; braces in the string are not read as placeholders
{
    std::string out;
    EXPECT_EQ(formatMessage(out, "cts/semana/Test", "function {0} does not exist", std::string("f{0}")), "function f{0} does not exist");
    EXPECT_EQ(formatMessage(out, "cts/semana/Test", "{{{0}}}", std::string("x")), "{x}");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
