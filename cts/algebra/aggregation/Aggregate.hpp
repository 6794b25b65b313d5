#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "infra/util/Collation.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IU;
class Operator;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// One aggregate computation of a grouping operator. The arguments are
/// indices into the owner's list of values; the owner produces the IU.
struct Aggregate {
    /// The function
    AggregateFunction op = AggregateFunction::CountStar;
    /// The first argument's value index (arity 1 or 2)
    uint32_t arg = 0;
    /// The second argument's value index (arity 2)
    uint32_t arg2 = 0;
    /// The result
    std::unique_ptr<IU> iu;
    /// The collation of the first argument
    Collation collate{};
    /// The collation of the second argument
    Collation collate2{};
    /// The 1-based position of the owner's order list; 0 for none
    uint32_t order = 0;
    /// Is it a DISTINCT aggregate?
    bool distinct = false;

    /// The members of one aggregate in plan JSON; owner produces the IU
    void visit(const PlanSerializer& serializer, Operator* owner);
};
//---------------------------------------------------------------------------
/// The argument members of a call with count value arguments: "arg" and
/// "collate" for one or two, "arg2" and "collate2" for two; reading starts
/// from arguments 0 without collation
void visitFunctionArguments(const PlanSerializer& serializer, uint32_t count, uint32_t& arg, uint32_t& arg2, Collation& collate, Collation& collate2);
/// A list of aggregates as a JSON array of single-line objects (required)
void visitAggregates(const PlanSerializer& serializer, const char* key, std::vector<Aggregate>& aggregates, Operator* owner);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
