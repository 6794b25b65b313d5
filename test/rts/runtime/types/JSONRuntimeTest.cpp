#include "rts/runtime/types/JSONRuntime.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jsonruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The element count of text, -1 when arrayLength fails (the count is then untouched)
int64_t lengthOf(const string& text) {
    uint64_t count = 12345;
    if (JSONRuntime::arrayLength(RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent), &count)) {
        EXPECT_EQ(count, 12345u) << text;
        return -1;
    }
    return static_cast<int64_t>(count);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(JSONRuntime, ArrayLengthCountsTopLevelElements) {
    struct Case {
        const char* text;
        int64_t length;
    };
    const Case cases[] = {
        {"[]", 0},
        {"[ ]", 0},
        {" \t\n[1, 2, 3] \r\n", 3},
        {"[7]", 1},
        {R"([[1, 2], {"a": [3, 4], "b": {}}, [], "x,]", null])", 5},
        {R"(["\"quoted\" \\ \u00e9", true, false, -0.5e+3, 0, 12.25E2])", 6},
        {"[[[[[[[[[[1]]]]]]]]]]", 1},
        {"[{}, {}]", 2},
    };
    for (auto& c : cases) EXPECT_EQ(lengthOf(c.text), c.length) << c.text;
}
//---------------------------------------------------------------------------
TEST(JSONRuntime, ArrayLengthFailsForAnythingButOneArray) {
    const char* const texts[] = {
        "", "   ", "{}", "{\"a\": [1]}", "1", "\"[1]\"", "null",
        // Malformed arrays
        "[", "[1,]", "[,1]", "[1 2]", "[1]]", "[1] x", "[01]", "[1.]", "[-]", "[tru]", "[\"open]",
        "[\"bad \\q escape\"]", "[\"\\u12g4\"]", "[{\"a\" 1}]", "[{1: 2}]", "[{\"a\": 1,}]", "[[1, 2]", "[{]}",
        "[\"line\nbreak\"]",
    };
    for (const char* text : texts) EXPECT_EQ(lengthOf(text), -1) << text;
}
//---------------------------------------------------------------------------
TEST(JSONRuntime, ArrayLengthHandlesDeepNestingWithoutRecursion) {
    string text = "[" + string(200000, '[') + string(200000, ']') + ", 2]";
    EXPECT_EQ(lengthOf(text), 2);
    EXPECT_EQ(lengthOf("[" + string(200000, '[') + "]"), -1);
}
//---------------------------------------------------------------------------
TEST(JSONRuntime, ArrayLengthReadsOutOfLineStrings) {
    // Longer than the 12 bytes held inside the value
    EXPECT_EQ(lengthOf("[\"a long element\", \"and another long one\"]"), 2);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
