#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/EstimationContext.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <algorithm>
#include <iterator>
#include "rts/runtime/types/TypePromotions.hpp"
#include "rts/transaction/Transaction.hpp"
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
// The index access of table scans: the index access path chosen in ChoosePhysicalForms
// and the lookups of index nested-loop joins.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The combined selectivity an index access path must stay below
constexpr double indexScanSelectivityLimit = 0.01;
//---------------------------------------------------------------------------
/// The estimate of an IU, one without statistics when it has none
std::shared_ptr<ColumnEstimate> tableScanEstimateOfIU(const IU& iu)
// The IU's estimate
{
    return iu.estimate ? iu.estimate : makeUnknownEstimate();
}
//---------------------------------------------------------------------------
/// The restriction mode of a range on a key column: a scan starts at the
/// bound and runs towards the end of the index order, where an ascending
/// column keeps its larger values and a descending one its smaller values
RestrictionMode tableScanRangeMode(bool ascending)
// ">=" ascending, "<=" descending
{
    return ascending ? RestrictionMode::GreaterOrEqual : RestrictionMode::LessOrEqual;
}
//---------------------------------------------------------------------------
/// Can the restriction's value be a key of the attribute's column? A
/// refusal of a value is recorded in the options when given
bool tableScanKeyTakes(const TableScan& scan, const ScanRestriction& restriction, OptimizerOptions* context = nullptr)
// A restriction without a value fixes nothing
{
    if (!restriction.value || restriction.attribute >= scan.getAttributes().size()) return false;
    TypeWord columnType = scan.getAttributes()[restriction.attribute].iu->type, valueType = restriction.value->getType();
    IndexKeyConversion conversion = restriction.mode == RestrictionMode::Equal ? indexEqualityKeyConversion(columnType, valueType) : indexKeyConversion(columnType, valueType);
    if (conversion != IndexKeyConversion::Refused) return true;
    if (context) context->refusedIndexKey = true;
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IndexKeyConversion indexKeyConversion(TypeWord columnType, TypeWord valueType)
// Strings share one representation, but a char value equals the texts that
// add blanks to it, which a text column's order does not keep together; the
// other types of one id differ at most in modifiers that do not change the
// representation, except numerics, whose scale does
{
    if (typeword::withNullable(columnType, false) == typeword::withNullable(valueType, false)) return IndexKeyConversion::None;
    if (isStringRepresentation(columnType) && isStringRepresentation(valueType)) {
        bool charColumn = isTypeId(columnType, SqlTypeId::Char), charValue = isTypeId(valueType, SqlTypeId::Char);
        if (typeword::isArray(columnType) || typeword::isArray(valueType) || charColumn == charValue) return IndexKeyConversion::None;
        return charColumn ? IndexKeyConversion::Trim : IndexKeyConversion::Refused;
    }
    bool decimal = isTypeId(columnType, SqlTypeId::Numeric) || isTypeId(columnType, SqlTypeId::BigNumeric);
    if (!decimal && !typeword::isArray(columnType) && !typeword::isArray(valueType) && typeword::id(columnType) == typeword::id(valueType)) return IndexKeyConversion::None;
    return widensExactly(valueType, columnType) ? IndexKeyConversion::Cast : IndexKeyConversion::Refused;
}
//---------------------------------------------------------------------------
IndexKeyConversion indexEqualityKeyConversion(TypeWord columnType, TypeWord valueType)
// Integers and fixed-point numbers compare by their exact values, so a value
// the column's type cannot hold equals none of its values
{
    IndexKeyConversion conversion = indexKeyConversion(columnType, valueType);
    if (conversion != IndexKeyConversion::Refused || typeword::isArray(columnType) || typeword::isArray(valueType)) return conversion;
    auto exact = [](TypeWord type) {
        static constexpr SqlTypeId ids[] = {SqlTypeId::SmallInt, SqlTypeId::Integer, SqlTypeId::BigInt, SqlTypeId::Numeric, SqlTypeId::BigNumeric};
        return std::any_of(std::begin(ids), std::end(ids), [type](SqlTypeId id) { return isTypeId(type, id); });
    };
    return exact(columnType) && exact(valueType) ? IndexKeyConversion::Exact : IndexKeyConversion::Refused;
}
//---------------------------------------------------------------------------
bool TableScan::seesIndex(const Catalog& catalog, const CatalogIndex& index)
// Outside a transaction (planning tests) every listed index counts. An
// index created after the snapshot holds no entries this transaction sees
{
    if (!currentTransaction()) return true;
    Visibility seen = catalog.visibility(index);
    return seen == Visibility::Visible || seen == Visibility::DeletedConcurrently;
}
//---------------------------------------------------------------------------
void TableScan::chooseIndexScan(OptimizerOptions& context)
// Per index of the table in list order: the longest prefix of key columns
// fixed by "=" or "is", optionally followed by a range bounding the next
// column from the start of the index order (the scan runs from the bound
// towards the end). The first index wins at once
// when it fixes as many columns as the primary key has; otherwise the most
// selective index below the limit.
{
    if (table->indexes.empty() || restrictions.empty()) return;
    // The selectivities read the columns' estimates, which the scan's
    // estimation sets
    if (getCardinality() < 0) estimateCardinality(context);
    auto* estimationContext = getEstimationContext(context);
    {
        SchemaAccess::Shared access = readSchema();
        ChainedHashIndex<uint32_t> byAttribute;
        for (uint32_t position = 0; position < restrictions.size(); ++position) byAttribute.insert(restrictions[position].attribute, position);
        // The index orders by its own collation, which the comparison must share
        auto findRestriction = [&](const IndexColumn& keyColumn, auto&& accepts) -> int64_t {
            for (auto entry = byAttribute.find(keyColumn.column); entry; entry.next()) {
                auto& restriction = restrictions[entry.value()];
                if (restriction.collate == keyColumn.collate && accepts(restriction.mode) && tableScanKeyTakes(*this, restriction, &context)) return entry.value();
            }
            return -1;
        };
        double best = 1.0;
        for (size_t listPosition = 0; listPosition < table->indexes.size(); ++listPosition) {
            uint32_t indexId = table->indexes[listPosition].id;
            const CatalogIndex& index = access.getCatalog()->indexes.at(indexId);
            if (!seesIndex(*access.getCatalog(), index)) continue;
            std::vector<uint32_t> prefix;
            std::optional<uint32_t> range;
            std::vector<double> selectivities;
            for (auto& keyColumn : index.columns) {
                uint32_t column = keyColumn.column;
                if (column >= attributes.size()) break;
                auto attributeEstimate = tableScanEstimateOfIU(*attributes[column].iu);
                int64_t fixed = findRestriction(keyColumn, [](RestrictionMode mode) { return mode == RestrictionMode::Equal || mode == RestrictionMode::Is; });
                if (fixed >= 0) {
                    prefix.push_back(static_cast<uint32_t>(fixed));
                    selectivities.push_back(attributeEstimate->equalitySelectivity(*restrictions[fixed].value->getEstimateGuarded(estimationContext)));
                    continue;
                }
                RestrictionMode rangeMode = tableScanRangeMode(keyColumn.ascending);
                int64_t bounded = findRestriction(keyColumn, [rangeMode](RestrictionMode mode) { return mode == rangeMode; });
                if (bounded >= 0) {
                    range = static_cast<uint32_t>(bounded);
                    auto boundEstimate = restrictions[bounded].value->getEstimateGuarded(estimationContext);
                    // bound <= a ascending, a <= bound descending
                    selectivities.push_back(keyColumn.ascending ? boundEstimate->lessOrEqualSelectivity(*attributeEstimate) : attributeEstimate->lessOrEqualSelectivity(*boundEstimate));
                }
                break;
            }
            if (prefix.empty() && !range) continue;
            auto take = [&]() { indexScan = IndexScan{&index, indexId, std::move(prefix), range, false, 0, 0}; };
            if (listPosition == 0 && !table->primaryKey.empty() && prefix.size() == table->primaryKey.size()) {
                take();
                break;
            }
            double selectivity = combineConjunctiveSelectivities(selectivities, 0.5);
            if (selectivity < indexScanSelectivityLimit && selectivity < best) {
                take();
                best = selectivity;
            }
        }
    }
    // A record kept from before may no longer fit the restrictions, which
    // the optimisation merges, reorders or replaces by "false"
    if (indexScan && !indexScanFitsRestrictions()) indexScan.reset();
    if (!indexScan || indexScan->rangeRestrictionIndex) return;
    // A key holds for values, not for NULLs: "is" on a nullable column may
    // find many rows with a NULL key. The dependencies' keys hold for equal
    // values, and a comparison under a collation may match several values
    // of a key (its case variants), so only collation-free comparisons take
    // them; a unique index fixed whole is unique under its own collations.
    IUSet prefixColumns;
    bool collationFree = true;
    for (uint32_t position : indexScan->prefixRestrictionIndexes) {
        auto& restriction = restrictions[position];
        if (restriction.mode == RestrictionMode::Is && (restriction.attribute >= table->columns.size() || typeword::isNullable(table->columns[restriction.attribute].type))) return;
        collationFree = collationFree && restriction.collate == Collation{};
        prefixColumns.insert(attributes[restriction.attribute].iu.get());
    }
    bool wholeUniqueKey;
    {
        SchemaAccess::Shared access = readSchema();
        const CatalogIndex& index = *indexScan->index;
        wholeUniqueKey = index.unique && indexScan->prefixRestrictionIndexes.size() == index.columns.size();
    }
    indexScan->singleton = wholeUniqueKey || (collationFree && getFunctionalDependencies()->isKey(prefixColumns));
}
//---------------------------------------------------------------------------
bool TableScan::indexScanFitsRestrictions() const
// Key column j is fixed by prefix restriction j; the range bounds the next
// key column from the start of the index order; each compares by the key
// column's collation
{
    auto& columns = indexScan->index->columns;
    auto& prefix = indexScan->prefixRestrictionIndexes;
    auto fits = [&](uint32_t position, size_t keyColumn, bool isRange) {
        if (position >= restrictions.size() || keyColumn >= columns.size()) return false;
        auto& restriction = restrictions[position];
        if (restriction.attribute != columns[keyColumn].column || restriction.collate != columns[keyColumn].collate || !tableScanKeyTakes(*this, restriction)) return false;
        if (isRange) return restriction.mode == tableScanRangeMode(columns[keyColumn].ascending);
        return restriction.mode == RestrictionMode::Equal || restriction.mode == RestrictionMode::Is;
    };
    for (size_t keyColumn = 0; keyColumn < prefix.size(); ++keyColumn)
        if (!fits(prefix[keyColumn], keyColumn, false)) return false;
    return !indexScan->rangeRestrictionIndex || fits(*indexScan->rangeRestrictionIndex, prefix.size(), true);
}
//---------------------------------------------------------------------------
IndexLookup TableScan::buildIndexLookup(OptimizerOptions& context, const IUKeyPositions& keys, double& scanRows, double& rowsPerLookup)
// Per index of the table in list order: the leading key columns fixed by a
// restriction "=" or "is" (preferred) or by a join key. The primary-key
// index fixing the whole key wins at once; otherwise the index whose fixed
// columns are the most selective, if any is below 1.
{
    if (table->indexes.empty() || (keys.empty() && restrictions.empty())) return {};
    tsl::hopscotch_map<uint32_t, uint32_t> fixedBy;
    for (uint32_t position = 0; position < restrictions.size(); ++position) {
        auto& restriction = restrictions[position];
        if ((restriction.mode == RestrictionMode::Equal || restriction.mode == RestrictionMode::Is) && tableScanKeyTakes(*this, restriction)) fixedBy.emplace(restriction.attribute, position);
    }
    if (keys.empty() && fixedBy.empty()) return {};
    SchemaAccess::Shared access = readSchema();
    double cardinality = (getCardinality() < 0) ? estimateCardinality(context) : getCardinality();
    auto oneValue = makeDistinctEstimate(1.0);
    auto* estimationContext = getEstimationContext(context);
    double best = 1.0;
    IndexLookup kept;
    for (auto& reference : table->indexes) {
        const CatalogIndex& index = access.getCatalog()->indexes.at(reference.id);
        if (!seesIndex(*access.getCatalog(), index)) continue;
        IndexLookup lookup;
        lookup.indexId = reference.id;
        std::vector<double> selectivities;
        for (auto& keyColumn : index.columns) {
            uint32_t column = keyColumn.column;
            if (column >= attributes.size()) break;
            IU* iu = attributes[column].iu.get();
            auto attributeEstimate = tableScanEstimateOfIU(*iu);
            if (auto fixed = fixedBy.find(column); fixed != fixedBy.end() && restrictions[fixed->second].collate == keyColumn.collate) {
                lookup.keySources.push_back(fixed->second);
                lookup.fromJoinKey.push_back(false);
                selectivities.push_back(attributeEstimate->equalitySelectivity(*restrictions[fixed->second].value->getEstimateGuarded(estimationContext)));
            } else if (auto key = keys.find(iu); key != keys.end() && key->second.collate == keyColumn.collate) {
                lookup.keySources.push_back(key->second.key);
                lookup.fromJoinKey.push_back(true);
                selectivities.push_back(attributeEstimate->equalitySelectivity(*oneValue));
            } else {
                break;
            }
        }
        if (lookup.keySources.empty()) continue;
        if (reference.type == IndexReferenceKind::PrimaryKey && lookup.keySources.size() == table->primaryKey.size()) {
            scanRows = cardinality;
            rowsPerLookup = 1.0;
            return lookup;
        }
        double selectivity = combineConjunctiveSelectivities(selectivities, 0.5);
        if (selectivity < best) {
            kept = std::move(lookup);
            best = selectivity;
        }
    }
    if (best == 1.0) return {};
    scanRows = cardinality;
    rowsPerLookup = cardinality * best;
    return kept;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
