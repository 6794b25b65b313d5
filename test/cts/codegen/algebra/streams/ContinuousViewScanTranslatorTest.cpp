/*
 * Fills the storage of an in-memory continuous view with rows of several versions and checks which
 * of them a compiled scan returns. Rows enter through the run-time writer, while the tests set the
 * fields of the view's state by hand. A scan plan then materialises that state, captures the
 * complete version and lets through the rows that carry it in their hidden version column. The
 * catalog object owns the state, and the tests, the materialisation hook and the generated code
 * reach it by plain pointer, so the database object has to outlive the plans made from it. Further
 * tests look at the generated steps, the construction errors and a round trip from the view's
 * output translator back to the scan.
 */
#include "cts/codegen/algebra/streams/ContinuousViewScanTranslator.hpp"
#include "test/cts/codegen/algebra/TableTestSupport.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/streams/ContinuousViewScan.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/codegen/algebra/streams/ContinuousViewOutputTranslator.hpp"
#include "cts/codegen/algebra/driver/TranslatorFactory.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace continuousviewscantranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::tabletestsupport;
using talvo::translatortest::caught;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A row of the view's relation: a bigint not null, b bigint, then the version
struct ViewRow {
    /// Column a
    int64_t a;
    /// Column b
    Cell b;
    /// The hidden version column
    int32_t version;
};
//---------------------------------------------------------------------------
/// An in-memory database with one continuous view "v" (columns a bigint not
/// null, b bigint, the version integer behind them) over mapped storage and
/// a full state whose materialisation a test decides; the transaction of the
/// compilations is current
struct ViewDatabase {
    /// The database
    test::InMemoryDatabase database;
    /// The transaction in which the plans are compiled and run
    Transaction transaction{&database};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// The view's slot
    uint32_t slot = 0;
    /// The view's state, owned by the catalog object
    ContinuousViewState* state = nullptr;
    /// The calls of the materialisation hook
    std::atomic<uint32_t> hookCalls{0};
    /// The version the hook completes
    uint32_t hookVersion = 0;

    /// Constructor; the view with its storage and state, its hook installed
    ViewDatabase() {
        transaction.startStatement();
        SchemaAccess::Exclusive::Guard guard(database.writeSchema());
        Catalog& catalog = *guard.getCatalog();
        CatalogContinuousView created(2, 1, "v");
        // The version column comes third, at index 2. insert() writes it there, while scan()
        // offers only the first two columns.
        created.columns = {catalogtest::column("a", bigintOf(false)), catalogtest::column("b", bigintOf(true)), catalogtest::column("version", typeword::make(SqlTypeId::Integer))};
        // slot has to be set before id() is first used, since id() builds the object id from it.
        // The catalog entry is fetched anew below because created has been moved from.
        slot = catalogtest::addObject(catalog, catalog.continuousViews, std::move(created));
        CatalogContinuousView& view = catalog.continuousViews.at(slot);
        auto logic = createRelationLogic(StorageKind::Mapped, id());
        logic->prepare(view);
        view.logic = std::move(logic);
        database.openRelation(database.getContinuousViewStorage(), slot, view, false);
        auto fullState = std::make_unique<ContinuousViewState>();
        // The plain pointer is taken before ownership moves to the catalog object. Moving the
        // unique_ptr leaves the state at the same address, so the pointer holds until viewState is
        // replaced.
        state = fullState.get();
        view.viewState = std::move(fullState);
        // The hook captures this and reads hookVersion when it runs, not when it is installed, so
        // a test can choose the version after construction. It stores that version in the state
        // and also returns it as its result.
        state->installHook([this](ContinuousViewState& materialized, bool) {
            ++hookCalls;
            materialized.version = hookVersion;
            return hookVersion;
        });
        guard.commit(0);
    }
    /// Destructor; commits, so that the catalog's versions outlive the
    /// transaction's allocator
    ~ViewDatabase() { transaction.commitIfActive(); }

