#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/ExpressionTranslator.hpp"
#include "rts/runtime/Value.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class NaryFunction;
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of an n-ary function call: the function found for the
/// argument types, its arguments cast to its parameter types. The function
/// runs without state: functions with state (compiled patterns) take their
/// per-row path.
class NaryTranslator : public ExpressionTranslator {
    public:
    /// The function chosen for the argument types
    const NaryFunction* function;
    /// The parameter type of every argument
    std::vector<TypeWord> targetTypes;
    /// Every constant argument cast to its parameter type; empty values for the others
    std::vector<Value> constants;

    /// Constructor; chooses the function and creates the arguments' translators
    NaryTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// The function on the cast arguments, raising run-time errors
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
