/*
 * Exercises mapped relations end to end: rows go in through generated code or directly through the
 * run-time writer, and come back through generated scans, loads by tuple id or a look at the raw
 * blocks. The fixture ties together a database, a table entry, the logic and one open relation,
 * and the tests build insert and scan logics from it. Row k has contents computed from k and gets
 * tuple id k, so expected results are plain id ranges. Many tests go past 65536 rows to reach a
 * second block. States follow a strict order: set up, attach, use, detach, clean up, in memory
 * that the test itself provides.
 */
#include "cts/codegen/storage/RelationMappedLogic.hpp"
#include "test/cts/codegen/storage/RelationScanTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/codegen/storage/RelationMappedScanLogic.hpp"
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "infra/parallel/JobBase.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationmappedlogictest {
//---------------------------------------------------------------------------
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace relationlogictestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A mapped relation of a table in an in-memory database, with the logic
class MappedRelation {
    public:
    /// The database without a path
    Database database{nullptr};
    /// The table entry
    CatalogTable table;
    /// The logic
    unique_ptr<RelationMappedLogic> logic;
    /// The relation
    RelationMapped* relation = nullptr;

    /// Constructor; prepares the logic and opens an empty relation
    explicit MappedRelation(const vector<TypeWord>& types) : table(tableOf(types)), logic(make_unique<RelationMappedLogic>(TableObjectId(TableObjectKind::Table, 2))) {
        // The layout and the row types that the helpers read come from this call, so it precedes
        // everything else done with the logic.
        logic->prepare(table);
        // The relation is a raw pointer that no smart pointer releases. The destructor body hands
        // it back to the logic, which works because members, the logic and the database among
        // them, are destroyed only after that body has run.
        relation = static_cast<RelationMapped*>(logic->openStorage(database, false, nullptr));
    }
    /// Destructor
    ~MappedRelation() { logic->closeStorage(relation); }

