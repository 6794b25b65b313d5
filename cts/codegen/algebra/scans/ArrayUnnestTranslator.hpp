#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ArrayUnnest;
class IUSet;
//---------------------------------------------------------------------------
/// unnest(array): for each input tuple, a loop over the array's elements in
/// storage order, one tuple per element; a NULL array yields no tuple
class ArrayUnnestTranslator : public OperatorTranslator {
    public:
    /// Constructor; joins the pipeline, then creates the input's translator
    /// with what the consumers and the array read
    ArrayUnnestTranslator(CompilationContext& context, ArrayUnnest* op, Pipeline* pipeline, IUSet* requiredIUs);

    /// Asks the input to produce
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Emits the loop "tuples" over the elements of the tuple's array
    void consume(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
