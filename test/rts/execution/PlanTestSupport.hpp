#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/CodeGen.hpp"
#include "infra/parallel/JobBase.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Plans whose steps are IR compiled for the VM, and the native hooks through
// which their steps report to a test
//---------------------------------------------------------------------------
namespace talvo {
class Transaction;
struct RuntimeFunctionDescriptor;
}
//---------------------------------------------------------------------------
namespace talvo::plantest {
//---------------------------------------------------------------------------
/// The places of the pipeline plan where a test can make a step fail
enum FailPoint : uint32_t {
    /// No failure
    NoFailure = 0,
    /// The state-initialisation step
    InitState = 1,
    /// The first serial step, after it set up the parallel work and the job
    FirstStep = 2,
    /// The local-state initialisation
    LocalInit = 3,
    /// A morsel of the parallel step (the one numbered failMorsel)
    Morsel = 4,
    /// The continuation step after the parallel step
    Continuation = 5,
    /// The destroy-state step
    DestroyState = 6
};
//---------------------------------------------------------------------------
/// The serial events the hooks record
enum EventTag : uint32_t {
    /// The state-initialisation step ran
    InitEvent = 1,
    /// The first serial step ran
    FirstEvent = 2,
    /// The continuation step ran
    ContinueEvent = 3,
    /// The step after the per-object phase ran
    FinishEvent = 4,
    /// The destroy-state step ran
    DestroyEvent = 5
};
//---------------------------------------------------------------------------
/// What the hooks of a plan observe. The serial parts are guarded by mutex;
/// the per-morsel counters are atomic.
struct StepRecorder {
    /// Guards events, initialized, destroyed, handedOut, initializedBeforeHandout, transactions
    std::mutex mutex;
    /// The serial events in order
    std::vector<uint32_t> events;
    /// Local-state initialisations per slot address
    std::map<const uint8_t*, int> initialized;
    /// Local-state destructions per slot address
    std::map<const uint8_t*, int> destroyed;
    /// States handed out by the per-object job, per state address
    std::map<const uint8_t*, int> handedOut;
    /// The states initialised when the per-object phase began
    std::set<const uint8_t*> initializedBeforeHandout;
    /// The current transactions the hooks saw
    std::set<const Transaction*> transactions;
    /// Visits per morsel number of the counting job
    std::unique_ptr<std::atomic<uint32_t>[]> visits;
    /// The number of morsels of the counting job
    uint64_t morselCount = 0;
    /// Morsels run on a slot whose state flag was not 1
    std::atomic<uint32_t> uninitializedRuns{0};
    /// Counting jobs constructed and destroyed
    std::atomic<uint32_t> jobsConstructed{0}, jobsDestroyed{0};
    /// Where a step fails, with which SQLSTATE
    FailPoint failAt = NoFailure;
    /// The packed SQLSTATE of the failure
    int32_t failCode = 0;
    /// The morsel whose run fails at FailPoint::Morsel
    uint64_t failMorsel = 0;
    /// Bytes the first step takes from the transaction's memory pool
    uint64_t poolBytes = 0;
    /// Bytes every morsel takes from the transaction's memory pool
    uint64_t morselPoolBytes = 0;

    /// Constructor
    explicit StepRecorder(uint64_t morselCount);
    /// The visits of a morsel
    uint32_t visitsOf(uint64_t morsel) const { return visits[morsel].load(); }
};
//---------------------------------------------------------------------------
/// A job of morselCount morsels numbered from 0; writes the number as a u64
class CountingJob final : public JobBase {
    /// The recorder, told of the destruction
    StepRecorder& recorder;
    /// The next number; advanced by atomic fetch-and-add
    std::atomic<uint64_t> next{0};
    /// The number of morsels
    uint64_t count;

    public:
    /// Constructor
    CountingJob(StepRecorder& recorder, uint64_t count);
    /// Destructor; counted
    ~CountingJob() override;

    bool isSingleMorsel() override;
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    JobProgress progress() override;
};
//---------------------------------------------------------------------------
/// Builds step functions of the plan-step signature as IR and compiles them
/// for the VM into a plan
class PlanBuilder {
    public:
    /// The values a step body works with
    struct Step {
        /// The code generator
        CodeGen& codegen;
        /// The global state
        IRPtr state;
        /// The local state, or null
        IRPtr local;

        /// An i32 constant
        uint32_t i32(int32_t value);
        /// An i64 constant
        uint32_t i64(int64_t value);
        /// A constant address
        uint32_t address(const void* pointer);
        /// The byte address at an offset from the global state
        uint32_t stateByte(int32_t offset);
        /// Calls a run-time function
        uint32_t call(const RuntimeFunctionDescriptor& descriptor, std::initializer_list<uint32_t> arguments);
        /// Stores a byte into the global state
        void storeStateByte(int32_t offset, int8_t value);
    };
    /// Emits a step's body; returns the i32 value of the next step
    using Body = std::function<uint32_t(Step&)>;

    private:
    /// The code generator
    CodeGen codegen{true};
    /// The function of each step number
    std::map<uint32_t, uint32_t> functions;

    public:
    /// Adds the step with the given number
    void addStep(uint32_t number, const Body& body);
    /// Adds a step that only returns a constant
    void addConstantStep(uint32_t number, int32_t next);
    /// Compiles the steps into a new plan on a VM backend
    std::unique_ptr<ExecutionPlan> finish();
};
//---------------------------------------------------------------------------
/// The step numbers of the pipeline plan
namespace pipeline {
constexpr uint32_t initState = 1, first = 2, continuation = 3, localInit = 4, localDestroy = 5, body = 6, perObjectBody = 7, finish = 8, destroyState = 9;
/// The byte offset of the per-object morsel inside each local state
constexpr uint32_t perObjectOffset = 64;
/// The result count the plan stores
constexpr uint64_t resultCount = 42;
}
/// The plan: init; first (parallel work with local states, a counting job,
/// parallel step); body per morsel; continuation (destroys the job, starts
/// per-object work over the initialised local states, parallel step);
/// per-object body; finish (ends the per-object and parallel work, stores
/// the result count); destroy. Each step reports to the recorder and may
/// fail where it says.
std::unique_ptr<ExecutionPlan> buildPipelinePlan(StepRecorder& recorder);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
