#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/PlanExecution.hpp"
#include <cstdint>
#include <unordered_set>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Transaction;
//---------------------------------------------------------------------------
/// The local-state areas a caller supplies to a run of its plan, taken one
/// after another: the first is current when the run starts, and each time
/// the run reaches one of the listed steps the next one becomes current
/// (the first listed step reached takes the first area again). The caller
/// supplies one area for each listed step the run reaches, at least one.
class SuppliedStates {
    /// The areas; not owned
    const std::vector<uint8_t*>* states;
    /// The steps at which the next area is taken; not owned
    const std::unordered_set<uint32_t>* steps;
    /// The index of the next area
    uint32_t next = 0;

    public:
    /// Constructor; null lists supply nothing
    SuppliedStates(const std::vector<uint8_t*>* states, const std::unordered_set<uint32_t>* steps) : states(states), steps(steps) {}

    /// Makes the first area current, when there is one
    void begin(GlobalStateHeader* header) const;
    /// Before a step: the next area becomes current when the step is listed
    void beforeStep(GlobalStateHeader* header, uint32_t step);
    /// The index of the next area
    uint32_t nextIndex() const { return next; }
};
//---------------------------------------------------------------------------
/// A run of a plan on the scheduler, as PlanExecution, over a run state that
/// its caller keeps (a continuous view's): the run creates no states, its
/// local-state areas are the supplied ones, and its end destroys nothing and
/// leaves the transaction's memory alone, since the states outlive the run.
/// It starts at the plan's update step (the first step when there is none).
class SuppliedStatePlanExecution : public PlanExecution {
    /// The caller's run state; not owned
    GlobalStateHeader* context;
    /// The supplied areas
    SuppliedStates supplied;

    public:
    /// Constructor; the lists stay the caller's and must outlive the run
    SuppliedStatePlanExecution(ExecutionPlan& plan, uint64_t runNumber, GlobalStateHeader* context, const std::vector<uint8_t*>* states, const std::unordered_set<uint32_t>* steps);
    /// Destructor; never runs the plan's destroy step
    ~SuppliedStatePlanExecution() override;

    /// Takes the caller's run state in the context's transaction: the entry
    /// step and the first supplied area become current
    void createStates() override;
    /// Takes the next supplied area before a listed step
    void beforeStep() override;
    /// The states stay with the caller: nothing to destroy
    void finishRun() override;
    /// Destroys only the job of a failed parallel step; the states stay
    void abortRun() override;
    /// The index of the next supplied area
    uint32_t nextState() const { return supplied.nextIndex(); }
};
//---------------------------------------------------------------------------
/// What a synchronous run of plan steps (runPlanSteps) does besides
/// running them; every list is the caller's and may be null
struct PlanStepsRun {
    /// The local-state areas to take, as SuppliedStates
    const std::vector<uint8_t*>* states = nullptr;
    /// The steps before which the next area is taken
    const std::unordered_set<uint32_t>* switchSteps = nullptr;
    /// The steps, ascending, after which the current area is captured
    const std::vector<uint32_t>* captureSteps = nullptr;
    /// Receives the captured areas in order; needed with captureSteps
    std::vector<uint8_t*>* captured = nullptr;
};
/// Runs a plan's steps over a run state on the calling thread in the
/// transaction's context, from fromStep until the step to run is the
/// plan's destroy (cleanup) step, which is not run, or a step returns 0. A
/// serial step returns the next step; a parallel step's job is run to
/// completion by the calling thread, morsel by morsel, as worker 0. Returns
/// the step at which the run stopped: the cleanup step, or 0. An error
/// leaves the states as they are (the caller's cleanup step destroys them)
/// after destroying the job of a parallel step it interrupted.
uint32_t runPlanSteps(GlobalStateHeader* header, Transaction* transaction, uint32_t fromStep, const PlanStepsRun& run = {});
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
