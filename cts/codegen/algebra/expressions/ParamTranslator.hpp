#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of a statement parameter: loads its value from the bound parameter buffer
class ParamTranslator : public ExpressionTranslator {
    public:
    /// Constructor; no operands
    ParamTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The parameter's value and, for a nullable type, its null byte; owned by the buffer (marker 1), so no consumer frees it
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
