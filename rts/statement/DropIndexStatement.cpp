#include "rts/statement/DropIndexStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/statement/DropTableObjectStatement.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <algorithm>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* dropIndexSource = "rts/statement/DropIndexStatement";
//---------------------------------------------------------------------------
/// Refuses an index that a constraint of its table needs: a primary key or
/// unique constraint it implements, a foreign key it checks from either side
void checkIndexUnconstrained(const Catalog& catalog, uint32_t indexId, const CatalogIndex& index)
// The constraint takes the index's name
{
    const CatalogTable& table = catalog.tables.at(index.tableId);
    bool required = std::any_of(table.indexes.begin(), table.indexes.end(), [&](const IndexReference& reference) { return reference.id == indexId && reference.type != IndexReferenceKind::User; });
    required = required || std::any_of(table.foreignKeys.begin(), table.foreignKeys.end(), [&](const ForeignKey& key) { return key.referencingIndexId == indexId; });
    // The incoming keys of dropped and rolled-back referencing tables name
    // invisible tables; those of concurrent transactions count
    required = required || std::any_of(table.incomingForeignKeys.begin(), table.incomingForeignKeys.end(), [&](const IncomingForeignKey& key) { return key.referencedIndexId == indexId && catalog.visibility(catalog.tables.at(key.referencingTableId)) != Visibility::Invisible; });
    if (required) throw RuntimeException(sqlstate::DependentObjectsStillExist, formatText(sourceMessage(dropIndexSource, "cannot drop index {0} because constraint {0} on table {1} requires it"), index.name, table.name));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
DropIndexStatement::DropIndexStatement(std::vector<std::string> names, std::vector<uint32_t> namespaceIds, bool missingOk)
    : names(std::move(names)), namespaceIds(std::move(namespaceIds)), missingOk(missingOk)
// Constructor
{
}
//---------------------------------------------------------------------------
void DropIndexStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// The shared schema lock
{
    lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
uint64_t DropIndexStatement::execute(ResultAcceptor& acceptor)
// Every name is checked against one catalog state before anything changes;
// the owner of the index or of its schema or a superuser may drop it
{
    prepareExecution(acceptor);
    DropModification modification;
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    ResolvedSessionSettings resolved = resolveCurrentSession(catalog);
    for (size_t position = 0; position < names.size(); ++position) {
        uint32_t id = 0;
        uint32_t found = catalog.lookupIndex(names[position], namespaceIds[position], id);
        // An index that another transaction dropped is still seen, but only one
        // drop may go through: a second one would bring it back without its
        // storage when it rolls back after the first committed
        if (found == 1 && catalog.visibility(catalog.indexes.at(id)) == Visibility::DeletedConcurrently) found = 2;
        switch (found) {
            case 0:
                if (missingOk) continue;
                throw RuntimeException(sqlstate::UndefinedObject, formatText(sourceMessage(dropIndexSource, "index \"{0}\" does not exist"), names[position]));
            case 1: break;
            default: throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(dropIndexSource, "index \"{0}\" modified by concurrent transaction"), names[position]));
        }
        if (std::find(modification.indexRefs.begin(), modification.indexRefs.end(), id) != modification.indexRefs.end()) continue;
        const CatalogIndex& index = catalog.indexes.at(id);
        bool allowed = resolved.superuser || index.owner == resolved.roleId || catalog.namespaces.at(namespaceIds[position]).owner == resolved.roleId;
        if (!allowed) throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(dropIndexSource, "must be owner of index {0}"), index.name));
        checkIndexUnconstrained(catalog, id, index);
        modification.indexRefs.push_back(id);
    }
    if (!modification.indexRefs.empty()) modification.perform(noLsn, access);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
