#include "cts/algebra/scans/TableScan.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* tableScanSource = "cts/algebra/scans/TableScan.cpp";
/// Plan reading creates table scans through this factory
const OperatorFactoryRegistration tableScanRegistration(OperatorKind::TableScan, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<TableScan>(reader); });
/// The type of the tuple id pseudo-column: bigint, not nullable
constexpr TypeWord tidType = typeword::make(SqlTypeId::BigInt);
/// The type of the table oid and row state pseudo-columns: integer, not nullable
constexpr TypeWord pseudoIntegerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// Does every key column of the index hold no NULL in the scanned rows,
/// being NOT NULL or restricted by a comparison that rejects NULL? Only then
/// do equal keys mean one row: a unique index lets NULL repeat.
bool keyColumnsNotNull(const CatalogTable& table, const CatalogIndex& index, const std::vector<ScanRestriction>& restrictions)
// A column beyond the table's counts as nullable; "is" and "is not" let NULL pass
{
    auto rejectsNull = [&](uint32_t column) {
        return std::any_of(restrictions.begin(), restrictions.end(), [&](const ScanRestriction& restriction) { return restriction.attribute == column && restriction.mode != RestrictionMode::Is && restriction.mode != RestrictionMode::IsNot; });
    };
    return std::all_of(index.columns.begin(), index.columns.end(), [&](const IndexColumn& column) { return column.column < table.columns.size() && (!typeword::isNullable(table.columns[column.column].type) || rejectsNull(column.column)); });
}
//---------------------------------------------------------------------------
/// Reads or writes the members of an index access path
void visitIndexScan(TableScan::IndexScan& indexScan, const PlanSerializer& serializer)
// The range, singleton, offset and limit are written only when set
{
    bool reading = serializer.isReading();
    auto writtenWhen = [reading](bool set) { return (reading || set) ? JSONSerializer::Optional : JSONSerializer::Omit; };
    serializer.member("indexId", &indexScan.indexId, readJsonUInt32, writeJsonUInt32);
    serializer.member("prefixRestrictionIndexes", &indexScan.prefixRestrictionIndexes, readJsonUInt32List, writeJsonUInt32List);
    if (reading ? serializer.value->findMember("rangeRestrictionIndex", false) != nullptr : indexScan.rangeRestrictionIndex.has_value()) {
        uint32_t range = indexScan.rangeRestrictionIndex.value_or(0);
        serializer.member("rangeRestrictionIndex", &range, readJsonUInt32, writeJsonUInt32);
        indexScan.rangeRestrictionIndex = range;
    }
    serializer.member("singleton", &indexScan.singleton, readJsonBool, writeJsonBool, writtenWhen(indexScan.singleton));
    serializer.member("offset", &indexScan.offset, readJsonUInt64, writeJsonUInt64, writtenWhen(indexScan.offset));
    serializer.member("limit", &indexScan.limit, readJsonUInt64, writeJsonUInt64, writtenWhen(indexScan.limit));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TableScan::TableScan(CatalogTable* table, std::vector<NamedIU> attributes, TableObjectId tableId)
    : Scan(std::move(attributes)), table(table), tableId(tableId)
// The pseudo-columns in the order tid, tableoid, rowstate
{
    attachIU(tid, this, std::make_unique<IU>(tidType, "tid"));
    attachIU(tableoid, this, std::make_unique<IU>(pseudoIntegerType, "tableoid"));
    attachIU(rowstate, this, std::make_unique<IU>(pseudoIntegerType, "rowstate"));
}
//---------------------------------------------------------------------------
TableScan::TableScan(PlanReader& /*reader*/)
// Everything comes from deserialize
{
}
//---------------------------------------------------------------------------
TableScan::~TableScan()
// The table belongs to the catalog
{
}
//---------------------------------------------------------------------------
void TableScan::visit(const PlanSerializer& serializer)
// The scan's fields, the pseudo-columns, "table" (the table's position),
// "tableSize", the index access path, and the names, written only
{
    bool reading = serializer.isReading();
    serializeFields(serializer);
    serializer.iu("tid", this, tid, false);
    serializer.iu("tableoid", this, tableoid, false);
    serializer.iu("rowstate", this, rowstate, false);
    uint32_t index = tableId.index();
    serializer.member("table", &index, readJsonUInt32, writeJsonUInt32);
    if (reading) tableSize = 0;
    serializer.member("tableSize", &tableSize, readJsonDouble, writeJsonDouble, JSONSerializer::Optional);
    if (reading) {
        indexScan.reset();
        if (serializer.value->findMember("indexScan", false)) indexScan.emplace();
    }
    if (indexScan) serializer.record("indexScan", false, [this](const PlanSerializer& element) { visitIndexScan(*indexScan, element); });
    if (reading) {
        tableId = TableObjectId(tableId.kind(), index);
        bindCatalogObjects(serializer.getReader()->catalog);
        return;
    }
    std::string tableName = table ? table->name : std::string();
    serializer.member("tablename", &tableName, readJsonString, writeJsonString);
    if (indexScan) {
        std::string indexName = indexScan->index ? indexScan->index->name : std::string();
        serializer.member("indexname", &indexName, readJsonString, writeJsonString);
    }
}
//---------------------------------------------------------------------------
SchemaAccess::Shared TableScan::readSchema()
// Only inside a transaction
{
    Transaction* transaction = currentTransaction();
    if (!transaction) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableScanSource, "a table scan reads the catalog only inside a transaction"));
    return transaction->getDatabase()->readSchema();
}
//---------------------------------------------------------------------------
void TableScan::bindCatalogObjects(Catalog* catalog)
// Positions outside the catalog's arrays, or naming no object there, reject
// the plan; so do restriction positions outside the scan's list
{
    if (!catalog) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableScanSource, "a table scan can only be read with a catalog"));
    table = catalog->tables.find(tableId.index());
    if (!table) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(tableScanSource, "the table scan's table {0} is not in the catalog"), tableId.index()));
    if (!indexScan) return;
    indexScan->index = catalog->indexes.find(indexScan->indexId);
    if (!indexScan->index) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(tableScanSource, "the table scan's index {0} is not in the catalog"), indexScan->indexId));
    auto outside = [this](uint32_t position) { return position >= restrictions.size(); };
    if (std::any_of(indexScan->prefixRestrictionIndexes.begin(), indexScan->prefixRestrictionIndexes.end(), outside) || (indexScan->rangeRestrictionIndex && outside(*indexScan->rangeRestrictionIndex)))
        throw RuntimeException(sqlstate::InternalError, sourceMessage(tableScanSource, "the table scan's index access names a restriction it does not have"));
}
//---------------------------------------------------------------------------
void TableScan::addComputation(OptimizerOptions& context, ExpressionPtr& slot, ComputationMode mode, uint32_t filterFlag)
// A reference to a computation or an equal computation is shared; a new
// one is estimated at once
{
    Expression& expression = *slot;
    if (expression.getKind() == ExpressionKind::IURef) {
        IU* iu = static_cast<IURefExpression&>(expression).getIU();
        for (auto& computation : computations)
            if (computation.iu.get() == iu) {
                computation.skipNullValues |= (filterFlag != 0);
                invalidateEstimates();
                return;
            }
        return;
    }
    if (expression.getKind() != ExpressionKind::Nary) return;
    for (auto& computation : computations)
        if (computation.expression->equalsGuarded(expression)) {
            computation.skipNullValues |= (filterFlag != 0);
            slot.replace(std::make_unique<IURefExpression>(computation.iu.get()));
            invalidateEstimates();
            return;
        }
    auto& computation = computations.emplace_back();
    attachIU(computation.iu, this, std::make_unique<IU>(expression.getType(), "computation"));
    std::unique_ptr<Expression> taken;
    slot.exchange(std::make_unique<IURefExpression>(computation.iu.get()), taken);
    computation.expression.assign(this, std::move(taken));
    computation.mode = mode;
    computation.skipNullValues = (filterFlag != 0);
    TableScan::estimateComputation(context, static_cast<uint32_t>(computations.size() - 1));
    invalidateEstimates();
}
//---------------------------------------------------------------------------
uint64_t TableScan::hash(OperatorHashMap* /*records*/) const
// The kind and the table's position; not the columns, predicates or index access
{
    uint64_t words[2] = {static_cast<uint64_t>(getKind()), tableId.index()};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
void TableScan::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// The same table, pseudo-columns of equal types and equal scan fields; the
// table size and the index access do not count
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& scan = static_cast<const TableScan&>(other);
    if (!(scan.tableId == tableId) || scan.tid->type != tid->type || scan.tableoid->type != tableoid->type || scan.rowstate->type != rowstate->type) return;
    auto mapping = equalsBase(scan);
    if (!mapping) return;
    mapping->add(scan.tid.get(), tid.get());
    mapping->add(scan.tableoid.get(), tableoid.get());
    mapping->add(scan.rowstate.get(), rowstate.get());
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool TableScan::producesSingleTuple(bool exactlyOne)
// At most one row when every primary-key column is fixed to one value by
// "=" or "is"; exactly one is never certain
{
    if (exactlyOne || !table || table->primaryKey.empty()) return false;
    for (uint32_t column : table->primaryKey) {
        bool fixed = std::any_of(restrictions.begin(), restrictions.end(), [&](const ScanRestriction& restriction) {
            return restriction.attribute == column && restriction.fixesValue(attributes[restriction.attribute].iu->type);
        });
        if (!fixed) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* TableScan::getFunctionalDependencies()
// The primary key and every unique index whose columns hold no NULL here (a
// unique column may hold NULL in many rows) determine the used attributes;
// then the scan's restrictions and residuals. The indexes are read under a
// shared schema access.
{
    if (auto* cached = getCachedFunctionalDependencies()) return cached;
    auto dependencies = std::make_unique<FunctionalDependencies>();
    {
        SchemaAccess::Shared access = readSchema();
        auto addKeyOf = [&](const auto& columns, auto columnOf) {
            IUSet key, dependent;
            for (auto& column : columns) {
                uint32_t number = columnOf(column);
                if (number >= attributes.size()) return;
                key.insert(attributes[number].iu.get());
            }
            for (auto& attribute : attributes)
                if (attribute.iu->firstUse() && !key.contains(attribute.iu.get())) dependent.insert(attribute.iu.get());
            dependencies->addKey(std::move(key), dependent);
        };
        if (!table->primaryKey.empty()) addKeyOf(table->primaryKey, [](uint32_t column) { return column; });
        for (auto& reference : table->indexes) {
            const CatalogIndex& index = access.getCatalog()->indexes.at(reference.id);
            if (index.unique && seesIndex(*access.getCatalog(), index) && keyColumnsNotNull(*table, index, restrictions)) addKeyOf(index.columns, [](const IndexColumn& column) { return column.column; });
        }
    }
    addBaseDependencies(*dependencies);
    auto* result = dependencies.get();
    cacheFunctionalDependencies(std::move(dependencies));
    return result;
}
//---------------------------------------------------------------------------
void TableScan::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// The scan's optimisation, the pseudo-columns' nullability, and in ChoosePhysicalForms
// the index access path
{
    Scan::optimize(context, phase, self);
    tid->restoreNullability();
    tableoid->restoreNullability();
    rowstate->restoreNullability();
    if (phase == OptimizerPhase::ChoosePhysicalForms) chooseIndexScan(context);
}
//---------------------------------------------------------------------------
OperatorKind TableScan::getKind() const
// Table scan
{
    return OperatorKind::TableScan;
}
//---------------------------------------------------------------------------
int TableScan::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The scan's IUs, then the pseudo-columns
{
    Scan::collectProducedIUs(ius, onlyUsed);
    for (auto* slot : {&tid, &tableoid, &rowstate})
        if (!onlyUsed || (*slot)->firstUse()) ius.push_back(slot);
    return 0;
}
//---------------------------------------------------------------------------
double TableScan::baseCardinality()
// The table's row count from the last estimate
{
    return tableSize;
}
//---------------------------------------------------------------------------
void TableScan::deserialize(PlanReader& reader, const JSONValue& object)
// The members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void TableScan::serialize(PlanWriter& writer)
// The header and the members
{
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
bool TableScan::findIndexLookup(OptimizerOptions& context, const IUKeyPositions& keys, double& scanRows, double& rowsPerLookup)
// Whether some index fixes at least one key column
{
    return !buildIndexLookup(context, keys, scanRows, rowsPerLookup).keySources.empty();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
