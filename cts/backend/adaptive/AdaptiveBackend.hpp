#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct AdaptiveState;
//---------------------------------------------------------------------------
/// The tiers of one function, reached through the per-signature trampolines.
/// The trampolines read it from machine code: its layout is fixed.
struct AdaptiveFunctionRecord {
    /// The tiers, in the order a function climbs them; the number indexes tiers
    enum Tier : uint8_t {
        /// Nothing looked up yet; its element of tiers is never used
        NoTier = 0,
        /// The machine code of the base backend
        MachineCodeTier = 1,
        /// The optimised code of the upgrade
        OptimizedTier = 2
    };
    /// The handles by tier. A tier's handle is filled before the tier becomes
    /// current and never changes afterwards.
    FunctionHandle tiers[3];
    /// The current Tier; only grows. Written by atomic exchange (release),
    /// read by the trampolines with a plain load.
    uint8_t currentTier;
    /// The signature of the last lookup; handed to the upgrade's lookup.
    /// Accessed atomically (relaxed).
    uint8_t signature;
};
//---------------------------------------------------------------------------
/// How much faster the optimised code ran plan steps than their machine code,
/// by the shape of the step (its function's name without the numbers that
/// count the session's compiles, the instruction counts of the functions it
/// compiles with and its workers): the gain depends on what the step does (a
/// step bound by hash-table probes gains little, arithmetic much), and the
/// same query compiles to steps of the same shape again. A shape's gain
/// starts at the assumed one and each measured upgrade moves it halfway
/// towards its own, so that one disturbed measurement does not decide alone.
/// It also keeps how long a step of the shape ran on machine code, so that a
/// step known to be long decides at its first report.
class StepGainMemory {
    /// What the memory knows of a shape
    struct Entry {
        /// The gain
        double gain;
        /// The upgrades refused for the gain since the last measurement
        uint32_t refusals;
        /// Was the gain measured, or is it the assumed one?
        bool measured = false;
        /// The refusals after which the next upgrade goes ahead to measure
        uint32_t remeasureAfter = remeasureEvery;
        /// How long the whole step ran (or would have run) on machine code in
        /// its last two runs, in milliseconds, the latest first; -1.0 = none
        double machineTimes[2] = {-1.0, -1.0};
    };
    /// Guards entries
    std::mutex latch;
    /// The entries by shape
    std::unordered_map<uint64_t, Entry> entries;

    public:
    /// The number of shapes kept; beyond it the memory starts afresh
    static constexpr size_t capacity = 4096;
    /// The smallest and the largest measured gain taken: a ratio beyond
    /// them comes from a step whose conditions changed while it ran (the
    /// first run of a query reads its data in: 3.8 to 48 measured), not
    /// from its code
    static constexpr double minGain = 0.5, maxGain = 4.0;
    /// Of the upgrades that the gain refuses and the assumed gain would
    /// make, the remeasureEvery-th goes ahead, so that the gain follows a
    /// step whose first measurement was disturbed; each such measurement
    /// doubles the count until the next (up to remeasureAtMost), unless it
    /// shows the assumed gain or more, since a step whose optimised code
    /// keeps running no faster loses its compile each time
    static constexpr uint32_t remeasureEvery = 3, remeasureAtMost = 48;

