#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of input OP ALL|SOME (values): a chain of comparisons that
/// stops at the first decisive one
class QuantifiedTranslator : public ExpressionTranslator {
    public:
    /// Constructor; creates the translators of the input, then of the values
    QuantifiedTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The three-valued result; a string input owned on the way is freed in the join block
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
