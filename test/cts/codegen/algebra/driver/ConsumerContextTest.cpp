/*
 * Checks how a ConsumerContext binds and caches values, hands tuples up a pipeline, emits
 * cancellation checks, evaluates conditions and manages strings that must be freed. Copies of a
 * context work on one shared scope and take their own entries back when they are destroyed, so the
 * nested blocks in the tests decide what is visible. Counting translators and providers return
 * invented value ids, which reveal the call that a value came from. Tests that need a result at
 * run time pass an emit function and a run struct to runEmitter; the function also leaves the
 * program text in the struct, where instructions are counted.
 */
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
#include "cts/codegen/algebra/driver/ModuleCompilation.hpp"
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace consumercontexttest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using namespace talvo::translatortest;
using talvo::generatedtest::nullableTextValue;
using std::string;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The text of the program generated so far
string programText(CodeGen& codegen) {
    StringOutputStream stream;
    // The dump covers everything generated so far in this generator, so counts taken from two
    // dumps of the same generator add up.
    codegen.dumpProgramTo(&stream, false);
    return stream.str();
}
//---------------------------------------------------------------------------
/// An expression translator that counts its evaluations and yields fresh value ids
class CountingTranslator : public ExpressionTranslator {
    public:
    /// The marker of the results
    uint8_t marker;
    /// The evaluations
    int calls = 0;
    /// Constructor
    CountingTranslator(CompilationContext& context, Expression* expression, uint8_t marker) : ExpressionTranslator(context, expression), marker(marker) {}
    // The first evaluation yields id 1000, the second 1001. No instruction stands behind these
    // ids, so they are fit for comparison but not for generating code.
    SQLValue evaluate(ConsumerContext&) override { return SQLValue{context->codegen, static_cast<uint32_t>(1000 + calls++), SQLValue::noValue, expression->getType(), marker}; }
};
//---------------------------------------------------------------------------
/// A provider that counts its calls and yields fresh value ids
class CountingProvider : public IUProvider {
    public:
    /// The code generator
    CodeGen* codegen;
    /// The calls
    int calls = 0;
    /// Constructor
    explicit CountingProvider(CodeGen* codegen) : codegen(codegen) {}
    // Starts at 500, apart from the ids of the counting translator, so an id tells which of the
    // two it came from.
    SQLValue provide(ConsumerContext&, IU* iu) override { return SQLValue{codegen, static_cast<uint32_t>(500 + calls++), SQLValue::noValue, iu->type, 0}; }
};
//---------------------------------------------------------------------------
/// A translator that records the position it consumes at and may consume further
class PositionTranslator : public OperatorTranslator {
    public:
    /// The positions seen, shared
    std::vector<uint32_t>* seen;
    /// Consume further?
    bool forward;
    /// Constructor
    PositionTranslator(CompilationContext& context, Pipeline* pipeline, std::vector<uint32_t>* seen, bool forward) : OperatorTranslator(context, nullptr, pipeline), seen(seen), forward(forward) {}
    void produce(std::vector<Pipeline*>&, std::vector<Pipeline*>&, std::vector<uint32_t>&, bool*) override {}
    void consume(ConsumerContext& consumer) override {
        // Noting the position before and after makes nested calls show up as a symmetric sequence
        // and reveals a position that was not restored.
        seen->push_back(consumer.position);
        if (forward) consumer.consume();
        seen->push_back(consumer.position);
    }
};
//---------------------------------------------------------------------------
/// A context over its own code generator, with a pipeline and a scope
struct ConsumerContextTest : ::testing::Test {
    /// The code generator
    CodeGen codegen{true};
    /// The compilation context
    CompilationContext context{codegen, nullptr, false};
    /// The pipeline
    Pipeline pipeline{nullptr, 0, nullptr};
    /// The scope
    IUScope scope{context, &pipeline, 0};
    /// An IU of a NOT NULL integer
    IU iu{integerType, "a"};

