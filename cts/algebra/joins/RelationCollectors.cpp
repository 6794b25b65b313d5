#include "cts/algebra/joins/RelationCollectors.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/Join.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
Operator* relationOfReference(const IURefExpression& ref)
// The top of the producer's component
{
    IU* iu = ref.getIU();
    return (iu && iu->producer) ? iu->producer->findRoot() : nullptr;
}
//---------------------------------------------------------------------------
uint32_t enterRelation(RelationIndexMap& relations, Operator* relation)
// Looked up, entered with 0 when absent
{
    return relations.try_emplace(relation, 0).first->second;
}
//---------------------------------------------------------------------------
bool isRelationInLeftInput(Join& join, Operator* relation)
// The relation's parent locates it: the join itself, or an operator inside one of its inputs
{
    Operator* parent = relation->getParent();
    if (!parent) return false;
    if (parent == &join) return relation == join.getLeft();
    return join.lowestCommonAncestor(parent) == &join && join.childTowards(parent) == join.getLeft();
}
//---------------------------------------------------------------------------
bool RelationListCollector::operator()(IURefExpression& ref) const
// Repeats in a row are appended once
{
    auto found = capture->relations->find(relationOfReference(ref));
    if (found == capture->relations->end()) return true;
    auto& target = *capture->target;
    if (target.empty() || target.back() != found->second) target.push_back(found->second);
    return true;
}
//---------------------------------------------------------------------------
bool isDroppableSingleRow(Operator* op)
// Cheap tests first; the produced IUs are listed whether used or not
{
    if (op->getShape() != OperatorShape::Scan && op->getKind() != OperatorKind::GroupBy) return false;
    if (!op->producesSingleTupleGuarded(true)) return false;
    std::vector<std::unique_ptr<IU>*> produced;
    op->collectProducedIUs(produced, false);
    for (auto* slot : produced)
        if (*slot && (*slot)->firstUse()) return false;
    return true;
}
//---------------------------------------------------------------------------
bool allIUsFromInput(const IUSet& ius, Operator* op, Operator* input)
// Each producer must lie strictly below op, on the side of input
{
    for (IU* iu : ius) {
        Operator* producer = iu->producer;
        if (!producer || producer == op || op->lowestCommonAncestor(producer) != op) return false;
        if (op->childTowards(producer) != input) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
