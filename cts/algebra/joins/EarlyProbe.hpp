#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/UnaryOperator.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Join;
//---------------------------------------------------------------------------
/// Placed deep in the probe side of a hash join: each tuple passing through
/// is looked up with its key values in the join's hash table and dropped
/// when it finds no entry, before the work up to the join is spent on it.
/// With another join method the tuples pass unchanged.
class EarlyProbe : public UnaryOperator {
    /// The join whose hash table is probed
    OperatorRef source{this};
    /// One reference per equi-key of the join, in key order: the IUs carrying
    /// the probe-side key values here
    std::vector<ExpressionPtr> ius;

    /// The members after the header, in plan order
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor; the key expressions become children
    EarlyProbe(OperatorPtr input, Join* source, std::vector<ExpressionPtr> ius);
    /// Constructor for reading
    EarlyProbe();
    /// Destructor
    ~EarlyProbe() override;

    /// The probed join, null once it died
    Join* getSource() const;
    /// The key expressions
    const std::vector<ExpressionPtr>& getIUs() const { return ius; }

    /// The estimate over a probe input of probeCardinality tuples when
    /// buildMatches is the fraction of probe tuples that find a partner
    /// (build cardinality times the key selectivity): a fraction f of
    /// buildMatches + 0.05 passes, all of them once f exceeds 1
    static double probedCardinality(double probeCardinality, double buildMatches);

    uint64_t hash(OperatorHashMap* records) const override;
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
