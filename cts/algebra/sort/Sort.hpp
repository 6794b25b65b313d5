#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/sort/SortSpec.hpp"
#include "cts/algebra/plan/UnaryOperator.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Orders its input by sort keys for ORDER BY, keeps the first tuple of each
/// group of equal leading keys for DISTINCT ON, and skips an offset and cuts
/// at a limit, per group of equal order-group values when there are any
class Sort : public UnaryOperator {
    public:
    /// The sort keys, most significant first; the values' parent is the sort
    std::vector<SortSpec> order;
    /// The partitioning expressions within whose groups limit and offset apply; parent is the sort
    std::vector<ExpressionPtr> orderGroups;
    /// The maximum number of tuples; 0 for no limit
    uint64_t limit = 0;
    /// The number of tuples skipped first
    uint64_t offset = 0;
    /// The number of leading sort keys that form the DISTINCT ON key; 0 for no DISTINCT
    uint32_t distinct = 0;
    /// Must the sort run even when nobody can observe its order?
    bool forceExecution = false;
    /// Do the sort keys and order groups form a key of the input? Set by ChoosePhysicalForms
    bool duplicateFree = false;

    /// Constructor
    Sort(OperatorPtr input, std::vector<SortSpec> order, uint64_t limit, uint64_t offset, uint32_t distinct, bool forceExecution);
    /// Constructor for reading
    Sort();
    /// Destructor
    ~Sort() override;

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
    /// Marks the sort as a barrier when it keeps only some of its input's
    /// tuples (limit, offset or DISTINCT ON): predicates above it must stay above
    void markBarrierWhenDropping();
    /// Does the order have a use? A sort without limit, offset, DISTINCT or
    /// forced execution is not needed below a parent or over a single tuple
    bool isNeeded();
    /// Recomputes duplicateFree from the input's key
    void updateDuplicateFreedom();
    /// ChoosePhysicalForms: a DISTINCT over all sort keys whose input is large against
    /// its number of groups is left to a grouping by the keys below the sort
    void replaceDistinctByGrouping(OptimizerOptions& context);
    /// Lets an index scan input deliver the order, the limit and the offset:
    /// the sort goes, a forced one leaving a temp behind (ChoosePhysicalForms); true
    /// when the sort was replaced
    bool useIndexOrder(OperatorPtr& self);
    /// The members in plan order
    void visitFields(const PlanSerializer& serializer);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
