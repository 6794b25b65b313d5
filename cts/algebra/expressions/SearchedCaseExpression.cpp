#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/expressions/SimpleCaseExpression.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/PackValues.hpp"
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Registers the reading constructor
const ExpressionFactoryRegistration searchedCaseRegistration(ExpressionKind::SearchedCase, [] { return std::unique_ptr<Expression>(new SearchedCaseExpression()); });
//---------------------------------------------------------------------------
/// The most branches constant evaluation looks at when cheap
constexpr size_t cheapBranchLimit = 16;
/// The fewest branches for which the IN lookup pays
constexpr size_t inLookupMinBranches = 4;
/// The optimizer phase of the IN-lookup rewrite
constexpr OptimizerPhase inLookupPhase = OptimizerPhase::PushDownPredicates;
//---------------------------------------------------------------------------
ComparisonExpression* asComparison(Expression* expression)
// The expression as a comparison, or null
{
    return expression->getKind() == ExpressionKind::Compare ? static_cast<ComparisonExpression*>(expression) : nullptr;
}
//---------------------------------------------------------------------------
NaryExpression* asConjunction(Expression* expression)
// The expression as an n-ary AND, or null
{
    if (expression->getKind() != ExpressionKind::Nary) return nullptr;
    auto* nary = static_cast<NaryExpression*>(expression);
    return nary->getOperation() == operation::And ? nary : nullptr;
}
//---------------------------------------------------------------------------
/// A conjunct "key = constant" (constant not NULL) or "key IS constant"
struct KeyTest {
    /// The comparison
    ComparisonExpression* comparison;
    /// The constant
    const Value* value;
};
//---------------------------------------------------------------------------
std::optional<KeyTest> asKeyTest(Expression* expression)
// The expression as a key test, if it is one
{
    auto* comparison = asComparison(expression);
    if (!comparison) return {};
    auto* value = constantValue(comparison->getRight().get());
    if (!value) return {};
    if (comparison->getMode() == ComparisonMode::Is || (comparison->getMode() == ComparisonMode::Equal && !value->isNull)) return KeyTest{comparison, value};
    return {};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SearchedCaseExpression::SearchedCaseExpression() = default;
//---------------------------------------------------------------------------
SearchedCaseExpression::SearchedCaseExpression(std::vector<ExpressionPair> branches, std::unique_ptr<Expression> elseResult)
    : branches(std::move(branches)), elseResult(this, std::move(elseResult))
// Constructor
{
    adoptChildren(this->branches, this);
    type = caseResultType(this->branches, this->elseResult.get());
}
//---------------------------------------------------------------------------
SearchedCaseExpression::~SearchedCaseExpression()
// Destructor; the ELSE goes before the branches by the order of the members
{
}
//---------------------------------------------------------------------------
void SearchedCaseExpression::visit(const PlanSerializer& serializer)
// Read or write the members
{
    visitExpressionPairs(serializer, "cases", branches, this, "condition", "result");
    serializer.expression("else", elseResult, this, true);
    if (serializer.isReading()) {
        if (branches.empty()) throw RuntimeException(sqlstate::InternalError, sourceMessage("cts/algebra/expressions/SearchedCaseExpression.cpp", "case without branches"));
        type = caseResultType(branches, elseResult.get());
    }
}
//---------------------------------------------------------------------------
ExpressionHashBuilder SearchedCaseExpression::hashWords(IUMapper* mapper) const
// The words of the hash
{
    ExpressionHashBuilder builder(ExpressionKind::SearchedCase, type, mapper);
    builder.addPairs(branches);
    if (elseResult) builder.addChild(*elseResult);
    return builder;
}
//---------------------------------------------------------------------------
ExpressionHash SearchedCaseExpression::computeHash() const
// The hash and the property bits; never strict
{
    return hashWords(nullptr).finish(false);
}
//---------------------------------------------------------------------------
std::optional<Value> SearchedCaseExpression::evaluateConstant(bool cheap) const
// The result of the first constantly TRUE branch
{
    for (size_t index = 0; index < branches.size(); ++index) {
        auto* condition = constantValue(branches[index].first.get());
        if (!condition || (cheap && index >= cheapBranchLimit)) return {};
        if (!condition->isNull && condition->getBool()) return copyConstantValue(branches[index].second.get());
    }
    if (!elseResult) return Value::makeNull(type);
    return copyConstantValue(elseResult.get());
}
//---------------------------------------------------------------------------
ExpressionKind SearchedCaseExpression::getKind() const
// The kind
{
    return ExpressionKind::SearchedCase;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> SearchedCaseExpression::clone(IURefReplacer* replacer) const
// A deep copy: branches, then the ELSE
{
    auto branchesCopy = cloneChildren(branches, replacer);
    auto elseCopy = cloneOptional(elseResult, replacer);
    return std::make_unique<SearchedCaseExpression>(std::move(branchesCopy), elseCopy.release());
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> SearchedCaseExpression::getEstimate(EstimationContext* context)
// The combined distinct count of the results
{
    if (estimate) return estimate;
    auto results = secondPointers(branches, elseResult);
    estimate = makeDistinctEstimate(combinedDistinctCountOf(context, results.data(), static_cast<uint32_t>(results.size())));
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t SearchedCaseExpression::hashWithMapping(IUMapper& mapper) const
// The hash with the children's IUs mapped
{
    return hashWords(&mapper).getHash();
}
//---------------------------------------------------------------------------
bool SearchedCaseExpression::equalsWith(const Expression& other, IUMapper* mapper) const
// Same type and equal children?
{
    if (other.getKind() != ExpressionKind::SearchedCase || other.getType() != type) return false;
    auto& o = static_cast<const SearchedCaseExpression&>(other);
    return childrenEqual(branches, o.branches, mapper) && optionalEqual(elseResult, o.elseResult, mapper);
}
//---------------------------------------------------------------------------
bool SearchedCaseExpression::equals(const Expression& other) const
// Same type and equal children?
{
    return equalsWith(other, nullptr);
}
//---------------------------------------------------------------------------
bool SearchedCaseExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// As equals, with the other's IUs mapped
{
    return equalsWith(other, &mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* SearchedCaseExpression::getChildSlot(uint32_t index)
// 2k and 2k + 1 branch k, 2n the ELSE slot
{
    size_t branchIndex = index / 2;
    if (branchIndex < branches.size()) return (index % 2) ? &branches[branchIndex].second : &branches[branchIndex].first;
    if (index == 2 * branches.size()) return &elseResult;
    return nullptr;
}
//---------------------------------------------------------------------------
void SearchedCaseExpression::remapIUs(IUMapper& mapper)
// Remap branches, then the ELSE
{
    remapChildren(branches, mapper);
    if (elseResult) elseResult->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
void SearchedCaseExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// Drop branches that never apply, take a leading TRUE branch, rewrite equality chains
{
    // A branch whose condition is constantly FALSE or NULL never applies
    auto neverApplies = [](const ExpressionPair& branch) {
        auto* condition = constantValue(branch.first.get());
        return condition && (condition->isNull || !condition->getBool());
    };
    bool allEarlierRemoved = true;
    for (auto& branch : branches) {
        branch.first->simplifyGuarded(context, phase, op, branch.first, 2);
        branch.second->simplifyGuarded(context, phase, op, branch.second, 0);
        auto* condition = constantValue(branch.first.get());
        if (!condition) {
            allEarlierRemoved = false;
        } else if (!neverApplies(branch) && allEarlierRemoved) {
            self.replace(branch.second.release());
            return;
        }
    }
    // The dead branches go in one pass: erasing each at once costs quadratic time
    if (std::erase_if(branches, neverApplies) && branches.empty()) {
        // The ELSE in the CASE's place is simplified there, so that this phase sees its references
        self.replace(elseResult ? elseResult.release() : makeNullConstant(type));
        self->simplifyGuarded(context, phase, op, self, mode);
        return;
    }
    if (elseResult) elseResult->simplifyGuarded(context, phase, op, elseResult, 0);
    if (rewriteToSimpleCase(self)) return;
    if (branches.size() >= inLookupMinBranches && phase == inLookupPhase && asConjunction(branches.front().first.get()) && rewriteToInLookup(self)) return;
    invalidate();
}
//---------------------------------------------------------------------------
bool SearchedCaseExpression::rewriteToSimpleCase(ExpressionPtr& self)
// CASE WHEN x = a THEN ra WHEN x = b THEN rb ... END becomes CASE x WHEN a THEN ra WHEN b THEN rb ... END
{
    if (branches.size() < 2) return false;
    auto* first = asComparison(branches.front().first.get());
    if (!first) return false;
    for (auto& branch : branches) {
        auto* comparison = asComparison(branch.first.get());
        if (!comparison || comparison->getMode() != ComparisonMode::Equal || !sameCollation(comparison->getCollation(), first->getCollation()) || !comparison->getLeft()->equalsGuarded(*first->getLeft())) return false;
    }
    Collation collation = first->getCollation();
    auto input = first->getLeft().release();
    std::vector<ExpressionPair> cases;
    cases.reserve(branches.size());
    for (auto& branch : branches) {
        auto* comparison = asComparison(branch.first.get());
        ExpressionPtr value(nullptr, comparison->getRight().release());
        ExpressionPtr result(nullptr, branch.second.release());
        cases.push_back({std::move(value), std::move(result)});
    }
    self.replace(std::make_unique<SimpleCaseExpression>(std::move(input), std::move(cases), elseResult.release(), collation));
    return true;
}
//---------------------------------------------------------------------------
bool SearchedCaseExpression::rewriteToInLookup(ExpressionPtr& self)
// CASE WHEN k1 = a1 AND k2 = b1 THEN r1 ... END becomes CASE (position of (k1, k2) in ((a1, b1), ...)) WHEN 0 THEN r1 ... END
{
    auto& keyConjuncts = asConjunction(branches.front().first.get())->getArguments();
    size_t width = keyConjuncts.size();
    std::vector<ComparisonExpression*> keys;
    std::vector<Collation> collations;
    std::vector<Value> keyValues;
    std::vector<PackValueEntry> tuple(width);
    for (size_t column = 0; column < width; ++column) {
        auto test = asKeyTest(keyConjuncts[column].get());
        if (!test) return false;
        keys.push_back(test->comparison);
        collations.push_back(test->comparison->getCollation());
    }

    // Collect the key tuples; a tuple equal to an earlier one can never be chosen
    std::vector<size_t> retained;
    std::unordered_multimap<uint64_t, size_t> positionsByHash;
    for (size_t branchIndex = 0; branchIndex < branches.size(); ++branchIndex) {
        auto* conjunction = asConjunction(branches[branchIndex].first.get());
        if (!conjunction || conjunction->getArguments().size() != width) return false;
        for (size_t column = 0; column < width; ++column) {
            auto test = asKeyTest(conjunction->getArguments()[column].get());
            if (!test || !sameCollation(test->comparison->getCollation(), collations[column]) || !test->comparison->getLeft()->equalsGuarded(*keys[column]->getLeft())) return false;
            tuple[column].value = *test->value;
            tuple[column].collation = collations[column];
        }
        uint64_t hash = packValues(tuple.data(), static_cast<uint32_t>(width), false);
        bool duplicate = false;
        auto [begin, end] = positionsByHash.equal_range(hash);
        for (auto it = begin; it != end && !duplicate; ++it) {
            duplicate = true;
            for (size_t column = 0; column < width && duplicate; ++column)
                duplicate = Value::compare(keyValues[it->second * width + column], tuple[column].value, &collations[column], false) == 0;
        }
        if (duplicate) continue;
        positionsByHash.emplace(hash, retained.size());
        retained.push_back(branchIndex);
        for (auto& entry : tuple) keyValues.push_back(std::move(entry.value));
    }

    std::vector<ExpressionPtr> keyExpressions;
    for (auto* key : keys) keyExpressions.emplace_back(nullptr, key->getLeft().release());
    auto lookup = std::make_unique<InExpression>(std::move(keyExpressions), std::move(keyValues), std::move(collations), true);
    std::vector<ExpressionPair> cases;
    for (size_t position = 0; position < retained.size(); ++position) {
        ExpressionPtr value(nullptr, std::make_unique<ConstExpression>(Value::makeInt32(typeword::make(SqlTypeId::Integer), static_cast<int32_t>(position))));
        ExpressionPtr result(nullptr, branches[retained[position]].second.release());
        cases.push_back({std::move(value), std::move(result)});
    }
    self.replace(std::make_unique<SimpleCaseExpression>(std::move(lookup), std::move(cases), elseResult.release()));
    return true;
}
//---------------------------------------------------------------------------
bool SearchedCaseExpression::updateType()
// The type is fixed
{
    return false;
}
//---------------------------------------------------------------------------
void SearchedCaseExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Read the members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void SearchedCaseExpression::serialize(PlanWriter& writer) const
// Write the expression
{
    PlanObjectScope scope(writer, *this);
    const_cast<SearchedCaseExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
