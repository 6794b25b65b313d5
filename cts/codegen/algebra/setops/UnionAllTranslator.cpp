#include "cts/codegen/algebra/setops/UnionAllTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/driver/PipelineOrdering.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char* unionAllTranslatorSource = "cts/codegen/algebra/setops/UnionAllTranslator";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
UnionAllTranslator::UnionAllTranslator(CompilationContext& context, SetOperation* op, Pipeline* parent, IUSet* /*requiredIUs*/)
    : ParallelTranslator(context, op, parent->addSource(this, 0))
// Each input nested in the parent, so that its tuples reach the parent's translators
{
    inputMap.max_load_factor(0.9f);
    auto& arguments = op->getArguments();
    for (uint32_t index = 0; index < arguments.size(); ++index) {
        const SetOperation::Argument& argument = arguments[index];
        IUSet used;
        for (auto& column : argument.columns) column->collectIUs(used);
        inputPipelines.push_back(std::make_unique<Pipeline>(this, 0, parent));
        Pipeline* input = inputPipelines.back().get();
        context.createTranslator(argument.input.get(), input, std::move(used));
        inputMap.emplace(input, index);
        for (auto& column : argument.columns) context.createExpressionTranslator(column.get(), input);
        // No order among the inputs: a predecessor that holds nested pipelines of a
        // UNION ALL below is no leaf of the parent, so nothing would wait for it
        parent->addSubPipeline(input, nullptr);
    }
}
//---------------------------------------------------------------------------
UnionAllTranslator::~UnionAllTranslator()
// The owned pipelines
{
}
//---------------------------------------------------------------------------
void UnionAllTranslator::produce(std::vector<Pipeline*>& /*deferred*/, std::vector<Pipeline*>& /*streamPipelines*/, std::vector<uint32_t>& /*streamInitSteps*/, bool* dependsOnStream)
// Only the update of a continuous view produces this way. The inputs run
// nested in the parent pipeline, which is generated with them at once
{
    if (readsStream(op)) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(unionAllTranslatorSource, "UNION ALL over a stream is not supported in a continuous view"));
    *dependsOnStream = false;
    generatePipelines(*context, *pipeline);
}
//---------------------------------------------------------------------------
std::string UnionAllTranslator::displayName()
// The operator's name
{
    return "unionall";
}
//---------------------------------------------------------------------------
void UnionAllTranslator::consume(ConsumerContext& consumer)
// The values live while the parent's translators consume them
{
    auto iter = inputMap.find(consumer.scope->pipeline);
    if (iter == inputMap.end()) throw RuntimeException(sqlstate::InternalError, sourceMessage(unionAllTranslatorSource, "Input pipelines for SetOperation not set up properly."));
    auto& operation = static_cast<SetOperation&>(*op);
    const SetOperation::Argument& argument = operation.getArguments()[iter->second];
    auto& columns = operation.getColumns();
    IUScope scope(*context, pipeline, consumer.scope->exitBlock);
    ConsumerContext output(scope, this);
    std::vector<TransientValue> owned;
    owned.reserve(columns.size());
    for (uint32_t index = 0; index < columns.size(); ++index) {
        owned.push_back(consumer.evaluateAs(argument.columns[index].get(), columns[index].iu->type, nullptr, nullptr));
        output.bindIU(columns[index].iu.get(), owned.back().value);
    }
    output.consume();
}
//---------------------------------------------------------------------------
void UnionAllTranslator::setupJob(IRPtr /*jobArea*/)
// No job of its own
{
}
//---------------------------------------------------------------------------
void UnionAllTranslator::produceMorsel(ConsumerContext& /*consumer*/, IRPtr /*localState*/)
// No morsels of its own
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
