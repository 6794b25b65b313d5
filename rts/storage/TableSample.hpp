#pragma once
//---------------------------------------------------------------------------
#include "infra/util/BitSet.hpp"
#include <array>
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RowFormat;
struct RelationLayout;
//---------------------------------------------------------------------------
/// The estimates of one column of a sample
struct ColumnStatistics {
    /// The estimated number of distinct values
    double distinctCount = 0;
    /// The mean of the sampled values
    double mean = 0;
    /// Their standard deviation
    double standardDeviation = 0;
    /// Their skewness
    double skewness = 0;

    /// Same four numbers?
    friend bool operator==(const ColumnStatistics&, const ColumnStatistics&) = default;
};
//---------------------------------------------------------------------------
/// The dictionary encoding of a sample's values, one column at a time.
/// Values are compared by hash only.
class SampleDictionary {
    public:
    /// The number of sample rows n: the stride of valueIds
    uint16_t rowsPerColumn = 0;
    /// Per column the number of distinct values among the n sampled values
    std::vector<uint16_t> distinctCounts;
    /// Per column the rows whose value occurs exactly once, each set of n bits
    std::vector<DynamicBitSet> singletons;
    /// n ids per column, column after column: the id of a repeated value
    /// (0, 1, ... in the order of first occurrence), 0 in the singleton rows
    std::vector<uint16_t> valueIds;

    /// Sizes the dictionary for n rows and a number of columns, every column empty
    void reset(uint16_t rows, uint32_t columnCount);
    /// Builds one column's dictionary from the n row hashes
    void encodeColumn(uint32_t column, const uint64_t* hashes);
    /// The start of a column's ids
    const uint16_t* columnIds(uint32_t column) const { return valueIds.data() + static_cast<uint64_t>(column) * rowsPerColumn; }
    /// The bits needed for the ids of a column's repeated values; 0 when it has at most one
    uint32_t idBits(uint32_t column) const;
};
//---------------------------------------------------------------------------
/// The form in which a relation's statistics leave the storage: a column-wise
/// copy of up to 1024 sampled tuples, per-column estimates, the dictionary of
/// the sampled values and the HyperLogLog registers. Filled once, then shared
/// read-only.
///
/// The sample buffer: u32 row count n, 12 zero bytes, then with R = n rounded
/// up to 16 the values of row i of the column with tuple offset o and width w
/// at 16 + R x o + i x w, the null bytes of row i at 16 + R x nullOffset + i x
/// nullBytes, then the bytes of the long strings. NULL values are zeros. A
/// string of at most 12 bytes is its 16-byte value, a longer one u32 length,
/// the 4-byte prefix and the u64 offset of its bytes from the buffer's start.
/// An empty buffer means no sample.
class TableSample {
    public:
    /// The size of the buffer's header
    static constexpr uint32_t headerSize = 16;
    /// The most rows a sample holds
    static constexpr uint32_t maxRows = 1024;
    /// The register block of one column
    using Sketch = std::array<uint8_t, 64>;

    /// The relation's tuple count when the sample was taken
    uint64_t cardinality = 0;
    /// One record per column in column order
    std::vector<ColumnStatistics> columnStatistics;
    /// The sample buffer
    std::vector<uint8_t> buffer;
    /// When the catalog cache stamped the sample (monotonic nanoseconds); not stored
    uint64_t computedAt = 0;
    /// The dictionary of the sampled values
    SampleDictionary dictionary;
    /// One register block per column in column order
    std::vector<Sketch> sketches;

    /// n rounded up to a multiple of 16
    static constexpr uint64_t roundedRows(uint64_t rows) { return (rows + 15) & ~uint64_t(15); }

    /// The number of rows: the buffer's first u32, 0 when it is empty
    uint32_t rowCount() const;
    /// The start of the buffer
    const uint8_t* bufferStart() const { return buffer.data(); }
    /// The start of the area of a column at a tuple offset
    const uint8_t* columnDataAt(uint32_t tupleOffset) const;
    /// The start of a column's area
    const uint8_t* columnData(const RowFormat& layout, uint32_t column) const;
    /// The start of the null-indicator area
    const uint8_t* nullIndicators(const RowFormat& layout) const;
    /// Prepares an empty buffer of n rows for a tuple size: header with n, zeros
    void resetBuffer(uint32_t rows, uint64_t tupleSize);
    /// Can statistics of the layout be loaded from the sample: no buffer, or
    /// at most 1024 rows in a buffer that holds them, every long string of
    /// the layout's string columns inside the buffer?
    bool fitsLayout(const RelationLayout& layout) const;
    /// Does the sample carry a sketch for each of columns columns? Every
    /// tuple raises a register of each column, so a sample of tuples whose
    /// sketch is all zeros lost its sketches
    bool holdsSketches(uint64_t columns) const;

    /// The tuples that a sample of a stored relation of n tuples takes,
    /// ascending: all of them up to maxRows, else maxRows distinct ones drawn
    /// by a partial Fisher-Yates shuffle driven by a fixed xorshift64*
    /// generator, so the same relation always gives the same sample
    static std::vector<uint64_t> chooseStoredTuples(uint64_t tuples);
    /// Does a stored sample taken at stored tuples still describe a relation
    /// of current tuples: both empty, or within 10% (an empty side counting 0.1)?
    static bool countsAgree(double current, double stored);
    /// Copies row row of stored column arrays of arrayRows rows each (the
    /// column at tuple offset o from base + o x arrayRows, as
    /// RelationLayout::scatterTuple writes them; long strings as offsets from
    /// strings) into row index of a buffer prepared by resetBuffer. A long
    /// string's bytes are appended, those of Char and Text cut to their first
    /// 200 characters (RelationStatistics::truncatesValues).
    void copyStoredRow(const RelationLayout& layout, uint32_t index, const uint8_t* base, uint64_t arrayRows, uint64_t row, const uint8_t* strings);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
