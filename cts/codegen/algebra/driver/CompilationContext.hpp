#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class AnalyzePlanTranslator;
class TaskGate;
class CodeGen;
class Expression;
class ExpressionTranslator;
class FunctionBuilder;
class IUSet;
class Operator;
class OperatorTranslator;
class OutputTranslator;
class Pipeline;
class QueryStatement;
class ResultAcceptor;
struct ResolvedSessionSettings;
//---------------------------------------------------------------------------
/// Bytes of the run-time GlobalStateHeader in front of every global state
inline constexpr uint32_t globalStateHeaderSize = 216;
/// Reserves size bytes behind used bytes at the alignment (0: natural
/// alignment of the size); returns the offset. "state size exceeded" (XX000)
/// when the end passes 32 bits; used is then rounded up to the alignment.
uint32_t reserveStateBytes(uint32_t& used, uint32_t size, uint32_t alignment);
//---------------------------------------------------------------------------
/// The per-query driver of code generation: owns the translators of one
/// plan, collects its pipelines, lays out the global state (behind the
/// GlobalStateHeader) and builds the IR program as a sequence of plan steps,
/// "init", the pipeline steps and "cleanup". Used by one thread, for one
/// compilation.
class CompilationContext {
    public:
    /// The step function being generated
    struct StepFunction {
        /// The function's name, kept as long as its builder
        std::string name;
        /// The "state" parameter
        IRValue state;
        /// The "localState" parameter
        IRValue localState;
        /// The builder
        std::unique_ptr<FunctionBuilder> builder;

        /// Destructor
        ~StepFunction();
    };
    /// The step numbers that generatePlan returns
    struct PlanSteps {
        /// The "init" step
        uint32_t initStep;
        /// The first step of the main sequence
        uint32_t firstStep;
        /// The "cleanup" step
        uint32_t cleanupStep;
    };
    /// Operator translators by operator, owning
    using OperatorTranslatorMap = tsl::hopscotch_map<const Operator*, std::unique_ptr<OperatorTranslator>>;
    /// Translators under construction by operator
    using PendingTranslatorMap = tsl::hopscotch_map<const Operator*, OperatorTranslator*>;
    /// Expression translators by expression, owning
    using ExpressionTranslatorMap = tsl::hopscotch_map<const Expression*, std::unique_ptr<ExpressionTranslator>>;

    /// The code generator, not owned
    CodeGen* codegen;
    /// The statement's result target, not owned
    ResultAcceptor* acceptor;
    /// Does the statement compile under an exclusive schema lock?
    uint8_t exclusiveFlag;
    /// The operator translators in creation order (inputs before their consumer)
    std::vector<OperatorTranslator*> translators;
    /// Owns every operator translator
    OperatorTranslatorMap translatorsByOperator;
    /// Translators whose constructor is running
    PendingTranslatorMap translatorsUnderConstruction;
    /// Owns every expression translator
    ExpressionTranslatorMap expressionTranslators;
    /// The pipelines in creation order, the root first; not owned
    std::vector<Pipeline*> pipelines;
    /// The IR function id of every plan step
    std::vector<uint32_t> stepFunctionIds;
    /// The gates of the plan's runs (ExecutionPlan::runGates), each once
    std::vector<TaskGate*> runGates;
    /// Do the plan's runs take every step on one thread, one after another
    /// (a continuous view's update)? Global state then needs no lock
    /// between workers. Such a run outlives a failed step: a lock that an
    /// error left held would stop every later run.
    bool stepsRunOnOneThread = false;
    /// Do the plan's table writers count the rows they write as the result
    /// value? Set by an output that sends the rows of INSERT, UPDATE or
    /// DELETE ... RETURNING, whose count of sent rows a table function in
    /// RETURNING would make larger than the count of written rows
    bool countsWrittenRows = false;
    /// The step function being generated; null between steps
    std::unique_ptr<StepFunction> currentStep;
    /// The pipelines registered as state objects, used as a stack
    std::vector<Pipeline*> stateObjects;
    /// Options handed to the algebra and optimizer functions translators call
    OptimizerOptions optimizerOptions;
    /// Counted StateObjectGuards currently open
    int32_t stateObjectDepth = 0;
    /// The next local-state slot number
    int32_t pipelineCount = 0;
    /// Bytes of global state reserved so far, the header included
    uint32_t globalStateSize = globalStateHeaderSize;
    /// The translator of the plan's analyzeplan operator; null when none
    AnalyzePlanTranslator* analyzePlan = nullptr;
    /// The rights under which the bodies of SQL functions are analysed: the
    /// statement's caller, inside the body of a SECURITY DEFINER function
    /// its definer; not owned. Null when the compilation knows no caller,
    /// which refuses such calls.
    const ResolvedSessionSettings* callerRights = nullptr;
    /// The stack base of the outermost SQL function body being compiled,
    /// which limits the nesting of bodies; 0 outside any
    uintptr_t functionStackBase = 0;
    /// The SQL function bodies inlined so far: every call site compiles its
    /// body anew, so nested calls multiply and must be bounded
    uint32_t inlinedFunctionBodies = 0;

    /// Constructor; installs the random-state source of the code generator
    CompilationContext(CodeGen& codegen, ResultAcceptor* acceptor, bool exclusiveFlag);
    /// Destructor; destroys the translators
    virtual ~CompilationContext();
    CompilationContext(const CompilationContext&) = delete;
    CompilationContext& operator=(const CompilationContext&) = delete;

