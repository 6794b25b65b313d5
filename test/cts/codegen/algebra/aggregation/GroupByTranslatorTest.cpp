/*
 * Runs GROUP BY plans with one and with eight workers and compares the collected rows with
 * aggregates computed from the same input pairs. Rows flow from pairTable or a generated series
 * into groupByPlan, which stacks the grouping and a casting map, and then through runCollected;
 * groupedReference derives the expected groups from the pairs alone. Cells compare by position, so
 * the column order in GroupByPlan::output and in the expected rows must change together. The last
 * test runs no plan and checks only how computeSetOrder arranges grouping masks.
 */
#include "cts/codegen/algebra/aggregation/GroupByTranslator.hpp"
#include "test/cts/codegen/algebra/GroupingTestSupport.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/scans/GenerateSeries.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupbytranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using namespace talvo::groupingtestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A group by over (k, v) with the aggregates of Output, under a map that
/// casts every result to integer; the output IUs are the key (unless
/// static), the grouping mask (with grouping sets), then the aggregates
struct GroupByPlan {
    // Owns the whole operator tree, and with it the IUs that output points to. Moving root leaves
    // them at their addresses, but output is of no use once the tree is destroyed.
    OperatorPtr root;
    std::vector<IU*> output;
};
//---------------------------------------------------------------------------
GroupByPlan groupByPlan(OperatorPtr input, IU* k, IU* v, GroupingMode mode, std::vector<uint64_t> groupingSets = {}, bool withDistinct = true) {
    // Keys come first, then the aggregates, then the grouping sets, and the map goes on top last,
    // because its casts refer to IUs that the earlier steps create. The key and the aggregates
    // share one interning index. With static grouping k is not used and key stays null.
    auto groupBy = std::make_unique<GroupBy>(std::move(input), mode);
    GroupByInterningIndex index;
    IU* key = nullptr;
    if (mode == GroupingMode::Regular) {
        key = groupBy->findOrAddKey(reference(k), Collation{}, &index, nullptr);
        // Gives the key bit 1 in the grouping masks, so that mask 1 is the set (k) and mask 0 the
        // empty set.
        if (!groupingSets.empty()) groupBy->keys[0].grouping = 1;
    }
    std::vector<IU*> results = addTestAggregates(*groupBy, v, index, withDistinct);
    if (!groupingSets.empty()) groupBy->setGroupingSets(std::move(groupingSets));
    GroupByPlan plan;
    std::vector<ComputedIU> values;
    // Adds a map column that casts iu and records the new IU as the next output column. The
    // recorded pointer outlives a reallocation of values, because each IU has its own heap
    // allocation and only the owning pointer moves.
    auto cast = [&](IU* iu) {
        values.emplace_back(nullptr, std::make_unique<IU>(nullableIntegerType, "r"), std::make_unique<CastExpression>(reference(iu), nullableIntegerType));
        plan.output.push_back(values.back().iu.get());
    };
    // This order fixes the column positions. With grouping sets the key is column 0, the mask
    // column 1 and the aggregates start at column 2; without them the aggregates start at column
    // 1, and for a static grouping at column 0. The key needs no cast, as the inputs here already
    // deliver it as a nullable integer.
    if (key) plan.output.push_back(key);
    if (groupBy->groupingIU) cast(groupBy->groupingIU.get());
    for (IU* result : results) cast(result);
    plan.root = OperatorPtr(new Map(OperatorPtr(groupBy.release()), std::move(values)));
    return plan;
}
//---------------------------------------------------------------------------
/// The rows (k, v) as an inline table
OperatorPtr pairTable(const std::vector<std::pair<Cell, Cell>>& pairs, IU*& k, IU*& v) {
    // Hands the columns back through k and v, which are set only when the call returns, so a
    // caller has to build the table before it builds the plan over it. The IUs belong to the
    // returned operator.
    std::vector<std::vector<std::unique_ptr<Expression>>> rows;
    for (auto& [key, value] : pairs) {
        rows.emplace_back();
        rows.back().push_back(integerConstant(key));
        rows.back().push_back(integerConstant(value));
    }
    std::vector<IU*> ius;
    // Without a row there is nothing to take the column types from, so the empty table names and
    // types its two columns itself. The pointers are read before attributes is moved away;
    // afterwards the vector no longer gives access to them.
    if (pairs.empty()) {
        std::vector<NamedIU> attributes;
        for (const char* name : {"k", "v"}) attributes.push_back(NamedIU{name, std::make_unique<IU>(nullableIntegerType, name)});
        k = attributes[0].iu.get();
        v = attributes[1].iu.get();
        return OperatorPtr(new InlineTable(std::move(attributes), 0, {}));
    }
    auto table = makeInlineTable(2, std::move(rows), ius);
    k = ius[0];
    v = ius[1];
    return OperatorPtr(table.release());
}
//---------------------------------------------------------------------------
/// Random pairs: keys from NULL and 0 .. keys - 1, values from NULL and 0 .. 49
std::vector<std::pair<Cell, Cell>> randomPairs(uint32_t count, int32_t keys, uint32_t seed) {
    // The standard fixes the output sequence of mt19937, so a seed gives the same pairs in every
    // run, and a failing case can be repeated from its row count, key count and seed.
    std::mt19937 random(seed);
    std::vector<std::pair<Cell, Cell>> pairs;
    for (uint32_t index = 0; index < count; ++index) {
        // The draw is shifted down by one so that -1 can stand for NULL. With keys = 1 the
        // remainder is 0 or 1, the key -1 or 0, and the row falls into the NULL group or into
        // group 0. Key and value are separate declarators, so the key is drawn first.
        int32_t key = static_cast<int32_t>(random() % (keys + 1)) - 1, value = static_cast<int32_t>(random() % 51) - 1;
        pairs.emplace_back(key < 0 ? Cell() : Cell(key), value < 0 ? Cell() : Cell(value));
    }
    return pairs;
}
//---------------------------------------------------------------------------
/// The expected rows of a GROUP BY k
std::vector<Row> groupedReference(const std::vector<std::pair<Cell, Cell>>& pairs) {
    // NULL keys are equal empty cells and share one map entry, which is the grouping that SQL asks
    // for. Every value is kept, NULLs and duplicates included, since expectedAggregates needs the
    // full list for counts and DISTINCT.
    std::map<Cell, std::vector<Cell>> groups;
    for (auto& [key, value] : pairs) groups[key].push_back(value);
    std::vector<Row> rows;
    for (auto& [key, values] : groups) {
        // The row is the key followed by the aggregates, without a mask column; the tests with
        // grouping sets insert the mask at position 1 themselves. No pairs give no rows, so a
        // grand total has to be added by the caller.
        Row row{key};
        for (Cell cell : expectedAggregates(values)) row.push_back(cell);
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(GroupByTranslator, GroupsMatchAReferenceComputedHere) {
    struct Case {
        const char* name;
        uint32_t rows;
        int32_t keys;
    };
    // The cases vary the ratio of rows to keys. The second has 1500 rows over 8 possible keys,
    // NULL included, so groups are large; the last draws 600 rows from 100001 possible keys, so a
    // repeated key is rare but can occur.
    const Case cases[] = {
        {"one group and NULL", 200, 1},
        {"few groups", 1500, 7},
        {"more groups than cache slots", 3000, 1500},
        {"every row its own group", 600, 100000},
    };
    for (const Case& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            // The seed depends on the case and not on the worker count, so one and eight workers
            // group identical pairs and have to agree with the same reference.
            auto pairs = randomPairs(c.rows, c.keys, c.rows + c.keys);
            IU *k, *v;
            OperatorPtr table = pairTable(pairs, k, v);
            GroupByPlan plan = groupByPlan(std::move(table), k, v, GroupingMode::Regular);
            // The tree moves into the run while output still points at its IUs. Both are taken
            // from the same plan, which is therefore used up: each iteration builds a new table
            // and a new plan.
            RunOutcome outcome = runCollected(std::move(plan.root), plan.output, workers);
            EXPECT_EQ(outcome.sqlState, "") << outcome.message;
            EXPECT_EQ(outcome.rows, groupedReference(pairs));
        }
}
//---------------------------------------------------------------------------
TEST(GroupByTranslator, StaticGroupingYieldsOneRowAlsoForNoInput) {
    // The inputs are no row, one row whose value is NULL, and four rows. In the last, the values
    // that are not NULL are 5, 5 and 7, so a plain count gives 3 and a distinct count 2, and
    // mixing up the two would show.
    const std::vector<std::pair<Cell, Cell>> inputs[] = {{}, {{1, nullopt}}, {{1, 5}, {2, 5}, {3, nullopt}, {4, 7}}};
    for (auto& pairs : inputs)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE("rows " + std::to_string(pairs.size()) + ", workers " + std::to_string(workers));
            IU *k, *v;
            OperatorPtr table = pairTable(pairs, k, v);
            GroupByPlan plan = groupByPlan(std::move(table), k, v, GroupingMode::Static);
            RunOutcome outcome = runCollected(std::move(plan.root), plan.output, workers);
            std::vector<Cell> values;
            for (auto& pair : pairs) values.push_back(pair.second);
            EXPECT_EQ(outcome.sqlState, "") << outcome.message;
            // Exactly one row is expected, even for the empty input. It holds the aggregates
            // alone, since a static grouping has neither a key nor a mask column.
            EXPECT_EQ(outcome.rows, std::vector<Row>{expectedAggregates(values)});
        }
}
//---------------------------------------------------------------------------
TEST(GroupByTranslator, ManyGroupsSpanSeveralScanMorsels) {
    // x in 1 .. 150000 grouped by x % 60000: 60000 groups of 2 or 3 rows
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        // The one row of a table without columns drives the series, which then produces 1 to
        // 150000 as bigint.
        auto series = std::make_unique<GenerateSeries>(OperatorPtr(new InlineTable({}, 1, {})), std::make_unique<ConstExpression>(Value::makeInt64(bigintType, 1)), std::make_unique<ConstExpression>(Value::makeInt64(bigintType, 150000)));
        IU* x = series->getIU();
        std::vector<ComputedIU> values;
        // x is cast to integer first, so both operands of the remainder have the type of the
        // integer constant. Remainder 1 collects 1, 60001 and 120001, while remainder 0 collects
        // only 60000 and 120000: remainders 1 to 30000 have three rows, the others two.
        auto remainder = std::make_unique<BinaryExpression>(operation::Rem, std::make_unique<CastExpression>(reference(x), nullableIntegerType), integerConstant(60000));
        values.emplace_back(nullptr, std::make_unique<IU>(nullableIntegerType, "k"), std::move(remainder));
        values.emplace_back(nullptr, std::make_unique<IU>(nullableIntegerType, "v"), std::make_unique<CastExpression>(reference(x), nullableIntegerType));
        // Both pointers are taken before values moves into the map, which then owns the IUs.
        IU* k = values[0].iu.get();
        IU* v = values[1].iu.get();
        OperatorPtr input(new Map(OperatorPtr(series.release()), std::move(values)));
        GroupByPlan plan = groupByPlan(std::move(input), k, v, GroupingMode::Regular);
        RunOutcome outcome = runCollected(std::move(plan.root), plan.output, workers);
        EXPECT_EQ(outcome.sqlState, "") << outcome.message;
        std::vector<std::pair<Cell, Cell>> pairs;
        for (int32_t value = 1; value <= 150000; ++value) pairs.emplace_back(value % 60000, value);
        // Checked apart from the contents, so that lost or split groups show up as a plain number
        // next to the comparison of all rows.
        EXPECT_EQ(outcome.rows.size(), 60000u);
        EXPECT_EQ(outcome.rows, groupedReference(pairs));
    }
}
//---------------------------------------------------------------------------
TEST(GroupByTranslator, RollUpAddsTheGrandTotalAlsoForNoInput) {
    struct Case {
        const char* name;
        std::vector<std::pair<Cell, Cell>> pairs;
    };
    const Case cases[] = {{"empty", {}}, {"random", randomPairs(800, 20, 3)}};
    for (const Case& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            IU *k, *v;
            // GROUPING SETS ((k), ()): the union (k) is set 0; the DISTINCT
            // columns aggregate without DISTINCT here
            OperatorPtr table = pairTable(c.pairs, k, v);
            // Mask 1 is the set (k) and mask 0 the grand total. Passing false for withDistinct is
            // what lets the expected rows reuse the plain count and sum in the DISTINCT columns.
            GroupByPlan plan = groupByPlan(std::move(table), k, v, GroupingMode::Regular, {1, 0}, false);
            RunOutcome outcome = runCollected(std::move(plan.root), plan.output, workers);
            // Works on its own copy of a row that already has its mask: the key and the mask take
            // positions 0 and 1, hence the offset 2 before each aggregate index. Used on a row
            // without the mask it would overwrite the wrong cells.
            auto withoutDistinct = [](Row row) {
                row[2 + CountDistinctV] = row[2 + CountV];
                row[2 + SumDistinctV] = row[2 + SumV];
                return row;
            };
            std::vector<Row> expected;
            for (Row row : groupedReference(c.pairs)) {
                // The mask goes between the key and the aggregates, as in the plan's output. It
                // also tells the group of NULL keys, with mask 1, from the grand total, whose key
                // is NULL too but whose mask is 0.
                row.insert(row.begin() + 1, Cell(1));
                expected.push_back(withoutDistinct(row));
            }
            std::vector<Cell> all;
            for (auto& pair : c.pairs) all.push_back(pair.second);
            // The grand total is added outside the loop over the groups, so it is expected for the
            // empty input as well, where it is the only row.
            Row total{Cell(), Cell(0)};
            for (Cell cell : expectedAggregates(all)) total.push_back(cell);
            expected.push_back(withoutDistinct(total));
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(outcome.sqlState, "") << outcome.message;
            EXPECT_EQ(outcome.rows, expected);
        }
}
//---------------------------------------------------------------------------
TEST(GroupByTranslator, DistinctAggregatesCountEachDerivedSetsOwnValues) {
    // GROUPING SETS ((k), ()): 5 appears under two keys but counts once in
    // the grand total, which a merge of the groups' DISTINCT states would count twice
    const std::vector<std::pair<Cell, Cell>> pairs = {{1, 5}, {2, 5}, {2, 6}, {std::nullopt, 6}, {3, std::nullopt}};
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        IU *k, *v;
        OperatorPtr table = pairTable(pairs, k, v);
        // Here withDistinct keeps its default of true, so the DISTINCT columns have to be right
        // for (k) and for the grand total alike.
        GroupByPlan plan = groupByPlan(std::move(table), k, v, GroupingMode::Regular, {1, 0});
        RunOutcome outcome = runCollected(std::move(plan.root), plan.output, workers);
        std::vector<Row> expected;
        for (Row row : groupedReference(pairs)) {
            row.insert(row.begin() + 1, Cell(1));
            expected.push_back(row);
        }
        std::vector<Cell> all;
        for (auto& pair : pairs) all.push_back(pair.second);
        Row total{Cell(), Cell(0)};
        for (Cell cell : expectedAggregates(all)) total.push_back(cell);
        // Guards the reference itself. The groups 1, 2, 3 and NULL have 1, 2, 0 and 1 distinct
        // values; adding these would give 4, but the whole input has only 5 and 6.
        ASSERT_EQ(total[2 + CountDistinctV], Cell(2));
        expected.push_back(total);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(outcome.sqlState, "") << outcome.message;
        EXPECT_EQ(outcome.rows, expected);
    }
}
//---------------------------------------------------------------------------
TEST(GroupByTranslator, SetOrderDerivesEverySetFromAnEarlierSuperset) {
    struct Case {
        const char* name;
        std::vector<uint64_t> masks;
        std::vector<GroupingSetOrder> order;
        bool unionAdded;
    };
    // Each expected entry is a mask and the index, within the order, of the entry it is derived
    // from; the first names itself. In "roll-up", mask 0 has parent 1, the entry with mask 1. In
    // "union added", neither 1 nor 2 covers the other, so 3 goes in front and the flag is set. In
    // "two chains", mask 1 comes directly after its parent 3 and ahead of 4, although the input
    // lists 4 first.
    const Case cases[] = {
        {"roll-up", {3, 1, 0}, {{3, 0}, {1, 0}, {0, 1}}, false},
        {"union added", {1, 2}, {{3, 0}, {1, 0}, {2, 0}}, true},
        {"no sets", {}, {{0, 0}}, true},
        {"cube", {3, 1, 2, 0}, {{3, 0}, {1, 0}, {2, 0}, {0, 2}}, false},
        {"two chains", {7, 3, 4, 1}, {{7, 0}, {3, 0}, {1, 1}, {4, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [order, unionAdded] = GroupByTranslator::computeSetOrder(c.masks);
        // Has to stop the test on a mismatch, because the loop uses the same index for both
        // vectors.
        ASSERT_EQ(order.size(), c.order.size());
        for (size_t index = 0; index < order.size(); ++index) {
            EXPECT_EQ(order[index].mask, c.order[index].mask) << index;
            EXPECT_EQ(order[index].parent, c.order[index].parent) << index;
        }
        EXPECT_EQ(unionAdded, c.unionAdded);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
