/*
 * Checks how a Catalog answers lookups by name and by id for a transaction that reads while others
 * change the same objects. Two standalone tests drive one table through creations, deletions and
 * reversals and compare Catalog::visibility with an expected value, first against transaction
 * snapshots, then against a bulk-load epoch. The fixtures build chains of equally named entries: a
 * setup transaction and a concurrent one give the entries their visibility, startReading commits
 * the former and starts the reader, and the lookups then run in the reader's context. Entries must
 * therefore be placed and marked before startReading, and transactions must end before the catalog
 * is destroyed.
 */
#include "rts/database/Catalog.hpp"
#include "rts/database/BuiltinFunctionNames.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionTestSupport.hpp"
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace cataloglookuptest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The namespace "public" of the default catalog
constexpr uint32_t publicNamespace = 2;
//---------------------------------------------------------------------------
/// Commits transactions that are still running. Before a catalog goes, the
/// transactions whose version records its objects hold must have ended:
/// the records of a transaction that is destroyed without ending go with it.
void commitAll(initializer_list<Transaction*> transactions) {
    // Each commit runs with its own transaction as the current one. A transaction may be passed
    // although it has already committed: the fixture's TearDown passes setup again after
    // startReading has ended it.
    for (auto* transaction : transactions) in(*transaction, [&] { transaction->commitIfActive(); });
}
//---------------------------------------------------------------------------
/// Places an object into a new slot; returns its id
template <typename T>
uint32_t place(SlotArray<T>& array, T object) {
    // The object gets no creation mark and no name entry here. Callers mark the placed object
    // through its slot, not the local one, and insert the name themselves if a lookup by name is
    // to find it.
    uint32_t slot = array.allocate();
    array.placeAt(slot, std::move(object));
    return slot;
}
//---------------------------------------------------------------------------
/// Who changes the object in a visibility case, and when that one commits
enum class Writer {
    /// The reading transaction itself
    Reader,
    /// Another transaction that does not commit
    Uncommitted,
    /// Another transaction that commits before the reader starts
    CommittedBefore,
    /// Another transaction that commits after the reader started
    CommittedAfter
};
/// The state changes of a visibility case, in this order
enum class Change { None, Create, Delete, CreateAndRevert, DeleteAndRevert, Restore };
//---------------------------------------------------------------------------
/// Applies a change to an object in the current transaction
void apply(Catalog& catalog, CatalogObject& object, Change change, bool atReference) {
    // The two revert cases make a change and take it back within one transaction. Restore instead
    // takes back a deletion that an earlier transaction made, so it needs an object that is
    // already marked deleted.
    switch (change) {
        case Change::None: break;
        case Change::Create: object.markCreated(catalog, atReference); break;
        case Change::Delete: object.markDeleted(catalog, atReference); break;
        case Change::CreateAndRevert:
            object.markCreated(catalog, atReference);
            object.revertCreated(catalog, atReference);
            break;
        case Change::DeleteAndRevert:
            object.markDeleted(catalog, atReference);
            object.revertDeleted(catalog, atReference);
            break;
        case Change::Restore: object.revertDeleted(catalog, atReference); break;
    }
}
//---------------------------------------------------------------------------
/// Visibility when the object's history comes from transactions: created
/// (and committed) first or not, then changed by a writer
TEST(CatalogVisibilityTest, VersionsAgainstTheSnapshot) {
    // One row: createdBefore says whether setup commits a creation first, change is what the
    // writer then does, and expected is what the reader must see.
    struct Case {
        const char* name;
        bool createdBefore;
        Change change;
        Writer writer;
        Visibility expected;
    };
    // The same change reads differently depending on its commit: a deletion committed before the
    // snapshot gives Invisible, while one that is uncommitted or committed later gives
    // DeletedConcurrently. A change that was undone leaves the state as it was before, even while
    // the undoing transaction is still running.
    const Case cases[] = {
        {"never created", false, Change::None, Writer::Reader, Visibility::Invisible},
        {"created by the reader", false, Change::Create, Writer::Reader, Visibility::Visible},
        {"created by an uncommitted transaction", false, Change::Create, Writer::Uncommitted, Visibility::CreatedConcurrently},
        {"created, committed before the snapshot", false, Change::Create, Writer::CommittedBefore, Visibility::Visible},
        {"created, committed after the snapshot", false, Change::Create, Writer::CommittedAfter, Visibility::CreatedConcurrently},
        {"deleted by the reader", true, Change::Delete, Writer::Reader, Visibility::Invisible},
        {"deleted by an uncommitted transaction", true, Change::Delete, Writer::Uncommitted, Visibility::DeletedConcurrently},
        {"deleted, committed before the snapshot", true, Change::Delete, Writer::CommittedBefore, Visibility::Invisible},
        {"deleted, committed after the snapshot", true, Change::Delete, Writer::CommittedAfter, Visibility::DeletedConcurrently},
        {"creation undone by the reader", false, Change::CreateAndRevert, Writer::Reader, Visibility::Invisible},
        {"creation undone by an uncommitted transaction", false, Change::CreateAndRevert, Writer::Uncommitted, Visibility::Invisible},
        {"deletion undone by the reader", true, Change::DeleteAndRevert, Writer::Reader, Visibility::Visible},
        {"deletion undone by an uncommitted transaction", true, Change::DeleteAndRevert, Writer::Uncommitted, Visibility::Visible},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The declaration order matters: locals are destroyed in reverse, so the transactions go
        // first, then the catalog, then the database. Each case gets a fresh set, so no version
        // records carry over from one row to the next.
        TestDatabase test;
        Catalog catalog;
        Transaction setup(&test.database), writer(&test.database), reader(&test.database);
        uint32_t id = place(catalog.tables, CatalogTable(publicNamespace, 1, "t"));
        auto& table = catalog.tables.at(id);
        // Without this step the table sits in its slot with no creation mark at all, which the
        // first row expects to be Invisible.
        if (c.createdBefore) {
            in(setup, [&] {
                setup.startStatement();
                table.markCreated(catalog, false);
                setup.commitIfActive();
            });
        }
        // For Writer::Reader the change is made by the reading transaction, so the check covers a
        // transaction's view of its own uncommitted work.
        Transaction& changer = c.writer == Writer::Reader ? reader : writer;
        auto change = [&] {
            in(changer, [&] {
                changer.startStatement();
                apply(catalog, table, c.change, false);
                // The other two writers stay active through the check, and commitAll ends them
                // afterwards.
                if (c.writer == Writer::CommittedBefore || c.writer == Writer::CommittedAfter) changer.commitIfActive();
            });
        };
        // The position of the change relative to reader.startStatement() is what separates the
        // cases. CommittedBefore has to finish first to be part of the reader's snapshot; the
        // others run after it. For Writer::Reader this means that the reader starts a second
        // statement inside change(), before it alters the table.
        if (c.writer == Writer::CommittedBefore) change();
        reader.startStatement();
        if (c.writer != Writer::CommittedBefore) change();
        in(reader, [&] { EXPECT_EQ(catalog.visibility(table), c.expected); });
        // setup is left out because it either committed above or never started a statement.
        commitAll({&writer, &reader});
    }
}
//---------------------------------------------------------------------------
/// Visibility of changes that belong to the reference bulk-load epoch 5,
/// for readers of older, equal and newer epochs
TEST(CatalogVisibilityTest, ReferenceFlagsAgainstTheEpoch) {
    // One row: atReference is applied with the reference flag set and committed by setup,
    // uncommitted is applied without the flag by a transaction that stays open, and readerEpoch is
    // the database's epoch when the reader starts.
    struct Case {
        const char* name;
        bool createdBefore;
        Change atReference;
        Change uncommitted;
        uint64_t readerEpoch;
        Visibility expected;
    };
    // With the reference epoch at 5, epoch 4 has not reached the flagged change and epochs 5 and 6
    // have, so the bound is inclusive. An uncommitted change on top is judged against that: a
    // flagged creation followed by an open deletion is DeletedConcurrently at epoch 5, but
    // Invisible at epoch 4, where the creation was not in view either.
    const Case cases[] = {
        {"created at the reference, older reader", false, Change::Create, Change::None, 4, Visibility::CreatedConcurrently},
        {"created at the reference, reader at it", false, Change::Create, Change::None, 5, Visibility::Visible},
        {"created at the reference, newer reader", false, Change::Create, Change::None, 6, Visibility::Visible},
        {"created at the reference, deleted by an uncommitted transaction, reader at it", false, Change::Create, Change::Delete, 5, Visibility::DeletedConcurrently},
        {"created at the reference, deleted by an uncommitted transaction, older reader", false, Change::Create, Change::Delete, 4, Visibility::Invisible},
        {"committed object deleted at the reference, older reader", true, Change::Delete, Change::None, 4, Visibility::DeletedConcurrently},
        {"committed object deleted at the reference, reader at it", true, Change::Delete, Change::None, 5, Visibility::Invisible},
        {"deleted at the reference, restored by an uncommitted transaction, reader at it", true, Change::Delete, Change::Restore, 5, Visibility::Visible},
        {"deleted at the reference, restored by an uncommitted transaction, older reader", true, Change::Delete, Change::Restore, 4, Visibility::CreatedConcurrently},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase test;
        Catalog catalog;
        catalog.setReferenceEpoch(5);
        Transaction setup(&test.database), writer(&test.database), reader(&test.database);
        uint32_t id = place(catalog.tables, CatalogTable(publicNamespace, 1, "t"));
        auto& table = catalog.tables.at(id);
        // The ordinary creation comes first, so that a flagged deletion in the same transaction
        // has an existing object to act on. Both commit before the reader starts, which leaves the
        // epoch, not the snapshot, to decide whether the flagged change counts.
        in(setup, [&] {
            setup.startStatement();
            if (c.createdBefore) table.markCreated(catalog, false);
            apply(catalog, table, c.atReference, true);
            setup.commitIfActive();
        });
        // The writer starts even when its change is None. It does not commit before the check, so
        // what it does to the table stays concurrent for the reader.
        in(writer, [&] {
            writer.startStatement();
            apply(catalog, table, c.uncommitted, false);
        });
        // The epoch is assigned after setup and writer have started and just before the reader
        // does, so of the three only the reader begins its statement under c.readerEpoch.
        test.database.getBulkLoadEpoch() = c.readerEpoch;
        reader.startStatement();
        in(reader, [&] { EXPECT_EQ(catalog.visibility(table), c.expected); });
        commitAll({&writer, &reader});
    }
}
//---------------------------------------------------------------------------
/// A lookup over the entries of one name, placed with these visibilities in
/// this order; the name index yields them as the first one, then the later
/// ones newest first
struct ChainCase {
    /// The name
    const char* name;
    /// The visibilities of the entries in the order inserted
    vector<Visibility> inserted;
    /// The lookup's result
    uint32_t result;
    /// The position in inserted of the expected id
    uint32_t position;
};
//---------------------------------------------------------------------------
/// A default catalog whose objects get their visibility for the reader
/// from a committed setup transaction and an uncommitted other one
class CatalogLookupTest : public ::testing::Test {
    protected:
    /// The database of the transactions
    TestDatabase test;
    /// The catalog; outlives the transactions whose versions it holds
    Catalog catalog;
    /// Creates the default objects and what the tests place; commits before the reader starts
    Transaction setup{&test.database};
    /// Changes concurrently without committing
    Transaction other{&test.database};
    /// Looks up
    Transaction reader{&test.database};
    /// The reader's context once it runs
    optional<TransactionContextScope> readerScope;

