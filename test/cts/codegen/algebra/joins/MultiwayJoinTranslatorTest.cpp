#include "cts/codegen/algebra/joins/MultiwayJoinTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/joins/MultiWayJoin.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace multiwayjointranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The columns of every input
constexpr uint32_t columnCount = 2;
/// A table of nullable integer rows
using Table = std::vector<Row>;
/// A predicate over the rows of all inputs, one row per input; NULL counts as false
using Residual = std::function<bool(const std::vector<const Row*>&)>;
//---------------------------------------------------------------------------
/// A join to run: per input its key groups in class order (each a list of
/// column numbers), the classes (lists of input numbers) and an optional
/// residual "column 1 of the first input < column 1 of the last input"
struct JoinShape {
    /// The name of the shape
    const char* name;
    /// Per input, per key group, the key columns
    std::vector<std::vector<std::vector<uint32_t>>> groups;
    /// The equivalence classes
    std::vector<std::vector<uint32_t>> classes;
    /// Are the keys compared null-safe (nullable compare type)?
    bool nullsEqual = false;
    /// Is the residual present?
    bool residual = false;
};
//---------------------------------------------------------------------------
/// Random rows with values 0 to domain - 1 and about one NULL in seven
Table randomTable(std::mt19937& random, uint32_t rows, int32_t domain) {
    Table table;
    std::uniform_int_distribution<int32_t> value(0, domain - 1), nullChance(0, 6);
    for (uint32_t r = 0; r < rows; ++r) {
        Row row;
        for (uint32_t c = 0; c < columnCount; ++c) row.push_back(nullChance(random) ? Cell(value(random)) : Cell());
        table.push_back(row);
    }
    return table;
}
//---------------------------------------------------------------------------
/// The residual of a shape on one combination
bool residualHolds(const JoinShape& shape, const std::vector<const Row*>& rows) {
    if (!shape.residual) return true;
    const Cell& left = (*rows.front())[1];
    const Cell& right = (*rows.back())[1];
    return left && right && *left < *right;
}
//---------------------------------------------------------------------------
/// The join computed by nested loops over all combinations
std::vector<Row> referenceJoin(const JoinShape& shape, const std::vector<Table>& tables) {
    std::vector<Row> result;
    std::vector<const Row*> current(tables.size());
    std::function<void(size_t)> walk = [&](size_t input) {
        if (input == tables.size()) {
            std::vector<uint32_t> cursor(tables.size(), 0);
            for (const auto& members : shape.classes) {
                const auto& firstColumns = shape.groups[members[0]][cursor[members[0]]++];
                for (size_t m = 1; m < members.size(); ++m) {
                    const auto& columns = shape.groups[members[m]][cursor[members[m]]++];
                    for (size_t p = 0; p < columns.size(); ++p) {
                        const Cell& a = (*current[members[0]])[firstColumns[p]];
                        const Cell& b = (*current[members[m]])[columns[p]];
                        bool equal = shape.nullsEqual ? a == b : (a && b && *a == *b);
                        if (!equal) return;
                    }
                }
            }
            if (!residualHolds(shape, current)) return;
            Row joined;
            for (const Row* row : current) joined.insert(joined.end(), row->begin(), row->end());
            result.push_back(joined);
            return;
        }
        for (const Row& row : tables[input]) {
            current[input] = &row;
            walk(input + 1);
        }
    };
    walk(0);
    std::sort(result.begin(), result.end());
    return result;
}
//---------------------------------------------------------------------------
/// Runs the shape as a multi-way join over inline tables of the rows
RunOutcome runMultiwayJoin(const JoinShape& shape, const std::vector<Table>& tables, pipelinetestsupport::RunWorkers workers) {
    TypeWord compareType = typeword::make(SqlTypeId::Integer, 0, 0, shape.nullsEqual);
    std::vector<MultiWayJoin::Input> inputs;
    std::vector<std::vector<IU*>> columns(tables.size());
    std::vector<IU*> outputIUs;
    for (size_t i = 0; i < tables.size(); ++i) {
        std::vector<std::vector<std::unique_ptr<Expression>>> rows;
        for (const Row& row : tables[i]) {
            rows.emplace_back();
            for (const Cell& cell : row) rows.back().push_back(integerConstant(cell));
        }
        auto table = makeInlineTable(columnCount, std::move(rows), columns[i]);
        outputIUs.insert(outputIUs.end(), columns[i].begin(), columns[i].end());
        MultiWayJoin::Input& input = inputs.emplace_back();
        input.op = OperatorPtr(table.release());
        for (const auto& group : shape.groups[i]) {
            auto& key = input.joinKeys.emplace_back();
            for (uint32_t column : group) key.key.push_back({ExpressionPtr(ExpressionParent(), reference(columns[i][column])), compareType});
        }
    }
    std::vector<MultiWayJoin::Output> outputs(tables.size());
    for (uint32_t k = 0; k < outputs.size(); ++k) outputs[k].input = k;
    std::vector<ExpressionPtr> residuals;
    if (shape.residual) residuals.emplace_back(ExpressionParent(), std::make_unique<ComparisonExpression>(reference(columns.front()[1]), reference(columns.back()[1]), ComparisonMode::Less));
    OperatorPtr join(new MultiWayJoin(std::move(inputs), std::move(outputs), shape.classes, std::move(residuals)));
    return runCollected(std::move(join), outputIUs, workers);
}
//---------------------------------------------------------------------------
/// The shapes: a triangle (every input in two classes), a chain, a star on
/// one shared key, a composite key, and the same with NULL-safe keys
const std::vector<JoinShape>& joinShapes() {
    static const std::vector<JoinShape> shapes = {
        {"triangle", {{{0}, {1}}, {{0}, {1}}, {{1}, {0}}}, {{0, 2}, {0, 1}, {1, 2}}},
        {"chain", {{{1}}, {{0}, {1}}, {{0}}}, {{0, 1}, {1, 2}}},
        {"star", {{{0}}, {{0}}, {{0}}}, {{0, 1, 2}}},
        {"star with residual", {{{0}}, {{0}}, {{0}}}, {{0, 1, 2}}, false, true},
        {"composite key", {{{0, 1}}, {{1, 0}}}, {{0, 1}}},
        {"triangle with residual", {{{0}, {1}}, {{0}, {1}}, {{1}, {0}}}, {{0, 2}, {0, 1}, {1, 2}}, false, true},
        {"null-safe chain", {{{1}}, {{0}, {1}}, {{0}}}, {{0, 1}, {1, 2}}, true},
        {"null-safe triangle", {{{0}, {1}}, {{0}, {1}}, {{1}, {0}}}, {{0, 2}, {0, 1}, {1, 2}}, true},
    };
    return shapes;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(MultiwayJoinTranslator, RandomTablesWithDuplicatesAndNullsMatchNestedLoops) {
    std::mt19937 random(32);
    for (const JoinShape& shape : joinShapes())
        for (int32_t domain : {4, 16})
            for (uint32_t rows : {1u, 20u, 90u}) {
                std::vector<Table> tables;
                for (size_t i = 0; i < shape.groups.size(); ++i) tables.push_back(randomTable(random, rows, domain));
                std::vector<Row> expected = referenceJoin(shape, tables);
                for (uint32_t workers : {1u, 8u}) {
                    RunOutcome outcome = runMultiwayJoin(shape, tables, workers);
                    std::string name = std::string(shape.name) + ", domain " + std::to_string(domain) + ", " + std::to_string(rows) + " rows, " + std::to_string(workers) + " workers";
                    ASSERT_EQ(outcome.sqlState, "") << name;
                    EXPECT_EQ(outcome.rows, expected) << name;
                }
            }
}
//---------------------------------------------------------------------------
TEST(MultiwayJoinTranslator, AnEmptyInputEmptiesTheJoin) {
    std::mt19937 random(7);
    const JoinShape& triangle = joinShapes()[0];
    for (size_t empty = 0; empty < 3; ++empty) {
        std::vector<Table> tables;
        for (size_t i = 0; i < 3; ++i) tables.push_back(i == empty ? Table() : randomTable(random, 20, 3));
        for (uint32_t workers : {1u, 8u}) {
            RunOutcome outcome = runMultiwayJoin(triangle, tables, workers);
            EXPECT_EQ(outcome.sqlState, "") << empty;
            EXPECT_TRUE(outcome.rows.empty()) << "input " << empty << " empty, " << workers << " workers";
        }
    }
}
//---------------------------------------------------------------------------
TEST(MultiwayJoinTranslator, ManyEqualKeysFormOneChainCombinedWithEveryPartner) {
    // 300 x 300 x 2 tuples on one key: every tuple meets every other
    Table left(300, Row{Cell(5), Cell(1)}), middle(300, Row{Cell(5), Cell(2)}), right{Row{Cell(5), Cell(3)}, Row{Cell(5), Cell(4)}, Row{Cell(6), Cell(4)}};
    const JoinShape& star = joinShapes()[2];
    for (uint32_t workers : {1u, 8u}) {
        RunOutcome outcome = runMultiwayJoin(star, {left, middle, right}, workers);
        ASSERT_EQ(outcome.sqlState, "");
        EXPECT_EQ(outcome.rows.size(), 300u * 300u * 2u) << workers << " workers";
    }
}
//---------------------------------------------------------------------------
TEST(MultiwayJoinTranslator, APlanCompiledForFewerWorkersThanItRunsOnKeepsEveryRow) {
    // Compiled while two workers are configured, run by worker 7 of eight:
    // the exchange of the partitioned inputs serves every worker of the run.
    // The inputs are large enough to be read in parallel.
    std::vector<Table> tables(3);
    std::vector<Row> expected;
    for (int32_t key = 0; key < 300; ++key) {
        for (int32_t input = 0; input < 3; ++input) tables[input].push_back(Row{Cell(key), Cell(input)});
        expected.push_back(Row{Cell(key), Cell(0), Cell(key), Cell(1), Cell(key), Cell(2)});
    }
    shutdownScheduler();
    test::ScopedSetting compiledFor("parallel", "2");
    RunOutcome outcome = runMultiwayJoin(joinShapes()[2], tables, pipelinetestsupport::RunWorkers(8, 7));
    ASSERT_EQ(outcome.sqlState, "") << outcome.message;
    EXPECT_EQ(outcome.rows, expected);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
