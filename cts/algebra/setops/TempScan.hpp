#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OutputMapping.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Reads the materialised result of a pipeline breaker (the scanned
/// operator), which any number of temp scans may read. The scans of one
/// operator are the temp scans among the owners of its reference list, in
/// list order; at most one of them holds the breaker, without parent link,
/// and offers it as its input 0.
class TempScan : public Operator {
    /// The breaker when this scan holds it; its parent link stays empty
    OperatorPtr pipelineBreaker;
    /// The scanned operator; cleared when it dies
    OperatorRef scannedOperator{this};
    /// Per delivered column: the scanned operator's IU and the own IU
    std::vector<OutputMapping> output;

    /// Takes the mappings; the forced nullability of an own IU shows in its type
    void takeOutput(std::vector<OutputMapping>&& mappings);
    /// The members in plan order
    void visitFields(const PlanSerializer& serializer);
    /// Replaces this scan and the temp it holds by the temp's input; the scan dies
    void dissolveTemp(OperatorPtr& self);

    public:
    /// Constructor; reads an operator held elsewhere
    TempScan(Operator* scanned, std::vector<OutputMapping> output);
    /// Constructor; takes the breaker out of its slot (cut from its parent),
    /// holds it and reads it
    TempScan(OperatorPtr breaker, std::vector<OutputMapping> output);
    /// Constructor for reading
    explicit TempScan(PlanReader& reader);
    /// Destructor; hands a held breaker to another scan of it when there is one
    ~TempScan() override;

    /// The first temp scan among the owners of op's references, null when none
    static TempScan* firstTempScanOf(const Operator* op);
    /// The first temp scan of the scanned operator (possibly this one), null when none
    TempScan* firstTempScan() const;
    /// The next temp scan of the scanned operator after this one, null when none
    TempScan* nextTempScan() const;
    /// The breaker slot of the scan of the scanned operator that holds it, null when none does
    OperatorPtr* breakerSlot() const;
    /// Takes over the scanned breaker, which no scan held so far (it stays without parent)
    void holdPipelineBreaker(OperatorPtr breaker);

    /// The scanned operator, null when it died
    Operator* getScannedOperator() const { return scannedOperator.get(); }
    /// The held breaker, null when none
    Operator* getPipelineBreaker() const { return pipelineBreaker.get(); }
    /// The output mappings
    const std::vector<OutputMapping>& getOutput() const { return output; }

    uint64_t hash(OperatorHashMap* records) const override;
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
    void collectNarrowableIUs(std::vector<IU*>& narrowable) override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
/// Does the operator materialise its result, so that temp scans can read it?
/// A temp, a group by that is no stream boundary, and a set operation other
/// than union all do; false for null.
bool isPipelineBreaker(const Operator* op);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
