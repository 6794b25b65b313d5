#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/Scan.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PlanReader;
//---------------------------------------------------------------------------
/// Reads a system table, whose rows the run time produces from the
/// system's own state. System tables have no statistics: the scan assumes
/// 1000 rows of unknown values, which its restrictions scale down.
class SystemTableScan : public Scan {
    /// The system table's number, the index of its table object id
    uint32_t table = 0;

    /// The members of the plan JSON after the operator header
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor; the attributes are the system table's columns in registry order
    SystemTableScan(std::vector<NamedIU> attributes, uint32_t table);
    /// Constructor for reading
    explicit SystemTableScan(PlanReader& reader);
    /// Destructor
    ~SystemTableScan() override;

    /// The system table's number
    uint32_t getTable() const { return table; }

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
