#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of COALESCE(a, b, ...): evaluates the arguments only until one is not NULL
class CoalesceTranslator : public ExpressionTranslator {
    public:
    /// Constructor; creates the translators of the arguments in order
    CoalesceTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The first argument that is not NULL, merged in the block "coalesce"
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
