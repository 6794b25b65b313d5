/*
 * Groups the rows of its input by the argument expressions held in its entries, each of which
 * yields one IU. Entries come from findOrAddAggregate, and their order then fixes the columns of
 * makeTempScan and the pairing in equals. The plan-wide passes (estimation, optimisation, IU
 * rewriting) go through the input first, if there is one, and the operator above sees the entry
 * IUs rather than those of the input.
 */
#include "cts/algebra/GroupBy.hpp"
#include "cts/algebra/IUEquivalence.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/OperatorHashing.hpp"
#include "cts/algebra/PlanSerializer.hpp"
#include "cts/algebra/TempScan.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
GroupBy::GroupBy(OperatorPtr input, int option)
    : PipelineBreaker(std::move(input)), option(option)
// Constructor
{
}
//---------------------------------------------------------------------------
GroupBy::~GroupBy()
// Destructor
{
}
//---------------------------------------------------------------------------
IU* GroupBy::findOrAddAggregate(std::unique_ptr<Expression> argument)
// Reuses an entry with an equal argument
{
    // A linear search keeps arguments distinct: asking twice for an equal argument returns the
    // same IU, and the second expression is destroyed on return.
    for (auto& entry : entries)
        if (entry.argument->equalsGuarded(*argument)) return entry.iu.get();
    auto& entry = entries.emplace_back();
    // Type and name have to be read here, because the argument is moved into the entry below.
    TypeWord type = argument->getType();
    // A reference to an IU passes its name on; any other expression, or a reference without an IU,
    // gives an unnamed IU.
    std::string name = (argument->getKind() == ExpressionKind::IURef && static_cast<IURefExpression&>(*argument).getIU()) ? static_cast<IURefExpression&>(*argument).getIU()->name : std::string();
    entry.argument.assign(ExpressionParent(static_cast<Operator*>(this)), std::move(argument));
    attachIU(entry.iu, this, std::make_unique<IU>(type, std::move(name)));
    // The IU lives on the heap, so this pointer stays valid when a later entry makes the vector
    // reallocate.
    return entry.iu.get();
}
//---------------------------------------------------------------------------
std::unique_ptr<TempScan> GroupBy::makeTempScan(GroupBy& groupBy)
// One column per entry, in entry order
{
    std::vector<OutputMapping> output;
    output.reserve(groupBy.entries.size());
    // Each column pairs the entry's IU with a fresh one, so several scans over the same group by
    // never share output IUs.
    for (auto& entry : groupBy.entries) output.emplace_back(entry.iu.get(), std::make_unique<IU>(entry.iu->type, entry.iu->name));
    return std::make_unique<TempScan>(static_cast<Operator*>(&groupBy), std::move(output));
}
//---------------------------------------------------------------------------
void GroupBy::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal inputs, options and entries; the entry IUs map pairwise
{
    // Cleared first, so that every early return below reports "not equal".
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& groupBy = static_cast<const GroupBy&>(other);
    // These cheap checks come before the recursive comparison, and the equal entry counts let the
    // loops below index both vectors.
    if (groupBy.option != option || groupBy.isStreamBoundary != isStreamBoundary || groupBy.entries.size() != entries.size()) return;
    std::optional<IUMapping> mapping;
    if (input || groupBy.input)
        equalsGuarded(mapping, input.get(), groupBy.input.get(), state);
    else
        mapping.emplace();
    if (!mapping) return;
    // Entries are compared by position: groupings by (a, b) and by (b, a) do not match.
    for (size_t index = 0; index < entries.size(); ++index)
        if (!entries[index].argument->equalsWithMappingGuarded(*groupBy.entries[index].argument, *mapping)) return;
    // Added only after all arguments matched, since those are compared under the mapping obtained
    // from the inputs. The other operator's IU comes first in each pair.
    for (size_t index = 0; index < entries.size(); ++index) mapping->add(groupBy.entries[index].iu.get(), entries[index].iu.get());
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool GroupBy::producesSingleTuple(bool exactlyOne)
// Without grouping values exactly one group; otherwise as the input
{
    if (entries.empty()) return true;
    // An empty input forms no group once there are entries, so exactly one tuple cannot be
    // promised. An input of at most one tuple still gives at most one group.
    return !exactlyOne && input && input->producesSingleTupleGuarded(false);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* GroupBy::getFunctionalDependencies()
// None known
{
    return nullptr;
}
//---------------------------------------------------------------------------
double GroupBy::estimateCardinality(OptimizerOptions& context)
// At most the input's cardinality; no estimate without input
{
    // A negative value means no estimate yet. The -1 stored without an input therefore does not
    // count as cached, and the next call computes again.
    if (getCardinality() >= 0) return getCardinality();
    double result = input ? input->estimateCardinalityGuarded(context) : -1.0;
    setCardinality(result);
    return result;
}
//---------------------------------------------------------------------------
void GroupBy::optimize(OptimizerOptions& context, unsigned phase, OperatorPtr& /*self*/)
// Optimises the input
{
    if (input) optimizeGuarded(context, phase, input);
}
//---------------------------------------------------------------------------
void GroupBy::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Rewrites the input with a copy and remaps the arguments with its substitutes
{
    // Once the whole operator has been replaced, its input and arguments need no rewriting.
    if (equivalence.tryReplace(self, pinned)) return;
    // Changes made to the copy while rewriting the input stay below this operator and do not reach
    // the caller's equivalence.
    IUEquivalence copy(equivalence);
    if (input) rewriteIUsGuarded(copy, input, pinned);
    // Built after the input's rewrite, so that the arguments follow the substitutes found there.
    SubstitutionMapper mapper(copy);
    for (auto& entry : entries) entry.argument->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
OperatorKind GroupBy::getKind() const
// Group by
{
    return OperatorKind::GroupBy;
}
//---------------------------------------------------------------------------
int GroupBy::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The entry IUs; the input's do not pass
{
    for (auto& entry : entries)
        if (!onlyUsed || entry.iu->firstUse()) ius.push_back(&entry.iu);
    return 0;
}
//---------------------------------------------------------------------------
void GroupBy::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The arguments
{
    // These addresses also point into the vector and must not be kept across findOrAddAggregate.
    for (auto& entry : entries) expressions.push_back(&entry.argument);
}
//---------------------------------------------------------------------------
void GroupBy::deserialize(PlanReader& /*reader*/, const JSONValue& /*object*/)
// Not readable yet
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage("cts/algebra/GroupBy.cpp", "group by cannot be read from a plan yet"));
}
//---------------------------------------------------------------------------
void GroupBy::serialize(PlanWriter& writer)
// Writes the header and the input
{
    PlanObjectScope scope(writer, *this);
    serializeInputs(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
