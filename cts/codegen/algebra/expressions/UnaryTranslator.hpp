#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of a unary operation: its type's function on the operand, promoted where needed
class UnaryTranslator : public ExpressionTranslator {
    public:
    /// Constructor; creates the operand's translator
    UnaryTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The function on the operand, raising run-time errors
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
