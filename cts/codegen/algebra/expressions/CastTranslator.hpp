#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of a type conversion
class CastTranslator : public ExpressionTranslator {
    public:
    /// Constructor; creates the operand's translator
    CastTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The operand cast to the expression's type; CAST ... OR NULL turns failures into NULL
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
