/*
 * Reads and writes aggregates in plan JSON through one shared code path, with the serializer
 * deciding the direction. Each list element goes through Aggregate::visit, which settles the
 * function first, since its arity then selects the argument members that visitFunctionArguments
 * handles.
 */
#include "cts/algebra/aggregation/Aggregate.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void Aggregate::visit(const PlanSerializer& serializer, Operator* owner)
// The arguments that the function's arity asks for; order and distinct only when set
{
    serializer.member("op", &op, readJsonEnum<AggregateFunction, aggregateFunctionName>, writeJsonEnum<AggregateFunction, aggregateFunctionName>);
    // Both members may be absent from the JSON, so they are reset here; otherwise a reused object
    // would keep its old values.
    if (serializer.isReading()) {
        order = 0;
        distinct = false;
    }
    // For example, stringagg has arity 2 and visits both arguments with their collations, sum
    // visits only the first pair, and countstar visits none.
    visitFunctionArguments(serializer, aggregateFunctionArity(op), arg, arg2, collate, collate2);
    serializer.iu("iu", owner, iu, false);
    serializer.member("order", &order, readJsonUInt32, writeJsonUInt32, order ? JSONSerializer::Optional : JSONSerializer::Omit);
    serializer.member("distinct", &distinct, readJsonBool, writeJsonBool, distinct ? JSONSerializer::Optional : JSONSerializer::Omit);
}
//---------------------------------------------------------------------------
void visitFunctionArguments(const PlanSerializer& serializer, uint32_t count, uint32_t& arg, uint32_t& arg2, Collation& collate, Collation& collate2)
// Reading starts from no arguments
{
    // Members beyond count are not visited below, so without this reset they would keep stale
    // values after reading a function of smaller arity.
    if (serializer.isReading()) {
        arg = arg2 = 0;
        collate = collate2 = Collation{};
    }
    if (count >= 1) {
        serializer.member("arg", &arg, readJsonUInt32, writeJsonUInt32);
        serializer.member("collate", &collate, readJsonCollation, writeJsonCollation, JSONSerializer::Optional);
    }
    if (count == 2) {
        serializer.member("arg2", &arg2, readJsonUInt32, writeJsonUInt32);
        serializer.member("collate2", &collate2, readJsonCollation, writeJsonCollation, JSONSerializer::Optional);
    }
}
//---------------------------------------------------------------------------
void visitAggregates(const PlanSerializer& serializer, const char* key, std::vector<Aggregate>& aggregates, Operator* owner)
// One single-line object per aggregate
{
    serializer.recordList(key, aggregates, false, [owner](Aggregate& aggregate, const PlanSerializer& element) { aggregate.visit(element, owner); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
