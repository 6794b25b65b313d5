#pragma once
//---------------------------------------------------------------------------
#include "TableTestSupport.hpp"
#include "cts/codegen/storage/RelationMappedLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>
//---------------------------------------------------------------------------
// A mapped table whose insert, delete and update logics record what the
// generated code hands them, for the tests of the translators that write
//---------------------------------------------------------------------------
namespace talvo::writelogictestsupport {
//---------------------------------------------------------------------------
using tabletestsupport::Cell;
using tabletestsupport::nullMarker;
//---------------------------------------------------------------------------
/// The state steps of a write logic, as the generated code reports them
enum WriteStep : int64_t { SetupStep, CleanupStep, InitializeStep, PreemptStep, DestroyStep };
//---------------------------------------------------------------------------
/// What the generated code of the recording logics did
struct WriteLog {
    /// Guards the members
    std::mutex lock;
    /// The state steps in the order they ran
    std::vector<int64_t> steps;
    /// The relations handed to the set-up
    std::vector<const void*> relations;
    /// Per tuple written: {tuple id, global state present, local state present}
    std::vector<std::tuple<uint64_t, bool, bool>> tuples;
    /// Per assignment: {tuple id, position in the list, column, value}
    std::vector<std::tuple<uint64_t, int64_t, int64_t, Cell>> assignments;

    /// The steps of one kind
    size_t count(int64_t step) {
        return static_cast<size_t>(std::count(steps.begin(), steps.end(), step));
    }
};
/// Records a state step
inline void recordWriteStep(WriteLog* log, int64_t step) {
    std::lock_guard guard(log->lock);
    log->steps.push_back(step);
}
/// Records the relation of the set-up
inline void recordWriteRelation(WriteLog* log, const void* relation) {
    std::lock_guard guard(log->lock);
    log->relations.push_back(relation);
}
/// Records a written tuple
inline void recordWrittenTuple(WriteLog* log, uint64_t tid, const void* globalState, const void* localState) {
    std::lock_guard guard(log->lock);
    log->tuples.emplace_back(tid, globalState != nullptr, localState != nullptr);
}
/// Records an assignment; place is the position in the list * 1000 + the column
inline void recordAssignment(WriteLog* log, uint64_t tid, int64_t place, int64_t value) {
    std::lock_guard guard(log->lock);
    log->assignments.emplace_back(tid, place / 1000, place % 1000, value == nullMarker ? Cell() : Cell(value));
}
/// The descriptors of the recorders
inline const RuntimeFunctionDescriptor recordWriteStepDescriptor = RuntimeFunctionDescriptor::describe("recordWriteStep", &recordWriteStep, 0);
inline const RuntimeFunctionDescriptor recordWriteRelationDescriptor = RuntimeFunctionDescriptor::describe("recordWriteRelation", &recordWriteRelation, 0);
inline const RuntimeFunctionDescriptor recordWrittenTupleDescriptor = RuntimeFunctionDescriptor::describe("recordWrittenTuple", &recordWrittenTuple, 0);
inline const RuntimeFunctionDescriptor recordAssignmentDescriptor = RuntimeFunctionDescriptor::describe("recordAssignment", &recordAssignment, 0);
//---------------------------------------------------------------------------
/// The state sizes a recording logic asks for
struct StateSizes {
    /// Bytes of global state
    uint32_t global = 16;
    /// Bytes of local state
    uint32_t local = 16;
};
//---------------------------------------------------------------------------
/// Emits the report of a state step
inline void emitWriteStep(CodeGen& codegen, WriteLog* log, WriteStep step) {
    const uint32_t arguments[] = {IRPtr(codegen, log).id, IRInt64(codegen, step).id};
    codegen.callRuntime(recordWriteStepDescriptor, arguments, 2);
}
//---------------------------------------------------------------------------
/// The state steps of the recording logics, with sizes of choice
template <class Base>
class RecordingWriteLogic : public Base {
    protected:
    /// The log
    WriteLog* log;
    /// The sizes
    StateSizes sizes;

    public:
    /// Constructor
    RecordingWriteLogic(RelationLogic& logic, WriteLog* log, StateSizes sizes) : Base(logic), log(log), sizes(sizes) {}

