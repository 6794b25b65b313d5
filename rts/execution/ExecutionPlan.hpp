#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include "infra/parallel/JobBase.hpp"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExecutionPlan;
class ExecutionTrace;
class TaskGate;
class Transaction;
struct RuntimeFunctionDescriptor;
struct WorkSlice;
//---------------------------------------------------------------------------
/// The header of a run's global state, shared with generated code (the
/// runtime type "talvo::GlobalStateHeader"): generated code addresses its
/// fields directly, so order and widths are fixed. The global state of
/// generated code follows it.
struct GlobalStateHeader {
    /// The transaction context of the task that started the run
    Transaction* transactionContext;
    /// The plan being run
    ExecutionPlan* plan;
    /// The first local-state area
    uint8_t* firstArea;
    /// The area of the current parallel or serial work; null when none
    uint8_t* currentArea;
    /// The transaction's trace while steps or morsels are traced, else null
    ExecutionTrace* trace;
    /// The same trace while morsels are traced, else null
    ExecutionTrace* morselTrace;
    /// Local-state slots per area
    uint32_t threadCount;
    /// The step to run next
    uint32_t currentStep;
    /// Non-zero while a parallel step is requested: where the run continues after it
    uint32_t continuationStep;
    /// Run on a worker's local state when the worker leaves a parallel step; 0 = none
    uint32_t preemptStep;
    /// The statement's result count, stored by generated code
    uint64_t resultCount;
    /// The run's random state, never 0
    uint64_t randomState;
    /// Storage of the job of the current parallel step
    alignas(8) uint8_t jobArea[JobBase::jobAreaSize];
    /// Set while a job lives in jobArea
    uint8_t jobConstructed;
    /// Set while the job in jobArea hands out no further morsels: the
    /// consumers of its morsels need no more tuples (a full LIMIT). Only
    /// set while a job lives there, cleared with every change of
    /// jobConstructed; written and read atomically while workers pick
    uint8_t jobStopped;

    /// The job in jobArea
    JobBase* job() { return reinterpret_cast<JobBase*>(jobArea); }
    /// Records whether a job lives in jobArea; a new or ended job is not stopped
    void setJobConstructed(uint8_t constructed) {
        jobConstructed = constructed;
        jobStopped = 0;
    }
};
static_assert(sizeof(GlobalStateHeader) == 216 && alignof(GlobalStateHeader) == 8);
static_assert(offsetof(GlobalStateHeader, resultCount) == 64 && offsetof(GlobalStateHeader, jobArea) == 80 && offsetof(GlobalStateHeader, jobConstructed) == 208 && offsetof(GlobalStateHeader, jobStopped) == 209);
//---------------------------------------------------------------------------
/// The header of a local-state area (the runtime type
/// "talvo::LocalStateHeader"), followed by the area's slots. The state flag
/// of slot i is the byte right before the slot: the header's last byte for
/// slot 0.
struct LocalStateHeader {
    /// The state flag values
    enum StateFlag : uint8_t {
        /// Not initialised
        Uninitialized = 0,
        /// Initialised
        Initialized = 1,
        /// Initialised and handed out by a per-object job
        HandedOut = 2
    };

    /// Bytes between consecutive slots, a multiple of 64
    uint64_t slotSize;
    /// The step that initialises a local state; 0 in serial work
    uint32_t initLocalStep;
    /// The step that destroys a local state
    uint32_t destroyLocalStep;
    /// The number of the next morsel picked while morsels are numbered
    uint64_t nextMorsel;
    /// Slot offset of the u64 morsel number written with each pick; 0: morsels are not numbered
    uint32_t morselNumberOffset;
    /// Held while a pick is numbered, so that numbers follow the order of the picks
    uint8_t pickLock;
    /// Unused; the last byte is the state flag of slot 0
    uint8_t reserved[35];

