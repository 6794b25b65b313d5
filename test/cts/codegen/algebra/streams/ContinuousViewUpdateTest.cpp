/*
 * Generates the update program of a continuous view from stub translators and checks the resulting
 * steps without running them. The stubs emit calls to an empty function with a distinguishing
 * number, so the program text shows which step received which part of the work. Numbers 1 and 2
 * stand for locking and unlocking the view, 100, 200 and 300 plus the stream index for
 * registration, tuple update and queue processing, and 400 for the end of the pipeline. One test
 * places the translators by hand for a single stream and follows the order of the steps; the other
 * compiles a plan without streams through the complete entry point.
 */
#include "cts/codegen/algebra/streams/ContinuousViewUpdate.hpp"
#include "test/cts/codegen/algebra/PipelineTestSupport.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/streams/StreamScan.hpp"
#include "cts/codegen/algebra/driver/ModuleCompilation.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/codegen/algebra/streams/StreamSourceTranslator.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include <gtest/gtest.h>
#include <string>
#include <unordered_set>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace continuousviewupdatetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::pipelinetestsupport;
using talvo::translatortest::caught;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Marks a place in the generated code
void cvMark(uint32_t /*what*/) {}
/// The descriptor of cvMark
const RuntimeFunctionDescriptor cvMarkDescriptor = RuntimeFunctionDescriptor::describe("cvMark", &cvMark, 0);
/// Emits a mark
void emitMark(CodeGen& codegen, uint32_t what) {
    // The number is emitted as a constant, so it appears literally in the dumped program, as in
    // "cvMark (i32 200)", and can be found by a text search.
    const uint32_t arguments[] = {IRUInt32(codegen, what).id};
    codegen.callRuntime(cvMarkDescriptor, arguments, 1);
}
//---------------------------------------------------------------------------
/// A stream source that marks what the update compilation asks of it
class MarkingStream : public StreamSourceTranslator {
    public:
    /// Constructor; the serial source of the pipeline
    MarkingStream(CompilationContext& context, Operator* op, Pipeline& pipeline) : StreamSourceTranslator(context, op, pipeline.addSource(this, 0)) {}
    // The same 7 as in the object id of StreamView's scan; the test finds it again in the low half
    // of the update result.
    uint32_t streamIdentifier() const override { return 7; }
    void emitStreamRegistration(uint32_t streamIndex, IRPtr) override { emitMark(*context->codegen, 100 + streamIndex); }
    void generateTupleUpdate(uint32_t streamIndex, IRPtr tuple, IRPtr) override {
        // Checked while code is generated: the caller has to pass a tuple pointer, whatever its
        // run-time value.
        EXPECT_TRUE(tuple.isPresent());
        emitMark(*context->codegen, 200 + streamIndex);
    }
    void generateQueueProcessing(uint32_t streamIndex, IRPtr) override { emitMark(*context->codegen, 300 + streamIndex); }
    void afterPipeline(Pipeline&) override { emitMark(*context->codegen, 400); }
    // The source does no work of its own, so the steps contain just the marks and what the update
    // compilation adds.
    void setupJob(IRPtr) override {}
    void produceMorsel(ConsumerContext&, IRPtr) override {}
};
//---------------------------------------------------------------------------
/// The view's output, consuming nothing
class SilentOutput : public OutputTranslator {
    public:
    using OutputTranslator::OutputTranslator;
    void consume(ConsumerContext&) override {}
};
/// A result target without output of its own
class ViewAcceptor : public ResultAcceptor {
    public:
    // A null result is enough here because the output translator of an update comes from the view,
    // through its own createOutputTranslator.
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext&, Pipeline*, QueryStatement&) override { return nullptr; }
};
//---------------------------------------------------------------------------
/// The view: marks the locking and unlocking of its state
class MarkingView : public ContinuousViewUpdateTarget {
    public:
    /// Stands in for the view's state
    int state = 0;
    // Only the address matters; it gives the generated code something to refer to as the state.
    const void* viewState() const override { return &state; }
    // The output expressions are ignored, which is why StreamView can pass a null array with a
    // count of 0.
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, Expression* const*, uint32_t) override { return std::make_unique<SilentOutput>(context, rootPipeline); }
    void emitLock(CodeGen& codegen) override { emitMark(codegen, 1); }
    void emitUnlock(CodeGen& codegen) override { emitMark(codegen, 2); }
};
//---------------------------------------------------------------------------
/// The update of a view over one stream, its translators placed by hand
struct StreamView {
    /// The stream scan
    StreamScan scan{nullptr, {}, TableObjectId(TableObjectKind::Stream, 7), 0};
    /// The view
    MarkingView view;
    /// The code generator
    std::unique_ptr<CodeGen> codegen = std::make_unique<CodeGen>(true);
    /// The context
    std::unique_ptr<CompilationContext> context = std::make_unique<CompilationContext>(*codegen, nullptr, false);
    /// The root pipeline
    std::unique_ptr<Pipeline> root = std::make_unique<Pipeline>(nullptr, 1, nullptr);
    /// The output
    std::unique_ptr<OutputTranslator> output;
    /// The outcome
    std::vector<uint64_t> result;
    /// The stream init steps
    std::vector<uint32_t> streamInitSteps;
    /// The finishUpdate steps
    std::unordered_set<uint32_t> finishSteps;
    /// The steps
    ContinuousViewSteps steps;

