/*
 * Checks plain catalog objects with no transaction, catalog changes inside the started transaction
 * of the fixture's database, and a catalog that is written to a database file and opened again.
 * Many of the change tests turn on the bool given to markCreated, markDeleted and their reverts:
 * false records the new state in the object's version chain, true keeps a reference flag instead.
 * Helpers read results back from where they are stored, recordedStates from the chain and
 * referenceRecords from the write-ahead log. The persistence test compares whole JSON documents
 * and depends on the slots that fillCatalog's objects get.
 */
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/database/CatalogTestSupport.hpp"
#include "rts/database/ContinuousViewStateBase.hpp"
#include "rts/database/DatabaseFile.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/database/UDFLanguages.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace catalogtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::catalogtest;
using namespace talvo::databasetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Catalog changes in a started transaction of a new database
using CatalogChangeTest = DatabaseTest;
//---------------------------------------------------------------------------
/// The new states recorded in an object's version chain, newest first
vector<ObjectState> recordedStates(const CatalogObject& object) {
    vector<ObjectState> states;
    // An object without a chain gives an empty list. In a record, the first payload byte holds the
    // state that the change led to, not the one before it.
    if (object.versions)
        for (auto& record : *object.versions) states.push_back(static_cast<ObjectState>(record.payload()[0]));
    return states;
}
//---------------------------------------------------------------------------
/// A catalog log record: its kind and payload
struct CatalogRecord {
    LogRecordKind kind;
    string payload;
    bool operator==(const CatalogRecord& other) const = default;
};
/// The bulk-load reference records of the database's log, in log order
vector<CatalogRecord> referenceRecords(Database& database) {
    WriteAheadLog& log = *database.getLog();
    // The reader below works on the log's files, so what has been logged so far must be durable
    // first. Without the wait, the newest records could be missing from the result.
    log.waitDurable(log.currentTicket());
    vector<CatalogRecord> records;
    // Reads from offset 0 of the first log file up to the end position taken here, so a caller
    // gets the whole history and has to skip the records it already knew.
    LogReader reader(log.getPath(), logPosition(log.getFirstFileNumber(), 0), log.endPosition());
    for (LogRecordView view; reader.next(view);) {
        auto kind = view.header.recordKind();
        // The payload is copied into a string because the view is filled again by the next call of
        // next().
        if (kind == LogRecordKind::BulkLoadReferenceReset || kind == LogRecordKind::BulkLoadReferenceSet) records.push_back({kind, string(view.payload(), view.payloadLength())});
    }
    return records;
}
/// A u64 as its 8 bytes
string word(uint64_t value) { return string(reinterpret_cast<const char*>(&value), 8); }
//---------------------------------------------------------------------------
/// A continuous view state that notes the transaction current while it is destroyed
class NotingViewState : public ContinuousViewStateBase {
    /// Where to note it
    Transaction** current;

