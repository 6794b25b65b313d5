#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class UDFCallLogic;
//---------------------------------------------------------------------------
/// The translator of a call of a user-defined scalar function: the call
/// logic that the function's language makes for the call site generates
/// the call over the evaluated arguments.
class UDFTranslator : public ExpressionTranslator {
    public:
    /// The pipeline the call belongs to, not owned
    Pipeline* pipeline;
    /// The language's generator of this call site
    std::unique_ptr<UDFCallLogic> callLogic;

    /// Constructor; creates the arguments' translators, then the call logic
    UDFTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline);
    /// Destructor
    ~UDFTranslator() override;

    /// Forwarded to the call logic
    void setupGlobalState() override;
    /// Forwarded to the call logic
    void cleanupGlobalState() override;
    /// Forwarded to the call logic
    void initializeLocalState(Pipeline& pipeline) override;
    /// Forwarded to the call logic
    void destroyLocalState(Pipeline& pipeline) override;
    /// The call over the arguments evaluated in order
    SQLValue evaluate(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
