/*
 * Estimates how many distinct combinations several columns of a table hold by counting groups in
 * its sample and scaling the counts up. estimateCombinations asks countSampleGroups for the
 * combinations seen once and repeatedly. That sets aside rows already unique in one column, then
 * passes the rest to per-key counters when the packed codes are short, or to recursive sorting.
 * Both ways use the member buffer keys, indexed by sample row and cleared before each count, so
 * one object must not count for two threads at once.
 */
#include "cts/algebra/estimation/SampleDistinctEstimator.hpp"
#include "infra/util/BitSet.hpp"
#include "rts/storage/TableSample.hpp"
#include <algorithm>
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SampleDistinctEstimator::SampleDistinctEstimator(std::shared_ptr<const TableSample> statistics, std::vector<double> columnDistinct)
    : statistics(std::move(statistics)), columnDistinct(std::move(columnDistinct))
// Sizes the buffers to the sample's rows
{
    // The parameter of the same name has been moved from by now, so the member must be read
    // through this.
    uint32_t n = this->statistics->dictionary.rowsPerColumn;
    keys.assign(n, 0);
    rows.reserve(n);
}
//---------------------------------------------------------------------------
uint32_t SampleDistinctEstimator::repeatedValues(uint32_t column) const
// Distinct values minus the values of one row, as an unsigned number
{
    // A singleton value fills one row, so 10 distinct values with 7 singleton rows leave 3
    // repeated values.
    auto& dictionary = statistics->dictionary;
    return static_cast<uint32_t>(dictionary.distinctCounts[column]) - dictionary.singletons[column].count();
}
//---------------------------------------------------------------------------
SampleDistinctEstimator::SampleGroups SampleDistinctEstimator::countSampleGroups(const std::vector<uint32_t>& columns)
// Rows unique in some column are unique combinations; the others are sorted
// by the columns with repeated values, those with the most first
{
    auto& dictionary = statistics->dictionary;
    uint32_t n = dictionary.rowsPerColumn;
    DynamicBitSet unique(n);
    std::vector<RepeatedColumn> repeatedColumns;
    for (uint32_t column : columns) {
        uint32_t repeated = repeatedValues(column);
        // With a single repeated value, all rows outside the singletons hold it, so the column
        // cannot split them and stays out of the keys.
        if (repeated > 1) repeatedColumns.push_back({column, repeated});
        unique.unionWith(dictionary.singletons[column]);
        if (unique.count() == n) return {n, 0};
    }
    SampleGroups counts{unique.count(), 0};
    if (repeatedColumns.empty()) {
        // The other rows agree on every column
        if (n > counts.once) {
            // One row can be left over: of (a,x), (a,y), (b,y) the first and last are unique by
            // one column, and the middle one remains as a combination seen once.
            if (n - counts.once == 1)
                ++counts.once;
            else
                ++counts.repeated;
        }
        return counts;
    }
    uint32_t width = 0;
    for (const RepeatedColumn& column : repeatedColumns) width += dictionary.idBits(column.column);
    if (width <= countedKeyBits) {
        countNarrowGroups(unique, repeatedColumns, counts);
        return counts;
    }
    std::sort(repeatedColumns.begin(), repeatedColumns.end(), [](const RepeatedColumn& a, const RepeatedColumn& b) { return a.repeated > b.repeated; });
    // refineGroups shifts codes into what keys already hold, so bits left from an earlier count
    // could split equal rows.
    std::fill(keys.begin(), keys.end(), 0);
    rows.clear();
    for (uint32_t row = 0; row < n; ++row)
        if (!unique.contains(row)) rows.push_back(row);
    refineGroups(rows, 0, repeatedColumns, counts);
    return counts;
}
//---------------------------------------------------------------------------
void SampleDistinctEstimator::countNarrowGroups(const DynamicBitSet& unique, const std::vector<RepeatedColumn>& columns, SampleGroups& counts)
// One counter per packed key, in place of sorting the rows by it
{
    auto& dictionary = statistics->dictionary;
    uint32_t n = dictionary.rowsPerColumn;
    std::fill(keys.begin(), keys.end(), 0);
    uint32_t width = 0;
    for (const RepeatedColumn& column : columns) {
        uint32_t bits = dictionary.idBits(column.column);
        const uint16_t* codes = dictionary.columnIds(column.column);
        for (uint32_t row = 0; row < n; ++row) keys[row] = (keys[row] << bits) | codes[row];
        width += bits;
    }
    std::vector<uint16_t> rowsOfKey(size_t(1) << width, 0);
    // A unique row may owe that to a column left out of the key, and its key can then equal
    // another row's, so it must not be counted here.
    for (uint32_t row = 0; row < n; ++row)
        if (!unique.contains(row)) ++rowsOfKey[keys[row]];
    for (uint16_t count : rowsOfKey) {
        if (count == 1)
            ++counts.once;
        else if (count >= 2)
            ++counts.repeated;
    }
}
//---------------------------------------------------------------------------
void SampleDistinctEstimator::refineGroups(std::span<uint32_t> group, uint32_t position, const std::vector<RepeatedColumn>& columns, SampleGroups& counts)
// Packs as many columns as fit into 64 bits, sorts, and recurses into the
// runs of equal keys; earlier bits shifted further up are equal within a run
{
    auto& dictionary = statistics->dictionary;
    while (position < columns.size() && group.size() >= 2) {
        uint32_t width = 0, next = position;
        // One column is taken before the width is tested, so each round advances. Of five columns
        // with 14 bits each, four fill 56 bits and the fifth, which would make 70, waits for the
        // next round.
        do {
            uint32_t column = columns[next].column, bits = dictionary.idBits(column);
            const uint16_t* codes = dictionary.columnIds(column);
            for (uint32_t row : group) keys[row] = (keys[row] << bits) | codes[row];
            width += bits;
            ++next;
        } while (next < columns.size() && width + dictionary.idBits(columns[next].column) <= 64);
        std::sort(group.begin(), group.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        position = next;
        // Nothing was split, so the same group goes on with the next columns without recursing.
        if (keys[group.front()] == keys[group.back()]) continue;
        for (size_t begin = 0; begin < group.size();) {
            size_t end = begin + 1;
            while (end < group.size() && keys[group[end]] == keys[group[begin]]) ++end;
            // The call rewrites keys only for rows of its own run, so the runs further on can
            // still be told apart by theirs.
            refineGroups(group.subspan(begin, end - begin), position, columns, counts);
            begin = end;
        }
        // The calls above have counted every run; falling through would count the whole group once
        // more.
        return;
    }
    if (group.size() == 1)
        ++counts.once;
    else if (group.size() >= 2)
        ++counts.repeated;
}
//---------------------------------------------------------------------------
double SampleDistinctEstimator::estimateCombinations(const std::vector<uint32_t>& columns)
// The sample's unique and repeated combinations, extrapolated to the table
// and bounded by the product of the columns' counts and the table's rows
{
    SampleGroups groups = countSampleGroups(columns);
    double f = groups.once, m = groups.repeated;
    double N = static_cast<double>(statistics->cardinality);
    double n = statistics->dictionary.rowsPerColumn;
    // The sample stands for the whole table here, so its groups are the answer, and q below stays
    // above 0.
    if (N == statistics->rowCount() || N <= n) return f + m;
    double P = 1, M = 1, V = 1;
    for (uint32_t column : columns) {
        double distinct = (column < columnDistinct.size()) ? columnDistinct[column] : 1.0;
        // Capping at each step keeps the product within the table's rows however many columns
        // there are.
        P = std::min(N, P * distinct);
        M = std::max(M, distinct);
        if (column < statistics->columnStatistics.size()) V = std::max(V, statistics->columnStatistics[column].distinctCount - repeatedValues(column));
    }
    // q is the share of rows outside the sample. For N = 10000 and n = 1000, q = 0.9 and t = 0.9^9
    // = 0.387; f = 200 lies below n * t = 387 and gives e0 = 516, while f = 500 gives 10000 / 7.58
    // = 1319. Both formulas meet at e0 = n when f = n * t.
    double q = (N - n) / N, t = std::pow(q, N / n - 1);
    double e0;
    if (f == n)
        e0 = N;
    else if (f < n * t)
        e0 = f / t;
    else
        e0 = N / ((std::log(f) - std::log(n)) / std::log(q) + 1);
    // A is the high and B the low guess for the combinations beyond the m repeated ones; their
    // geometric mean is used. With the numbers above, f = 200, m = 100, a small V and a large P, A
    // = 2000 and B = 416, so the result is 100 + 912 = 1012.
    double A = std::max({f, e0 - m, (N / n) * f}), B = std::max({V, f, e0 - m});
    return std::min({P, N, std::max({M, f + m, m + std::sqrt(B * std::min(P, A))})});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
