/*
 * Checks what the common part of an operator translator does on construction and how an output
 * translator passes produce on to its input. Recording translators stand in for real ones: they
 * are built against the fixture's context and root pipeline, and the tests then inspect their
 * fields, the recorded calls and the state left in the context. Construction order matters,
 * because a translator takes its counter offsets and its scope flag from the context as it is at
 * that moment.
 */
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/AnalyzePlan.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/codegen/algebra/driver/AnalyzePlanTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace operatortranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::translatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A context over its own code generator, with a root pipeline
struct OperatorTranslatorTest : ::testing::Test {
    /// The code generator
    CodeGen codegen;
    /// The context
    CompilationContext context{codegen, nullptr, false};
    /// The root pipeline
    Pipeline root{nullptr, 0, nullptr};
    /// The log of the recording translators
    std::vector<std::string> log;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(OperatorTranslatorTest, DisplayNamesAreKindNamesAndTableScansAddTheirTable) {
    Map map;
    GroupBy groupBy;
    EXPECT_EQ(RecordingTranslator(context, &map, &root, &log, "").displayName(), "map");
    EXPECT_EQ(RecordingTranslator(context, &groupBy, &root, &log, "").displayName(), "groupby");
    struct Case {
        const char* table;
        const char* name;
    };
    // ASCII letters and digits survive with their case; the dash, the blank, the underscore and
    // non-ASCII bytes are dropped. A table name with nothing left over still yields the bare
    // prefix.
    const Case cases[] = {{"my-table 2", "tablescan_mytable2"}, {"-- ", "tablescan_"}, {"Ab9_\xC3\xA4z", "tablescan_Ab9z"}};
    for (auto& c : cases) {
        CatalogTable table(0, 0, c.table);
        TableScan scan(&table, {}, TableObjectId());
        EXPECT_EQ(RecordingTranslator(context, &scan, &root, &log, "").displayName(), c.name) << c.table;
    }
}
//---------------------------------------------------------------------------
TEST_F(OperatorTranslatorTest, OnlyTrackedOperatorsOfAnAnalysedPlanGetCounters) {
    Map tracked, untracked;
    // Built before any analysed plan is known to the context, so both offsets stay 0, the value
    // that marks a translator without counters.
    RecordingTranslator plain(context, &tracked, &root, &log, "");
    EXPECT_EQ(plain.globalCounterOffset, 0u);
    EXPECT_EQ(plain.localCounterOffset, 0u);

    // An analysed plan over a one-row table whose third reference is the tracked map; the others name no operator
    std::vector<AnalyzePlan::PlanReference> references(3);
    // Set before the references are moved into the operator below. The index 2 chosen here is what
    // the counter index and the offset slot must show later.
    references[2].op.set(&tracked);
    AnalyzePlan analyzeOp(OperatorPtr(new InlineTable({}, 1, {})), "{}", std::move(references), {}, std::make_unique<IU>(typeword::make(SqlTypeId::Text), ""), false);
    // Constructing this translator enters it in the context, and translators built from here on
    // look up their operator in it.
    AnalyzePlanTranslator analyze(context, &analyzeOp, &root, nullptr);
    EXPECT_EQ(context.analyzePlan, &analyze);
    EXPECT_EQ(analyze.counterIndexes.at(&tracked), 2u);
    // Both sizes are deliberately not multiples of 8, to make the rounding visible: 217 goes up to
    // 224 and 33 up to 40.
    context.globalStateSize = 217;
    root.localStateSize = 33;
    RecordingTranslator counted(context, &tracked, &root, &log, "");
    EXPECT_EQ(counted.globalCounterOffset, 224u);
    EXPECT_EQ(counted.localCounterOffset, 40u);
    // There is one slot per plan reference, including those that name no operator; the tracked map
    // fills slot 2.
    ASSERT_EQ(analyze.globalCounterOffsets.size(), 3u);
    EXPECT_EQ(analyze.globalCounterOffsets[2], 224u);
    RecordingTranslator other(context, &untracked, &root, &log, "");
    EXPECT_EQ(other.globalCounterOffset, 0u);
    // The tracked map's global counter takes 8 bytes, 224 + 8 = 232. The untracked map must not
    // have added to that.
    EXPECT_EQ(context.globalStateSize, 232u);
    // The analysing translator is a local and is destroyed before the fixture's context, which
    // must not keep a pointer to it.
    context.analyzePlan = nullptr;
}
//---------------------------------------------------------------------------
TEST_F(OperatorTranslatorTest, StateObjectScopeIsRecordedAtConstruction) {
    Map op;
    Pipeline inner(nullptr, 0, nullptr);
    {
        // A guard created with false must leave the scope flag unset, though it is alive while the
        // translator is built.
        StateObjectGuard uncounted(context, &inner, false);
        EXPECT_FALSE(RecordingTranslator(context, &op, &root, &log, "").insideStateObjectScope);
    }
    {
        StateObjectGuard counted(context, &inner, true);
        EXPECT_TRUE(RecordingTranslator(context, &op, &root, &log, "").insideStateObjectScope);
    }
    // Both guards have ended with their blocks, so the effect of the counted one must be gone
    // again.
    EXPECT_FALSE(RecordingTranslator(context, &op, &root, &log, "").insideStateObjectScope);
}
//---------------------------------------------------------------------------
TEST_F(OperatorTranslatorTest, TheOutputProducesThroughItsInputWithTheSameArguments) {
    Map rootOp;
    auto input = std::make_unique<RecordingTranslator>(context, &rootOp, &root, &log, "input");
    // Ownership moves to the context on registration, so the raw pointer is kept for inspecting
    // the recorded calls afterwards.
    RecordingTranslator* inputPointer = input.get();
    context.registerTranslator(&rootOp, std::move(input));
    RecordingOutputTranslator output(context, &root, &log);
    EXPECT_EQ(output.op->getKind(), OperatorKind::Map) << "its own pseudo-operator";
    // The output registers itself under its pseudo-operator, so it can be found like any other
    // translator, yet it does not claim the root pipeline.
    EXPECT_EQ(context.findTranslator(output.op), &output);
    EXPECT_FALSE(output.registersRootPipeline());
    EXPECT_EQ(&output.programOf(), &codegen);
    // The output reaches its input through this operator, under which the recording translator was
    // registered above; it must be set before produce is called.
    output.inputOperator = &rootOp;
    std::vector<Pipeline*> deferred, streams;
    std::vector<uint32_t> initSteps;
    bool dependsOnStream = false;
    output.produce(deferred, streams, initSteps, &dependsOnStream);
    ASSERT_EQ(inputPointer->produced.size(), 1u);
    auto& call = inputPointer->produced[0];
    // Addresses are compared, not contents: the input has to work on the caller's own vectors and
    // flag, since additions to copies would be lost to the caller.
    EXPECT_EQ(call.deferred, &deferred);
    EXPECT_EQ(call.streamPipelines, &streams);
    EXPECT_EQ(call.streamInitSteps, &initSteps);
    EXPECT_EQ(call.dependsOnStream, &dependsOnStream);
}
//---------------------------------------------------------------------------
TEST_F(OperatorTranslatorTest, OutputColumnsGetExpressionTranslators) {
    ConstExpression column(Value::makeInt32(typeword::make(SqlTypeId::Integer), 1));
    std::vector<Expression*> columns = {&column};
    RecordingOutputTranslator output(context, &root, &log, columns);
    ASSERT_EQ(root.expressionTranslators.size(), 1u);
    // The context owns the expression translator and the pipeline refers to the same object, so
    // both must lead to one address.
    EXPECT_EQ(context.expressionTranslators.at(&column).get(), root.expressionTranslators[0]);
}
//---------------------------------------------------------------------------
TEST_F(OperatorTranslatorTest, AFailedConstructionLeavesNoTranslatorToFind) {
    /// A translator whose constructor fails after the base part
    struct FailingTranslator : RecordingTranslator {
        /// Constructor; throws
        FailingTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, std::vector<std::string>* log)
            : RecordingTranslator(context, op, pipeline, log, "failing") {
            // By now the base part is complete, so C++ runs its destructor while the exception
            // unwinds, but not that of FailingTranslator.
            throw RuntimeException(sqlstate::FeatureNotSupported, "failed on purpose");
        }
    };
    Map op;
    EXPECT_THROW(std::make_unique<FailingTranslator>(context, &op, &root, &log), RuntimeException);
    // Neither the lookup nor the list of translators under construction may still lead to the
    // destroyed object.
    EXPECT_EQ(context.findTranslator(&op), nullptr);
    EXPECT_TRUE(context.translatorsUnderConstruction.empty());
    EXPECT_EQ(catalogOfContext(), nullptr) << "no transaction here";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
