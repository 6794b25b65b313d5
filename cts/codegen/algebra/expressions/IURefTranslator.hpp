#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of a reference to an IU: the value the consumer context binds to it
class IURefTranslator : public ExpressionTranslator {
    public:
    /// Constructor; no operands
    IURefTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The IU's value; without indicator when the expression's type is NOT NULL
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
