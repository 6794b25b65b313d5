#include "cts/codegen/storage/RelationMappedLogic.hpp"
#include "test/cts/codegen/storage/RelationLogicTestSupport.hpp"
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
using relationlogictestsupport::tableOf;
using relationlogictestsupport::typeOf;
using relationlogictestsupport::runGenerated;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Sets a setting for a scope
class SettingScope {
    /// The setting
    Setting& setting;

    public:
    /// Constructor
    SettingScope(string_view name, string_view text) : setting(*findSetting(name)) { EXPECT_TRUE(setting.set(text)); }
    /// Destructor
    ~SettingScope() { setting.reset(); }
};
//---------------------------------------------------------------------------
/// Slot i of the argument array as a pointer
IRPtr pointerSlot(IRPtr args, int32_t index) { return IRPtr(args.codegen, args.loadAt(index, IRType(IRTypeKind::Int8, 1))); }
/// Slot i of the argument array as a u64
IRUInt64 integerSlot(IRPtr args, int32_t index) { return IRUInt64(args.codegen, args.loadAt(index, IRType(IRTypeKind::Int64))); }
//---------------------------------------------------------------------------
/// One value of a row as the tests give it
struct CellValue {
    /// The integer of a fixed-width column
    int64_t number = 0;
    /// The text of a string column
    string text;
    /// Is it NULL?
    bool isNull = false;
};
//---------------------------------------------------------------------------
/// A cell that is NULL
CellValue nullCell() { return CellValue{0, "", true}; }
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
        logic->prepare(table);
        relation = static_cast<RelationMapped*>(logic->openStorage(database, false, nullptr));
    }
    /// Destructor
    ~MappedRelation() { logic->closeStorage(relation); }

    /// Inserts one row through generated code: the writer's whole life
    /// cycle around one call of the per-tuple insert with the row's values
    /// loaded from argument slots (strings as persistent values bound to a slot)
    void insertGenerated(const vector<CellValue>& row) {
        const vector<TypeWord>& types = logic->getRowLayout().getTypes();
        vector<RuntimeString> strings(row.size());
        vector<uint64_t> slots(3 + 3 * row.size());
        alignas(16) uint8_t writer[sizeof(RelationMapped::Writer)];
        alignas(16) uint8_t local[RelationMapped::insertLocalStateSize()];
        slots[0] = reinterpret_cast<uint64_t>(relation);
        slots[1] = reinterpret_cast<uint64_t>(writer);
        slots[2] = reinterpret_cast<uint64_t>(local);
        for (size_t index = 0; index < row.size(); ++index) {
            uint64_t* cell = &slots[3 + 3 * index];
            if (physicalClassOf(types[index]) == PhysicalClass::String) {
                strings[index] = RuntimeString::create(row[index].text.data(), static_cast<uint32_t>(row[index].text.size()), RuntimeString::Persistent);
                memcpy(cell, &strings[index], 16);
            } else {
                memcpy(cell, &row[index].number, 8);
            }
            cell[2] = row[index].isNull;
        }
        auto insert = logic->createInsertLogic(false);
        EXPECT_EQ(insert->globalStateSize(), sizeof(writer));
        EXPECT_EQ(insert->localStateSize(), sizeof(local));
        runGenerated(
            [&](CodeGen& codegen, IRPtr args) {
                IRPtr writerPointer = pointerSlot(args, 1), localPointer = pointerSlot(args, 2);
                insert->setupGlobalState(writerPointer, pointerSlot(args, 0));
                insert->initializeLocalState(writerPointer, localPointer);
                vector<SQLValue> values;
                for (size_t index = 0; index < types.size(); ++index) {
                    IRPtr cell = args.elementAt(static_cast<int32_t>(3 + 3 * index), IRType(IRTypeKind::Int64));
                    uint32_t value = cell.load(logicForType(types[index]).irType());
                    uint32_t isNull = typeword::isNullable(types[index]) ? cell.loadAt(16, IRType(IRTypeKind::Bool)) : SQLValue::noValue;
                    values.push_back(SQLValue{&codegen, value, isNull, types[index], 1});
                }
                insert->insert(writerPointer, values.data(), static_cast<uint32_t>(values.size()), localPointer);
                insert->destroyLocalState(writerPointer, localPointer);
                insert->cleanupGlobalState(writerPointer);
            },
            slots.data());
    }
};
//---------------------------------------------------------------------------
/// A produced tuple as the test consumer records it
struct ProducedTuple {
    /// The tuple id
    uint64_t tid;
    /// The values of the required columns: numbers, texts, NULLs
    vector<CellValue> values;

