#include "rts/execution/SuppliedStatePlanExecution.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char suppliedStatePlanExecutionSource[] = "rts/execution/SuppliedStatePlanExecution";
//---------------------------------------------------------------------------
/// Destroys the job in the job area, when one lives there
void destroyJob(GlobalStateHeader* header)
// Through its virtual destructor, without freeing the area
{
    if (!header->jobConstructed) return;
    header->setJobConstructed(0);
    header->job()->~JobBase();
}
//---------------------------------------------------------------------------
/// Runs the job of the requested parallel step to its end on the calling
/// thread as worker 0, then makes the continuation step current
void runParallelStepHere(GlobalStateHeader* header)
// As the parallel step task does on one worker: initialised slot, picks and
// morsels until nothing is left, the preempt step on leaving. Untimed
// slices have no budget, so a job yields only when it waits for more work;
// the pick is then repeated.
{
    JobBase* job = header->job();
    WorkSlice slice = WorkSlice::untimed(0, true);
    while (true) {
        PickResult picked = ExecutionPlan::pickMorsel(header, job, slice);
        if (picked == PickResult::NothingLeft) break;
        if (picked == PickResult::Yield) continue;
        ExecutionPlan::runMorsel(header, slice);
        slice.first = 0;
    }
    ExecutionPlan::preemptLocalState(header, 0);
    header->currentStep = header->continuationStep;
    header->continuationStep = 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SuppliedStates::begin(GlobalStateHeader* header) const
// The area of index next, which is 0 before the first listed step
{
    if (states && !states->empty()) header->currentArea = (*states)[next];
}
//---------------------------------------------------------------------------
void SuppliedStates::beforeStep(GlobalStateHeader* header, uint32_t step)
// A caller that supplies too few areas gets an error, not a stray pointer
{
    if (!steps || !steps->count(step)) return;
    if (!states || next >= states->size()) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(suppliedStatePlanExecutionSource, "no supplied state left for step {0}"), step));
    header->currentArea = (*states)[next++];
}
//---------------------------------------------------------------------------
SuppliedStatePlanExecution::SuppliedStatePlanExecution(ExecutionPlan& plan, uint64_t runNumber, GlobalStateHeader* context, const std::vector<uint8_t*>* states, const std::unordered_set<uint32_t>* steps)
    : PlanExecution(plan, runNumber), context(context), supplied(states, steps)
// Nothing runs before start
{
}
//---------------------------------------------------------------------------
SuppliedStatePlanExecution::~SuppliedStatePlanExecution()
// Marked released, so that the base destructor does not abort the run: its
// abort would run the destroy step on the caller's states
{
    released = 1;
}
//---------------------------------------------------------------------------
void SuppliedStatePlanExecution::createStates()
// In the run state's own transaction, which the caller's states belong to
{
    TransactionContextScope scope(context->transactionContext);
    header = context;
    header->currentStep = plan->updateStep ? plan->updateStep : plan->firstStep;
    header->continuationStep = 0;
    supplied.begin(header);
}
//---------------------------------------------------------------------------
void SuppliedStatePlanExecution::beforeStep()
// See SuppliedStates
{
    supplied.beforeStep(header, header->currentStep);
}
//---------------------------------------------------------------------------
void SuppliedStatePlanExecution::finishRun()
// No destroy step, and no reset of the transaction's memory, in which the
// caller's states live
{
}
//---------------------------------------------------------------------------
void SuppliedStatePlanExecution::abortRun()
// The job of an interrupted parallel step is the run's own
{
    if (header) {
        destroyJob(header);
        header->continuationStep = 0;
    }
}
//---------------------------------------------------------------------------
uint32_t runPlanSteps(GlobalStateHeader* header, Transaction* transaction, uint32_t fromStep, const PlanStepsRun& run)
// The steps as the serial and parallel step tasks run them, all on this
// thread; capture lists are sorted, so a binary search finds a step
{
    TransactionContextScope scope(transaction);
    const uint32_t cleanupStep = header->plan->destroyStateStep;
    SuppliedStates supplied(run.states, run.switchSteps);
    supplied.begin(header);
    header->currentStep = fromStep;
    header->continuationStep = 0;
    try {
        while (header->currentStep && header->currentStep != cleanupStep) {
            uint32_t step = header->currentStep;
            supplied.beforeStep(header, step);
            uint32_t next = ExecutionPlan::runTracedStep(header, step, ExecutionPlan::workerSlot(header, 0));
            if (run.captureSteps && std::binary_search(run.captureSteps->begin(), run.captureSteps->end(), step)) run.captured->push_back(header->currentArea);
            header->currentStep = next;
            if (next && header->continuationStep) {
                supplied.beforeStep(header, next);
                runParallelStepHere(header);
            }
        }
    } catch (...) {
        destroyJob(header);
        header->continuationStep = 0;
        throw;
    }
    return header->currentStep;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
