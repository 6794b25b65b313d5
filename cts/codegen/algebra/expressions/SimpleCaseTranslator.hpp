#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of CASE input WHEN value THEN result ... [ELSE result] END:
/// a chain of equality tests, or one switch over small integer-like inputs
/// compared with more than two constants of the input's type
class SimpleCaseTranslator : public ExpressionTranslator {
    public:
    /// Constructor; creates the translators of the input, each value and result, then of the else result
    SimpleCaseTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The result of the first value equal to the input, else the else result or NULL
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
