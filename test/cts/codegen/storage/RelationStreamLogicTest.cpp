/*
 * Runs generated insert and scan code against a stream relation in an in-memory database and
 * compares the rows that come back. The fixture owns the database, the transaction, the logic and
 * the open relation, and hands their addresses to generated functions through an array of 64-bit
 * slots. Lambdas given to the runner execute while code is being generated, so their calls emit
 * instructions that then work on those slots. A scan's consumer writes fixed-size records into a
 * buffer, which the fixture decodes into rows afterwards. Global state is set up first and cleaned
 * up last; a reader is attached and detached in between.
 */
#include "cts/codegen/storage/RelationStreamLogic.hpp"
#include "test/cts/codegen/storage/RelationLogicTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/database/InMemoryDatabase.hpp"
#include "rts/operator/StreamScanOperator.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/storage/RelationStream.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationstreamlogictest {
//---------------------------------------------------------------------------
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using relationlogictestsupport::runGenerated;
using relationlogictestsupport::tableOf;
using relationlogictestsupport::typeOf;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Slot i of the argument array as a pointer
IRPtr pointerAt(IRPtr args, int32_t index) { return IRPtr(args.codegen, args.loadAt(index, IRType(IRTypeKind::Int8, 1))); }
//---------------------------------------------------------------------------
/// A row of the test stream (id bigint not null, note text, amount integer)
struct StreamRow {
    /// The id
    int64_t id;
    /// The note; none for NULL
    optional<string> note;
    /// The amount; none for NULL
    optional<int32_t> amount;

    // Compares all three members. As note and amount are optionals, a NULL note differs from an
    // empty one and a NULL amount from 0, so a lost null flag shows up as a mismatch.
    bool operator==(const StreamRow&) const = default;
};
//---------------------------------------------------------------------------
/// The types of the test stream
const vector<TypeWord> streamTypes = {typeOf(SqlTypeId::BigInt), typeOf(SqlTypeId::Text, true), typeOf(SqlTypeId::Integer, true)};
//---------------------------------------------------------------------------
/// A stream of the test types in an in-memory database, its logic
/// prepared; a transaction is current, as inserts hand their tuples to the
/// callbacks of the views that transaction sees
struct TestStream {
    /// The database
    test::InMemoryDatabase database;
    /// The current transaction
    Transaction transaction{&database};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// The entry
    CatalogTable table = tableOf(streamTypes);
    /// The logic
    unique_ptr<RelationLogic> logic = createRelationLogic(StorageKind::Stream, TableObjectId(TableObjectKind::Stream, 4));
    /// The relation
    RelationStream* relation = nullptr;

    /// Constructor
    TestStream() {
        // The statement is started before the storage is opened, so the inserts and scans of a
        // test run inside an active statement.
        transaction.startStatement();
        // The logic learns the columns here, before openStorage; the layout that the tests ask for
        // later is that of this table.
        logic->prepare(table);
        // The downcast holds because the factory was asked for StorageKind::Stream. The raw
        // pointer goes back through closeStorage in the destructor.
        relation = static_cast<RelationStream*>(logic->openStorage(database, false, nullptr));
    }
    /// Destructor
    ~TestStream() {
        // The destructor body runs before any member is destroyed, so the relation is closed while
        // its logic and database still exist. Members then go in reverse order: the scope ends
        // before its transaction is destroyed, and the database goes last.
        logic->closeStorage(relation);
        transaction.commitIfActive();
    }
    /// The stream logic
    RelationStreamLogic& streamLogic() { return static_cast<RelationStreamLogic&>(*logic); }

