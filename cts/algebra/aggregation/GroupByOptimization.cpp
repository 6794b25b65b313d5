#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/CoalesceExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/SimpleCaseExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The IU a value reads when it is a reference, else null
IU* referencedIU(const ExpressionPtr& value)
// References only
{
    return (value->getKind() == ExpressionKind::IURef) ? static_cast<IURefExpression&>(*value).getIU() : nullptr;
}
//---------------------------------------------------------------------------
/// A constant of type from an integer
std::unique_ptr<Expression> makeTypedConstant(TypeWord type, int64_t value)
// Cast from bigint
{
    return std::make_unique<ConstExpression>(Value::makeInt64(typeword::make(SqlTypeId::BigInt), value).castTo(type));
}
//---------------------------------------------------------------------------
/// Can a sum of type type be computed as a product with the count?
bool isMultipliable(TypeWord type)
// The multiplication must exist for the type
{
    TypeWord acceptedLeft = 0, acceptedRight = 0;
    return findBinaryFunction(operation::Mul, type, type, acceptedLeft, acceptedRight);
}
//---------------------------------------------------------------------------
/// Is the type a numeric or bignumeric?
bool isDecimalType(TypeWord type)
// Either width
{
    return isTypeId(type, SqlTypeId::Numeric) || isTypeId(type, SqlTypeId::BigNumeric);
}
//---------------------------------------------------------------------------
/// The decimal type a count takes in a product: every bigint fits
constexpr TypeWord decimalCountType = typeword::make(SqlTypeId::BigNumeric, 19, 0, true);
//---------------------------------------------------------------------------
/// The type a decimal constant keeps in its product with the count: its own
/// digits, so that the product stays within 38 digits and keeps the scale
TypeWord decimalFactorType(const Value& constant, TypeWord type)
// The sum's type when the constant is no decimal of its own
{
    TypeWord own = constant.type;
    return isDecimalType(own) ? typeword::withNullable(own, true) : typeword::withNullable(type, true);
}
//---------------------------------------------------------------------------
/// Does the product of a decimal constant and any count keep the scale of the
/// sum's type? A product that must give up fractional digits would round the sum
bool productKeepsScale(const Value& constant, TypeWord type)
// By the product's result type
{
    TypeWord product = binaryFunctionResultType(operation::Mul, decimalFactorType(constant, type), decimalCountType);
    return isDecimalType(product) && typeword::modifier2(product) == typeword::modifier2(type);
}
//---------------------------------------------------------------------------
/// CASE count WHEN 0 THEN NULL ELSE value END: the sum of a constant over
/// count rows, value being the constant (DISTINCT) or the constant times count
std::unique_ptr<Expression> makeSumOfConstant(const Value& constant, TypeWord type, bool distinct, IU* count)
// The constant is cast to the sum's type made nullable. A decimal constant is
// multiplied in its own type by the count as a decimal without a scale, so
// that the product keeps the sum's scale. A sum of smallint or integer is
// multiplied in bigint and cast back: the count alone may exceed the sum's
// type while the sum fits (a sum of zeros)
{
    TypeWord nullableType = typeword::withNullable(type, true);
    Value c = constant.castTo(nullableType);
    std::unique_ptr<Expression> value = std::make_unique<ConstExpression>(c);
    if (!distinct) {
        bool narrow = isTypeId(type, SqlTypeId::SmallInt) || isTypeId(type, SqlTypeId::Integer);
        TypeWord countType = nullableType;
        if (isDecimalType(type)) {
            countType = decimalCountType;
            value = std::make_unique<ConstExpression>(c.castTo(decimalFactorType(constant, type)));
        }
        if (narrow) {
            countType = typeword::make(SqlTypeId::BigInt, 0, 0, true);
            value = std::make_unique<ConstExpression>(c.castTo(countType));
        }
        value = std::make_unique<BinaryExpression>(operation::Mul, std::move(value), std::make_unique<CastExpression>(std::make_unique<IURefExpression>(count), countType));
        if (value->getType() != nullableType) value = std::make_unique<CastExpression>(std::move(value), nullableType);
    }
    std::vector<ExpressionPair> cases;
    cases.push_back({ExpressionPtr(nullptr, makeTypedConstant(nullableType, 0)), ExpressionPtr(nullptr, std::make_unique<ConstExpression>(Value::makeNull(nullableType)))});
    return std::make_unique<SimpleCaseExpression>(std::make_unique<IURefExpression>(count), std::move(cases), std::move(value));
}
//---------------------------------------------------------------------------
/// Does the grouping yield the row of its empty grouping set over an empty input?
bool yieldsEmptySetRow(const GroupBy& grouping)
// The empty set counts unless a key is grouped in every set
{
    if (std::find(grouping.groupingSets.begin(), grouping.groupingSets.end(), 0) == grouping.groupingSets.end()) return false;
    return std::all_of(grouping.keys.begin(), grouping.keys.end(), [](const GroupByKey& key) { return key.grouping != 0; });
}
//---------------------------------------------------------------------------
/// Does the aggregate have a value other than NULL over no rows (zero)?
bool countsRows(AggregateFunction op)
// The counts
{
    return op == AggregateFunction::CountStar || op == AggregateFunction::Count || op == AggregateFunction::RegrCount;
}
//---------------------------------------------------------------------------
/// The rows of input, those where the marker IU is NULL (rows padded by an
/// outer join) repeated to count copies
OperatorPtr repeatPaddedRows(OperatorPtr input, IU* marker, uint64_t count)
// An inner join with a table of the copy numbers: copy 1 for every row, the others for the padded rows
{
    TypeWord copyType = typeword::make(SqlTypeId::Integer);
    std::vector<NamedIU> columns;
    columns.push_back({"copy", std::make_unique<IU>(copyType, "copy")});
    IU* copy = columns.front().iu.get();
    std::vector<ExpressionPtr> numbers;
    for (uint64_t number = 1; number <= count; ++number) numbers.emplace_back(nullptr, makeTypedConstant(copyType, static_cast<int64_t>(number)));
    OperatorPtr copies(new InlineTable(std::move(columns), count, std::move(numbers)));
    std::vector<ExpressionPtr> either;
    either.emplace_back(nullptr, std::make_unique<ComparisonExpression>(std::make_unique<IURefExpression>(copy), makeTypedConstant(copyType, 1), ComparisonMode::Equal));
    either.emplace_back(nullptr, std::make_unique<UnaryExpression>(operation::IsNull, std::make_unique<IURefExpression>(marker)));
    ExpressionPtr condition(nullptr, std::make_unique<NaryExpression>(operation::Or, std::move(either)));
    return OperatorPtr(new Join(std::move(input), std::move(copies), std::move(condition), JoinType::Inner, false));
}
//---------------------------------------------------------------------------
/// Unnesting grouped every set by the outer keys, so a binding without
/// input rows lost the row of the empty grouping set. The grouping in self
/// becomes the right input of a left outer join with the domain of the
/// bindings, whose padded rows are that row: its keys and aggregates are
/// NULL, and a map above gives the set number and the counts their values
/// over no rows. Each outer IU is then replaced by its binding.
void keepEmptySetRows(GroupBy& grouping, IUEquivalence& equivalence, OperatorPtr& self, const std::vector<std::pair<IU*, IU*>>& outerKeys)
// The map takes over the IUs of the grouping set number and of the counts;
// the grouping produces new ones in their place
{
    IUEquivalence outerEquivalence(equivalence);
    OperatorPtr domainScan = outerEquivalence.makeDomainScan();
    std::vector<ExpressionPtr> comparisons;
    for (auto& [outer, key] : outerKeys) {
        IU* binding = outerEquivalence.substitute(outer);
        comparisons.push_back(makeIsComparison(binding, key));
        equivalence.setSubstitution(outer, binding);
    }
    for (auto& key : grouping.keys) {
        if (typeword::isNullable(key.iu->type)) continue;
        key.iu->forceNullable();
        for (IURefExpression* use : key.iu->uses()) use->updateType();
    }
    std::vector<ComputedIU> padded;
    auto takeOver = [&](std::unique_ptr<IU>& slot) {
        TypeWord type = slot->type;
        auto replacement = std::make_unique<IU>(type, slot->name);
        replacement->forceNullable();
        std::vector<ExpressionPtr> arguments;
        arguments.emplace_back(nullptr, std::make_unique<IURefExpression>(replacement.get()));
        arguments.emplace_back(nullptr, makeTypedConstant(typeword::withNullable(type, false), 0));
        std::unique_ptr<IU> taken = std::move(slot);
        attachIU(slot, &grouping, std::move(replacement));
        padded.emplace_back(nullptr, std::move(taken), std::make_unique<CoalesceExpression>(std::move(arguments)));
    };
    if (grouping.groupingIU) takeOver(grouping.groupingIU);
    for (auto& aggregate : grouping.aggregates)
        if (countsRows(aggregate.op)) takeOver(aggregate.iu);

    // Each listed empty set yields its own row: the padded row is repeated
    auto emptySets = static_cast<uint64_t>(std::count(grouping.groupingSets.begin(), grouping.groupingSets.end(), 0));
    IU* marker = nullptr;
    if (emptySets > 1) {
        if (!grouping.groupingIU) attachIU(grouping.groupingIU, &grouping, std::make_unique<IU>(typeword::make(SqlTypeId::BigInt), "grouping"));
        grouping.groupingIU->forceNullable();
        marker = grouping.groupingIU.get();
    }

    Operator* parent = self->getParent();
    OperatorPtr right(self.release());
    OperatorPtr result(new Join(std::move(domainScan), std::move(right), makeConjunction(comparisons), JoinType::LeftOuter, false));
    if (marker) result = repeatPaddedRows(std::move(result), marker, emptySets);
    if (!padded.empty()) result = OperatorPtr(new Map(std::move(result), std::move(padded)));
    self.assign(parent, result.release());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void GroupBy::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// The input first, then the values, then the rewrite of the phase
{
    if (phase == OptimizerPhase::ChoosePhysicalForms && tryEagerGroupJoin(context, self)) return;
    if (input) optimizeGuarded(context, phase, input);
    for (auto& value : values) value->simplifyGuarded(&context, phase, this, value, 0);
    if (phase == OptimizerPhase::Simplify) {
        replaceSumsOfConstants(context, self);
        return;
    }
    if (phase == OptimizerPhase::PushDownPredicates && tryReplaceByMap(context, self)) return;
    if (phase == OptimizerPhase::OrderJoins) reduceKeys();
    pruneUnreferenced();
    for (auto& key : keys) key.iu->restoreNullability();
    for (auto& aggregate : aggregates) aggregate.iu->restoreNullability();
    if (groupingIU) groupingIU->restoreNullability();
}
//---------------------------------------------------------------------------
void GroupBy::replaceSumsOfConstants(OptimizerOptions& context, OperatorPtr& self)
// The sums leave the grouping; a map above computes them from a count(*)
{
    // The sums' IUs move into the map: not while temp scans read this grouping
    if (firstReference()) return;
    std::vector<uint32_t> positions;
    IU* count = nullptr;
    for (uint32_t position = 0; position < aggregates.size(); ++position) {
        auto& aggregate = aggregates[position];
        if (aggregate.op == AggregateFunction::CountStar) count = aggregate.iu.get();
        if (aggregate.op != AggregateFunction::Sum || values[aggregate.arg]->getKind() != ExpressionKind::Const) continue;
        if (!aggregate.distinct && !isMultipliable(typeword::withNullable(aggregate.iu->type, true))) return;
        // A sum whose product would round stays an aggregate
        if (!aggregate.distinct && isDecimalType(aggregate.iu->type) && !productKeepsScale(static_cast<ConstExpression&>(*values[aggregate.arg]).getValue(), aggregate.iu->type)) continue;
        // A 64-bit decimal sum runs over all 64 bits, beyond the digits of
        // its type, which the product's cast back to that type would check
        if (!aggregate.distinct && isTypeId(aggregate.iu->type, SqlTypeId::Numeric)) continue;
        positions.push_back(position);
    }
    if (positions.empty()) return;
    if (!count) {
        auto& countStar = aggregates.emplace_back();
        attachIU(countStar.iu, this, std::make_unique<IU>(typeword::make(SqlTypeId::BigInt), "count"));
        count = countStar.iu.get();
    }
    std::vector<Aggregate> sums(positions.size());
    for (size_t index = positions.size(); index-- > 0;) {
        sums[index] = std::move(aggregates[positions[index]]);
        if (positions[index] + 1 != aggregates.size()) aggregates[positions[index]] = std::move(aggregates.back());
        aggregates.pop_back();
    }
    std::vector<ComputedIU> columns;
    for (auto& sum : sums) {
        auto& constant = static_cast<ConstExpression&>(*values[sum.arg]).getValue();
        auto result = makeSumOfConstant(constant, sum.iu->type, sum.distinct, count);
        columns.emplace_back(nullptr, std::move(sum.iu), std::move(result));
    }
    invalidateEstimates();
    Operator* parent = getParent();
    OperatorPtr grouping(self.release());
    self.assign(parent, new Map(std::move(grouping), std::move(columns)));
    optimizeGuarded(context, OptimizerPhase::Simplify, self);
}
//---------------------------------------------------------------------------
bool GroupBy::tryReplaceByMap(OptimizerOptions& context, OperatorPtr& self)
// Every group is one input row: keys read their values, aggregates take their single-row values
{
    if (!input || !groupingSets.empty() || firstReference()) return false;
    bool isStatic = groupingMode == GroupingMode::Static;
    if (!input->producesSingleTupleGuarded(isStatic)) {
        if (isStatic) return false;
        const FunctionalDependencies* dependencies = input->getFunctionalDependenciesGuarded();
        if (!dependencies || !dependencies->hasKey) return false;
        // A collated key merges rows that differ in their bytes: it keys nothing
        IUSet keyValues;
        for (auto& key : keys)
            if (IU* iu = referencedIU(values[key.arg]); iu && !isCollated(&key.collate)) keyValues.insert(iu);
        if (!dependencies->isKey(keyValues)) return false;
    }
    std::vector<ComputedIU> columns;
    std::vector<IU*> valueIUs(values.size());
    for (size_t index = 0; index < values.size(); ++index) {
        valueIUs[index] = referencedIU(values[index]);
        if (valueIUs[index]) continue;
        auto iu = std::make_unique<IU>(values[index]->getType(), std::string());
        valueIUs[index] = iu.get();
        columns.emplace_back(nullptr, std::move(iu), values[index].release());
    }
    for (auto& key : keys) columns.emplace_back(nullptr, std::move(key.iu), std::make_unique<IURefExpression>(valueIUs[key.arg]));
    for (auto& aggregate : aggregates) {
        uint32_t arity = aggregateFunctionArity(aggregate.op);
        IU* x = (arity >= 1) ? valueIUs[aggregate.arg] : nullptr;
        IU* y = (arity == 2) ? valueIUs[aggregate.arg2] : nullptr;
        TypeWord type = aggregate.iu->type;
        columns.emplace_back(nullptr, std::move(aggregate.iu), makeSingleRowAggregate(aggregate.op, type, x, y));
    }
    replaceOperator(self, OperatorPtr(new Map(OperatorPtr(input.release()), std::move(columns))));
    optimizeGuarded(context, OptimizerPhase::PushDownPredicates, self);
    return true;
}
//---------------------------------------------------------------------------
void GroupBy::reduceKeys()
// Keys outside a minimal determining subset become "any" aggregates; the
// dependencies hold between byte-equal values, so a collated key, which
// merges values that differ, leaves the keys as they are
{
    if (keys.empty() || !groupingSets.empty() || !input) return;
    IUSet keyValues;
    for (auto& key : keys) {
        IU* iu = referencedIU(values[key.arg]);
        if (!iu || isCollated(&key.collate)) return;
        keyValues.insert(iu);
    }
    const FunctionalDependencies* dependencies = input->getFunctionalDependenciesGuarded();
    if (!dependencies) return;
    dependencies->minimize(keyValues);
    // Without keys the grouping would yield a row over an empty input: one key stays
    if (keyValues.empty()) keyValues.insert(referencedIU(values[keys.front().arg]));
    bool changed = false;
    for (size_t position = 0; position < keys.size();) {
        if (keyValues.contains(referencedIU(values[keys[position].arg]))) {
            ++position;
            continue;
        }
        auto& any = aggregates.emplace_back();
        any.op = AggregateFunction::Any;
        any.arg = keys[position].arg;
        any.iu = std::move(keys[position].iu);
        if (position + 1 != keys.size()) keys[position] = std::move(keys.back());
        keys.pop_back();
        changed = true;
    }
    if (changed) invalidateEstimates();
}
//---------------------------------------------------------------------------
void GroupBy::pruneUnreferenced()
// Unused aggregates go; the values nothing refers to any longer follow, the indices are renumbered
{
    // The dependencies derived above may name the removed IUs
    if (std::erase_if(aggregates, [](const Aggregate& aggregate) { return !aggregate.iu->firstUse(); })) invalidateEstimates();
    std::vector<bool> used(values.size());
    for (auto& key : keys) used[key.arg] = true;
    for (auto& aggregate : aggregates) {
        uint32_t arity = aggregateFunctionArity(aggregate.op);
        if (arity >= 1) used[aggregate.arg] = true;
        if (arity == 2) used[aggregate.arg2] = true;
    }
    for (auto& list : orders)
        for (auto& entry : list) used[entry.value] = true;
    if (std::find(used.begin(), used.end(), false) == used.end()) return;
    std::vector<uint32_t> renumbered(values.size());
    uint32_t kept = 0;
    for (uint32_t position = 0; position < values.size(); ++position) {
        if (!used[position]) continue;
        renumbered[position] = kept;
        if (kept != position) values[kept] = std::move(values[position]);
        ++kept;
    }
    values.resize(kept);
    for (auto& key : keys) key.arg = renumbered[key.arg];
    for (auto& aggregate : aggregates) {
        uint32_t arity = aggregateFunctionArity(aggregate.op);
        if (arity >= 1) aggregate.arg = renumbered[aggregate.arg];
        if (arity == 2) aggregate.arg2 = renumbered[aggregate.arg2];
    }
    for (auto& list : orders)
        for (auto& entry : list) entry.value = renumbered[entry.value];
}
//---------------------------------------------------------------------------
void GroupBy::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// The input is rewritten under a copy; a static grouping may become a group
// join, else the grouping also groups by the outer IUs' substitutes
{
    if (equivalence.tryReplace(self, pinned)) return;
    IUEquivalence inputEquivalence(equivalence);
    if (input) {
        rewriteIUsGuarded(inputEquivalence, input, pinned);
        IUSubstitutionMapper mapper(inputEquivalence);
        for (auto& value : values) value->remapIUsGuarded(mapper);
    }
    const IUSet& outerIUs = equivalence.getContext()->requiredIUs;
    if (outerIUs.empty()) return;
    if (groupingMode == GroupingMode::Static && unnestStatic(equivalence, self, inputEquivalence)) return;
    bool emptySetRow = groupingMode == GroupingMode::Regular && yieldsEmptySetRow(*this);
    groupingMode = GroupingMode::Regular;
    for (auto& aggregate : aggregates) {
        uint32_t arity = aggregateFunctionArity(aggregate.op);
        TypeWord argumentTypes[2] = {0, 0};
        if (arity >= 1) argumentTypes[0] = values[aggregate.arg]->getType();
        if (arity == 2) argumentTypes[1] = values[aggregate.arg2]->getType();
        aggregate.iu->type = aggregateResultType(aggregate.op, argumentTypes, arity, false);
        aggregate.iu->forceNullable();
        for (IURefExpression* use : aggregate.iu->uses()) use->updateType();
    }
    std::vector<std::pair<IU*, IU*>> outerKeys;
    for (IU* outer : outerIUs) {
        uint32_t position = 0;
        IU* key = findOrAddKey(std::make_unique<IURefExpression>(inputEquivalence.substitute(outer)), Collation{}, nullptr, &position);
        if (keys[position].grouping) {
            // A key of some sets only leaves the bindings together in the
            // others: the binding gets a key of its own, grouped in every set
            uint32_t arg = keys[position].arg;
            auto& added = keys.emplace_back();
            added.arg = arg;
            attachIU(added.iu, this, std::make_unique<IU>(values[arg]->getType(), key->name));
            key = added.iu.get();
        }
        equivalence.setSubstitution(outer, key);
        outerKeys.emplace_back(outer, key);
    }
    if (emptySetRow) keepEmptySetRows(*this, equivalence, self, outerKeys);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
