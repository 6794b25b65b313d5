/*
 * Checks how a VISUALIZE query is analysed into a plan that computes a single text, the JSON
 * document of a chart. The plan is a map over a grouping over the query, and the map concatenates
 * an opening constant, the data objects and a closing constant. One test examines that whole plan,
 * while most others use document, which analyses a text and returns just the closing constant or
 * the error. That constant holds the size, mark, encoding and further properties, so it can be
 * compared without running the query. The escaping of strings is also tested directly through
 * writeChartString.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisvisualizetest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describeExpression;
using talvo::semanatest::describePlan;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The fixed text of every specification after the data values
constexpr const char* chartSize = "]},\n   \"width\": \"container\",\n   \"height\": \"container\"";
//---------------------------------------------------------------------------
/// The query catalog with VISUALIZE answers taken apart
class VisualizeAnalysis : public semanatest::SemanaQueryTest {
    protected:
    /// The concat expression computing the answer
    static NaryExpression& concat(QueryStatement& statement) {
        // The casts are unchecked, so this may only be called on a plan whose root is a map with
        // the concatenation as its first value. The returned reference points into the statement,
        // which has to stay alive while it is used.
        auto& map = static_cast<Map&>(*statement.planRoot);
        return static_cast<NaryExpression&>(*map.values[0].expression);
    }
    /// The text of a constant
    static std::string constantText(Expression& expression) { return static_cast<ConstExpression&>(expression).getValue().toText(); }
    /// The document text after the data values, or the error
    std::string document(const char* text) {
        // An analysis error comes back as text starting with "error", so the tables below can hold
        // documents and errors in the same column.
        return outcome([&] {
            auto statement = analyzeQuery(text);
            return constantText(*concat(*statement).getArguments()[2]);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(WriteChartString, EscapesQuotesBackslashesAndControlBytes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nfeed\t\x1f", "\"line\\u000afeed\\u0009\\u001f\""},
        {"\x7f\xc3\xa4", "\"\x7f\xc3\xa4\""},
        {"", "\"\""},
    };
    for (auto& [text, expected] : cases) {
        // Starting with a non-empty string shows that the function appends and does not overwrite
        // what is already there.
        std::string out = "x";
        writeChartString(out, text);
        EXPECT_EQ(out, "x" + expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(VisualizeAnalysis, BuildsTheAggregatedPlan)
{
    auto statement = analyzeQuery("VISUALIZE SELECT name AS a, id AS b FROM r WITH bar, title = 'Sales'");
    EXPECT_EQ(statement->getKind(), statementkind::Visualize);
    EXPECT_TRUE(statement->returnsRows());
    // This must be an ASSERT: the static casts below are only valid for this shape of plan, so the
    // test has to stop if it differs.
    ASSERT_EQ(describePlan(statement->planRoot.get()), "map(groupby(tablescan))");
    ASSERT_EQ(statement->output.size(), 1u);
    EXPECT_EQ(statement->output[0].name, "plot");
    auto& map = static_cast<Map&>(*statement->planRoot);
    EXPECT_EQ(statement->output[0].expression->getIU(), map.values[0].iu.get());
    EXPECT_EQ(map.values[0].iu->name, "");
    // One row also for an empty query: a grouping without keys in static mode
    auto& groupBy = static_cast<GroupBy&>(*map.getInput(0));
    EXPECT_EQ(groupBy.groupingMode, GroupingMode::Static);
    EXPECT_TRUE(groupBy.keys.empty());
    ASSERT_EQ(groupBy.aggregates.size(), 1u);
    ASSERT_EQ(groupBy.values.size(), 1u);
    // Keys and values alternate: the constant "a" before the text column, the constant "b" before
    // the integer column. Each row thus becomes one object.
    EXPECT_EQ(describeExpression(*groupBy.values[0]), "op141(a:text, :text, b:text, :integer):text");
    auto& answer = concat(*statement);
    EXPECT_EQ(answer.getOperation(), 110u);
    ASSERT_EQ(answer.getArguments().size(), 3u);
    EXPECT_EQ(constantText(*answer.getArguments()[0]), "{\n   \"data\":{\"values\":[");
    // The data objects, or the empty text for a query without rows
    EXPECT_EQ(answer.getArguments()[1]->getKind(), ExpressionKind::Coalesce);
    // The opening constant ends inside the values array, and this one begins by closing it. The
    // JSON is complete only once the data has been put between them.
    EXPECT_EQ(constantText(*answer.getArguments()[2]),
              "]},\n   \"width\": \"container\",\n   \"height\": \"container\",\n   \"mark\": \"bar\",\n   \"encoding\": {\"x\": {\"field\":\"a\", \"type\":\"nominal\"},\"y\": {\"field\":\"b\", \"type\":\"quantitative\"}},\n   \"title\":\"Sales\"\n}");
}
//---------------------------------------------------------------------------
TEST_F(VisualizeAnalysis, ChannelsFromColumnNames)
{
    // A std::string is needed because the rows append literals with +, which two character
    // pointers do not allow.
    std::string size = chartSize;
    // A column named exactly like a channel takes that channel, and the others fill the free ones
    // in order. With "X" selected before x, the column x still gets channel x and "X" moves on to
    // y. The type follows the channel and not the column: y is quantitative, the others nominal. A
    // second column y adds no entry, and of seven columns only five find a channel, so f and g are
    // dropped. The columns y and color without an x give no encoding at all, and custom writes no
    // mark.
    const std::pair<const char*, std::string> cases[] = {
        {"VISUALIZE SELECT id AS y, name AS color FROM r WITH point", size + ",\n   \"mark\": \"point\"\n}"},
        {"VISUALIZE SELECT name AS p, id AS q, n AS r FROM r WITH bar", size + ",\n   \"mark\": \"bar\",\n   \"encoding\": {\"x\": {\"field\":\"p\", \"type\":\"nominal\"},\"y\": {\"field\":\"q\", \"type\":\"quantitative\"},\"color\": {\"field\":\"r\", \"type\":\"nominal\"}}\n}"},
        {"VISUALIZE SELECT id AS \"X\", name AS x FROM r WITH bar", size + ",\n   \"mark\": \"bar\",\n   \"encoding\": {\"x\": {\"field\":\"x\", \"type\":\"nominal\"},\"y\": {\"field\":\"X\", \"type\":\"quantitative\"}}\n}"},
        {"VISUALIZE SELECT id AS x, name AS y, id AS y FROM r WITH bar", size + ",\n   \"mark\": \"bar\",\n   \"encoding\": {\"x\": {\"field\":\"x\", \"type\":\"nominal\"},\"y\": {\"field\":\"y\", \"type\":\"quantitative\"}}\n}"},
        {"VISUALIZE SELECT 1 AS a, 2 AS b, 3 AS c, 4 AS d, 5 AS e, 6 AS f, 7 AS g WITH custom", size + ",\n   \"encoding\": {\"x\": {\"field\":\"a\", \"type\":\"nominal\"},\"y\": {\"field\":\"b\", \"type\":\"quantitative\"},\"color\": {\"field\":\"c\", \"type\":\"nominal\"},\"shape\": {\"field\":\"d\", \"type\":\"nominal\"},\"tooltip\": {\"field\":\"e\", \"type\":\"nominal\"}}\n}"},
        {"VISUALIZE SELECT 'q\"\\' AS \"a\"\"b\" WITH \"ba\"\"r\"", size + ",\n   \"mark\": \"ba\\\"r\",\n   \"encoding\": {\"x\": {\"field\":\"a\\\"b\", \"type\":\"nominal\"}}\n}"},
        {"VISUALIZE SELECT nothing FROM r WITH bar", "error 42703 column nothing does not exist"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(document(text), expected) << text;
}
//---------------------------------------------------------------------------
TEST_F(VisualizeAnalysis, Properties)
{
    // A property given by the user replaces the generated one of the same name: with width and
    // height set, the "container" defaults vanish, and an explicit mark list displaces "bar".
    // Numbers are written bare, but true, null and the plain word m become strings. Repeating a
    // property is no error; both titles are written in their order.
    const std::pair<const char*, std::string> cases[] = {
        {"VISUALIZE SELECT 1 AS v WITH bar, width = 5, height = -2.5",
         "]},\n   \"mark\": \"bar\",\n   \"encoding\": {\"x\": {\"field\":\"v\", \"type\":\"nominal\"}},\n   \"width\":5,\n   \"height\":-2.5\n}"},
        {"VISUALIZE SELECT 1 AS v WITH bar, encoding = [], layer = (k = 1, l = m), mark = [true, 'x', [null]]",
         std::string(chartSize) + ",\n   \"encoding\":[],\n   \"layer\":{\"k\": 1, \"l\": \"m\"},\n   \"mark\":[\"true\", \"x\", [\"null\"]]\n}"},
        {"VISUALIZE SELECT 1 AS v WITH bar, title = E'say \"hi\"\\\\\\n', title = 'again'",
         std::string(chartSize) + ",\n   \"mark\": \"bar\",\n   \"encoding\": {\"x\": {\"field\":\"v\", \"type\":\"nominal\"}},\n   \"title\":\"say \\\"hi\\\"\\\\\\u000a\",\n   \"title\":\"again\"\n}"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(document(text), expected) << text;
}
//---------------------------------------------------------------------------
TEST_F(VisualizeAnalysis, DeeplyNestedPropertyValuesFailCleanly)
// The client chooses the depth: a million levels are refused with 54001,
// not written by a recursion that overflows the stack; a few levels pass
{
    struct Case {
        /// What a level opens and closes
        const char* open;
        const char* close;
        /// The levels
        size_t depth;
        /// The document's end, or the error
        std::string expected;
    };
    // The two accepted rows show that lists and key-value groups nest correctly, for example two
    // groups giving {"k": {"k": 1}}. The last row opens two levels per step, so 500000 steps make
    // a million levels that switch between both kinds.
    const Case cases[] = {
        {"[", "]", 3, "\"deep\":[[[1]]]\n}"},
        {"(k = ", ")", 2, "\"deep\":{\"k\": {\"k\": 1}}\n}"},
        {"[", "]", 1000000, "error 54001 query too complex, recursion limited exceeded"},
        {"(k = ", ")", 1000000, "error 54001 query too complex, recursion limited exceeded"},
        {"[(k = ", ")]", 500000, "error 54001 query too complex, recursion limited exceeded"},
    };
    for (auto& c : cases) {
        std::string text = "VISUALIZE SELECT 1 AS v WITH bar, deep = ";
        for (size_t level = 0; level < c.depth; ++level) text += c.open;
        text += "1";
        for (size_t level = 0; level < c.depth; ++level) text += c.close;
        std::string answer = document(text.c_str());
        // Only the end is compared, as the text before it is the same fixed part as elsewhere. The
        // size check keeps the unsigned subtraction from wrapping around when the answer is
        // shorter than expected, which would make substr throw.
        std::string end = answer.substr(answer.size() < c.expected.size() ? 0 : answer.size() - c.expected.size());
        // An error is compared as a whole, so a longer message that merely ends in the expected
        // words does not pass.
        EXPECT_EQ(answer.starts_with("error") ? answer : end, c.expected) << c.open << " times " << c.depth;
    }
}
//---------------------------------------------------------------------------
TEST_F(VisualizeAnalysis, NamesThePlotUnderExplain)
{
    // The flag has to be set before the analysis, which is when the IU gets its name. Without it
    // the name stays empty, as the plan test above expects.
    analysis->explaining = true;
    auto visualize = analyzeQuery("VISUALIZE SELECT 1 AS v WITH bar");
    EXPECT_EQ(static_cast<Map&>(*visualize->planRoot).values[0].iu->name, "plot");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
