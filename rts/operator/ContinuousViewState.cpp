#include "rts/operator/ContinuousViewState.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/operator/ChunkedQueue.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/Transaction.hpp"
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char continuousViewStateSource[] = "rts/operator/ContinuousViewState";
/// The run state before the program sizes it: the global-state header, zeroed
constexpr uint64_t initialRunStateLines = (sizeof(GlobalStateHeader) + sizeof(RunStorageLine) - 1) / sizeof(RunStorageLine);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ContinuousViewState::ContinuousViewState()
    : session(std::make_unique<Session>()), runState(initialRunStateLines), plan(std::make_unique<ExecutionPlan>())
// Empty: nothing compiled, nothing to run
{
    queues.max_load_factor(0.9f);
}
//---------------------------------------------------------------------------
ContinuousViewState::~ContinuousViewState()
// The cleanup step destroys what the program's first steps built; it runs
// under the exclusive lock so that no insert is inside the program, and in
// the view's transaction, whose memory holds the program's states. The
// materialisation execution goes before the plan it runs.
{
    if (active && plan && plan->destroyStateStep) {
        TransactionContextScope scope(header()->transactionContext);
        std::lock_guard exclusive(latch);
        try {
            ExecutionPlan::runTracedStep(header(), plan->destroyStateStep, nullptr);
        } catch (const RuntimeException&) {
            // A destructor cannot report the failure; the memory of the
            // program's states goes with the view's transaction
        }
    }
    materialization.reset();
    queues.clear();
}
//---------------------------------------------------------------------------
void ContinuousViewState::installHook(Hook newHook)
// The previous hook is destroyed here
{
    hook = std::move(newHook);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The innermost open lock scope of the calling thread
thread_local ContinuousViewState::LockScope* innermostLockScope = nullptr;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ContinuousViewState::LockScope::LockScope(ContinuousViewState& state)
    : state(state), outer(innermostLockScope)
// Innermost from now on
{
    innermostLockScope = this;
}
//---------------------------------------------------------------------------
ContinuousViewState::LockScope::~LockScope()
// Shared holds first; a thread holds the lock either way, never both
{
    for (; sharedHolds; --sharedHolds) state.latch.unlockShared();
    if (exclusiveHold) state.latch.unlock();
    innermostLockScope = outer;
}
//---------------------------------------------------------------------------
ContinuousViewState::LockScope* ContinuousViewState::LockScope::of(ContinuousViewState* state)
// From the innermost scope outwards
{
    for (LockScope* scope = innermostLockScope; scope; scope = scope->outer)
        if (&scope->state == state) return scope;
    return nullptr;
}
//---------------------------------------------------------------------------
void ContinuousViewState::lock(ContinuousViewState* state)
// Waits as long as needed: shared holders never wait while they hold
{
    state->latch.lock();
    if (LockScope* scope = LockScope::of(state)) scope->exclusiveHold = true;
}
//---------------------------------------------------------------------------
void ContinuousViewState::unlock(ContinuousViewState* state)
// Wakes the parked threads
{
    if (LockScope* scope = LockScope::of(state)) scope->exclusiveHold = false;
    state->latch.unlock();
}
//---------------------------------------------------------------------------
bool ContinuousViewState::tryLockShared(ContinuousViewState* state)
// Never waits: a stream insert queues its tuple instead
{
    if (!state->latch.tryLockShared()) return false;
    if (LockScope* scope = LockScope::of(state)) ++scope->sharedHolds;
    return true;
}
//---------------------------------------------------------------------------
void ContinuousViewState::unlockShared(ContinuousViewState* state)
// The last holder wakes the parked threads
{
    if (LockScope* scope = LockScope::of(state); scope && scope->sharedHolds) --scope->sharedHolds;
    state->latch.unlockShared();
}
//---------------------------------------------------------------------------
bool ContinuousViewState::refreshIfIdle()
// The update program clears newEntries under the exclusive lock before it
// drains the queues; a failed run sets it again, after the hook gave back
// the lock, so that the next read tries again. The waiting readers are
// woken whatever the run's outcome.
{
    bool discardOld;
    {
        std::lock_guard guard(refreshWaiters.mutex);
        if (refreshing) return false;
        refreshing = true;
        discardOld = readers->load() == 0 && !uncountedReads.load();
    }
    struct RefreshEnd {
        ContinuousViewState& state;
        ~RefreshEnd() {
            {
                std::lock_guard guard(state.refreshWaiters.mutex);
                state.refreshing = false;
            }
            state.refreshWaiters.wakeAll();
        }
    } end{*this};
    if (!newEntries.load()) return true;
    try {
        LockScope holds(*this);
        completeVersion.store(hook(*this, discardOld));
    } catch (...) {
        newEntries.store(true);
        throw;
    }
    return true;
}
//---------------------------------------------------------------------------
GatePass ContinuousViewState::RefreshGate::passOrArm(Transaction& transaction, const std::shared_ptr<GateWake>& wake)
// Under the waiters' mutex: the end of a refresh that the check misses
// takes the mutex afterwards and finds the wake
{
    std::lock_guard guard(state.refreshWaiters.mutex);
    if (!state.refreshing) return GatePass::Passed;
    return state.refreshWaiters.arm(transaction, wake);
}
//---------------------------------------------------------------------------
bool ContinuousViewState::RefreshGate::afterPass(Transaction& transaction)
// A view not built in this process is left to materialize, which reports
// it; a canceled statement (a wake fired by its cancellation lets it pass
// when no refresh runs any more) ends here
{
    if (!state.hook) return true;
    if (transaction.canceled.load()) throw transaction.cancelError();
    if (!state.refreshIfIdle()) return false;
    // Every scan of the view in the statement reads this version, though
    // refreshes for other statements complete meanwhile; a refresh that
    // started since counted no reader and may discard the version's rows
    std::lock_guard guard(state.refreshWaiters.mutex);
    if (state.refreshing) return false;
    transaction.countAsViewReader(state.readers);
    transaction.pinViewVersion(&state, state.completeVersion.load());
    return true;
}
//---------------------------------------------------------------------------
uint64_t ContinuousViewState::materialize(ContinuousViewState* state)
// Never waits: a running refresh was started after the reading statement's
// own refresh at its gate, whose complete version stands
{
    state->materializeCount.fetch_add(1);
    if (!state->hook) {
        if (state->viewName.empty()) throw RuntimeException(sqlstate::ObjectNotInPrerequisiteState, sourceMessage(continuousViewStateSource, "continuous view is not built"));
        throw RuntimeException(sqlstate::ObjectNotInPrerequisiteState, formatText(sourceMessage(continuousViewStateSource, "continuous view \"{0}\" is not built"), state->viewName));
    }
    if (Transaction* transaction = currentTransaction())
        if (std::optional<uint32_t> pinned = transaction->pinnedViewVersion(state)) return *pinned;
    state->uncountedReads.store(true);
    if (state->newEntries.load()) state->refreshIfIdle();
    return state->completeVersion.load();
}
//---------------------------------------------------------------------------
ChunkedQueue* ContinuousViewState::getIntermediateMaterialization(ContinuousViewState* state, uint32_t key)
// A key without a queue reads as absent
{
    auto entry = state->queues.find(key);
    return entry == state->queues.end() ? nullptr : entry->second.get();
}
//---------------------------------------------------------------------------
void ContinuousViewState::initializeIntermediateMaterialization(ContinuousViewState* state, uint64_t tupleSize, uint32_t key)
// The queue is created before the entry is looked up again, since the
// insertion of the key may have moved entries
{
    auto [entry, inserted] = state->queues.try_emplace(key);
    if (!inserted && entry->second) return;
    auto queue = std::make_unique<ChunkedQueue>(tupleSize);
    state->queues.find(key).value() = std::move(queue);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor ContinuousViewState::Descriptors::lock = RuntimeFunctionDescriptor::describe("lock", &ContinuousViewState::lock, 0);
const RuntimeFunctionDescriptor ContinuousViewState::Descriptors::unlock = RuntimeFunctionDescriptor::describe("unlock", &ContinuousViewState::unlock, 0);
const RuntimeFunctionDescriptor ContinuousViewState::Descriptors::tryLockShared = RuntimeFunctionDescriptor::describe("tryLockShared", &ContinuousViewState::tryLockShared, 0);
const RuntimeFunctionDescriptor ContinuousViewState::Descriptors::unlockShared = RuntimeFunctionDescriptor::describe("unlockShared", &ContinuousViewState::unlockShared, 0);
const RuntimeFunctionDescriptor ContinuousViewState::Descriptors::materialize = RuntimeFunctionDescriptor::describe("materialize", &ContinuousViewState::materialize, 0);
const RuntimeFunctionDescriptor ContinuousViewState::Descriptors::getIntermediateMaterialization = RuntimeFunctionDescriptor::describe("getIntermediateMaterialization", &ContinuousViewState::getIntermediateMaterialization, 0);
const RuntimeFunctionDescriptor ContinuousViewState::Descriptors::initializeIntermediateMaterialization = RuntimeFunctionDescriptor::describe("initializeIntermediateMaterialization", &ContinuousViewState::initializeIntermediateMaterialization, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
