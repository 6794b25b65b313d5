#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/UnaryOperator.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The base of the set-returning functions of a FROM clause (ArrayUnnest,
/// GenerateSeries, JsonArrayElements, RegexSplit). Each evaluates its
/// expressions once per input tuple and yields zero or more tuples: the
/// input tuple extended by the one IU the function produces. The input's
/// IUs stay visible; the IU rewrite is transparent.
class TableFunction : public UnaryOperator {
    protected:
    /// The produced IU; empty only when a plan without it was read
    std::unique_ptr<IU> iu;

    /// Constructor; the function produces iu
    TableFunction(OperatorPtr input, std::unique_ptr<IU> iu);
    /// Constructor for reading
    TableFunction();

    /// The class's members after the header, in plan order
    virtual void visit(const PlanSerializer& serializer) = 0;
    /// The structural comparison after the kinds (and class fields) matched:
    /// equal inputs, pairwise equal expressions; pairs the produced IUs
    void equalsStructurally(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const;
    /// The input's estimate, not stored
    double inputCardinality(OptimizerOptions& context) { return input->estimateCardinalityGuarded(context); }
    /// Stores and returns the estimate of a function yielding valuesPerTuple
    /// distinct values per input tuple (at least 1); the produced IU gets
    /// that distinct count
    double storeEstimate(OptimizerOptions& context, double valuesPerTuple);

    public:
    /// Destructor
    ~TableFunction() override;

    /// The produced IU
    IU* getIU() const { return iu.get(); }

    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
