#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/RuntimeSignature.hpp"
#include "infra/osdep/SharedMutex.hpp"
#include "infra/parallel/TaskGate.hpp"
#include "rts/database/ContinuousViewStateBase.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/transaction/GateWaiters.hpp"
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ChunkedQueue;
class IRType;
class PlanExecution;
class Session;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Everything a continuous view needs at run time: its compiled update
/// program with the run state the program keeps between stream inserts, the
/// session of the view's own transaction, the reader-writer lock between
/// stream inserts (shared, never waiting) and updates or materialisations
/// (exclusive), the queues in which inserts park their tuples while the lock
/// is held exclusively, and the hook that materialises the view.
///
/// Generated code reaches the state through the run-time functions below
/// and reads lock, version and newEntries in place (the IR type
/// "ContinuousViewState", members in ContinuousViewStateMembers). It takes
/// and releases the lock by separate calls; the C++ code around it (the
/// stream's insert callback, the materialisation) opens a LockScope, which
/// gives back what an error left held.
///
/// One materialisation (a refresh) runs at a time. A reading statement
/// waits for a running refresh at refreshGate before its plan starts (a wait
/// that holds no worker and that cancellation ends) and refreshes the view
/// itself once it passed, pinning the complete version for the statement:
/// every scan of the view in its plan reads that version, and its plan's
/// own materialize never waits. Every refresh writes all rows of the view
/// anew; the rows of earlier versions are discarded by a refresh that
/// starts while no transaction that pinned a version is running.
///
/// Protection: latch, version, completeVersion, newEntries and
/// materializeCount are atomic; refreshing is guarded by the mutex of
/// refreshWaiters; the hook, plan and session are replaced only before the
/// state is published in the catalog; the queue map takes no lock (generated
/// code creates a key's queue only while no other thread uses the map).
class ContinuousViewState : public ContinuousViewStateBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// What materialize runs: brings the view's relation up to date and
    /// returns the version whose rows are then complete; with discardOld,
    /// no statement can read the rows written before, which go first
    using Hook = std::function<uint32_t(ContinuousViewState&, bool discardOld)>;
    /// Gives back, when it ends, the holds of the lock taken on its thread
    class LockScope;
    /// The gate of the statements that read the view
    class RefreshGate final : public TaskGate {
        /// The state
        ContinuousViewState& state;

        public:
        /// Constructor
        explicit RefreshGate(ContinuousViewState& state) : state(state) {}
        /// Passes while no refresh runs, else arms the wake
        GatePass passOrArm(Transaction& transaction, const std::shared_ptr<GateWake>& wake) override;
        /// Refreshes the view when tuples arrived; false when another
        /// refresh started in between
        bool afterPass(Transaction& transaction) override;
    };

    /// Exclusive for updates and materialisations, shared for inserts
    /// (named "lock" in the IR type; the C++ name lock is the run-time function's)
    SharedMutex latch;
    /// The version the rows that the materialisation writes carry
    std::atomic<uint32_t> version{0};
    /// Tuples arrived since the last materialisation, or the last one failed
    std::atomic<bool> newEntries{false};
    /// The version whose rows are complete: what a read scans
    std::atomic<uint32_t> completeVersion{0};
    /// The session of the view's transaction
    std::unique_ptr<Session> session;
    /// The materialisation; empty until the view is built in this process
    Hook hook;
    /// The readers waiting for the running refresh; its mutex guards refreshing
    GateWaiters refreshWaiters;
    /// Does a refresh run?
    bool refreshing = false;
    /// The transactions that pinned a version of the view and have not
    /// ended (shared with them); raised only under the mutex of
    /// refreshWaiters while no refresh runs, so that a refresh that finds
    /// it 0 may discard the rows of earlier versions
    std::shared_ptr<std::atomic<uint32_t>> readers = std::make_shared<std::atomic<uint32_t>>(0);
    /// Has a statement read the view without a pinned version? Such reads
    /// are not counted, so that old rows are kept from then on
    std::atomic<bool> uncountedReads{false};
    /// Where reading statements wait while a refresh runs
    RefreshGate refreshGate{*this};
    /// The number of materialize calls
    std::atomic<uint32_t> materializeCount{0};
    /// The program's run state: the global state, its first word the view's
    /// transaction, then the local-state areas. 64-byte lines, zeroed, at
    /// least 216 bytes before the program sizes it.
    RunStorage runState;
    /// The compiled update program; empty until compiled
    std::unique_ptr<ExecutionPlan> plan;
    /// The intermediate queues of the stream inputs by key
    tsl::hopscotch_map<uint32_t, std::unique_ptr<ChunkedQueue>> queues;
    /// The plan execution started by the latest materialisation, if any
    std::unique_ptr<PlanExecution> materialization;
    /// The view's name for messages; empty when unknown
    std::string viewName;

    private:
    /// Takes the refresh unless one runs and, when tuples arrived, runs the
    /// hook; false when another refresh runs
    bool refreshIfIdle();

    public:
    /// Constructor: unlocked, a new session, no hook, an empty plan, not active
    ContinuousViewState();
    /// Destructor; an active state runs the plan's cleanup step once under
    /// the exclusive lock (the catalog destroys it in the view
    /// transaction's context)
    ~ContinuousViewState() override;

    /// The run state's global-state header
    GlobalStateHeader* header() { return reinterpret_cast<GlobalStateHeader*>(runState.data()); }
    /// Replaces the materialisation hook
    void installHook(Hook newHook);
    //--- Run-time functions of generated code ----------------------------------
    /// Takes the lock exclusively, waiting as long as needed
    static void lock(ContinuousViewState* state);
    /// Releases the exclusive hold
    static void unlock(ContinuousViewState* state);
    /// Takes a shared hold without waiting; false while the lock is held
    /// exclusively or a writer waits
    static bool tryLockShared(ContinuousViewState* state);
    /// Releases one shared hold
    static void unlockShared(ContinuousViewState* state);
    /// Counts the call and returns the version the current statement pinned
    /// at its gate; without a pin, runs the hook when tuples arrived since
    /// the last materialisation, unless another refresh runs, and returns
    /// the complete version,
    /// zero-extended: the VM calls (pointer) -> i64 but has no (pointer) ->
    /// i32 shape. A state without a hook raises 55000. A failed hook leaves
    /// newEntries set, so that the next read runs it again.
    static uint64_t materialize(ContinuousViewState* state);
    /// The queue stored under key, or null
    static ChunkedQueue* getIntermediateMaterialization(ContinuousViewState* state, uint32_t key);
    /// Makes sure a queue for tuples of tupleSize bytes exists under key; an
    /// existing queue stays
    static void initializeIntermediateMaterialization(ContinuousViewState* state, uint64_t tupleSize, uint32_t key);
};
//---------------------------------------------------------------------------
/// Records the holds of a view's lock that the run-time functions take on
/// its thread while it is open, and gives back those still held when it
/// ends: code that unwinds through generated frames skips their releases.
/// Scopes nest per thread; the innermost one of the state records.
class ContinuousViewState::LockScope {
    /// The state
    ContinuousViewState& state;
    /// The scope that was innermost on the thread before
    LockScope* outer;
    /// Shared holds taken and not released
    uint32_t sharedHolds = 0;
    /// Is the lock held exclusively?
    bool exclusiveHold = false;

