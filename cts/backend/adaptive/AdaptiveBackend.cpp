#include "cts/backend/adaptive/AdaptiveBackend.hpp"
#include "cts/backend/IRAnalyzer.hpp"
#include "cts/backend/adaptive/AdaptiveTrampoline.hpp"
#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "cts/backend/llvm/CompileTimeEstimate.hpp"
#include "cts/backend/llvm/LLVMBackend.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/Setting.hpp"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <time.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The tiers of one compile and the watch over the running step. The fields
/// below ownerThread are touched only by the thread that holds ownerThread
/// (beginStep for its own duration, the deciding worker until endStep);
/// winning ownerThread by compare-and-swap and giving it up by exchange
/// orders their accesses.
struct AdaptiveState {
    /// The program, kept alive for upgrades
    std::shared_ptr<IRProgram> program;
    /// The machine-code backend that compiled everything
    std::unique_ptr<Backend> baseBackend;
    /// The backends of successful upgrades; destroyed before the base, all
    /// with the state, so that a caller still inside retired code is safe
    std::vector<std::unique_ptr<Backend>> upgradedBackends;
    /// The records, indexed by function id; never resized, so a record's
    /// address (the context of its handles) stays valid with the state
    std::unique_ptr<AdaptiveFunctionRecord[]> functions;
    /// The number of records
    uint32_t functionCount = 0;
    /// Serialises lookups with the switch of an upgrade (both fill tiers)
    std::mutex recordLatch;
    /// The step function being watched, or null; set by beginStep before the
    /// step's workers start and cleared by endStep after they all left, read
    /// by every reporting worker
    std::atomic<AdaptiveFunctionRecord*> activeRecord{nullptr};
    /// The thread deciding for the step; 0 = nobody
    std::atomic<uint64_t> ownerThread{0};
    /// Set by stopStep; the upgrade backend's stop flag. Accessed atomically.
    uint8_t stopRequested = 0;
    /// Successful upgrades
    std::atomic<uint32_t> upgrades{0};

    /// The time of the progress baseline, steady-clock nanoseconds
    int64_t startTime = 0;
    /// The time of the progress baseline on the rate clock (rateNow)
    int64_t startRateTime = 0;
    /// Steady-clock nanoseconds of the deciding worker's last read of a
    /// rate clock that is a system call (rateSamplesCost)
    int64_t lastRateSample = 0;
    /// The active step's function and every generated function it calls
    std::vector<uint32_t> stepFunctions;
    /// The progress at the baseline; -1.0 = no baseline yet
    double startProgress = -1.0;
    /// The optimised compile time of stepFunctions in milliseconds; -1.0 = not computed for this step
    double optimizedEstimate = -1.0;
    /// The fitted LLVM estimate behind optimizedEstimate before calibration; -1.0 = none (not computed, or a test's)
    double uncalibratedEstimate = -1.0;
    /// The number of workers; 0 = not yet known
    uint32_t threadCount = 0;
    /// The shape of the active step, computed with optimizedEstimate
    uint64_t shape = 0;
    /// How much faster the optimised code is expected to run the active step
    double gain = AdaptiveBackend::optimizedSpeedup;
    /// The machine code's rate that the upgrade was decided on, progress per
    /// millisecond; -1.0 = no upgrade decided by rate in this step
    double machineRate = -1.0;
    /// An upgrade of the active step was refused for its learnt gain
    bool refusalCounted = false;
    /// The active step was upgraded for its shape's machine-code time, not
    /// for a rate it measured
    bool rememberedUpgrade = false;
    /// The deciding worker's first and last report on the optimised code:
    /// progress and rate-clock nanoseconds; progress -1.0 = none yet
    double optimizedFirstProgress = -1.0, optimizedLastProgress = -1.0;
    int64_t optimizedFirstTime = 0, optimizedLastTime = 0;
    /// An upgrade of the active step failed: it is not tried again before the next step
    bool upgradeFailed = false;
    /// The active step is upgraded for its earlier runs' time: the end of its
    /// morsels does not stop the compile
    bool hotUpgrade = false;
    /// The steady-clock nanoseconds at which the watched step began
    std::atomic<int64_t> stepBegan{0};
    /// By function id: the wall time, in nanoseconds, that watched steps of
    /// the function ran on machine code in earlier runs of this code
    std::unique_ptr<std::atomic<int64_t>[]> machineCodeTime;

