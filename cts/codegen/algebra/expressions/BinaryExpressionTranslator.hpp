#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of a binary operation such as an addition
class BinaryExpressionTranslator : public ExpressionTranslator {
    public:
    /// Constructor; creates the translators of the left and then the right operand
    BinaryExpressionTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The operation over both operands; NULL when no function exists for their types
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
