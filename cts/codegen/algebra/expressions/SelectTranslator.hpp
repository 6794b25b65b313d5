#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUSet;
class Select;
//---------------------------------------------------------------------------
/// Passes on the tuples of its input for which the select's condition is
/// TRUE; adds no state of its own
class SelectTranslator : public OperatorTranslator {
    public:
    /// Constructor; joins the pipeline, then creates the input's translator
    /// with the required IUs plus those of the condition
    SelectTranslator(CompilationContext& context, Select* op, Pipeline* pipeline, IUSet* requiredIUs);

    /// Asks the input to produce
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Hands the tuple up when the condition holds
    void consume(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