    friend class ContinuousViewState;
    /// The innermost open scope of the state on the calling thread, or null
    static LockScope* of(ContinuousViewState* state);

    public:
    /// Opens the scope on the calling thread
    explicit LockScope(ContinuousViewState& state);
    /// Gives back the holds still recorded and closes the scope
    ~LockScope();
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;
};
//---------------------------------------------------------------------------
struct ContinuousViewState::Descriptors {
    static const RuntimeFunctionDescriptor lock;
    static const RuntimeFunctionDescriptor unlock;
    static const RuntimeFunctionDescriptor tryLockShared;
    static const RuntimeFunctionDescriptor unlockShared;
    static const RuntimeFunctionDescriptor materialize;
    static const RuntimeFunctionDescriptor getIntermediateMaterialization;
    static const RuntimeFunctionDescriptor initializeIntermediateMaterialization;
};
//---------------------------------------------------------------------------
/// The member indices of the IR type "ContinuousViewState". The catalog-side
/// part (its vtable, active, transaction) comes first and is one opaque
/// member, so code generators take the indices from here.
struct ContinuousViewStateMembers {
    /// "lock", int64: the SharedMutex word
    static constexpr uint32_t lock = 1;
    /// "version", int32
    static constexpr uint32_t version = 2;
    /// "newEntries", int8 (bool)
    static constexpr uint32_t newEntries = 3;
};
//---------------------------------------------------------------------------
/// "ContinuousViewState": the members above at their offsets, the rest opaque
const IRType& irTypeOfContinuousViewState();
TALVO_RUNTIME_OBJECT_TYPE(ContinuousViewState, irTypeOfContinuousViewState);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