    /// The gain learnt for a shape, if any
    std::optional<double> find(uint64_t shape);
    /// Learns that the optimised code ran a step of the shape gain times as
    /// fast; a new shape starts from the assumed gain; a gain outside
    /// minGain and maxGain teaches nothing
    void learn(uint64_t shape, double gain, double assumed);
    /// Counts an upgrade refused for the shape's gain that the assumed gain
    /// would make; true when it is to go ahead to measure the gain again
    /// (then the count until the next doubles)
    bool remeasure(uint64_t shape);
    /// How long a step of the shape runs on machine code, in milliseconds:
    /// the shorter of its last two runs (the first run of a query reads its
    /// data in and runs many times as long), if it ran twice and its gain
    /// was measured (an upgrade for the time alone measures a gain only
    /// below the learnt one)
    std::optional<double> findMachineTime(uint64_t shape);
    /// Learns that a step of the shape ran (or would have run) milliseconds
    /// on machine code; a new shape starts from the assumed gain
    void learnMachineTime(uint64_t shape, double milliseconds, double assumed);
    /// The gains of this process's upgrades
    static StepGainMemory& process();
};
//---------------------------------------------------------------------------
/// What tests replace to drive the backend without timing or LLVM. Set once
/// before the plan runs; the backend only reads it.
struct AdaptiveHooks {
    /// The steady-clock time in nanoseconds; null: the steady clock
    std::function<int64_t()> clock;
    /// The optimised compile time of the functions in milliseconds; null: the LLVM estimate
    std::function<double(const IRProgram& program, const std::vector<uint32_t>& functionIds)> estimate;
    /// The number of workers of the steps; 0: the scheduler's
    uint32_t workers = 0;
    /// A new upgrade backend; null: an optimising LLVMBackend
    std::function<std::unique_ptr<Backend>()> makeUpgradeBackend;
    /// Upgrade at the deciding worker's first report of a watched step,
    /// without baseline or decision rule
    bool forceUpgrade = false;
    /// Upgrade every watched step when it begins, before any of its work
    /// runs (the setting forceupgrade, so that the upgraded code runs every
    /// parallel step, single-morsel ones included)
    bool upgradeAtBegin = false;
    /// Where the gains of upgrades are learnt; null: the process's
    std::shared_ptr<StepGainMemory> gains;
};
//---------------------------------------------------------------------------
/// How much longer or shorter optimising compiles take than estimated, learnt
/// from the upgrades of the process: the estimate knows the code, not the
/// machine nor how busy it is. Each measured compile moves the factor halfway
/// towards its own ratio; the factor stays between minFactor and maxFactor.
/// Accessed atomically.
class CompileTimeCalibration {
    /// The factor in 1/1024ths
    std::atomic<uint32_t> factor;

    public:
    /// The smallest factor
    static constexpr double minFactor = 1.0 / 16;
    /// The largest factor
    static constexpr double maxFactor = 64.0;
    /// The measured optimising compile of TPC-H plan steps against the LLVM
    /// estimate: slope * estimate + offset milliseconds (the estimate is 0.9
    /// times the compile below 10 ms and 6 times above 100 ms)
    static constexpr double fittedSlope = 0.11, fittedOffset = 9.0;

    /// The LLVM estimate in milliseconds corrected by the fit
    static double fitted(double estimate) { return fittedSlope * estimate + fittedOffset; }

    /// Constructor; starts at the factor
    explicit CompileTimeCalibration(double initial = 1.0) : factor(static_cast<uint32_t>(initial * 1024.0)) {}
    /// The estimate in milliseconds scaled by the factor
    double apply(double estimate) const { return estimate * factor.load(std::memory_order_relaxed) / 1024.0; }
    /// Learns from a compile estimated at estimated milliseconds that took
    /// measured milliseconds; a compile given up after them (not finished)
    /// only shows that it takes at least that long
    void learn(double estimated, double measured, bool finished = true);
    /// The factor now
    double current() const { return factor.load(std::memory_order_relaxed) / 1024.0; }
    /// The compile times of this process's upgrades against the fitted estimate
    static CompileTimeCalibration& process();
};
//---------------------------------------------------------------------------
/// The backend of the default mode: compiles everything with the machine-code
/// backend at once, watches the running plan step through the step hooks
/// and, when the step's predicted remaining run time outweighs the time an
/// optimising LLVM compile would need, compiles the step's functions with
/// LLVM on the worker that decided while the other workers run on. Every
/// handle it gives out leads through a trampoline of its signature to the
/// current tier of its function's record; switching a function is one
/// atomic store, and no caller is stopped. All code of a compile, retired
/// tiers included, stays mapped until the next compile or the destructor.
class AdaptiveBackend final : public Backend {
    /// The state of the last successful compile; null before the first
    std::unique_ptr<AdaptiveState> adaptiveState;
    /// The test hooks
    AdaptiveHooks hooks;

    /// Compiles the step's functions with the upgrade backend and switches
    /// them to tier 2; traced in the run when there is one
    void upgrade(BackendRun* run, uint32_t worker, AdaptiveFunctionRecord& step);
    /// Steady-clock nanoseconds, or the test clock's
    int64_t now() const;
    /// Nanoseconds that the deciding worker measures rates in: with one
    /// worker its thread's CPU time, else now()
    int64_t rateNow(uint32_t threadCount) const;
    /// Is rateNow a system call (a lone worker's CPU time)?
    bool rateSamplesCost(uint32_t threadCount) const { return !hooks.clock && threadCount <= 1; }
    /// May the deciding worker read a costly rate clock at now? Notes the read
    bool rateSampleDue(AdaptiveState& state, int64_t now) const;
    /// The memory of gains the decisions use
    StepGainMemory& gains() const { return hooks.gains ? *hooks.gains : StepGainMemory::process(); }

