#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/UnaryOperator.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Passes on the input tuples for which the condition is TRUE. A select
/// below a shared materialisation can prefilter for the selects that consume
/// it: it lists them, and their estimates discount its filtering.
class Select : public UnaryOperator {
    public:
    /// The predicate; parent is the select
    ExpressionPtr condition;
    /// The consumer selects this select prefilters for; owned by the select,
    /// emptied when a consumer dies
    std::vector<OperatorRef> prefilterFor;

    /// Constructor; the references become the select's own
    Select(OperatorPtr input, std::unique_ptr<Expression> condition, std::vector<OperatorRef> prefilterFor = {});
    /// Constructor for reading
    Select();
    /// Destructor
    ~Select() override;

    /// The fraction of tuples for which the condition is TRUE
    double estimateSelectivity(OptimizerOptions& context);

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

    private:
    /// The members in plan order
    void visitFields(const PlanSerializer& serializer);
    /// PushDownPredicates (PredicatePushDown.cpp): absorbs the selects below, moves each
    /// conjunct towards the operator producing its IUs, applies the rules of
    /// the input's kind, and vanishes when no conjunct stays; then the input
    /// (or what took the select's place) is optimised
    void pushDownConjuncts(OptimizerOptions& context, OperatorPtr& self);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
