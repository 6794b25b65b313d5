#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/IRValue.hpp"
#include "cts/ir/InlineCallback.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class ConsumerContext;
class ExpressionTranslator;
class IU;
class IUSet;
class MorselObserver;
class Operator;
class OperatorTranslator;
class Pipeline;
//---------------------------------------------------------------------------
/// How the tuples of a pipeline are processed
enum class ExecutionMode : uint8_t {
    /// In one loop by one thread
    Serial = 0,
    /// Morsel by morsel on all workers
    Parallel = 1
};
//---------------------------------------------------------------------------
/// The relations between pipelines that the plan generator orders by
enum class PipelineEventKind : uint32_t {
    /// The target's tree is generated before the pipeline
    Input = 0,
    /// The target's inputs are generated once, before the pipeline; the target itself is not
    SharedInput = 1,
    /// The target's tree is generated inside a loop that repeats while the condition holds
    RepeatedInput = 2,
    /// The target is nested in the pipeline's local-state frame
    SubPipeline = 3,
    /// The pipeline runs after the target, which is not one of its inputs
    RunAfter = 4,
    /// The callback emits code before the pipeline's inputs
    Callback = 5,
    /// The callback emits code into an "exclusivePrepare" step before the inputs
    ExclusivePrepare = 6
};
//---------------------------------------------------------------------------
/// Emits an IR bool: a pipeline's condition or a repetition's test
using PipelineCondition = InlineCallback<32, IRBool()>;
/// Emits code at a point the plan generator chooses
using PipelineCallback = InlineCallback<32, void()>;
//---------------------------------------------------------------------------
/// One registered relation between a pipeline and another one
struct PipelineEvent {
    /// The other pipeline; null for Callback and ExclusivePrepare
    Pipeline* target = nullptr;
    /// The sibling to generate before target among the events scheduled together; null when none
    Pipeline* predecessor = nullptr;
    /// The code of Callback and ExclusivePrepare events; empty otherwise
    PipelineCallback callback;
    /// The loop test of a RepeatedInput event; empty otherwise
    PipelineCondition condition;
    /// The kind
    PipelineEventKind kind = PipelineEventKind::Input;
};
//---------------------------------------------------------------------------
/// A chain of operator translators through which tuples flow without being
/// materialised: the first translator owns the pipeline, the last one is its
/// source. Each pipeline has a per-thread local state whose bytes its
/// translators reserve while they are constructed, its events (the
/// pipelines that must be generated before it), an optional condition, and
/// the row of required IUs that carries values past code that cannot see
/// the current IR values. A nested pipeline shares its root's local state,
/// mode and local-state steps.
class Pipeline {
    public:
    /// The body of a job-driven step: the consumer context and the local state
    using StepBody = InlineCallback<32, void(ConsumerContext&, IRPtr)>;
    /// Emits the construction or destruction of a job at the job-area pointer
    using JobCode = InlineCallback<32, void(IRPtr)>;
    /// Emits code for the current local state
    using StateBody = InlineCallback<32, void()>;

