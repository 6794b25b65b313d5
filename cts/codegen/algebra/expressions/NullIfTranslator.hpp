#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of NULLIF(input, compare)
class NullIfTranslator : public ExpressionTranslator {
    public:
    /// Constructor; creates the translators of input and compare
    NullIfTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The input, or NULL where it equals the compare value; a string input owned on the way is freed or handed on
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
