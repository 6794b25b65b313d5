#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/BitRuntime.hpp"
#include "rts/runtime/types/ByteArrayRuntime.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/JSONRuntime.hpp"
#include "rts/runtime/types/PostgresReferenceServer.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace postgresdifferentialtexttest {
//---------------------------------------------------------------------------
// Compares the text forms and functions of the string, bit, json and array
// types with the shared reference server: each case is an SQL expression and
// the same computation through our runtimes, and both must give the same
// text, both NULL, or both an error with the same SQLSTATE.
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::typetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const TypeWord textType = typeword::make(SqlTypeId::Text);
const TypeWord integerType = typeword::make(SqlTypeId::Integer);
const TypeWord textArrayType = typeword::arrayOf(textType);
const TypeWord integerArrayType = typeword::arrayOf(integerType);
//---------------------------------------------------------------------------
/// A result text: "= <text>", "NULL" or "error <SQLSTATE>"
using Outcome = string;
//---------------------------------------------------------------------------
/// One comparison: an SQL expression and our computation of it
struct DifferentialCase {
    /// The expression for the reference server
    string sql;
    /// Our result; nullopt for SQL NULL
    function<optional<string>()> ours;
    /// The SQLSTATE that ours raises by design where the reference raises
    /// another; empty when both must agree
    string ourState = {};
};
//---------------------------------------------------------------------------
/// The string, bit, json and array comparisons
struct PostgresDifferentialTextTest : ReferenceServerTest {
    /// The transaction whose pool holds temporaries
    Transaction transaction{nullptr};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// The bytes behind the persistent values the cases use
    deque<string> texts;

    /// Sets both sides to hex bytea output
    void SetUp() override {
        ReferenceServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        byteaOutput.store(0, memory_order_relaxed);
        server->execute("SET bytea_output = 'hex'");
        server->execute("SET standard_conforming_strings = on");
    }
    /// Gives the process-wide bytea output back to hex, also after a failure
    void TearDown() override { byteaOutput.store(0, memory_order_relaxed); }
    /// A persistent value of text, kept alive by the fixture
    RuntimeString value(const string& text) {
        texts.push_back(text);
        return RuntimeString::create(texts.back().data(), static_cast<uint32_t>(texts.back().size()), RuntimeString::Persistent);
    }
    /// The bytes of a result, released; nullopt for the null marker
    static optional<string> taken(RuntimeString result) {
        if (result.isNullMarker()) return nullopt;
        string bytes(result.view());
        RuntimeString::releaseTemporary(result);
        return bytes;
    }
    /// A result array of type as text; nullopt for the null marker
    static optional<string> arrayText(RuntimeString array, TypeWord type) {
        if (array.isNullMarker()) return nullopt;
        return writtenText([&](OutputTarget* target) { ArrayRuntime::output(target, type, array); });
    }
    /// An array value of text in a type, persistent
    RuntimeString array(const string& text, TypeWord type) { return value(ArrayRuntime::inputBytes(text, type, nullptr)); }
    /// A jsonb value of text, persistent
    RuntimeString jsonb(const string& text) { return value(*taken(JSONBRuntime::input(value(text), 0, nullptr))); }
    /// The jsonb text of a value; nullopt for the null marker
    static optional<string> jsonbText(RuntimeString document) {
        if (document.isNullMarker()) return nullopt;
        return writtenText([&](OutputTarget* target) { JSONBRuntime::output(target, 0, document); });
    }

