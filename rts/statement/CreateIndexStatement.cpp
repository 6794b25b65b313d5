#include "rts/statement/CreateIndexStatement.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/codegen/algebra/writes/IndexBuildResultAcceptor.hpp"
#include "cts/codegen/algebra/writes/IndexInsertResultAcceptor.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/DroppedStorage.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <memory>
#include <string_view>
#include <tsl/hopscotch_map.h>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* createIndexSource = "rts/statement/CreateIndexStatement";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void fillIndexFromTable(Database& database, uint32_t tableId, uint32_t indexId, bool bulk)
// The plan is built under a shared access and run after it
{
    std::unique_ptr<QueryStatement> statement;
    PartitionedIndex* runtimeIndex = nullptr;
    Relation* relation = nullptr;
    {
        auto shared = database.readSchema();
        Catalog& catalog = *shared.getCatalog();
        CatalogTable& table = catalog.tables.at(tableId);
        const CatalogIndex& index = catalog.indexes.at(indexId);
        TableObjectId id = TableObjectId::ofTable(table.storage, tableId);
        std::vector<NamedIU> columns;
        std::vector<IU*> columnIUs;
        for (auto& column : table.columns) {
            columns.push_back(NamedIU{column.name, std::make_unique<IU>(column.type, column.name)});
            columnIUs.push_back(columns.back().iu.get());
        }
        auto* scan = new TableScan(&table, std::move(columns), id);
        OperatorPtr plan(scan);
        std::vector<QueryOutputColumn> output;
        for (auto& keyColumn : index.columns) output.emplace_back(table.columns.at(keyColumn.column).name, std::make_unique<IURefExpression>(columnIUs.at(keyColumn.column)), Collation{});
        output.emplace_back("tid", std::make_unique<IURefExpression>(scan->getTid()), Collation{});
        statement = std::make_unique<QueryStatement>(std::move(plan), std::move(output), statementkind::Select, false);
        runtimeIndex = database.lookupIndexStorage(indexId);
        relation = database.lookupStorage(id.value);
    }
    if (bulk) {
        IndexBuildResultAcceptor acceptor(runtimeIndex);
        statement->executeAndWait(acceptor, true);
        return;
    }
    IndexInsertResultAcceptor acceptor(runtimeIndex, relation);
    statement->executeAndWait(acceptor, true);
}
//---------------------------------------------------------------------------
uint16_t CreateIndexModification::logKind() const
// The CREATE INDEX record
{
    return static_cast<uint16_t>(LogRecordKind::CreateIndex);
}
//---------------------------------------------------------------------------
void CreateIndexModification::apply(SchemaAccess::Exclusive::Guard& access)
// A bulk writer creates the index at the reference epoch, without a
// version. A replay lists the index in its table at once; a statement only
// once the index has its logic and run-time index (afterLogged): writers
// that compile meanwhile maintain what the table lists.
{
    Catalog& catalog = *access.getCatalog();
    installCatalogIndex(index, currentCatalogDatabase(), catalog, namespaceId, ownerId, tableId, bulkWriter);
    if (currentTransaction()->isReplaying()) listInTable(catalog);
}
//---------------------------------------------------------------------------
void CreateIndexModification::listInTable(Catalog& catalog) const
// Once
{
    auto& references = catalog.tables.at(tableId).indexes;
    IndexReference reference{IndexReferenceKind::User, index.id};
    if (std::find(references.begin(), references.end(), reference) == references.end()) references.push_back(reference);
}
//---------------------------------------------------------------------------
void CreateIndexModification::afterLogged()
// The structure is built under a shared access, handed over with an empty
// run-time index under the exclusive one, which lists the index in its
// table; the table's logic learns of it. A rollback gives the index's pages
// back as a committed drop does.
{
    Database& database = currentCatalogDatabase();
    std::unique_ptr<PartitionedIndexLogic> logic;
    {
        auto shared = database.readSchema();
        logic = createIndexStructure(index, shared.getCatalog()->tables.at(tableId), namespaceId, ownerId, tableId);
    }
    SchemaAccess::Exclusive access(database.writeSchema());
    CatalogIndex& object = access.getCatalog()->indexes.at(index.id);
    object.logic = std::move(logic);
    database.openIndex(index.id, object, false);
    DroppedStorage::Drop storage;
    storage.indexes.emplace_back(index.id, object.logic.get());
    DroppedStorage::addAtTransactionEnd(database, std::move(storage), false);
    listInTable(*access.getCatalog());
    // Before the index is filled: a format that renumbers tuples stops now
    CatalogTable& table = access.getCatalog()->tables.at(tableId);
    if (table.logic) table.logic->indexAdded(database.lookupStorage(TableObjectId::ofTable(table.storage, tableId).value));
}
//---------------------------------------------------------------------------
void CreateIndexModification::revert(SchemaAccess::Exclusive::Guard& access)
// The index is no longer visible; the table forgets it and its run-time
// index goes (the compensation of its entries came before)
{
    Catalog& catalog = *access.getCatalog();
    CatalogIndex& object = catalog.indexes.at(index.id);
    object.revertCreated(catalog, bulkWriter);
    auto& references = catalog.tables.at(tableId).indexes;
    std::erase(references, IndexReference{IndexReferenceKind::User, index.id});
    currentCatalogDatabase().closeIndex(index.id, object.logic.get());
    if (object.logic) object.logic->releaseCode();
}
//---------------------------------------------------------------------------
void CreateIndexModification::visitJson(const JSONSerializer& serializer)
// Every member required
{
    constexpr auto required = JSONSerializer::Required;
    JSONSerializer::member(serializer, "bulkWriter", &bulkWriter, readJsonBool, writeJsonBool, required);
    JSONSerializer::member(serializer, "tableId", &tableId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "namespaceId", &namespaceId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "ownerId", &ownerId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "index", &index, readJsonRecord<IndexDefinition>, writeJsonRecord<IndexDefinition>, required);
}
//---------------------------------------------------------------------------
CreateIndexStatement::CreateIndexStatement(uint32_t ownerId, uint32_t namespaceId, uint32_t tableId, std::string name, std::vector<IndexKeyElement> columns, bool unique, bool ifNotExists)
    : ownerId(ownerId), namespaceId(namespaceId), tableId(tableId), name(std::move(name)), columns(std::move(columns)), unique(unique), ifNotExists(ifNotExists)
