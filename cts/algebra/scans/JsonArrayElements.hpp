#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/TableFunction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// json_array_elements(from): one tuple per element of a JSON array
class JsonArrayElements : public TableFunction {
    /// Yields the JSON array
    ExpressionPtr from;

    void visit(const PlanSerializer& serializer) override;

    public:
    /// Constructor; produces a json IU
    JsonArrayElements(OperatorPtr input, std::unique_ptr<Expression> from);
    /// Constructor for reading
    JsonArrayElements();
    /// Destructor
    ~JsonArrayElements() override;

    /// The array expression
    const ExpressionPtr& getFrom() const { return from; }
    /// The element count of a constant array expression: 0 for a text that
    /// is empty or no array; none when the expression is not a constant
    std::optional<uint64_t> constantElementCount() const;

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    OperatorKind getKind() const override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
