#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of an expression that raises its error when it is evaluated
class ErrorTranslator : public ExpressionTranslator {
    public:
    /// Constructor; no operands
    ErrorTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The call that raises the expression's SQLSTATE and message, then a zero of the result type that keeps the code well typed
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
