#pragma once
//---------------------------------------------------------------------------
#include "test/cts/codegen/storage/RelationLogicTestSupport.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/Setting.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/RelationLayout.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// The harness of the scan and insert generators of the column-wise formats:
// generated inserts of one row, generated scans whose consumer records every
// produced tuple, and the numbered rows the tests store and expect back.
//---------------------------------------------------------------------------
namespace talvo::relationlogictestsupport {
//---------------------------------------------------------------------------
using std::max;
using std::nullopt;
using std::optional;
using std::string;
using std::string_view;
using std::to_string;
using std::vector;
using std::function;
using std::memcpy;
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
inline IRPtr pointerSlot(IRPtr args, int32_t index) { return IRPtr(args.codegen, args.loadAt(index, IRType(IRTypeKind::Int8, 1))); }
/// Slot i of the argument array as a u64
inline IRUInt64 integerSlot(IRPtr args, int32_t index) { return IRUInt64(args.codegen, args.loadAt(index, IRType(IRTypeKind::Int64))); }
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
inline CellValue nullCell() { return CellValue{0, "", true}; }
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
inline string describe(const ProducedTuple& tuple) {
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
            IRBool isNull = value.isNull == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, value.isNull);
            pointerSlot(args, 5).storeAtValue(slot, IRType(IRTypeKind::Bool), isNull);
            if (physicalClassOf(types[columns[index]]) == PhysicalClass::String) markers.push_back(value.lifetime);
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
/// Runs a generated scan of a relation of the logic, whose columns have the
/// types, and returns what the consumer saw; markers receives the string
/// lifetimes
inline vector<ProducedTuple> runScan(RelationLogic& logic, Relation* relation, const vector<TypeWord>& types, ScanColumns& columns, const ScanRun& run, vector<uint8_t>* markers = nullptr) {
    auto scan = logic.createScanLogic(columns);
    Recording recording(columns.requiredColumns, max<uint64_t>(run.to - run.from, 1));
    vector<uint64_t> reader(scan->globalStateSize() / 8 + 1);
    vector<uint64_t> local(scan->localStateSize() / 8 + 1);
    vector<RelationReader::RestrictionValue> restrictionValues(run.restrictions.size());
    TableScanOperator::Morsel morsel{run.from, run.to};
    vector<uint64_t> slots = {reinterpret_cast<uint64_t>(relation), reinterpret_cast<uint64_t>(reader.data()), reinterpret_cast<uint64_t>(local.data()), reinterpret_cast<uint64_t>(recording.tids.data()),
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
/// Inserts one row through generated code of a logic's insert generator:
/// the writer's whole life cycle around one call of the per-tuple insert
/// with the row's values loaded from argument slots (strings as persistent
/// values bound to a slot)
inline void insertGenerated(RelationLogic& logic, Relation* relation, const vector<TypeWord>& types, const vector<CellValue>& row) {
    vector<RuntimeString> strings(row.size());
    vector<uint64_t> slots(3 + 3 * row.size());
    auto insert = logic.createInsertLogic(false);
    vector<uint64_t> writer(insert->globalStateSize() / 8 + 1);
    vector<uint64_t> local(insert->localStateSize() / 8 + 1);
    slots[0] = reinterpret_cast<uint64_t>(relation);
    slots[1] = reinterpret_cast<uint64_t>(writer.data());
    slots[2] = reinterpret_cast<uint64_t>(local.data());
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
//---------------------------------------------------------------------------
/// The columns of the numbered table: bigint not null, nullable text, nullable integer
inline const vector<TypeWord> numberedTypes = {typeOf(SqlTypeId::BigInt), typeOf(SqlTypeId::Text, true), typeOf(SqlTypeId::Integer, true)};
//---------------------------------------------------------------------------
/// The text of numbered row k: NULL every 5th, 13 bytes (long) for odd k, 12 bytes (inline) for even k
inline optional<string> numberedText(uint64_t k) {
    if (k % 5 == 4) return {};
    string digits = to_string(1000000 + k);
    return k % 2 ? "odd-" + digits + "--" : "even" + digits + "-";
}
//---------------------------------------------------------------------------
/// The values of numbered row k
inline vector<CellValue> numberedRow(uint64_t k) {
    auto text = numberedText(k);
    CellValue number{static_cast<int64_t>(k) * 3, "", false};
    CellValue third = k % 3 == 0 ? nullCell() : CellValue{-static_cast<int64_t>(k), "", false};
    return {number, text ? CellValue{0, *text, false} : nullCell(), third};
}
//---------------------------------------------------------------------------
/// The expected produced tuple of numbered row k for required columns
inline ProducedTuple numberedTuple(uint64_t k, const vector<uint32_t>& columns) {
    vector<CellValue> row = numberedRow(k);
    ProducedTuple result{k, {}};
    for (uint32_t column : columns) result.values.push_back(row[column]);
    return result;
}
//---------------------------------------------------------------------------
/// The row image of numbered row k in a relation layout of the numbered
/// types; the image's string value refers to the bytes of text, which the
/// caller keeps until the image is written
inline vector<uint8_t> numberedRowImage(const RelationLayout& layout, uint64_t k, string& text) {
    vector<uint8_t> tuple(layout.tupleSize);
    vector<CellValue> row = numberedRow(k);
    memcpy(tuple.data() + (layout.columns[0].blockOffset >> 16), &row[0].number, 8);
    text = row[1].text;
    RuntimeString value = RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent);
    if (!row[1].isNull) memcpy(tuple.data() + (layout.columns[1].blockOffset >> 16), &value, 16);
    auto third = static_cast<int32_t>(row[2].number);
    if (!row[2].isNull) memcpy(tuple.data() + (layout.columns[2].blockOffset >> 16), &third, 4);
    for (uint32_t column : {1u, 2u})
        if (row[column].isNull) tuple[layout.nullOffset + (layout.columns[column].nullBit >> 3)] |= static_cast<uint8_t>(1u << (layout.columns[column].nullBit & 7));
    return tuple;
}
//---------------------------------------------------------------------------
/// Checks produced tuples against the numbered rows of a list of ids
inline void expectNumbered(const vector<ProducedTuple>& produced, const vector<uint64_t>& ids, const vector<uint32_t>& columns) {
    ASSERT_EQ(produced.size(), ids.size());
    for (size_t index = 0; index < ids.size(); ++index) {
        ProducedTuple expected = numberedTuple(ids[index], columns);
        EXPECT_TRUE(produced[index] == expected) << describe(produced[index]) << " instead of " << describe(expected);
        if (::testing::Test::HasFailure()) return;
    }
}
//---------------------------------------------------------------------------
/// The ids first .. last - 1 that a filter keeps
inline vector<uint64_t> idRange(uint64_t first, uint64_t last, const function<bool(uint64_t)>& keep = nullptr) {
    vector<uint64_t> result;
    for (uint64_t k = first; k < last; ++k)
        if (!keep || keep(k)) result.push_back(k);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