    /// Constructor; generates the update
    StreamView() {
        context->pipelines.push_back(root.get());
        output = view.createOutputTranslator(*context, root.get(), nullptr, 0);
        // The output is linked to the scan and placed at the front of the root pipeline before the
        // stream's translator is registered, which adds itself to that pipeline as its source.
        output->inputOperator = &scan;
        root->translators.front() = output.get();
        context->registerTranslator(&scan, std::make_unique<MarkingStream>(*context, &scan, *root));
        // The context gets a plain pointer, while the member output keeps ownership. The stream's
        // translator, in contrast, is handed over to the context.
        context->translators.push_back(output.get());
        // Generation also fills result, streamInitSteps and finishSteps, which the test reads next
        // to the returned step numbers.
        steps = generateContinuousViewUpdate(*context, *output, view, result, streamInitSteps, finishSteps);
    }
    /// The text of a step's function
    std::string stepText(uint32_t step) {
        StringOutputStream stream;
        codegen->dumpProgramTo(&stream, false);
        std::string program = stream.str();
        std::string name = codegen->getProgram().function(context->stepFunctionIds[step]).name;
        size_t begin = program.find("@" + name + "(");
        EXPECT_NE(begin, std::string::npos) << name;
        // EXPECT_NE does not leave the function, so this return is needed: substr throws if its
        // start is npos.
        if (begin == std::string::npos) return {};
        // The + 1 keeps the line break before the closing brace. Searches such as "return 12\n"
        // need it when the return is the last line, and the line break in turn keeps "return 1"
        // from matching "return 12".
        return program.substr(begin, program.find("\n}", begin) + 1 - begin);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ContinuousViewUpdate, OneStreamGetsItsUpdateFunctionAndFinishStep) {
    StreamView update;
    // ASSERT rather than EXPECT, because result[0] and the first element of finishSteps are read
    // below and must exist.
    ASSERT_EQ(update.result.size(), 1u);
    ASSERT_EQ(update.finishSteps.size(), 1u);
    uint32_t finish = *update.finishSteps.begin();
    CompilationContext& context = *update.context;
    // The update function follows its finishUpdate step
    EXPECT_EQ(update.result[0] & 0xFFFFFFFFu, 7u);
    // An entry of result packs two numbers: the stream identifier in the low 32 bits and the id of
    // the update function in the high 32 bits. Function 12 for stream 7 would be (12 << 32) | 7.
    EXPECT_EQ(update.result[0] >> 32, context.stepFunctionIds[finish + 1]);
    EXPECT_EQ(stepName(context, finish + 1), "updatefunc");
    EXPECT_EQ(context.stepFunctionIds[update.steps.firstStep], 0u) << "the reserved first step has no function";
    ASSERT_EQ(update.streamInitSteps.size(), 1u);
    EXPECT_EQ(stepName(context, update.streamInitSteps[0]), "streamInitStep");
    // The four steps after upperPipeline are numbered consecutively, so the checks below address
    // them as upper + 1 to upper + 4. A step inserted between them shifts these offsets.
    uint32_t upper = update.steps.updateStep;
    const std::vector<std::pair<uint32_t, const char*>> names = {{update.steps.initStep, "init"}, {upper, "upperPipeline"}, {finish, "finishUpdate"}, {upper + 1, "queueProcessing"}, {upper + 2, "finishLocalWork"}, {upper + 3, "stateReset"}, {upper + 4, "upperPipelineLaunch"}, {update.steps.cleanupStep, "cleanup"}};
    for (auto& [step, name] : names) EXPECT_EQ(stepName(context, step), name) << step;
    // finishUpdate continues at finishLocalWork, not at queueProcessing
    EXPECT_NE(update.stepText(finish).find("return " + std::to_string(upper + 2) + "\n"), std::string::npos) << update.stepText(finish);
    // Together with the check before it this fixes the path of an update: upperPipeline, then
    // finishUpdate, then finishLocalWork.
    EXPECT_NE(update.stepText(upper).find("return " + std::to_string(finish) + "\n"), std::string::npos) << update.stepText(upper);
    EXPECT_NE(update.stepText(upper).find("cvMark (i32 1)"), std::string::npos) << "the update locks the view first";
    EXPECT_NE(update.stepText(finish + 1).find("cvMark (i32 200)"), std::string::npos) << "the stream's tuple update";
    EXPECT_NE(update.stepText(upper + 1).find("cvMark (i32 300)"), std::string::npos) << "the stream's queue";
    // The queued tuples reach a local state before the end of the pipeline merges the local states
    std::string finishLocal = update.stepText(upper + 2);
    // Both texts have to be present before their positions are compared; npos is the largest value
    // and would make the order check meaningless.
    ASSERT_NE(finishLocal.find("runStepForOneState"), std::string::npos) << finishLocal;
    ASSERT_NE(finishLocal.find("cvMark (i32 400)"), std::string::npos) << finishLocal;
    EXPECT_LT(finishLocal.find("runStepForOneState"), finishLocal.find("cvMark (i32 400)")) << finishLocal;
    EXPECT_NE(update.stepText(upper + 4).find("runStepForEachState"), std::string::npos);
    // The program compiles on the VM
    std::unique_ptr<ExecutionPlan> plan;
    compileModule(plan, *update.codegen, context, nullptr, CompilationMode::Interpreted, 0.0);
    // The reserved first step counts too: the plan has an entry for it although its function id is
    // 0.
    EXPECT_EQ(plan->steps.size(), context.stepFunctionIds.size());
}
//---------------------------------------------------------------------------
TEST(ContinuousViewUpdate, APlanWithoutStreamsCompilesToAPlanThatOnlyUpdates) {
    // The one row runs from "planStep"; the update step only locks and unlocks
    InlineTable row({}, 1, {});
    MarkingView view;
    ViewAcceptor acceptor;
    std::vector<uint64_t> result;
    std::vector<uint32_t> streamInitSteps;
    std::unordered_set<uint32_t> finishSteps;
    // The null array and the count of 0 mean that the view has no output columns, in line with the
    // inline table, whose one row has no attributes.
    auto plan = compileContinuousViewUpdate(result, acceptor, &row, nullptr, 0, view, streamInitSteps, finishSteps, nullptr, CompilationMode::Interpreted);
    ASSERT_NE(plan, nullptr);
    // All three lists are filled per stream, so without a stream they stay empty.
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(finishSteps.empty());
    EXPECT_TRUE(streamInitSteps.empty());
    // The strict comparison leaves room for at least one step between the init step and the
    // reserved first step, which is where the row's pipeline runs.
    EXPECT_GT(plan->firstStep, plan->initStateStep + 1) << "init, planStep and its pipeline, then the reserved first step";
    EXPECT_EQ(plan->updateStep, plan->firstStep + 1);
    EXPECT_GT(plan->destroyStateStep, plan->updateStep);
    EXPECT_EQ(plan->workAreaCount, 1u);
    // Steps count from 0, so this says that the destroying step is the last one: if its number
    // were 9, the plan would have 10 steps.
    EXPECT_EQ(plan->steps.size(), plan->destroyStateStep + 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
