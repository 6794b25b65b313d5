/*
 * Runs small query plans that compute extra columns per tuple, and compares the rows and the SQL
 * state that come back. A MapPlan starts with a constant one-column table, the caller appends
 * values with add, and run then hands the whole plan over for execution. Values can refer to the
 * table's IU or to IUs that add returned before. Since run gives the map away, a plan is built
 * anew for each execution, and add must not follow run.
 */
#include "cts/codegen/algebra/expressions/MapTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <limits>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace maptranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A map over a one-column table; values are added by the caller
struct MapPlan {
    /// The table's and the map's IUs
    std::vector<IU*> ius;
    /// The map
    std::unique_ptr<Map> map;

    /// Constructor
    explicit MapPlan(const std::vector<Cell>& cells) {
        auto table = makeConstantColumn(cells, ius);
        // The map takes ownership of the table and starts without values; ius keeps plain pointers
        // for building references and output lists.
        map = std::make_unique<Map>(OperatorPtr(table.release()), std::vector<ComputedIU>());
    }
    /// Adds a value; returns its IU
    IU* add(std::unique_ptr<Expression> expression) {
        auto iu = std::make_unique<IU>(nullableIntegerType, "v");
        // The pointer is taken before the move, as iu is null afterwards.
        IU* result = iu.get();
        map->values.emplace_back(map.get(), std::move(iu), std::move(expression));
        return result;
    }
    /// Runs the plan with the given output
    RunOutcome run(const std::vector<IU*>& output, uint32_t workers) { return runCollected(OperatorPtr(map.release()), output, workers); }
};
//---------------------------------------------------------------------------
/// The negation of an IU's value
std::unique_ptr<Expression> negated(IU* iu) { return std::make_unique<UnaryExpression>(operation::Neg, reference(iu)); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(MapTranslator, LaterValuesReadEarlierOnes) {
    std::vector<Cell> cells{1, nullopt, -4};
    // For the input -4 the first value is 4 and the second, the negation of the first, is -4
    // again; NULL stays NULL through both.
    std::vector<Row> expected{{nullopt, nullopt, nullopt}, {-4, 4, -4}, {1, -1, 1}};
    for (int32_t value = 10; value < 200; ++value) {
        cells.push_back(value);
        expected.push_back({value, -value, value});
    }
    // Rows are compared by position, so the expected ones must be in ascending order, with NULL in
    // front.
    std::sort(expected.begin(), expected.end());
    for (uint32_t workers : {1u, 4u}) {
        MapPlan plan(cells);
        IU* first = plan.add(negated(plan.ius[0]));
        // This reads the IU of the value added just before, so it gives the input back only if
        // that one is computed first.
        IU* second = plan.add(negated(first));
        RunOutcome outcome = plan.run({plan.ius[0], first, second}, workers);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        EXPECT_EQ(outcome.rows, expected) << workers;
    }
}
//---------------------------------------------------------------------------
TEST(MapTranslator, WithoutValuesTheTupleGoesOnUnchanged) {
    MapPlan plan({3, nullopt});
    EXPECT_EQ(plan.run({plan.ius[0]}, 1).rows, (std::vector<Row>{{nullopt}, {3}}));
}
//---------------------------------------------------------------------------
TEST(MapTranslator, ValuesAreComputedEvenWhenUnusedAndTheirErrorsReachTheCaller) {
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        bool divisionByZero;
        const char* sqlState;
    };
    // The empty table shows that the error is raised per tuple, not on setup. In the overflow case
    // 1 negates without trouble, but the negation of -2147483648 would be 2147483648, one more
    // than an int32 can hold.
    const Case cases[] = {
        {"no tuple, no error", {}, true, ""},
        {"division by zero", {1}, true, "22012"},
        {"overflow", {1, std::numeric_limits<int32_t>::min()}, false, "22003"},
    };
    for (auto& c : cases)
        for (uint32_t workers : {1u, 4u}) {
            MapPlan plan(c.cells);
            if (c.divisionByZero)
                plan.add(std::make_unique<ErrorExpression>(nullableIntegerType, static_cast<uint32_t>(sqlstate::DivisionByZero), "division by zero"));
            else
                plan.add(negated(plan.ius[0]));
            // The output names just the table's column, so nothing reads the added value, yet its
            // error must still arrive.
            EXPECT_EQ(plan.run({plan.ius[0]}, workers).sqlState, c.sqlState) << c.name << " " << workers;
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
