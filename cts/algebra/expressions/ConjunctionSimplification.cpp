#include "cts/algebra/expressions/ConjunctionSimplification.hpp"
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The comparison in a slot, or null
ComparisonExpression* asComparison(const ExpressionPtr& slot)
// Kind 3
{
    return slot->getKind() == ExpressionKind::Compare ? static_cast<ComparisonExpression*>(slot.get()) : nullptr;
}
//---------------------------------------------------------------------------
/// Do two neighbouring conjuncts form lower <= x and x <= upper on the same x?
/// Gives the comparison with the lower bound and the one with the upper bound.
bool isRangePair(const ExpressionPtr& first, const ExpressionPtr& second, ComparisonExpression*& lower, ComparisonExpression*& upper)
// Only >= and <= against constants, under the same collation
{
    auto *p = asComparison(first), *c = asComparison(second);
    if (!p || !c || !constantValue(p->getRight().get()) || !constantValue(c->getRight().get())) return false;
    if (!sameCollation(p->getCollation(), c->getCollation()) || !p->getLeft()->equals(*c->getLeft())) return false;
    if (p->getMode() == ComparisonMode::GreaterOrEqual && c->getMode() == ComparisonMode::LessOrEqual) {
        lower = p;
        upper = c;
        return true;
    }
    if (p->getMode() == ComparisonMode::LessOrEqual && c->getMode() == ComparisonMode::GreaterOrEqual) {
        lower = c;
        upper = p;
        return true;
    }
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::vector<ExpressionPtr> removeDuplicateExpressions(std::vector<ExpressionPtr>& expressions)
// Candidates by hash in the index, confirmed by equals
{
    ChainedHashIndex<const Expression*> seen;
    seen.reserve(expressions.size());
    std::vector<ExpressionPtr> result;
    result.reserve(expressions.size());
    for (auto& expression : expressions) {
        uint64_t hash = expression->getHash();
        bool duplicate = false;
        if (!expression->isVolatile()) {
            for (auto entry = seen.find(hash); entry && !duplicate; entry.next())
                duplicate = expression->equals(*entry.value());
        }
        if (duplicate) continue;
        seen.insert(hash, expression.get());
        result.push_back(std::move(expression));
    }
    return result;
}
//---------------------------------------------------------------------------
void NaryExpression::flattenNested()
// A nested argument of the same operation gives way to the last argument; its arguments are appended
{
    for (size_t index = 0; index < arguments.size();) {
        auto* nested = arguments[index]->getKind() == ExpressionKind::Nary ? static_cast<NaryExpression*>(arguments[index].get()) : nullptr;
        if (!nested || nested->operation != operation) {
            ++index;
            continue;
        }
        std::unique_ptr<Expression> taken = arguments[index].release();
        if (index + 1 < arguments.size()) arguments[index] = std::move(arguments.back());
        arguments.pop_back();
        for (auto& argument : nested->arguments) {
            arguments.push_back(std::move(argument));
            arguments.back().setParent(this);
        }
    }
}
//---------------------------------------------------------------------------
void NaryExpression::removeDuplicateArguments()
// The duplicates are destroyed with the old vector
{
    std::vector<ExpressionPtr> kept = removeDuplicateExpressions(arguments);
    arguments = std::move(kept);
    adoptChildren(arguments, this);
}
//---------------------------------------------------------------------------
void NaryExpression::simplifyAnd(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// Every replacement of self ends the step: this expression is gone then
{
    flattenNested();
    for (size_t index = 0; index < arguments.size();) {
        Expression* argument = arguments[index].get();
        if (isBoolConstant(argument, true)) {
            if (index + 1 < arguments.size()) arguments[index] = std::move(arguments.back());
            arguments.pop_back();
            continue;
        }
        if (isBoolConstant(argument, false) || (mode == 2 && constantValue(argument))) {
            self.replace(makeBoolConstant(false));
            return;
        }
        ++index;
    }
    if (arguments.empty()) {
        self.replace(makeBoolConstant(true));
        return;
    }
    removeDuplicateArguments();
    // The second comparisons of merged pairs go in one pass after the loop:
    // erasing each at once costs quadratic time. The scan goes on behind a
    // merged pair, where it went on after the erase.
    std::vector<bool> merged(arguments.size());
    bool anyMerged = false;
    for (size_t k = 1; k < arguments.size(); ++k) {
        ComparisonExpression *lower, *upper;
        if (!isRangePair(arguments[k - 1], arguments[k], lower, upper)) continue;
        auto* first = asComparison(arguments[k - 1]);
        Collation pairCollation = first->getCollation();
        std::vector<ExpressionPtr> bounds;
        bounds.emplace_back(nullptr, first->getLeft().release());
        bounds.emplace_back(nullptr, lower->getRight().release());
        bounds.emplace_back(nullptr, upper->getRight().release());
        arguments[k - 1].assign(this, std::make_unique<NaryExpression>(operation::Between, std::move(bounds), pairCollation));
        arguments[k - 1]->simplifyGuarded(context, phase, op, arguments[k - 1], 0);
        merged[k] = anyMerged = true;
        ++k;
    }
    if (anyMerged) {
        size_t kept = 0;
        for (size_t index = 0; index < arguments.size(); ++index)
            if (!merged[index]) {
                if (kept != index) arguments[kept] = std::move(arguments[index]);
                ++kept;
            }
        arguments.erase(arguments.begin() + static_cast<ptrdiff_t>(kept), arguments.end());
    }
    if (arguments.size() == 1) {
        self.replace(arguments.front().release());
        return;
    }
    invalidate();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