    //--- Translators -----------------------------------------------------------
    /// Creates, stores and lists the operator's translator; deep plans continue on a fresh stack
    virtual OperatorTranslator& createTranslator(Operator* op, Pipeline* parent, IUSet&& requiredIUs);
    /// Asks the operator's translator to produce (continuous-view updates)
    virtual void produce(Operator* op, std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream);
    /// Stores and lists a translator constructed outside the factory
    void registerTranslator(Operator* op, std::unique_ptr<OperatorTranslator> translator);
    /// The operator's translator, also while it is constructed; null when none
    OperatorTranslator* findTranslator(const Operator* op) const;
    /// Stores a translator for the operator, replacing (and unlisting) one stored before, and lists it
    OperatorTranslator* storeTranslator(Operator* op, std::unique_ptr<OperatorTranslator> translator);
    /// Creates and stores the expression's translator and lists it with the pipeline
    ExpressionTranslator* createExpressionTranslator(Expression* expression, Pipeline* pipeline);

    //--- Global state ------------------------------------------------------------
    /// Reserves global state; alignment 0 is the size's natural alignment
    uint32_t allocateState(uint32_t size, uint32_t alignment);
    /// Gives the pipeline a produced flag and pushes it on the state-object stack
    void registerStateObject(Pipeline* pipeline);
    /// The position of the pipeline in the state-object stack (from the
    /// bottom) and the distance from the top; {null, 0} when absent
    std::pair<Pipeline* const*, uint64_t> findStateObject(const Pipeline* pipeline) const;
    /// The current step's "state" plus the offset, as a byte pointer
    IRPtr statePointer(uint32_t offset);
    /// The job area of the header
    IRPtr stateHeaderField80();
    /// The job-active flag of the header
    IRPtr stateHeaderField208();
    /// Emits the store of the job-active flag; a job set up or destroyed is not stopped
    void storeJobActive(uint8_t active);
    /// The header's flag of a stopped job (ExecutionPlan::stopJob)
    IRPtr jobStoppedFlag();
    /// The current step's "state" parameter
    IRValue globalState() const;
    /// The current step's "localState" parameter
    IRValue localState() const;
    /// Replaces the "state" value; returns the previous one
    IRValue swapGlobalState(IRValue value);
    /// Replaces the "localState" value; returns the previous one
    IRValue swapLocalState(IRValue value);
    /// The address of the running transaction's canceled flag, once per function
    IRPtr cancellationFlag();

    //--- Plan steps ----------------------------------------------------------------
    /// Reserves the number of a new step
    uint32_t addPlanStep();
    /// Ends the current step (returning index unless terminated) and begins
    /// step index as the current one; an empty name is "planStep"
    void beginPlanStep(uint32_t index, std::string_view name);
    /// A new step function with the parameters "state" and "localState";
    /// with tuple, a further pointer parameter "tuple" whose value it receives
    std::unique_ptr<StepFunction> createStepFunction(std::string_view name, IRValue* tuple = nullptr);
    /// Returns the value from the current step unless its block is terminated
    void emitReturn(uint32_t value);
    /// Returns whenTrue or whenFalse by the condition, as emitReturn
    void returnByCondition(IRBool condition, uint32_t whenTrue, uint32_t whenFalse);
    /// Generates the "init" step; returns its number (the step stays current)
    uint32_t generateInitStep();
    /// Generates the "cleanup" step; returns its number
    uint32_t generateCleanupStep();
    /// Generates the whole plan below the output translator
    PlanSteps generatePlan(QueryStatement& statement, OutputTranslator& output);
};
//---------------------------------------------------------------------------
/// Registers a pipeline as a state object while it lives, when state objects
/// are being collected (a counted guard starts collecting)
class StateObjectGuard {
    /// The context
    CompilationContext* context;
    /// Did the guard push the pipeline?
    bool registered = false;
    /// Is the guard counted?
    bool counted;

    public:
    /// Constructor
    StateObjectGuard(CompilationContext& context, Pipeline* pipeline, bool counted);
    /// Destructor; releases
    ~StateObjectGuard() { release(); }
    StateObjectGuard(const StateObjectGuard&) = delete;
    StateObjectGuard& operator=(const StateObjectGuard&) = delete;

    /// Pops what the guard registered and uncounts it; idempotent
    void release();
};
//---------------------------------------------------------------------------
/// Registers a list of pipelines as state objects while it lives, when
/// state objects are being collected
class StateObjectBatch {
    /// The context
    CompilationContext* context;
    /// How many were pushed
    uint64_t count = 0;

    public:
    /// Constructor
    StateObjectBatch(CompilationContext& context, const std::vector<Pipeline*>& pipelines);
    /// Destructor; releases
    ~StateObjectBatch() { release(); }
    StateObjectBatch(const StateObjectBatch&) = delete;
    StateObjectBatch& operator=(const StateObjectBatch&) = delete;

    /// Pops what the batch registered; idempotent
    void release();
};
//---------------------------------------------------------------------------
/// Generates a nested step function while the current one is set aside
class PlanStepScope {
    /// The context
    CompilationContext* context;
    /// The step function set aside
    std::unique_ptr<CompilationContext::StepFunction> saved;

    public:
    /// Constructor; step index becomes current (an empty name is "planStep")
    PlanStepScope(CompilationContext& context, uint32_t index, std::string_view name);
    /// Destructor; restores the step function set aside
    ~PlanStepScope();
    PlanStepScope(const PlanStepScope&) = delete;
    PlanStepScope& operator=(const PlanStepScope&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
