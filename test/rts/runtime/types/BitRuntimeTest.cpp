#include "rts/runtime/types/BitRuntime.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bitruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
/// A persistent value over bytes that outlive it
RuntimeString bitValue(const string& bytes) {
    return RuntimeString::create(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Persistent);
}
//---------------------------------------------------------------------------
TEST(BitRuntimeTest, Compare) {
    struct Case {
        const char* name;
        string a, b;
        int32_t aBits, bBits, expected;
    };
    auto counted = [](uint32_t count, string data) { return string(reinterpret_cast<const char*>(&count), 4) + data; };
    const Case cases[] = {
        {"equal", "\x0F", "\x0F", 8, 8, 0},
        {"fewer bits first", "\xFF", "\x00\x00", 8, 16, -1},
        {"lowest differing bit decides", "\x02", "\x01", 8, 8, -1},
        {"lowest differing bit set in a", "\x03", "\x02", 8, 8, 1},
        {"first differing byte decides", string("\x01\x00", 2), string("\x00\xFF", 2), 16, 16, 1},
        {"counts read from the values", counted(3, "\x07"), counted(5, "\x00"), -1, -1, -1},
        {"counts compared unsigned", counted(0x80000000u, ""), counted(1, "\x01"), -1, -1, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BitRuntime::compare(bitValue(c.a), bitValue(c.b), c.aBits, c.bBits), c.expected);
        EXPECT_EQ(BitRuntime::compare(bitValue(c.b), bitValue(c.a), c.bBits, c.aBits), -c.expected);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
