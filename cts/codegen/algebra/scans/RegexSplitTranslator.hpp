#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUSet;
class RegexSplit;
//---------------------------------------------------------------------------
/// regexp_split_to_table and regexp_matches: for each input tuple whose
/// string, pattern and flags are not NULL, the worker's RegexOperator
/// computes every result at once, and a loop hands them up one tuple each
class RegexSplitTranslator : public OperatorTranslator {
    /// Offset in the pipeline's local state of the worker's RegexOperator
    uint32_t operatorOffset;

    public:
    /// Constructor; joins the pipeline, creates the input's translator with
    /// what the consumers and the arguments read, and reserves the operator
    RegexSplitTranslator(CompilationContext& context, RegexSplit* op, Pipeline* pipeline, IUSet* requiredIUs);

    /// Emits the set-up of the worker's operator for the function
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the release of the worker's operator
    void destroyLocalState(Pipeline& pipeline) override;
    /// Asks the input to produce
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Emits the results of the tuple's arguments in the loop "Regex"
    void consume(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
