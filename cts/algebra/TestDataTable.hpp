#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Scan.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A scan over rows that the code building the plan holds in memory. It
/// cannot be written to plan JSON, so a plan holding it can neither be
/// written nor copied. Minimal for now: the columns, the row count and the
/// refusal of JSON; the column data and its estimates follow with the full
/// operator behind the same name.
class TestDataTable : public Scan {
    /// The number of rows
    uint64_t rowCount;

    public:
    /// Constructor
    TestDataTable(std::vector<NamedIU> attributes, uint64_t rowCount);
    /// Destructor
    ~TestDataTable() override;

    /// The number of rows
    uint64_t getRowCount() const { return rowCount; }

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
