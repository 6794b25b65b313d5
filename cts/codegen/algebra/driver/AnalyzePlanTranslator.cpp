#include "cts/codegen/algebra/driver/AnalyzePlanTranslator.hpp"
#include "cts/algebra/plan/AnalyzePlan.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/InlineTableOperator.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Appends an unsigned 32-bit little-endian word
void appendAnalyzeWord(std::vector<uint8_t>& bytes, uint32_t word)
// Byte by byte
{
    for (unsigned shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}
//---------------------------------------------------------------------------
/// Overwrites the word at the position
void patchAnalyzeWord(std::vector<uint8_t>& bytes, size_t position, uint32_t word)
// Byte by byte
{
    for (unsigned shift = 0; shift < 32; shift += 8) bytes[position + shift / 8] = static_cast<uint8_t>(word >> shift);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
AnalyzePlanTranslator::AnalyzePlanTranslator(CompilationContext& context, AnalyzePlan* op, Pipeline* pipeline, IUSet* /*requiredIUs*/)
    : ParallelTranslator(context, op, *pipeline)
// The map and the context's pointer before any translator of the analysed
// plan exists, so that they get their counters and clocks
{
    inputPipeline = std::make_unique<Pipeline>(this, 0, nullptr);
    counterIndexes.max_load_factor(0.9f);
    pipeline->addSource(this, 0);
    auto& references = op->getReferences();
    for (uint32_t index = 0; index < references.size(); ++index) counterIndexes[references[index].op.get()] = index;
    globalCounterOffsets.assign(references.size(), 0);
    context.analyzePlan = this;
    IUSet required;
    for (auto& expression : op->getExpressions()) {
        context.createExpressionTranslator(expression.get(), pipeline);
        expression->collectIUs(required);
    }
    StateObjectGuard guard(context, inputPipeline.get(), false);
    context.createTranslator(op->getInputOperator(), inputPipeline.get(), std::move(required));
    pipeline->addInputPipeline(inputPipeline.get(), nullptr);
}
//---------------------------------------------------------------------------
AnalyzePlanTranslator::~AnalyzePlanTranslator()
// The members go in reverse order
{
}
//---------------------------------------------------------------------------
void AnalyzePlanTranslator::consume(ConsumerContext& consumer)
// Computed strings are freed at once; nothing is passed on
{
    for (auto& expression : static_cast<AnalyzePlan*>(op)->getExpressions()) {
        SQLValue value = consumer.evaluate(expression.get());
        freeComputedString(value);
    }
}
//---------------------------------------------------------------------------
void AnalyzePlanTranslator::setupJob(IRPtr jobArea)
// Job::init(job, 1 row, morsel size 1)
{
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, InlineTableOperator::Job::Descriptors::init, {jobArea.id, IRUInt32(codegen, 1).id, IRUInt32(codegen, 1).id});
}
//---------------------------------------------------------------------------
std::vector<uint8_t> AnalyzePlanTranslator::planDescription() const
// Pipelines without clocks are left out; a pipeline lists its translators'
// referenced operators in list order
{
    auto& analyze = *static_cast<AnalyzePlan*>(op);
    auto& references = analyze.getReferences();
    const std::string& plan = analyze.getPlan();
    std::vector<uint8_t> bytes;
    bytes.reserve(plan.size() + 8 * references.size() + 32);
    appendAnalyzeWord(bytes, static_cast<uint32_t>(references.size()));
    for (uint32_t index = 0; index < references.size(); ++index) {
        appendAnalyzeWord(bytes, references[index].offset);
        appendAnalyzeWord(bytes, index < globalCounterOffsets.size() ? globalCounterOffsets[index] : 0);
    }
    appendAnalyzeWord(bytes, startClockOffset);
    size_t countPosition = bytes.size();
    uint32_t pipelineCount = 0;
    appendAnalyzeWord(bytes, 0);
    for (Pipeline* timed : context->pipelines) {
        if (!timed->startClockOffset) continue;
        ++pipelineCount;
        appendAnalyzeWord(bytes, timed->startClockOffset);
        appendAnalyzeWord(bytes, timed->endClockOffset);
        appendAnalyzeWord(bytes, timed->executionMode);
        size_t operatorPosition = bytes.size();
        uint32_t operatorCount = 0;
        appendAnalyzeWord(bytes, 0);
        for (OperatorTranslator* translator : timed->translators) {
            if (!translator) continue;
            auto iter = counterIndexes.find(translator->op);
            if (iter == counterIndexes.end()) continue;
            ++operatorCount;
            appendAnalyzeWord(bytes, iter->second);
        }
        patchAnalyzeWord(bytes, operatorPosition, operatorCount);
    }
    patchAnalyzeWord(bytes, countPosition, pipelineCount);
    appendAnalyzeWord(bytes, analyze.isVerbose() ? 1 : 0);
    appendAnalyzeWord(bytes, static_cast<uint32_t>(plan.size()));
    bytes.insert(bytes.end(), plan.begin(), plan.end());
    return bytes;
}
//---------------------------------------------------------------------------
void AnalyzePlanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr /*localState*/)
// Made now, when every pipeline and offset is known
{
    CodeGen& codegen = *context->codegen;
    std::vector<uint8_t> bytes = planDescription();
    IRPtr description = codegen.globalData(bytes.data(), bytes.size(), 15, "planDescription");
    IRValue text = emitRuntimeCall(codegen, RuntimeFunctions::Descriptors::buildAnalyzePlan, {context->globalState().id, description.id});
    IU* iu = static_cast<AnalyzePlan*>(op)->getIU();
    consumer.bindIU(iu, SQLValue{&codegen, text.id, SQLValue::noValue, iu->type, 0});
    consumer.consume();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
