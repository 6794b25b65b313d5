#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/BinaryOperator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/OutputColumn.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A recursive query: the left input (the seed) starts the result, the
/// right input (the recursive step) is evaluated again and again over the
/// rows of the previous pass, which it reads through increment scans. Both
/// sides compute one expression per output column; the operator defines a
/// new IU per column. A barrier for both inputs.
class Iteration : public BinaryOperator {
    /// The output columns
    std::vector<OutputColumn> columns;
    /// Expression i computes output column i from the left input's IUs
    std::vector<ExpressionPtr> leftColumns;
    /// Expression i computes output column i from the right input's IUs
    std::vector<ExpressionPtr> rightColumns;
    /// Are duplicates kept (UNION ALL) rather than removed (UNION)?
    bool unionAll = false;

    /// The members in plan order
    void visitFields(const PlanSerializer& serializer);

    public:
    /// The most tuples the consumer reads (a limit without order above it);
    /// a UNION ALL may stop iterating once its result holds that many. 0:
    /// all. Set when the consumer is translated.
    uint64_t rowBound = 0;

    /// Constructor; the recursive step may follow with setRecursiveStep
    Iteration(std::vector<OutputColumn> columns, OperatorPtr left, std::vector<ExpressionPtr> leftColumns, OperatorPtr right, std::vector<ExpressionPtr> rightColumns, bool unionAll);
    /// Constructor for reading
    explicit Iteration(PlanReader& reader);
    /// Destructor
    ~Iteration() override;

    /// Replaces the recursive step and its column expressions
    void setRecursiveStep(OperatorPtr right, std::vector<ExpressionPtr> rightColumns);

    /// The output columns
    const std::vector<OutputColumn>& getColumns() const { return columns; }
    /// The left column expressions
    const std::vector<ExpressionPtr>& getLeftColumns() const { return leftColumns; }
    /// The right column expressions
    const std::vector<ExpressionPtr>& getRightColumns() const { return rightColumns; }
    /// Are duplicates kept?
    bool isUnionAll() const { return unionAll; }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void propagateBarrier() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
