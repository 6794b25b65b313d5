/*
 * Creates the default roles, database and namespaces, moves the bulk-load reference to the current
 * transaction's epoch, and rebuilds the name lookups from the object arrays. Objects sit in array
 * slots, and the name indexes map a name to its slot number. Moving the reference first folds the
 * per-object flags of an older one, then records the new epoch, each step in its own system
 * transaction.
 */
#include "rts/database/Catalog.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cassert>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
Catalog::Catalog()
// Empty, without a reference
{
}
//---------------------------------------------------------------------------
Catalog::~Catalog()
// Destructor
{
}
//---------------------------------------------------------------------------
void Catalog::createDefaults()
// Each object is placed in the slot its array allocates, then made visible
{
    // Returns the slot number, which later objects store as their owner.
    auto addRole = [this](const char* name, bool superUser) {
        uint32_t id = roles.allocate();
        CatalogRole role(0, 0, name);
        role.superUser = superUser;
        roles.placeAt(id, std::move(role)).markCreated(*this, false);
        return id;
    };
    // The nameless role is allocated ahead of postgres and gets no roleNames entry here.
    addRole("", false);
    uint32_t postgres = addRole("postgres", true);
    roleNames.insert("postgres", postgres);

    uint32_t databaseId = databases.allocate();
    databases.placeAt(databaseId, CatalogDatabase(0, postgres, "postgres")).markCreated(*this, false);
    databaseNames.insert("postgres", databaseId);

    for (const char* name : defaultNamespaces) {
        uint32_t namespaceId = namespaces.allocate();
        namespaces.placeAt(namespaceId, CatalogNamespace(databaseId, postgres, name)).markCreated(*this, false);
        // Namespace names are indexed per database, so two databases can use the same name.
        databases.at(databaseId).namespaceNames.insert(name, namespaceId);
    }
}
//---------------------------------------------------------------------------
void Catalog::resetReference()
// Every array in a fixed order, every occupied slot in slot order
{
    auto fold = [](uint32_t, CatalogObject& object) {
        // This test must come before the flags are cleared, as it reads one of them.
        if (object.deletedAtReference) object.dropVersions();
        object.createdAtReference = false;
        object.deletedAtReference = false;
    };
    roles.forEach(fold);
    databases.forEach(fold);
    namespaces.forEach(fold);
    tables.forEach(fold);
    views.forEach(fold);
    indexes.forEach(fold);
    functions.forEach(fold);
    continuousViews.forEach(fold);
    // With the flags cleared, this lets the next advanceReference skip the fold.
    referenceBulkLoadEpoch = noReference;
}
//---------------------------------------------------------------------------
void Catalog::advanceReference(SchemaAccess::Exclusive::Guard& access)
// An older reference is folded away first; each step commits in a system
// transaction with a catalog record and rewrites the database file
{
    Transaction& transaction = *currentTransaction();
    assert(transaction.getEpoch());
    uint64_t epoch = *transaction.getEpoch();
    // A repeated call in the same epoch must not fold the flags gathered since the first.
    if (epoch == referenceBulkLoadEpoch) return;
    // With reference 5 and epoch 9, the flags for 5 are folded and that is persisted before 9 is
    // set.
    if (referenceBulkLoadEpoch != noReference) {
        SystemTransaction system(true);
        resetReference();
        // Without a log no record is written, but the step still commits and persists.
        if (transaction.getLog()) {
            auto record = system.transaction().beginLogRecord(LogRecordKind::BulkLoadReferenceReset, 0);
            SchemaAccess::stampCatalogLsn(access, record);
        }
        access.persist(system.commit());
    }
    SystemTransaction system(true);
    referenceBulkLoadEpoch = epoch;
    if (transaction.getLog()) {
        auto record = system.transaction().beginLogRecord(LogRecordKind::BulkLoadReferenceSet, sizeof(epoch));
        std::memcpy(record.payload(), &epoch, sizeof(epoch));
        SchemaAccess::stampCatalogLsn(access, record);
    }
    // The commit runs first, since persist takes its result.
    access.persist(system.commit());
}
//---------------------------------------------------------------------------
void Catalog::rebuildNameIndexes()
// Every occupied slot, deleted objects and the empty name included
{
    // Clearing first drops entries of slots that are no longer occupied.
    databaseNames.clear();
    databases.forEach([this](uint32_t slot, const CatalogDatabase& database) { databaseNames.insert(database.name, slot); });
    roleNames.clear();
    roles.forEach([this](uint32_t slot, const CatalogRole& role) { roleNames.insert(role.name, slot); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
