/*
 * Checks whether a source translator generates its pipeline at once or hands it back to the
 * caller. The fixture wires one pipeline by hand, with a recording owner in front and an input
 * translator whose stream answer a test can set; each test then builds a NumberSource over an
 * operator and calls produce. The outcome is read from the two pipeline lists, the step list, the
 * flag and the shared event log, where "generate source" marks generated code. Without a stream
 * scan below, the code comes at once; with one further down the pipeline is deferred, and with one
 * directly as the source's operator it joins the stream list.
 */
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "test/cts/codegen/algebra/PipelineTestSupport.hpp"
#include "cts/algebra/streams/StreamScan.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace paralleltranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::pipelinetestsupport;
using talvo::translatortest::RecordingTranslator;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An input translator of a continuous-view update that reports a fixed dependence on the stream
class StreamAnswer : public RecordingTranslator {
    public:
    /// The answer
    bool depends = false;
    using RecordingTranslator::RecordingTranslator;
    // The base call records the arguments for the tests to compare. The flag is written after it,
    // so the fixed answer stands whatever the base left there.
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override {
        RecordingTranslator::produce(deferred, streamPipelines, streamInitSteps, dependsOnStream);
        *dependsOnStream = depends;
    }
};
//---------------------------------------------------------------------------
/// A source's pipeline over an input operator, in a context in its first step
struct ProduceTest : ::testing::Test {
    /// The code generator
    CodeGen codegen{true};
    /// The context
    CompilationContext context{codegen, nullptr, false};
    /// The log
    std::vector<std::string> events;
    /// The run log
    RunLog runLog;
    /// The input operator and the operator of the source over it
    Map* input = new Map();
    /// The source's operator
    Map op{OperatorPtr(input), {}};
    /// The source's pipeline
    Pipeline pipeline{nullptr, 0, nullptr};
    /// The owner of the pipeline
    Map ownerOperator;
    /// The owner
    RecordingTranslator owner{context, &ownerOperator, &pipeline, &events, "owner"};
    /// The input's translator
    StreamAnswer* answer = nullptr;

    ProduceTest() {
        context.beginPlanStep(context.addPlanStep(), {});
        context.pipelines.push_back(&pipeline);
        // A new pipeline already has a front slot, which the owner fills; appending it would leave
        // that slot without the owner.
        pipeline.translators.front() = &owner;
        auto made = std::make_unique<StreamAnswer>(context, input, &pipeline, &events, "input");
        // The raw pointer is taken before the move below gives the translator to the context,
        // since the tests still read its records.
        answer = made.get();
        context.registerTranslator(input, std::move(made));
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ProduceTest, APipelineIndependentOfTheStreamIsGeneratedAtOnce) {
    NumberSource source(context, &op, pipeline, 0, &runLog, 1, "source", &events);
    std::vector<Pipeline*> deferred, streams;
    std::vector<uint32_t> steps;
    // Starts as true, so the check for false also proves that produce writes the flag.
    bool depends = true;
    source.produce(deferred, streams, steps, &depends);
    EXPECT_TRUE(answer->produced.empty()) << "inputs over tables alone are generated with the pipeline, not before it";
    EXPECT_FALSE(depends);
    EXPECT_TRUE(deferred.empty());
    EXPECT_EQ(std::count(events.begin(), events.end(), "generate source"), 1);
}
//---------------------------------------------------------------------------
TEST_F(ProduceTest, APipelineDependingOnTheStreamIsDeferred) {
    // An input over a stream scan, whose translator reports the dependence
    auto* streamed = new Map(OperatorPtr(new StreamScan(nullptr, {}, TableObjectId(), 0)), {});
    // The map over the scan now belongs to overStream; the raw pointer serves on as the key for
    // registering its translator.
    Map overStream{OperatorPtr(streamed), {}};
    auto made = std::make_unique<StreamAnswer>(context, streamed, &pipeline, &events, "streamed");
    StreamAnswer* streamedAnswer = made.get();
    streamedAnswer->depends = true;
    context.registerTranslator(streamed, std::move(made));
    NumberSource source(context, &overStream, pipeline, 0, &runLog, 1, "source", &events);
    std::vector<Pipeline*> deferred, streams;
    std::vector<uint32_t> steps;
    bool depends = false;
    source.produce(deferred, streams, steps, &depends);
    ASSERT_EQ(streamedAnswer->produced.size(), 1u);
    // Compares addresses, so the input must get the caller's own list and not a copy.
    EXPECT_EQ(streamedAnswer->produced[0].deferred, &deferred) << "the arguments are forwarded unchanged";
    EXPECT_TRUE(depends);
    EXPECT_EQ(deferred, std::vector<Pipeline*>{&pipeline});
    EXPECT_EQ(std::count(events.begin(), events.end(), "generate source"), 0);
}
//---------------------------------------------------------------------------
TEST_F(ProduceTest, AStreamScanOnlySetsUpItsLocalStateInAStepOfItsOwn) {
    // Here the scan is the source's own operator, with no input translator in between that could
    // report the dependence.
    StreamScan scan(nullptr, {}, TableObjectId(), 0);
    NumberSource source(context, &scan, pipeline, 0, &runLog, 1, "source", &events);
    std::vector<Pipeline*> deferred, streams;
    std::vector<uint32_t> steps;
    bool depends = false;
    source.produce(deferred, streams, steps, &depends);
    EXPECT_TRUE(depends);
    EXPECT_TRUE(deferred.empty());
    EXPECT_EQ(streams, std::vector<Pipeline*>{&pipeline});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(std::count(events.begin(), events.end(), "generate source"), 0) << "the stream's pipeline is not generated here";
    // Ends the step still open before the names are read, as stepNames does in the ordering tests.
    context.currentStep.reset();
    EXPECT_EQ(stepName(context, steps[0]), "streamInitStep");
    // Step numbers index stepFunctionIds, so size minus one is the step added last, the one that
    // follows the init step.
    EXPECT_EQ(stepName(context, static_cast<uint32_t>(context.stepFunctionIds.size() - 1)), "afterStreamInitStep");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
