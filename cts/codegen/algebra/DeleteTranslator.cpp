/*
 * Generates the code that deletes each tuple its input produces, leaving the storage-specific part
 * to a delete logic object chosen by the target table. The constructor obtains that logic, sets up
 * the input and the tuple id expression, and reserves whatever state the logic asks for. The state
 * hooks then forward to the logic with pointers built from the reserved offsets. At production
 * time control goes down to the input through produce() and comes back through consume(), once the
 * input has a tuple to hand up.
 */
#include "cts/codegen/algebra/DeleteTranslator.hpp"
#include "cts/algebra/Delete.hpp"
#include "cts/algebra/IUSet.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/ConsumerContext.hpp"
#include "cts/codegen/algebra/Pipeline.hpp"
#include "cts/codegen/algebra/WriterInput.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* deleteTranslatorSource = "cts/codegen/algebra/DeleteTranslator";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
DeleteTranslator::DeleteTranslator(CompilationContext& context, Delete* op, Pipeline* parent, IUSet& requiredIUs)
    : OperatorTranslator(context, op, &parent->addTranslator(this, 0))
// The format's delete logic first, so that a format that cannot delete
// refuses whatever the input; then the input with the tuple id's IUs
{
    deleteLogic = relationLogicOfTable(op->getTableObjectRef()).createDeleteLogic(context.exclusiveFlag);
    prepareWriterInput(*op);
    // Must come before the input's translator is created: the set tells the input which IUs to
    // deliver, and it is moved away in the next call.
    op->getTid()->collectIUs(requiredIUs);
    context.createTranslator(op->getInput(0), pipeline, std::move(requiredIUs));
    context.createExpressionTranslator(op->getTid().get(), pipeline);
    // The sizes decide later whether a state exists. With a global size of 16 and a local size of
    // 0, set-up and clean-up are generated, the three local hooks emit nothing, and deleteTuple
    // gets a null local pointer.
    globalStateSize = deleteLogic->globalStateSize();
    localStateSize = deleteLogic->localStateSize();
    if (globalStateSize) globalStateOffset = context.allocateState(globalStateSize, 0);
    if (localStateSize) localStateOffset = pipeline->allocateLocalState(localStateSize, 0);
}
//---------------------------------------------------------------------------
DeleteTranslator::~DeleteTranslator()
// The delete logic goes with the translator
{
}
//---------------------------------------------------------------------------
void DeleteTranslator::setupGlobalState()
// The storage is looked up as the plan's set-up is generated
{
    // Leaves before the catalog is touched, so a missing database is an error only for a logic
    // with global state.
    if (!globalStateSize) return;
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(deleteTranslatorSource, "no database to delete from"));
    Relation* relation = database->lookupStorage(static_cast<Delete*>(op)->getTableObjectRef().value);
    // The relation pointer found during generation is put into the program as a value, which ties
    // the generated code to that Relation object.
    deleteLogic->setupGlobalState(context->statePointer(globalStateOffset), IRPtr(*context->codegen, relation));
}
//---------------------------------------------------------------------------
void DeleteTranslator::cleanupGlobalState()
// Only with a global state
{
    if (globalStateSize) deleteLogic->cleanupGlobalState(context->statePointer(globalStateOffset));
}
//---------------------------------------------------------------------------
void DeleteTranslator::initializeLocalState(Pipeline& target)
// Only with a local state
{
    // The offset was allocated in the member pipeline, so target has to use that pipeline's local
    // state layout.
    if (localStateSize) deleteLogic->initializeLocalState(context->statePointer(globalStateOffset), target.localStatePointer(*context, localStateOffset));
}
//---------------------------------------------------------------------------
void DeleteTranslator::preemptLocalState(Pipeline& target)
// Only with a local state
{
    if (localStateSize) deleteLogic->preemptLocalState(context->statePointer(globalStateOffset), target.localStatePointer(*context, localStateOffset));
}
//---------------------------------------------------------------------------
void DeleteTranslator::destroyLocalState(Pipeline& target)
// Only with a local state
{
    if (localStateSize) deleteLogic->destroyLocalState(context->statePointer(globalStateOffset), target.localStatePointer(*context, localStateOffset));
}
//---------------------------------------------------------------------------
void DeleteTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces into this pipeline
{
    // Nothing is emitted for the delete itself here; its code comes from consume().
    context->produce(op->getInput(0), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void DeleteTranslator::consume(ConsumerContext& consumer)
// The tuple id's value without its indicator, the delete, then the parent
{
    CodeGen& codegen = *context->codegen;
    // The copy shares the scope but has its own position, so the caller's context is left as it
    // was.
    ConsumerContext tuple(consumer);
    SQLValue tid = tuple.evaluate(static_cast<Delete*>(op)->getTid().get());
    // A state of size 0 was never allocated, so the logic receives a null pointer instead of an
    // address from an unset offset.
    IRPtr globalState = globalStateSize ? context->statePointer(globalStateOffset) : IRPtr(codegen);
    IRPtr localState = localStateSize ? pipeline->localStatePointer(*context, localStateOffset) : IRPtr(codegen);
    deleteLogic->deleteTuple(globalState, IRUInt64(&codegen, tid.value), localState);
    // Needs a translator above the delete, otherwise consume() throws. In a list of parent,
    // delete, input, the delete runs at position 1, so entry 3 - 1 - 2 = 0, the parent, comes
    // next.
    tuple.consume();
}
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeDeleteTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
// The factory's temporary set
{
    // The operator has to be a Delete, as the cast is unchecked, and the set must not be null. Its
    // contents are moved out during construction.
    return std::make_unique<DeleteTranslator>(context, static_cast<Delete*>(op), pipeline, *requiredIUs);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
