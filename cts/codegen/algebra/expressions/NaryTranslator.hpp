#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
#include "rts/runtime/Value.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class NaryFunction;
class Pipeline;
//---------------------------------------------------------------------------
/// The translator of an n-ary function call: the function found for the
/// argument types, its arguments cast to its parameter types. A function
/// whose state is only read once set up (a pattern compiled from constant
/// arguments) gets it in the global state: the plan's initialisation sets it
/// up once per run, every worker uses it, the cleanup step releases it (also
/// after a failed or cancelled run). Other functions keep a state per
/// evaluation.
class NaryTranslator : public ExpressionTranslator {
    public:
    /// The function chosen for the argument types
    const NaryFunction* function;
    /// The parameter type of every argument
    std::vector<TypeWord> targetTypes;
    /// Every constant argument cast to its parameter type; empty values for the others
    std::vector<Value> constants;
    /// The offset of the function's state in the global state; 0 without
    uint32_t stateOffset = 0;

    /// Constructor; chooses the function, creates the arguments' translators
    /// and reserves the function's state
    NaryTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// Sets up the function's state
    void setupGlobalState() override;
    /// Releases the function's state
    void cleanupGlobalState() override;
    /// The function on the cast arguments, raising run-time errors
    SQLValue evaluate(ConsumerContext& consumer) override;
    /// AND or OR evaluated from left to right, each operand only where the
    /// ones before leave the result open
    SQLValue evaluateConnective(ConsumerContext& consumer, bool disjunctive);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
