#include "cts/codegen/algebra/sort/WindowTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/scans/GenerateSeries.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NullIfExpression.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/algebra/sort/WindowFunction.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Frame aggregates answered through the segment trees and peer-group counts
// answered through the distinct-count trees, compared with a reference
// computed here row by row, over partitions whose boundaries fall inside
// tree blocks and over enough rows for several tree levels
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace windowsegmenttreestest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const TypeWord bigintType = typeword::make(SqlTypeId::BigInt, 0, 0, true);
//---------------------------------------------------------------------------
/// The input rows: x in 0 .. n - 1 with a partition key k = x / width
/// (none when width is 0; NULL for the partition nullPartition), an
/// aggregate argument v = (x * 37) % 101 - 50 (NULL where it is 7) and an
/// order key o = (x / 3) % 50 (NULL where it is 4) with ties
struct InputSpec {
    /// The number of rows
    int32_t n;
    /// Rows per partition; 0 for no partition keys
    int32_t width;
    /// The partition whose key is NULL; -1 for none
    int32_t nullPartition;
};
//---------------------------------------------------------------------------
/// One input row as the reference sees it
struct InputRow {
    int32_t x;
    Cell k, v, o;
};
//---------------------------------------------------------------------------
/// The input rows of a spec
std::vector<InputRow> inputRows(const InputSpec& spec) {
    std::vector<InputRow> rows;
    for (int32_t x = 0; x < spec.n; ++x) {
        InputRow row{x, Cell(), Cell(), Cell()};
        if (spec.width && x / spec.width != spec.nullPartition) row.k = x / spec.width;
        int32_t v = (x * 37) % 101 - 50;
        if (v != 7) row.v = v;
        int32_t o = (x / 3) % 50;
        if (o != 4) row.o = o;
        rows.push_back(row);
    }
    return rows;
}
//---------------------------------------------------------------------------
/// The IUs of the input
struct InputIUs {
    IU *x, *k, *v, *o;
};
//---------------------------------------------------------------------------
/// generate_series(0, n - 1) under a map computing the columns of InputRow
OperatorPtr inputPlan(const InputSpec& spec, InputIUs& ius) {
    auto series = std::make_unique<GenerateSeries>(OperatorPtr(new InlineTable({}, 1, {})), std::make_unique<ConstExpression>(Value::makeInt64(bigintType, 0)), std::make_unique<ConstExpression>(Value::makeInt64(bigintType, spec.n - 1)));
    IU* series64 = series->getIU();
    auto x = [&]() { return std::make_unique<CastExpression>(reference(series64), nullableIntegerType); };
    auto binary = [](uint32_t op, std::unique_ptr<Expression> a, std::unique_ptr<Expression> b) { return std::make_unique<BinaryExpression>(op, std::move(a), std::move(b)); };
    std::vector<ComputedIU> values;
    values.emplace_back(nullptr, std::make_unique<IU>(nullableIntegerType, "x"), x());
    std::unique_ptr<Expression> k = spec.width ? std::unique_ptr<Expression>(std::make_unique<NullIfExpression>(binary(operation::Div, x(), integerConstant(spec.width)), integerConstant(spec.nullPartition))) : integerConstant(0);
    values.emplace_back(nullptr, std::make_unique<IU>(nullableIntegerType, "k"), std::move(k));
    auto v = binary(operation::Sub, binary(operation::Rem, binary(operation::Mul, x(), integerConstant(37)), integerConstant(101)), integerConstant(50));
    values.emplace_back(nullptr, std::make_unique<IU>(nullableIntegerType, "v"), std::make_unique<NullIfExpression>(std::move(v), integerConstant(7)));
    auto o = binary(operation::Rem, binary(operation::Div, x(), integerConstant(3)), integerConstant(50));
    values.emplace_back(nullptr, std::make_unique<IU>(nullableIntegerType, "o"), std::make_unique<NullIfExpression>(std::move(o), integerConstant(4)));
    ius = {values[0].iu.get(), values[1].iu.get(), values[2].iu.get(), values[3].iu.get()};
    return OperatorPtr(new Map(OperatorPtr(series.release()), std::move(values)));
}
//---------------------------------------------------------------------------
/// The value indexes of the window
enum WindowValue : uint32_t { ValueK = 0, ValueX = 1, ValueV = 2, ValueO = 3 };
//---------------------------------------------------------------------------
/// A frame bound: the mode and the offset (used by PRECEDING and FOLLOWING)
struct Bound {
    BoundMode mode;
    int32_t offset = 0;
};
//---------------------------------------------------------------------------
/// One window operation of a test
struct OperationSpec {
    /// A window function when window is set, else an aggregate
    bool window;
    uint32_t op;
    FrameMode mode;
    FrameExclusion exclusion;
    Bound start, end;
};
//---------------------------------------------------------------------------
/// The ROWS frames of the aggregates, every one of them starting at a
/// position that moves with the current row, so that it is answered
/// through the segment tree
const std::vector<std::pair<Bound, Bound>> rowFrames = {
    {{BoundMode::Preceding, 40}, {BoundMode::Following, 1100}},
    {{BoundMode::CurrentRow}, {BoundMode::Unbounded}},
    {{BoundMode::Preceding, 3}, {BoundMode::Following, 60}},
};
/// The aggregates over every frame
const AggregateFunction aggregates[] = {AggregateFunction::Sum, AggregateFunction::Count, AggregateFunction::CountStar, AggregateFunction::Min, AggregateFunction::Max};
//---------------------------------------------------------------------------
/// A frame bound of the plan
FrameBound frameBound(Bound bound) {
    FrameBound result;
    result.mode = bound.mode;
    if (bound.mode == BoundMode::Preceding || bound.mode == BoundMode::Following) result.value.assign(nullptr, std::make_unique<ConstExpression>(Value::makeInt64(bigintType, bound.offset)));
    return result;
}
//---------------------------------------------------------------------------
/// The window over the input with one order group (ordered by orderValue,
/// none when absent) holding the operations, partitioned by k when the
/// input has partitions; the output is x, then every result cast to integer
struct WindowPlan {
    OperatorPtr root;
    std::vector<IU*> output;
};
WindowPlan windowPlan(const InputSpec& spec, std::optional<uint32_t> orderValue, const std::vector<OperationSpec>& operations) {
    InputIUs ius;
    OperatorPtr input = inputPlan(spec, ius);
    std::vector<ExpressionPtr> values;
    for (IU* iu : {ius.k, ius.x, ius.v, ius.o}) values.emplace_back(nullptr, reference(iu));
    WindowPartition partition;
    if (spec.width) partition.key.push_back({ValueK, Collation{}});
    WindowOrderGroup& group = partition.orders.emplace_back();
    if (orderValue) group.order.push_back(OrderEntry{Collation{}, *orderValue, false, false});
    for (const OperationSpec& spec : operations) {
        WindowOperation& operation = group.operations.emplace_back();
        operation.window = spec.window;
        operation.op = spec.op;
        operation.frame.mode = spec.mode;
        operation.frame.exclusion = spec.exclusion;
        operation.frame.start = frameBound(spec.start);
        operation.frame.end = frameBound(spec.end);
        TypeWord type = bigintType;
        if (!spec.window) {
            auto function = static_cast<AggregateFunction>(spec.op);
            TypeWord argumentTypes[1] = {nullableIntegerType};
            type = aggregateResultType(function, argumentTypes, aggregateFunctionArity(function), true);
            operation.arg = ValueV;
        }
        operation.iu = std::make_unique<IU>(type, "w");
    }
    std::vector<IU*> results;
    for (WindowOperation& operation : group.operations) results.push_back(operation.iu.get());
    std::vector<WindowPartition> partitions;
    partitions.push_back(std::move(partition));
    auto window = std::make_unique<Window>(std::move(input), std::move(values), std::move(partitions));

    WindowPlan plan;
    plan.output.push_back(ius.x);
    std::vector<ComputedIU> casts;
    for (IU* result : results) {
        casts.emplace_back(nullptr, std::make_unique<IU>(nullableIntegerType, "r"), std::make_unique<CastExpression>(reference(result), nullableIntegerType));
        plan.output.push_back(casts.back().iu.get());
    }
    plan.root = OperatorPtr(new Map(OperatorPtr(window.release()), std::move(casts)));
    return plan;
}
//---------------------------------------------------------------------------
/// The rows of one partition in the window's order, with the peer group of each
struct ReferencePartition {
    std::vector<InputRow> rows;
    std::vector<int64_t> peerGroup;
};
//---------------------------------------------------------------------------
/// Splits the rows into partitions (NULL keys form the last one) and sorts
/// each by the order value (NULLs last), then by x
std::vector<ReferencePartition> referencePartitions(const std::vector<InputRow>& rows, std::optional<uint32_t> orderValue) {
    auto nullsLast = [](Cell cell) { return cell ? std::pair<int, int32_t>(0, *cell) : std::pair<int, int32_t>(1, 0); };
    auto orderOf = [&](const InputRow& row) { return orderValue == ValueO ? nullsLast(row.o) : orderValue == ValueX ? nullsLast(row.x) : nullsLast(Cell(0)); };
    std::vector<InputRow> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const InputRow& a, const InputRow& b) {
        if (nullsLast(a.k) != nullsLast(b.k)) return nullsLast(a.k) < nullsLast(b.k);
        return orderOf(a) < orderOf(b);
    });
    std::vector<ReferencePartition> partitions;
    for (size_t index = 0; index < sorted.size(); ++index) {
        if (index == 0 || sorted[index].k != sorted[index - 1].k) partitions.emplace_back();
        ReferencePartition& partition = partitions.back();
        bool newPeerGroup = partition.rows.empty() || orderOf(sorted[index]) != orderOf(partition.rows.back());
        partition.peerGroup.push_back(partition.rows.empty() ? 0 : partition.peerGroup.back() + (newPeerGroup ? 1 : 0));
        partition.rows.push_back(sorted[index]);
    }
    return partitions;
}
//---------------------------------------------------------------------------
/// Aggregate values of a set of rows, as the tests cast them to integer
struct Accumulator {
    int64_t rows = 0, count = 0, sum = 0;
    int32_t low = std::numeric_limits<int32_t>::max(), high = std::numeric_limits<int32_t>::min();

