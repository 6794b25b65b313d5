#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates selects through this factory
const OperatorFactoryRegistration selectRegistration(OperatorKind::Select, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<Select>(); });
//---------------------------------------------------------------------------
/// The conjuncts of a predicate: the arguments of nested "and"s, left to
/// right; constant TRUE terms stay
std::vector<const Expression*> selectConjuncts(const Expression* predicate)
// An explicit stack, the first argument on top
{
    std::vector<const Expression*> result, stack{predicate};
    while (!stack.empty()) {
        const Expression* current = stack.back();
        stack.pop_back();
        if (current->getKind() == ExpressionKind::Nary && static_cast<const NaryExpression*>(current)->getOperation() == operation::And) {
            auto& arguments = static_cast<const NaryExpression*>(current)->getArguments();
            for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) stack.push_back(argument->get());
        } else {
            result.push_back(current);
        }
    }
    return result;
}
//---------------------------------------------------------------------------
/// Has every conjunct of theirs an equal partner among mine under mapping,
/// and every conjunct of mine one among theirs?
bool matchConjuncts(const std::vector<const Expression*>& mine, const std::vector<const Expression*>& theirs, IUMapping& mapping)
// Candidates come from hash tables: mine by their hash, theirs by their hash under the mapping
{
    ChainedHashIndex<const Expression*> mineByHash, theirsByHash;
    mineByHash.reserve(mine.size());
    theirsByHash.reserve(theirs.size());
    std::vector<uint64_t> theirHashes;
    theirHashes.reserve(theirs.size());
    for (const Expression* a : mine) mineByHash.insert(a->getHash(), a);
    for (const Expression* b : theirs) {
        theirHashes.push_back(b->hashWithMappingGuarded(mapping));
        theirsByHash.insert(theirHashes.back(), b);
    }
    for (size_t index = 0; index < theirs.size(); ++index) {
        bool found = false;
        for (auto entry = mineByHash.find(theirHashes[index]); entry && !found; entry.next()) found = entry.value()->equalsWithMappingGuarded(*theirs[index], mapping);
        if (!found) return false;
    }
    for (const Expression* a : mine) {
        bool found = false;
        for (auto entry = theirsByHash.find(a->getHash()); entry && !found; entry.next()) found = a->equalsWithMappingGuarded(*entry.value(), mapping);
        if (!found) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Select::Select(OperatorPtr input, std::unique_ptr<Expression> condition, std::vector<OperatorRef> prefilterFor)
    : UnaryOperator(std::move(input)), condition(ExpressionParent(static_cast<Operator*>(this)), std::move(condition)), prefilterFor(std::move(prefilterFor))
// Takes the references over as their owner
{
    for (auto& reference : this->prefilterFor) reference.setOwner(this);
}
//---------------------------------------------------------------------------
Select::Select()
// Constructor
{
}
//---------------------------------------------------------------------------
Select::~Select()
// The members die in reverse order: the references are emptied before the condition dies
{
}
//---------------------------------------------------------------------------
double Select::estimateSelectivity(OptimizerOptions& context)
// The truth selectivity of the condition's estimate
{
    return condition->getEstimateGuarded(getEstimationContext(context))->truthSelectivity();
}
//---------------------------------------------------------------------------
void Select::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal inputs and the same conjuncts in any order
{
    result.reset();
    if (other.getKind() != OperatorKind::Select) return;
    auto& select = static_cast<const Select&>(other);
    std::vector<const Expression*> mine = selectConjuncts(condition.get()), theirs = selectConjuncts(select.condition.get());
    if (mine.size() != theirs.size()) return;
    std::optional<IUMapping> mapping;
    equalsGuarded(mapping, input.get(), select.input.get(), state);
    if (!mapping || !matchConjuncts(mine, theirs, *mapping)) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool Select::producesSingleTuple(bool exactlyOne)
// Exactly one only behind a constant TRUE; at most one as the input
{
    if (exactlyOne && !isBoolConstant(condition.get(), true)) return false;
    return input->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Select::getFunctionalDependencies()
// The input's dependencies and those of the condition's equalities
{
    if (auto* cached = getCachedFunctionalDependencies()) return cached;
    std::unique_ptr<FunctionalDependencies> dependencies = copyInputDependencies(*this);
    dependencies->addPredicate(*condition);
    cacheFunctionalDependencies(std::move(dependencies));
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
double Select::estimateCardinality(OptimizerOptions& context)
// The input's estimate times the selectivity, less the part the prefilters applied already
{
    if (getCardinality() >= 0) return getCardinality();
    double inputCardinality = input->estimateCardinalityGuarded(context);
    double selectivity = estimateSelectivity(context);

    // Prefilters hold references to this select; their average selectivity, weighted by their cardinalities, is applied already
    double covered = 0, weighted = 0;
    for (const OperatorRef* reference = firstReference(); reference; reference = nextReference(reference)) {
        Operator* owner = reference->getOwner();
        if (!owner || owner->getKind() != OperatorKind::Select) continue;
        auto* prefilter = static_cast<Select*>(owner);
        double prefilterCardinality = prefilter->getCardinality();
        covered += prefilterCardinality;
        weighted += prefilter->estimateSelectivity(context) * prefilterCardinality;
    }
    if (weighted > 0) selectivity = selectivity * covered / weighted;

    setCardinality(std::max(1.0, selectivity * inputCardinality));
    return getCardinality();
}
//---------------------------------------------------------------------------
void Select::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// PushDownPredicates pushes the conjuncts down; the other phases optimise the input,
// simplify the condition and vanish when it is TRUE
{
    if (phase == OptimizerPhase::PushDownPredicates) {
        pushDownConjuncts(context, self);
        return;
    }
    optimizeGuarded(context, phase, input);
    condition->simplifyGuarded(&context, phase, this, condition, 2);
    if (isBoolConstant(condition.get(), true)) replaceByInput(self);
}
//---------------------------------------------------------------------------
void Select::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Learns the condition's equalities, rewrites the input, remaps the condition
{
    if (equivalence.tryReplace(self, pinned)) return;
    equivalence.addPredicateEqualities(condition.get());
    rewriteIUsGuarded(equivalence, input, pinned);
    IUSubstitutionMapper mapper(equivalence);
    condition->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
OperatorKind Select::getKind() const
// Select
{
    return OperatorKind::Select;
}
//---------------------------------------------------------------------------
int Select::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/)
// Defines none, passes the input's through
{
    return 1;
}
//---------------------------------------------------------------------------
void Select::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The condition
{
    expressions.push_back(&condition);
}
//---------------------------------------------------------------------------
void Select::visitFields(const PlanSerializer& serializer)
// Input, condition, then the prefiltered selects when there are any
{
    serializeInputs(serializer);
    serializer.expression("condition", condition, ExpressionParent(static_cast<Operator*>(this)), false);
    serializer.operatorReferenceList("prefilterFor", prefilterFor, true);
    for (auto& reference : prefilterFor) reference.setOwner(this);
}
//---------------------------------------------------------------------------
void Select::deserialize(PlanReader& reader, const JSONValue& object)
// Reads the fields
{
    visitFields(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void Select::serialize(PlanWriter& writer)
// Writes the header and the fields
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