    /// A value with an id
    SQLValue value(uint32_t id, TypeWord type = integerType, uint8_t marker = 0) { return SQLValue{&codegen, id, SQLValue::noValue, type, marker}; }
    /// A counting translator installed for an expression
    CountingTranslator& countEvaluations(Expression& expression, uint8_t marker) {
        auto translator = std::make_unique<CountingTranslator>(context, &expression, marker);
        // Taken before the move; the object stays where it is when the map takes over ownership,
        // so the reference is good as long as the map entry is.
        CountingTranslator& result = *translator;
        // The entry is keyed by the address of the expression, so two equal but separate
        // expressions can have translators with separate counters.
        context.expressionTranslators[&expression] = std::move(translator);
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ConsumerContextTest, BindingsOfACopyEndWithIt) {
    ConsumerContext outer(scope, nullptr);
    // The marker goes in as 0 and comes back as 1.
    EXPECT_EQ(outer.bindIU(&iu, value(1)).lifetime, 1) << "a bound value is never a temporary";
    {
        ConsumerContext inner(outer);
        inner.bindIU(&iu, value(2, integerType, 2));
        // The copy binds the same IU twice. Its end has to undo both bindings and bring back value
        // 1, not stop at value 2.
        inner.bindIU(&iu, value(3));
        EXPECT_EQ(outer.getIU(&iu).value, 3u) << "the scope is shared";
    }
    EXPECT_EQ(outer.getIU(&iu).value, 1u);
    {
        ConsumerContext inner(outer);
        CountingProvider provider(&codegen);
        // A provider bound later hides the value that is already bound, until the copy ends and
        // the value 1 shows through again.
        inner.bindIUProvider(&iu, &provider);
        EXPECT_EQ(inner.getIU(&iu).value, 500u);
    }
    EXPECT_EQ(outer.getIU(&iu).value, 1u);
}
//---------------------------------------------------------------------------
TEST_F(ConsumerContextTest, AProviderIsAskedOncePerBindingContext) {
    CountingProvider provider(&codegen);
    ConsumerContext outer(scope, nullptr);
    outer.bindIUProvider(&iu, &provider);
    {
        ConsumerContext inner(outer);
        EXPECT_EQ(inner.getIU(&iu).value, 500u);
        // The outer context sees the value that the copy's read produced, because both look into
        // the same scope, and so the provider is not asked again.
        EXPECT_EQ(outer.getIU(&iu).value, 500u);
        EXPECT_EQ(provider.calls, 1);
    }
    // The provider was bound by the outer context and is still there, but the generated value 500
    // went with the copy that read it. Code emitted inside a copy may lie on a path that later
    // code does not share, so the value is generated anew and then kept.
    EXPECT_EQ(outer.getIU(&iu).value, 501u) << "the value generated inside the copy is forgotten";
    EXPECT_EQ(outer.getIU(&iu).value, 501u);
    EXPECT_EQ(provider.calls, 2);
}
//---------------------------------------------------------------------------
TEST_F(ConsumerContextTest, AnIUNeitherBoundNorProvidedIsAnInternalError) {
    ConsumerContext consumer(scope, nullptr);
    // The message carries the IU's name in quotes, and the whole pair of code and text is
    // compared.
    EXPECT_EQ(caught([&] { consumer.getIU(&iu); }), std::make_pair(sqlstate::InternalError, string("requested IU \"a\" not found")));
    CountingProvider provider(&codegen);
    {
        ConsumerContext inner(consumer);
        // Bound but never asked; once the block ends, the lookup must fail exactly as before and
        // not reach the departed binding.
        inner.bindIUProvider(&iu, &provider);
    }
    EXPECT_EQ(caught([&] { consumer.getIU(&iu); }), std::make_pair(sqlstate::InternalError, string("requested IU \"a\" not found"))) << "the provider left with its context";
}
//---------------------------------------------------------------------------
TEST_F(ConsumerContextTest, ANullableValueOfANotNullIULosesItsIndicator) {
    ConsumerContext consumer(scope, nullptr);
    // Id 1 is the value and id 2 its null indicator.
    SQLValue nullable{&codegen, 1, 2, nullableIntegerType, 0};
    consumer.bindIU(&iu, nullable);
    SQLValue got = consumer.getIU(&iu);
    // The type of the value differs from that of the IU only in the nullable bit, so binding
    // removes the indicator and takes over the NOT NULL type.
    EXPECT_EQ(got.isNull, SQLValue::noValue);
    EXPECT_EQ(got.type, integerType);
    IU other(bigintType, "b");
    // Bigint and integer differ in more than the nullable bit, so here the value is kept as it
    // came, with its indicator.
    consumer.bindIU(&other, nullable);
    EXPECT_EQ(consumer.getIU(&other).isNull, 2u) << "only the same type without the nullable bit drops it";
}
//---------------------------------------------------------------------------
TEST_F(ConsumerContextTest, OnlyStableValuesAreCachedAndOnlyWhileTheirContextLives) {
    // Two separate objects with equal content, and a third that differs, each with its own
    // counter.
    ConstExpression five(Value::makeInt32(integerType, 5)), alsoFive(Value::makeInt32(integerType, 5)), computed(Value::makeInt32(integerType, 6));
    NaryExpression clock(operation::ClockTimestamp);
    CountingTranslator& fiveCalls = countEvaluations(five, 2);
    CountingTranslator& alsoFiveCalls = countEvaluations(alsoFive, 2);
    CountingTranslator& computedCalls = countEvaluations(computed, 0);
    CountingTranslator& clockCalls = countEvaluations(clock, 2);
    // The last check relies on this: a clock that did not count as volatile would be evaluated
    // once and shared.
    ASSERT_TRUE(clock.isVolatile());
    ConsumerContext consumer(scope, nullptr);
    {
        ConsumerContext inner(consumer);
        // This evaluation yields 1000 and is remembered only for the life of the copy.
        inner.evaluate(&five);
    }
    // An id of 1001 means a second evaluation; 1000 would have been the forgotten entry of the
    // copy.
    EXPECT_EQ(consumer.evaluate(&five).value, 1001u) << "cached only while the copy lived";
    EXPECT_EQ(consumer.evaluate(&alsoFive).value, 1001u) << "structurally equal expressions share the entry";
    EXPECT_EQ(fiveCalls.calls, 2);
    // The translator of the second object is not called at all, since the lookup compares the
    // structure and not the address.
    EXPECT_EQ(alsoFiveCalls.calls, 0);
    consumer.evaluate(&computed);
    consumer.evaluate(&computed);
    EXPECT_EQ(computedCalls.calls, 1) << "a computed value that is no string is shared";
    consumer.evaluate(&clock);
    consumer.evaluate(&clock);
    // Marker 2 alone would allow sharing, as with the constants above, but two readings of a clock
    // may differ, so each request evaluates it.
    EXPECT_EQ(clockCalls.calls, 2);
}
//---------------------------------------------------------------------------
TEST_F(ConsumerContextTest, ConsumeHandsTheTupleUpAndRestoresThePosition) {
    std::vector<uint32_t> seen;
    PositionTranslator top(context, &pipeline, &seen, false), middle(context, &pipeline, &seen, true), source(context, &pipeline, &seen, true);
    // The list runs from the top down to the source, while positions count from its end: source 0,
    // middle 1, top 2.
    pipeline.translators = {&top, &middle, &source};
    ConsumerContext consumer(scope, &source);
    EXPECT_EQ(consumer.position, 0u);
    consumer.consume();
    // The source hands over at position 1, where middle notes 1 and consumes further; top notes 2
    // twice without forwarding, and middle notes 1 again once control is back.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 2, 1}));
    EXPECT_EQ(consumer.position, 0u);
    EXPECT_EQ(ConsumerContext(scope, &middle).position, 1u);
    EXPECT_EQ(ConsumerContext(scope, nullptr).position, 0u) << "without holder the context consumes as the source";
    ConsumerContext atTop(scope, &top);
    EXPECT_EQ(caught([&] { atTop.consume(); }).first, sqlstate::InternalError) << "the owner ends the chain";
    // The position is restored even when consuming ends in an exception.
    EXPECT_EQ(atTop.position, 2u);
}
// Compares the code for a tuple with and without a counter. A nonzero globalCounterOffset makes
// the hand-over count the tuple, but the counting itself goes to the slot at localCounterOffset in
// local state.
TEST_F(ConsumerContextTest, AnAnalysedProducerCountsItsTuplesInLocalState) {
    std::vector<uint32_t> seen;
    PositionTranslator top(context, &pipeline, &seen, false), source(context, &pipeline, &seen, false);
    pipeline.translators = {&top, &source};
    uint32_t step = context.addPlanStep();
    context.beginPlanStep(step, {});
    // Both runs generate into the same open step, so the second text contains the first one as
    // well.
    auto programOf = [&](uint32_t counterOffset) {
        source.globalCounterOffset = counterOffset;
        source.localCounterOffset = 40;
        ConsumerContext consumer(scope, &source);
        consumer.consume();
        emitBumpResultValue(consumer);
        return programText(codegen);
    };
    // Has to come first: after the counted run, its load would show up in this text too.
    string plain = programOf(0);
    string counted = programOf(224);
    EXPECT_EQ(countOf(plain, "load int64"), 0u) << plain;
    // Reading the counter is the single 64-bit load in the whole text; the run without counter
    // adds none.
    EXPECT_EQ(countOf(counted, "load int64"), 1u) << counted;
    EXPECT_EQ(countOf(counted, "%localState, i64 40"), 1u) << "the counter's offset in local state";
    EXPECT_EQ(countOf(counted, "bumpResultValue"), 3u) << "declared once, called twice";
    // Each run adds a pair of ones from top, which sits at position 1 and does not forward.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 1, 1, 1}));
    // The step is still open after the last tuple and is given its return before it is closed.
    context.emitReturn(0);
    context.currentStep.reset();
}
//---------------------------------------------------------------------------
TEST_F(ConsumerContextTest, CancellationBranchesToTheFunctionsCancellationBlock) {
    uint32_t step = context.addPlanStep();
    context.beginPlanStep(step, {});
    // May be 0, meaning that the function has no such block yet. Both starting points are accepted
    // below: the check has to create the block, or keep the one that exists.
    uint32_t cancellation = codegen.getFunctionBuilder()->cancellationBlock();
    ConsumerContext consumer(scope, nullptr);
    consumer.checkCancellation();
    EXPECT_NE(codegen.getFunctionBuilder()->cancellationBlock(), 0u);
    EXPECT_TRUE(cancellation == 0 || codegen.getFunctionBuilder()->cancellationBlock() == cancellation);
    EXPECT_FALSE(codegen.isTerminated()) << "the loop continues in a new block";
    context.emitReturn(0);
    context.currentStep.reset();
    string program = programText(codegen);
    // One check costs one conditional branch and one atomic load; since the text covers the whole
    // program, the step may contain no others.
    EXPECT_EQ(countOf(program, "  condbr "), 1u) << program;
    EXPECT_EQ(countOf(program, "atomicload"), 1u) << program;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A job without morsels that records its stop
class StopRecordingJob final : public JobBase {
    public:
    /// Whether stop was called
    bool stopped = false;
    bool isSingleMorsel() override { return true; }
    PickResult pickStaticMorsel(uint32_t, void*) override { return PickResult::NothingLeft; }
    JobProgress progress() override { return {}; }
    void stop() override { stopped = true; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ConsumerContextTest, AStoppedJobEndsTheMorselAtTheScopesExit) {
    // The step returns 1 past the check and 2 from the morsel scope's exit
    uint32_t step = context.addPlanStep();
    context.beginPlanStep(step, {});
    uint32_t exit = codegen.createBlock("exit");
    {
        // The last argument names the block that ends the morsel, where the scope of the fixture
        // passes 0. The check below branches there when the job has been stopped.
        IUScope morsel(context, &pipeline, exit);
        ConsumerContext consumer(morsel, nullptr);
        consumer.checkCancellation();
    }
    // The check leaves the insert position in the block that continues the loop, so this return is
    // the path of a job that was not stopped.
    codegen.returnValue(IRUInt32(codegen, 1));
    codegen.setInsertBlock(exit);
    codegen.returnValue(IRUInt32(codegen, 2));
    context.currentStep.reset();
    std::unique_ptr<ExecutionPlan> plan;
    compileModule(plan, codegen, context, nullptr, CompilationMode::Interpreted, 0);

    uint32_t alignment = 0;
    // Zeroed, so the transaction is never canceled in this test and the change from 1 to 2 is due
    // to the stopped job alone.
    std::vector<uint64_t> transaction(irTypeOfTransaction().sizeAndAlignment(&alignment) / 8 + 1);
    alignas(64) uint8_t state[256] = {};
    uint8_t* transactionPointer = reinterpret_cast<uint8_t*>(transaction.data());
    memcpy(state, &transactionPointer, sizeof(transactionPointer));
    auto* header = reinterpret_cast<GlobalStateHeader*>(state);
    EXPECT_EQ(ExecutionPlan::callStep(&plan->steps[step], header, nullptr), 1u);
    // The job is built in place inside the header, so nothing is allocated, and the test has to
    // call the destructor itself.
    auto* job = new (header->jobArea) StopRecordingJob();
    // Tells the header that a job lives in its area; it has to follow the construction, since
    // stopJob then calls into that object.
    header->setJobConstructed(1);
    ExecutionPlan::stopJob(header);
    EXPECT_TRUE(job->stopped) << "the job hears of the stop";
    EXPECT_EQ(ExecutionPlan::callStep(&plan->steps[step], header, nullptr), 2u);
    // The mark is cleared before the job is destroyed, so the header never announces an object
    // that is gone.
    header->setJobConstructed(0);
    job->~StopRecordingJob();
    // Clearing the mark also ends the effect of the stop: the same step passes its check again.
    EXPECT_EQ(ExecutionPlan::callStep(&plan->steps[step], header, nullptr), 1u);
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An AND of the IUs or the key pairs, and what the run showed
struct ConditionRun {
    /// The IUs bound to the arguments
    std::vector<IU*> ius;
    /// The condition; null: combineConditions of the first half of the arguments with the second
    Expression* condition = nullptr;
    /// The program text
    string program;
};
//---------------------------------------------------------------------------
/// evaluateCondition, or the match of the key pairs as a bool
void emitConditionRun(void* state, SQLValue* arguments, SQLValue& output) {
    auto* run = static_cast<ConditionRun*>(state);
    CodeGen& codegen = *output.codegen;
    CompilationContext context(codegen, nullptr, false);
    Pipeline pipeline(nullptr, 0, nullptr);
    IRBool result;
    // The two modes share the result handling below. A condition is evaluated through a consumer
    // with real translators, while key pairs go straight to combineConditions.
    if (run->condition) {
        context.createExpressionTranslator(run->condition, &pipeline);
        IUScope scope(context, &pipeline, 0);
        ConsumerContext consumer(scope, nullptr);
        // The IUs and the arguments run in parallel, so the order in run->ius has to match the
        // order of the values given to runEmitter.
        for (size_t index = 0; index < run->ius.size(); ++index) consumer.bindIU(run->ius[index], arguments[index]);
        result = consumer.evaluateCondition(run->condition);
    } else {
        // The left keys fill the first half of the arguments and the right keys the second: with
        // four arguments the pairs are 0 with 2 and 1 with 3. The IUs serve only for the count
        // here.
        uint32_t count = static_cast<uint32_t>(run->ius.size() / 2);
        uint32_t mismatch = codegen.createBlock("mismatch"), join = codegen.createBlock("join");
        // Branches to mismatch as soon as a batch of pairs differs, and otherwise leaves the
        // insert position where all pairs have matched.
        combineConditions(arguments, arguments + count, nullptr, count, mismatch);
        IRBool yes(codegen, true);
        // Asked for only now, because combineConditions may have moved on to a new block. The phi
        // has to name the block that really branches to join, not the one where the comparison
        // began.
        uint32_t matched = codegen.currentBlock();
        codegen.branch(join);
        codegen.setInsertBlock(mismatch);
        IRBool no(codegen, false);
        codegen.branch(join);
        codegen.setInsertBlock(join);
        // Selects true when control came from the matched side and false when it came from
        // mismatch.
        result = IRBool(&codegen, codegen.phi2(matched, yes.id, mismatch, no.id));
    }
    output = SQLValue{&codegen, result.id, SQLValue::noValue, typeword::make(SqlTypeId::Bool), 0};
    // The text is taken once the result exists, so the counts in the tests include the final join.
    run->program = programText(codegen);
}
//---------------------------------------------------------------------------
/// The run of a condition over values of the given types
string runCondition(ConditionRun& run, const std::vector<Value>& values) {
    // Owns the IUs for this one run. The pointers placed in run.ius end with this function, and
    // the next call clears them before it adds its own.
    std::vector<std::unique_ptr<IU>> ius;
    run.ius.clear();
    for (const Value& value : values) {
        ius.push_back(std::make_unique<IU>(value.type, "k"));
        run.ius.push_back(ius.back().get());
    }
    return generatedtest::textOf(generatedtest::runEmitter(typeword::make(SqlTypeId::Bool), values, &emitConditionRun, &run));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ConsumerContextCondition, AConjunctThatIsNullMakesTheConditionFalse) {
    Value t = Value::makeBool(nullableBoolType, true), f = Value::makeBool(nullableBoolType, false), null = Value::makeNull(nullableBoolType);
    struct Case {
        Value a, b;
        string expected;
    };
    // In SQL, true AND NULL is NULL; a condition has to decide, and it counts as false here, so
    // the result is "f" and not a NULL. The NULL is tried on both sides, as either conjunct may
    // come first.
    const Case cases[] = {{t, t, "t"}, {t, null, "f"}, {null, t, "f"}, {t, f, "f"}};
    for (const Case& c : cases) {
        IU a(nullableBoolType, "a"), b(nullableBoolType, "b");
        std::vector<ExpressionPtr> arguments;
        // The expression refers to the IU objects themselves, so the same two objects have to be
        // bound in run.ius below.
        arguments.emplace_back(ExpressionParent(), std::make_unique<IURefExpression>(&a));
        arguments.emplace_back(ExpressionParent(), std::make_unique<IURefExpression>(&b));
        NaryExpression conjunction(operation::And, std::move(arguments));
        ConditionRun run;
        run.condition = &conjunction;
        std::vector<Value> values{c.a, c.b};
        run.ius = {&a, &b};
        EXPECT_EQ(generatedtest::textOf(generatedtest::runEmitter(typeword::make(SqlTypeId::Bool), values, &emitConditionRun, &run)), c.expected) << c.a.toText() << " AND " << c.b.toText();
    }
    CodeGen codegen(true);
    CompilationContext context(codegen, nullptr, false);
    Pipeline pipeline(nullptr, 0, nullptr);
    IUScope scope(context, &pipeline, 0);
    ConsumerContext consumer(scope, nullptr);
    NaryExpression empty(operation::And, {});
    // An empty conjunction is true, and it is known as the constant 1 while generating, so nothing
    // has to be run. No translator was created for it either.
    EXPECT_EQ(consumer.evaluateCondition(&empty).constantValue(), 1u);
}
//---------------------------------------------------------------------------
TEST(ConsumerContextCondition, KeyPairsShareABranchUpToEightAndStringsStartABatch) {
    // Both sides hold 0 to count - 1, except that the right side has -1 at differentAt: two pairs
    // with differentAt 1 give 0, 1, 0, -1. A differentAt of -1 matches no index and leaves the
    // sides equal.
    auto integers = [](int count, int differentAt) {
        std::vector<Value> values;
        for (int side = 0; side < 2; ++side)
            for (int index = 0; index < count; ++index) values.push_back(Value::makeInt32(nullableIntegerType, (side && index == differentAt) ? -1 : index));
        return values;
    };
    // The condition stays null, so each run below takes the path through combineConditions. The
    // program text is replaced by every run.
    ConditionRun run;
    EXPECT_EQ(runCondition(run, integers(9, -1)), "t");
    EXPECT_LT(run.program.find("  condbr "), run.program.find("extractdata128")) << "the text comparison sits behind the integer's branch";
    // The difference is in the ninth pair, beyond the first batch of eight, so the second batch
    // has to be able to reject as well.
    EXPECT_EQ(runCondition(run, integers(9, 8)), "f");
    // Here the first batch already fails, and its branch must lead to the same mismatch block.
    EXPECT_EQ(runCondition(run, integers(9, 0)), "f");
    EXPECT_EQ(runCondition(run, integers(8, -1)), "t");
    // Eight pairs are folded into one value and tested by a single branch.
    EXPECT_EQ(countOf(run.program, "  condbr "), 1u);
    Value null = Value::makeNull(nullableIntegerType);
    // The values are listed by side, not by pair: NULL and 1 on the left, NULL and 1 on the right.
    // Key comparison treats two NULLs as equal, unlike the SQL operator =.
    EXPECT_EQ(runCondition(run, {null, Value::makeInt32(nullableIntegerType, 1), null, Value::makeInt32(nullableIntegerType, 1)}), "t") << "NULL keys match NULL keys";
    EXPECT_EQ(runCondition(run, {null, Value::makeInt32(nullableIntegerType, 1)}), "f");
    // The pairs are integer with integer and text with text. The text comes second, so the branch
    // on the integers can skip its comparison.
    std::vector<Value> mixed{Value::makeInt32(nullableIntegerType, 1), nullableTextValue("x"), Value::makeInt32(nullableIntegerType, 1), nullableTextValue("x")};
    EXPECT_EQ(runCondition(run, mixed), "t");
    EXPECT_LT(run.program.find("  condbr "), run.program.find("extractdata128")) << "the text comparison sits behind the integer's branch";
    // Index 3 is the text of the right side. The integers still agree, so the outcome depends on
    // the comparison behind the branch.
    mixed[3] = nullableTextValue("y");
    EXPECT_EQ(runCondition(run, mixed), "f");
    // No pairs at all count as a match.
    EXPECT_EQ(runCondition(run, {}), "t");
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What a transient string goes through
enum class Ownership { Dropped, FreedOnBothArms, Released, CastChecked };
/// A transient run and the program it left
struct TransientRun {
    /// The path
    Ownership ownership;
    /// The program text
    string program;
};
//---------------------------------------------------------------------------
/// A computed string made transient, then dropped, freed on both arms of a
/// branch or released; CastChecked casts the value to integer with a failure
/// condition and yields whether it failed
void emitTransientRun(void* state, SQLValue* arguments, SQLValue& output) {
    auto* run = static_cast<TransientRun*>(state);
    CodeGen& codegen = *output.codegen;
    SQLValue argument = arguments[0];
    // Marks the string as computed, which is what makes fromValue below turn it into a value that
    // has to be freed.
    argument.lifetime = 0;
    // The paths that handle strings yield this constant true, so their run only shows that the
    // code executes; the cast below replaces it by the failure flag.
    output = SQLValue{&codegen, IRBool(codegen, true).id, SQLValue::noValue, typeword::make(SqlTypeId::Bool), 0};
    if (run->ownership == Ownership::CastChecked) {
        CompilationContext context(codegen, nullptr, false);
        Pipeline pipeline(nullptr, 0, nullptr);
        IU iu(argument.type, "t");
        IURefExpression reference(&iu);
        context.createExpressionTranslator(&reference, &pipeline);
        IUScope scope(context, &pipeline, 0);
        ConsumerContext consumer(scope, nullptr);
        consumer.bindIU(&iu, argument);
        IRBool failure, nullIndicator;
        // Passing the address of a failure condition asks the cast to report a failure there, so
        // that the caller can decide what to do with it.
        TransientValue cast = consumer.evaluateAs(&reference, nullableIntegerType, &failure, &nullIndicator);
        EXPECT_FALSE(nullIndicator.isPresent()) << "a nullable target holds the NULL itself";
        // The condition may be absent, in which case nothing can fail and a constant false is
        // reported.
        output.value = failure.isPresent() ? failure.id : IRBool(codegen, false).id;
    } else {
        // If nothing else happens to it, the destructor at the end of this block emits the free.
        // The program text is taken after the block for that reason.
        TransientValue value = TransientValue::fromValue(argument);
        if (run->ownership == Ownership::FreedOnBothArms) {
            // The null indicator merely serves as a condition that is unknown while generating.
            // Both arms free the same object, and each has to emit its own call, since only one of
            // them runs; the destructor then must add no third one.
            codegen.ifThenElse(IRBool(&codegen, argument.isNull), [&]() { value.free(); }, [&]() { value.free(); });
        } else if (run->ownership == Ownership::Released) {
            // Release gives up ownership: the result is an ordinary computed string with marker 0,
            // and the caller has to free it, as the next lines do. The destructor no longer emits
            // a free of its own.
            SQLValue released = value.release();
            EXPECT_EQ(released.lifetime, 0);
            freeTransientValue(released);
        }
    }
    run->program = programText(codegen);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ConsumerContextTransientValue, AnOwnedStringIsFreedOncePerPath) {
    // The counts refer to calls in the program text, not to calls executed at run time.
    struct Case {
        Ownership ownership;
        size_t frees;
        size_t handOvers;
    };
    // Two frees in the text for the branch are still one per path, as the arms exclude each other.
    // Only the released string needs a hand-over back to a temporary.
    const Case cases[] = {{Ownership::Dropped, 1, 0}, {Ownership::FreedOnBothArms, 2, 0}, {Ownership::Released, 1, 1}};
    for (const Case& c : cases) {
        TransientRun run{c.ownership, {}};
        EXPECT_EQ(generatedtest::textOf(generatedtest::runEmitter(typeword::make(SqlTypeId::Bool), {nullableTextValue("a string of some length")}, &emitTransientRun, &run)), "t");
        // The pattern starts with the call instruction, so a declaration of the function is not
        // counted.
        EXPECT_EQ(countOf(run.program, "call void freeTransient"), c.frees) << run.program;
        EXPECT_EQ(countOf(run.program, "makeTransientTemporary ("), c.handOvers);
        EXPECT_EQ(countOf(run.program, "makeTemporaryTransientNull ("), 1u) << "a nullable temporary becomes transient";
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A string bound to an IU with a marker and read twice while its context lives
struct BindingRun {
    /// The marker of the bound value
    uint8_t marker;
    /// The markers the two reads saw
    uint8_t readMarkers[2] = {0, 0};
    /// The program text
    string program;
};
//---------------------------------------------------------------------------
/// Binds the argument, compares two reads of the IU and ends the context;
/// yields whether the reads are equal
void emitBindingRun(void* state, SQLValue* arguments, SQLValue& output) {
    auto* run = static_cast<BindingRun*>(state);
    CodeGen& codegen = *output.codegen;
    SQLValue argument = arguments[0];
    // Replaces the marker the argument came with, so one string can stand for each kind of value.
    argument.lifetime = run->marker;
    CompilationContext context(codegen, nullptr, false);
    Pipeline pipeline(nullptr, 0, nullptr);
    IU iu(argument.type, "t");
    IUScope scope(context, &pipeline, 0);
    {
        // The block ends the context before the text is taken, so a free emitted by its end is
        // part of the counts.
        ConsumerContext consumer(scope, nullptr);
        consumer.bindIU(&iu, argument);
        SQLValue first = consumer.getIU(&iu), second = consumer.getIU(&iu);
        run->readMarkers[0] = first.lifetime;
        run->readMarkers[1] = second.lifetime;
        // The comparison has to be generated inside the block, because a string owned by the
        // context is freed when the context ends.
        output = SQLValue{&codegen, conditionValue(emitIsNotDistinctFrom(first, second, nullptr), false).id, SQLValue::noValue, typeword::make(SqlTypeId::Bool), 0};
    }
    run->program = programText(codegen);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ConsumerContextTransientValue, ABoundComputedStringIsOwnedByTheBindingContext) {
    // A computed string (marker 0) would be freed by its first reader; bound,
    // it becomes transient, every read shares it and the context frees it once
    struct Case {
        uint8_t marker;
        size_t conversions;
        size_t frees;
    };
    // Only marker 0 makes the context the owner, with one conversion and one free however often
    // the IU is read. Values with marker 1 or 2 are bound without either.
    const Case cases[] = {{0, 1, 1}, {1, 0, 0}, {2, 0, 0}};
    for (const Case& c : cases) {
        // The two read markers start as 0, the value that is rejected below, so an emitter that
        // did not record its reads would fail the test.
        BindingRun run{c.marker};
        EXPECT_EQ(generatedtest::textOf(generatedtest::runEmitter(typeword::make(SqlTypeId::Bool), {nullableTextValue("a string longer than twelve bytes")}, &emitBindingRun, &run)), "t") << int(c.marker);
        EXPECT_EQ(countOf(run.program, "makeTemporaryTransientNull ("), c.conversions) << int(c.marker) << run.program;
        EXPECT_EQ(countOf(run.program, "call void freeTransient"), c.frees) << int(c.marker) << run.program;
        for (uint8_t marker : run.readMarkers) EXPECT_NE(marker, 0) << "a reader never receives a string it would free";
    }
}
//---------------------------------------------------------------------------
TEST(ConsumerContextTransientValue, ACheckedCastReportsItsFailureInsteadOfRaising) {
    struct Case {
        int64_t value;
        string failed;
    };
    // 12 fits into a 32-bit integer, while 2 to the power of 40 is 1099511627776 and exceeds its
    // maximum of 2147483647. The cast of the 1 is needed because shifting a plain int by 40 is
    // undefined.
    const Case cases[] = {{12, "f"}, {int64_t(1) << 40, "t"}};
    for (const Case& c : cases) {
        TransientRun run{Ownership::CastChecked, {}};
        Value value = Value::makeInt64(typeword::make(SqlTypeId::BigInt, 0, 0, true), c.value);
        // The run itself ends normally in both cases; the out-of-range value shows up as "t" in
        // the result and not as an exception.
        EXPECT_EQ(generatedtest::textOf(generatedtest::runEmitter(typeword::make(SqlTypeId::Bool), {value}, &emitTransientRun, &run)), c.failed) << c.value;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