    uint32_t globalStateSize() const override { return sizes.global; }
    uint32_t localStateSize() const override { return sizes.local; }
    void setupGlobalState(IRPtr globalState, IRPtr relation) override {
        CodeGen& codegen = *globalState.codegen;
        const uint32_t arguments[] = {IRPtr(codegen, log).id, relation.id};
        codegen.callRuntime(recordWriteRelationDescriptor, arguments, 2);
        emitWriteStep(codegen, log, SetupStep);
    }
    void cleanupGlobalState(IRPtr globalState) override { emitWriteStep(*globalState.codegen, log, CleanupStep); }
    void initializeLocalState(IRPtr globalState, IRPtr /*localState*/) override { emitWriteStep(*globalState.codegen, log, InitializeStep); }
    void preemptLocalState(IRPtr globalState, IRPtr /*localState*/) override { emitWriteStep(*globalState.codegen, log, PreemptStep); }
    void destroyLocalState(IRPtr globalState, IRPtr /*localState*/) override { emitWriteStep(*globalState.codegen, log, DestroyStep); }

    /// Emits the report of a written tuple
    void emitTuple(IRUInt64 tupleId, IRPtr globalState, IRPtr localState) {
        CodeGen& codegen = *tupleId.codegen;
        IRPtr absent(codegen);
        const uint32_t arguments[] = {IRPtr(codegen, log).id, tupleId.id, globalState.isPresent() ? globalState.id : absent.id, localState.isPresent() ? localState.id : absent.id};
        codegen.callRuntime(recordWrittenTupleDescriptor, arguments, 4);
    }
};
//---------------------------------------------------------------------------
/// A delete logic that records the tuple ids
class RecordingDeleteLogic : public RecordingWriteLogic<RelationDeleteLogic> {
    public:
    using RecordingWriteLogic::RecordingWriteLogic;
    void deleteTuple(IRPtr globalState, IRUInt64 tupleId, IRPtr localState) override { emitTuple(tupleId, globalState, localState); }
};
//---------------------------------------------------------------------------
/// An update logic that records the tuple ids and the assignments (bigint values)
class RecordingUpdateLogic : public RecordingWriteLogic<RelationUpdateLogic> {
    public:
    using RecordingWriteLogic::RecordingWriteLogic;
    void updateTuple(IRUInt64 tupleId, const UpdatedColumn* columns, uint32_t count, IRPtr globalState, IRPtr localState) override {
        emitTuple(tupleId, globalState, localState);
        CodeGen& codegen = *tupleId.codegen;
        for (uint32_t i = 0; i < count; ++i) {
            const SQLValue& value = columns[i].value;
            uint32_t recorded = value.isNull == SQLValue::noValue ? value.value : IRBool(&codegen, value.isNull).select(IRUInt64(codegen, static_cast<uint64_t>(nullMarker)).id, value.value);
            const uint32_t arguments[] = {IRPtr(codegen, log).id, tupleId.id, IRInt64(codegen, i * 1000 + columns[i].column).id, recorded};
            codegen.callRuntime(recordAssignmentDescriptor, arguments, 4);
        }
    }
};
//---------------------------------------------------------------------------
/// An insert logic that records per tuple the value count (as the tuple id)
/// and every value (bigint or integer) as an assignment to its position
class RecordingInsertLogic : public RecordingWriteLogic<RelationInsertLogic> {
    public:
    using RecordingWriteLogic::RecordingWriteLogic;
    void insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState) override {
        CodeGen& codegen = *globalState.codegen;
        IRUInt64 valueCount(codegen, uint64_t(count));
        emitTuple(valueCount, globalState, localState);
        for (uint32_t i = 0; i < count; ++i) {
            SQLValue value = values[i];
            uint32_t wide = typeword::id(value.type) == static_cast<uint8_t>(SqlTypeId::Integer) ? IRInt64(IRInt32(&codegen, value.value)).id : value.value;
            uint32_t recorded = value.isNull == SQLValue::noValue ? wide : IRBool(&codegen, value.isNull).select(IRUInt64(codegen, static_cast<uint64_t>(nullMarker)).id, wide);
            const uint32_t arguments[] = {IRPtr(codegen, log).id, valueCount.id, IRInt64(codegen, i * 1000 + i).id, recorded};
            codegen.callRuntime(recordAssignmentDescriptor, arguments, 4);
        }
    }
};
//---------------------------------------------------------------------------
/// The mapped logic with recording inserts, deletes and updates; notes which factory
/// the translator asked and with which flag
class RecordingRelationLogic : public RelationMappedLogic {
    public:
    /// The log of the generated code
    WriteLog* log;
    /// The sizes of the write logics' states
    StateSizes sizes;
    /// The factories asked: "delete", "update" (in place) or "key update", with the flag and the columns
    std::vector<std::string> requests;