    /// Creates the defaults
    void SetUp() override {
        // Both transactions start before either commits, so they run side by side. The default
        // objects are created by setup and stay uncommitted until startReading, together with what
        // a test adds through it.
        setup.startStatement();
        other.startStatement();
        in(setup, [&] { catalog.createDefaults(); });
    }
    /// Leaves the reader's context and ends the transactions
    void TearDown() override {
        // The reader's context is left first, so that commitAll does not run nested inside it. The
        // members are destroyed after this, transactions before the catalog, and by then all three
        // have ended.
        readerScope.reset();
        commitAll({&setup, &other, &reader});
    }

    /// Gives an object its visibility for the reader
    void give(CatalogObject& object, Visibility wanted) {
        // Works by choosing who makes each change: what setup does is committed when the reader
        // starts, what other does is still open. It must run before startReading commits setup,
        // and once for each object, since every case begins with a creation.
        switch (wanted) {
            case Visibility::Visible: in(setup, [&] { object.markCreated(catalog, false); }); break;
            case Visibility::Invisible:
                // Creation and deletion are both committed by the time the reader starts, so the
                // entry stays in the name index as one that the lookup has to pass over.
                in(setup, [&] {
                    object.markCreated(catalog, false);
                    object.markDeleted(catalog, false);
                });
                break;
            case Visibility::CreatedConcurrently: in(other, [&] { object.markCreated(catalog, false); }); break;
            case Visibility::DeletedConcurrently:
                // The creation must come from setup, so that the reader's snapshot contains the
                // object, and the deletion from other, so that it is not yet committed. If setup
                // made both, the object would be Invisible.
                in(setup, [&] { object.markCreated(catalog, false); });
                in(other, [&] { object.markDeleted(catalog, false); });
                break;
        }
    }
    /// Places a namespace of database 0 with a visibility; returns its id
    uint32_t addNamespace(const string& name, Visibility visibility) {
        uint32_t id = place(catalog.namespaces, CatalogNamespace(0, 1, name));
        give(catalog.namespaces.at(id), visibility);
        // The name is entered whatever the visibility, because the lookups under test have to
        // filter the entries themselves. The order of the add calls for one name fixes the order
        // in which the index yields the entries.
        catalog.databases.at(0).namespaceNames.insert(name, id);
        return id;
    }
    /// Places a table of "public" with a visibility; returns its id
    TableObjectId addTable(const string& name, Visibility visibility) {
        uint32_t index = place(catalog.tables, CatalogTable(publicNamespace, 1, name));
        give(catalog.tables.at(index), visibility);
        // Tables and views live in separate slot arrays, so a table and a view can have the same
        // index. The kind in the id keeps them apart in the name index they share.
        TableObjectId id(TableObjectKind::Table, index);
        catalog.namespaces.at(publicNamespace).tableObjects.insert(name, id);
        return id;
    }
    /// Places a view of "public" with a visibility; returns its id
    TableObjectId addView(const string& name, Visibility visibility) {
        uint32_t index = place(catalog.views, CatalogView(publicNamespace, 1, name, "select 1"));
        give(catalog.views.at(index), visibility);
        TableObjectId id(TableObjectKind::View, index);
        catalog.namespaces.at(publicNamespace).tableObjects.insert(name, id);
        return id;
    }
    /// Places an index of "public" with a visibility; returns its id
    uint32_t addIndex(const string& name, Visibility visibility) {
        uint32_t id = place(catalog.indexes, CatalogIndex(publicNamespace, 1, name));
        give(catalog.indexes.at(id), visibility);
        // Index names are kept apart from table and view names, so a test can use one name for
        // both and look each up separately.
        catalog.namespaces.at(publicNamespace).indexNames.insert(name, id);
        return id;
    }
    /// Places a role with a visibility; returns its id
    uint32_t addRole(const string& name, Visibility visibility) {
        uint32_t id = place(catalog.roles, CatalogRole(0, 0, name));
        give(catalog.roles.at(id), visibility);
        // Role names are entered in the catalog itself, not in a database or namespace, which is
        // why lookupRole takes no container id.
        catalog.roleNames.insert(name, id);
        return id;
    }
    /// Commits the setup and starts the reader in its context
    void startReading() {
        // The commit must precede the reader's start; otherwise the default objects and everything
        // that give marked through setup would be concurrent for the reader. The scope stays open
        // until TearDown, so tests can call the lookups directly without wrapping them in `in`.
        in(setup, [&] { setup.commitIfActive(); });
        reader.startStatement();
        readerScope.emplace(&reader);
    }
};
//---------------------------------------------------------------------------
TEST_F(CatalogLookupTest, DefaultObjects) {
    startReading();
    // The 99 is none of the ids expected below, so a lookup that reports success without writing
    // its result is noticed.
    uint32_t id = 99;
    EXPECT_TRUE(catalog.lookupDatabase("postgres", id));
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(catalog.lookupRole("postgres", id));
    EXPECT_EQ(id, 1u);
    EXPECT_FALSE(catalog.lookupRole("", id)) << "role 0 is not entered by name";
    EXPECT_FALSE(catalog.lookupDatabase("Postgres", id)) << "names are exact bytes";
    const pair<const char*, uint32_t> namespaces[] = {{"pg_catalog", 0}, {"talvo", 1}, {"public", 2}};
    for (auto& [name, expected] : namespaces) {
        SCOPED_TRACE(name);
        EXPECT_EQ(catalog.lookupNamespace(name, 0, id), 1u);
        EXPECT_EQ(id, expected);
    }
    // A result of 0 means that nothing was found; the id is not checked then, since it carries no
    // answer.
    EXPECT_EQ(catalog.lookupNamespace("missing", 0, id), 0u);
}
//---------------------------------------------------------------------------
/// A changed role is a copy under a new id: while the change is not
/// committed, the reader still finds the old one (deleted concurrently),
/// the changing transaction finds the new one
TEST_F(CatalogLookupTest, RoleChangedConcurrently) {
    // The old role is created by setup, the new one by other, which also deletes the old. Both are
    // entered under the same name, the old one first.
    uint32_t old = addRole("alice", Visibility::Visible);
    uint32_t changed = place(catalog.roles, CatalogRole(0, 0, "alice"));
    catalog.roleNames.insert("alice", changed);
    in(other, [&] {
        catalog.roles.at(changed).markCreated(catalog, false);
        catalog.roles.at(old).markDeleted(catalog, false);
    });
    startReading();
    uint32_t id = 99;
    EXPECT_TRUE(catalog.lookupRole("alice", id));
    EXPECT_EQ(id, old);
    // Here other temporarily replaces the reader as the current transaction. It sees its own
    // deletion, so the first entry of the chain is Invisible to it, and the lookup has to go on to
    // the second.
    in(other, [&] {
        EXPECT_TRUE(catalog.lookupRole("alice", id));
        EXPECT_EQ(id, changed);
    });
}
//---------------------------------------------------------------------------
TEST_F(CatalogLookupTest, NamespaceLookupPrefersVisibleEntriesAndReportsTheLastConcurrentOne) {
    using enum Visibility;
    // Result 1 is a visible entry, 2 only concurrent ones, 0 none. Three entries are yielded as
    // positions 0, 2, 1. In "b" that is Invisible, CreatedConcurrently, Visible: the concurrent
    // entry met earlier does not end the search. In "d" it is DeletedConcurrently, Invisible,
    // CreatedConcurrently: nothing is visible, so the last concurrent entry, position 1, is
    // reported.
    const ChainCase cases[] = {
        {"a", {CreatedConcurrently, DeletedConcurrently, Visible}, 1, 2},
        {"b", {Invisible, Visible, CreatedConcurrently}, 1, 1},
        {"c", {CreatedConcurrently, Invisible, DeletedConcurrently}, 2, 2},
        {"d", {DeletedConcurrently, CreatedConcurrently, Invisible}, 2, 1},
        {"e", {Invisible, CreatedConcurrently, DeletedConcurrently}, 2, 1},
        {"f", {Invisible, Invisible}, 0, 0},
    };
    // Holds the ids in step with cases, so that ids[index][c.position] is the entry a row expects.
    // All entries must be added before startReading, hence the separate loops for building and
    // checking.
    vector<vector<uint32_t>> ids;
    for (auto& c : cases) {
        auto& caseIds = ids.emplace_back();
        for (auto visibility : c.inserted) caseIds.push_back(addNamespace(c.name, visibility));
    }
    startReading();
    for (size_t index = 0; index < size(cases); ++index) {
        auto& c = cases[index];
        SCOPED_TRACE(c.name);
        uint32_t id = 99;
        EXPECT_EQ(catalog.lookupNamespace(c.name, 0, id), c.result);
        if (c.result) {
            EXPECT_EQ(id, ids[index][c.position]);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(CatalogLookupTest, TableObjectAndIndexLookupsPreferAnEntryTheTransactionSees) {
    // A seen entry (visible or deleted concurrently) wins wherever it lies;
    // else one created concurrently
    using enum Visibility;
    // An entry deleted concurrently counts as seen here, unlike in the namespace lookup. The list
    // Invisible, CreatedConcurrently, DeletedConcurrently gives result 2 at position 1 there, but
    // in "g" result 1 at position 2. Result 2 is left for names with nothing but a concurrent
    // creation, as in "f".
    const ChainCase cases[] = {
        {"a", {CreatedConcurrently, Visible}, 1, 1},
        {"b", {Invisible, DeletedConcurrently}, 1, 1},
        {"c", {Visible, Invisible, CreatedConcurrently}, 1, 0},
        {"d", {Invisible, CreatedConcurrently, Visible}, 1, 2},
        {"e", {Invisible}, 0, 0},
        {"f", {Invisible, CreatedConcurrently}, 2, 1},
        {"g", {Invisible, CreatedConcurrently, DeletedConcurrently}, 1, 2},
    };
    vector<vector<TableObjectId>> tableIds;
    vector<vector<uint32_t>> indexIds;
    for (auto& c : cases) {
        auto& tables = tableIds.emplace_back();
        auto& indexes = indexIds.emplace_back();
        // Even positions become tables and odd ones views, so chains with several entries mix both
        // kinds and the lookup must return the right kind along with the index. The indexes get
        // the same visibilities, so one table of expectations serves both lookups.
        for (size_t position = 0; position < c.inserted.size(); ++position) {
            // Tables and views share the name index
            tables.push_back(position % 2 ? addView(c.name, c.inserted[position]) : addTable(c.name, c.inserted[position]));
            indexes.push_back(addIndex(c.name, c.inserted[position]));
        }
    }
    startReading();
    for (size_t index = 0; index < size(cases); ++index) {
        auto& c = cases[index];
        SCOPED_TRACE(c.name);
        // No entry here is a stream, so this starting value cannot equal an expected id, and a
        // lookup that leaves it unwritten fails the comparison.
        TableObjectId tableId(TableObjectKind::Stream, 99);
        EXPECT_EQ(catalog.lookupTableObject(c.name, publicNamespace, tableId), c.result);
        if (c.result) {
            EXPECT_EQ(tableId, tableIds[index][c.position]);
        }
        uint32_t indexId = 99;
        EXPECT_EQ(catalog.lookupIndex(c.name, publicNamespace, indexId), c.result);
        if (c.result) {
            EXPECT_EQ(indexId, indexIds[index][c.position]);
        }
    }
}
//---------------------------------------------------------------------------
/// The system namespaces hold no indexes, and their tables come from the
/// system-table registry: pg_class and pg_settings are listed in
/// "pg_catalog" only
TEST_F(CatalogLookupTest, SystemNamespaces) {
    // The entries in "public" deliberately reuse a system table's name. They must not show up in
    // the system namespaces, and the system table must not hide them in "public".
    addTable("pg_class", Visibility::Visible);
    addIndex("pg_class", Visibility::Visible);
    startReading();
    for (uint32_t namespaceId : {0u, 1u}) {
        SCOPED_TRACE(namespaceId);
        uint32_t indexId;
        EXPECT_EQ(catalog.lookupIndex("pg_class", namespaceId, indexId), 0u);
    }
    // The number is the system table's expected position in its kind's ids, compared only when
    // result is 1.
    struct Case {
        const char* name;
        uint32_t namespaceId;
        uint32_t result;
        uint32_t number;
    };
    // The rows for namespace 1 repeat names that namespace 0 knows, which shows that the registry
    // is filtered by namespace. "PG_CLASS" must fail because case counts.
    const Case cases[] = {
        {"pg_class", 0, 1, 0},
        {"pg_settings", 0, 1, 1},
        {"pg_class", 1, 0, 0},
        {"pg_settings", 1, 0, 0},
        {"PG_CLASS", 0, 0, 0},
        {"pg_index", 0, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.name) + " in " + to_string(c.namespaceId));
        TableObjectId tableId;
        EXPECT_EQ(catalog.lookupTableObject(c.name, c.namespaceId, tableId), c.result);
        if (c.result) {
            EXPECT_EQ(tableId, TableObjectId(TableObjectKind::SystemTable, c.number));
            // Going back from the id to the name checks that access by id reaches the same
            // registry entry as the lookup.
            EXPECT_EQ(catalog.tableObject(tableId).name, c.name);
        }
    }
    TableObjectId tableId;
    // The same name now gives the catalog's own object, which the kind tells apart from the system
    // table.
    EXPECT_EQ(catalog.lookupTableObject("pg_class", publicNamespace, tableId), 1u);
    EXPECT_EQ(tableId.kind(), TableObjectKind::Table);
}
//---------------------------------------------------------------------------
TEST_F(CatalogLookupTest, AccessByIdFollowsTheKind) {
    TableObjectId table = addTable("t", Visibility::Visible);
    TableObjectId view = addView("v", Visibility::Visible);
    // This view is neither marked as created nor entered by name, yet tableObject must return it
    // below: access by id does not depend on visibility.
    uint32_t continuous = place(catalog.continuousViews, CatalogContinuousView(publicNamespace, 1, "cv"));
    startReading();
    EXPECT_EQ(catalog.tableObject(table).name, "t");
    // Comparing addresses shows that table() returns the stored object itself, not a copy.
    EXPECT_EQ(&catalog.table(table), &catalog.tables.at(table.index()));
    // A stream id leads to the same slot array as a table id, so with the table's index it yields
    // the table "t".
    EXPECT_EQ(catalog.tableObject(TableObjectId(TableObjectKind::Stream, table.index())).name, "t");
    EXPECT_EQ(catalog.tableObject(view).name, "v");
    EXPECT_EQ(catalog.tableObject(TableObjectId(TableObjectKind::ContinuousView, continuous)).name, "cv");
    // Nothing lies behind either id: one takes the path through the system tables, the other the
    // one through the table slots. Both must throw instead of returning some object.
    for (auto id : {TableObjectId(TableObjectKind::SystemTable, 7), TableObjectId(TableObjectKind::Table, 50)}) {
        SCOPED_TRACE(id.value);
        try {
            catalog.tableObject(id);
            // Reached only if the call returns normally. An exception of another type passes the
            // handler below and fails the test as well.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "XX000");
        }
    }
}
//---------------------------------------------------------------------------
/// Function resolution in "public"
class CatalogFunctionLookupTest : public CatalogLookupTest {
    protected:
    /// A scalar type
    static ParameterType scalar(SqlTypeId id) { return ParameterType::scalar(typeword::make(id)); }
    /// A parameter
    static FunctionParameter parameter(const string& name, ParameterType type) { return FunctionParameter{name, type, ParameterMode::Unspecified, {}}; }

    /// Places a function of "public" with a visibility; returns its id
    uint32_t addFunction(const string& name, vector<FunctionParameter> parameters, Visibility visibility, uint32_t options = 0) {
        // The options are a bit mask over FunctionOption; the default 0 makes a plain scalar
        // function. Functions of the same name form one chain in the order added, which decides
        // the id reported when several overloads match alike.
        FunctionProperties properties;
        properties.parameters = std::move(parameters);
        properties.options = options;
        properties.language = "sql";
        uint32_t id = place(catalog.functions, CatalogFunction(publicNamespace, 1, name, properties));
        give(catalog.functions.at(id), visibility);
        catalog.namespaces.at(publicNamespace).functionNames.insert(name, id);
        return id;
    }
    /// A call
    static FunctionSignature call(const string& name, vector<FunctionArgument> arguments, uint32_t flags = 0) { return FunctionSignature{name, std::move(arguments), flags}; }
    /// A positional argument
    static FunctionArgument argument(ParameterType type) { return FunctionArgument{type, nullopt}; }
    /// A named argument
    static FunctionArgument named(const string& name, ParameterType type) { return FunctionArgument{type, name}; }
};
//---------------------------------------------------------------------------
TEST_F(CatalogFunctionLookupTest, OverloadsByArguments) {
    using enum SqlTypeId;
    // The option bits describe a stored function, while the flags wantTable, wantWindow and exact
    // belong to the call. The two masks are separate and must not be mixed.
    constexpr uint32_t tableOption = 1u << static_cast<uint32_t>(FunctionOption::Table);
    constexpr uint32_t windowOption = 1u << static_cast<uint32_t>(FunctionOption::Window);
    constexpr uint32_t wantTable = 1, wantWindow = 2, exact = 4;
    auto withDefault = parameter("b", scalar(Text));
    // With a default, a call may leave out the second parameter of f0. The overload f1 has the
    // same shape without one, so calls with one argument tell the two apart.
    withDefault.defaultValue = "'x'";
    // The chain of the name: f0, then the later ones newest first (f3, f2, f1)
    uint32_t f0 = addFunction("f", {parameter("a", scalar(Integer)), withDefault}, Visibility::Visible);
    uint32_t f1 = addFunction("f", {parameter("a", scalar(BigInt)), parameter("b", scalar(Text))}, Visibility::Visible);
    uint32_t f2 = addFunction("f", {parameter("x", scalar(Text))}, Visibility::Visible);
    uint32_t f3 = addFunction("f", {parameter("t", ParameterType::table({}))}, Visibility::Visible, tableOption);
    uint32_t g0 = addFunction("g", {parameter("a", ParameterType::scalar(typeword::arrayOf(typeword::make(BigInt))))}, Visibility::Visible);
    // Neither matches all arguments exactly; the second matches more of them
    addFunction("k", {parameter("a", scalar(BigInt)), parameter("b", scalar(BigInt))}, Visibility::Visible);
    // For k(Integer, Integer) the first overload needs a promotion for both arguments, while this
    // one matches the first argument exactly. It wins with one exact match against none.
    uint32_t k1 = addFunction("k", {parameter("a", scalar(Integer)), parameter("b", scalar(BigInt))}, Visibility::Visible);
    addFunction("p", {parameter("a", scalar(Integer)), parameter("b", scalar(Integer))}, Visibility::Visible);
    uint32_t w0 = addFunction("w", {parameter("a", scalar(Integer))}, Visibility::Visible, windowOption);
    startReading();
    // The id is compared only when result is not 0, so rows that expect no match give 0 there.
    struct Case {
        const char* name;
        FunctionSignature signature;
        uint32_t result;
        uint32_t id;
    };
    // Result 1 is a single best overload and 2 a tie. For f(SmallInt, Text) both f0 and f1 promote
    // the first argument and match the second exactly, so the call is ambiguous and f0, first in
    // the chain, is reported. For p(Integer, a => Integer) the positional argument has already
    // filled "a", so nothing matches. f(table) without wantTable fails although f3 accepts the
    // argument, since the kind of function must fit too.
    const Case cases[] = {
        {"all arguments exact", call("f", {argument(scalar(Integer)), argument(scalar(Text))}), 1, f0},
        {"promotion to both integer overloads", call("f", {argument(scalar(SmallInt)), argument(scalar(Text))}), 2, f0},
        {"exact mode", call("f", {argument(scalar(Integer)), argument(scalar(Text))}, exact), 1, f0},
        {"exact mode without promotion", call("f", {argument(scalar(SmallInt)), argument(scalar(Text))}, exact), 0, 0},
        {"the exact overload beside one that does not match", call("f", {argument(scalar(BigInt)), argument(scalar(Text))}), 1, f1},
        {"the most exactly matching arguments win", call("k", {argument(scalar(Integer)), argument(scalar(Integer))}), 1, k1},
        {"nullability and modifiers do not count", call("f", {argument(ParameterType::scalar(typeword::make(Integer, 7, 0, true))), argument(scalar(Text))}, exact), 1, f0},
        {"named arguments", call("f", {named("b", scalar(Text)), named("a", scalar(Integer))}), 1, f0},
        {"named argument before the first named position", call("p", {argument(scalar(Integer)), named("a", scalar(Integer))}), 0, 0},
        {"unknown parameter name", call("f", {named("a", scalar(Integer)), named("c", scalar(Text))}), 0, 0},
        {"a parameter left out takes its default", call("f", {argument(scalar(Integer))}), 1, f0},
        {"a parameter left out without a default", call("k", {argument(scalar(Integer))}), 0, 0},
        {"named arguments around a default", call("f", {named("a", scalar(Integer))}), 1, f0},
        {"exact mode applies no defaults", call("f", {argument(scalar(Integer))}, exact), 0, 0},
        {"more arguments than parameters", call("f", {argument(scalar(Integer)), argument(scalar(Text)), argument(scalar(Text))}), 0, 0},
        {"no promotion to text", call("f", {argument(scalar(Double))}), 0, 0},
        {"table function", call("f", {argument(ParameterType::table({true, TableSemantics::Row, false}))}, wantTable), 1, f3},
        {"table argument to a scalar function", call("f", {argument(ParameterType::table({}))}), 0, 0},
        {"scalar function wanted as a table function", call("f", {argument(scalar(Text))}, wantTable), 0, 0},
        {"window function", call("w", {argument(scalar(Integer))}, wantWindow), 1, w0},
        {"window function wanted as a plain one", call("w", {argument(scalar(Integer))}), 0, 0},
        {"array argument promoted", call("g", {argument(ParameterType::scalar(typeword::arrayOf(typeword::make(Integer))))}), 1, g0},
        {"array parameter, scalar argument", call("g", {argument(scalar(BigInt))}), 0, 0},
        {"unknown name", call("h", {}), 0, 0},
    };
    (void)f2;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with the opposite of what a match must deliver, so both fields are shown to be
        // written by the lookup.
        ResolvedFunction resolved{false, 99};
        EXPECT_EQ(catalog.lookupFunction(c.signature, publicNamespace, resolved), c.result);
        if (c.result) {
            EXPECT_TRUE(resolved.catalogFunction);
            EXPECT_EQ(resolved.id, c.id);
        }
    }
}
//---------------------------------------------------------------------------
/// Overloads that match alike decide by their visibility
TEST_F(CatalogFunctionLookupTest, OverloadsByVisibility) {
    using enum Visibility;
    // Result 1 is one visible overload, 2 several, 3 only concurrently deleted ones, 4 a mix of
    // both. Concurrent creations are ignored: "c" gives 0. The id is the first one in the chain
    // that counts, even if it is being deleted, as in "g". In "i" the chain runs 0, 2, 1, so the
    // creation is skipped and position 2 comes before the deleted position 1.
    const ChainCase cases[] = {
        {"a", {Visible}, 1, 0},
        {"b", {DeletedConcurrently}, 3, 0},
        {"c", {CreatedConcurrently}, 0, 0},
        {"d", {Invisible, Visible}, 1, 1},
        {"e", {Visible, Visible}, 2, 0},
        {"f", {Visible, DeletedConcurrently}, 4, 0},
        {"g", {DeletedConcurrently, Visible}, 4, 0},
        {"h", {DeletedConcurrently, DeletedConcurrently}, 3, 0},
        {"i", {CreatedConcurrently, DeletedConcurrently, Visible}, 4, 2},
    };
    vector<vector<uint32_t>> ids;
    for (auto& c : cases) {
        auto& overloads = ids.emplace_back();
        // The overloads of a name have identical parameters, so argument matching cannot rank them
        // and visibility alone decides.
        for (auto visibility : c.inserted) overloads.push_back(addFunction(c.name, {parameter("a", scalar(SqlTypeId::Integer))}, visibility));
    }
    startReading();
    for (size_t index = 0; index < size(cases); ++index) {
        auto& c = cases[index];
        SCOPED_TRACE(c.name);
        ResolvedFunction resolved{false, 99};
        EXPECT_EQ(catalog.lookupFunction(call(c.name, {argument(scalar(SqlTypeId::Integer))}), publicNamespace, resolved), c.result);
        if (c.result) {
            EXPECT_EQ(resolved.id, ids[index][c.position]);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(CatalogFunctionLookupTest, SystemNamespacesUseTheBuiltinNames) {
    // Shares its name with a builtin, so the checks below can tell which source answered.
    addFunction("now", {}, Visibility::Visible);
    startReading();
    ResolvedFunction resolved;
    // "pg_catalog" knows the general builtin names, "talvo" the extra ones; the catalog's own "now" is not consulted there
    ASSERT_EQ(catalog.lookupFunction(call("now", {}), 0, resolved), 1u);
    // When this flag is false, the id encodes a builtin's kind and number and is not a slot in
    // catalog.functions.
    EXPECT_FALSE(resolved.catalogFunction);
    EXPECT_EQ(resolved.id, makeBuiltinFunctionId(BuiltinFunctionKind::Scalar, 56));
    // Each system namespace answers for its own builtins alone: a name known in namespace 0 is not
    // found through namespace 1.
    EXPECT_EQ(catalog.lookupFunction(call("now", {}), 1, resolved), 0u);
    ASSERT_EQ(catalog.lookupFunction(call("plot", {}), 1, resolved), 1u);
    EXPECT_EQ(resolved.id, makeBuiltinFunctionId(BuiltinFunctionKind::Scalar, 62));
    EXPECT_EQ(resolved.namespaceId, 1u);
    // In "public" the same call finds the catalog's function, and resolved switches from the
    // builtin's values to the catalog's, including the namespace.
    EXPECT_EQ(catalog.lookupFunction(call("now", {}), publicNamespace, resolved), 1u);
    EXPECT_TRUE(resolved.catalogFunction);
    EXPECT_EQ(resolved.namespaceId, publicNamespace);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
