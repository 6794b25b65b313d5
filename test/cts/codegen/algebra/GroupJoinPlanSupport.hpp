#pragma once
//---------------------------------------------------------------------------
#include "PlanRunTestSupport.hpp"
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include <map>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Group joins over two inline tables (left (k, v), right (k, w), nullable
// integers), run through compilePlan, and the rows a join followed by a
// grouping gives for them, computed here
//---------------------------------------------------------------------------
namespace talvo::groupjoinplansupport {
//---------------------------------------------------------------------------
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
/// A row of an input: key and value
struct InputRow {
    /// The key
    Cell key;
    /// The value
    Cell value;
};
//---------------------------------------------------------------------------
/// How a group join is built
struct GroupJoinShape {
    /// The method
    GroupJoinMethod method = GroupJoinMethod::EagerRight;
    /// Inner, or outer
    GroupJoinBehavior behavior = GroupJoinBehavior::Inner;
    /// Do NULL keys equal each other (the pair came from "is")?
    bool nullsEqual = false;
    /// Does the left side aggregate too (sum(v) weighted by the match count, any(v))?
    bool leftAggregates = true;
    /// Does the right side count its distinct values?
    bool distinctRight = false;
    /// Does the plan above the group join read the left row's value?
    bool readLeftValue = false;
};
//---------------------------------------------------------------------------
/// An inline table of (key, value) rows
inline std::unique_ptr<InlineTable> makeInput(const std::vector<InputRow>& rows, std::vector<IU*>& ius) {
    std::vector<std::vector<std::unique_ptr<Expression>>> values;
    for (auto& row : rows) {
        values.emplace_back();
        values.back().push_back(integerConstant(row.key));
        values.back().push_back(integerConstant(row.value));
    }
    return makeInlineTable(2, std::move(values), ius);
}
//---------------------------------------------------------------------------
/// The result type of an aggregate over a nullable integer
inline TypeWord aggregateType(AggregateFunction op, bool forceNullable) {
    TypeWord argument = nullableIntegerType;
    return aggregateResultType(op, &argument, aggregateFunctionArity(op), forceNullable);
}
//---------------------------------------------------------------------------
/// Builds the group join and runs it in the mode; the output columns are
/// the left key, the right key, count(*), sum(w), count(w), [count(distinct
/// w)], with left aggregates sum(v) (weighted) and any(v), and [v, read
/// from the left input above the group join], all as integers
inline RunOutcome runGroupJoin(const GroupJoinShape& shape, const std::vector<InputRow>& left, const std::vector<InputRow>& right, uint32_t workers, std::string* program = nullptr, CompilationMode mode = CompilationMode::Interpreted) {
    std::vector<IU*> leftIUs, rightIUs;
    auto leftInput = makeInput(left, leftIUs);
    auto rightInput = makeInput(right, rightIUs);
    auto* join = new GroupJoin(OperatorPtr(leftInput.release()), OperatorPtr(rightInput.release()), shape.behavior);
    OperatorPtr root(join);
    join->groupJoinMethod = shape.method;
    ExpressionParent parent(static_cast<Operator*>(join));
    for (IU* iu : leftIUs) join->valuesLeft.emplace_back(parent, reference(iu));
    for (IU* iu : rightIUs) join->valuesRight.emplace_back(parent, reference(iu));
    TypeWord compareType = typeword::withNullable(typeword::make(SqlTypeId::Integer), shape.nullsEqual);
    join->addKeyPair(0, std::make_unique<IU>(nullableIntegerType, "lk"), 0, std::make_unique<IU>(nullableIntegerType, "rk"), compareType, Collation{});
    auto addAggregate = [&](std::vector<Aggregate>& list, AggregateFunction op, uint32_t arg, bool forceNullable, bool distinct) {
        auto& aggregate = list.emplace_back();
        aggregate.op = op;
        aggregate.arg = arg;
        aggregate.distinct = distinct;
        attachIU(aggregate.iu, join, std::make_unique<IU>(aggregateType(op, forceNullable), aggregateFunctionName(static_cast<uint32_t>(op))));
        return aggregate.iu.get();
    };
    std::vector<IU*> output{join->keyLeft[0].iu.get(), join->keyRight[0].iu.get()};
    IU* count = addAggregate(join->aggregatesRight, AggregateFunction::CountStar, 0, true, false);
    output.push_back(count);
    output.push_back(addAggregate(join->aggregatesRight, AggregateFunction::Sum, 1, true, false));
    output.push_back(addAggregate(join->aggregatesRight, AggregateFunction::Count, 1, true, false));
    if (shape.distinctRight) output.push_back(addAggregate(join->aggregatesRight, AggregateFunction::Count, 1, true, true));
    if (shape.leftAggregates) {
        output.push_back(addAggregate(join->aggregatesLeft, AggregateFunction::Sum, 1, false, false));
        join->duplicateSensitive.push_back(true);
        output.push_back(addAggregate(join->aggregatesLeft, AggregateFunction::Any, 1, false, false));
        join->duplicateSensitive.push_back(false);
        join->countStar.assign(parent, reference(count));
    }
    if (shape.readLeftValue) output.push_back(leftIUs[1]);
    auto map = std::make_unique<Map>(std::move(root), std::vector<ComputedIU>());
    std::vector<IU*> columns;
    for (IU* iu : output) {
        auto column = std::make_unique<IU>(nullableIntegerType, "c");
        columns.push_back(column.get());
        map->values.emplace_back(map.get(), std::move(column), std::make_unique<CastExpression>(reference(iu), nullableIntegerType));
    }
    return runCollected(OperatorPtr(map.release()), columns, workers, program, mode);
}
//---------------------------------------------------------------------------
/// The rows of a join of the inputs on the key followed by a grouping by the
/// left row, in the columns of runGroupJoin
inline std::vector<Row> referenceRows(const GroupJoinShape& shape, const std::vector<InputRow>& left, const std::vector<InputRow>& right) {
    std::vector<Row> rows;
    for (auto& l : left) {
        int32_t matches = 0, counted = 0;
        Cell sum;
        std::map<int32_t, bool> distinct;
        for (auto& r : right) {
            bool equal = (l.key && r.key) ? *l.key == *r.key : (shape.nullsEqual && !l.key && !r.key);
            if (!equal) continue;
            ++matches;
            if (r.value) {
                ++counted;
                sum = sum.value_or(0) + *r.value;
                distinct[*r.value] = true;
            }
        }
        if (!matches && shape.behavior == GroupJoinBehavior::Inner) continue;
        Row row{l.key, matches ? l.key : Cell(), matches, sum, counted};
        if (shape.distinctRight) row.push_back(static_cast<int32_t>(distinct.size()));
        if (shape.leftAggregates) {
            row.push_back(l.value ? Cell(*l.value * std::max(matches, 1)) : Cell());
            row.push_back(l.value);
        }
        if (shape.readLeftValue) row.push_back(l.value);
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}
//---------------------------------------------------------------------------
/// Are the non-NULL keys of the rows distinct?
inline bool hasUniqueKeys(const std::vector<InputRow>& rows) {
    std::map<int32_t, bool> seen;
    for (auto& row : rows)
        if (row.key && !seen.emplace(*row.key, true).second) return false;
    return true;
}
//---------------------------------------------------------------------------
/// Random rows: keys in 0 .. keyRange - 1 (NULL one time in nullEvery),
/// values in -50 .. 50 (NULL as often)
inline std::vector<InputRow> randomRows(std::mt19937& random, uint32_t count, int32_t keyRange, uint32_t nullEvery) {
    std::vector<InputRow> rows;
    auto cell = [&](int32_t low, int32_t high) -> Cell {
        if (nullEvery && random() % nullEvery == 0) return Cell();
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (uint32_t index = 0; index < count; ++index) rows.push_back({cell(0, keyRange - 1), cell(-50, 50)});
    return rows;
}
/// count rows with the keys 0 .. count - 1 (one NULL key when withNull) and random values
inline std::vector<InputRow> uniqueKeyRows(std::mt19937& random, uint32_t count, bool withNull) {
    std::vector<InputRow> rows = randomRows(random, count, 1, 5);
    for (uint32_t index = 0; index < count; ++index) rows[index].key = static_cast<int32_t>(index);
    if (withNull && count) rows[count / 2].key = Cell();
    return rows;
}
//---------------------------------------------------------------------------
/// A pair of inputs with what it exercises
struct InputCase {
    /// What the inputs exercise
    std::string name;
    /// The left rows
    std::vector<InputRow> left;
    /// The right rows
    std::vector<InputRow> right;
};
/// Inputs with NULL keys, duplicates, empty sides, and enough rows for parallel morsels
inline std::vector<InputCase> inputCases() {
    std::mt19937 random(32);
    std::vector<InputCase> cases;
    cases.push_back({"unique left keys with a NULL key", uniqueKeyRows(random, 40, true), randomRows(random, 300, 50, 7)});
    cases.push_back({"duplicate left keys", randomRows(random, 60, 12, 6), randomRows(random, 200, 15, 6)});
    cases.push_back({"empty right input", uniqueKeyRows(random, 10, true), {}});
    cases.push_back({"empty left input", {}, randomRows(random, 50, 5, 4)});
    cases.push_back({"many right rows per key", uniqueKeyRows(random, 300, true), randomRows(random, 5000, 400, 9)});
    cases.push_back({"many left rows", randomRows(random, 3000, 900, 11), randomRows(random, 3000, 1000, 11)});
    return cases;
}
/// The shapes of a method: inner and outer, "=" and "is" keys, with and without left aggregates and DISTINCT
inline std::vector<GroupJoinShape> shapesOf(GroupJoinMethod method) {
    std::vector<GroupJoinShape> shapes;
    for (auto behavior : {GroupJoinBehavior::Inner, GroupJoinBehavior::Outer})
        for (bool nullsEqual : {false, true})
            for (bool leftAggregates : {false, true}) shapes.push_back({method, behavior, nullsEqual, leftAggregates, false});
    shapes.push_back({method, GroupJoinBehavior::Outer, false, true, true});
    return shapes;
}
/// The name of a shape for traces
inline std::string shapeName(const GroupJoinShape& shape) {
    std::string name = shape.behavior == GroupJoinBehavior::Inner ? "inner" : "outer";
    name += shape.nullsEqual ? ", is" : ", =";
    if (shape.leftAggregates) name += ", left aggregates";
    if (shape.distinctRight) name += ", distinct";
    return name;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