    /// Our outcome of a computation
    static Outcome ourOutcome(const function<optional<string>()>& compute) {
        try {
            optional<string> result = compute();
            return result ? "= " + *result : "NULL";
        } catch (const RuntimeException& e) {
            return "error " + e.sqlState();
        }
    }
    /// The reference server's outcome of an expression
    Outcome serverOutcome(const string& sql) {
        ReferenceResult result = server->query("SELECT (" + sql + ")::text");
        if (!result.ok()) return "error " + result.sqlState;
        if (result.rows.size() != 1 || result.rows[0].size() != 1) return "no single value";
        return result.rows[0][0] ? "= " + *result.rows[0][0] : "NULL";
    }
    /// A text cut to a readable length for messages
    static string shortened(const string& text) { return text.size() <= 200 ? text : text.substr(0, 200) + "... (" + to_string(text.size()) + " bytes)"; }
    /// Compares every case
    void compare(const vector<DifferentialCase>& cases) {
        for (const DifferentialCase& c : cases) {
            Outcome ours = ourOutcome(c.ours), reference = serverOutcome(c.sql);
            if (!c.ourState.empty() && ours == "error " + c.ourState && reference.starts_with("error ")) continue;
            if (ours != reference) ADD_FAILURE() << shortened(c.sql) << "\n  ours:      " << shortened(ours) << "\n  reference: " << shortened(reference);
        }
    }
    /// Compares the text round trip of each input through our input and
    /// output functions with the server's cast of the input to sqlType;
    /// ourState as in DifferentialCase
    template <typename Input, typename Output>
    void compareRoundTrips(const vector<string>& inputs, const string& sqlType, TypeWord type, Input input, Output output, const string& ourState = {}) {
        vector<DifferentialCase> cases;
        for (const string& text : inputs)
            cases.push_back({sqlLiteral(text) + "::" + sqlType,
                             [this, text, type, input, output]() -> optional<string> {
                                 RuntimeString parsed = input(value(text), type, nullptr);
                                 return writtenText([&](OutputTarget* target) { output(target, type, parsed); });
                             },
                             ourState});
        compare(cases);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, ArrayText) {
    const vector<string> textInputs{
        "{}", "{a,b,c}", "{\"a,b\",\"c\\\"d\",\"e\\\\f\"}", "{\"\",\" \",\"  x  \"}", "{  a  ,  b c  }", "{NULL,\"NULL\",null,\"null\",NULLx}",
        "{\"{\",\"}\",\",\"}", "{{a,b},{c,d}}", "{{{{{{x}}}}}}", "[0:1]={a,b}", "[-3:-2][1:1]={{a},{b}}", "{Grüße,日本語,\"😀 x\"}",
        "{\"tab\there\",\"line\nbreak\"}", "{a\\,b,c\\\\d,\\\"e}", "{\"a\" , \"b\"}", "  {a}  ", "{\"\\\\\"}",
        // Errors: unbalanced, ragged, text after the braces, bounds that do not fit. Ours
        // has no limit on dimensions, where the reference stops at six
        "{a,b", "{{a},b}", "{{a},{b,c}}", "{a}x", "[1:3]={a,b}", "{a\"b\"}", "", "a",
    };
    compareRoundTrips(textInputs, "text[]", textArrayType, ArrayRuntime::input, ArrayRuntime::output);
    // Ours reads '{{}}' as the empty array, where the reference raises
    const vector<string> integerInputs{"{1,2,3}", "{ 1 , -2 ,+3 }", "{{1,2},{3,4}}", "[2:3]={7,8}", "{NULL,1}", "{2147483647,-2147483648}", "{}", "{1,x}", "{1.5}", "{{1},{2,3}}"};
    compareRoundTrips(integerInputs, "int[]", integerArrayType, ArrayRuntime::input, ArrayRuntime::output);
    // An integer beyond 32 bits is invalid text to ours (22P02), out of range (22003) to the reference
    compareRoundTrips({"{2147483648}", "{-2147483649}"}, "int[]", integerArrayType, ArrayRuntime::input, ArrayRuntime::output, "22P02");
    const vector<string> numericInputs{"{1.50,2,-0.25}", "{{1.5},{NULL}}", "[0:0]={3}", "{x}"};
    TypeWord numericArrayType = typeword::arrayOf(typeword::make(SqlTypeId::Numeric, 10, 2));
    compareRoundTrips(numericInputs, "numeric(10,2)[]", numericArrayType, ArrayRuntime::input, ArrayRuntime::output);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, ByteaText) {
    // Ours reads no blanks between hex digits, where the reference skips them
    const vector<string> inputs{"", "\\x", "\\x00ff10", "\\xDEADbeef", "abc", "a\\\\b", "\\000\\001\\377", "O'Reilly", "Grüße", "\\4", "\\400", "a\\"};
    compareRoundTrips(inputs, "bytea", typeword::make(SqlTypeId::ByteArray), ByteArrayRuntime::input, ByteArrayRuntime::output);
    // Bad hex digits are invalid text to ours (22P02), an invalid parameter (22023) to the reference
    compareRoundTrips({"\\x0", "\\xzz", "\\x0g"}, "bytea", typeword::make(SqlTypeId::ByteArray), ByteArrayRuntime::input, ByteArrayRuntime::output, "22P02");
    // The escape output form
    byteaOutput.store(1, memory_order_relaxed);
    server->execute("SET bytea_output = 'escape'");
    compareRoundTrips(inputs, "bytea", typeword::make(SqlTypeId::ByteArray), ByteArrayRuntime::input, ByteArrayRuntime::output);
    compareRoundTrips({"\\x00017f80ff5c27", "\\x20207e"}, "bytea", typeword::make(SqlTypeId::ByteArray), ByteArrayRuntime::input, ByteArrayRuntime::output);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, BitText) {
    // Only texts of binary digits, and bit(n) texts of exactly n digits: our
    // input truncates or pads to the type's length where the reference
    // raises, and reads no B or X prefix.
    const vector<string> varyingInputs{"", "0", "1", "10110", string(64, '1'), string(65, '0') + "1", string(200, '1'), "102", "1 0"};
    compareRoundTrips(varyingInputs, "varbit", typeword::make(SqlTypeId::BitVar), BitRuntime::input, BitRuntime::output);
    compareRoundTrips({"10110", "00000", "12345"}, "bit(5)", typeword::make(SqlTypeId::Bit, 5), BitRuntime::input, BitRuntime::output);
    compareRoundTrips({string(70, '1'), string(69, '0') + "1"}, "bit(70)", typeword::make(SqlTypeId::Bit, 70), BitRuntime::input, BitRuntime::output);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, JSONText) {
    string deep = string(1000, '[') + string(1000, ']');
    // Ours raises 54001 beyond 1024 open containers, the reference only at
    // its stack limit. The empty text is a value of ours and an error of the reference; left out
    const vector<string> inputs{
        "null", " true ", "{\"a\" : 1, \"a\": 2}", "[1, \"two\", [3, {\"four\": null}]]", "\"\\u00e9\\n\\\"\\\\\"", "\"Grüße 😀\"", "\"\\ud83d\\ude00\"",
        "-0", "1e400", "12345678901234567890", "{\"\": \"\"}", deep,
        // Errors: syntax, control characters in strings
        "{", "[1,]", "{\"a\" 1}", "'a'", "\"a\tb\"", "01", "1.", "tru", "[1] x",
    };
    compareRoundTrips(inputs, "json", typeword::make(SqlTypeId::JSON), JSONRuntime::input, JSONRuntime::output);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, JSONBText) {
    string deep = "{\"a\":" + string(1000, '[') + "1" + string(1000, ']') + "}";
    // Ours raises 54001 beyond 1024 open containers, the reference only at
    // its stack limit. Numbers are left out but for integers: our jsonb holds floats and
    // prints them shortest, the reference keeps the decimal digits as written
    const vector<string> inputs{
        "null", "{\"b\": 1, \"a\": 2, \"aa\": 3, \"a\": 4}", "[1, \"two\", [3, {\"four\": null}]]", " { } ", "[]", "\"\\u00e9\\n\\\"\\\\\\/\"", "\"Grüße 😀\"",
        "\"\\ud83d\\ude00\"", "\"\\u001f\\u007f\"", "-0", "12345", "{\"\": [true, false]}", "{\"NULL\": \"null\"}", deep,
        // Errors: syntax, \u0000, a lone surrogate
        "{", "[1,]", "{\"a\": }", "\"\\u0000\"", "\"\\ud83d\"", "\"\\x\"",
    };
    compareRoundTrips(inputs, "jsonb", typeword::make(SqlTypeId::JSONB), JSONBRuntime::input, JSONBRuntime::output);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, TextFunctions) {
    auto t = [this](const string& text) { return value(text); };
    const vector<DifferentialCase> cases{
        {"substr('hello', 2, 3)", [&] { return taken(TextRuntime::substring(t("hello"), 2, 3)); }},
        {"substr('hello', -1, 3)", [&] { return taken(TextRuntime::substring(t("hello"), -1, 3)); }},
        {"substr('hello', 0, 10)", [&] { return taken(TextRuntime::substring(t("hello"), 0, 10)); }},
        {"substr('hello', 6, 1)", [&] { return taken(TextRuntime::substring(t("hello"), 6, 1)); }},
        {"substr('Grüße aus 日本 😀!', 3, 9)", [&] { return taken(TextRuntime::substring(t("Grüße aus 日本 😀!"), 3, 9)); }},
        {"substr('hello', 2, -1)", [&] { return taken(TextRuntime::substring(t("hello"), 2, -1)); }},
        {"overlay('Txxxxas' placing 'hom' from 2 for 4)", [&] { return taken(TextRuntime::overlay(t("Txxxxas"), t("hom"), 2, 4)); }},
        {"overlay('Grüße' placing 'ß' from 6 for 3)", [&] { return taken(TextRuntime::overlay(t("Grüße"), t("ß"), 6, 3)); }},
        {"overlay('abc' placing 'x' from 2 for 0)", [&] { return taken(TextRuntime::overlay(t("abc"), t("x"), 2, 0)); }},
        {"overlay('abc' placing 'x' from 0 for 1)", [&] { return taken(TextRuntime::overlay(t("abc"), t("x"), 0, 1)); }},
        {"position('ß' in 'Grüße')", [&] { return to_string(TextRuntime::position(t("ß"), t("Grüße"))); }},
        {"position('' in 'abc')", [&] { return to_string(TextRuntime::position(t(""), t("abc"))); }},
        {"position('x' in '')", [&] { return to_string(TextRuntime::position(t("x"), t(""))); }},
        {"position('aab' in 'aaab')", [&] { return to_string(TextRuntime::position(t("aab"), t("aaab"))); }},
        {"lpad('hi', 5, 'xy')", [&] { return taken(TextRuntime::lpad(t("hi"), 5, t("xy"))); }},
        {"lpad('hello', 3, 'x')", [&] { return taken(TextRuntime::lpad(t("hello"), 3, t("x"))); }},
        {"lpad('hi', 5, '')", [&] { return taken(TextRuntime::lpad(t("hi"), 5, t(""))); }},
        {"lpad('hi', -1, 'x')", [&] { return taken(TextRuntime::lpad(t("hi"), -1, t("x"))); }},
        {"lpad('ü', 4, 'ßa')", [&] { return taken(TextRuntime::lpad(t("ü"), 4, t("ßa"))); }},
        {"rpad('hi', 5, 'xy')", [&] { return taken(TextRuntime::rpad(t("hi"), 5, t("xy"))); }},
        {"rpad('Grüße', 3, 'x')", [&] { return taken(TextRuntime::rpad(t("Grüße"), 3, t("x"))); }},
        {"split_part('a,b,,c', ',', 3)", [&] { return taken(TextRuntime::splitPart(t("a,b,,c"), t(","), 3)); }},
        {"split_part('a,b,,c', ',', 4)", [&] { return taken(TextRuntime::splitPart(t("a,b,,c"), t(","), 4)); }},
        // By design ours gives NULL for a field that does not exist, for a
        // position below 1 and for an empty delimiter, and the last
        // occurrence of a repeated character decides in translate; those
        // cases are tested on their own
        {"split_part('a<>b<>c', '<>', 2)", [&] { return taken(TextRuntime::splitPart(t("a<>b<>c"), t("<>"), 2)); }},
        {"split_part('', ',', 1)", [&] { return taken(TextRuntime::splitPart(t(""), t(","), 1)); }},
        {"translate('12345', '143', 'ax')", [&] { return taken(TextRuntime::translate(t("12345"), t("143"), t("ax"))); }},
        {"translate('Grüße', 'üßG', 'us')", [&] { return taken(TextRuntime::translate(t("Grüße"), t("üßG"), t("us"))); }},
        {"replace('abcabc', 'bc', 'X')", [&] { return taken(TextRuntime::replace(t("abcabc"), t("bc"), t("X"))); }},
        {"replace('aaa', 'aa', 'b')", [&] { return taken(TextRuntime::replace(t("aaa"), t("aa"), t("b"))); }},
        {"replace('abc', '', 'X')", [&] { return taken(TextRuntime::replace(t("abc"), t(""), t("X"))); }},
        {"replace('Grüße', 'ü', '')", [&] { return taken(TextRuntime::replace(t("Grüße"), t("ü"), t(""))); }},
        {"repeat('ab', 3)", [&] { return taken(TextRuntime::repeat(t("ab"), 3)); }},
        {"repeat('ab', 0)", [&] { return taken(TextRuntime::repeat(t("ab"), 0)); }},
        {"repeat('ab', -2)", [&] { return taken(TextRuntime::repeat(t("ab"), -2)); }},
        {"left('Grüße', 3)", [&] { return taken(TextRuntime::leftPart(t("Grüße"), 3)); }},
        {"left('Grüße', -2)", [&] { return taken(TextRuntime::leftPart(t("Grüße"), -2)); }},
        {"left('abc', -5)", [&] { return taken(TextRuntime::leftPart(t("abc"), -5)); }},
        {"right('Grüße', 3)", [&] { return taken(TextRuntime::rightPart(t("Grüße"), 3)); }},
        {"right('Grüße', -2)", [&] { return taken(TextRuntime::rightPart(t("Grüße"), -2)); }},
        {"btrim('xyhixyx', 'xy')", [&] { return taken(TextRuntime::trim(t("xyhixyx"), t("xy"), 3)); }},
        {"ltrim('  hi  ', ' ')", [&] { return taken(TextRuntime::trim(t("  hi  "), t(" "), 1)); }},
        {"rtrim('ßühiüß', 'ßü')", [&] { return taken(TextRuntime::trim(t("ßühiüß"), t("ßü"), 2)); }},
        {"btrim('xx', 'x')", [&] { return taken(TextRuntime::trim(t("xx"), t("x"), 3)); }},
        {"btrim('abc', '')", [&] { return taken(TextRuntime::trim(t("abc"), t(""), 3)); }},
    };
    compare(cases);
    // concat_ws: the separator first, NULL values skipped
    const vector<vector<optional<string>>> joins{{",", "a", nullopt, "b"}, {"", "x", "y"}, {" | ", "Grüße", "", nullopt}, {"--", nullopt, nullopt}, {",", "only"}};
    vector<DifferentialCase> joined;
    for (const auto& values : joins) {
        string sql = "concat_ws(";
        for (size_t i = 0; i < values.size(); ++i) sql += (i ? ", " : "") + (values[i] ? sqlLiteral(*values[i]) : string("NULL")) + "::text";
        joined.push_back({sql + ")", [this, values] {
                              vector<RuntimeString> arguments;
                              unique_ptr<bool[]> nulls(new bool[values.size()]);
                              for (size_t i = 0; i < values.size(); ++i) {
                                  arguments.push_back(values[i] ? value(*values[i]) : RuntimeString{});
                                  nulls[i] = !values[i];
                              }
                              return taken(TextRuntime::concatWithSeparator(arguments.data(), nulls.get(), static_cast<uint32_t>(arguments.size())));
                          }});
    }
    compare(joined);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, CaseAndCodePoints) {
    auto t = [this](const string& text) { return value(text); };
    vector<DifferentialCase> cases;
    for (const string& text : {string("Hello, World 123"), string("mIxEd_cASE-words and1digits"), string("GRÜSSE grüße ǅ"), string(""), string("ßtraße")}) {
        // Case mapping beyond ASCII needs a Unicode locale on the reference
        string collated = sqlLiteral(text) + " COLLATE \"C.utf8\"";
        cases.push_back({"lower(" + collated + ")", [&, text] { return taken(TextRuntime::lower(t(text))); }});
        cases.push_back({"upper(" + collated + ")", [&, text] { return taken(TextRuntime::upper(t(text))); }});
        cases.push_back({"initcap(" + collated + ")", [&, text] { return taken(TextRuntime::initCap(t(text))); }});
        cases.push_back({"reverse(" + sqlLiteral(text) + ")", [&, text] { return taken(TextRuntime::reverse(t(text))); }});
        cases.push_back({"md5(" + sqlLiteral(text) + ")", [&, text] { return taken(TextRuntime::md5(t(text))); }});
    }
    for (int32_t code : {65, 233, 0x20AC, 0x1F600, 0x10FFFF, 0x110000, 0xD800, -1, 0}) {
        // Ours raises 42601 for 0 and below, the reference 54000 or 22023
        cases.push_back({"chr(" + to_string(code) + ")", [code] { return taken(TextRuntime::chr(code)); }, code <= 0 ? "42601" : ""});
    }
    for (const string& text : {string("A"), string("é"), string("😀x")})
        cases.push_back({"ascii(" + sqlLiteral(text) + ")", [&, text] { return to_string(TextRuntime::ascii(t(text))); }});
    compare(cases);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, Quoting) {
    // quote_ident of the empty text is the empty text by design (test/sql/identquoting.test)
    const vector<string> identifiers{"abc", "abc_1", "_x", "Abc", "a\"b", "select", "user", "int", "name", "1abc", "a b", "ü", "a$", "tab\there"};
    const vector<string> literals{"abc", "", "O'Reilly", "a\\b", "''", "\\", "NULL", "Grüße 😀", "line\nbreak"};
    vector<DifferentialCase> cases;
    for (const string& name : identifiers) cases.push_back({"quote_ident(" + sqlLiteral(name) + ")", [this, name] { return taken(TextRuntime::quoteIdentifier(value(name))); }});
    for (const string& text : literals) {
        cases.push_back({"quote_literal(" + sqlLiteral(text) + ")", [this, text] { return taken(TextRuntime::quoteLiteral(value(text))); }});
        cases.push_back({"quote_nullable(" + sqlLiteral(text) + ")", [this, text] { return taken(TextRuntime::quoteNullable(value(text), false)); }});
    }
    cases.push_back({"quote_nullable(NULL::text)", [this] { return taken(TextRuntime::quoteNullable(value(""), true)); }});
    compare(cases);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, Format) {
    struct Case {
        /// The format string and the arguments; nullopt for NULL
        vector<optional<string>> values;
        /// The positions of the integer arguments; the others are text
        vector<size_t> integers = {};
        /// Ours raises every error of format as a syntax error
        string ourState = {};
    };
    const string syntaxError = "42601";
    const Case cases[] = {
        {{"%s %I %L", "a", "B c", "it's"}},
        {{"%2$s %1$s %2$s", "a", "b"}},
        {{"|%-5s|%5s|", "ab", "ü"}},
        {{"|%*s|%-*s|", "4", "x", "3", "y"}, {1, 3}},
        {{"|%*s|", "-4", "x"}, {1}},
        {{"%1$s %s", "a", "b"}},
        {{"%%%s%%", "x"}},
        {{"%s|%L|", nullopt, nullopt}},
        {{"%I", "select"}},
        {{"%L", "a\\b"}},
        {{"no directives"}},
        {{""}},
        {{nullopt, "a"}},
        {{"%s", "a", "unused"}},
        {{"|%-10L|%3I|", "it's", "Ab"}},
        // Errors: a NULL identifier, too few arguments, an unknown or unfinished directive, position 0, a text width
        {{"%2$s %s %1$s %s", "a", "b"}, {}, syntaxError},
        {{"%I", nullopt}, {}, syntaxError},
        {{"%s %s", "a"}, {}, syntaxError},
        {{"%z", "a"}, {}, syntaxError},
        {{"abc%", "a"}, {}, syntaxError},
        {{"%0$s", "a"}, {}, syntaxError},
        {{"%*1$s", "a"}, {}, syntaxError},
        {{"%3$s", "a"}, {}, syntaxError},
        {{"%*s", "x", "a"}, {}, syntaxError},
    };
    vector<DifferentialCase> differential;
    for (const Case& c : cases) {
        auto isInteger = [&c](size_t i) { return find(c.integers.begin(), c.integers.end(), i) != c.integers.end(); };
        string sql = "format(";
        for (size_t i = 0; i < c.values.size(); ++i) sql += (i ? ", " : "") + (c.values[i] ? sqlLiteral(*c.values[i]) : string("NULL")) + (isInteger(i) ? "::int" : "::text");
        differential.push_back({sql + ")",
                                [this, &c, isInteger]() -> optional<string> {
                                    vector<RuntimeString> values;
                                    unique_ptr<bool[]> nulls(new bool[c.values.size()]);
                                    vector<uint8_t> types;
                                    for (size_t i = 0; i < c.values.size(); ++i) {
                                        values.push_back(c.values[i] ? value(*c.values[i]) : RuntimeString::nullMarker);
                                        nulls[i] = !c.values[i];
                                        types.push_back(static_cast<uint8_t>(isInteger(i) ? SqlTypeId::Integer : SqlTypeId::Text));
                                    }
                                    return taken(TextRuntime::format(values.data(), types.data(), nulls.get(), static_cast<uint32_t>(values.size())));
                                },
                                c.ourState});
    }
    compare(differential);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, RegularExpressions) {
    // By design ours refuses the flags other than g, i and c, gives the empty
    // text for a group that takes no part in regexp_match and drops the empty
    // pieces of regexp_split_to_array; those cases are in
    // test/sql/regexpfunctions.test
    struct Case {
        /// regexp_replace, regexp_match or regexp_split_to_array
        string function;
        string text;
        string pattern;
        /// The replacement of regexp_replace
        string replacement;
        /// The flags; empty for the form without them
        string flags;
    };
    const Case cases[] = {
        {"regexp_replace", "foobarbaz", "b..", "X", ""},
        {"regexp_replace", "foobarbaz", "b..", "X", "g"},
        {"regexp_replace", "abcabc", "(b)(c)", "[\\2\\1\\&\\\\]", "g"},
        {"regexp_replace", "ABC", "b", "x", "i"},
        {"regexp_replace", "Grüße", "[üß]", "_", "g"},
        {"regexp_replace", "abc", "x*", "-", "g"},
        {"regexp_replace", "a b  c", "\\s+", " ", "g"},
        {"regexp_replace", "line1\nline2", "^l", "L", "g"},
        {"regexp_replace", "abc", "(", "x", ""},
        {"regexp_replace", "abc", "b", "x", "z"},
        {"regexp_match", "foobarbequebaz", "(bar)(beque)", "", ""},
        {"regexp_match", "abc", "b", "", ""},
        {"regexp_match", "abc", "x", "", ""},
        {"regexp_match", "a \"q\" ,", "(\"q\")\\s*(,)", "", ""},
        {"regexp_match", "ABC", "b", "", "i"},
        {"regexp_match", "abc", "b", "", "g"},
        {"regexp_split_to_array", "hello  world", "\\s+", "", ""},
        {"regexp_split_to_array", "abc", "", "", ""},
        {"regexp_split_to_array", "a\"b NULL c", " ", "", ""},
        {"regexp_split_to_array", "aXbxc", "x", "", "i"},
        {"regexp_split_to_array", "abc", "x*", "", ""},
        {"regexp_split_to_array", "abc", "b", "", "g"},
    };
    vector<DifferentialCase> differential;
    for (const Case& c : cases) {
        bool replace = c.function == "regexp_replace";
        string sql = c.function + "(" + sqlLiteral(c.text) + ", " + sqlLiteral(c.pattern) + (replace ? ", " + sqlLiteral(c.replacement) : "") + (c.flags.empty() ? "" : ", " + sqlLiteral(c.flags)) + ")";
        // Ours raises 42601 for an unknown flag and for 'g' where it is not
        // allowed, the reference 22023
        bool flagError = c.flags == "z" || (!replace && c.flags == "g");
        differential.push_back({sql,
                                [this, &c, replace]() -> optional<string> {
                                    if (replace) return taken(TextRuntime::regexpReplace(value(c.text), value(c.pattern), value(c.replacement), value(c.flags)));
                                    if (c.function == "regexp_match") return arrayText(TextRuntime::regexpMatch(value(c.text), value(c.pattern), value(c.flags)), textArrayType);
                                    return arrayText(TextRuntime::regexpSplitToArray(value(c.text), value(c.pattern), value(c.flags)), textArrayType);
                                },
                                flagError ? "42601" : ""});
    }
    compare(differential);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, JSONLookups) {
    const string document = R"({"b": [10, "x\"y", null, {"c": "Grüße\n"}], "a": "NULL", "": 1, "d": {"e": [true]}})";
    const vector<string> keys{"a", "b", "", "d", "missing", "B"};
    vector<DifferentialCase> cases;
    for (const string& key : keys) {
        string lookup = sqlLiteral(document) + "::jsonb -> " + sqlLiteral(key);
        cases.push_back({lookup, [this, document, key] {
                             uint32_t hint = ~0u;
                             return jsonbText(JSONBRuntime::lookupInObject(jsonb(document), value(key), &hint));
                         }});
        cases.push_back({sqlLiteral(document) + "::jsonb ->> " + sqlLiteral(key), [this, document, key] {
                             uint32_t hint = ~0u;
                             return taken(JSONBRuntime::extractText(JSONBRuntime::lookupInObject(jsonb(document), value(key), &hint)));
                         }});
        cases.push_back({sqlLiteral(document) + "::json -> " + sqlLiteral(key), [this, document, key] { return taken(JSONRuntime::lookupInObject(value(document), value(key))); }});
        cases.push_back({sqlLiteral(document) + "::json ->> " + sqlLiteral(key), [this, document, key]() -> optional<string> {
                             RuntimeString found = JSONRuntime::lookupInObject(value(document), value(key));
                             if (found.isNullMarker()) return nullopt;
                             return taken(JSONRuntime::extractText(found));
                         }});
    }
    // Ours gives NULL for a negative index, where the reference counts from the end
    const string array = R"([1, "two", [3, {"four": null}], "\u00e9\t", null])";
    for (int32_t index : {0, 1, 2, 3, 4, 5}) {
        cases.push_back({sqlLiteral(array) + "::jsonb -> " + to_string(index), [this, array, index] { return jsonbText(JSONBRuntime::lookupInArray(jsonb(array), index)); }});
        cases.push_back({sqlLiteral(array) + "::jsonb ->> " + to_string(index), [this, array, index] { return taken(JSONBRuntime::extractText(JSONBRuntime::lookupInArray(jsonb(array), index))); }});
        cases.push_back({sqlLiteral(array) + "::json -> " + to_string(index), [this, array, index] { return taken(JSONRuntime::lookupInArray(value(array), index)); }});
        cases.push_back({sqlLiteral(array) + "::json ->> " + to_string(index), [this, array, index]() -> optional<string> {
                             RuntimeString found = JSONRuntime::lookupInArray(value(array), index);
                             if (found.isNullMarker()) return nullopt;
                             return taken(JSONRuntime::extractText(found));
                         }});
    }
    // A path through objects and arrays
    cases.push_back({sqlLiteral(document) + "::jsonb #> '{b,3,c}'", [this, document] {
                         RuntimeString step = jsonb(document);
                         for (const char* key : {"b", "3", "c"}) step = JSONBRuntime::lookupByKeyText(step, value(key));
                         return jsonbText(step);
                     }});
    // The last of duplicate keys counts
    cases.push_back({R"('{"k": 1, "k": 2}'::json -> 'k')", [this] { return taken(JSONRuntime::lookupInObject(value(R"({"k": 1, "k": 2})"), value("k"))); }});
    cases.push_back({R"('{"k": 1, "k": 2}'::jsonb -> 'k')", [this] {
                         uint32_t hint = ~0u;
                         return jsonbText(JSONBRuntime::lookupInObject(jsonb(R"({"k": 1, "k": 2})"), value("k"), &hint));
                     }});
    compare(cases);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, ArrayFunctions) {
    vector<DifferentialCase> cases;
    // array_to_string over text and integer arrays, with and without a NULL text
    // Without a null text (the null marker) NULL elements are left out
    const vector<string> textArrays{"{a,b,c}", "{a,NULL,\"\",c}", "{{a,b},{c,NULL}}", "{}", "{\"x,y\",\"q\\\"\"}", "[0:1]={Grüße,😀}"};
    for (const string& text : textArrays) {
        cases.push_back({"array_to_string(" + sqlLiteral(text) + "::text[], ', ')", [this, text] { return taken(ArrayRuntime::arrayToString(array(text, textArrayType), value(", "), RuntimeString::nullMarker, textType)); }});
        cases.push_back({"array_to_string(" + sqlLiteral(text) + "::text[], '', '*')", [this, text] { return taken(ArrayRuntime::arrayToString(array(text, textArrayType), value(""), value("*"), textType)); }});
    }
    cases.push_back({"array_to_string('{1,NULL,-3}'::int[], '|', 'NULL')", [this] { return taken(ArrayRuntime::arrayToString(array("{1,NULL,-3}", integerArrayType), value("|"), value("NULL"), integerType)); }});
    // string_to_array; ours gives {""} for the empty text where the reference gives {}
    const vector<pair<string, optional<string>>> splits{{"a,b,,c", ","}, {"a<>b<>", "<>"}, {"a,b", ""}, {"Grüße", nullopt}, {"a,NULL,b", ","}, {"\"q\",\\", ","}, {" a , b ", ","}};
    for (auto& [text, delimiter] : splits) {
        string sql = "string_to_array(" + sqlLiteral(text) + ", " + (delimiter ? sqlLiteral(*delimiter) : "NULL");
        cases.push_back({sql + ")", [this, text, delimiter] {
                             if (!delimiter) return arrayText(ArrayRuntime::charsToArray(value(text), RuntimeString::nullMarker), textArrayType);
                             return arrayText(ArrayRuntime::stringToArray(value(text), value(*delimiter), RuntimeString::nullMarker), textArrayType);
                         }});
        cases.push_back({sql + ", 'NULL')", [this, text, delimiter] {
                             if (!delimiter) return arrayText(ArrayRuntime::charsToArray(value(text), value("NULL")), textArrayType);
                             return arrayText(ArrayRuntime::stringToArray(value(text), value(*delimiter), value("NULL")), textArrayType);
                         }});
    }
    // array_position and array_positions over text and integers, NULL matching NULL
    struct Search {
        string array;
        optional<string> search;
        int32_t start;
    };
    const Search searches[] = {{"{a,b,a,NULL}", "a", 1}, {"{a,b,a,NULL}", "a", 2}, {"{a,b,a,NULL}", nullopt, 1}, {"{a,b}", "c", 1}, {"[0:2]={x,y,x}", "x", 1}, {"{a,b}", "b", 5}, {"{{a},{b}}", "a", 1}};
    for (const Search& s : searches) {
        string arguments = sqlLiteral(s.array) + "::text[], " + (s.search ? sqlLiteral(*s.search) : string("NULL")) + "::text";
        cases.push_back({"array_position(" + arguments + ", " + to_string(s.start) + ")", [this, s]() -> optional<string> {
                             alignas(16) uint8_t slot[16] = {};
                             if (s.search) {
                                 RuntimeString search = value(*s.search);
                                 memcpy(slot, &search, sizeof(search));
                             }
                             int32_t found = 0;
                             if (ArrayRuntime::position(array(s.array, textArrayType), !s.search, textType, slot, s.start, &found)) return nullopt;
                             return to_string(found);
                         }});
        cases.push_back({"array_positions(" + arguments + ")", [this, s]() -> optional<string> {
                             alignas(16) uint8_t slot[16] = {};
                             if (s.search) {
                                 RuntimeString search = value(*s.search);
                                 memcpy(slot, &search, sizeof(search));
                             }
                             return arrayText(ArrayRuntime::positions(array(s.array, textArrayType), !s.search, textType, slot), integerArrayType);
                         }});
    }
    cases.push_back({"array_position('{3,1,3}'::int[], 3, 2)", [this]() -> optional<string> {
                         alignas(16) uint8_t slot[16] = {};
                         int32_t search = 3, found = 0;
                         memcpy(slot, &search, sizeof(search));
                         if (ArrayRuntime::position(array("{3,1,3}", integerArrayType), false, integerType, slot, 2, &found)) return nullopt;
                         return to_string(found);
                     }});
    // Containment, overlap and order. Ours orders arrays of fewer dimensions
    // first and ignores lower bounds, where the reference compares the
    // elements first and the bounds last: the order is compared for arrays
    // of equal dimensions and bounds only
    const vector<pair<string, string>> pairs{
        {"{1,2,3}", "{2,3}"}, {"{1,2}", "{2,3}"}, {"{1,2}", "{1,2}"}, {"{1,2}", "{1,2,3}"}, {"{1,NULL}", "{1,2}"}, {"{1,NULL}", "{NULL}"}, {"{}", "{}"}, {"{}", "{1}"},
        {"{{1,2},{3,4}}", "{4,1}"}, {"{1,2,3,4}", "{{1,2},{3,4}}"}, {"{1,3}", "{1,2,5}"}, {"{2}", "{1,2}"}, {"[0:1]={1,2}", "{1,2}"}, {"{NULL}", "{NULL}"}, {"{1,2}", "{1,NULL}"},
        {"{{1,2},{3,4}}", "{{1,2},{3,5}}"}, {"{{1,2}}", "{{1},{2}}"}, {"{-1}", "{1}"},
    };
    for (auto& [a, b] : pairs) {
        string left = sqlLiteral(a) + "::int[]", right = sqlLiteral(b) + "::int[]";
        cases.push_back({left + " @> " + right, [this, a, b] { return string(ArrayRuntime::contains(array(a, integerArrayType), array(b, integerArrayType), integerType) ? "true" : "false"); }});
        cases.push_back({left + " && " + right, [this, a, b] { return string(ArrayRuntime::overlaps(array(a, integerArrayType), array(b, integerArrayType), integerType) ? "true" : "false"); }});
        auto dimensions = [](const string& text) { return text.find_first_not_of('{'); };
        if (dimensions(a) != dimensions(b) || a[0] == '[' || b[0] == '[') continue;
        cases.push_back({"CASE WHEN " + left + " < " + right + " THEN -1 WHEN " + left + " = " + right + " THEN 0 ELSE 1 END", [this, a, b] {
                             int32_t order = ArrayRuntime::compare(array(a, integerArrayType), array(b, integerArrayType), integerType);
                             return to_string((order > 0) - (order < 0));
                         }});
    }
    const vector<pair<string, string>> textPairs{{"{a,b}", "{a,c}"}, {"{ab}", "{a,b}"}, {"{\"\"}", "{}"}, {"{b}", "{a,z}"}, {"{Grüße}", "{Gruß}"}, {"{a,NULL}", "{a,b}"}};
    for (auto& [a, b] : textPairs) {
        string left = sqlLiteral(a) + "::text[]", right = sqlLiteral(b) + "::text[]";
        cases.push_back({"CASE WHEN " + left + " < " + right + " THEN -1 WHEN " + left + " = " + right + " THEN 0 ELSE 1 END", [this, a, b] {
                             int32_t order = ArrayRuntime::compare(array(a, textArrayType), array(b, textArrayType), textType);
                             return to_string((order > 0) - (order < 0));
                         }});
        cases.push_back({left + " @> " + right, [this, a, b] { return string(ArrayRuntime::contains(array(a, textArrayType), array(b, textArrayType), textType) ? "true" : "false"); }});
    }
    compare(cases);
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, GeneratedTextArrays) {
    // Elements drawn from the characters that need quoting or escaping,
    // written quoted (with escapes), unquoted where that is safe, or NULL
    mt19937_64 random{20261215};
    auto uniform = [&](int low, int high) { return uniform_int_distribution<int>(low, high)(random); };
    const vector<string> pieces{"a", "Z", " ", "\"", "\\", ",", "{", "}", "ü", "😀", "\t", "\n", "\r", "\v", "\f", "NULL", "null", "'", "[", "=", ":"};
    auto element = [&]() -> string {
        int kind = uniform(0, 9);
        if (kind == 0) return "NULL";
        if (kind == 1) return string(uniform(1, 3), 'x');
        string quoted = "\"";
        for (int count = uniform(0, 5); count > 0; --count) {
            const string& piece = pieces[uniform(0, static_cast<int>(pieces.size()) - 1)];
            if (piece == "\"" || piece == "\\") quoted += '\\';
            quoted += piece;
        }
        return quoted + "\"";
    };
    auto list = [&](int count) {
        string text = "{";
        for (int i = 0; i < count; ++i) text += (i ? "," : "") + element();
        return text + "}";
    };
    vector<string> inputs;
    while (inputs.size() < 300) {
        if (uniform(0, 2)) {
            inputs.push_back(list(uniform(1, 6)));
        } else {
            int rows = uniform(1, 3), columns = uniform(1, 3);
            string text = "{";
            for (int row = 0; row < rows; ++row) text += (row ? "," : "") + list(columns);
            inputs.push_back(text + "}");
        }
    }
    vector<string> expected = server->castAll(inputs, "text[]");
    ASSERT_EQ(expected.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        RuntimeString parsed = ArrayRuntime::input(value(inputs[i]), textArrayType, nullptr);
        EXPECT_EQ(writtenText([&](OutputTarget* target) { ArrayRuntime::output(target, textArrayType, parsed); }), expected[i]);
        // The reference's text reads back to the same value
        RuntimeString again = ArrayRuntime::input(value(expected[i]), textArrayType, nullptr);
        EXPECT_EQ(writtenText([&](OutputTarget* target) { ArrayRuntime::output(target, textArrayType, again); }), expected[i]);
    }
}
//---------------------------------------------------------------------------
TEST_F(PostgresDifferentialTextTest, GeneratedJSONStrings) {
    // Strings of escapes, control characters and Unicode: jsonb decodes
    // them and writes its own escapes, json keeps the text
    mt19937_64 random{20261216};
    auto uniform = [&](int low, int high) { return uniform_int_distribution<int>(low, high)(random); };
    const vector<string> pieces{"a", " ", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t", "\\u0001", "\\u001F", "\\u007f", "\\u00E9", "\\u20ac", "\\ud83d\\ude00", "ü", "😀", "'", "{", "]", ":", ",", "\x7f"};
    auto text = [&] {
        string result = "\"";
        for (int count = uniform(0, 6); count > 0; --count) result += pieces[uniform(0, static_cast<int>(pieces.size()) - 1)];
        return result + "\"";
    };
    vector<string> inputs;
    while (inputs.size() < 200) {
        switch (uniform(0, 2)) {
            case 0: inputs.push_back(text()); break;
            case 1: inputs.push_back("{" + text() + ": " + text() + ", " + text() + ": [" + text() + ", null]}"); break;
            default: inputs.push_back("[" + text() + ",{" + text() + ":{}}, " + to_string(uniform(-1000, 1000)) + "]"); break;
        }
    }
    const struct {
        const char* name;
        TypeWord type;
    } types[] = {{"json", typeword::make(SqlTypeId::JSON)}, {"jsonb", typeword::make(SqlTypeId::JSONB)}};
    for (auto& type : types) {
        vector<string> expected = server->castAll(inputs, type.name);
        ASSERT_EQ(expected.size(), inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE(string(type.name) + " " + inputs[i]);
            string ours;
            if (type.name == string("json"))
                ours = writtenText([&](OutputTarget* target) { JSONRuntime::output(target, type.type, JSONRuntime::input(value(inputs[i]), type.type, nullptr)); });
            else
                ours = writtenText([&](OutputTarget* target) { JSONBRuntime::output(target, type.type, JSONBRuntime::input(value(inputs[i]), type.type, nullptr)); });
            EXPECT_EQ(ours, expected[i]);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
