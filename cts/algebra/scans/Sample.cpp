#include "cts/algebra/scans/Sample.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char sampleSource[] = "cts/algebra/scans/Sample.cpp";
//---------------------------------------------------------------------------
/// Plan reading creates samples through this factory
const OperatorFactoryRegistration sampleRegistration(OperatorKind::Sample, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<Sample>(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Sample::Sample(OperatorPtr input, uint64_t limit)
    : UnaryOperator(std::move(input)), limit(limit)
// A barrier from the start
{
    markBarrier();
}
//---------------------------------------------------------------------------
Sample::Sample()
// A barrier from the start; the input read later records it
{
    markBarrier();
}
//---------------------------------------------------------------------------
void Sample::equals(std::optional<IUMapping>& result, const Operator& /*other*/, TreeComparisonState& /*state*/) const
// Two samples draw different tuples
{
    result.reset();
}
//---------------------------------------------------------------------------
bool Sample::producesSingleTuple(bool exactlyOne)
// Exactly one when the input has one and the limit keeps it; at most one below a limit of 2
{
    if (exactlyOne) return limit && input->producesSingleTupleGuarded(true);
    return limit < 2 || input->producesSingleTupleGuarded(false);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Sample::getFunctionalDependencies()
// The input's
{
    return cacheInputDependencies(*this);
}
//---------------------------------------------------------------------------
double Sample::estimateCardinality(OptimizerOptions& context)
// The input's estimate, at most the limit
{
    if (getCardinality() >= 0) return getCardinality();
    setCardinality(std::min(input->estimateCardinalityGuarded(context), static_cast<double>(limit)));
    return getCardinality();
}
//---------------------------------------------------------------------------
void Sample::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// Optimises the input
{
    optimizeGuarded(context, phase, input);
}
//---------------------------------------------------------------------------
void Sample::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// A sample that reads no outer IU is drawn once and joined with their
// domain: pushed into its input it would sample the product with the domain.
// One whose input reads outer IUs needs a sample per binding, which no
// operator draws: unnesting it fails.
{
    bool readsOuter = std::any_of(pinned.begin(), pinned.end(), [this](Operator* op) { return lowestCommonAncestor(op) == this; });
    if (readsOuter) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(sampleSource, "Sample does not support unnesting"));
    equivalence.rewriteLeaf(self, pinned);
}
//---------------------------------------------------------------------------
OperatorKind Sample::getKind() const
// Sample
{
    return OperatorKind::Sample;
}
//---------------------------------------------------------------------------
int Sample::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/)
// Defines none, passes the input's through
{
    return 1;
}
//---------------------------------------------------------------------------
void Sample::collectExpressions(std::vector<ExpressionPtr*>& /*expressions*/)
// Has none
{
}
//---------------------------------------------------------------------------
void Sample::visitFields(const PlanSerializer& serializer)
// The limit (always), then the input
{
    serializer.member("limit", &limit, readJsonUInt64, writeJsonUInt64);
    serializeInputs(serializer);
}
//---------------------------------------------------------------------------
void Sample::deserialize(PlanReader& reader, const JSONValue& object)
// Reads the fields
{
    visitFields(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void Sample::serialize(PlanWriter& writer)
// Writes the header and the fields
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
