#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OperatorPtr;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Runs an operator tree as a query and counts its output rows
class SubplanExecutor {
    public:
    /// Destructor
    virtual ~SubplanExecutor();
    /// The number of rows the tree produces; takes the tree. Failures of the
    /// query (including "canceled") raise RuntimeException.
    virtual uint64_t execute(OperatorPtr plan) = 0;
};
//---------------------------------------------------------------------------
/// The executor used when the options name none: the registered one. Code
/// generation, which compiles and runs plans, registers it at start-up
/// (installQueryCompilation); until then a
/// stand-in refuses (0A000), which the oracle records as a failed count.
/// Reached only when an exact cardinality store asks for counts.
SubplanExecutor& defaultSubplanExecutor();
/// Installs the default executor (null: the refusing stand-in); returns the
/// one it replaces, null for the stand-in
SubplanExecutor* registerSubplanExecutor(SubplanExecutor* executor);
//---------------------------------------------------------------------------
/// Counts the rows of a subplan by running it, bounded by a watchdog that
/// cancels the run through the transaction's interrupt flag after the
/// time-out. The watchdog is stopped and joined on every way out; the flag
/// is cleared only when the watchdog raised it, so a cancellation request
/// of someone else stays pending.
class CardinalityOracle {
    public:
    /// The count recorded for a subplan whose counting failed
    static constexpr uint64_t failureCount = 10000000000ull;
    /// The time a subplan may run
    static constexpr std::chrono::nanoseconds defaultTimeout = std::chrono::seconds(10);

    private:
    /// The executor
    SubplanExecutor& executor;
    /// The interrupt flag of the transaction running the subplans; null when none (no watchdog then)
    std::atomic<uint8_t>* interruptFlag;
    /// The time a subplan may run
    std::chrono::nanoseconds timeout;

    public:
    /// Constructor; the options' executor (or the default) in the current transaction
    explicit CardinalityOracle(OptimizerOptions& options);
    /// Constructor
    CardinalityOracle(SubplanExecutor& executor, std::atomic<uint8_t>* interruptFlag, std::chrono::nanoseconds timeout = defaultTimeout);

    /// The number of rows the tree produces, -1 when running it failed with
    /// a RuntimeException (a time-out included); takes the tree
    int64_t count(OperatorPtr plan);
    /// The count of the tree that makePlan makes (a copy of graph parts);
    /// -1 also when making it fails with a RuntimeException
    int64_t countCopy(const std::function<OperatorPtr()>& makePlan);
    /// The count a store records for a result of count: failureCount for a failure
    static uint64_t recordedCount(int64_t count) { return (count < 0) ? failureCount : static_cast<uint64_t>(count); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
