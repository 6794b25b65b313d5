/*
 * Checks the order in which generatePipelines emits the code of a hand-built graph of pipelines.
 * The fixture's make registers a pipeline whose owner logs "begin" and "after" and whose source
 * logs "generate", all under one name and into one log. A test links pipelines as inputs,
 * predecessors, shared inputs or nested pipelines, starts the generation at the consumer or root
 * and compares the log with the expected order. Where wrapper steps matter, the step names are
 * compared as well, after the generation has ended. No plan is run here, only code generated.
 */
#include "cts/codegen/algebra/driver/PipelineOrdering.hpp"
#include "test/cts/codegen/algebra/PipelineTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <deque>
#include <stdexcept>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pipelineorderingtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::pipelinetestsupport;
using talvo::translatortest::RecordingTranslator;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An owner translator that logs the hooks around its pipeline's code
class HookLogger : public RecordingTranslator {
    public:
    using RecordingTranslator::RecordingTranslator;
    // Logged as "begin" because this hook comes before the source's code: the tests expect "begin
    // root" ahead of the nested pipelines' "generate" events.
    void finishPipeline(Pipeline&) override { log->push_back("begin " + name); }
    void afterPipeline(Pipeline&) override { log->push_back("after " + name); }
};
//---------------------------------------------------------------------------
/// Pipelines built by hand, each with a serial source that logs its generation
struct OrderingTest : ::testing::Test {
    /// The code generator
    CodeGen codegen{true};
    /// The context, in its first step
    CompilationContext context{codegen, nullptr, false};
    /// The operator of all translators
    Map op;
    /// The log of the code generation
    std::vector<std::string> events;
    /// The run log of the sources
    RunLog runLog;
    /// The pipelines
    std::deque<Pipeline> pipelines;
    /// The translators
    std::vector<std::unique_ptr<OperatorTranslator>> translators;

    OrderingTest() { context.beginPlanStep(context.addPlanStep(), {}); }

