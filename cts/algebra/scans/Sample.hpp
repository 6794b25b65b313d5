#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/UnaryOperator.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Keeps a reservoir sample of at most limit tuples of its input. A barrier:
/// predicates above it are not pushed below it.
class Sample : public UnaryOperator {
    public:
    /// The maximum number of tuples kept
    uint64_t limit = 0;

    /// Constructor
    Sample(OperatorPtr input, uint64_t limit);
    /// Constructor for reading
    Sample();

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
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
