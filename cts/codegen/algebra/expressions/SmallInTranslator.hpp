#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of an IN list tested by one equality per list value,
/// combined without branches; a failed cast to the list's type, or a NULL
/// input of a column without NULL values, skips the chain
class SmallInTranslator : public ExpressionTranslator {
    public:
    /// Constructor; creates the translators of the inputs
    SmallInTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// Does a list row equal the inputs? NULL for a NULL input when the result type is nullable
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
