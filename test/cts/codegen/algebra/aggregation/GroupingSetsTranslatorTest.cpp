/*
 * Checks grouping by two keys, with and without grouping sets, on two routes that have to give the
 * same rows: a grouping at a stream boundary and an ordinary group by. groupingPlan builds either
 * one from the same triples, and reference computes the expected rows for each set directly from
 * the input, never from another set, so a mistake in deriving one set from another cannot hide in
 * it. Further tests run one compiled plan repeatedly and look for step names in the program text.
 * Key bits, mask column and column order must agree between groupingPlan and reference.
 */
#include "cts/codegen/algebra/aggregation/GroupingSetsTranslator.hpp"
#include "test/cts/codegen/algebra/GroupingTestSupport.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupingsetstranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using namespace talvo::groupingtestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One input row (a, b, v)
struct Triple {
    // An empty cell is NULL. a and b are the grouping keys, v is the aggregated value.
    Cell a, b, v;
};
//---------------------------------------------------------------------------
/// A plan and its output IUs: a and b (unless static), the grouping mask
/// (with grouping sets), then the aggregates of Output, all as integers
struct Plan {
    // Owns the operators and the IUs behind output, so output may be used only while the tree
    // lives, wherever root has been moved to.
    OperatorPtr root;
    std::vector<IU*> output;
};
//---------------------------------------------------------------------------
/// The rows as an inline table with the columns a, b, v
OperatorPtr tripleTable(const std::vector<Triple>& triples, IU*& a, IU*& b, IU*& v) {
    // Sets a, b and v to IUs owned by the returned table; they are not usable before the call
    // returns.
    std::vector<IU*> ius;
    // An empty table has no rows to derive columns from, so the three nullable integer columns are
    // declared explicitly. Their pointers are read before attributes is moved.
    if (triples.empty()) {
        std::vector<NamedIU> attributes;
        for (const char* name : {"a", "b", "v"}) attributes.push_back(NamedIU{name, std::make_unique<IU>(nullableIntegerType, name)});
        a = attributes[0].iu.get();
        b = attributes[1].iu.get();
        v = attributes[2].iu.get();
        return OperatorPtr(new InlineTable(std::move(attributes), 0, {}));
    }
    std::vector<std::vector<std::unique_ptr<Expression>>> rows;
    for (const Triple& triple : triples) {
        rows.emplace_back();
        // The cells go in as a, b, v, and the same positions are read back from ius below.
        // Changing one order without the other would silently swap keys and values.
        for (Cell cell : {triple.a, triple.b, triple.v}) rows.back().push_back(integerConstant(cell));
    }
    auto table = makeInlineTable(3, std::move(rows), ius);
    a = ius[0];
    b = ius[1];
    v = ius[2];
    return OperatorPtr(table.release());
}
//---------------------------------------------------------------------------
/// GROUP BY a, b (bits 1 and 2) with the grouping sets, or a static grouping,
/// at a stream boundary or not
Plan groupingPlan(const std::vector<Triple>& triples, GroupingMode mode, std::vector<uint64_t> groupingSets, bool streamBoundary) {
    // The three pointers are filled in by tripleTable while the grouping is constructed, so
    // nothing may read them before the next statement has finished.
    IU *a, *b, *v;
    auto groupBy = std::make_unique<GroupBy>(tripleTable(triples, a, b, v), mode);
    // The only difference between the two routes: keys, aggregates and sets are built alike, so
    // differing results come from the translation and not from the plan.
    groupBy->isStreamBoundary = streamBoundary;
    GroupByInterningIndex index;
    std::vector<IU*> keys;
    if (mode == GroupingMode::Regular) {
        keys.push_back(groupBy->findOrAddKey(reference(a), Collation{}, &index, nullptr));
        keys.push_back(groupBy->findOrAddKey(reference(b), Collation{}, &index, nullptr));
        if (!groupingSets.empty()) {
            // The bits follow the order in which the keys were added: a is 1 and b is 2. So mask 3
            // is (a, b), mask 2 is (b) and mask 0 the grand total. reference tests the same bits.
            groupBy->keys[0].grouping = 1;
            groupBy->keys[1].grouping = 2;
        }
    }
    std::vector<IU*> results = addTestAggregates(*groupBy, v, index, true);
    // The mask column below exists only if the grouping has its groupingIU, so the sets are set
    // before the output columns are collected.
    if (!groupingSets.empty()) groupBy->setGroupingSets(std::move(groupingSets));
    Plan plan;
    std::vector<ComputedIU> values;
    // Records the IU of the cast, not the aggregate's own, so that every aggregate arrives as a
    // nullable integer and can be compared as a cell. The pointer stays good while values grows,
    // as the IU itself does not move.
    auto cast = [&](IU* iu) {
        values.emplace_back(nullptr, std::make_unique<IU>(nullableIntegerType, "r"), std::make_unique<CastExpression>(reference(iu), nullableIntegerType));
        plan.output.push_back(values.back().iu.get());
    };
    for (IU* key : keys) plan.output.push_back(key);
    if (groupBy->groupingIU) cast(groupBy->groupingIU.get());
    for (IU* result : results) cast(result);
    plan.root = OperatorPtr(new Map(OperatorPtr(groupBy.release()), std::move(values)));
    return plan;
}
//---------------------------------------------------------------------------
/// The rows of GROUP BY a, b with the grouping sets (none: the plain grouping,
/// without mask column); the empty set yields its row also over no input
std::vector<Row> reference(const std::vector<Triple>& triples, const std::vector<uint64_t>& groupingSets) {
    std::vector<Row> rows;
    // Groups all triples for one set. A key outside the mask becomes NULL: with mask 1 the triple
    // (1, 2, 5) goes to the group (1, NULL) and gives a row that starts 1, NULL, 1. A real NULL in
    // b looks the same in the key columns, and only the mask column tells (a, b) from (a).
    auto groupSet = [&](uint64_t mask, bool withMask) {
        std::map<std::pair<Cell, Cell>, std::vector<Cell>> groups;
        // Indexing the map creates the entry, so the grand total exists even without triples. With
        // triples, all of them land in this same entry and no second row arises.
        if (!mask && withMask) groups[{Cell(), Cell()}];
        for (const Triple& triple : triples) groups[{(mask & 1) ? triple.a : Cell(), (mask & 2) ? triple.b : Cell()}].push_back(triple.v);
        for (auto& [key, values] : groups) {
            Row row{key.first, key.second};
            if (withMask) row.push_back(Cell(static_cast<int32_t>(mask)));
            for (Cell cell : expectedAggregates(values)) row.push_back(cell);
            rows.push_back(row);
        }
    };
    // No sets means the plain grouping by both keys, without a mask column. That differs from the
    // single set 3, which yields the same groups but adds the mask to each row.
    if (groupingSets.empty()) groupSet(3, false);
    for (uint64_t mask : groupingSets) groupSet(mask, true);
    std::sort(rows.begin(), rows.end());
    return rows;
}
//---------------------------------------------------------------------------
/// Random rows: a from NULL and 0 .. aKeys - 1, b from NULL and 0 .. 3, v from NULL and 0 .. 29
std::vector<Triple> randomTriples(uint32_t count, int32_t aKeys, uint32_t seed) {
    std::mt19937 random(seed);
    // Returns -1 to range - 1, where the callers turn -1 into NULL. For range 4 the remainder is 0
    // to 4 and the result -1 to 3.
    auto draw = [&](int32_t range) { return static_cast<int32_t>(random() % (range + 1)) - 1; };
    std::vector<Triple> triples;
    for (uint32_t index = 0; index < count; ++index) {
        // The three draws happen in this order, which keeps the rows for a given seed fixed.
        int32_t a = draw(aKeys), b = draw(4), v = draw(30);
        triples.push_back({a < 0 ? Cell() : Cell(a), b < 0 ? Cell() : Cell(b), v < 0 ? Cell() : Cell(v)});
    }
    return triples;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(GroupingSetsTranslator, GroupsOfEverySetMatchAReferenceComputedHere) {
    // Both grouping translators must give the same rows: the one at a stream
    // boundary and the group-by translator (DISTINCT aggregates included)
    struct Case {
        const char* name;
        std::vector<uint64_t> sets;
    };
    // The sets {1, 2} need the union (a, b) as a source, yet its rows must not appear in the
    // result, since the reference has no rows with mask 3. In {3, 2} the second set drops the
    // first key and keeps the second.
    const Case cases[] = {
        {"no grouping sets", {}}, {"one set", {3}}, {"roll-up", {3, 1, 0}}, {"cube", {3, 1, 2, 0}}, {"union not requested", {1, 2}}, {"the union and the grand total", {3, 0}}, {"b after the union", {3, 2}},
    };
    struct Input {
        const char* name;
        uint32_t rows;
        int32_t aKeys;
    };
    // On the empty input only the cases that contain mask 0 expect a row, and exactly one. The
    // last input has up to 1501 values of a, NULL included, each with up to five of b.
    const Input inputs[] = {{"empty", 0, 1}, {"few groups", 400, 3}, {"many groups", 4000, 1500}};
    for (const Case& c : cases)
        for (const Input& input : inputs) {
            auto triples = randomTriples(input.rows, input.aKeys, input.rows + c.sets.size());
            // Computed once per input, so both routes and both worker counts are held to the same
            // rows.
            auto expected = reference(triples, c.sets);
            for (bool streamBoundary : {true, false})
                for (uint32_t workers : {1u, 8u}) {
                    SCOPED_TRACE(std::string(c.name) + ", " + input.name + (streamBoundary ? ", stream boundary" : ", group by") + ", workers " + std::to_string(workers));
                    // Building a plan anew for each run is necessary, because the run takes over
                    // the operator tree. The sets are copied, so the case can be used again.
                    Plan plan = groupingPlan(triples, GroupingMode::Regular, c.sets, streamBoundary);
                    RunOutcome outcome = runCollected(std::move(plan.root), plan.output, workers);
                    ASSERT_EQ(outcome.sqlState, "") << outcome.message;
                    EXPECT_EQ(outcome.rows, expected);
                }
        }
}
//---------------------------------------------------------------------------
TEST(GroupingSetsTranslator, StaticGroupingYieldsOneRowAlsoForNoInput) {
    // The last input repeats the value 5, so DISTINCT and plain aggregates differ: three values
    // are not NULL, but only two are distinct. a and b vary as well and must not split the single
    // row.
    const std::vector<Triple> inputs[] = {{}, {{1, 2, std::nullopt}}, {{1, 2, 5}, {2, 2, 5}, {3, 1, 7}, {3, 3, std::nullopt}}};
    for (auto& triples : inputs)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE("rows " + std::to_string(triples.size()) + ", workers " + std::to_string(workers));
            Plan plan = groupingPlan(triples, GroupingMode::Static, {}, true);
            RunOutcome outcome = runCollected(std::move(plan.root), plan.output, workers);
            std::vector<Cell> values;
            for (auto& triple : triples) values.push_back(triple.v);
            ASSERT_EQ(outcome.sqlState, "") << outcome.message;
            EXPECT_EQ(outcome.rows, std::vector<Row>{expectedAggregates(values)});
        }
}
//---------------------------------------------------------------------------
TEST(GroupingSetsTranslator, APlanRunAgainStartsFromEmptyTablesAndTheFirstSet) {
    // The set counter and the tables live in each run's state: runs of one
    // compiled plan, with different worker counts, all give the same rows
    auto triples = randomTriples(2000, 40, 7);
    const std::vector<uint64_t> sets = {3, 1, 2, 0};
    auto expected = reference(triples, sets);
    for (bool streamBoundary : {true, false}) {
        SCOPED_TRACE(streamBoundary ? "stream boundary" : "group by");
        Plan plan = groupingPlan(triples, GroupingMode::Regular, sets, streamBoundary);
        std::vector<QueryOutputColumn> output;
        // Here the statement is built by hand instead of through runCollected, so that it can be
        // compiled once and run several times. The columns take the order of plan.output, as the
        // reference expects.
        for (IU* iu : plan.output) output.emplace_back("c", std::make_unique<IURefExpression>(iu), Collation{});
        QueryStatement statement(std::move(plan.root), std::move(output), 0, true);
        CollectingAcceptor acceptor;
        compilePlan(acceptor, statement, false, nullptr, CompilationMode::Interpreted);
        // Eight workers come first and last, with a single one between them, so that a run follows
        // one with more workers and one with fewer.
        for (uint32_t workers : {8u, 1u, 8u}) {
            SCOPED_TRACE(workers);
            // The acceptor is bound to the compiled plan and serves every run. Without clearing
            // it, the rows of earlier runs would remain and the second comparison would see them
            // twice.
            acceptor.rows.rows.clear();
            auto error = pipelinetestsupport::runPlan(*statement.plan, workers);
            ASSERT_FALSE(error) << error->what();
            std::vector<Row> rows = acceptor.rows.rows;
            // Rows are taken as a copy and sorted, because several workers deliver them in no
            // fixed order while the reference is sorted.
            std::sort(rows.begin(), rows.end());
            EXPECT_EQ(rows, expected);
        }
    }
}
//---------------------------------------------------------------------------
TEST(GroupingSetsTranslator, TheSetLoopRunsOncePerDerivedSet) {
    // ROLLUP (a, b): set 0 from the input, two sets derived in "nextGroup"
    std::string program;
    Plan plan = groupingPlan(randomTriples(50, 3, 1), GroupingMode::Regular, {3, 1, 0}, true);
    RunOutcome outcome = runCollected(std::move(plan.root), plan.output, 1, &program);
    ASSERT_EQ(outcome.sqlState, "") << outcome.message;
    // The test reads the program text, so renaming one of these steps in the translator breaks it
    // even when the results stay right.
    for (const char* name : {"nextGroup", "mergeGroups", "groupsDoneStep", "deriveDistinct"}) EXPECT_NE(program.find(name), std::string::npos) << name;
    // Without grouping sets there is no set loop and no derived DISTINCT step
    Plan plain = groupingPlan(randomTriples(50, 3, 1), GroupingMode::Regular, {}, true);
    // Emptied so that names from the roll-up's program cannot be found when the plain one is
    // searched for their absence.
    program.clear();
    outcome = runCollected(std::move(plain.root), plain.output, 1, &program);
    ASSERT_EQ(outcome.sqlState, "") << outcome.message;
    // "mergeGroups" is not in this list, so nothing is asserted about it for a plain grouping.
    for (const char* name : {"nextGroup", "groupsDoneStep", "deriveDistinct"}) EXPECT_EQ(program.find(name), std::string::npos) << name;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
