#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include <atomic>
#include <cstdint>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class JobBase;
class OutputGate;
struct TraceEvent;
//---------------------------------------------------------------------------
/// One run of an ExecutionPlan on the task scheduler. It owns the run's
/// storage and drives the steps through three tasks that it places, one
/// after another, into the group given to start: the start task creates the
/// states, the serial task calls steps back to back on one thread, and the
/// parallel step task lets every worker pick morsels from the job in the
/// global state's job area. Each task is inserted right after the task of
/// the run added before it. Outside parallel steps one thread at a time
/// changes the run and its header (the group runs its tasks one after
/// another); during a parallel step each worker touches only the job, its
/// own local-state slot and the backend.
///
/// Every run ends, completed or failed, with the destroy-state step and the
/// reset of the transaction's memory pool. A failed run first destroys the
/// job and the initialised local states; this holds for a failure of the
/// state-initialisation step too.
class PlanExecution : public BackendRun {
    public:
    /// Creates the states when asked, then schedules the next task
    class StartTask final : public Task {
        /// The run
        PlanExecution& owner;

        public:
        /// Whether the states are still to be created
        uint8_t createStates;

        /// Constructor
        StartTask(PlanExecution& owner, Transaction* transaction, bool createStates);
        void body() override;
        /// Cleans up a run whose states were created or whose creation failed
        void abort() override;
    };
    /// Runs serial steps back to back
    class SerialTask final : public Task {
        /// The run
        PlanExecution& owner;

        public:
        /// A step returned 0
        uint8_t ended = 0;
        /// A step added tasks to the group
        uint8_t tasksAdded = 0;

        /// Constructor
        SerialTask(PlanExecution& owner, Transaction* transaction);
        void body() override;
        /// Completes the run, waits behind added tasks or schedules the parallel step
        void finish() override;
        void abort() override;
    };
    /// Runs the current step on all workers, one morsel of the job at a time
    class ParallelStepTask final : public TaskBase {
        /// The run
        PlanExecution& owner;

        public:
        /// The job of the step
        JobBase* job;
        /// Whether the backend observes the step
        uint8_t observed = 0;

        /// Constructor
        ParallelStepTask(PlanExecution& owner, Transaction* transaction, JobBase* job);
        void onNothingLeft() override;
        PickResult pickWork(WorkSlice& slice) override;
        void run(WorkSlice& slice) override;
        void afterRun(WorkSlice& slice) override;
        void leaveWorker(uint32_t worker) override;
        void afterWork(uint32_t worker) override;
        /// Ends the step and continues serially
        void finish() override;
        void abort() override;
    };

    protected:
    /// The run's task added last; new tasks go right after it
    TaskBase* currentTask = nullptr;
    /// The group given to start
    TaskGroup* group = nullptr;
    /// The start task, when it exists
    std::optional<StartTask> startTask;
    /// The serial task, when it exists
    std::optional<SerialTask> serialTask;
    /// The parallel step task, when it exists
    std::optional<ParallelStepTask> parallelStepTask;
    /// The plan; not owned
    ExecutionPlan* plan;
    /// Mixed into the random state
    uint64_t runNumber;
    /// The run storage
    RunStorage storage;
    /// The bytes of the run storage charged to the transaction's memory
    /// account for the current run; released when the run ends
    uint64_t chargedStorage = 0;
    /// Releases the charge of the run storage when the scope ends, also on an error
    struct StorageChargeRelease {
        /// The run
        PlanExecution& run;
        /// Destructor; releases the charge
        ~StorageChargeRelease();
    };
    /// The global state once created
    GlobalStateHeader* header = nullptr;
    /// Set by atomic exchange when the last step returned 0 and finishRun ran
    std::atomic<uint8_t> completed{0};
    /// Whether parallel steps may be spread over workers; without, every task
    /// of the run is inline and the run stays on one thread
    uint8_t allowParallel = 1;
    /// The step event of the running parallel step, or null
    TraceEvent* pendingStepEvent = nullptr;
    /// The transaction context given to start
    Transaction* transaction = nullptr;
    /// Set once finishRun or abortRun was started for the current run
    uint8_t released = 0;
    /// The consumer of the run's output, which may hold back new morsels; null when none
    OutputGate* outputGate = nullptr;

    /// Creates the serial or the parallel step task for the current step
    void scheduleNext();
    /// The serial loop
    void runSerialSteps(SerialTask& task);
    /// Cleans up after an error, once per run: abortRun when the states
    /// exist, else only the memory reset
    void releaseAfterError();
    /// Runs the destroy-state step, traced
    void runDestroyStep();
    /// Links a task of the run after the one added last
    void append(TaskBase& task);

    public:
    /// Constructor; nothing runs before start
    PlanExecution(ExecutionPlan& plan, uint64_t runNumber);
    PlanExecution(const PlanExecution&) = delete;
    PlanExecution& operator=(const PlanExecution&) = delete;

    /// Creates the run storage and runs the state-initialisation step
    virtual void createStates();
    /// After the last step: the destroy-state step, the step names, the memory reset
    virtual void finishRun();
    /// After an error: destroys the job and the local states, then as finishRun
    /// without the step names
    virtual void abortRun();
    /// Called before every serial step and when a parallel step is scheduled
    virtual void beforeStep();
    /// Destructor; finishes the pending step event and frees the storage. A
    /// run whose states exist but that neither completed nor was aborted
    /// (its group failed in a task the run did not own) is aborted here.
    virtual ~PlanExecution();
    /// Adds the start task to the group; nothing runs before the group does
    virtual void start(TaskGroup& group, Transaction* transaction, uint8_t allowParallel);

    /// Lets the consumer of the output hold back the morsels of the run's
    /// parallel steps in timed slices; before start
    void setOutputGate(OutputGate* gate) { outputGate = gate; }
    /// The result count when the run completed
    std::optional<uint64_t> result() const;
    /// The global state, once created
    GlobalStateHeader* getHeader() const { return header; }
    /// The plan
    ExecutionPlan& getPlan() const { return *plan; }
    /// Begins a compilation event of the worker in the morsel trace
    void* beginCompilation(uint32_t worker) override;
    /// Ends a compilation event
    void endCompilation(void* event) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
