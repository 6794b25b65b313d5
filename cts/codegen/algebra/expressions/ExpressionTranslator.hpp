#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/types/SQLValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class ConsumerContext;
class Expression;
class Pipeline;
//---------------------------------------------------------------------------
/// The compiler of one expression: evaluates it in a consumer context and
/// may keep global and local state like an operator translator. Owned by
/// the compilation context, keyed by its expression. Translators create the
/// translators of their operands in their constructors, so a whole tree
/// exists before any code is emitted. A value whose marker is 0 belongs to
/// its consumer; any other marker means it stays valid for the whole scope.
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
    virtual void initializeLocalState(Pipeline& pipeline);
    /// Prepares the local state for a preemption
    virtual void preemptLocalState(Pipeline& pipeline);
    /// Destroys the local state
    virtual void destroyLocalState(Pipeline& pipeline);
    /// Emits the evaluation of the expression at the current insertion point
    virtual SQLValue evaluate(ConsumerContext& consumer) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
