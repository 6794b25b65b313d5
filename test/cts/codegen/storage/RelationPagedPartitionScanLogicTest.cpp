#include "cts/codegen/storage/RelationPagedPartitionScanLogic.hpp"
#include "test/cts/codegen/storage/RelationLogicTestSupport.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationPaged.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/storage/RelationPagedPartitionReader.hpp"
#include "rts/storage/RelationPagedPartitionScanJob.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/QueryRunner.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <optional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationpagedpartitionscanlogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using relationlogictestsupport::runGenerated;
using relationlogictestsupport::tableOf;
using relationlogictestsupport::typeOf;
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The values of row k: a = k; b NULL for k % 3 == 0, else k x 10; c NULL
/// for k % 5 == 0, else a text of 12 bytes (even k) or longer (odd k)
struct Row {
    /// Column 0
    int32_t a;
    /// Column 1
    optional<int64_t> b;
    /// Column 2
    optional<string> c;

    bool operator==(const Row&) const = default;
};
//---------------------------------------------------------------------------
/// Row k
Row rowOf(int32_t k) {
    Row row{k, {}, {}};
    if (k % 3) row.b = int64_t(k) * 10;
    if (k % 5) row.c = k % 2 ? "a longer text " + to_string(k) : "short-" + to_string(100000 + k);
    return row;
}
//---------------------------------------------------------------------------
/// What a generated scan produced: tuple ids and rows in order
struct Produced {
    /// The tuple ids
    vector<uint64_t> tids;
    /// The rows (columns not required stay as in row 0)
    vector<Row> rows;
};
//---------------------------------------------------------------------------
/// How one generated scan runs
struct ScanRun {
    /// Through scanTuple with this tuple id, else through scanMorsel
    optional<uint64_t> tupleId;
    /// The morsel
    RelationPagedPartition::ScanJob::Morsel morsel{nullptr, 0, 0};
    /// The restrictions (vectorized mode only)
    vector<RelationReader::Restriction> restrictions;
};
//---------------------------------------------------------------------------
/// A paged relation of the table (integer not null, bigint?, text?) in a new database
class PagedScan : public databasetest::DatabaseTest {
    protected:
    /// The logic
    unique_ptr<RelationPagedPartitionLogic> logic;
    /// The relation
    unique_ptr<RelationPaged> relation;
    /// The texts of the inserted tuples' long strings
    vector<string> texts;

