#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/TableFunction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// generate_series(from, to): one tuple per integer from the lower to the
/// upper bound
class GenerateSeries : public TableFunction {
    /// The lower bound
    ExpressionPtr from;
    /// The upper bound
    ExpressionPtr to;

    void visit(const PlanSerializer& serializer) override;

    public:
    /// Constructor; produces the bigint IU "index"
    GenerateSeries(OperatorPtr input, std::unique_ptr<Expression> from, std::unique_ptr<Expression> to);
    /// Constructor for reading
    GenerateSeries();
    /// Destructor
    ~GenerateSeries() override;

    /// The lower bound
    const ExpressionPtr& getFrom() const { return from; }
    /// The upper bound
    const ExpressionPtr& getTo() const { return to; }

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