    /// The record a handle's context names, or null when it is none of ours
    AdaptiveFunctionRecord* recordOf(const void* context) const {
        auto address = reinterpret_cast<uintptr_t>(context), first = reinterpret_cast<uintptr_t>(functions.get());
        if (!context || address < first) return nullptr;
        uintptr_t offset = address - first;
        if (offset % sizeof(AdaptiveFunctionRecord) || offset / sizeof(AdaptiveFunctionRecord) >= functionCount) return nullptr;
        return functions.get() + offset / sizeof(AdaptiveFunctionRecord);
    }
    /// The function id of a record
    uint32_t idOf(const AdaptiveFunctionRecord* record) const { return static_cast<uint32_t>(record - functions.get()); }
    /// Has stopStep frozen the step?
    bool isStopped() { return std::atomic_ref<uint8_t>(stopRequested).load(); }
};
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Upgrade every parallel step before it runs, for tests of the upgraded code
TypedSetting<bool> forceUpgradeSetting("forceupgrade", "Adaptive mode: compile every parallel step with optimising LLVM before it runs (for testing)", false);
//---------------------------------------------------------------------------
/// The trace event of an upgrade compilation, ended on every exit path
class CompilationEvent {
    /// The run, or null for an upgrade outside one
    BackendRun* run;
    /// The event, or null
    void* event;

