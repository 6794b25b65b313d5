/*
 * Checks the operator that scans a CSV file: its plan JSON, the JSON of its options, its
 * estimates, its equality and its functional dependencies. makeScan builds a two-column scan with
 * default arguments, so a test names just the file or the options it varies. readOptions and
 * writeOptions call the JSON functions of the options without an operator around them, while
 * PlanJson sends a whole scan through PlanRoundTrip.
 */
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "infra/util/JSONDocument.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace csvscantest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The options of a CSV file with a header
CSVOptions csvWithHeader() {
    // The values are format, delimiter, quote, escape, null text and header flag, in the order in
    // which the options are written as JSON. For quote and escape, 0 means that there is no such
    // character.
    return CSVOptions{CSVFormat::CSV, ',', '"', '\\', "NULL", true};
}
/// A scan of columns a (integer) and t (text)
unique_ptr<CSVScan> makeScan(string fileName = "/data/t.csv", CSVOptions options = csvWithHeader()) {
    return make_unique<CSVScan>(std::move(fileName), scanColumns({{"a", scanIntegerType}, {"t", scanTextType}}), std::move(options));
}
/// The options read from the text of an "options" object
CSVOptions readOptions(const string& text) {
    JSONDocument document;
    MemoryInputStream in(text.size(), text.data());
    // A text that does not parse is reported here, but the function goes on. ASSERT_TRUE cannot be
    // used, because it returns without a value and this function returns options.
    EXPECT_TRUE(document.parse(in)) << text;
    CSVOptions options;
    // A value set beforehand shows that the reader overwrites it: for a text without "null" the
    // result must be empty and not "previous".
    options.null = "previous";
    readJsonCSVOptions(nullptr, document.root(), &options);
    return options;
}
/// The text of an "options" object
string writeOptions(const CSVOptions& options) {
    StringOutputStream out;
    {
        // The inner block destroys the writer before take() is called, so the text is complete
        // when it is taken.
        JSONWriter writer(out);
        writeJsonCSVOptions(writer, &options);
    }
    return out.take();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CSVScan, PlanJson) {
    auto scan = makeScan();
    // The number becomes the "cardinality" entry of the text. The reread copy needs the same
    // number set by hand before its own text can match.
    scan->setCardinality(12);
    PlanRoundTrip roundTrip(*scan);
    EXPECT_EQ(roundTrip.text, R"({
 "operator":"csvscan",
 "cardinality":12,
 "operatorId":1,
 "attributes":[{"name":"a", "iu":{"iu":"v", "type":{"type":"Integer"}}}, {"name":"t", "iu":{"iu":"v2", "type":{"type":"Text"}}}],
 "restrictions":[],
 "residuals":[],
 "computations":[],
 "fileName":"/data/t.csv",
 "options":{"format":"csv", "delimiter":",", "quote":"\"", "escape":"\\", "null":"NULL", "header":true}
})");
    auto& copy = static_cast<CSVScan&>(*roundTrip.copy);
    EXPECT_EQ(copy.getFileName(), "/data/t.csv");
    EXPECT_EQ(copy.getOptions(), csvWithHeader());
    expectScanLinks(copy);
    // Estimates are not copied
    copy.setCardinality(12);
    EXPECT_EQ(writePlan(copy), roundTrip.text);
}
//---------------------------------------------------------------------------
TEST(CSVScan, OptionsJson) {
    struct Case {
        const char* name;
        CSVOptions options;
        const char* text;
    };
    // The third case casts 7, which names no format, to CSVFormat and expects it to be written as
    // "text". It is missing from the read checks below because its text reads back as
    // CSVFormat::Text and not as 7.
    const Case cases[] = {
        {"csv with header", csvWithHeader(), R"({"format":"csv", "delimiter":",", "quote":"\"", "escape":"\\", "null":"NULL", "header":true})"},
        {"text without characters", CSVOptions{CSVFormat::Text, '\t', 0, 0, "", false}, R"({"format":"text", "delimiter":"\t", "quote":"", "escape":"", "null":"", "header":false})"},
        {"an unnamed format value", CSVOptions{static_cast<CSVFormat>(7), '|', 0, 0, "", false}, R"({"format":"text", "delimiter":"|", "quote":"", "escape":"", "null":"", "header":false})"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeOptions(c.options), c.text);
    }
    // This case has the edge values: a tab, which JSON writes as an escape sequence, and a quote
    // and an escape of 0, which are written as empty strings and must come back as 0.
    EXPECT_EQ(readOptions(cases[1].text), cases[1].options);
    EXPECT_EQ(readOptions(cases[0].text), cases[0].options);

    // A string of other than one byte reads as no character; an absent null text as the empty one
    auto read = readOptions(R"({"format":"csv", "delimiter":";", "quote":"ab", "escape":"", "header":false})");
    EXPECT_EQ(read.format, CSVFormat::CSV);
    EXPECT_EQ(read.delimiter, ';');
    EXPECT_EQ(read.quote, 0);
    EXPECT_EQ(read.escape, 0);
    EXPECT_EQ(read.null, "");
    // An unknown format name is an error on reading, although an unnamed format value is written
    // without one.
    EXPECT_EQ(errorOf([] { readOptions(R"({"format":"binary", "delimiter":",", "quote":"", "escape":"", "header":false})"); }), "unknown enum value");
    // This object lacks "header". In contrast to "null", that entry may not be left out, and its
    // absence is reported as "unknown entry".
    EXPECT_EQ(errorOf([] { readOptions(R"({"format":"csv", "delimiter":",", "quote":"", "escape":""})"); }), "unknown entry");
}
//---------------------------------------------------------------------------
TEST(CSVScan, EstimateIgnoresFileAndPredicates) {
    OptimizerOptions context;
    for (bool withPredicates : {false, true}) {
        SCOPED_TRACE(withPredicates);
        auto scan = makeScan();
        // An estimate of 3 distinct values is in place beforehand, so the test can see that
        // estimating replaces it by one of kind Unknown.
        attributeIU(*scan, 0)->estimate = makeDistinctEstimate(3);
        if (withPredicates) {
            scan->appendRestriction(0, RestrictionMode::Equal, intConstant(1), nullptr);
            scan->addResidual(compareIU(attributeIU(*scan, 0), ComparisonMode::Less, 5));
        }
        // The row count is the same fixed number in both rounds: neither the restriction a = 1 nor
        // the residual a < 5 lowers it.
        EXPECT_EQ(scan->estimateCardinality(context), 100000.0);
        for (size_t index = 0; index < 2; ++index) {
            auto& estimate = attributeIU(*scan, index)->estimate;
            ASSERT_TRUE(estimate);
            EXPECT_EQ(estimate->kind(), ColumnEstimate::Kind::Unknown) << index;
        }
        // Stored: a second call changes nothing
        auto first = attributeIU(*scan, 0)->estimate;
        EXPECT_EQ(scan->estimateCardinality(context), 100000.0);
        EXPECT_EQ(attributeIU(*scan, 0)->estimate, first);
    }
}
//---------------------------------------------------------------------------
TEST(CSVScan, Equality) {
    struct Case {
        const char* name;
        string fileName;
        CSVOptions options;
        bool equal;
    };
    auto withoutHeader = csvWithHeader();
    withoutHeader.header = false;
    auto otherNull = csvWithHeader();
    otherNull.null = "null";
    auto otherEscape = csvWithHeader();
    otherEscape.escape = 0;
    const Case cases[] = {
        {"same file and options", "/data/t.csv", csvWithHeader(), true},
        {"another header flag", "/data/t.csv", withoutHeader, false},
        {"another null text", "/data/t.csv", otherNull, false},
        {"another escape", "/data/t.csv", otherEscape, false},
        {"another file", "/data/u.csv", csvWithHeader(), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The left scan keeps the defaults of makeScan, so a case differs from it in just the way
        // its name says.
        auto mine = makeScan(), theirs = makeScan(c.fileName, c.options);
        auto mapping = compareOperatorTrees(mine.get(), theirs.get());
        ASSERT_EQ(mapping.has_value(), c.equal);
        // Unequal scans yield no mapping, so there is nothing to look up. For equal scans the
        // mapping leads from the columns of the second argument to those of the first.
        if (!mapping) continue;
        EXPECT_EQ(mapping->map(attributeIU(*theirs, 0)), attributeIU(*mine, 0));
        EXPECT_EQ(mapping->map(attributeIU(*theirs, 1)), attributeIU(*mine, 1));
    }
}
//---------------------------------------------------------------------------
TEST(CSVScan, NeverASingleTupleAndDependenciesOfItsPredicates) {
    auto scan = makeScan();
    EXPECT_FALSE(scan->producesSingleTuple(false));
    EXPECT_FALSE(scan->producesSingleTuple(true));
    EXPECT_EQ(scan->getShape(), OperatorShape::Scan);
    EXPECT_EQ(scan->getInputSlot(0), nullptr);
    // Where t IS NULL holds, t has the same value in the whole result, so the restriction makes t
    // constant. It has to be added before the dependencies are first asked for, since a second
    // call returns the same cached record.
    scan->appendRestriction(1, RestrictionMode::Is, make_unique<ConstExpression>(Value::makeNull(scanTextType | typeword::nullableBit)), nullptr);
    auto* dependencies = scan->getFunctionalDependencies();
    ASSERT_TRUE(dependencies);
    EXPECT_EQ(scan->getFunctionalDependencies(), dependencies) << "cached";
    IUSet constant;
    // The closure of an empty set collects the columns that are determined by nothing, which are
    // the constant ones. That gives t through its restriction, but not a.
    dependencies->closure(constant);
    EXPECT_TRUE(constant.contains(attributeIU(*scan, 1)));
    EXPECT_FALSE(constant.contains(attributeIU(*scan, 0)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