    /// Inserts the rows through one generated insert each, with the values
    /// loaded from argument slots
    void insert(const vector<StreamRow>& rows) {
        // One insert logic generates the code for all rows of this call; only the slot contents
        // change from row to row.
        auto insertLogic = logic->createInsertLogic(false);
        // State sizes are in bytes. Dividing by 8 and adding one gives enough whole, 8-byte
        // aligned words: 20 bytes become 3 words, and a size of 0 still gives one word, so data()
        // has real memory behind it.
        vector<uint64_t> writer(insertLogic->globalStateSize() / 8 + 1), local(insertLogic->localStateSize() / 8 + 1);
        for (const StreamRow& row : rows) {
            // A NULL note travels as an empty string. Only the flag in slot 6 tells it from a real
            // empty note.
            RuntimeString note = RuntimeString::create(row.note ? row.note->data() : "", row.note ? static_cast<uint32_t>(row.note->size()) : 0, RuntimeString::Persistent);
            uint64_t noteWords[2];
            // The 16 bytes of the string descriptor are split into two words so that they fit the
            // slot array; the generated code reads them back as one 128-bit value.
            memcpy(noteWords, &note, 16);
            // Slots: 0 relation, 1 writer, 2 local state, 3 id, 4 and 5 note, 6 note is null, 7
            // amount, 8 amount is null. The amount is zero-extended, so -7 is held as 0xFFFFFFF9
            // in the low half of its word, which is the part the Int32 load reads. The indexes in
            // the lambda below must follow this order.
            vector<uint64_t> slots = {reinterpret_cast<uint64_t>(relation), reinterpret_cast<uint64_t>(writer.data()), reinterpret_cast<uint64_t>(local.data()), uint64_t(row.id), noteWords[0], noteWords[1], !row.note, uint64_t(uint32_t(row.amount.value_or(0))), !row.amount};
            // A function is generated and run for each row, with its own writer set-up and
            // tear-down. The two state buffers can therefore be reused by the next row.
            runGenerated(
                [&](CodeGen& codegen, IRPtr args) {
                    IRPtr writerPointer = pointerAt(args, 1), localPointer = pointerAt(args, 2);
                    // The writer is bound to the relation before the local state is initialized
                    // from it; the tear-down after the insert goes the opposite way.
                    insertLogic->setupGlobalState(writerPointer, pointerAt(args, 0));
                    insertLogic->initializeLocalState(writerPointer, localPointer);
                    const IRType word(IRTypeKind::Int64), flag(IRTypeKind::Bool);
                    // Addresses slot 4 in units of words; the 128-bit load from it covers slots 4
                    // and 5.
                    IRPtr noteCell = args.elementAt(4, word);
                    // The id is declared not null and carries noValue instead of a null flag. The
                    // other two load their flag as a Bool from the first byte of its slot, where
                    // the negation above left 0 or 1.
                    vector<SQLValue> values = {
                        {&codegen, args.loadAt(3, word), SQLValue::noValue, streamTypes[0], 1},
                        {&codegen, noteCell.load(IRType(IRTypeKind::Data128)), args.elementAt(6, word).load(flag), streamTypes[1], 1},
                        {&codegen, args.elementAt(7, word).load(IRType(IRTypeKind::Int32)), args.elementAt(8, word).load(flag), streamTypes[2], 1},
                    };
                    insertLogic->insert(writerPointer, values.data(), static_cast<uint32_t>(values.size()), localPointer);
                    insertLogic->destroyLocalState(writerPointer, localPointer);
                    insertLogic->cleanupGlobalState(writerPointer);
                },
                slots.data());
        }
    }

    /// The rows a generated scan produces: the tuple loop over the morsel
    /// [from, to), or the one tuple of scanTuple; each row as tuple id and values
    vector<pair<uint64_t, StreamRow>> scan(uint64_t from, uint64_t to, optional<uint64_t> single = nullopt);
};
//---------------------------------------------------------------------------
/// Records each produced tuple: its id, then 16 bytes per column and a null byte per column
class RowRecorder : public TupleCallback {
    /// The argument slots: 4 the record area, 5 the count
    IRPtr args;

