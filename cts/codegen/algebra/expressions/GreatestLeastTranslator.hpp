#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of GREATEST(a, b, ...) and LEAST(a, b, ...): a running extreme that skips NULL arguments
class GreatestLeastTranslator : public ExpressionTranslator {
    public:
    /// Constructor; creates the translators of the arguments in order
    GreatestLeastTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The extreme under the collation, the first of equal ones; string copies not chosen are freed
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
