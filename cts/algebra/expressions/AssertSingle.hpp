#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/UnaryOperator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Guards a scalar subquery: passes at most one tuple, and the generated
/// code fails the query ("more than one row returned by a subquery used as
/// an expression", 21000) when the input yields a second one. PushDownPredicates
/// removes it when the input is known to yield at most one tuple. It is a
/// barrier: predicates stay above it.
class AssertSingle : public UnaryOperator {
    public:
    /// Constructor
    explicit AssertSingle(OperatorPtr input);
    /// Constructor for reading
    AssertSingle();
    /// Destructor
    ~AssertSingle() override;

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