// Constructor
{
}
//---------------------------------------------------------------------------
CreateIndexStatement::~CreateIndexStatement() = default;
//---------------------------------------------------------------------------
void CreateIndexStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// No other writer runs beside the build, so none writes the table without
// maintaining the index. A transaction that holds the schema lock already
// (a block that wrote before) cannot wait for the others: it keeps its lock,
// and execute checks that it is alone.
{
    Transaction* transaction = currentTransaction();
    if (transaction->getSchemaLock().mode() == SchemaLock::None)
        transaction->lockSchemaForIndexBuild();
    else
        lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
std::string CreateIndexStatement::chooseName(const Catalog& catalog, const std::string& tableName) const
// The table's name, "_" and each column's name, "_key" for a unique index
{
    if (!name.empty()) return name;
    std::string base = tableName;
    for (auto& column : columns) base += "_" + column.name;
    if (unique) base += "_key";
    return chooseIndexName(catalog, namespaceId, base, {});
}
//---------------------------------------------------------------------------
uint64_t CreateIndexStatement::execute(ResultAcceptor& acceptor)
// Every check runs before the index id is allocated; the index is filled
// once the catalog change is committed
{
    prepareExecution(acceptor);
    Transaction* transaction = currentTransaction();
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    if (!name.empty()) {
        uint32_t found = 0;
        switch (catalog.lookupIndex(name, namespaceId, found)) {
            case 0: break;
            case 1:
                if (ifNotExists) return 0;
                throw RuntimeException(sqlstate::DuplicateTable, formatText(sourceMessage(createIndexSource, "index \"{0}\" already exists"), name));
            default: throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(createIndexSource, "index \"{0}\" modified by concurrent transaction"), name));
        }
    }
    const CatalogTable& table = catalog.tables.at(tableId);
    TableObjectId visible;
    if (catalog.lookupTableObject(table.name, namespaceId, visible) != 1) throw RuntimeException(sqlstate::UndefinedTable, formatText(sourceMessage(createIndexSource, "relation \"{0}\" does not exist"), table.name));
    // An index on a table that a concurrent transaction dropped would outlive
    // its table and keep its name taken
    if (catalog.visibility(table) == Visibility::DeletedConcurrently) throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(createIndexSource, "relation \"{0}\" modified by concurrent transaction"), table.name));
    // The build reads the table with the transaction's snapshot, which must
    // see every commit, and no other transaction may write the table while
    // it runs. One that came through the build gate waited for the others;
    // an implicit transaction or a block that ran nothing before took a new
    // snapshot there. Others cannot see a table that this transaction made.
    if (transaction->getSchemaLock().mode() == SchemaLock::Shared) {
        SchemaLatch& latch = currentCatalogDatabase().getSchemaLatch();
        bool sound = true;
        if (latch.holdsBuildRequest(*transaction))
            sound = transaction->getState() != TransactionState::Block || !transaction->hasQueriedBefore() || transaction->seesLatestCommits();
        else if (catalog.existsWhenCommitted(table))
            sound = latch.requestBuildAlone(*transaction) && transaction->seesLatestCommits();
        if (!sound) throw RuntimeException(sqlstate::SerializationFailure, sourceMessage(createIndexSource, "could not serialize access: the index would miss rows of concurrent transactions"));
    }
    // The first column of a name counts
    tsl::hopscotch_map<std::string_view, uint32_t> positions;
    for (uint32_t position = 0; position < table.columns.size(); ++position) positions.emplace(table.columns[position].name, position);
    IndexDefinition::checkColumnCount(columns.size());
    CreateIndexModification modification;
    for (auto& column : columns) {
        auto found = positions.find(column.name);
        if (found == positions.end()) throw RuntimeException(sqlstate::UndefinedColumn, formatText(sourceMessage(createIndexSource, "column \"{0}\" does not exist"), column.name));
        // Nulls come first in the key's order when they sort low ascending or
        // high descending; without COLLATE the key compares as its column does
        Collation collate = column.collate == Collation{} ? table.columns[found->second].collate : column.collate;
        modification.index.columns.push_back(IndexColumn{found->second, !column.descending, column.nullsLow != column.descending, collate});
    }

    modification.bulkWriter = transaction->getSchemaLock().mode() == SchemaLock::Exclusive;
    if (modification.bulkWriter) catalog.advanceReference(access);
    modification.tableId = tableId;
    modification.namespaceId = namespaceId;
    modification.ownerId = ownerId;
    modification.index.type = IndexReferenceKind::User;
    modification.index.name = chooseName(catalog, table.name);
    modification.index.id = catalog.indexes.allocate();
    modification.index.unique = unique;
    modification.index.method = IndexMethod::BTree;
    modification.perform(noLsn, access);
    // A build request or the exclusive lock keeps every other writer out
    // until the transaction ends: the entries can go in in bulk
    bool alone = transaction->getSchemaLock().mode() == SchemaLock::Exclusive || currentCatalogDatabase().getSchemaLatch().holdsBuildRequest(*transaction);
    fillIndexFromTable(currentCatalogDatabase(), tableId, modification.index.id, alone);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
