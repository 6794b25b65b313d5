#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "rts/runtime/TypeWord.hpp"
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
/// Lets the right input read every outer double (or array of doubles)
/// through its text: the domain of the unnesting and the groupings and
/// joins on its substitutes equate -0 with 0, so the subquery would read the
/// sign of whichever outer row came first. The text tells the two apart and
/// casts back to the very value. Only a double whose every inner use is on a
/// recorded user moves.
void carryOuterDoublesAsText(Join& join, OperatorPtr& left, Operator* right, CorrelationInfo& record)
// A map over the left input computes the texts; the required set takes them
{
    std::vector<Operator*> users;
    for (Operator* op : record.users)
        if (op != &join && op->findRoot() == join.findRoot() && join.lowestCommonAncestor(op) == &join && join.childTowards(op) == right) users.push_back(op);
    for (auto& entry : record.usersByRoot) users.insert(users.end(), entry.second.begin(), entry.second.end());
    std::sort(users.begin(), users.end());
    Operator* root = join.findRoot();
    std::vector<ComputedIU> texts;
    std::vector<IU*> doubles;
    for (IU* iu : record.ius)
        if (typeword::id(iu->type) == static_cast<uint8_t>(SqlTypeId::Double)) doubles.push_back(iu);
    for (IU* iu : doubles) {
        std::vector<IURefExpression*> inner;
        bool movable = true;
        for (IURefExpression* use : iu->uses()) {
            Operator* op = use->getOperator();
            bool recorded = op && std::binary_search(users.begin(), users.end(), op);
            if (recorded && use->getOwnerSlot()) {
                inner.push_back(use);
                continue;
            }
            // Any other use must lie outside the right input, in the plan itself
            if (!op || recorded || op->findRoot() != root || right->lowestCommonAncestor(op) == right) movable = false;
        }
        if (!movable || inner.empty()) continue;
        TypeWord textType = typeword::make(SqlTypeId::Text) | (iu->type & typeword::nullableBit);
        auto text = std::make_unique<IU>(textType, iu->name);
        for (IURefExpression* use : inner) use->getOwnerSlot()->replace(std::make_unique<CastExpression>(std::make_unique<IURefExpression>(text.get()), use->getType()));
        record.ius.erase(iu);
        record.ius.insert(text.get());
        texts.emplace_back(nullptr, std::move(text), std::make_unique<CastExpression>(std::make_unique<IURefExpression>(iu), textType));
    }
    if (texts.empty()) return;
    OperatorPtr input(left.release());
    auto map = std::make_unique<Map>(std::move(input), std::move(texts));
    left.assign(&join, map.release());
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
        carryOuterDoublesAsText(*this, left, right.get(), record);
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
