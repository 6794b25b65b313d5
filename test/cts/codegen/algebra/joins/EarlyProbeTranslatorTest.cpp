#include "cts/codegen/algebra/joins/EarlyProbeTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/joins/EarlyProbe.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/codegen/algebra/joins/EarlyProbeTarget.hpp"
#include "cts/codegen/algebra/driver/TranslatorFactory.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace earlyprobetranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The keys the stand-in join can hold: 0 to 511
constexpr uint32_t bitmapJoinKeys = 512;
//---------------------------------------------------------------------------
/// A stand-in for a join translator, until the join translators exist: its
/// build side runs in a pipeline of its own and marks each key in a byte
/// table of the global state; probe tuples pass unchanged (the join's
/// result is its probe side). As a hash join (kind 1) it serves the early
/// probe by testing the key's byte.
class BitmapJoin : public OperatorTranslator, public EarlyProbeTarget {
    public:
    /// The translator kind
    int32_t kind;
    /// The build side's key
    IU* buildKey;
    /// The build side's pipeline
    std::unique_ptr<Pipeline> buildPipeline;
    /// The global-state offset of the key table
    uint32_t tableOffset = 0;

    /// Constructor; the build side's translator first, its pipeline listed
    /// as an input before or after the probe side's
    BitmapJoin(CompilationContext& context, Join* op, Pipeline* pipeline, IUSet&& required, int32_t kind, IU* buildKey, bool buildListedFirst)
        : OperatorTranslator(context, op, &pipeline->addTranslator(this, 0)), kind(kind), buildKey(buildKey) {
        tableOffset = context.allocateState(bitmapJoinKeys, 8);
        buildPipeline = std::make_unique<Pipeline>(this, 0, nullptr);
        {
            StateObjectGuard guard(context, buildPipeline.get(), false);
            IUSet buildRequired;
            buildRequired.insert(buildKey);
            context.createTranslator(op->getInput(0), buildPipeline.get(), std::move(buildRequired));
        }
        if (buildListedFirst) pipeline->addInputPipeline(buildPipeline.get(), nullptr);
        context.createTranslator(op->getInput(1), pipeline, std::move(required));
        if (!buildListedFirst) pipeline->addInputPipeline(buildPipeline.get(), nullptr);
    }

    int32_t translatorKind() override { return kind; }
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override {
        context->produce(op->getInput(1), deferred, streamPipelines, streamInitSteps, dependsOnStream);
    }
    /// The key's byte
    IRPtr keyByte(IRValue key) {
        CodeGen& codegen = *context->codegen;
        return context->statePointer(tableOffset).elementAtUnsigned(IRUInt32(&codegen, key.id), IRType(IRTypeKind::Int8));
    }
    void consume(ConsumerContext& consumer) override {
        CodeGen& codegen = *context->codegen;
        if (consumer.scope->pipeline != buildPipeline.get()) {
            consumer.consume();
            return;
        }
        SQLValue key = consumer.getIU(buildKey);
        keyByte(IRValue(&codegen, key.value)).store(IRType(IRTypeKind::Int8), IRUInt8(codegen, uint8_t(1)));
    }
    void emitEarlyProbe(ConsumerContext& consumer, EarlyProbe& probe) override {
        codegen().ifThen(earlyProbeCondition(consumer, probe, false), [&consumer]() {
            ConsumerContext passed(consumer);
            passed.consume();
        });
    }
    IRBool earlyProbeCondition(ConsumerContext& consumer, EarlyProbe& probe, bool /*ahead*/) override {
        SQLValue key = consumer.evaluate(probe.getIUs()[0].get());
        IRUInt8 marked(&codegen(), keyByte(IRValue(&codegen(), key.value)).load(IRType(IRTypeKind::Int8)));
        return marked != uint8_t(0);
    }
    bool cheapProbeTest() const override { return true; }
    bool prefetchesEarlyProbes() const override { return false; }
    IRUInt64 earlyProbeHash(ConsumerContext& /*consumer*/, EarlyProbe& /*probe*/) override { return IRUInt64(codegen(), 0ull); }
    void emitEarlyProbePrefetch(IRPtr /*hashes*/, IRUInt64 /*count*/) override {}
    CodeGen& codegen() const { return *context->codegen; }
};
//---------------------------------------------------------------------------
/// A context that compiles the join by the stand-in
class BitmapJoinContext : public CompilationContext {
    public:
    /// The join
    Join* join = nullptr;
    /// The stand-in's kind
    int32_t kind = 1;
    /// The build side's key
    IU* buildKey = nullptr;
    /// Is the build pipeline listed before the probe side's?
    bool buildListedFirst = true;

    /// Constructor
    explicit BitmapJoinContext(CodeGen& codegen) : CompilationContext(codegen, nullptr, false) {}

