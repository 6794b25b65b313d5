#include "cts/codegen/algebra/scans/SamplePredicateEvaluation.hpp"
#include "test/cts/codegen/algebra/TableTestSupport.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/storage/TableSample.hpp"
#include <gtest/gtest.h>
#include <cstring>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace samplepredicateevaluationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A nullable text
const TypeWord textType = typeword::make(SqlTypeId::Text, 0, 0, true);
/// The columns of the sample: bigint, nullable bigint, nullable text
const vector<TypeWord> sampleTypes = {bigintOf(false), bigintOf(true), textType};
/// The text of row i: NULL every 5th, long for odd i, short for even i
optional<string> textOf(uint32_t i) {
    if (i % 5 == 4) return {};
    return i % 2 ? "a long text number " + to_string(i) : "short " + to_string(i);
}
//---------------------------------------------------------------------------
/// A sample of n rows: a = i, b = 2i except NULL every 3rd, c = textOf(i)
TableSample makeSample(uint32_t n) {
    TableSample sample;
    RowLayout layout;
    layout.setTypes(sampleTypes.data(), static_cast<uint32_t>(sampleTypes.size()));
    sample.resetBuffer(n, layout.getTotalSize());
    vector<pair<uint32_t, string>> longTexts;
    for (uint32_t i = 0; i < n; ++i) {
        auto cell = [&](uint32_t column) { return const_cast<uint8_t*>(sample.columnData(layout, column)) + i * (column == 2 ? 16 : 8); };
        uint8_t* nulls = const_cast<uint8_t*>(sample.nullIndicators(layout)) + i * layout.getNullByteCount();
        auto setNull = [&](uint32_t column) { nulls[layout.getEntries()[column].nullBit >> 3] |= static_cast<uint8_t>(1u << (layout.getEntries()[column].nullBit & 7)); };
        int64_t a = i, b = 2 * i;
        memcpy(cell(0), &a, 8);
        if (i % 3 == 2)
            setNull(1);
        else
            memcpy(cell(1), &b, 8);
        auto text = textOf(i);
        if (!text) {
            setNull(2);
        } else {
            auto length = static_cast<uint32_t>(text->size());
            memcpy(cell(2), &length, 4);
            if (length <= 12)
                memcpy(cell(2) + 4, text->data(), length);
            else
                memcpy(cell(2) + 4, text->data(), 4), longTexts.emplace_back(i, *text);
        }
    }
    for (auto& [i, text] : longTexts) {
        uint64_t offset = sample.buffer.size();
        sample.buffer.insert(sample.buffer.end(), text.begin(), text.end());
        memcpy(const_cast<uint8_t*>(sample.columnData(layout, 2)) + i * 16 + 8, &offset, 8);
    }
    return sample;
}
//---------------------------------------------------------------------------
/// A scan over the sample's columns
unique_ptr<TableScan> sampleScan() {
    vector<NamedIU> attributes;
    for (size_t index = 0; index < sampleTypes.size(); ++index) attributes.push_back(NamedIU{"c" + to_string(index), make_unique<IU>(sampleTypes[index], "c" + to_string(index))});
    return make_unique<TableScan>(nullptr, std::move(attributes), TableObjectId(TableObjectKind::Table, 0));
}
/// The IU of attribute i
IU* column(TableScan& scan, uint32_t index) { return scan.getAttributes()[index].iu.get(); }
/// The rows set in a bit set of n rows
vector<uint32_t> members(const DynamicBitSet& set, uint32_t n) {
    vector<uint32_t> result;
    for (uint32_t i = 0; i < n; ++i)
        if (set.contains(i)) result.push_back(i);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SamplePredicateEvaluationTest, BitsPerPredicateAndCount)
