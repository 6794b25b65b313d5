#pragma once
//---------------------------------------------------------------------------
#include "PlanRunTestSupport.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include <set>
#include <vector>
//---------------------------------------------------------------------------
/// What the tests of the grouping translators share: the aggregates every
/// test plan computes over its value column and their reference results
namespace talvo::groupingtestsupport {
//---------------------------------------------------------------------------
using planruntestsupport::Cell;
using planruntestsupport::Row;
//---------------------------------------------------------------------------
/// A nullable bigint
inline const TypeWord bigintType = typeword::make(SqlTypeId::BigInt, 0, 0, true);
//---------------------------------------------------------------------------
/// The aggregates of the test plans, in output order
enum Output { CountStar, CountV, SumV, MinV, MaxV, CountDistinctV, SumDistinctV, outputCount };
//---------------------------------------------------------------------------
/// Adds the aggregates of Output over v to the group by; DISTINCT ones only
/// with withDistinct (else they aggregate every value). The result IUs in Output order.
inline std::vector<IU*> addTestAggregates(GroupBy& groupBy, IU* v, GroupByInterningIndex& index, bool withDistinct) {
    struct Spec {
        AggregateFunction function;
        bool distinct;
        TypeWord type;
    };
    const Spec specs[outputCount] = {{AggregateFunction::CountStar, false, bigintType}, {AggregateFunction::Count, false, bigintType}, {AggregateFunction::Sum, false, bigintType},
                                     {AggregateFunction::Min, false, planruntestsupport::nullableIntegerType}, {AggregateFunction::Max, false, planruntestsupport::nullableIntegerType},
                                     {AggregateFunction::Count, true, bigintType}, {AggregateFunction::Sum, true, bigintType}};
    std::vector<IU*> results;
    for (const Spec& spec : specs) {
        std::unique_ptr<Expression> args[1] = {planruntestsupport::reference(v)};
        Collation collations[1] = {Collation{}};
        results.push_back(groupBy.addAggregate(spec.function, spec.function == AggregateFunction::CountStar ? nullptr : args, collations, spec.type, 0, spec.distinct && withDistinct, &index));
    }
    return results;
}
//---------------------------------------------------------------------------
/// The aggregates of Output over the values, as the tests compute them
inline Row expectedAggregates(const std::vector<Cell>& values) {
    int64_t count = 0, sum = 0, distinctSum = 0;
    std::set<int32_t> distinct;
    Cell low, high;
    for (Cell value : values) {
        if (!value) continue;
        ++count;
        sum += *value;
        low = low ? std::min(*low, *value) : *value;
        high = high ? std::max(*high, *value) : *value;
        if (distinct.insert(*value).second) distinctSum += *value;
    }
    auto asCell = [](int64_t value) { return Cell(static_cast<int32_t>(value)); };
    return {asCell(static_cast<int64_t>(values.size())), asCell(count), count ? asCell(sum) : Cell(), low, high, asCell(static_cast<int64_t>(distinct.size())), count ? asCell(distinctSum) : Cell()};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
