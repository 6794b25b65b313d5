#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/JoinType.hpp"
#include "cts/optimizer/Selectivities.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
struct JoinKeys;
struct OptimizerOptions;
//---------------------------------------------------------------------------
// Stand-in until cardinality estimation lands: the selectivities come from
// the stand-in column estimates (ColumnEstimate) of the compared operands and
// of the residual predicates, combined with exponential back-off; the semi
// selectivities equal the selectivity (every output row counts as one
// matched row on each side), and the priority flag is never set. The real
// estimation replaces the insides behind the same names.
//---------------------------------------------------------------------------
/// The selectivity of the equi-keys and residuals of a split join condition
/// between inputs of the given cardinalities; {1, 1, 1, type, 0} without
/// keys and residuals. The type is only stored in the result.
JoinSelectivity estimateJoinSelectivity(OptimizerOptions& context, const JoinKeys& keys, JoinType type, double leftCardinality, double rightCardinality);
/// The selectivity of a conjunction of predicates as join keys; priority
/// receives the estimator's priority flag. 1.0 and a clear flag for none.
double estimateKeySelectivity(OptimizerOptions& context, Expression* const* predicates, uint32_t count, bool& priority);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
