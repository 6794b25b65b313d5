#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OutputMapping.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Iteration;
//---------------------------------------------------------------------------
/// A leaf of an iteration's recursive step that reads the rows of the
/// previous pass (the increment): one IU per output column of the
/// iteration, each mapped to that column's IU
class IterationIncrementScan : public Operator {
    /// The iteration whose increment is read; cleared when it dies
    OperatorRef iteration{this};
    /// Per produced IU: the iteration's column IU and the own IU
    std::vector<OutputMapping> output;

    /// The members in plan order
    void visitFields(const PlanSerializer& serializer);

    public:
    /// Constructor
    IterationIncrementScan(Iteration* iteration, std::vector<OutputMapping> output);
    /// Constructor for reading
    explicit IterationIncrementScan(PlanReader& reader);
    /// Destructor
    ~IterationIncrementScan() override;

    /// The iteration, null when it died
    Iteration* getIteration() const;
    /// The output mappings
    const std::vector<OutputMapping>& getOutput() const { return output; }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    OperatorPtr* getInputSlot(unsigned index) override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void propagateBarrier() override;
    uint32_t modificationLevel() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
