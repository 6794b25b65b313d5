#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUSet;
class Map;
//---------------------------------------------------------------------------
/// Computes the map's values for every tuple of its input and hands the
/// tuple up with their IUs bound; adds no state of its own
class MapTranslator : public OperatorTranslator {
    public:
    /// Constructor; joins the pipeline, then creates the input's translator
    /// with what the consumers and the values read, less what the map computes
    MapTranslator(CompilationContext& context, Map* op, Pipeline* pipeline, IUSet* requiredIUs);

    /// Asks the input to produce
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Binds the computed values in order and hands the tuple up
    void consume(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