    protected:
    bool compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count) override;

    public:
    /// The outcome of the decision rule for one report
    struct Decision {
        /// The predicted remaining run time of the current code, in milliseconds
        double remaining;
        /// The run time the current code still needs once the charged compile is over, in milliseconds
        double after;
        /// The charged compile time plus that remaining run time at the optimised code's speed, in milliseconds
        double optimizedTotal;
        /// Upgrade now?
        bool upgrade;
    };

    /// Constructor; the hooks upgrade at every step's begin when the
    /// setting forceupgrade is on
    AdaptiveBackend();
    /// Destructor; frees every tier's code
    ~AdaptiveBackend() override;

    /// {trampoline of the signature, the function's record}; {null, null}
    /// for an id the machine code did not compile or a signature above 11
    FunctionHandle& lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle) override;
    /// Watches the step unless another thread decides right now or it runs
    /// optimised code already; with upgradeAtBegin upgrades it at once
    bool beginStep(FunctionHandle* step) override;
    /// At the deciding worker's first report, upgrades when the rule says so
    /// for the rate of the machine-code time learnt for the step's shape;
    /// else measures the step's rate from a baseline after warmUp over a
    /// window of at least 1 ms and, with several workers, measuringShare of
    /// the compile estimate, and upgrades when the rule says so at the gain
    /// learnt for the step's shape; at the first report of a step whose earlier runs
    /// on machine code summed the compile estimate, upgrades at once,
    /// unstoppable by stopStep; after an upgrade by rate, measures the
    /// optimised code's rate until the step is stopped
    void reportProgress(BackendRun& run, uint32_t worker, double progress) override;
    /// Freezes the step at its tier and lets a running upgrade give up
    void stopStep() override;
    /// Ends watching the step; learns the gain of its upgrade by rate and
    /// the machine-code time of its shape
    void endStep(bool began) override;

    /// How much faster the optimised code runs a plan step than the machine
    /// code, as measured on the upgraded TPC-H plan steps (1.2 to 2; Q1 1.8,
    /// Q6 1.5); assumed for a step whose shape has no learnt gain
    static constexpr double optimizedSpeedup = 1.6;

    /// The factor the decision charges the compile estimate at: an upgrade
    /// must still pay if its compile takes this much longer than estimated.
    /// The same TPC-H upgrade compile took 15 ms with one worker and 38 ms
    /// while three others ran, and upgrades that just paid by the estimate
    /// lost at scale 1; with one worker the compile keeps to its estimate,
    /// yet upgrades that paid by less than it (Q1, Q6, Q18 at scale 1) lost
    /// too: the early rate underestimates the step's later one.
    static constexpr double compileRisk = 2.0;

    /// The share of the compile-time estimate that the rate of a step with
    /// several workers is measured over at least before a decision
    static constexpr double measuringShare = 0.25;

    /// The milliseconds after a step's begin in which its machine code runs
    /// slower than later (caches, first morsels): a baseline taken in them
    /// is taken again at the first report after them
    static constexpr double warmUp = 1.5;
    /// Steady-clock nanoseconds between two reads of a costly rate clock: a
    /// read takes about half a microsecond, a morsel a few microseconds
    static constexpr int64_t rateSampleInterval = 100000;

    /// The decision rule: progress from startProgress to progress took
    /// elapsed milliseconds, threadCount workers run the step and the
    /// optimised compile is estimated at optimizedEstimate milliseconds
    /// (charged at compileRisk times that), and the
    /// optimised code runs speedup times as fast
    static Decision decide(double progress, double startProgress, double elapsed, uint32_t threadCount, double optimizedEstimate, double speedup = optimizedSpeedup);
    /// The shape of a step under which its gain is learnt: its function's
    /// name without its numbers, the instruction counts of the functions it compiles with and
    /// the number of workers (several share the memory bandwidth)
    static uint64_t stepShape(const IRProgram& program, const std::vector<uint32_t>& stepFunctions, uint32_t threadCount);

    /// Replaces the hooks; only before code of this backend runs
    void setHooks(AdaptiveHooks newHooks) { hooks = std::move(newHooks); }
    /// The current tier of a function: 0 when it was never looked up or is unknown
    uint8_t currentTier(uint32_t functionId) const;
    /// The number of successful upgrades since the last compile
    uint32_t upgradeCount() const;
    /// The address all trampolines lead to (one body serves every signature)
    static const void* trampolineOf(CallSignature signature);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
