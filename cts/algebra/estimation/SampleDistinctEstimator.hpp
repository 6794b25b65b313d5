#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
#include <span>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class DynamicBitSet;
class TableSample;
//---------------------------------------------------------------------------
/// Estimates the distinct value combinations of columns of one table by
/// grouping the rows of the table's sample on the columns' dictionary codes
/// and extrapolating the sample's counts to the table. Lives for one
/// question; its buffers are private to it.
///
/// Rows whose value in some column occurs once in the sample are unique
/// combinations and never sorted; the others are grouped by sorting row
/// numbers by 64-bit keys packed from as many columns' codes as fit,
/// recursing only into runs of at least two rows; when the codes of all
/// columns fit into countedKeyBits, one counter per key replaces the sort.
class SampleDistinctEstimator {
    public:
    /// The widest packed key whose groups are counted without sorting
    static constexpr uint32_t countedKeyBits = 12;
    /// Combinations seen in the sample: exactly once, and at least twice
    struct SampleGroups {
        /// Combinations of one sample row
        uint32_t once = 0;
        /// Combinations of several sample rows
        uint32_t repeated = 0;
    };
    /// A grouping column with its number of repeated values in the sample
    struct RepeatedColumn {
        /// The column number
        uint32_t column;
        /// The values of the column that occur more than once in the sample
        uint32_t repeated;
    };

    private:
    /// The statistics with the sample and its dictionary, held for the question
    std::shared_ptr<const TableSample> statistics;
    /// Per column number the distinct count to use for the column
    std::vector<double> columnDistinct;
    /// Per sample row the packed codes of the current grouping
    std::vector<uint64_t> keys;
    /// The sample rows still to be grouped
    std::vector<uint32_t> rows;

    /// The values of a column that occur more than once in the sample
    uint32_t repeatedValues(uint32_t column) const;
    /// Counts the groups of the rows outside unique by one counter per key
    /// packed from all columns' codes (together at most countedKeyBits wide)
    void countNarrowGroups(const DynamicBitSet& unique, const std::vector<RepeatedColumn>& columns, SampleGroups& counts);

    public:
    /// Constructor; columnDistinct has one count per column number
    SampleDistinctEstimator(std::shared_ptr<const TableSample> statistics, std::vector<double> columnDistinct);

    /// The combinations of the columns seen once and repeatedly in the sample
    SampleGroups countSampleGroups(const std::vector<uint32_t>& columns);
    /// Splits rows that agree on the columns before position into groups by
    /// the columns from position on, counting them into counts
    void refineGroups(std::span<uint32_t> group, uint32_t position, const std::vector<RepeatedColumn>& columns, SampleGroups& counts);
    /// The estimated distinct combinations of the columns in the table
    double estimateCombinations(const std::vector<uint32_t>& columns);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
