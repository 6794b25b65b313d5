#include "cts/algebra/scans/Scan.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/sort/OrderEntry.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TypedSetting<bool> useSampleSetting("usesample", "Use sample for TableScan", true);
TypedSetting<bool> useSampleStreamSetting("usesamplestream", "Use sample for StreamScan", true);
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* scanSource = "cts/algebra/scans/Scan.cpp";
/// The plan name of a computation mode, null past the last
const char* computationModeName(uint32_t mode)
// "access" is the only one
{
    return (mode == 0) ? "access" : nullptr;
}
//---------------------------------------------------------------------------
/// Are two optional expressions equal, other's IUs mapped?
bool equalOptional(const ExpressionPtr& mine, const ExpressionPtr& theirs, IUMapping& mapping)
// Both absent, or both present and equal
{
    if (!mine || !theirs) return !mine && !theirs;
    return mine->equalsWithMappingGuarded(*theirs, mapping);
}
//---------------------------------------------------------------------------
/// The hash of an optional expression under a mapping; 0 when absent
uint64_t hashOptional(const ExpressionPtr& expression, IUMapping& mapping)
// The expression's hash with mapped IUs
{
    return expression ? expression->hashWithMappingGuarded(mapping) : 0;
}
//---------------------------------------------------------------------------
/// The hash of a restriction, its bounds hashed under a mapping
uint64_t hashRestriction(const ScanRestriction& restriction, IUMapping& mapping)
// Attribute, mode, bounds and the collation's prefix
{
    uint64_t words[5] = {restriction.attribute, static_cast<uint64_t>(restriction.mode), hashOptional(restriction.value, mapping), hashOptional(restriction.upper, mapping), collationPrefix(restriction.collate)};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
/// Are two restrictions equal, other's IUs mapped?
bool equalRestrictions(const ScanRestriction& mine, const ScanRestriction& theirs, IUMapping& mapping)
// Same attribute, mode and collation prefix, equal bounds
{
    return mine.attribute == theirs.attribute && mine.mode == theirs.mode && sameCollation(mine.collate, theirs.collate) && equalOptional(mine.value, theirs.value, mapping) && equalOptional(mine.upper, theirs.upper, mapping);
}
//---------------------------------------------------------------------------
/// Do two lists hold the same elements, in any order? Elements are hashed
/// with the identity on this side and under the mapping on the other; every
/// element of either list must find an equal one in the other
template <typename T, typename Hash, typename Equal>
bool equalAsSets(const std::vector<T>& mine, const std::vector<T>& theirs, IUMapping& mapping, Hash&& hash, Equal&& equal)
// Compares by hash first
{
    IUMapping identity;
    std::vector<uint64_t> myHashes, theirHashes;
    myHashes.reserve(mine.size());
    theirHashes.reserve(theirs.size());
    for (auto& element : mine) myHashes.push_back(hash(element, identity));
    for (auto& element : theirs) theirHashes.push_back(hash(element, mapping));
    auto findIn = [&](const std::vector<T>& list, const std::vector<uint64_t>& hashes, uint64_t wanted, auto&& matches) {
        for (size_t index = 0; index < list.size(); ++index)
            if (hashes[index] == wanted && matches(list[index])) return true;
        return false;
    };
    for (size_t index = 0; index < mine.size(); ++index)
        if (!findIn(theirs, theirHashes, myHashes[index], [&](const T& candidate) { return equal(mine[index], candidate, mapping); })) return false;
    for (size_t index = 0; index < theirs.size(); ++index)
        if (!findIn(mine, myHashes, theirHashes[index], [&](const T& candidate) { return equal(candidate, theirs[index], mapping); })) return false;
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* restrictionModeName(uint32_t mode)
// The names of the modes in value order
{
    static constexpr const char* names[] = {"false", "isnotnull", "=", "!=", "is", "isnot", "<", "<=", ">", ">=", "[]", "(]", "[)", "()"};
    return (mode < sizeof(names) / sizeof(names[0])) ? names[mode] : nullptr;
}
//---------------------------------------------------------------------------
Scan::Scan(std::vector<NamedIU> attributes)
    : attributes(std::move(attributes))
// Constructor
{
    for (auto& attribute : this->attributes) setIUProducer(attribute.iu, this);
}
//---------------------------------------------------------------------------
Scan::Scan()
// Constructor
{
}
//---------------------------------------------------------------------------
Scan::~Scan()
// The members die in reverse order of declaration
{
}
//---------------------------------------------------------------------------
void Scan::addResidual(std::unique_ptr<Expression> predicate)
// The conjuncts of nested conjunctions, in order
{
    for (auto& conjunct : splitConjunction(ExpressionPtr(nullptr, std::move(predicate)))) residuals.emplace_back(this, conjunct.release());
    invalidateEstimates();
}
//---------------------------------------------------------------------------
IU* Scan::addComputation(std::unique_ptr<IU> iu, std::unique_ptr<Expression> expression, bool skipNullValues)
// The scan produces the IU and owns the expression
{
    auto& computation = computations.emplace_back();
    attachIU(computation.iu, this, std::move(iu));
    computation.expression.assign(this, std::move(expression));
    computation.skipNullValues = skipNullValues;
    invalidateEstimates();
    return computation.iu.get();
}
//---------------------------------------------------------------------------
void Scan::appendRestriction(uint32_t attribute, RestrictionMode mode, std::unique_ptr<Expression> value, std::unique_ptr<Expression> upper, Collation collate)
// The bounds are placed under the scan
{
    auto& restriction = restrictions.emplace_back();
    restriction.attribute = attribute;
    restriction.mode = mode;
    if (value) restriction.value.assign(this, std::move(value));
    if (upper) restriction.upper.assign(this, std::move(upper));
    restriction.collate = collate;
    invalidateEstimates();
}
//---------------------------------------------------------------------------
void Scan::serializeFields(const PlanSerializer& serializer)
// Restrictions and computations are always written and may be absent when
// read; a restriction has "value" from mode "=" on and "upper" for the ranges
{
    bool reading = serializer.isReading();
    if (reading) {
        computations.clear();
        restrictions.clear();
        residuals.clear();
        attributes.clear();
    }
    serializer.recordList("attributes", attributes, false, [this](NamedIU& attribute, const PlanSerializer& element) {
        element.member("name", &attribute.name, readJsonString, writeJsonString);
        element.iu("iu", this, attribute.iu, false);
    });
    serializer.recordList("restrictions", restrictions, reading, [this, reading](ScanRestriction& restriction, const PlanSerializer& element) {
        element.member("attribute", &restriction.attribute, readJsonUInt32, writeJsonUInt32);
        element.member("mode", &restriction.mode, readJsonEnum<RestrictionMode, restrictionModeName>, writeJsonEnum<RestrictionMode, restrictionModeName>);
        if (restriction.mode >= RestrictionMode::Equal) element.expression("value", restriction.value, this, false);
        if (restriction.mode >= RestrictionMode::ClosedRange) element.expression("upper", restriction.upper, this, false);
        if (reading) restriction.collate = {};
        element.member("collate", &restriction.collate, readJsonCollation, writeJsonCollation, JSONSerializer::Optional);
    });
    if (reading)
        for (auto& restriction : restrictions)
            if (restriction.attribute >= attributes.size()) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(scanSource, "the scan has no attribute {0} to restrict"), restriction.attribute));
    serializer.expressionList("residuals", residuals, this, false);
    serializer.recordList("computations", computations, reading, [this](ScanComputation& computation, const PlanSerializer& element) {
        element.expression("expression", computation.expression, this, false);
        element.iu("iu", this, computation.iu, false);
        element.member("skipNullValues", &computation.skipNullValues, readJsonBool, writeJsonBool, JSONSerializer::Optional);
        element.member("mode", &computation.mode, readJsonEnum<ComputationMode, computationModeName>, writeJsonEnum<ComputationMode, computationModeName>);
    });
    if (!reading) return;
    for (auto& attribute : attributes) setIUProducer(attribute.iu, this);
    for (auto& computation : computations) setIUProducer(computation.iu, this);
}
//---------------------------------------------------------------------------
std::optional<IUMapping> Scan::equalsBase(const Scan& other) const
// Columns and computations by position, restrictions and residuals as sets
{
    if (attributes.size() != other.attributes.size() || residuals.size() != other.residuals.size() || restrictions.size() != other.restrictions.size() || computations.size() != other.computations.size()) return std::nullopt;
    IUMapping mapping;
    for (size_t index = 0; index < attributes.size(); ++index) {
        auto &mine = attributes[index], &theirs = other.attributes[index];
        if (mine.name != theirs.name || mine.iu->type != theirs.iu->type) return std::nullopt;
        mapping.add(theirs.iu.get(), mine.iu.get());
    }
    for (size_t index = 0; index < computations.size(); ++index) {
        auto &mine = computations[index], &theirs = other.computations[index];
        if (mine.mode != theirs.mode || mine.iu->type != theirs.iu->type || mine.skipNullValues != theirs.skipNullValues) return std::nullopt;
        mapping.add(theirs.iu.get(), mine.iu.get());
        if (!mine.expression->equalsWithMappingGuarded(*theirs.expression, mapping)) return std::nullopt;
    }
    if (!equalAsSets(restrictions, other.restrictions, mapping, hashRestriction, equalRestrictions)) return std::nullopt;
    auto hashResidual = [](const ExpressionPtr& residual, IUMapping& mapper) { return residual->hashWithMappingGuarded(mapper); };
    auto equalResiduals = [](const ExpressionPtr& mine, const ExpressionPtr& theirs, IUMapping& mapper) { return mine->equalsWithMappingGuarded(*theirs, mapper); };
    if (!equalAsSets(residuals, other.residuals, mapping, hashResidual, equalResiduals)) return std::nullopt;
    return mapping;
}
//---------------------------------------------------------------------------
bool ScanRestriction::fixesValue(TypeWord attributeType) const
// The value's type is the attribute's, whatever its nullability and modifiers
{
    if ((mode != RestrictionMode::Equal && mode != RestrictionMode::Is) || !(collate == Collation{}) || !value) return false;
    TypeWord valueType = value->getType();
    return typeword::id(valueType) == typeword::id(attributeType) && typeword::isArray(valueType) == typeword::isArray(attributeType);
}
//---------------------------------------------------------------------------
void Scan::addBaseDependencies(FunctionalDependencies& dependencies) const
// An attribute fixed by "=" or "is" is constant; residual equalities bind their sides
{
    for (auto& restriction : restrictions)
        if (restriction.fixesValue(attributes[restriction.attribute].iu->type)) dependencies.addDependency(IUSet(), attributes[restriction.attribute].iu.get());
    for (auto& residual : residuals) dependencies.addPredicate(*residual);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Scan::buildFunctionalDependencies(bool atMostOneRow)
// Built once and cached in the operator
{
    if (auto* cached = getCachedFunctionalDependencies()) return cached;
    auto dependencies = std::make_unique<FunctionalDependencies>();
    if (atMostOneRow) dependencies->addKey(IUSet(), computeAvailableIUs(this));
    addBaseDependencies(*dependencies);
    auto* result = dependencies.get();
    cacheFunctionalDependencies(std::move(dependencies));
    return result;
}
//---------------------------------------------------------------------------
bool Scan::producesSingleTupleOf(uint64_t rowCount, bool exactlyOne) const
// Exactly one only while no predicate can drop the row
{
    if (!exactlyOne) return rowCount <= 1;
    return rowCount == 1 && restrictions.empty() && residuals.empty();
}
//---------------------------------------------------------------------------
void Scan::makeEmpty()
// One restriction "false" on the first attribute replaces the filter
{
    residuals.clear();
    restrictions.clear();
    restrictions.emplace_back();
    invalidateEstimates();
}
//---------------------------------------------------------------------------
void Scan::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Without equivalent own columns the scan is joined with the domain of the required IUs
{
    equivalence.rewriteLeaf(self, pinned);
}
//---------------------------------------------------------------------------
OperatorShape Scan::getShape() const
// A leaf
{
    return OperatorShape::Scan;
}
//---------------------------------------------------------------------------
OperatorPtr* Scan::getInputSlot(unsigned /*index*/)
// No inputs
{
    return nullptr;
}
//---------------------------------------------------------------------------
int Scan::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The attributes, then the computations; nothing passes from below
{
    for (auto& attribute : attributes)
        if (!onlyUsed || attribute.iu->firstUse()) ius.push_back(&attribute.iu);
    for (auto& computation : computations)
        if (!onlyUsed || computation.iu->firstUse()) ius.push_back(&computation.iu);
    return 0;
}
//---------------------------------------------------------------------------
void Scan::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The residuals, then the bounds of each restriction; not the computations
{
    for (auto& residual : residuals) expressions.push_back(&residual);
    for (auto& restriction : restrictions) {
        if (restriction.value) expressions.push_back(&restriction.value);
        if (restriction.upper) expressions.push_back(&restriction.upper);
    }
}
//---------------------------------------------------------------------------
void Scan::propagateBarrier()
// No input to mark
{
}
//---------------------------------------------------------------------------
void Scan::estimateComputation(OptimizerOptions& /*context*/, uint32_t /*index*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
bool Scan::findIndexLookup(OptimizerOptions& /*context*/, const IUKeyPositions& /*keys*/, double& /*scanRows*/, double& /*rowsPerLookup*/)
// No index by default
{
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
