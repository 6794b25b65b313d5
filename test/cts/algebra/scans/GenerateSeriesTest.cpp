/*
 * Checks the operator that yields the numbers between two bounds for its input rows: estimates,
 * single-tuple answers, functional dependencies, equality and plan JSON. A bound is passed as a
 * function, because it may refer to a column of a scan that does not exist until makeSeries
 * creates it. makeSeries builds the scan first and then calls both functions with its column. The
 * tests with case tables store these functions and build a new operator from them in the loop.
 */
#include "cts/algebra/scans/GenerateSeries.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include <functional>
#include <gtest/gtest.h>
#include <limits>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace generateseriestest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord bigintType = typeword::make(SqlTypeId::BigInt);
//---------------------------------------------------------------------------
/// An integer constant
std::unique_ptr<Expression> integer(int32_t value) {
    return std::make_unique<ConstExpression>(Value::makeInt32(integerType, value));
}
/// A bigint constant
std::unique_ptr<Expression> bigint(int64_t value) {
    return std::make_unique<ConstExpression>(Value::makeInt64(bigintType, value));
}
/// A NULL integer
std::unique_ptr<Expression> nullInteger() {
    return makeNullConstant(integerType);
}
//---------------------------------------------------------------------------
/// Makes a bound; column is an input column
using BoundMaker = std::function<std::unique_ptr<Expression>(IU* column)>;
//---------------------------------------------------------------------------
/// generate_series over a scan of rows rows of one column
std::unique_ptr<GenerateSeries> makeSeries(double rows, const BoundMaker& from, const BoundMaker& to) {
    auto* scan = new TestScan(0, namelessColumns(1, integerType), rows);
    // Both makers receive the same column but return separate expressions, so a series from x to x
    // owns two references to x.
    return std::make_unique<GenerateSeries>(OperatorPtr(scan), from(scan->column(0)), to(scan->column(0)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(GenerateSeries, EstimateFromConstantBounds) {
    struct Case {
        const char* name;
        double rows;
        BoundMaker from, to;
        double cardinality;
        double distinct;
    };
    // Constant bounds give to - from + 1 values, so -5 to 5 gives 11. An empty range such as 10 to
    // 1 and a NULL bound count as 1, and a bound that is not constant gives 1000. The cardinality
    // is this number times the input rows, 4 * 10 = 40, but at least 1, as the case with no rows
    // shows. The distinct count is not multiplied, because further input rows repeat the same
    // values.
    const Case cases[] = {
        {"1 to 10", 1, [](IU*) { return integer(1); }, [](IU*) { return integer(10); }, 10, 10},
        {"10 to 1", 1, [](IU*) { return integer(10); }, [](IU*) { return integer(1); }, 1, 1},
        {"NULL to 10", 1, [](IU*) { return nullInteger(); }, [](IU*) { return integer(10); }, 1, 1},
        {"1 to NULL", 1, [](IU*) { return integer(1); }, [](IU*) { return nullInteger(); }, 1, 1},
        {"1 to x", 1, [](IU*) { return integer(1); }, [](IU* x) { return ref(x); }, 1000, 1000},
        {"1 to x over 3 rows", 3, [](IU*) { return integer(1); }, [](IU* x) { return ref(x); }, 3000, 1000},
        {"1 to 10 over 4 rows", 4, [](IU*) { return integer(1); }, [](IU*) { return integer(10); }, 40, 10},
        {"1 to 10 over no rows", 0, [](IU*) { return integer(1); }, [](IU*) { return integer(10); }, 1, 10},
        {"-5 to 5 as integers", 1, [](IU*) { return integer(-5); }, [](IU*) { return integer(5); }, 11, 11},
        {"-5 to 5 as bigints", 1, [](IU*) { return bigint(-5); }, [](IU*) { return bigint(5); }, 11, 11},
        {"the whole bigint range", 1, [](IU*) { return bigint(std::numeric_limits<int64_t>::min()); }, [](IU*) { return bigint(std::numeric_limits<int64_t>::max()); }, 18446744073709551616.0, 18446744073709551616.0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const, so a finished unique_ptr could not be moved out of them; calling
        // the stored functions makes new expressions instead.
        auto series = makeSeries(c.rows, c.from, c.to);
        OptimizerOptions options;
        // The whole bigint range has 2^64 values, one more than an unsigned 64-bit integer can
        // hold, so a count made in 64-bit integers would overflow. EXPECT_DOUBLE_EQ allows for the
        // rounding of doubles.
        EXPECT_DOUBLE_EQ(series->estimateCardinality(options), c.cardinality);
        // Estimating also stores its results: the cardinality in the operator, and the distinct
        // count in the estimate of the value column.
        EXPECT_DOUBLE_EQ(series->getCardinality(), c.cardinality);
        ASSERT_TRUE(series->getIU()->estimate);
        EXPECT_DOUBLE_EQ(series->getIU()->estimate->distinctCount(), c.distinct);
    }
}
//---------------------------------------------------------------------------
TEST(GenerateSeries, SingleTuples) {
    struct Case {
        const char* name;
        double rows;
        BoundMaker from, to;
        bool atMostOne, exactlyOne;
    };
    // Equal constants over one row give exactly one value. For x to x it is one value, or none
    // where x is NULL, so the answer is at most one but not exactly one. NULL to NULL gives no
    // row, which also counts as at most one. Over 100 input rows, 5 to 5 can yield 100 rows, so
    // neither answer holds.
    const Case cases[] = {
        {"5 to 5 over one row", 1, [](IU*) { return integer(5); }, [](IU*) { return integer(5); }, true, true},
        {"x to x over one row", 1, [](IU* x) { return ref(x); }, [](IU* x) { return ref(x); }, true, false},
        {"NULL to NULL over one row", 1, [](IU*) { return nullInteger(); }, [](IU*) { return nullInteger(); }, true, false},
        {"1 to 2 over one row", 1, [](IU*) { return integer(1); }, [](IU*) { return integer(2); }, false, false},
        {"5 to 5 over many rows", 100, [](IU*) { return integer(5); }, [](IU*) { return integer(5); }, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto series = makeSeries(c.rows, c.from, c.to);
        EXPECT_EQ(series->producesSingleTuple(false), c.atMostOne);
        EXPECT_EQ(series->producesSingleTuple(true), c.exactlyOne);
    }
}
//---------------------------------------------------------------------------
TEST(GenerateSeries, ValueJoinsTheInputsKey) {
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed);
        auto* scan = new TestScan(0, namelessColumns(2, integerType));
        scan->dependencies = std::make_unique<FunctionalDependencies>();
        // This dependency is present in both rounds and must reach the result in both; just the
        // key varies.
        scan->dependencies->addDependency(scan->column(0), scan->column(1));
        IU* key = scan->column(0);
        if (keyed) scan->dependencies->setKey(IUSet(&key, 1));
        GenerateSeries series(OperatorPtr(scan), integer(1), integer(3));
        auto* dependencies = series.getFunctionalDependencies();
        ASSERT_NE(dependencies, nullptr);
        EXPECT_EQ(dependencies->dependencies.size(), 1u);
        EXPECT_EQ(dependencies->hasKey, keyed);
        if (keyed) {
            // An input row is repeated for the values 1, 2 and 3, so its key k no longer
            // identifies a row by itself. Together with the value it does: (k, 1), (k, 2) and (k,
            // 3) differ.
            IU* expected[] = {key, series.getIU()};
            EXPECT_TRUE(dependencies->key == IUSet(expected, 2));
        }
        // The input's record is not changed
        EXPECT_EQ(scan->dependencies->key.size(), keyed ? 1u : 0u);
    }
}
//---------------------------------------------------------------------------
TEST(GenerateSeries, EqualWithEqualBoundsAndInputs) {
    auto a = makeSeries(1, [](IU*) { return integer(1); }, [](IU* x) { return ref(x); });
    auto b = makeSeries(1, [](IU*) { return integer(1); }, [](IU* x) { return ref(x); });
    // This series differs from the first one in its start alone, 2 instead of 1, which must be
    // enough to make them unequal.
    auto c = makeSeries(1, [](IU*) { return integer(2); }, [](IU* x) { return ref(x); });
    auto mapping = compareOperatorTrees(a.get(), b.get());
    ASSERT_TRUE(mapping);
    // The mapping leads from the value column of b, the second argument, to that of a.
    EXPECT_EQ(mapping->find(b->getIU()), a->getIU());
    EXPECT_FALSE(compareOperatorTrees(a.get(), c.get()));
}
//---------------------------------------------------------------------------
TEST(GenerateSeries, PlanJson) {
    TestScanScope scope;
    auto series = makeSeries(1, [](IU*) { return integer(1); }, [](IU* x) { return ref(x); });
    EXPECT_EQ(series->getIU()->name, "index");
    // The value column is a bigint although both bounds are integers here; the "iu" entry of the
    // text below shows the same.
    EXPECT_EQ(series->getIU()->type, bigintType);
    std::string text = writePlan(*series);
    EXPECT_EQ(text, R"({
 "operator":"generateseries",
 "operatorId":1,
 "input":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}],
  "rows":1
 },
 "iu":{"iu":"index", "type":{"type":"BigInt"}},
 "from":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":1}},
 "to":{"expression":"iuref", "iu":"v"}
})");
    auto copy = expectRoundTrip(*series);
    // Equal text does not by itself show that the trees compare equal, so the reread series and
    // its new input scan are compared with the originals as well.
    EXPECT_TRUE(compareOperatorTrees(series.get(), copy.get()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