    /// Prepares the logic, with a partition key when asked, and attaches the relation
    void open(bool partitioned) {
        CatalogTable table = tableOf({typeOf(SqlTypeId::Integer), typeOf(SqlTypeId::BigInt, true), typeOf(SqlTypeId::Text, true)});
        if (partitioned) table.partitionKey = {0};
        logic = make_unique<RelationPagedPartitionLogic>(TableObjectId(TableObjectKind::Table, 5));
        logic->prepare(table);
        relation = make_unique<RelationPaged>();
        relation->logic = logic.get();
        relation->attach(database, logic->getLayout(), logic->getPlan(), *logic, logic->getTableObjectIdValue(), logic->partitionSlotCount(), false);
    }
    void TearDown() override {
        relation.reset();
        DatabaseTest::TearDown();
    }
    /// Inserts rows first .. last - 1 into a partition through the run-time
    /// insert; returns their local tuple ids (a tuple that does not fit the
    /// thread's leaf goes to a new leaf, so the ids need not ascend)
    vector<uint64_t> insertRows(uint32_t partitionNumber, int32_t first, int32_t last) {
        vector<uint64_t> tids;
        RelationPagedPartition* partition = PartitionedRelation::lookupOrCreatePartition(relation.get(), partitionNumber);
        const PagedTupleLayout& plan = logic->getPlan();
        for (int32_t k = first; k < last; ++k) {
            Row row = rowOf(k);
            vector<std::byte> tuple(plan.tupleSize);
            memcpy(tuple.data() + plan.attributes[0].offset, &row.a, 4);
            if (row.b)
                memcpy(tuple.data() + plan.attributes[1].offset, &*row.b, 8);
            else
                PagedTupleLayout::setNullBit(tuple.data() + plan.nullOffset, plan.attributes[1].nullBit, true);
            if (row.c) {
                RuntimeString text = RuntimeString::create(row.c->data(), static_cast<uint32_t>(row.c->size()), RuntimeString::Persistent);
                memcpy(tuple.data() + plan.attributes[2].offset, &text, 16);
            } else {
                PagedTupleLayout::setNullBit(tuple.data() + plan.nullOffset, plan.attributes[2].nullBit, true);
            }
            tids.push_back(RelationPagedPartition::insertTuple(partition, tuple.data(), nullptr, false));
        }
        return tids;
    }
    /// The morsel of local ids [first, end) of a partition
    RelationPagedPartition::ScanJob::Morsel morselOf(uint32_t partitionNumber, uint64_t first, uint64_t end) {
        uint64_t bits = uint64_t(partitionNumber) << 54;
        return {PartitionedRelation::lookupPartition(relation.get(), partitionNumber), first | bits, end | bits};
    }
    /// Runs a generated scan of the required columns and returns what the consumer saw
    Produced scan(ScanColumns& columns, const ScanRun& run);
    /// Loads the required columns of a tuple by id through the generated loadTuple
    Row load(ScanColumns& columns, uint64_t tupleId);
};
//---------------------------------------------------------------------------
/// The output of the recording consumer: per tuple its id and 16 bytes and a null byte per column
struct Recording {
    /// The tuple ids
    vector<uint64_t> tids = vector<uint64_t>(4096);
    /// The values
    vector<uint64_t> values = vector<uint64_t>(4096 * 6);
    /// The null indicators
    vector<uint8_t> nulls = vector<uint8_t>(4096 * 3);
    /// The number of tuples
    uint64_t count = 0;
};
//---------------------------------------------------------------------------
/// Stores the required columns of each tuple at its table column's place in the recording
class RecordingCallback : public TupleCallback {
    /// The required columns
    const vector<uint32_t>& columns;
    /// The argument slots: 3 tids, 4 values, 5 nulls, 6 count
    IRPtr args;

    public:
    /// Constructor
    RecordingCallback(const vector<uint32_t>& columns, IRPtr args) : columns(columns), args(args) {}

