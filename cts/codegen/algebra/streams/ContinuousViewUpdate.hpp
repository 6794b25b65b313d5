#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/CompilationMode.hpp"
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class CompilationContext;
class ExecutionPlan;
class Expression;
class Operator;
class OutputTranslator;
class Pipeline;
class ResultAcceptor;
//---------------------------------------------------------------------------
/// What a continuous-view update is compiled for: the view's run-time state
/// and its output. The continuous-view statement supplies it; the state's
/// address is embedded in the generated code.
class ContinuousViewUpdateTarget {
    public:
    /// Destructor
    virtual ~ContinuousViewUpdateTarget();

    /// The view's run-time state, addressed as a constant
    virtual const void* viewState() const = 0;
    /// The view's output translator on the root pipeline over the output
    /// expressions, storing into the view's relation
    virtual std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, Expression* const* outputs, uint32_t outputCount) = 0;
    /// Emits the locking of the view state at the start of an update, then
    /// the clearing of its pending flag (tuples queued from then on set it
    /// again)
    virtual void emitLock(CodeGen& codegen) = 0;
    /// Emits the end of an update: the state unlocked
    virtual void emitUnlock(CodeGen& codegen) = 0;
};
//---------------------------------------------------------------------------
/// The step numbers of a generated continuous-view update
struct ContinuousViewSteps {
    /// The "init" step
    uint32_t initStep = 0;
    /// The reserved first step, which no step function fills
    uint32_t firstStep = 0;
    /// The "upperPipeline" step that brings the view up to date
    uint32_t updateStep = 0;
    /// The "resetGlobal" step that resets the state of the pipelines above
    /// the streams after an update
    uint32_t resetStep = 0;
    /// The "cleanup" step
    uint32_t cleanupStep = 0;
};
//---------------------------------------------------------------------------
/// Generates the steps of a continuous-view update below its output
/// translator, whose translators exist: the pipelines that read no stream
/// run from "planStep", every stream gets an "updatefunc" (whose function
/// id follows its "finishUpdate" step), and "upperPipeline" finishes each
/// stream's work, then runs the pipelines above the streams. result
/// receives per stream its identifier | "updatefunc"'s function id << 32,
/// finishSteps the numbers of the "finishUpdate" steps, streamInitSteps
/// the stream scans' "streamInitStep" steps.
ContinuousViewSteps generateContinuousViewUpdate(CompilationContext& context, OutputTranslator& output, ContinuousViewUpdateTarget& target, std::vector<uint64_t>& result, std::vector<uint32_t>& streamInitSteps, std::unordered_set<uint32_t>& finishSteps);
/// Compiles the update of a continuous view over the plan below root with
/// the output expressions: creates the translators, generates the steps and
/// compiles them in mode (Auto: the setting decides). Returns the plan,
/// which the view's state is to keep.
std::unique_ptr<ExecutionPlan> compileContinuousViewUpdate(std::vector<uint64_t>& result, ResultAcceptor& acceptor, Operator* root, Expression* const* outputs, uint32_t outputCount, ContinuousViewUpdateTarget& target, std::vector<uint32_t>& streamInitSteps, std::unordered_set<uint32_t>& finishSteps, const volatile uint8_t* canceled, CompilationMode mode);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
