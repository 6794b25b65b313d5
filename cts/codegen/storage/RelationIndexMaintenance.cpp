#include "cts/codegen/index/IndexLookupLogic.hpp"
#include "cts/codegen/index/IndexRuntimeCalls.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/transaction/Transaction.hpp"
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
// The index maintenance and foreign-key checks that every storage format
// emits around its own insert and delete code. The catalog is read while
// the code is generated; the run-time indexes are constants of the code.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationIndexMaintenanceSource[] = "cts/codegen/storage/RelationIndexMaintenance";
/// The 40001 text of a deleted key that a concurrent transaction may still reference
constexpr const char potentialReferenceViolation[] = "delete or update on table \"{0}\" potentially violates foreign key constraint";
//---------------------------------------------------------------------------
/// The catalog objects one maintenance generator reads. The statement
/// compiles under the catalog latch (a bulk load of COPY holds it
/// exclusively), so the generators take no hold of their own.
struct MaintenanceCatalog {
    /// The catalog
    const Catalog* objects;
    /// The database of the compiling transaction
    Database* database;
    /// The table whose tuples are maintained
    const CatalogTable* table;

    /// The catalog
    const Catalog& catalog() const { return *objects; }
    /// Does the compiling transaction have to maintain the index? Every
    /// index that a transaction may read or maintain, including one created
    /// and dropped since this transaction's snapshot: newer transactions
    /// still see it until the drop is final. Only an index that no snapshot
    /// sees (created by a rolled-back transaction) is left alone.
    bool maintains(const CatalogIndex& index) const { return catalog().isMaintained(index); }
    /// The run-time index of a catalog index; XX000 when its slot is empty
    PartitionedIndex* runtimeIndex(uint32_t indexId) const {
        PartitionedIndex* index = indexId < database->getIndexStorage().size() ? database->lookupIndexStorage(indexId) : nullptr;
        if (!index) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(relationIndexMaintenanceSource, "index {0} has no run-time index"), indexId));
        return index;
    }
    /// The index logic of a catalog index; XX000 when it has none
    const PartitionedIndexLogic& logic(const CatalogIndex& index) const {
        if (!index.logic) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(relationIndexMaintenanceSource, "index \"{0}\" has no index logic"), index.name));
        return PartitionedIndexLogic::of(*index.logic);
    }
};
//---------------------------------------------------------------------------
/// The catalog of the compiling transaction's database with the owner's
/// table; none for an owner that is not a table and for code compiled
/// outside a transaction, whose relation belongs to no catalog
std::optional<MaintenanceCatalog> readMaintenanceCatalog(TableObjectId owner)
// Through the current transaction
{
    Transaction* transaction = currentTransaction();
    if (owner.kind() != TableObjectKind::Table || !transaction || !transaction->getDatabase()) return std::nullopt;
    Database* database = transaction->getDatabase();
    const Catalog* catalog = database->getCatalog();
    return MaintenanceCatalog{catalog, database, &catalog->table(owner)};
}
//---------------------------------------------------------------------------
/// Emits the raising of an error with the text formatted for the table
void emitMaintenanceError(CodeGen& codegen, int32_t code, const char* text, const std::string& tableName)
// The SQLSTATE packed, the message a constant string
{
    std::string message = formatText(text, tableName);
    IRData128 messageValue = codegen.stringValue(message.size(), message.data());
    emitRuntimeCall(codegen, RuntimeFunctions::Descriptors::throwException, {IRInt32(codegen, code).id, messageValue.id});
}
//---------------------------------------------------------------------------
/// Emits the raising of an error when the condition holds, then continues
void emitMaintenanceErrorIf(CodeGen& codegen, IRBool condition, int32_t code, const char* text, const std::string& tableName)
// In a block of its own
{
    uint32_t raise = codegen.createBlock("violation");
    uint32_t cont = codegen.createBlock("contViolation");
    codegen.conditionalBranch(condition, raise, cont);
    codegen.setInsertBlock(raise);
    emitMaintenanceError(codegen, code, text, tableName);
    if (!codegen.isTerminated()) codegen.branch(cont);
    codegen.setInsertBlock(cont);
}
//---------------------------------------------------------------------------
/// The null indicator of a value as a condition; false for a value that is never NULL
IRBool maintenanceIsNull(CodeGen& codegen, const SQLValue& value)
// The indicator itself when there is one
{
    return value.isNull == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, value.isNull);
}
//---------------------------------------------------------------------------
/// Stores the visibility code of the first match of a referenced key
class ReferencedKeyHandler final : public IndexMatchHandler {
    /// The u8 variable receiving the code
    const IRVariable* visibility;