    /// None
    const vector<ScanComputation>* computations() const override { return nullptr; }
    /// Records the tuple
    void consume(IRUInt64 tupleId, AttributeAccessor& attributes) override {
        CodeGen& codegen = *args.codegen;
        const IRType word(IRTypeKind::Int64), pointer(IRTypeKind::Int8, 1);
        IRPtr countPointer(&codegen, args.loadAt(6, pointer));
        IRUInt64 position(&codegen, countPointer.load(word));
        IRPtr(&codegen, args.loadAt(3, pointer)).storeAtValue(position, word, tupleId);
        for (uint32_t column : columns) {
            SQLValue value = attributes.loadAttribute(column);
            IRUInt64 slot = position * uint64_t(3) + uint64_t(column);
            IRPtr(&codegen, args.loadAt(4, pointer)).elementAtValue(slot, IRType(IRTypeKind::Data128)).store(logicForType(value.type).irType(), IRValue(&codegen, value.value));
            IRBool isNull = value.isNull == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, value.isNull);
            IRPtr(&codegen, args.loadAt(5, pointer)).storeAtValue(slot, IRType(IRTypeKind::Bool), isNull);
        }
        countPointer.store(word, position + uint64_t(1));
    }
};
//---------------------------------------------------------------------------
/// The row of recorded tuple i; columns not required are left as in row 0
Row recordedRow(const Recording& recording, const vector<uint32_t>& columns, uint64_t index) {
    Row row = rowOf(0);
    for (uint32_t column : columns) {
        uint64_t slot = index * 3 + column;
        bool isNull = recording.nulls[slot];
        const uint64_t* value = &recording.values[2 * slot];
        if (column == 0) row.a = static_cast<int32_t>(value[0]);
        if (column == 1) row.b = isNull ? optional<int64_t>() : optional<int64_t>(static_cast<int64_t>(value[0]));
        if (column == 2) {
            RuntimeString text;
            memcpy(&text, value, 16);
            row.c = isNull ? optional<string>() : optional<string>(string(text.view()));
            // Page bytes are never a class a consumer releases
            if (!isNull && !text.isInline()) EXPECT_EQ(text.storageClass(), RuntimeString::Borrowed);
        }
    }
    return row;
}
//---------------------------------------------------------------------------
Produced PagedScan::scan(ScanColumns& columns, const ScanRun& run) {
    auto scanLogic = logic->createScanLogic(columns);
    Recording recording;
    vector<uint64_t> global(scanLogic->globalStateSize() / 8 + 1), local(scanLogic->localStateSize() / 8 + 1);
    vector<RelationReader::RestrictionValue> restrictionValues(run.restrictions.size() + 1);
    auto morsel = run.morsel;
    vector<uint64_t> slots = {reinterpret_cast<uint64_t>(relation.get()), reinterpret_cast<uint64_t>(global.data()), reinterpret_cast<uint64_t>(local.data()), reinterpret_cast<uint64_t>(recording.tids.data()),
                              reinterpret_cast<uint64_t>(recording.values.data()), reinterpret_cast<uint64_t>(recording.nulls.data()), reinterpret_cast<uint64_t>(&recording.count), reinterpret_cast<uint64_t>(&morsel),
                              run.tupleId.value_or(0), reinterpret_cast<uint64_t>(run.restrictions.data()), reinterpret_cast<uint64_t>(restrictionValues.data())};
    runGenerated(
        [&](CodeGen& codegen, IRPtr args) {
            const IRType pointer(IRTypeKind::Int8, 1);
            IRPtr relationPointer(&codegen, args.loadAt(0, pointer)), globalState(&codegen, args.loadAt(1, pointer)), localState(&codegen, args.loadAt(2, pointer));
            IRPtr none(codegen);
            bool restricted = scanLogic->supportsRestrictions();
            EXPECT_FALSE(scanLogic->needsRequiredColumns());
            scanLogic->setupGlobalState(globalState, none, IRUInt32(codegen, 0), restricted ? IRPtr(&codegen, args.loadAt(9, pointer)) : none, restricted ? IRPtr(&codegen, args.loadAt(10, pointer)) : none,
                                        IRUInt32(codegen, restricted ? static_cast<uint32_t>(run.restrictions.size()) : 0));
            scanLogic->initializeLocalState(globalState, localState, false);
            scanLogic->attachReader(relationPointer, globalState);
            RecordingCallback callback(columns.requiredColumns, args);
            if (run.tupleId)
                scanLogic->scanTuple(globalState, localState, callback, IRUInt64(&codegen, args.loadAt(8, IRType(IRTypeKind::Int64))));
            else
                scanLogic->scanMorsel(globalState, localState, callback, IRPtr(&codegen, args.loadAt(7, pointer)));
            scanLogic->detachReader(relationPointer, globalState);
            scanLogic->destroyLocalState(globalState, localState);
            scanLogic->cleanupGlobalState(globalState);
        },
        slots.data());
    Produced produced;
    for (uint64_t index = 0; index < recording.count; ++index) {
        produced.tids.push_back(recording.tids[index]);
        produced.rows.push_back(recordedRow(recording, columns.requiredColumns, index));
    }
    return produced;
}
//---------------------------------------------------------------------------
Row PagedScan::load(ScanColumns& columns, uint64_t tupleId) {
    auto scanLogic = logic->createScanLogic(columns);
    Recording recording;
    vector<uint64_t> global(scanLogic->globalStateSize() / 8 + 1), local(scanLogic->localStateSize() / 8 + 1);
    vector<uint64_t> slots = {reinterpret_cast<uint64_t>(relation.get()), reinterpret_cast<uint64_t>(global.data()), reinterpret_cast<uint64_t>(local.data()), 0, reinterpret_cast<uint64_t>(recording.values.data()),
                              reinterpret_cast<uint64_t>(recording.nulls.data()), 0, 0, tupleId};
    runGenerated(
        [&](CodeGen& codegen, IRPtr args) {
            const IRType pointer(IRTypeKind::Int8, 1);
            IRPtr relationPointer(&codegen, args.loadAt(0, pointer)), globalState(&codegen, args.loadAt(1, pointer)), localState(&codegen, args.loadAt(2, pointer));
            IRPtr none(codegen);
            scanLogic->setupGlobalState(globalState, none, IRUInt32(codegen, 0), none, none, IRUInt32(codegen, 0));
            scanLogic->initializeLocalState(globalState, localState, false);
            scanLogic->attachReader(relationPointer, globalState);
            auto values = scanLogic->loadTuple(globalState, localState, IRUInt64(&codegen, args.loadAt(8, IRType(IRTypeKind::Int64))));
            EXPECT_EQ(values->values.size(), columns.requiredColumns.size());
            for (size_t index = 0; index < values->values.size(); ++index) {
                SQLValue value = values->valueAt(static_cast<uint32_t>(index));
                uint32_t column = columns.requiredColumns[index];
                IRPtr(&codegen, args.loadAt(4, pointer)).elementAt(static_cast<int32_t>(column), IRType(IRTypeKind::Data128)).store(logicForType(value.type).irType(), IRValue(&codegen, value.value));
                IRBool isNull = value.isNull == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, value.isNull);
                IRPtr(&codegen, args.loadAt(5, pointer)).storeAt(static_cast<int32_t>(column), IRType(IRTypeKind::Bool), isNull);
            }
            scanLogic->detachReader(relationPointer, globalState);
            scanLogic->destroyLocalState(globalState, localState);
            scanLogic->cleanupGlobalState(globalState);
        },
        slots.data());
    return recordedRow(recording, columns.requiredColumns, 0);
}
//---------------------------------------------------------------------------
/// The rows first .. last - 1 with only the required columns taken from them
vector<Row> expectedRows(int32_t first, int32_t last, const vector<uint32_t>& columns, bool (*keep)(int32_t) = nullptr) {
    vector<Row> result;
    for (int32_t k = first; k < last; ++k) {
        if (keep && !keep(k)) continue;
        Row full = rowOf(k), row = rowOf(0);
        for (uint32_t column : columns) {
            if (column == 0) row.a = full.a;
            if (column == 1) row.b = full.b;
            if (column == 2) row.c = full.c;
        }
        result.push_back(row);
    }
    return result;
}
//---------------------------------------------------------------------------
/// What a scan of the local ids [firstTid, endTid) should produce of rows
/// first .. with the given ids: the rows in tuple-id order, with only the
/// required columns, the kept ones; partition bits joined to the ids
Produced expectedScan(const vector<uint64_t>& tids, int32_t first, uint64_t firstTid, uint64_t endTid, const vector<uint32_t>& columns, bool (*keep)(int32_t) = nullptr, uint64_t partitionBits = 0) {
    vector<pair<uint64_t, int32_t>> order;
    for (size_t index = 0; index < tids.size(); ++index) {
        int32_t k = first + static_cast<int32_t>(index);
        if (tids[index] >= firstTid && tids[index] < endTid && (!keep || keep(k))) order.emplace_back(tids[index], k);
    }
    sort(order.begin(), order.end());
    Produced result;
    for (auto [tid, k] : order) {
        result.tids.push_back(tid | partitionBits);
        result.rows.push_back(expectedRows(k, k + 1, columns).front());
    }
    return result;
}
//---------------------------------------------------------------------------
/// A database on a file whose queries run on a scheduler of two workers,
/// started for the test and shut down before the database goes
class TableScanOnFileTest : public ::testing::Test {
    protected:
    /// A small buffer pool
    databasetest::SmallPool pool;
    /// The directory of the file set
    test::TemporaryDirectory directory;
    /// The database
    Database database;

