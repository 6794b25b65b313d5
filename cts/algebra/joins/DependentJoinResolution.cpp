#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* dependentJoinResolutionSource = "cts/algebra/joins/DependentJoinResolution.cpp";
//---------------------------------------------------------------------------
/// Pulls the selects directly on the join's input in slot into its
/// condition, the upper one first; each leaves the sorted list of dependent
/// operators and the context's records name the join in its place. Did the
/// list become empty?
bool mergeDependentSelects(OptimizerOptions& context, Join& join, OperatorPtr& slot, std::vector<Operator*>& dependents)
// Each merged select is destroyed when its input takes its place
{
    while (slot->getKind() == OperatorKind::Select) {
        auto* select = static_cast<Select*>(slot.get());
        join.addCondition(ExpressionPtr(nullptr, select->condition.release()));
        auto found = std::lower_bound(dependents.begin(), dependents.end(), static_cast<Operator*>(select));
        if (found != dependents.end() && *found == select) dependents.erase(found);
        context.replaceCorrelatedUser(select, &join);
        slot.assign(&join, select->getInputSlot(0)->release());
        if (dependents.empty()) return true;
    }
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void Join::resolveDependentJoin(OptimizerOptions& context)
// A dependent right input is freed by merging its selects or by unnesting; a
// dependent left input only by merging its selects
{
    CorrelationInfo record = takeCorrelations(context, this);
    std::vector<Operator*>& dependents = record.users;
    if (dependents.empty()) return;
    bool inRight = false, inLeft = false;
    for (Operator* op : dependents) {
        Operator* input = childTowards(op);
        inRight |= input == right.get();
        inLeft |= input == left.get();
    }

    if (inRight) {
        if (canMergeRightFilter() && mergeDependentSelects(context, *this, right, dependents)) return;
        UnnestingContext unnesting(this, &record.usersByRoot, std::move(record.ius));
        IUEquivalence equivalence(&unnesting);
        rewriteIUsGuarded(equivalence, right, dependents);
        addCondition(unnesting.makeJoinCondition(equivalence, magic));
        // A magic input joins the right input with the outer values it
        // reads: a join that pads its unmatched right rows would pad every copy
        if (magic && (type == JoinType::FullOuter || type == JoinType::RightOuter))
            throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(dependentJoinResolutionSource, "a subquery in the condition of a FULL or RIGHT JOIN that reads the other input is not supported"));
        return;
    }
    if (!inLeft) return;
    if (canMergeLeftFilter() && mergeDependentSelects(context, *this, left, dependents)) return;
    throw RuntimeException(sqlstate::ContainingSqlNotPermitted, sourceMessage(dependentJoinResolutionSource, "Invalid dependent join for continuous views"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
