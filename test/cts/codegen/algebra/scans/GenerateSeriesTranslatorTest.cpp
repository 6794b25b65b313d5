/*
 * Tests generate_series in its two shapes. Over a single row without columns the series is itself
 * the source of the pipeline and hands out its range in morsels; over a real input it loops once
 * per tuple between that tuple's bounds. The generated program text tells the two apart by whether
 * it mentions the series' morsel type. Values are bigint, so castSeries maps them to integer for
 * comparison, while ranges near the largest bigint are filtered instead of cast.
 */
#include "cts/codegen/algebra/scans/GenerateSeriesTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/scans/GenerateSeries.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include <gtest/gtest.h>
#include <limits>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace generateseriestranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
/// A nullable bigint
const TypeWord bigintType = typeword::make(SqlTypeId::BigInt, 0, 0, true);
/// The largest bigint
constexpr int64_t largest = std::numeric_limits<int64_t>::max();
//---------------------------------------------------------------------------
/// A bigint constant; none for NULL
std::unique_ptr<Expression> bigintConstant(std::optional<int64_t> value) {
    // A missing value still becomes a constant of type bigint, so a NULL bound reaches the series
    // as a typed NULL.
    return std::make_unique<ConstExpression>(value ? Value::makeInt64(bigintType, *value) : Value::makeNull(bigintType));
}
//---------------------------------------------------------------------------
/// An expression cast to a nullable type
std::unique_ptr<Expression> castTo(std::unique_ptr<Expression> value, TypeWord type) { return std::make_unique<CastExpression>(std::move(value), type); }
//---------------------------------------------------------------------------
/// The series' values cast to integer by a map over the series; the IU of
/// the cast value goes to valueIU
OperatorPtr castSeries(std::unique_ptr<GenerateSeries> series, IU*& valueIU) {
    std::vector<ComputedIU> values;
    // The reference takes the series' IU here, before the series itself moves into the map below.
    values.emplace_back(nullptr, std::make_unique<IU>(nullableIntegerType, "v"), castTo(reference(series->getIU()), nullableIntegerType));
    // The IU is owned by the computed value and moves with it into the map, so the pointer stays
    // usable for the output list.
    valueIU = values.back().iu.get();
    return OperatorPtr(new Map(OperatorPtr(series.release()), std::move(values)));
}
//---------------------------------------------------------------------------
/// generate_series over the one empty row, which takes the source translator
std::unique_ptr<GenerateSeries> sourceSeries(std::optional<int64_t> from, std::optional<int64_t> to) {
    // The input has no columns and exactly one row, so the series runs once and all its values
    // come from the two constant bounds.
    return std::make_unique<GenerateSeries>(OperatorPtr(new InlineTable({}, 1, {})), bigintConstant(from), bigintConstant(to));
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesTranslator, SourceProducesEveryValueOnce) {
    struct Case {
        const char* name;
        std::optional<int64_t> from;
        std::optional<int64_t> to;
    };
    // Both bounds are included, so 7 to 7 gives one value and -2 to 3 gives six. The last two
    // ranges hold 500 and 100000 values, which leaves work to share among eight workers.
    const Case cases[] = {
        {"ascending", -2, 3},
        {"one value", 7, 7},
        {"empty range", 5, 4},
        {"NULL from", nullopt, 3},
        {"NULL to", 1, nullopt},
        {"morsels of 100", 1, 500},
        {"morsels of 1000", -50000, 49999},
    };
    for (auto& c : cases) {
        std::vector<Row> expected;
        // A NULL bound gives no rows, and a range such as 5 to 4 ends the loop before its first
        // round.
        if (c.from && c.to)
            for (int64_t value = *c.from; value <= *c.to; ++value) expected.push_back({static_cast<int32_t>(value)});
        for (uint32_t workers : {1u, 8u}) {
            IU* value = nullptr;
            OperatorPtr root = castSeries(sourceSeries(c.from, c.to), value);
            std::string program;
            RunOutcome outcome = runCollected(std::move(root), {value}, workers, &program);
            EXPECT_EQ(outcome.sqlState, "") << c.name << " " << workers;
            EXPECT_EQ(outcome.rows, expected) << c.name << " " << workers;
            // The single row must not show up as a scan of its own in the program; the next check
            // finds the series' morsels in its place.
            EXPECT_EQ(program.find("InlineTableOperator::Morsel"), std::string::npos) << c.name << ": the empty row is not compiled";
            EXPECT_NE(program.find("GenerateSeriesOperator::Morsel"), std::string::npos) << c.name;
        }
    }
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesTranslator, SourceRunsARangeEndingAtTheLargestValue) {
    // Every value is handed out once; none of them passes the filter
    for (uint32_t workers : {1u, 8u}) {
        // The range holds just three values and ends where adding one more would overflow.
        auto series = sourceSeries(largest - 2, largest);
        IU* iu = series->getIU();
        // All three values are positive, so nothing may pass the filter for values below 0. A
        // counter that wrapped around past the largest value would go on with negative numbers,
        // and those would appear in the result.
        RunOutcome outcome = runCollected(OperatorPtr(new Select(OperatorPtr(series.release()), std::make_unique<ComparisonExpression>(reference(iu), bigintConstant(0), ComparisonMode::Less))), {}, workers);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        EXPECT_TRUE(outcome.rows.empty()) << workers;
    }
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesTranslator, PerTupleSeriesFollowsEachTuplesBounds) {
    // Rows (from, to) with every shape of range, enough of them for
    // parallel input; the output is the row's from and the value
    std::vector<std::pair<Cell, Cell>> bounds = {{1, 3}, {2, 2}, {5, 4}, {nullopt, 3}, {4, nullopt}, {nullopt, nullopt}, {-2, 0}};
    // The term row % 3 - 1 cycles through -1, 0 and 1: row 0 gives 1000 to 999 and no value, row 1
    // gives 1001 to 1001 and one, row 2 gives 1002 to 1003 and two.
    for (int32_t row = 0; row < 150; ++row) bounds.push_back({1000 + row, 1000 + row + row % 3 - 1});
    std::vector<Row> expected;
    for (auto [from, to] : bounds)
        if (from && to)
            for (int32_t value = *from; value <= *to; ++value) expected.push_back({from, value});
    // The bounds are not listed in ascending order, the range from -2 being behind larger ones, so
    // the expected rows need sorting.
    std::sort(expected.begin(), expected.end());
    for (uint32_t workers : {1u, 8u}) {
        std::vector<std::vector<std::unique_ptr<Expression>>> rows;
        for (auto [from, to] : bounds) {
            rows.emplace_back();
            rows.back().push_back(integerConstant(from));
            rows.back().push_back(integerConstant(to));
        }
        std::vector<IU*> ius;
        auto table = makeInlineTable(2, std::move(rows), ius);
        // The columns are integers while the series counts in bigint, so both bounds are cast. The
        // target type is nullable, which lets a NULL bound through to the series.
        auto series = std::make_unique<GenerateSeries>(OperatorPtr(table.release()), castTo(reference(ius[0]), bigintType), castTo(reference(ius[1]), bigintType));
        IU* value = nullptr;
        OperatorPtr root = castSeries(std::move(series), value);
        std::string program;
        RunOutcome outcome = runCollected(std::move(root), {ius[0], value}, workers, &program);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        EXPECT_EQ(outcome.rows, expected) << workers;
        EXPECT_EQ(program.find("GenerateSeriesOperator::Morsel"), std::string::npos) << "the input is the source";
    }
}
//---------------------------------------------------------------------------
TEST(GenerateSeriesTranslator, PerTupleSeriesStopsAtTheLargestValue) {
    // Without the source's check the series ends after the largest value:
    // three values per input row, the last of them the largest
    for (bool onlyLargest : {false, true}) {
        // The loop has to stop by a test made before the increment: every bigint is less than or
        // equal to the largest, so a test of the wrapped value against the upper bound would hold
        // forever.
        for (uint32_t workers : {1u, 8u}) {
            std::vector<IU*> ius;
            auto table = makeConstantColumn({1, 2}, ius);
            auto series = std::make_unique<GenerateSeries>(OperatorPtr(table.release()), bigintConstant(largest - 2), bigintConstant(largest));
            IU* iu = series->getIU();
            ComparisonMode mode = onlyLargest ? ComparisonMode::Equal : ComparisonMode::GreaterOrEqual;
            // GreaterOrEqual lets all three values through and so counts them, while Equal shows
            // that the largest itself is produced.
            OperatorPtr root(new Select(OperatorPtr(series.release()), std::make_unique<ComparisonExpression>(reference(iu), bigintConstant(onlyLargest ? largest : largest - 2), mode)));
            // Only the input column is output, since values this large do not fit the integer
            // cells of a row.
            RunOutcome outcome = runCollected(std::move(root), ius, workers);
            EXPECT_EQ(outcome.sqlState, "") << workers;
            std::vector<Row> expected = onlyLargest ? std::vector<Row>{{1}, {2}} : std::vector<Row>{{1}, {1}, {1}, {2}, {2}, {2}};
            EXPECT_EQ(outcome.rows, expected) << onlyLargest << " " << workers;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
