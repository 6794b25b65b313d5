#include "infra/parallel/SchedulingSimulator.hpp"
#include "infra/parallel/StrideScheduler.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include <algorithm>
#include <chrono>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* schedulingSimulatorSource = "infra/parallel/SchedulingSimulator";
/// The shares of all work at which thresholdCandidates proposes a threshold
constexpr double workShareLevels[] = {0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35};
/// The step of the decay factor in refineDecay at scale 1
constexpr double decayStep = 0.05;
/// The steps of refineDecay
constexpr uint32_t refineSteps = 7;
/// A window of the tuning lasts this many seconds
constexpr double windowSeconds = 60.0;
/// The tuning records for this many seconds of a window
constexpr double recordingSeconds = 20.0;
/// Passes of 0x80000000 or more are never preferred by the simulator
constexpr uint32_t unpreferredPass = 0x80000000u;
//---------------------------------------------------------------------------
/// Whether the simulator may run the parameters
bool isSimulated(const StrideParameters& parameters)
// The decay factor in [0, 1], the threshold not negative
{
    return parameters.decay >= 0.0 && parameters.decay <= 1.0 && parameters.threshold >= 0.0;
}
//---------------------------------------------------------------------------
/// The tickets after one quantum, when the quanta run exceed the threshold
uint32_t agedTickets(uint32_t tickets, uint32_t quantaRun, const StrideParameters& parameters)
// Truncates the decayed tickets
{
    if (static_cast<double>(quantaRun) > parameters.threshold) return static_cast<uint32_t>(tickets * parameters.decay);
    return tickets;
}
//---------------------------------------------------------------------------
/// Starts a new recorder at the given time
void startRecording(std::unique_ptr<WorkRecorder>& recorder, uint8_t& recording, uint64_t nowNanos)
// Replaces the recorder
{
    recorder = std::make_unique<WorkRecorder>(nowNanos);
    recording = 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t steadyClockNanos()
// Reads std::chrono::steady_clock
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
//---------------------------------------------------------------------------
WorkRecorder::WorkRecorder(uint64_t startNanos)
    : startNanos(startNanos)
// Constructor
{
}
//---------------------------------------------------------------------------
JobRecord WorkRecorder::currentJob(uint32_t slot) const
// Whole quanta of work, at least 1
{
    uint64_t quanta = std::max<uint64_t>(1, workMicros[slot] / StrideConstants::quantumMicros);
    return makeJobRecord(arrival[slot], static_cast<uint32_t>(std::min<uint64_t>(quanta, UINT32_MAX)));
}
//---------------------------------------------------------------------------
void WorkRecorder::jobArrived(uint32_t slot, uint64_t nowNanos)
// Closes the slot's previous job and opens a new one
{
    if (open[slot]) finishedJobs.push_back(currentJob(slot));
    open[slot] = 1;
    workMicros[slot] = 0;
    uint64_t micros = (nowNanos > startNanos) ? (nowNanos - startNanos) / 1000 : 0;
    arrival[slot] = static_cast<uint32_t>(micros / StrideConstants::quantumMicros);
}
//---------------------------------------------------------------------------
void WorkRecorder::addWork(uint32_t slot, uint64_t micros)
// Only jobs seen arriving are recorded
{
    if (open[slot]) workMicros[slot] += micros;
}
//---------------------------------------------------------------------------
std::vector<JobRecord> WorkRecorder::collectJobs() const
// Running groups take part with the work they received so far
{
    std::vector<JobRecord> jobs = finishedJobs;
    for (uint32_t slot = 0; slot < StrideConstants::slotCount; ++slot)
        if (workMicros[slot] > 0) jobs.push_back(currentJob(slot));
    std::stable_sort(jobs.begin(), jobs.end(), [](JobRecord left, JobRecord right) { return jobArrival(left) < jobArrival(right); });
    return jobs;
}
//---------------------------------------------------------------------------
const std::vector<SimulatedJob>& SchedulingSimulator::simulate(std::span<const JobRecord> jobs)
// One quantum per step: admit the jobs that arrived, run the one with the
// smallest pass, age it past the threshold and retire it at its length
{
    if (!parameters) throw RuntimeException(sqlstate::InternalError, sourceMessage(schedulingSimulatorSource, "no scheduling parameters set for simulation"));
    results.assign(jobs.size(), SimulatedJob());
    if (jobs.empty()) return results;

    uint64_t globalPass = 0, totalTickets = 0;
    uint32_t runningCount = 0;
    size_t nextJob = 0;
    uint64_t now = jobArrival(jobs[0]);
    while (nextJob < jobs.size() || runningCount > 0) {
        auto admissionPass = static_cast<uint32_t>(globalPass + StrideConstants::strideNumerator / (StrideConstants::initialTickets + StrideConstants::ticketOffset));
        while (nextJob < jobs.size() && jobArrival(jobs[nextJob]) <= now && runningCount < maxRunning) {
            running[runningCount++] = {admissionPass, StrideConstants::initialTickets, 0, static_cast<uint32_t>(nextJob++)};
            totalTickets += StrideConstants::initialTickets + StrideConstants::ticketOffset;
        }
        if (runningCount == 0) {
            // Nothing changes until the next arrival
            now = std::max<uint64_t>(now + 1, jobArrival(jobs[nextJob]));
            continue;
        }

        uint32_t picked = 0;
        for (uint32_t index = 1; index < runningCount; ++index)
            if (running[index].pass < unpreferredPass && running[index].pass < running[picked].pass) picked = index;
        RunningJob& job = running[picked];
        job.pass += static_cast<uint32_t>(StrideConstants::strideNumerator / (job.tickets + StrideConstants::ticketOffset));
        globalPass += StrideConstants::strideNumerator / totalTickets;
        ++job.quantaRun;
        uint32_t aged = agedTickets(job.tickets, job.quantaRun, *parameters);
        totalTickets = totalTickets - job.tickets + aged;
        job.tickets = aged;

        JobRecord record = jobs[job.job];
        if (job.quantaRun >= jobLength(record)) {
            results[job.job] = {job.quantaRun, static_cast<uint32_t>(now + 1 - jobArrival(record))};
            totalTickets -= job.tickets + StrideConstants::ticketOffset;
            job = running[--runningCount];
        }
        ++now;
    }
    return results;
}
//---------------------------------------------------------------------------
double totalSlowdown(std::span<const SimulatedJob> results)
// Sums response time / quanta run
{
    double sum = 0;
    for (auto& result : results) sum += static_cast<double>(result.responseTime) / static_cast<double>(result.quantaRun);
    return sum;
}
//---------------------------------------------------------------------------
double simulatedSlowdown(std::span<const JobRecord> jobs, const StrideParameters& parameters)
// One simulation
{
    SchedulingSimulator simulator(parameters);
    return totalSlowdown(simulator.simulate(jobs));
}
//---------------------------------------------------------------------------
std::vector<StrideParameters> thresholdCandidates(std::span<const JobRecord> jobs)
// For each distinct length h, the share of all work done when every job is
// cut off after h quanta; a length whose share reaches the next level
// becomes a threshold
{
    if (jobs.empty()) return {StrideParameters()};
    std::vector<uint64_t> lengths;
    lengths.reserve(jobs.size());
    for (JobRecord job : jobs) lengths.push_back(jobLength(job));
    std::sort(lengths.begin(), lengths.end());
    uint64_t total = 0;
    for (uint64_t length : lengths) total += length;

    std::vector<StrideParameters> candidates;
    const double* level = std::begin(workShareLevels);
    uint64_t shorterWork = 0;
    for (size_t index = 0; index < lengths.size(); ++index) {
        uint64_t length = lengths[index];
        if (index > 0 && lengths[index - 1] == length) {
            shorterWork += length;
            continue;
        }
        // Jobs shorter than length run whole, the others length quanta
        double share = static_cast<double>(shorterWork + length * (lengths.size() - index)) / static_cast<double>(total);
        shorterWork += length;
        if (share < *level) continue;
        candidates.push_back({StrideParameters().decay, static_cast<double>(length)});
        level = std::upper_bound(std::begin(workShareLevels), std::end(workShareLevels), share);
        if (level == std::end(workShareLevels)) break;
    }
    return candidates;
}
//---------------------------------------------------------------------------
std::vector<StrideParameters> searchCandidates(std::span<const JobRecord> jobs, const std::optional<StrideParameters>& current)
// The fixed even shares come last, so that they win only when strictly better
{
    std::vector<StrideParameters> candidates = thresholdCandidates(jobs);
    if (current) candidates.push_back(*current);
    candidates.push_back({1.0, 0.0});
    return candidates;
}
//---------------------------------------------------------------------------
RatedParameters refineDecay(const SlowdownFunction& slowdown, const StrideParameters& start)
// Tries the decay one step up and one step down; an improvement moves there
// and widens the step, otherwise the step narrows. Steps leaving [0, 1] are
// never evaluated.
{
    RatedParameters current{start, slowdown(start)};
    double scale = 1.0;
    for (uint32_t step = 0; step < refineSteps; ++step) {
        RatedParameters best{StrideParameters(), std::numeric_limits<double>::max()};
        for (double direction : {1.0, -1.0}) {
            StrideParameters neighbour{current.parameters.decay + direction * decayStep * scale, current.parameters.threshold};
            if (!isSimulated(neighbour)) continue;
            double result = slowdown(neighbour);
            if (result < best.slowdown) best = {neighbour, result};
        }
        if (current.slowdown > best.slowdown) {
            current = best;
            scale *= 1.5;
        } else {
            scale *= 0.5;
        }
    }
    return current;
}
//---------------------------------------------------------------------------
RatedParameters refineDecay(std::span<const JobRecord> jobs, const StrideParameters& start)
// Rates by simulations of the jobs
{
    return refineDecay([jobs](const StrideParameters& parameters) { return simulatedSlowdown(jobs, parameters); }, start);
}
//---------------------------------------------------------------------------
StrideParameters selectParameters(std::span<const StrideParameters> candidates, const SlowdownFunction& slowdown)
// The first of the smallest refined slowdowns
{
    RatedParameters best{StrideParameters(), std::numeric_limits<double>::max()};
    for (auto& candidate : candidates) {
        RatedParameters refined = refineDecay(slowdown, candidate);
        if (refined.slowdown < best.slowdown) best = refined;
    }
    return best.parameters;
}
//---------------------------------------------------------------------------
StrideParameters searchParameters(std::span<const JobRecord> jobs, const std::optional<StrideParameters>& current)
// Refines every candidate on simulations of the jobs
{
    return selectParameters(searchCandidates(jobs, current), [jobs](const StrideParameters& parameters) { return simulatedSlowdown(jobs, parameters); });
}
//---------------------------------------------------------------------------
std::optional<StrideParameters> tuneStrideParameters(StridePolicy& policy)
// At the steady clock's time
{
    return tuneStrideParameters(policy, steadyClockNanos());
}
//---------------------------------------------------------------------------
std::optional<StrideParameters> tuneStrideParameters(StridePolicy& policy, uint64_t nowNanos)
// A window records from its start until the first call after 20 seconds,
// tunes once, and idles until it is older than 60 seconds
{
    if (!policy.windowOpen) {
        policy.windowStart = nowNanos;
        policy.windowOpen = 1;
        startRecording(policy.recorder, policy.recording, nowNanos);
        return std::nullopt;
    }
    double seconds = static_cast<double>(nowNanos - policy.windowStart) / 1e9;
    if (seconds > windowSeconds) {
        policy.windowStart = nowNanos;
        startRecording(policy.recorder, policy.recording, nowNanos);
        return std::nullopt;
    }
    if (!policy.recording || seconds <= recordingSeconds) return std::nullopt;

    std::vector<JobRecord> jobs = policy.recorder->collectJobs();
    policy.recorder.reset();
    policy.recording = 0;
    if (policy.parameters == StrideParameters()) return searchParameters(jobs);
    return searchParameters(jobs, policy.parameters);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
