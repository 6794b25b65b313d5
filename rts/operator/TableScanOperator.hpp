#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/operator/ThroughputEstimator.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The parallel scan of a relation's tuple positions; the generated scan
/// code of every storage format reads the tuples of each morsel
struct TableScanOperator {
    /// The tuple positions [begin, end) of one morsel
    struct Morsel {
        /// The first position
        uint64_t begin;
        /// The position behind the last one
        uint64_t end;
    };
    /// The job that hands out the positions
    class Job;
};
static_assert(sizeof(TableScanOperator::Morsel) == 16);
//---------------------------------------------------------------------------
/// Hands out ranges of tuple positions, sized adaptively from the measured
/// rate and the workers' time slices. A scan starts in the ramp-up phase
/// with 64-tuple morsels that double within a slice while they fit; once a
/// doubled morsel would not fit, it takes one morsel per slice sized to the
/// slice's budget (budgeted phase); when the remaining work per worker drops
/// below a slice, morsels are sized to that work, at least a fifth of a
/// slice (final phase). Each slice keeps the phase it started in. All picks
/// are lock-free.
class TableScanOperator::Job final : public JobBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The phases of the adaptive pick; the job's phase only moves forward
    enum Phase : uint8_t {
        /// Morsels double within a slice
        RampUp = 1,
        /// One morsel per slice, sized to the budget
        Budgeted = 2,
        /// Morsels sized to the remaining work per worker
        Final = 3
    };
    /// The first morsel of a slice in the ramp-up phase
    static constexpr uint64_t firstMorselSize = 64;
    /// The smallest final morsel is the slice's budget over this: the last
    /// morsels of the workers end close together
    static constexpr uint32_t finalMorselDivisor = 20;

    private:
    /// The next position to hand out; advanced by compare-and-swap
    std::atomic<uint64_t> position{0};
    /// The positions of the scan
    uint64_t total;
    /// Positions per morsel of the static pick
    uint32_t morselSize;
    /// The measured rate; merges the samples of all workers
    ThroughputEstimator estimator{0.8};
    /// The job's phase; moved forward by compare-and-swap
    std::atomic<uint8_t> phase{RampUp};

    /// Constructor
    explicit Job(uint64_t tupleCount);

    /// Moves the job's phase to Final, from RampUp or Budgeted
    void enterFinalPhase();
    /// Decides, in the slice's phase, whether to take a morsel (0) or to
    /// yield (1); perWorkerMicros is the estimated remaining time per worker
    unsigned morselPhaseStep(WorkSlice& slice, uint64_t perWorkerMicros);
    /// Claims up to n positions and writes them as a Morsel
    PickResult claim(uint64_t n, void* destination);

    public:
    /// Constructs the job over tupleCount positions in job storage
    static void init(uint8_t* job, uint64_t tupleCount);
    /// Destroys the job in place
    static void destroy(uint8_t* job);

    /// Whether one static morsel covers the rest
    bool isSingleMorsel() override;
    /// The next morselSize positions
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The adaptive pick; reads the slice's previous morsel from the destination
    PickResult pickMorsel(WorkSlice& slice, void* destination) override;
    /// Feeds the processed morsel and the run's time to the estimator
    void finishMorsel(WorkSlice& slice, void* destination) override;
    /// The positions and the fraction handed out
    JobProgress progress() override;

    /// Positions per morsel of the static pick
    uint32_t getMorselSize() const { return morselSize; }
    /// The job's phase
    Phase getPhase() const { return static_cast<Phase>(phase.load(std::memory_order_relaxed)); }
    /// The measured rate
    ThroughputEstimator& getEstimator() { return estimator; }
};
static_assert(sizeof(TableScanOperator::Job) == 72);
static_assert(fitsJobArea<TableScanOperator::Job>);
//---------------------------------------------------------------------------
struct TableScanOperator::Job::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
