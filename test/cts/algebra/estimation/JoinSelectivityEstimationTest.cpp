/*
 * Checks the selectivity, the two semi join factors and the key join flag that are estimated for a
 * join, with expected values worked out by hand. A test builds columns with chosen estimates in a
 * Fixture, adds them as equality keys or residual predicates, and then asks for the estimate with
 * the row counts of both inputs. Columns are tied to a table through a shared EstimateSource, so
 * tests that need columns of one table must pass the same source object. Estimating a plain list
 * of predicates, without join inputs, is tested at both ends of the file.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/estimation/JoinSelectivityEstimation.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinselectivityestimationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// Columns with chosen estimates and join keys and residuals over them
struct Fixture {
    OptimizerOptions options;
    // A deque because expressions keep raw pointers to these columns, and appending to a deque
    // does not move the existing elements. Declared before the expressions, so the columns are
    // destroyed after them.
    deque<IU> columns;
    // Owns the comparisons that the keys and residuals point to. Each one is allocated separately,
    // so its address stays the same when the vector grows.
    vector<unique_ptr<ComparisonExpression>> comparisons;
    vector<unique_ptr<Expression>> expressions;
    // Holds raw pointers into the containers above and owns none of those expressions, so it must
    // not outlive the fixture.
    JoinKeys keys;

    /// A column with the estimate
    IU* column(shared_ptr<ColumnEstimate> estimate) {
        IU& iu = columns.emplace_back(integerType, "c");
        iu.estimate = std::move(estimate);
        return &iu;
    }
    /// A comparison of two columns
    ComparisonExpression* compare(IU* left, IU* right, ComparisonMode mode) {
        return comparisons.emplace_back(make_unique<ComparisonExpression>(make_unique<IURefExpression>(left), make_unique<IURefExpression>(right), mode)).get();
    }
    /// Adds the key left = right
    void key(IU* left, IU* right) {
        ComparisonExpression* equality = compare(left, right, ComparisonMode::Equal);
        // Both sides of the key are the operands inside the comparison, not copies, so the
        // comparison has to stay alive as long as the key.
        keys.keys.push_back({equality->getLeft().get(), equality->getRight().get(), integerType, {}, equality});
    }
    /// Adds a residual comparison
    void residual(IU* left, IU* right, ComparisonMode mode) { keys.residuals.push_back(compare(left, right, mode)); }
    /// Adds a residual boolean column
    void residual(IU* value) { keys.residuals.push_back(expressions.emplace_back(make_unique<IURefExpression>(value)).get()); }
    /// The estimate
    JoinSelectivity estimate(double left, double right) { return estimateJoinSelectivity(options, keys, JoinType::Inner, left, right); }
};
//---------------------------------------------------------------------------
/// A scanned table with the row count
shared_ptr<EstimateSource> table(double rows) {
    // Every call creates a table of its own: two calls with the same row count give columns that
    // count as belonging to different tables.
    auto source = make_shared<EstimateSource>();
    source->tableRows = rows;
    return source;
}
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, NoPredicateSelectsEverything) {
    OptimizerOptions options;
    JoinKeys keys;
    // With neither keys nor residuals the row counts 10 and 20 have no effect, and the join type
    // is passed through unchanged.
    JoinSelectivity selectivity = estimateJoinSelectivity(options, keys, JoinType::LeftAnti, 10, 20);
    EXPECT_EQ(selectivity.selectivity, 1.0);
    EXPECT_EQ(selectivity.leftSemiFactor, 1.0);
    EXPECT_EQ(selectivity.rightSemiFactor, 1.0);
    EXPECT_EQ(selectivity.joinType, JoinType::LeftAnti);
    EXPECT_EQ(selectivity.keyJoin, false);
    // Starts as true so that the check below shows the call writes the flag even for an empty
    // list, where the predicate pointer may be null.
    bool keyEquality = true;
    EXPECT_EQ(estimateConjunctionSelectivity(options, nullptr, 0, keyEquality), 1.0);
    EXPECT_FALSE(keyEquality);
}
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, ComputedKeysUseTheInputCardinalities) {
    // dL 100, dR 10, 10 shared values: terms 10 / 1000, 10 / 100, 10 / 10
    Fixture f;
    // These columns have no source and so no table row count. The semi join terms are then divided
    // by the rows of the opposite input: 10 / 100 by 50 and 10 / 10 by 20.
    f.key(f.column(makeDistinctEstimate(100)), f.column(makeDistinctEstimate(10)));
    JoinSelectivity selectivity = f.estimate(20, 50);
    EXPECT_DOUBLE_EQ(selectivity.selectivity, 0.01);
    EXPECT_DOUBLE_EQ(selectivity.leftSemiFactor, 0.1 / 50);
    EXPECT_DOUBLE_EQ(selectivity.rightSemiFactor, 1.0 / 20);
    EXPECT_EQ(selectivity.keyJoin, false);
    // every right row finds a partner, a tenth of the left rows do
    EXPECT_DOUBLE_EQ(selectivity.outputCardinality(20, 50), 10);
    // The join type stored in the result selects the factor that outputCardinality uses, so one
    // estimate can be evaluated for several types: 20 * 50 * 0.1 / 50 = 2 here, and 20 * 50 * 1 /
    // 20 = 50 for the right semi join.
    selectivity.joinType = JoinType::LeftSemi;
    EXPECT_DOUBLE_EQ(selectivity.outputCardinality(20, 50), 2);
    selectivity.joinType = JoinType::RightSemi;
    EXPECT_DOUBLE_EQ(selectivity.outputCardinality(20, 50), 50);
    // cardinalities below 1 leave the normalisers at 1
    selectivity = f.estimate(0.5, 0.25);
    EXPECT_DOUBLE_EQ(selectivity.leftSemiFactor, 0.1);
    EXPECT_DOUBLE_EQ(selectivity.rightSemiFactor, 1.0);
}
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, PrimaryKeyJoinNormalisesByTableRows) {
    Fixture f;
    auto orders = table(500), customers = table(1000);
    // 100 values meet 1000 keys, and 100 of them are shared: 100 / (100 * 1000) = 1 / 1000. The
    // left term is 100 / 100 and the right term 100 / 1000. They are divided by the table rows
    // 1000 and 500, so the input cardinalities 7 and 9 passed below do not show up in the result.
    f.key(f.column(makeDistinctEstimate(orders, 100)), f.column(makeKeyEstimate(customers)));
    JoinSelectivity selectivity = f.estimate(7, 9);
    EXPECT_EQ(selectivity.keyJoin, true);
    EXPECT_DOUBLE_EQ(selectivity.selectivity, 1.0 / 1000);
    EXPECT_DOUBLE_EQ(selectivity.leftSemiFactor, 1.0 / 1000);
    EXPECT_DOUBLE_EQ(selectivity.rightSemiFactor, 0.1 / 500);
}
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, RestrictedKeySideKeepsItsShareOfMatches) {
    // 10,000 rows with 25 foreign-key values against a 25-row key table
    // restricted to 5 rows: each kept key meets a 25th of the rows
    Fixture f;
    auto foreign = makeDistinctEstimate(table(10000), 25), key = makeKeyEstimate(table(25));
    foreign->scanColumn = make_shared<ScanColumnInfo>(ScanColumnInfo{0, 10000, 10000});
    // The scan keeps 5 of the table's 25 rows. The selectivity still divides by 25, because rows
    // whose key was filtered out find no partner: 10000 * 5 / 25 = 2000.
    key->scanColumn = make_shared<ScanColumnInfo>(ScanColumnInfo{0, 25, 5});
    f.key(f.column(foreign), f.column(key));
    JoinSelectivity selectivity = f.estimate(10000, 5);
    EXPECT_DOUBLE_EQ(selectivity.selectivity, 1.0 / 25);
    EXPECT_DOUBLE_EQ(selectivity.outputCardinality(10000, 5), 2000);
}
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, KeyJoinsFollowTheKeptRowsOfBothSides) {
    // A scanned column of a table of tableRows rows with distinct values,
    // its scan keeping scanRows rows
    struct Column {
        enum { Distinct, KeyPart, Key } kind;
        double tableRows, distinct, scanRows;
        shared_ptr<ColumnEstimate> make() const {
            auto source = table(tableRows);
            // A key part is the first column of a two-column key. For a whole key the distinct
            // field is not passed on, as the source's row count already fixes it.
            auto estimate = kind == Key ? makeKeyEstimate(source) : kind == KeyPart ? makeKeyPartEstimate(source, 2, 0, distinct) : makeDistinctEstimate(source, distinct);
            estimate->scanColumn = make_shared<ScanColumnInfo>(ScanColumnInfo{0, tableRows, scanRows});
            return estimate;
        }
    };
    // The expected output is the product of the kept rows over a divisor that depends on the kinds
    // of column. The first case divides by the 1500 keys and not by the larger 1600 distinct
    // values: 6000 * 1500 / 1500 = 6000. With both sides restricted, 30 * 150 / 1500 = 3.
    struct Case {
        const char* name;
        Column left, right;
        double output;
    } cases[] = {
        // Each row of the foreign side finds its one key
        {"key part against a whole key", {Column::KeyPart, 6000, 1600, 6000}, {Column::Key, 1500, 1500, 1500}, 6000},
        {"restricted key part against a whole key", {Column::KeyPart, 6000, 1600, 30}, {Column::Key, 1500, 1500, 1500}, 30},
        {"restricted distinct column against a whole key", {Column::Distinct, 6000, 1600, 30}, {Column::Key, 1500, 1500, 1500}, 30},
        // ...when the key side's scan keeps it
        {"restricted key part against a restricted key", {Column::KeyPart, 6000, 1600, 30}, {Column::Key, 1500, 1500, 150}, 3},
        {"restricted key against a restricted key part", {Column::Key, 1500, 1500, 150}, {Column::KeyPart, 6000, 1600, 30}, 3},
        // Of two keys, or of a key part and a plain column, the fewer values
        // are taken as among the others
        {"restricted keys of two tables", {Column::Key, 1000, 1000, 100}, {Column::Key, 1000, 1000, 200}, 100},
        {"restricted key part against a plain column", {Column::KeyPart, 800, 200, 10}, {Column::Distinct, 6000, 200, 6000}, 300},
        {"restricted key parts", {Column::KeyPart, 6000, 1600, 30}, {Column::KeyPart, 6000, 1600, 6000}, 30 * 6000 / 1600.0},
    };
    for (auto& c : cases) {
        Fixture f;
        f.key(f.column(c.left.make()), f.column(c.right.make()));
        // The scans are the direct inputs of the join, so the rows they keep are also its input
        // cardinalities.
        JoinSelectivity selectivity = f.estimate(c.left.scanRows, c.right.scanRows);
        // The tolerance is relative, since the expected outputs range from 3 to 6000.
        EXPECT_NEAR(selectivity.outputCardinality(c.left.scanRows, c.right.scanRows), c.output, c.output * 1e-9) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, CompoundKeyCoverage) {
    // Shared by the blocks below, because key parts complete a key only when they come from the
    // same source.
    auto keyed = table(1000);
    {
        // both columns of a two-column key bound: one row per left tuple
        Fixture f;
        f.key(f.column(makeDistinctEstimate(50)), f.column(makeKeyPartEstimate(keyed, 2, 0, 100)));
        // The second key part stands on the left of its equality and the first on the right; the
        // key still counts as covered.
        f.key(f.column(makeKeyPartEstimate(keyed, 2, 1, 100)), f.column(makeDistinctEstimate(50)));
        JoinSelectivity selectivity = f.estimate(10, 300);
        EXPECT_EQ(selectivity.keyJoin, true);
        EXPECT_DOUBLE_EQ(selectivity.selectivity, 0.001);
        // A pair matches with probability 1 / 1000, so a left row finds at least one partner among
        // 300 right rows with probability 1 - 0.999^300, about 0.26. The factor is that
        // probability divided by the 300 rows.
        EXPECT_DOUBLE_EQ(selectivity.leftSemiFactor, (1 - pow(0.999, 300)) / 300);
        EXPECT_DOUBLE_EQ(selectivity.rightSemiFactor, (1 - pow(0.999, 10)) / 10);
    }
    {
        // one column of the key: an ordinary pair, 50 / (50 x 100)
        Fixture f;
        f.key(f.column(makeDistinctEstimate(50)), f.column(makeKeyPartEstimate(keyed, 2, 0, 100)));
        JoinSelectivity selectivity = f.estimate(10, 300);
        EXPECT_EQ(selectivity.keyJoin, false);
        EXPECT_DOUBLE_EQ(selectivity.selectivity, 0.01);
    }
    {
        // the same key column twice: the key is not covered, both pairs count
        Fixture f;
        // Coverage goes by the distinct positions in the key, not by the number of pairs, so using
        // position 0 twice leaves position 1 unbound.
        IU* keyColumn = f.column(makeKeyPartEstimate(keyed, 2, 0, 100));
        f.key(f.column(makeDistinctEstimate(10)), keyColumn);
        f.key(f.column(makeDistinctEstimate(10)), keyColumn);
        JoinSelectivity selectivity = f.estimate(10, 300);
        EXPECT_EQ(selectivity.keyJoin, false);
        // Each pair alone gives 10 / (10 * 100) = 0.01. The more selective one counts in full and
        // the other is damped by half: 0.01 * 0.505 = 0.00505.
        EXPECT_DOUBLE_EQ(selectivity.selectivity, 0.01 * (1 - 0.5 + 0.5 * 0.01));
    }
}
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, PairsBetweenTwoTablesFormOneCompoundKey) {
    Fixture f;
    auto left = table(400), right = table(800);
    // Both pairs connect the same two sources, so their distinct counts are merged per side before
    // the selectivity is taken. Treated as separate predicates they would give 1 / 40 * (0.5 + 0.5
    // / 30), about 0.0129, instead of 1 / 600.
    f.key(f.column(makeDistinctEstimate(left, 10)), f.column(makeDistinctEstimate(right, 30)));
    f.key(f.column(makeDistinctEstimate(left, 20)), f.column(makeDistinctEstimate(right, 40)));
    // dL = 20 x 10 / 2 = 100, dR = 40 x 30 / 2 = 600, m = 100
    JoinSelectivity selectivity = f.estimate(3, 4);
    EXPECT_DOUBLE_EQ(selectivity.selectivity, 100.0 / 60000);
    // All 100 left combinations are taken to occur on the right, which makes the left term 1. Both
    // factors are divided by table rows, not by the input cardinalities 3 and 4.
    EXPECT_DOUBLE_EQ(selectivity.leftSemiFactor, 1.0 / 800);
    EXPECT_DOUBLE_EQ(selectivity.rightSemiFactor, (100.0 / 600) / 400);
    EXPECT_EQ(selectivity.keyJoin, false);
}
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, InequalityBetweenTheSides) {
    auto left = table(100), right = table(200);
    struct Case {
        const char* name;
        // swapped puts the right table's column first in the comparison. otherTables gives the
        // compared columns sources that differ from those of the key.
        bool swapped, otherTables;
        ComparisonMode mode;
    };
    Case cases[] = {
        {"left <> right", false, false, ComparisonMode::NotEqual},
        {"right is distinct from left", true, false, ComparisonMode::IsNot},
        {"columns of other tables", false, true, ComparisonMode::NotEqual},
        {"less is no inequality", false, false, ComparisonMode::Less},
    };
    for (auto& c : cases) {
        Fixture f;
        f.key(f.column(makeDistinctEstimate(left, 50)), f.column(makeDistinctEstimate(right, 50)));
        // The row counts equal those of the key's tables, so only the identity of the source tells
        // them apart.
        auto leftTable = c.otherTables ? table(100) : left, rightTable = c.otherTables ? table(200) : right;
        IU *a = f.column(makeDistinctEstimate(leftTable, 10)), *b = f.column(makeDistinctEstimate(rightTable, 20));
        if (c.swapped)
            f.residual(b, a, c.mode);
        else
            f.residual(a, b, c.mode);
        JoinSelectivity selectivity = f.estimate(30, 60);
        bool byCounts = !c.otherTables && c.mode != ComparisonMode::Less;
        // An inequality between the two keyed tables is estimated from the distinct counts: 10 of
        // the 10 * 20 value pairs are equal, which leaves 0.95. In the other cases the term is the
        // comparison's own truth estimate.
        double term = byCounts ? 1 - 10.0 / 200 : f.keys.residuals[0]->getEstimateGuarded(getEstimationContext(f.options))->truthSelectivity();
        double key = 1.0 / 50;
        // The smaller term counts in full and the larger by half. By counts this is 0.02 * (0.5 +
        // 0.5 * 0.95) = 0.0195.
        double expected = min(key, term) * (1 - 0.5 + 0.5 * max(key, term));
        EXPECT_DOUBLE_EQ(selectivity.selectivity, expected) << c.name;
        if (byCounts) {
            // left semi terms 1 (key) and 9 / 10, over the rows of the right table
            EXPECT_DOUBLE_EQ(selectivity.leftSemiFactor, 0.9 * (1 - 0.5 + 0.5) / 200) << c.name;
        }
    }
}
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, ResidualsByTruthProbability) {
    Fixture f;
    f.residual(f.column(makeBooleanEstimate(0.5)));
    f.residual(f.column(makeBooleanEstimate(0.2)));
    JoinSelectivity selectivity = f.estimate(4, 3);
    // The residual with 0.2 is the more selective one and counts in full, although it was added
    // second: 0.2 * 0.75 = 0.15.
    EXPECT_DOUBLE_EQ(selectivity.selectivity, 0.2 * (1 - 0.5 + 0.25));
    // Probability that at least one of the 3 right rows satisfies a residual: 1 - 0.8^3 = 0.488
    // and 1 - 0.5^3 = 0.875. They combine to 0.488 * 0.9375 = 0.4575, which is then divided by the
    // 3 rows.
    double left02 = 1 - pow(0.8, 3), left05 = 1 - pow(0.5, 3);
    EXPECT_DOUBLE_EQ(selectivity.leftSemiFactor, min(left02, left05) * (1 - 0.5 + 0.5 * max(left02, left05)) / 3);
    // The same for a right row against the 4 left rows: 0.5904 and 0.9375.
    double right02 = 1 - pow(0.8, 4), right05 = 1 - pow(0.5, 4);
    EXPECT_DOUBLE_EQ(selectivity.rightSemiFactor, min(right02, right05) * (1 - 0.5 + 0.5 * max(right02, right05)) / 4);
}
//---------------------------------------------------------------------------
TEST(JoinSelectivityEstimation, ConjunctionSelectivity) {
    Fixture f;
    auto keyed = table(1000);
    IU *key = f.column(makeKeyEstimate(keyed)), *other = f.column(makeDistinctEstimate(table(50), 40));
    bool keyEquality = false;
    {
        // one equality on a key column: the comparison's own truth estimate
        Expression* predicates[] = {f.compare(other, key, ComparisonMode::Equal)};
        // Taken from the predicate itself, so the test requires that a single predicate gets no
        // join formula or damping, whatever its own estimate is.
        double expected = predicates[0]->getEstimateGuarded(getEstimationContext(f.options))->truthSelectivity();
        EXPECT_DOUBLE_EQ(estimateConjunctionSelectivity(f.options, predicates, 1, keyEquality), expected);
        EXPECT_TRUE(keyEquality);
    }
    {
        Expression* predicates[] = {f.compare(other, other, ComparisonMode::Less)};
        // Only the flag matters here. It is still true from the block above, so the check shows
        // that the call clears it.
        estimateConjunctionSelectivity(f.options, predicates, 1, keyEquality);
        EXPECT_FALSE(keyEquality);
    }
    {
        // two predicates: estimated as an inner join of single rows
        IU* flag = f.column(makeBooleanEstimate(0.25));
        // Used only to create and own the column reference. The call below sees the predicate
        // array and not the fixture's keys.
        f.residual(flag);
        // Is counts as a key equality just like Equal.
        Expression* predicates[] = {f.compare(other, key, ComparisonMode::Is), f.keys.residuals[0]};
        // The equality gives 40 / (40 * 1000) = 0.001 and the flag 0.25, so the result is 0.001 *
        // 0.625 = 0.000625.
        EXPECT_DOUBLE_EQ(estimateConjunctionSelectivity(f.options, predicates, 2, keyEquality), 0.001 * (1 - 0.5 + 0.5 * 0.25));
        EXPECT_TRUE(keyEquality);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
