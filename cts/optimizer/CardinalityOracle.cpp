#include "cts/optimizer/CardinalityOracle.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/optimizer/ExactCardinalityStore.hpp"
#include "cts/optimizer/QueryGraph.hpp"
#include "infra/parallel/Thread.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <condition_variable>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path in messages
constexpr const char* cardinalityOracleSource = "cts/optimizer/CardinalityOracle.cpp";
//---------------------------------------------------------------------------
/// Writes one trace line to standard error when the oracle's trace is on
void traceOracle(const char* text)
// Newline flushes
{
    if (!traceCardinalityOracleSetting.get()) return;
    auto& out = OStreamOutputStream::standardError();
    out.writeText(text);
    out.newline();
}
//---------------------------------------------------------------------------
/// The stand-in executor: refuses every subplan
class UnavailableSubplanExecutor final : public SubplanExecutor {
    public:
    uint64_t execute(OperatorPtr /*plan*/) override { throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(cardinalityOracleSource, "running subplans for exact cardinalities is not supported")); }
};
//---------------------------------------------------------------------------
/// The executor installed by registerSubplanExecutor; null for the stand-in
std::atomic<SubplanExecutor*> registeredSubplanExecutor{nullptr};
//---------------------------------------------------------------------------
/// The watchdog of one subplan run: a thread that raises the interrupt flag
/// when the run outlasts the time-out. Stopping (or destroying) it joins
/// the thread and clears the flag when the watchdog raised it.
class OracleWatchdog {
    /// Guards done
    std::mutex mutex;
    /// Signals done
    std::condition_variable wake;
    /// Has the run ended? Guarded by mutex.
    bool done = false;
    /// Did the watchdog raise the flag (it was clear)? Written by the watchdog before it ends.
    bool raised = false;
    /// The interrupt flag
    std::atomic<uint8_t>& flag;
    /// The time-out
    std::chrono::nanoseconds timeout;
    /// The watchdog thread; started last
    Thread thread;

    /// The body of the watchdog thread
    void watch();

    public:
    /// Constructor; starts the thread
    OracleWatchdog(std::atomic<uint8_t>& flag, std::chrono::nanoseconds timeout) : flag(flag), timeout(timeout), thread([this] { watch(); }) {}
    /// Destructor; stops the watchdog
    ~OracleWatchdog() { stop(); }
    OracleWatchdog(const OracleWatchdog&) = delete;
    OracleWatchdog& operator=(const OracleWatchdog&) = delete;

    /// Ends the watch, joins the thread and clears a flag the watchdog raised
    void stop();
};
//---------------------------------------------------------------------------
void OracleWatchdog::watch()
// Waits for the end of the run or the deadline; only a flag that was clear counts as raised
{
    std::unique_lock lock(mutex);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    wake.wait_until(lock, deadline, [this] { return done; });
    if (done) return;
    raised = flag.exchange(1) == 0;
    traceOracle("timeout");
}
//---------------------------------------------------------------------------
void OracleWatchdog::stop()
// Once; later calls find the thread joined
{
    if (thread.isEmpty()) return;
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    thread.join();
    if (raised) flag.exchange(0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SubplanExecutor::~SubplanExecutor()
// Destructor
{
}
//---------------------------------------------------------------------------
SubplanExecutor& defaultSubplanExecutor()
// The registered one, else the process's stand-in
{
    static UnavailableSubplanExecutor unavailable;
    SubplanExecutor* executor = registeredSubplanExecutor.load(std::memory_order_acquire);
    return executor ? *executor : unavailable;
}
//---------------------------------------------------------------------------
SubplanExecutor* registerSubplanExecutor(SubplanExecutor* executor)
// One atomic exchange
{
    return registeredSubplanExecutor.exchange(executor, std::memory_order_acq_rel);
}
//---------------------------------------------------------------------------
CardinalityOracle::CardinalityOracle(OptimizerOptions& options)
    : CardinalityOracle(options.subplanExecutor ? *options.subplanExecutor : defaultSubplanExecutor(), hasCurrentTransaction() ? &currentTransaction()->canceled : nullptr)
// The current transaction's flag
{
}
//---------------------------------------------------------------------------
CardinalityOracle::CardinalityOracle(SubplanExecutor& executor, std::atomic<uint8_t>* interruptFlag, std::chrono::nanoseconds timeout)
    : executor(executor), interruptFlag(interruptFlag), timeout(timeout)
// Constructor
{
}
//---------------------------------------------------------------------------
int64_t CardinalityOracle::count(OperatorPtr plan)
// The watchdog lives exactly as long as the run; errors other than RuntimeException pass after it is joined
{
    traceOracle("executing...");
    std::optional<OracleWatchdog> watchdog;
    if (interruptFlag) watchdog.emplace(*interruptFlag, timeout);
    int64_t result;
    try {
        result = static_cast<int64_t>(executor.execute(std::move(plan)));
    } catch (const RuntimeException&) {
        result = -1;
    }
    watchdog.reset();
    if (result >= 0 && traceCardinalityOracleSetting.get()) {
        auto& out = OStreamOutputStream::standardError();
        out.writeInt64(result);
        out.writeText(" tuples");
        out.newline();
    }
    return result;
}
//---------------------------------------------------------------------------
int64_t CardinalityOracle::countCopy(const std::function<OperatorPtr()>& makePlan)
// A plan that cannot be copied (an operator without plan form) counts as a failed run
{
    OperatorPtr plan;
    try {
        plan = makePlan();
    } catch (const RuntimeException&) {
        return -1;
    }
    return count(std::move(plan));
}
//---------------------------------------------------------------------------
template <typename NodeSet>
bool PlanCardinalityCallback<NodeSet>::operator()(JoinTree& entry, uint64_t key) const
// A stored count unless a count is requested and may be computed; wide graphs key by the entry's own relations
{
    if constexpr (!std::is_same_v<NodeSet, BitSet64>) key = nodeSetStoreKey(graph.relationsOfPlan(entry));
    int64_t stored = store.lookup(key);
    if (stored >= 0 && entry.cardinality != JoinTree::exactCountRequested) {
        entry.cardinality = static_cast<double>(stored);
        return true;
    }
    if (!store.shouldCompute()) {
        if (stored >= 0) entry.cardinality = static_cast<double>(stored);
        return true;
    }
    if (traceCardinalityOracleSetting.get()) {
        auto& out = OStreamOutputStream::standardError();
        out.writeText("missing entry ");
        out.writeUInt64(key);
        out.newline();
    }
    int64_t count = CardinalityOracle(*graph.options).countCopy([&] { return graph.buildJoinTree(entry, true); });
    uint64_t recorded = CardinalityOracle::recordedCount(count);
    store.store(key, recorded);
    entry.cardinality = static_cast<double>(recorded);
    return count >= 0;
}
//---------------------------------------------------------------------------
template struct PlanCardinalityCallback<BitSet64>;
template struct PlanCardinalityCallback<BitSet128>;
template struct PlanCardinalityCallback<DynamicBitSet>;
template struct PlanCardinalityCallback<IndexSet>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
