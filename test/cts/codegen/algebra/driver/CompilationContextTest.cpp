/*
 * Drives a CompilationContext directly, without a real query: its layout of the global state, its
 * stack of state objects, its registry of translators, and the step functions it opens and closes.
 * Recording translators append each call they receive to a shared log, so the order of generation
 * can be compared as a list of strings. Where behaviour at run time matters, a test resets
 * currentStep to close the open function, compiles the module for the interpreter and calls single
 * steps on a byte buffer that it fills in as the global state.
 */
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "cts/algebra/streams/ContinuousViewScan.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/codegen/algebra/driver/ModuleCompilation.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRFunction.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <functional>
#include <cstring>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace compilationcontexttest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::translatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A context over its own code generator, with a root pipeline
struct CompilationContextTest : ::testing::Test {
    /// The code generator
    CodeGen codegen{true};
    /// The context
    CompilationContext context{codegen, nullptr, false};
    /// The root pipeline
    Pipeline root{nullptr, 0, nullptr};

    /// Registers the root pipeline
    CompilationContextTest() { context.pipelines.push_back(&root); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CompilationContextTest, GlobalStateFollowsTheHeaderAtNaturalAlignment) {
    // A fresh context already counts 216 bytes as taken, so the first byte handed out in the tests
    // below sits at offset 216.
    EXPECT_EQ(context.globalStateSize, 216u);
    // A request against a given fill level: offset is the expected result, and after is the fill
    // level the request must leave behind, which is offset plus size.
    struct Case {
        uint32_t before, size, alignment, offset, after;
    };
    // With alignment 0 the size decides: 8 bytes at 217 round up to 224 and end at 232. Size 3
    // lands on 218, a multiple of 2 but not of 4, and size 100 on 224, which is no multiple of 64,
    // so large requests do not get ever larger alignments. An empty request moves nothing.
    const Case cases[] = {
        {217, 1, 0, 217, 218}, // one byte needs no alignment
        {217, 8, 0, 224, 232},
        {217, 2, 0, 218, 220},
        {217, 3, 0, 218, 221},
        {217, 4, 0, 220, 224},
        {217, 16, 0, 224, 240},
        {217, 100, 0, 224, 324},
        {217, 1, 64, 256, 257}, // an explicit alignment wins
        {216, 0, 0, 216, 216},
    };
    for (auto& c : cases) {
        // Setting the fill level by hand keeps the cases independent of each other and of their
        // order.
        context.globalStateSize = c.before;
        EXPECT_EQ(context.allocateState(c.size, c.alignment), c.offset) << c.before << " " << c.size << " " << c.alignment;
        EXPECT_EQ(context.globalStateSize, c.after) << c.before << " " << c.size << " " << c.alignment;
    }
    // The sequence of the documented example
    context.globalStateSize = 217;
    EXPECT_EQ(context.allocateState(1, 0), 217u);
    // The one byte before left the size at 218, so the eight bytes skip six bytes of padding.
    EXPECT_EQ(context.allocateState(8, 0), 224u);
}
//---------------------------------------------------------------------------
TEST_F(CompilationContextTest, StatePastFourGigabytesIsRefused) {
    // Rounding 0xFFFFFFF1 up to a multiple of 16 would give 0x100000000, which a 32-bit size
    // cannot hold; a wrap to 0 would hand out offsets inside the header.
    context.globalStateSize = 0xFFFFFFF1u;
    auto [code, message] = caught([&] { context.allocateState(16, 16); });
    EXPECT_EQ(code, sqlstate::InternalError);
    EXPECT_EQ(message, "state size exceeded");
    // The refused request has still moved the size. It rests at the maximum, where a further byte
    // is refused as well, as the checks below show.
    EXPECT_EQ(context.globalStateSize, 0xFFFFFFFFu) << "rounded up to the alignment (saturated)";
    context.globalStateSize = 0xFFFFFF00u;
    // 0xFFFFFF00 + 0xFF is 0xFFFFFFFF, the largest fill level that is accepted; one more byte is
    // over the limit.
    EXPECT_EQ(context.allocateState(0xFF, 1), 0xFFFFFF00u) << "the last byte still fits";
    EXPECT_EQ(caught([&] { context.allocateState(1, 1); }).second, "state size exceeded");
    // Local state of a pipeline fails with the same message. The request alone is too large here,
    // although the test has allocated nothing on this pipeline before.
    EXPECT_EQ(caught([&] { root.allocateLocalState(0xFFFFFFFFu, 1); }).second, "state size exceeded");
}
//---------------------------------------------------------------------------
TEST_F(CompilationContextTest, StateObjectsAreCollectedOnlyUnderACountedGuard) {
    Pipeline a(nullptr, 0, nullptr), b(nullptr, 0, nullptr), c(nullptr, 0, nullptr);
    {
        // With false as the last argument the guard does not open collection by itself, and since
        // no counted guard is open around it, neither the guard nor the batch registers its
        // pipelines.
        StateObjectGuard uncounted(context, &a, false);
        EXPECT_TRUE(context.stateObjects.empty());
        StateObjectBatch batch(context, {&b, &c});
        EXPECT_TRUE(context.stateObjects.empty());
    }
    // Pipelines that were not registered got no produced flag either, so no byte of global state
    // was spent on them.
    EXPECT_EQ(context.globalStateSize, 216u);
    {
        // Registering a pipeline reserves one byte of global state for its produced flag. The
        // flags are therefore consecutive: 216 for a, then 217 and 218 for b and c.
        StateObjectGuard counted(context, &a, true);
        EXPECT_EQ(a.producedFlagOffset, 216u);
        {
            StateObjectBatch batch(context, {&b, &c});
            EXPECT_EQ(b.producedFlagOffset, 217u);
            EXPECT_EQ(c.producedFlagOffset, 218u);
            // The distance is the number of entries minus the index of the match, so the topmost
            // entry has distance 1. With a, b, c on the stack, b has index 1 and distance 3 - 1 =
            // 2.
            auto [position, distance] = context.findStateObject(&b);
            // A fatal check, because the next line dereferences the position.
            ASSERT_NE(position, nullptr);
            EXPECT_EQ(*position, &b);
            EXPECT_EQ(distance, 2u);
            // The same pipeline may be on the stack twice. With a, b, c, c the lower c at index 2
            // is found, which gives 4 - 2 = 2; the upper one would give 1.
            StateObjectGuard inner(context, &c, false);
            EXPECT_EQ(context.stateObjects.size(), 4u) << "registered while the counted guard is open";
            EXPECT_EQ(context.findStateObject(&c).second, 2u) << "the first match from the bottom";
            // Two calls and then the destructor at the end of the block must remove a single entry
            // in total; removing more would take b or c from the batch that still holds them.
            inner.release();
            inner.release();
            EXPECT_EQ(context.stateObjects.size(), 3u) << "release is idempotent";
        }
        // The batch took both of its entries with it, leaving a, and a pipeline that is no longer
        // listed is reported as a null position instead of an error.
        EXPECT_EQ(context.stateObjects.size(), 1u);
        EXPECT_EQ(context.findStateObject(&b).first, nullptr);
    }
    EXPECT_TRUE(context.stateObjects.empty());
    // The depth has to return to zero together with the list, or guards opened later would behave
    // as if a counted one were still around them.
    EXPECT_EQ(context.stateObjectDepth, 0);
}
//---------------------------------------------------------------------------
TEST_F(CompilationContextTest, TranslatorsAreFoundWhileConstructedAndReplacedWhenRegisteredAgain) {
    std::vector<std::string> log;
    Map op;
    // Constructing the translator is enough to make it known to the context under its operator;
    // the explicit registration follows only afterwards.
    auto first = std::make_unique<RecordingTranslator>(context, &op, &root, &log, "first");
    EXPECT_EQ(context.findTranslator(&op), first.get()) << "under construction";
    // Taken before the move below, which leaves the unique pointer empty.
    RecordingTranslator* firstPointer = first.get();
    context.registerTranslator(&op, std::move(first));
    EXPECT_EQ(context.findTranslator(&op), firstPointer);
    // Translators are registered here without going through createTranslator, so the test itself
    // empties the list that their constructors have filled.
    context.translatorsUnderConstruction.clear();
    context.registerTranslator(&op, std::make_unique<RecordingTranslator>(context, &op, &root, &log, "second"));
    // Emptied again so that the lookup below has to be answered by the registry and cannot be
    // satisfied by the entry from the constructor.
    context.translatorsUnderConstruction.clear();
    auto* found = static_cast<RecordingTranslator*>(context.findTranslator(&op));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "second");
    EXPECT_EQ(context.translatorsByOperator.size(), 1u);
    ASSERT_EQ(context.translators.size(), 1u) << "the replaced translator is no longer listed";
    EXPECT_EQ(context.translators[0], found);
    // The log shows that each phase reaches the second translator once and the replaced one not at
    // all.
    context.generateInitStep();
    context.currentStep.reset();
    EXPECT_EQ(log, std::vector<std::string>({"declare second", "generate second", "setup second"}));
    Map other;
    // An operator without translator is answered with null, not with an exception.
    EXPECT_EQ(context.findTranslator(&other), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(CompilationContextTest, ARefusedTranslatorLeavesNothingBehind) {
    ContinuousViewScan op(nullptr, {}, TableObjectId{TableObjectKind::ContinuousView, 0});
    // Without its catalog view the scan's translator refuses
    auto [code, message] = caught([&] { context.createTranslator(&op, &root, IUSet()); });
    EXPECT_EQ(code, sqlstate::InternalError);
    // A translator is listed as under construction before it is complete, so a failure on the way
    // has to take that entry back. A pointer left in one of these containers would refer to an
    // object that no longer exists.
    EXPECT_TRUE(context.translators.empty());
    EXPECT_TRUE(context.translatorsByOperator.empty());
    EXPECT_TRUE(context.translatorsUnderConstruction.empty());
}
//---------------------------------------------------------------------------
TEST_F(CompilationContextTest, InitAndCleanupVisitInputsBeforeConsumersAndTheOutputLast) {
    std::vector<std::string> log;
    Map consumerOp, inputOp;
    /// A translator that creates its input's translator inside its constructor
    struct Consumer : RecordingTranslator {
        // The body runs while the consumer is still under construction, so the input is registered
        // first and the consumer only after its constructor has returned. That order puts the
        // input ahead of the consumer in the context's list.
        Consumer(CompilationContext& context, Operator* op, Operator* input, Pipeline* pipeline, std::vector<std::string>* log)
            : RecordingTranslator(context, op, pipeline, log, "consumer") {
            context.registerTranslator(input, std::make_unique<RecordingTranslator>(context, input, pipeline, log, "input"));
        }
    };
    context.registerTranslator(&consumerOp, std::make_unique<Consumer>(context, &consumerOp, &inputOp, &root, &log));
    // The output translator lives on the stack and is only listed by pointer, without an operator
    // to find it by. It has to stay alive until both steps are generated.
    RecordingOutputTranslator output(context, &root, &log);
    context.translators.push_back(&output);
    context.generateInitStep();
    context.generateCleanupStep();
    context.currentStep.reset();
    // Each phase visits all translators before the next phase starts, and cleanup keeps the order
    // of setup instead of reversing it. The output appears in setup and cleanup but logs nothing
    // for declare and generate.
    const std::vector<std::string> expected = {"declare input", "declare consumer", "generate input", "generate consumer", "setup input", "setup consumer", "setup output", "cleanup input", "cleanup consumer", "cleanup output"};
    EXPECT_EQ(log, expected);
}
//---------------------------------------------------------------------------
TEST_F(CompilationContextTest, StepsFallThroughAndRunOnTheVM) {
    std::vector<std::string> log;
    Map op;
    auto translator = std::make_unique<RecordingTranslator>(context, &op, &root, &log, "t");
    // The offset must exist before the init step is generated, since the two callbacks capture it
    // by reference and run only during generation. The two different constants, 7 and 9, let the
    // buffer show which of the steps ran last.
    uint32_t offset = context.allocateState(4, 0);
    translator->setupCode = [&] { context.statePointer(offset).store(IRType(IRTypeKind::Int32), IRUInt32(codegen, 7)); };
    translator->cleanupCode = [&] { context.statePointer(offset).store(IRType(IRTypeKind::Int32), IRUInt32(codegen, 9)); };
    context.registerTranslator(&op, std::move(translator));
    EXPECT_EQ(offset, 216u);

    uint32_t init = context.generateInitStep();
    uint32_t first = context.addPlanStep();
    // From here on, code goes into this step until another one is opened or currentStep is reset.
    context.beginPlanStep(first, {});
    uint32_t nested = context.addPlanStep();
    {
        // While the scope lives, code goes into the nested step; its end brings back the step that
        // was open before. The return of 5 thus belongs to the nested step, and the conditional
        // return after the block to the first one.
        PlanStepScope scope(context, nested, "nested");
        context.emitReturn(5);
    }
    // The condition is a constant false, so 3 is never returned and calling this step yields 0
    // below.
    context.returnByCondition(IRBool(codegen, false), 3, 0);
    uint32_t cleanup = context.generateCleanupStep();
    context.currentStep.reset();
    // Init, the two plan steps and cleanup. The values returned by the generating calls are
    // indexes into this list, and the compiled plan keeps the same indexes.
    ASSERT_EQ(context.stepFunctionIds.size(), 4u);
    auto& program = codegen.getProgram();
    EXPECT_NE(program.function(context.stepFunctionIds[init]).name.find("init"), std::string::npos);
    EXPECT_NE(program.function(context.stepFunctionIds[first]).name.find("planStep"), std::string::npos);
    EXPECT_NE(program.function(context.stepFunctionIds[nested]).name.find("nested"), std::string::npos);
    EXPECT_NE(program.function(context.stepFunctionIds[cleanup]).name.find("cleanup"), std::string::npos);

    std::unique_ptr<ExecutionPlan> plan;
    compileModule(plan, codegen, context, nullptr, CompilationMode::Interpreted, 0);
    ASSERT_EQ(plan->steps.size(), 4u);
    // The buffer has to cover the header's 216 bytes and the four allocated bytes at 216 to 219.
    // It starts zeroed, so a 7 found there must come from the init step.
    alignas(64) uint8_t state[256] = {};
    auto* header = reinterpret_cast<GlobalStateHeader*>(state);
    uint32_t value = 0;
    EXPECT_EQ(ExecutionPlan::callStep(&plan->steps[init], header, nullptr), first) << "init falls through to the first main step";
    memcpy(&value, state + offset, 4);
    EXPECT_EQ(value, 7u);
    // The test calls the steps one by one and ignores the next step they name, so even the nested
    // step runs although nothing leads to it.
    EXPECT_EQ(ExecutionPlan::callStep(&plan->steps[first], header, nullptr), 0u);
    EXPECT_EQ(ExecutionPlan::callStep(&plan->steps[nested], header, nullptr), 5u);
    EXPECT_EQ(ExecutionPlan::callStep(&plan->steps[cleanup], header, nullptr), 0u);
    memcpy(&value, state + offset, 4);
    EXPECT_EQ(value, 9u);
}
//---------------------------------------------------------------------------
TEST_F(CompilationContextTest, RandomNumbersStepTheStateInTheHeader) {
    uint32_t first = context.addPlanStep();
    context.beginPlanStep(first, {});
    IRUInt64 random = codegen.randomUInt64();
    // The number is cut to 32 bits to serve as the step's result, which the test then ignores.
    codegen.returnValue(IRUInt32(random));
    context.currentStep.reset();
    std::unique_ptr<ExecutionPlan> plan;
    compileModule(plan, codegen, context, nullptr, CompilationMode::Interpreted, 0);
    alignas(64) uint8_t state[256] = {};
    uint64_t seed = 12345;
    // The generated code keeps its random state in these eight bytes of the header, so the seed is
    // put there before the call.
    memcpy(state + 72, &seed, 8);
    ExecutionPlan::callStep(&plan->steps[first], reinterpret_cast<GlobalStateHeader*>(state), nullptr);
    uint64_t after;
    memcpy(&after, state + 72, 8);
    // Only a change is demanded, not a certain successor, so the test does not depend on the
    // generator's formula.
    EXPECT_NE(after, seed);
}
//---------------------------------------------------------------------------
TEST_F(CompilationContextTest, TheCancellationFlagIsComputedOncePerFunction) {
    uint32_t first = context.addPlanStep();
    context.beginPlanStep(first, {});
    IRPtr a = context.cancellationFlag();
    // Equal ids mean that the second request emitted no new address computation but reused the
    // first value.
    IRPtr b = context.cancellationFlag();
    EXPECT_EQ(a.id, b.id);
    // An id names a value of one function, so the remembered one must be dropped when another step
    // becomes current; reusing it would refer to a value the new function does not have.
    uint32_t second = context.addPlanStep();
    context.beginPlanStep(second, {});
    EXPECT_NE(context.cancellationFlag().id, a.id) << "each step function computes its own";
    context.currentStep.reset();
}
//---------------------------------------------------------------------------
TEST_F(CompilationContextTest, TheCancellationFlagIsTheTransactionsFlag) {
    uint32_t first = context.addPlanStep();
    context.beginPlanStep(first, {});
    // The flag is requested for the first time in a block other than the entry block, where its
    // address must be usable just as well.
    uint32_t block = codegen.createBlock("later");
    codegen.branch(block);
    codegen.setInsertBlock(block);
    // The context supplies the address of the flag, not its value, so the byte is loaded whenever
    // this code runs.
    IRUInt8 flag(&codegen, context.cancellationFlag().load(IRType(IRTypeKind::Int8)));
    codegen.returnValue(IRUInt32(flag));
    context.currentStep.reset();
    std::unique_ptr<ExecutionPlan> plan;
    compileModule(plan, codegen, context, nullptr, CompilationMode::Interpreted, 0);

    // The offset is taken from the IR type, which is also what the generated code works with.
    uint64_t canceledOffset = irTypeOfTransaction().members()[TransactionMembers::canceled].offset;
    uint32_t alignment = 0;
    // Whole 64-bit words give the buffer 8-byte alignment, and the extra word covers the remainder
    // of the division: 20 bytes would need 20 / 8 + 1 = 3 words. The words start as zero, so the
    // transaction is not canceled at first.
    std::vector<uint64_t> transaction(irTypeOfTransaction().sizeAndAlignment(&alignment) / 8 + 1);
    ASSERT_LT(canceledOffset, transaction.size() * 8);
    alignas(64) uint8_t state[256] = {};
    uint8_t* transactionPointer = reinterpret_cast<uint8_t*>(transaction.data());
    // The generated code reaches the transaction through the pointer in the first bytes of the
    // global state.
    memcpy(state, &transactionPointer, sizeof(transactionPointer));
    auto* header = reinterpret_cast<GlobalStateHeader*>(state);
    EXPECT_EQ(ExecutionPlan::callStep(&plan->steps[first], header, nullptr), 0u);
    // The same compiled step now sees the new value, which proves that the flag is read at run
    // time and not fixed while generating.
    transactionPointer[canceledOffset] = 1;
    EXPECT_EQ(ExecutionPlan::callStep(&plan->steps[first], header, nullptr), 1u);
}
//---------------------------------------------------------------------------
TEST_F(CompilationContextTest, GeneratingAPlanReachesThePipelineGeneration) {
    std::vector<std::string> log;
    Map op;
    context.registerTranslator(&op, std::make_unique<RecordingTranslator>(context, &op, &root, &log, "t"));
    RecordingOutputTranslator output(context, &root, &log);
    // Links the output to the operator whose translator was registered above, so that the
    // generation can go on from the output to its input.
    output.inputOperator = &op;
    context.translators.push_back(&output);
    QueryStatement statement;
    // The exception is the expected end: it is raised only once the generation asks for morsels,
    // so getting this message shows that the earlier stages were passed.
    auto [code, message] = caught([&] { context.generatePlan(statement, output); });
    EXPECT_EQ(code, sqlstate::InternalError);
    EXPECT_EQ(message, "should be unreachable") << "the recording translator hands out no morsels";
    // The root pipeline got the first slot and was counted before the exception, and no further
    // pipeline came into being.
    EXPECT_EQ(root.localStateSlot, 0u);
    EXPECT_EQ(context.pipelineCount, 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
