#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/backend/CompilationMode.hpp"
#include "cts/codegen/algebra/driver/ModuleCompilation.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include <cstring>
#include <memory>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pipelinetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::translatortest;
//---------------------------------------------------------------------------
TEST(Pipeline, NestedPipelinesShareTheRootsStateAndMode) {
    CodeGen codegen;
    CompilationContext context(codegen, nullptr, false);
    std::vector<std::string> log;
    Map op;
    Pipeline root(nullptr, 0, nullptr);
    RecordingTranslator owner(context, &op, &root, &log, "");
    Pipeline owned(&owner, 0, nullptr);
    ASSERT_EQ(context.pipelines.size(), 1u) << "an owned pipeline registers itself";
    EXPECT_EQ(context.pipelines[0], &owned);
    EXPECT_EQ(owned.translators.front(), &owner);
    EXPECT_EQ(owned.localStateSize, 32u) << "behind the morsel area";
    EXPECT_EQ(owned.localStateSlot, 0xFFFFFFFFu);

    Pipeline nested(nullptr, 1, &owned);
    Pipeline deeper(nullptr, 0, &nested);
    EXPECT_EQ(nested.root, &owned);
    EXPECT_EQ(deeper.root, &owned);
    EXPECT_EQ(owned.executionMode, 1) << "the root merges the nested mode";
    EXPECT_EQ(deeper.allocateLocalState(1, 0), 32u);
    EXPECT_EQ(nested.allocateLocalState(8, 0), 40u);
    EXPECT_EQ(owned.localStateSize, 48u);
    EXPECT_EQ(nested.localStateSize, 0u);

    RecordingTranslator source(context, &op, &owned, &log, "");
    root.addSource(&source, 1);
    EXPECT_EQ(root.translators.back(), &source);
    EXPECT_EQ(root.hasSource, 1);
    EXPECT_EQ(root.executionMode, 1);
}
//---------------------------------------------------------------------------
TEST(Pipeline, LocalStateAllocationsFollowTheirAlignment) {
    struct Case {
        uint32_t size, alignment, offset;
    };
    // One root pipeline, allocations in order
    const Case cases[] = {{8, 0, 32}, {1, 0, 40}, {16, 0, 48}, {2, 0, 64}, {3, 8, 72}, {0, 0, 75}, {4, 0, 76}};
    Pipeline root(nullptr, 0, nullptr);
    for (const Case& c : cases) EXPECT_EQ(root.allocateLocalState(c.size, c.alignment), c.offset) << c.size << " bytes at alignment " << c.alignment;
    EXPECT_EQ(root.localStateSize, 80u);
    auto [code, message] = caught([&] { root.allocateLocalState(0xFFFFFFF0u, 16); });
    EXPECT_EQ(code, sqlstate::InternalError);
    EXPECT_NE(message.find("state size exceeded"), std::string::npos) << message;
}
//---------------------------------------------------------------------------
TEST(Pipeline, ModesMergeTowardsParallel) {
    struct Case {
        uint8_t current, joining, expected;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    CodeGen codegen;
    CompilationContext context(codegen, nullptr, false);
    std::vector<std::string> log;
    Map op;
    for (const Case& c : cases) {
        Pipeline root(nullptr, c.current, nullptr);
        Pipeline nested(nullptr, 0, &root);
        RecordingTranslator translator(context, &op, &nested, &log, "");
        nested.addTranslator(&translator, c.joining);
        EXPECT_EQ(nested.executionMode, c.joining) << "a nested pipeline starts serial";
        EXPECT_EQ(root.executionMode, c.expected) << int(c.current) << " + " << int(c.joining);
    }
}
//---------------------------------------------------------------------------
TEST(Pipeline, NestedPipelinesLeaveTheirRootsListWhenDestroyed) {
    Pipeline root(nullptr, 0, nullptr);
    auto first = std::make_unique<Pipeline>(nullptr, 0, &root);
    auto second = std::make_unique<Pipeline>(nullptr, 0, &root);
    auto third = std::make_unique<Pipeline>(nullptr, 0, first.get());
    EXPECT_EQ(root.firstNested, first.get());
    EXPECT_EQ(root.lastNested, third.get());
    EXPECT_EQ(first->nextNested, second.get());
    EXPECT_EQ(third->previousNested, second.get());
    second.reset();
    EXPECT_EQ(first->nextNested, third.get());
    EXPECT_EQ(third->previousNested, first.get());
    third.reset();
    EXPECT_EQ(root.lastNested, first.get());
    EXPECT_EQ(first->nextNested, nullptr);
    // A root that dies first detaches what is nested in it
    auto other = std::make_unique<Pipeline>(nullptr, 0, nullptr);
    Pipeline orphan(nullptr, 0, other.get());
    other.reset();
    EXPECT_EQ(orphan.root, nullptr);
    EXPECT_EQ(orphan.previousNested, nullptr);
}
//---------------------------------------------------------------------------
TEST(Pipeline, RequiredIUsKeepTheirIndexesAndTheRowIsLaidOutByIndex) {
    IU a(typeword::make(SqlTypeId::Integer), "a"), b(typeword::make(SqlTypeId::BigInt), "b"), c(typeword::make(SqlTypeId::Integer, 0, 0, true), "c");
    Pipeline pipeline(nullptr, 0, nullptr);
    IU* first[] = {&a};
    pipeline.addRequiredIUs(IUSet(first, 1));
    IU* all[] = {&a, &b, &c};
    pipeline.addRequiredIUs(IUSet(all, 3));
    ASSERT_EQ(pipeline.requiredIUs.size(), 3u);
    EXPECT_EQ(pipeline.requiredIUs.at(&a), 0u) << "a present IU keeps its index";
    EXPECT_NE(pipeline.requiredIUs.at(&b), pipeline.requiredIUs.at(&c));
    CodeGen codegen;
    CompilationContext context(codegen, nullptr, false);
    pipeline.allocateLocalState(1, 0);
    pipeline.prepareState(context);
    ASSERT_EQ(pipeline.row.getTypes().size(), 3u);
    EXPECT_EQ(pipeline.row.getTypes()[0], a.type);
    EXPECT_EQ(pipeline.row.getTypes()[pipeline.requiredIUs.at(&b)], b.type);
    EXPECT_EQ(pipeline.row.getTypes()[pipeline.requiredIUs.at(&c)], c.type);
    EXPECT_GE(pipeline.rowOffset, 33u) << "the row is allocated behind what the translators took";
    EXPECT_EQ(pipeline.localStateSize, pipeline.rowOffset + pipeline.row.getTotalSize());
    EXPECT_EQ(pipeline.startClockOffset, 0u) << "not timed without analyzeplan";
}
//---------------------------------------------------------------------------
/// A translator with a display name
struct NamedTranslator : RecordingTranslator {
    using RecordingTranslator::RecordingTranslator;
    std::string displayName() override { return name; }
};
//---------------------------------------------------------------------------
TEST(Pipeline, NamesJoinTheDisplayNamesOfTheTranslators) {
    struct Case {
        std::vector<std::string> names;
        const char* expected;
    };
    const Case cases[] = {{{"", "scan"}, "scan"}, {{"sort", "select", "scan"}, "sort_select_scan"}, {{"out", "", "scan"}, "out_scan"}, {{""}, ""}};
    CodeGen codegen;
    CompilationContext context(codegen, nullptr, false);
    std::vector<std::string> log;
    Map op;
    for (const Case& c : cases) {
        Pipeline pipeline(nullptr, 0, nullptr);
        std::vector<std::unique_ptr<NamedTranslator>> translators;
        for (auto& name : c.names) translators.push_back(std::make_unique<NamedTranslator>(context, &op, &pipeline, &log, name));
        pipeline.translators.front() = translators.front().get();
        for (size_t index = 1; index < translators.size(); ++index) pipeline.addTranslator(translators[index].get(), 0);
        EXPECT_EQ(pipeline.name(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(Pipeline, ParallelInputIsAskedForAllButSingleTuples) {
    struct Case {
        double cardinality;
        bool singleTuple;
        uint8_t mode;
    };
    const Case cases[] = {{100.0, true, 1}, {1.0, true, 0}, {1.0, false, 1}, {-1.0, true, 0}, {-1.0, false, 1}, {0.5, false, 1}};
    for (const Case& c : cases) {
        InlineTable op({}, c.singleTuple ? 1 : 2, {});
        op.setCardinality(c.cardinality);
        ASSERT_EQ(op.producesSingleTuple(false), c.singleTuple) << "the fixture";
        EXPECT_EQ(Pipeline::useParallelInput(&op), c.mode) << c.cardinality << " " << c.singleTuple;
    }
}
//---------------------------------------------------------------------------
TEST(Pipeline, EventsKeepTheirOrderKindAndCode) {
    Pipeline pipeline(nullptr, 0, nullptr), a(nullptr, 0, nullptr), b(nullptr, 0, nullptr);
    int calls = 0;
    pipeline.addInputPipeline(&a, nullptr);
    pipeline.addInputPipeline(&b, &a);
    pipeline.addSharedInputPipeline(&a);
    pipeline.addRunAfter(&b);
    pipeline.addCallback([&calls]() { ++calls; });
    pipeline.addExclusivePrepare([&calls]() { calls += 10; });
    ASSERT_EQ(pipeline.events.size(), 6u);
    const PipelineEventKind kinds[] = {PipelineEventKind::Input, PipelineEventKind::Input, PipelineEventKind::SharedInput, PipelineEventKind::RunAfter, PipelineEventKind::Callback, PipelineEventKind::ExclusivePrepare};
    for (size_t index = 0; index < 6; ++index) EXPECT_EQ(pipeline.events[index].kind, kinds[index]) << index;
    EXPECT_EQ(pipeline.events[1].predecessor, &a);
    EXPECT_EQ(pipeline.events[1].target, &b);
    pipeline.events[4].callback();
    pipeline.events[5].callback();
    EXPECT_EQ(calls, 11);
    EXPECT_FALSE(pipeline.events[0].callback);
}
//---------------------------------------------------------------------------
/// A translator whose reset hook stores 7 into a byte of the global state
struct ResettingTranslator : RecordingTranslator {
    /// The byte's offset
    uint32_t offset = 0;
    using RecordingTranslator::RecordingTranslator;
    void finishPlan(Pipeline&) override { context->statePointer(offset).store(IRType(IRTypeKind::Int8), IRUInt8(*context->codegen, 7)); }
};
//---------------------------------------------------------------------------
TEST(Pipeline, ResettingClearsTheProducedFlagAndRunsTheResetHooksOnlyWhenItWasSet) {
    struct Case {
        bool hasFlag;
        uint8_t flagBefore;
        uint8_t hookByte;
    };
    const Case cases[] = {{true, 1, 7}, {true, 0, 0}, {false, 0, 7}};
    for (const Case& c : cases) {
        CodeGen codegen{true};
        CompilationContext context(codegen, nullptr, false);
        std::vector<std::string> log;
        Map op;
        Pipeline pipeline(nullptr, 0, nullptr);
        ResettingTranslator translator(context, &op, &pipeline, &log, "");
        pipeline.translators.front() = &translator;
        if (c.hasFlag) pipeline.producedFlagOffset = context.allocateState(1, 1);
        translator.offset = context.allocateState(1, 1);
        uint32_t step = context.addPlanStep();
        context.beginPlanStep(step, {});
        pipeline.resetProduced(context);
        context.emitReturn(0);
        context.currentStep.reset();
        std::unique_ptr<ExecutionPlan> plan;
        compileModule(plan, codegen, context, nullptr, CompilationMode::Interpreted, 0);
        alignas(64) uint8_t state[256] = {};
        if (c.hasFlag) state[pipeline.producedFlagOffset] = c.flagBefore;
        ExecutionPlan::callStep(&plan->steps[step], reinterpret_cast<GlobalStateHeader*>(state), nullptr);
        if (c.hasFlag) EXPECT_EQ(state[pipeline.producedFlagOffset], 0) << int(c.flagBefore);
        EXPECT_EQ(state[translator.offset], c.hookByte) << c.hasFlag << " " << int(c.flagBefore);
    }
}
//---------------------------------------------------------------------------
TEST(Pipeline, RequiredIUsAreLoadedFromTheRowInTheLocalState) {
    IU a(typeword::make(SqlTypeId::Integer), "a"), b(typeword::make(SqlTypeId::BigInt), "b");
    CodeGen codegen{true};
    CompilationContext context(codegen, nullptr, false);
    Pipeline pipeline(nullptr, 0, nullptr);
    IU* ius[] = {&a, &b};
    pipeline.addRequiredIUs(IUSet(ius, 2));
    pipeline.prepareState(context);
    uint32_t step = context.addPlanStep();
    context.beginPlanStep(step, {});
    SQLValue value = pipeline.loadRequiredIU(context, &b);
    EXPECT_EQ(value.isNull, SQLValue::noValue) << "a not-nullable IU has no null indicator";
    codegen.returnValue(IRUInt32(IRUInt64(&codegen, value.value)));
    context.currentStep.reset();
    std::unique_ptr<ExecutionPlan> plan;
    compileModule(plan, codegen, context, nullptr, CompilationMode::Interpreted, 0);
    alignas(64) uint8_t state[256] = {};
    alignas(64) uint8_t local[256] = {};
    uint64_t expected = 4711;
    memcpy(local + pipeline.rowOffset + pipeline.row.getEntries()[pipeline.requiredIUs.at(&b)].offset, &expected, 8);
    EXPECT_EQ(ExecutionPlan::callStep(&plan->steps[step], reinterpret_cast<GlobalStateHeader*>(state), local), 4711u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
