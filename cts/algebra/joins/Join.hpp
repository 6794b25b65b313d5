#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/BinaryOperator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/joins/JoinType.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct BandCondition;
struct JoinKeys;
struct JoinSelectivity;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// Combines its left and right input under a condition in one of the
/// fourteen join types. The type fixes which inputs reach the output, which
/// are NULL-extended (null-supplied) and which are guarded as barriers; a
/// right-hand type behaves as its left-hand mirror with the inputs
/// exchanged. The physical method stays "auto" until the optimizer picks one.
class Join : public BinaryOperator {
    /// The join predicate, parented to the join; constant TRUE for a cross product
    ExpressionPtr condition;
    /// Input 2: the distinct bindings a dependent right side needs (a group by); empty for ordinary joins
    OperatorPtr magic;
    /// The mark column of the mark joins ("marker", typed as the condition), or
    /// of a full outer join that unnesting gave one (TRUE where the row's left
    /// part is present); produced by the join
    std::unique_ptr<IU> marker;
    /// The join type
    JoinType type = JoinType::Inner;
    /// The physical method
    JoinMethod method = JoinMethod::Auto;
    /// Is the orientation of the inputs final?
    bool sidesFixed = false;

    /// Sets the outer-join and barrier flags of the type and propagates them
    void markByType();
    /// The members in plan order, for reading and writing
    void visitFields(const PlanSerializer& serializer);
    /// Optimises the left, then the right input and simplifies the condition, all in phase
    void optimizeInputsAndCondition(OptimizerOptions& context, OptimizerPhase phase);
    /// PushDownPredicates: drops an unread marker (a mark join gives way to its
    /// preserved input), then pushes conjuncts down, drops a one-row input
    /// nothing reads, or normalises the inner-join region. May replace the join in self.
    void optimizeFilters(OptimizerOptions& context, OperatorPtr& self);
    /// PushDownPredicates of a join outside inner-join regions: conjuncts over one input
    /// move into a select on it where the type allows, then the inputs are optimised
    void pushDownConjuncts(OptimizerOptions& context);
    /// ChoosePhysicalForms: group-join fusion, else the inputs and the method. May replace the join in self.
    void optimizePhysical(OptimizerOptions& context, OperatorPtr& self);

    public:
    /// Constructor; the join takes both inputs and the condition (which must not be empty)
    Join(OperatorPtr left, OperatorPtr right, ExpressionPtr condition, JoinType type, bool sidesFixed);
    /// Constructor for reading: no inputs, no condition, an inner "auto" join
    Join();
    /// Destructor; the marker, the magic input, the condition, then the inputs
    ~Join() override;

    /// The condition's slot
    ExpressionPtr& getConditionSlot() { return condition; }
    /// The condition
    Expression* getCondition() const { return condition.get(); }
    /// The magic input's slot
    OperatorPtr& getMagicSlot() { return magic; }
    /// The magic input, null when none
    Operator* getMagic() const { return magic.get(); }
    /// The marker IU, null when none
    IU* getMarker() const { return marker.get(); }
    /// The join type
    JoinType getType() const { return type; }
    /// The physical method
    JoinMethod getMethod() const { return method; }
    /// Sets the physical method
    void setMethod(JoinMethod newMethod) { method = newMethod; }
    /// Is the orientation of the inputs final?
    bool hasFixedSides() const { return sidesFixed; }
    /// Makes the orientation of the inputs final
    void fixSides() { sidesFixed = true; }

    /// Does the output carry the left input's IUs?
    bool producesLeftIUs() const;
    /// Does the output carry the right input's IUs?
    bool producesRightIUs() const;
    /// Do left tuples without partner reach the output?
    bool preservesLeft() const;
    /// Do right tuples without partner reach the output?
    bool preservesRight() const;
    /// May a predicate on the left input alone move between the condition and a filter on that input?
    bool canMergeLeftFilter() const;
    /// May a predicate on the right input alone move between the condition and a filter on that input?
    bool canMergeRightFilter() const;

    /// The marker, created first with the given name and type when there is none
    IU* provideMarker(const char* name, TypeWord markerType);
    /// Replaces the marker by iu, which the join produces from now on
    void assignMarker(std::unique_ptr<IU> iu);
    /// Moves the marker out, without producer; null when none
    std::unique_ptr<IU> detachMarker() { return detachIU(marker); }

    /// Mirrors the type and exchanges the inputs; the sides become fixed. Always true.
    bool swapInputs();
    /// swapInputs unless the sides are fixed; did it swap?
    bool swapInputsIfAllowed();
    /// ANDs a predicate into the condition and drops the estimates of the join and above
    void addCondition(ExpressionPtr predicate);
    /// Changes the type: the outer-join and barrier marks of the inputs follow
    /// the new type, and a marker the new type does not produce is dropped
    /// (nothing may read it any more)
    void setType(JoinType newType);
    /// Simplifies the join under the conjuncts of a filter directly above it,
    /// taking from the list what it uses: a mark join whose marker only one
    /// conjunct reads, possibly negated, becomes a semi or anti join; an outer
    /// join whose NULL-extended sides null-rejecting conjuncts exclude becomes
    /// inner; an inner join takes the remaining conjuncts into its condition
    void simplifyUnderFilter(std::vector<ExpressionPtr>& conjuncts);

    /// Splits the condition into equi-keys and residuals. With
    /// resolveThroughRoots the relations below may be cut from their parents.
    void splitCondition(JoinKeys& keys, bool resolveThroughRoots);
    /// The selectivity of the condition between inputs of the given cardinalities; the residuals count only when asked
    JoinSelectivity computeKeySelectivity(OptimizerOptions& context, bool withResiduals, double leftCardinality, double rightCardinality);
    /// The selectivity of the condition between the estimated inputs
    JoinSelectivity computeSelectivity(OptimizerOptions& context);
    /// The band conditions among the residuals of keys (the split condition),
    /// moved to the front of the residuals; empty when no band join pays off.
    /// May turn BETWEEN predicates of the condition around.
    std::vector<BandCondition> findBandConditions(OptimizerOptions& context, JoinKeys& keys, bool skipCostTest);

    /// Removes the dependency recorded for the join in the context: selects
    /// on the dependent input move into the condition; what still depends on
    /// the left input is an error, the right input is unnested (magic input,
    /// IS NOT DISTINCT FROM comparisons in the condition). Requires a record.
    void resolveDependentJoin(OptimizerOptions& context);
    /// Simplifies the condition in phase: as a predicate, except that a mark
    /// join with a nullable marker keeps the condition's three-valued result
    void simplifyCondition(OptimizerOptions& context, OptimizerPhase phase);
    /// Chooses the physical method of an "auto" join (band, k-d band, index
    /// nested loop, hash or block nested loop) and may place an early probe
    void chooseMethod(OptimizerOptions& context);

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
    void propagateOuterJoin() override;
    void propagateBarrier() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
