#include "cts/optimizer/JoinOrdering.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/optimizer/ConflictNode.hpp"
#include "cts/optimizer/QueryGraph.hpp"
#include "cts/optimizer/QueryGraphBuilder.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/rewrites/NullabilityWorklist.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <algorithm>
#include "rts/runtime/types/Operations.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The phase join ordering runs in
constexpr OptimizerPhase joinOrderingPhase = OptimizerPhase::OrderJoins;
//---------------------------------------------------------------------------
/// Is the operator a join whose place in the tree may change?
bool isReorderableJoin(Operator* op)
// Fixed sides keep a join and everything below it together
{
    return op->getKind() == OperatorKind::Join && !static_cast<Join*>(op)->hasFixedSides();
}
//---------------------------------------------------------------------------
/// Is the operator a select whose chain of selects ends in a join (of any kind of sides)?
bool isRegionSelect(Operator* op)
// Other selects stay with the relation below them
{
    if (op->getKind() != OperatorKind::Select) return false;
    while (op && op->getKind() == OperatorKind::Select) op = op->getInput(0);
    return op && op->getKind() == OperatorKind::Join;
}
//---------------------------------------------------------------------------
/// The members of set that are also in other
IndexSet intersectionWith(const IndexSet& set, const IndexSet& other)
// The members of set outside other removed
{
    return IndexSet::differenceOf(set, IndexSet::differenceOf(set, other));
}
//---------------------------------------------------------------------------
/// An empty side of a predicate: the input's first relation, and the
/// predicate no longer counts as rejecting NULLs
void fallBackToFirstRelation(ConflictNode& node, IndexSet& side, const IndexSet& inputRelations)
// The smallest number is the first member
{
    side.insert(*inputRelations.begin());
    node.nullRejecting = false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<ConflictNode> collectJoinGraph(QueryGraphBuilder& builder, OperatorPtr& slot, bool underSelect)
// Relations get numbers in left-to-right order; edges and filters are
// emitted after everything below them
{
    OptimizerOptions& context = builder.options;
    auto node = std::make_unique<ConflictNode>();
    Operator* op = slot.get();
    if (isReorderableJoin(op)) {
        auto* join = static_cast<Join*>(op);
        JoinType type = join->getType();
        double leftCardinality = join->getLeft()->estimateCardinalityGuarded(context);
        double rightCardinality = join->getRight()->estimateCardinalityGuarded(context);
        node->left = callStackGuarded([&] { return collectJoinGraph(builder, *join->getInputSlot(0), false); });
        node->right = callStackGuarded([&] { return collectJoinGraph(builder, *join->getInputSlot(1), false); });
        node->relations = IndexSet::unionOf(node->left->relations, node->right->relations);
        node->joinType = type;
        node->dependent = join->getMagic() != nullptr;
        node->innerOnly = node->left->innerOnly && type == JoinType::Inner && !node->dependent && node->right->innerOnly;
        join->simplifyCondition(context, joinOrderingPhase);

        IndexSet leftSes, rightSes;
        splitReferences(builder, *node, *join->getCondition(), leftSes, rightSes);
        node->nullRejecting = join->getCondition()->isStrict();
        if (leftSes.empty() && rightSes.empty() && join->getCondition()->isVolatile()) {
            leftSes = node->left->relations;
            rightSes = node->right->relations;
        }
        if (leftSes.empty()) fallBackToFirstRelation(*node, leftSes, node->left->relations);
        if (rightSes.empty()) fallBackToFirstRelation(*node, rightSes, node->right->relations);
        OperatorPtr magic(join->getMagicSlot().release());
        if (magic) {
            leftSes = node->left->relations;
            rightSes = node->right->relations;
            builder.hasMagicJoin = true;
        }
        node->ses = IndexSet::unionOf(leftSes, rightSes);
        node->computeTES();
        IndexSet leftTes = intersectionWith(node->tes, node->left->relations);
        IndexSet rightTes = IndexSet::differenceOf(node->tes, leftTes);

        // A predicate above that references the marker requires every relation of this join's tes
        std::unique_ptr<IU> marker = join->detachMarker();
        if (marker) marker->producer = builder.addMarkerPlaceholder(node->tes);
        ExpressionPtr condition(nullptr, join->getConditionSlot().release());
        slot.reset();

        bool conjunctive = condition->getKind() == ExpressionKind::Nary && static_cast<NaryExpression*>(condition.get())->getOperation() == operation::And;
        if (type != JoinType::Inner || magic || !conjunctive) {
            builder.addJoinEdge(std::move(leftTes), std::move(rightTes), type, std::move(condition), std::move(marker), leftCardinality, rightCardinality, std::move(magic));
            return node;
        }

        // An inner join's conjuncts become edges of their own between the
        // relations they reference, widened by the conflicts alone
        IndexSet savedSes = std::move(node->ses), savedTes = std::move(node->tes);
        node->ses = IndexSet();
        node->tes = IndexSet();
        node->computeTES();
        IndexSet conflictLeft = intersectionWith(node->tes, node->left->relations);
        IndexSet conflictRight = IndexSet::differenceOf(node->tes, conflictLeft);
        node->ses = std::move(savedSes);
        node->tes = std::move(savedTes);

        std::vector<ExpressionPtr> oneSided, twoSided;
        for (auto& conjunct : splitConjunction(std::move(condition))) {
            IndexSet leftRefs, rightRefs;
            splitReferences(builder, *node, *conjunct, leftRefs, rightRefs);
            if (leftRefs.empty() && rightRefs.empty() && conjunct->isVolatile()) {
                // Drawn per joined row: an edge over every relation of both inputs
                builder.addJoinEdge(IndexSet::unionOf(node->left->relations, conflictLeft), IndexSet::unionOf(node->right->relations, conflictRight), JoinType::Inner, std::move(conjunct), nullptr, leftCardinality, rightCardinality, OperatorPtr());
                continue;
            }
            ((leftRefs.empty() || rightRefs.empty()) ? oneSided : twoSided).push_back(std::move(conjunct));
        }
        if (twoSided.empty() && oneSided.empty()) return node;
        if (twoSided.empty()) {
            builder.addJoinEdge(std::move(leftTes), std::move(rightTes), JoinType::Inner, makeConjunction(oneSided), nullptr, leftCardinality, rightCardinality, OperatorPtr());
            return node;
        }
        if (!oneSided.empty()) {
            oneSided.push_back(std::move(twoSided.front()));
            twoSided.front() = makeConjunction(oneSided);
        }
        for (auto& conjunct : twoSided) {
            IndexSet leftRefs, rightRefs;
            splitReferences(builder, *node, *conjunct, leftRefs, rightRefs);
            leftRefs.unionWith(conflictLeft);
            rightRefs.unionWith(conflictRight);
            builder.addJoinEdge(std::move(leftRefs), std::move(rightRefs), JoinType::Inner, std::move(conjunct), nullptr, leftCardinality, rightCardinality, OperatorPtr());
        }
        return node;
    }
    if (isRegionSelect(op) || (underSelect && op->getKind() == OperatorKind::Select)) {
        auto* select = static_cast<Select*>(op);
        node->left = callStackGuarded([&] { return collectJoinGraph(builder, *select->getInputSlot(0), true); });
        node->relations = node->left->relations;
        node->innerOnly = node->left->innerOnly;
        select->condition->simplifyGuarded(&context, joinOrderingPhase, select, select->condition, 2);
        node->ses = intersectionWith(relationsOf(builder, *select->condition), node->relations);
        node->nullRejecting = select->condition->isStrict();
        // A volatile condition over no column is drawn per row of the whole input
        if (node->ses.empty() && select->condition->isVolatile()) {
            node->ses = node->relations;
            node->nullRejecting = false;
        }
        if (node->ses.empty()) fallBackToFirstRelation(*node, node->ses, node->relations);
        node->computeTES();
        builder.addFilter(node->tes, ExpressionPtr(nullptr, select->condition.release()));
        slot.reset();
        return node;
    }
    Operator::optimizeGuarded(context, joinOrderingPhase, slot);
    node->relations.insert(builder.addRelation(OperatorPtr(slot.release())));
    node->ses = node->relations;
    node->innerOnly = true;
    return node;
}
//---------------------------------------------------------------------------
void splitReferences(QueryGraphBuilder& builder, const ConflictNode& node, const Expression& predicate, IndexSet& leftRefs, IndexSet& rightRefs)
// Relations of neither input (markers of other joins) count nowhere
{
    for (uint32_t relation : relationsOf(builder, predicate)) {
        if (node.left && node.left->relations.contains(relation))
            leftRefs.insert(relation);
        else if (node.right && node.right->relations.contains(relation))
            rightRefs.insert(relation);
    }
}
//---------------------------------------------------------------------------
/// Collects the IUs that predicates of the region above the relations read
/// while an outer join between them and their producer NULL-extends them
void collectNullExtendedIUs(Operator* op, const std::vector<Operator*>& relations, std::vector<IU*>& ius)
// A predicate that moved above an outer join may read an IU that was
// narrowed to not nullable where it stood before, or through a reference
// that kept the narrowed type of its old place while the IU is nullable
{
    if (std::find(relations.begin(), relations.end(), op) != relations.end()) return;
    for (unsigned index = 0; Operator* input = op->getInput(index); ++index) collectNullExtendedIUs(input, relations, ius);
    std::vector<ExpressionPtr*> expressions;
    op->collectExpressions(expressions);
    Operator* root = op->findRoot();
    for (ExpressionPtr* expression : expressions) {
        if (!*expression) continue;
        (*expression)->forEachIURef([&](IURefExpression& ref) {
            IU* iu = ref.getIU();
            if (!iu || !iu->producer || typeword::isNullable(ref.getType()) || iu->producer->findRoot() != root) return true;
            if (op->lowestCommonAncestor(iu->producer) == op && isNullSuppliedOnTheWay(iu->producer, ref)) ius.push_back(iu);
            return true;
        });
    }
}
//---------------------------------------------------------------------------
/// Makes the IUs that the rebuilt region reads NULL-extended nullable again
void restoreNullExtendedIUs(Operator* tree, const std::vector<Operator*>& relations)
// Forced, so that uses elsewhere may narrow again where no outer join lies between
{
    std::vector<IU*> ius;
    collectNullExtendedIUs(tree, relations, ius);
    if (ius.empty()) return;
    NullabilityWorklist worklist;
    for (IU* iu : ius) {
        if (!typeword::isNullable(iu->type)) iu->forceNullable();
        for (IURefExpression* use : iu->uses())
            if (use->updateType()) propagateTypeChange(worklist, use->getParent());
    }
}
//---------------------------------------------------------------------------
void orderJoins(OptimizerOptions& context, OperatorPtr& slot, uint32_t minimum)
// The rebuilt tree takes the place of the old root, under its parent
{
    Operator* parent = slot->getParent();
    QueryGraphBuilder builder(context);
    collectJoinGraph(builder, slot, false);
    std::vector<Operator*> relations;
    for (auto& relation : builder.relations) relations.push_back(relation.get());
    OperatorPtr tree = optimizeQueryGraph(builder, minimum);
    Operator* rebuilt = tree.get();
    slot.assign(parent, tree.release());
    restoreNullExtendedIUs(rebuilt, relations);
    if (parent) parent->invalidateEstimates();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
