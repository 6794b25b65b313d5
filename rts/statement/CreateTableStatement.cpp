#include "rts/statement/CreateTableStatement.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/DroppedStorage.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <algorithm>
#include <memory>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* createTableSource = "rts/statement/CreateTableStatement";
//---------------------------------------------------------------------------
/// Reads a list of column-position lists
void readPositionLists(void* readContext, const JSONValue& value, void* field)
// Element i into entry i
{
    auto& lists = *static_cast<std::vector<std::vector<uint32_t>>*>(field);
    lists.resize(value.asArray().size());
    auto entry = lists.begin();
    for (auto element = value.asArray().getFirstChild(); element; element = element->getNext()) readJsonUInt32List(readContext, *element, &*entry++);
}
/// Writes a list of column-position lists
void writePositionLists(JSONWriter& writer, const void* field)
// One array per list
{
    JSONWriter::Array array(writer);
    for (auto& list : *static_cast<const std::vector<std::vector<uint32_t>>*>(field)) {
        array.next();
        writeJsonUInt32List(writer, &list);
    }
}
//---------------------------------------------------------------------------
/// The base name of a constraint index: the table name, "_" and the name of
/// each column, then the suffix
std::string constraintIndexBaseName(const std::string& tableName, const std::vector<TableColumn>& columns, const std::vector<uint32_t>& positions, const char* suffix)
// Column names in constraint order
{
    std::string name = tableName;
    for (uint32_t position : positions) name += "_" + columns.at(position).name;
    return name + suffix;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void CreateTableModification::Table::visitJson(const JSONSerializer& serializer)
// Every key required
{
    constexpr auto required = JSONSerializer::Required;
    JSONSerializer::member(serializer, "id", &id, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "name", &name, readJsonString, writeJsonString, required);
    JSONSerializer::member(serializer, "columns", &columns, readJsonRecordList<TableColumn>, writeJsonRecordList<TableColumn>, required);
    JSONSerializer::member(serializer, "pkey", &pkey, readJsonUInt32List, writeJsonUInt32List, required);
    JSONSerializer::member(serializer, "uniqueConstraints", &uniqueConstraints, readPositionLists, writePositionLists, required);
    JSONSerializer::member(serializer, "foreignKeys", &foreignKeys, readJsonRecordList<ForeignKey>, writeJsonRecordList<ForeignKey>, required);
    JSONSerializer::member(serializer, "partitionKey", &partitionKey, readJsonUInt32List, writeJsonUInt32List, required);
    JSONSerializer::member(serializer, "storage", &storage, readJsonEnum<StorageKind, storageKindName>, writeJsonEnum<StorageKind, storageKindName>, required);
}
//---------------------------------------------------------------------------
void CreateTableModification::visitJson(const JSONSerializer& serializer)
// Namespace, owner, table, indexes; all required
{
    constexpr auto required = JSONSerializer::Required;
    JSONSerializer::member(serializer, "namespaceId", &namespaceId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "ownerId", &ownerId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "table", &table, readJsonRecord<Table>, writeJsonRecord<Table>, required);
    JSONSerializer::member(serializer, "indexes", &indexes, readJsonRecordList<IndexDefinition>, writeJsonRecordList<IndexDefinition>, required);
}
//---------------------------------------------------------------------------
uint16_t CreateTableModification::logKind() const
// The CREATE TABLE record
{
    return static_cast<uint16_t>(LogRecordKind::CreateTable);
}
//---------------------------------------------------------------------------
void CreateTableModification::addConstraintIndexes(Catalog& catalog)
// Primary key, unique constraints, foreign keys, each in declaration order
{
    if (!table.pkey.empty()) addConstraintIndex(catalog, table.pkey, table.name + "_pkey", IndexReferenceKind::PrimaryKey, true);
    for (auto& constraint : table.uniqueConstraints) addConstraintIndex(catalog, constraint, constraintIndexBaseName(table.name, table.columns, constraint, "_key"), IndexReferenceKind::Unique, true);
    for (auto& key : table.foreignKeys) key.referencingIndexId = addConstraintIndex(catalog, key.columns, constraintIndexBaseName(table.name, table.columns, key.columns, "_fkey"), IndexReferenceKind::ForeignKey, false);
}
//---------------------------------------------------------------------------
uint32_t CreateTableModification::addConstraintIndex(Catalog& catalog, const std::vector<uint32_t>& columns, const std::string& baseName, IndexReferenceKind type, bool unique)
// An equal column list shares the index made first; the keys are stored
// ascending with nulls last, with the columns' collations
{
    for (auto& index : indexes) {
        bool same = index.columns.size() == columns.size() && std::equal(columns.begin(), columns.end(), index.columns.begin(), [](uint32_t column, const IndexColumn& key) { return key.column == column; });
        if (same) return index.id;
    }
    IndexDefinition::checkColumnCount(columns.size());
    std::vector<std::string> chosen;
    for (auto& index : indexes) chosen.push_back(index.name);
    IndexDefinition definition;
    definition.type = type;
    definition.name = chooseIndexName(catalog, namespaceId, baseName, chosen);
    definition.id = catalog.indexes.allocate();
    for (uint32_t column : columns) definition.columns.push_back(IndexColumn{column, true, false, table.columns.at(column).collate});
    definition.unique = unique;
    definition.method = IndexMethod::BTree;
    indexes.push_back(std::move(definition));
    return indexes.back().id;
}
//---------------------------------------------------------------------------
CatalogTable CreateTableModification::buildTable() const
// Unique constraints exist only as indexes
{
    CatalogTable object(namespaceId, ownerId, table.name);
    object.columns = table.columns;
    object.primaryKey = table.pkey;
    object.storage = table.storage;
    object.foreignKeys = table.foreignKeys;
    object.partitionKey = table.partitionKey;
    for (auto& index : indexes) object.indexes.push_back(IndexReference{index.type, index.id});
    return object;
}
//---------------------------------------------------------------------------
void CreateTableModification::apply(SchemaAccess::Exclusive::Guard& access)
// The namespace and the referenced tables must exist; they are looked up
// before anything changes
{
    Catalog& catalog = *access.getCatalog();
    Database& database = currentCatalogDatabase();
    CatalogNamespace& space = catalog.namespaces.at(namespaceId);
    for (auto& key : table.foreignKeys) catalog.tables.at(key.referencedTableId);
    catalog.tables.placeAt(table.id, buildTable()).markCreated(catalog, false);
    space.tableObjects.insert(table.name, TableObjectId::ofTable(table.storage, table.id));
    for (auto& key : table.foreignKeys) {
        CatalogTable& referenced = catalog.tables.at(key.referencedTableId);
        referenced.incomingForeignKeys.push_back(IncomingForeignKey{table.id, key.referencingIndexId, key.referencedIndexId});
        referenced.reverseDependencies.push_back(Dependency{DependencyKind::TableObject, table.id});
        catalog.tables.at(table.id).dependencies.push_back(Dependency{DependencyKind::TableObject, key.referencedTableId});
    }
    database.getTableStorage().growTo(table.id);
    for (auto& index : indexes) installCatalogIndex(index, database, catalog, namespaceId, ownerId, table.id, false);
}
//---------------------------------------------------------------------------
void CreateTableModification::afterLogged()
// The index logic is built on a private copy of the table; the hand-over,
// the relation's files and the empty run-time indexes under the exclusive
// access. A rollback gives their storage back as a committed drop does.
{
    Database& database = currentCatalogDatabase();
    CatalogTable object = buildTable();
    std::vector<std::unique_ptr<PartitionedIndexLogic>> logics;
    for (auto& index : indexes) logics.push_back(createIndexStructure(index, object, namespaceId, ownerId, table.id));
    SchemaAccess::Exclusive access(database.writeSchema());
    Catalog& catalog = *access.getCatalog();
    for (size_t index = 0; index < indexes.size(); ++index) catalog.indexes.at(indexes[index].id).logic = std::move(logics[index]);
    DroppedStorage::Drop storage;
    database.createTableStorage(table.id, catalog.tables.at(table.id));
    if (auto& logic = catalog.tables.at(table.id).logic) storage.tables.emplace_back(table.id, logic.get());
    for (auto& index : indexes) {
        database.openIndex(index.id, catalog.indexes.at(index.id), false);
        if (auto& logic = catalog.indexes.at(index.id).logic) storage.indexes.emplace_back(index.id, logic.get());
    }
    DroppedStorage::addAtTransactionEnd(database, std::move(storage), false);
}
//---------------------------------------------------------------------------
void CreateTableModification::revert(SchemaAccess::Exclusive::Guard& access)
// Indexes newest first, then the table; names and links stay with the
// objects that are no longer visible
{
    Catalog& catalog = *access.getCatalog();
    for (auto index = indexes.rbegin(); index != indexes.rend(); ++index) catalog.indexes.at(index->id).revertCreated(catalog, false);
    catalog.tables.at(table.id).revertCreated(catalog, false);
}
//---------------------------------------------------------------------------
CreateTableStatement::CreateTableStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<TableColumn> columns, std::vector<uint32_t> primaryKey, std::vector<std::vector<uint32_t>> uniqueConstraints, std::vector<ForeignKey> foreignKeys, std::vector<uint32_t> partitionKey, StorageKind storage, bool ifNotExists)
    : ownerId(ownerId), namespaceId(namespaceId), name(std::move(name)), columns(std::move(columns)), primaryKey(std::move(primaryKey)), uniqueConstraints(std::move(uniqueConstraints)), foreignKeys(std::move(foreignKeys)), partitionKey(std::move(partitionKey)), storage(storage), ifNotExists(ifNotExists)
