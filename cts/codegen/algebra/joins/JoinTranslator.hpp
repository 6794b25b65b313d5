#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/JoinType.hpp"
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include "cts/ir/InlineCallback.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class HelperFunction;
class Join;
//---------------------------------------------------------------------------
/// The per-tuple match state of a join: one byte per build entry (shared by
/// the probing threads) and one per probe tuple ("rightMarker"). Values only grow.
enum class MarkerState : uint8_t {
    /// No partner seen
    Unmatched = 0,
    /// A candidate's residual predicate was NULL
    Unknown = 1,
    /// A partner was found
    Matched = 2
};
//---------------------------------------------------------------------------
/// The common base of the translators of a Join: the left input is the build
/// side, produced first; the right input drives the probes. Emits the
/// per-join-type code for a matching candidate, after a probe tuple's
/// candidates and per build entry after probing, and runs the join's magic
/// group by on a pipeline of its own.
class JoinTranslator : public OperatorTranslator {
    public:
    /// Binds the current build entry's IUs in the given context
    using BindBuildValues = InlineCallback<32, void(ConsumerContext&)>;

    /// The IUs that the join's consumers need
    IUSet requiredIUs;
    /// The pipeline of the magic operator's translator; null without one
    std::unique_ptr<Pipeline> magicPipeline;
    /// When false, the build keys are a key: no second entry can match, so a
    /// candidate ends the probe tuple whether its residuals hold or fail
    bool buildKeysMayRepeat = true;

    /// Constructor; pipeline is the one the translator belongs to
    JoinTranslator(CompilationContext& context, Join& join, Pipeline& pipeline, IUSet&& requiredIUs);
    /// Destructor; the magic pipeline, then the IUs
    ~JoinTranslator() override;

    /// Produces the left input, then the right one; the right one's flag reaches the caller
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;

    //--- Join-type predicates ----------------------------------------------------
    /// Does every build entry carry a marker byte?
    static bool needsBuildMarker(JoinType type);
    /// Does every probe tuple need the variable "rightMarker"?
    static bool needsProbeMarker(JoinType type);
    /// Are the build entries scanned after the probe pipeline?
    static bool needsBuildScan(JoinType type);
    /// Are tuples padded with NULLs (through the helper function "joined")?
    static bool padsWithNulls(JoinType type);

    //--- The inputs -------------------------------------------------------------
    /// Sorts the required IUs and those of the join condition to the input
    /// below which they are produced (the join's own, such as its marker, to
    /// neither), then creates the left input's translators in buildPipeline and
    /// the right input's in probePipeline, each asked for its side's IUs. With a
    /// build marker the right input counts as a state object of buildPipeline too.
    static void createInputTranslators(CompilationContext& context, Join& join, Pipeline& buildPipeline, Pipeline& probePipeline, const IUSet& required, IUSet& buildIUs, IUSet& probeIUs);

    //--- The magic group by ------------------------------------------------------
    /// Creates the translator of the join's magic operator (a group by) on a
    /// new pipeline stored in magicPipeline; does nothing without one
    static void createMagicTranslator(Join& join, CompilationContext& context, Pipeline& parent, std::unique_ptr<Pipeline>& magicPipeline);
    /// Forwards initializeLocalState to the magic translator
    static void magicInitializeLocalState(Join& join, CompilationContext& context, Pipeline& pipeline);
    /// Forwards destroyLocalState to the magic translator
    static void magicDestroyLocalState(Join& join, CompilationContext& context, Pipeline& pipeline);
    /// Forwards afterPipeline to the magic translator
    static void magicAfterPipeline(Join& join, CompilationContext& context, Pipeline& pipeline);
    /// Forwards finishPlan (with its own parent pipeline) to the magic translator
    static void magicFinishPlan(Join& join, CompilationContext& context);
    /// Hands a tuple to the magic translator
    static void magicConsume(Join& join, ConsumerContext& consumer);

    //--- Emission shared by the join methods ---------------------------------------
    /// Stores NULL for side ∩ required into the spill row, for the padded join types
    static void nullPadIUs(ConsumerContext& consumer, Join& join, const IUSet& side, const IUSet& required);
    /// The action for one candidate pair with equal keys: residual predicates,
    /// marker updates and the output by join type. Falls through, or branches
    /// to continueBlock (next candidate) or doneBlock (probe tuple finished).
    /// markMode 1: the residuals of a mark join may be NULL (three-valued marks).
    static void emitMatch(JoinTranslator& translator, ConsumerContext& consumer, Join& join, Expression* const* residuals, uint64_t residualCount, const IUSet* leftIUs, IRPtr buildMarker, IRPtr probeMarker, const IUSet* rightIUs, const IUSet* requiredIUs, BindBuildValues bindBuildValues, const HelperFunction* joined, uint32_t continueBlock, uint32_t doneBlock, uint32_t markMode);
    /// The output of one build entry in the scan after probing (buildMarkerValue already loaded)
    static void emitBuildEntryResult(ConsumerContext& consumer, Join& join, IRUInt8 buildMarkerValue, const IUSet* leftIUs, const IUSet* rightIUs, const IUSet* requiredIUs, BindBuildValues bindBuildValues, const HelperFunction* joined);
    /// The output of one probe tuple after its candidates
    static void emitProbeTupleResult(ConsumerContext& consumer, Join& join, IRPtr probeMarker, const IUSet* leftIUs, const IUSet* rightIUs, const IUSet* requiredIUs, const HelperFunction* joined, uint32_t markMode);
    /// Emits the body of the helper function "joined": binds the required IUs
    /// from the pipeline's spill row and consumes (the caller's translator and pipeline)
    static void generateJoinedFunction(OperatorTranslator& translator, const HelperFunction& joined, const IUSet& requiredIUs);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
