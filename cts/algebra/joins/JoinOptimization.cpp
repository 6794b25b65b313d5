#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/joins/GroupJoinFormation.hpp"
#include "cts/algebra/joins/InnerJoinRegion.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/joins/RelationCollectors.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path in messages
constexpr const char joinOptimizationSource[] = "cts/algebra/joins/JoinOptimization.cpp";
//---------------------------------------------------------------------------
/// Puts the operator of one of the join's input slots into the join's own
/// slot under the join's parent, which destroys the join, and optimises it
/// there in PushDownPredicates. A condition that is not TRUE stays as a select on top.
void replaceJoinByInput(OptimizerOptions& context, OperatorPtr& self, OperatorPtr& input, ExpressionPtr* condition)
// Nothing of the join may be touched once the slot holds its replacement
{
    Operator* parent = self->getParent();
    if (parent) parent->invalidateEstimates();
    OperatorPtr replacement(input.release());
    if (condition && !isBoolConstant(condition->get(), true)) replacement = OperatorPtr(new Select(std::move(replacement), condition->release()));
    self.assign(parent, replacement.release());
    Operator::optimizeGuarded(context, OptimizerPhase::PushDownPredicates, self);
}
//---------------------------------------------------------------------------
/// May the value of a map on one side of the join be computed above it? It
/// must be able to raise an error (else nothing is gained), computed for a
/// side whose IUs the join passes on, be read by neither the condition nor
/// a value that stays, and yield NULL where the join NULL-extends its side
bool joinMayLiftValue(const ComputedIU& value, bool extended, const IUSet& conditionIUs)
// Strict values over nullable references yield NULL for an extended tuple
// (strict as operands: IS NOT NULL and AND yield FALSE over a NULL). A
// reference below the join may be typed NOT NULL where its IU is nullable
// (narrowed for want of an outer join on its way); above the join it would
// read a padded NULL as a value
{
    const Expression& expression = *value.expression;
    if (conditionIUs.contains(value.iu.get()) || expression.isVolatile() || !mayRaiseError(expression)) return false;
    if (!extended) return true;
    if (!expression.isStrictOperand() || !typeword::isNullable(value.iu->type)) return false;
    bool reads = false;
    bool nullableReads = expression.forEachIURef([&](IURefExpression& ref) {
        reads = true;
        return typeword::isNullable(ref.getType());
    });
    return reads && nullableReads;
}
//---------------------------------------------------------------------------
/// Moves the values of the maps directly below the join that may raise an
/// error into one map above it, so that they are computed only for the
/// tuples that the join and the filters directly above it keep
void liftFallibleMapValues(Join& join, OperatorPtr& self)
// The slot must hold the join; a map left without values goes
{
    if (self.get() != &join || join.getMagic()) return;
    IUSet conditionIUs;
    if (Expression* condition = join.getCondition()) condition->collectIUs(conditionIUs);
    std::vector<ComputedIU> lifted;
    for (unsigned side : {0u, 1u}) {
        bool produced = (side == 0) ? join.producesLeftIUs() : join.producesRightIUs();
        bool extended = (side == 0) ? join.preservesRight() : join.preservesLeft();
        OperatorPtr& slot = *join.getInputSlot(side);
        if (!produced || !slot || slot->getKind() != OperatorKind::Map) continue;
        auto& map = static_cast<Map&>(*slot);
        std::vector<bool> lift(map.values.size());
        for (size_t index = 0; index < map.values.size(); ++index) lift[index] = joinMayLiftValue(map.values[index], extended, conditionIUs);
        // A value that stays keeps the values it reads
        for (bool changed = true; changed;) {
            changed = false;
            IUSet readByKept;
            for (size_t index = 0; index < map.values.size(); ++index)
                if (!lift[index]) map.values[index].expression->collectIUs(readByKept);
            for (size_t index = 0; index < map.values.size(); ++index)
                if (lift[index] && readByKept.contains(map.values[index].iu.get())) {
                    lift[index] = false;
                    changed = true;
                }
        }
        if (std::find(lift.begin(), lift.end(), true) == lift.end()) continue;
        std::vector<ComputedIU> kept;
        for (size_t index = 0; index < map.values.size(); ++index) (lift[index] ? lifted : kept).push_back(std::move(map.values[index]));
        map.values = std::move(kept);
        map.invalidateEstimates();
        if (map.values.empty()) {
            OperatorPtr input(map.getInputSlot(0)->release());
            slot.assign(&join, input.release());
        }
    }
    if (lifted.empty()) return;
    // The filters directly above the join that read none of the values move
    // below them, leaving TRUE behind, which removes each filter
    IUSet liftedIUs;
    for (auto& value : lifted) liftedIUs.insert(value.iu.get());
    std::vector<ExpressionPtr> filters;
    for (Operator* op = join.getParent(); op && op->getKind() == OperatorKind::Select; op = op->getParent()) {
        auto& filter = static_cast<Select&>(*op);
        bool reads = false;
        filter.condition->forEachIURef([&](IURefExpression& ref) {
            reads = liftedIUs.contains(ref.getIU());
            return !reads;
        });
        if (reads) break;
        filters.emplace_back(nullptr, filter.condition.release());
        filter.condition.assign(ExpressionParent(static_cast<Operator*>(&filter)), makeBoolConstant(true));
    }
    Operator* parent = join.getParent();
    if (parent) parent->invalidateEstimates();
    OperatorPtr below(self.release());
    if (!filters.empty()) below = OperatorPtr(new Select(std::move(below), makeConjunction(filters).release()));
    self.link(parent, new Map(std::move(below), std::move(lifted)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void Join::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// A registered dependent join is resolved when unnesting, filters move when
// pushing down, the region's joins are ordered, the physical choices made;
// Simplify only passes on and simplifies. The magic input is never visited.
{
    switch (phase) {
        case OptimizerPhase::UnnestDependentJoins:
            optimizeInputsAndCondition(context, phase);
            if (context.hasCorrelations(this)) resolveDependentJoin(context);
            return;
        case OptimizerPhase::PushDownPredicates: optimizeFilters(context, self); return;
        case OptimizerPhase::OrderJoins:
            if (sidesFixed) {
                optimizeInputsAndCondition(context, phase);
                return;
            }
            // Join ordering handles the region and its relations; the slot may hold another tree afterwards
            if (!context.joinOrderer) throw RuntimeException(sqlstate::InternalError, sourceMessage(joinOptimizationSource, "no join ordering installed for phase 3"));
            estimateCardinalityGuarded(context);
            context.joinOrderer->orderJoins(context, self);
            return;
        case OptimizerPhase::ChoosePhysicalForms: optimizePhysical(context, self); return;
        default: optimizeInputsAndCondition(context, phase); return;
    }
}
//---------------------------------------------------------------------------
void Join::optimizeInputsAndCondition(OptimizerOptions& context, OptimizerPhase phase)
// Through the inputs' own slots
{
    optimizeGuarded(context, phase, left);
    optimizeGuarded(context, phase, right);
    simplifyCondition(context, phase);
}
//---------------------------------------------------------------------------
void Join::simplifyCondition(OptimizerOptions& context, OptimizerPhase phase)
// Mode 0 keeps NULL results, mode 2 lets them fold to FALSE
{
    bool keepNull = (type == JoinType::LeftMark || type == JoinType::RightMark) && marker && typeword::isNullable(marker->type);
    condition->simplifyGuarded(&context, phase, this, condition, keepNull ? 0 : 2);
}
//---------------------------------------------------------------------------
void Join::optimizeFilters(OptimizerOptions& context, OperatorPtr& self)
// Only inner joins without magic input and free sides form regions
{
    // A mark join without readers of its marker is its preserved input
    if (marker && !marker->firstUse()) {
        if (type == JoinType::LeftMark || type == JoinType::RightMark) {
            replaceJoinByInput(context, self, (type == JoinType::LeftMark) ? left : right, nullptr);
            return;
        }
        marker.reset();
    }
    if (type != JoinType::Inner || magic || sidesFixed) {
        pushDownConjuncts(context);
    } else if (isDroppableSingleRow(left.get())) {
        // An input of one row whose IUs nothing reads contributes nothing but the condition
        replaceJoinByInput(context, self, right, &condition);
    } else if (isDroppableSingleRow(right.get())) {
        replaceJoinByInput(context, self, left, &condition);
    } else {
        normaliseInnerJoinRegion(context, self);
    }
}
//---------------------------------------------------------------------------
void Join::pushDownConjuncts(OptimizerOptions& context)
// The conjuncts keep their order within each list; the new selects are
// optimised with their inputs
{
    bool toLeftAllowed = canMergeLeftFilter(), toRightAllowed = canMergeRightFilter();
    std::vector<ExpressionPtr> kept, toLeft, toRight;
    for (auto& conjunct : splitConjunction(ExpressionPtr(nullptr, condition.release()))) {
        uint32_t sides = getExpressionSides(*conjunct, false);
        if (sides == LeftSide && toLeftAllowed)
            toLeft.push_back(std::move(conjunct));
        else if (sides == RightSide && toRightAllowed)
            toRight.push_back(std::move(conjunct));
        else
            kept.push_back(std::move(conjunct));
    }
    auto filterInput = [this](OperatorPtr& input, std::vector<ExpressionPtr>& conjuncts) {
        if (conjuncts.empty()) return;
        OperatorPtr below(input.release());
        input.link(this, new Select(std::move(below), makeConjunction(conjuncts).release()));
    };
    filterInput(left, toLeft);
    filterInput(right, toRight);
    condition = makeConjunction(kept);
    condition.setParent(static_cast<Operator*>(this));
    invalidateEstimates();

    simplifyCondition(context, OptimizerPhase::PushDownPredicates);
    optimizeGuarded(context, OptimizerPhase::PushDownPredicates, left);
    optimizeGuarded(context, OptimizerPhase::PushDownPredicates, right);
}
//---------------------------------------------------------------------------
void Join::optimizePhysical(OptimizerOptions& context, OperatorPtr& self)
// A group join replaces the join and is optimised by the fusion; the
// fallible values of input maps move above; only an "auto" join chooses its
// method
{
    if (tryGroupJoinFusion(context, self)) return;
    optimizeInputsAndCondition(context, OptimizerPhase::ChoosePhysicalForms);
    liftFallibleMapValues(*this, self);
    if (method == JoinMethod::Auto) chooseMethod(context);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
