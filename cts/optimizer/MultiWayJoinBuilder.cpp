#include "cts/optimizer/MultiWayJoinBuilder.hpp"
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "infra/util/BitSet.hpp"
#include "infra/util/UnionFind.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
#include <optional>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The input numbers of the builder's inputs
using InputMap = tsl::hopscotch_map<const Operator*, uint32_t>;
//---------------------------------------------------------------------------
/// The hash of an input set
struct InputSetHash {
    /// The hash of the words
    size_t operator()(const DynamicBitSet& set) const { return set.hash(); }
};
//---------------------------------------------------------------------------
/// One usable equality conjunct: an expression over one input equals an
/// expression over one input (possibly the same)
struct KeyEquality {
    /// The left side
    ExpressionPtr left;
    /// The input of the left side
    uint32_t leftInput;
    /// The right side
    ExpressionPtr right;
    /// The input of the right side
    uint32_t rightInput;
    /// The type both sides are compared in
    TypeWord keyType;
};
//---------------------------------------------------------------------------
/// The condition taken apart: key equalities and residuals, in conjunct order
struct JoinPredicates {
    /// The key equalities
    std::vector<KeyEquality> equalities;
    /// Everything else
    std::vector<ExpressionPtr> residuals;
};
//---------------------------------------------------------------------------
/// The one input that produces every IU the expression references; none
/// without IUs, with IUs of two inputs or of a producer outside the inputs
std::optional<uint32_t> singleInputOf(const Expression& expression, const InputMap& inputMap)
// The producers' tree roots are the inputs, which hang in no tree any more
{
    std::optional<uint32_t> result;
    bool single = expression.forEachIURef([&](IURefExpression& reference) {
        IU* iu = reference.getIU();
        if (!iu || !iu->producer) return false;
        auto found = inputMap.find(iu->producer->findRoot());
        if (found == inputMap.end() || (result && *result != found->second)) return false;
        result = found->second;
        return true;
    });
    return single ? result : std::nullopt;
}
//---------------------------------------------------------------------------
/// Moves the conjuncts of the predicate into the key equalities or the residuals
void classifyJoinPredicate(ExpressionPtr predicate, const InputMap& inputMap, JoinPredicates& result)
// Conjunctions are flattened; equalities (= and is) without collation between
// single-input sides are keys when their compare type keeps the values of
// both sides apart: only then are they transitive (a bigint compared as
// double equals two bigints that differ)
{
    Expression* expression = predicate.get();
    if (expression->getKind() == ExpressionKind::Nary && static_cast<NaryExpression*>(expression)->getOperation() == operation::And) {
        for (auto& conjunct : splitConjunction(std::move(predicate))) callStackGuarded([&] { classifyJoinPredicate(std::move(conjunct), inputMap, result); });
        return;
    }
    if (expression->getKind() == ExpressionKind::Compare) {
        auto* comparison = static_cast<ComparisonExpression*>(expression);
        ComparisonMode mode = comparison->getMode();
        if ((mode == ComparisonMode::Equal || mode == ComparisonMode::Is) && comparison->getCollation() == Collation{}) {
            auto leftInput = singleInputOf(*comparison->getLeft(), inputMap);
            auto rightInput = singleInputOf(*comparison->getRight(), inputMap);
            // An expression equated with itself links nothing; as a key it would vanish with its NULL test
            bool selfEquality = leftInput && rightInput && *leftInput == *rightInput && comparison->getLeft()->equalsGuarded(*comparison->getRight());
            TypeWord leftType = comparison->getLeft()->getType(), rightType = comparison->getRight()->getType();
            TypeWord keyType = commonKeyType(leftType, rightType, mode == ComparisonMode::Is);
            bool transitive = keyTypeKeepsValuesApart(leftType, keyType) && keyTypeKeepsValuesApart(rightType, keyType);
            if (leftInput && rightInput && !selfEquality && transitive) {
                result.equalities.push_back({ExpressionPtr(nullptr, comparison->getLeft().release()), *leftInput, ExpressionPtr(nullptr, comparison->getRight().release()), *rightInput, keyType});
                return;
            }
        }
    }
    result.residuals.push_back(std::move(predicate));
}
//---------------------------------------------------------------------------
/// A distinct key expression: its first occurrence, which it owns until a class takes it
struct KeyExpression {
    /// The slot of the first occurrence in its equality
    ExpressionPtr* slot;
    /// Its input
    uint32_t input;
};
//---------------------------------------------------------------------------
/// A key class: the numbers of equal key expressions
struct KeyClass {
    /// The member numbers, ascending
    std::vector<uint32_t> numbers;
    /// The type the members are compared in
    TypeWord keyType = 0;
    /// Is the class known yet?
    bool formed = false;
};
//---------------------------------------------------------------------------
/// The number of a key expression occurrence: that of an equal earlier one, else the next
uint32_t numberKeyExpression(ExpressionPtr& slot, uint32_t input, ChainedHashIndex<uint32_t>& index, std::vector<KeyExpression>& expressions)
// Equal hash and expression equality
{
    uint64_t hash = slot->getHash();
    for (auto entry = index.find(hash); entry; entry.next())
        if ((*expressions[entry.value()].slot)->equalsGuarded(*slot)) return entry.value();
    auto number = static_cast<uint32_t>(expressions.size());
    index.insert(hash, number);
    expressions.push_back({&slot, input});
    return number;
}
//---------------------------------------------------------------------------
/// The equivalence classes of the equalities; further expressions of one
/// input in a class become selections on that input, which is then optimised for PushDownPredicates
std::vector<MultiWayJoinBuilder::EquivalenceClass> buildEquivalenceClasses(OptimizerOptions& context, std::vector<OperatorPtr>& inputs, JoinPredicates& predicates)
// Numbered expressions are united by the equalities into key classes; key
// classes over the same inputs merge into one class with composite keys
{
    // Number the key expressions, left before right
    ChainedHashIndex<uint32_t> index;
    std::vector<KeyExpression> expressions;
    std::vector<std::pair<uint32_t, uint32_t>> numbers;
    numbers.reserve(predicates.equalities.size());
    for (auto& equality : predicates.equalities) {
        uint32_t left = numberKeyExpression(equality.left, equality.leftInput, index, expressions);
        uint32_t right = numberKeyExpression(equality.right, equality.rightInput, index, expressions);
        numbers.emplace_back(left, right);
    }

    // Unite them; the key classes in the order the equalities form them
    UnionFind classes(static_cast<uint32_t>(expressions.size()));
    for (auto [left, right] : numbers) classes.unite(left, right);
    std::vector<KeyClass> keyClasses(expressions.size());
    std::vector<uint32_t> formationOrder;
    for (size_t position = 0; position < numbers.size(); ++position) {
        auto [left, right] = numbers[position];
        TypeWord equalityType = predicates.equalities[position].keyType;
        KeyClass& keyClass = keyClasses[classes.find(left)];
        if (keyClass.formed) {
            bool nullsEqual = typeword::isNullable(equalityType) && typeword::isNullable(keyClass.keyType);
            keyClass.keyType = commonKeyType(equalityType, keyClass.keyType, nullsEqual);
        } else {
            keyClass.keyType = equalityType;
            keyClass.formed = true;
            formationOrder.push_back(classes.find(left));
        }
        for (uint32_t number : {left, right}) {
            auto place = std::lower_bound(keyClass.numbers.begin(), keyClass.numbers.end(), number);
            if (place == keyClass.numbers.end() || *place != number) keyClass.numbers.insert(place, number);
        }
    }

    // One member per input; a further expression of that input is compared with its key in a selection
    std::vector<MultiWayJoinBuilder::EquivalenceClass> keyMembers;
    std::vector<bool> selected(inputs.size(), false);
    for (uint32_t root : formationOrder) {
        KeyClass& keyClass = keyClasses[root];
        ComparisonMode mode = typeword::isNullable(keyClass.keyType) ? ComparisonMode::Is : ComparisonMode::Equal;
        auto& members = keyMembers.emplace_back();
        for (uint32_t number : keyClass.numbers) {
            KeyExpression& expression = expressions[number];
            std::unique_ptr<Expression> taken = expression.slot->release();
            auto existing = std::find_if(members.begin(), members.end(), [&](auto& member) { return member.input == expression.input; });
            if (existing != members.end()) {
                auto comparison = std::make_unique<ComparisonExpression>(existing->key[0].expression->cloneGuarded(nullptr), std::move(taken), mode);
                OperatorPtr& input = inputs[expression.input];
                input = OperatorPtr(new Select(std::move(input), std::move(comparison)));
                selected[expression.input] = true;
                continue;
            }
            auto& member = members.emplace_back();
            member.input = expression.input;
            member.key.push_back({ExpressionPtr(nullptr, std::move(taken)), keyClass.keyType});
        }
    }

    // Key classes over the same inputs form one equivalence class
    std::vector<MultiWayJoinBuilder::EquivalenceClass> result;
    tsl::hopscotch_map<DynamicBitSet, size_t, InputSetHash> classOfInputs;
    classOfInputs.max_load_factor(0.9f);
    for (auto& members : keyMembers) {
        DynamicBitSet inputSet(static_cast<uint32_t>(inputs.size()));
        for (auto& member : members) inputSet.insert(member.input);
        auto [found, added] = classOfInputs.try_emplace(std::move(inputSet), result.size());
        if (added) {
            result.push_back(std::move(members));
            continue;
        }
        for (auto& member : members) {
            auto& target = *std::find_if(result[found->second].begin(), result[found->second].end(), [&](auto& other) { return other.input == member.input; });
            for (auto& part : member.key) target.key.push_back(std::move(part));
        }
    }

    // The new selections are optimised once per input
    for (size_t number = 0; number < inputs.size(); ++number) {
        if (!selected[number]) continue;
        OperatorPtr slot(inputs[number].release());
        Operator::optimizeGuarded(context, OptimizerPhase::PushDownPredicates, slot);
        inputs[number] = std::move(slot);
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
MultiWayJoinBuilder::MultiWayJoinBuilder(OptimizerOptions& context, std::vector<OperatorPtr> inputs, ExpressionPtr condition)
    : context(context), inputs(std::move(inputs))
// Numbers the inputs, classifies the conjuncts, forms the classes
{
    InputMap inputMap;
    inputMap.max_load_factor(0.9f);
    for (uint32_t number = 0; number < this->inputs.size(); ++number) inputMap.emplace(this->inputs[number].get(), number);
    JoinPredicates predicates;
    if (condition) classifyJoinPredicate(std::move(condition), inputMap, predicates);
    equivalenceClasses = buildEquivalenceClasses(context, this->inputs, predicates);
    residuals = std::move(predicates.residuals);
}
//---------------------------------------------------------------------------
MultiWayJoinBuilder::~MultiWayJoinBuilder()
// Destructor
{
}
//---------------------------------------------------------------------------
OperatorPtr MultiWayJoinBuilder::createOperator()
// Input i and output i per input number; each member's key goes to its input, in class order
{
    std::vector<MultiWayJoin::Input> joinInputs(inputs.size());
    std::vector<MultiWayJoin::Output> outputs(inputs.size());
    for (uint32_t number = 0; number < inputs.size(); ++number) {
        joinInputs[number].op = OperatorPtr(inputs[number].release());
        outputs[number].input = number;
    }
    std::vector<std::vector<uint32_t>> classes;
    classes.reserve(equivalenceClasses.size());
    for (auto& equivalenceClass : equivalenceClasses) {
        auto& members = classes.emplace_back();
        for (auto& member : equivalenceClass) {
            members.push_back(member.input);
            joinInputs[member.input].joinKeys.push_back({std::move(member.key)});
        }
    }
    equivalenceClasses.clear();
    inputs.clear();
    return OperatorPtr(new MultiWayJoin(std::move(joinInputs), std::move(outputs), std::move(classes), std::move(residuals)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
