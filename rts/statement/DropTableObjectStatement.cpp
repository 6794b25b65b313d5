#include "rts/statement/DropTableObjectStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <memory>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* dropTableObjectSource = "rts/statement/DropTableObjectStatement";
//---------------------------------------------------------------------------
/// Adds the visible continuous views that read a dropped stream or table and are
/// not dropped yet to the dropped objects; without cascade such a view
/// refuses the drop. A view that a concurrent transaction created or
/// dropped refuses it as well, as that transaction may still commit or roll
/// back, and a view over a dropped relation keeps the database from opening.
void addDependentViews(const Catalog& catalog, bool cascade, std::vector<TableObjectId>& objectRefs)
// The views name their streams and the tables they join by table id
{
    auto dropped = [&](TableObjectId id) { return std::find(objectRefs.begin(), objectRefs.end(), id) != objectRefs.end(); };
    catalog.continuousViews.forEach([&](uint32_t slot, const CatalogContinuousView& view) {
        TableObjectId viewId(TableObjectKind::ContinuousView, slot);
        Visibility seen = catalog.visibility(view);
        if (seen == Visibility::Invisible || dropped(viewId)) return;
        for (uint32_t relationIndex : view.relationIds) {
            bool stream = dropped(TableObjectId(TableObjectKind::Stream, relationIndex));
            if (!stream && !dropped(TableObjectId(TableObjectKind::Table, relationIndex))) continue;
            const std::string& relation = catalog.tables.at(relationIndex).name;
            if (!cascade) throw RuntimeException(sqlstate::DependentObjectsStillExist, formatText(stream ? sourceMessage(dropTableObjectSource, "cannot drop foreign table {0} because other objects depend on it") : sourceMessage(dropTableObjectSource, "cannot drop table {0} because other objects depend on it"), relation));
            if (seen != Visibility::Visible) throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(dropTableObjectSource, "relation \"{0}\" modified by concurrent transaction"), relation));
            objectRefs.push_back(viewId);
            return;
        }
    });
}
//---------------------------------------------------------------------------
/// Refuses the drop of a table that a foreign key of a table not dropped
/// with it references, also with cascade (a key is not dropped on its own):
/// the referencing table's inserts would look their keys up in an index
/// that is gone. A referencing table that a concurrent transaction created
/// or deleted counts as well, as its transaction may still commit or roll back.
void refuseReferencedTables(const Catalog& catalog, const std::vector<TableObjectId>& objectRefs)
// The incoming keys of rolled-back creations name invisible tables
{
    auto dropped = [&](TableObjectId id) { return std::find(objectRefs.begin(), objectRefs.end(), id) != objectRefs.end(); };
    for (auto& id : objectRefs) {
        if (id.kind() != TableObjectKind::Table) continue;
        const CatalogTable& table = catalog.tables.at(id.index());
        for (auto& key : table.incomingForeignKeys) {
            if (dropped(TableObjectId(TableObjectKind::Table, key.referencingTableId))) continue;
            if (catalog.visibility(catalog.tables.at(key.referencingTableId)) == Visibility::Invisible) continue;
            throw RuntimeException(sqlstate::DependentObjectsStillExist, formatText(sourceMessage(dropTableObjectSource, "cannot drop table {0} because other objects depend on it"), table.name));
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint16_t DropModification::logKind() const
// The DROP record
{
    return static_cast<uint16_t>(LogRecordKind::Drop);
}
//---------------------------------------------------------------------------
void DropModification::apply(SchemaAccess::Exclusive::Guard& access)
// Each object is only marked deleted (a dropped table's indexes too); its
// storage stays until the drop commits and no transaction can read it. A
// dropped index stays in its table's list: transactions that still see it
// maintain and scan it, the others leave it alone. The logic of each table
// and index with storage is noted (replay has none yet).
{
    Catalog& catalog = *access.getCatalog();
    storage = {};
    for (auto& id : objectRefs) {
        CatalogTableObject& object = catalog.tableObject(id);
        object.markDeleted(catalog, false);
        if (TableObjectId::isModifiableKind(id.kind()) && object.logic) storage.tables.emplace_back(id.index(), object.logic.get());
        if (id.kind() == TableObjectKind::ContinuousView) storage.continuousViews.push_back(id.index());
    }
    for (uint32_t id : indexRefs) {
        CatalogIndex& index = catalog.indexes.at(id);
        index.markDeleted(catalog, false);
        if (index.logic) storage.indexes.emplace_back(id, index.logic.get());
    }
}
//---------------------------------------------------------------------------
void DropModification::afterLogged()
// The end action owns the storage from here on
{
    DroppedStorage::addAtTransactionEnd(*currentTransaction()->getDatabase(), std::move(storage), true);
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
// the owner of the object or of its schema or a superuser may drop it. The
// views over the dropped streams are checked once all names are known, so
// that views named in the same statement do not refuse it; likewise the
// tables that reference a dropped table.
{
    prepareExecution(acceptor);
    DropModification modification;
    modification.objectRefs.reserve(names.size());
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    ResolvedSessionSettings resolved = resolveCurrentSession(catalog);
    for (size_t index = 0; index < names.size(); ++index) {
        TableObjectId id;
        uint32_t found = catalog.lookupTableObject(names[index], namespaceIds[index], id);
        // An object that a concurrent transaction deleted is still seen, but
        // dropping it again would hand its storage over twice, and a rollback
        // of either drop would revive an object whose storage the other's
        // commit released
        if (found == 1 && catalog.visibility(catalog.tableObject(id)) == Visibility::DeletedConcurrently) found = 2;
        switch (found) {
            case 0:
                if (missingOk) continue;
                throw RuntimeException(sqlstate::UndefinedTable, formatText(sourceMessage(dropTableObjectSource, "relation \"{0}\" does not exist"), names[index]));
            case 1: break;
            default: throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(dropTableObjectSource, "relation \"{0}\" modified by concurrent transaction"), names[index]));
        }
        // The only foreign tables are streams: DROP FOREIGN TABLE drops nothing else
        if (dropsForeignTables && id.kind() != TableObjectKind::Stream) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(dropTableObjectSource, "DROP FOREIGN TABLE not implemented yet"));
        // A view is no table and a table no view, so that a mistyped name loses no data
        bool isView = id.kind() == TableObjectKind::View || id.kind() == TableObjectKind::ContinuousView;
        if (dropsViews && !isView) throw RuntimeException(sqlstate::WrongObjectType, formatText(sourceMessage(dropTableObjectSource, "\"{0}\" is not a view"), names[index]));
        if (!dropsViews && isView) throw RuntimeException(sqlstate::WrongObjectType, formatText(sourceMessage(dropTableObjectSource, "\"{0}\" is not a table"), names[index]));
        const CatalogTableObject& object = catalog.tableObject(id);
        bool allowed = resolved.superuser || object.owner == resolved.roleId || catalog.namespaces.at(namespaceIds[index]).owner == resolved.roleId;
        if (!allowed) throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(dropTableObjectSource, "permission denied for table {0}"), object.name));
        modification.objectRefs.push_back(id);
        // A table's indexes go with it, so their names are free again. One
        // that a concurrent transaction drops or creates is not this drop's
        // to take: its rollback or commit would leave it on a dropped table
        if (id.kind() == TableObjectKind::Table)
            for (auto& reference : catalog.tables.at(id.index()).indexes) {
                Visibility seen = catalog.visibility(catalog.indexes.at(reference.id));
                if (seen == Visibility::Invisible) continue;
                if (seen != Visibility::Visible) throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(dropTableObjectSource, "relation \"{0}\" modified by concurrent transaction"), names[index]));
                modification.indexRefs.push_back(reference.id);
            }
    }
    addDependentViews(catalog, cascade, modification.objectRefs);
    refuseReferencedTables(catalog, modification.objectRefs);
    if (!modification.objectRefs.empty()) modification.perform(noLsn, access);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