    /// Constructor
    RecordingRelationLogic(TableObjectId owner, WriteLog* log, StateSizes sizes) : RelationMappedLogic(owner), log(log), sizes(sizes) {}

    /// A request as recorded
    static std::string request(const char* kind, const std::vector<uint32_t>& columns, bool exclusiveAccess) {
        std::string text = kind;
        for (uint32_t column : columns) text += " " + std::to_string(column);
        return text + (exclusiveAccess ? " exclusive" : "");
    }
    std::unique_ptr<RelationUpdateLogic> createUpdateLogic(const std::vector<uint32_t>& columns, bool exclusiveAccess) override {
        requests.push_back(request("update", columns, exclusiveAccess));
        return std::make_unique<RecordingUpdateLogic>(*this, log, sizes);
    }
    std::unique_ptr<RelationUpdateLogic> createKeyUpdateLogic(const std::vector<uint32_t>& columns, bool exclusiveAccess) override {
        requests.push_back(request("key update", columns, exclusiveAccess));
        return std::make_unique<RecordingUpdateLogic>(*this, log, sizes);
    }
    std::unique_ptr<RelationInsertLogic> createInsertLogic(bool exclusiveAccess) override {
        requests.push_back(request("insert", {}, exclusiveAccess));
        return std::make_unique<RecordingInsertLogic>(*this, log, sizes);
    }
    std::unique_ptr<RelationDeleteLogic> createDeleteLogic(bool exclusiveAccess) override {
        requests.push_back(request("delete", {}, exclusiveAccess));
        return std::make_unique<RecordingDeleteLogic>(*this, log, sizes);
    }
};
//---------------------------------------------------------------------------
/// A mapped table of the test database whose logic records the writes. The
/// logic that opened the storage is kept until the database is gone.
struct RecordingTable {
    /// The logic the storage was opened with
    std::unique_ptr<CatalogRelationLogic> original;
    /// The log
    WriteLog log;
    /// The recording logic, owned by the catalog entry
    RecordingRelationLogic* logic = nullptr;
    /// The database
    tabletestsupport::TableDatabase database;
    /// The table's slot
    uint32_t slot;

    /// Constructor; rows are inserted before the logic is replaced
    RecordingTable(const std::vector<tabletestsupport::Row>& rows, StateSizes sizes) {
        slot = database.createTable("t");
        database.insertDirect(slot, rows);
        SchemaAccess::Exclusive::Guard guard(database.database.writeSchema());
        CatalogTable& table = guard.getCatalog()->tables.at(slot);
        auto recording = std::make_unique<RecordingRelationLogic>(tabletestsupport::TableDatabase::idOf(slot), &log, sizes);
        recording->prepare(table);
        logic = recording.get();
        original = std::move(table.logic);
        table.logic = std::move(recording);
        guard.commit(0);
    }
    /// Adds an index over the columns to the table's catalog entry
    void addIndex(std::vector<uint32_t> columns) {
        SchemaAccess::Exclusive::Guard guard(database.database.writeSchema());
        Catalog& catalog = *guard.getCatalog();
        CatalogIndex index(2, 1, "i" + std::to_string(database.table(slot).indexes.size()));
        index.tableId = slot;
        for (uint32_t column : columns) index.columns.push_back(IndexColumn{column});
        uint32_t id = catalogtest::addObject(catalog, catalog.indexes, std::move(index));
        catalog.tables.at(slot).indexes.push_back(IndexReference{IndexReferenceKind::User, id});
        guard.commit(0);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
