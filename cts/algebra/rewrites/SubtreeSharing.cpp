#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::vector<IURefExpression*> collectUsesOutside(IU* iu, Operator* op)
// Tests each use's operator against op by their lowest common ancestor
{
    std::vector<IURefExpression*> result;
    for (IURefExpression* use : iu->uses()) {
        Operator* user = use->getOperator();
        if (!user || op->lowestCommonAncestor(user) != op) result.push_back(use);
    }
    return result;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The output columns of a temp scan replacing op: one per IU available at
/// op that is used outside op's subtree, reading source(IU); those uses are
/// rebound to the new IU
template <typename Source>
std::vector<OutputMapping> makeColumnsFor(Operator* op, Source&& source)
// Builds the columns and moves the outside uses onto them
{
    std::vector<OutputMapping> columns;
    for (IU* iu : computeAvailableIUs(op)) {
        std::vector<IURefExpression*> outside = collectUsesOutside(iu, op);
        if (outside.empty()) continue;
        IU* read = source(iu);
        auto newIU = std::make_unique<IU>(iu->type, iu->name);
        for (IURefExpression* use : outside) use->bind(newIU.get());
        columns.emplace_back(read, std::move(newIU));
    }
    return columns;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IUSet computeAvailableIUs(Operator* op)
// Walks the operators whose IUs pass through to op's output
{
    IUSet result;
    std::vector<Operator*> worklist{op};
    std::vector<std::unique_ptr<IU>*> produced;
    while (!worklist.empty()) {
        Operator* current = worklist.back();
        worklist.pop_back();
        produced.clear();
        int passThrough = current->collectProducedIUs(produced, true);
        for (auto* slot : produced)
            if ((*slot)->firstUse()) result.insert(slot->get());
        switch (passThrough) {
            case 1:
                for (unsigned index = 0; Operator* input = current->getInput(index); ++index) worklist.push_back(input);
                break;
            case 2:
            case 3:
                if (Operator* input = current->getInput(passThrough - 2)) worklist.push_back(input);
                break;
            case 4:
                for (unsigned index = 0; index < 2; ++index)
                    if (Operator* input = current->getInput(index)) worklist.push_back(input);
                break;
            default: break;
        }
    }
    return result;
}
//---------------------------------------------------------------------------
void shareSubtree(Operator* parent, Operator* op, OperatorPtr& slot)
// The temp scan reads op's IUs under new ones and takes op into its ownership
{
    std::vector<OutputMapping> columns = makeColumnsFor(op, [](IU* iu) { return iu; });
    parent->invalidateEstimates();
    auto* scan = new TempScan(std::move(slot), std::move(columns));
    slot.link(parent, scan);
}
//---------------------------------------------------------------------------
void replaceByEqualSubtree(OperatorPtr& slot, Operator* first, IUMapping& mapping)
// A pipeline breaker or a temp above first is shared as it is; otherwise a
// temp is put above first
{
    Operator* op = slot.get();

    // Make the first occurrence readable through a shared, materialised operator
    Operator* firstParent = first->getParent();
    Operator* shared;
    if (isPipelineBreaker(first)) {
        shared = first;
        if (firstParent) shareSubtree(firstParent, first, *firstParent->findInputSlot(first));
    } else if (firstParent && firstParent->getKind() == OperatorKind::Temp) {
        shared = firstParent;
    } else {
        OperatorPtr& firstSlot = *firstParent->findInputSlot(first);
        Operator* released = firstSlot.release();
        firstSlot.link(firstParent, new Temp(OperatorPtr(released)));
        shared = firstSlot.get();
        shareSubtree(firstParent, shared, firstSlot);
    }

    // Replace the repetition by a temp scan of the shared operator
    std::vector<OutputMapping> columns = makeColumnsFor(op, [&](IU* iu) {
        IU* read = mapping.map(iu);
        if (iu->estimate && iu->estimate->source && read->estimate && read->estimate->source) iu->estimate->source->scan = read->estimate->source->scan;
        return read;
    });
    Operator* parent = op->getParent();
    parent->invalidateEstimates();
    slot.assign(parent, new TempScan(shared, std::move(columns)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
