/*
 * Builds by hand a plan with two temp scans of one temp and checks that the translator made first
 * creates the producer while the second shares it. Constructing a test scan calls prepareProducer,
 * which for the first scan ends up in TempContext::createTranslator; that override notes the
 * requested IUs and hands out number sources in place of a real temp. The pipelines are then
 * generated from the consumer downwards. Scans and sources write to one shared event vector, so
 * the order of its entries shows which loops were generated and when.
 */
#include "cts/codegen/algebra/setops/TempScanTranslator.hpp"
#include "test/cts/codegen/algebra/PipelineTestSupport.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/codegen/algebra/driver/PipelineOrdering.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tempscantranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::pipelinetestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A temp scan whose morsel code does nothing; its serial loop logs its generation
class TestTempScanTranslator : public TempScanTranslator {
    public:
    /// The log
    std::vector<std::string>* events;
    /// The name in the log
    std::string name;

    /// Constructor; prepares the producer like the real subclasses
    TestTempScanTranslator(CompilationContext& context, TempScan* op, Pipeline& pipeline, std::vector<std::string>* events, std::string name)
        : TempScanTranslator(context, op, pipeline), events(events), name(std::move(name)) {
        // The first scan constructed over a temp triggers the creation of the producer, so the
        // order of construction in the test decides which scan owns the input pipeline.
        prepareProducer();
    }
    void setupJob(IRPtr) override {}
    // Uses another word than generateMorselLoop, so the log tells a scan that was asked for morsel
    // code from one whose own serial loop was generated.
    void produceMorsel(ConsumerContext&, IRPtr) override { events->push_back("produce " + name); }
    void generateMorselLoop(Pipeline&) override { events->push_back("generate " + name); }
};
//---------------------------------------------------------------------------
/// A context whose translators of the temp are number sources over an input pipeline of their own
class TempContext : public CompilationContext {
    public:
    /// The log
    std::vector<std::string>* events;
    /// The run log of the sources
    RunLog runLog;
    /// The required IUs the producer was created with
    std::vector<IUSet> requested;
    /// The input pipelines of the producers
    std::vector<std::unique_ptr<Pipeline>> inputs;
    /// The sources of the input pipelines
    std::vector<std::unique_ptr<NumberSource>> inputSources;
    /// A stand-in operator for the input sources
    Map inputOperator;

    /// Constructor
    TempContext(CodeGen& codegen, std::vector<std::string>* events) : CompilationContext(codegen, nullptr, false), events(events) {}

    OperatorTranslator& createTranslator(Operator* op, Pipeline* parent, IUSet&& requiredIUs) override {
        requested.push_back(std::move(requiredIUs));
        auto made = std::make_unique<NumberSource>(*this, op, *parent, 0, &runLog, 1, "temp", events);
        // The pipeline gets a raw pointer to the producer while made still owns it. Moving made
        // into storeTranslator later changes the owner but not the address, so the pointer stays
        // valid.
        inputs.push_back(std::make_unique<Pipeline>(made.get(), 0, nullptr));
        inputSources.push_back(std::make_unique<NumberSource>(*this, &inputOperator, *inputs.back(), 0, &runLog, 1, "input", events));
        // The parent is the pipeline owned by the first scan. Without this link the generation
        // would not reach the input source, and "generate input" would be missing from the log.
        parent->addInputPipeline(inputs.back().get(), nullptr);
        OperatorTranslator* result = storeTranslator(op, std::move(made));
        translatorsUnderConstruction.erase(op);
        return *result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TempScanTranslator, TheFirstScanCreatesTheProducerAndLaterScansShareIt) {
    std::vector<std::string> events;
    CodeGen codegen{true};
    TempContext context(codegen, &events);
    context.beginPlanStep(context.addPlanStep(), {});

    auto* source = new test::TestScan(1, 2);
    auto* temp = new Temp(OperatorPtr(source));
    // Called once per scan, because each mapping owns its target IU and cannot be shared. The
    // source IUs are the same in both calls, which is why the producer is asked for 2 IUs and not
    // for 4.
    auto mappings = [&]() {
        std::vector<OutputMapping> output;
        for (auto& column : source->columns) output.emplace_back(column.get(), std::make_unique<IU>(column->type, column->name + "'"));
        return output;
    };
    // The holder takes ownership of the temp, while the reader below gets just the raw pointer.
    // The holder is declared first and so destroyed last, which keeps the temp alive as long as
    // the reader.
    OperatorPtr holder(new TempScan(OperatorPtr(temp), mappings()));
    OperatorPtr reader(new TempScan(temp, mappings()));

    Pipeline consumer(nullptr, 0, nullptr), first(nullptr, 0, nullptr), second(nullptr, 0, nullptr);
    std::vector<std::string> ownerLog;
    Map otherOperator;
    translatortest::RecordingTranslator owner(context, &otherOperator, &consumer, &ownerLog, "owner");
    for (Pipeline* pipeline : {&consumer, &first, &second}) {
        context.pipelines.push_back(pipeline);
        // The three pipelines were built without a translator, so the front entry is filled in
        // before anything is attached to them.
        pipeline->translators.front() = &owner;
    }
    // The log expects the first scan before the second, the order in which their pipelines are
    // added here.
    consumer.addInputPipeline(&first, nullptr);
    consumer.addInputPipeline(&second, nullptr);
    auto* firstScan = new TestTempScanTranslator(context, static_cast<TempScan*>(holder.get()), first, &events, "first");
    // The context becomes the owner; the raw pointer is kept for the checks below.
    context.registerTranslator(holder.get(), std::unique_ptr<OperatorTranslator>(firstScan));
    auto* secondScan = new TestTempScanTranslator(context, static_cast<TempScan*>(reader.get()), second, &events, "second");
    context.registerTranslator(reader.get(), std::unique_ptr<OperatorTranslator>(secondScan));

    EXPECT_EQ(firstScan->createdProducer, 1);
    ASSERT_NE(firstScan->ownedInputPipeline, nullptr);
    EXPECT_EQ(firstScan->producerOperator(), temp);
    EXPECT_EQ(firstScan->producerTranslator()->pipeline, firstScan->ownedInputPipeline.get());
    ASSERT_EQ(context.requested.size(), 1u) << "the producer's translator is created once";
    EXPECT_EQ(context.requested[0].size(), 2u) << "the source IUs of the columns of both scans";
    EXPECT_EQ(secondScan->createdProducer, 0);
    EXPECT_EQ(secondScan->ownedInputPipeline, nullptr);
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(first.events[0].kind, PipelineEventKind::SharedInput);
    EXPECT_EQ(first.events[0].target, firstScan->ownedInputPipeline.get());
    ASSERT_EQ(second.events.size(), 1u);
    EXPECT_EQ(second.events[0].kind, PipelineEventKind::SharedInput);
    // The second scan owns no input pipeline, so its event has to name the one of the first scan.
    EXPECT_EQ(second.events[0].target, firstScan->ownedInputPipeline.get());
    EXPECT_EQ(first.executionMode, 1) << "a temp scan of many tuples asks for parallel input";

    // The producer's inputs once, the producer's own pipeline never
    NumberSource consumerSource(context, &otherOperator, consumer, 0, &context.runLog, 1, "consumer", &events);
    generatePipelines(context, consumer);
    // The producer would log as "temp" and a scan's own loop as "generate first" or "generate
    // second". None of these may occur: the input runs once, then both scans produce from it, and
    // the consumer comes last.
    EXPECT_EQ(events, (std::vector<std::string>{"generate input", "produce first", "produce second", "generate consumer"}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
