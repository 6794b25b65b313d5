#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/TableFunction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// unnest(array): one tuple per element of the array
class ArrayUnnest : public TableFunction {
    /// Yields the array
    ExpressionPtr array;

    void visit(const PlanSerializer& serializer) override;

    public:
    /// Constructor; produces an element IU of the given type
    ArrayUnnest(OperatorPtr input, std::unique_ptr<Expression> array, TypeWord elementType);
    /// Constructor for reading
    ArrayUnnest();
    /// Destructor
    ~ArrayUnnest() override;

    /// The array expression
    const ExpressionPtr& getArray() const { return array; }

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
