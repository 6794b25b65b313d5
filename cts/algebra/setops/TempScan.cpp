#include "cts/algebra/setops/TempScan.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/TypeWord.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates temp scans through this factory
const OperatorFactoryRegistration tempScanRegistration(OperatorKind::TempScan, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<TempScan>(reader); });
//---------------------------------------------------------------------------
/// The first temp scan among the owners of a reference list, from ref on
TempScan* findTempScanFrom(const OperatorRef* ref)
// Skips references held by other kinds
{
    for (; ref; ref = Operator::nextReference(ref))
        if (Operator* owner = ref->getOwner(); owner && owner->getKind() == OperatorKind::TempScan) return static_cast<TempScan*>(owner);
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TempScan::TempScan(Operator* scanned, std::vector<OutputMapping> output)
// Reads scanned without holding it
{
    takeOutput(std::move(output));
    scannedOperator.set(scanned);
}
//---------------------------------------------------------------------------
TempScan::TempScan(OperatorPtr breaker, std::vector<OutputMapping> output)
// Holds the breaker without parent and reads it
{
    takeOutput(std::move(output));
    Operator* held = breaker.release();
    scannedOperator.set(held);
    pipelineBreaker.assign(nullptr, held);
}
//---------------------------------------------------------------------------
TempScan::TempScan(PlanReader& /*reader*/)
// Constructor; filled by deserialize
{
}
//---------------------------------------------------------------------------
TempScan::~TempScan()
// The breaker outlives this scan while another scan of it remains
{
    if (pipelineBreaker) {
        for (TempScan* scan = firstTempScan(); scan; scan = scan->nextTempScan()) {
            if (scan == this) continue;
            scan->pipelineBreaker = std::move(pipelineBreaker);
            break;
        }
    }
    output.clear();
    scannedOperator.reset();
    pipelineBreaker.reset();
}
//---------------------------------------------------------------------------
void TempScan::takeOutput(std::vector<OutputMapping>&& mappings)
// This scan becomes parent and producer
{
    output = std::move(mappings);
    for (auto& mapping : output) {
        mapping.setOwner(this);
        if (mapping.iu->nullabilityForced) mapping.iu->type = typeword::withNullable(mapping.iu->type, true);
    }
}
//---------------------------------------------------------------------------
void TempScan::visitFields(const PlanSerializer& serializer)
// "pipelineBreaker" (only when held), "scannedOperator", "output"
{
    serializer.detachedOperator("pipelineBreaker", pipelineBreaker, true);
    serializer.operatorReference("scannedOperator", scannedOperator);
    visitOutputMappings(serializer, output, this);
}
//---------------------------------------------------------------------------
TempScan* TempScan::firstTempScanOf(const Operator* op)
// From the head of op's reference list
{
    return op ? findTempScanFrom(op->firstReference()) : nullptr;
}
//---------------------------------------------------------------------------
TempScan* TempScan::firstTempScan() const
// The scanned operator's first
{
    return firstTempScanOf(scannedOperator.get());
}
//---------------------------------------------------------------------------
TempScan* TempScan::nextTempScan() const
// From the reference after this scan's own
{
    return scannedOperator.get() ? findTempScanFrom(Operator::nextReference(&scannedOperator)) : nullptr;
}
//---------------------------------------------------------------------------
OperatorPtr* TempScan::breakerSlot() const
// Visits the scans of the scanned operator in list order
{
    for (TempScan* scan = firstTempScan(); scan; scan = scan->nextTempScan())
        if (scan->pipelineBreaker) return &scan->pipelineBreaker;
    return nullptr;
}
//---------------------------------------------------------------------------
void TempScan::holdPipelineBreaker(OperatorPtr breaker)
// The caller hands over the operator this scan reads
{
    pipelineBreaker.assign(nullptr, breaker.release());
}
//---------------------------------------------------------------------------
uint64_t TempScan::hash(OperatorHashMap* records) const
// The kind and the scanned operator's hash
{
    Operator* scanned = scannedOperator.get();
    uint64_t words[2] = {static_cast<uint64_t>(getKind()), scanned ? hashCached(scanned, records) : 0};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
void TempScan::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Own IUs of equal types read at corresponding places of paired scanned operators
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& otherScan = static_cast<const TempScan&>(other);
    if (output.size() != otherScan.output.size()) return;
    IUMapping mapping;
    if (!mapOutputMappingIUs(output, otherScan.output, mapping)) return;
    // Scans reading different columns of equal operators differ: the delivered
    // IUs must pair up consistently, here and with the scanned trees' mapping
    for (size_t index = 0; index < output.size(); ++index) {
        IU* mine = output[index].getOriginal();
        IU* theirs = otherScan.output[index].getOriginal();
        if (IU* known = mapping.find(theirs); known && known != mine) return;
        mapping.add(theirs, mine);
    }
    if (!state.pairReferences(scannedOperator.get(), otherScan.scannedOperator.get())) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool TempScan::producesSingleTuple(bool exactlyOne)
// As the scanned operator
{
    Operator* scanned = scannedOperator.get();
    return scanned && scanned->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* TempScan::getFunctionalDependencies()
// The scanned operator's dependencies in terms of the own IUs, cached
{
    if (auto* cached = getCachedFunctionalDependencies()) return cached;
    IUMapping renaming;
    for (auto& mapping : output)
        if (IU* original = mapping.getOriginal()) renaming.set(original, mapping.iu.get());
    Operator* scanned = scannedOperator.get();
    const FunctionalDependencies* source = scanned ? scanned->getFunctionalDependenciesGuarded() : nullptr;
    cacheFunctionalDependencies(source ? std::make_unique<FunctionalDependencies>(*source, renaming) : std::make_unique<FunctionalDependencies>());
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
double TempScan::estimateCardinality(OptimizerOptions& context)
// The scanned operator's; the own IUs share the delivered IUs' estimates.
// A scan whose operator died (it may only be destroyed) counts one row.
{
    if (getCardinality() >= 0) return getCardinality();
    Operator* scanned = scannedOperator.get();
    setCardinality(scanned ? scanned->estimateCardinalityGuarded(context) : 1.0);
    shareOriginalEstimates(output);
    return getCardinality();
}
//---------------------------------------------------------------------------
void TempScan::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// The holder optimises the breaker; in Simplify it prunes the scans and
// dissolves a temp that only it reads
{
    if (phase >= OptimizerPhase::OrderJoins) estimateCardinalityGuarded(context);
    if (!pipelineBreaker) return;
    if (phase != OptimizerPhase::Simplify) {
        optimizeGuarded(context, phase, pipelineBreaker);
        return;
    }
    // The dependencies derived above a scan may name its removed IUs
    for (TempScan* scan = firstTempScan(); scan; scan = scan->nextTempScan())
        if (removeUnusedOutputMappings(scan->output)) scan->invalidateEstimates();
    optimizeGuarded(context, OptimizerPhase::Simplify, pipelineBreaker);
    TempScan* first = firstTempScan();
    if (pipelineBreaker && pipelineBreaker->getKind() == OperatorKind::Temp && first && !first->nextTempScan()) dissolveTemp(self);
}
//---------------------------------------------------------------------------
void TempScan::dissolveTemp(OperatorPtr& self)
// The uses of the own IUs move to the delivered IUs, which take over a
// differing type (e.g. a nullability the scan added)
{
    for (auto& mapping : output) {
        IU* original = mapping.getOriginal();
        if (!original) continue;
        if (mapping.iu->type != mapping.originalIU->getType()) original->type = mapping.iu->type;
        mapping.iu->replaceUses(original);
    }
    Operator* parent = getParent();
    if (parent) parent->invalidateEstimates();
    Operator* input = pipelineBreaker->getInputSlot(0)->release();
    // Destroys this scan and, with it, the temp
    self.assign(parent, input);
}
//---------------------------------------------------------------------------
void TempScan::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// A shared breaker is rewritten once for all its scans; each scan then
// delivers the breaker's substitutes of the outer IUs
{
    OperatorPtr* slot = breakerSlot();
    if (pinned.empty() || !slot) {
        equivalence.rewriteLeaf(self, pinned);
        return;
    }
    equivalence.rewriteSharedProducer(*slot);
    for (IU* outer : equivalence.getContext()->requiredIUs) {
        IU* substitute = equivalence.substitute(outer);
        auto& mapping = output.emplace_back(substitute, std::make_unique<IU>(outer->type, outer->name));
        mapping.setOwner(this);
        equivalence.setSubstitution(outer, mapping.iu.get());
    }
}
//---------------------------------------------------------------------------
OperatorKind TempScan::getKind() const
// Temp scan
{
    return OperatorKind::TempScan;
}
//---------------------------------------------------------------------------
OperatorPtr* TempScan::getInputSlot(unsigned index)
// The held breaker is input 0
{
    return (index == 0 && pipelineBreaker) ? &pipelineBreaker : nullptr;
}
//---------------------------------------------------------------------------
int TempScan::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The own IUs; nothing passes through
{
    collectOutputMappingIUs(output, ius, onlyUsed);
    return 0;
}
//---------------------------------------------------------------------------
void TempScan::collectExpressions(std::vector<ExpressionPtr*>& /*expressions*/)
// The references to the delivered IUs are no expressions of the scan
{
}
//---------------------------------------------------------------------------
void TempScan::propagateBarrier()
// Guards nothing
{
}
//---------------------------------------------------------------------------
uint32_t TempScan::modificationLevel()
// Reads only
{
    return 0;
}
//---------------------------------------------------------------------------
void TempScan::collectNarrowableIUs(std::vector<IU*>& narrowable)
// Compares each own IU with the column it reads
{
    for (auto& mapping : output)
        if (typeword::isNullable(mapping.iu->type) && !typeword::isNullable(mapping.originalIU->getType())) narrowable.push_back(mapping.iu.get());
}
//---------------------------------------------------------------------------
void TempScan::deserialize(PlanReader& reader, const JSONValue& object)
// Runs the field list
{
    PlanSerializer serializer(reader, object);
    visitFields(serializer);
}
//---------------------------------------------------------------------------
void TempScan::serialize(PlanWriter& writer)
// The header and the field list
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
bool isPipelineBreaker(const Operator* op)
// By kind
{
    if (!op) return false;
    switch (op->getKind()) {
        case OperatorKind::Temp: return true;
        case OperatorKind::GroupBy: return !static_cast<const GroupBy*>(op)->isStreamBoundary;
        case OperatorKind::SetOperation: return static_cast<const SetOperation*>(op)->getOperation() != SetOperation::Operation::UnionAll;
        default: return false;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
