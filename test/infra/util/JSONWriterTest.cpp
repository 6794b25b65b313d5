/*
 * Checks the exact text the writer produces for scopes, strings and doubles, down to blanks and
 * line feeds, and then parses some of that text again to show that nothing is lost. Object and
 * Array scopes write their opening bracket when made and the closing one when destroyed, so the
 * C++ block structure in the test cases determines the nesting. An inner scope has to end before
 * its outer one is used again.
 */
#include "infra/util/JSONWriter.hpp"
#include "infra/util/JSONTestSupport.hpp"
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jsonwritertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(JsonWriter, Scopes) {
    struct Case {
        const char* label;
        function<void(JSONWriter&)> write;
        string expected;
    };
    // Separators are ", " in compact scopes. A pretty object puts each member on a new line with
    // one blank per level, and its closing brace on a line of its own even when it is empty, which
    // gives "{\n}". The first row uses a temporary, which closes at the end of its statement.
    Case cases[] = {
        {"one member", [](JSONWriter& w) { JSONWriter::Object(w).writeInt("k", 1); }, R"({"k":1})"},
        {"two members", [](JSONWriter& w) {
             JSONWriter::Object o(w);
             o.writeInt("a", 1);
             o.writeInt("b", 2);
         },
         R"({"a":1, "b":2})"},
        {"empty object", [](JSONWriter& w) { JSONWriter::Object o(w); }, "{}"},
        {"pretty object", [](JSONWriter& w) {
             JSONWriter::Object o(w, true);
             o.writeInt("a", 1);
             o.writeInt("b", 2);
         },
         "{\n \"a\":1,\n \"b\":2\n}"},
        {"empty pretty object", [](JSONWriter& w) { JSONWriter::Object o(w, true); }, "{\n}"},
        {"nested pretty objects", [](JSONWriter& w) {
             JSONWriter::Object o(w, true);
             {
                 // The surrounding block ends inner, and thereby writes its closing brace, before
                 // o adds the next member. Without it, "w" would land inside the still open
                 // object.
                 auto inner = o.beginObject("x", true);
                 inner.writeInt("y", 1);
                 inner.writeInt("z", 2);
             }
             o.writeInt("w", 3);
         },
         "{\n \"x\":{\n  \"y\":1,\n  \"z\":2\n },\n \"w\":3\n}"},
        {"compact object inside a pretty one", [](JSONWriter& w) {
             JSONWriter::Object o(w, true);
             {
                 // Pretty printing is chosen per object and not inherited, so leaving out the
                 // argument gives a compact one.
                 auto inner = o.beginObject("x");
                 inner.writeInt("y", 1);
                 inner.writeInt("z", 2);
             }
             o.writeInt("w", 3);
         },
         "{\n \"x\":{\"y\":1, \"z\":2},\n \"w\":3\n}"},
        {"array of integers", [](JSONWriter& w) {
             JSONWriter::Array a(w);
             for (int i = 1; i <= 3; ++i) a.writeInt(i);
         },
         "[1, 2, 3]"},
        {"empty array", [](JSONWriter& w) { JSONWriter::Array a(w); }, "[]"},
        {"array in a pretty object stays on one line", [](JSONWriter& w) {
             JSONWriter::Object o(w, true);
             // Declared after o and therefore destroyed first, which puts the bracket before the
             // brace.
             auto a = o.beginArray("a");
             a.writeNull();
             // The temporary closes at the semicolon, before the next element starts. Its member
             // is indented by two blanks, one for each pretty object around it; the array in
             // between adds none.
             a.beginObject(true).writeInt("k", 1);
             a.beginArray().writeBool(false);
         },
         "{\n \"a\":[null, {\n  \"k\":1\n }, [false]]\n}"},
        {"raw values after key and next", [](JSONWriter& w) {
             JSONWriter::Object o(w);
             // key and next write only the name or separator and leave the value to the caller,
             // who must write exactly one value after each. This form takes the length first, as
             // does writeString below.
             o.key(1, "k");
             w.writeUnsigned(7);
             o.key("a");
             JSONWriter::Array a(w);
             a.next();
             w.writeString(2, "xy");
             a.next();
             w.writeNull();
         },
         R"({"k":7, "a":["xy", null]})"},
        {"member kinds", [](JSONWriter& w) {
             JSONWriter::Object o(w);
             o.writeNull("n");
             o.writeBool("t", true);
             o.writeBool("f", false);
             o.writeInt("i", numeric_limits<int64_t>::min());
             o.writeUnsigned("u", numeric_limits<uint64_t>::max());
             o.writeDouble("d", 0.5);
             o.writeString("s", "v");
         },
         R"({"n":null, "t":true, "f":false, "i":-9223372036854775808, "u":18446744073709551615, "d":0.5, "s":"v"})"},
        {"element kinds", [](JSONWriter& w) {
             JSONWriter::Array a(w);
             a.writeBool(true);
             a.writeInt(-5);
             a.writeUnsigned(5);
             a.writeDouble(1e100);
             a.writeString("s");
         },
         R"([true, -5, 5, 1e+100, "s"])"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(writeJson(c.write), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(JsonWriter, DeepIndentIsWrittenInPieces) {
    // Indents beyond the 20-blank run must still be exact
    constexpr unsigned depth = 45;
    string text = writeJson([](JSONWriter& w) {
        // The lambda calls itself through this named function object, captured by reference. Each
        // call keeps its inner object open until the recursion returns, so the braces close from
        // the innermost outwards.
        function<void(JSONWriter::Object&, unsigned)> nest = [&](JSONWriter::Object& outer, unsigned level) {
            if (level == depth) {
                outer.writeInt("v", 1);
                return;
            }
            auto inner = outer.beginObject("o", true);
            nest(inner, level + 1);
        };
        JSONWriter::Object root(w, true);
        nest(root, 1);
    });
    // Builds the same text without the writer: openings indented by 1 to 44 blanks, the value by
    // 45, then closing braces from 44 down to 0. 45 takes two full runs of 20 and a rest of 5.
    string expected = "{";
    for (unsigned level = 1; level < depth; ++level) expected += "\n" + string(level, ' ') + "\"o\":{";
    expected += "\n" + string(depth, ' ') + "\"v\":1";
    for (unsigned level = depth; level > 0; --level) expected += "\n" + string(level - 1, ' ') + "}";
    EXPECT_EQ(text, expected);
}
//---------------------------------------------------------------------------
TEST(JsonWriter, StringEscapes) {
    struct Case {
        const char* label;
        string bytes;
        string expected;
    };
    // Controls with a short escape use it; the others become four hex digits, so 0x0B turns into
    // 000B after the u. Bytes from 0x7F up pass through unchecked, even 0xFF, which is never valid
    // in UTF-8.
    Case cases[] = {
        {"quote, backslash, tab, 0x01", "\"\\\t\x01", R"("\"\\\t\u0001")"},
        {"short escapes", "\b\f\n\r", R"("\b\f\n\r")"},
        {"other controls in upper-case hex", string("\x00\x0B\x0E\x1F", 4), R"("\u0000\u000B\u000E\u001F")"},
        {"text around escapes", "a\"b\nc", R"("a\"b\nc")"},
        {"UTF-8 passes through", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"DEL, high bytes and slash unchanged", "\x7F\xFF/", "\"\x7F\xFF/\""},
        {"empty", "", "\"\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Passes length and pointer, so a zero byte in the data does not end the string.
        EXPECT_EQ(writeJson([&](JSONWriter& w) { w.writeString(c.bytes.size(), c.bytes.data()); }), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(JsonWriter, Doubles) {
    struct Case {
        const char* label;
        double value;
        const char* expected;
    };
    // Plain %g keeps six digits and would turn 123456789 into 1.23457e+08, which reads back as
    // 123457000, so more digits are needed. JSON has no numbers for NaN and the infinities, which
    // are therefore written as strings.
    Case cases[] = {
        {"0.1", 0.1, "0.1"},
        {"1e100", 1e100, "1e+100"},
        {"%g does not read back", 123456789, "123456789"},
        {"needs 18 digits", 0.1 + 0.2, "0.300000000000000044"},
        {"negative zero", -0.0, "-0"},
        {"integral", 1.0, "1"},
        {"small", 1.5e-7, "1.5e-07"},
        {"NaN", numeric_limits<double>::quiet_NaN(), R"("NaN")"},
        {"infinity", numeric_limits<double>::infinity(), R"("Infinity")"},
        {"negative infinity", -numeric_limits<double>::infinity(), R"("-Infinity")"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both ways to the text must agree, the formatting function and the writer.
        EXPECT_EQ(formatJsonDouble(c.value), c.expected);
        EXPECT_EQ(writeJson([&](JSONWriter& w) { w.writeDouble(c.value); }), c.expected);
    }
}
//---------------------------------------------------------------------------
/// The doubles of a written array, read back
vector<double> roundTrip(const vector<double>& values) {
    string text = writeJson([&](JSONWriter& w) {
        JSONWriter::Array a(w);
        for (double v : values) a.writeDouble(v);
    });
    JSONDocument document;
    vector<double> result;
    if (!parseJson(document, text)) {
        // ASSERT_TRUE cannot be used in a function that returns a value. The empty result then
        // fails the size check in the caller.
        ADD_FAILURE() << "does not parse: " << text;
        return result;
    }
    // asDouble also takes the strings written for non-finite values, so each element goes through
    // the same call.
    for (auto element = document.root().asArray().getFirstChild(); element; element = element->getNext()) result.push_back(element->asDouble());
    return result;
}
//---------------------------------------------------------------------------
TEST(JsonWriter, DoublesReadBackExactly) {
    // The fixed values cover zeros of both signs, the non-finite values and the ends of the normal
    // and denormal ranges, where rounding or underflow would go wrong first.
    vector<double> values = {
        numeric_limits<double>::quiet_NaN(),
        numeric_limits<double>::infinity(),
        -numeric_limits<double>::infinity(),
        -0.0,
        0.0,
        0.1 + 0.2,
        1e300,
        -1e300,
        numeric_limits<double>::denorm_min(),
        -numeric_limits<double>::denorm_min(),
        bit_cast<double>(uint64_t{0x000FFFFFFFFFFFFF}), // largest denormal
        numeric_limits<double>::min(),
        numeric_limits<double>::max(),
        numeric_limits<double>::lowest(),
        1.0 / 3,
        123456789012345678.0,
    };
    // Random bit patterns cover all exponents
    uint64_t state = 0x9E3779B97F4A7C15;
    for (unsigned index = 0; index < 2000; ++index) {
        // The generator starts from a fixed value, so each run tests the same numbers. The state
        // must not be zero, as shifts and XORs would keep it zero for good.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        values.push_back(bit_cast<double>(state * 0x2545F4914F6CDD1D));
    }
    auto result = roundTrip(values);
    // Fatal, because the loop below indexes both vectors with the same position.
    ASSERT_EQ(result.size(), values.size());
    for (size_t index = 0; index < values.size(); ++index) {
        SCOPED_TRACE(formatJsonDouble(values[index]));
        // NaN is written as one string whatever its bits, so only its being NaN can be checked.
        // The others are compared bit by bit, since == would accept 0.0 in place of -0.0.
        if (isnan(values[index]))
            EXPECT_TRUE(isnan(result[index]));
        else
            EXPECT_EQ(bit_cast<uint64_t>(result[index]), bit_cast<uint64_t>(values[index]));
    }
}
//---------------------------------------------------------------------------
TEST(JsonWriter, AllBytesReadBack) {
    string bytes;
    // The counter is wider than a byte, as an unsigned char would wrap from 255 to 0 and never end
    // the loop.
    for (unsigned c = 0; c < 256; ++c) bytes.push_back(static_cast<char>(c));
    string text = writeJson([&](JSONWriter& w) { w.writeString(bytes); });
    JSONDocument document;
    ASSERT_TRUE(parseJson(document, text));
    // The bytes do not form valid UTF-8 as a whole, so this also shows that neither writer nor
    // parser replaces or rejects such bytes.
    EXPECT_EQ(document.root().asString(), bytes);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
