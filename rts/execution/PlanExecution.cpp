#include "rts/execution/PlanExecution.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/execution/OutputGate.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/ExecutionTrace.hpp"
#include "rts/transaction/Transaction.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Resets a transaction's memory pool when the scope ends, also on an error
class MemoryResetScope {
    /// The transaction, or null
    Transaction* transaction;

    public:
    /// Constructor
    explicit MemoryResetScope(Transaction* transaction) : transaction(transaction) {}
    /// Destructor; resets the pool
    ~MemoryResetScope() {
        if (transaction) transaction->resetMemoryPool();
    }
    MemoryResetScope(const MemoryResetScope&) = delete;
    MemoryResetScope& operator=(const MemoryResetScope&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PlanExecution::StartTask::StartTask(PlanExecution& owner, Transaction* transaction, bool createStates)
    : Task(transaction), owner(owner), createStates(createStates)
// Constructor
{
}
//---------------------------------------------------------------------------
void PlanExecution::StartTask::body()
// States first when asked, then the next task
{
    if (createStates) owner.createStates();
    owner.scheduleNext();
}
//---------------------------------------------------------------------------
void PlanExecution::StartTask::abort()
// A failed state initialisation must still destroy what it set up
{
    owner.releaseAfterError();
}
//---------------------------------------------------------------------------
PlanExecution::SerialTask::SerialTask(PlanExecution& owner, Transaction* transaction)
    : Task(transaction), owner(owner)
// Constructor
{
}
//---------------------------------------------------------------------------
void PlanExecution::SerialTask::body()
// The serial loop
{
    owner.runSerialSteps(*this);
}
//---------------------------------------------------------------------------
void PlanExecution::SerialTask::finish()
// Added tasks run first; a start task without state creation waits behind them
{
    if (ended) {
        owner.released = 1;
        owner.finishRun();
        owner.completed.exchange(1);
    } else if (tasksAdded) {
        owner.append(owner.startTask.emplace(owner, transaction, false));
    } else {
        owner.scheduleNext();
    }
}
//---------------------------------------------------------------------------
void PlanExecution::SerialTask::abort()
// The group failed
{
    owner.releaseAfterError();
}
//---------------------------------------------------------------------------
PlanExecution::ParallelStepTask::ParallelStepTask(PlanExecution& owner, Transaction* transaction, JobBase* job)
    : TaskBase(transaction), owner(owner), job(job)
// Constructor
{
}
//---------------------------------------------------------------------------
void PlanExecution::ParallelStepTask::onNothingLeft()
// The backend need not recompile the step any more
{
    if (Backend* backend = owner.plan->backend.get()) backend->stopStep();
}
//---------------------------------------------------------------------------
PickResult PlanExecution::ParallelStepTask::pickWork(WorkSlice& slice)
// A morsel into the worker's slot. While the output's consumer holds back,
// a timed slice yields and its scheduler retries the step later; untimed
// slices (inline runs) cannot wait and pick on
{
    if (slice.mode == SliceMode::Timed && owner.outputGate && owner.outputGate->holdsBack()) return PickResult::Yield;
    return ExecutionPlan::pickMorsel(owner.header, job, slice);
}
//---------------------------------------------------------------------------
void PlanExecution::ParallelStepTask::run(WorkSlice& slice)
// One morsel, traced on the worker's thread index
{
    GlobalStateHeader* header = owner.header;
    TraceScope scope;
    if (header->morselTrace) scope.morselEvent = header->morselTrace->beginEvent(TraceEvent::Execution, header->currentStep, slice.worker);
    ExecutionPlan::runMorsel(header, slice);
}
//---------------------------------------------------------------------------
void PlanExecution::ParallelStepTask::afterRun(WorkSlice& slice)
// The job learns how long the morsel took
{
    job->finishMorsel(slice, ExecutionPlan::workerSlot(owner.header, slice.worker));
}
//---------------------------------------------------------------------------
void PlanExecution::ParallelStepTask::leaveWorker(uint32_t worker)
// Preempts the worker's local state
{
    ExecutionPlan::preemptLocalState(owner.header, worker);
}
//---------------------------------------------------------------------------
void PlanExecution::ParallelStepTask::afterWork(uint32_t worker)
// Reports the job's progress to the backend
{
    if (Backend* backend = owner.plan->backend.get()) backend->reportProgress(owner, worker, job->progress().fraction);
}
//---------------------------------------------------------------------------
void PlanExecution::ParallelStepTask::finish()
// All workers have left: continue serially at the continuation step
{
    PlanExecution& run = owner;
    if (Backend* backend = run.plan->backend.get()) backend->endStep(observed);
    if (run.pendingStepEvent) {
        run.pendingStepEvent->finish();
        run.pendingStepEvent = nullptr;
    }
    run.header->currentStep = run.header->continuationStep;
    run.header->continuationStep = 0;
    run.append(run.serialTask.emplace(run, transaction));
}
//---------------------------------------------------------------------------
void PlanExecution::ParallelStepTask::abort()
// The group failed; the step ended all the same, for the backend too
{
    if (Backend* backend = owner.plan->backend.get()) backend->endStep(observed);
    owner.releaseAfterError();
}
//---------------------------------------------------------------------------
PlanExecution::StorageChargeRelease::~StorageChargeRelease()
// Once per run: the charge is cleared
{
    if (run.chargedStorage && run.transaction) run.transaction->memoryBudget.release(run.chargedStorage);
    run.chargedStorage = 0;
}
//---------------------------------------------------------------------------
PlanExecution::PlanExecution(ExecutionPlan& plan, uint64_t runNumber)
    : plan(&plan), runNumber(runNumber)
// Constructor
{
}
//---------------------------------------------------------------------------
PlanExecution::~PlanExecution()
// A run abandoned with live states is aborted in its transaction's context.
// Only the base abortRun can run here. Its error is dropped: the run's group
// has already reported the error that stopped the run.
{
    if (pendingStepEvent) pendingStepEvent->finish();
    if (header && !released) {
        released = 1;
        TransactionContextScope context(transaction);
        try {
            PlanExecution::abortRun();
        } catch (const RuntimeException&) {
        }
    }
}
//---------------------------------------------------------------------------
void PlanExecution::createStates()
// One slot per worker unless the plan is single-threaded
{
    uint32_t threadCount = plan->singleThreaded ? 1 : workerCount();
    // The states count against the statement's memory limit, so that a plan
    // whose states alone pass it fails with 53200 before they are made
    if (transaction) {
        uint64_t bytes = plan->runStorageSize(threadCount);
        transaction->memoryBudget.charge(bytes);
        chargedStorage = bytes;
    }
    header = plan->prepareRunState(transaction, storage, threadCount, runNumber);
    ExecutionPlan::runInitStep(header);
}
//---------------------------------------------------------------------------
void PlanExecution::runDestroyStep()
// Traced like a serial step
{
    ExecutionPlan::runTracedStep(header, plan->destroyStateStep, nullptr);
}
//---------------------------------------------------------------------------
void PlanExecution::finishRun()
// The pool is reset even when the destroy step fails
{
    StorageChargeRelease release{*this};
    MemoryResetScope reset(header->transactionContext);
    runDestroyStep();
    if (header->trace) {
        const ExecutionPlan* names = plan;
        header->trace->registerStepNames([names](uint32_t step) { return step < names->stepNames.size() ? names->stepNames[step] : std::string(); });
        header->trace->report();
    }
}
//---------------------------------------------------------------------------
void PlanExecution::abortRun()
// The job, the local states of every open work area, then the global state;
// the pool is reset whatever fails on the way
{
    StorageChargeRelease release{*this};
    MemoryResetScope reset(header->transactionContext);
    if (header->jobConstructed) {
        header->setJobConstructed(0);
        header->job()->~JobBase();
    }
    while (header->currentArea) ExecutionPlan::cleanupParallelWork(header);
    runDestroyStep();
}
//---------------------------------------------------------------------------
void PlanExecution::releaseAfterError()
// Before the states exist only the memory goes; a failed state creation has
// a header, so its cleanup runs like that of any failed step
{
    if (released) return;
    released = 1;
    if (header) {
        abortRun();
    } else if (transaction) {
        StorageChargeRelease release{*this};
        transaction->resetMemoryPool();
    }
}
//---------------------------------------------------------------------------
void PlanExecution::beforeStep()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void PlanExecution::start(TaskGroup& group, Transaction* transaction, uint8_t allowParallel)
// Only the start task is added; it comes first in the group
{
    startTask.reset();
    startTask.emplace(*this, transaction, true);
    this->allowParallel = allowParallel;
    this->transaction = transaction;
    this->group = &group;
    header = nullptr;
    released = 0;
    completed.store(0);
    startTask->alwaysInline = !allowParallel;
    currentTask = &*startTask;
    group.addTask(*startTask);
}
//---------------------------------------------------------------------------
std::optional<uint64_t> PlanExecution::result() const
// Nothing for a run that did not complete
{
    if (!completed.load()) return std::nullopt;
    return header->resultCount;
}
//---------------------------------------------------------------------------
void PlanExecution::append(TaskBase& task)
// Right after the run's task added last; a run without parallelism stays on
// the thread that runs its group's inline tasks
{
    if (!allowParallel) task.alwaysInline = 1;
    currentTask->insertAfter(task);
    currentTask = &task;
}
//---------------------------------------------------------------------------
void PlanExecution::scheduleNext()
// Serial work, or the requested parallel step over the job in the job area
{
    if (!header->continuationStep) {
        append(serialTask.emplace(*this, transaction));
        return;
    }
    JobBase* job = header->job();
    ParallelStepTask& task = parallelStepTask.emplace(*this, transaction, job);
    task.alwaysInline = !allowParallel;
    task.inlineOnWorker = job->isSingleMorsel();
    if (Backend* backend = plan->backend.get()) task.observed = backend->beginStep(&plan->steps[header->currentStep]);
    append(task);
    beforeStep();
    if (header->trace) {
        if (pendingStepEvent) pendingStepEvent->finish();
        pendingStepEvent = header->trace->beginStep(header->currentStep);
    }
}
//---------------------------------------------------------------------------
void PlanExecution::runSerialSteps(SerialTask& task)
// Steps back to back until the plan ends, a parallel step is due, or a step
// added tasks to the group
{
    TaskGroup* taskGroup = task.getGroup();
    TaskBase* pending = taskGroup->peekNext();
    while (!header->continuationStep) {
        beforeStep();
        uint32_t next = ExecutionPlan::runTracedStep(header, header->currentStep, ExecutionPlan::workerSlot(header, 0));
        if (!next) {
            task.ended = 1;
            return;
        }
        header->currentStep = next;
        if (taskGroup->peekNext() != pending) {
            task.tasksAdded = 1;
            return;
        }
    }
}
//---------------------------------------------------------------------------
void* PlanExecution::beginCompilation(uint32_t worker)
// A compilation event in the current step, when the run traces morsels
{
    if (!header || !header->morselTrace || worker >= header->morselTrace->getThreadCount()) return nullptr;
    return header->morselTrace->beginEvent(TraceEvent::Compilation, header->currentStep, worker);
}
//---------------------------------------------------------------------------
void PlanExecution::endCompilation(void* event)
// Finishes the event
{
    if (event) static_cast<TraceEvent*>(event)->finish();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
