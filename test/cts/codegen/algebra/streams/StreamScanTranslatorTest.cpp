#include "cts/codegen/algebra/streams/StreamScanTranslator.hpp"
#include "test/cts/codegen/algebra/TableTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/streams/StreamScan.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/streams/ContinuousViewUpdate.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/storage/RelationStreamLogic.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include <gtest/gtest.h>
#include <string>
#include <unordered_set>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace streamscantranslatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The text type, nullable
const TypeWord textType = typeword::make(SqlTypeId::Text, 0, 0, true);
//---------------------------------------------------------------------------
/// A stream "s" (a bigint not null, b bigint, c text) with its prepared
/// logic, outside any catalog, and a scan of it; the transaction of the
/// compilations is current
struct StreamFixture {
    /// The database of the transaction
    TableDatabase database;
    /// The stream
    CatalogTable stream{2, 1, "s"};
    /// The scan
    unique_ptr<StreamScan> scan;

    /// Constructor
    StreamFixture() {
        stream.storage = StorageKind::Stream;
        stream.columns = {catalogtest::column("a", bigintOf(false)), catalogtest::column("b", bigintOf(true)), catalogtest::column("c", textType)};
        stream.logic = createRelationLogic(StorageKind::Stream, TableObjectId(TableObjectKind::Stream, 7));
        stream.logic->prepare(stream);
        vector<NamedIU> attributes;
        for (const TableColumn& column : stream.columns) attributes.push_back(NamedIU{column.name, make_unique<IU>(column.type, column.name)});
        scan = make_unique<StreamScan>(&stream, std::move(attributes), TableObjectId(TableObjectKind::Stream, 7), 50000);
    }
    /// The IU of a column
    IU* iu(uint32_t column) const { return scan->getAttributes()[column].iu.get(); }
};
//---------------------------------------------------------------------------
/// The text of the code of one morsel of the scan, consumed by a plan's
/// output that records the IUs (the second may be null)
string morselCode(StreamFixture& fixture, IU* first, IU* second) {
    RowPlan plan(fixture.scan.get(), first, second);
    auto* translator = dynamic_cast<StreamScanTranslator*>(plan.context->findTranslator(fixture.scan.get()));
    EXPECT_NE(translator, nullptr);
    if (!translator) return {};
    CompilationContext& context = *plan.context;
    CodeGen& codegen = *context.codegen;
    context.currentStep = context.createStepFunction("morsel");
    uint32_t done = codegen.createBlock("done");
    {
        IUScope scope(context, translator->pipeline, done);
        ConsumerContext consumer(scope, translator);
        translator->produceMorsel(consumer, IRPtr(&codegen, context.localState().id));
    }
    codegen.branch(done);
    codegen.setInsertBlock(done);
    context.emitReturn(0);
    context.currentStep.reset();
    StringOutputStream out;
    codegen.dumpProgramTo(&out, false);
    string program = out.str();
    size_t begin = program.find("morsel(");
    return begin == string::npos ? program : program.substr(begin, program.find("\n}", begin) - begin);
}
//---------------------------------------------------------------------------
/// A view's output that consumes nothing
class SilentOutput : public OutputTranslator {
    public:
    using OutputTranslator::OutputTranslator;
    void consume(ConsumerContext&) override {}
};
//---------------------------------------------------------------------------
/// A view over the stream: the state only stands in for its address
class StreamView : public ContinuousViewUpdateTarget {
    public:
    /// The state's bytes; the code embeds their address but never runs
    alignas(8) uint8_t state[sizeof(ContinuousViewState)] = {};
    const void* viewState() const override { return state; }
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, Expression* const*, uint32_t) override { return std::make_unique<SilentOutput>(context, rootPipeline); }
    void emitLock(CodeGen&) override {}
    void emitUnlock(CodeGen&) override {}
};
//---------------------------------------------------------------------------
/// The texts of the functions of a view's update over the fixture's scan:
/// "updatefunc", "queueProcessing" and the whole program
struct UpdateCode {
    /// The update function
    string update;
    /// The queue processing step
    string queue;
    /// The program
    string program;
};
//---------------------------------------------------------------------------
/// Generates the update of a view over the scan with the factory's translators
UpdateCode updateCode(StreamFixture& fixture) {
    StreamView view;
    CodeGen codegen(true);
    CompilationContext context(codegen, nullptr, false);
    Pipeline root(nullptr, 1, nullptr);
    context.pipelines.push_back(&root);
    auto output = view.createOutputTranslator(context, &root, nullptr, 0);
    output->inputOperator = fixture.scan.get();
    root.translators.front() = output.get();
    context.createTranslator(fixture.scan.get(), &root, IUSet());
    context.translators.push_back(output.get());
    vector<uint64_t> result;
    vector<uint32_t> streamInitSteps;
    unordered_set<uint32_t> finishSteps;
    ContinuousViewSteps steps = generateContinuousViewUpdate(context, *output, view, result, streamInitSteps, finishSteps);
    StringOutputStream out;
    codegen.dumpProgramTo(&out, false);
    UpdateCode code;
    code.program = out.str();
    auto text = [&](uint32_t function) {
        string name = "@" + codegen.getProgram().function(function).name + "(";
        size_t begin = code.program.find(name);
        return begin == string::npos ? string() : code.program.substr(begin, code.program.find("\n}", begin) - begin);
    };
    EXPECT_EQ(result.size(), 1u);
    if (result.empty()) return code;
    EXPECT_EQ(result[0] & 0xFFFFFFFFu, 7u) << "the stream's catalog index";
    code.update = text(static_cast<uint32_t>(result[0] >> 32));
    code.queue = text(context.stepFunctionIds[steps.updateStep + 1]);
    return code;
}
//---------------------------------------------------------------------------
/// Where a text occurs in the code; npos when not
size_t at(const string& code, const char* text) { return code.find(text); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(StreamScanTranslatorTest, MorselCopiesChecksThenConsumes)
// The copy of the morsel, the overwrite check, the loop over the copies and
// the releases, in this order; the string storage is held only when a
// required column is a string
{
    struct Case {
        const char* name;
        uint32_t first;
        int32_t second;
        bool holdsStrings;
    };
    const Case cases[] = {{"numbers only", 0, 1, false}, {"with a string", 0, 2, true}, {"only a string", 2, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamFixture fixture;
        string code = morselCode(fixture, fixture.iu(c.first), c.second < 0 ? nullptr : fixture.iu(c.second));
        size_t hold = at(code, "checkLimitAndHold"), allocate = at(code, "allocateBuffer"), store = at(code, "storeTuple"), check = at(code, "checkLimit ("), get = at(code, "getTuple"), record = at(code, "recordRow"), release = at(code, "release ("),
               clear = at(code, "clearBuffer");
        EXPECT_EQ(hold != string::npos, c.holdsStrings) << code;
        if (c.holdsStrings) EXPECT_LT(hold, allocate) << code;
        for (size_t position : {allocate, store, check, get, record, release, clear}) ASSERT_NE(position, string::npos) << code;
        EXPECT_LT(allocate, store) << code;
        EXPECT_LT(store, check) << code;
        EXPECT_LT(check, get) << code;
        EXPECT_LT(get, record) << code;
        EXPECT_LT(record, release) << code;
        EXPECT_LT(release, clear) << code;
        EXPECT_EQ(at(code, "makePersistentTransient") != string::npos, c.holdsStrings) << code;
    }
}
//---------------------------------------------------------------------------
TEST(StreamScanTranslatorTest, NoRequiredColumnStillConsumesEveryTuple) {
    StreamFixture fixture;
    string code = morselCode(fixture, nullptr, nullptr);
    EXPECT_EQ(at(code, "checkLimitAndHold"), string::npos) << code;
    // Empty rows are copied, one per tuple, and each is consumed
    EXPECT_NE(at(code, "storeTuple"), string::npos) << code;
    EXPECT_NE(at(code, "recordRow"), string::npos) << code;
    EXPECT_NE(at(code, "release ("), string::npos) << code;
}
//---------------------------------------------------------------------------
TEST(StreamScanTranslatorTest, PredicatesBranchPastTheOutput)
// Between the load of a copy and the output each restriction or residual,
// and a stored NULL of a column the optimizer made non-nullable, adds a
// branch that skips the tuple
{
    auto branchesBeforeOutput = [](const string& code) {
        size_t position = at(code, "getTuple"), end = at(code, "recordRow");
        uint32_t count = 0;
        while ((position = code.find("condbr", position + 1)) < end) ++count;
        return count;
    };
    struct Case {
        const char* name;
        void (*restrict)(StreamFixture& fixture);
        uint32_t addedBranches;
    };
    const Case cases[] = {
        {"restriction", [](StreamFixture& fixture) { fixture.scan->appendRestriction(1, RestrictionMode::Equal, make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), 5)), nullptr); }, 1},
        {"non-nullable IU of a nullable column", [](StreamFixture& fixture) { fixture.iu(1)->type = bigintOf(false); }, 1},
    };
    uint32_t base;
    {
        StreamFixture plain;
        base = branchesBeforeOutput(morselCode(plain, plain.iu(0), plain.iu(1)));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamFixture fixture;
        c.restrict(fixture);
        string code = morselCode(fixture, fixture.iu(0), fixture.iu(1));
        EXPECT_GE(branchesBeforeOutput(code), base + c.addedBranches) << code;
    }
}
//---------------------------------------------------------------------------
TEST(StreamScanTranslatorTest, ViewUpdateProcessesOrQueuesEachTuple)
// Under the shared lock the tuple passes up, without it the tuple is
// queued with copies of its strings, which the draining gives back; only
// the update drains the queue; a failing restriction skips both
{
    StreamFixture fixture;
    fixture.scan->appendRestriction(1, RestrictionMode::Equal, make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), 5)), nullptr);
    UpdateCode code = updateCode(fixture);
    // The queue holds rows of the stream's format: 8 + 8 + 16 bytes and a null byte
    size_t registration = at(code.program, "initializeIntermediateMaterialization");
    ASSERT_NE(registration, string::npos) << code.program;
    EXPECT_NE(code.program.find("i64 33", registration), string::npos) << code.program;
    const string& update = code.update;
    size_t get = at(update, "getIntermediateMaterialization"), lock = at(update, "tryLockShared"), unlock = at(update, "unlockShared"), enqueue = at(update, "enqueue ("), mark = at(update, "markEnqueued");
    for (size_t position : {get, lock, unlock, enqueue, mark}) ASSERT_NE(position, string::npos) << update;
    EXPECT_EQ(at(update, "dequeue"), string::npos) << "the queue has one consumer, the update\n" << update;
    EXPECT_LT(get, lock) << update;
    EXPECT_LT(lock, unlock) << update;
    EXPECT_LT(enqueue, mark) << update;
    // The queued row's string is made non-persistent, so that the owning store copies it
    size_t persistent = update.find("makePersistentTransient", enqueue);
    EXPECT_LT(persistent, mark) << update;
    // The checks come before the state is touched
    size_t branch = at(update, "condbr");
    EXPECT_LT(branch, get) << update;
    // The queue is drained chunk by chunk: one dequeueChunk before the loops, one per chunk
    size_t first = at(code.queue, "dequeueChunk");
    ASSERT_NE(first, string::npos) << code.queue;
    size_t next = code.queue.find("dequeueChunk", first + 1);
    EXPECT_NE(next, string::npos) << code.queue;
    // The copies the enqueue made live in the view's own pool, which lasts as
    // long as the view: each queued row gives its string back once it passed
    size_t release = code.queue.find("freeTransient", first);
    EXPECT_LT(release, next) << "a queued row's string copy is given back\n" << code.queue;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
