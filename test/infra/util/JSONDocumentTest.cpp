/*
 * Checks the JSON parser and the tree it builds, from text in to values out. The table-driven
 * parse tests give each text a fresh document and compare the parse result or the root's kind and
 * text; other tests walk the sibling chain, read members by name or provoke errors. The accessor
 * tests share a fixture that parses one object before each test and keeps a pointer to its root.
 * The last tests build their texts in code to reach the nesting limit or a million elements, and
 * two of them destroy the tree as an explicit step.
 */
#include "infra/util/JSONDocument.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jsondocumenttest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(JsonDocument, AcceptsAndRejects) {
    struct Case {
        const char* label;
        // Carries its own length so that a case can hold a zero byte: string("1\0", 2) is two
        // bytes long, while the bare literal would end after the 1.
        string text;
        bool ok;
    };
    // Some rows pin where the parser departs from strict JSON: '#' comments, leading zeros and raw
    // control characters in strings are accepted, an upper-case E is not. In 1E5 the number ends
    // after the 1, and the E is rejected as text after the value. The row with "#two\r]" passes
    // only because a carriage return ends a comment; otherwise the bracket would be part of it.
    // The end of the input ends a comment too, but comments and blanks alone hold no value and
    // fail.
    Case cases[] = {
        {"empty", "", false},
        {"blanks only", " \t\r\n ", false},
        {"comment only", "# nothing here", false},
        {"comment line only", "# nothing\n", false},
        {"comments between tokens", "[1, # one\n 2 #two\r]", true},
        {"comment after the value without a line feed", "{\"a\":1}  \n # trailing", true},
        {"blanks around tokens", " { \"a\" : [ 1 , 2 ] , \"b\" : { } } ", true},
        {"keywords", "[true, false, null]", true},
        {"1E5 leaves the E over", "1E5", false},
        {"1e5", "1e5", true},
        {"exponent with signs", "[1e+5, 1e-5, 1.25e10]", true},
        {"-0", "-0", true},
        {"leading zeros", "007", true},
        {"plus sign", "+ 1", false},
        {"no integer part", ".5", false},
        {"no fraction digits", "1.", false},
        {"lone minus", "-", false},
        {"minus before a letter", "-a", false},
        {"no exponent digits", "1e", false},
        {"no digits after exponent sign", "1e+", false},
        {"trailing comma in an array", "[1,]", false},
        {"trailing comma in an object", "{\"a\":1,}", false},
        {"leading comma", "[,1]", false},
        {"missing comma", "[1 2]", false},
        {"two values", "{} {}", false},
        {"two numbers", "1 2", false},
        {"unterminated array", "[1, 2", false},
        {"unterminated object", "{\"a\":1", false},
        {"unterminated string", "\"abc", false},
        {"member name not a string", "{a:1}", false},
        {"missing colon", "{\"a\" 1}", false},
        {"truncated keyword", "tru", false},
        {"wrong keyword letter", "nulx", false},
        {"upper-case keyword", "True", false},
        {"control character is no blank", "\x01 1", false},
        {"control character after the value", "1 \x01", false},
        {"zero byte after the value", string("1\0", 2), false},
        {"zero byte inside an array", string("[1\0]", 4), false},
        {"'#' inside a string", "\"a#b\"", true},
        {"raw control characters inside a string", "\"a\tb\x01\"", true},
        {"unknown escape", "\"\\x\"", false},
        {"short \\u escape", "\"\\u12\"", false},
        {"bad hex digit", "\"\\u12G4\"", false},
        {"high surrogate followed by a letter", "\"\\ud83dx\"", false},
        {"high surrogate followed by another escape", "\"\\ud83d\\n\"", false},
        {"high surrogate followed by no low surrogate", "\"\\ud83d\\u0041\"", false},
        {"high surrogate at the end", "\"\\ud83d\"", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new document for each row, since a failed parse leaves the earlier tree in place and
        // rows must not depend on each other.
        JSONDocument document;
        EXPECT_EQ(parseJson(document, c.text), c.ok);
    }
}
//---------------------------------------------------------------------------
TEST(JsonDocument, ScalarValues) {
    struct Case {
        const char* label;
        string text;
        JSONValue::Kind kind;
        string value;
    };
    // The raw literals pass their backslashes on to the parser instead of letting the compiler
    // decode them. The pair d83d, de00 stands for 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which
    // takes the four UTF-8 bytes F0 9F 98 80. A low surrogate without a high one before it is no
    // error: de00 is encoded like any other three-byte code point, as ED B8 80. Numbers are not
    // normalized, so sign, zeros and exponent come back as written.
    Case cases[] = {
        {"number text kept as written", "-12.50e+03", JSONValue::Number, "-12.50e+03"},
        {"leading zeros kept", "007", JSONValue::Number, "007"},
        {"true", "true", JSONValue::Bool, "true"},
        {"false", "false", JSONValue::Bool, "false"},
        {"null", "null", JSONValue::Null, "null"},
        {"short escapes", R"("\"\\\/\b\f\n\r\t")", JSONValue::String, "\"\\/\b\f\n\r\t"},
        {"two-byte code point", R"("\u00e9")", JSONValue::String, "\xC3\xA9"},
        {"three-byte code point, upper-case hex", R"("\u20AC")", JSONValue::String, "\xE2\x82\xAC"},
        {"zero code point", R"("a\u0000b")", JSONValue::String, string("a\0b", 3)},
        {"surrogate pair", R"("\ud83d\ude00")", JSONValue::String, "\xF0\x9F\x98\x80"},
        {"lone low surrogate", R"("\ude00")", JSONValue::String, "\xED\xB8\x80"},
        {"'#' is no comment in a string", "\"a#b\"", JSONValue::String, "a#b"},
        {"raw bytes taken as they are", "\"a\tb\xFF\"", JSONValue::String, "a\tb\xFF"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        JSONDocument document;
        ASSERT_TRUE(parseJson(document, c.text));
        EXPECT_EQ(document.root().getKind(), c.kind);
        EXPECT_EQ(document.root().getText(), c.value);
        // The size counts child values, not bytes of text, so it is zero even for a long string.
        EXPECT_EQ(document.root().size(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(JsonDocument, Tree) {
    JSONDocument document;
    ASSERT_TRUE(parseJson(document, R"({"a":1, "l":[true, {"x":null}, []], "a":"second", "":{}})"));
    auto& root = document.root().asObject();
    // Fatal on a mismatch, because the loop below indexes two arrays of four entries. The repeated
    // "a" counts twice.
    ASSERT_EQ(root.size(), 4u);

    const char* names[] = {"a", "l", "a", ""};
    JSONValue::Kind kinds[] = {JSONValue::Number, JSONValue::Array, JSONValue::String, JSONValue::Object};
    unsigned index = 0;
    for (auto member = root.getFirstChild(); member; member = member->getNext(), ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(member->getName(), names[index]);
        EXPECT_EQ(member->getKind(), kinds[index]);
    }
    // The loop checks only the members it reaches, so a chain that ended after two of them would
    // go unnoticed without this.
    EXPECT_EQ(index, 4u);

    // Duplicate names stay; lookup finds the first
    EXPECT_EQ(root.getInt("a"), 1);
    auto& list = root.getArray("l");
    ASSERT_EQ(list.size(), 3u);
    // Array elements hang on the same kind of sibling chain as members, but with an empty name.
    // The steps below visit true, the object with "x" and the empty array, after which the chain
    // ends in null.
    auto element = list.getFirstChild();
    EXPECT_TRUE(element->asBool());
    EXPECT_EQ(element->getName(), "");
    element = element->getNext();
    EXPECT_TRUE(element->asObject().isNullMember("x"));
    element = element->getNext();
    EXPECT_EQ(element->asArray().size(), 0u);
    EXPECT_EQ(element->getNext(), nullptr);
    EXPECT_EQ(root.getObject("").size(), 0u);
}
//---------------------------------------------------------------------------
TEST(JsonDocument, FailedParseKeepsTheDocument) {
    JSONDocument document;
    ASSERT_TRUE(parseJson(document, R"({"k":1})"));
    // The object is already complete when the stray x makes the parse fail, so the parser has seen
    // k as 2 by then. That root() still gives 1 shows that a new tree takes over only once the
    // whole text is accepted.
    EXPECT_FALSE(parseJson(document, R"({"k":2} x)"));
    EXPECT_EQ(document.root().getInt("k"), 1);
    ASSERT_TRUE(parseJson(document, "[3]"));
    EXPECT_EQ(document.root().getFirstChild()->asInt(), 3);
}
//---------------------------------------------------------------------------
TEST(JsonDocument, ReadsMemory) {
    static const char text[] = R"({"k":[1, 2]} # end)";
    // The array includes the terminating zero, so one is subtracted to pass just the text. The
    // input then ends inside a comment that no line feed closes.
    MemoryInputStream in(sizeof(text) - 1, text);
    JSONDocument document;
    ASSERT_TRUE(document.parse(in));
    EXPECT_EQ(document.root().getArray("k").size(), 2u);
}
//---------------------------------------------------------------------------
class JsonDocumentAccessors : public ::testing::Test {
    protected:
    JSONDocument document;
    // Points into document, so a test must not parse into document again and keep using this
    // pointer.
    const JSONValue* root = nullptr;

    void SetUp() override {
        // If this assertion fails, gtest skips the test body, so no test runs with a null root.
        // "big" exceeds 2^64 - 1 = 18446744073709551615, and "huge" exceeds the largest double,
        // about 1.8e308.
        ASSERT_TRUE(parseJson(document, R"({"b":true, "f":1.5, "i":-7, "e":1e3, "neg":-1, "big":99999999999999999999, "huge":1e999,
            "s":"x", "nan":"NaN", "inf":"Infinity", "minf":"-Infinity", "lnan":"nan", "o":{}, "a":[], "z":null})"));
        root = &document.root();
    }
};
//---------------------------------------------------------------------------
TEST_F(JsonDocumentAccessors, Values) {
    EXPECT_TRUE(root->getBool("b"));
    EXPECT_EQ(root->getDouble("f"), 1.5);
    EXPECT_EQ(root->getInt("i"), -7);
    EXPECT_EQ(root->getDouble("e"), 1000);
    // A negative number wraps modulo 2^64, so -1 becomes 2^64 - 1. "big" gives the same result
    // below for another reason: values out of range are clamped to the nearest limit.
    EXPECT_EQ(root->getUnsigned("neg"), numeric_limits<uint64_t>::max());
    EXPECT_EQ(root->getInt("big"), numeric_limits<int64_t>::max());
    EXPECT_EQ(root->getUnsigned("big"), numeric_limits<uint64_t>::max());
    EXPECT_EQ(root->getDouble("huge"), numeric_limits<double>::infinity());
    EXPECT_EQ(root->getString("s"), "x");
    EXPECT_TRUE(isnan(root->getDouble("nan")));
    EXPECT_EQ(root->getDouble("inf"), numeric_limits<double>::infinity());
    EXPECT_EQ(root->getDouble("minf"), -numeric_limits<double>::infinity());
    EXPECT_EQ(root->getObject("o").getKind(), JSONValue::Object);
    EXPECT_EQ(root->getArray("a").getKind(), JSONValue::Array);
    EXPECT_TRUE(root->isNullMember("z"));
    EXPECT_FALSE(root->isNullMember("b"));
    // The second argument decides what a missing name does: false returns null, true raises
    // "unknown entry".
    EXPECT_EQ(root->findMember("missing", false), nullptr);
    EXPECT_EQ(root->findMember("s", true)->asString(), "x");
}
//---------------------------------------------------------------------------
TEST_F(JsonDocumentAccessors, Errors) {
    struct Case {
        const char* label;
        function<void()> access;
        const char* message;
    };
    // The integer getters work on the digits, so 1e3 is refused although its value is whole and
    // getDouble reads it as 1000. getInt shares its message with getUnsigned, hence "unsigned" in
    // the rows for both. Strings count as numbers only for getDouble and only in the exact
    // spellings of the non-finite values, so "NaN" passes there while "nan" fails.
    Case cases[] = {
        {"getInt of a fraction", [&] { root->getInt("f"); }, "invalid unsigned integer"},
        {"getUnsigned of a fraction", [&] { root->getUnsigned("f"); }, "invalid unsigned integer"},
        {"getInt of an exponent", [&] { root->getInt("e"); }, "invalid unsigned integer"},
        {"getBool of a number", [&] { root->getBool("i"); }, "boolean expected"},
        {"getInt of a string", [&] { root->getInt("s"); }, "number expected"},
        {"getInt of the string NaN", [&] { root->getInt("nan"); }, "number expected"},
        {"getDouble of another string", [&] { root->getDouble("s"); }, "number expected"},
        {"getDouble of lower-case nan", [&] { root->getDouble("lnan"); }, "number expected"},
        {"getDouble of a boolean", [&] { root->getDouble("b"); }, "number expected"},
        {"getUnsigned of null", [&] { root->getUnsigned("z"); }, "number expected"},
        {"getString of a number", [&] { root->getString("i"); }, "string expected"},
        {"getObject of an array", [&] { root->getObject("a"); }, "object expected"},
        {"getArray of an object", [&] { root->getArray("o"); }, "array expected"},
        {"missing member", [&] { root->getInt("missing"); }, "unknown entry"},
        {"findMember required", [&] { root->findMember("missing", true); }, "unknown entry"},
        {"isNullMember of a missing member", [&] { root->isNullMember("missing"); }, "unknown entry"},
        {"member names match exactly", [&] { root->getBool("B"); }, "unknown entry"},
        {"empty document", [] { JSONDocument().root(); }, "invalid document"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // An access that raises nothing yields "no error", which matches no row and so fails the
        // test.
        EXPECT_EQ(internalErrorOf(c.access), c.message);
    }
}
//---------------------------------------------------------------------------
/// inner nested in count arrays, or in count objects with the member "a"
string nested(unsigned count, bool objects, const string& inner) {
    string text;
    // For example, nested(2, true, "0") gives {"a":{"a":0}}. The closing characters need no names,
    // so a single repeated character is enough for them.
    for (unsigned index = 0; index < count; ++index) text += objects ? "{\"a\":" : "[";
    text += inner;
    text += string(count, objects ? '}' : ']');
    return text;
}
//---------------------------------------------------------------------------
TEST(JsonDocument, NestingDepthIsBounded) {
    // Only containers count as levels, not the scalar inside them. With a limit of 3, [[[0]]]
    // would pass and [[[[0]]]] would fail, and nested(3, false, "{}") would fail too because its
    // innermost object is the fourth level.
    constexpr unsigned maxDepth = JSONReader::maxDepth;
    for (bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        JSONDocument document;
        EXPECT_TRUE(parseJson(document, nested(maxDepth, objects, "0")));
        EXPECT_FALSE(parseJson(document, nested(maxDepth + 1, objects, "0")));
        // An empty innermost container counts as a level too
        EXPECT_TRUE(parseJson(document, nested(maxDepth - 1, objects, "[]")));
        EXPECT_FALSE(parseJson(document, nested(maxDepth, objects, "{}")));
        // A hostile text fails early
        EXPECT_FALSE(parseJson(document, string(10'000'000, objects ? '{' : '[')));
    }
}
//---------------------------------------------------------------------------
TEST(JsonDocument, DeepTreeIsFreedWithoutRecursion) {
    auto document = make_unique<JSONDocument>();
    // The objects leave room for exactly two more levels, which the arrays use up, so the tree is
    // as deep as the parser allows. The innermost part also has siblings, so that freeing meets
    // both depth and breadth.
    ASSERT_TRUE(parseJson(*document, nested(JSONReader::maxDepth - 2, true, "[[1, 2], {}]")));
    const JSONValue* value = &document->root();
    // Takes one step per enclosing object and therefore ends at the outer of the two arrays.
    for (unsigned level = 0; level < JSONReader::maxDepth - 2; ++level) value = value->findMember("a", true);
    ASSERT_EQ(value->asArray().size(), 2u);
    EXPECT_EQ(value->getFirstChild()->asArray().size(), 2u);
    // Destroys the tree here, so that a stack overflow while freeing would show up in this test.
    // value dangles from now on.
    document.reset();
}
//---------------------------------------------------------------------------
TEST(JsonDocument, LongArrayIsFreedWithoutRecursion) {
    constexpr unsigned count = 1'000'000;
    // The first element is written without a comma, so the loop starts at 1 and adds the other
    // 999,999.
    string text = "[0";
    for (unsigned index = 1; index < count; ++index) text += ",1";
    text += "]";
    auto document = make_unique<JSONDocument>();
    ASSERT_TRUE(parseJson(*document, text));
    EXPECT_EQ(document->root().size(), count);
    // The elements are linked one to the next. Freeing each one from within its predecessor would
    // need a million nested calls, even though the tree is only two levels deep.
    document.reset();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
