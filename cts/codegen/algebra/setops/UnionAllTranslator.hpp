#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUSet;
class SetOperation;
//---------------------------------------------------------------------------
/// The translator of UNION ALL, which materialises nothing: each input runs
/// in a pipeline nested in the parent pipeline and passes its tuples, with
/// the output IUs bound to its column expressions, straight on to the
/// translators above.
class UnionAllTranslator : public ParallelTranslator {
    public:
    /// The input index of each input pipeline
    std::unordered_map<const Pipeline*, uint32_t> inputMap;
    /// The input pipelines in input order, owned
    std::vector<std::unique_ptr<Pipeline>> inputPipelines;

    /// Constructor; translates every input in a pipeline nested in the parent
    UnionAllTranslator(CompilationContext& context, SetOperation* op, Pipeline* parent, IUSet* requiredIUs);
    /// Destructor
    ~UnionAllTranslator() override;

    /// In a continuous view's update: generates the parent pipeline with the
    /// inputs at once; refuses inputs that read a stream, which each need a
    /// local state of their own where nested inputs share the parent's
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// "unionall"
    std::string displayName() override;
    /// Emits the tuple of an input with the output IUs bound, consumed by the parent pipeline
    void consume(ConsumerContext& consumer) override;
    /// Nothing: the inputs produce
    void setupJob(IRPtr jobArea) override;
    /// Nothing: the inputs produce
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
