#include "cts/algebra/expressions/DisjunctionSimplification.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Conjunct slots by expression hash
using SlotMap = tsl::hopscotch_map<uint64_t, ExpressionPtr*>;
//---------------------------------------------------------------------------
/// A conjunct that can give one column of an IN list: "isnull" of an
/// expression, or an equality (or "is") of an expression with a constant
struct KeyTerm {
    /// The slot of the tested expression
    ExpressionPtr* tested;
    /// The comparison; null for "isnull"
    ComparisonExpression* comparison;

    /// The collation of the column: the comparison's, none for "isnull"
    Collation collation() const { return comparison ? comparison->getCollation() : Collation{}; }
};
//---------------------------------------------------------------------------
/// The key term of a conjunct; false when it gives none. Outside conditions
/// an "isnull" counts only as the whole disjunct.
bool keyTermOf(ExpressionPtr& conjunct, bool alone, int32_t mode, KeyTerm& term)
// The types of a comparison's operands must agree in all 64 bits, nullability included
{
    if (conjunct->getKind() == ExpressionKind::Unary) {
        auto& unary = static_cast<UnaryExpression&>(*conjunct);
        if (unary.getOperation() != operation::IsNull || !typeword::isNullable(unary.getInput()->getType())) return false;
        if (mode != 2 && !alone) return false;
        term = {&unary.getInput(), nullptr};
        return true;
    }
    if (conjunct->getKind() != ExpressionKind::Compare) return false;
    auto& comparison = static_cast<ComparisonExpression&>(*conjunct);
    const Value* constant = constantValue(comparison.getRight().get());
    if (!constant || comparison.getLeft()->getType() != comparison.getRight()->getType()) return false;
    bool equal = comparison.getMode() == ComparisonMode::Equal;
    if ((!equal && comparison.getMode() != ComparisonMode::Is) || (equal && constant->isNull)) return false;
    // A nullable column of the IN list matches NULL inputs against its values; an
    // equality must keep giving NULL for them, so it needs an input that is never NULL
    if (equal && typeword::isNullable(comparison.getLeft()->getType())) return false;
    term = {&comparison.getLeft(), &comparison};
    return true;
}
//---------------------------------------------------------------------------
/// The single expression of a list, or a new operation over all of them
ExpressionPtr combine(uint32_t operation, std::vector<ExpressionPtr> list)
// The list holds at least one expression; the new node has no collation
{
    if (list.size() == 1) return ExpressionPtr(nullptr, list.front().release());
    return ExpressionPtr(nullptr, std::make_unique<NaryExpression>(operation, std::move(list)));
}
//---------------------------------------------------------------------------
/// Merges every group of two or more term lists with the same tested
/// expressions into one IN expression; drops the lists emptied by it
void mergeIntoInLists(TermLists& lists, int32_t mode)
// Groups by the hash of the tested expressions, confirmed position by position
{
    std::vector<std::vector<KeyTerm>> terms(lists.size());
    tsl::hopscotch_map<uint64_t, std::vector<uint32_t>> groups;
    std::vector<uint64_t> parts;
    for (uint32_t k = 0; k < lists.size(); ++k) {
        parts.clear();
        for (auto& conjunct : lists[k]) {
            KeyTerm term;
            if (!keyTermOf(conjunct, lists[k].size() == 1, mode, term)) break;
            terms[k].push_back(term);
            parts.push_back((*term.tested)->getHash());
        }
        if (terms[k].size() != lists[k].size()) {
            terms[k].clear();
            continue;
        }
        uint64_t signature = hashBytes(parts.data(), parts.size() * sizeof(uint64_t), 0);
        auto group = groups.find(signature);
        if (group == groups.end()) {
            groups.emplace(signature, std::vector<uint32_t>{k});
            continue;
        }
        auto& leading = terms[group->second.front()];
        bool agree = leading.size() == terms[k].size();
        for (size_t i = 0; agree && i < leading.size(); ++i) {
            // A column compares under one collation: an "isnull" joins only uncollated comparisons
            agree = (*terms[k][i].tested)->equals(**leading[i].tested) && sameCollation(terms[k][i].collation(), leading[i].collation());
        }
        if (agree) group.value().push_back(k);
    }
    bool built = false;
    for (auto& [signature, group] : groups) {
        if (group.size() < 2) continue;
        auto& leading = terms[group.front()];
        std::vector<Value> values;
        for (uint32_t k : group)
            for (auto& term : terms[k]) values.push_back(term.comparison ? *constantValue(term.comparison->getRight().get()) : Value::makeNull((*term.tested)->getType()));
        std::vector<Collation> collations;
        std::vector<ExpressionPtr> inputs;
        for (auto& term : leading) {
            collations.push_back(term.collation());
            inputs.emplace_back(nullptr, term.tested->release());
        }
        auto in = std::make_unique<InExpression>(std::move(inputs), std::move(values), std::move(collations), false);
        for (uint32_t k : group) lists[k].clear();
        lists[group.front()].emplace_back(nullptr, std::move(in));
        built = true;
    }
    if (!built) return;
    for (size_t index = 0; index < lists.size();) {
        if (!lists[index].empty()) {
            ++index;
            continue;
        }
        if (index + 1 < lists.size()) lists[index] = std::move(lists.back());
        lists.pop_back();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::vector<ExpressionPtr> extractCommonConjuncts(TermLists& lists)
// Candidates by hash, confirmed by equals; volatile conjuncts equal nothing
{
    if (lists.size() < 2) return {};
    SlotMap common;
    common.reserve(lists.front().size());
    for (auto& conjunct : lists.front()) common.insert_or_assign(conjunct->getHash(), &conjunct);
    for (auto& list : lists) {
        SlotMap found;
        found.reserve(list.size());
        for (auto& conjunct : list) {
            uint64_t hash = conjunct->getHash();
            auto entry = common.find(hash);
            if (entry != common.end() && conjunct->equals(**entry->second)) found.insert_or_assign(hash, entry->second);
        }
        if (found.empty()) return {};
        common = std::move(found);
    }
    for (size_t index = 1; index < lists.size(); ++index) {
        for (auto& conjunct : lists[index]) {
            auto entry = common.find(conjunct->getHash());
            if (entry != common.end() && conjunct->equals(**entry->second)) conjunct.reset();
        }
    }
    std::vector<ExpressionPtr> result;
    for (auto& [hash, slot] : common) result.emplace_back(nullptr, slot->release());
    for (auto& list : lists) {
        for (size_t index = 0; index < list.size();) {
            if (list[index]) {
                ++index;
                continue;
            }
            if (index + 1 < list.size()) list[index] = std::move(list.back());
            list.pop_back();
        }
        if (list.empty()) {
            lists.clear();
            lists.emplace_back();
            lists.back().emplace_back(nullptr, makeBoolConstant(true));
            break;
        }
    }
    return result;
}
//---------------------------------------------------------------------------
void NaryExpression::simplifyOr(OptimizerContext* /*context*/, OptimizerPhase /*phase*/, Operator* /*op*/, ExpressionPtr& self, int32_t mode)
// Every replacement of self ends the step: this expression is gone then
{
    flattenNested();
    for (size_t index = 0; index < arguments.size();) {
        Expression* argument = arguments[index].get();
        if (isBoolConstant(argument, true)) {
            self.replace(makeBoolConstant(true));
            return;
        }
        if (isBoolConstant(argument, false) || (mode == 2 && constantValue(argument))) {
            if (index + 1 < arguments.size()) arguments[index] = std::move(arguments.back());
            arguments.pop_back();
            continue;
        }
        ++index;
    }
    if (arguments.empty()) {
        self.replace(makeBoolConstant(false));
        return;
    }
    if (arguments.size() == 1) {
        self.replace(arguments.front().release());
        return;
    }
    removeDuplicateArguments();
    if (mode != 0 && mode != 2) {
        invalidate();
        return;
    }
    TermLists lists;
    lists.reserve(arguments.size());
    for (auto& disjunct : arguments) {
        std::vector<ExpressionPtr> list;
        auto* nary = disjunct->getKind() == ExpressionKind::Nary ? static_cast<NaryExpression*>(disjunct.get()) : nullptr;
        if (nary && nary->operation == operation::And) {
            for (auto& conjunct : nary->arguments) list.push_back(std::move(conjunct));
        } else {
            list.push_back(std::move(disjunct));
        }
        lists.push_back(std::move(list));
    }
    std::vector<ExpressionPtr> conjuncts = extractCommonConjuncts(lists);
    mergeIntoInLists(lists, mode);
    std::vector<ExpressionPtr> disjuncts;
    for (auto& list : lists) disjuncts.push_back(combine(operation::And, std::move(list)));
    conjuncts.push_back(combine(operation::Or, std::move(disjuncts)));
    self.replace(combine(operation::And, std::move(conjuncts)).release());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