    /// The translators; the first is the owner, the last the source
    std::vector<OperatorTranslator*> translators;
    /// The expression translators whose local state lives here
    std::vector<ExpressionTranslator*> expressionTranslators;
    /// IR value ids of the function variables of the source loop
    std::vector<uint32_t> functionVariables;
    /// Offset of the one-byte produced flag in the global state; 0: none
    uint32_t producedFlagOffset = 0;
    /// Local-state bytes used so far; a root pipeline starts behind its 32-byte morsel area
    uint32_t localStateSize = 32;
    /// 0 serial, 1 parallel (ExecutionMode)
    uint8_t executionMode = 0;
    /// The local-state slot number assigned by the plan generator
    uint32_t localStateSlot = 0xFFFFFFFF;
    /// Set when a translator joined through addSource
    uint8_t hasSource = 0;
    /// Set once the plan generator has emitted the pipeline's steps; a walk
    /// that reaches it again (a continuous view's update walks from several
    /// pipelines, which may share inputs) emits neither it nor its inputs
    bool generated = false;
    /// The outermost pipeline of a nesting; null when not nested
    Pipeline* root = nullptr;
    /// The neighbours in the root's list of nested pipelines
    Pipeline* previousNested = nullptr;
    /// The neighbours in the root's list of nested pipelines
    Pipeline* nextNested = nullptr;
    /// Head of a root's list of nested pipelines, in creation order
    Pipeline* firstNested = nullptr;
    /// Tail of a root's list of nested pipelines
    Pipeline* lastNested = nullptr;
    /// The attribute index of every required IU in PipelineRow, in insertion order
    tsl::hopscotch_map<const IU*, uint32_t> requiredIUs;
    /// The events in registration order
    std::vector<PipelineEvent> events;
    /// Decides whether the pipeline runs; empty when unconditional
    PipelineCondition condition;
    /// Run again while the condition holds?
    uint8_t repeatWhileTrue = 0;
    /// The layout of PipelineRow, the row of the required IUs
    RowLayout row;
    /// Local-state offset of PipelineRow
    uint32_t rowOffset = 0;
    /// Global-state offset of the 16-byte start clock; 0 when not timed
    uint32_t startClockOffset = 0;
    /// Global-state offset of the 16-byte end clock; 0 when not timed
    uint32_t endClockOffset = 0;
    /// The morsel-driven output that numbered morsels reach; null when none
    MorselObserver* morselObserver = nullptr;
    /// Local-state offset of the u64 morsel number; valid with morselObserver
    uint32_t morselNumberOffset = 0;

    /// Constructor; appends owner (even when null); with an owner the
    /// pipeline registers with the owner's compilation context; with a
    /// parent it is nested in the parent's root
    Pipeline(OperatorTranslator* owner, uint8_t mode, Pipeline* parent);
    /// Destructor; unlinks the pipeline from its root and detaches the pipelines nested in it
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    //--- Building ------------------------------------------------------------------
    /// Reserves local-state bytes (alignment 0: natural alignment) in the
    /// root's state; "state size exceeded" past 4 GiB
    uint32_t allocateLocalState(uint32_t size, uint32_t alignment);
    /// Appends a translator and merges its execution mode
    Pipeline& addTranslator(OperatorTranslator* translator, uint8_t mode);
    /// addTranslator for the translator producing the tuples
    Pipeline& addSource(OperatorTranslator* translator, uint8_t mode);
    /// The input's tree is generated before this pipeline, after predecessor's when given
    void addInputPipeline(Pipeline* input, Pipeline* predecessor);
    /// The target's inputs are generated once before this pipeline
    void addSharedInputPipeline(Pipeline* target);
    /// The target's tree is generated in a loop repeated while condition holds
    void addRepeatedInputPipeline(Pipeline* target, Pipeline* predecessor, PipelineCondition condition);
    /// The nested pipeline is generated in this pipeline's local-state frame
    void addSubPipeline(Pipeline* nested, Pipeline* predecessor);
    /// This pipeline runs after other
    void addRunAfter(Pipeline* other);
    /// The callback emits code before the inputs are generated
    void addCallback(PipelineCallback callback);
    /// The callback emits code into a step of its own before the inputs
    void addExclusivePrepare(PipelineCallback callback);
    /// The pipeline runs only while the condition holds
    void setCondition(PipelineCondition newCondition);
    /// The pipeline runs again as long as the condition holds
    void setLoopCondition(PipelineCondition newCondition);
    /// Gives every IU of the set not yet required the next attribute index
    void addRequiredIUs(const IUSet& ius);
    /// The execution mode a source producing the operator's tuples asks for
    static uint8_t useParallelInput(const Operator* op);

