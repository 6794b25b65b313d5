/*
 * Checks the temp operator, which passes its input's tuples on, together with the temp scans that
 * read it. Most plans start as JSON text from the two helpers and are read, written, compared or
 * optimized through the shared fixture. The last test builds its plan by hand, because it needs
 * two scans over one temp, and a JSON tree gives an operator a single place. There one scan owns
 * the temp and the other holds a plain pointer to it, so ownership runs from the owning scan down
 * to the table.
 */
#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace temptest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A table of one integer column a
string oneColumn(uint64_t rows, uint32_t key = 0) {
    return tableJson({columnJson("a", "Integer")}, rows, key);
}
//---------------------------------------------------------------------------
/// A temp over input
string tempJson(const string& input) {
    return R"({"operator":"temp", "input":)" + input + "}";
}
//---------------------------------------------------------------------------
using TempTest = PlanTableTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TempTest, JsonRoundTrip)
// A temp writes its input only
{
    string text = normalized(tempJson(oneColumn(10)));
    EXPECT_EQ(normalized(text), text);
    // The first and the last hit being the same position means that the member is not written
    // twice.
    EXPECT_EQ(text.find("\"input\""), text.rfind("\"input\""));
    EXPECT_NE(text.find("\"operator\":\"temp\""), string::npos) << text;
    EXPECT_NE(errorOf([&] { read(R"({"operator":"temp"})"); }), "");
}
//---------------------------------------------------------------------------
TEST_F(TempTest, EqualityAndPassThrough)
// Equal over equal inputs; estimates, single tuples and dependencies are the input's
{
    OperatorPtr mine = read(tempJson(oneColumn(1, 1)));
    // The second tree is a temporary that dies with this statement, so afterwards just the size of
    // the mapping is looked at, not the IUs of the other side.
    auto mapping = compareOperatorTrees(mine.get(), read(tempJson(oneColumn(1, 1))).get());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->size(), 1u);
    EXPECT_FALSE(compareOperatorTrees(mine.get(), read(tempJson(oneColumn(2, 1))).get()));
    EXPECT_FALSE(compareOperatorTrees(mine.get(), read(oneColumn(1, 1)).get()));

    EXPECT_EQ(mine->estimateCardinality(context), 1.0);
    EXPECT_EQ(mine->getCardinality(), 1.0);
    EXPECT_TRUE(mine->producesSingleTuple(true));
    const FunctionalDependencies* dependencies = mine->getFunctionalDependencies();
    ASSERT_NE(dependencies, nullptr);
    // The temp answers with an object of its own, not the input's pointer. The repeated call below
    // must return that same object, so callers may compare or keep the pointer while the plan is
    // unchanged.
    EXPECT_NE(dependencies, mine->getInput(0)->getFunctionalDependencies());
    EXPECT_TRUE(dependencies->hasKey);
    EXPECT_EQ(mine->getFunctionalDependencies(), dependencies);
}
//---------------------------------------------------------------------------
TEST_F(TempTest, StackedTempsBecomeOneInPhase4)
// The outer of two stacked temps dissolves in phase 4 only
{
    string stacked = tempJson(tempJson(oneColumn(10)));
    EXPECT_EQ(optimized(stacked, {OptimizerPhase::Simplify, OptimizerPhase::UnnestDependentJoins, OptimizerPhase::PushDownPredicates, OptimizerPhase::OrderJoins}), normalized(stacked));
    EXPECT_EQ(optimized(stacked, {OptimizerPhase::ChoosePhysicalForms}), normalized(tempJson(oneColumn(10))));
    // A single temp over a table scan stays, so phase 4 does not drop temps in general.
    EXPECT_EQ(optimized(tempJson(oneColumn(10)), {OptimizerPhase::ChoosePhysicalForms}), normalized(tempJson(oneColumn(10))));
}
//---------------------------------------------------------------------------
TEST_F(TempTest, MaterializingInputTakesOverTheTempScans)
// In phase 4 the temp scans of a temp over a group by that materialises read the group by
{
    // Without a stream boundary the group by can be read repeatedly in place of the temp; with
    // one, the temp has to stay between it and the scans.
    for (bool streamBoundary : {false, true}) {
        OperatorPtr table = read(oneColumn(10));
        // The raw pointer is taken before the table moves into the group by. The move hands over
        // ownership and leaves the column's IU where it is.
        IU* a = static_cast<TestScan&>(*table).columns[0].get();
        auto* groupBy = new GroupBy(std::move(table), GroupingMode::Regular);
        groupBy->isStreamBoundary = streamBoundary;
        IU* key = groupBy->findOrAddKey(make_unique<IURefExpression>(a), Collation{}, nullptr, nullptr);
        auto* temp = new Temp(OperatorPtr(groupBy));

        // The owning scan and a second reader
        vector<OutputMapping> elements;
        elements.emplace_back(key, make_unique<IU>(key->type, "k"));
        OperatorPtr owner(new TempScan(OperatorPtr(temp), std::move(elements)));
        // Built from the raw pointer, this scan does not own the temp. It is declared after the
        // owner and is therefore destroyed before it.
        OperatorPtr reader(new TempScan(temp, {}));
        auto* ownerScan = static_cast<TempScan*>(owner.get());
        auto* readerScan = static_cast<TempScan*>(reader.get());

        // Phase 4 runs over the owner's tree alone, yet the reader outside that tree must be
        // redirected too.
        Operator::optimizeGuarded(context, OptimizerPhase::ChoosePhysicalForms, owner);
        if (streamBoundary) {
            EXPECT_EQ(ownerScan->getPipelineBreaker(), temp);
            EXPECT_EQ(readerScan->getScannedOperator(), temp);
            continue;
        }
        // From here on temp must not be dereferenced, since the owner now holds the group by in
        // its place.
        EXPECT_EQ(ownerScan->getPipelineBreaker(), groupBy);
        EXPECT_EQ(ownerScan->getScannedOperator(), groupBy);
        EXPECT_EQ(readerScan->getScannedOperator(), groupBy);
        EXPECT_EQ(groupBy->getParent(), nullptr);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
