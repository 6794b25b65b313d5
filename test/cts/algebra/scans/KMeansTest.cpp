/*
 * Exercises the kmeans operator from its estimate through to its plan text. A helper puts the
 * operator on top of a scan, and the tests then ask it for cardinality, equality, functional
 * dependencies, barrier, produced IUs and JSON. The operator takes over the scan it is given, so a
 * test that keeps the raw scan pointer may use it as long as the operator lives. The unnesting
 * test builds its operator by hand, because its dimension has to read an IU that the rewrite
 * replaces.
 */
#include "cts/algebra/scans/KMeans.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "test/cts/algebra/UnnestingTestSupport.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace kmeanstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
//---------------------------------------------------------------------------
/// kmeans with numClusters clusters over the first dimensionCount columns of input, each cast to double
std::unique_ptr<KMeans> makeKMeans(Operator* input, unsigned dimensionCount, uint32_t numClusters) {
    std::vector<ComputedIU> dimensions;
    for (unsigned index = 0; index < dimensionCount; ++index) {
        // The entries point at the scan's own IU slots. The lookup by index below is unchecked, so
        // dimensionCount must not exceed the number of columns of input.
        std::vector<std::unique_ptr<IU>*> columns;
        input->collectProducedIUs(columns, false);
        dimensions.emplace_back(nullptr, std::make_unique<IU>(doubleType, ""), std::make_unique<CastExpression>(ref(columns[index]->get()), doubleType));
    }
    // The raw input is wrapped last, after the casts have been built from its columns.
    return std::make_unique<KMeans>(OperatorPtr(input), std::move(dimensions), numClusters);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(KMeans, EstimateIsTheInputsAndNeverStored) {
    auto kMeans = makeKMeans(new TestScan(0, namelessColumns(2, integerType), 1000), 2, 3);
    OptimizerOptions options;
    // Clustering labels rows and drops none, so 1000 rows in give 1000 rows out whatever the
    // number of clusters is.
    EXPECT_EQ(kMeans->estimateCardinality(options), 1000.0);
    // Still -1 after the call above: the estimate is returned to the caller and leaves no trace in
    // the operator or, as checked next, in its IUs.
    EXPECT_EQ(kMeans->getCardinality(), -1.0);
    EXPECT_EQ(kMeans->getDimensions()[0].iu->estimate, nullptr);
}
//---------------------------------------------------------------------------
TEST(KMeans, EqualityPairsDimensionsAndClusterIds) {
    // The two trees share no IU objects, so they can be equal only by structure, and the mapping
    // has to pair up their IUs.
    auto kMeans = makeKMeans(new TestScan(0, namelessColumns(2, integerType)), 2, 3);
    auto same = makeKMeans(new TestScan(0, namelessColumns(2, integerType)), 2, 3);
    auto mapping = compareOperatorTrees(kMeans.get(), same.get());
    ASSERT_TRUE(mapping);
    // The lookup goes from an IU of the second tree to its partner in the first.
    for (unsigned index = 0; index < 2; ++index) EXPECT_EQ(mapping->find(same->getDimensions()[index].iu.get()), kMeans->getDimensions()[index].iu.get());
    EXPECT_EQ(mapping->find(same->getClusterId()), kMeans->getClusterId());

    // Each of these differs from the first operator in one respect: 4 clusters instead of 3, or
    // one dimension instead of two.
    auto otherClusters = makeKMeans(new TestScan(0, namelessColumns(2, integerType)), 2, 4);
    auto fewerDimensions = makeKMeans(new TestScan(0, namelessColumns(2, integerType)), 1, 3);
    EXPECT_FALSE(compareOperatorTrees(kMeans.get(), otherClusters.get()));
    EXPECT_FALSE(compareOperatorTrees(kMeans.get(), fewerDimensions.get()));
}
//---------------------------------------------------------------------------
TEST(KMeans, DimensionsDetermineTheCluster) {
    auto* scan = new TestScan(0, namelessColumns(3, integerType));
    scan->dependencies = std::make_unique<FunctionalDependencies>();
    // Column 2 is no dimension, so this dependency can reach the result only if the operator takes
    // over what its input knows.
    scan->dependencies->addDependency(scan->column(0), scan->column(2));
    auto kMeans = makeKMeans(scan, 2, 3);
    auto* dependencies = kMeans->getFunctionalDependencies();
    ASSERT_NE(dependencies, nullptr);
    // One dependency comes from the scan, the other leads from both dimensions together to the
    // cluster id.
    ASSERT_EQ(dependencies->dependencies.size(), 2u);
    IU* dimensions[] = {kMeans->getDimensions()[0].iu.get(), kMeans->getDimensions()[1].iu.get()};
    IUSet closure(dimensions, 2);
    // The set grows in place: it starts with the two dimensions and gains what they determine.
    dependencies->closure(closure);
    EXPECT_TRUE(closure.contains(kMeans->getClusterId()));
    // Neither dimension alone determines it
    IUSet one(dimensions, 1);
    // With dimension 0 alone the left side of the dependency is incomplete, so the cluster id must
    // not be added.
    dependencies->closure(one);
    EXPECT_FALSE(one.contains(kMeans->getClusterId()));
    // The input's dependency is kept
    IU* first = scan->column(0);
    IUSet input(&first, 1);
    dependencies->closure(input);
    EXPECT_TRUE(input.contains(scan->column(2)));
}
//---------------------------------------------------------------------------
TEST(KMeans, UnnestingFailsAfterRemappingTheDimensions) {
    OuterEqualityPlan plan;
    std::vector<ComputedIU> dimensions;
    dimensions.emplace_back(nullptr, std::make_unique<IU>(doubleType, ""), std::make_unique<CastExpression>(ref(plan.x), doubleType));
    OperatorPtr root(new KMeans(OperatorPtr(plan.select), std::move(dimensions), 2));
    // Taken before the rewrite, because the operator is inspected again after the error.
    auto& kMeans = static_cast<KMeans&>(*root);
    try {
        plan.rewrite(root);
        // Reached only if nothing was thrown; without it a silent success would pass the test.
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        // 0A000 is the SQLSTATE for a feature that is not supported.
        EXPECT_EQ(e.sqlState(), "0A000");
        EXPECT_STREQ(e.what(), "KMeans does not support unnesting");
    }
    // The dimension reads the substitute before the error
    auto& cast = static_cast<CastExpression&>(*kMeans.getDimensions()[0].expression);
    // The order matters here: the dimension was built on x and now reads a, so the remapping ran
    // although the rewrite as a whole failed.
    EXPECT_EQ(static_cast<IURefExpression&>(*cast.getInput()).getIU(), plan.a);

    // A subtree that replaces the outer IUs itself is no error
    std::vector<Operator*> pinned;
    IUEquivalence learned(&plan.context);
    auto equality = std::make_unique<ComparisonExpression>(ref(plan.a), ref(plan.x), ComparisonMode::Equal);
    // The predicate a = x is what lets x be replaced by a without any help from outside the
    // subtree.
    learned.addPredicateEqualities(equality.get());
    EXPECT_EQ(errorOf([&] { Operator::rewriteIUsGuarded(learned, root, pinned); }), "");
    EXPECT_EQ(learned.substitute(plan.x), plan.a);
}
//---------------------------------------------------------------------------
TEST(KMeans, BarrierOverTheInput) {
    TestScanScope scope;
    auto* scan = new TestScan(0, namelessColumns(2, integerType));
    auto kMeans = makeKMeans(scan, 2, 3);
    EXPECT_TRUE(kMeans->isBarrier());
    // The scan's barrier is the kmeans operator directly above it.
    EXPECT_EQ(scan->getBarrier(), kMeans.get());
    auto copy = readPlanText(writePlan(*kMeans));
    EXPECT_TRUE(copy->isBarrier());
    // The plan text has no entry for barriers, so reading must set up the link again, and it has
    // to lead to the copy and not to the original.
    EXPECT_EQ(copy->getInput(0)->getBarrier(), copy.get());
}
//---------------------------------------------------------------------------
TEST(KMeans, ProducesDimensionsThenClusterId) {
    auto kMeans = makeKMeans(new TestScan(0, namelessColumns(2, integerType)), 2, 3);
    std::vector<std::unique_ptr<IU>*> all, used;
    // The result is 1 for three listed IUs and again 1 for a single one below, so it is not the
    // length of the list.
    EXPECT_EQ(kMeans->collectProducedIUs(all, false), 1);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->get(), kMeans->getDimensions()[0].iu.get());
    EXPECT_EQ(all[1]->get(), kMeans->getDimensions()[1].iu.get());
    EXPECT_EQ(all[2]->get(), kMeans->getClusterId());
    EXPECT_EQ(kMeans->getClusterId()->name, "clusterId");
    EXPECT_EQ(kMeans->getClusterId()->type, typeword::make(SqlTypeId::Integer));
    // This reference makes the cluster id a used IU. Nothing refers to the dimensions, so the
    // second list leaves them out.
    IURefExpression use(kMeans->getClusterId());
    EXPECT_EQ(kMeans->collectProducedIUs(used, true), 1);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0]->get(), kMeans->getClusterId());
}
//---------------------------------------------------------------------------
TEST(KMeans, PlanJson) {
    TestScanScope scope;
    auto kMeans = makeKMeans(new TestScan(0, namelessColumns(2, integerType)), 2, 3);
    std::string text = writePlan(*kMeans);
    // The comparison is exact, spaces included. Nameless IUs are numbered in the order they
    // appear: v and v2 for the columns, v3 and v4 for the dimensions. Operator ids start at the
    // root.
    EXPECT_EQ(text, R"({
 "operator":"kmeans",
 "operatorId":1,
 "input":{
  "operator":"tablescan",
  "operatorId":2,
  "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}, {"iu":{"iu":"v2", "type":{"type":"Integer"}}}],
  "rows":100
 },
 "dimensions":[{"iu":{"iu":"v3", "type":{"type":"Double"}}, "expr":{"expression":"cast", "input":{"expression":"iuref", "iu":"v"}, "type":{"type":"Double"}}}, {"iu":{"iu":"v4", "type":{"type":"Double"}}, "expr":{"expression":"cast", "input":{"expression":"iuref", "iu":"v2"}, "type":{"type":"Double"}}}],
 "numClusters":3,
 "clusterId":{"iu":"clusterId", "type":{"type":"Integer"}}
})");
    auto copy = expectRoundTrip(*kMeans);
    auto mapping = compareOperatorTrees(kMeans.get(), copy.get());
    ASSERT_TRUE(mapping);
    auto& read = static_cast<KMeans&>(*copy);
    EXPECT_EQ(read.getNumClusters(), 3u);
    // The copy has IUs of its own, so they are compared through the mapping and not by address.
    EXPECT_EQ(mapping->find(read.getClusterId()), kMeans->getClusterId());
    EXPECT_EQ(mapping->find(read.getDimensions()[1].iu.get()), kMeans->getDimensions()[1].iu.get());

    std::string missing = text;
    // The whole line goes, newline included, so the rest remains valid JSON. The search text must
    // match the writer's spelling, as erase throws when find returns npos.
    missing.erase(missing.find(" \"numClusters\":3,\n"), std::string(" \"numClusters\":3,\n").size());
    EXPECT_EQ(errorOf([&] { readPlanText(missing); }), "unknown entry");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