    /// The view's table object id
    TableObjectId id() const { return TableObjectId(TableObjectKind::ContinuousView, slot); }
    /// The view
    CatalogContinuousView& view() { return database.getCatalog()->continuousViews.at(slot); }
    /// Appends rows through the run-time writer and commits them, as a
    /// materialisation would
    void insert(const std::vector<ViewRow>& rows) {
        // The cast holds because the constructor created the relation logic with
        // StorageKind::Mapped.
        auto* relation = static_cast<RelationMapped*>(database.lookupStorage(id().value));
        const RelationLayout& layout = RelationLogic::of(*view().logic).getLayout();
        // Writer and local state are raw aligned bytes rather than C++ objects. The two setup
        // calls below initialise them, and no destructor runs by itself, so both have to be
        // destroyed explicitly after the last row.
        alignas(16) uint8_t writer[sizeof(RelationMapped::Writer)];
        alignas(16) uint8_t local[RelationMapped::insertLocalStateSize()];
        auto* w = reinterpret_cast<RelationMapped::Writer*>(writer);
        auto* statistics = reinterpret_cast<StatisticsLocalState*>(local);
        RelationMapped::setupInsert(w, relation);
        RelationMapped::initializeInsertLocalState(w, statistics);
        std::vector<uint8_t> tuple(layout.tupleSize);
        // The offset within the tuple sits above the low 16 bits of blockOffset. A blockOffset of
        // 0x80000, for example, gives byte 8.
        auto offsetOf = [&](uint32_t column) { return layout.columns[column].blockOffset >> 16; };
        for (const ViewRow& row : rows) {
            // The buffer is reused for each row, so it has to be cleared. Otherwise the null bit
            // set for row {2, null} would still be set for {3, 30}, and its b would count as null.
            std::fill(tuple.begin(), tuple.end(), 0);
            std::memcpy(tuple.data() + offsetOf(0), &row.a, 8);
            // A null b leaves its value bytes zero and sets the column's bit in the null area
            // instead. A nullBit of 10, for example, selects byte 10 >> 3 = 1 and the mask 1 <<
            // (10 & 7) = 4.
            if (row.b)
                std::memcpy(tuple.data() + offsetOf(1), &*row.b, 8);
            else
                tuple[layout.nullOffset + (layout.columns[1].nullBit >> 3)] |= static_cast<uint8_t>(1u << (layout.columns[1].nullBit & 7));
            std::memcpy(tuple.data() + offsetOf(2), &row.version, 4);
            RelationMapped::insert(w, tuple.data(), statistics);
        }
        // The local state goes first, because destroying it still takes the writer as an argument.
        RelationMapped::destroyInsertLocalState(w, statistics);
        RelationMapped::Writer::destroy(w);
        // The commit ends the transaction that wrote the rows. A new statement is started at once,
        // because the plans a test compiles and runs afterwards use this same transaction.
        transaction.commitIfActive();
        transaction.startStatement();
    }
    /// A scan of the view's declared columns a and b
    std::unique_ptr<ContinuousViewScan> scan() {
        // Attribute 0 is a and attribute 1 is b; the tests rely on these positions. The scan owns
        // the IUs, so it has to live as long as a plan that was given their addresses.
        std::vector<NamedIU> attributes;
        for (uint32_t column = 0; column < 2; ++column) attributes.push_back(NamedIU{view().columns[column].name, std::make_unique<IU>(view().columns[column].type, view().columns[column].name)});
        return std::make_unique<ContinuousViewScan>(&view(), std::move(attributes), id());
    }
};
//---------------------------------------------------------------------------
/// Rows of versions 1 to 3: version 1 complete, version 2 complete once
/// materialised, version 3 still being written
const std::vector<ViewRow> versionedRows = {{1, 10, 1}, {2, Cell(), 1}, {3, 30, 2}, {4, Cell(), 2}, {5, 50, 2}, {6, 60, 3}};
//---------------------------------------------------------------------------
/// The rows of a version as the row sink reports them, sorted
std::vector<std::pair<Cell, Cell>> rowsOf(uint32_t version) {
    std::vector<std::pair<Cell, Cell>> rows;
    // Version 2 gives (3, 30), (4, null) and (5, 50). Version 0 gives nothing, as no row carries
    // it.
    for (const ViewRow& row : versionedRows)
        if (static_cast<uint32_t>(row.version) == version) rows.emplace_back(row.a, row.b);
    // Sorted to match the row sink, which makes the comparison independent of the order in which
    // workers deliver rows. The values of a are distinct, so a alone decides the order.
    std::sort(rows.begin(), rows.end());
    return rows;
}
//---------------------------------------------------------------------------
/// Stands for another reader's materialisation while the scan runs
void advanceVersion(ContinuousViewState* state) {
    // Both fields move, so a scan that read either of them again would switch to version 3, whose
    // one row is {6, 60}.
    state->version = 3;
    state->completeVersion = 3;
}
/// The descriptor of advanceVersion
const RuntimeFunctionDescriptor advanceVersionDescriptor = RuntimeFunctionDescriptor::describe("advanceVersion", &advanceVersion, 0);
//---------------------------------------------------------------------------
/// A row sink that advances the state's live version after every row
class AdvancingSink : public RowSink {
    public:
    /// The state
    ContinuousViewState* state;

