/*
 * Fills tiles relations, either through generated inserts or directly through the run-time writer,
 * and checks what generated scans, single-tuple loads and scan jobs read from them. Generated
 * functions receive addresses through 64-bit slots, and their states live in buffers of the test,
 * so several functions can work on one scan in turn. Each tile has a latch word that counts
 * registered readers; the tests read it from the mapped file to see that scans release their
 * tiles, also after an error. Global state is set up before a reader is attached and cleaned up
 * after it is detached.
 */
#include "cts/codegen/storage/RelationTilesLogic.hpp"
#include "test/cts/codegen/storage/RelationScanTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "cts/codegen/storage/RelationTilesScanLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/parallel/JobBase.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include "rts/storage/RelationTiles.hpp"
#include "rts/storage/TileFormat.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationtileslogictest {
//---------------------------------------------------------------------------
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace relationlogictestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A tiles relation of a table in an in-memory database, with the logic
class TilesRelation {
    public:
    /// The database without a path
    Database database{nullptr};
    /// The table entry
    CatalogTable table;
    /// The logic
    unique_ptr<RelationTilesLogic> logic;
    /// The relation
    RelationTiles* relation = nullptr;

    /// Constructor; prepares the logic and opens an empty relation
    explicit TilesRelation(const vector<TypeWord>& types, bool indexed = false) : table(tableOf(types)), logic(make_unique<RelationTilesLogic>(TableObjectId(TableObjectKind::Table, 2))) {
        // The index reference must be in the table entry before the logic is prepared and the
        // relation opened, as an indexed relation is expected to keep tuple numbers from the
        // start.
        if (indexed) table.indexes.push_back(IndexReference{IndexReferenceKind::User, 0});
        logic->prepare(table);
        // The cast holds because the logic is a RelationTilesLogic. The relation stays open until
        // the destructor hands it back, while the logic and the database still exist.
        relation = static_cast<RelationTiles*>(logic->openStorage(database, false, nullptr));
    }
    /// Destructor
    ~TilesRelation() { logic->closeStorage(relation); }

    /// The column types
    const vector<TypeWord>& types() const { return logic->getTileLayout().rowLayout.getTypes(); }
    /// Inserts one row through generated code
    void insertGenerated(const vector<CellValue>& row) { relationlogictestsupport::insertGenerated(*logic, relation, types(), row); }
    /// Runs a generated scan
    vector<ProducedTuple> scan(ScanColumns& columns, const ScanRun& run) { return runScan(*logic, relation, types(), columns, run); }
    /// Appends numbered rows first .. last - 1 directly through the run-time writer
    void insertNumberedDirect(uint64_t first, uint64_t last) {
        // Word vectors give the states 8-byte alignment, and the extra word rounds the size up.
        vector<uint64_t> writer(sizeof(RelationTiles::Writer) / 8 + 1);
        vector<uint64_t> local(RelationTiles::insertLocalStateSize() / 8 + 1);
        auto* w = reinterpret_cast<RelationTiles::Writer*>(writer.data());
        auto* state = reinterpret_cast<StatisticsLocalState*>(local.data());
        // The writer is bound to the relation first, since the local state is initialized from the
        // writer; below, the local state is destroyed before the writer.
        RelationTiles::setupInsert(w, relation);
        RelationTiles::initializeInsertLocalState(w, state);
        // Row k must get tuple id k, so first has to equal the number of rows already present. A
        // test that has inserted 0 to 1233 goes on with first = 1234.
        for (uint64_t k = first; k < last; ++k) {
            string text;
            // The text is declared next to the image and stays alive until the insert has
            // returned.
            vector<uint8_t> tuple = numberedRowImage(logic->getLayout(), k, text);
            ASSERT_EQ(RelationTiles::insert(w, tuple.data(), state), k);
        }
        RelationTiles::destroyInsertLocalState(w, state);
        RelationTiles::Writer::destroy(w);
    }
    /// The latch word of a tile: the readers registered on it
    uint64_t readersOf(uint64_t tile) {
        // The mapping is held in a local variable while the latch word is read through its
        // address.
        auto data = relation->dataMapping();
        // Tiles follow the data header at a fixed distance: tile 0 starts right behind the header,
        // tile 1 one block size later. The tile number is not checked, so it must name an existing
        // tile.
        auto* block = reinterpret_cast<uint8_t*>(data->getAddress()) + TileFormat::dataHeaderSize + tile * relation->tileBlockSize();
        return TileHeader::latchWord(block).load();
    }
};
//---------------------------------------------------------------------------
/// A consumer that records nothing and raises an overflow at one tuple id
class FailingCallback : public TupleCallback {
    /// The tuple id that fails
    uint64_t failingId;