    bool operator==(const ProducedTuple& other) const {
        if (tid != other.tid || values.size() != other.values.size()) return false;
        for (size_t index = 0; index < values.size(); ++index)
            if (values[index].number != other.values[index].number || values[index].text != other.values[index].text || values[index].isNull != other.values[index].isNull) return false;
        return true;
    }
};
//---------------------------------------------------------------------------
/// The text of a produced tuple for failure messages
string describe(const ProducedTuple& tuple) {
    string result = to_string(tuple.tid) + ":";
    for (auto& value : tuple.values) result += value.isNull ? " NULL" : " " + to_string(value.number) + "/" + value.text;
    return result;
}
//---------------------------------------------------------------------------
/// The recording area of the test consumer: per produced tuple its id and
/// per required column 16 value bytes and a null byte
struct Recording {
    /// The required columns
    vector<uint32_t> columns;
    /// The tuple ids
    vector<uint64_t> tids;
    /// The values, 16 bytes each, column after column of each tuple
    vector<uint64_t> values;
    /// The null bytes
    vector<uint8_t> nulls;
    /// The number of tuples recorded
    uint64_t count = 0;

    /// Constructor; room for capacity tuples
    Recording(vector<uint32_t> columns, size_t capacity) : columns(std::move(columns)), tids(capacity), values(2 * capacity * this->columns.size()), nulls(capacity * this->columns.size()) {}
};
//---------------------------------------------------------------------------
/// The consumer of the tests: loads the required columns of each tuple
/// and stores them with its id at the next position of the recording
class RecordingCallback : public TupleCallback {
    /// The code generator
    CodeGen& codegen;
    /// The row layout's types
    const vector<TypeWord>& types;
    /// The required columns
    const vector<uint32_t>& columns;
    /// The argument slots: 3 tids, 4 values, 5 nulls, 6 count pointer
    IRPtr args;

    public:
    /// The string markers the loads carried
    vector<uint8_t> markers;

    /// Constructor
    RecordingCallback(CodeGen& codegen, const vector<TypeWord>& types, const vector<uint32_t>& columns, IRPtr args) : codegen(codegen), types(types), columns(columns), args(args) {}

