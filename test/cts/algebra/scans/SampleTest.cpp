#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "cts/algebra/scans/Sample.hpp"
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sampletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A sample of limit tuples over a one-column table of rows
string sampleJson(uint64_t limit, uint64_t rows) {
    return R"({"operator":"sample", "limit":)" + to_string(limit) + R"(, "input":)" + tableJson({columnJson("a", "Integer")}, rows) + "}";
}
//---------------------------------------------------------------------------
using SampleTest = PlanTableTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SampleTest, JsonRoundTrip)
// The limit comes before the input and is always written and required
{
    string text = normalized(sampleJson(0, 10));
    EXPECT_EQ(normalized(text), text);
    size_t limit = text.find(R"("limit":0)"), input = text.find(R"("input")");
    EXPECT_NE(limit, string::npos) << text;
    EXPECT_LT(limit, input) << text;
    EXPECT_NE(errorOf([&] { read(R"({"operator":"sample", "input":)" + tableJson({}, 1) + "}"); }), "");
}
//---------------------------------------------------------------------------
TEST_F(SampleTest, IsABarrier)
// Constructed or read, the sample guards its input
{
    OperatorPtr sample = read(sampleJson(5, 10));
    EXPECT_TRUE(sample->isBarrier());
    EXPECT_EQ(sample->getInput(0)->getBarrier(), sample.get());
    Sample constructed(read(sampleJson(5, 10)), 3);
    EXPECT_TRUE(constructed.isBarrier());
    EXPECT_EQ(constructed.getInput(0)->getBarrier(), &constructed);
}
//---------------------------------------------------------------------------
TEST_F(SampleTest, NeverEqual)
// Two samples draw different tuples, so equal subtrees are never shared through them
{
    OperatorPtr sample = read(sampleJson(5, 10));
    EXPECT_FALSE(compareOperatorTrees(sample.get(), read(sampleJson(5, 10)).get()));
    EXPECT_FALSE(compareOperatorTrees(sample.get(), sample.get()));
}
//---------------------------------------------------------------------------
TEST_F(SampleTest, EstimatesAndSingleTuples)
// At most the limit; a limit below 2 yields at most one tuple
{
    struct Case {
        uint64_t limit, rows;
        double estimate;
        bool atMostOne, exactlyOne;
    };
    const Case cases[] = {
        {100, 10, 10, false, false},
        {100, 1000, 100, false, false},
        {0, 1000, 0, true, false},
        {1, 1000, 1, true, false},
        {5, 1, 1, true, true},
        {0, 1, 0, true, false},
    };
    for (auto& c : cases) {
        OperatorPtr sample = read(sampleJson(c.limit, c.rows));
        SCOPED_TRACE(to_string(c.limit) + " of " + to_string(c.rows));
        EXPECT_EQ(sample->estimateCardinality(context), c.estimate);
        EXPECT_EQ(sample->producesSingleTuple(false), c.atMostOne);
        EXPECT_EQ(sample->producesSingleTuple(true), c.exactlyOne);
    }
}
//---------------------------------------------------------------------------
TEST_F(SampleTest, OptimizationKeepsIt)
// No phase changes a sample
{
    EXPECT_EQ(optimized(sampleJson(1, 1), {OptimizerPhase::Simplify, OptimizerPhase::UnnestDependentJoins, OptimizerPhase::PushDownPredicates, OptimizerPhase::OrderJoins, OptimizerPhase::ChoosePhysicalForms}), normalized(sampleJson(1, 1)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
