#include "cts/optimizer/OptimizePlan.hpp"
#include "cts/algebra/joins/MagicSideSharing.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include "cts/optimizer/JoinOrdering.hpp"
#include "cts/optimizer/MultiWayJoinIntroduction.hpp"
#include "cts/optimizer/SubtreeTable.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The join ordering of the OrderJoins phase: join ordering, then multi-way joins
class RegionJoinOrderer : public JoinOrderer {
    public:
    void orderJoins(OptimizerOptions& context, OperatorPtr& slot) override {
        talvo::orderJoins(context, slot, 0);
        introduceMultiWayJoins(context, slot);
    }
};
//---------------------------------------------------------------------------
/// One step of findEqualSubtrees on the operator in slot
void shareEqualSubtrees(SubtreeTable& table, OperatorPtr& slot)
// Records the operator or replaces it by a temp scan of its first occurrence
{
    Operator* op = slot.get();
    if (op->getShape() == OperatorShape::Scan || op->getKind() == OperatorKind::TempScan) return;
    auto match = table.findEqualOrInsert(op);
    if (!match) {
        for (unsigned index = 0;; ++index) {
            OperatorPtr* input = op->getInputSlot(index);
            if (!input || !*input) break;
            callStackGuarded([&] { shareEqualSubtrees(table, *input); });
        }
        return;
    }
    auto& [first, mapping] = *match;
    replaceByEqualSubtree(slot, first, mapping);
}
//---------------------------------------------------------------------------
/// Does an operator of the tree read an IU that is produced outside its
/// subtree, in the same tree or in one its tree reaches through temp scans?
/// These are the uses UnnestDependentJoins records for the joins to unnest
bool readsOutsideSubtree(Operator* root)
// The first such reference ends the walk
{
    return findIUReference(root, [](Operator* op, IU* iu) {
        Operator* producer = iu->producer;
        if (!producer || producer == op || op == producer->getParent()) return false;
        Operator* producerRoot = producer->findRoot();
        Operator* tree = op->findRoot();
        if (tree == producerRoot) return op->lowestCommonAncestor(producer) != op;
        while (Operator* scan = Operator::firstTempScan(tree)) {
            tree = scan->findRoot();
            if (tree == producerRoot) return true;
        }
        return false;
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void optimizePlan(OptimizerOptions& context, OperatorPtr& root)
// Runs the phases on a local slot and hands the result back
{
    installJoinOrdering(context);
    OperatorPtr local(root.release());
    for (OptimizerPhase phase : logicalOptimizerPhases) Operator::optimizeGuarded(context, phase, local);
    shareMagicSides(context, local);
    findEqualSubtrees(context, local);
    Operator::optimizeGuarded(context, OptimizerPhase::ChoosePhysicalForms, local);
    root = std::move(local);
    root->estimateCardinalityGuarded(context);
}
//---------------------------------------------------------------------------
void resolveDependentJoins(OptimizerOptions& context, OperatorPtr& root)
// UnnestDependentJoins records the correlated uses and lets the joins above
// them unnest; it relies on the plan that Simplify leaves (its records name
// operators that Simplify would have dissolved and UnnestDependentJoins
// would dissolve later)
{
    if (!root || !readsOutsideSubtree(root.get())) return;
    OperatorPtr local(root.release());
    for (OptimizerPhase phase : {OptimizerPhase::Simplify, OptimizerPhase::UnnestDependentJoins}) Operator::optimizeGuarded(context, phase, local);
    root = std::move(local);
}
//---------------------------------------------------------------------------
void installJoinOrdering(OptimizerOptions& context)
// One stateless orderer serves every run
{
    static RegionJoinOrderer orderer;
    context.joinOrderer = &orderer;
}
//---------------------------------------------------------------------------
void findEqualSubtrees(OptimizerOptions& /*context*/, OperatorPtr& root)
// Hashes the whole tree once, then walks it in pre-order
{
    SubtreeTable table;
    Operator::hashCached(root.get(), &table.records);
    shareEqualSubtrees(table, root);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