    /// A registered pipeline whose owner logs its hooks and whose source logs its generation; nested in parent when given
    Pipeline& make(const std::string& name, Pipeline* parent = nullptr) {
        // A deque keeps its elements in place when it grows at the end, so the references handed
        // out and the pointers in the context stay valid as more pipelines are made.
        Pipeline& pipeline = pipelines.emplace_back(nullptr, 0, parent);
        context.pipelines.push_back(&pipeline);
        translators.push_back(std::make_unique<HookLogger>(context, &op, &pipeline, &events, name));
        pipeline.translators.front() = translators.back().get();
        translators.push_back(std::make_unique<NumberSource>(context, &op, pipeline, 0, &runLog, 1, name, &events));
        return pipeline;
    }
    /// The generation events only
    std::vector<std::string> generated() const {
        std::vector<std::string> result;
        // Strips the nine characters of "generate ", so "generate a1" becomes "a1"; the hooks'
        // events are passed over.
        for (auto& event : events)
            if (event.starts_with("generate ")) result.push_back(event.substr(9));
        return result;
    }
    /// The names of the steps begun so far
    std::vector<std::string> stepNames() {
        std::vector<std::string> result;
        // Ends the current step, so this is called only once generatePipelines is through.
        context.currentStep.reset();
        for (uint32_t step = 0; step < context.stepFunctionIds.size(); ++step) result.push_back(stepName(context, step));
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(OrderingTest, InputsComeBeforeTheirConsumerInRegistrationOrder) {
    Pipeline& c = make("c");
    Pipeline& a = make("a");
    Pipeline& b = make("b");
    Pipeline& a1 = make("a1");
    c.addInputPipeline(&a, nullptr);
    c.addInputPipeline(&b, nullptr);
    // From c the walk takes a first, which needs a1, then b, and c last: a1, a, b, c, although c
    // was registered first and a1 last.
    a.addInputPipeline(&a1, nullptr);
    generatePipelines(context, c);
    EXPECT_EQ(generated(), (std::vector<std::string>{"a1", "a", "b", "c"}));
    EXPECT_EQ(events.front(), "begin a1") << "a pipeline's hooks come with its code";
}
//---------------------------------------------------------------------------
TEST_F(OrderingTest, PredecessorsAndRunAfterOrderSiblings) {
    {
        Pipeline& c = make("c");
        Pipeline& a = make("a");
        Pipeline& b = make("b");
        // b is added first and names a as its predecessor before a is an input at all. The order
        // of adding alone would give b, a, c.
        c.addInputPipeline(&b, &a);
        c.addInputPipeline(&a, nullptr);
        generatePipelines(context, c);
        EXPECT_EQ(generated(), (std::vector<std::string>{"a", "b", "c"})) << "the predecessor first";
    }
    // Only the log is cleared. The first block's pipelines stay registered in the context, hence
    // the new names below.
    events.clear();
    {
        Pipeline& c = make("c2");
        Pipeline& a = make("a2");
        Pipeline& b = make("b2");
        Pipeline& below = make("below2");
        c.addInputPipeline(&a, nullptr);
        c.addInputPipeline(&b, nullptr);
        b.addInputPipeline(&below, nullptr);
        // below2 is no sibling of a2 but an input of its sibling b2. The wait therefore moves up
        // to b2's whole subtree, turning a2, below2, b2 into below2, b2, a2.
        a.addRunAfter(&below);
        generatePipelines(context, c);
        EXPECT_EQ(generated(), (std::vector<std::string>{"below2", "b2", "a2", "c2"})) << "a's subtree waits for the subtree holding the other pipeline";
    }
}
//---------------------------------------------------------------------------
TEST_F(OrderingTest, SharedInputsAreScheduledOnceAndNotGenerated) {
    Pipeline& c = make("c");
    Pipeline& shared = make("shared");
    Pipeline& input = make("input");
    shared.addInputPipeline(&input, nullptr);
    int callbacks = 0;
    shared.addCallback([&callbacks]() { ++callbacks; });
    c.addSharedInputPipeline(&shared);
    // The second link to the same pipeline must not schedule its input again: "input" is expected
    // once, and "shared" not at all.
    c.addSharedInputPipeline(&shared);
    generatePipelines(context, c);
    EXPECT_EQ(generated(), (std::vector<std::string>{"input", "c"}));
    EXPECT_EQ(callbacks, 0) << "callbacks of a shared pipeline do not run";
}
//---------------------------------------------------------------------------
TEST_F(OrderingTest, CallbacksAndExclusivePreparationRunBeforeTheInputs) {
    Pipeline& c = make("c");
    Pipeline& a = make("a");
    c.addInputPipeline(&a, nullptr);
    c.addCallback([log = &events]() { log->push_back("callback"); });
    c.addExclusivePrepare([log = &events]() { log->push_back("prepare"); });
    generatePipelines(context, c);
    std::vector<std::string> order;
    // Drops the hooks' events, leaving the callback, the preparation and the generated code in
    // their order.
    for (auto& event : events)
        if (!event.starts_with("begin") && !event.starts_with("after")) order.push_back(event);
    EXPECT_EQ(order, (std::vector<std::string>{"callback", "prepare", "generate a", "generate c"}));
    auto names = stepNames();
    auto prepare = std::find(names.begin(), names.end(), "exclusivePrepare");
    ASSERT_NE(prepare, names.end());
    EXPECT_EQ(*std::next(prepare), "exclusivePrepareDone");
}
//---------------------------------------------------------------------------
TEST_F(OrderingTest, NestedPipelinesAreGeneratedInsideTheirRootsFrame) {
    struct Case {
        bool ordered;
        std::vector<std::string> expected;
    };
    // Without a predecessor the nested siblings come out in reverse order of adding, b2 before b1,
    // unlike inputs. Naming b1 as b2's predecessor turns this round.
    const Case cases[] = {{false, {"b2", "b1"}}, {true, {"b1", "b2"}}};
    for (const Case& c : cases) {
        // Both cases reuse the same names, so the searches below would otherwise find the events
        // of the first case.
        events.clear();
        Pipeline& root = make("root");
        Pipeline& b1 = make("b1", &root);
        Pipeline& b2 = make("b2", &root);
        Pipeline& input = make("input");
        // The input of a nested pipeline comes before both nested ones, even in the case where b2
        // precedes b1.
        b1.addInputPipeline(&input, nullptr);
        root.addSubPipeline(&b1, nullptr);
        root.addSubPipeline(&b2, c.ordered ? &b1 : nullptr);
        generatePipelines(context, root);
        // The root is missing from the list: it has nested pipelines, and its own source logs no
        // generation.
        EXPECT_EQ(generated(), (std::vector<std::string>{"input", c.expected[0], c.expected[1]})) << c.ordered;
        auto begin = std::find(events.begin(), events.end(), "begin root");
        auto first = std::find(events.begin(), events.end(), "generate " + c.expected[0]);
        auto after = std::find(events.begin(), events.end(), "after root");
        EXPECT_LT(begin, first) << "the root's hooks before the nested code";
        EXPECT_LT(first, after) << "the root's hooks after the nested code";
    }
}
//---------------------------------------------------------------------------
TEST_F(OrderingTest, ANestedPipelineAfterOneWithNestedPipelinesIsGenerated) {
    // b1 holds nested pipelines of its own and is no leaf: b2 must not wait for it forever
    Pipeline& root = make("root");
    Pipeline& b1 = make("b1", &root);
    // c1 and c2 have the root as parent, like b1 and b2, though they are linked below b1. The
    // nesting under b1 comes from addSubPipeline alone.
    Pipeline& c1 = make("c1", &root);
    Pipeline& c2 = make("c2", &root);
    Pipeline& b2 = make("b2", &root);
    b1.addSubPipeline(&c1, nullptr);
    b1.addSubPipeline(&c2, &c1);
    root.addSubPipeline(&b1, nullptr);
    root.addSubPipeline(&b2, &b1);
    generatePipelines(context, root);
    std::vector<std::string> names = generated();
    // Sorted because b2's place among the leaves is left open; only c1 before c2 is checked,
    // further down. b1 and the root hold nested pipelines and so generate nothing of their own.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b2", "c1", "c2"}));
    auto first = std::find(events.begin(), events.end(), "generate c1");
    auto second = std::find(events.begin(), events.end(), "generate c2");
    EXPECT_LT(first, second) << "the order among the leaves stays";
}
//---------------------------------------------------------------------------
TEST_F(OrderingTest, WrappersBeginAndEndTheirSteps) {
    Pipeline& c = make("c");
    Pipeline& repeated = make("repeated");
    Pipeline& looping = make("looping");
    Pipeline& produced = make("produced");
    CodeGen* cg = &codegen;
    // The conditions are callbacks that build an IR value while code is generated, so they capture
    // the code generator. Their constants do not steer this test, as the code is never run.
    c.addRepeatedInputPipeline(&repeated, nullptr, [cg]() { return IRBool(*cg, false); });
    c.addInputPipeline(&looping, &repeated);
    // Each input names the one before it as predecessor, which fixes the order of the wrapper
    // steps compared below.
    c.addInputPipeline(&produced, &looping);
    looping.setLoopCondition([cg]() { return IRBool(*cg, true); });
    // Reserves one byte of global state for the flag of this pipeline, whose code is expected
    // between produce and produceDone.
    produced.producedFlagOffset = context.allocateState(1, 1);
    generatePipelines(context, c);
    EXPECT_EQ(generated(), (std::vector<std::string>{"repeated", "looping", "produced", "c"}));
    auto names = stepNames();
    std::vector<std::string> wrappers;
    // Leaves out the plan's own step and the steps that destroy local states, so only the
    // wrappers' steps remain.
    for (auto& name : names)
        if (name != "planStep" && !name.starts_with("destroyLocalState")) wrappers.push_back(name);
    EXPECT_EQ(wrappers, (std::vector<std::string>{"repeat", "repeatDone", "conditionalPipeline", "afterConditionalPipeline", "afterLoopPipeline", "produce", "produceDone"}));
}
//---------------------------------------------------------------------------
TEST_F(OrderingTest, UnregisteredTargetsEndTheGeneration) {
    Pipeline& c = make("c");
    // Never added to context.pipelines, so looking it up while ordering c's inputs fails.
    Pipeline stranger(nullptr, 0, nullptr);
    c.addInputPipeline(&stranger, nullptr);
    // The exception is caught by hand so that its message can be compared too.
    try {
        generatePipelines(context, c);
        FAIL() << "the stranger is not registered";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Couldn't find key.");
    }
    // The failure comes before any source has generated code, including that of c, which is
    // registered.
    EXPECT_TRUE(generated().empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
