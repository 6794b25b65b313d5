#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUSet;
class JsonArrayElements;
//---------------------------------------------------------------------------
/// json_array_elements(from): for each input tuple, a scan over the
/// elements of the JSON array, one tuple per element as a json value; a
/// text that is no array, and NULL, yield no tuple
class JSONArrayElementsTranslator : public OperatorTranslator {
    public:
    /// Constructor; joins the pipeline, then creates the input's translator
    /// with what the consumers and the array read
    JSONArrayElementsTranslator(CompilationContext& context, JsonArrayElements* op, Pipeline* pipeline, IUSet* requiredIUs);

    /// Asks the input to produce
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Emits the loop "ArrayScanLoop" over the elements of the tuple's array
    void consume(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
