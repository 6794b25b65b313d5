#include "cts/algebra/expressions/CoalesceExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/TypeWord.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The number of "not"s around a bare reference to marker, -1 when the predicate is no such reference
int markerNegations(Expression* predicate, const IU* marker)
// Strips the leading negations
{
    int count = 0;
    while (isNegation(predicate)) {
        predicate = static_cast<UnaryExpression*>(predicate)->getInput().get();
        ++count;
    }
    if (predicate->getKind() != ExpressionKind::IURef || static_cast<const IURefExpression*>(predicate)->getIU() != marker) return -1;
    return count;
}
//---------------------------------------------------------------------------
/// Removes the conjunct at position: the last one takes its place
void joinDropConjunct(std::vector<ExpressionPtr>& conjuncts, size_t position)
// Moves the last conjunct over the removed one
{
    if (position + 1 != conjuncts.size()) conjuncts[position] = std::move(conjuncts.back());
    conjuncts.pop_back();
}
//---------------------------------------------------------------------------
/// Is the mark join's only equi-key one that a NULL operand makes unknown?
/// An anti join would have to count its NULL comparisons as partners, which
/// leaves it no key to hash on; the hash mark join keys on it and tracks its
/// NULLs (an empty inner side, NULL keys) itself.
bool hasOnlyNullSensitiveKey(Join& join)
// The split keeps such a key only as the last one
{
    JoinKeys keys;
    join.splitCondition(keys, false);
    if (keys.keys.size() != 1) return false;
    auto& key = keys.keys.front();
    return !typeword::isNullable(key.keyType) && (typeword::isNullable(key.left->getType()) || typeword::isNullable(key.right->getType()));
}
//---------------------------------------------------------------------------
/// The condition under which an anti join replacing a mark join with a
/// nullable marker counts a pair as partners: no conjunct is FALSE. Each
/// conjunct that may be NULL counts as TRUE when NULL on its own; the others
/// stay bare, so that the equalities among them still key a hash join.
ExpressionPtr unknownAsPartner(ExpressionPtr condition)
// A conjunction is not FALSE exactly when none of its conjuncts is
{
    std::vector<ExpressionPtr> conjuncts = splitConjunction(std::move(condition));
    for (auto& conjunct : conjuncts) {
        if (!typeword::isNullable(conjunct->getType())) continue;
        std::vector<ExpressionPtr> arguments;
        arguments.push_back(std::move(conjunct));
        arguments.emplace_back(nullptr, makeBoolConstant(true));
        conjunct = ExpressionPtr(nullptr, std::make_unique<CoalesceExpression>(std::move(arguments)));
    }
    return makeConjunction(conjuncts);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void Join::setType(JoinType newType)
// Clears the marks of the old type before the new type sets its own
{
    type = newType;
    clearOuterJoin();
    clearBarrier();
    if (marker && type != JoinType::LeftMark && type != JoinType::RightMark) marker.reset();
    markByType();
    invalidateEstimates();
}
//---------------------------------------------------------------------------
void Join::simplifyUnderFilter(std::vector<ExpressionPtr>& conjuncts)
// Mark joins first, then the merge into an inner (or now inner) join's condition
{
    // A mark join filtered by its marker keeps only the rows whose marker is TRUE
    // (semi) or FALSE (anti). The marker must have no other reader: the semi or
    // anti join no longer produces it.
    if ((type == JoinType::LeftMark || type == JoinType::RightMark) && marker && marker->hasSingleUse()) {
        for (size_t position = 0; position < conjuncts.size(); ++position) {
            int negations = markerNegations(conjuncts[position].get(), marker.get());
            if (negations < 0) continue;
            bool anti = negations % 2;
            bool left = type == JoinType::LeftMark;
            // A NULL marker means that no comparison was TRUE but some was NULL:
            // the anti join must count it as a match. Without another key to
            // hash on, the mark join stays, filtered by its marker.
            if (anti && typeword::isNullable(marker->type)) {
                if (hasOnlyNullSensitiveKey(*this)) break;
                condition.assign(static_cast<Operator*>(this), unknownAsPartner(ExpressionPtr(nullptr, condition.release())).release());
            }
            joinDropConjunct(conjuncts, position);
            setType(anti ? (left ? JoinType::LeftAnti : JoinType::RightAnti) : (left ? JoinType::LeftSemi : JoinType::RightSemi));
            break;
        }
    }
    if (conjuncts.empty()) return;

    // An outer join whose NULL-extended rows the filter rejects on every guarded side is an inner join
    if ((type == JoinType::LeftOuter || type == JoinType::RightOuter || type == JoinType::FullOuter) && !marker) {
        uint32_t sides = 0;
        for (auto& conjunct : conjuncts)
            if (conjunct->isStrict()) sides |= getExpressionSides(*conjunct, false);
        bool leftCovered = !left->getBarrier() || (sides & LeftSide);
        bool rightCovered = !right->getBarrier() || (sides & RightSide);
        if (leftCovered && rightCovered) setType(JoinType::Inner);
    }
    if (type != JoinType::Inner) return;
    ExpressionPtr predicate = makeConjunction(conjuncts);
    conjuncts.clear();
    addCondition(std::move(predicate));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
