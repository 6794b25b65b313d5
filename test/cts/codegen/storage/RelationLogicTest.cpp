/*
 * Checks the relation logic that createRelationLogic returns: the layout it derives from column
 * types, the relation it opens, the callbacks it runs on inserts, and the errors for what a format
 * does not offer. A logic starts unprepared, and prepare() has to see a table entry before
 * openStorage() works, while insert callbacks can be registered without it. The expected layouts
 * are spelled out as numbers, so a change to offsets, grouping or null bits fails at the column
 * concerned. Each test that needs a logic builds its own.
 */
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "test/cts/codegen/storage/RelationLogicTestSupport.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/TableSample.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationlogictest {
//---------------------------------------------------------------------------
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using relationlogictestsupport::tableOf;
using relationlogictestsupport::typeOf;
//---------------------------------------------------------------------------
TEST(RelationLogic, LayoutFromTheColumnTypes) {
    using enum SqlTypeId;
    struct Case {
        const char* name;
        vector<TypeWord> types;
        // Type, kind, block offset and null bit of each column, in table order. The block offset
        // is the column's byte offset in the tuple times 65536, because a block holds 65536 values
        // of one column side by side: a text after a 4-byte integer starts at 4 << 16 = 262144.
        vector<RelationLayout::Column> columns;
        // One group per kind: the kind, the number of its columns, then for each column its index,
        // block offset and tuple offset, plus the null bit if the kind is nullable. So 11, 1, 1, 4
        // << 16, 4, 0 is one nullable text: column 1 at tuple offset 4 with null bit 0.
        vector<uint32_t> copyProgram;
        // One bit per nullable column, rounded up to whole bytes, placed behind the last column.
        // Nine nullable columns take 2 bytes, and without nullable columns the count is 0 and the
        // offset is just the end of the values.
        uint32_t nullBytes, nullOffset;
        // The null offset plus the null bytes, with no padding: 79 + 1 = 80 in the mixed case.
        uint64_t tupleSize;
    };
    // The kind numbers tell width and nullability: Bool is 0, Integer 2, BigNumeric 4 and strings
    // 5, and a nullable column is 6 higher, so a nullable Bool is 6 and a nullable Text 11.
    // Columns keep their table order in the tuple; only the copy program is regrouped.
    const Case cases[] = {
        {"no columns", {}, {}, {}, 0, 0, 0},
        {"one integer", {typeOf(Integer)}, {{typeOf(Integer), 2, 0, 0}}, {2, 1, 0, 0, 0}, 0, 4, 4},
        {"groups by width x 2 + nullable, strings first",
         {typeOf(Integer), typeOf(Text, true), typeOf(BigInt, true), typeOf(Bool), typeOf(Text), typeOf(Double, true), typeOf(BigNumeric), typeOf(SmallInt, true), typeOf(BigInt, true)},
         {{typeOf(Integer), 2, 0 << 16, 0},
          {typeOf(Text, true), 11, 4 << 16, 0},
          {typeOf(BigInt, true), 9, 20 << 16, 1},
          {typeOf(Bool), 0, 28 << 16, 0},
          {typeOf(Text), 5, 29 << 16, 0},
          {typeOf(Double, true), 9, 45 << 16, 2},
          {typeOf(BigNumeric), 4, 53 << 16, 0},
          {typeOf(SmallInt, true), 7, 69 << 16, 3},
          {typeOf(BigInt, true), 9, 71 << 16, 4}},
         {5, 1, 4, 29 << 16, 29,                                     // strings
          11, 1, 1, 4 << 16, 4, 0,                                   // nullable strings
          0, 1, 3, 28 << 16, 28,                                     // width 1
          7, 1, 7, 69 << 16, 69, 3,                                  // nullable width 2
          2, 1, 0, 0, 0,                                             // width 4
          9, 3, 2, 20 << 16, 20, 1, 5, 45 << 16, 45, 2, 8, 71 << 16, 71, 4, // nullable width 8
          4, 1, 6, 53 << 16, 53},                                    // width 16
         1, 79, 80},
        {"nine nullable columns need two null bytes",
         vector<TypeWord>(9, typeOf(Bool, true)),
         {{typeOf(Bool, true), 6, 0 << 16, 0}, {typeOf(Bool, true), 6, 1 << 16, 1}, {typeOf(Bool, true), 6, 2 << 16, 2}, {typeOf(Bool, true), 6, 3 << 16, 3}, {typeOf(Bool, true), 6, 4 << 16, 4},
          {typeOf(Bool, true), 6, 5 << 16, 5}, {typeOf(Bool, true), 6, 6 << 16, 6}, {typeOf(Bool, true), 6, 7 << 16, 7}, {typeOf(Bool, true), 6, 8 << 16, 8}},
         {6, 9, 0, 0, 0, 0, 1, 1 << 16, 1, 1, 2, 2 << 16, 2, 2, 3, 3 << 16, 3, 3, 4, 4 << 16, 4, 4, 5, 5 << 16, 5, 5, 6, 6 << 16, 6, 6, 7, 7 << 16, 7, 7, 8, 8 << 16, 8, 8},
         2, 9, 11},
        {"arrays are strings", {typeword::arrayOf(typeOf(Integer))}, {{typeword::arrayOf(typeOf(Integer)), 5, 0, 0}}, {5, 1, 0, 0, 0}, 0, 16, 16},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh logic for each case, as the check below expects one that has not been prepared.
        auto logic = createRelationLogic(StorageKind::Mapped, TableObjectId(TableObjectKind::Table, 3));
        EXPECT_FALSE(logic->isPrepared());
        logic->prepare(tableOf(c.types));
        ASSERT_TRUE(logic->isPrepared());
        const RelationLayout& layout = logic->getLayout();
        // Stops the test on a different count, since the loop indexes both vectors by the expected
        // size.
        ASSERT_EQ(layout.columns.size(), c.columns.size());
        for (size_t index = 0; index < c.columns.size(); ++index) {
            SCOPED_TRACE("column " + to_string(index));
            EXPECT_EQ(layout.columns[index].type, c.columns[index].type);
            EXPECT_EQ(layout.columns[index].kind, c.columns[index].kind);
            EXPECT_EQ(layout.columns[index].blockOffset, c.columns[index].blockOffset);
            // A column that is not nullable also expects 0 here, the same as the first nullable
            // one, so only the kind tells whether the bit means anything.
            EXPECT_EQ(layout.columns[index].nullBit, c.columns[index].nullBit);
        }
        // Compared as a whole, so the order of the groups and of the columns within them counts
        // too.
        EXPECT_EQ(layout.copyProgram, c.copyProgram);
        EXPECT_EQ(layout.nullBytes, c.nullBytes);
        EXPECT_EQ(layout.nullOffset, c.nullOffset);
        EXPECT_EQ(layout.tupleSize, c.tupleSize);
    }
}
//---------------------------------------------------------------------------
TEST(RelationLogic, MappedLogicManagesItsRelation) {
    Database database{nullptr};
    auto logic = createRelationLogic(StorageKind::Mapped, TableObjectId(TableObjectKind::Table, 5));
    EXPECT_EQ(logic->getStorageKind(), StorageKind::Mapped);
    EXPECT_EQ(logic->getTableObjectId(), TableObjectId(TableObjectKind::Table, 5));
    // The object number sits in the upper 32 bits, and a table's kind adds nothing to the lower
    // ones.
    EXPECT_EQ(logic->getTableObjectIdValue(), uint64_t(5) << 32);
    // Must come before prepare(), as the error depends on the layout still being absent.
    expectRuntimeError([&] { logic->openStorage(database, false, nullptr); }, "XX000", "relation logic used before it was prepared");
    logic->prepare(tableOf({typeOf(SqlTypeId::BigInt)}));
    // Without a database path the relation has no files
    TableSample sample;
    Relation* relation = logic->openStorage(database, true, &sample);
    ASSERT_NE(relation, nullptr);
    // The relation points back to its logic and, below, to the layout inside it. Both checks
    // compare addresses, so the logic has to outlive the relation.
    EXPECT_EQ(relation->logic, logic.get());
    EXPECT_EQ(relation->layout, &logic->getLayout());
    EXPECT_EQ(logic->currentCardinality(relation, 1), 0u);
    TableSample computed;
    logic->computeSample(relation, computed);
    EXPECT_EQ(computed.cardinality, 0u);
    // Writing reports success even without files, but nothing can be read back afterwards.
    EXPECT_TRUE(logic->writeSample(database, computed));
    EXPECT_FALSE(logic->readSample(database, computed));
    // Closed by hand while the logic and the database, both locals of this test, still exist.
    logic->closeStorage(relation);
}
//---------------------------------------------------------------------------
TEST(RelationLogic, StorageKindsWithoutAFormat) {
    // The factory and the separate check must refuse an unknown kind with the same state and text.
    expectRuntimeError([&] { createRelationLogic(static_cast<StorageKind>(5), TableObjectId()); }, "0A000", "storage 5 not supported");
    expectRuntimeError([&] { requireStorageSupported(static_cast<StorageKind>(5)); }, "0A000", "storage 5 not supported");
}
//---------------------------------------------------------------------------
TEST(RelationLogic, InsertCallbacks) {
    auto logic = createRelationLogic(StorageKind::Mapped, TableObjectId(TableObjectKind::Table, 1));
    vector<string> calls;
    // Makes a callback that logs its name and the tuple. The name is captured by value because it
    // is a parameter of the outer lambda and ends with that call; the log is shared by reference.
    // The tuple arrives as an untyped pointer, here a C string, so "a" called with "x" logs "a:x".
    auto record = [&](string name) { return [&calls, name](const void* tuple) { calls.push_back(name + ":" + static_cast<const char*>(tuple)); }; };
    logic->addInsertCallback(7, record("a"));
    logic->addInsertCallback(8, record("b"));
    // A second callback for view 7: entries of the same view are kept side by side, not replaced.
    logic->addInsertCallback(7, record("c"));
    logic->addInsertCallback(9, record("d"));
    // Newest first
    EXPECT_EQ(logic->insertCallbackViews(), (vector<uint32_t>{9, 7, 8, 7}));
    // The predicate picks the views to call. From d, c, b, a in list order it drops b, which
    // belongs to view 8.
    logic->handleInsertCallbacks("x", [](uint32_t view) { return view != 8; });
    EXPECT_EQ(calls, (vector<string>{"d:x", "c:x", "a:x"}));
    // Removing one view's callbacks keeps the others in their order
    logic->removeInsertCallbacks(7);
    EXPECT_EQ(logic->insertCallbackViews(), (vector<uint32_t>{9, 8}));
    // Removing a view without callbacks changes nothing.
    logic->removeInsertCallbacks(5);
    EXPECT_EQ(logic->insertCallbackViews(), (vector<uint32_t>{9, 8}));
    logic->removeInsertCallbacks(9);
    logic->removeInsertCallbacks(8);
    EXPECT_TRUE(logic->insertCallbackViews().empty());
    // The logic destroys what is left with itself
    logic->addInsertCallback(3, record("e"));
    // Destroys the logic here, while the log that the remaining callback refers to is still alive;
    // at the end of the scope the log would go first.
    logic.reset();
}
//---------------------------------------------------------------------------
TEST(RelationLogic, UpdateLogicFallsBackToTheKeyUpdateLogic) {
    /// A format that can update only through the key path
    class KeyUpdateOnly : public RelationLogic {
        public:
        /// The calls of createKeyUpdateLogic
        int keyUpdates = 0;
        // The base constructor takes the raw 64-bit value of the id, not the id itself.
        KeyUpdateOnly() : RelationLogic(StorageKind::Mapped, TableObjectId(TableObjectKind::Table, 0).value) {}
        // The storage methods are stubs, as the test never opens a relation.
        Relation* openStorage(Database&, bool, TableSample*) override { return nullptr; }
        void closeStorage(Relation*) override {}
        uint64_t currentCardinality(Relation*, uint64_t) override { return 0; }
        // Expects the arguments exactly as given to createUpdateLogic, with the columns unsorted.
        // The null result lets the caller's check see that it is passed through.
        unique_ptr<RelationUpdateLogic> createKeyUpdateLogic(const vector<uint32_t>& columns, bool exclusive) override {
            EXPECT_EQ(columns, (vector<uint32_t>{2, 0}));
            EXPECT_FALSE(exclusive);
            ++keyUpdates;
            return nullptr;
        }
    } logic;
    // Not overridden above, so this runs the base version, which has to forward to
    // createKeyUpdateLogic.
    EXPECT_EQ(logic.createUpdateLogic({2, 0}, false), nullptr);
    EXPECT_EQ(logic.keyUpdates, 1);
    // There is no such fallback for deletes. The name in the message comes from the storage kind
    // given to the constructor.
    expectRuntimeError([&] { logic.createDeleteLogic(false); }, "0A000", "deletes not implemented for storage mapped");
    // Formats without code generation refuse it
    ScanColumns columns;
    expectRuntimeError([&] { logic.createScanLogic(columns); }, "0A000", "storage mapped not supported");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
