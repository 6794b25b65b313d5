#include "cts/algebra/sort/Sort.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/sort/OrderEntry.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "infra/util/Collation.hpp"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates sorts through this factory
const OperatorFactoryRegistration sortRegistration(OperatorKind::Sort, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<Sort>(); });
//---------------------------------------------------------------------------
/// The IU of a plain column reference, null for other expressions
IU* sortReferencedIU(const Expression& expression)
// The bound IU of an IU reference
{
    return (expression.getKind() == ExpressionKind::IURef) ? static_cast<const IURefExpression&>(expression).getIU() : nullptr;
}
//---------------------------------------------------------------------------
/// The members of one sort key in plan JSON
void visitSortSpec(SortSpec& spec, const PlanSerializer& serializer, Operator* owner)
// The value, the collation always, the flags when set
{
    serializer.expression("value", spec.value, ExpressionParent(owner), false);
    serializer.member("collate", &spec.collation, readJsonCollation, writeJsonCollation, JSONSerializer::Optional);
    serializer.member("descending", &spec.descending, readJsonBool, writeJsonBool, spec.descending ? JSONSerializer::Optional : JSONSerializer::Omit);
    serializer.member("nullsFirst", &spec.nullsFirst, readJsonBool, writeJsonBool, spec.nullsFirst ? JSONSerializer::Optional : JSONSerializer::Omit);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Sort::Sort(OperatorPtr input, std::vector<SortSpec> order, uint64_t limit, uint64_t offset, uint32_t distinct, bool forceExecution)
    : UnaryOperator(std::move(input)), order(std::move(order)), limit(limit), offset(offset), distinct(distinct), forceExecution(forceExecution)
// The sort becomes the parent of every key value; a sort that drops tuples guards its input
{
    for (auto& spec : this->order) spec.value.setParent(ExpressionParent(static_cast<Operator*>(this)));
    markBarrierWhenDropping();
}
//---------------------------------------------------------------------------
Sort::Sort()
// Constructor
{
}
//---------------------------------------------------------------------------
Sort::~Sort()
// The members die in reverse order: the order groups before the keys
{
}
//---------------------------------------------------------------------------
void Sort::markBarrierWhenDropping()
// A filter below a limit, an offset or a DISTINCT ON would change which tuples they keep
{
    if (limit || offset || distinct) markBarrier();
}
//---------------------------------------------------------------------------
void Sort::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal inputs, numbers and keys position by position; forceExecution and duplicateFree do not count
{
    result.reset();
    if (other.getKind() != OperatorKind::Sort) return;
    auto& sort = static_cast<const Sort&>(other);
    if (sort.order.size() != order.size() || sort.orderGroups.size() != orderGroups.size() || sort.limit != limit || sort.offset != offset || sort.distinct != distinct) return;
    std::optional<IUMapping> mapping;
    equalsGuarded(mapping, input.get(), sort.input.get(), state);
    if (!mapping) return;
    for (size_t index = 0; index < order.size(); ++index) {
        const SortSpec &mine = order[index], &theirs = sort.order[index];
        if (mine.descending != theirs.descending || mine.nullsFirst != theirs.nullsFirst || !sameCollation(mine.collation, theirs.collation)) return;
        if (!mine.value->equalsWithMappingGuarded(*theirs.value, *mapping)) return;
    }
    for (size_t index = 0; index < orderGroups.size(); ++index)
        if (!orderGroups[index]->equalsWithMappingGuarded(*sort.orderGroups[index], *mapping)) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool Sort::producesSingleTuple(bool exactlyOne)
// Never per group; a limit of 1 gives at most one; an offset may skip the only tuple
{
    if (!orderGroups.empty()) return false;
    if (!exactlyOne && limit == 1) return true;
    if (offset) return false;
    return input->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Sort::getFunctionalDependencies()
// The input's
{
    return cacheInputDependencies(*this);
}
//---------------------------------------------------------------------------
double Sort::estimateCardinality(OptimizerOptions& context)
// The input's estimate, cut by a global limit and by the number of DISTINCT ON groups (per order group)
{
    if (getCardinality() >= 0) return getCardinality();
    double result = input->estimateCardinalityGuarded(context);
    if (limit && orderGroups.empty() && result > static_cast<double>(limit)) result = static_cast<double>(limit);
    if (distinct) {
        std::vector<Expression*> values;
        for (auto& group : orderGroups) values.push_back(group.get());
        for (uint32_t index = 0; index < distinct && index < order.size(); ++index) values.push_back(order[index].value.get());
        result = std::min(result, combinedDistinctCountOf(getEstimationContext(context), values.data(), static_cast<uint32_t>(values.size())));
    }
    setCardinality(result);
    return getCardinality();
}
//---------------------------------------------------------------------------
bool Sort::isNeeded()
// Forced execution, an offset or a DISTINCT always count; removing a DISTINCT would let duplicates through
{
    if (forceExecution || offset || distinct) return true;
    if (input->producesSingleTupleGuarded(false)) return false;
    return !getParent() || limit;
}
//---------------------------------------------------------------------------
void Sort::updateDuplicateFreedom()
// The IUs of the plain column references among the keys and order groups must form a key of the input
{
    duplicateFree = false;
    const FunctionalDependencies* dependencies = getFunctionalDependencies();
    if (!dependencies || !dependencies->hasKey) return;
    IUSet columns;
    for (auto& group : orderGroups)
        if (IU* iu = sortReferencedIU(*group)) columns.insert(iu);
    for (auto& spec : order)
        if (IU* iu = sortReferencedIU(*spec.value)) columns.insert(iu);
    duplicateFree = dependencies->isKey(columns);
}
//---------------------------------------------------------------------------
void Sort::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// Optimises the input, vanishes when not needed, else simplifies its expressions; ChoosePhysicalForms decides duplicate freedom and may hand the DISTINCT to a grouping
{
    optimizeGuarded(context, phase, input);
    if (!isNeeded()) {
        replaceByInput(self);
        return;
    }
    for (auto& spec : order) spec.value->simplifyGuarded(&context, phase, this, spec.value, 0);
    for (auto& group : orderGroups) group->simplifyGuarded(&context, phase, this, group, 0);
    if (phase != OptimizerPhase::ChoosePhysicalForms) return;
    updateDuplicateFreedom();
    if (distinct) {
        replaceDistinctByGrouping(context);
        return;
    }
    if (!orderGroups.empty()) return;
    useIndexOrder(self);
}
//---------------------------------------------------------------------------
bool Sort::useIndexOrder(OperatorPtr& self)
// The keys must continue the index order where the prefix of key columns
// fixed by "=" or "is" ends (position k after the k key columns is the
// tuple id), unless the fixed columns form a key; a limit or an offset
// needs every restriction served by the index
{
    if (input->getKind() != OperatorKind::TableScan) return false;
    // The kind alone does not make an operator a scan with a table behind it
    auto* tableScan = dynamic_cast<TableScan*>(input.get());
    if (!tableScan) return false;
    auto& scan = *tableScan;
    std::optional<TableScan::IndexScan>& indexScan = scan.getIndexScan();
    if (!indexScan || !indexScan->index) return false;
    const std::vector<IndexColumn>& keys = indexScan->index->columns;
    size_t served = indexScan->prefixRestrictionIndexes.size() + (indexScan->rangeRestrictionIndex ? 1 : 0);
    if ((limit || offset) && (!scan.getResiduals().empty() || served != scan.getRestrictions().size())) return false;
    if (!order.empty()) {
        // Does order entry e match key position j (j == keys.size(): the tuple id)?
        auto matches = [&](const SortSpec& entry, size_t position) {
            IU* iu = sortReferencedIU(*entry.value);
            if (position == keys.size()) return iu == scan.getTid() && !entry.descending;
            const IndexColumn& key = keys[position];
            if (key.column >= scan.getAttributes().size() || iu != scan.getAttributes()[key.column].iu.get()) return false;
            // A sort key's nullsFirst places NULL before the values ahead of
            // a descending key's reversal, an index key's in the final order
            bool nullsLead = entry.nullsFirst != entry.descending;
            return sameCollation(entry.collation, key.collate) && entry.descending == !key.ascending && nullsLead == key.nullsFirst;
        };
        for (auto& entry : order)
            if (!sortReferencedIU(*entry.value)) return false;
        size_t start = 0;
        while (start <= keys.size() && !matches(order[0], start)) ++start;
        if (start > keys.size() || start + order.size() - 1 > keys.size()) return false;
        for (size_t index = 1; index < order.size(); ++index)
            if (!matches(order[index], start + index)) return false;
        // Only the columns fixed by "=" or "is" leave the order to the next
        // position: behind a range the index order is the range column's
        size_t fixed = indexScan->prefixRestrictionIndexes.size();
        if (start != fixed) {
            const FunctionalDependencies* dependencies = getFunctionalDependencies();
            if (!dependencies || !dependencies->hasKey || fixed > keys.size()) return false;
            IUSet prefix;
            for (size_t position = 0; position < fixed; ++position) prefix.insert(scan.getAttributes()[keys[position].column].iu.get());
            if (!dependencies->isKey(prefix)) return false;
        }
    }
    // On a partitioned table the order holds within one partition only, and
    // a lookup over every partition counts no limit or offset
    if (const CatalogTable* table = scan.getTable(); table && !table->partitionKey.empty()) {
        std::unordered_set<uint32_t> fixedColumns;
        for (uint32_t restriction : indexScan->prefixRestrictionIndexes) fixedColumns.insert(scan.getRestrictions()[restriction].attribute);
        for (uint32_t column : table->partitionKey)
            if (!fixedColumns.count(column)) return false;
    }
    indexScan->limit = limit;
    indexScan->offset = offset;
    if (forceExecution)
        replaceOperator(self, OperatorPtr(nullptr, new Temp(OperatorPtr(nullptr, input.release()))));
    else
        replaceByInput(self);
    return true;
}
//---------------------------------------------------------------------------
void Sort::replaceDistinctByGrouping(OptimizerOptions& context)
// Sorting N tuples must cost more than grouping them into D groups and sorting those;
// each key then reads the grouping's key IU, which also replaces the key's IU above the sort.
// A key that no longer reads its IU (simplified to a constant) leaves that IU unknown, and
// the IU would not pass the grouping: such a DISTINCT stays in the sort. The order groups
// are keys of the DISTINCT as well, so they become keys of the grouping first
{
    if (!distinct || distinct != order.size()) return;
    std::vector<Expression*> values;
    for (auto& group : orderGroups) {
        if (!sortReferencedIU(*group)) return;
        values.push_back(group.get());
    }
    IUSet keys;
    for (auto& spec : order) {
        IU* key = sortReferencedIU(*spec.value);
        if (!key) return;
        keys.insert(key);
        values.push_back(spec.value.get());
    }
    for (auto& group : orderGroups) keys.insert(sortReferencedIU(*group));
    // Only the keys pass a grouping: a DISTINCT ON whose other columns are
    // read above keeps the first tuple of each group in the sort
    for (IU* iu : computeAvailableIUs(input.get()))
        if (!keys.contains(iu) && !collectUsesOutside(iu, input.get()).empty()) return;
    double groups = combinedDistinctCountOf(getEstimationContext(context), values.data(), static_cast<uint32_t>(values.size()));
    double rows = input->estimateCardinalityGuarded(context);
    if (!(rows * std::log2(rows) > 2 * groups + groups * std::log2(groups))) return;

    invalidateEstimates();
    auto* grouping = new GroupBy(OperatorPtr(input.release()), GroupingMode::Regular);
    input.link(this, grouping);
    GroupByInterningIndex index;
    auto groupBy = [&](ExpressionPtr& slot, const Collation& collation) {
        std::unique_ptr<Expression> value = slot.release();
        IU* read = sortReferencedIU(*value);
        IU* key = grouping->findOrAddKey(std::move(value), collation, &index, nullptr);
        // The sort's reference may predate an outer join above that forced
        // the IU nullable; the key takes the place of the IU there
        if (read && typeword::isNullable(read->type) && !typeword::isNullable(key->type)) key->forceNullable();
        slot.assign(ExpressionParent(static_cast<Operator*>(this)), std::make_unique<IURefExpression>(key));
        if (read && read->firstUse()) read->replaceUsesOutside(key, this);
    };
    for (auto& group : orderGroups) groupBy(group, Collation{});
    for (auto& spec : order) groupBy(spec.value, spec.collation);
    distinct = 0;
}
//---------------------------------------------------------------------------
void Sort::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Rewrites the input and remaps the expressions; a limit, an offset or a DISTINCT then holds per binding of the
// outer IUs. Those choose among rows that a filter above drops: the input's rewrite knows no class learned above.
{
    if (equivalence.tryReplace(self, pinned)) return;
    bool choosesRows = (limit || offset || distinct) && equivalence.getContext();
    std::optional<IUEquivalence> rowsEquivalence;
    if (choosesRows) rowsEquivalence.emplace(equivalence.withoutClasses());
    IUEquivalence& inputEquivalence = rowsEquivalence ? *rowsEquivalence : equivalence;
    rewriteIUsGuarded(inputEquivalence, input, pinned);
    IUSubstitutionMapper mapper(inputEquivalence);
    for (auto& spec : order) spec.value->remapIUsGuarded(mapper);
    for (auto& group : orderGroups) group->remapIUsGuarded(mapper);
    if (!choosesRows) return;
    equivalence.adoptSubstitutions(inputEquivalence);

    // The substitutes of the outer IUs become order groups
    IUSet groups;
    for (auto& group : orderGroups)
        if (IU* iu = sortReferencedIU(*group)) groups.insert(iu);
    for (IU* outer : equivalence.getContext()->requiredIUs) {
        IU* substitute = equivalence.substitute(outer);
        if (groups.contains(substitute)) continue;
        groups.insert(substitute);
        orderGroups.emplace_back(ExpressionParent(static_cast<Operator*>(this)), std::make_unique<IURefExpression>(substitute));
    }
}
//---------------------------------------------------------------------------
OperatorKind Sort::getKind() const
// Sort
{
    return OperatorKind::Sort;
}
//---------------------------------------------------------------------------
int Sort::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/)
// Defines none, passes the input's through
{
    return 1;
}
//---------------------------------------------------------------------------
void Sort::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The key values, then the order groups
{
    for (auto& spec : order) expressions.push_back(&spec.value);
    for (auto& group : orderGroups) expressions.push_back(&group);
}
//---------------------------------------------------------------------------
void Sort::visitFields(const PlanSerializer& serializer)
// Input and keys always; the rest only when set
{
    serializeInputs(serializer);
    Operator* owner = this;
    serializer.recordList("order", order, false, [owner](SortSpec& spec, const PlanSerializer& element) { visitSortSpec(spec, element, owner); });
    serializer.expressionList("orderGroups", orderGroups, ExpressionParent(owner), true);
    serializer.member("limit", &limit, readJsonUInt64, writeJsonUInt64, limit ? JSONSerializer::Optional : JSONSerializer::Omit);
    serializer.member("offset", &offset, readJsonUInt64, writeJsonUInt64, offset ? JSONSerializer::Optional : JSONSerializer::Omit);
    serializer.member("distinct", &distinct, readJsonUInt32, writeJsonUInt32, distinct ? JSONSerializer::Optional : JSONSerializer::Omit);
    serializer.member("forceExecution", &forceExecution, readJsonBool, writeJsonBool, forceExecution ? JSONSerializer::Optional : JSONSerializer::Omit);
    serializer.member("duplicateFree", &duplicateFree, readJsonBool, writeJsonBool, duplicateFree ? JSONSerializer::Optional : JSONSerializer::Omit);
}
//---------------------------------------------------------------------------
void Sort::deserialize(PlanReader& reader, const JSONValue& object)
// Reads the fields
{
    visitFields(PlanSerializer(reader, object));
    markBarrierWhenDropping();
}
//---------------------------------------------------------------------------
void Sort::serialize(PlanWriter& writer)
// Writes the header and the fields
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
