/*
 * Carries out CREATE SCHEMA as a catalog change that can be logged, applied and reverted. The
 * statement's execute takes the schema lock, then exclusive access to the catalog, and checks the
 * name before it fills a modification with a newly allocated slot and hands it to perform. The
 * modification's apply places the namespace and enters its name in the database's index, revert
 * withdraws the namespace alone, and visitJson covers the four values that apply works from.
 */
#include "rts/statement/CreateSchemaStatement.hpp"
#include "infra/util/FormatText.hpp"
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
constexpr const char* createSchemaSource = "rts/statement/CreateSchemaStatement";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint16_t CreateSchemaModification::logKind() const
// The CREATE SCHEMA record
{
    return static_cast<uint16_t>(LogRecordKind::CreateSchema);
}
//---------------------------------------------------------------------------
void CreateSchemaModification::apply(SchemaAccess::Exclusive::Guard& access)
// The namespace's parent is its database, as for the default namespaces
{
    Catalog& catalog = *access.getCatalog();
    // Fetched before the namespace is placed, so the index that takes the name is at hand before
    // the catalog changes.
    CatalogDatabase& database = catalog.databases.at(databaseId);
    catalog.namespaces.placeAt(namespaceId, CatalogNamespace(databaseId, ownerId, name)).markCreated(catalog, false);
    database.namespaceNames.insert(name, namespaceId);
}
//---------------------------------------------------------------------------
void CreateSchemaModification::revert(SchemaAccess::Exclusive::Guard& access)
// The name stays in the database's index
{
    Catalog& catalog = *access.getCatalog();
    // The index entry made by apply still leads to this slot afterwards, so finding a name there
    // does not prove that the schema exists; a lookup has to judge the namespace's state too.
    catalog.namespaces.at(namespaceId).revertCreated(catalog, false);
}
//---------------------------------------------------------------------------
void CreateSchemaModification::visitJson(const JSONSerializer& serializer)
// Every member required
{
    constexpr auto required = JSONSerializer::Required;
    // The same calls serve reading and writing, so a changed key here would make records written
    // with the old key unreadable.
    JSONSerializer::member(serializer, "databaseId", &databaseId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "namespaceId", &namespaceId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "ownerId", &ownerId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "name", &name, readJsonString, writeJsonString, required);
}
//---------------------------------------------------------------------------
CreateSchemaStatement::CreateSchemaStatement(uint32_t databaseId, uint32_t ownerId, std::string name, bool ifNotExists)
    : databaseId(databaseId), ownerId(ownerId), name(std::move(name)), ifNotExists(ifNotExists)
// Constructor
{
}
//---------------------------------------------------------------------------
void CreateSchemaStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// The shared schema lock
{
    lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
uint64_t CreateSchemaStatement::execute(ResultAcceptor& acceptor)
// Names are looked up within the database only
{
    prepareExecution(acceptor);
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    uint32_t found = 0;
    // 0 means the name is free and 1 that the schema exists; other results count as a conflict
    // with a concurrent transaction, which IF NOT EXISTS does not silence.
    switch (catalog.lookupNamespace(name, databaseId, found)) {
        case 0: break;
        case 1:
            if (ifNotExists) return 0;
            throw RuntimeException(sqlstate::DuplicateSchema, formatText(sourceMessage(createSchemaSource, "schema \"{0}\" already exists"), name));
        default: throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(createSchemaSource, "namespace \"{0}\" modified by concurrent transaction"), name));
    }
    CreateSchemaModification modification;
    modification.databaseId = databaseId;
    // Allocated after the name check, so a refused or skipped statement uses up no slot.
    modification.namespaceId = catalog.namespaces.allocate();
    modification.ownerId = ownerId;
    modification.name = name;
    // The access taken before the lookup is still held here, so no other writer can claim the name
    // in between.
    modification.perform(noLsn, access);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