// One set per restriction then per residual; NULL leaves the bit clear; long strings are read from the buffer
{
    constexpr uint32_t n = 40;
    TableSample sample = makeSample(n);
    auto scan = sampleScan();
    scan->appendRestriction(1, RestrictionMode::Greater, make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), 20)), nullptr);
    scan->appendRestriction(2, RestrictionMode::IsNotNull, nullptr, nullptr);
    scan->addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(column(*scan, 2)), make_unique<ConstExpression>(Value::makeText(textType, "a long text number 13")), ComparisonMode::NotEqual));
    scan->addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(column(*scan, 0)), make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), 30)), ComparisonMode::Less));
    SampleEvaluation result = evaluateSamplePredicates(*scan, sampleTypes.data(), sampleTypes.size(), sample);
    ASSERT_EQ(result.hits.size(), 4u);
    vector<uint32_t> expected[4];
    uint64_t qualifying = 0;
    for (uint32_t i = 0; i < n; ++i) {
        bool b = i % 3 != 2 && 2 * i > 20, c = textOf(i).has_value(), text = c && *textOf(i) != "a long text number 13", a = i < 30;
        bool all[] = {b, c, text, a};
        for (uint32_t p = 0; p < 4; ++p)
            if (all[p]) expected[p].push_back(i);
        qualifying += b && c && text && a;
    }
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(members(result.hits[p], n), expected[p]) << "predicate " << p;
    EXPECT_EQ(result.qualifying, qualifying);
}
//---------------------------------------------------------------------------
TEST(SamplePredicateEvaluationTest, NothingToEvaluate)
// No predicates or no rows: an empty result
{
    auto scan = sampleScan();
    TableSample sample = makeSample(10);
    SampleEvaluation none = evaluateSamplePredicates(*scan, sampleTypes.data(), sampleTypes.size(), sample);
    EXPECT_TRUE(none.hits.empty());
    scan->appendRestriction(0, RestrictionMode::IsNotNull, nullptr, nullptr);
    TableSample empty;
    SampleEvaluation noRows = evaluateSamplePredicates(*scan, sampleTypes.data(), sampleTypes.size(), empty);
    EXPECT_TRUE(noRows.hits.empty());
    EXPECT_EQ(noRows.qualifying, 0u);
}
//---------------------------------------------------------------------------
TEST(SamplePredicateEvaluationTest, InstalledForTheOptimizer)
// Once installed, the optimizer's hook reaches the compiled evaluation
{
    auto scan = sampleScan();
    scan->appendRestriction(0, RestrictionMode::LessOrEqual, make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), 4)), nullptr);
    TableSample sample = makeSample(20);
    installSampleEvaluationCompiler();
    auto result = evaluateSampleCompiled(*scan, sampleTypes.data(), sampleTypes.size(), sample);
    setSampleEvaluationCompiler(nullptr);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->qualifying, 5u);
}
//---------------------------------------------------------------------------
TEST(SamplePredicateEvaluationTest, PredicatesReadingParametersAreLeftToTheEstimates)
// A parameter's value is bound only when the plan runs: the optimizer's hook
// gives no evaluation and raises nothing, whether a restriction's bound or a
// residual reads it
{
    struct Case {
        const char* name;
        /// Puts the predicate that reads $1 on the scan
        void (*predicate)(TableScan& scan);
    };
    const Case cases[] = {
        {"restriction bound", [](TableScan& scan) { scan.appendRestriction(0, RestrictionMode::LessOrEqual, make_unique<ParamExpression>(0, bigintOf(false)), nullptr); }},
        {"residual", [](TableScan& scan) { scan.addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(column(scan, 1)), make_unique<ParamExpression>(0, bigintOf(false)), ComparisonMode::Less)); }},
    };
    TableSample sample = makeSample(20);
    installSampleEvaluationCompiler();
    for (auto& c : cases) {
        auto scan = sampleScan();
        scan->appendRestriction(2, RestrictionMode::IsNotNull, nullptr, nullptr);
        c.predicate(*scan);
        optional<SampleEvaluation> result;
        EXPECT_NO_THROW(result = evaluateSampleCompiled(*scan, sampleTypes.data(), sampleTypes.size(), sample)) << c.name;
        EXPECT_FALSE(result.has_value()) << c.name;
    }
    setSampleEvaluationCompiler(nullptr);
}
//---------------------------------------------------------------------------
TEST(SamplePredicateEvaluationTest, PredicateRaisingOnSomeRowsRaises)
// 100 / (c0 - k) > 10 divides by zero on row k: the evaluation and the
// optimizer's hook raise (the estimation falls back to its filters), and an
// evaluation of the same shape that raises nowhere still gives its bits
{
    constexpr uint32_t n = 20;
    TableSample sample = makeSample(n);
    auto bigint = [](int64_t value) { return make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), value)); };
    auto scanWith = [&](int64_t k) {
        auto scan = sampleScan();
        auto shifted = make_unique<BinaryExpression>(operation::Sub, make_unique<IURefExpression>(column(*scan, 0)), bigint(k));
        scan->addResidual(make_unique<ComparisonExpression>(make_unique<BinaryExpression>(operation::Div, bigint(100), std::move(shifted)), bigint(10), ComparisonMode::Greater));
        return scan;
    };
    auto raising = scanWith(7);
    try {
        evaluateSamplePredicates(*raising, sampleTypes.data(), sampleTypes.size(), sample);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.getCode(), sqlstate::DivisionByZero) << error.what();
    }
    installSampleEvaluationCompiler();
    EXPECT_THROW(evaluateSampleCompiled(*raising, sampleTypes.data(), sampleTypes.size(), sample), RuntimeException);
    setSampleEvaluationCompiler(nullptr);
    // 100 / (i + 3) > 10 holds for i + 3 <= 9
    auto fine = scanWith(-3);
    SampleEvaluation result = evaluateSamplePredicates(*fine, sampleTypes.data(), sampleTypes.size(), sample);
    ASSERT_EQ(result.hits.size(), 1u);
    EXPECT_EQ(members(result.hits[0], n), (vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(result.qualifying, 7u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