// Constructor
{
}
//---------------------------------------------------------------------------
CreateTableStatement::~CreateTableStatement() = default;
//---------------------------------------------------------------------------
void CreateTableStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// The shared schema lock
{
    lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
uint64_t CreateTableStatement::execute(ResultAcceptor& acceptor)
// Name check, then a storage format that cannot be opened is refused as a
// whole before any slot is allocated (a table whose
// relation cannot be opened would keep the database from opening); the
// change is performed under the exclusive access
{
    prepareExecution(acceptor);
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    if (!checkNewTableObjectName(catalog, namespaceId, name, ifNotExists, createTableSource)) return 0;
    requireStorageSupported(storage);
    // A key on a table (or key index) that a concurrent transaction dropped
    // would outlive it once that drop commits: inserts would look their keys
    // up in an index whose storage is gone
    for (auto& key : foreignKeys) {
        const CatalogTable& referenced = catalog.tables.at(key.referencedTableId);
        for (Visibility seen : {catalog.visibility(referenced), catalog.visibility(catalog.indexes.at(key.referencedIndexId))}) {
            if (seen == Visibility::DeletedConcurrently) throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(createTableSource, "relation \"{0}\" modified by concurrent transaction"), referenced.name));
            if (seen != Visibility::Visible) throw RuntimeException(sqlstate::UndefinedTable, formatText(sourceMessage(createTableSource, "relation \"{0}\" does not exist"), referenced.name));
        }
    }

    CreateTableModification modification;
    modification.namespaceId = namespaceId;
    modification.ownerId = ownerId;
    modification.table = {catalog.tables.allocate(), name, columns, primaryKey, uniqueConstraints, foreignKeys, partitionKey, storage};
    modification.addConstraintIndexes(catalog);
    modification.perform(noLsn, access);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
