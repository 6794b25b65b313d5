#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include <algorithm>
#include <iterator>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates joins through this factory
const OperatorFactoryRegistration joinRegistration(OperatorKind::Join, [](PlanReader& /*reader*/) -> std::unique_ptr<Operator> { return std::make_unique<Join>(); });
//---------------------------------------------------------------------------
/// May a single-input predicate move between the condition and a filter on that input?
enum class FilterMerge : uint8_t {
    /// Never
    No,
    /// Always
    Yes,
    /// Only when the marker cannot be NULL
    UnlessNullableMarker
};
//---------------------------------------------------------------------------
/// The fixed properties of one join type
struct JoinTypeProperties {
    /// Does the output carry the left input's IUs?
    bool producesLeft;
    /// Does the output carry the right input's IUs?
    bool producesRight;
    /// Do left tuples without partner reach the output?
    bool preservesLeft;
    /// Do right tuples without partner reach the output?
    bool preservesRight;
    /// May predicates on the left input alone move?
    FilterMerge mergeLeft;
    /// May predicates on the right input alone move?
    FilterMerge mergeRight;
    /// Is the right input NULL-extended?
    bool nullSuppliesRight;
    /// Is the left input NULL-extended?
    bool nullSuppliesLeft;
    /// Is the left input guarded as a barrier?
    bool barsLeft;
    /// Is the right input guarded as a barrier?
    bool barsRight;
    /// Does the join produce a marker IU?
    bool hasMarker;
};
//---------------------------------------------------------------------------
/// The properties by join type
constexpr JoinTypeProperties joinTypeProperties[] = {
    // produces left/right, preserves left/right, filter merge left/right, null-supplies right/left, bars left/right, marker
    {true, true, false, false, FilterMerge::Yes, FilterMerge::Yes, false, false, false, false, false}, // inner
    {true, true, true, false, FilterMerge::No, FilterMerge::Yes, true, false, false, true, false}, // leftouter
    {true, true, false, true, FilterMerge::Yes, FilterMerge::No, false, true, true, false, false}, // rightouter
    {true, true, true, true, FilterMerge::No, FilterMerge::No, true, true, true, true, false}, // fullouter
    {true, false, false, false, FilterMerge::No, FilterMerge::Yes, false, false, false, true, false}, // leftsemi
    {false, true, false, false, FilterMerge::Yes, FilterMerge::No, false, false, true, false, false}, // rightsemi
    {true, false, true, false, FilterMerge::No, FilterMerge::Yes, false, false, false, true, false}, // leftanti
    {false, true, false, true, FilterMerge::Yes, FilterMerge::No, false, false, true, false, false}, // rightanti
    {true, false, true, false, FilterMerge::No, FilterMerge::UnlessNullableMarker, false, false, false, true, true}, // leftmark
    {false, true, false, true, FilterMerge::UnlessNullableMarker, FilterMerge::No, false, false, true, false, true}, // rightmark
    {true, true, true, false, FilterMerge::No, FilterMerge::Yes, true, false, false, true, false}, // leftsingle
    {true, true, false, true, FilterMerge::Yes, FilterMerge::No, false, true, true, false, false}, // rightsingle
    {true, true, false, false, FilterMerge::No, FilterMerge::Yes, false, false, false, true, false}, // leftsingleinner
    {true, true, false, false, FilterMerge::Yes, FilterMerge::No, false, false, true, false, false} // rightsingleinner
};
static_assert(std::size(joinTypeProperties) == joinTypeCount);
//---------------------------------------------------------------------------
/// The properties of a type
const JoinTypeProperties& joinTypePropertiesOf(JoinType type)
// Indexed by the type's code
{
    return joinTypeProperties[static_cast<uint8_t>(type)];
}
//---------------------------------------------------------------------------
/// Is the input on the given side the one whose matches a single join counts for each row of the other?
bool countsMatchesOf(JoinType type, bool rightSide)
// The right side of the left single joins, the left side of the right ones
{
    switch (type) {
        case JoinType::LeftSingle:
        case JoinType::LeftSingleInner: return rightSide;
        case JoinType::RightSingle:
        case JoinType::RightSingleInner: return !rightSide;
        default: return false;
    }
}
//---------------------------------------------------------------------------
/// May a filter merge under the rule with this marker?
bool joinAllowsFilterMerge(FilterMerge rule, const IU* marker)
// A missing marker counts as nullable
{
    switch (rule) {
        case FilterMerge::No: return false;
        case FilterMerge::Yes: return true;
        case FilterMerge::UnlessNullableMarker: return marker && !typeword::isNullable(marker->type);
    }
    return false;
}
//---------------------------------------------------------------------------
/// The hashes of expressions, those of the other tree under the mapping
std::vector<uint64_t> joinConditionHashes(const std::vector<Expression*>& expressions, IUMapper& mapper)
// One hash per expression
{
    std::vector<uint64_t> result;
    result.reserve(expressions.size());
    for (Expression* expression : expressions) result.push_back(expression->hashWithMappingGuarded(mapper));
    return result;
}
//---------------------------------------------------------------------------
/// Does every one of mine find an equal one among theirs, and every one of theirs among mine?
bool joinConditionsMatch(const std::vector<Expression*>& mine, const std::vector<Expression*>& theirs, IUMapping& mapping)
// Hashes filter the candidates; each direction is tested on its own, in any order
{
    IUMapping identity;
    std::vector<uint64_t> myHashes = joinConditionHashes(mine, identity);
    std::vector<uint64_t> theirHashes = joinConditionHashes(theirs, mapping);
    auto equal = [&](size_t my, size_t their) { return myHashes[my] == theirHashes[their] && mine[my]->equalsWithMappingGuarded(*theirs[their], mapping); };
    // Does every entry of one side (mine when mineFirst) find an equal one on the other?
    auto covered = [&](size_t count, size_t otherCount, bool mineFirst) {
        for (size_t index = 0; index < count; ++index) {
            bool found = false;
            for (size_t other = 0; other < otherCount && !found; ++other) found = mineFirst ? equal(index, other) : equal(other, index);
            if (!found) return false;
        }
        return true;
    };
    return covered(mine.size(), theirs.size(), true) && covered(theirs.size(), mine.size(), false);
}
//---------------------------------------------------------------------------
/// The comparisons the keys were taken from
std::vector<Expression*> joinKeySources(const JoinKeys& keys)
// In key order
{
    std::vector<Expression*> result;
    result.reserve(keys.keys.size());
    for (auto& key : keys.keys) result.push_back(key.source);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Join::Join(OperatorPtr left, OperatorPtr right, ExpressionPtr condition, JoinType type, bool sidesFixed)
    : BinaryOperator(std::move(left), std::move(right)), type(type), sidesFixed(sidesFixed)
// Adopts the condition, creates the marker of the mark joins, then marks the inputs
{
    this->condition = std::move(condition);
    this->condition.setParent(static_cast<Operator*>(this));
    if (joinTypePropertiesOf(type).hasMarker) assignIU(marker, this, std::make_unique<IU>(this->condition->getType(), "marker"));
    markByType();
}
//---------------------------------------------------------------------------
Join::Join()
// Constructor
{
}
//---------------------------------------------------------------------------
Join::~Join()
// Destructor
{
    marker.reset();
    magic.reset();
    condition.reset();
}
//---------------------------------------------------------------------------
void Join::markByType()
// Types with a NULL-extended input are outer joins; every type but inner is a barrier
{
    auto& properties = joinTypePropertiesOf(type);
    if (properties.nullSuppliesLeft || properties.nullSuppliesRight) markOuterJoin();
    if (type != JoinType::Inner) markBarrier();
}
//---------------------------------------------------------------------------
bool Join::producesLeftIUs() const
// By the type
{
    return joinTypePropertiesOf(type).producesLeft;
}
//---------------------------------------------------------------------------
bool Join::producesRightIUs() const
// By the type
{
    return joinTypePropertiesOf(type).producesRight;
}
//---------------------------------------------------------------------------
bool Join::preservesLeft() const
// By the type
{
    return joinTypePropertiesOf(type).preservesLeft;
}
//---------------------------------------------------------------------------
bool Join::preservesRight() const
// By the type
{
    return joinTypePropertiesOf(type).preservesRight;
}
//---------------------------------------------------------------------------
bool Join::canMergeLeftFilter() const
// By the type and, for a mark join, the marker's nullability
{
    return joinAllowsFilterMerge(joinTypePropertiesOf(type).mergeLeft, marker.get());
}
//---------------------------------------------------------------------------
bool Join::canMergeRightFilter() const
// By the type and, for a mark join, the marker's nullability
{
    return joinAllowsFilterMerge(joinTypePropertiesOf(type).mergeRight, marker.get());
}
//---------------------------------------------------------------------------
IU* Join::provideMarker(const char* name, TypeWord markerType)
// An existing marker stays as it is
{
    if (!marker) assignIU(marker, this, std::make_unique<IU>(markerType, name));
    return marker.get();
}
//---------------------------------------------------------------------------
void Join::assignMarker(std::unique_ptr<IU> iu)
// The previous marker is deleted
{
    assignIU(marker, this, std::move(iu));
}
//---------------------------------------------------------------------------
bool Join::swapInputs()
// Relinking each input reruns the propagation under the mirrored type
{
    type = mirrorJoinType(type);
    Operator* oldLeft = left.release();
    Operator* oldRight = right.release();
    left.link(this, oldRight);
    right.link(this, oldLeft);
    sidesFixed = true;
    return true;
}
//---------------------------------------------------------------------------
bool Join::swapInputsIfAllowed()
// Fixed sides stay
{
    return !sidesFixed && swapInputs();
}
//---------------------------------------------------------------------------
void Join::addCondition(ExpressionPtr predicate)
// The conjunction folds constants and flattens; the dependencies cached here go with the estimates
{
    ExpressionPtr combined = makeAnd(condition, predicate);
    condition = std::move(combined);
    condition.setParent(static_cast<Operator*>(this));
    invalidateEstimates();
}
//---------------------------------------------------------------------------
void Join::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Same shape and fields, equal inputs, and the same keys and residuals in any order
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& join = static_cast<const Join&>(other);
    if (!magic != !join.magic || !marker != !join.marker || type != join.type || method != join.method || sidesFixed != join.sidesFixed) return;
    std::optional<IUMapping> mapping;
    equalsInputs(mapping, join, state);
    if (!mapping) return;
    if (magic) {
        std::optional<IUMapping> magicMapping;
        equalsGuarded(magicMapping, magic.get(), join.magic.get(), state);
        if (!magicMapping || !mapping->merge(*magicMapping)) return;
    }

    // Splitting locates IUs through the link-cut forest, which restructures but does not change the trees
    JoinKeys mine, theirs;
    const_cast<Join*>(this)->splitCondition(mine, false);
    const_cast<Join&>(join).splitCondition(theirs, false);
    if (mine.keys.size() != theirs.keys.size() || mine.residuals.size() != theirs.residuals.size()) return;
    if (!joinConditionsMatch(joinKeySources(mine), joinKeySources(theirs), *mapping)) return;
    if (!joinConditionsMatch(mine.residuals, theirs.residuals, *mapping)) return;

    if (marker) {
        if (marker->type != join.marker->type) return;
        mapping->add(join.marker.get(), marker.get());
    }
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool Join::producesSingleTuple(bool exactlyOne)
// By the type: which inputs bound the output and whether a tuple may be lost
{
    auto single = [](OperatorPtr& input, bool one) { return input->producesSingleTupleGuarded(one); };
    switch (type) {
        case JoinType::Inner: return !exactlyOne && single(left, false) && single(right, false);
        case JoinType::LeftOuter: return single(left, exactlyOne) && single(right, false);
        case JoinType::RightOuter: return single(left, false) && single(right, exactlyOne);
        case JoinType::FullOuter: return false;
        case JoinType::LeftSemi:
        case JoinType::LeftAnti:
        case JoinType::LeftSingleInner: return !exactlyOne && single(left, false);
        case JoinType::RightSemi:
        case JoinType::RightAnti:
        case JoinType::RightSingleInner: return !exactlyOne && single(right, false);
        case JoinType::LeftMark:
        case JoinType::LeftSingle: return single(left, exactlyOne);
        case JoinType::RightMark:
        case JoinType::RightSingle: return single(right, exactlyOne);
    }
    return false;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Join::getFunctionalDependencies()
// Computed once by the type from the inputs' records; an input without a record counts as one without dependencies
{
    if (auto* cached = getCachedFunctionalDependencies()) return cached;
    const FunctionalDependencies none;
    auto of = [&](OperatorPtr& input) -> const FunctionalDependencies& {
        const FunctionalDependencies* dependencies = input->getFunctionalDependenciesGuarded();
        return dependencies ? *dependencies : none;
    };
    FunctionalDependencies result;
    switch (type) {
        case JoinType::Inner:
        case JoinType::LeftSingleInner:
        case JoinType::RightSingleInner: result = FunctionalDependencies::forInnerJoin(of(left), of(right), *condition); break;
        case JoinType::LeftOuter: result = FunctionalDependencies::forOuterJoin(of(left), of(right), *condition, left.get(), right.get(), false); break;
        case JoinType::RightOuter: result = FunctionalDependencies::forOuterJoin(of(right), of(left), *condition, right.get(), left.get(), false); break;
        case JoinType::FullOuter: result = FunctionalDependencies::forOuterJoin(of(left), of(right), *condition, left.get(), right.get(), true); break;
        case JoinType::LeftSemi:
        case JoinType::LeftAnti:
        case JoinType::LeftMark: result = of(left); break;
        case JoinType::RightSemi:
        case JoinType::RightAnti:
        case JoinType::RightMark: result = of(right); break;
        case JoinType::LeftSingle: result = FunctionalDependencies::forSingleJoin(of(left), of(right), *condition, left.get(), right.get()); break;
        case JoinType::RightSingle: result = FunctionalDependencies::forSingleJoin(of(right), of(left), *condition, right.get(), left.get()); break;
    }
    cacheFunctionalDependencies(std::make_unique<FunctionalDependencies>(std::move(result)));
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
void Join::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// One input alone when the other needs nothing (no pinned operator, no increment scan of an iteration being
// rewritten) and is not preserved, else both with copies that are merged again.
// The condition's equalities hold for every output row only when no side is preserved; where one is, they hold
// for the rows the other side contributes to matches, so only that side's copy learns them.
// The rows of a single join's checked side count in full, also those that a filter above drops: that side's
// rewrite knows only the condition's equalities.
{
    if (equivalence.tryReplace(self, pinned)) return;
    std::vector<Operator*> leftPinned, otherPinned;
    for (Operator* op : pinned) (left->lowestCommonAncestor(op) == left.get() ? leftPinned : otherPinned).push_back(op);
    bool preserving = preservesLeft() || preservesRight();
    bool countsLeft = countsMatchesOf(type, false), countsRight = countsMatchesOf(type, true);
    if (!preserving) equivalence.addPredicateEqualities(condition.get());
    // One input alone: the equivalence itself, or for a checked side one of its own whose substitutes it takes over
    auto rewriteOneInput = [&](OperatorPtr& input, std::vector<Operator*>& inputPinned, bool counted) {
        std::optional<IUEquivalence> countedEquivalence;
        if (counted) {
            countedEquivalence.emplace(equivalence.withoutClasses());
            countedEquivalence->addPredicateEqualities(condition.get());
        }
        IUEquivalence& inputEquivalence = countedEquivalence ? *countedEquivalence : equivalence;
        rewriteIUsGuarded(inputEquivalence, input, inputPinned);
        IUSubstitutionMapper mapper(inputEquivalence);
        condition->remapIUsGuarded(mapper);
        if (counted) equivalence.adoptSubstitutions(inputEquivalence);
    };
    if (otherPinned.empty() && !preservesRight() && !equivalence.readsRewrittenIncrement(right.get())) {
        rewriteOneInput(left, leftPinned, countsLeft);
    } else if (leftPinned.empty() && !preservesLeft() && !equivalence.readsRewrittenIncrement(left.get())) {
        rewriteOneInput(right, otherPinned, countsRight);
    } else {
        IUEquivalence leftSide = countsLeft ? equivalence.withoutClasses() : IUEquivalence(equivalence);
        IUEquivalence rightSide = countsRight ? equivalence.withoutClasses() : IUEquivalence(equivalence);
        if (countsLeft || (preserving && !preservesLeft())) leftSide.addPredicateEqualities(condition.get());
        if (countsRight || (preserving && !preservesRight())) rightSide.addPredicateEqualities(condition.get());
        rewriteIUsGuarded(leftSide, left, leftPinned);
        rewriteIUsGuarded(rightSide, right, otherPinned);
        IUSubstitutionMapper mapper(leftSide);
        condition->remapIUsGuarded(mapper);
        equivalence.mergeJoinSides(self, leftSide, rightSide);
    }
    // Operators the rewrite did not reach stay pinned
    pinned = std::move(leftPinned);
    pinned.insert(pinned.end(), otherPinned.begin(), otherPinned.end());
    std::sort(pinned.begin(), pinned.end());
}
//---------------------------------------------------------------------------
OperatorKind Join::getKind() const
// Join
{
    return OperatorKind::Join;
}
//---------------------------------------------------------------------------
OperatorPtr* Join::getInputSlot(unsigned index)
// Left at 0, right at 1, the magic input at 2
{
    return (index == 2) ? &magic : BinaryOperator::getInputSlot(index);
}
//---------------------------------------------------------------------------
int Join::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The marker; the inputs pass by the type, the magic input never
{
    if (marker && (!onlyUsed || marker->firstUse())) ius.push_back(&marker);
    auto& properties = joinTypePropertiesOf(type);
    if (!properties.producesRight) return 2;
    if (!properties.producesLeft) return 3;
    return 4;
}
//---------------------------------------------------------------------------
void Join::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The condition
{
    expressions.push_back(&condition);
}
//---------------------------------------------------------------------------
void Join::propagateOuterJoin()
// The right input first, then the left one; a missing input is skipped
{
    auto& properties = joinTypePropertiesOf(type);
    if (properties.nullSuppliesRight && right) right->setNullSupplied();
    if (properties.nullSuppliesLeft && left) left->setNullSupplied();
}
//---------------------------------------------------------------------------
void Join::propagateBarrier()
// The left input first, then the right one; a missing input is skipped
{
    auto& properties = joinTypePropertiesOf(type);
    if (properties.barsLeft && left) left->setBarrier(this);
    if (properties.barsRight && right) right->setBarrier(this);
}
//---------------------------------------------------------------------------
void Join::visitFields(const PlanSerializer& serializer)
// Inputs, condition, type (marking the inputs when read), method, then marker and magic input when present
{
    serializeInputs(serializer);
    serializer.expression("condition", condition, static_cast<Operator*>(this), false);
    serializer.member("type", &type, readJsonEnum<JoinType, joinTypeName>, writeJsonEnum<JoinType, joinTypeName>, JSONSerializer::Required);
    if (serializer.isReading()) {
        markByType();
        method = JoinMethod::Auto;
    }
    serializer.member("method", &method, readJsonEnum<JoinMethod, joinMethodName>, writeJsonEnum<JoinMethod, joinMethodName>, JSONSerializer::Optional);
    serializer.iu("marker", this, marker, true);
    serializer.input("magic", this, magic, true);
}
//---------------------------------------------------------------------------
void Join::deserialize(PlanReader& reader, const JSONValue& object)
// Reads the fields
{
    visitFields(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void Join::serialize(PlanWriter& writer)
// Writes the header and the fields
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
