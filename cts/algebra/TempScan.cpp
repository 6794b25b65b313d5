#include "cts/algebra/TempScan.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IUEquivalence.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/OperatorHashing.hpp"
#include "cts/algebra/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TempScan::TempScan(Operator* scanned, std::vector<Element> elements)
    : scanned(this)
// Constructor
{
    this->scanned.set(scanned);
    takeColumns(std::move(elements));
}
//---------------------------------------------------------------------------
TempScan::TempScan(OperatorPtr scanned, std::vector<Element> elements)
    : scanned(this), scannedSlot(scanned.release())
// Constructor
{
    this->scanned.set(scannedSlot.get());
    takeColumns(std::move(elements));
}
//---------------------------------------------------------------------------
TempScan::~TempScan()
// Destructor
{
}
//---------------------------------------------------------------------------
void TempScan::takeColumns(std::vector<Element>&& elements)
// This operator becomes the parent of the references and the producer of the new IUs
{
    columns.reserve(elements.size());
    for (auto& element : elements) {
        auto& column = columns.emplace_back();
        column.source.assign(this, std::move(element.source));
        if (element.iu->nullabilityForced) element.iu->type = typeword::withNullable(element.iu->type, true);
        attachIU(column.iu, this, std::move(element.iu));
    }
}
//---------------------------------------------------------------------------
uint64_t TempScan::hash(OperatorHashMap* /*records*/) const
// The kind and the number of columns
{
    uint64_t words[2] = {static_cast<uint64_t>(getKind()), columns.size()};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
void TempScan::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Columns read at corresponding places of paired scanned operators
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& otherScan = static_cast<const TempScan&>(other);
    if (columns.size() != otherScan.columns.size()) return;
    IUMapping mapping;
    for (size_t index = 0; index < columns.size(); ++index) {
        // The sources must correspond in the scanned trees; a contradiction shows when their mappings are merged
        mapping.add(static_cast<const IURefExpression&>(*otherScan.columns[index].source).getIU(), static_cast<const IURefExpression&>(*columns[index].source).getIU());
        mapping.add(otherScan.columns[index].iu.get(), columns[index].iu.get());
    }
    if (!state.pairReferences(scanned.get(), otherScan.scanned.get())) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool TempScan::producesSingleTuple(bool exactlyOne)
// As the scanned operator
{
    return scanned.get() && scanned.get()->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* TempScan::getFunctionalDependencies()
// None known
{
    return nullptr;
}
//---------------------------------------------------------------------------
double TempScan::estimateCardinality(OptimizerOptions& context)
// As the scanned operator
{
    if (getCardinality() >= 0) return getCardinality();
    double result = scanned.get() ? scanned.get()->estimateCardinalityGuarded(context) : -1.0;
    setCardinality(result);
    return result;
}
//---------------------------------------------------------------------------
void TempScan::optimize(OptimizerOptions& context, unsigned phase, OperatorPtr& /*self*/)
// Optimises an owned scanned operator
{
    if (scannedSlot) optimizeGuarded(context, phase, scannedSlot);
}
//---------------------------------------------------------------------------
void TempScan::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Reads the substitutes of the required IUs from the rewritten shared producer
{
    OperatorPtr* producerSlot = findProducerSlot();
    if (pinned.empty() || !producerSlot) {
        if (equivalence.tryReplace(self, pinned)) return;
        // Scans without an equivalent IU join a domain scan, which needs the grouping operator
        throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage("cts/algebra/TempScan.cpp", "temp scan does not support unnesting yet"));
    }
    equivalence.rewriteSharedProducer(*producerSlot);
    for (IU* required : equivalence.getContext()->requiredIUs) {
        auto& column = columns.emplace_back();
        column.source.assign(this, std::make_unique<IURefExpression>(equivalence.substitute(required)));
        attachIU(column.iu, this, std::make_unique<IU>(required->type, required->name));
        equivalence.setSubstitution(required, column.iu.get());
    }
}
//---------------------------------------------------------------------------
OperatorPtr* TempScan::findProducerSlot()
// The slot of the temp scan among the scanned operator's readers that owns it
{
    Operator* producer = scanned.get();
    if (!producer) return nullptr;
    for (auto* ref = producer->firstReference(); ref; ref = nextReference(ref)) {
        Operator* reader = ref->getOwner();
        if (reader && reader->getKind() == OperatorKind::TempScan && static_cast<TempScan*>(reader)->scannedSlot.get() == producer) return &static_cast<TempScan*>(reader)->scannedSlot;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
void TempScan::updateProducedTypes(std::vector<IU*>& changed)
// Each output IU takes its source's type, nullable when forced
{
    for (auto& column : columns) {
        TypeWord type = column.source->getType();
        if (column.iu->nullabilityForced) type = typeword::withNullable(type, true);
        if (column.iu->type == type) continue;
        column.iu->type = type;
        changed.push_back(column.iu.get());
    }
}
//---------------------------------------------------------------------------
OperatorKind TempScan::getKind() const
// Temp scan
{
    return OperatorKind::TempScan;
}
//---------------------------------------------------------------------------
OperatorPtr* TempScan::getInputSlot(unsigned /*index*/)
// No inputs: the scanned operator is read, not an input
{
    return nullptr;
}
//---------------------------------------------------------------------------
int TempScan::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The output IUs
{
    for (auto& column : columns)
        if (!onlyUsed || column.iu->firstUse()) ius.push_back(&column.iu);
    return 0;
}
//---------------------------------------------------------------------------
void TempScan::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The source references
{
    for (auto& column : columns) expressions.push_back(&column.source);
}
//---------------------------------------------------------------------------
void TempScan::propagateBarrier()
// No inputs to guard
{
}
//---------------------------------------------------------------------------
void TempScan::deserialize(PlanReader& /*reader*/, const JSONValue& /*object*/)
// Not yet supported
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage("cts/algebra/TempScan.cpp", "temp scan cannot be read yet"));
}
//---------------------------------------------------------------------------
void TempScan::serialize(PlanWriter& writer)
// The scanned operator (when owned) and the reference; the columns follow with the full operator
{
    PlanObjectScope scope(writer, *this);
    scope.serializer.detachedOperator("source", scannedSlot, true);
    scope.serializer.operatorReference("scanned", scanned);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