    public:
    /// Constructor
    explicit RowRecorder(IRPtr args) : args(args) {}
    /// None
    const vector<ScanComputation>* computations() const override { return nullptr; }
    /// Appends the tuple to the record area
    void consume(IRUInt64 tupleId, AttributeAccessor& attributes) override {
        // This body runs during code generation, while the code it emits runs once per tuple. The
        // position must therefore be loaded from memory by emitted code; a C++ counter would not
        // advance with the loop.
        CodeGen& codegen = *args.codegen;
        const IRType word(IRTypeKind::Int64);
        IRPtr countPointer = pointerAt(args, 5);
        IRUInt64 position(&codegen, countPointer.load(word));
        // 8 words per record: id, then 2 words per column, then the null flags
        IRPtr record = pointerAt(args, 4).elementAtValue(position * uint64_t(8), word);
        // The third tuple has position 2, so its record starts at word 16, which is byte 128.
        record.storeAt(0, word, tupleId);
        // Columns 0, 1 and 2 start at words 1, 3 and 5, and their null flags are bytes 56, 57 and
        // 58 in word 7. Three columns fill the record; a fourth would collide with the flags, so a
        // wider test stream needs a larger record here and in the decoder.
        for (uint32_t column = 0; column < streamTypes.size(); ++column) {
            SQLValue value = attributes.loadAttribute(column);
            // The store is as wide as the column's type, so an integer writes 4 of its 16 bytes
            // and the rest keep the zeros of the buffer.
            record.elementAt(static_cast<int32_t>(1 + 2 * column), word).store(logicForType(value.type).irType(), IRValue(&codegen, value.value));
            // noValue means there is no flag to store. A constant false takes its place, so that
            // the decoder finds a defined byte for each column.
            IRBool isNull = value.isNull == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, value.isNull);
            record.elementAt(static_cast<int32_t>(7 * 8 + column), IRType(IRTypeKind::Int8)).store(IRType(IRTypeKind::Bool), isNull);
        }
        // The count is raised after the record is written and is what the decoder later trusts as
        // the number of records.
        countPointer.store(word, position + uint64_t(1));
    }
};
//---------------------------------------------------------------------------
vector<pair<uint64_t, StreamRow>> TestStream::scan(uint64_t from, uint64_t to, optional<uint64_t> single)
// Reader set-up and attach around the loop
{
    // The columns are requested in table order, which lets the recorder use the same number for
    // the attribute and for its place in the record.
    ScanColumns columns{{0, 1, 2}, false};
    auto scanLogic = logic->createScanLogic(columns);
    // As the scan needs no local state, the generated calls below can pass a null pointer for it.
    EXPECT_EQ(scanLogic->localStateSize(), 0u);
    EXPECT_FALSE(scanLogic->supportsRestrictions());
    EXPECT_FALSE(scanLogic->needsRequiredColumns());
    vector<uint64_t> reader(scanLogic->globalStateSize() / 8 + 1);
    // Room for 16 records of 8 words, so a scan through this helper may produce at most 16 tuples.
    // The recorder does not check the bound; enlarge the buffer before adding bigger cases.
    vector<uint64_t> records(8 * 16);
    uint64_t count = 0;
    StreamScanOperator::Morsel morsel{from, to};
    // Slots: 0 relation, 1 reader, 2 morsel, 3 the single tuple id or 0, 4 records, 5 count. The
    // recorder relies on slots 4 and 5.
    vector<uint64_t> slots = {reinterpret_cast<uint64_t>(relation), reinterpret_cast<uint64_t>(reader.data()), reinterpret_cast<uint64_t>(&morsel), single.value_or(0), reinterpret_cast<uint64_t>(records.data()), reinterpret_cast<uint64_t>(&count)};
    runGenerated(
        [&](CodeGen& codegen, IRPtr args) {
            IRPtr rel = pointerAt(args, 0), globalState = pointerAt(args, 1), none(codegen);
            scanLogic->setupGlobalState(globalState, none, IRUInt32(codegen, 0u), none, none, IRUInt32(codegen, 0u));
            scanLogic->attachReader(rel, globalState);
            RowRecorder recorder(args);
            // The choice is made while generating, so the function holds either the loop or the
            // access to one tuple. With a single id the morsel bounds are ignored.
            if (single)
                scanLogic->scanTuple(globalState, none, recorder, IRUInt64(&codegen, args.loadAt(3, IRType(IRTypeKind::Int64))));
            else
                scanLogic->scanMorsel(globalState, none, recorder, pointerAt(args, 2));
            scanLogic->detachReader(rel, globalState);
            scanLogic->cleanupGlobalState(globalState);
        },
        slots.data());
    vector<pair<uint64_t, StreamRow>> result;
    // The offsets mirror the recorder: word 0 is the tuple id, word 1 the id column, words 3 and 4
    // the note, the low half of word 5 the amount. The flag of column 0 is not looked at, as the
    // id cannot be NULL.
    for (uint64_t index = 0; index < count; ++index) {
        const uint64_t* record = &records[8 * index];
        const auto* nulls = reinterpret_cast<const uint8_t*>(record + 7);
        RuntimeString note;
        memcpy(&note, record + 3, 16);
        // The note's characters are copied into a std::string while the relation is still open, so
        // the result does not depend on memory that the descriptor may point to.
        StreamRow row{int64_t(record[1]), nulls[1] ? nullopt : optional<string>(string(note.data(), note.length())), nulls[2] ? nullopt : optional<int32_t>(int32_t(uint32_t(record[5])))};
        result.emplace_back(record[0], row);
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationStreamLogic, TheFactoryGivesStreamsTheirFormat) {
    EXPECT_NO_THROW(requireStorageSupported(StorageKind::Stream));
    TestStream stream;
    // Fatal on failure, because streamLogic() further down casts to this type without a check.
    ASSERT_NE(dynamic_cast<RelationStreamLogic*>(stream.logic.get()), nullptr);
    EXPECT_EQ(stream.logic->getStorageKind(), StorageKind::Stream);
    // The layout is the one every format computes from the row layout
    auto mapped = createRelationLogic(StorageKind::Mapped, TableObjectId(TableObjectKind::Table, 4));
    // Preparing is enough to compute a layout; no storage is opened for this second logic.
    mapped->prepare(stream.table);
    const RelationLayout &own = stream.logic->getLayout(), &other = mapped->getLayout();
    EXPECT_EQ(own.copyProgram, other.copyProgram);
    EXPECT_EQ(own.tupleSize, other.tupleSize);
    EXPECT_EQ(own.nullOffset, other.nullOffset);
    EXPECT_EQ(own.tupleSize, stream.streamLogic().rowLayout().getTotalSize());
    // A stream is never empty to the optimizer and keeps no sample
    EXPECT_FALSE(stream.logic->isEmpty(stream.relation));
    // The count is 0 although isEmpty has just answered false, so one must not be derived from the
    // other.
    EXPECT_EQ(stream.logic->currentCardinality(stream.relation, 0), 0u);
    TableSample sample;
    EXPECT_FALSE(stream.logic->writeSample(stream.database, sample));
    EXPECT_FALSE(stream.logic->readSample(stream.database, sample));
}
//---------------------------------------------------------------------------
TEST(RelationStreamLogic, RefusesWhatAStreamDoesNotDo) {
    TestStream stream;
    // The refusal comes when the logic is requested, before any code is generated. SQLSTATE 0A000
    // stands for a feature that is not supported.
    expectRuntimeError([&] { stream.logic->createUpdateLogic({0}, false); }, "0A000", "updates not implemented for storage stream");
    expectRuntimeError([&] { stream.logic->createDeleteLogic(false); }, "0A000", "deletes not implemented for storage stream");
    // Only the stream scan's own job reads a stream
    ScanColumns columns{{0}, true};
    // Creating the scan logic succeeds, since the stream scan uses it too; only its two job
    // functions refuse.
    auto scanLogic = stream.logic->createScanLogic(columns);
    CodeGen codegen;
    IRPtr none(codegen);
    expectRuntimeError([&] { scanLogic->setupJob(none, none, IRValue()); }, "XX000", "regular scan of stream is not supported");
    expectRuntimeError([&] { scanLogic->destroyJob(none, none); }, "XX000", "regular scan of stream is not supported");
}
//---------------------------------------------------------------------------
TEST(RelationStreamLogic, InsertedRowsComeBackFromTheTupleLoops) {
    TestStream stream;
    // The rows cover a short note, one over twelve bytes, a NULL in each nullable column, a
    // negative amount, and an empty note with amount 0, which must not turn into NULLs. Inserted
    // into a fresh stream they get tuple ids 0 to 3, equal to their index here.
    const vector<StreamRow> rows = {{1, "short", 10}, {2, "a note longer than twelve bytes", nullopt}, {3, nullopt, -7}, {4, "", 0}};
    stream.insert(rows);
    EXPECT_EQ(stream.logic->currentCardinality(stream.relation, 0), rows.size());
    struct Case {
        const char* name;
        uint64_t from, to;
        optional<uint64_t> single;
        vector<uint64_t> expected;
    };
    // Morsels are half-open: from 1 to 3 gives tuples 1 and 2, and from 2 to 2 gives none. The
    // expected numbers are indexes into the inserted rows.
    const Case cases[] = {
        {"whole morsel", 0, 4, nullopt, {0, 1, 2, 3}},
        {"inner morsel", 1, 3, nullopt, {1, 2}},
        {"empty morsel", 2, 2, nullopt, {}},
        {"one tuple", 0, 0, 2, {2}},
        // Tuple t lies in slot t mod capacity: one capacity on, slot 1 again
        {"next generation's slot", 0, 0, RelationStream::streamBufferCapacity + 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto produced = stream.scan(c.from, c.to, c.single);
        ASSERT_EQ(produced.size(), c.expected.size());
        for (size_t index = 0; index < produced.size(); ++index) {
            // In the last case the reported id is the requested capacity + 1, while the values are
            // those of row 1. Id and row are therefore checked against different numbers.
            EXPECT_EQ(produced[index].first, c.single ? *c.single : c.expected[index]);
            EXPECT_EQ(produced[index].second, rows[c.expected[index]]) << index;
        }
    }
}
//---------------------------------------------------------------------------
TEST(RelationStreamLogic, InsertHandsTheStoredImageToTheCallbacks) {
    // The run-time insert stores the row image, then the callbacks get the
    // same image, before its strings are released
    TestStream stream;
    auto insertLogic = stream.logic->createInsertLogic(true);
    // The program built here is only printed and searched, never run, so its argument slots need
    // no memory behind them.
    CodeGen codegen(true);
    {
        // The block ends the function builder's life before the program is dumped.
        IRValue argsParameter;
        const FunctionBuilder::Parameter parameters[] = {{"args", IRType(IRTypeKind::Int8, 1), &argsParameter}};
        FunctionBuilder builder(codegen, FunctionName("func", 1, 1), IRType(), parameters, 1, FunctionKind::Trampoline);
        IRPtr args(&codegen, argsParameter.id);
        const IRType word(IRTypeKind::Int64);
        // Slots in this function: 0 id, 1 and 2 note, 3 amount, 4 writer, 5 local state. No value
        // has a null flag.
        vector<SQLValue> values = {{&codegen, args.loadAt(0, word), SQLValue::noValue, streamTypes[0], 1},
                                   {&codegen, args.elementAt(1, word).load(IRType(IRTypeKind::Data128)), SQLValue::noValue, streamTypes[1], 1},
                                   {&codegen, args.elementAt(3, word).load(IRType(IRTypeKind::Int32)), SQLValue::noValue, streamTypes[2], 1}};
        insertLogic->insert(pointerAt(args, 4), values.data(), 3, pointerAt(args, 5));
        codegen.returnVoid();
    }
    StringOutputStream out;
    codegen.dumpProgramTo(&out, false);
    string program = out.str();
    // Each find gives the first place of a name in the program text, so the order of the calls can
    // be compared as numbers.
    size_t store = program.find("storeTransient"), insert = program.find("insert ("), callbacks = program.find("handleInsertCallbacks"), release = program.find("clearOwning");
    ASSERT_NE(insert, string::npos) << program;
    ASSERT_NE(callbacks, string::npos) << program;
    EXPECT_LT(store, insert) << program;
    EXPECT_LT(insert, callbacks) << program;
    EXPECT_LT(callbacks, release) << program;
    // Two values are announced for three columns. The values pointer is null, so the count has to
    // be checked before a value is read.
    expectRuntimeError([&] { insertLogic->insert(IRPtr(codegen), nullptr, 2, IRPtr(codegen)); }, "XX000", "insert value count does not match the relation");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
