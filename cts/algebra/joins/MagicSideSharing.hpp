#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OperatorPtr;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Lets the unnested right side of each join with a magic input read the
/// join's left input instead of recomputing it. The pattern is the one a
/// correlated subquery over a table that the outer query joins on the
/// correlated keys leaves: the left input is A ⋈ T on A.k = T.x with A
/// unique on k, the magic input groups k, and the right side joins the
/// magic scan with an equal copy of T on the same keys. That join meets
/// exactly the T rows of the left input (every key of the magic input is
/// the k of one A row that has partners in T), so it becomes a temp scan of
/// the left input, materialised once, and the magic input goes. Runs after
/// join ordering, before equal subtrees are shared.
void shareMagicSides(OptimizerOptions& context, OperatorPtr& root);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