    public:
    explicit NotingViewState(Transaction** current) : current(current) {}
    // Writes through the pointer given to the constructor, so the variable it points to must
    // outlive the state.
    ~NotingViewState() override { *current = currentTransaction(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Catalog, CreateDefaults) {
    Catalog catalog;
    catalog.createDefaults();
    EXPECT_EQ(catalog.getReferenceEpoch(), Catalog::noReference);
    ASSERT_EQ(catalog.roles.getSlotCount(), 2u);
    // Both roles share the expectations below apart from two: id 0 has the empty name and is no
    // superuser, id 1 is "postgres" and is one.
    for (uint32_t id = 0; id < 2; ++id) {
        SCOPED_TRACE(id);
        auto& role = catalog.roles.at(id);
        EXPECT_EQ(role.name, id ? "postgres" : "");
        EXPECT_EQ(role.superUser, id == 1);
        EXPECT_EQ(role.parent, 0u);
        EXPECT_EQ(role.owner, 0u);
        EXPECT_EQ(role.state, ObjectState::Visible);
        EXPECT_TRUE(role.inherit);
        EXPECT_TRUE(role.login);
        EXPECT_FALSE(role.createDb || role.createRole || role.replication);
        EXPECT_EQ(role.passwordState, PasswordState::NoPassword);
        EXPECT_EQ(role.passwordValidUntil, ~uint64_t(0));
        EXPECT_TRUE(role.memberOf.empty());
    }
    // Role 0 is not entered by name
    EXPECT_EQ(catalog.roleNames.getCount(), 1u);
    // The map leads from a name to a slot number, here 1, and not to the role itself.
    EXPECT_EQ(catalog.roleNames.find("postgres")->value, 1u);
    EXPECT_EQ(catalog.roleNames.find(""), nullptr);

    ASSERT_EQ(catalog.databases.getSlotCount(), 1u);
    auto& database = catalog.databases.at(0);
    EXPECT_EQ(database.name, "postgres");
    EXPECT_EQ(database.owner, 1u);
    EXPECT_EQ(database.state, ObjectState::Visible);
    EXPECT_EQ(catalog.databaseNames.find("postgres")->value, 0u);

    ASSERT_EQ(catalog.namespaces.getSlotCount(), 3u);
    const char* names[] = {"pg_catalog", "talvo", "public"};
    for (uint32_t id = 0; id < 3; ++id) {
        SCOPED_TRACE(names[id]);
        auto& space = catalog.namespaces.at(id);
        EXPECT_EQ(space.name, names[id]);
        EXPECT_EQ(space.parent, 0u);
        EXPECT_EQ(space.owner, 1u);
        EXPECT_EQ(space.state, ObjectState::Visible);
        // The counts are unsigned, so a sum of 0 shows with one check that the three maps are
        // empty.
        EXPECT_EQ(space.tableObjects.getCount() + space.indexNames.getCount() + space.functionNames.getCount(), 0u);
        // Asserted, not just expected, because the next line dereferences the result.
        ASSERT_NE(database.namespaceNames.find(names[id]), nullptr);
        // The same id must be reachable both as a slot of the catalog's namespace array and by
        // name through the database.
        EXPECT_EQ(database.namespaceNames.find(names[id])->value, id);
    }
    EXPECT_EQ(catalog.tables.getSlotCount() + catalog.views.getSlotCount() + catalog.indexes.getSlotCount() + catalog.functions.getSlotCount(), 0u);
    // Outside any transaction no versions are recorded
    EXPECT_FALSE(catalog.roles.at(1).versions);
}
//---------------------------------------------------------------------------
TEST(Catalog, ConstructedObjectsAreDeletedUntilCreated) {
    Catalog catalog;
    CatalogRole role(0, 0, "r");
    // The constructor alone does not make an object visible. That takes markCreated, which
    // addObject calls at the end of this test.
    EXPECT_EQ(role.state, ObjectState::Deleted);
    EXPECT_FALSE(role.createdAtReference || role.deletedAtReference);
    EXPECT_FALSE(role.versions);
    CatalogTable table(2, 1, "t");
    EXPECT_EQ(table.state, ObjectState::Deleted);
    EXPECT_FALSE(table.logic);
    EXPECT_EQ(table.statistics.load(), nullptr);
    EXPECT_EQ(table.storage, StorageKind::Mapped);
    CatalogContinuousView view(2, 1, "cv");
    EXPECT_EQ(view.state, ObjectState::Deleted);
    // The view has a state object from construction on, unlike the logic of a table or the
    // language handler of a function, which start out null.
    EXPECT_NE(view.viewState, nullptr);
    CatalogFunction function(2, 1, "f");
    EXPECT_EQ(function.properties.settings.database, "postgres");
    EXPECT_EQ(function.properties.options, 0u);
    EXPECT_FALSE(function.languageHandler);

    // The table is moved into the array, so from here on it is reached through the returned id and
    // no longer through the local variable.
    uint32_t id = addObject(catalog, catalog.tables, std::move(table));
    EXPECT_EQ(catalog.tables.at(id).state, ObjectState::Visible);
}
//---------------------------------------------------------------------------
TEST_F(CatalogChangeTest, StateChangesRecordVersions) {
    Catalog catalog;
    // placeAt returns the object inside the array. The changes below act on that one and not on
    // the temporary that was passed in.
    CatalogTable& table = catalog.tables.placeAt(0, CatalogTable(2, 1, "t"));
    table.markCreated(catalog, false);
    EXPECT_EQ(table.state, ObjectState::Visible);
    ASSERT_TRUE(table.versions);
    // While the transaction is still running, the record carries the transaction's id as its
    // timestamp.
    EXPECT_EQ(table.versions->first()->timestamp(), transaction->getTransactionId());
    table.markDeleted(catalog, false);
    EXPECT_EQ(table.state, ObjectState::Deleted);
    // A revert is a state change like the others: it adds a record of its own and does not remove
    // the one it undoes.
    table.revertDeleted(catalog, false);
    EXPECT_EQ(table.state, ObjectState::Visible);
    table.revertCreated(catalog, false);
    EXPECT_EQ(table.state, ObjectState::Deleted);
    // Read from the right, these are the four calls in order: created gives Visible, deleted gives
    // Deleted, revertDeleted gives Visible and revertCreated gives Deleted.
    EXPECT_EQ(recordedStates(table), (vector<ObjectState>{ObjectState::Deleted, ObjectState::Visible, ObjectState::Deleted, ObjectState::Visible}));
    EXPECT_FALSE(table.createdAtReference || table.deletedAtReference);
}
//---------------------------------------------------------------------------
TEST_F(CatalogChangeTest, ChangesAtTheReferenceSetFlags) {
    Catalog catalog;
    CatalogIndex& index = catalog.indexes.placeAt(0, CatalogIndex(2, 1, "i"));
    // With true the change counts as made at the reference. The state moves as it does with false,
    // but a flag marks the change and no version is recorded.
    index.markCreated(catalog, true);
    EXPECT_EQ(index.state, ObjectState::Visible);
    EXPECT_TRUE(index.createdAtReference);
    index.markDeleted(catalog, true);
    EXPECT_EQ(index.state, ObjectState::Deleted);
    EXPECT_TRUE(index.deletedAtReference);
    // Undoing the deletion clears just its own flag. createdAtReference stays set until
    // revertCreated below, so the two have to be undone in the reverse order of the changes.
    index.revertDeleted(catalog, true);
    EXPECT_EQ(index.state, ObjectState::Visible);
    EXPECT_FALSE(index.deletedAtReference);
    index.revertCreated(catalog, true);
    EXPECT_EQ(index.state, ObjectState::Deleted);
    EXPECT_FALSE(index.createdAtReference);
    // After four changes there is still no chain, so the flags are the one trace that changes at
    // the reference leave besides the state.
    EXPECT_FALSE(index.versions);
}
//---------------------------------------------------------------------------
TEST_F(CatalogChangeTest, ReplayRecordsNoVersions) {
    Catalog catalog;
    // The switch is on the log of the fixture's database, although the catalog is a separate local
    // one. markCreated is given neither the database nor the log, yet its behavior follows this
    // switch.
    database.getLog()->setReplaying(true);
    CatalogView& view = catalog.views.placeAt(0, CatalogView(2, 1, "v", "select 1"));
    view.markCreated(catalog, false);
    // Replaying ends before the deletion, so that the same object sees one change of each sort.
    database.getLog()->setReplaying(false);
    EXPECT_EQ(view.state, ObjectState::Visible);
    EXPECT_FALSE(view.versions);
    view.markDeleted(catalog, false);
    // A single record: the deletion started the chain, and the creation during replay added
    // nothing to it later.
    EXPECT_EQ(recordedStates(view), vector<ObjectState>{ObjectState::Deleted});
}
//---------------------------------------------------------------------------
TEST_F(CatalogChangeTest, ResetReferenceFoldsTheFlags) {
    Catalog catalog;
    // The fixture's transaction is running here, so creating the defaults gives the roles version
    // chains, which the assertion further down relies on. In the CreateDefaults test there is no
    // transaction and hence no chain.
    catalog.createDefaults();
    // Any value other than noReference would do. It gives resetReference something to take back.
    catalog.setReferenceEpoch(3);
    auto& roles = catalog.roles;
    // Role 0 keeps its chain; role 1, deleted at the reference, loses it
    roles.at(1).markDeleted(catalog, true);
    // Set by hand, since the role already exists with a chain. This flag must be cleared by the
    // reset without costing the role its versions.
    roles.at(0).createdAtReference = true;
    // Slot 4 is used with nothing placed in slots 0 to 3, so the reset also has to cope with a gap
    // in the array.
    auto& function = catalog.functions.placeAt(4, CatalogFunction(2, 1, "f"));
    function.markCreated(catalog, false);
    // Created with a version but deleted at the reference: the function has both a chain and the
    // flag that makes the reset drop it.
    function.markDeleted(catalog, true);
    auto& view = catalog.continuousViews.placeAt(0, CatalogContinuousView(2, 1, "cv"));
    view.markCreated(catalog, true);
    ASSERT_TRUE(roles.at(0).versions && roles.at(1).versions);
    // Taken before the reset because the chain is gone afterwards. The record itself is still read
    // then, so the test relies on records outliving their chain.
    VersionRecord* record = function.versions->first();

    catalog.resetReference();
    EXPECT_EQ(catalog.getReferenceEpoch(), Catalog::noReference);
    EXPECT_TRUE(roles.at(0).versions);
    EXPECT_FALSE(roles.at(1).versions);
    EXPECT_FALSE(function.versions);
    // The dropped chain's records no longer name it
    EXPECT_EQ(record->chain.load(), nullptr);
    // Folding drops flags and chains but leaves the state as it was. The role does not come back
    // to life.
    EXPECT_EQ(roles.at(1).state, ObjectState::Deleted);
    // The casts give the list one element type, as the objects are of three different classes.
    for (const CatalogObject* object : {static_cast<const CatalogObject*>(&roles.at(0)), static_cast<const CatalogObject*>(&roles.at(1)), static_cast<const CatalogObject*>(&function), static_cast<const CatalogObject*>(&view)}) {
        EXPECT_FALSE(object->createdAtReference);
        EXPECT_FALSE(object->deletedAtReference);
    }
}
//---------------------------------------------------------------------------
TEST_F(CatalogChangeTest, AdvanceReference) {
    // The epoch of the fixture's transaction is the value that advanceReference is expected to
    // install in each case below.
    uint64_t epoch = *transaction->getEpoch();
    struct Case {
        const char* name;
        uint64_t reference;
        vector<CatalogRecord> records;
    };
    // The records are those that one call should append. With no reference before, a set is
    // enough; a different reference, epoch + 5, is first reset and then replaced; the own epoch
    // needs no record. The payload of a set is the epoch's 8 bytes, that of a reset is empty.
    const Case cases[] = {
        {"no reference", Catalog::noReference, {{LogRecordKind::BulkLoadReferenceSet, word(epoch)}}},
        {"an older reference", epoch + 5, {{LogRecordKind::BulkLoadReferenceReset, ""}, {LogRecordKind::BulkLoadReferenceSet, word(epoch)}}},
        {"the own epoch", epoch, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Catalog& catalog = *database.getCatalog();
        // The cases share one database and its log grows from case to case, so the records present
        // so far are noted and skipped in the comparison.
        auto before = referenceRecords(database);
        uint64_t catalogLsn = database.getCatalogLsn();
        {
            // The catalog is changed under the exclusive schema guard. The inner block ends the
            // guard before the log and the database file are read back.
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            catalog.setReferenceEpoch(c.reference);
            // Serves as a probe: the flag is cleared if advanceReference folds the old reference
            // and stays if it does not.
            catalog.roles.at(1).deletedAtReference = true;
            catalog.advanceReference(guard);
            // advanceReference takes the guard by reference, and the caller must still hold it
            // when the call returns.
            EXPECT_TRUE(guard.isHeld());
        }
        EXPECT_EQ(catalog.getReferenceEpoch(), epoch);
        // The flags were folded only when an older reference went
        EXPECT_EQ(catalog.roles.at(1).deletedAtReference, c.records.empty() || c.records.size() == 1);
        // The catalog is reused, so the probe is taken out again before the next case.
        catalog.roles.at(1).deletedAtReference = false;
        auto after = referenceRecords(database);
        // Compares what lies behind the first before.size() records. If 1 record was there and 3
        // are there now, the last 2 must equal the case's list, in that order.
        EXPECT_EQ(vector<CatalogRecord>(after.begin() + before.size(), after.end()), c.records);
        // The catalog's log position moves on exactly when the case expects records.
        EXPECT_EQ(database.getCatalogLsn() > catalogLsn, !c.records.empty());
        // The database file holds the new reference
        uint64_t fileLsn, fileEpoch;
        JSONDocument document;
        // The log position and epoch are output parameters that read() needs. The test looks at
        // the document alone.
        ASSERT_EQ(DatabaseFile::read(database.getPath(), fileLsn, fileEpoch, document), DatabaseFile::ReadResult::Read);
        // In the last case nothing is logged, and the file holds this epoch already from the case
        // before.
        EXPECT_EQ(document.root().getUnsigned("referenceBulkLoadEpoch"), epoch);
    }
}
//---------------------------------------------------------------------------
TEST(Catalog, TableObjectIds) {
    struct Case {
        StorageKind storage;
        TableObjectKind kind;
    };
    const Case cases[] = {{StorageKind::Mapped, TableObjectKind::Table}, {StorageKind::PagedOld, TableObjectKind::Table}, {StorageKind::Stream, TableObjectKind::Stream}, {StorageKind::Tiles, TableObjectKind::Table}, {StorageKind::Paged, TableObjectKind::Table}};
    for (auto& c : cases) {
        SCOPED_TRACE(storageKindName(c.storage));
        auto id = TableObjectId::ofTable(c.storage, 7);
        EXPECT_EQ(id.kind(), c.kind);
        EXPECT_EQ(id.index(), 7u);
        // The index is in the upper 32 bits and the kind in the lower 32. Index 7 with kind 0, a
        // table, gives 0x700000000.
        EXPECT_EQ(id.value, (uint64_t(7) << 32) | static_cast<uint32_t>(c.kind));
    }
    EXPECT_EQ(TableObjectId::ofTable(StorageKind::Stream, 2).value, (uint64_t(2) << 32) | 3);
    // Indexed by the kind's number: 0, the table, and 3, the stream, can be modified, while 1, the
    // view, and 4, the continuous view, cannot.
    const bool modifiable[] = {true, false, false, true, false};
    for (uint32_t kind = 0; kind < 5; ++kind) EXPECT_EQ(TableObjectId::isModifiableKind(static_cast<TableObjectKind>(kind)), modifiable[kind]) << kind;
    // An OID has 32 bits, so the kind takes the top 3 and the index the lower 29: kind 3 with
    // index 5 gives 0x60000005.
    EXPECT_EQ(TableObjectId(TableObjectKind::Stream, 5).toOid(), (3u << 29) | 5);
    // Higher bits of the index are cut off and do not spill into the kind: 0xFFFFFFFF becomes
    // 0x1FFFFFFF, and the OID is 0x9FFFFFFF.
    EXPECT_EQ(TableObjectId(TableObjectKind::ContinuousView, 0xFFFFFFFF).toOid(), (4u << 29) | 0x1FFFFFFF);
    // The same cut turns index 1 << 29 into 0, so this table has the OID of table 0. OIDs tell
    // objects of a kind apart just below that index.
    EXPECT_EQ(TableObjectId(TableObjectKind::Table, 1u << 29).toOid(), 0u);
    EXPECT_EQ(TableObjectId::fromValue((uint64_t(9) << 32) | 1), TableObjectId(TableObjectKind::View, 9));
}
//---------------------------------------------------------------------------
TEST(Catalog, FunctionOptions) {
    struct Case {
        vector<uint32_t> numbers;
        uint32_t options;
        vector<uint32_t> list;
    };
    // Number n stands for bit n: 8 and 2 give 0x100 | 0x4 = 0x104, and the list comes back in
    // ascending order. The numbers 33, 63 and 64 have no bit in the 32-bit mask and do not show up
    // in the list.
    const Case cases[] = {
        {{1, 33}, 0x2, {1}},
        {{8, 2}, 0x104, {2, 8}},
        {{31, 0, 63, 64}, 0x80000001, {0, 31}},
        {{}, 0, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.options);
        FunctionProperties properties;
        // An option set beforehand shows that setOptions replaces the mask: 0x10 is in none of the
        // results, and an empty list leaves 0.
        properties.options = 0x10;
        properties.setOptions(c.numbers);
        EXPECT_EQ(properties.options, c.options);
        EXPECT_EQ(properties.optionList(), c.list);
    }
}
//---------------------------------------------------------------------------
TEST(Catalog, ParameterModes) {
    struct Case {
        ParameterMode mode;
        bool input, output;
    };
    // A parameter without a stated mode counts as input, like In. A variadic one is neither input
    // nor output by these two methods, so code that must see it has to ask for the mode.
    const Case cases[] = {{ParameterMode::Unspecified, true, false}, {ParameterMode::In, true, false}, {ParameterMode::Out, false, true}, {ParameterMode::InOut, true, true}, {ParameterMode::Variadic, false, false}};
    for (auto& c : cases) {
        FunctionParameter parameter;
        parameter.mode = c.mode;
        EXPECT_EQ(parameter.isInput(), c.input) << parameterModeName(c.mode);
        EXPECT_EQ(parameter.isOutput(), c.output) << parameterModeName(c.mode);
    }
}
//---------------------------------------------------------------------------
TEST(Catalog, FunctionPropertiesCopyDeeply) {
    FunctionProperties original;
    original.settings.searchPath = {"a"};
    original.parameters.push_back({"p", ParameterType::scalar(0), ParameterMode::In, ""});
    original.ptfComponents.start = "s";
    CatalogFunction function(2, 1, "f", original);
    // Alters the original in a list of strings, in an element of a list and in an optional value.
    // The function must keep "a", "p" and "s", hence share none of them.
    original.settings.searchPath.push_back("b");
    original.parameters[0].name = "q";
    original.ptfComponents.start.reset();
    EXPECT_EQ(function.properties.settings.searchPath, vector<string>{"a"});
    EXPECT_EQ(function.properties.parameters[0].name, "p");
    EXPECT_EQ(function.properties.ptfComponents.start, "s");
}
//---------------------------------------------------------------------------
TEST_F(CatalogChangeTest, ContinuousViewStateEndsInItsOwnTransaction) {
    // Both pointers are declared outside the block, because seen is written when the view is
    // destroyed at the block's end.
    Transaction* seen = nullptr;
    Transaction* own = nullptr;
    {
        CatalogContinuousView view(2, 1, "cv");
        // Replaces the state that the constructor made. That one is no NotingViewState, so its
        // destruction leaves seen alone.
        view.viewState = make_unique<NotingViewState>(&seen);
        view.viewState->active = true;
        view.viewState->transaction = make_unique<Transaction>(&database);
        // The view's state owns the transaction. This copy of the pointer is compared after the
        // transaction is gone, but not dereferenced then.
        own = view.viewState->transaction.get();
        {
            // The transaction is current just while its statement starts. After the scope the
            // fixture's transaction is current again, so the destructor has to switch by itself.
            TransactionContextScope scope(own);
            own->startStatement();
        }
        // Moving keeps the state
        CatalogContinuousView moved(std::move(view));
        // Still null, so the move handed the state over without destroying it.
        EXPECT_EQ(seen, nullptr);
    }
    // At the block's end the state is destroyed with its own transaction as the current one, not
    // with the fixture's.
    EXPECT_EQ(seen, own);
    // The switch made for the destruction has been undone.
    EXPECT_EQ(currentTransaction(), transaction.get());
    // A state without a transaction is destroyed in the caller's context
    {
        CatalogContinuousView view(2, 1, "cv");
        view.viewState = make_unique<NotingViewState>(&seen);
    }
    EXPECT_EQ(seen, transaction.get());
}
//---------------------------------------------------------------------------
TEST(CatalogPersistence, ReopenedDatabaseHasTheSameCatalog) {
    SmallPool pool;
    // Held for the whole test, since the database objects created below have to find the same
    // files again.
    auto directory = InMemoryFileRegistry::addDirectory("talvocatalogtest");
    const string path = "talvocatalogtest/db";
    string document;
    {
        Database database;
        database.create(path);
        Transaction transaction(&database);
        TransactionContextScope scope(&transaction);
        transaction.startStatement();
        // The schema lock is taken by the running statement before the guard for writing the
        // schema is requested.
        transaction.ensureSchemaLock();
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            EXPECT_EQ(catalog.roles.getSlotCount(), 2u);
            fillCatalog(catalog);
            // The other storage formats come later; the tables get their
            // relations as CREATE TABLE gives them
            catalog.tables.forEach([&](uint32_t slot, CatalogTable& table) {
                // Set before the storage is created, as the relation is built for the table's
                // storage kind. It also overrides the kinds fillCatalog chose, so the stream in
                // slot 4 becomes a mapped table here.
                table.storage = StorageKind::Mapped;
                database.createTableStorage(slot, table);
            });
            catalog.roles.at(1).setPassword("secret");
            CatalogContinuousView view(2, 1, "cv");
            view.relationIds = {0};
            view.definition = "{}";
            addObject(catalog, catalog.continuousViews, std::move(view));
            // Taken after the last change and before the commit, so it is exactly the text that
            // the reopened catalog must reproduce.
            document = documentOf(catalog);
            guard.commit(0);
        }
        transaction.commitIfActive();
    }
    // The second round opens what the first one left behind, so opening and closing a database
    // must not alter its catalog either.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Database database;
        ASSERT_TRUE(database.open(path));
        Catalog& catalog = *database.getCatalog();
        EXPECT_EQ(documentOf(catalog), document);
        // A continuous view keeps its definition (its run-time side is
        // rebuilt by the statement layer)
        ASSERT_EQ(catalog.continuousViews.getSlotCount(), 1u);
        EXPECT_EQ(catalog.continuousViews.at(0).name, "cv");
        EXPECT_EQ(catalog.continuousViews.at(0).relationIds, std::vector<uint32_t>{0});
        EXPECT_EQ(catalog.continuousViews.at(0).definition, "{}");
        EXPECT_EQ(catalog.roleNames.find("postgres")->value, 1u);
        // Opening built the logic of every table and index and the handlers of
        // the functions, also of those whose definitions fail validation (the
        // script language refuses every one)
        catalog.tables.forEach([](uint32_t slot, const CatalogTable& table) {
            // An assertion in a lambda leaves just the lambda: the remaining checks of this slot
            // are skipped, while the other slots are still visited.
            ASSERT_TRUE(table.logic) << slot;
            // Slot 4 is stored as mapped by now, so its id has the kind of a table, 4 << 32,
            // although fillCatalog entered the name with the kind of a stream.
            EXPECT_EQ(table.logic->getTableObjectIdValue(), TableObjectId::ofTable(table.storage, slot).value);
            EXPECT_TRUE(RelationLogic::of(*table.logic).isPrepared());
        });
        catalog.indexes.forEach([](uint32_t slot, const CatalogIndex& index) {
            ASSERT_TRUE(index.logic) << slot;
            EXPECT_EQ(index.logic->getIndexId(), slot);
        });
        // Indexed by function slot, in the order in which fillCatalog adds the two overloads.
        // Another function there needs another entry here.
        const char* languages[] = {"sql", "ruzirediduv"};
        catalog.functions.forEach([&](uint32_t slot, const CatalogFunction& function) {
            ASSERT_TRUE(function.languageHandler) << slot;
            EXPECT_EQ(function.languageHandler->getLanguage(), languages[slot]);
        });
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
