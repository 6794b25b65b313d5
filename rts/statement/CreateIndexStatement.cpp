#include "rts/statement/CreateIndexStatement.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/Transaction.hpp"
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
uint16_t CreateIndexModification::logKind() const
// The CREATE INDEX record
{
    return static_cast<uint16_t>(LogRecordKind::Statement18);
}
//---------------------------------------------------------------------------
void CreateIndexModification::apply(SchemaAccess::Exclusive::Guard& access)
// A bulk writer creates the index at the reference epoch, without a version
{
    installCatalogIndex(index, currentCatalogDatabase(), *access.getCatalog(), namespaceId, ownerId, tableId, bulkWriter);
}
//---------------------------------------------------------------------------
void CreateIndexModification::afterLogged()
// The structure is built under a shared access, handed over under the
// exclusive one, with the table's link to the index
{
    Database& database = currentCatalogDatabase();
    std::unique_ptr<PartitionedIndexLogic> logic;
    {
        auto shared = database.readSchema();
        logic = createIndexStructure(index, shared.getCatalog()->tables.at(tableId), namespaceId, ownerId, tableId);
    }
    SchemaAccess::Exclusive access(database.writeSchema());
    Catalog& catalog = *access.getCatalog();
    CatalogTable& table = catalog.tables.at(tableId);
    catalog.indexes.at(index.id).logic = std::move(logic);
    table.indexes.push_back(IndexReference{IndexReferenceKind::User, index.id});
}
//---------------------------------------------------------------------------
void CreateIndexModification::revert(SchemaAccess::Exclusive::Guard& access)
// The index is no longer visible
{
    Catalog& catalog = *access.getCatalog();
    catalog.indexes.at(index.id).revertCreated(catalog, bulkWriter);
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
// The shared schema lock; the bulk load of an implicit transaction comes
// with the index build
{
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
// Every check runs before the index id is allocated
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
                throw RuntimeException(packSqlState("42P07"), formatText(sourceMessage(createIndexSource, "index \"{0}\" already exists"), name));
            default: throw RuntimeException(packSqlState("40001"), formatText(sourceMessage(createIndexSource, "index \"{0}\" modified by concurrent transaction"), name));
        }
    }
    const CatalogTable& table = catalog.tables.at(tableId);
    TableObjectId visible;
    if (catalog.lookupTableObject(table.name, namespaceId, visible) != 1) throw RuntimeException(packSqlState("42P01"), formatText(sourceMessage(createIndexSource, "relation \"{0}\" does not exist"), table.name));
    // The first column of a name counts
    tsl::hopscotch_map<std::string_view, uint32_t> positions;
    for (uint32_t position = 0; position < table.columns.size(); ++position) positions.emplace(table.columns[position].name, position);
    CreateIndexModification modification;
    for (auto& column : columns) {
        auto found = positions.find(column.name);
        if (found == positions.end()) throw RuntimeException(packSqlState("42703"), formatText(sourceMessage(createIndexSource, "column \"{0}\" does not exist"), column.name));
        // Nulls come first in the key's order when they sort low ascending or high descending
        modification.index.columns.push_back(IndexColumn{found->second, !column.descending, column.nullsLow != column.descending, column.collate});
    }
    requireIndexSupport();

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
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
