#include "rts/statement/DropTableObjectStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* dropTableObjectSource = "rts/statement/DropTableObjectStatement";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint16_t DropModification::logKind() const
// The DROP record
{
    return static_cast<uint16_t>(LogRecordKind::Statement19);
}
//---------------------------------------------------------------------------
void DropModification::apply(SchemaAccess::Exclusive::Guard& access)
// Each object is only marked deleted (a dropped table's indexes too); its
// storage stays. A dropped index stays in its table's list and keeps its run-time index
// until the database closes: transactions that still see it maintain and
// scan it, the others leave it alone.
{
    Catalog& catalog = *access.getCatalog();
    for (auto& id : objectRefs) catalog.tableObject(id).markDeleted(catalog, false);
    for (uint32_t id : indexRefs) catalog.indexes.at(id).markDeleted(catalog, false);
}
//---------------------------------------------------------------------------
void DropModification::revert(SchemaAccess::Exclusive::Guard& access)
// The objects exist again
{
    Catalog& catalog = *access.getCatalog();
    for (auto& id : objectRefs) catalog.tableObject(id).revertDeleted(catalog, false);
    for (uint32_t id : indexRefs) catalog.indexes.at(id).revertDeleted(catalog, false);
}
//---------------------------------------------------------------------------
void DropModification::visitJson(const JSONSerializer& serializer)
// One array of table object ids, one of index ids when there are any
{
    JSONSerializer::member(serializer, "objectRef", &objectRefs, readJsonRecordList<TableObjectId>, writeJsonRecordList<TableObjectId>, JSONSerializer::Required);
    jsonMemberUnlessDefault(serializer, "indexRef", indexRefs, std::vector<uint32_t>{}, readJsonUInt32List, writeJsonUInt32List);
}
//---------------------------------------------------------------------------
DropTableObjectStatement::DropTableObjectStatement(std::vector<std::string> names, std::vector<uint32_t> namespaceIds, bool missingOk)
    : names(std::move(names)), namespaceIds(std::move(namespaceIds)), missingOk(missingOk)
// Constructor
{
}
//---------------------------------------------------------------------------
void DropTableObjectStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// The shared schema lock
{
    lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
uint64_t DropTableObjectStatement::execute(ResultAcceptor& acceptor)
// Every name is checked against one catalog state before anything changes;
// the owner of the object or of its schema or a superuser may drop it
{
    prepareExecution(acceptor);
    DropModification modification;
    modification.objectRefs.reserve(names.size());
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    ResolvedSessionSettings resolved = resolveCurrentSession(catalog);
    for (size_t index = 0; index < names.size(); ++index) {
        TableObjectId id;
        switch (catalog.lookupTableObject(names[index], namespaceIds[index], id)) {
            case 0:
                if (missingOk) continue;
                throw RuntimeException(packSqlState("42P01"), formatText(sourceMessage(dropTableObjectSource, "relation \"{0}\" does not exist"), names[index]));
            case 1: break;
            default: throw RuntimeException(packSqlState("40001"), formatText(sourceMessage(dropTableObjectSource, "relation \"{0}\" modified by concurrent transaction"), names[index]));
        }
        const CatalogTableObject& object = catalog.tableObject(id);
        bool allowed = resolved.superuser || object.owner == resolved.roleId || catalog.namespaces.at(namespaceIds[index]).owner == resolved.roleId;
        if (!allowed) throw RuntimeException(packSqlState("42501"), formatText(sourceMessage(dropTableObjectSource, "permission denied for table {0}"), object.name));
        modification.objectRefs.push_back(id);
        // A table's indexes go with it, so their names are free again
        if (id.kind() == TableObjectKind::Table)
            for (auto& reference : catalog.tables.at(id.index()).indexes)
                if (catalog.indexes.at(reference.id).isVisible()) modification.indexRefs.push_back(reference.id);
    }
    if (!modification.objectRefs.empty()) modification.perform(noLsn, access);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
