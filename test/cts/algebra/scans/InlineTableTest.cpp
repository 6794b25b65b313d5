/*
 * Checks the operator that yields rows of expressions held in the plan itself: JSON, estimates,
 * single-tuple answers, dependencies, hash and equality, simplification and added columns.
 * makeTable builds it from a column count, a row count and one flat list of expressions in row
 * order, so the value of row r and column c stands at r * columns + c and the list needs columns *
 * rows entries. The tests add restrictions and residuals to the finished table, before they ask it
 * for estimates or dependencies.
 */
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace inlinetabletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableInteger = scanIntegerType | typeword::nullableBit;
//---------------------------------------------------------------------------
/// An integer constant, NULL when null is set
unique_ptr<Expression> value(int32_t v, bool null = false) {
    // The type is nullable for numbers too, so that NULLs and numbers can share a column. With
    // null set, v is ignored.
    return make_unique<ConstExpression>(null ? Value::makeNull(nullableInteger) : Value::makeInt32(nullableInteger, v));
}
/// A list of values in row order
vector<ExpressionPtr> valueList(vector<unique_ptr<Expression>> expressions) {
    vector<ExpressionPtr> result;
    // No table exists yet at this point. That the values end up with the table as their parent is
    // checked in PlanJson.
    for (auto& expression : expressions) result.emplace_back(nullptr, std::move(expression));
    return result;
}
/// Builds a vector of owned expressions from its arguments
template <typename... Expressions>
vector<unique_ptr<Expression>> expressions(Expressions... e) {
    // A unique_ptr can be moved but not copied, and an initializer list would copy its elements.
    // The fold expression therefore moves the arguments in, from left to right. Without arguments
    // it does nothing, which gives the empty list for a table of no rows.
    vector<unique_ptr<Expression>> result;
    (result.push_back(std::move(e)), ...);
    return result;
}
/// An inline table of integer columns named c0, c1, ...
unique_ptr<InlineTable> makeTable(size_t columns, uint64_t rows, vector<unique_ptr<Expression>> values) {
    vector<NamedIU> attributes;
    // The name c0 belongs to the attribute, while the IU itself is created with an empty name.
    for (size_t index = 0; index < columns; ++index) attributes.push_back({"c" + to_string(index), make_unique<IU>(nullableInteger, "")});
    return make_unique<InlineTable>(std::move(attributes), rows, valueList(std::move(values)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(InlineTable, PlanJson) {
    auto table = makeTable(2, 2, expressions(value(1), value(0, true), value(3), value(4)));
    table->addResidual(compareIU(attributeIU(*table, 0), ComparisonMode::Less, 3));
    for (auto& v : table->getValues()) EXPECT_EQ(v->getParent().getOperator(), table.get());
    PlanRoundTrip roundTrip(*table);
    // Just the place where "computations" ends and the table's own entries begin is compared,
    // which fixes their order: "count" and then "values".
    EXPECT_NE(roundTrip.text.find(R"("computations":[],
 "count":2,
 "values":[{"expression":"const")"),
              string::npos)
        << roundTrip.text;
    auto& copy = static_cast<InlineTable&>(*roundTrip.copy);
    EXPECT_EQ(copy.getCount(), 2u);
    ASSERT_EQ(copy.getValues().size(), 4u);
    // The reread values must have the copy as their parent and not the table that was written.
    for (auto& v : copy.getValues()) EXPECT_EQ(v->getParent().getOperator(), &copy);
    expectScanLinks(copy);
    EXPECT_EQ(writePlan(copy), roundTrip.text);
    EXPECT_TRUE(compareOperatorTrees(table.get(), &copy));
}
//---------------------------------------------------------------------------
TEST(InlineTable, Estimates) {
    // No operator produces x. It serves to make x + 1 an expression whose value is unknown when
    // the distinct values are counted.
    IU x(nullableInteger, "x");
    // Builds a new expression at a call, since a table takes ownership of the values it is given.
    auto xPlusOne = [&] { return unique_ptr<Expression>(make_unique<BinaryExpression>(operation::Add, make_unique<IURefExpression>(&x), value(1))); };
    struct Case {
        const char* name;
        size_t columns;
        uint64_t rows;
        function<vector<unique_ptr<Expression>>()> values;
        vector<double> distinct;
        double cardinality;
    };
    // In the case with two columns the list reads as the rows (1, 7), (2, 7) and (1, 8), so c0 has
    // the values 1, 2 and c1 the values 7, 8, two distinct ones in both. Read column by column, c0
    // would get 1, 7, 2 and count three, so the case also pins down the layout.
    const Case cases[] = {
        // The set holds 1 (twice counted once); each NULL and x + 1 count once
        {"constants, NULLs and an expression", 1, 5, [&] { return expressions(value(1), value(1), value(0, true), value(0, true), xPlusOne()); }, {4}, 5},
        {"two columns, row by row", 2, 3, [&] { return expressions(value(1), value(7), value(2), value(7), value(1), value(8)); }, {2, 2}, 3},
        {"one row", 2, 1, [&] { return expressions(value(5), value(6)); }, {1, 1}, 1},
        {"no rows", 2, 0, [&] { return expressions(); }, {0, 0}, 0},
    };
    OptimizerOptions context;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = makeTable(c.columns, c.rows, c.values());
        EXPECT_EQ(table->estimateCardinality(context), c.cardinality);
        for (size_t index = 0; index < c.columns; ++index) {
            auto& estimate = attributeIU(*table, index)->estimate;
            ASSERT_TRUE(estimate);
            // For the first case the sum is 1 for the constant 1, 2 for the two NULLs and 1 for x
            // + 1, which makes 4 out of 5 rows.
            EXPECT_EQ(estimate->distinctCount(), c.distinct[index]) << index;
        }
        EXPECT_EQ(table->baseCardinality(), static_cast<double>(c.rows));
    }
}
//---------------------------------------------------------------------------
TEST(InlineTable, EstimateWithPredicates) {
    OptimizerOptions context;
    // Four distinct values: c0 = 2 keeps a quarter of 8 rows
    auto table = makeTable(1, 8, expressions(value(1), value(2), value(3), value(4), value(1), value(2), value(3), value(4)));
    table->appendRestriction(0, RestrictionMode::Equal, value(2), nullptr);
    EXPECT_DOUBLE_EQ(table->estimateCardinality(context), 2);
    // Never below one row while there are rows
    auto single = makeTable(1, 1, expressions(value(9)));
    // This restriction takes no value and lets no row through, yet the estimate stays at 1.
    single->appendRestriction(0, RestrictionMode::False, nullptr, nullptr);
    EXPECT_EQ(single->estimateCardinality(context), 1);
    auto empty = makeTable(1, 0, expressions());
    empty->appendRestriction(0, RestrictionMode::Equal, value(2), nullptr);
    EXPECT_EQ(empty->estimateCardinality(context), 0);
}
//---------------------------------------------------------------------------
TEST(InlineTable, SingleTuple) {
    struct Case {
        uint64_t rows;
        bool withResidual;
        bool atMostOne;
        bool exactlyOne;
    };
    // No rows means at most one but not exactly one. A residual on a single row keeps the upper
    // limit but takes away the certainty that the row remains.
    const Case cases[] = {
        {0, false, true, false},
        {1, false, true, true},
        {1, true, true, false},
        {2, false, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, residual " << c.withResidual);
        vector<unique_ptr<Expression>> values;
        for (uint64_t row = 0; row < c.rows; ++row) values.push_back(value(static_cast<int32_t>(row)));
        auto table = makeTable(1, c.rows, std::move(values));
        // The single row holds 0, so c0 < 3 is true for it, and the table still does not promise
        // exactly one row. The answer follows from the presence of a predicate, not from its
        // outcome.
        if (c.withResidual) table->addResidual(compareIU(attributeIU(*table, 0), ComparisonMode::Less, 3));
        EXPECT_EQ(table->producesSingleTuple(false), c.atMostOne);
        EXPECT_EQ(table->producesSingleTuple(true), c.exactlyOne);
    }
    // A restriction also keeps a single row from being certain
    auto restricted = makeTable(1, 1, expressions(value(1)));
    restricted->appendRestriction(0, RestrictionMode::Equal, value(1), nullptr);
    EXPECT_FALSE(restricted->producesSingleTuple(true));
}
//---------------------------------------------------------------------------
TEST(InlineTable, OneRowMakesEveryVisibleColumnConstant) {
    for (uint64_t rows : {1, 2}) {
        SCOPED_TRACE(rows);
        vector<unique_ptr<Expression>> values;
        // Two columns need two values per row: 0 and 1 for one row, 0 to 3 for two rows.
        for (uint64_t index = 0; index < 2 * rows; ++index) values.push_back(value(static_cast<int32_t>(index)));
        auto table = makeTable(2, rows, std::move(values));
        // These references are not read below. They give both columns a use while the dependencies
        // are computed, as the test is about visible columns.
        IURefExpression use0(attributeIU(*table, 0)), use1(attributeIU(*table, 1));
        auto* dependencies = table->getFunctionalDependencies();
        ASSERT_TRUE(dependencies);
        EXPECT_EQ(dependencies->hasKey, rows == 1);
        IUSet constant;
        // Starting from the empty set, the closure adds the columns that are determined by
        // nothing. With one row these are both columns. With two rows c0 holds 0 and 2 and c1
        // holds 1 and 3, so neither is constant.
        dependencies->closure(constant);
        EXPECT_EQ(constant.contains(attributeIU(*table, 0)), rows == 1);
        EXPECT_EQ(constant.contains(attributeIU(*table, 1)), rows == 1);
    }
}
//---------------------------------------------------------------------------
TEST(InlineTable, HashAndEquality) {
    auto a = makeTable(1, 2, expressions(value(1), value(2)));
    auto sameShape = makeTable(1, 2, expressions(value(3), value(4)));
    auto moreRows = makeTable(1, 3, expressions(value(1), value(2), value(3)));
    auto sameValues = makeTable(1, 2, expressions(value(1), value(2)));
    // Tables that differ in their values alone share a hash, so an equal hash does not mean equal
    // tables. The comparison below has to tell 1, 2 from 3, 4. The row count does go into the
    // hash.
    EXPECT_EQ(a->hash(nullptr), sameShape->hash(nullptr)) << "values are not hashed";
    EXPECT_NE(a->hash(nullptr), moreRows->hash(nullptr));
    EXPECT_FALSE(compareOperatorTrees(a.get(), sameShape.get()));
    EXPECT_FALSE(compareOperatorTrees(a.get(), moreRows.get()));
    auto mapping = compareOperatorTrees(a.get(), sameValues.get());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->map(attributeIU(*sameValues, 0)), attributeIU(*a, 0));
}
//---------------------------------------------------------------------------
TEST(InlineTable, OptimizeSimplifiesTheValues) {
    OptimizerOptions context;
    auto table = makeTable(1, 1, expressions(unique_ptr<Expression>(make_unique<BinaryExpression>(operation::Add, value(1), value(2)))));
    table->addResidual(make_unique<ComparisonExpression>(value(1), value(1), ComparisonMode::Equal));
    // optimizeGuarded works on an OperatorPtr, so ownership moves from the unique_ptr into this
    // slot, and the table is reached through the slot afterwards.
    OperatorPtr slot(table.release());
    Operator::optimizeGuarded(context, OptimizerPhase::Simplify, slot);
    auto& optimized = static_cast<InlineTable&>(*slot);
    // The cast in the next line is valid just for a constant, so the test has to stop here if 1 +
    // 2 was not folded.
    ASSERT_EQ(optimized.getValues()[0]->getKind(), ExpressionKind::Const);
    EXPECT_EQ(static_cast<ConstExpression&>(*optimized.getValues()[0]).getValue().getInt32(), 3);
    // The residual 1 = 1 holds for any row, so simplifying removes it.
    EXPECT_TRUE(optimized.getResiduals().empty());
    vector<ExpressionPtr*> slots;
    // The call collects the addresses of the slots and not the expressions, so that a caller can
    // replace an expression in place. With the residual gone, the one value is what remains.
    optimized.collectExpressions(slots);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0], &optimized.getValues()[0]);
}
//---------------------------------------------------------------------------
TEST(InlineTable, OneRowTakesNewColumns) {
    auto table = makeTable(1, 1, expressions(value(1)));
    // A cardinality is set so that the test can see it go: after the new column it must be
    // negative again, which means not estimated.
    table->setCardinality(1);
    // With one row, the new value belongs at the end of the flat list, and row order is kept. Two
    // rows would need a value for either row, one of them in the middle of the list, while this
    // call brings a single one.
    table->appendColumn({"v", make_unique<IU>(nullableInteger, "")}, value(2));
    ASSERT_EQ(table->getAttributes().size(), 2u);
    EXPECT_EQ(attributeIU(*table, 1)->producer, table.get());
    ASSERT_EQ(table->getValues().size(), 2u);
    EXPECT_EQ(table->getValues()[1]->getParent().getOperator(), table.get());
    EXPECT_LT(table->getCardinality(), 0);
    auto twoRows = makeTable(1, 2, expressions(value(1), value(2)));
    EXPECT_EQ(errorOf([&] { twoRows->appendColumn({"v", make_unique<IU>(nullableInteger, "")}, value(3)); }), "only a one-row inline table takes new columns");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
