#include "cts/codegen/algebra/writes/DeleteTranslator.hpp"
#include "cts/algebra/writes/Delete.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
DeleteTranslator::DeleteTranslator(CompilationContext& context, Delete* op, Pipeline* parent, IUSet& requiredIUs)
    : TableWriterTranslator(context, op, &parent->addTranslator(this, 0))
// The format's delete logic first, so that a format that cannot delete
// refuses whatever the input; then the input with the tuple id's IUs
{
    deleteLogic = relationLogicOfTable(op->getTableObjectRef()).createDeleteLogic(context.exclusiveFlag);
    op->getTid()->collectIUs(requiredIUs);
    context.createTranslator(op->getInput(0), pipeline, std::move(requiredIUs));
    context.createExpressionTranslator(op->getTid().get(), pipeline);
    reserveWriteState(*deleteLogic);
}
//---------------------------------------------------------------------------
DeleteTranslator::~DeleteTranslator()
// The delete logic goes with the translator
{
}
//---------------------------------------------------------------------------
Relation* DeleteTranslator::writtenRelation()
// Looked up now, as the plan's set-up is generated
{
    return storageOfTable(static_cast<Delete*>(op)->getTableObjectRef());
}
//---------------------------------------------------------------------------
void DeleteTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces into this pipeline
{
    context->produce(op->getInput(0), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void DeleteTranslator::consume(ConsumerContext& consumer)
// The tuple id's value without its indicator, the delete, then the parent
{
    CodeGen& codegen = *context->codegen;
    ConsumerContext tuple(consumer);
    SQLValue tid = tuple.evaluate(static_cast<Delete*>(op)->getTid().get());
    deleteLogic->deleteTuple(tupleGlobalState(), IRUInt64(&codegen, tid.value), tupleLocalState());
    if (context->countsWrittenRows) emitBumpResultValue(tuple);
    tuple.consume();
}
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeDeleteTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
// The factory's temporary set
{
    return std::make_unique<DeleteTranslator>(context, static_cast<Delete*>(op), pipeline, *requiredIUs);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
