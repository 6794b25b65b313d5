#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/rewrites/NullabilityWorklist.hpp"
#include "cts/algebra/rewrites/PredicatePushDown.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates maps through this factory
const OperatorFactoryRegistration mapRegistration(OperatorKind::Map, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<Map>(); });
//---------------------------------------------------------------------------
/// May an expression take the place of the use? It must sit in an expression
/// slot with a parent, and not be a temp scan's column, which reads a plain IU
bool isReplaceableUse(const IURefExpression& use)
// Tests the slot and the parent
{
    if (!use.getOwnerSlot() || use.getParent().isNull()) return false;
    Operator* op = use.getParent().getOperator();
    return !op || op->getKind() != OperatorKind::TempScan;
}
//---------------------------------------------------------------------------
/// Does a join lie between the anchor and the operator that holds the use
/// above it (that operator included)? A join evaluates its condition and
/// feeds the operators above it once per pair, not once per anchor tuple
bool isJoinOnTheWay(Operator* anchor, const IURefExpression& use)
// Up the parent links from the anchor to the holder
{
    Operator* holder = use.getParent().isNull() ? nullptr : use.getOperator();
    if (!holder || holder == anchor || holder->lowestCommonAncestor(anchor) != holder) return false;
    for (Operator* op = anchor->getParent(); op; op = op->getParent()) {
        if (op->getKind() == OperatorKind::Join) return true;
        if (op == holder) return false;
    }
    return false;
}
//---------------------------------------------------------------------------
/// Folds the expressions above a replaced use into constants while they
/// fold; the first that does not fold (or has no slot), null when the walk
/// reaches the operator
Expression* foldUpwards(Expression* parent)
// Each folded parent is gone: its own parent is taken before folding
{
    while (parent && parent->getOwnerSlot()) {
        Expression* next = parent->getParentExpression();
        if (!parent->foldToConstant(*parent->getOwnerSlot(), 0, false)) return parent;
        parent = next;
    }
    return parent;
}
//---------------------------------------------------------------------------
/// Hands a comparison that a propagated constant reached to the predicate
/// push-down when it is a condition of a select or one of its conjuncts
void pushDownReachedComparison(Expression& comparison)
// Only a select's condition filters: a comparison computing a value must stay
{
    if (comparison.getKind() != ExpressionKind::Compare) return;
    ExpressionParent parent = comparison.getParent();
    if (Operator* op = parent.getOperator()) {
        ExpressionPtr* slot = comparison.getOwnerSlot();
        if (slot && op->getKind() == OperatorKind::Select && pushDownPredicate(op, op->getInput(0), *slot)) slot->assign(op, makeBoolConstant(true));
        return;
    }
    Expression* conjunction = parent.getExpression();
    if (!conjunction || conjunction->getKind() != ExpressionKind::Nary || static_cast<NaryExpression*>(conjunction)->getOperation() != operation::And || !conjunction->getOwnerSlot()) return;
    Operator* op = conjunction->getParent().getOperator();
    if (!op) return;
    // The conjunction is split, the comparison moved when it can be, and the rest joined again in its place
    ExpressionPtr* conjunctionSlot = conjunction->getOwnerSlot();
    std::vector<ExpressionPtr> conjuncts = splitConjunction(ExpressionPtr(nullptr, conjunctionSlot->release()));
    for (auto& conjunct : conjuncts) conjunct.setParent(op);
    for (size_t position = 0; position < conjuncts.size(); ++position) {
        if (conjuncts[position].get() != &comparison) continue;
        if (op->getKind() == OperatorKind::Select && pushDownPredicate(op, op->getInput(0), conjuncts[position])) {
            if (position + 1 != conjuncts.size()) conjuncts[position] = std::move(conjuncts.back());
            conjuncts.pop_back();
        }
        break;
    }
    ExpressionPtr rebuilt = makeConjunction(conjuncts);
    conjunctionSlot->assign(op, rebuilt.release());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Map::Map(OperatorPtr input, std::vector<ComputedIU> values)
    : UnaryOperator(std::move(input)), values(std::move(values))
// The map becomes producer and parent of the values
{
    setComputedIUOwner(this->values, this);
}
//---------------------------------------------------------------------------
Map::Map()
// Constructor
{
}
//---------------------------------------------------------------------------
Map::~Map()
// The values die before the input
{
}
//---------------------------------------------------------------------------
bool Map::propagateConstant(Operator* anchor, ComputedIU& value)
// Takes the first use not left in place, again and again: folding may delete later uses, so no pointer to one is kept
{
    if (!value.expression->isConstant()) return false;
    IU* iu = value.iu.get();
    bool nullable = typeword::isNullable(iu->type), ok = true;
    std::vector<const IURefExpression*> leftInPlace;
    while (true) {
        IURefExpression* use = iu->firstUse();
        while (use && std::find(leftInPlace.begin(), leftInPlace.end(), use) != leftInPlace.end()) use = use->getNextUse();
        if (!use) break;
        // An outer join between the use and the anchor may turn the value into NULL on the way
        if ((nullable && isNullSuppliedOnTheWay(anchor, *use)) || !isReplaceableUse(*use)) {
            ok = false;
            leftInPlace.push_back(use);
            continue;
        }
        // The last use takes the expression itself when every use before took a copy
        bool last = !use->getNextUse();
        std::unique_ptr<Expression> replacement = (last && ok) ? value.expression.release() : value.expression->cloneGuarded(nullptr);
        Expression* parent = use->getParentExpression();
        std::unique_ptr<Expression> removed;
        use->getOwnerSlot()->exchange(std::move(replacement), removed);
        removed.reset();
        if (Expression* reached = foldUpwards(parent)) pushDownReachedComparison(*reached);
    }
    return !iu->firstUse();
}
//---------------------------------------------------------------------------
bool Map::dissolveValue(OptimizerOptions& context, OptimizerPhase phase, ComputedIU& value)
// Unused, propagated constant, moved into its single use, or a pure copy of an IU of the same type (from PushDownPredicates)
{
    IU* iu = value.iu.get();
    if (!iu->firstUse()) return true;
    value.expression->simplifyGuarded(&context, phase, this, value.expression, 0);
    iu->restoreNullability();
    if (value.expression->isConstant() && propagateConstant(this, value)) return true;

    // A single use takes the expression over, unless an outer join on the
    // way may make the value NULL (its nullability is then forced, or the
    // expression is nullable itself). A volatile value stays: a join or an
    // unnest on the way would evaluate it once per output tuple instead of
    // once per tuple of the map. A value over a single tuple (a scalar
    // subquery's) stays below a join on the way, which would evaluate it
    // once per tuple of the join's other side
    IURefExpression* use = iu->firstUse();
    if (iu->hasSingleUse() && !value.expression->isVolatile() && isReplaceableUse(*use) && !(typeword::isNullable(use->getType()) && (iu->nullabilityForced || isNullSuppliedOnTheWay(this, *use))) &&
        !(isJoinOnTheWay(this, *use) && producesSingleTuple(false))) {
        use->getOwnerSlot()->replace(value.expression.release());
        return true;
    }

    // The users of a copy read the original directly
    if (phase >= OptimizerPhase::PushDownPredicates && value.expression->getKind() == ExpressionKind::IURef) {
        IU* original = static_cast<IURefExpression&>(*value.expression).getIU();
        if (original && original->type == iu->type) {
            iu->replaceUses(original);
            return true;
        }
    }
    return false;
}
//---------------------------------------------------------------------------
void Map::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal inputs, then pairwise equal value types and expressions; each value IU maps onto its partner
{
    result.reset();
    if (other.getKind() != OperatorKind::Map) return;
    auto& map = static_cast<const Map&>(other);
    if (map.values.size() != values.size()) return;
    std::optional<IUMapping> mapping;
    equalsGuarded(mapping, input.get(), map.input.get(), state);
    if (!mapping) return;
    for (size_t index = 0; index < values.size(); ++index) {
        const ComputedIU &mine = values[index], &theirs = map.values[index];
        if (mine.iu->type != theirs.iu->type || !mine.expression->equalsWithMappingGuarded(*theirs.expression, *mapping)) return;
        mapping->add(theirs.iu.get(), mine.iu.get());
    }
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool Map::producesSingleTuple(bool exactlyOne)
// As the input
{
    return input->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Map::getFunctionalDependencies()
// The input's, and each value determined by the IUs it reads; volatile values only over at most one tuple
{
    if (auto* cached = getCachedFunctionalDependencies()) return cached;
    std::unique_ptr<FunctionalDependencies> dependencies = copyInputDependencies(*this);
    bool singleTuple = producesSingleTuple(false);
    for (auto& value : values)
        if (singleTuple || !value.expression->isVolatile()) dependencies->addDependency(value.expression->getIUs(), value.iu.get());
    cacheFunctionalDependencies(std::move(dependencies));
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
double Map::estimateCardinality(OptimizerOptions& context)
// The input's estimate; each value IU takes its expression's estimate
{
    if (getCardinality() >= 0) return getCardinality();
    setCardinality(input->estimateCardinalityGuarded(context));
    for (auto& value : values) value.iu->estimate = value.expression->getEstimateGuarded(getEstimationContext(context));
    return getCardinality();
}
//---------------------------------------------------------------------------
void Map::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// Compacts the kept values to the front in place, moves constants into a one-row inline table below, and removes the map when none is left
{
    optimizeGuarded(context, phase, input);
    size_t kept = 0;
    for (size_t index = 0; index < values.size(); ++index) {
        if (dissolveValue(context, phase, values[index])) continue;
        if (kept != index) values[kept] = std::move(values[index]);
        ++kept;
    }
    // The dependencies derived above may name the removed IUs
    if (kept != values.size()) invalidateEstimates();
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(kept), values.end());
    if (!values.empty() && input->getKind() == OperatorKind::InlineTable) {
        auto& table = static_cast<InlineTable&>(*input);
        if (table.getCount() == 1) moveConstantsInto(table);
    }
    if (values.empty()) replaceByInput(self);
}
//---------------------------------------------------------------------------
void Map::moveConstantsInto(InlineTable& table)
// Each moved value's place is taken by the last value, which is looked at next
{
    for (size_t position = 0; position < values.size();) {
        ComputedIU& value = values[position];
        if (!value.expression->getIUs().empty()) {
            ++position;
            continue;
        }
        table.appendColumn({"v", detachIU(value.iu)}, value.expression.release());
        if (position + 1 != values.size()) value = std::move(values.back());
        values.pop_back();
    }
}
//---------------------------------------------------------------------------
void Map::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Transparent: rewrites the input with the same equivalence, then remaps the values
{
    if (equivalence.tryReplace(self, pinned)) return;
    rewriteIUsGuarded(equivalence, input, pinned);
    IUSubstitutionMapper mapper(equivalence);
    for (auto& value : values) value.expression->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
OperatorKind Map::getKind() const
// Map
{
    return OperatorKind::Map;
}
//---------------------------------------------------------------------------
int Map::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The value IUs; the input's pass through
{
    for (auto& value : values)
        if (!onlyUsed || value.iu->firstUse()) ius.push_back(&value.iu);
    return 1;
}
//---------------------------------------------------------------------------
void Map::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The value expressions in value order
{
    for (auto& value : values) expressions.push_back(&value.expression);
}
//---------------------------------------------------------------------------
void Map::collectNarrowableIUs(std::vector<IU*>& narrowable)
// Compares each value IU with its expression; while optimize runs, a value
// dissolved or moved up has neither
{
    for (auto& value : values)
        if (value.iu && value.expression && typeword::isNullable(value.iu->type) && !typeword::isNullable(value.expression->getType())) narrowable.push_back(value.iu.get());
}
//---------------------------------------------------------------------------
void Map::visitFields(const PlanSerializer& serializer)
// The input, then the values as {"iu", "exp"}
{
    serializeInputs(serializer);
    visitComputedIUs(serializer, "values", "exp", values, this, false);
}
//---------------------------------------------------------------------------
void Map::deserialize(PlanReader& reader, const JSONValue& object)
// Reads the fields
{
    visitFields(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void Map::serialize(PlanWriter& writer)
// Writes the header and the fields
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
