/*
 * Checks the rows that pg_class yields for a catalog filled by hand, and which tables a
 * transaction's snapshot lets it see. Objects are put into a slot array and their names into a
 * namespace, then a ReaderStorage is built inside the reading transaction and its rows are decoded
 * to strings. The fixture tests create and read within one setup transaction that is still
 * uncommitted, so they see their own changes. The visibility test instead uses separate setup,
 * writer and reader transactions, and there the order of statement start, change and commit
 * decides the result.
 */
#include "rts/operator/PgClassTable.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/operator/SystemTableTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pgclasstabletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::operatortest;
using namespace talvo::systemtabletest;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The namespace "public" of the default catalog
constexpr uint32_t pgClassPublic = 2;
//---------------------------------------------------------------------------
/// A catalog with the default objects, committed by a setup transaction, and
/// a transaction that reads pg_class
class PgClassTableTest : public ::testing::Test {
    protected:
    /// The database and its catalog
    TestDatabase test;
    /// The catalog
    Catalog& catalog = *test.database.getCatalog();
    /// Creates the defaults and the tables of a test
    Transaction setup{&test.database};

    /// Creates the defaults
    void SetUp() override {
        // The setup transaction stays open after this, so what a test adds later belongs to the
        // same transaction that reads it back.
        in(setup, [&] {
            setup.startStatement();
            catalog.createDefaults();
        });
    }
    /// Ends the setup transaction when a test left it running
    void TearDown() override {
        in(setup, [&] { setup.commitIfActive(); });
    }

