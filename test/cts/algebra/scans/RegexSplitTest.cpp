/*
 * Exercises the operator that applies a regular expression function to a text column of its input
 * and returns a set of rows. A helper builds it over a one-column scan for either of the two
 * functions, and the tests compare what depends on that choice, such as result type, equality and
 * plan text, with what does not, such as the estimate. The plan text must carry the function,
 * since two operators that differ only there are not equal.
 */
#include "cts/algebra/scans/RegexSplit.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace regexsplittest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
//---------------------------------------------------------------------------
/// A text constant
std::unique_ptr<Expression> text(const char* value) {
    return std::make_unique<ConstExpression>(Value::makeText(textType, value));
}
//---------------------------------------------------------------------------
/// The function over the column of a scan of rows rows, split at "," with no flags
std::unique_ptr<RegexSplit> makeRegex(RegexFunction function, double rows) {
    auto* scan = new TestScan(0, namelessColumns(1, textType), rows);
    // The raw scan pointer is still needed for the column reference, and it stays valid because
    // the new operator holds the scan.
    return std::make_unique<RegexSplit>(OperatorPtr(scan), function, ref(scan->column(0)), text(","), text(""));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RegexSplit, TwoRowsPerInputRowAtLeastTwoNeverStored) {
    struct Case {
        double rows;
        double cardinality;
    };
    // The expected value is twice the input but at least 2: 0 rows give 0, raised to 2; 0.5 gives
    // 1, raised to 2; 1 gives 2; 10 gives 20.
    const Case cases[] = {{0, 2}, {0.5, 2}, {1, 2}, {10, 20}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.rows);
        auto regex = makeRegex(RegexFunction::Split, c.rows);
        OptimizerOptions options;
        EXPECT_EQ(regex->estimateCardinality(options), c.cardinality);
        // The estimate was only returned, so the stored cardinality still reads -1.
        EXPECT_EQ(regex->getCardinality(), -1.0);
        // Holds even for the scan of 0 or 1 rows, as one input row can yield several results.
        EXPECT_FALSE(regex->producesSingleTuple(false));
    }
}
//---------------------------------------------------------------------------
TEST(RegexSplit, ResultTypeByFunction) {
    auto split = makeRegex(RegexFunction::Split, 1);
    auto matches = makeRegex(RegexFunction::Matches, 1);
    EXPECT_EQ(split->getIU()->name, "index");
    EXPECT_EQ(split->getIU()->type, textType);
    EXPECT_EQ(matches->getIU()->name, "index");
    // Split returns a piece of text per row, while Matches returns an array of text. The array
    // takes over the nullable flag of the type it is made from, which the next check confirms.
    EXPECT_EQ(matches->getIU()->type, typeword::arrayOf(typeword::make(SqlTypeId::Text, 0, 0, true)));
    EXPECT_TRUE(typeword::isNullable(matches->getIU()->type));
}
//---------------------------------------------------------------------------
TEST(RegexSplit, EqualOnlyForTheSameFunction) {
    auto split = makeRegex(RegexFunction::Split, 1);
    auto otherSplit = makeRegex(RegexFunction::Split, 1);
    auto matches = makeRegex(RegexFunction::Matches, 1);
    auto mapping = compareOperatorTrees(split.get(), otherSplit.get());
    ASSERT_TRUE(mapping);
    // Each operator has a result IU of its own, so equal trees still need the mapping to pair
    // them.
    EXPECT_EQ(mapping->find(otherSplit->getIU()), split->getIU());
    // Input, pattern and flags agree here; the function alone makes the difference.
    EXPECT_FALSE(compareOperatorTrees(split.get(), matches.get()));
}
//---------------------------------------------------------------------------
TEST(RegexSplit, ResultIsNoKey) {
    // regexp_split_to_table('a,a', ',') yields 'a' twice
    auto regex = makeRegex(RegexFunction::Split, 1);
    auto* dependencies = regex->getFunctionalDependencies();
    // The operator does report dependencies, so the check below tests their content and not their
    // absence.
    ASSERT_NE(dependencies, nullptr);
    IU* result = regex->getIU();
    // Taking the result for a key would let duplicate rows pass as distinct.
    EXPECT_FALSE(dependencies->isKey(IUSet(&result, 1)));
}
//---------------------------------------------------------------------------
TEST(RegexSplit, PlanJsonNamesTheFunction) {
    TestScanScope scope;
    auto matches = makeRegex(RegexFunction::Matches, 1);
    std::string written = writePlan(*matches);
    EXPECT_EQ(written, R"({
 "operator":"regexsplit",
 "operatorId":1,
 "input":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Text"}}}],
  "rows":1
 },
 "iu":{"iu":"index", "type":{"type":"Text", "nullable":true, "array":true}},
 "str":{"expression":"iuref", "iu":"v"},
 "pattern":{"expression":"const", "value":{"type":{"type":"Text"}, "value":","}},
 "flags":{"expression":"const", "value":{"type":{"type":"Text"}, "value":""}},
 "regexFunction":"matches"
})");
    // Both functions make the round trip, so a reader that fell back to one fixed function would
    // fail for the other.
    for (auto function : {RegexFunction::Split, RegexFunction::Matches}) {
        auto regex = makeRegex(function, 1);
        auto copy = expectRoundTrip(*regex);
        EXPECT_EQ(static_cast<RegexSplit&>(*copy).getRegexFunction(), function);
        EXPECT_TRUE(compareOperatorTrees(regex.get(), copy.get()));
    }
    std::string unknown = written;
    // The 9 characters are the seven letters of the name and its two quotes. The shortened name
    // belongs to no function, so reading must fail and not pick a default.
    unknown.replace(unknown.find("\"matches\""), 9, "\"match\"");
    EXPECT_EQ(errorOf([&] { readPlanText(unknown); }), "unknown enum value");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