    public:
    /// Constructor; begins the event
    CompilationEvent(BackendRun* run, uint32_t worker) : run(run), event(run ? run->beginCompilation(worker) : nullptr) {}
    /// Destructor; ends the event
    ~CompilationEvent() {
        if (run) run->endCompilation(event);
    }
    CompilationEvent(const CompilationEvent&) = delete;
    CompilationEvent& operator=(const CompilationEvent&) = delete;
};
//---------------------------------------------------------------------------
/// The calling thread's id; never 0
uint64_t currentThreadId() {
    return static_cast<uint64_t>(pthread_self());
}
//---------------------------------------------------------------------------
/// The current tier of a record (acquire: the tier's handle is filled)
uint8_t tierOf(AdaptiveFunctionRecord& record) {
    return std::atomic_ref<uint8_t>(record.currentTier).load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
/// The step's function and every generated function it calls, into the state's stepFunctions
void collectStepFunctions(AdaptiveState& state, const AdaptiveFunctionRecord& step)
// The called functions are collected transitively
{
    state.stepFunctions.assign(1, state.idOf(&step));
    state.program->collectCalledFunctions(state.stepFunctions, true, false);
}
//---------------------------------------------------------------------------
/// The signature a function is first looked up with, guessed from its parameters
CallSignature prefilledSignature(const IRProgram& program, const IRFunction& function) {
    switch (function.arguments.size()) {
        case 2: return CallSignature::Update;
        case 3: {
            const IRType& result = program.type(function.returnType);
            return (result.kind() == IRTypeKind::Int64 && !result.isPointer()) ? CallSignature::HashTrie : CallSignature::Comparator;
        }
        case 4: return CallSignature::IndexLogic3;
        case 5: return CallSignature::Sort;
        case 6: return CallSignature::IndexLogic5;
        case 7: return CallSignature::KdTree;
        case 8: return CallSignature::IndexLogic7;
        default: return CallSignature::Void;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void CompileTimeCalibration::learn(double estimated, double measured, bool finished)
// A compare-and-swap loop, so that concurrent upgrades each count
{
    if (!(estimated > 0) || !(measured >= 0)) return;
    double ratio = std::clamp(measured / estimated, minFactor, maxFactor);
    uint32_t current = factor.load();
    while (true) {
        if (!finished && ratio * 1024.0 <= current) return;
        auto next = static_cast<uint32_t>((current / 1024.0 + ratio) / 2 * 1024.0);
        if (factor.compare_exchange_weak(current, std::clamp<uint32_t>(next, static_cast<uint32_t>(minFactor * 1024), static_cast<uint32_t>(maxFactor * 1024)))) return;
    }
}
//---------------------------------------------------------------------------
CompileTimeCalibration& CompileTimeCalibration::process()
// One for the process, created on first use
{
    static CompileTimeCalibration calibration;
    return calibration;
}
//---------------------------------------------------------------------------
std::optional<double> StepGainMemory::find(uint64_t shape)
// Under the latch
{
    std::lock_guard guard(latch);
    auto found = entries.find(shape);
    if (found == entries.end()) return std::nullopt;
    return found->second.gain;
}
//---------------------------------------------------------------------------
void StepGainMemory::learn(uint64_t shape, double gain, double assumed)
// Halfway from the current gain, the assumed one for a new shape
{
    if (!(gain >= minGain && gain <= maxGain)) return;
    std::lock_guard guard(latch);
    auto found = entries.find(shape);
    if (found == entries.end()) {
        if (entries.size() >= capacity) entries.clear();
        found = entries.emplace(shape, Entry{assumed, 0}).first;
    }
    found->second.gain = (found->second.gain + gain) / 2;
    found->second.refusals = 0;
    found->second.measured = true;
    if (gain >= assumed) found->second.remeasureAfter = remeasureEvery;
}
//---------------------------------------------------------------------------
bool StepGainMemory::remeasure(uint64_t shape)
// The count restarts at the measurement that follows
{
    std::lock_guard guard(latch);
    auto found = entries.find(shape);
    if (found == entries.end()) return false;
    Entry& entry = found->second;
    if (++entry.refusals < entry.remeasureAfter) return false;
    entry.refusals = 0;
    entry.remeasureAfter = std::min(entry.remeasureAfter * 2, remeasureAtMost);
    return true;
}
//---------------------------------------------------------------------------
std::optional<double> StepGainMemory::findMachineTime(uint64_t shape)
// Under the latch
{
    std::lock_guard guard(latch);
    auto found = entries.find(shape);
    if (found == entries.end() || !found->second.measured || found->second.machineTimes[1] < 0) return std::nullopt;
    return std::min(found->second.machineTimes[0], found->second.machineTimes[1]);
}
//---------------------------------------------------------------------------
void StepGainMemory::learnMachineTime(uint64_t shape, double milliseconds, double assumed)
// The latest two are kept
{
    if (!(milliseconds > 0)) return;
    std::lock_guard guard(latch);
    auto found = entries.find(shape);
    if (found == entries.end()) {
        if (entries.size() >= capacity) entries.clear();
        found = entries.emplace(shape, Entry{assumed, 0}).first;
    }
    Entry& entry = found->second;
    entry.machineTimes[1] = entry.machineTimes[0];
    entry.machineTimes[0] = milliseconds;
}
//---------------------------------------------------------------------------
StepGainMemory& StepGainMemory::process()
// One for the process, created on first use
{
    static StepGainMemory memory;
    return memory;
}
//---------------------------------------------------------------------------
AdaptiveBackend::AdaptiveBackend()
// The setting is read once per backend, that is per compile
{
    hooks.upgradeAtBegin = forceUpgradeSetting.get();
}
//---------------------------------------------------------------------------
AdaptiveBackend::~AdaptiveBackend() = default;
//---------------------------------------------------------------------------
bool AdaptiveBackend::compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count)
// The new state replaces the current one only once the machine code exists
{
    auto state = std::make_unique<AdaptiveState>();
    state->program = program;
    state->baseBackend = std::make_unique<DDCGBackend>();
    state->baseBackend->stopFlag = stopFlag;
    bool compiled = state->baseBackend->tryCompile(program, functionIds, count);
    // The flag belongs to the caller and may end before the state
    state->baseBackend->stopFlag = nullptr;
    if (!compiled) return false;

    for (IRProgram::FunctionIterator function(*program, 0, 0); !function.atEnd(); ++function) state->functionCount = *function + 1;
    state->functions = std::make_unique<AdaptiveFunctionRecord[]>(state->functionCount);
    state->machineCodeTime = std::make_unique<std::atomic<int64_t>[]>(state->functionCount);
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t id = functionIds[index];
        if (id >= state->functionCount || !program->function(id).entry) continue;
        AdaptiveFunctionRecord& record = state->functions[id];
        CallSignature signature = prefilledSignature(*program, program->function(id));
        record.signature = static_cast<uint8_t>(signature);
        state->baseBackend->lookup(signature, id, record.tiers[AdaptiveFunctionRecord::MachineCodeTier]);
        if (record.tiers[AdaptiveFunctionRecord::MachineCodeTier].entry) record.currentTier = AdaptiveFunctionRecord::MachineCodeTier;
    }
    adaptiveState = std::move(state);
    return true;
}
//---------------------------------------------------------------------------
FunctionHandle& AdaptiveBackend::lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle)
// A compiled function without the exported flag gets its machine-code tier
// here, so that no handle ever leads to an empty tier
{
    handle = {};
    AdaptiveState* state = adaptiveState.get();
    if (!state || functionId >= state->functionCount) return handle;
    AdaptiveFunctionRecord& record = state->functions[functionId];
    std::lock_guard guard(state->recordLatch);
    if (tierOf(record) == AdaptiveFunctionRecord::NoTier) {
        FunctionHandle base;
        state->baseBackend->lookup(signature, functionId, base);
        if (!base.entry) return handle;
        record.tiers[AdaptiveFunctionRecord::MachineCodeTier] = base;
        std::atomic_ref<uint8_t>(record.currentTier).exchange(AdaptiveFunctionRecord::MachineCodeTier);
    }
    handle.context = &record;
    if (static_cast<unsigned>(signature) >= callSignatureCount) return handle;
    std::atomic_ref<uint8_t>(record.signature).store(static_cast<uint8_t>(signature), std::memory_order_relaxed);
    handle.entry = reinterpret_cast<void*>(&talvoAdaptiveTrampoline);
    return handle;
}
//---------------------------------------------------------------------------
bool AdaptiveBackend::beginStep(FunctionHandle* step)
// Holds ownerThread only while it sets the step up
{
    AdaptiveState* state = adaptiveState.get();
    if (!state || !step) return false;
    uint64_t expected = 0;
    if (!state->ownerThread.compare_exchange_strong(expected, currentThreadId())) return false;
    state->activeRecord.store(nullptr);
    AdaptiveFunctionRecord* record = state->recordOf(step->context);
    if (!record || tierOf(*record) != 1) {
        state->ownerThread.exchange(0);
        return false;
    }
    std::atomic_ref<uint8_t>(state->stopRequested).exchange(0);
    state->optimizedEstimate = -1.0;
    state->uncalibratedEstimate = -1.0;
    if (!state->threadCount) state->threadCount = std::max<uint32_t>(hooks.workers ? hooks.workers : workerCount(), 1);
    state->startProgress = -1.0;
    state->upgradeFailed = false;
    state->hotUpgrade = false;
    state->machineRate = -1.0;
    state->optimizedFirstProgress = state->optimizedLastProgress = -1.0;
    state->refusalCounted = false;
    state->rememberedUpgrade = false;
    state->stepBegan.store(now(), std::memory_order_relaxed);
    state->activeRecord.store(record);
    if (hooks.upgradeAtBegin) {
        collectStepFunctions(*state, *record);
        upgrade(nullptr, 0, *record);
    }
    state->ownerThread.exchange(0);
    return true;
}
//---------------------------------------------------------------------------
void AdaptiveBackend::reportProgress(BackendRun& run, uint32_t worker, double progress)
// A few loads unless this worker decides for the step
{
    AdaptiveState* state = adaptiveState.get();
    if (!state) return;
    AdaptiveFunctionRecord* record = state->activeRecord.load();
    if (!record || state->isStopped() || !(progress < 1.0)) return;
    uint64_t self = currentThreadId();
    if (tierOf(*record) == AdaptiveFunctionRecord::OptimizedTier) {
        // The deciding worker measures the optimised code's rate until the
        // morsels run out, for the gain endStep learns
        if (state->machineRate > 0 && state->ownerThread.load() == self && state->activeRecord.load() == record) {
            if (state->optimizedFirstProgress >= 0 && !rateSampleDue(*state, this->now())) return;
            int64_t now = rateNow(state->threadCount);
            if (state->optimizedFirstProgress < 0) {
                state->optimizedFirstProgress = progress;
                state->optimizedFirstTime = now;
            } else {
                state->optimizedLastProgress = progress;
                state->optimizedLastTime = now;
            }
        }
        return;
    }
    if (state->ownerThread.load() != self) {
        uint64_t expected = 0;
        if (!state->ownerThread.compare_exchange_strong(expected, self)) return;
        // The winner keeps ownerThread until endStep
    }
    if (state->activeRecord.load() != record) return;
    if (state->upgradeFailed) return;

    if (state->optimizedEstimate < 0) {
        collectStepFunctions(*state, *record);
        if (hooks.estimate) {
            state->optimizedEstimate = hooks.estimate(*state->program, state->stepFunctions);
        } else {
            state->uncalibratedEstimate = CompileTimeCalibration::fitted(estimateCompileTime(false, *state->program, state->stepFunctions.data(), static_cast<uint32_t>(state->stepFunctions.size())));
            state->optimizedEstimate = CompileTimeCalibration::process().apply(state->uncalibratedEstimate);
        }
        state->shape = stepShape(*state->program, state->stepFunctions, state->threadCount);
        state->gain = gains().find(state->shape).value_or(optimizedSpeedup);
        // A step of a shape whose machine-code time is known need not wait
        // for its rate: the earlier the compile, the more of the step it runs
        if (!hooks.forceUpgrade && state->gain > 1)
            if (std::optional<double> known = gains().findMachineTime(state->shape))
                if (decide(progress, progress - 1, *known, state->threadCount, state->optimizedEstimate, state->gain).upgrade) {
                    // The optimised code's rate is measured, for the
                    // machine-code time it shows
                    state->rememberedUpgrade = true;
                    state->machineRate = 1 / *known;
                    upgrade(&run, worker, *record);
                    return;
                }
    }
    if (hooks.forceUpgrade) {
        upgrade(&run, worker, *record);
        return;
    }
    // Code that runs again, as a cached plan does: once the step's earlier
    // runs on machine code took as long as the compile (at the assumed gain;
    // longer for a step learnt to gain less), the compile is paid at most
    // once more than they cost and every later run gains
    double earlierRuns = static_cast<double>(state->machineCodeTime[state->idOf(record)].load(std::memory_order_relaxed)) / 1e6;
    if (state->startProgress < 0 && !state->hotUpgrade && state->gain > 1 && earlierRuns * (1 - 1 / state->gain) / (1 - 1 / optimizedSpeedup) >= state->optimizedEstimate) {
        state->hotUpgrade = true;
        upgrade(&run, worker, *record);
        return;
    }
    int64_t now = this->now();
    // The baseline: no rate yet. The machine code's first morsels run slower
    // than the rest, so a baseline in the warm-up is taken again after it.
    int64_t warmedUp = state->stepBegan.load(std::memory_order_relaxed) + static_cast<int64_t>(warmUp * 1e6);
    if (state->startProgress < 0 || (state->startTime < warmedUp && now >= warmedUp)) {
        state->startProgress = progress;
        state->startTime = now;
        state->startRateTime = rateNow(state->threadCount);
        return;
    }
    // The rate is measured over a window of at least a millisecond and, with
    // several workers, a share of the compile: right after a parallel step
    // begins, its workers are still joining, and a shorter window would
    // underestimate its rate
    double window = (state->threadCount > 1) ? std::max(1.0, state->optimizedEstimate * measuringShare) : 1.0;
    // A thread's CPU time never runs ahead of the steady clock
    if (static_cast<double>(now - state->startTime) / 1e6 < window || !rateSampleDue(*state, now)) return;
    double elapsed = static_cast<double>(rateNow(state->threadCount) - state->startRateTime) / 1e6;
    if (elapsed < window) return;
    if (!decide(progress, state->startProgress, elapsed, state->threadCount, state->optimizedEstimate, state->gain).upgrade) {
        // Refused for a learnt gain below the assumed one: counted once a
        // step, and every few such refusals measure the gain again
        if (state->gain >= optimizedSpeedup || state->refusalCounted) return;
        if (!decide(progress, state->startProgress, elapsed, state->threadCount, state->optimizedEstimate).upgrade) return;
        state->refusalCounted = true;
        if (!gains().remeasure(state->shape)) return;
    }
    state->machineRate = (progress - state->startProgress) / elapsed;
    upgrade(&run, worker, *record);
}
//---------------------------------------------------------------------------
int64_t AdaptiveBackend::now() const
// Steady-clock nanoseconds, or the test clock
{
    return hooks.clock ? hooks.clock() : std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
//---------------------------------------------------------------------------
bool AdaptiveBackend::rateSampleDue(AdaptiveState& state, int64_t now) const
// Between two reads of the CPU-time clock, a system call, at least
// rateSampleInterval passes; the steady clock is read in user space
{
    if (!rateSamplesCost(state.threadCount)) return true;
    if (now - state.lastRateSample < rateSampleInterval) return false;
    state.lastRateSample = now;
    return true;
}
//---------------------------------------------------------------------------
int64_t AdaptiveBackend::rateNow(uint32_t threadCount) const
// A lone worker's rate on its CPU time: the time slices that other
// processes take from its core would make a window of one or two morsels
// run many times as long and decide a compile the step cannot repay
{
    if (!rateSamplesCost(threadCount)) return now();
    timespec time{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time) != 0) return now();
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}
//---------------------------------------------------------------------------
void AdaptiveBackend::upgrade(BackendRun* run, uint32_t worker, AdaptiveFunctionRecord& step)
// Synchronous on the deciding worker. Its failure, an error of the upgrade
// compile included, leaves the step at its tier: the code that runs stays
// correct, so the query goes on.
{
    AdaptiveState& state = *adaptiveState;
    CompilationEvent trace(run, worker);

    std::unique_ptr<Backend> upgraded = hooks.makeUpgradeBackend ? hooks.makeUpgradeBackend() : std::make_unique<LLVMBackend>(false);
    upgraded->stopFlag = state.hotUpgrade ? nullptr : &state.stopRequested;
    bool compiled = false;
    auto started = std::chrono::steady_clock::now();
    try {
        compiled = upgraded->tryCompile(state.program, state.stepFunctions.data(), static_cast<uint32_t>(state.stepFunctions.size()));
    } catch (const std::exception&) {
        compiled = false;
    } catch (const IRAnalyzerBase::CompilationFailed&) {
        compiled = false;
    }
    // A stopped LLVM compile leaves its code generation running on its own
    // flag, never on the state's
    upgraded->stopFlag = nullptr;
    // Only real compiles against the LLVM estimate teach; a stopped or
    // failed one took at least as long
    if (state.uncalibratedEstimate > 0 && !hooks.makeUpgradeBackend)
        CompileTimeCalibration::process().learn(state.uncalibratedEstimate, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(), compiled);
    if (!compiled) {
        state.upgradeFailed = true;
        return;
    }

    std::lock_guard guard(state.recordLatch);
    for (uint32_t id : state.stepFunctions) {
        if (id >= state.functionCount) continue;
        AdaptiveFunctionRecord& record = state.functions[id];
        if (tierOf(record) != AdaptiveFunctionRecord::MachineCodeTier) continue;
        auto signature = static_cast<CallSignature>(std::atomic_ref<uint8_t>(record.signature).load(std::memory_order_relaxed));
        FunctionHandle optimized;
        upgraded->lookup(signature, id, optimized);
        // A function the upgrade has no entry for stays on its machine code
        if (!optimized.entry) continue;
        record.tiers[AdaptiveFunctionRecord::OptimizedTier] = optimized;
        std::atomic_ref<uint8_t>(record.currentTier).exchange(AdaptiveFunctionRecord::OptimizedTier);
    }
    state.upgradedBackends.push_back(std::move(upgraded));
    state.upgrades.fetch_add(1);
    state.startProgress = -1.0;
    // A step left on its machine code would only compile the same again
    if (tierOf(step) != 2) state.upgradeFailed = true;
}
//---------------------------------------------------------------------------
void AdaptiveBackend::stopStep()
// The exchange is seen by a running upgrade through its stop flag
{
    AdaptiveState* state = adaptiveState.get();
    if (!state || !state->activeRecord.load() || state->isStopped()) return;
    std::atomic_ref<uint8_t>(state->stopRequested).exchange(1);
}
//---------------------------------------------------------------------------
void AdaptiveBackend::endStep(bool began)
// Every worker of the step has left: nobody reports for it any more
{
    AdaptiveState* state = adaptiveState.get();
    if (!began || !state) return;
    AdaptiveFunctionRecord* record = state->activeRecord.load();
    if (record && tierOf(*record) == AdaptiveFunctionRecord::MachineCodeTier) {
        int64_t ran = std::max<int64_t>(now() - state->stepBegan.load(std::memory_order_relaxed), 0);
        state->machineCodeTime[state->idOf(record)].fetch_add(ran, std::memory_order_relaxed);
        // The shape is known once the deciding worker reported
        if (state->optimizedEstimate >= 0 && !state->upgradeFailed) gains().learnMachineTime(state->shape, static_cast<double>(ran) / 1e6, optimizedSpeedup);
    }
    // An upgrade by rate: the machine code would have run the step at that rate
    if (record && state->machineRate > 0 && !state->rememberedUpgrade) gains().learnMachineTime(state->shape, 1 / state->machineRate, optimizedSpeedup);
    // The optimised code's rate over at least the millisecond the machine
    // code's was measured over: against the measured machine code's rate
    // the gain; after an upgrade for the remembered time, at the gain, how
    // long the machine code would have run, unless the rate is below the
    // gain's against that time: that is taken for a lower gain, not for a
    // longer step, since a gain learnt too high from a disturbed measurement
    // would else lengthen the remembered time and keep upgrading a step
    // that does not repay its compile
    if (record && state->machineRate > 0 && state->optimizedFirstProgress >= 0 && state->optimizedLastProgress >= 0) {
        double elapsed = static_cast<double>(state->optimizedLastTime - state->optimizedFirstTime) / 1e6;
        double rate = (state->optimizedLastProgress - state->optimizedFirstProgress) / elapsed;
        if (elapsed >= 1.0 && rate > 0) {
            double gain = rate / state->machineRate;
            if (state->rememberedUpgrade && gain >= state->gain)
                gains().learnMachineTime(state->shape, state->gain / rate, optimizedSpeedup);
            else
                gains().learn(state->shape, gain, optimizedSpeedup);
        }
    }
    state->machineRate = -1.0;
    state->activeRecord.store(nullptr);
    state->ownerThread.exchange(0);
}
//---------------------------------------------------------------------------
AdaptiveBackend::Decision AdaptiveBackend::decide(double progress, double startProgress, double elapsed, uint32_t threadCount, double optimizedEstimate, double speedup)
// After the compile of O ms (charged at compileRisk times the estimate),
// done by one of D workers while the others continue,
// (1 - (p + O * r * (D - 1) / D)) / r remains to run at the current speed
{
    Decision decision{};
    double rate = (elapsed > 0) ? (progress - startProgress) / elapsed : 0;
    double workers = std::max<uint32_t>(threadCount, 1);
    // Also with one worker, whose compile keeps to its estimate: its early
    // rate underestimates the step's later one and the gain is an
    // assumption, so upgrades that paid by less than the estimate lost
    double compile = optimizedEstimate * compileRisk;
    if (rate > 0) {
        decision.remaining = (1 - progress) / rate;
        decision.after = (1 - (progress + compile * rate * (workers - 1) / workers)) / rate;
    }
    decision.optimizedTotal = compile + decision.after / speedup;
    decision.upgrade = decision.remaining > compile && decision.remaining > decision.optimizedTotal;
    return decision;
}
//---------------------------------------------------------------------------
uint64_t AdaptiveBackend::stepShape(const IRProgram& program, const std::vector<uint32_t>& stepFunctions, uint32_t threadCount)
// The name's letters (its numbers count the compiles of the session), then
// each function's instruction count in turn and the number of workers
{
    uint64_t shape = 0;
    auto mix = [&shape](uint64_t value) { shape = (shape ^ value) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull; };
    if (!stepFunctions.empty())
        for (char c : program.function(stepFunctions.front()).name)
            if (c < '0' || c > '9') mix(static_cast<unsigned char>(c));
    for (uint32_t id : stepFunctions) mix(program.function(id).instructionCount(program));
    mix(threadCount);
    return shape;
}
//---------------------------------------------------------------------------
uint8_t AdaptiveBackend::currentTier(uint32_t functionId) const
// 0 for an id without record
{
    AdaptiveState* state = adaptiveState.get();
    if (!state || functionId >= state->functionCount) return AdaptiveFunctionRecord::NoTier;
    return tierOf(state->functions[functionId]);
}
//---------------------------------------------------------------------------
uint32_t AdaptiveBackend::upgradeCount() const
// Counted by the deciding workers
{
    return adaptiveState ? adaptiveState->upgrades.load() : 0;
}
//---------------------------------------------------------------------------
const void* AdaptiveBackend::trampolineOf(CallSignature signature)
// The same body for every signature
{
    return (static_cast<unsigned>(signature) < callSignatureCount) ? reinterpret_cast<const void*>(&talvoAdaptiveTrampoline) : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
