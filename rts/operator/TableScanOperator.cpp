/*
 * Splits a scan's positions into disjoint ranges that workers claim from one atomic counter, in
 * morsels of fixed or time-adapted size. Both kinds of pick end in the same claim loop. The
 * adaptive pick first estimates the remaining time per worker, then lets the phase logic take or
 * yield, and sizes the morsel accordingly. Finished morsels feed the estimator that later picks of
 * all workers consult, so position, phase and measured rate are the state the workers share.
 */
#include "rts/operator/TableScanOperator.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/operator/MorselRule.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <algorithm>
#include <limits>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TableScanOperator::Job::Job(uint64_t tupleCount)
    : total(tupleCount), morselSize(thousandthMorselSize(tupleCount))
// A thousandth of the tuples per static morsel, between 1,000 and 20,000
{
}
//---------------------------------------------------------------------------
void TableScanOperator::Job::init(uint8_t* job, uint64_t tupleCount)
// Constructs in place
{
    new (job) Job(tupleCount);
}
//---------------------------------------------------------------------------
void TableScanOperator::Job::destroy(uint8_t* job)
// Destroys in place; the storage belongs to generated code
{
    reinterpret_cast<Job*>(job)->~Job();
}
//---------------------------------------------------------------------------
bool TableScanOperator::Job::isSingleMorsel()
// One static morsel takes the rest
{
    // claim cuts each range at total, so position never passes it and the subtraction cannot wrap.
    // With nothing left the answer is also true.
    return morselSize >= total - position.load(std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
PickResult TableScanOperator::Job::claim(uint64_t n, void* destination)
// Compare-and-swap on position, cut at the end of the scan
{
    uint64_t from = position.load(std::memory_order_relaxed);
    while (true) {
        if (from >= total) return PickResult::NothingLeft;
        // Cutting n first keeps the sum from overflowing or passing total: with total 1000, from
        // 960 and n 128, to becomes 1000.
        uint64_t to = from + std::min(n, total - from);
        // A failed exchange loads the current position into from, so the next round computes a new
        // range. Relaxed order is enough, as only the counter itself must be consistent for the
        // ranges to stay disjoint.
        if (position.compare_exchange_weak(from, to, std::memory_order_relaxed)) {
            *static_cast<Morsel*>(destination) = {from, to};
            return PickResult::Picked;
        }
    }
}
//---------------------------------------------------------------------------
PickResult TableScanOperator::Job::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Fixed-size morsels
{
    return claim(morselSize, destination);
}
//---------------------------------------------------------------------------
void TableScanOperator::Job::enterFinalPhase()
// Only forward: from ramp-up or budgeted
{
    uint8_t current = phase.load(std::memory_order_relaxed);
    // A failed exchange reloads current: after another worker's step to Budgeted the loop tries
    // again, after a step to Final it ends.
    while ((current == RampUp || current == Budgeted) && !phase.compare_exchange_weak(current, Final, std::memory_order_relaxed)) {
    }
}
//---------------------------------------------------------------------------
unsigned TableScanOperator::Job::morselPhaseStep(WorkSlice& slice, uint64_t perWorkerMicros)
// The slice caches the job's phase at its first pick and keeps it
{
    uint8_t& slicePhase = slice.budget.taskFlag;
    // Zero marks a slice without a phase, which works because the phases start at 1. slicePhase
    // refers into the slice, so a change made below also steers the sizing in pickMorsel.
    if (!slicePhase) slicePhase = phase.load(std::memory_order_relaxed);
    switch (slicePhase) {
        case RampUp: {
            // Twice the tuples are expected to take twice the last run's time. After a run of 300
            // microseconds, 600 is compared: with 500 left per worker the slice turns final; with
            // 5000 left per worker but 400 left in the slice, it yields.
            uint32_t doubled = 2 * slice.budget.elapsedMicros;
            if (doubled > perWorkerMicros) {
                enterFinalPhase();
                slicePhase = Final;
                return 0;
            }
            if (slice.budget.remainingMicros >= doubled) return 0;
            uint8_t expected = RampUp;
            // The strong form is needed because nothing retries a spurious failure. If another
            // worker has already moved the phase on, the exchange fails and that later phase
            // stays.
            phase.compare_exchange_strong(expected, Budgeted, std::memory_order_relaxed);
            return 1;
        }
        case Budgeted:
            if (slice.state != SliceState::Unpicked) return 1;
            if (slice.budget.sliceMicros <= perWorkerMicros) return 0;
            enterFinalPhase();
            slicePhase = Final;
            return 0;
        default:
            return 0;
    }
}
//---------------------------------------------------------------------------
PickResult TableScanOperator::Job::pickMorsel(WorkSlice& slice, void* destination)
// Sizes the morsel by the slice's phase, then claims it
{
    uint64_t remaining = total - position.load(std::memory_order_relaxed);
    uint64_t perWorkerMicros = estimator.microsecondsFor(remaining);
    // The maximum is kept undivided; no 32-bit time exceeds it, so it cannot push a slice into the
    // final phase.
    if (perWorkerMicros != std::numeric_limits<uint64_t>::max()) perWorkerMicros /= slice.workers;
    if (morselPhaseStep(slice, perWorkerMicros)) return PickResult::Yield;

    uint64_t n;
    uint32_t budget = slice.budget.sliceMicros;
    switch (slice.budget.taskFlag) {
        case RampUp:
            if (slice.state == SliceState::Unpicked) {
                n = firstMorselSize;
            } else {
                // The destination must still hold the slice's previous morsel, before claim
                // overwrites it. Sizes thus run 64, 128, 256 within a slice.
                auto& previous = *static_cast<Morsel*>(destination);
                n = 2 * (previous.end - previous.begin);
            }
            break;
        case Budgeted: n = estimator.tuplesFor(budget); break;
        // With a budget of 10000 the lower bound is 500: an estimate of 3000 stays, 100 becomes
        // 500 and 20000 becomes 10000. The upper bound also makes the cast to 32 bits lossless.
        default: n = estimator.tuplesFor(static_cast<uint32_t>(std::clamp<uint64_t>(perWorkerMicros, budget / finalMorselDivisor, budget))); break;
    }
    return claim(n, destination);
}
//---------------------------------------------------------------------------
void TableScanOperator::Job::finishMorsel(WorkSlice& slice, void* destination)
// The morsel's tuples over the run's time
{
    auto& morsel = *static_cast<Morsel*>(destination);
    // Reads the range from the destination, so this has to run before the next pick replaces it.
    estimator.update(morsel.end - morsel.begin, slice.budget.elapsedMicros);
}
//---------------------------------------------------------------------------
JobProgress TableScanOperator::Job::progress()
// Positions handed out over the total
{
    auto done = static_cast<double>(position.load(std::memory_order_relaxed));
    // Avoids a division by zero; position is still 0 then. Otherwise the fraction counts claimed
    // positions and can reach 1 while the last morsels are still being processed.
    if (total < 1) return {total, done};
    return {total, done / static_cast<double>(total)};
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TableScanOperator::Job::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &TableScanOperator::Job::init, 0);
const RuntimeFunctionDescriptor TableScanOperator::Job::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &TableScanOperator::Job::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
