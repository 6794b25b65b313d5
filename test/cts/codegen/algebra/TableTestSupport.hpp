#pragma once
//---------------------------------------------------------------------------
#include "rts/database/InMemoryDatabase.hpp"
#include "PipelineTestSupport.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "test/rts/database/CatalogTestSupport.hpp"
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
//---------------------------------------------------------------------------
// Mapped tables of an in-memory database, and a plan output recording the
// values of two bigint IUs per tuple, for the translators of table access
//---------------------------------------------------------------------------
namespace talvo::tabletestsupport {
//---------------------------------------------------------------------------
/// A value of a row: a bigint or NULL
using Cell = std::optional<int64_t>;
/// A row of the tests' tables: a bigint and a nullable bigint
using Row = std::pair<int64_t, Cell>;
/// How a NULL travels from generated code to the log
constexpr int64_t nullMarker = std::numeric_limits<int64_t>::min();
//---------------------------------------------------------------------------
/// The rows the output saw
struct RowLog {
    /// Guards rows
    std::mutex lock;
    /// The rows, two values each
    std::vector<std::pair<Cell, Cell>> rows;
};
/// Records a row
inline void recordRow(RowLog* log, int64_t first, int64_t second) {
    std::lock_guard guard(log->lock);
    log->rows.emplace_back(first == nullMarker ? Cell() : Cell(first), second == nullMarker ? Cell() : Cell(second));
}
/// The descriptor of recordRow
inline const RuntimeFunctionDescriptor recordRowDescriptor = RuntimeFunctionDescriptor::describe("recordRow", &recordRow, 0);
//---------------------------------------------------------------------------
/// The plan's output: records the values of two IUs (the second may be
/// absent) of every tuple
class RowSink : public OutputTranslator {
    public:
    /// The log
    RowLog* log;
    /// The IU of the first value
    IU* first = nullptr;
    /// The IU of the second value; null for none
    IU* second = nullptr;

    /// Constructor
    RowSink(CompilationContext& context, Pipeline* pipeline, RowLog* log) : OutputTranslator(context, pipeline), log(log) {}

    /// The value of an IU as a bigint, NULL as the marker
    uint32_t valueOf(ConsumerContext& consumer, IU* iu) {
        CodeGen& codegen = *context->codegen;
        if (!iu) return IRUInt64(codegen, static_cast<uint64_t>(nullMarker)).id;
        SQLValue value = consumer.getIU(iu);
        if (typeword::id(value.type) == static_cast<uint8_t>(SqlTypeId::Integer)) value.value = IRInt64(IRInt32(&codegen, value.value)).id;
        if (value.isNull == SQLValue::noValue) return value.value;
        return IRBool(&codegen, value.isNull).select(IRUInt64(codegen, static_cast<uint64_t>(nullMarker)).id, value.value);
    }
    /// Records the tuple's values
    void consume(ConsumerContext& consumer) override {
        uint32_t a = valueOf(consumer, first), b = valueOf(consumer, second);
        CodeGen& codegen = *context->codegen;
        const uint32_t arguments[] = {IRPtr(codegen, log).id, a, b};
        codegen.callRuntime(recordRowDescriptor, arguments, 3);
    }
};
//---------------------------------------------------------------------------
/// The bigint type, nullable or not
inline TypeWord bigintOf(bool nullable) { return typeword::make(SqlTypeId::BigInt, 0, 0, nullable); }
//---------------------------------------------------------------------------
/// An in-memory database with mapped tables of columns a bigint not null,
/// b bigint; the transaction of the compilations is current
struct TableDatabase {
    /// The database
    test::InMemoryDatabase database;
    /// The transaction in which the plans are compiled
    Transaction transaction{&database};
    /// Makes it current
    TransactionContextScope scope{&transaction};

    /// Constructor; starts the statement
    TableDatabase() {
        transaction.startStatement();
    }
    /// Destructor; commits, so that the catalog's versions outlive the
    /// transaction's allocator
    ~TableDatabase() { transaction.commitIfActive(); }

