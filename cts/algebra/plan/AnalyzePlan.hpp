#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/UnaryOperator.hpp"
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The top of an EXPLAIN ANALYZE plan. The query below runs in full, its
/// former output expressions are evaluated and discarded, and the operator
/// yields one tuple: the plan text annotated, at each reference's offset,
/// with the operator's position and its counted tuples. Added after
/// optimisation; its optimisation and IU rewrite do nothing.
class AnalyzePlan : public UnaryOperator {
    public:
    /// An operator of the plan and where its JSON object is annotated
    struct PlanReference {
        /// The operator; the analyze plan owns the reference
        OperatorRef op;
        /// The byte position in the plan text at which the annotation is inserted
        uint32_t offset = 0;
    };

    private:
    /// The plan text as written before the analyze plan was added
    std::string plan;
    /// The plan's operators, by ascending offset
    std::vector<PlanReference> references;
    /// The query's former output expressions
    std::vector<ExpressionPtr> expressions;
    /// The single output column: the annotated plan as text
    std::unique_ptr<IU> iu;
    /// Is the result the annotated JSON (else formatted text)?
    bool verbose = false;

    /// The members after the header, in plan order
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor; becomes owner of the references, parent of the
    /// expressions and producer of the IU
    AnalyzePlan(OperatorPtr input, std::string plan, std::vector<PlanReference> references, std::vector<ExpressionPtr> expressions, std::unique_ptr<IU> iu, bool verbose);
    /// Constructor for reading
    AnalyzePlan();
    /// Destructor
    ~AnalyzePlan() override;

    /// The plan text
    const std::string& getPlan() const { return plan; }
    /// The references
    const std::vector<PlanReference>& getReferences() const { return references; }
    /// The former output expressions
    const std::vector<ExpressionPtr>& getExpressions() const { return expressions; }
    /// The output IU
    IU* getIU() const { return iu.get(); }
    /// Is the result the annotated JSON?
    bool isVerbose() const { return verbose; }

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