    public:
    /// Constructor
    explicit ReferencedKeyHandler(const IRVariable& visibility) : visibility(&visibility) {}

    /// Keeps the code of the match
    void handle(IRUInt64 /*tid*/, IndexEntryAccessor& accessor) override { visibility->store(accessor.visibility()); }
};
//---------------------------------------------------------------------------
/// Ends the statement at the first referencing entry of a deleted key
class ReferencingEntryHandler final : public IndexMatchHandler {
    /// The lookup generator
    const IndexLookupLogic* lookup;
    /// The run-time iterator
    IRPtr iterator;
    /// The name of the table deleted from
    const std::string* tableName;
    /// Is the referencing table dropped by a concurrent transaction? Then
    /// every entry is decided by that transaction
    bool droppedConcurrently;

    public:
    /// Constructor
    ReferencingEntryHandler(const IndexLookupLogic& lookup, IRPtr iterator, const std::string& tableName, bool droppedConcurrently) : lookup(&lookup), iterator(iterator), tableName(&tableName), droppedConcurrently(droppedConcurrently) {}

    /// The lookup ends first; code 2 is decided by a concurrent transaction
    void handle(IRUInt64 tid, IndexEntryAccessor& accessor) override {
        CodeGen& codegen = *tid.codegen;
        IRUInt8 visibility = accessor.visibility();
        lookup->generateDestroyLookup(iterator);
        const char* potential = sourceMessage(relationIndexMaintenanceSource, potentialReferenceViolation);
        if (droppedConcurrently) {
            emitMaintenanceError(codegen, sqlstate::SerializationFailure, potential, *tableName);
            return;
        }
        emitMaintenanceErrorIf(codegen, visibility == uint8_t(2), sqlstate::SerializationFailure, potential, *tableName);
        emitMaintenanceError(codegen, sqlstate::ForeignKeyViolation, sourceMessage(relationIndexMaintenanceSource, "delete or update on table \"{0}\" violates foreign key constraint"), *tableName);
    }
};
//---------------------------------------------------------------------------
/// Casts key values to the types of another index's key columns; failure
/// becomes true at run time when a value has no image there
std::vector<SQLValue> castForeignKeyValues(const std::vector<SQLValue>& values, const std::vector<TypeWord>& types, IRBool& failure)
// Nullability is kept: the NULL tests ran before
{
    std::vector<SQLValue> cast;
    for (size_t i = 0; i < values.size(); ++i) {
        IRBool valueFailure;
        TypeWord target = typeword::withNullable(types[i], typeword::isNullable(values[i].type));
        cast.push_back(castValueChecked(values[i], target, valueFailure));
        if (valueFailure.id != SQLValue::noValue) failure = failure.orIfPresent(valueFailure);
    }
    return cast;
}
//---------------------------------------------------------------------------
/// Branches to target when the key condition of an index holds; false when
/// the key is unchanged for every tuple, so that nothing is to be emitted
bool skipUnchangedKey(CodeGen& codegen, const KeyConditions& conditions, uint32_t indexId, uint32_t target)
// No entry: nothing known
{
    auto condition = conditions.find(indexId);
    if (condition == conditions.end()) return true;
    if (condition->second == SQLValue::noValue) return false;
    codegen.branchIf(IRBool(&codegen, condition->second), target);
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
KeyConditions RelationLogic::unchangedKeyConditions(const SQLValue* oldValues, const UpdatedColumn* columns, uint32_t count) const
// Per index: no updated key column, or NOT (any key column distinct from its new value)
{
    KeyConditions conditions;
    std::optional<MaintenanceCatalog> schema = readMaintenanceCatalog(getTableObjectId());
    if (!schema || !count) return conditions;
    std::unordered_map<uint32_t, const SQLValue*> newValues;
    for (uint32_t i = 0; i < count; ++i) newValues[columns[i].column] = &columns[i].value;
    for (auto& reference : schema->table->indexes) {
        const CatalogIndex& index = schema->catalog().indexes.at(reference.id);
        IRBool changed;
        for (auto& keyColumn : index.columns) {
            auto updated = newValues.find(keyColumn.column);
            if (updated == newValues.end()) continue;
            IRBool distinct = conditionValue(emitIsDistinctFrom(oldValues[keyColumn.column], *updated->second, &keyColumn.collate), false);
            changed = changed.orIfPresent(distinct);
        }
        conditions[reference.id] = changed.isPresent() ? (!changed).id : SQLValue::noValue;
    }
    return conditions;
}
//---------------------------------------------------------------------------
void RelationLogic::afterInsert(const SQLValue* values, IRUInt64 tupleId, const KeyConditions& conditions) const
// The entries first, then the foreign keys, each in catalog order
{
    std::optional<MaintenanceCatalog> found = readMaintenanceCatalog(getTableObjectId());
    if (!found) return;
    const MaintenanceCatalog& schema = *found;
    const Catalog& catalog = schema.catalog();
    const CatalogTable& table = *schema.table;
    CodeGen& codegen = *tupleId.codegen;

    for (auto& reference : table.indexes) {
        const CatalogIndex& index = catalog.indexes.at(reference.id);
        if (!schema.maintains(index)) continue;
        const PartitionedIndexLogic& logic = schema.logic(index);
        IRPtr target(codegen, schema.runtimeIndex(reference.id));
        std::vector<SQLValue> keys;
        for (auto& keyColumn : index.columns) keys.push_back(values[keyColumn.column]);
        uint32_t keyCount = static_cast<uint32_t>(keys.size());
        // The flag byte is read when the code runs, so that a plan compiled
        // before a bulk load obeys it
        PartitionedIndexLogic::emitUnlessSkippingInserts(codegen, target, [&]() {
            auto condition = conditions.find(reference.id);
            if (!index.unique || (condition != conditions.end() && condition->second == SQLValue::noValue)) {
                logic.generateInsert(target, keys.data(), keyCount, tupleId);
            } else if (condition == conditions.end()) {
                logic.generateInsertUnique(target, keys.data(), keyCount, tupleId);
            } else {
                uint32_t unchecked = codegen.createBlock("uncheckedInsert");
                uint32_t checked = codegen.createBlock("checkedInsert");
                uint32_t cont = codegen.createBlock("contInsert");
                codegen.conditionalBranch(IRBool(&codegen, condition->second), unchecked, checked);
                codegen.setInsertBlock(unchecked);
                logic.generateInsert(target, keys.data(), keyCount, tupleId);
                codegen.branch(cont);
                codegen.setInsertBlock(checked);
                logic.generateInsertUnique(target, keys.data(), keyCount, tupleId);
                codegen.branch(cont);
                codegen.setInsertBlock(cont);
            }
        });
    }

    const char* violation = sourceMessage(relationIndexMaintenanceSource, "insert or update on table \"{0}\" violates foreign key constraint");
    for (auto& key : table.foreignKeys) {
        uint32_t contCheck = codegen.createBlock("contCheck");
        if (!skipUnchangedKey(codegen, conditions, key.referencingIndexId, contCheck)) {
            codegen.branch(contCheck);
            codegen.setInsertBlock(contCheck);
            continue;
        }
        std::vector<SQLValue> keyValues;
        IRBool anyNull, anyNotNull;
        for (uint32_t column : key.columns) {
            keyValues.push_back(values[column]);
            IRBool isNull = maintenanceIsNull(codegen, values[column]);
            anyNull = anyNull.orIfPresent(isNull);
            anyNotNull = anyNotNull.orIfPresent(!isNull);
        }
        if (key.match == ForeignKeyMatch::Full) emitMaintenanceErrorIf(codegen, anyNull.andIfPresent(anyNotNull), sqlstate::ForeignKeyViolation, violation, table.name);
        codegen.branchIf(anyNull, contCheck);

        const CatalogTable& referenced = catalog.tables.at(key.referencedTableId);
        const CatalogIndex& referencedIndex = catalog.indexes.at(key.referencedIndexId);
        std::vector<TypeWord> types;
        for (size_t i = 0; i < keyValues.size(); ++i) types.push_back(referenced.columns.at(referencedIndex.columns.at(i).column).type);
        IRBool unmatched;
        std::vector<SQLValue> probe = castForeignKeyValues(keyValues, types, unmatched);
        if (unmatched.isPresent()) emitMaintenanceErrorIf(codegen, unmatched, sqlstate::ForeignKeyViolation, violation, table.name);

        const PartitionedIndexLogic& logic = schema.logic(referencedIndex);
        IRPtr target(codegen, schema.runtimeIndex(key.referencedIndexId));
        uint32_t probeCount = static_cast<uint32_t>(probe.size());
        std::unique_ptr<IndexLookupLogic> lookup = logic.createLookup(probeCount);
        IRVariable iterator = indexTemporary(codegen, lookup->iteratorSize());
        IRVariable visibility = IRVariable::temp(codegen, IRType(IRTypeKind::Int8));
        visibility.store(IRUInt8(codegen, uint8_t(1)));
        lookup->generateSetupLookup(target, iterator.pointer(), false, true);
        ReferencedKeyHandler handler(visibility);
        lookup->generateLookup(target, iterator.pointer(), handler, probe.data(), probeCount, true, IRUInt64(), IRUInt64());
        lookup->generateDestroyLookup(iterator.pointer());
        IRUInt8 code(&codegen, visibility.load());
        emitMaintenanceErrorIf(codegen, code == uint8_t(3), sqlstate::SerializationFailure, sourceMessage(relationIndexMaintenanceSource, "insert or update on table \"{0}\" potentially violates foreign key constraint"), table.name);
        emitMaintenanceErrorIf(codegen, code == uint8_t(1), sqlstate::ForeignKeyViolation, violation, table.name);
        codegen.branch(contCheck);
        codegen.setInsertBlock(contCheck);
    }
}
//---------------------------------------------------------------------------
void RelationLogic::beforeDelete(const SQLValue* oldValues, IRUInt64 tupleId, const KeyConditions& conditions) const
// The incoming foreign keys first, then the entries, each in catalog order
{
    std::optional<MaintenanceCatalog> found = readMaintenanceCatalog(getTableObjectId());
    if (!found) return;
    const MaintenanceCatalog& schema = *found;
    const Catalog& catalog = schema.catalog();
    const CatalogTable& table = *schema.table;
    CodeGen& codegen = *tupleId.codegen;

    for (auto& incoming : table.incomingForeignKeys) {
        uint32_t contCheck = codegen.createBlock("contCheck");
        bool check = skipUnchangedKey(codegen, conditions, incoming.referencedIndexId, contCheck);
        const CatalogTable& referencing = catalog.tables.at(incoming.referencingTableId);
        // A referencing table that a concurrent transaction drops keeps its
        // rows until that transaction commits: they are probed as well
        Visibility seen = catalog.visibility(referencing);
        if (!check || seen == Visibility::Invisible) {
            codegen.branch(contCheck);
            codegen.setInsertBlock(contCheck);
            continue;
        }
        const CatalogIndex& referencedIndex = catalog.indexes.at(incoming.referencedIndexId);
        const CatalogIndex& referencingIndex = catalog.indexes.at(incoming.referencingIndexId);
        // A key with a NULL, or a value that the referencing column cannot
        // hold, is referenced by no tuple: such a key needs no probe
        std::vector<SQLValue> keyValues;
        std::vector<TypeWord> types;
        IRBool unreferenced;
        for (size_t i = 0; i < referencedIndex.columns.size(); ++i) {
            keyValues.push_back(oldValues[referencedIndex.columns[i].column]);
            types.push_back(referencing.columns.at(referencingIndex.columns.at(i).column).type);
            unreferenced = unreferenced.orIfPresent(maintenanceIsNull(codegen, keyValues.back()));
        }
        std::vector<SQLValue> probe = castForeignKeyValues(keyValues, types, unreferenced);
        codegen.branchIf(unreferenced, contCheck);

        // A table that a concurrent CREATE TABLE is still setting up lists
        // its key before its index can be probed: that statement decides
        if (!referencingIndex.logic && seen == Visibility::CreatedConcurrently) {
            emitMaintenanceError(codegen, sqlstate::SerializationFailure, sourceMessage(relationIndexMaintenanceSource, potentialReferenceViolation), table.name);
            if (!codegen.isTerminated()) codegen.branch(contCheck);
            codegen.setInsertBlock(contCheck);
            continue;
        }
        const PartitionedIndexLogic& logic = schema.logic(referencingIndex);
        IRPtr target(codegen, schema.runtimeIndex(incoming.referencingIndexId));
        uint32_t probeCount = static_cast<uint32_t>(probe.size());
        std::unique_ptr<IndexLookupLogic> lookup = logic.createLookup(probeCount);
        IRVariable iterator = indexTemporary(codegen, lookup->iteratorSize());
        lookup->generateSetupLookup(target, iterator.pointer(), true, false);
        ReferencingEntryHandler handler(*lookup, iterator.pointer(), table.name, seen == Visibility::DeletedConcurrently);
        lookup->generateLookup(target, iterator.pointer(), handler, probe.data(), probeCount, false, IRUInt64(), IRUInt64());
        lookup->generateDestroyLookup(iterator.pointer());
        codegen.branch(contCheck);
        codegen.setInsertBlock(contCheck);
    }

    for (auto& reference : table.indexes) {
        const CatalogIndex& index = catalog.indexes.at(reference.id);
        if (!schema.maintains(index)) continue;
        std::vector<SQLValue> keys;
        for (auto& keyColumn : index.columns) keys.push_back(oldValues[keyColumn.column]);
        schema.logic(index).generateRemove(IRPtr(codegen, schema.runtimeIndex(reference.id)), keys.data(), static_cast<uint32_t>(keys.size()), tupleId);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
