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
    /// The first value not yet handed out; advanced by compare-and-swap only
    std::atomic<int64_t> next;
    /// The first value of the series
    int64_t first;
    /// The last value of the series, inclusive
    int64_t last;
    /// Values per morsel
    uint32_t morselSize;

    /// Constructor; the field values are init's
    Job(int64_t first, int64_t last, uint32_t morselSize) : next(first), first(first), last(last), morselSize(morselSize) {}

    public:
    /// Constructs the job over [from, to] in job storage; an empty series
    /// when from > to; "generate_series range too large" (54000) when to is
    /// the largest int64, whose successor would not be representable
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
