#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/StrideParameters.hpp"
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class StridePolicy;
//---------------------------------------------------------------------------
/// A job of the simulation: low 32 bits the arrival, high 32 bits the
/// length (at least 1), both in quanta of 2000 microseconds
using JobRecord = uint64_t;
//---------------------------------------------------------------------------
/// The job record of an arrival and a length
constexpr JobRecord makeJobRecord(uint32_t arrival, uint32_t length) { return (static_cast<uint64_t>(length) << 32) | arrival; }
/// The arrival of a job record
constexpr uint32_t jobArrival(JobRecord job) { return static_cast<uint32_t>(job); }
/// The length of a job record
constexpr uint32_t jobLength(JobRecord job) { return static_cast<uint32_t>(job >> 32); }
/// Nanoseconds of the steady clock
uint64_t steadyClockNanos();
//---------------------------------------------------------------------------
/// Records, for worker 0 of a stride scheduler, when groups arrive in the
/// slots and how much of the worker's time each of them took
class WorkRecorder {
    /// The start in steady-clock nanoseconds
    uint64_t startNanos;
    /// The jobs of groups that were followed by another group in their slot
    std::vector<JobRecord> finishedJobs;
    /// Per slot: the arrival of its current job in quanta since the start
    uint32_t arrival[StrideConstants::slotCount] = {};
    /// Per slot: the microseconds its current job received so far
    uint64_t workMicros[StrideConstants::slotCount] = {};
    /// Per slot: whether a job was seen arriving
    uint8_t open[StrideConstants::slotCount] = {};

    /// The job of a slot's current group
    JobRecord currentJob(uint32_t slot) const;

    public:
    /// Constructor
    explicit WorkRecorder(uint64_t startNanos);

    /// A new group arrived in the slot at the given steady-clock time; the
    /// slot's previous group, if any, becomes a finished job
    void jobArrived(uint32_t slot, uint64_t nowNanos);
    /// Adds microseconds of work to the slot's current job
    void addWork(uint32_t slot, uint64_t micros);
    /// The finished jobs and those of the groups still running with work,
    /// sorted by arrival
    std::vector<JobRecord> collectJobs() const;
};
//---------------------------------------------------------------------------
/// The outcome of one simulated job
struct SimulatedJob {
    /// The quanta it ran
    uint32_t quantaRun = 0;
    /// Quanta from its arrival to its completion
    uint32_t responseTime = 0;
};
//---------------------------------------------------------------------------
/// A single-processor model of stride scheduling with aging: replays jobs
/// under given parameters, one quantum at a time
class SchedulingSimulator {
    /// At most this many jobs run at a time
    static constexpr uint32_t maxRunning = StrideConstants::slotCount;

    /// A running job
    struct RunningJob {
        /// Its pass
        uint32_t pass;
        /// Its tickets
        uint32_t tickets;
        /// The quanta it ran so far
        uint32_t quantaRun;
        /// The index of the job
        uint32_t job;
    };

    /// The parameters to simulate; not owned, must be set
    const StrideParameters* parameters = nullptr;
    /// The running jobs
    RunningJob running[maxRunning];
    /// The outcome per job of the last simulation
    std::vector<SimulatedJob> results;

    public:
    /// Constructor; without parameters
    SchedulingSimulator() = default;
    /// Constructor; the parameters must outlive the simulator
    explicit SchedulingSimulator(const StrideParameters& parameters) : parameters(&parameters) {}

    /// Sets the parameters to simulate; they must outlive the simulator
    void setParameters(const StrideParameters& simulated) { parameters = &simulated; }
    /// Simulates jobs sorted by arrival; one outcome per job
    const std::vector<SimulatedJob>& simulate(std::span<const JobRecord> jobs);
};
//---------------------------------------------------------------------------
/// The objective of a simulation: the sum of response time / quanta run
double totalSlowdown(std::span<const SimulatedJob> results);
/// The total slowdown of a simulation of jobs under parameters
double simulatedSlowdown(std::span<const JobRecord> jobs, const StrideParameters& parameters);
//---------------------------------------------------------------------------
/// Parameters with the total slowdown they achieved
struct RatedParameters {
    /// The parameters
    StrideParameters parameters;
    /// Their total slowdown
    double slowdown;
};
/// The total slowdown of some parameters on a fixed job list
using SlowdownFunction = std::function<double(const StrideParameters&)>;
//---------------------------------------------------------------------------
/// The thresholds worth trying for jobs: the lengths at which cutting off
/// every job would keep 5%, 10%, ... 35% of all work; just the defaults
/// without jobs
std::vector<StrideParameters> thresholdCandidates(std::span<const JobRecord> jobs);
/// The candidates of a search: thresholdCandidates, the current parameters
/// when given, and last (1.0, 0.0)
std::vector<StrideParameters> searchCandidates(std::span<const JobRecord> jobs, const std::optional<StrideParameters>& current);
/// A local search over the decay factor from start
RatedParameters refineDecay(const SlowdownFunction& slowdown, const StrideParameters& start);
/// refineDecay on simulations of the jobs
RatedParameters refineDecay(std::span<const JobRecord> jobs, const StrideParameters& start);
/// The best refinement of the candidates in order; a later one replaces an
/// earlier only when strictly better. (0.95, 10.0) without candidates.
StrideParameters selectParameters(std::span<const StrideParameters> candidates, const SlowdownFunction& slowdown);
/// The parameters with the smallest total slowdown for the jobs
StrideParameters searchParameters(std::span<const JobRecord> jobs, const std::optional<StrideParameters>& current = std::nullopt);
//---------------------------------------------------------------------------
/// Worker 0's tuning, called every 256th pass of its loop: records for the
/// first 20 seconds of every minute-long window, then searches parameters
/// once; returns them when it did
std::optional<StrideParameters> tuneStrideParameters(StridePolicy& policy);
/// The same at a given steady-clock time
std::optional<StrideParameters> tuneStrideParameters(StridePolicy& policy, uint64_t nowNanos);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
