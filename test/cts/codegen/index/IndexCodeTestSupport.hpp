#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/codegen/algebra/driver/CompilePlan.hpp"
#include "cts/codegen/algebra/PipelineTestSupport.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/codegen/index/IndexLookupLogic.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::indexcodetest {
//---------------------------------------------------------------------------
/// A key value of the tests: an int64, a text or NULL
struct KeyValue {
    /// The int64 value
    int64_t number = 0;
    /// The text, for text columns
    std::optional<std::string> text;
    /// NULL?
    bool isNull = false;
};
/// An int64 key value
inline KeyValue number(int64_t value) { return {value, std::nullopt, false}; }
/// A text key value
inline KeyValue text(std::string value) { return {0, std::move(value), false}; }
/// NULL
inline KeyValue null() { return {0, std::nullopt, true}; }
//---------------------------------------------------------------------------
/// What the generated match handlers saw: per match the tuple id and the
/// key attributes read, NULL as the text "NULL"
struct MatchLog {
    /// The matches in order
    std::vector<std::vector<std::string>> matches;
};
/// Starts a match
inline void recordIndexMatch(MatchLog* log, uint64_t tid) { log->matches.push_back({std::to_string(tid)}); }
/// Adds an int64 attribute to the current match
inline void recordIndexNumber(MatchLog* log, int64_t value, bool isNull) { log->matches.back().push_back(isNull ? "NULL" : std::to_string(value)); }
/// Adds a text attribute to the current match
inline void recordIndexText(MatchLog* log, RuntimeString value, bool isNull) { log->matches.back().push_back(isNull ? "NULL" : std::string(value.view())); }
inline const RuntimeFunctionDescriptor recordIndexMatchDescriptor = RuntimeFunctionDescriptor::describe("recordIndexMatch", &recordIndexMatch, 0);
inline const RuntimeFunctionDescriptor recordIndexNumberDescriptor = RuntimeFunctionDescriptor::describe("recordIndexNumber", &recordIndexNumber, 0);
inline const RuntimeFunctionDescriptor recordIndexTextDescriptor = RuntimeFunctionDescriptor::describe("recordIndexText", &recordIndexText, 0);
//---------------------------------------------------------------------------
/// A match handler that logs the tuple id and the first attributes of every match
class RecordingHandler final : public IndexMatchHandler {
    /// The log
    MatchLog* log;
    /// The types of the attributes to read
    std::vector<TypeWord> types;

    public:
    /// Constructor
    RecordingHandler(MatchLog& log, std::vector<TypeWord> types) : log(&log), types(std::move(types)) {}

    /// Logs the match
    void handle(IRUInt64 tid, IndexEntryAccessor& accessor) override {
        CodeGen& codegen = *tid.codegen;
        IRPtr target(codegen, log);
        const uint32_t start[] = {target.id, tid.id};
        codegen.callRuntime(recordIndexMatchDescriptor, start, 2);
        for (uint32_t i = 0; i < types.size(); ++i) {
            SQLValue value = accessor.attribute(i);
            uint32_t isNull = value.isNull == SQLValue::noValue ? IRBool(codegen, false).id : value.isNull;
            const uint32_t arguments[] = {target.id, value.value, isNull};
            codegen.callRuntime(typeword::id(types[i]) == uint8_t(SqlTypeId::Text) ? recordIndexTextDescriptor : recordIndexNumberDescriptor, arguments, 3);
        }
    }
};
//---------------------------------------------------------------------------
/// Emits the body given as state, then returns 0
inline void emitIndexTestBody(void* state, SQLValue* /*arguments*/, SQLValue& output) {
    CodeGen& codegen = *output.codegen;
    (*static_cast<const std::function<void(CodeGen&)>*>(state))(codegen);
    output = SQLValue{&codegen, IRInt32(codegen, 0).id, SQLValue::noValue, typeword::make(SqlTypeId::Integer), 0};
}
//---------------------------------------------------------------------------
/// A new database with a started transaction, a table of the test's
/// columns and an index on it with its logic and run-time index
class IndexCodeTest : public databasetest::DatabaseTest {
    protected:
    /// The table's position in the catalog
    static constexpr uint32_t tableNumber = 3;
    /// The position in the catalog of the last index created; each index gets a new one
    uint32_t indexNumber = 3;
    /// The column types of the table
    std::vector<TypeWord> columnTypes;
    /// The index logic
    std::unique_ptr<PartitionedIndexLogic> logic;
    /// The run-time index
    PartitionedIndex* index = nullptr;

