/*
 * Checks what JSONBRuntime does with finished encodings: printing them, finding array elements and
 * object members, and extracting text. The inputs come from encode, or are given as raw bytes for
 * kinds that other writers produce. Table tests pass lookup results through shown, which prints
 * and releases them; tests of the storage class handle the result themselves. Ownership is proved
 * by one sequence: create a temporary, note its block, call, then check that the block was
 * released. That check is made where the call returns nothing, an inline part or a miss, since a
 * result with its own block would also draw on the pool.
 */
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/JSONBTestSupport.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jsonbruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using typetest::jsonbHex;
using typetest::RecordingTarget;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Output, lookups and text extraction of jsonb values
struct JSONBRuntimeTest : typetest::JSONBRuntimeTestBase {
    /// A temporary copy of bytes
    static RuntimeString temporary(const string& bytes) { return RuntimeString::createCopy(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Temporary); }
    /// The printed form of a lookup result, "NULL" for the null marker
    static string shown(RuntimeString result) {
        // The marker is tested before the bytes are used, and its upper-case name keeps a missing
        // part apart from a JSON null, which prints as null.
        if (result.isNullMarker()) return "NULL";
        string text = print(string(result.view()));
        // The printed text is a string of its own by now, so the result can go. The call is made
        // whatever the storage class is, which spares the tests a distinction.
        RuntimeString::releaseTemporary(result);
        return text;
    }
    /// An object of twenty members with keys of growing length
    static string wideObject() {
        string text = "{";
        // The letter differs for each index, which keeps the keys unique. The length runs from 1
        // to 7 and then starts over: index 0 gives a, 6 gives ggggggg, 7 gives h. As the encoding
        // puts shorter keys first, h is stored right after a, and positions in the object differ
        // from the order written here.
        for (unsigned index = 0; index < 20; ++index) text += string(index ? ", " : "") + "\"" + string(index % 7 + 1, static_cast<char>('a' + index)) + "\": " + to_string(index);
        return text + "}";
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeTest, OutputRoundTripsHardCases) {
    struct Case {
        const char* text;
        // As printed; printing and reading it again gives the same encoding
        const char* printed;
    };
    // Printing normalizes the text: one blank after commas and colons, shorter keys first, the
    // last of equal keys kept. Escapes come back for quotes, backslashes and control characters
    // below 0x20, so an escaped slash prints as a plain one and 0x7F is written raw. Numbers lose
    // their notation, as 1.0E+1 becomes 10, but a string such as "12.50" keeps its last zero.
    const Case cases[] = {
        {"null", "null"},
        {"[true,false]", "[true, false]"},
        {R"({"b":1,"a":2})", R"({"a": 2, "b": 1})"},
        {R"({"aa":1,"b":2,"a":3,"aa":4})", R"({"a": 3, "b": 2, "aa": 4})"},
        {R"({"a":1,"a":{"x":[]}})", R"({"a": {"x": []}})"},
        {"[[], {}, [[]], {\"\": {}}]", "[[], {}, [[]], {\"\": {}}]"},
        {R"("quote \" backslash \\ slash \/")", R"("quote \" backslash \\ slash /")"},
        {"\"\"", "\"\""},
        {R"(["", "a", "\"", "\\"])", R"(["", "a", "\"", "\\"])"},
        {"\"\\u00e9\\uD83D\\ude00 \xE2\x82\xAC\"", "\"\xC3\xA9\xF0\x9F\x98\x80 \xE2\x82\xAC\""},
        {R"("\b\f\n\r\t\u0001\u001F\u007f")", "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7F\""},
        {"\"raw\ttab\"", "\"raw\\ttab\""},
        {"[0, -1, 22, 23, 300, -24, 9223372036854775807, -9223372036854775807]", "[0, -1, 22, 23, 300, -24, 9223372036854775807, -9223372036854775807]"},
        {"[1.5, 0.1, -1.0, 1e2, 1.0E+1, 3.141592653589793, -0.000125, 123.456, 1e-7]", "[1.5, 0.1, -1, 100, 10, 3.141592653589793, -0.000125, 123.456, 0.0000001]"},
        {"[-9223372036854775808, 1e20, 2.5e-300]", nullptr},
        {R"(["12.50", "-7", "0.05", "007", "1e5"])", R"(["12.50", "-7", "0.05", "007", "1e5"])"},
        {R"({"outer": {"inner": [1, {"deep": [null, "x"]}]}, "z": "long text beyond twelve bytes"})", R"({"z": "long text beyond twelve bytes", "outer": {"inner": [1, {"deep": [null, "x"]}]}})"},
        {"[0,1,2,3,4,5,6,7,8,9,10,11]", "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        string encoded = encode(c.text);
        string printed = print(encoded);
        // A null here marks a case that is checked by the round trip alone.
        if (c.printed) {
            EXPECT_EQ(printed, c.printed);
        }
        // Encodings are compared and not texts, because the source may differ from the printed
        // form in spacing, order and notation.
        EXPECT_EQ(jsonbHex(encode(printed)), jsonbHex(encoded));
    }
    // Whole numbers beyond the integer encodings print with their full digits and no exponent.
    EXPECT_EQ(print(encode("[-9223372036854775808, 1e20]")), "[-9223372036854775808, 100000000000000000000]");
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeTest, OutputPreparesOnceAndReleases) {
    RecordingTarget target;
    JSONBRuntime::output(&target, 0, persistent(encode(R"({"b": [1, "two"], "a": null})")));
    ASSERT_FALSE(target.calls.empty());
    // The target learns the exact size before the first write: the 28 characters are those of the
    // text expected below, blanks included.
    EXPECT_EQ(target.calls[0], "prepare 28");
    string written;
    // The output may be cut into pieces at any place, so their concatenation is what counts. A
    // second prepare would fail the prefix test.
    for (size_t index = 1; index < target.calls.size(); ++index) {
        ASSERT_EQ(target.calls[index].substr(0, 6), "write ");
        written += target.calls[index].substr(6);
    }
    EXPECT_EQ(written, R"({"a": null, "b": [1, "two"]})");

    RecordingTarget empty;
    JSONBRuntime::output(&empty, 0, RuntimeString{0, 0});
    // An empty value still makes both calls, a prepare with 0 and a write of nothing.
    EXPECT_EQ(empty.calls, (vector<string>{"prepare 0", "write "}));

    string encoded = encode("[\"a string long enough\"]");
    RuntimeString value = temporary(encoded);
    // Noted now, because output consumes its argument.
    const char* block = value.data();
    StringOutputTarget sink;
    JSONBRuntime::output(&sink, 0, value);
    EXPECT_EQ(sink.str(), "[\"a string long enough\"]");
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(encoded.size())));
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeTest, OutputOfOtherWritersKinds) {
    struct Case {
        string bytes;
        const char* printed;
    };
    // These bytes go straight to print. Elements that print nothing keep their separators, so the
    // array still shows three places. The last case holds n = 2^64 - 1 and stands for -1 - n,
    // which is -2^64 and fits no 64-bit integer; printing therefore has to avoid computing it in
    // one.
    const Case cases[] = {
        // A timestamp as its integer, unused kinds and types print nothing
        {typetest::jsonbBytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "-1"},
        {typetest::jsonbBytes({0xA6, 0x01, 0x02, 0x03, 0x0A, 0xC5, 0x00}), "[, , null]"},
        // The most negative type-3 integer
        {typetest::jsonbBytes({0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "-18446744073709551616"},
    };
    for (auto& c : cases) EXPECT_EQ(print(c.bytes), c.printed) << jsonbHex(c.bytes);
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeTest, LookupInArray) {
    string array = encode("[1, \"two\", [3]]");
    struct Case {
        int32_t index;
        const char* shown;
    };
    // Positions count from 0. A negative index is a miss and not a position from the end.
    const Case cases[] = {{0, "1"}, {1, "\"two\""}, {2, "[3]"}, {3, "NULL"}, {-1, "NULL"}};
    for (auto& c : cases) EXPECT_EQ(shown(JSONBRuntime::lookupInArray(persistent(array), c.index)), c.shown) << c.index;
    // An object is not searched by position, even if a key looks like one. Like the empty value
    // and the null marker below, it gives the null marker and no error.
    EXPECT_EQ(shown(JSONBRuntime::lookupInArray(persistent(encode("{\"0\": 1}")), 0)), "NULL");
    EXPECT_EQ(shown(JSONBRuntime::lookupInArray(persistent(""), 0)), "NULL");
    EXPECT_EQ(shown(JSONBRuntime::lookupInArray(RuntimeString::nullMarker, 0)), "NULL");
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeTest, PartsKeepTheClassOrCopyTemporaries) {
    string array = encode("[\"an element longer than twelve\", 5]");
    // A persistent value gives a view of its own bytes
    RuntimeString element = JSONBRuntime::lookupInArray(persistent(array), 0);
    EXPECT_EQ(element.storageClass(), RuntimeString::Persistent);
    EXPECT_EQ(print(string(element.view())), "\"an element longer than twelve\"");
    // A temporary value gives a new temporary part
    RuntimeString value = temporary(array);
    const char* block = value.data();
    element = JSONBRuntime::lookupInArray(value, 0);
    EXPECT_TRUE(element.isTemporary());
    EXPECT_NE(element.data(), block + 5);
    EXPECT_EQ(print(string(element.view())), "\"an element longer than twelve\"");
    // The new part has a block of its own, which belongs to the caller.
    RuntimeString::releaseTemporary(element);
    // A short part is inline and the temporary value released; a miss releases as well
    value = temporary(array);
    block = value.data();
    element = JSONBRuntime::lookupInArray(value, 1);
    EXPECT_TRUE(element.isInline());
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(array.size())));
    // Each lookup consumes its value, so the next one needs a new temporary and its new block
    // address.
    value = temporary(array);
    block = value.data();
    EXPECT_TRUE(JSONBRuntime::lookupInArray(value, 7).isNullMarker());
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(array.size())));
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeTest, LookupInObjectSearchesFromTheHint) {
    string object = encode(wideObject());
    for (unsigned index = 0; index < 20; ++index) {
        string key(index % 7 + 1, static_cast<char>('a' + index));
        SCOPED_TRACE(key);
        // The first hint lies outside the object and has to be tolerated. On a hit the lookup
        // stores the member's position here.
        uint32_t hint = 0xFFFFFFFF;
        EXPECT_EQ(shown(JSONBRuntime::lookupInObject(persistent(object), persistent(key), &hint)), to_string(index));
        // An ASSERT, since the hints computed below build on a position in range.
        ASSERT_LT(hint, 20u);
        // Any stale hint still finds the member; the right one stays
        uint32_t found = hint;
        EXPECT_EQ(shown(JSONBRuntime::lookupInObject(persistent(object), persistent(key), &hint)), to_string(index));
        EXPECT_EQ(hint, found);
        // Seven places on, wrapping around at 20, is another member for every start: 15 becomes 2.
        // The lookup then has to search and put the hint right again.
        hint = (found + 7) % 20;
        EXPECT_EQ(shown(JSONBRuntime::lookupInObject(persistent(object), persistent(key), &hint)), to_string(index));
        EXPECT_EQ(hint, found);
    }
    // The misses fall at different places of the key order: the empty key before the shortest, z
    // after the one-letter keys, aa and ab before bb, and bbbbbbbb beyond the longest.
    for (const char* missing : {"", "z", "aa", "bbbbbbbb", "ab"}) {
        uint32_t hint = 3;
        EXPECT_EQ(shown(JSONBRuntime::lookupInObject(persistent(object), persistent(missing), &hint)), "NULL") << missing;
        // A miss leaves the hint as it was.
        EXPECT_EQ(hint, 3u);
    }
    // This one hint serves calls on several different values, so it may stem from another object.
    // It is a place to start from and says nothing about whether the key exists.
    uint32_t hint = 0;
    EXPECT_EQ(shown(JSONBRuntime::lookupInObject(persistent(encode("[\"a\"]")), persistent("a"), &hint)), "NULL");
    EXPECT_EQ(shown(JSONBRuntime::lookupInObject(persistent(encode("{\"\": 1}")), persistent(""), &hint)), "1");
    // Temporary key and value are released
    string key = "a key of more than twelve bytes";
    string bytes = encode("{\"" + key + "\": \"short\"}");
    RuntimeString value = temporary(bytes);
    const char* block = value.data();
    // The member found is short enough to be inline, so the block of the value is the one
    // released.
    EXPECT_EQ(shown(JSONBRuntime::lookupInObject(value, persistent(key), &hint)), "\"short\"");
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(bytes.size())));
    RuntimeString keyText = temporary(key);
    block = keyText.data();
    EXPECT_EQ(shown(JSONBRuntime::lookupInObject(persistent(bytes), keyText, &hint)), "\"short\"");
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(key.size())));
    // The call before consumed the key, so it is made again. An array cannot contain it, but the
    // key must be released all the same.
    keyText = temporary(key);
    block = keyText.data();
    EXPECT_TRUE(JSONBRuntime::lookupInObject(persistent(encode("[]")), keyText, &hint).isNullMarker());
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(key.size())));
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeTest, LookupByKeyText) {
    string array = encode("[10, 20, 30]");
    string object = encode("{\"1\": \"one\", \"x\": \"ex\"}");
    struct Case {
        // A pointer lets the cases share two encodings, which must outlive the table.
        const string* value;
        const char* key;
        const char* shown;
    };
    // The kind of the value decides how the key is read: as a position in an array, as a member
    // name in an object. Key 1 thus finds 20 in the one and "one" in the other. 4294967297 is 2^32
    // + 1 and would turn into 1 if cut to 32 bits, so it has to be a miss.
    const Case cases[] = {
        {&array, "1", "20"},
        {&array, "0", "10"},
        {&array, "x", "NULL"},
        {&array, "-1", "NULL"},
        {&array, "3", "NULL"},
        {&array, "4294967297", "NULL"},
        {&object, "1", "\"one\""},
        {&object, "x", "\"ex\""},
        {&object, "y", "NULL"},
    };
    for (auto& c : cases) EXPECT_EQ(shown(JSONBRuntime::lookupByKeyText(persistent(*c.value), persistent(c.key))), c.shown) << c.key;
    // A scalar has no parts, even where its own text equals the key.
    EXPECT_EQ(shown(JSONBRuntime::lookupByKeyText(persistent(encode("\"1\"")), persistent("1"))), "NULL");
    EXPECT_EQ(shown(JSONBRuntime::lookupByKeyText(persistent(""), persistent("1"))), "NULL");
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeTest, ExtractText) {
    struct Case {
        const char* json;
        const char* text;
    };
    // Strings lose their quotes and escapes, other values give the text that output prints. The
    // string 12.50 must come back with its last zero although its encoding holds a number, and the
    // string null stays text, unlike the JSON null below.
    const Case cases[] = {
        {"\"plain\"", "plain"},
        {"\"a\"", "a"},
        {"\"\"", ""},
        {"\"tab\\tand \\\"quote\\\"\"", "tab\tand \"quote\""},
        {"\"12.50\"", "12.50"},
        {"\"-0.05\"", "-0.05"},
        {"1.5", "1.5"},
        {"-42", "-42"},
        {"\"null\"", "null"},
        {"true", "true"},
        {"{\"b\": [1, \"x\"], \"a\": {}}", "{\"a\": {}, \"b\": [1, \"x\"]}"},
        {"\"a string of more than twelve bytes\"", "a string of more than twelve bytes"},
    };
    for (auto& c : cases) {
        string bytes = encode(c.json);
        RuntimeString text = JSONBRuntime::extractText(persistent(bytes));
        EXPECT_EQ(string(text.view()), c.text) << c.json;
        RuntimeString::releaseTemporary(text);
    }
    // An empty value gives empty text and not NULL.
    EXPECT_EQ(JSONBRuntime::extractText(persistent("")).length(), 0u);
    // JSON null is SQL NULL, as a missing member is
    EXPECT_TRUE(JSONBRuntime::extractText(persistent(encode("null"))).isNullMarker());
    // A temporary value: the text is a new temporary
    string bytes = encode("[\"an array printed as text\"]");
    // The argument is not kept in a variable, since extractText consumes it; the test has just the
    // result to release.
    RuntimeString text = JSONBRuntime::extractText(temporary(bytes));
    EXPECT_TRUE(text.isTemporary());
    EXPECT_EQ(string(text.view()), "[\"an array printed as text\"]");
    RuntimeString::releaseTemporary(text);
    // A string's bytes of twelve are inline, so the pool sees only the release
    bytes = encode("\"twelve bytes\"");
    RuntimeString value = temporary(bytes);
    const char* block = value.data();
    text = JSONBRuntime::extractText(value);
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(string(text.view()), "twelve bytes");
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeTest, DescriptorsAreRegistered) {
    using D = JSONBRuntime::Descriptors;
    typetest::expectRegistered("JSONBRuntime", {&D::input, &D::output, &D::lookupInArray, &D::lookupInObject, &D::extractText, &D::extractInt, &D::extractChar1, &D::extractDouble, &D::extractNumeric, &D::extractTimestamp});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