    void add(const Accumulator& other) {
        rows += other.rows;
        count += other.count;
        sum += other.sum;
        low = std::min(low, other.low);
        high = std::max(high, other.high);
    }
    Cell result(AggregateFunction function) const {
        switch (function) {
            case AggregateFunction::Sum: return count ? Cell(static_cast<int32_t>(sum)) : Cell();
            case AggregateFunction::Count: return Cell(static_cast<int32_t>(count));
            case AggregateFunction::CountStar: return Cell(static_cast<int32_t>(rows));
            case AggregateFunction::Min: return count ? Cell(low) : Cell();
            case AggregateFunction::Max: return count ? Cell(high) : Cell();
            default: ADD_FAILURE() << "unexpected aggregate"; return Cell();
        }
    }
};
//---------------------------------------------------------------------------
/// The aggregates of any range of rows of one partition: prefix sums for
/// the counts and the sum, sparse tables for the minimum and the maximum
class RangeAggregates {
    std::vector<int64_t> counts, sums;
    std::vector<std::vector<int32_t>> lows, highs;

    public:
    explicit RangeAggregates(const std::vector<InputRow>& rows) : counts(rows.size() + 1), sums(rows.size() + 1) {
        lows.emplace_back();
        highs.emplace_back();
        for (size_t index = 0; index < rows.size(); ++index) {
            Cell v = rows[index].v;
            counts[index + 1] = counts[index] + (v ? 1 : 0);
            sums[index + 1] = sums[index] + (v ? *v : 0);
            lows[0].push_back(v ? *v : std::numeric_limits<int32_t>::max());
            highs[0].push_back(v ? *v : std::numeric_limits<int32_t>::min());
        }
        for (size_t span = 2; span <= rows.size(); span *= 2) {
            auto& low = lows.emplace_back(rows.size() - span + 1);
            auto& high = highs.emplace_back(rows.size() - span + 1);
            for (size_t index = 0; index + span <= rows.size(); ++index) {
                low[index] = std::min(lows[lows.size() - 2][index], lows[lows.size() - 2][index + span / 2]);
                high[index] = std::max(highs[highs.size() - 2][index], highs[highs.size() - 2][index + span / 2]);
            }
        }
    }
    /// The aggregates of the rows [from, to)
    Accumulator range(int64_t from, int64_t to) const {
        Accumulator result;
        if (from >= to) return result;
        result.rows = to - from;
        result.count = counts[to] - counts[from];
        result.sum = sums[to] - sums[from];
        size_t level = 0;
        while ((int64_t(2) << level) <= to - from) ++level;
        int64_t span = int64_t(1) << level;
        result.low = std::min(lows[level][from], lows[level][to - span]);
        result.high = std::max(highs[level][from], highs[level][to - span]);
        return result;
    }
};
//---------------------------------------------------------------------------
/// The rows [first, end) of the frame of row i, before the exclusion
std::pair<int64_t, int64_t> frameRange(const ReferencePartition& partition, const std::vector<int64_t>& groupStart, const OperationSpec& spec, int64_t i) {
    auto count = static_cast<int64_t>(partition.rows.size());
    auto groups = static_cast<int64_t>(groupStart.size()) - 1;
    bool byGroup = spec.mode == FrameMode::Groups;
    int64_t position = byGroup ? partition.peerGroup[i] : i;
    // The first row of the unit (row or peer group) at a position, clipped to the partition
    auto unitStart = [&](int64_t unit) { return byGroup ? groupStart[std::clamp<int64_t>(unit, 0, groups)] : std::clamp<int64_t>(unit, 0, count); };
    int64_t from = 0, to = count;
    if (spec.start.mode == BoundMode::Preceding) from = unitStart(position - spec.start.offset);
    if (spec.start.mode == BoundMode::CurrentRow) from = unitStart(position);
    if (spec.start.mode == BoundMode::Following) from = unitStart(position + spec.start.offset);
    if (spec.end.mode == BoundMode::Preceding) to = unitStart(position - spec.end.offset + 1);
    if (spec.end.mode == BoundMode::CurrentRow) to = unitStart(position + 1);
    if (spec.end.mode == BoundMode::Following) to = unitStart(position + spec.end.offset + 1);
    if (spec.end.mode == BoundMode::Preceding && position - spec.end.offset < 0) to = 0;
    return {from, std::max(from, to)};
}
//---------------------------------------------------------------------------
/// The expected rows: x, then the value of every operation
std::vector<Row> referenceRows(const InputSpec& input, std::optional<uint32_t> orderValue, const std::vector<OperationSpec>& operations) {
    std::vector<Row> rows;
    for (const ReferencePartition& partition : referencePartitions(inputRows(input), orderValue)) {
        auto count = static_cast<int64_t>(partition.rows.size());
        RangeAggregates aggregates(partition.rows);
        std::vector<int64_t> groupStart;
        for (int64_t i = 0; i < count; ++i)
            if (i == 0 || partition.peerGroup[i] != partition.peerGroup[i - 1]) groupStart.push_back(i);
        groupStart.push_back(count);
        for (int64_t i = 0; i < count; ++i) {
            Row row{partition.rows[i].x};
            int64_t group = partition.peerGroup[i];
            for (const OperationSpec& spec : operations) {
                if (spec.window) {
                    row.push_back(Cell(static_cast<int32_t>(group + 1)));
                    continue;
                }
                auto [from, to] = frameRange(partition, groupStart, spec, i);
                // The excluded rows [gapFrom, gapTo) inside the frame, and the current row added back for TIES
                int64_t gapFrom = from, gapTo = from;
                if (spec.exclusion == FrameExclusion::CurrentRow) gapFrom = i, gapTo = i + 1;
                if (spec.exclusion == FrameExclusion::Group || spec.exclusion == FrameExclusion::Ties) gapFrom = groupStart[group], gapTo = groupStart[group + 1];
                gapFrom = std::clamp(gapFrom, from, to);
                gapTo = std::clamp(gapTo, gapFrom, to);
                Accumulator accumulator = aggregates.range(from, gapFrom);
                accumulator.add(aggregates.range(gapTo, to));
                if (spec.exclusion == FrameExclusion::Ties && from <= i && i < to) accumulator.add(aggregates.range(i, i + 1));
                row.push_back(accumulator.result(static_cast<AggregateFunction>(spec.op)));
            }
            rows.push_back(std::move(row));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}
//---------------------------------------------------------------------------
/// Every aggregate over every ROWS frame of rowFrames
std::vector<OperationSpec> rowFrameAggregates() {
    std::vector<OperationSpec> operations;
    for (auto& [start, end] : rowFrames)
        for (AggregateFunction function : aggregates) operations.push_back({false, static_cast<uint32_t>(function), FrameMode::Rows, FrameExclusion::None, start, end});
    return operations;
}
//---------------------------------------------------------------------------
/// Runs the window with 1 and 8 workers and compares with the reference
void expectReference(const InputSpec& input, std::optional<uint32_t> orderValue, const std::vector<OperationSpec>& operations) {
    std::vector<Row> expected = referenceRows(input, orderValue, operations);
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE("rows " + std::to_string(input.n) + ", width " + std::to_string(input.width) + ", workers " + std::to_string(workers));
        WindowPlan plan = windowPlan(input, orderValue, operations);
        RunOutcome outcome = runCollected(std::move(plan.root), plan.output, workers);
        ASSERT_EQ(outcome.sqlState, "") << outcome.message;
        ASSERT_EQ(outcome.rows.size(), expected.size());
        for (size_t index = 0; index < expected.size(); ++index) ASSERT_EQ(outcome.rows[index], expected[index]) << "row of x = " << *expected[index][0];
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(WindowSegmentTrees, RowFrameAggregatesMatchTheReference) {
    // Fewer than 32 rows (no tree level), exactly 32 (one entry), 1024
    // (one level-1 entry), partitions that begin inside blocks of 32 and
    // of 1024 rows with a NULL partition, and 40000 rows (a level-2 entry)
    const InputSpec inputs[] = {{20, 0, -1}, {32, 0, -1}, {33, 0, -1}, {1024, 0, -1}, {3000, 700, 2}, {2500, 1100, -1}, {5000, 45, 7}, {40000, 0, -1}};
    for (const InputSpec& input : inputs) expectReference(input, ValueX, rowFrameAggregates());
}
//---------------------------------------------------------------------------
TEST(WindowSegmentTrees, ExcludedRowsAreLeftOutOfTheTreeWalk) {
    // Two pieces around the current row or its peer group; the current row is
    // added between them for EXCLUDE TIES
    std::vector<OperationSpec> operations;
    for (FrameExclusion exclusion : {FrameExclusion::CurrentRow, FrameExclusion::Group, FrameExclusion::Ties})
        for (AggregateFunction function : {AggregateFunction::Sum, AggregateFunction::CountStar, AggregateFunction::Min})
            operations.push_back({false, static_cast<uint32_t>(function), FrameMode::Groups, exclusion, {BoundMode::Preceding, 3}, {BoundMode::Following, 40}});
    for (const InputSpec& input : {InputSpec{2100, 0, -1}, InputSpec{2600, 900, 1}}) expectReference(input, ValueO, operations);
}
//---------------------------------------------------------------------------
TEST(WindowSegmentTrees, PeerGroupCountsMatchTheReference) {
    // dense_rank and GROUPS frames read the distinct-count tree; the order
    // key has ties and a NULL peer group
    const OperationSpec denseRank{true, static_cast<uint32_t>(WindowFunction::DenseRank), FrameMode::Range, FrameExclusion::None, {BoundMode::Unbounded}, {BoundMode::CurrentRow}};
    auto sum = static_cast<uint32_t>(AggregateFunction::Sum), countStar = static_cast<uint32_t>(AggregateFunction::CountStar);
    const std::vector<OperationSpec> operations = {
        denseRank,
        {false, sum, FrameMode::Groups, FrameExclusion::None, {BoundMode::Preceding, 1}, {BoundMode::Following, 2}},
        {false, countStar, FrameMode::Groups, FrameExclusion::Ties, {BoundMode::Preceding, 2}, {BoundMode::CurrentRow}},
        {false, sum, FrameMode::Groups, FrameExclusion::None, {BoundMode::Unbounded}, {BoundMode::Preceding, 1}},
        {false, countStar, FrameMode::Groups, FrameExclusion::Group, {BoundMode::CurrentRow}, {BoundMode::Following, 40}},
    };
    const InputSpec inputs[] = {{1, 0, -1}, {31, 0, -1}, {1200, 0, -1}, {3000, 700, 2}, {40000, 9000, 3}};
    for (const InputSpec& input : inputs) expectReference(input, ValueO, operations);
}
//---------------------------------------------------------------------------
TEST(WindowSegmentTrees, WithoutOrderKeysEveryPartitionIsOnePeerGroup) {
    const std::vector<OperationSpec> operations = {
        {true, static_cast<uint32_t>(WindowFunction::DenseRank), FrameMode::Range, FrameExclusion::None, {BoundMode::Unbounded}, {BoundMode::CurrentRow}},
        {false, static_cast<uint32_t>(AggregateFunction::Sum), FrameMode::Groups, FrameExclusion::None, {BoundMode::Preceding, 1}, {BoundMode::CurrentRow}},
    };
    for (const InputSpec& input : {InputSpec{100, 0, -1}, InputSpec{1500, 400, 1}}) expectReference(input, std::nullopt, operations);
}
//---------------------------------------------------------------------------
TEST(WindowSegmentTrees, TreesAreBuiltOnlyForTheOperationsThatReadThem) {
    // Aggregates build a segment tree; dense_rank and GROUPS frames the group's distinct-count tree
    auto rowNumber = static_cast<uint32_t>(WindowFunction::RowNumber), denseRank = static_cast<uint32_t>(WindowFunction::DenseRank), sum = static_cast<uint32_t>(AggregateFunction::Sum);
    const Bound unbounded{BoundMode::Unbounded}, current{BoundMode::CurrentRow};
    struct Case {
        const char* name;
        OperationSpec operation;
        bool segmentTree, distinctTree;
    } cases[] = {
        {"row_number", {true, rowNumber, FrameMode::Rows, FrameExclusion::None, unbounded, current}, false, false},
        {"sum over rows", {false, sum, FrameMode::Rows, FrameExclusion::None, {BoundMode::Preceding, 2}, current}, true, false},
        {"dense_rank", {true, denseRank, FrameMode::Range, FrameExclusion::None, unbounded, current}, false, true},
        {"sum over groups", {false, sum, FrameMode::Groups, FrameExclusion::None, {BoundMode::Preceding, 1}, current}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowPlan plan = windowPlan({100, 30, -1}, ValueO, {c.operation});
        std::string program;
        RunOutcome outcome = runCollected(std::move(plan.root), plan.output, 1, &program);
        ASSERT_EQ(outcome.sqlState, "") << outcome.message;
        EXPECT_EQ(outcome.rows.size(), 100u);
        EXPECT_EQ(program.find("buildSegmentTreeDone") != std::string::npos, c.segmentTree);
        EXPECT_EQ(program.find("buildDistinctCountTreeDone") != std::string::npos, c.distinctTree);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
