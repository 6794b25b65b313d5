#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/HelperFunction.hpp"
#include "cts/codegen/algebra/joins/JoinTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RowSerializer.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The block nested-loop join: joins under an arbitrary condition. The left
/// input's tuples are serialised into thread-local temp operators, merged
/// into one global temp operator; every right tuple walks all stored tuples,
/// loading only the condition part of each candidate. Build tuples still to
/// be produced after probing are emitted by the parallel step "flushLeft".
class BNLJoinTranslator : public JoinTranslator {
    public:
    /// The pipeline of the left input
    Pipeline buildPipeline;
    /// The global-state offset of the global temp operator
    uint32_t tempStateOffset = 0;
    /// The offset of the thread-local temp operator in buildPipeline's local state
    uint32_t localTempStateOffset = 0;
    /// The IUs below the left input that the join or its consumers need
    IUSet buildIUs;
    /// The IUs of buildIUs that the join condition uses
    IUSet conditionBuildIUs;
    /// buildIUs without conditionBuildIUs
    IUSet payloadBuildIUs;
    /// The IUs below the right input that the join or its consumers need
    IUSet probeIUs;
    /// The first part of a stored tuple: the values of conditionBuildIUs
    RowSerializer conditionSerializer;
    /// The second part: the values of payloadBuildIUs
    RowSerializer payloadSerializer;
    /// The helper function "joined"; declared for the padded join types only
    HelperFunction joinedFunction;

    /// Constructor; creates the left input in buildPipeline and the right input in the parent pipeline
    BNLJoinTranslator(CompilationContext& context, Join* join, Pipeline* parent, IUSet* requiredIUs);
    /// Destructor
    ~BNLJoinTranslator() override;

    void declareFunctions() override;
    void generateFunctions() override;
    void setupGlobalState() override;
    void cleanupGlobalState() override;
    void initializeLocalState(Pipeline& pipeline) override;
    void destroyLocalState(Pipeline& pipeline) override;
    void afterPipeline(Pipeline& pipeline) override;
    void finishPlan(Pipeline& pipeline) override;
    void consume(ConsumerContext& consumer) override;

    private:
    /// The join
    Join& join() const;
    /// 1 for a mark join whose marker IU is nullable (NULL comparisons kept apart), else 0
    uint32_t markMode() const;
    /// The global temp operator
    IRPtr globalOperator() const;
    /// Appends a left tuple to the thread's temp operator
    void consumeBuild(ConsumerContext& consumer);
    /// Walks all stored tuples for a right tuple
    void consumeProbe(ConsumerContext& consumer);
    /// Hands one stored tuple at tuple to the per-candidate code; returns the address of the next one
    IRPtr emitCandidate(ConsumerContext& consumer, IRPtr tuple, IRPtr probeMarker, uint32_t lookupDone);
    /// The build tuples' output after probing
    void emitFlushLeft(ConsumerContext& consumer, IRPtr morsel);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
