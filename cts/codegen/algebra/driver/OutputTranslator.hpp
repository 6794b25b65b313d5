#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class Map;
//---------------------------------------------------------------------------
/// The translator on top of a plan that writes its result tuples somewhere
/// (client, COPY target, index build). It owns an empty pseudo-operator so
/// that it has an operator of its own in the context's maps.
class OutputTranslator : public OperatorTranslator {
    /// The embedded pseudo-operator
    std::unique_ptr<Map> pseudoOperator;

    /// Constructor from a created pseudo-operator
    OutputTranslator(CompilationContext& context, Pipeline* pipeline, std::unique_ptr<Map> pseudoOperator);

    public:
    /// The plan's root operator that the output consumes; set by whoever places the translator
    Operator* inputOperator = nullptr;

    /// Constructor
    OutputTranslator(CompilationContext& context, Pipeline* pipeline);
    /// Constructor; also creates the translators of the output expressions, in order
    OutputTranslator(CompilationContext& context, Pipeline* pipeline, const std::vector<Expression*>& outputColumns);
    /// Destructor
    ~OutputTranslator() override;

    /// Asks the input operator to produce
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Should the root pipeline become a state object?
    virtual bool registersRootPipeline();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