    void SetUp() override {
        shutdownScheduler();
        EXPECT_TRUE(parallelSetting.set("2"));
        database.create(directory.file("db"));
    }
    void TearDown() override {
        shutdownScheduler();
        parallelSetting.reset();
    }
};
//---------------------------------------------------------------------------
/// One client: a session, its transaction and a runner on two workers
struct Client {
    /// The session
    Session session;
    /// The transaction
    Transaction transaction;
    /// The runner
    QueryRunner runner;

    /// Constructor
    explicit Client(Database& database) : transaction(&database, &session), runner(transaction) {
        runner.compilationMode = CompilationMode::Interpreted;
        runner.parallelism = 2;
    }
    /// Destructor; ends the transaction
    ~Client() {
        TransactionContextScope scope(&transaction);
        transaction.commitIfActive();
    }
};
//---------------------------------------------------------------------------
/// A thread that claims and releases the exclusive latch of every loaded
/// page in turn, as the checkpointer does, until stopped
class LatchClaimer {
    /// Set to stop
    atomic<bool> done{false};
    /// The thread
    thread claimer;

    public:
    /// Constructor; starts claiming the pages of the database
    explicit LatchClaimer(Database& database) : claimer([this, &database] {
        BufferManagerV& manager = *database.getBufferManager();
        while (!done.load())
            for (unsigned sizeClass = 0; sizeClass < manager.getSizeClassCount(); ++sizeClass) {
                const BufferManagerV::SizeClassPool& frames = manager.getSizeClassPool(sizeClass);
                for (uint64_t index = 0; index < frames.frameCount; ++index) {
                    BufferFrame& frame = frames.frames[index];
                    if (!frame.owner.load()) continue;
                    frame.latch.lockExclusive();
                    frame.latch.unlockExclusive();
                }
            }
    }) {}
    /// Destructor; stops
    ~LatchClaimer() { stop(); }
    /// Stops claiming
    void stop() {
        done.store(true);
        if (claimer.joinable()) claimer.join();
    }
};
//---------------------------------------------------------------------------
/// Waits for every client; workers that wait for ever cannot be joined, so
/// a client still running after two minutes ends the process with the stall
void awaitOrExit(vector<future<string>>& results, const char* stall)
// The message names what stalled
{
    for (auto& result : results)
        if (result.wait_for(chrono::minutes(2)) != future_status::ready) {
            fprintf(stderr, "%s\n", stall);
            fflush(stderr);
            _Exit(1);
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PagedScan, PlainMorselsDeliverEveryTupleInOrder) {
    open(false);
    vector<uint64_t> tids = insertRows(0, 0, 3000);
    uint64_t end = *max_element(tids.begin(), tids.end()) + 1;
    // The tuples fill several leaves
    EXPECT_GT(end, tids.size());
    ScanColumns columns{{0, 1, 2}, false};
    struct Case {
        uint64_t firstTid, endTid;
    };
    // The whole partition, a range inside, one tuple, an empty morsel
    const Case cases[] = {{0, end}, {tids[1000], tids[1000] + 500}, {tids[2999], tids[2999] + 1}, {tids[1200], tids[1200]}};
    for (auto& c : cases) {
        Produced produced = scan(columns, {{}, morselOf(0, c.firstTid, c.endTid), {}});
        Produced expected = expectedScan(tids, 0, c.firstTid, c.endTid, columns.requiredColumns);
        EXPECT_EQ(produced.tids, expected.tids) << c.firstTid << " .. " << c.endTid;
        EXPECT_TRUE(produced.rows == expected.rows) << c.firstTid << " .. " << c.endTid;
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedScan, VectorizedMorselsApplyTheRestrictions) {
    open(false);
    vector<uint64_t> tids = insertRows(0, 0, 2000);
    uint64_t end = *max_element(tids.begin(), tids.end()) + 1;
    // b IS NOT NULL: every k not divisible by 3; the columns in another order
    ScanColumns columns{{2, 1}, true};
    RelationReader::Restriction notNull{1, 1, typeOf(SqlTypeId::BigInt, true), {0, 0}};
    Produced produced = scan(columns, {{}, morselOf(0, 0, end), {notNull}});
    Produced expected = expectedScan(tids, 0, 0, end, columns.requiredColumns, [](int32_t k) { return k % 3 != 0; });
    EXPECT_EQ(produced.tids, expected.tids);
    EXPECT_TRUE(produced.rows == expected.rows);
    // Without restrictions every tuple qualifies
    EXPECT_EQ(scan(columns, {{}, morselOf(0, 0, end), {}}).tids, expectedScan(tids, 0, 0, end, columns.requiredColumns).tids);
}
//---------------------------------------------------------------------------
TEST_F(PagedScan, PartitionedMorselsAndTupleIdsCarryThePartition) {
    open(true);
    vector<uint64_t> tids3 = insertRows(3, 0, 50);
    vector<uint64_t> tids700 = insertRows(700, 50, 120);
    for (bool vectorized : {false, true}) {
        ScanColumns columns{{0, 2}, vectorized};
        Produced produced = scan(columns, {{}, morselOf(700, 10, 30), {}});
        Produced expected = expectedScan(tids700, 50, 10, 30, columns.requiredColumns, nullptr, uint64_t(700) << 54);
        EXPECT_EQ(expected.tids.size(), 20u);
        EXPECT_EQ(produced.tids, expected.tids) << vectorized;
        EXPECT_TRUE(produced.rows == expected.rows) << vectorized;
        // One tuple by its global id, through its partition
        uint64_t global = (uint64_t(3) << 54) | tids3[7];
        Produced one = scan(columns, {global, {}, {}});
        EXPECT_EQ(one.tids, vector<uint64_t>{global}) << vectorized;
        EXPECT_TRUE(one.rows == expectedRows(7, 8, columns.requiredColumns)) << vectorized;
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedScan, TuplesByIdThatDoNotExistProduceNothing) {
    open(false);
    vector<uint64_t> tids = insertRows(0, 0, 40);
    for (bool vectorized : {false, true}) {
        ScanColumns columns{{0, 1, 2}, vectorized};
        Produced found = scan(columns, {tids[39], {}, {}});
        EXPECT_EQ(found.tids, vector<uint64_t>{tids[39]}) << vectorized;
        EXPECT_TRUE(found.rows == expectedRows(39, 40, columns.requiredColumns)) << vectorized;
        EXPECT_TRUE(scan(columns, {*max_element(tids.begin(), tids.end()) + 1, {}, {}}).tids.empty()) << vectorized;
        EXPECT_TRUE(scan(columns, {100000, {}, {}}).tids.empty()) << vectorized;
    }
}
//---------------------------------------------------------------------------
TEST_F(PagedScan, LoadTupleReadsTheRequiredColumns) {
    open(false);
    vector<uint64_t> tids = insertRows(0, 0, 30);
    ScanColumns columns{{2, 0, 1}, false};
    for (int32_t k : {0, 7, 29}) EXPECT_TRUE(load(columns, tids[k]) == rowOf(k)) << k;
    // A tuple that is not there loads as NULLs (zero for the not-nullable column)
    Row missing = load(columns, *max_element(tids.begin(), tids.end()) + 1);
    EXPECT_EQ(missing.a, 0);
    EXPECT_FALSE(missing.b);
    EXPECT_FALSE(missing.c);
    // No required columns: no values, and the reader is still set up and finished
    ScanColumns none{{}, false};
    EXPECT_TRUE(load(none, tids[3]) == rowOf(0));
    // The local state of a vectorized scan cannot load by id
    ScanColumns projected{{0}, true};
    auto scanLogic = logic->createScanLogic(projected);
    CodeGen codegen(false);
    IRPtr null(codegen);
    expectRuntimeError([&] { scanLogic->loadTuple(null, null, IRUInt64(codegen, 0)); }, "XX000", "tuple loads by id need a scan without projection");
}
//---------------------------------------------------------------------------
TEST_F(PagedScan, EmptyWhileNoPartitionHoldsATuple) {
    open(true);
    // No partition yet, then one without a root page
    EXPECT_TRUE(logic->isEmpty(relation.get()));
    RelationPagedPartition* partition = PartitionedRelation::lookupOrCreatePartition(relation.get(), 17);
    EXPECT_TRUE(logic->isPartitionEmpty(partition));
    EXPECT_TRUE(logic->isEmpty(relation.get()));
    insertRows(900, 0, 1);
    EXPECT_FALSE(logic->isPartitionEmpty(PartitionedRelation::lookupPartition(relation.get(), 900)));
    EXPECT_FALSE(logic->isEmpty(relation.get()));
}
//---------------------------------------------------------------------------
TEST_F(PagedScan, StateSizesAndModes) {
    open(false);
    ScanColumns plain{{0}, false}, vectorized{{0}, true};
    auto plainScan = logic->createScanLogic(plain), vectorizedScan = logic->createScanLogic(vectorized);
    EXPECT_EQ(plainScan->globalStateSize(), sizeof(RelationPagedPartition::ReaderGlobalState));
    EXPECT_EQ(plainScan->localStateSize(), readerStateSize(logic->getPlan(), false));
    EXPECT_EQ(vectorizedScan->localStateSize(), readerStateSize(logic->getPlan(), true));
    // Every restriction is evaluated in exactly one place
    EXPECT_TRUE(plainScan->consumerChecksRestrictions());
    EXPECT_FALSE(plainScan->supportsRestrictions());
    EXPECT_FALSE(vectorizedScan->consumerChecksRestrictions());
    EXPECT_TRUE(vectorizedScan->supportsRestrictions());
}
//---------------------------------------------------------------------------
TEST_F(PagedScan, LeavingWorkersGiveUpTheLeafOfAFailedDelete) {
    // A delete and a key update keep the deleted tuple's leaf latched shared
    // until the delete's finish; when the foreign-key check between them
    // raises, the worker leaves the step with the latch. Its preemption must
    // release the leaf and leave the state usable for the next delete.
    open(false);
    vector<uint64_t> tids = insertRows(0, 0, 10);
    RelationPagedPartition* partition = PartitionedRelation::lookupPartition(relation.get(), 0);
    unique_ptr<RelationWriteLogic> logics[] = {logic->createDeleteLogic(false), logic->createKeyUpdateLogic({0}, false)};
    for (auto& writeLogic : logics) {
        SCOPED_TRACE(&writeLogic == &logics[0] ? "delete" : "key update");
        vector<uint64_t> local(writeLogic->localStateSize() / 8 + 1);
        auto* state = reinterpret_cast<RelationPagedPartition::DeleteLocalState*>(local.data());
        RelationPagedPartition::DeleteLocalState::init(state);
        RelationPagedPartition::deleteTuple(partition, tids[&writeLogic == &logics[0] ? 3 : 5], state, false);
        BufferFrame* frame = state->leaf.getFrame();
        ASSERT_NE(frame, nullptr);
        vector<uint64_t> slots = {reinterpret_cast<uint64_t>(local.data())};
        runGenerated(
            [&](CodeGen& codegen, IRPtr args) {
                IRPtr none(codegen);
                writeLogic->preemptLocalState(none, IRPtr(&codegen, args.loadAt(0, IRType(IRTypeKind::Int8, 1))));
            },
            slots.data());
        EXPECT_TRUE(state->leaf.isEmpty());
        const bool free = frame->latch.tryLockExclusive();
        EXPECT_TRUE(free) << "the leaf stays latched";
        if (free) frame->latch.unlockExclusive();
        // The state serves the next delete
        RelationPagedPartition::deleteTuple(partition, tids[&writeLogic == &logics[0] ? 4 : 6], state, false);
        RelationPagedPartition::finishDeleteTuple(partition, state);
        RelationPagedPartition::DeleteLocalState::destroy(state);
    }
}
//---------------------------------------------------------------------------
TEST_F(TableScanOnFileTest, MorselsEndedByALimitGiveUpTheirLeafBeforeTheWorkerMovesOn) {
    // A LIMIT reached ends the morsel before the scan's own end of it. The
    // leaf it read stays latched shared until the worker leaves the step; a
    // thread claiming exclusive latches meanwhile, as the checkpointer does,
    // refuses the other queries' readers of that leaf, and once they occupy
    // both workers nobody finishes the step that would release it.
    {
        Client setup(database);
        setup.runner.query("CREATE TABLE t (a integer, b text) WITH (storage = paged)");
        setup.runner.query("INSERT INTO t SELECT g, 'value ' || g FROM generate_series(1, 100000) g");
    }
    LatchClaimer claimer(database);
    constexpr unsigned clients = 4, queries = 150;
    vector<future<string>> results;
    for (unsigned client = 0; client < clients; ++client)
        results.push_back(async(launch::async, [&] {
            Client reader(database);
            for (unsigned query = 0; query < queries; ++query) {
                QueryResult result = reader.runner.query(query % 2 ? "SELECT a FROM t LIMIT 1" : "SELECT a, b FROM t WHERE a % 7 = 3 LIMIT 2");
                if (result.rows.size() != (query % 2 ? 1u : 2u)) return "query " + to_string(query) + " gave " + to_string(result.rows.size()) + " rows";
            }
            return string();
        }));
    awaitOrExit(results, "the scans of t stall: a worker kept a leaf latched after its morsel");
    claimer.stop();
    for (auto& result : results) EXPECT_EQ(result.get(), "");
}
//---------------------------------------------------------------------------
TEST_F(TableScanOnFileTest, DeletesFailingOnAForeignKeyBesideReadersNeitherStallNorChangeRows) {
    // Deletes and key updates that fail on an incoming foreign key while
    // their tuple's leaf is latched, beside readers of the same leaves and a
    // thread claiming exclusive latches as the checkpointer does: nothing
    // stalls, and the failed changes leave every row as it was.
    {
        Client setup(database);
        setup.runner.query("CREATE TABLE p (id integer PRIMARY KEY, pad text) WITH (storage = paged)");
        setup.runner.query("INSERT INTO p SELECT g, 'value ' || g FROM generate_series(1, 60000) g");
        setup.runner.query("CREATE TABLE c (pid integer REFERENCES p (id)) WITH (storage = paged)");
        setup.runner.query("INSERT INTO c VALUES (20008), (40008)");
    }
    LatchClaimer claimer(database);
    constexpr unsigned readers = 2, queries = 20;
    vector<future<string>> results;
    results.push_back(async(launch::async, [&] {
        Client client(database);
        for (unsigned query = 0; query < queries; ++query) {
            const char* text = query % 2 ? "UPDATE p SET id = id + 100000 WHERE id > 7" : "DELETE FROM p WHERE id > 7";
            try {
                client.runner.query(text);
                return string(text) + " succeeded";
            } catch (const RuntimeException& error) {
                if (error.getCode() != sqlstate::ForeignKeyViolation) return string(text) + ": " + error.sqlState() + " " + error.what();
            }
        }
        return string();
    }));
    for (unsigned reader = 0; reader < readers; ++reader)
        results.push_back(async(launch::async, [&] {
            Client client(database);
            for (unsigned query = 0; query < queries; ++query) {
                QueryResult result = client.runner.query(query % 2 ? "SELECT count(*) FROM p WHERE pad <> ''" : "SELECT id FROM p WHERE id % 1000 = 999 LIMIT 3");
                const string expected = query % 2 ? "60000" : "3";
                const string got = query % 2 ? (result.rows.empty() ? "" : result.rows[0][0].value_or("NULL")) : to_string(result.rows.size());
                if (got != expected) return "reader query " + to_string(query) + " gave " + got;
            }
            return string();
        }));
    awaitOrExit(results, "the changes of p stall: a failed delete kept its leaf latched");
    claimer.stop();
    for (auto& result : results) EXPECT_EQ(result.get(), "");
    Client check(database);
    EXPECT_EQ(check.runner.query("SELECT count(*), sum(id) FROM p").rows.at(0), (TextRow{"60000", "1800030000"}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