    //--- Code generation of the state ------------------------------------------------
    /// Lays out PipelineRow and the clock slots before code generation
    void prepareState(CompilationContext& context);
    /// Per-pipeline hook of the init step; emits nothing
    void setupGlobalState(CompilationContext& context);
    /// Per-pipeline hook of the cleanup step; emits nothing
    void cleanupGlobalState(CompilationContext& context);
    /// The translators' display names joined by "_"
    std::string name() const;
    /// Emits the translators' local-state initialisation for the current local state
    void initializeLocalStates(CompilationContext& context);
    /// Emits the translators' preemption hooks for the current local state
    void preemptLocalStates(CompilationContext& context);
    /// Emits the translators' local-state destruction for the current local state
    void destroyLocalStates(CompilationContext& context);
    /// Emits preempt, destroy and initialise, in that order
    void resetLocalStates(CompilationContext& context);
    /// Emits the reset of the pipeline before another run
    void resetProduced(CompilationContext& context);
    /// The current local state plus the offset, as a byte pointer
    IRPtr localStatePointer(CompilationContext& context, uint32_t offset) const;
    /// Loads a required IU from PipelineRow
    SQLValue loadRequiredIU(CompilationContext& context, const IU* iu) const;

    //--- Plan steps --------------------------------------------------------------------
    /// Emits the pipeline's code from the current step on
    void generate(CompilationContext& context);
    /// Emits the local-state set-up of a root pipeline
    void generateLocalStateSteps(CompilationContext& context);
    /// Emits the local-state tear-down of a root pipeline
    void finishLocalState(CompilationContext& context);
    /// Emits the translators' hooks before the pipeline's code
    void beginTranslators(CompilationContext& context);
    /// Emits the translators' hooks after the pipeline's code and merges the tuple counters
    void afterTranslators(CompilationContext& context);
    /// Adds job-driven work of a translator: a parallel step, or a serial morsel loop
    void addStep(CompilationContext& context, OperatorTranslator* translator, std::string_view stepName, JobCode setupJob, StepBody body, JobCode destroyJob);
    /// Adds work that runs once for every initialised thread local state
    void addPerObjectStep(CompilationContext& context, OperatorTranslator* translator, uint32_t offset, std::string_view stepName, StepBody body);
    /// Emits a parallel step running body per morsel; continues in its finish step
    void generateExtraParallelStep(CompilationContext& context, OperatorTranslator* translator, std::string_view stepName, StepBody body);
    /// Emits a loop that runs body with each initialised thread state of the current slot as the local state
    static void forEachThreadState(CompilationContext& context, StateBody body);
    /// Emits a load of the run's thread count: every worker index of the run
    /// is below it, whatever number of workers the plan was compiled for
    static IRUInt32 threadCount(CompilationContext& context);
    /// The morsel output of the pipeline's consumer: that of the first
    /// translator from the front that has one. The translators in front of
    /// it keep no order of their own (the row count of a COPY into a file
    /// stands in front of its file output). Null when none has one.
    MorselObserver* outputMorselObserver() const;

    private:
    /// The mode that decides the pipeline's steps: the root's for a nested pipeline
    uint8_t effectiveMode() const;
    /// The three walks of the local-state hooks, by hook
    enum class LocalStateHook : uint8_t { Initialize, Preempt, Destroy };
    /// Emits one walk over this pipeline and its nested ones
    void walkLocalStates(CompilationContext& context, LocalStateHook hook);
    /// Appends an event
    void addEvent(PipelineEventKind kind, Pipeline* target, Pipeline* predecessor);
};
//---------------------------------------------------------------------------
/// Emits the serial loop "morsels" into the current step: the job in the job
/// area writes each morsel into the local state for worker 0, and body runs
/// once per morsel, with a consumer context held by translator, until the
/// job has nothing left or was stopped
void emitSerialMorselLoop(CompilationContext& context, Pipeline& pipeline, OperatorTranslator* translator, Pipeline::StepBody body);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
