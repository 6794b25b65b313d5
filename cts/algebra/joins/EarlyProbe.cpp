#include "cts/algebra/joins/EarlyProbe.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "infra/util/HashBytes.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates early probes through this factory
const OperatorFactoryRegistration earlyProbeRegistration(OperatorKind::EarlyProbe, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<EarlyProbe>(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
EarlyProbe::EarlyProbe(OperatorPtr input, Join* source, std::vector<ExpressionPtr> ius)
    : UnaryOperator(std::move(input)), ius(std::move(ius))
// Constructor
{
    this->source.set(static_cast<Operator*>(source));
    for (auto& expression : this->ius) expression.setParent(ExpressionParent(this));
}
//---------------------------------------------------------------------------
EarlyProbe::EarlyProbe()
// Constructor
{
}
//---------------------------------------------------------------------------
EarlyProbe::~EarlyProbe()
// Destructor
{
}
//---------------------------------------------------------------------------
Join* EarlyProbe::getSource() const
// The reference always targets a join
{
    return static_cast<Join*>(source.get());
}
//---------------------------------------------------------------------------
double EarlyProbe::probedCardinality(double probeCardinality, double buildMatches)
// A tuple passes with probability buildMatches + 0.05, at most 1
{
    double fraction = buildMatches + 0.05;
    return (fraction > 1.0) ? probeCardinality : probeCardinality * fraction;
}
//---------------------------------------------------------------------------
uint64_t EarlyProbe::hash(OperatorHashMap* records) const
// The kind, the source's kind (always a join) and the input's hash
{
    uint64_t words[3] = {static_cast<uint64_t>(getKind()), static_cast<uint64_t>(OperatorKind::Join), hashCached(input.get(), records)};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
void EarlyProbe::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal inputs and keys, and sources at corresponding places
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& probe = static_cast<const EarlyProbe&>(other);
    if (probe.ius.size() != ius.size()) return;
    std::optional<IUMapping> mapping = compareOperatorInputs(*this, other, state);
    if (!mapping || !equalOperatorExpressions(*this, other, *mapping)) return;
    if (!state.pairReferences(source.get(), probe.source.get())) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool EarlyProbe::producesSingleTuple(bool exactlyOne)
// Tuples may be dropped: never exactly one; at most one when the input yields at most one
{
    return !exactlyOne && input->producesSingleTupleGuarded(false);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* EarlyProbe::getFunctionalDependencies()
// The input's, copied once
{
    return cacheInputDependencies(*this);
}
//---------------------------------------------------------------------------
double EarlyProbe::estimateCardinality(OptimizerOptions& context)
// The probe input reduced by the share of tuples that find a partner in the build input
{
    if (getCardinality() >= 0) return getCardinality();
    double probe = input->estimateCardinalityGuarded(context);
    // Without its join (it died) nothing is probed and every tuple passes
    Join* join = getSource();
    if (!join) {
        setCardinality(probe);
        return getCardinality();
    }
    double build = join->getLeft()->estimateCardinalityGuarded(context);
    double selectivity = join->computeKeySelectivity(context, false, build, probe).rightSemiFactor;
    setCardinality(probedCardinality(probe, build * selectivity));
    return getCardinality();
}
//---------------------------------------------------------------------------
void EarlyProbe::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// The input, then the keys
{
    optimizeInputAndMembers(*this, context, phase);
}
//---------------------------------------------------------------------------
void EarlyProbe::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Transparent over the keys
{
    rewriteIUsTransparent(*this, equivalence, self, pinned);
}
//---------------------------------------------------------------------------
OperatorKind EarlyProbe::getKind() const
// Early probe
{
    return OperatorKind::EarlyProbe;
}
//---------------------------------------------------------------------------
int EarlyProbe::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/)
// None of its own; the input's pass
{
    return 1;
}
//---------------------------------------------------------------------------
void EarlyProbe::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The keys
{
    for (auto& expression : ius) expressions.push_back(&expression);
}
//---------------------------------------------------------------------------
void EarlyProbe::visit(const PlanSerializer& serializer)
// Input, source join, keys
{
    serializeInputs(serializer);
    serializer.operatorReference("source", source);
    serializer.expressionList("ius", ius, ExpressionParent(this), false);
}
//---------------------------------------------------------------------------
void EarlyProbe::deserialize(PlanReader& reader, const JSONValue& object)
// The members; the keys are read with the probe as parent
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void EarlyProbe::serialize(PlanWriter& writer)
// The header, then the members
{
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
