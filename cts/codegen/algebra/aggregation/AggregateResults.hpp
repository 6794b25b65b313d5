#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class AggregationLogic;
class CodeGen;
//---------------------------------------------------------------------------
// The results of an operator's aggregates, one value per aggregate in the
// operator's order, evaluated from the logic's result expressions. Nodes
// shared by several results are emitted once per call.
//---------------------------------------------------------------------------
/// The results from a group's state row
void computeAggregateResults(const AggregationLogic& logic, IRBytePtr row, std::vector<SQLValue>& results);
/// The results of a group without any input row: 0 for the counts, NULL otherwise
void computeEmptyAggregateResults(const AggregationLogic& logic, CodeGen& codegen, std::vector<SQLValue>& results);
/// The results from a state row where the components whose bit is set in
/// componentSet (indexed by component index) are finalised as if every
/// input had been seen multiplicity times
void computeAggregateResultsWithMultiplicity(const AggregationLogic& logic, IRBytePtr row, IRUInt64 multiplicity, const std::vector<bool>& componentSet, std::vector<SQLValue>& results);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
