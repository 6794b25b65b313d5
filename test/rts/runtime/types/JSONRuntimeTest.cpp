/*
 * Tests JSON that is kept as its source text: input validates it and hands it back unchanged, and
 * the lookups, arrayLength, extractText and JSONArrayScanner work on that text. Calls consume
 * temporary arguments, so the tests build a fresh one per call and note its block beforehand. Two
 * helpers carry the larger tables: accepts runs input in both error modes, and take turns a result
 * into a string and releases it. Failure shows as an exception, as a flag set through a pointer,
 * or as a return value of true from arrayLength; from the scanner, true means the end.
 */
#include "rts/runtime/types/JSONRuntime.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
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
    // An arbitrary start value, so that a write to the count on failure shows up.
    uint64_t count = 12345;
    // The result is true on failure, not on success.
    if (JSONRuntime::arrayLength(RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent), &count)) {
        EXPECT_EQ(count, 12345u) << text;
        return -1;
    }
    // The signed type leaves -1 free as the sign of failure, since a count cannot be negative.
    return static_cast<int64_t>(count);
}
//---------------------------------------------------------------------------
/// A current transaction whose pool holds temporaries
struct JSONRuntimeTest : typetest::TypeRuntimeTest {
    /// A temporary copy of text
    static RuntimeString temporary(const string& text) { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); }
    /// The bytes of a result, "<null>" for the null marker; the result is released
    static string take(RuntimeString result) {
        // The angle brackets keep a missing part apart from a JSON null, which comes back as the
        // text null.
        if (result.isNullMarker()) return "<null>";
        // Copied before the release, after which the pool may hand the bytes out again.
        string bytes(result.data(), result.length());
        release(result);
        return bytes;
    }
    /// Does input accept text? Checks the flagged and the raising form agree
    static bool accepts(const string& text) {
        // Starts as true, so an accepted text has to clear it. The flagged call stands outside the
        // try block: a text nested too deeply raises even with a flag and would leave accepts from
        // there, so such texts need a test of their own.
        bool error = true;
        RuntimeString result = JSONRuntime::input(persistent(text), 0, &error);
        if (!error) {
            // An accepted text comes back byte for byte, with its blanks and duplicate keys.
            EXPECT_EQ(string(result.data(), result.length()), text);
        }
        try {
            JSONRuntime::input(persistent(text), 0, nullptr);
            // Reached when the raising form took the text, so the flagged form must have taken it
            // too. The handler below checks the opposite case.
            EXPECT_FALSE(error) << text;
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "22P02") << text;
            EXPECT_STREQ(e.what(), "invalid input syntax for type json");
            EXPECT_TRUE(error) << text;
        }
        return !error;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, InputAcceptsOneValueWithWhitespace) {
    // Empty text is valid, although blanks alone are in the list of invalid texts below. Duplicate
    // keys pass, and so does a string with the byte 0xFF, which cannot occur in UTF-8.
    const char* const valid[] = {
        "", "0", "-0", "-12.5e+3", "1E-2", "true", "false", "null", "\"\"", " \t\r\n[] \n", "{}",
        R"({"a": [1, {"b": null}], "a": "dup"})", R"("\"\\\/\b\f\n\r\t\u00E9\ud83d\ude00")", "\"caf\xC3\xA9 \xFF\"", "[[], {}, [[]]]",
    };
    for (const char* text : valid) EXPECT_TRUE(accepts(text)) << text;
    // The second literal is in two pieces because a hex escape takes in the hex digits after it
    // and would swallow the 1. A raw tab inside a string is refused here, while
    // JSONBRuntime::input accepts it.
    const char* const invalid[] = {
        "  ", "\x01" "1", "01", "1.", ".5", "-", "1e", "+1", "tru", "nul", "True", "\"raw\ttab\"", "\"\\x\"", "\"\\u12G4\"", "\"open",
        "[1,]", "[,]", "{\"a\":1,}", "{\"a\" 1}", "{1: 2}", "{\"a\"}", "[1] [2]", "1 2", "[", "]", "{\"a\": 1]", "'a'",
    };
    for (const char* text : invalid) EXPECT_FALSE(accepts(text)) << text;
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, InputLimitsNestingWithoutRecursion) {
    // Builds the opening marks and as many closing ones, with nothing between them.
    auto nested = [](size_t depth, char open, char close) { return string(depth, open) + string(depth, close); };
    EXPECT_TRUE(accepts(nested(1024, '[', ']')));
    string objects;
    for (unsigned level = 0; level < 1024; ++level) objects += "{\"k\":";
    // Objects count like arrays: 1024 levels pass with a number in the innermost.
    EXPECT_TRUE(accepts(objects + "1" + string(1024, '}')));
    // Deeper input raises, also with an error flag, and releases a temporary text
    for (const string& text : {nested(1025, '[', ']'), string(300000, '[')}) {
        for (bool flagged : {false, true}) {
            // Made anew for each run, as input consumes the text even when it raises.
            RuntimeString value = temporary(text);
            const char* block = value.data();
            bool error = false;
            try {
                // Excess depth is not reported through the flag as a syntax error is, so both
                // modes have to end in the handler.
                JSONRuntime::input(value, 0, flagged ? &error : nullptr);
                ADD_FAILURE() << "accepted";
            } catch (const RuntimeException& e) {
                EXPECT_EQ(e.sqlState(), "54001");
                EXPECT_STREQ(e.what(), "stack depth limit exceeded");
            }
            // Pool blocks of this size come back at the next request
            if (text.size() < 4096) {
                // This covers the first text, which has twice 1025 or 2050 bytes. The one of
                // 300000 bytes is checked for its error alone.
                EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(text.size())));
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, InputReturnsTheTextAndReleasesRejectedTemporaries) {
    string text = R"({"key": "a value longer than twelve bytes"})";
    RuntimeString value = temporary(text);
    RuntimeString result = JSONRuntime::input(value, 0, nullptr);
    // Two equal words mean the very same value, pointer included, so input made no copy and
    // ownership passed through it.
    EXPECT_EQ(result.word0, value.word0);
    EXPECT_EQ(result.word1, value.word1);
    // The argument and the result name one block, which must be released once.
    release(result);
    // The trailing comma is noticed at the end, after seven good elements. The text has to be
    // released whether the failure goes to the flag or out as an exception.
    typetest::expectInputReleasesText(transaction, &JSONRuntime::input, "[1, 2, 3, 4, 5, 6, 7,]", true);
    typetest::expectInputReleasesText(transaction, &JSONRuntime::input, "[1, 2, 3, 4, 5, 6, 7,]", false);
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, OutputWritesTheText) {
    typetest::RecordingTarget target;
    string text = R"( {"a" : [1, 2]} )";
    RuntimeString value = temporary(text);
    const char* block = value.data();
    JSONRuntime::output(&target, 0, value);
    // The 16 bytes include the blanks at both ends and the one before the colon: the text goes out
    // as it is stored, in a single write.
    EXPECT_EQ(target.calls, (vector<string>{"prepare 16", "write " + text}));
    EXPECT_TRUE(isReleased(block, 16));
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, CompareOrdersShorterTextsFirst) {
    struct Case {
        const char* a;
        const char* b;
        int32_t expected;
    };
    // Length decides first and the bytes second, so the order is not numeric: 10 comes after 9
    // because it is longer. The accented letter and ab both take four bytes with their quotes, and
    // then 0xC3 stands against 0x61, which is greater if bytes compare as unsigned. The last pair
    // has equal lengths and differs just before the closing brace.
    const Case cases[] = {
        {"10", "9", 1}, {"9", "10", -1}, {"[1]", "[1]", 0}, {"[1]", "[2]", -1}, {"\"\xC3\xA9\"", "\"ab\"", 1}, {"", "0", -1},
        {"{\"a long key\": 1}", "{\"a long key\": 2}", -1},
    };
    // The results are pinned to -1, 0 and 1; a mere difference of lengths or bytes would fail.
    for (auto& c : cases) EXPECT_EQ(JSONRuntime::compare(persistent(c.a), persistent(c.b)), c.expected) << c.a << " " << c.b;
    // Temporary arguments are released, each checked alone
    string longer = "[\"a text longer than twelve bytes\"]";
    // Both arguments have the same size, so with two temporaries in one call the check could not
    // tell their blocks apart.
    for (bool first : {true, false}) {
        RuntimeString value = temporary(longer);
        const char* block = value.data();
        EXPECT_EQ(first ? JSONRuntime::compare(value, persistent(longer)) : JSONRuntime::compare(persistent(longer), value), 0);
        EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(longer.size())));
    }
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, LookupInArrayPicksOneElement) {
    struct Case {
        const char* value;
        int32_t index;
        const char* expected;
    };
    // A part is the element's text without the blanks around it, but with those inside. Brackets
    // and commas within strings do not separate elements, as the first element of the longer array
    // shows. An index out of range, an object, a scalar and empty text give the null marker and no
    // error.
    const Case cases[] = {
        {"[1, 2, 3]", 2, "3"},
        {"[1, 2, 3]", 0, "1"},
        {"[1, 2, 3]", 3, "<null>"},
        {"[1, 2, 3]", -1, "<null>"},
        {"[]", 0, "<null>"},
        {"{\"0\": 1}", 0, "<null>"},
        {"\"[1]\"", 0, "<null>"},
        {"", 0, "<null>"},
        {" [ {\"a\": \"],[\"} , [1, [2]] ,\"x\\\"y\" ] ", 0, "{\"a\": \"],[\"}"},
        {" [ {\"a\": \"],[\"} , [1, [2]] ,\"x\\\"y\" ] ", 1, "[1, [2]]"},
        {" [ {\"a\": \"],[\"} , [1, [2]] ,\"x\\\"y\" ] ", 2, "\"x\\\"y\""},
        {"[true, false, null, -1.5e-3]", 3, "-1.5e-3"},
        {"[true, false, null, -1.5e-3]", 1, "false"},
    };
    for (auto& c : cases) EXPECT_EQ(take(JSONRuntime::lookupInArray(persistent(c.value), c.index)), c.expected) << c.value << " at " << c.index;
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, LookupInObjectMatchesDecodedKeys) {
    struct Case {
        const char* value;
        const char* key;
        const char* expected;
    };
    // Keys are compared in decoded form, so the escape for b matches a plain b, and the key
    // argument itself is plain text without escapes. Of equal keys the last one counts, so a
    // search cannot stop at its first match. A key has to match as a whole, neither ab for a nor a
    // for ab, and a k inside a nested object does not replace the outer one.
    const Case cases[] = {
        {R"({"a": 1, "b": [2, 3]})", "b", "[2, 3]"},
        {R"({"a": 1, "b": [2, 3]})", "c", "<null>"},
        {R"({"a\u0062": "escaped"})", "ab", "\"escaped\""},
        {R"({"a\"b\\c\/d\te": 5})", "a\"b\\c/d\te", "5"},
        {R"({"\u00e9t\u00C9": 6})", "\xC3\xA9t\xC3\x89", "6"},
        {R"({"\ud83d\ude00": 7})", "\xF0\x9F\x98\x80", "7"},
        {R"({"k": 1, "k": 2})", "k", "2"},
        {R"({"k": {"k": 3}, "x": 4})", "k", "{\"k\": 3}"},
        {R"({"ab": 1})", "a", "<null>"},
        {R"({"a": 1})", "ab", "<null>"},
        {R"({"": 0})", "", "0"},
        {"{}", "a", "<null>"},
        {"[\"a\"]", "a", "<null>"},
        {"", "a", "<null>"},
    };
    for (auto& c : cases) EXPECT_EQ(take(JSONRuntime::lookupInObject(persistent(c.value), persistent(c.key))), c.expected) << c.value << " key " << c.key;
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, PartsKeepTheArgumentsStorageClass) {
    string text = R"({"first": "a member value of some length", "short": 1})";
    // A persistent argument gives a persistent view of its bytes
    RuntimeString persistentValue = persistent(text);
    RuntimeString view = JSONRuntime::lookupInObject(persistentValue, persistent("first"));
    EXPECT_EQ(view.storageClass(), unsigned(RuntimeString::Persistent));
    // The brace, the quoted key of 7 characters, the colon and a blank come first: 1 + 7 + 1 + 1 =
    // 10. The part begins with its opening quote.
    EXPECT_EQ(view.data(), persistentValue.data() + 10);
    // A temporary key is released, also on a miss
    string key = "a key longer than twelve bytes";
    RuntimeString keyValue = temporary(key);
    const char* keyBlock = keyValue.data();
    EXPECT_TRUE(JSONRuntime::lookupInObject(persistentValue, keyValue).isNullMarker());
    EXPECT_TRUE(isReleased(keyBlock, static_cast<uint32_t>(key.size())));
    // The same for the value: on a miss no part is returned that could carry its block on, so the
    // lookup has to release it.
    RuntimeString value = temporary(text);
    const char* block = value.data();
    EXPECT_TRUE(JSONRuntime::lookupInObject(value, persistent("none")).isNullMarker());
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(text.size())));
    // A temporary argument gives a temporary copy and is released
    value = temporary(text);
    block = value.data();
    RuntimeString copy = JSONRuntime::lookupInObject(value, persistent("first"));
    EXPECT_TRUE(copy.isTemporary());
    // The copy has to be a block of its own, because the argument's block does not outlive the
    // call.
    EXPECT_NE(copy.data(), block);
    // The caller owns the copy, and take releases it.
    EXPECT_EQ(take(copy), "\"a member value of some length\"");
    // A part of an inline argument is inline
    RuntimeString inlineValue = persistent("[10, 20]");
    RuntimeString element = JSONRuntime::lookupInArray(inlineValue, 1);
    EXPECT_TRUE(element.isInline());
    EXPECT_EQ(element.view(), "20");
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, ArrayLengthCountsTopLevelElements) {
    struct Case {
        const char* text;
        int64_t length;
    };
    // Elements of the outermost array alone are counted. The fifth case has 5, since the commas
    // and brackets in its nested values and in the string "x,]" do not count. Blanks between the
    // brackets do not make an element.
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
TEST_F(JSONRuntimeTest, ArrayLengthFailsForAnythingButOneArray) {
    // The whole text is checked, although a count of commas might seem enough: a missing colon
    // inside an element, a bad escape or text after the closing bracket fails it. lengthOf also
    // checks that the count is left alone.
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
TEST_F(JSONRuntimeTest, ArrayLengthHandlesDeepNestingWithoutRecursion) {
    // The nest is 200001 levels deep, far beyond the 1024 that input allows, and is still counted.
    // The outer array holds the nest and the number 2, hence two elements.
    string text = "[" + string(200000, '[') + string(200000, ']') + ", 2]";
    EXPECT_EQ(lengthOf(text), 2);
    // A single closing bracket for 200001 open ones, so the failure shows at the end of the text.
    EXPECT_EQ(lengthOf("[" + string(200000, '[') + "]"), -1);
    // A temporary text is released
    string longer = "[\"a long element\", \"and another long one\"]";
    RuntimeString value = temporary(longer);
    const char* block = value.data();
    uint64_t count = 0;
    // A result of false stands for success, and the count is valid after it.
    EXPECT_FALSE(JSONRuntime::arrayLength(value, &count));
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(longer.size())));
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, ExtractTextDecodesStrings) {
    struct Case {
        const char* value;
        const char* expected;
    };
    // Strings are decoded, and anything else comes back as its own text. The string null stays a
    // text here, while the JSON null below turns into the null marker; empty text stays empty.
    const Case cases[] = {
        {"\"plain\"", "plain"},
        {"\"\"", ""},
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t"},
        {R"("tab\tin a text longer than twelve bytes")", "tab\tin a text longer than twelve bytes"},
        {"12.5", "12.5"},
        {"[1, \"a\"]", "[1, \"a\"]"},
        {"\"null\"", "null"},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(take(JSONRuntime::extractText(persistent(c.value))), c.expected) << c.value;
    // JSON null is SQL NULL, as a missing member is
    EXPECT_TRUE(JSONRuntime::extractText(persistent("null")).isNullMarker());
    // \u0000 has no text form; a temporary argument is released anyway
    string text = R"("a text with \u0000 in it")";
    RuntimeString value = temporary(text);
    const char* block = value.data();
    try {
        JSONRuntime::extractText(value);
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "22P02");
        EXPECT_STREQ(e.what(), "invalid escape sequence");
    }
    // The exception leaves extractText after it has taken the value over, so the release has to
    // happen on that path too.
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(text.size())));
    // Nor does a surrogate without its pair: it would become invalid UTF-8
    for (const char* lone : {R"("\ud800")", R"("x\udfffy")", R"("\ud83d\u0041")", R"("\ud83d")"}) {
        // The texts have a high surrogate at the end of the string, a low one with no high one
        // before it, and a high one followed by an escape for an ordinary letter.
        try {
            JSONRuntime::extractText(persistent(lone));
            ADD_FAILURE() << "no exception for " << lone;
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "22P02") << lone;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, ScannerVisitsEachElement) {
    struct Case {
        const char* value;
        vector<string> elements;
    };
    const vector<Case> cases = {
        {"[]", {}},
        {" [ ] ", {}},
        {"{\"a\": 1}", {}},
        {"7", {}},
        {"", {}},
        {"[1,2,3]", {"1", "2", "3"}},
        {" [ {\"a\": [1, \"]\"]} ,\n \"a string longer than twelve\" , null ] ", {"{\"a\": [1, \"]\"]}", "\"a string longer than twelve\"", "null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Both storage classes run through the same cases, with the same elements expected. They
        // differ in who keeps the bytes alive and so in the class of the views.
        for (bool asTemporary : {false, true}) {
            JSONArrayScanner scanner;
            string text = c.value;
            // The scanner takes the value over. From here on a temporary block is released by
            // destroy and not by the test.
            JSONArrayScanner::init(&scanner, asTemporary ? temporary(text) : persistent(text));
            vector<string> seen;
            RuntimeString element;
            // A result of true means the end, so the loop runs while elements come. Values that
            // are no arrays end it at once and without an error.
            while (!JSONArrayScanner::getNextElement(&scanner, &element)) {
                // Views of a temporary array are transient: the scanner owns the bytes
                if (!element.isInline()) {
                    EXPECT_EQ(element.storageClass(), unsigned(asTemporary ? RuntimeString::Transient : RuntimeString::Persistent));
                }
                // Copied right away, because a view into a temporary array must not be used after
                // destroy.
                seen.emplace_back(element.data(), element.length());
            }
            // Asking again after the end is allowed and reports the end again.
            EXPECT_TRUE(JSONArrayScanner::getNextElement(&scanner, &element));
            EXPECT_EQ(seen, c.elements);
            // Read while the scanner still holds its text. A short text such as [1,2,3] is inline
            // and has no block, so there is no release to check.
            const char* block = scanner.text.isInline() ? nullptr : scanner.text.data();
            JSONArrayScanner::destroy(&scanner);
            if (block && asTemporary) {
                EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(text.size())));
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(JSONRuntimeTest, DescriptorsAreRegistered) {
    // The descriptors are passed by address, so the check concerns these objects and not copies of
    // them.
    typetest::expectRegistered("JSONRuntime",
                               {&JSONRuntime::Descriptors::input, &JSONRuntime::Descriptors::output, &JSONRuntime::Descriptors::compare, &JSONRuntime::Descriptors::lookupInArray,
                                &JSONRuntime::Descriptors::lookupInObject, &JSONRuntime::Descriptors::extractText, &JSONRuntime::Descriptors::arrayLength});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
