#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/joins/JoinType.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
struct JoinKeys;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// The selectivity of the equi-keys and residuals of a split join condition
/// between inputs of the given cardinalities, from the column estimates of
/// the key expressions and residual predicates. A key pair on a table's
/// single-column primary key, key pairs that bind every column of a
/// composite primary key, and several key pairs between the same two
/// scanned tables (one compound key) are recognised; every other pair or
/// residual is an independent term, and the terms are combined with
/// exponential back-off. keyJoin of the result is set when the keys bind a
/// primary key. {1, 1, 1, type, false} without keys and residuals. The type
/// is only stored in the result; the cardinalities only shape the semi
/// factors. Never fails.
JoinSelectivity estimateJoinSelectivity(OptimizerOptions& context, const JoinKeys& keys, JoinType type, double leftCardinality, double rightCardinality);
/// The selectivity of a conjunction of predicates; keyEquality receives
/// whether it is an equality on a primary-key column (for one predicate) or
/// binds a primary key (for several). 1.0 and a clear flag for none.
double estimateConjunctionSelectivity(OptimizerOptions& context, Expression* const* predicates, uint32_t count, bool& keyEquality);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