    OperatorTranslator& createTranslator(Operator* op, Pipeline* parent, IUSet&& requiredIUs) override {
        if (op != join) return CompilationContext::createTranslator(op, parent, std::move(requiredIUs));
        OperatorTranslator* result = storeTranslator(op, std::make_unique<BitmapJoin>(*this, join, parent, std::move(requiredIUs), kind, buildKey, buildListedFirst));
        translatorsUnderConstruction.erase(op);
        return *result;
    }
};
//---------------------------------------------------------------------------
/// How the plan is laid out
struct ProbeLayout {
    /// The stand-in's translator kind
    int32_t kind = 1;
    /// Does a temp lie between the early probe and the join?
    bool temp = false;
    /// Is the build pipeline listed before the probe side's?
    bool buildListedFirst = true;
};
//---------------------------------------------------------------------------
/// The probe-side values that pass the join Join(build keys, [temp]
/// EarlyProbe(probe values)), run with the workers; the probe side numbers
/// 0..probeCount-1 run in parallel above 100 rows
RunOutcome runProbedJoin(const std::vector<Cell>& buildKeys, int32_t probeCount, ProbeLayout layout, uint32_t workers) {
    std::vector<IU*> buildIUs, probeIUs;
    std::vector<Cell> probeValues;
    for (int32_t value = 0; value < probeCount; ++value) probeValues.push_back(value);
    OperatorPtr build(makeConstantColumn(buildKeys, buildIUs).release());
    OperatorPtr probed(makeConstantColumn(probeValues, probeIUs).release());
    auto* join = new Join(std::move(build), std::move(probed), ExpressionPtr(nullptr, std::make_unique<ComparisonExpression>(reference(buildIUs[0]), reference(probeIUs[0]), ComparisonMode::Equal)), JoinType::Inner, false);
    OperatorPtr tree(join);
    OperatorPtr& slot = *tree->getInputSlot(1);
    std::vector<ExpressionPtr> keys;
    keys.emplace_back(nullptr, reference(probeIUs[0]));
    Operator* probe = new EarlyProbe(OperatorPtr(slot.release()), join, std::move(keys));
    if (layout.temp) probe = new Temp(OperatorPtr(probe));
    slot.link(tree.get(), probe);

    CodeGen codegen(true);
    BitmapJoinContext context(codegen);
    context.join = join;
    context.kind = layout.kind;
    context.buildKey = buildIUs[0];
    context.buildListedFirst = layout.buildListedFirst;
    Pipeline root(nullptr, 0, nullptr);
    context.pipelines.push_back(&root);
    CollectingAcceptor acceptor;
    IURefExpression column(probeIUs[0]);
    CollectingOutput output(context, &root, &acceptor.rows, {&column});
    output.inputOperator = join;
    root.translators.front() = &output;
    {
        StateObjectGuard guard(context, &root, output.registersRootPipeline());
        IUSet required;
        required.insert(probeIUs[0]);
        context.createTranslator(join, &root, std::move(required));
    }
    context.translators.push_back(&output);
    std::unique_ptr<ExecutionPlan> plan;
    pipelinetestsupport::compilePlanForVM(codegen, context, output, plan);
    RunOutcome outcome;
    if (auto error = pipelinetestsupport::runPlan(*plan, workers)) outcome.sqlState = error->sqlState();
    outcome.rows = std::move(acceptor.rows.rows);
    std::sort(outcome.rows.begin(), outcome.rows.end());
    return outcome;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(EarlyProbeTranslator, DropsTheTuplesAHashJoinCannotMatch) {
    const std::vector<Cell> buildKeys = {3, 42, 42, 250, 499};
    const std::vector<Row> matching = {{3}, {42}, {250}, {499}};
    std::vector<Row> every;
    for (int32_t value = 0; value < 500; ++value) every.push_back({value});
    struct Case {
        const char* name;
        ProbeLayout layout;
        std::vector<Cell> build;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"hash join", {1, false, true}, buildKeys, matching},
        {"hash join over an empty build side", {1, false, true}, {}, {}},
        {"another join method", {0, false, true}, buildKeys, every},
        // The temp's input pipeline would run first; the early probe orders
        // it after the build side
        {"a temp between probe and join", {1, true, false}, buildKeys, matching},
        {"a temp, another join method", {0, true, false}, buildKeys, every},
    };
    for (auto& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            RunOutcome outcome = runProbedJoin(c.build, 500, c.layout, workers);
            EXPECT_EQ(outcome.sqlState, "");
            EXPECT_EQ(outcome.rows, c.rows);
        }
}
//---------------------------------------------------------------------------
TEST(EarlyProbeTranslator, IsTheFactorysChoiceForTheOperator) {
    EarlyProbe probe;
    EXPECT_STREQ(operatorTranslatorClassName(chooseOperatorTranslator(probe).translatorClass), "EarlyProbeTranslator");
    EXPECT_TRUE(hasOperatorTranslator(probe));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
