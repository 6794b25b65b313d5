/*
 * Checks the text that formatAnalyzePlan draws for a plan in JSON: operator boxes with their
 * labels, the parent centred above its children, and colours by pipeline. The tests splice their
 * documents from small JSON helpers and pass them to drawing, which turns a thrown
 * RuntimeException into text, so that drawings and errors are compared in the same way. Expected
 * coloured output is written in a short tag notation that colored expands. The drawing also
 * depends on the settings usecolor and printpredicates, which outlive a single call: the fixture
 * sets both before each test and resets them afterwards, and a change inside a test holds for the
 * drawings that follow it.
 */
#include "cts/semana/FormatAnalyzePlan.hpp"
#include "cts/ir/IRPrinter.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace formatanalyzeplantest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Sets `usecolor` and `printpredicates` for a test and restores their defaults
class FormatAnalyzePlan : public ::testing::Test {
    protected:
    /// Sets usecolor (0 off, 1 on, 2 auto, 3 sql)
    void useColor(const char* value) { ASSERT_TRUE(useColorSetting.set(value)); }
    /// Sets printpredicates
    void printPredicates(const char* value) { ASSERT_TRUE(findSetting("printpredicates")->set(value)); }

    // Gives each test the same start: no colours and predicates cut at 10 characters. An ASSERT in
    // the two helpers leaves only the helper, so both are called even if the first fails; gtest
    // then skips the test body.
    void SetUp() override {
        useColor("0");
        printPredicates("10");
    }
    // Runs after a failed test too, so a colour or limit chosen in the middle of a test does not
    // reach the next one.
    void TearDown() override {
        useColorSetting.reset();
        findSetting("printpredicates")->reset();
    }
};
//---------------------------------------------------------------------------
/// The text with "<n>" replaced by the escape of SGR code n and "<>" by the reset
string colored(const string& text) {
    string result;
    // Works through the text one byte at a time. This is fine for UTF-8 too, because the bytes of
    // a multi-byte character never equal '<' or '>'.
    for (size_t index = 0; index < text.size(); ++index) {
        size_t end = text.find('>', index);
        // A '<' opens a tag only if some '>' follows it; otherwise it is copied as it is. An
        // expected text with a literal "a < 5" and a tag after it would therefore be misread, as
        // everything up to the next '>' would be taken as the code.
        if (text[index] == '<' && end != string::npos) {
            string code = text.substr(index + 1, end - index - 1);
            // "<42>" becomes ESC[42m, and "<>" has an empty code and becomes ESC[0m.
            result += "\033[" + (code.empty() ? "0" : code) + "m";
            // Stops on the '>', which the loop's increment then steps over.
            index = end;
        } else {
            result += text[index];
        }
    }
    return result;
}
//---------------------------------------------------------------------------
/// The drawing, or "error <SQLSTATE>" and the message
string drawing(const string& json) {
    // Only RuntimeException becomes text. Any other exception leaves this function and makes gtest
    // fail the test, so it can't be mistaken for a drawing.
    try {
        return formatAnalyzePlan(json);
    } catch (const RuntimeException& e) {
        // For a text that is not JSON this gives "error XX000 invalid document", the form that
        // EmptyDocumentsAndErrors expects.
        return "error " + e.sqlState() + " " + e.what();
    }
}
//---------------------------------------------------------------------------
/// A constant expression
string constant(const string& value) { return R"({"expression":"const", "value":{"type":{"type":"Integer"}, "value":)" + value + "}}"; }
/// A reference to an IU by name
string reference(const string& name) { return R"({"expression":"iuref", "iu":")" + name + "\"}"; }
/// A comparison
string compare(const string& left, const char* direction, const string& right) { return R"({"expression":"compare", "left":)" + left + ", \"right\":" + right + ", \"direction\":\"" + direction + "\", \"collate\":\"\"}"; }
//---------------------------------------------------------------------------
/// A statement JSON: a hash join of two table scans, r restricted by a < 5
const string joinOfTwoScans = R"({
 "plan":{
  "operator":"join",
  "cardinality":100,
  "operatorId":1,
  "left":{
   "operator":"tablescan",
   "cardinality":1000,
   "operatorId":2,
   "attributes":[{"name":"a", "iu":{"iu":"v", "type":{"type":"Integer"}}}],
   "restrictions":[{"attribute":0, "mode":"<", "value":)" + constant("5") + R"(}],
   "tablename":"r"
  },
  "right":{
   "operator":"tablescan",
   "cardinality":20,
   "operatorId":3,
   "attributes":[{"name":"b", "iu":{"iu":"v2", "type":{"type":"Integer"}}}],
   "restrictions":[],
   "tablename":"q"
  },
  "condition":)" + compare(reference("v"), "=", reference("v2")) + R"(,
  "type":"inner",
  "method":"hash"
 },
 "output":[{"name":"a", "iu":{"expression":"iuref", "iu":"v"}, "collate":""}],
 "type":23,
 "query":true
})";
//---------------------------------------------------------------------------
/// The join of two scans as measured: three pipelines, the join ends two
const string analysedJoin = R"({
 "plan":{
  "operator":"join", "cardinality":10, "operatorId":1, "analyzePlanId":0, "analyzePlanCardinality":7,
  "left":{"operator":"tablescan", "cardinality":1000, "operatorId":2, "analyzePlanId":1, "analyzePlanCardinality":1000, "attributes":[], "restrictions":[], "tablename":"r"},
  "right":{"operator":"tablescan", "cardinality":20, "operatorId":3, "analyzePlanId":2, "analyzePlanCardinality":25, "attributes":[], "restrictions":[], "tablename":"q"},
  "type":"inner",
  "method":"hash"
 },
 "output":[],
 "analyzePlanPipelines":[{"start":0, "stop":10, "duration":10, "operators":[1]}, {"start":10, "stop":40, "operators":[1,0]}, {"start":40, "stop":100, "parallelism":"multi-threaded", "operators":[2,0]}]
})";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(FormatAnalyzePlan, JoinOfTwoScans)
{
    // The two scan boxes are 9 wide and one column apart, 19 in all, so the 11 characters of "join
    // (hash)" start after (19 - 11) / 2 = 4 blanks. Lines carry no blanks at their end, and the
    // scan of q, whose restrictions are empty, has no predicate line. The document has no
    // pipelines, so the estimate is labelled "card".
    EXPECT_EQ(drawing(joinOfTwoScans), "    join (hash)\n"
                                       "    card 100\n"
                                       "    v = v2\n"
                                       "\n"
                                       "tablescan tablescan\n"
                                       "r         q\n"
                                       "card 1000 card 20\n"
                                       "a < 5");
    // auto colours nothing, on and sql colour the boxes
    useColor("2");
    // The search for the escape character covers the whole drawing, so a single coloured box would
    // fail the check.
    EXPECT_EQ(drawing(joinOfTwoScans).find('\033'), string::npos);
    for (const char* value : {"1", "3"}) {
        useColor(value);
        // rfind with position 0 can match only at the start, so this compares just the first line
        // up to the reset. Colouring adds a blank on both sides of a box: the scans become 11 wide
        // and stand two columns apart, 24 in all, and the join becomes 13 wide, which leaves (24 -
        // 13) / 2 = 5 blanks. Code 7 is used because the plan has no pipelines.
        EXPECT_EQ(drawing(joinOfTwoScans).rfind(colored("     <7> join (hash) <>"), 0), 0u) << value;
    }
}
//---------------------------------------------------------------------------
TEST_F(FormatAnalyzePlan, AnalysedPlanWithPipelines)
{
    // The join ends pipelines 1 and 2 (90 of 100), scan r ends pipeline 0 (10)
    EXPECT_EQ(drawing(analysedJoin), "       join (hash)\n"
                                     "       card      7\n"
                                     "       estimate 10\n"
                                     "       time 90 ***\n"
                                     "\n"
                                     "tablescan     tablescan\n"
                                     "r             q\n"
                                     "card     1000 card     25\n"
                                     "estimate 1000 estimate 20\n"
                                     "time 10 *");
    // Colours: the upper half of a box in its first pipeline's colour, the
    // lower half split among the others (a binary box's two swapped); the
    // children two columns apart
    useColor("1");
    // Pipeline n has the colour 41 + n, and its operators are matched by analyzePlanId, not by
    // operatorId. Scan r (1) is in pipelines 0 and 1, so its first two lines of five are 41 and
    // the rest 42. Scan q (2) is only in pipeline 2 and is all 43. The join (0) is in 1 and 2: two
    // lines in 42, then lines of 13 characters split after 13 / 2 = 6, with 43 on the left.
    EXPECT_EQ(drawing(analysedJoin), colored("        <42> join (hash) <>\n"
                                             "        <42> card      7 <>\n"
                                             "        <43> estim<><42>ate 10 <>\n"
                                             "        <43> time <><42>90 *** <>\n"
                                             "\n"
                                             "<41> tablescan     <>  <43> tablescan   <>\n"
                                             "<41> r             <>  <43> q           <>\n"
                                             "<42> card     1000 <>  <43> card     25 <>\n"
                                             "<42> estimate 1000 <>  <43> estimate 20 <>\n"
                                             "<42> time 10 *     <>"));
}
//---------------------------------------------------------------------------
TEST_F(FormatAnalyzePlan, ColoursOfSingleBoxes)
{
    // The value 3 (sql) colours boxes just as 1 does; the other colour tests use 1.
    useColor("3");
    struct Case {
        const char* name;
        string json;
        // Written in the tag notation of colored, which is applied only when the case is compared.
        string expected;
    };
    // In the last case " tablescan " has 11 characters for the three pipelines after the first: 11
    // / 3 = 3 each, and the last part takes the remaining 5. Colour 41 is absent there because a
    // box of one line has no upper half. The pipelines of these cases end in another operator than
    // 0, so no time line is added to the box.
    const Case cases[] = {
        {"one label, one pipeline", R"({"plan":{"operator":"sort", "analyzePlanId":0}, "analyzePlanPipelines":[{"start":0, "stop":1, "operators":[0,1]}]})", "<41> sort <>"},
        {"no pipeline: reverse video", R"({"plan":{"operator":"sort", "analyzePlanId":3}, "analyzePlanPipelines":[]})", "<7> sort <>"},
        {"not analysed", R"({"plan":{"operator":"sort"}})", "<7> sort <>"},
        {"pipelines after the first share the lower line, the last part takes the rest",
         R"({"plan":{"operator":"tablescan", "analyzePlanId":0, "attributes":[], "restrictions":[]}, "analyzePlanPipelines":[{"start":0, "stop":0, "operators":[0,5]}, {"start":0, "stop":0, "operators":[0,5]}, {"start":0, "stop":0, "operators":[0,5]}, {"start":0, "stop":0, "operators":[0,5]}]})",
         "<42> ta<><43>ble<><44>scan <>"},
    };
    for (auto& test : cases) EXPECT_EQ(drawing(test.json), colored(test.expected)) << test.name;
}
//---------------------------------------------------------------------------
TEST_F(FormatAnalyzePlan, TimeShares)
{
    struct Case {
        const char* name;
        // The JSON array placed under "analyzePlanPipelines"; the plan around it is the same for
        // all cases.
        string pipelines;
        // The line below the operator name, or empty if the box must have no time line. Below 5
        // percent there are no stars, but the blank after the number stays, as in "time 4 ".
        string expected;
    };
    // The box is operator 0; operator 1 ends the remaining time
    const Case cases[] = {
        {"4 percent", R"([{"start":0, "stop":4, "operators":[0]}, {"start":4, "stop":100, "operators":[1]}])", "time 4 "},
        {"5 percent", R"([{"start":0, "stop":5, "operators":[0]}, {"start":5, "stop":100, "operators":[1]}])", "time 5 *"},
        {"14 percent", R"([{"start":0, "stop":14, "operators":[0]}, {"start":14, "stop":100, "operators":[1]}])", "time 14 *"},
        {"15 percent", R"([{"start":0, "stop":15, "operators":[0]}, {"start":15, "stop":100, "operators":[1]}])", "time 15 **"},
        {"49 percent", R"([{"start":0, "stop":49, "operators":[0]}, {"start":49, "stop":100, "operators":[1]}])", "time 49 **"},
        {"50 percent", R"([{"start":0, "stop":50, "operators":[0]}, {"start":50, "stop":100, "operators":[1]}])", "time 50 ***"},
        {"rounded to the nearest", R"([{"start":0, "stop":1, "operators":[0]}, {"start":1, "stop":200, "operators":[1]}])", "time 1 "},
        {"an empty pipeline counts for operator 0", R"([{"start":0, "stop":5, "operators":[]}, {"start":5, "stop":20, "operators":[1]}])", "time 25 **"},
        {"the last operator of two pipelines has both", R"([{"start":0, "stop":30, "operators":[1,0]}, {"start":30, "stop":60, "operators":[1,0]}, {"start":60, "stop":100, "operators":[1]}])", "time 60 ***"},
        {"no time at all", R"([{"start":7, "stop":7, "operators":[0]}])", "time 100 ***"},
        {"ends no pipeline", R"([{"start":0, "stop":7, "operators":[0,1]}])", ""},
    };
    for (auto& test : cases) {
        string expected = test.expected.empty() ? "sort" : "sort\n" + test.expected;
        // A pipeline's time goes to its last operator, as a share of the sum over all pipelines.
        // One of 200 units is 0.5 percent and rounds up to 1; an empty operator list with 5 units
        // beside another pipeline's 15 gives operator 0 a share of 5 / 20 = 25 percent. The cases
        // sit on both sides of the star limits 5, 15 and 50, so a moved limit or a changed
        // comparison fails here. If the sum is zero, the share is 100.
        EXPECT_EQ(drawing(R"({"plan":{"operator":"sort", "analyzePlanId":0}, "analyzePlanPipelines":)" + test.pipelines + "}"), expected) << test.name;
    }
}
//---------------------------------------------------------------------------
TEST_F(FormatAnalyzePlan, CardinalityLabels)
{
    // The presence of "analyzePlanPipelines", even as an empty array, decides the labels. Without
    // it the estimate is shown as "card" and a measured value is ignored, as in the case with 1e3.
    // With it "card" is the measured value and the estimate has its own line; both numbers end in
    // the same column, and "card" is padded to the length of "estimate" even when it stands alone.
    const pair<const char*, const char*> cases[] = {
        // Numbers keep their JSON text
        {R"({"operator":"sort", "cardinality":12.5})", "sort\ncard 12.5"},
        {R"({"operator":"sort", "cardinality":1e3, "analyzePlanCardinality":4})", "sort\ncard 1e3"},
        {R"({"plan":{"operator":"sort", "cardinality":12.5, "analyzePlanCardinality":123456}, "analyzePlanPipelines":[]})", "sort\ncard     123456\nestimate   12.5"},
        {R"({"plan":{"operator":"sort", "analyzePlanCardinality":3}, "analyzePlanPipelines":[]})", "sort\ncard     3"},
        {R"({"plan":{"operator":"sort", "cardinality":3}, "analyzePlanPipelines":[]})", "sort\nestimate 3"},
    };
    for (auto& [json, expected] : cases) EXPECT_EQ(drawing(json), expected) << json;
}
//---------------------------------------------------------------------------
TEST_F(FormatAnalyzePlan, NameLabels)
{
    // Needed for the plain tablescan case, which has neither attributes nor restrictions: with the
    // fixture's limit of 10 a tablescan lacking one of these is an "unknown entry" error, as
    // EmptyDocumentsAndErrors shows. With 0 they are not asked for.
    printPredicates("0");
    const pair<const char*, const char*> cases[] = {
        {R"({"operator":"join", "type":"leftouter", "method":"auto"})", "leftouter join"},
        {R"({"operator":"join", "type":"inner", "method":"bnl"})", "join (bnl)"},
        {R"({"operator":"join"})", "join"},
        {R"({"operator":"groupjoin", "behavior":"inner", "groupJoinMethod":"hash"})", "groupjoin\nhash"},
        {R"({"operator":"groupjoin", "behavior":"leftouter", "groupJoinMethod":"auto"})", "leftouter groupjoin"},
        {R"({"operator":"setoperation", "operation":"unionall"})", "unionall"},
        {R"({"operator":"setoperation"})", "setoperation"},
        {R"({"operator":"tablescan", "tablename":"r", "indexname":"r_key", "indexScan":{"indexId":1}})", "indexscan\nr_key"},
        {R"({"operator":"tablescan", "tablename":"r"})", "tablescan\nr"},
        {R"({"operator":"window"})", "window"},
    };
    // The defaults "inner" and "auto" are left out of the label, while other join types stand
    // before the name. A join has its method in brackets, a groupjoin on a line of its own, and an
    // index scan shows the index name in place of the table name.
    for (auto& [json, expected] : cases) EXPECT_EQ(drawing(json), expected) << json;
}
//---------------------------------------------------------------------------
TEST_F(FormatAnalyzePlan, PredicatesAbbreviated)
{
    // 37 characters: "a < 100 & name = abcdef & n isnotnull"
    string condition = R"({"expression":"and", "input":[)" + compare(reference("a"), "<", constant("100")) + ", " + compare(R"({"expression":"iuref", "iu":{"iu":"name", "type":{"type":"Text"}}})", "=", R"({"expression":"const", "value":{"type":{"type":"Text"}, "value":"abcdef"}})") + R"(, {"expression":"isnotnull", "input":)" + reference("n") + "}]}";
    // With a limit of 30 the text keeps 27 characters and "..." fills the rest, so the dots count
    // towards the limit; with 10 it keeps 7.
    string select = R"({"operator":"select", "condition":)" + condition + "}";
    // 14 characters after an 11-character name
    string join = R"({"operator":"join", "method":"hash", "condition":)" + compare(reference("abcdefgh"), "=", reference("xyz")) + "}";
    // A run of JSON members without braces, so that the scan and the inline table can share it.
    // "attribute" is a position in "attributes": 0 names a and 1 names b. The mode "[]" has two
    // bounds, printed as "1, 9".
    string restrictions = R"("attributes":[{"name":"a", "iu":"v"}, {"name":"b", "iu":"v2"}], "restrictions":[{"attribute":0, "mode":"[]", "value":)" + constant("1") + ", \"upper\":" + constant("9") + R"(}, {"attribute":1, "mode":"isnotnull"}])";
    string scan = R"({"operator":"tablescan", )" + restrictions + "}";
    // Differs from the scan only in the length of its name. A predicate may be as wide as the name
    // if that exceeds the limit: "inlinetable" has 11 characters and allows 8 plus the dots, "a []
    // 1, ...", while "tablescan" has 9, so the limit of 10 holds and gives "a [] 1,...".
    string inlineTable = R"({"operator":"inlinetable", )" + restrictions + "}";
    struct Case {
        // The setting as text: -1 prints predicates in full, 0 leaves them out, and a positive
        // number is the limit in characters.
        const char* printPredicates;
        string json;
        string expected;
    };
    const Case cases[] = {
        {"-1", select, "select\na < 100 & name = abcdef & n isnotnull"},
        {"0", select, "select"},
        {"10", select, "select\na < 100..."},
        {"30", select, "select\na < 100 & name = abcdef & n..."},
        {"10", join, "join (hash)\nabcdefgh..."},
        {"-1", join, "join (hash)\nabcdefgh = xyz"},
        {"-1", scan, "tablescan\na [] 1, 9 & b isnotnull"},
        {"10", scan, "tablescan\na [] 1,..."},
        {"10", inlineTable, "inlinetable\na [] 1, ..."},
        {"-1", R"({"operator":"tablescan", "attributes":[], "restrictions":[]})", "tablescan"},
        {"-1", R"({"operator":"tablescan", "indexScan":{}, )" + restrictions + "}", "indexscan"},
        {"-1", R"({"operator":"select", "condition":{"expression":"isnull", "input":)" + reference("a") + "}}", "select\n?"},
        {"-1", R"({"operator":"select", "condition":)" + compare(reference("a"), "is", R"({"expression":"const", "value":{"type":{"type":"Integer", "nullable":true}, "null":true}})") + "}", "select\na is null"},
        {"-1", R"({"operator":"map", "condition":)" + reference("a") + "}", "map"},
    };
    for (auto& test : cases) {
        // Set anew for each case, since the value of the case before would otherwise still apply.
        printPredicates(test.printPredicates);
        EXPECT_EQ(drawing(test.json), test.expected) << test.printPredicates << " " << test.json;
    }
}
//---------------------------------------------------------------------------
TEST_F(FormatAnalyzePlan, ChildrenSideBySide)
{
    // A unary chain stays in one column; three children are one column apart,
    // the parent centred above them; operators inside expressions are children too
    string scan = R"({"operator":"tablescan", "attributes":[], "restrictions":[], "tablename":"t"})";
    // The groupby is not an input of the map but sits in a subquery expression under "values", so
    // the case fails if children are looked for only in operator inputs.
    string json = R"({"operator":"union", "input":[{"operator":"sort", "input":)" + scan + R"(}, {"operator":"map", "values":[{"expression":"subquery", "input":{"operator":"groupby"}}]}, {"operator":"x"}]})";
    // The columns are as wide as their widest box: 9 for tablescan, 7 for groupby and 1 for x,
    // with one blank between them, 19 in all. So union starts after (19 - 5) / 2 = 7 blanks, sort
    // after (9 - 4) / 2 = 2, and map 2 into its column, which begins at 10.
    EXPECT_EQ(drawing(json), "       union\n"
                             "\n"
                             "  sort      map   x\n"
                             "\n"
                             "tablescan groupby\n"
                             "t");
}
//---------------------------------------------------------------------------
TEST_F(FormatAnalyzePlan, WidthsCountCharacters)
{
    // Names and values that are not ASCII count one column per character:
    // the boxes beside them, the centring above them, the cut of a predicate
    // and the split of a coloured line fall between characters
    string wide = R"({"operator":"tablescan", "attributes":[], "restrictions":[], "tablename":"ääääää"})";
    string narrow = R"({"operator":"tablescan", "attributes":[], "restrictions":[], "tablename":"q"})";
    // Eight characters of three bytes each, so a predicate cut by bytes would end too early or
    // inside a character.
    string text = R"({"expression":"const", "value":{"type":{"type":"Text"}, "value":"€€€€€€€€"}})";
    string join = R"({"operator":"join", "method":"hash", "left":)" + wide + ", \"right\":" + narrow + R"(, "condition":)" + compare(reference("ö"), "=", text) + "}";
    // The table name has 6 characters but 12 bytes. Counted in bytes it would be wider than
    // "tablescan" and push the second box to the right. The predicate has 12 characters, one more
    // than the 11 of "join (hash)", so 8 are kept and the dots follow.
    EXPECT_EQ(drawing(join), "    join (hash)\n"
                             "    ö = €€€€...\n"
                             "\n"
                             "tablescan tablescan\n"
                             "ääääää    q");
    useColor("1");
    // Starts with a comma and ends with the brace that closes the whole document, so the text in
    // front of it must leave its outermost object open.
    string pipelines = R"(, "analyzePlanPipelines":[{"start":0, "stop":0, "operators":[0,5]}, {"start":0, "stop":0, "operators":[0,5]}, {"start":0, "stop":0, "operators":[0,5]}]})";
    // The line " äää " has 5 characters, split between the two later pipelines as 2 and 3. Its 8
    // bytes halved would fall inside the second letter.
    EXPECT_EQ(drawing(R"({"plan":{"operator":"äää", "analyzePlanId":0})" + pipelines), colored("<42> ä<><43>ää <>"));
}
//---------------------------------------------------------------------------
TEST_F(FormatAnalyzePlan, EmptyDocumentsAndErrors)
{
    // Only the first top-level box is drawn
    EXPECT_EQ(drawing(R"([{"operator":"a"}, {"operator":"b"}])"), "a");
    struct Case {
        const char* json;
        const char* expected;
    };
    // Valid JSON without an operator gives an empty drawing, even if it is a bare number; text
    // that is not exactly one JSON value is an invalid document. Pipelines are read even when
    // there is nothing to draw, so a missing "stop" or "operators" is an error beside an empty
    // plan. The cases with predicates rely on the fixture's limit of 10, because predicates are
    // read only when they are printed.
    const Case cases[] = {
        {"{}", ""},
        {"[]", ""},
        {"42", ""},
        {R"({"plan":{"output":[]}, "analyzePlanPipelines":[]})", ""},
        {"", "error XX000 invalid document"},
        {"{\"operator\":", "error XX000 invalid document"},
        {"{} {}", "error XX000 invalid document"},
        {R"({"plan":{}, "analyzePlanPipelines":[{"start":0, "operators":[]}]})", "error XX000 unknown entry"},
        {R"({"plan":{}, "analyzePlanPipelines":[{"start":0, "stop":1}]})", "error XX000 unknown entry"},
        {R"({"operator":"select", "condition":{"expression":"compare", "left":{"expression":"iuref", "iu":"a"}, "direction":"="}})", "error XX000 unknown entry"},
        {R"({"operator":"select", "condition":{"iu":"a"}})", "error XX000 unknown entry"},
        {R"({"operator":"tablescan", "attributes":[]})", "error XX000 unknown entry"},
        {R"({"operator":"tablescan", "restrictions":[]})", "error XX000 unknown entry"},
        {R"({"operator":"tablescan", "attributes":[], "restrictions":[{"attribute":0, "mode":"isnotnull"}]})", "error XX000 invalid restriction attribute"},
    };
    // Errors and drawings go through the same comparison, so a case that should fail but is drawn
    // shows its drawing in the failure message.
    for (auto& test : cases) EXPECT_EQ(drawing(test.json), test.expected) << test.json;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
