#include "infra/util/AsciiCase.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace asciicasetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
TEST(AsciiCase, CompareFoldsOnlyAsciiLetters) {
    struct Case {
        string_view a, b;
        int order;
    };
    const Case cases[] = {
        {"TimeZone", "timezone", 0},
        {"", "", 0},
        {"a", "B", -1},
        {"B", "a", 1},
        {"abc", "ABCD", -1},
        // '[' and '_' lie between 'Z' and 'a': letters compare as lower case
        {"[", "A", -1},
        {"_", "z", -1},
        {"A_b", "Ab", -1},
        // Bytes above 0x7F are unsigned and never folded
        {"\xC3\x84", "z", 1},
        {"\xC3\x84", "\xC3\xA4", -1},
        {"@", "`", -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.a) + " / " + string(c.b));
        int order = compareAsciiFolded(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        EXPECT_EQ(equalsAsciiFolded(c.a, c.b), c.order == 0);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
