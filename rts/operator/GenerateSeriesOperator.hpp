#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// generate_series with bounds known before the step runs, as a
/// morsel-parallel source of consecutive 64-bit integers
struct GenerateSeriesOperator {
    /// The values of one morsel, both inclusive
    struct Morsel {
        /// The first value
        int64_t first;
        /// The last value
        int64_t last;
    };
    /// The job that hands out the series
    class Job;
};
static_assert(sizeof(GenerateSeriesOperator::Morsel) == 16);
//---------------------------------------------------------------------------
/// Hands out the inclusive range [first, last] in morsels of consecutive
/// values; every value exactly once however many workers pick
class GenerateSeriesOperator::Job final : public JobBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The smallest morsel of a non-empty series
    static constexpr uint32_t minMorselSize = 100;
    /// The largest morsel
    static constexpr uint32_t maxMorselSize = 1000;

    private:
    /// The number of values handed out; advanced by compare-and-swap only.
    /// The series is exhausted once it exceeds the span last - first, so
    /// that last may be the largest int64
    std::atomic<uint64_t> taken;
    /// The first value of the series
    int64_t first;
    /// The last value of the series, inclusive
    int64_t last;
    /// Values per morsel
    uint32_t morselSize;

    /// Constructor; the field values are init's
    Job(uint64_t taken, int64_t first, int64_t last, uint32_t morselSize) : taken(taken), first(first), last(last), morselSize(morselSize) {}
    /// The span last - first, one less than the number of values
    uint64_t span() const;

    public:
    /// Constructs the job over [from, to] in job storage; an empty series
    /// when from > to; "generate_series range too large" (54000) for the
    /// whole int64 range, whose 2^64 values no count holds
    static void init(uint8_t* job, int64_t from, int64_t to);

    /// Whether fewer than morselSize + 1 values are left
    bool isSingleMorsel() override;
    /// The next values as a Morsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The span of the series and the fraction handed out
    JobProgress progress() override;

    /// Values per morsel
    uint32_t getMorselSize() const { return morselSize; }
};
static_assert(sizeof(GenerateSeriesOperator::Job) == 40);
static_assert(fitsJobArea<GenerateSeriesOperator::Job>);
//---------------------------------------------------------------------------
struct GenerateSeriesOperator::Job::Descriptors {
    static const RuntimeFunctionDescriptor init;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