    /// Places a table-like object in a namespace, created by the current transaction
    template <typename T>
    TableObjectId add(SlotArray<T>& array, TableObjectKind kind, T object) {
        // The namespace and the name are copied out first, because the object is moved into its
        // slot before the name is registered.
        uint32_t namespaceId = object.parent;
        string name = object.name;
        uint32_t index = array.allocate();
        array.placeAt(index, std::move(object)).markCreated(catalog, false);
        TableObjectId id(kind, index);
        // An object needs both its slot and this entry: the scan follows the names of a namespace
        // to the slots, as the test with a name lacking its table shows.
        catalog.namespaces.at(namespaceId).tableObjects.insert(name, id);
        return id;
    }
    /// Places a table of "public" with columns, created by the current transaction
    TableObjectId addTable(const string& name, unsigned columnCount = 1, TableObjectKind kind = TableObjectKind::Table) {
        CatalogTable table(pgClassPublic, 1, name);
        // The columns stay default-constructed, since the tests look at their number and not at
        // their content.
        table.columns.resize(columnCount);
        return add(catalog.tables, kind, std::move(table));
    }
    /// The rows of pg_class for the current transaction
    vector<vector<string>> rows() {
        SystemTable& table = systemTableById(systemtables::pgClassNumber);
        ReaderStorage storage(table.getNumber());
        // The header is compared with the slots of the tables array, not with the row count. Views
        // live in an array of their own and do not add to it.
        EXPECT_EQ(headerOf(storage.reader()), catalog.tables.getSlotCount());
        vector<vector<string>> result;
        for (uint64_t row = 0; row < storage.reader().rowCount; ++row) result.push_back(decodeRow(storage.reader(), table, row));
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PgClassTableTest, EmptyCatalogHasNoRows) {
    in(setup, [&] {
        ReaderStorage storage(systemtables::pgClassNumber);
        EXPECT_EQ(storage.reader().rowCount, 0u);
        // The job keeps working on the reader inside storage, so storage is declared first and is
        // destroyed after the job.
        JobArea<SystemTableScanOperator::Job> job(&storage.reader());
        EXPECT_TRUE(job.job().isSingleMorsel());
        SystemTableScanOperator::Morsel morsel;
        EXPECT_EQ(job.job().pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
        // With no rows there is no total to divide by, and the expected progress is a plain 0 even
        // after the pick has found nothing left.
        EXPECT_EQ(job.job().progress().fraction, 0.0);
    });
}
//---------------------------------------------------------------------------
TEST_F(PgClassTableTest, RowsOfTablesAndStreams) {
    in(setup, [&] {
        TableObjectId orders = addTable("orders", 3);
        // Index and statistics are given to "orders" alone, so its row must show "t" and "42"
        // while the other two fall back to "f" and "0".
        catalog.tables.at(orders.index()).indexes.push_back({IndexReferenceKind::PrimaryKey, 0});
        auto sample = make_shared<TableSample>();
        sample->cardinality = 42;
        catalog.tables.at(orders.index()).statistics.store(sample);
        // A stream shares the tables array with ordinary tables and differs by the kind in its id,
        // so it is expected as a row too, again with "r".
        TableObjectId events = addTable("events", 2, TableObjectKind::Stream);
        // The view is registered in "public" like the tables but must not appear: three rows are
        // expected from four objects.
        add(catalog.views, TableObjectKind::View, CatalogView(pgClassPublic, 1, "v", "select 1"));
        // A second namespace and owner 5 show that both values come from the table itself, and
        // that namespaces other than "public" are scanned. This table has no columns, so its
        // column count is 0.
        uint32_t other = catalog.namespaces.allocate();
        catalog.namespaces.placeAt(other, CatalogNamespace(0, 1, "other")).markCreated(catalog, false);
        CatalogTable owned(other, 5, "t");
        TableObjectId t = add(catalog.tables, TableObjectKind::Table, std::move(owned));

        // Builds a full row in column order. The parameters are the fields that differ between the
        // three tables; the literals are the same for all of them.
        auto expectedRow = [](TableObjectId id, const string& name, uint32_t space, uint32_t owner, const string& tuples, const string& hasIndex, unsigned columns) {
            return vector<string>{to_string(id.toOid()), name, to_string(space), "0", "0", to_string(owner), "0", "0", "0", "0", tuples, "0", "0", hasIndex, "f", "p", "r", to_string(columns),
                                  "0", "f", "f", "f", "f", "f", "t", "d", "f", "0", "1", "1", "{}", "{}", "NULL"};
        };
        vector<vector<string>> expected = {expectedRow(orders, "orders", pgClassPublic, 1, "42", "t", 3), expectedRow(events, "events", pgClassPublic, 1, "0", "f", 2),
                                           expectedRow(t, "t", other, 5, "0", "f", 0)};
        auto actual = rows();
        ASSERT_EQ(actual.size(), 3u);
        for (auto& row : actual) EXPECT_EQ(row.size(), size_t(PgClassTable::columnCount));
        // Both sides are sorted by name, the second column, so the test does not depend on the
        // scan order. The names are distinct, which makes the order unique: events, orders, t.
        auto byName = [](const vector<string>& a, const vector<string>& b) { return a[1] < b[1]; };
        sort(actual.begin(), actual.end(), byName);
        sort(expected.begin(), expected.end(), byName);
        EXPECT_EQ(actual, expected);
        // Streams have kind 3 in their oid
        EXPECT_EQ(events.toOid() >> 29, 3u);
    });
}
//---------------------------------------------------------------------------
TEST_F(PgClassTableTest, MissingTableOfANameIsAnInternalFailure) {
    in(setup, [&] {
        addTable("t");
        // The name points to slot 77, though the test has filled a single table slot, so the
        // lookup behind the name has to fail.
        catalog.namespaces.at(pgClassPublic).tableObjects.insert("ghost", TableObjectId(TableObjectKind::Table, 77));
        try {
            // The rows are gathered while the storage is constructed, so the error is expected
            // from this line and the failure below is reached only without one.
            ReaderStorage storage(systemtables::pgClassNumber);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "XX000");
        }
        // The shared catalog latch was released on the way out
        auto exclusive = test.database.writeSchema();
    });
}
//---------------------------------------------------------------------------
/// Only the tables the reader's snapshot sees are listed
TEST(PgClassTableVisibility, ListsWhatTheSnapshotSees) {
    // Who makes the change, and for the writer also whether and when it commits relative to the
    // start of the reader's statement.
    enum class Who { Reader, Uncommitted, CommittedBefore, CommittedAfter };
    struct Case {
        const char* name;
        bool dropped;
        Who who;
        bool listed;
    };
    const Case cases[] = {
        {"created and committed before the reader started", false, Who::CommittedBefore, true},
        {"created by the reader itself", false, Who::Reader, true},
        {"created by an uncommitted transaction", false, Who::Uncommitted, false},
        {"created, committed after the reader started", false, Who::CommittedAfter, false},
        {"dropped, committed before the reader started", true, Who::CommittedBefore, false},
        {"dropped by the reader itself", true, Who::Reader, false},
        {"dropped by an uncommitted transaction", true, Who::Uncommitted, true},
        {"dropped, committed after the reader started", true, Who::CommittedAfter, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh database, so no mark left by one case can influence the next.
        TestDatabase test;
        Catalog& catalog = *test.database.getCatalog();
        Transaction setup(&test.database), writer(&test.database), reader(&test.database);
        uint32_t index = 0;
        in(setup, [&] {
            setup.startStatement();
            catalog.createDefaults();
            index = catalog.tables.allocate();
            // The table is placed without a creation mark. In the "created" cases the changer sets
            // that mark later; in the "dropped" cases setup sets it below, so that the table
            // exists before it is deleted.
            catalog.tables.placeAt(index, CatalogTable(pgClassPublic, 1, "t"));
            catalog.namespaces.at(pgClassPublic).tableObjects.insert("t", TableObjectId(TableObjectKind::Table, index));
            // A table every case lists
            uint32_t kept = catalog.tables.allocate();
            catalog.tables.placeAt(kept, CatalogTable(pgClassPublic, 1, "kept")).markCreated(catalog, false);
            catalog.namespaces.at(pgClassPublic).tableObjects.insert("kept", TableObjectId(TableObjectKind::Table, kept));
            if (c.dropped) catalog.tables.at(index).markCreated(catalog, false);
            // The commit comes before the reader starts its statement, which makes "kept" visible
            // to it in all cases.
            setup.commitIfActive();
        });
        Transaction& changer = c.who == Who::Reader ? reader : writer;
        auto change = [&] {
            in(changer, [&] {
                changer.startStatement();
                auto& table = catalog.tables.at(index);
                if (c.dropped)
                    table.markDeleted(catalog, false);
                else
                    table.markCreated(catalog, false);
                // Otherwise the change stays uncommitted while the rows are read: the reader must
                // see it if it is its own, and must not if it is the writer's.
                if (c.who == Who::CommittedBefore || c.who == Who::CommittedAfter) changer.commitIfActive();
            });
        };
        // Exactly one of the two calls runs. For CommittedBefore the change is committed when the
        // reader's statement starts; in the other cases the statement starts first. A drop
        // committed after that start therefore still leaves "t" listed.
        if (c.who == Who::CommittedBefore) change();
        in(reader, [&] { reader.startStatement(); });
        if (c.who != Who::CommittedBefore) change();
        in(reader, [&] {
            SystemTable& table = systemTableById(systemtables::pgClassNumber);
            ReaderStorage storage(table.getNumber());
            vector<string> names;
            for (uint64_t row = 0; row < storage.reader().rowCount; ++row) names.push_back(decodeRow(storage.reader(), table, row)[1]);
            sort(names.begin(), names.end());
            // "kept" is expected either way, so an empty result cannot pass for a correctly hidden
            // "t".
            EXPECT_EQ(names, c.listed ? vector<string>({"kept", "t"}) : vector<string>({"kept"}));
        });
        // Ends what is still open, such as the reader or an uncommitted writer, before the
        // transactions and then the database are destroyed.
        for (Transaction* transaction : {&writer, &reader}) in(*transaction, [&] { transaction->commitIfActive(); });
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
