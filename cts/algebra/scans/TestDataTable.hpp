#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/Scan.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PlanReader;
//---------------------------------------------------------------------------
/// A scan over rows that the code building the plan holds in memory, one
/// array of fixed-width values per column. The rows are known, so the scan
/// knows its row count exactly and counts distinct values by hashing them.
/// It cannot be written to plan JSON, so a plan holding it can neither be
/// written nor copied.
class TestDataTable : public Scan {
    public:
    /// The values of one column; the data belongs to the plan's builder,
    /// which keeps it alive as long as the operator and code generated from it
    struct Column {
        /// The first value; the values follow each other with equal widths
        const uint8_t* data;
        /// The length of the data in bytes
        uint64_t byteLength;
    };

    private:
    /// The columns, one per attribute in attribute order
    std::vector<Column> columns;
    /// The number of rows
    uint64_t rowCount;

    public:
    /// Constructor; one not nullable attribute of each type id, named
    /// "inMemoryTableAttr" and its position, over the column of the same
    /// position; the row count is the first column's length divided by valueWidth
    TestDataTable(const std::vector<uint8_t>& typeIds, std::vector<Column> columns, uint64_t valueWidth);
    /// Constructor for plan reading; refuses, as the operator has no JSON form
    explicit TestDataTable(PlanReader& reader);
    /// Destructor; the column data stays with its owner
    ~TestDataTable() override;

    /// The columns
    const std::vector<Column>& getColumns() const { return columns; }
    /// The number of rows
    uint64_t getRowCount() const { return rowCount; }

    uint64_t hash(OperatorHashMap* records) const override;
    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    OperatorKind getKind() const override;
    double baseCardinality() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
