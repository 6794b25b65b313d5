#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class QuantifiedExpression;
//---------------------------------------------------------------------------
/// The last step of simplifying a quantified comparison whose list holds
/// only constants and whose input is not constant: replaces the expression
/// in self by a constant, a single comparison, an IN or its negation (with
/// a NULL term for NULLs of the list), then simplifies the replacement with
/// mode; leaves it in place when a bound cannot be converted to the input's
/// type. The replacement agrees with the quantified comparison also for a
/// NULL input.
void rewriteQuantifiedList(QuantifiedExpression& expression, OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