    /// Slot i of the area starting with this header
    uint8_t* slot(uint32_t index) { return reinterpret_cast<uint8_t*>(this) + sizeof(LocalStateHeader) + index * slotSize; }
    /// The state flag of a slot
    static uint8_t& stateFlag(uint8_t* slot) { return slot[-1]; }
};
static_assert(sizeof(LocalStateHeader) == 64 && alignof(LocalStateHeader) == 8);
//---------------------------------------------------------------------------
/// The storage of a run: the global state, then the local-state areas. Its
/// elements are 64-byte lines, so slots and areas never share a cache line.
struct alignas(64) RunStorageLine {
    /// The bytes
    uint8_t bytes[64];
};
/// A run's storage buffer
using RunStorage = std::vector<RunStorageLine>;
//---------------------------------------------------------------------------
/// The executable form of one compiled statement: the table of compiled step
/// functions and the sizes and step numbers a run needs. The compiler fills
/// it once; runs only read it, one after another. A step function takes
/// (step entry, global state, local state or null) and returns the next step
/// number, 0 ending the plan. The static functions operate on a run's
/// layout; generated code calls them under "talvo::ExecutionPlan::<name>".
class ExecutionPlan {
    public:
    struct Descriptors;

    /// The compiled code; destroyed last
    std::unique_ptr<Backend> backend;
    /// The step table; the index is the step number
    std::vector<FunctionHandle> steps;
    /// The step names by step number; only filled while tracing at compile time
    std::vector<std::string> stepNames;
    /// Bytes of the global state, its header included
    uint32_t stateSize = 0;
    /// The largest local state of any pipeline plus one byte; at least 1
    uint32_t localStateSlotSize = 0;
    /// Local-state areas per run
    uint32_t workAreaCount = 1;
    /// The step that initialises the global state
    uint32_t initStateStep = 0;
    /// The step that destroys the global state
    uint32_t destroyStateStep = 0;
    /// The step at which a run starts
    uint32_t firstStep = 0;
    /// The step that brings a continuous view up to date; 0 in other plans
    uint32_t updateStep = 0;
    /// The step that resets the state of a continuous view's pipelines above
    /// its streams, which ends every update and is run again after a failed
    /// one; 0 in other plans
    uint32_t resetStep = 0;
    /// The seed of every run's random state
    uint64_t seed = 0;
    /// No pipeline runs in parallel: runs create one slot per area
    uint8_t singleThreaded = 0;
    /// Whether the schema lock was held exclusively at compilation
    uint8_t compiledWithExclusiveLock = 0;
    /// Process-wide serial number of the plan, never reused; tells a trace
    /// whether the step names it holds are this plan's
    uint64_t serial;
    /// The identity of the result acceptor the code was generated against
    /// (its output code and parameter reads refer to that acceptor)
    uint64_t acceptorIdentity = 0;
    /// The gates a run's transaction passes before the run starts: the
    /// writer locks of the relations the plan writes and the refresh gates
    /// of the continuous views it reads. Passed by the statement as it
    /// prepares its execution, so that a wait holds no worker.
    std::vector<TaskGate*> runGates;

    /// Constructor
    ExecutionPlan();
    /// Destructor
    ~ExecutionPlan();
    ExecutionPlan(const ExecutionPlan&) = delete;
    ExecutionPlan& operator=(const ExecutionPlan&) = delete;

    /// The slot size of the areas: localStateSlotSize rounded up to 64
    uint64_t slotSize() const;
    /// The bytes of the run storage for a thread count
    uint64_t runStorageSize(uint32_t threadCount) const;