    public:
    /// Constructor
    explicit FailingCallback(uint64_t failingId) : failingId(failingId) {}

    /// None
    const vector<ScanComputation>* computations() const override { return nullptr; }
    /// Fails at the tuple
    void consume(IRUInt64 tupleId, AttributeAccessor& attributes) override {
        // Reads a column first, so that the failure happens while the tile is in use.
        attributes.loadAttribute(0);
        // The id to fail at becomes a constant in the generated code, and the comparison runs for
        // each tuple. On a match the code takes the overflow path, which reaches the caller as a
        // RuntimeException.
        tupleId.codegen->branchToOverflow(tupleId == IRUInt64(*tupleId.codegen, failingId));
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationTilesLogic, GeneratedInsertIsReadBack) {
    TilesRelation tiles(numberedTypes);
    // The sizes reported to generated code must match the run-time structures, as callers allocate
    // the state buffers from them.
    auto insert = tiles.logic->createInsertLogic(false);
    EXPECT_EQ(insert->globalStateSize(), sizeof(RelationTiles::Writer));
    EXPECT_EQ(insert->localStateSize(), RelationTiles::insertLocalStateSize());
    EXPECT_TRUE(tiles.logic->isEmpty(tiles.relation));
    // Even rows have a 12-byte (inline) text, odd ones a 13-byte (stored) one
    for (uint64_t k = 0; k < 12; ++k) tiles.insertGenerated(numberedRow(k));
    // Each of the twelve rows came from its own generated function, so the count also shows that a
    // new writer continues behind the rows of the one before.
    EXPECT_EQ(tiles.logic->currentCardinality(tiles.relation, 0), 12u);
    EXPECT_FALSE(tiles.logic->isEmpty(tiles.relation));
    ScanColumns columns{{0, 1, 2}, false};
    expectNumbered(tiles.scan(columns, {nullopt, 0, 12, {}}), idRange(0, 12), {0, 1, 2});
}
//---------------------------------------------------------------------------
TEST(RelationTilesLogic, ScanOfRangesAcrossTiles) {
    TilesRelation tiles(numberedTypes);
    // A shift of 12 means 4096 tuples per tile. The cases below depend on it: 4100 rows fill tile
    // 0 and leave ids 4096 to 4099 in tile 1.
    ASSERT_EQ(tiles.logic->getTileLayout().tileShift, 12u);
    tiles.insertNumberedDirect(0, 4100);
    struct Case {
        const char* name;
        ScanRun run;
        vector<uint64_t> ids;
    };
    // The first member of a run is a single tuple id; where it is nullopt, the next two bound a
    // half-open morsel. The morsel from 4090 to 4100 takes six tuples from tile 0 and four from
    // tile 1.
    const vector<Case> cases = {
        {"a morsel across a tile end", {nullopt, 4090, 4100, {}}, idRange(4090, 4100)},
        {"the start of the relation", {nullopt, 0, 20, {}}, idRange(0, 20)},
        {"an empty morsel", {nullopt, 70, 70, {}}, {}},
        {"the last position of tile 0", {4095, 0, 0, {}}, {4095}},
        {"the first position of tile 1", {4096, 0, 0, {}}, {4096}},
        {"the whole relation", {nullopt, 0, 4100, {}}, idRange(0, 4100)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The columns are requested out of table order, and the produced values must follow the
        // request. A new object is made per case because the scan takes it by non-const reference.
        ScanColumns columns{{2, 0, 1}, true};
        expectNumbered(tiles.scan(columns, c.run), c.ids, {2, 0, 1});
        // Every tile registration was released
        EXPECT_EQ(tiles.readersOf(0), 0u);
        // Checked after each case, also for those that touch one tile or none, so a leftover
        // registration is blamed on the right case.
        EXPECT_EQ(tiles.readersOf(1), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(RelationTilesLogic, OneTuplePerTileWithoutNullableColumns) {
    // The setting has to be in force before the relation is built, because the tile layout is
    // fixed when the logic is prepared. The optional allows the scope to be ended in the middle of
    // the test.
    optional<SettingScope> shift(in_place, "tuplespertileshift", "0");
    TilesRelation tiles({typeOf(SqlTypeId::BigInt)});
    // Shift 0 gives 2^0 = 1 tuple per tile, so a tuple's id is also its tile number and each step
    // of a scan crosses a tile end.
    EXPECT_EQ(tiles.logic->getTileLayout().tileShift, 0u);
    // The only column cannot be NULL, so the tuple has no null bytes at all.
    EXPECT_EQ(tiles.logic->getLayout().nullBytes, 0u);
    // The values are 0, 3, 6 and so on up to 15, which keeps them apart from the ids: from id 1
    // on, a mix-up of the two is visible.
    for (uint64_t k = 0; k < 6; ++k) tiles.insertGenerated({CellValue{static_cast<int64_t>(k) * 3, "", false}});
    // Code generated after the setting changed still reads the relation's tile size
    shift.reset();
    ScanColumns columns{{0}, false};
    auto expected = [](vector<uint64_t> ids) {
        vector<ProducedTuple> result;
        for (uint64_t id : ids) result.push_back({id, {CellValue{static_cast<int64_t>(id) * 3, "", false}}});
        return result;
    };
    // Yields ids 1 to 4 with values 3, 6, 9 and 12, entering and leaving four tiles.
    EXPECT_EQ(tiles.scan(columns, {nullopt, 1, 5, {}}), expected({1, 2, 3, 4}));
    EXPECT_EQ(tiles.scan(columns, {5, 0, 0, {}}), expected({5}));
    for (uint64_t tile = 0; tile < 6; ++tile) EXPECT_EQ(tiles.readersOf(tile), 0u);
}
//---------------------------------------------------------------------------
TEST(RelationTilesLogic, LoadTupleReadsTheRequiredColumns) {
    TilesRelation tiles(numberedTypes);
    // One row more than a tile holds, so id 4096 is the only tuple in tile 1.
    tiles.insertNumberedDirect(0, 4097);
    // Takes the first tuple, an odd one with a stored text, and the two on either side of the tile
    // end.
    for (uint64_t tid : {uint64_t(0), uint64_t(9), uint64_t(4095), uint64_t(4096)}) {
        SCOPED_TRACE(tid);
        ScanColumns columns{{1, 2}, false};
        auto scan = tiles.logic->createScanLogic(columns);
        vector<uint64_t> reader(scan->globalStateSize() / 8 + 1);
        vector<uint64_t> local(scan->localStateSize() / 8 + 1);
        // Forty bytes: the text in bytes 0 to 15, its null flag in byte 16, the integer in bytes
        // 24 to 27, its null flag in byte 32.
        uint64_t output[5] = {};
        uint64_t slots[] = {reinterpret_cast<uint64_t>(tiles.relation), reinterpret_cast<uint64_t>(reader.data()), tid, reinterpret_cast<uint64_t>(output), reinterpret_cast<uint64_t>(local.data())};
        runGenerated(
            [&](CodeGen& codegen, IRPtr args) {
                IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1), localState = pointerSlot(args, 4), none(codegen);
                scan->setupGlobalState(globalState, none, IRUInt32(codegen, 0), none, none, IRUInt32(codegen, 0));
                scan->initializeLocalState(globalState, localState, false);
                scan->attachReader(relation, globalState);
                // Values come in the order of the request, so value 0 is column 1 and value 1 is
                // column 2.
                auto values = scan->loadTuple(globalState, localState, integerSlot(args, 2));
                ASSERT_EQ(values->values.size(), 2u);
                IRPtr out = pointerSlot(args, 3);
                out.storeAt(0, IRType(IRTypeKind::Data128), IRValue(&codegen, values->valueAt(0).value));
                out.storeAt(16, IRType(IRTypeKind::Bool), IRValue(&codegen, values->valueAt(0).isNull));
                // The index counts elements of the stored type: Int32 element 6 is byte 24,
                // whereas for the one-byte Bool the index 32 is the byte itself.
                out.storeAt(6, IRType(IRTypeKind::Int32), IRValue(&codegen, values->valueAt(1).value));
                out.storeAt(32, IRType(IRTypeKind::Bool), IRValue(&codegen, values->valueAt(1).isNull));
                scan->detachReader(relation, globalState);
                scan->destroyLocalState(globalState, localState);
                scan->cleanupGlobalState(globalState);
            },
            slots);
        vector<CellValue> row = numberedRow(tid);
        RuntimeString text;
        memcpy(&text, output, 16);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(output)[16] != 0, row[1].isNull);
        // A value is compared only when the row has one; what is stored under a set null flag is
        // not defined by this test.
        if (!row[1].isNull) EXPECT_EQ(string(text.data(), text.length()), row[1].text);
        int32_t third;
        memcpy(&third, reinterpret_cast<uint8_t*>(output) + 24, 4);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(output)[32] != 0, row[2].isNull);
        if (!row[2].isNull) EXPECT_EQ(third, row[2].number);
        // The shift turns the tuple id into its tile: 4095 >> 12 is 0 and 4096 >> 12 is 1.
        EXPECT_EQ(tiles.readersOf(tid >> 12), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(RelationTilesLogic, AnErrorInsideATileLeavesTheReleaseToTheLocalState) {
    TilesRelation tiles(numberedTypes);
    tiles.insertNumberedDirect(0, 4100);
    ScanColumns columns{{0}, false};
    auto scan = tiles.logic->createScanLogic(columns);
    // The states live outside the generated functions, as three of them share these buffers:
    // set-up, the failing scan and the clean-up.
    vector<uint64_t> reader(scan->globalStateSize() / 8 + 1);
    vector<uint64_t> local(scan->localStateSize() / 8 + 1);
    TableScanOperator::Morsel morsel{4090, 4100};
    uint64_t slots[] = {reinterpret_cast<uint64_t>(tiles.relation), reinterpret_cast<uint64_t>(reader.data()), reinterpret_cast<uint64_t>(local.data()), reinterpret_cast<uint64_t>(&morsel)};
    // Set-up is a function of its own, so that reader and local state survive when the scan
    // throws.
    runGenerated(
        [&](CodeGen& codegen, IRPtr args) {
            IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1), none(codegen);
            scan->setupGlobalState(globalState, none, IRUInt32(codegen, 0), none, none, IRUInt32(codegen, 0));
            scan->initializeLocalState(globalState, pointerSlot(args, 2), false);
            scan->attachReader(relation, globalState);
        },
        slots);
    // Id 4097 is the second tuple of tile 1. The scan has then finished ids 4090 to 4095 and left
    // tile 0.
    FailingCallback failing(4097);
    EXPECT_THROW(runGenerated([&](CodeGen&, IRPtr args) { scan->scanMorsel(pointerSlot(args, 1), pointerSlot(args, 2), failing, pointerSlot(args, 3)); }, slots), RuntimeException);
    // Tile 0 was done, tile 1 is still registered by the failed worker
    EXPECT_EQ(tiles.readersOf(0), 0u);
    // The exception skips the code that would leave the tile, so exactly one reader remains. The
    // local state is what remembers the registration.
    EXPECT_EQ(tiles.readersOf(1), 1u);
    runGenerated(
        [&](CodeGen&, IRPtr args) {
            IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1);
            // Destroying the local state releases the tile that the scan left registered. It comes
            // before the reader is detached and the global state cleaned up.
            scan->destroyLocalState(globalState, pointerSlot(args, 2));
            scan->detachReader(relation, globalState);
            scan->cleanupGlobalState(globalState);
        },
        slots);
    EXPECT_EQ(tiles.readersOf(1), 0u);
}
//---------------------------------------------------------------------------
TEST(RelationTilesLogic, JobCoversTheAttachedTuples) {
    TilesRelation tiles(numberedTypes);
    tiles.insertNumberedDirect(0, 1234);
    ScanColumns columns{{0}, false};
    auto scan = tiles.logic->createScanLogic(columns);
    vector<uint64_t> reader(scan->globalStateSize() / 8 + 1);
    // Raw, aligned memory in which setupJob builds the job. As no C++ destructor runs for it, the
    // second function has to call destroyJob.
    alignas(8) uint8_t job[JobBase::jobAreaSize];
    uint64_t slots[] = {reinterpret_cast<uint64_t>(tiles.relation), reinterpret_cast<uint64_t>(reader.data()), reinterpret_cast<uint64_t>(job)};
    runGenerated(
        [&](CodeGen& codegen, IRPtr args) {
            IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1), none(codegen);
            scan->setupGlobalState(globalState, none, IRUInt32(codegen, 0), none, none, IRUInt32(codegen, 0));
            // The value returned by attachReader is handed on to setupJob in the same function; it
            // fixes how many tuples the job covers.
            IRValue attached = scan->attachReader(relation, globalState);
            scan->setupJob(pointerSlot(args, 2), globalState, attached);
        },
        slots);
    // Rows appended after the attachment stay outside the job
    tiles.insertNumberedDirect(1234, 1300);
    // The relation holds 1300 rows by now, but the job's total stays at the 1234 present when the
    // reader was attached.
    EXPECT_EQ(reinterpret_cast<TableScanOperator::Job*>(job)->progress().total, 1234u);
    runGenerated(
        [&](CodeGen&, IRPtr args) {
            IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1);
            // The job goes first, while the reader it was set up with is still attached.
            scan->destroyJob(pointerSlot(args, 2), globalState);
            scan->detachReader(relation, globalState);
            scan->cleanupGlobalState(globalState);
        },
        slots);
}
//---------------------------------------------------------------------------
TEST(RelationTilesLogic, LayoutFactoryAndRefusals) {
    TilesRelation tiles(numberedTypes);
    const TileLayout& layout = tiles.logic->getTileLayout();
    EXPECT_EQ(layout.tileHeaderSize, 16u);
    // The size the tile arithmetic below starts from; a change to the numbered columns changes
    // both expectations.
    EXPECT_EQ(tiles.logic->getLayout().tupleSize, 29u);
    // Tile 3 of 29-byte tuples starts 3 x (29 x 4096 + 16) bytes behind the first
    EXPECT_EQ(3 * layout.tileBytes(29), 356400u);
    EXPECT_EQ(createRelationLogic(StorageKind::Tiles, TableObjectId(TableObjectKind::Table, 5))->getStorageKind(), StorageKind::Tiles);
    EXPECT_NO_THROW(requireStorageSupported(StorageKind::Tiles));
    // The number 5 is cast to a storage kind on purpose; the message is expected to show the plain
    // number.
    expectRuntimeError([] { requireStorageSupported(static_cast<StorageKind>(5)); }, "0A000", "storage 5 not supported");
    // Inserts are accepted with the flag set as well, in contrast to the updates and deletes
    // refused below.
    EXPECT_NE(tiles.logic->createInsertLogic(true), nullptr);
    expectRuntimeError([&] { tiles.logic->createUpdateLogic({0}, false); }, "0A000", "updates not implemented for storage tiles");
    // An update of key columns has its own factory method but must fail with the same message as a
    // plain update.
    expectRuntimeError([&] { tiles.logic->createKeyUpdateLogic({0}, true); }, "0A000", "updates not implemented for storage tiles");
    expectRuntimeError([&] { tiles.logic->createDeleteLogic(false); }, "0A000", "deletes not implemented for storage tiles");
}
//---------------------------------------------------------------------------
TEST(RelationTilesLogic, IndexesKeepTupleNumbers) {
    TilesRelation plain(numberedTypes);
    // Without an index the relation does not keep tuple numbers. The notice that one was added
    // switches this on for a relation that is already open.
    EXPECT_FALSE(plain.relation->keepsTupleNumbers());
    plain.logic->indexAdded(plain.relation);
    EXPECT_TRUE(plain.relation->keepsTupleNumbers());
    // Here the index is in the table entry before the relation is opened, so no call to indexAdded
    // is needed.
    TilesRelation indexed(numberedTypes, true);
    EXPECT_TRUE(indexed.relation->keepsTupleNumbers());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
