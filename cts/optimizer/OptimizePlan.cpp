#include "cts/optimizer/OptimizePlan.hpp"
#include "cts/algebra/Operator.hpp"
#include "cts/algebra/OptimizerOptions.hpp"
#include "cts/algebra/SubtreeSharing.hpp"
#include "cts/optimizer/JoinOrdering.hpp"
#include "cts/optimizer/MultiWayJoinIntroduction.hpp"
#include "cts/optimizer/SubtreeTable.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The join ordering of phase 3: join ordering, then multi-way joins
class PhaseThreeJoinOrderer : public JoinOrderer {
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
}
//---------------------------------------------------------------------------
void optimizePlan(OptimizerOptions& context, OperatorPtr& root)
// Runs the phases on a local slot and hands the result back
{
    installJoinOrdering(context);
    OperatorPtr local(root.release());
    for (unsigned phase = 0; phase < 4; ++phase) Operator::optimizeGuarded(context, phase, local);
    findEqualSubtrees(context, local);
    Operator::optimizeGuarded(context, 4, local);
    root = std::move(local);
    root->estimateCardinalityGuarded(context);
}
//---------------------------------------------------------------------------
void installJoinOrdering(OptimizerOptions& context)
// One stateless orderer serves every run
{
    static PhaseThreeJoinOrderer orderer;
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