    /// Creates a table with its storage; returns its slot
    uint32_t createTable(const char* name) { return createTableOfKind(name, StorageKind::Mapped); }
    /// A table of a storage kind: mapped and tiles with their storage; the
    /// other kinds get their logic but no storage
    uint32_t createTableOfKind(const char* name, StorageKind storageKind) {
        SchemaAccess::Exclusive::Guard guard(database.writeSchema());
        Catalog& catalog = *guard.getCatalog();
        CatalogTable table(2, 1, name);
        table.columns = {catalogtest::column("a", bigintOf(false)), catalogtest::column("b", bigintOf(true))};
        table.storage = storageKind;
        uint32_t slot = catalogtest::addObject(catalog, catalog.tables, std::move(table));
        if (storageKind == StorageKind::Mapped || storageKind == StorageKind::Tiles)
            database.createTableStorage(slot, catalog.tables.at(slot));
        else
            catalog.tables.at(slot).logic = createRelationLogic(storageKind, idOf(slot));
        guard.commit(0);
        return slot;
    }
    /// The table in a slot
    CatalogTable& table(uint32_t slot) { return database.getCatalog()->tables.at(slot); }
    /// The table object id of a slot
    static TableObjectId idOf(uint32_t slot) { return TableObjectId(TableObjectKind::Table, slot); }
    /// Appends rows through the run-time writer and commits them, as their
    /// statement would, so that plans run in other transactions see them
    void insertDirect(uint32_t slot, const std::vector<Row>& rows) {
        auto* relation = static_cast<RelationMapped*>(database.lookupStorage(idOf(slot).value));
        const RelationLayout& layout = RelationLogic::of(*table(slot).logic).getLayout();
        alignas(16) uint8_t writer[sizeof(RelationMapped::Writer)];
        alignas(16) uint8_t local[RelationMapped::insertLocalStateSize()];
        auto* w = reinterpret_cast<RelationMapped::Writer*>(writer);
        auto* state = reinterpret_cast<StatisticsLocalState*>(local);
        RelationMapped::setupInsert(w, relation);
        RelationMapped::initializeInsertLocalState(w, state);
        std::vector<uint8_t> tuple(layout.tupleSize);
        for (const Row& row : rows) {
            std::fill(tuple.begin(), tuple.end(), 0);
            std::memcpy(tuple.data() + (layout.columns[0].blockOffset >> 16), &row.first, 8);
            if (row.second)
                std::memcpy(tuple.data() + (layout.columns[1].blockOffset >> 16), &*row.second, 8);
            else
                tuple[layout.nullOffset + (layout.columns[1].nullBit >> 3)] |= static_cast<uint8_t>(1u << (layout.columns[1].nullBit & 7));
            RelationMapped::insert(w, tuple.data(), state);
        }
        RelationMapped::destroyInsertLocalState(w, state);
        RelationMapped::Writer::destroy(w);
        transaction.commitIfActive();
        transaction.startStatement();
    }
    /// A scan of all columns of a table
    std::unique_ptr<TableScan> scanOf(uint32_t slot) {
        std::vector<NamedIU> attributes;
        for (const TableColumn& column : table(slot).columns) attributes.push_back(NamedIU{column.name, std::make_unique<IU>(column.type, column.name)});
        return std::make_unique<TableScan>(&table(slot), std::move(attributes), idOf(slot));
    }
};
//---------------------------------------------------------------------------
/// A plan of a row sink over an operator, compiled for the VM; the
/// operator's translators come from the factory
struct RowPlan {
    /// The log
    RowLog log;
    /// The code generator
    std::unique_ptr<CodeGen> codegen = std::make_unique<CodeGen>(true);
    /// The context
    std::unique_ptr<CompilationContext> context = std::make_unique<CompilationContext>(*codegen, nullptr, false);
    /// The root pipeline
    std::unique_ptr<Pipeline> root = std::make_unique<Pipeline>(nullptr, 0, nullptr);
    /// The output
    std::unique_ptr<RowSink> sink;
    /// The compiled plan
    std::unique_ptr<ExecutionPlan> plan;
    /// The output's references of the recorded IUs, as a plan's output columns hold them
    std::vector<std::unique_ptr<IURefExpression>> outputColumns;

    /// Makes the sink of a plan
    using SinkMaker = std::function<std::unique_ptr<RowSink>(CompilationContext& context, Pipeline* root, RowLog* log)>;

    /// Constructor; the sink (a RowSink unless makeSink gives another)
    /// records the two IUs (second may be null)
    RowPlan(Operator* op, IU* first, IU* second, const SinkMaker& makeSink = {}) {
        for (IU* iu : {first, second})
            if (iu) outputColumns.push_back(std::make_unique<IURefExpression>(iu));
        context->pipelines.push_back(root.get());
        sink = makeSink ? makeSink(*context, root.get(), &log) : std::make_unique<RowSink>(*context, root.get(), &log);
        sink->inputOperator = op;
        sink->first = first;
        sink->second = second;
        root->translators.front() = sink.get();
        IUSet required;
        if (first) required.insert(first);
        if (second) required.insert(second);
        context->createTranslator(op, root.get(), std::move(required));
        context->translators.push_back(sink.get());
    }
    /// Generates and compiles the plan
    ExecutionPlan& compile() { return pipelinetestsupport::compilePlanForVM(*codegen, *context, *sink, plan); }
    /// Compiles and runs the plan with the workers; the sorted rows
    std::vector<std::pair<Cell, Cell>> run(uint32_t workers) {
        auto error = pipelinetestsupport::runPlan(compile(), workers);
        EXPECT_FALSE(error.has_value()) << (error ? error->what() : "");
        std::vector<std::pair<Cell, Cell>> rows = log.rows;
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
