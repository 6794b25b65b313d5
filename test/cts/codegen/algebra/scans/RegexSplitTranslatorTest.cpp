/*
 * Runs RegexSplit, as a split or as a match function, over inline tuples and checks how many
 * results each tuple yields. runRegex builds the table of key, string, pattern and flags and
 * outputs the key alone, so a key appears once per result and the texts of the results are not
 * compared. expectedKeys derives the same list from the counts in the inputs. A second test checks
 * that bad flags and patterns surface as SQL states.
 */
#include "cts/codegen/algebra/scans/RegexSplitTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/scans/RegexSplit.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace regexsplittranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
/// A nullable text
const TypeWord textType = typeword::make(SqlTypeId::Text, 0, 0, true);
//---------------------------------------------------------------------------
/// A text constant; none for NULL
std::unique_ptr<Expression> textConstant(const std::optional<std::string>& value) {
    return std::make_unique<ConstExpression>(value ? Value::makeText(textType, *value) : Value::makeNull(textType));
}
//---------------------------------------------------------------------------
/// One input tuple: the key, the three arguments and the expected rows
struct RegexInput {
    int32_t key;
    std::optional<std::string> str;
    std::optional<std::string> pattern;
    std::optional<std::string> flags;
    // The number of results expected for this tuple; runRegex ignores it.
    uint32_t rows;
};
//---------------------------------------------------------------------------
/// Runs the function over the inputs, one tuple each, and returns the outcome;
/// the rows hold the key once per result
RunOutcome runRegex(RegexFunction function, const std::vector<RegexInput>& inputs, uint32_t workers) {
    // The order of the cells fixes the column numbers used below: 0 is the key, 1 the string, 2
    // the pattern and 3 the flags.
    std::vector<std::vector<std::unique_ptr<Expression>>> rows;
    for (auto& input : inputs) {
        rows.emplace_back();
        rows.back().push_back(integerConstant(input.key));
        rows.back().push_back(textConstant(input.str));
        rows.back().push_back(textConstant(input.pattern));
        rows.back().push_back(textConstant(input.flags));
    }
    std::vector<IU*> ius;
    auto table = makeInlineTable(4, std::move(rows), ius);
    // Starts at 1, as the key column keeps its integer type.
    for (uint32_t column = 1; column < 4; ++column) ius[column]->type = textType;
    auto regex = std::make_unique<RegexSplit>(OperatorPtr(table.release()), function, reference(ius[1]), reference(ius[2]), reference(ius[3]));
    return runCollected(OperatorPtr(regex.release()), {ius[0]}, workers);
}
//---------------------------------------------------------------------------
/// The keys of the inputs, once per expected row, sorted
std::vector<Row> expectedKeys(const std::vector<RegexInput>& inputs) {
    std::vector<Row> expected;
    for (auto& input : inputs)
        for (uint32_t row = 0; row < input.rows; ++row) expected.push_back({input.key});
    std::sort(expected.begin(), expected.end());
    return expected;
}
//---------------------------------------------------------------------------
TEST(RegexSplitTranslator, EachTupleGetsItsOwnResults) {
    // Consecutive tuples of one worker replace each other's results; NULL
    // arguments give no row; enough rows for parallel input
    struct Case {
        const char* name;
        RegexFunction function;
        std::vector<RegexInput> inputs;
    };
    // Empty pieces count: "a,b,,c" has three separators and gives four pieces, and the empty
    // string of key 3 gives one. An empty pattern splits "abc" into its three characters. With the
    // flag "i" both X and x separate, so key 7 gives three pieces.
    std::vector<RegexInput> split = {
        {1, "a,b,,c", ",", "", 4},
        {2, "abc", "", "", 3},
        {3, "", ",", "", 1},
        {4, nullopt, ",", "", 0},
        {5, "a,b", nullopt, "", 0},
        {6, "a,b", ",", nullopt, 0},
        {7, "aXbxc", "x", "i", 3},
    };
    // With "g" each run of digits is a result, so 1, 22 and 333 make three; without it the first
    // match alone counts. No match gives no row, whereas a split without a separator still gives
    // one piece.
    std::vector<RegexInput> matches = {
        {1, "a1b22c333", "[0-9]+", "g", 3},
        {2, "a1b22c333", "[0-9]+", "", 1},
        {3, "abc", "[0-9]+", "g", 0},
        {4, nullopt, "[0-9]+", "g", 0},
    };
    // A string of n separators splits into n + 1 empty pieces: row 3 gives ";;;" and 4 results,
    // row 4 gives "" and 1.
    for (int32_t row = 0; row < 150; ++row) split.push_back({100 + row, std::string(static_cast<size_t>(row % 4), ';'), ";", "", static_cast<uint32_t>(row % 4 + 1)});
    // Copies the input vectors, so the generated rows have to be appended to split before this
    // line.
    const Case cases[] = {{"split", RegexFunction::Split, split}, {"matches", RegexFunction::Matches, matches}};
    for (auto& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            RunOutcome outcome = runRegex(c.function, c.inputs, workers);
            EXPECT_EQ(outcome.sqlState, "") << c.name << " " << workers;
            EXPECT_EQ(outcome.rows, expectedKeys(c.inputs)) << c.name << " " << workers;
        }
}
//---------------------------------------------------------------------------
TEST(RegexSplitTranslator, ErrorsOfTheRuntimeReachTheCaller) {
    struct Case {
        const char* name;
        RegexFunction function;
        const char* pattern;
        const char* flags;
        const char* sqlState;
    };
    // The flag "g" is an error for a split although the matches above accept it. The pattern "("
    // opens a group that is never closed.
    const Case cases[] = {
        {"unknown flag", RegexFunction::Split, ",", "z", "42601"},
        {"global split", RegexFunction::Split, ",", "g", "42601"},
        {"invalid pattern", RegexFunction::Matches, "(", "", "2201B"},
    };
    // The expected row count of 0 plays no part here, as the SQL state alone is compared.
    for (auto& c : cases)
        for (uint32_t workers : {1u, 8u}) EXPECT_EQ(runRegex(c.function, {{1, "a,b", c.pattern, c.flags, 0}}, workers).sqlState, c.sqlState) << c.name << " " << workers;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
