#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/Operator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Rebuilds the region of inner joins (without magic input and without
/// fixed sides) and of the filters between them that starts at the join held
/// by slot: the conditions become one list of conjuncts over the relations
/// below the region; conjuncts over at most one relation become filters on
/// it, equated IUs of small classes gain their implied equalities, every
/// relation is optimised in PushDownPredicates, and new inner joins are built greedily
/// along the conjunct list (cross products last). Join ordering starts from the result.
void normaliseInnerJoinRegion(OptimizerOptions& context, OperatorPtr& slot);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
