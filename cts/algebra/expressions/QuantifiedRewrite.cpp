#include "cts/algebra/expressions/QuantifiedRewrite.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/QuantifiedExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLogic.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The three-valued TRUE of the Value comparisons
constexpr uint8_t True = 2;
//---------------------------------------------------------------------------
/// What a list of constants turns a quantified comparison into
struct RewritePlan {
    /// The outcomes
    enum class Kind : uint8_t {
        /// Leave the expression as it is
        GiveUp,
        /// A truth value that holds whatever NULLs the list has
        Final,
        /// A truth value, joined with the NULLs of the list
        Constant,
        /// One comparison against values[0]
        Compare,
        /// Membership in values (sorted, distinct), negated when negate is set
        In
    };
    /// The outcome
    Kind kind = Kind::GiveUp;
    /// The truth value of Final and Constant
    bool truth = false;
    /// The comparison of Compare
    ComparisonMode comparison = ComparisonMode::Equal;
    /// NOT IN in place of IN
    bool negate = false;
    /// The converted values used
    std::vector<Value> values;

    /// A truth value
    static RewritePlan truthValue(Kind kind, bool truth) { return {kind, truth, ComparisonMode::Equal, false, {}}; }
    /// A comparison against one value
    static RewritePlan compare(ComparisonMode comparison, Value value) {
        RewritePlan plan{Kind::Compare, false, comparison, false, {}};
        plan.values.push_back(std::move(value));
        return plan;
    }
};
//---------------------------------------------------------------------------
/// Converts v into target with a rounding direction: the coercion's result
/// code, 1 (exact) for a value of target's type
int32_t convertValue(Value& v, TypeWord target, int32_t rounding)
// NULLs never get here
{
    if (v.type == target) return 1;
    return v.coerceTo(target, rounding, 1);
}
//---------------------------------------------------------------------------
/// "=all" and "<>some": every value must be one and the same
RewritePlan planSingleValue(std::vector<Value>& values, TypeWord target, const Collation& collation, bool all)
// A second distinct value, or one the input's type cannot hold exactly,
// decides; one that cannot be converted leaves the comparison as it is
{
    // "=all" fails and "<>some" holds as soon as two values differ
    RewritePlan decided = RewritePlan::truthValue(RewritePlan::Kind::Final, !all);
    Value* first = nullptr;
    for (auto& v : values) {
        int32_t code = convertValue(v, target, 0);
        if (code == 0) return {};
        if (code != 1) return decided;
        if (!first)
            first = &v;
        else if (!Value::equalsForGrouping(*first, v, &collation))
            return decided;
    }
    if (!first) return RewritePlan::truthValue(RewritePlan::Kind::Constant, all);
    return RewritePlan::compare(all ? ComparisonMode::Equal : ComparisonMode::NotEqual, std::move(*first));
}
//---------------------------------------------------------------------------
/// "=some" and "<>all": membership in the distinct values
RewritePlan planMembership(std::vector<Value>& values, TypeWord target, const Collation& collation, bool some)
// Values the input's type cannot hold exactly never equal the input; one
// that cannot be converted leaves the comparison as it is
{
    std::vector<Value> kept;
    for (auto& v : values) {
        int32_t code = convertValue(v, target, 0);
        if (code == 0) return {};
        if (code == 1) kept.push_back(std::move(v));
    }
    const TypeLogic& logic = logicForType(target);
    std::stable_sort(kept.begin(), kept.end(), [&](const Value& a, const Value& b) { return logic.compareConstants(a, b, &collation) == -1; });
    kept.erase(std::unique(kept.begin(), kept.end(), [&](const Value& a, const Value& b) { return logic.compareConstants(a, b, &collation) == 0; }), kept.end());
    if (kept.empty()) return RewritePlan::truthValue(RewritePlan::Kind::Constant, !some);
    if (kept.size() == 1) return RewritePlan::compare(some ? ComparisonMode::Equal : ComparisonMode::NotEqual, std::move(kept[0]));
    RewritePlan plan{RewritePlan::Kind::In, false, ComparisonMode::Equal, !some, std::move(kept)};
    return plan;
}
//---------------------------------------------------------------------------
/// The ordering modes: the input against the tightest bound. rounding 1
/// bounds the input from above (x < v), 2 from below (x > v).
RewritePlan planBound(std::vector<Value>& values, TypeWord target, const Collation& collation, bool all, int32_t rounding, bool modeStrict)
// ALL keeps the most restrictive value, SOME the least restrictive
{
    bool keepSmallest = (rounding == 1) == all;
    Value* bound = nullptr;
    bool boundStrict = false;
    for (auto& v : values) {
        int32_t code = convertValue(v, target, rounding);
        bool strict = modeStrict;
        switch (code) {
            case 0: return {};
            case 1: break;
            case 2:
            case 3:
                // An upper bound rounded up, or a lower bound rounded down,
                // lies beyond the value: the input must stay short of it
                strict = (code == 2) == (rounding == 1);
                break;
            case 4:
                // The comparison holds for every input
                if (all) continue;
                return RewritePlan::truthValue(RewritePlan::Kind::Final, true);
            case 5:
                // The comparison holds for no input
                if (!all) continue;
                return RewritePlan::truthValue(RewritePlan::Kind::Final, false);
            default: continue;
        }
        if (!bound) {
            bound = &v;
            boundStrict = strict;
            continue;
        }
        bool beyond = keepSmallest ? Value::less(v, *bound, &collation) == True : Value::less(*bound, v, &collation) == True;
        bool behind = keepSmallest ? Value::less(*bound, v, &collation) == True : Value::less(v, *bound, &collation) == True;
        if (beyond) {
            bound = &v;
            boundStrict = strict;
        } else if (!behind) {
            // The same bound: ALL needs both comparisons, SOME either
            boundStrict = all ? (boundStrict || strict) : (boundStrict && strict);
        }
    }
    if (!bound) return RewritePlan::truthValue(RewritePlan::Kind::Constant, all);
    ComparisonMode comparison = rounding == 1 ? (boundStrict ? ComparisonMode::Less : ComparisonMode::LessOrEqual) : (boundStrict ? ComparisonMode::Greater : ComparisonMode::GreaterOrEqual);
    return RewritePlan::compare(comparison, std::move(*bound));
}
//---------------------------------------------------------------------------
/// The rewrite of a mode over the non-NULL values
RewritePlan planRewrite(QuantifiedMode mode, std::vector<Value>& values, TypeWord target, const Collation& collation)
// The groups of modes
{
    bool all = isAllMode(mode);
    switch (comparisonOfMode(mode)) {
        case 0: return all ? planSingleValue(values, target, collation, true) : planMembership(values, target, collation, true);
        case 1: return all ? planMembership(values, target, collation, false) : planSingleValue(values, target, collation, false);
        case 2: return planBound(values, target, collation, all, 1, true);
        case 3: return planBound(values, target, collation, all, 1, false);
        case 4: return planBound(values, target, collation, all, 2, true);
        default: return planBound(values, target, collation, all, 2, false);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void rewriteQuantifiedList(QuantifiedExpression& expression, OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// Plans on copies of the values, then builds the replacement on the input
{
    TypeWord target = typeword::withNullable(expression.getInput()->getType(), false);
    QuantifiedMode quantifiedMode = expression.getMode();
    // Over no values at all ALL holds and SOME fails, whatever the input, NULL included
    if (expression.getValueCount() == 0) {
        self.replace(makeBoolConstant(isAllMode(quantifiedMode)));
        return;
    }
    Collation collation = expression.getCollation();
    std::vector<Value> values;
    bool sawNull = false;
    for (uint32_t index = 0; index < expression.getValueCount(); ++index) {
        const Value& v = *constantValue(expression.getValue(index));
        if (v.isNull)
            sawNull = true;
        else
            values.push_back(v);
    }
    RewritePlan plan = planRewrite(quantifiedMode, values, target, collation);
    if (plan.kind == RewritePlan::Kind::GiveUp) return;

    std::unique_ptr<Expression> input = expression.releaseInput();
    std::unique_ptr<Expression> replacement;
    switch (plan.kind) {
        case RewritePlan::Kind::Final:
            self.replace(makeTruthOfInput(std::move(input), plan.truth, mode));
            return;
        case RewritePlan::Kind::Constant: replacement = makeTruthOfInput(std::move(input), plan.truth, mode); break;
        case RewritePlan::Kind::Compare: replacement = std::make_unique<ComparisonExpression>(std::move(input), std::make_unique<ConstExpression>(std::move(plan.values[0])), plan.comparison, collation); break;
        default: {
            std::vector<ExpressionPtr> inputs;
            inputs.emplace_back(nullptr, std::move(input));
            replacement = std::make_unique<InExpression>(std::move(inputs), std::move(plan.values), std::vector<Collation>{collation}, false);
            if (plan.negate) replacement = std::make_unique<UnaryExpression>(operation::Not, std::move(replacement));
            break;
        }
    }
    if (sawNull) {
        std::vector<ExpressionPtr> operands;
        operands.emplace_back(nullptr, std::move(replacement));
        operands.emplace_back(nullptr, makeNullConstant(typeword::make(SqlTypeId::Bool, 0, 0, true)));
        replacement = std::make_unique<NaryExpression>(isAllMode(quantifiedMode) ? operation::And : operation::Or, std::move(operands));
    }
    // The quantified expression is gone after the replace
    self.replace(std::move(replacement));
    self->simplifyGuarded(context, phase, op, self, mode);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