    /// Destroys the run-time index before the logic
    void TearDown() override {
        dropIndex();
        DatabaseTest::TearDown();
    }
    /// Leaves the database's index table and destroys the run-time index
    void dropIndex() {
        if (!index) return;
        database.getIndexStorage().at(indexNumber) = nullptr;
        logic->destroyIndex(index);
        index = nullptr;
    }
    /// Places the table with the column types and the index over the key
    /// columns (table column positions), prepares the logic and creates the
    /// run-time index; an index created before is destroyed first
    void createIndex(std::vector<TypeWord> types, const std::vector<uint32_t>& keyColumns, bool unique, std::vector<uint32_t> partitionKey = {}) {
        dropIndex();
        ++indexNumber;
        columnTypes = std::move(types);
        Catalog& catalog = *database.getCatalog();
        CatalogTable& table = catalog.tables.placeAt(tableNumber, CatalogTable(2, 1, "t"));
        for (uint32_t i = 0; i < columnTypes.size(); ++i) table.columns.push_back(TableColumn{"c" + std::to_string(i), columnTypes[i], {}, {}});
        table.partitionKey = std::move(partitionKey);
        CatalogIndex& catalogIndex = catalog.indexes.placeAt(indexNumber, CatalogIndex(2, 1, "i"));
        catalogIndex.tableId = tableNumber;
        catalogIndex.unique = unique;
        for (uint32_t column : keyColumns) catalogIndex.columns.push_back(IndexColumn{column, true, true, {}});
        logic = makePartitionedIndexLogic(IndexMethod::BTree, indexNumber);
        logic->prepare(table, catalogIndex);
        index = logic->createIndex(database, false);
        // The rollback finds the index of a log record in the database's index table
        database.getIndexStorage().growTo(indexNumber);
        database.getIndexStorage().at(indexNumber) = index;
    }
    /// Commits the test's transaction and starts the next one
    void commitAndRestart() {
        transaction->commitIfActive();
        transaction->startStatement();
    }
    /// Rolls the failed statement's transaction back and starts the next one
    void abortAndRestart() {
        transaction->abortStatement();
        transaction->startStatement();
    }
    /// Runs a query over rows of (BigInt key, tuple id) with the acceptor's
    /// output in the test's transaction; the SQLSTATE of its error, empty without
    std::string runIndexBuild(ResultAcceptor& acceptor, const std::vector<std::pair<KeyValue, uint64_t>>& rows, uint32_t workers) {
        const TypeWord keyType = typeword::make(SqlTypeId::BigInt, 0, 0, true), tidType = typeword::make(SqlTypeId::BigInt);
        std::vector<NamedIU> attributes;
        attributes.push_back(NamedIU{"k", std::make_unique<IU>(keyType, "k")});
        attributes.push_back(NamedIU{"tid", std::make_unique<IU>(tidType, "tid")});
        IU* key = attributes[0].iu.get();
        IU* tid = attributes[1].iu.get();
        std::vector<ExpressionPtr> values;
        for (auto& [value, tupleId] : rows) {
            values.emplace_back(ExpressionParent(), std::make_unique<ConstExpression>(value.isNull ? Value::makeNull(keyType) : Value::makeInt64(keyType, value.number)));
            values.emplace_back(ExpressionParent(), std::make_unique<ConstExpression>(Value::makeInt64(tidType, static_cast<int64_t>(tupleId))));
        }
        auto table = std::make_unique<InlineTable>(std::move(attributes), rows.size(), std::move(values));
        std::vector<QueryOutputColumn> output;
        output.emplace_back("k", std::make_unique<IURefExpression>(key), Collation{});
        output.emplace_back("tid", std::make_unique<IURefExpression>(tid), Collation{});
        QueryStatement statement(OperatorPtr(table.release()), std::move(output), statementkind::Select, false);
        try {
            compilePlan(acceptor, statement, false, nullptr, CompilationMode::Interpreted);
        } catch (const RuntimeException& error) {
            return error.sqlState();
        }
        std::optional<RuntimeException> error;
        {
            test::ScopedSetting parallel("parallel", std::to_string(workers));
            test::RecordingGroup group;
            PlanExecution execution(*statement.plan, 1);
            execution.start(group, transaction.get(), 1);
            scheduleTaskGroup(group);
            group.wait();
            error = group.reported;
        }
        shutdownScheduler();
        return error ? error->sqlState() : std::string();
    }
    /// The type of key column i
    TypeWord keyType(uint32_t i) const { return logic->getKeyLayout().getTypes()[i]; }
    /// The SQL values of key values for the first index columns, as constants
    std::vector<SQLValue> keyValues(CodeGen& codegen, const std::vector<KeyValue>& values) const {
        std::vector<SQLValue> result;
        for (uint32_t i = 0; i < values.size(); ++i) {
            const KeyValue& value = values[i];
            TypeWord type = keyType(i);
            SQLValue sql{&codegen, 0, SQLValue::noValue, type, 2};
            if (typeword::id(type) == uint8_t(SqlTypeId::Text)) {
                std::string bytes = value.text.value_or("");
                sql.value = codegen.stringValue(bytes.size(), bytes.data()).id;
            } else {
                sql.value = IRInt64(codegen, value.number).id;
            }
            if (value.isNull) sql.isNull = IRBool(codegen, true).id;
            else if (type & typeword::nullableBit) sql.isNull = IRBool(codegen, false).id;
            result.push_back(sql);
        }
        return result;
    }
    /// Compiles the body into a function and runs it in the test's transaction
    static void run(const std::function<void(CodeGen&)>& body) { evaluateValueOperation(typeword::make(SqlTypeId::Integer), 0, nullptr, &emitIndexTestBody, const_cast<std::function<void(CodeGen&)>*>(&body), 0); }
    /// Inserts the entry of tid with the key values, unique or not
    void insert(const std::vector<KeyValue>& values, uint64_t tid, bool unique = false) {
        run([&](CodeGen& codegen) {
            std::vector<SQLValue> sql = keyValues(codegen, values);
            IRPtr target(codegen, index);
            if (unique) logic->generateInsertUnique(target, sql.data(), static_cast<uint32_t>(sql.size()), IRUInt64(codegen, tid));
            else logic->generateInsert(target, sql.data(), static_cast<uint32_t>(sql.size()), IRUInt64(codegen, tid));
        });
    }
    /// Removes the entry of tid with the key values
    void remove(const std::vector<KeyValue>& values, uint64_t tid) {
        run([&](CodeGen& codegen) {
            std::vector<SQLValue> sql = keyValues(codegen, values);
            logic->generateRemove(IRPtr(codegen, index), sql.data(), static_cast<uint32_t>(sql.size()), IRUInt64(codegen, tid));
        });
    }
    /// The partition that holds the tuples with the values in the index's first columns
    uint64_t partitionOf(const std::vector<KeyValue>& values) {
        MatchLog log;
        run([&](CodeGen& codegen) {
            std::vector<SQLValue> sql = keyValues(codegen, values);
            IRUInt64 partition = logic->emitSearchPartition(codegen, sql.data(), static_cast<uint32_t>(sql.size()));
            const uint32_t arguments[] = {IRPtr(codegen, &log).id, partition.id};
            codegen.callRuntime(recordIndexMatchDescriptor, arguments, 2);
        });
        return std::stoull(log.matches.at(0).at(0));
    }
    /// The matches of a probe with the values: equality on all of them, or a
    /// range lookup; each match lists the tuple id and the first read key
    /// attributes. offset and limit of 0 are left out.
    MatchLog lookup(const std::vector<KeyValue>& values, uint32_t read, bool range = false, bool singleMatch = false, uint64_t offset = 0, uint64_t limit = 0) {
        MatchLog log;
        run([&](CodeGen& codegen) {
            std::vector<SQLValue> sql = keyValues(codegen, values);
            uint32_t n = static_cast<uint32_t>(values.size());
            std::unique_ptr<IndexLookupLogic> lookup = range ? logic->createRangeLookup(n) : logic->createLookup(n);
            IRVariable iterator(codegen, IRType::makeArray(IRType(IRTypeKind::Int64), (lookup->iteratorSize() + 7) / 8), "iterator");
            IRPtr target(codegen, index);
            std::vector<TypeWord> types;
            for (uint32_t i = 0; i < read; ++i) types.push_back(keyType(i));
            RecordingHandler handler(log, types);
            lookup->generateSetupLookup(target, iterator.pointer(), false, false);
            lookup->generateLookup(target, iterator.pointer(), handler, sql.data(), n, singleMatch, offset ? IRUInt64(codegen, offset) : IRUInt64(), limit ? IRUInt64(codegen, limit) : IRUInt64());
            lookup->generateDestroyLookup(iterator.pointer());
        });
        return log;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
