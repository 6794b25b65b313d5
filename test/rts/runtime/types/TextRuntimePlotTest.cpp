/*
 * Checks the JSON that TextRuntime writes for charts: the descriptor made from a dataset, a mark
 * and channel specifications, and the object made from the columns of one tuple. The fixture
 * builds temporary arguments, calls the runtime and copies the result before it is released. That
 * text is compared byte for byte or parsed again with JSONDocument to compare names and values.
 * Tuples and escaped texts also go through a small strict JSON reader defined here, which has a
 * test of its own with malformed texts.
 */
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <boost/regex.hpp>
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimeplottest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A strict RFC 8259 check: one value, no comments, no raw control characters
class StrictJson {
    /// The text
    string_view text;
    /// The position
    size_t position = 0;

    /// Skips the four JSON blanks
    void blanks() {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t' || text[position] == '\n' || text[position] == '\r')) ++position;
    }
    /// Reads a keyword
    bool literal(string_view word) {
        // A start beyond the end would make substr throw, so position must not exceed the size;
        // value() calls this with at least one byte left. Near the end substr gives a shorter
        // piece, so "tru" fails the comparison instead of being read past its end.
        if (text.substr(position, word.size()) != word) return false;
        position += word.size();
        return true;
    }
    /// Reads a run of digits; false for none
    bool digits() {
        size_t start = position;
        while (position < text.size() && isdigit(static_cast<unsigned char>(text[position]))) ++position;
        return position > start;
    }
    /// Reads a number
    bool number() {
        if (position < text.size() && text[position] == '-') ++position;
        // A leading zero stands alone. For 01 the number ends after the 0 and this returns true;
        // the 1 left over then fails in the caller, which expects a comma, a closing bracket or
        // the end.
        if (position < text.size() && text[position] == '0') {
            ++position;
        } else if (!digits()) {
            return false;
        }
        // The comma expression steps over the point before digits() runs, so "1." is refused while
        // "1.5" goes on to the exponent.
        if (position < text.size() && text[position] == '.' && (++position, !digits())) return false;
        if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
            ++position;
            if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
            if (!digits()) return false;
        }
        return true;
    }
    /// Reads a string with its escapes
    bool string() {
        // The position moves on even if the byte is wrong. That does no harm, because no reader
        // goes back after a failure: a false passes up through value() and ends the check.
        if (position >= text.size() || text[position++] != '"') return false;
        while (position < text.size()) {
            // Unsigned, so that bytes of 0x80 and above, as in UTF-8 sequences, do not turn
            // negative and fail the control character test. Whether they form valid UTF-8 is not
            // checked.
            unsigned char c = text[position++];
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (position >= text.size()) return false;
            char escape = text[position++];
            if (escape == 'u') {
                for (int digit = 0; digit < 4; ++digit)
                    if (position >= text.size() || !isxdigit(static_cast<unsigned char>(text[position++]))) return false;
            } else if (string_view("\"\\/bfnrt").find(escape) == string_view::npos) {
                return false;
            }
        }
        // The text ended before a closing quote.
        return false;
    }
    /// Reads any value
    bool value() {
        // Blanks before a value are skipped here, blanks after it by the caller. Each nesting
        // level takes one recursive call.
        blanks();
        if (position >= text.size()) return false;
        char c = text[position];
        if (c == '{' || c == '[') {
            char close = (c == '{') ? '}' : ']';
            ++position;
            blanks();
            // The empty container is accepted here and not in the loop. The loop can then demand a
            // member after each comma, which is what refuses {"a":1,}: after the comma string()
            // finds the brace instead of a quote.
            if (position < text.size() && text[position] == close) return ++position, true;
            while (true) {
                if (c == '{') {
                    blanks();
                    if (!string()) return false;
                    blanks();
                    if (position >= text.size() || text[position++] != ':') return false;
                }
                if (!value()) return false;
                blanks();
                if (position >= text.size()) return false;
                char next = text[position++];
                // Comparing with the bracket chosen from the opening one makes mixed pairs such as
                // [1} fail.
                if (next == close) return true;
                if (next != ',') return false;
            }
        }
        if (c == '"') return string();
        if (c == 't') return literal("true");
        if (c == 'f') return literal("false");
        if (c == 'n') return literal("null");
        // Whatever starts no other value must be a number, so NaN fails here at its first letter.
        return number();
    }

    public:
    /// Is the text one JSON value?
    static bool check(string_view text) {
        StrictJson parser;
        parser.text = text;
        if (!parser.value()) return false;
        parser.blanks();
        // A valid value may be followed by blanks but by nothing else: "{} x" stops at position 3
        // of 4 and is refused.
        return parser.position == text.size();
    }
};
//---------------------------------------------------------------------------
/// A current transaction whose pool holds the arguments and results
struct TextRuntimePlotTest : typetest::TypeRuntimeTest {
    /// The bytes of a result, which is released
    static std::string take(RuntimeString result) {
        // The copy has to come first, since the block may be reused once it is released.
        std::string bytes(result.data(), result.length());
        release(result);
        return bytes;
    }
    /// Temporary copies of texts, as generated code passes them
    static vector<RuntimeString> temporaries(const vector<std::string>& texts) {
        vector<RuntimeString> values;
        // Temporary hands the ownership to the runtime function that gets the value, so the tests
        // do not release these arguments themselves.
        for (auto& text : texts) values.push_back(RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary));
        return values;
    }
    /// The chart specification of the texts
    static std::string descriptor(const vector<std::string>& texts) {
        // The order of the texts matters: the dataset, then the mark, then any number of channel
        // specifications. The count covers all of them.
        auto values = temporaries(texts);
        return take(TextRuntime::generatePlotDescriptor(values.data(), static_cast<int32_t>(values.size())));
    }
    /// The parsed document of a text
    static unique_ptr<JSONDocument> parse(const std::string& text) {
        StringInputStream in(text);
        auto document = make_unique<JSONDocument>();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns one. After a failure the test goes on with whatever was
        // parsed.
        EXPECT_TRUE(document->parse(in)) << text;
        return document;
    }
};
//---------------------------------------------------------------------------
/// One column of a plot tuple
struct PlotColumn {
    /// The name
    std::string name;
    /// The value's text
    std::string value;
    /// The type id
    SqlTypeId type;
    /// Is it NULL?
    bool isNull;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePlotTest, WritesTheChartSpecification) {
    // The dataset is a list of objects without the array brackets; the descriptor adds them, so an
    // empty dataset becomes [].
    const std::string dataset = "{\"price\":1},{\"price\":2}";
    EXPECT_EQ(descriptor({dataset, "line", "y = price"}),
              "{\"data\":{\"name\":\"__talvo\"},\"mark\":\"line\",\"encoding\":{\"y\":{\"field\":\"price\",\"type\":\"quantitative\"}},"
              "\"datasets\":{\"__talvo\":[{\"price\":1},{\"price\":2}]}}");
    EXPECT_EQ(descriptor({"", "bar"}), "{\"data\":{\"name\":\"__talvo\"},\"mark\":\"bar\",\"encoding\":{},\"datasets\":{\"__talvo\":[]}}");
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePlotTest, ReadsChannelSpecifications) {
    struct Case {
        vector<std::string> specifications;
        std::string encoding;
    };
    // Without a name the position chooses the channel: x, y, color, shape, tooltip, error. The
    // type defaults to quantitative for x and y and to nominal for the others, unless it is given
    // between the name and the equals sign. A specification of nothing but blanks has no field to
    // find, and its name, field and type all come out empty.
    const Case cases[] = {
        {{"a", "b", "c"}, R"({"x":{"field":"a","type":"quantitative"},"y":{"field":"b","type":"quantitative"},"color":{"field":"c","type":"nominal"}})"},
        {{"a", "b", "c", "d", "e", "f"}, R"({"x":{"field":"a","type":"quantitative"},"y":{"field":"b","type":"quantitative"},"color":{"field":"c","type":"nominal"},"shape":{"field":"d","type":"nominal"},"tooltip":{"field":"e","type":"nominal"},"error":{"field":"f","type":"nominal"}})"},
        {{"color ordinal = kind"}, R"({"color":{"field":"kind","type":"ordinal"}})"},
        {{"x=when"}, R"({"x":{"field":"when","type":"quantitative"}})"},
        {{"size = weight"}, R"({"size":{"field":"weight","type":"nominal"}})"},
        {{""}, R"({"":{"field":"","type":""}})"},
        {{"   "}, R"({"":{"field":"","type":""}})"},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.specifications.front());
        vector<std::string> texts{"", "point"};
        // The channels follow the empty dataset and the mark, so the first specification has
        // channel position 0 and defaults to x.
        texts.insert(texts.end(), test.specifications.begin(), test.specifications.end());
        std::string result = descriptor(texts);
        // 11 is the length of "encoding": with its quotes and colon, so the piece starts at the
        // opening brace and ends before the comma that leads to the datasets.
        size_t start = result.find("\"encoding\":") + 11, end = result.find(",\"datasets\"");
        EXPECT_EQ(result.substr(start, end - start), test.encoding);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePlotTest, SplitsSpecificationsAsThePatternDoes) {
    // The reader follows the leftmost, backtracking match of the channel pattern
    const boost::regex pattern(R"((?:(\S+)(?:\s+(\S+))?\s*=)?\s*(\S+))", boost::regex::ECMAScript);
    // The odd forms show where backtracking decides. In " y = p" the match starts at the leading
    // blank, where no name can start, so the optional part is dropped and y becomes the field of
    // x. In "a==b" the greedy name gives back bytes until an equals sign follows: the name is "a="
    // and the field b. In "a b c = d" two words may precede the sign but not three, so the field
    // is a.
    const char* specifications[] = {"a", " y = p", "x=when", "x = y = z", "a b c = d", "a b=c", "a==b", "a= ", "a=", "=a", "= a", "a b =", "a b = ",
                                    "a\tb\t=\tc", "x =y", "a b= =c", "a=b=c", "a b c", "a = b c", "a b =c d"};
    for (const char* specification : specifications) {
        SCOPED_TRACE(string("'") + specification + "'");
        boost::cmatch match;
        ASSERT_TRUE(boost::regex_search(specification, match, pattern));
        // An unmatched group means that the part with the equals sign was dropped. The default is
        // x because the specification is the first one; the default type then follows from the
        // name, given or not.
        std::string name = match[1].matched ? match[1].str() : "x";
        std::string type = match[2].matched ? match[2].str() : ((name == "x" || name == "y") ? "quantitative" : "nominal");

        auto document = parse(descriptor({"", "point", specification}));
        // The pointer leads into the parsed document, which is therefore kept in a local variable
        // until the last comparison.
        const JSONValue* channel = document->root().getObject("encoding").getFirstChild();
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->getName(), name);
        EXPECT_EQ(channel->getString("field"), match[3].str());
        EXPECT_EQ(channel->getString("type"), type);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePlotTest, WritesOneObjectPerTuple) {
    struct Case {
        const char* name;
        vector<PlotColumn> columns;
        std::string expected;
    };
    // The type id decides on the quotes, not the look of the value. A NULL text is the quoted word
    // "null", while a NULL number or boolean is the bare keyword. A boolean is true just when its
    // text starts with t, so "yes" and the empty text give false. NaN and the infinities are no
    // JSON numbers and are quoted although their types are numeric.
    const Case cases[] = {
        {"numbers unquoted, others quoted",
         {{"n", "42", SqlTypeId::Integer, false}, {"d", "-1.5e+20", SqlTypeId::Double, false}, {"s", "abc", SqlTypeId::Text, false}, {"t", "2024-01-02", SqlTypeId::Date, false}},
         R"({"n":42,"d":-1.5e+20,"s":"abc","t":"2024-01-02"})"},
        {"NULL", {{"s", "", SqlTypeId::Text, true}, {"i", "", SqlTypeId::BigInt, true}, {"b", "", SqlTypeId::Bool, true}}, R"({"s":"null","i":null,"b":null})"},
        {"booleans by their first byte", {{"a", "true", SqlTypeId::Bool, false}, {"b", "false", SqlTypeId::Bool, false}, {"c", "yes", SqlTypeId::Bool, false}, {"d", "", SqlTypeId::Bool, false}}, R"({"a":true,"b":false,"c":false,"d":false})"},
        {"arrays quoted", {{"a", "{1,2}", SqlTypeId::Array, false}}, R"({"a":"{1,2}"})"},
        {"no columns", {}, "{}"},
        {"escaped names and values",
         {{"say \"hi\"", "back\\slash", SqlTypeId::Text, false}, {"tab\there", "line\nfeed\x01", SqlTypeId::Char, false}},
         R"({"say \"hi\"":"back\\slash","tab\there":"line\nfeed\u0001"})"},
        {"non-finite numbers quoted", {{"d", "NaN", SqlTypeId::Double, false}, {"e", "-Infinity", SqlTypeId::Double, false}, {"n", "NaN", SqlTypeId::Numeric, false}}, R"({"d":"NaN","e":"-Infinity","n":"NaN"})"},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        vector<std::string> texts;
        vector<uint8_t> types;
        vector<uint8_t> nullBytes;
        // Names and values alternate in one array, while types and NULL flags have one entry per
        // column: column 1 has its name at index 2, its value at 3 and its type at 1.
        for (auto& column : test.columns) {
            texts.push_back(column.name);
            texts.push_back(column.value);
            types.push_back(static_cast<uint8_t>(column.type));
            nullBytes.push_back(column.isNull);
        }
        auto values = temporaries(texts);
        // The call takes a plain bool array, which vector<bool> cannot provide as it packs its
        // bits. A case may thus have at most 8 columns.
        bool nullFlags[8] = {};
        for (size_t index = 0; index < nullBytes.size(); ++index) nullFlags[index] = nullBytes[index];
        // The count is that of the texts, twice the number of columns: four columns pass 8.
        std::string result = take(TextRuntime::generatePlotTuple(values.data(), types.data(), nullFlags, static_cast<uint32_t>(values.size())));
        EXPECT_EQ(result, test.expected);
        EXPECT_TRUE(StrictJson::check(result)) << result;
        // Every argument was taken over
        for (auto& value : values) EXPECT_EQ(value.length(), 0u);
        // The names read back as they were given
        auto document = parse(result);
        // Members are walked in step with the columns, so this checks their order as well as their
        // unescaped names.
        const JSONValue* member = document->root().getFirstChild();
        for (auto& column : test.columns) {
            ASSERT_NE(member, nullptr);
            EXPECT_EQ(member->getName(), column.name);
            member = member->getNext();
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePlotTest, EscapesMarksFieldsAndChannels) {
    // The tab in the first specification is a blank to the channel reader and ends the field at
    // "fi"; the rest, with its control byte, is dropped. The quote and the backslash stay in the
    // type and have to be escaped, as do the quotes in the mark and in the second channel's name.
    std::string result = descriptor({"{\"a\":1}", "ba\"r", "x \"q\\ = fi\teld\x02", "co\"l = v"});
    EXPECT_TRUE(StrictJson::check(result)) << result;
    auto document = parse(result);
    EXPECT_EQ(document->root().getString("mark"), "ba\"r");
    const JSONValue* channel = document->root().getObject("encoding").getFirstChild();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->getName(), "x");
    EXPECT_EQ(channel->getString("type"), "\"q\\");
    EXPECT_EQ(channel->getString("field"), "fi");
    channel = channel->getNext();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->getName(), "co\"l");
    EXPECT_EQ(channel->getString("field"), "v");
}
//---------------------------------------------------------------------------
TEST(TextRuntimePlotCheck, StrictJsonRejectsUnescapedForms) {
    // The check itself: the unescaped forms are no JSON
    EXPECT_TRUE(StrictJson::check(R"({"a":[1,-2.5e3,true,null,"x\u0041"]})"));
    // In turn: a bare NaN, a name ended early by its own quote, a raw tab, an unknown escape, a
    // trailing comma, text after the value and a leading zero.
    for (const char* bad : {"{\"a\":NaN}", "{\"a\"b\":1}", "{\"a\":\"x\ty\"}", "{\"a\":\"\\q\"}", "{\"a\":1,}", "{} x", "{\"a\":01}"}) EXPECT_FALSE(StrictJson::check(bad)) << bad;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
