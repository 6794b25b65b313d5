#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OperatorPtr;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Reorders the join tree held by slot and writes the result back into the
/// slot, under the parent of the join it held. The region reordered is the
/// tree of joins whose sides are not fixed, with the selects between them;
/// its relations (the operators below the region) are optimised in phase 3
/// on the way, so join trees nested below a relation are ordered first.
/// minimum is a lower bound of the relation count; the join passes 0.
///
/// Stand-in until join ordering lands: the given join tree is kept as it
/// is. The walk over the region is the real one: the relations are optimised
/// in phase 3 through their slots (and may replace themselves there), the
/// conditions of the region's joins and selects are simplified in phase 3,
/// and no magic input is visited. Results never change.
void optimizeJoinOrder(OptimizerOptions& context, OperatorPtr& slot, uint32_t minimum);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
