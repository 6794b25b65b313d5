#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/Scan.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A constant row set: VALUES lists and the other constant rows semantic
/// analysis builds. The values are stored row by row; with n columns, value k
/// belongs to row k / n and column k mod n.
class InlineTable : public Scan {
    /// The number of rows
    uint64_t count = 0;
    /// The row values; the inline table is their parent
    std::vector<ExpressionPtr> values;

    /// The members of the plan JSON after the operator header
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor; the table becomes the parent of the values
    InlineTable(std::vector<NamedIU> attributes, uint64_t count, std::vector<ExpressionPtr> values);
    /// Constructor for reading
    explicit InlineTable(PlanReader& reader);
    /// Destructor
    ~InlineTable() override;

    /// Appends a column of a one-row table with its value; the table produces
    /// the column's IU and is the value's parent
    void appendColumn(NamedIU column, std::unique_ptr<Expression> value);

    /// The number of rows
    uint64_t getCount() const { return count; }
    /// The row values
    const std::vector<ExpressionPtr>& getValues() const { return values; }

    uint64_t hash(OperatorHashMap* records) const override;
    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    OperatorKind getKind() const override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    double baseCardinality() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
