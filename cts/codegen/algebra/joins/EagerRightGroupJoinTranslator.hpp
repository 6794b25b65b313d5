#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class GroupJoin;
class GroupJoinRules;
class IUSet;
struct SQLValue;
//---------------------------------------------------------------------------
/// A group join that aggregates its right input first, as a grouping by the
/// right keys (thread-local preaggregation, then a parallel merge into a
/// shared aggregation target), and then streams the left input through the
/// parent pipeline: each left tuple looks its group up and passes on at
/// once. A pipeline breaker only on the right side.
class EagerRightGroupJoinTranslator : public OperatorTranslator {
    public:
    /// The pipeline of the right input, owned
    std::unique_ptr<Pipeline> rightPipeline;
    /// The aggregation logics and the key rules
    std::unique_ptr<GroupJoinRules> rules;
    /// The layout of a right group's key row, in the key types
    RowLayout rightKeyLayout;
    /// Global-state offset of the AggregationTarget
    uint32_t targetOffset = 0;
    /// Local-state offset of the Preaggregation in the right pipeline
    uint32_t preaggregationOffset = 0;
    /// Local-state offset of the left state row in the parent pipeline
    uint32_t leftStatesOffset = 0;

    /// Constructor; joins the parent pipeline and translates both inputs
    EagerRightGroupJoinTranslator(CompilationContext& context, GroupJoin* op, Pipeline* pipeline);
    /// Destructor
    ~EagerRightGroupJoinTranslator() override;

    void setupGlobalState() override;
    void cleanupGlobalState() override;
    std::string displayName() override;
    void initializeLocalState(Pipeline& pipeline) override;
    void destroyLocalState(Pipeline& pipeline) override;
    void afterPipeline(Pipeline& pipeline) override;
    void finishPlan(Pipeline& pipeline) override;
    /// A group join produces only through consume: 0A000
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    void consume(ConsumerContext& consumer) override;

    private:
    /// The group join
    GroupJoin& groupJoin() const;
    /// The entry size handed to the run-time: key row and state row
    uint64_t payloadSize() const;
    /// The AggregationTarget
    IRPtr target() const;
    /// Emits the aggregation of a right tuple
    void consumeRight(ConsumerContext& consumer);
    /// Emits the lookup of a left tuple's group and the output tuple
    void consumeLeft(ConsumerContext& consumer);
    /// The key row at a payload
    std::vector<SQLValue> loadKeys(IRPtr payload, uint8_t flag) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
