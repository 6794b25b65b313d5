/*
 * Runs CREATE FOREIGN TABLE by turning the statement into one catalog modification and performing
 * it. The statement takes the schema lock and then exclusive schema access, checks the server and
 * the name, and only then allocates an id and fills the modification. The modification carries the
 * table description under its own log record kind and is written and read as JSON through a single
 * member list.
 */
#include "rts/statement/CreateForeignTableStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* createForeignTableSource = "rts/statement/CreateForeignTableStatement";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CreateForeignTableModification::CreateForeignTableModification()
// A stream table
{
    // Set here because visitJson leaves the storage kind out: a modification rebuilt from its JSON
    // gets Stream from this constructor alone, and execute does not set it either.
    table.storage = StorageKind::Stream;
}
//---------------------------------------------------------------------------
uint16_t CreateForeignTableModification::logKind() const
// The CREATE FOREIGN TABLE record
{
    return static_cast<uint16_t>(LogRecordKind::CreateForeignTable);
}
//---------------------------------------------------------------------------
void CreateForeignTableModification::visitJson(const JSONSerializer& serializer)
// Every member required
{
    constexpr auto required = JSONSerializer::Required;
    // One list serves both directions, since each member names its reader and its writer. The
    // quoted names are part of the record format, so renaming one would make records written
    // before unreadable.
    JSONSerializer::member(serializer, "namespaceId", &namespaceId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "ownerId", &ownerId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "tableId", &table.id, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "name", &table.name, readJsonString, writeJsonString, required);
    JSONSerializer::member(serializer, "columns", &table.columns, readJsonRecordList<TableColumn>, writeJsonRecordList<TableColumn>, required);
}
//---------------------------------------------------------------------------
CreateForeignTableStatement::CreateForeignTableStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<TableColumn> columns, bool ifNotExists, std::string serverName)
    : ownerId(ownerId), namespaceId(namespaceId), name(std::move(name)), columns(std::move(columns)), ifNotExists(ifNotExists), serverName(std::move(serverName))
// Constructor
{
}
//---------------------------------------------------------------------------
CreateForeignTableStatement::~CreateForeignTableStatement() = default;
//---------------------------------------------------------------------------
void CreateForeignTableStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// The shared schema lock
{
    lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
uint64_t CreateForeignTableStatement::execute(ResultAcceptor& acceptor)
// The server first, then the name
{
    prepareExecution(acceptor);
    // Taken before the name check and still in hand when perform is called, so no other writer can
    // claim the name between the two.
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    // The comparison is exact, so "Stream" is refused too. It comes before the name check, so IF
    // NOT EXISTS does not hide a wrong server even when the name is taken.
    if (serverName != "stream") throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(createForeignTableSource, "Only stream foreign tables are implemented yet"));
    // False means there is nothing to create: the statement ends here with 0, before an id is
    // allocated.
    if (!checkNewTableObjectName(catalog, namespaceId, name, ifNotExists, createForeignTableSource)) return 0;

    CreateForeignTableModification modification;
    modification.namespaceId = namespaceId;
    modification.ownerId = ownerId;
    // Allocated after both checks, so a refused statement uses up no table id.
    modification.table.id = catalog.tables.allocate();
    // The name and the columns are copied, not moved, so the statement keeps its own.
    modification.table.name = name;
    modification.table.columns = columns;
    modification.perform(noLsn, access);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
