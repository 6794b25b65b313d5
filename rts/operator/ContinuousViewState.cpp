#include "rts/operator/ContinuousViewState.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/operator/ChunkedQueue.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/Transaction.hpp"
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
        latch.lock();
        try {
            ExecutionPlan::runTracedStep(header(), plan->destroyStateStep, nullptr);
        } catch (const RuntimeException&) {
            // A destructor cannot report the failure; the memory of the
            // program's states goes with the view's transaction
        }
        latch.unlock();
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
void ContinuousViewState::lock(ContinuousViewState* state)
// Waits as long as needed
{
    state->latch.lock();
}
//---------------------------------------------------------------------------
void ContinuousViewState::unlock(ContinuousViewState* state)
// Wakes the parked threads
{
    state->latch.unlock();
}
//---------------------------------------------------------------------------
bool ContinuousViewState::tryLockShared(ContinuousViewState* state)
// Never waits: a stream insert queues its tuple instead
{
    return state->latch.tryLockShared();
}
//---------------------------------------------------------------------------
void ContinuousViewState::unlockShared(ContinuousViewState* state)
// The last holder wakes the parked threads
{
    state->latch.unlockShared();
}
//---------------------------------------------------------------------------
uint64_t ContinuousViewState::materialize(ContinuousViewState* state)
// One materialisation at a time per view: a reader arriving while another
// materialises waits and then finds the tuples already materialised, so it
// returns the version the other completed. The update program clears
// newEntries under the exclusive lock before it materialises.
{
    state->materializeCount.fetch_add(1);
    if (!state->hook) {
        if (state->viewName.empty()) throw RuntimeException(packSqlState("55000"), sourceMessage(continuousViewStateSource, "continuous view is not built"));
        throw RuntimeException(packSqlState("55000"), formatText(sourceMessage(continuousViewStateSource, "continuous view \"{0}\" is not built"), state->viewName));
    }
    std::lock_guard guard(state->materializeMutex);
    if (state->newEntries.load()) return state->hook(*state);
    return state->version.load();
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
