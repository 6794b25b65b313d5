/*
 * Checks the scan of a system table, whose row estimate starts at a fixed 1000 and is brought down
 * by restrictions alone. The tests take scans from makeScan, where name is attribute 0 and setting
 * attribute 1, add restrictions by that number and then look at estimates, plan text, hashes or
 * tree comparison. A scan stores its estimate once computed, so a test that needs a different
 * starting point makes another scan instead of changing the first.
 */
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/scans/SystemTableScan.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace systemtablescantest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A scan of system table 1 with the columns name (text) and setting (integer)
unique_ptr<SystemTableScan> makeScan(uint32_t table = 1) { return make_unique<SystemTableScan>(scanColumns({{"name", scanTextType}, {"setting", scanIntegerType}}), table); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SystemTableScan, AssumesAThousandRowsOfUnknownValues) {
    OptimizerOptions context;
    auto scan = makeScan();
    // Plants a known estimate of 3 distinct values, so that the loop below can tell an estimate
    // that was replaced from one that was never set.
    attributeIU(*scan, 0)->estimate = makeDistinctEstimate(3);
    EXPECT_DOUBLE_EQ(scan->estimateCardinality(context), 1000);
    EXPECT_DOUBLE_EQ(scan->baseCardinality(), 1000);
    EXPECT_DOUBLE_EQ(scan->outputCardinality(), 1000);
    for (auto& attribute : scan->getAttributes()) {
        SCOPED_TRACE(attribute.name);
        EXPECT_EQ(attribute.iu->estimate->kind(), ColumnEstimate::Kind::Unknown) << "replaces an earlier estimate";
        // Unknown estimates carry no link back to table statistics or to a scan column, so both
        // provenance fields must be empty.
        EXPECT_FALSE(attribute.iu->estimate->source);
        EXPECT_FALSE(attribute.iu->estimate->scanColumn);
    }
    EXPECT_FALSE(scan->producesSingleTuple(false));
    EXPECT_FALSE(scan->producesSingleTuple(true));
}
//---------------------------------------------------------------------------
TEST(SystemTableScan, RestrictionsScaleTheRowsDown) {
    OptimizerOptions context;
    auto scan = makeScan();
    auto value = intConstant(3);
    // The expected factor comes from the estimator itself, not from a literal, so the test pins
    // the rule "1000 times the selectivity" and not one default value. It has to be computed here,
    // before value is moved into the restriction.
    double equality = makeUnknownEstimate()->equalitySelectivity(*value->getEstimateGuarded(nullptr));
    scan->appendRestriction(1, RestrictionMode::Equal, std::move(value), nullptr);
    EXPECT_DOUBLE_EQ(scan->estimateCardinality(context), 1000 * equality);
    // The estimate is kept until the predicates change
    attributeIU(*scan, 1)->estimate = makeDistinctEstimate(1000);
    // With 1000 distinct values planted, a new computation could give equality another
    // selectivity; the same number as before shows that the stored one was returned.
    EXPECT_DOUBLE_EQ(scan->estimateCardinality(context), 1000 * equality);

    auto empty = makeScan();
    // A False restriction compares with nothing, so it takes neither a value nor a second one. It
    // keeps no row, yet the estimate stops at 1 and not at 0.
    empty->appendRestriction(0, RestrictionMode::False, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(empty->estimateCardinality(context), 1) << "never below one row";
}
//---------------------------------------------------------------------------
TEST(SystemTableScan, PlanJsonKeepsTheTableNumber) {
    auto scan = makeScan();
    scan->appendRestriction(1, RestrictionMode::Less, intConstant(5), nullptr);
    PlanRoundTrip roundTrip(*scan);
    EXPECT_NE(roundTrip.text.find(R"("computations":[],
 "table":1
})"),
              string::npos)
        << roundTrip.text;
    auto& copy = static_cast<SystemTableScan&>(*roundTrip.copy);
    EXPECT_EQ(copy.getTable(), 1u);
    expectScanLinks(copy);
    EXPECT_EQ(writePlan(copy), roundTrip.text);
    EXPECT_TRUE(compareOperatorTrees(scan.get(), &copy));

    // A number the registry does not know still reads
    string unknown = roundTrip.text;
    // The 9 is the length of "table":1 with its quotes. The text is read without a catalog, so 77
    // is taken over as it stands.
    unknown.replace(unknown.find("\"table\":1"), 9, "\"table\":77");
    auto read = readPlanText(unknown);
    EXPECT_EQ(static_cast<SystemTableScan&>(*read).getTable(), 77u);

    string missing = roundTrip.text;
    // The 12 characters include the comma and line break before the member. Taking them out as
    // well keeps the JSON well formed, so the error comes from the absent member and not from the
    // syntax.
    missing.replace(missing.find(",\n \"table\":1"), 12, "");
    EXPECT_EQ(errorOf([&] { readPlanText(missing); }), "unknown entry");
}
//---------------------------------------------------------------------------
TEST(SystemTableScan, HashAndEquality) {
    auto scan = makeScan(), same = makeScan(), other = makeScan(0);
    // Same table number as scan but one column less: the hash may collide for such a pair, and the
    // tree comparison has to tell them apart.
    auto fewerColumns = make_unique<SystemTableScan>(scanColumns({{"name", scanTextType}}), 1);
    EXPECT_EQ(scan->hash(nullptr), fewerColumns->hash(nullptr)) << "columns are not hashed";
    EXPECT_NE(scan->hash(nullptr), other->hash(nullptr));
    EXPECT_TRUE(compareOperatorTrees(scan.get(), same.get()));
    EXPECT_FALSE(compareOperatorTrees(scan.get(), other.get())) << "another table";
    EXPECT_FALSE(compareOperatorTrees(scan.get(), fewerColumns.get())) << "the scan fields decide";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