    /// Sizes the storage, fills the header and runs the state-initialisation
    /// step; returns the header
    GlobalStateHeader* createRunState(Transaction* transactionContext, RunStorage& storage, uint32_t threadCount, uint64_t runNumber);
    /// Sizes the storage and fills the header (the first part of
    /// createRunState); the init step has not run yet
    GlobalStateHeader* prepareRunState(Transaction* transactionContext, RunStorage& storage, uint32_t threadCount, uint64_t runNumber);
    /// Fills the header fields that do not depend on the transaction
    void initRunState(GlobalStateHeader* header, uint32_t threadCount, uint64_t runNumber);
    /// Runs the state-initialisation step (the second part of createRunState)
    /// and makes firstStep current
    static void runInitStep(GlobalStateHeader* header);
    /// Calls a step through its table entry inside a step event and a morsel
    /// event of thread 0, as far as the run traces them; the events end also
    /// on an error
    static uint32_t runTracedStep(GlobalStateHeader* header, uint32_t step, void* localState);
    /// Runs the current step for one worker on its slot, initialising the slot first when needed
    static void runMorsel(GlobalStateHeader* header, WorkSlice& slice);
    /// Asks a job for a morsel for the slice's worker, written to its slot;
    /// nothing is left once the job is stopped
    static PickResult pickMorsel(GlobalStateHeader* header, JobBase* job, WorkSlice& slice);
    /// Runs the preempt step, when there is one, on the worker's slot
    static void preemptLocalState(GlobalStateHeader* header, uint32_t worker);
    /// The worker's slot in the current area, or null when there is no current area
    static uint8_t* workerSlot(GlobalStateHeader* header, uint32_t worker);
    /// Calls a step through an entry
    static uint32_t callStep(FunctionHandle* entry, GlobalStateHeader* header, void* localState);

    //--- Run-time functions of generated code ----------------------------------
    /// Starts parallel work on an area, clearing its state flags
    static void setupParallelWork(GlobalStateHeader* header, uint32_t initLocalStep, uint32_t destroyLocalStep, uint32_t preemptStep, uint32_t workArea);
    /// Requests a parallel step that continues at continuationStep
    static void setupParallelStep(GlobalStateHeader* header, uint32_t continuationStep);
    /// Stops the job in the job area: no worker picks a further morsel of it;
    /// without a job it does nothing
    static void stopJob(GlobalStateHeader* header);
    /// Destroys the initialised local states of the current area and ends the work
    static void cleanupParallelWork(GlobalStateHeader* header);
    /// Starts serial work on an area, clearing its state flags
    static void setupSerialWork(GlobalStateHeader* header, uint32_t destroyLocalStep, uint32_t workArea);
    /// Ends serial work without destroying states
    static void finishSerialWork(GlobalStateHeader* header);
    /// Runs a step on the first initialised slot, initialising slot 0 when none is
    static uint32_t runStepForOneState(GlobalStateHeader* header, uint32_t step);
    /// Runs a step on every initialised slot
    static void runStepForEachState(GlobalStateHeader* header, uint32_t step);
    /// Constructs the per-object job over the current area in the job area
    static void preparePerObjectWork(GlobalStateHeader* header, uint32_t offset);
    /// Returns handed-out states and ends the per-object job
    static void finishPerObjectWork(GlobalStateHeader* header);
    /// Picks one morsel of a job for worker 0 statically; true when one was taken
    static bool pickMorselForTests(uint8_t* job, uint8_t* out);
    /// Numbers the morsels of the current parallel work from 0 in the order
    /// the job hands them out: each pick writes its number as a u64 at the
    /// offset in the slot; offset 0 ends the numbering and keeps the count
    static void numberMorsels(GlobalStateHeader* header, uint32_t offset);
    /// Numbers the morsels of a further parallel step of the same work on
    /// from where the count stands, so that they follow the earlier ones
    static void resumeMorselNumbers(GlobalStateHeader* header, uint32_t offset);
};
//---------------------------------------------------------------------------
/// The descriptors of the run-time functions of ExecutionPlan
struct ExecutionPlan::Descriptors {
    static const RuntimeFunctionDescriptor setupParallelWork;
    static const RuntimeFunctionDescriptor setupParallelStep;
    static const RuntimeFunctionDescriptor stopJob;
    static const RuntimeFunctionDescriptor cleanupParallelWork;
    static const RuntimeFunctionDescriptor setupSerialWork;
    static const RuntimeFunctionDescriptor finishSerialWork;
    static const RuntimeFunctionDescriptor runStepForOneState;
    static const RuntimeFunctionDescriptor runStepForEachState;
    static const RuntimeFunctionDescriptor preparePerObjectWork;
    static const RuntimeFunctionDescriptor finishPerObjectWork;
    static const RuntimeFunctionDescriptor pickMorselForTests;
    static const RuntimeFunctionDescriptor numberMorsels;
    static const RuntimeFunctionDescriptor resumeMorselNumbers;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
