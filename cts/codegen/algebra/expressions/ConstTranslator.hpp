#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of a literal: an IR constant of its value
class ConstTranslator : public ExpressionTranslator {
    public:
    /// Constructor; no operands
    ConstTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// A constant of the literal's value (marker 2); NULL as the NULL of its type
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
