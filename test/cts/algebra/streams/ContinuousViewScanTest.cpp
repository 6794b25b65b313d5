/*
 * Checks what a scan over a continuous view reports to the optimizer, writes to plan JSON and
 * counts as equal. The fixture puts two views into the catalog, and each test that needs row
 * counts publishes statistics on the first one before it estimates a scan. estimateCardinality
 * then does two things: it returns the row count left after the predicates and attaches estimates
 * to the scan's IUs, so the IU estimates are read after that call. The JSON tests edit the written
 * text and read it again to see which entries decide the result. Hashing is checked to be coarser
 * than tree comparison.
 */
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "test/cts/algebra/StatisticsTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/streams/ContinuousViewScan.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace continuousviewscantest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
/// The catalog index of the first view
constexpr uint32_t viewIndex = 3;
//---------------------------------------------------------------------------
/// Two continuous views (indexes 3 and 4) with the columns a (integer),
/// d (double) and t (text), the first with statistics, inside a transaction
class ContinuousViewScanTest : public CatalogScanTest {
    protected:
    /// The first view
    CatalogContinuousView* view = nullptr;
    /// The second view
    CatalogContinuousView* otherView = nullptr;

    /// Places the views and the first one's storage
    void SetUp() override {
        // Placing may move the views placed before
        addView(viewIndex, "cv");
        addView(viewIndex + 1, "other");
        // Both pointers are looked up after the second addView, since a pointer taken between the
        // two calls could dangle once the container moves its elements.
        view = &catalog.continuousViews.at(viewIndex);
        otherView = &catalog.continuousViews.at(viewIndex + 1);
        // Storage is set up for the first view alone. The second view serves just for hashing and
        // comparison, so a test that estimates a scan of it would have to add a slot for it first.
        database.getContinuousViewStorage().growTo(viewIndex);
        database.getContinuousViewStorage().at(viewIndex) = &relation;
    }
    /// Places a view with the three columns
    void addView(uint32_t index, const char* name) {
        auto& placed = catalog.continuousViews.placeAt(index, CatalogContinuousView(2, 1, name));
        // The order a, d, t is relied on elsewhere: the statistics entries and the scan columns
        // are matched to it by position.
        placed.columns = {{"a", scanIntegerType, {}, ""}, {"d", doubleType, {}, ""}, {"t", scanTextType, {}, ""}};
        placed.logic = make_unique<StatisticsTestLogic>(TableObjectId(TableObjectKind::ContinuousView, index));
    }
    /// Publishes fresh statistics of a row count for the first view
    void publishStatistics(uint64_t rows) {
        auto sample = make_shared<TableSample>();
        sample->cardinality = rows;
        sample->computedAt = statisticsTime;
        // One entry per column in the order a, d, t. The first number is the distinct count that
        // the tests expect back: 40, 70 and 25. The entry for t has zeros after it, and its
        // estimate ends up with the kind Distinct.
        sample->columnStatistics = {{40, 10, 2, 0.5}, {70, 3.5, 1, 0}, {25, 0, 0, 0}};
        // A new sample replaces the earlier one as a whole, so a test may publish repeatedly, and
        // changes made to an older sample do not carry over.
        view->statistics.store(sample);
    }
    /// A scan of the first view
    unique_ptr<ContinuousViewScan> makeScan(CatalogContinuousView* scanned = nullptr, uint32_t index = viewIndex) {
        // A null view stands for the first view. The index is not derived from the view, so a
        // caller that passes another view must pass its index too, as HashAndEquality does with
        // otherView and 4.
        return make_unique<ContinuousViewScan>(scanned ? scanned : view, scanColumns({{"a", scanIntegerType}, {"d", doubleType}, {"t", scanTextType}}), TableObjectId(TableObjectKind::ContinuousView, index));
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewScanTest, ColumnEstimatesShareOneSource) {
    publishStatistics(1000);
    auto scan = makeScan();
    StatisticsContext options;
    EXPECT_EQ(scan->estimateCardinality(options), 1000);
    // Taken from column a and then compared by pointer with the source of each column, so equal
    // but separate source objects would fail the loop below.
    auto source = attributeIU(*scan, 0)->estimate->source;
    ASSERT_TRUE(source);
    EXPECT_DOUBLE_EQ(source->tableRows, 1000);
    EXPECT_EQ(source->table, view);
    // The source names the view but no scan, so the shared numbers are those of the whole view.
    EXPECT_EQ(source->scan, nullptr);
    double distinct[] = {40, 70, 25};
    for (uint32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        auto& estimate = attributeIU(*scan, index)->estimate;
        EXPECT_EQ(estimate->source, source);
        EXPECT_EQ(estimate->distinctCount(), distinct[index]);
        ASSERT_TRUE(estimate->scanColumn);
        EXPECT_EQ(estimate->scanColumn->attribute, index);
        // Without predicates, the rows of the table and the rows of the scan agree. The
        // Cardinality test covers the case where they part.
        EXPECT_DOUBLE_EQ(estimate->scanColumn->tableRows, 1000);
        EXPECT_DOUBLE_EQ(estimate->scanColumn->scanRows, 1000);
    }
    // A column without a distribution gets a distinct count only
    EXPECT_EQ(attributeIU(*scan, 2)->estimate->kind(), ColumnEstimate::Kind::Distinct);
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewScanTest, Cardinality) {
    struct Case {
        const char* name;
        uint64_t rows;
        bool restriction;
        bool residual;
        double cardinality;
    };
    const Case cases[] = {
        {"the view's row count", 1000, false, false, 1000},
        {"an empty view counts one row", 0, false, false, 1},
        // a = 7 keeps 1 / 40 of the rows
        {"a restriction", 1000, true, false, 25},
        // t = 7 keeps 1 / 25 of the rows
        {"a residual", 1000, false, true, 40},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the estimate, which reads the statistics published at that moment. Each
        // case also gets its own scan, so neither predicates nor estimates leak from one case into
        // the next.
        publishStatistics(c.rows);
        auto scan = makeScan();
        if (c.restriction) scan->appendRestriction(0, RestrictionMode::Equal, intConstant(7), nullptr);
        // The residual refers to the scan's own IU for t and therefore can be built only once the
        // scan exists. The constant is the text "7" because t is a text column.
        if (c.residual) scan->addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(attributeIU(*scan, 2)), make_unique<ConstExpression>(Value::makeText(scanTextType, "7")), ComparisonMode::Equal));
        StatisticsContext options;
        EXPECT_DOUBLE_EQ(scan->estimateCardinality(options), c.cardinality);
        // Column d is in none of the predicates, yet its scanRows must follow them: with a = 7 it
        // is 1000 / 40 = 25, not 1000. For the empty view it is the raised count of 1.
        EXPECT_DOUBLE_EQ(attributeIU(*scan, 1)->estimate->scanColumn->scanRows, c.cardinality);
    }
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewScanTest, MoreColumnsThanStatistics) {
    publishStatistics(10);
    // Shortens the published sample in place, leaving an entry for a but none for d and t. It has
    // to happen before the estimate to have an effect.
    view->statistics.load()->columnStatistics.resize(1);
    auto scan = makeScan();
    auto kept = makeDistinctEstimate(3);
    // Set by hand before estimating, so that the test can tell an estimate left alone from one
    // that was replaced or cleared.
    attributeIU(*scan, 1)->estimate = kept;
    StatisticsContext options;
    scan->estimateCardinality(options);
    EXPECT_TRUE(attributeIU(*scan, 0)->estimate->scanColumn);
    EXPECT_EQ(attributeIU(*scan, 1)->estimate, kept) << "a column without statistics keeps its estimate";
    // The pointer comparison alone would miss a change inside the object, so this also checks that
    // no scan column was added to it.
    EXPECT_FALSE(kept->scanColumn);
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewScanTest, PlanJsonBindsTheViewByIndex) {
    auto scan = makeScan();
    // Reading needs the catalog, because the text holds just the index 3 and the reader has to
    // turn it back into a pointer to the view.
    PlanRoundTrip roundTrip(*scan, &catalog);
    EXPECT_NE(roundTrip.text.find(R"("computations":[],
 "continuousview":3,
 "continuousviewname":"cv"
})"),
              string::npos)
        << roundTrip.text;
    auto& copy = static_cast<ContinuousViewScan&>(*roundTrip.copy);
    EXPECT_EQ(copy.getView(), view);
    EXPECT_EQ(copy.getViewId(), scan->getViewId());
    expectScanLinks(copy);
    EXPECT_EQ(writePlan(copy), roundTrip.text);
    EXPECT_TRUE(compareOperatorTrees(scan.get(), &copy));

    // The name is not read: the index decides
    string renamed = roundTrip.text;
    // The 4 covers the name with both quotes. "other" is the name of the view at index 4, so a
    // reader that looked views up by name would return otherView here.
    renamed.replace(renamed.find("\"cv\""), 4, "\"other\"");
    PlanReader reader(&catalog);
    auto read = readPlanText(reader, renamed);
    EXPECT_EQ(static_cast<ContinuousViewScan&>(*read).getView(), view);

    // Without "continuousview" the reading fails
    string missing = roundTrip.text;
    // The 19 characters include the trailing comma, so the remaining text is still well-formed
    // JSON and the error comes from the absent entry, not from the syntax.
    missing.replace(missing.find("\"continuousview\":3,"), 19, "");
    PlanReader failing(&catalog);
    EXPECT_EQ(errorOf([&] { readPlanText(failing, missing); }), "unknown entry");
}
//---------------------------------------------------------------------------
TEST_F(ContinuousViewScanTest, HashAndEquality) {
    auto scan = makeScan(), same = makeScan(), other = makeScan(otherView, viewIndex + 1);
    auto fewerColumns = make_unique<ContinuousViewScan>(view, scanColumns({{"a", scanIntegerType}}), TableObjectId(TableObjectKind::ContinuousView, viewIndex));
    fewerColumns->addResidual(compareIU(attributeIU(*fewerColumns, 0), ComparisonMode::Less, 3));
    // Equal hashes do not mean equal scans: these two differ in columns and predicates, and
    // compareOperatorTrees tells them apart further down.
    EXPECT_EQ(scan->hash(nullptr), fewerColumns->hash(nullptr)) << "columns and predicates are not hashed";
    EXPECT_NE(scan->hash(nullptr), other->hash(nullptr));
    auto mapping = compareOperatorTrees(scan.get(), same.get());
    ASSERT_TRUE(mapping);
    // The mapping leads from the IUs of the second tree to those of the first, so the argument
    // order of the comparison matters here.
    EXPECT_EQ(mapping->map(attributeIU(*same, 2)), attributeIU(*scan, 2));
    EXPECT_FALSE(compareOperatorTrees(scan.get(), other.get()));
    EXPECT_FALSE(compareOperatorTrees(scan.get(), fewerColumns.get()));
    EXPECT_FALSE(scan->producesSingleTuple(false));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
