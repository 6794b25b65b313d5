#include "cts/codegen/algebra/streams/ContinuousViewOutputTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Database.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* continuousViewOutputSource = "cts/codegen/algebra/streams/ContinuousViewOutputTranslator";
//---------------------------------------------------------------------------
/// The state's version as a non-nullable INTEGER that is never NULL
SQLValue versionValue(CodeGen& codegen, ContinuousViewState* state)
// Read in place
{
    IRPtr statePointer(codegen, state);
    uint32_t version = statePointer.loadMember(ContinuousViewStateMembers::version, irTypeOfContinuousViewState());
    return SQLValue{&codegen, version, IRBool(codegen, false).id, typeword::make(SqlTypeId::Integer), 0};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ContinuousViewOutputTranslator::ContinuousViewOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, Expression* const* outputs, uint32_t outputCount, ContinuousViewState* state, RelationLogic& relationLogic)
    : OutputTranslator(context, rootPipeline), state(state), relationLogic(&relationLogic), outputs(outputs, outputs + outputCount)
// The insert logic's states are reserved before the outputs' translators
{
    insertLogic = relationLogic.createInsertLogic(context.exclusiveFlag);
    for (Expression* output : this->outputs)
        if (!output->getIUs().empty()) {
            appendVersion = true;
            break;
        }
    reserveSlots(context, *pipeline, *insertLogic);
    for (Expression* output : this->outputs) context.createExpressionTranslator(output, pipeline);
}
//---------------------------------------------------------------------------
ContinuousViewOutputTranslator::~ContinuousViewOutputTranslator()
// The insert logic goes with the translator
{
}
//---------------------------------------------------------------------------
void ContinuousViewOutputTranslator::setupGlobalState()
// The view's relation only when the logic keeps a global state
{
    Relation* relation = nullptr;
    if (globalStateSize) {
        Database* database = catalogOfContext();
        if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(continuousViewOutputSource, "no database of the continuous view"));
        relation = database->lookupStorage(relationLogic->getTableObjectIdValue());
    }
    emitSetupSlots(*context, relation);
}
//---------------------------------------------------------------------------
void ContinuousViewOutputTranslator::cleanupGlobalState()
// Only with a global state
{
    emitCleanupSlots(*context);
}
//---------------------------------------------------------------------------
void ContinuousViewOutputTranslator::initializeLocalState(Pipeline& target)
// Only with a local state
{
    emitInitializeLocalSlot(*context, target);
}
//---------------------------------------------------------------------------
void ContinuousViewOutputTranslator::preemptLocalState(Pipeline& target)
// Only with a local state
{
    emitPreemptLocalSlot(*context, target);
}
//---------------------------------------------------------------------------
void ContinuousViewOutputTranslator::destroyLocalState(Pipeline& target)
// Only with a local state
{
    emitDestroyLocalSlot(*context, target);
}
//---------------------------------------------------------------------------
void ContinuousViewOutputTranslator::consume(ConsumerContext& consumer)
// The outputs in order, the version behind them, the insert; computed
// strings are freed once the insert has copied them
{
    CodeGen& codegen = *context->codegen;
    std::vector<TransientValue> evaluated;
    evaluated.reserve(outputs.size());
    std::vector<SQLValue> values;
    values.reserve(outputs.size() + 1);
    for (Expression* output : outputs) {
        evaluated.push_back(consumer.evaluateOwned(output));
        values.push_back(evaluated.back().value);
    }
    if (appendVersion) values.push_back(versionValue(codegen, state));
    insertLogic->insert(globalSlot(*context), values.data(), static_cast<uint32_t>(values.size()), localSlot(*context, *pipeline));
    for (TransientValue& value : evaluated) value.free();
}
//---------------------------------------------------------------------------
const void* ContinuousViewTarget::viewState() const
// The full state
{
    return state;
}
//---------------------------------------------------------------------------
std::unique_ptr<OutputTranslator> ContinuousViewTarget::createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, Expression* const* outputs, uint32_t outputCount)
// Into the view's relation
{
    return std::make_unique<ContinuousViewOutputTranslator>(context, rootPipeline, outputs, outputCount, state, *relationLogic);
}
//---------------------------------------------------------------------------
void ContinuousViewTarget::emitLock(CodeGen& codegen)
// Waits for the inserters' shared holds to end, then clears newEntries
// before anything is processed: a tuple queued while the lock is held sets
// it again after this, so that the next read processes it
{
    IRPtr statePointer(codegen, state);
    emitRuntimeCall(codegen, ContinuousViewState::Descriptors::lock, {statePointer.id});
    statePointer.memberAt(ContinuousViewStateMembers::newEntries, irTypeOfContinuousViewState()).atomicStore(IRType(IRTypeKind::Int8), IRUInt8(codegen, 0));
}
//---------------------------------------------------------------------------
void ContinuousViewTarget::emitUnlock(CodeGen& codegen)
// newEntries was cleared when the lock was taken
{
    emitRuntimeCall(codegen, ContinuousViewState::Descriptors::unlock, {IRPtr(codegen, state).id});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
