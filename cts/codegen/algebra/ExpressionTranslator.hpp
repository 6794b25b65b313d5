#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/SQLValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class ConsumerContext;
class Expression;
//---------------------------------------------------------------------------
/// The compiler of one expression: evaluates it in a consumer context and
/// may keep global and local state like an operator translator. Owned by
/// the compilation context, keyed by its expression.
class ExpressionTranslator {
    public:
    /// The compilation context, not owned
    CompilationContext* context;
    /// The translated expression, not owned
    Expression* expression;

    /// Constructor
    ExpressionTranslator(CompilationContext& context, Expression* expression) : context(&context), expression(expression) {}
    /// Destructor
    virtual ~ExpressionTranslator();
    ExpressionTranslator(const ExpressionTranslator&) = delete;
    ExpressionTranslator& operator=(const ExpressionTranslator&) = delete;

    /// Declares the IR functions (init step)
    virtual void declareFunctions();
    /// Generates the IR functions (init step)
    virtual void generateFunctions();
    /// Sets up the global state (init step)
    virtual void setupGlobalState();
    /// Releases the global state (cleanup step)
    virtual void cleanupGlobalState();
    /// Initialises the pipeline's local state
    virtual void initializeLocalState();
    /// Prepares the local state for a preemption
    virtual void preemptLocalState();
    /// Destroys the local state
    virtual void destroyLocalState();
    /// Emits the evaluation of the expression
    virtual SQLValue evaluate(ConsumerContext& consumer) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