    /// Constructor
    AdvancingSink(CompilationContext& context, Pipeline* pipeline, RowLog* log, ContinuousViewState* state) : RowSink(context, pipeline, log), state(state) {}
    // This runs once, while code is generated. The call it emits stands behind the code that logs
    // the row, so at run time the version advances after the row has been recorded.
    void consume(ConsumerContext& consumer) override {
        RowSink::consume(consumer);
        CodeGen& codegen = *context->codegen;
        // The state's address becomes a constant of the generated program, which ties the program
        // to this one state object.
        const uint32_t arguments[] = {IRPtr(codegen, state).id};
        codegen.callRuntime(advanceVersionDescriptor, arguments, 1);
    }
};
//---------------------------------------------------------------------------
/// The scan translator of a plan
ContinuousViewScanTranslator& translatorOf(RowPlan& plan, Operator& scan) {
    auto* translator = dynamic_cast<ContinuousViewScanTranslator*>(plan.context->findTranslator(&scan));
    EXPECT_NE(translator, nullptr);
    return *translator;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ContinuousViewScanTranslator, OnlyRowsOfTheMaterializedVersionPass) {
    // The scan always materialises; the hook runs only when tuples arrived
    struct Case {
        const char* name;
        bool newEntries;
        // Written to both version and completeVersion before the run.
        uint32_t versionBefore;
        // What the hook stores and returns; left at 0 in the cases that expect no hook call.
        uint32_t hookVersion;
        // Lower bound for column a; 0 means that no restriction is added to the scan.
        int64_t aAtLeast;
        uint32_t expectedVersion;
        uint32_t hookCalls;
    };
    // The fourth case has a row that separates the two filters: {2, null} satisfies a >= 2 but
    // belongs to version 1, so (3, 30), (4, null) and (5, 50) remain. In the fifth, the hook moves
    // the version from 1 to 2 and a >= 4 then leaves (4, null) and (5, 50).
    const Case cases[] = {
        {"nothing new, version 2", false, 2, 0, 0, 2, 0},
        {"nothing new, version 1", false, 1, 0, 0, 1, 0},
        {"new tuples complete version 2", true, 1, 2, 0, 2, 1},
        {"older rows fail even when they satisfy the restriction", false, 2, 0, 2, 2, 0},
        {"restricted within the version", true, 1, 2, 4, 2, 1},
        {"no complete version yet", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        for (uint32_t workers : {1u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers");
            // Each combination gets a fresh database, because hookCalls and materializeCount
            // accumulate over the life of the state.
            ViewDatabase db;
            db.insert(versionedRows);
            db.state->newEntries = c.newEntries;
            db.state->version = c.versionBefore;
            db.state->completeVersion = c.versionBefore;
            db.hookVersion = c.hookVersion;
            auto scan = db.scan();
            // The restriction has to be in place before RowPlan is constructed from the scan.
            if (c.aAtLeast) scan->appendRestriction(0, RestrictionMode::GreaterOrEqual, std::make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), c.aAtLeast)), nullptr);
            RowPlan plan(scan.get(), scan->getAttributes()[0].iu.get(), scan->getAttributes()[1].iu.get());
            std::vector<std::pair<Cell, Cell>> expected;
            for (auto& row : rowsOf(c.expectedVersion))
                if (*row.first >= c.aAtLeast) expected.push_back(row);
            EXPECT_EQ(plan.run(workers), expected);
            EXPECT_EQ(db.hookCalls.load(), c.hookCalls);
            // The count is 1 with one worker and with three, and also when the hook did not run:
            // materialising is a step of the whole plan, not of a worker or of new tuples.
            EXPECT_EQ(db.state->materializeCount.load(), 1u);
        }
}
//---------------------------------------------------------------------------
TEST(ContinuousViewScanTranslator, RowsAreComparedWithTheCapturedVersionNotTheLiveOne) {
    // Another reader's materialisation advances the live version while the
    // scan runs; the answer stays that of the version the scan materialised
    ViewDatabase db;
    db.insert(versionedRows);
    db.state->version = 2;
    db.state->completeVersion = 2;
    auto scan = db.scan();
    IU* a = scan->getAttributes()[0].iu.get();
    IU* b = scan->getAttributes()[1].iu.get();
    // The plan's output advances the version after every row it receives
    RowPlan plan(scan.get(), a, b, [state = db.state](CompilationContext& context, Pipeline* root, RowLog* log) { return std::make_unique<AdvancingSink>(context, root, log, state); });
    // With a single worker the version advances between its rows. A scan that compared each row
    // with the live field would pass (3, 30), then drop rows 4 and 5 and let (6, 60) through.
    EXPECT_EQ(plan.run(1), rowsOf(2));
    // Shows that the sink's call really ran; without it the check above would hold even for a scan
    // that reads the live version.
    EXPECT_EQ(db.state->version.load(), 3u);
}
//---------------------------------------------------------------------------
TEST(ContinuousViewScanTranslator, AScanUsingNoColumnBindsNoneAndStillComparesTheVersion) {
    ViewDatabase db;
    db.insert(versionedRows);
    db.state->version = 2;
    db.state->completeVersion = 2;
    auto scan = db.scan();
    // Two null IUs mean that the output asks for neither a nor b.
    RowPlan plan(scan.get(), nullptr, nullptr);
    ContinuousViewScanTranslator& translator = translatorOf(plan, *scan);
    EXPECT_TRUE(translator.requiredColumns.empty());
    // Index 2 lies directly behind the declared columns a and b.
    EXPECT_EQ(translator.versionColumn, 2u);
    EXPECT_EQ(translator.columns.requiredColumns, std::vector<uint32_t>{2}) << "the reader delivers the version column alone";
    // No values are delivered, so only the number of rows can be compared: three of the six stored
    // rows have version 2.
    EXPECT_EQ(plan.run(2).size(), rowsOf(2).size());
}
//---------------------------------------------------------------------------
TEST(ContinuousViewScanTranslator, TheMaterializationIsOneCallInItsOwnExclusivePrepareStep) {
    // No rows are inserted, as the plan is only generated and its text examined; it is never run.
    ViewDatabase db;
    auto scan = db.scan();
    RowPlan plan(scan.get(), scan->getAttributes()[0].iu.get(), nullptr);
    QueryStatement statement;
    plan.context->generatePlan(statement, *plan.sink);
    std::vector<std::string> names;
    // Names are collected in step order, so a position in names is also an index into
    // stepFunctionIds. The lookup of the prepare function below depends on that.
    for (uint32_t step = 0; step < plan.context->stepFunctionIds.size(); ++step) names.push_back(pipelinetestsupport::stepName(*plan.context, step));
    auto prepare = std::find(names.begin(), names.end(), "exclusivePrepare");
    ASSERT_NE(prepare, names.end());
    ASSERT_NE(std::next(prepare), names.end());
    EXPECT_EQ(*std::next(prepare), "exclusivePrepareDone");
    StringOutputStream stream;
    plan.codegen->dumpProgramTo(&stream, false);
    std::string program = stream.str();
    std::string prepareName = plan.codegen->getProgram().function(plan.context->stepFunctionIds[prepare - names.begin()]).name;
    // The opening parenthesis keeps the search from stopping at a function whose name merely
    // starts with prepareName.
    size_t begin = program.find("@" + prepareName + "(");
    ASSERT_NE(begin, std::string::npos);
    // The function's text ends at the first closing brace that starts a line.
    std::string prepareText = program.substr(begin, program.find("\n}", begin) - begin);
    const std::string call = std::string(ContinuousViewState::Descriptors::materialize.name) + " (";
    EXPECT_NE(prepareText.find(call), std::string::npos) << prepareText;
    // First and last occurrence coincide only if there is exactly one. The check before it rules
    // out that both are npos.
    EXPECT_EQ(program.find(call), program.rfind(call)) << "one call, in that step: " << program;
}
//---------------------------------------------------------------------------
TEST(ContinuousViewScanTranslator, AViewWithoutLogicOrFullStateIsAnInternalError) {
    ViewDatabase db;
    struct Case {
        const char* name;
        bool withView;
        bool fullState;
        const char* message;
    };
    const Case cases[] = {
        {"no catalog view", false, true, "continuous view without storage logic"},
        {"only the catalog's part of the state", true, false, "continuous view without run-time state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This destroys the full state, so db.state must not be used from here on. The case comes
        // last because the one before it needs the full state.
        if (!c.fullState) db.view().viewState = std::make_unique<ContinuousViewStateBase>();
        ContinuousViewScan scan(c.withView ? &db.view() : nullptr, {}, db.id());
        CodeGen codegen;
        CompilationContext context(codegen, nullptr, false);
        Pipeline pipeline(nullptr, 0, nullptr);
        EXPECT_EQ(caught([&] { makeOperatorTranslator(context, &scan, &pipeline, IUSet()); }), std::make_pair(sqlstate::InternalError, std::string(c.message)));
        // A constructor that throws must not leave its operator in the list of translators under
        // construction.
        EXPECT_TRUE(context.translatorsUnderConstruction.empty());
    }
}
//---------------------------------------------------------------------------
TEST(ContinuousViewScanTranslator, RowsTheViewOutputWroteScanBackInTheirVersionOnly) {
    // The output translator writes through the relation's own insert logic
    // with the state's version behind the columns; a scan of that version
    // finds them, a scan of the next finds nothing
    ViewDatabase db;
    // The output translator stamps its rows with this version. completeVersion is set later, once
    // per scan.
    db.state->version = 4;
    const std::vector<std::pair<int64_t, Cell>> rows = {{1, 10}, {2, Cell()}, {3, 30}};
    std::vector<NamedIU> attributes;
    attributes.push_back(NamedIU{"a", std::make_unique<IU>(bigintOf(false), "a")});
    attributes.push_back(NamedIU{"b", std::make_unique<IU>(bigintOf(true), "b")});
    // The values lie row by row, a before b, which makes six entries for the three rows.
    std::vector<ExpressionPtr> values;
    for (auto& [a, b] : rows) {
        values.emplace_back(ExpressionParent(), std::make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), a)));
        values.emplace_back(ExpressionParent(), std::make_unique<ConstExpression>(b ? Value::makeInt64(bigintOf(true), *b) : Value::makeNull(bigintOf(true))));
    }
    std::vector<std::unique_ptr<Expression>> outputs;
    std::vector<Expression*> outputPointers;
    // The IU pointers are gathered before the attributes move into the inline table. They stay
    // valid because the move hands over the owning pointers, not the IUs themselves.
    IUSet required;
    for (auto& attribute : attributes) {
        required.insert(attribute.iu.get());
        outputs.push_back(std::make_unique<IURefExpression>(attribute.iu.get()));
        outputPointers.push_back(outputs.back().get());
    }
    InlineTable input(std::move(attributes), rows.size(), std::move(values));
    {
        CodeGen codegen(true);
        CompilationContext context(codegen, nullptr, false);
        Pipeline root(nullptr, 0, nullptr);
        context.pipelines.push_back(&root);
        ContinuousViewOutputTranslator output(context, &root, outputPointers.data(), static_cast<uint32_t>(outputPointers.size()), db.state, RelationLogic::of(*db.view().logic));
        // Here the pipeline is wired by hand: the output knows its input operator and stands at
        // the front of the root pipeline before the input's translator is created with the columns
        // it has to deliver.
        output.inputOperator = &input;
        root.translators.front() = &output;
        context.createTranslator(&input, &root, std::move(required));
        context.translators.push_back(&output);
        std::unique_ptr<ExecutionPlan> plan;
        auto error = pipelinetestsupport::runPlan(pipelinetestsupport::compilePlanForVM(codegen, context, output, plan), 2);
        ASSERT_FALSE(error.has_value()) << error->what();
    }
    std::vector<std::pair<Cell, Cell>> expected;
    for (auto& [a, b] : rows) expected.emplace_back(a, b);
    for (uint32_t version : {4u, 5u}) {
        SCOPED_TRACE("version " + std::to_string(version));
        // Only completeVersion changes between the two passes while the stored rows keep version
        // 4, so the second scan captures 5 and matches none of them.
        db.state->completeVersion = version;
        auto scan = db.scan();
        RowPlan plan(scan.get(), scan->getAttributes()[0].iu.get(), scan->getAttributes()[1].iu.get());
        EXPECT_EQ(plan.run(2), (version == 4 ? expected : std::vector<std::pair<Cell, Cell>>()));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