    /// Inserts one row through generated code
    void insertGenerated(const vector<CellValue>& row) { relationlogictestsupport::insertGenerated(*logic, relation, logic->getRowLayout().getTypes(), row); }
};
//---------------------------------------------------------------------------
/// Appends numbered rows first .. last - 1 directly through the run-time writer
void insertNumberedDirect(MappedRelation& mapped, uint64_t first, uint64_t last) {
    // Both states live in raw stack bytes, so no constructor runs for them. The set-up calls below
    // must fill them before the first insert, and the matching destroy calls must end them by
    // hand.
    alignas(16) uint8_t writer[sizeof(RelationMapped::Writer)];
    alignas(16) uint8_t local[RelationMapped::insertLocalStateSize()];
    auto* w = reinterpret_cast<RelationMapped::Writer*>(writer);
    auto* state = reinterpret_cast<StatisticsLocalState*>(local);
    RelationMapped::setupInsert(w, mapped.relation);
    RelationMapped::initializeInsertLocalState(w, state);
    for (uint64_t k = first; k < last; ++k) {
        // Declared inside the loop but outside the image call, so that the string lent to
        // numberedRowImage is still alive when insert reads the tuple.
        string text;
        vector<uint8_t> tuple = numberedRowImage(mapped.logic->getLayout(), k, text);
        // The insert returns the tuple id, which must equal the row number. A caller therefore has
        // to pass as first the number of rows already present: after rows 0 to 1233, the next call
        // starts at 1234.
        ASSERT_EQ(RelationMapped::insert(w, tuple.data(), state), k);
    }
    // Teardown mirrors the set-up: the local state was initialized from the writer, so it goes
    // first and the writer last.
    RelationMapped::destroyInsertLocalState(w, state);
    RelationMapped::Writer::destroy(w);
}
//---------------------------------------------------------------------------
/// Runs a generated scan of the mapped relation
vector<ProducedTuple> runScan(MappedRelation& mapped, ScanColumns& columns, const ScanRun& run, vector<uint8_t>* markers = nullptr) { return relationlogictestsupport::runScan(*mapped.logic, mapped.relation, mapped.logic->getRowLayout().getTypes(), columns, run, markers); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationMappedLogic, GeneratedInsertStoresTheRowImage) {
    MappedRelation mapped(numberedTypes);
    auto insert = mapped.logic->createInsertLogic(false);
    // Whoever runs the generated insert allocates its states by these sizes, so they have to agree
    // with the structures that the run-time functions fill.
    EXPECT_EQ(insert->globalStateSize(), sizeof(RelationMapped::Writer));
    EXPECT_EQ(insert->localStateSize(), RelationMapped::insertLocalStateSize());
    // Twelve rows are enough to include NULL texts, which occur where k % 5 is 4, here at rows 4
    // and 9.
    for (uint64_t k = 0; k < 12; ++k) mapped.insertGenerated(numberedRow(k));
    EXPECT_EQ(mapped.logic->currentCardinality(mapped.relation, 0), 12u);
    EXPECT_FALSE(mapped.logic->isEmpty(mapped.relation));
    // The blocks hold the values, the null bits and the long strings as written
    alignas(16) uint8_t readerMemory[sizeof(RelationMapped::Reader)];
    auto* reader = reinterpret_cast<RelationMapped::Reader*>(readerMemory);
    // This reader gets no restrictions and no column list, because the test looks at the blocks
    // itself instead of scanning.
    RelationMapped::Reader::init(reader, nullptr, 0, nullptr, nullptr, 0);
    // Attaching yields the number of visible tuples. The data and strings pointers used below are
    // read only after this call.
    ASSERT_EQ(RelationMapped::attachReader(mapped.relation, reader), 12u);
    const RelationLayout& layout = mapped.logic->getLayout();
    for (uint64_t k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        vector<CellValue> row = numberedRow(k);
        int64_t number;
        // The block offset is already in bytes, so row k's 8-byte number lies 8 * k bytes further
        // on. This simple address holds because all twelve rows are in the first block.
        memcpy(&number, reader->data + layout.columns[0].blockOffset + 8 * k, 8);
        EXPECT_EQ(number, row[0].number);
        // The null offset counts bytes per tuple, so it is multiplied by the block size to find
        // where the null bytes begin. Row k's own bytes then follow at k * nullBytes.
        const uint8_t* nullByte = reader->data + static_cast<uint64_t>(layout.nullOffset) * RelationMapped::blockSize + k * layout.nullBytes;
        EXPECT_EQ(RelationLayout::testNullBit(nullByte, layout.columns[1].nullBit), row[1].isNull);
        EXPECT_EQ(RelationLayout::testNullBit(nullByte, layout.columns[2].nullBit), row[2].isNull);
        RuntimeString stored;
        memcpy(&stored, reader->data + layout.columns[1].blockOffset + 16 * k, 16);
        // The 16 string bytes of a NULL row are copied above but not interpreted, since only the
        // null bit decides.
        if (row[1].isNull) continue;
        ASSERT_EQ(stored.length(), row[1].text.size());
        // A short string carries its characters within the 16 bytes. For a longer one, word1 is an
        // offset into the relation's string area, not an address, so it has to be added to the
        // reader's strings pointer.
        string text = stored.isInline() ? string(stored.view()) : string(reinterpret_cast<const char*>(reader->strings) + stored.word1, stored.length());
        EXPECT_EQ(text, row[1].text);
    }
    RelationMapped::detachReader(mapped.relation, reader);
    RelationMapped::Reader::destroy(reader);
    // And the generated scan reads them back
    ScanColumns columns{{0, 1, 2}, false};
    expectNumbered(runScan(mapped, columns, {nullopt, 0, 12, {}}), idRange(0, 12), {0, 1, 2});
}
//---------------------------------------------------------------------------
TEST(RelationMappedLogic, DirectScanOfRanges) {
    MappedRelation mapped(numberedTypes);
    EXPECT_TRUE(mapped.logic->isEmpty(mapped.relation));
    // With 65536 tuples to a block, this leaves four rows, 65536 to 65539, in the second block,
    // just enough for a range that crosses the boundary.
    insertNumberedDirect(mapped, 0, 65540);
    struct Case {
        const char* name;
        ScanRun run;
        vector<uint64_t> ids;
    };
    // A run names either a single tuple id, with both range bounds left at 0, or a range whose end
    // is exclusive. Equal bounds such as 70 and 70 must therefore produce nothing.
    const vector<Case> cases = {
        {"a morsel across a block end", {nullopt, 65530, 65540, {}}, idRange(65530, 65540)},
        {"the start of the relation", {nullopt, 0, 20, {}}, idRange(0, 20)},
        {"an empty morsel", {nullopt, 70, 70, {}}, {}},
        {"one tuple at a block's last position", {65535, 0, 0, {}}, {65535}},
        {"one tuple at a block's first position", {65536, 0, 0, {}}, {65536}},
        {"one tuple of block 0", {7, 0, 0, {}}, {7}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case because creating the scan changes the projected flag; a reused
        // object would enter the next case with it already cleared. The order 2, 0, 1 differs from
        // the table's, which shows that output follows the request.
        ScanColumns columns{{2, 0, 1}, true};
        vector<uint8_t> markers;
        expectNumbered(runScan(mapped, columns, c.run, &markers), c.ids, {2, 0, 1});
        // Without "filtermapped" the projected flag is cleared: the direct path
        EXPECT_FALSE(columns.projected);
        // Stored strings, which every reader shares, on either path
        for (uint8_t marker : markers) EXPECT_EQ(marker, 1);
    }
    // The whole relation, one column
    ScanColumns columns{{1}, false};
    expectNumbered(runScan(mapped, columns, {nullopt, 0, 65540, {}}), idRange(0, 65540), {1});
}
//---------------------------------------------------------------------------
TEST(RelationMappedLogic, FilterModeScansThroughTheReader) {
    MappedRelation mapped(numberedTypes);
    insertNumberedDirect(mapped, 0, 65600);
    // Set before any scan logic is created, since creation is when the path is chosen and the
    // projected flag is kept or cleared.
    SettingScope filter("filtermapped", "1");
    // Without the projected flag the scan stays on the direct path
    ScanColumns all{{0, 1, 2}, false};
    auto direct = mapped.logic->createScanLogic(all);
    EXPECT_TRUE(direct->consumerChecksRestrictions());
    EXPECT_FALSE(direct->supportsRestrictions());
    // The direct path's state holds the positions of a batch of 1024 checked ahead
    EXPECT_EQ(direct->localStateSize(), 4u * 1024);

    ScanColumns columns{{0, 1}, true};
    auto filtered = mapped.logic->createScanLogic(columns);
    EXPECT_TRUE(columns.projected);
    EXPECT_FALSE(filtered->consumerChecksRestrictions());
    EXPECT_TRUE(filtered->supportsRestrictions());
    EXPECT_TRUE(filtered->needsRequiredColumns());
    // The local state is 8 * 3 = 24 bytes larger than the reader's own state, even though this
    // scan asks for two columns.
    EXPECT_EQ(filtered->localStateSize(), sizeof(RelationMapped::ReaderLocalState) + 8 * 3);

    vector<uint8_t> markers;
    // The range takes 36 rows from the first block, 65500 to 65535, and 64 from the second.
    expectNumbered(runScan(mapped, columns, {nullopt, 65500, 65600, {}}, &markers), idRange(65500, 65600), {0, 1});
    // Without this check the loop below would also succeed if the scan had reported no markers at
    // all.
    ASSERT_FALSE(markers.empty());
    for (uint8_t marker : markers) EXPECT_EQ(marker, 1);
    expectNumbered(runScan(mapped, columns, {nullopt, 10, 10, {}}), {}, {0, 1});
    expectNumbered(runScan(mapped, columns, {65535, 0, 0, {}}), {65535}, {0, 1});
    // The reader applies the restrictions: IS NOT NULL on the text column
    RelationReader::Restriction notNull{1, 1, numberedTypes[1], {0, 0}};
    // The restriction drops every row with k % 5 == 4, so ids run 0, 1, 2, 3, 5 and so on. Of
    // 65600 rows, 13120 go and 52480 remain.
    expectNumbered(runScan(mapped, columns, {nullopt, 0, 65600, {notNull}}), idRange(0, 65600, [](uint64_t k) { return k % 5 != 4; }), {0, 1});
}
//---------------------------------------------------------------------------
TEST(RelationMappedLogic, LoadTupleReadsTheRequiredColumns) {
    MappedRelation mapped(numberedTypes);
    insertNumberedDirect(mapped, 0, 65537);
    SettingScope filter("filtermapped", "1");
    // The ids are chosen for their positions: the first row, a row whose text is NULL (9 % 5 is
    // 4), the last row of the first block, and the only row of the second.
    for (uint64_t tid : {uint64_t(0), uint64_t(9), uint64_t(65535), uint64_t(65536)}) {
        SCOPED_TRACE(tid);
        // Filter mode does not matter for loads by id
        ScanColumns columns{{1, 2}, true};
        auto scan = mapped.logic->createScanLogic(columns);
        // Dividing by 8 and adding one gives enough whole words for any size, and 64-bit elements
        // keep the state aligned to 8 bytes.
        vector<uint64_t> reader(scan->globalStateSize() / 8 + 1);
        // The 40 bytes are divided by hand: text at 0 to 15, its null flag at 16, the integer at
        // 24 to 27, its null flag at 32. The stores in the generated code and the reads after it
        // must agree on this.
        uint64_t output[5] = {};
        // Generated code receives one array of 64-bit slots, so addresses are passed as integers.
        // The order here fixes the slot numbers used in the body below.
        uint64_t slots[] = {reinterpret_cast<uint64_t>(mapped.relation), reinterpret_cast<uint64_t>(reader.data()), tid, reinterpret_cast<uint64_t>(output)};
        runGenerated(
            [&](CodeGen& codegen, IRPtr args) {
                IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1), none(codegen);
                scan->setupGlobalState(globalState, none, IRUInt32(codegen, 0), none, none, IRUInt32(codegen, 0));
                scan->attachReader(relation, globalState);
                // Values come back in the order of the requested columns, so index 0 is table
                // column 1 and index 1 is table column 2.
                auto values = scan->loadTuple(globalState, none, integerSlot(args, 2));
                ASSERT_EQ(values->values.size(), 2u);
                IRPtr out = pointerSlot(args, 3);
                out.storeAt(0, IRType(IRTypeKind::Data128), IRValue(&codegen, values->valueAt(0).value));
                out.storeAt(16, IRType(IRTypeKind::Bool), IRValue(&codegen, values->valueAt(0).isNull));
                // The index counts elements of the stored type, so 6 with 4-byte integers means
                // byte 24, while the Bool stores use plain byte positions.
                out.storeAt(6, IRType(IRTypeKind::Int32), IRValue(&codegen, values->valueAt(1).value));
                out.storeAt(32, IRType(IRTypeKind::Bool), IRValue(&codegen, values->valueAt(1).isNull));
                scan->detachReader(relation, globalState);
                scan->cleanupGlobalState(globalState);
            },
            slots);
        vector<CellValue> row = numberedRow(tid);
        RuntimeString text;
        memcpy(&text, output, 16);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(output)[16] != 0, row[1].isNull);
        if (!row[1].isNull) EXPECT_EQ(string(text.data(), text.length()), row[1].text);
        int32_t third;
        memcpy(&third, reinterpret_cast<uint8_t*>(output) + 24, 4);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(output)[32] != 0, row[2].isNull);
        if (!row[2].isNull) EXPECT_EQ(third, row[2].number);
    }
}
//---------------------------------------------------------------------------
TEST(RelationMappedLogic, JobCoversTheAttachedTuples) {
    MappedRelation mapped(numberedTypes);
    insertNumberedDirect(mapped, 0, 1234);
    ScanColumns columns{{0}, false};
    auto scan = mapped.logic->createScanLogic(columns);
    // This state and the job area outlive a single generated function: the first run fills them,
    // the second tears them down, and both find them through the same slots.
    vector<uint64_t> reader(scan->globalStateSize() / 8 + 1);
    alignas(8) uint8_t job[JobBase::jobAreaSize];
    uint64_t slots[] = {reinterpret_cast<uint64_t>(mapped.relation), reinterpret_cast<uint64_t>(reader.data()), reinterpret_cast<uint64_t>(job)};
    runGenerated(
        [&](CodeGen& codegen, IRPtr args) {
            IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1), none(codegen);
            scan->setupGlobalState(globalState, none, IRUInt32(codegen, 0), none, none, IRUInt32(codegen, 0));
            IRValue attached = scan->attachReader(relation, globalState);
            // The job receives the count returned by the attachment, which is what limits it to
            // the tuples present at that moment.
            scan->setupJob(pointerSlot(args, 2), globalState, attached);
        },
        slots);
    // Rows appended after the attachment stay outside the job
    insertNumberedDirect(mapped, 1234, 1300);
    // The relation now has 1300 rows, yet the total stays at the attached 1234.
    EXPECT_EQ(reinterpret_cast<TableScanOperator::Job*>(job)->progress().total, 1234u);
    runGenerated(
        [&](CodeGen&, IRPtr args) {
            IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1);
            // The order reverses the set-up: the job goes first while its reader is still
            // attached, then the reader is detached, then its state is cleaned up.
            scan->destroyJob(pointerSlot(args, 2), globalState);
            scan->detachReader(relation, globalState);
            scan->cleanupGlobalState(globalState);
        },
        slots);
    // The vector still owns the memory, so the field can be read after the cleanup; a count of 0
    // shows that the reader no longer covers any tuples.
    EXPECT_EQ(reinterpret_cast<RelationMapped::Reader*>(reader.data())->tupleCount, 0u);
}
//---------------------------------------------------------------------------
TEST(RelationMappedLogic, UpdatesAndDeletesAreRefusedWhileCompiling) {
    MappedRelation mapped({typeOf(SqlTypeId::Integer)});
    EXPECT_NE(mapped.logic->createInsertLogic(true), nullptr);
    // The error must come from creating the logic, before any code is generated or run. 0A000 is
    // the SQLSTATE for a feature that is not supported.
    expectRuntimeError([&] { mapped.logic->createUpdateLogic({0}, false); }, "0A000", "updates not implemented for storage mapped");
    expectRuntimeError([&] { mapped.logic->createKeyUpdateLogic({0}, true); }, "0A000", "updates not implemented for storage mapped");
    expectRuntimeError([&] { mapped.logic->createDeleteLogic(false); }, "0A000", "deletes not implemented for storage mapped");
}
//---------------------------------------------------------------------------
TEST(RelationMappedLogic, LayoutOfTheExampleTable) {
    // No database or relation is needed here, because preparing the logic for a table entry is
    // enough to compute its layout.
    RelationMappedLogic logic(TableObjectId(TableObjectKind::Table, 1));
    logic.prepare(tableOf({typeOf(SqlTypeId::Integer), typeOf(SqlTypeId::Text, true), typeOf(SqlTypeId::BigInt)}));
    const RelationLayout& layout = logic.getLayout();
    EXPECT_EQ(layout.copyProgram, (vector<uint32_t>{11, 1, 1, 262144, 4, 0, 2, 1, 0, 0, 0, 3, 1, 2, 1310720, 20}));
    // Only the text column is nullable, so a single null byte per tuple suffices.
    EXPECT_EQ(layout.nullBytes, 1u);
    // The null bytes follow the column values: 4 for the integer, 16 for the text and 8 for the
    // bigint make 28, and the one null byte brings the tuple to 29.
    EXPECT_EQ(layout.nullOffset, 28u);
    EXPECT_EQ(layout.tupleSize, 29u);
    // Nine nullable columns need two null bytes; the ninth uses bit 0 of the second
    vector<TypeWord> nine(9, typeOf(SqlTypeId::SmallInt, true));
    // Preparing again replaces the earlier layout, so the checks below ask the logic for it anew.
    logic.prepare(tableOf(nine));
    EXPECT_EQ(logic.getLayout().nullBytes, 2u);
    EXPECT_EQ(logic.getLayout().columns[8].nullBit, 8u);
    EXPECT_EQ(logic.getRowLayout().getTypes().size(), 9u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
