#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of a comparison of two values; > and >= swap the operands of < and <=
class ComparisonTranslator : public ExpressionTranslator {
    public:
    /// Constructor; creates the translators of the left and then the right operand
    ComparisonTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The comparison of the operands, the left one's code first
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
