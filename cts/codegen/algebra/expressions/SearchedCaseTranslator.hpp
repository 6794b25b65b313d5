#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of CASE WHEN condition THEN result ... [ELSE result] END
class SearchedCaseTranslator : public ExpressionTranslator {
    public:
    /// Constructor; creates the translators of each condition and result, then of the else result
    SearchedCaseTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The result of the first branch whose condition holds, else the else result or NULL; each result computed on its own path
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