    /// None
    const vector<ScanComputation>* computations() const override { return nullptr; }
    /// Records the tuple
    void consume(IRUInt64 tupleId, AttributeAccessor& attributes) override {
        IRPtr countPointer = pointerSlot(args, 6);
        const IRType word(IRTypeKind::Int64);
        IRUInt64 position(&codegen, countPointer.load(word));
        pointerSlot(args, 3).storeAtValue(position, word, tupleId);
        auto width = static_cast<uint64_t>(columns.size());
        for (size_t index = 0; index < columns.size(); ++index) {
            SQLValue value = attributes.loadAttribute(columns[index]);
            IRUInt64 slot = position * width + uint64_t(index);
            IRPtr cell = pointerSlot(args, 4).elementAtValue(slot, IRType(IRTypeKind::Data128));
            cell.store(logicForType(value.type).irType(), IRValue(&codegen, value.value));
            IRBool isNull = value.nullIndicator == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, value.nullIndicator);
            pointerSlot(args, 5).storeAtValue(slot, IRType(IRTypeKind::Bool), isNull);
            if (physicalClassOf(types[columns[index]]) == PhysicalClass::String) markers.push_back(value.marker);
        }
        countPointer.store(word, position + uint64_t(1));
    }
};
//---------------------------------------------------------------------------
/// How a test scan runs
struct ScanRun {
    /// The tuple id of scanTuple, or none for a morsel
    optional<uint64_t> tupleId;
    /// The morsel's range otherwise
    uint64_t from = 0, to = 0;
    /// The restrictions handed to the reader (filter mode only)
    vector<RelationReader::Restriction> restrictions;
};
//---------------------------------------------------------------------------
/// Runs a generated scan of the relation in the scan's mode and returns
/// what the consumer saw; markers receives the string lifetimes
vector<ProducedTuple> runScan(MappedRelation& mapped, ScanColumns& columns, const ScanRun& run, vector<uint8_t>* markers = nullptr) {
    auto scan = mapped.logic->createScanLogic(columns);
    const vector<TypeWord>& types = mapped.logic->getRowLayout().getTypes();
    Recording recording(columns.requiredColumns, 70000);
    vector<uint64_t> reader(scan->globalStateSize() / 8 + 1);
    vector<uint64_t> local(scan->localStateSize() / 8 + 1);
    vector<RelationReader::RestrictionValue> restrictionValues(run.restrictions.size());
    TableScanOperator::Morsel morsel{run.from, run.to};
    vector<uint64_t> slots = {reinterpret_cast<uint64_t>(mapped.relation), reinterpret_cast<uint64_t>(reader.data()), reinterpret_cast<uint64_t>(local.data()), reinterpret_cast<uint64_t>(recording.tids.data()),
                              reinterpret_cast<uint64_t>(recording.values.data()), reinterpret_cast<uint64_t>(recording.nulls.data()), reinterpret_cast<uint64_t>(&recording.count), reinterpret_cast<uint64_t>(&morsel),
                              run.tupleId.value_or(uint64_t(0)), reinterpret_cast<uint64_t>(recording.columns.data()), reinterpret_cast<uint64_t>(run.restrictions.data()), reinterpret_cast<uint64_t>(restrictionValues.data())};
    runGenerated(
        [&](CodeGen& codegen, IRPtr args) {
            IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1);
            IRPtr localState = scan->localStateSize() ? pointerSlot(args, 2) : IRPtr(codegen);
            IRPtr none(codegen);
            bool withColumns = scan->needsRequiredColumns(), withRestrictions = scan->supportsRestrictions();
            scan->setupGlobalState(globalState, withColumns ? pointerSlot(args, 9) : none, IRUInt32(codegen, withColumns ? static_cast<uint32_t>(recording.columns.size()) : 0), withRestrictions ? pointerSlot(args, 10) : none,
                                   withRestrictions ? pointerSlot(args, 11) : none, IRUInt32(codegen, withRestrictions ? static_cast<uint32_t>(run.restrictions.size()) : 0));
            scan->initializeLocalState(globalState, localState, false);
            scan->attachReader(relation, globalState);
            RecordingCallback callback(codegen, types, recording.columns, args);
            if (run.tupleId)
                scan->scanTuple(globalState, localState, callback, integerSlot(args, 8));
            else
                scan->scanMorsel(globalState, localState, callback, pointerSlot(args, 7));
            scan->detachReader(relation, globalState);
            scan->destroyLocalState(globalState, localState);
            scan->cleanupGlobalState(globalState);
            if (markers) *markers = callback.markers;
        },
        slots.data());
    vector<ProducedTuple> result;
    for (uint64_t index = 0; index < recording.count; ++index) {
        ProducedTuple tuple{recording.tids[index], {}};
        for (size_t column = 0; column < recording.columns.size(); ++column) {
            size_t slot = index * recording.columns.size() + column;
            CellValue cell;
            cell.isNull = recording.nulls[slot];
            if (physicalClassOf(types[recording.columns[column]]) == PhysicalClass::String) {
                RuntimeString text;
                memcpy(&text, &recording.values[2 * slot], 16);
                // Stored bytes are stable storage: never a class a consumer releases
                if (!text.isInline()) EXPECT_EQ(text.storageClass(), RuntimeString::Persistent);
                if (!cell.isNull) cell.text.assign(text.data(), text.length());
            } else if (physicalClassOf(types[recording.columns[column]]) == PhysicalClass::Int32) {
                int32_t number;
                memcpy(&number, &recording.values[2 * slot], 4);
                cell.number = number;
            } else {
                memcpy(&cell.number, &recording.values[2 * slot], 8);
            }
            tuple.values.push_back(cell);
        }
        result.push_back(tuple);
    }
    return result;
}
//---------------------------------------------------------------------------
/// The columns of the numbered table: bigint not null, nullable text, nullable integer
const vector<TypeWord> numberedTypes = {typeOf(SqlTypeId::BigInt), typeOf(SqlTypeId::Text, true), typeOf(SqlTypeId::Integer, true)};
//---------------------------------------------------------------------------
/// The text of numbered row k: NULL every 5th, 13 bytes (long) for odd k, 12 bytes (inline) for even k
optional<string> numberedText(uint64_t k) {
    if (k % 5 == 4) return {};
    string digits = to_string(1000000 + k);
    return k % 2 ? "odd-" + digits + "--" : "even" + digits + "-";
}
//---------------------------------------------------------------------------
/// The values of numbered row k
vector<CellValue> numberedRow(uint64_t k) {
    auto text = numberedText(k);
    CellValue number{static_cast<int64_t>(k) * 3, "", false};
    CellValue third = k % 3 == 0 ? nullCell() : CellValue{-static_cast<int64_t>(k), "", false};
    return {number, text ? CellValue{0, *text, false} : nullCell(), third};
}
//---------------------------------------------------------------------------
/// The expected produced tuple of numbered row k for required columns
ProducedTuple numberedTuple(uint64_t k, const vector<uint32_t>& columns) {
    vector<CellValue> row = numberedRow(k);
    ProducedTuple result{k, {}};
    for (uint32_t column : columns) result.values.push_back(row[column]);
    return result;
}
//---------------------------------------------------------------------------
/// Appends numbered rows first .. last - 1 directly through the run-time writer
void insertNumberedDirect(MappedRelation& mapped, uint64_t first, uint64_t last) {
    const RelationLayout& layout = mapped.logic->getLayout();
    alignas(16) uint8_t writer[sizeof(RelationMapped::Writer)];
    alignas(16) uint8_t local[RelationMapped::insertLocalStateSize()];
    auto* w = reinterpret_cast<RelationMapped::Writer*>(writer);
    auto* state = reinterpret_cast<StatisticsLocalState*>(local);
    RelationMapped::setupInsert(w, mapped.relation);
    RelationMapped::initializeInsertLocalState(w, state);
    vector<uint8_t> tuple(layout.tupleSize);
    for (uint64_t k = first; k < last; ++k) {
        fill(tuple.begin(), tuple.end(), 0);
        vector<CellValue> row = numberedRow(k);
        memcpy(tuple.data() + (layout.columns[0].blockOffset >> 16), &row[0].number, 8);
        RuntimeString text = RuntimeString::create(row[1].text.data(), static_cast<uint32_t>(row[1].text.size()), RuntimeString::Persistent);
        if (!row[1].isNull) memcpy(tuple.data() + (layout.columns[1].blockOffset >> 16), &text, 16);
        auto third = static_cast<int32_t>(row[2].number);
        if (!row[2].isNull) memcpy(tuple.data() + (layout.columns[2].blockOffset >> 16), &third, 4);
        for (uint32_t column : {1u, 2u})
            if (row[column].isNull) tuple[layout.nullOffset + (layout.columns[column].nullBit >> 3)] |= static_cast<uint8_t>(1u << (layout.columns[column].nullBit & 7));
        ASSERT_EQ(RelationMapped::insert(w, tuple.data(), state), k);
    }
    RelationMapped::destroyInsertLocalState(w, state);
    RelationMapped::Writer::destroy(w);
}
//---------------------------------------------------------------------------
/// Checks produced tuples against the numbered rows of a list of ids
void expectNumbered(const vector<ProducedTuple>& produced, const vector<uint64_t>& ids, const vector<uint32_t>& columns) {
    ASSERT_EQ(produced.size(), ids.size());
    for (size_t index = 0; index < ids.size(); ++index) {
        ProducedTuple expected = numberedTuple(ids[index], columns);
        EXPECT_TRUE(produced[index] == expected) << describe(produced[index]) << " instead of " << describe(expected);
        if (::testing::Test::HasFailure()) return;
    }
}
//---------------------------------------------------------------------------
/// The ids first .. last - 1 that a filter keeps
vector<uint64_t> idRange(uint64_t first, uint64_t last, const function<bool(uint64_t)>& keep = nullptr) {
    vector<uint64_t> result;
    for (uint64_t k = first; k < last; ++k)
        if (!keep || keep(k)) result.push_back(k);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationMappedLogic, GeneratedInsertStoresTheRowImage) {
    MappedRelation mapped(numberedTypes);
    for (uint64_t k = 0; k < 12; ++k) mapped.insertGenerated(numberedRow(k));
    EXPECT_EQ(mapped.logic->currentCardinality(mapped.relation, 0), 12u);
    EXPECT_FALSE(mapped.logic->isEmpty(mapped.relation));
    // The blocks hold the values, the null bits and the long strings as written
    alignas(16) uint8_t readerMemory[sizeof(RelationMapped::Reader)];
    auto* reader = reinterpret_cast<RelationMapped::Reader*>(readerMemory);
    RelationMapped::Reader::init(reader, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_EQ(RelationMapped::attachReader(mapped.relation, reader), 12u);
    const RelationLayout& layout = mapped.logic->getLayout();
    for (uint64_t k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        vector<CellValue> row = numberedRow(k);
        int64_t number;
        memcpy(&number, reader->data + layout.columns[0].blockOffset + 8 * k, 8);
        EXPECT_EQ(number, row[0].number);
        const uint8_t* nullByte = reader->data + static_cast<uint64_t>(layout.nullOffset) * RelationMapped::blockSize + k * layout.nullBytes;
        EXPECT_EQ(RelationLayout::testNullBit(nullByte, layout.columns[1].nullBit), row[1].isNull);
        EXPECT_EQ(RelationLayout::testNullBit(nullByte, layout.columns[2].nullBit), row[2].isNull);
        RuntimeString stored;
        memcpy(&stored, reader->data + layout.columns[1].blockOffset + 16 * k, 16);
        if (row[1].isNull) continue;
        ASSERT_EQ(stored.length(), row[1].text.size());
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
    insertNumberedDirect(mapped, 0, 65540);
    struct Case {
        const char* name;
        ScanRun run;
        vector<uint64_t> ids;
    };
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
    SettingScope filter("filtermapped", "1");
    // Without the projected flag the scan stays on the direct path
    ScanColumns all{{0, 1, 2}, false};
    auto direct = mapped.logic->createScanLogic(all);
    EXPECT_TRUE(direct->consumerChecksRestrictions());
    EXPECT_FALSE(direct->supportsRestrictions());
    EXPECT_EQ(direct->localStateSize(), 0u);

    ScanColumns columns{{0, 1}, true};
    auto filtered = mapped.logic->createScanLogic(columns);
    EXPECT_TRUE(columns.projected);
    EXPECT_FALSE(filtered->consumerChecksRestrictions());
    EXPECT_TRUE(filtered->supportsRestrictions());
    EXPECT_TRUE(filtered->needsRequiredColumns());
    EXPECT_EQ(filtered->localStateSize(), sizeof(RelationMapped::ReaderLocalState) + 8 * 3);

    vector<uint8_t> markers;
    expectNumbered(runScan(mapped, columns, {nullopt, 65500, 65600, {}}, &markers), idRange(65500, 65600), {0, 1});
    ASSERT_FALSE(markers.empty());
    for (uint8_t marker : markers) EXPECT_EQ(marker, 1);
    expectNumbered(runScan(mapped, columns, {nullopt, 10, 10, {}}), {}, {0, 1});
    expectNumbered(runScan(mapped, columns, {65535, 0, 0, {}}), {65535}, {0, 1});
    // The reader applies the restrictions: IS NOT NULL on the text column
    RelationReader::Restriction notNull{1, 1, numberedTypes[1], {0, 0}};
    expectNumbered(runScan(mapped, columns, {nullopt, 0, 65600, {notNull}}), idRange(0, 65600, [](uint64_t k) { return k % 5 != 4; }), {0, 1});
}
//---------------------------------------------------------------------------
TEST(RelationMappedLogic, LoadTupleReadsTheRequiredColumns) {
    MappedRelation mapped(numberedTypes);
    insertNumberedDirect(mapped, 0, 65537);
    SettingScope filter("filtermapped", "1");
    for (uint64_t tid : {uint64_t(0), uint64_t(9), uint64_t(65535), uint64_t(65536)}) {
        SCOPED_TRACE(tid);
        // Filter mode does not matter for loads by id
        ScanColumns columns{{1, 2}, true};
        auto scan = mapped.logic->createScanLogic(columns);
        vector<uint64_t> reader(scan->globalStateSize() / 8 + 1);
        uint64_t output[5] = {};
        uint64_t slots[] = {reinterpret_cast<uint64_t>(mapped.relation), reinterpret_cast<uint64_t>(reader.data()), tid, reinterpret_cast<uint64_t>(output)};
        runGenerated(
            [&](CodeGen& codegen, IRPtr args) {
                IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1), none(codegen);
                scan->setupGlobalState(globalState, none, IRUInt32(codegen, 0), none, none, IRUInt32(codegen, 0));
                scan->attachReader(relation, globalState);
                auto values = scan->loadTuple(globalState, none, integerSlot(args, 2));
                ASSERT_EQ(values->values.size(), 2u);
                IRPtr out = pointerSlot(args, 3);
                out.storeAt(0, IRType(IRTypeKind::Data128), IRValue(&codegen, values->valueAt(0).value));
                out.storeAt(16, IRType(IRTypeKind::Bool), IRValue(&codegen, values->valueAt(0).nullIndicator));
                out.storeAt(6, IRType(IRTypeKind::Int32), IRValue(&codegen, values->valueAt(1).value));
                out.storeAt(32, IRType(IRTypeKind::Bool), IRValue(&codegen, values->valueAt(1).nullIndicator));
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
    vector<uint64_t> reader(scan->globalStateSize() / 8 + 1);
    alignas(8) uint8_t job[JobBase::jobAreaSize];
    uint64_t slots[] = {reinterpret_cast<uint64_t>(mapped.relation), reinterpret_cast<uint64_t>(reader.data()), reinterpret_cast<uint64_t>(job)};
    runGenerated(
        [&](CodeGen& codegen, IRPtr args) {
            IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1), none(codegen);
            scan->setupGlobalState(globalState, none, IRUInt32(codegen, 0), none, none, IRUInt32(codegen, 0));
            IRValue attached = scan->attachReader(relation, globalState);
            scan->setupJob(pointerSlot(args, 2), globalState, attached);
        },
        slots);
    // Rows appended after the attachment stay outside the job
    insertNumberedDirect(mapped, 1234, 1300);
    EXPECT_EQ(reinterpret_cast<TableScanOperator::Job*>(job)->progress().total, 1234u);
    runGenerated(
        [&](CodeGen&, IRPtr args) {
            IRPtr relation = pointerSlot(args, 0), globalState = pointerSlot(args, 1);
            scan->destroyJob(pointerSlot(args, 2), globalState);
            scan->detachReader(relation, globalState);
            scan->cleanupGlobalState(globalState);
        },
        slots);
    EXPECT_EQ(reinterpret_cast<RelationMapped::Reader*>(reader.data())->tupleCount, 0u);
}
//---------------------------------------------------------------------------
TEST(RelationMappedLogic, UpdatesAndDeletesAreRefusedWhileCompiling) {
    MappedRelation mapped({typeOf(SqlTypeId::Integer)});
    EXPECT_NE(mapped.logic->createInsertLogic(true), nullptr);
    expectRuntimeError([&] { mapped.logic->createUpdateLogic({0}, false); }, "0A000", "updates not implemented for storage mapped");
    expectRuntimeError([&] { mapped.logic->createKeyUpdateLogic({0}, true); }, "0A000", "updates not implemented for storage mapped");
    expectRuntimeError([&] { mapped.logic->createDeleteLogic(false); }, "0A000", "deletes not implemented for storage mapped");
}
//---------------------------------------------------------------------------
TEST(RelationMappedLogic, LayoutOfTheExampleTable) {
    RelationMappedLogic logic(TableObjectId(TableObjectKind::Table, 1));
    logic.prepare(tableOf({typeOf(SqlTypeId::Integer), typeOf(SqlTypeId::Text, true), typeOf(SqlTypeId::BigInt)}));
    const RelationLayout& layout = logic.getLayout();
    EXPECT_EQ(layout.copyProgram, (vector<uint32_t>{11, 1, 1, 262144, 4, 0, 2, 1, 0, 0, 0, 3, 1, 2, 1310720, 20}));
    EXPECT_EQ(layout.nullBytes, 1u);
    EXPECT_EQ(layout.nullOffset, 28u);
    EXPECT_EQ(layout.tupleSize, 29u);
    // Nine nullable columns need two null bytes; the ninth uses bit 0 of the second
    vector<TypeWord> nine(9, typeOf(SqlTypeId::SmallInt, true));
    logic.prepare(tableOf(nine));
    EXPECT_EQ(logic.getLayout().nullBytes, 2u);
    EXPECT_EQ(logic.getLayout().columns[8].nullBit, 8u);
    EXPECT_EQ(logic.getRowLayout().getTypes().size(), 9u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
