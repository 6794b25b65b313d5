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
/// A table whose rows generated code knows by number (constant rows, test
/// data, a one-row description), read as a morsel-parallel source
struct InlineTableOperator {
    /// The rows [first, end) of one morsel
    struct Morsel {
        /// The first row
        uint32_t first;
        /// The row behind the last one
        uint32_t end;
    };
    /// The job that hands out the rows
    class Job;
};
static_assert(sizeof(InlineTableOperator::Morsel) == 8 && alignof(InlineTableOperator::Morsel) == 4);
//---------------------------------------------------------------------------
/// Hands out row numbers in morsels: full morsels while at least two are
/// left, then the last stretch in halves. With morsel size 10, 15 rows give
/// [0, 7) and [7, 15); 25 rows give [0, 10), [10, 17) and [17, 25).
class InlineTableOperator::Job final : public JobBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    private:
    /// The next row to hand out; advanced by compare-and-swap only
    std::atomic<uint32_t> position{0};
    /// The number of rows
    uint32_t rowCount;
    /// Rows per morsel
    uint32_t morselSize;

    /// Constructor
    Job(uint32_t rowCount, uint32_t morselSize) : rowCount(rowCount), morselSize(morselSize) {}

    public:
    /// Constructs the job over rowCount rows in job storage
    static void init(uint8_t* job, uint32_t rowCount, uint32_t morselSize);

    /// Whether at most morselSize rows are left
    bool isSingleMorsel() override;
    /// The next rows as a Morsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The row count and the fraction handed out
    JobProgress progress() override;
};
static_assert(sizeof(InlineTableOperator::Job) == 24);
static_assert(fitsJobArea<InlineTableOperator::Job>);
//---------------------------------------------------------------------------
struct InlineTableOperator::Job::Descriptors {
    static const RuntimeFunctionDescriptor init;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
