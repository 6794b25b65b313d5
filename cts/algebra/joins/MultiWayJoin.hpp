#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OutputMapping.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PlanSerializer;
//---------------------------------------------------------------------------
/// An n-ary inner equi-join, created by the optimizer from a group of inner
/// joins. Physical inputs take part in the join under their keys; logical
/// inputs (outputs) name the physical input that supplies them, so that a
/// removed duplicate input is served by the input it repeats, its columns
/// re-exposed as alias IUs. Each equivalence class is one join attribute:
/// the outputs whose keys must be equal. Residuals filter the joined tuples.
///
/// Invariants: the key of member m in class c is entry k of the joinKeys of
/// the input that output m names, k being the number of times m occurs in
/// the classes before c; every key of one class has the same number of
/// parts. The operator is the parent of every input, key expression, alias
/// reference and residual and the producer of every alias IU. The inputs'
/// IUs pass through unchanged.
class MultiWayJoin : public Operator {
    public:
    /// One part of a composite key
    struct KeyPart {
        /// An expression over the input's IUs
        ExpressionPtr expression;
        /// The type under which the part is compared with the parts of the other class members
        TypeWord compareType = 0;
    };
    /// The composite key of an input in one class; part p is compared with part p of every other member
    struct JoinKey {
        /// The parts
        std::vector<KeyPart> key;
    };
    /// A physical input
    struct Input {
        /// The input tree
        OperatorPtr op;
        /// The keys, one per occurrence of the input's outputs in the classes, in class order
        std::vector<JoinKey> joinKeys;
    };
    /// A logical input
    struct Output {
        /// The position of the physical input that supplies it
        uint32_t input = 0;
        /// The columns of a removed duplicate, re-exposed from the input that supplies it; empty otherwise
        std::vector<OutputMapping> aliases;
    };

    private:
    /// The physical inputs
    std::vector<Input> inputs;
    /// The logical inputs
    std::vector<Output> outputs;
    /// The classes: positions into outputs whose keys must be equal
    std::vector<std::vector<uint32_t>> equivalenceClasses;
    /// Predicates over the inputs' IUs that the joined tuples must satisfy
    std::vector<ExpressionPtr> residuals;
    /// The cardinality reported as the estimate; -1.0 until the creator sets it
    double fixedCardinality = -1.0;

    /// Makes this operator the parent of every input tree and key expression
    void linkInputs();
    /// Makes this operator the parent of every alias reference and the producer of every alias IU
    void linkOutputs();
    /// The members in plan order
    void visitFields(const PlanSerializer& serializer);
    /// ChoosePhysicalForms: removes the inputs whose trees and keys repeat an earlier input's
    void removeDuplicateInputs();

    public:
    /// Constructor; takes the lists and links their elements, the cardinality stays unknown
    MultiWayJoin(std::vector<Input> inputs, std::vector<Output> outputs, std::vector<std::vector<uint32_t>> equivalenceClasses, std::vector<ExpressionPtr> residuals);
    /// Constructor for reading; empty
    MultiWayJoin();
    /// Destructor; residuals, classes, outputs, then inputs
    ~MultiWayJoin() override;

    /// The physical inputs
    const std::vector<Input>& getInputs() const { return inputs; }
    /// The logical inputs
    const std::vector<Output>& getOutputs() const { return outputs; }
    /// The classes
    const std::vector<std::vector<uint32_t>>& getEquivalenceClasses() const { return equivalenceClasses; }
    /// The residual predicates
    const std::vector<ExpressionPtr>& getResiduals() const { return residuals; }
    /// The cardinality reported as the estimate
    double getFixedCardinality() const { return fixedCardinality; }
    /// Sets the cardinality reported as the estimate
    void setFixedCardinality(double value) { fixedCardinality = value; }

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
