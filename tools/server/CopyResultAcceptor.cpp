#include "tools/server/CopyResultAcceptor.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "tools/server/CopyAcceptor.hpp"
#include "tools/server/CopyResultCollector.hpp"
#include "tools/server/ResultQueue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* copyResultAcceptorSource = "tools/server/CopyResultAcceptor";
//---------------------------------------------------------------------------
/// The plan's CSV writer
CSVWriter& copyResultWriter(QueryStatement& statement)
// The root, or XX000
{
    auto* writer = statement.planRoot && statement.planRoot->getKind() == OperatorKind::CSVWriter ? static_cast<CSVWriter*>(statement.planRoot.get()) : nullptr;
    if (!writer) throw RuntimeException(sqlstate::InternalError, sourceMessage(copyResultAcceptorSource, "copy statement should have CSV input"));
    return *writer;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CopyResultAcceptor::CopyResultAcceptor(CompilationContext& context, Pipeline* pipeline, QueryStatement& statement, CopyAcceptor& acceptor)
    : OutputTranslator(context, pipeline), statement(&statement), acceptor(&acceptor), columnCount(0)
// The writer checked and given its provider before anything is reserved
{
    CSVWriter& writer = copyResultWriter(statement);
    if (writer.getValues().size() > 32767) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(copyResultAcceptorSource, "number of columns overflow"));
    columnCount = static_cast<int16_t>(writer.getValues().size());
    writer.setProvider(this);
    flagOffset = context.allocateState(1, 1);
    setupCollectorOffset = context.allocateState(irTypeOfCopyResultCollector().aggregateSize(), 8);
    collectorOffset = pipeline->allocateLocalState(irTypeOfCopyResultCollector().aggregateSize(), 8);
}
//---------------------------------------------------------------------------
CopyResultAcceptor::~CopyResultAcceptor()
// Nothing owned beyond the base
{
}
//---------------------------------------------------------------------------
MorselObserver* CopyResultAcceptor::morselOutput()
// The embedded observer
{
    return &observer;
}
//---------------------------------------------------------------------------
IRPtr CopyResultAcceptor::setupCollector()
// In the global state
{
    return context->statePointer(setupCollectorOffset);
}
//---------------------------------------------------------------------------
IRPtr CopyResultAcceptor::collectorPointer()
// In the current local state
{
    return pipeline->localStatePointer(*context, collectorOffset);
}
//---------------------------------------------------------------------------
void CopyResultAcceptor::setupGlobalState()
// The CopyOutResponse first, an open CopyData message behind it
{
    CodeGen& codegen = *context->codegen;
    context->statePointer(flagOffset).store(IRType(IRTypeKind::Int8), IRUInt8(codegen, 1));
    IRPtr setup = setupCollector();
    emitRuntimeCall(codegen, CopyResultCollector::Descriptors::init, {setup.id, IRPtr(codegen, acceptor->queue).id});
    emitRuntimeCall(codegen, CopyResultCollector::Descriptors::writeCopyOutResponse, {setup.id, IRInt16(codegen, columnCount).id});
}
//---------------------------------------------------------------------------
void CopyResultAcceptor::cleanupGlobalState()
// Both forms send a setup collector nobody took over (no tuple, or no morsel at all)
{
    CodeGen& codegen = *context->codegen;
    IRUInt8 flag(&codegen, context->statePointer(flagOffset).load(IRType(IRTypeKind::Int8)));
    codegen.ifThen(flag == 1, [this] {
        CodeGen& inner = *context->codegen;
        emitRuntimeCall(inner, CopyResultCollector::Descriptors::finishQueryResult, {setupCollector().id, IRPtr(inner, acceptor->response).id});
    });
    emitRuntimeCall(codegen, CopyResultCollector::Descriptors::writeCopyDone, {IRPtr(codegen, acceptor->response).id});
    emitRuntimeCall(codegen, CopyResultCollector::Descriptors::destroy, {setupCollector().id});
}
//---------------------------------------------------------------------------
void CopyResultAcceptor::initializeLocalState(Pipeline& initialized)
// Serial output: the thread that takes the flag first continues the setup collector's messages
{
    if (&initialized != pipeline) return;
    CodeGen& codegen = *context->codegen;
    if (parallel) {
        emitRuntimeCall(codegen, CopyResultCollector::Descriptors::init, {collectorPointer().id, IRPtr(codegen, acceptor->queue).id});
    } else {
        IRUInt8 previous(&codegen, context->statePointer(flagOffset).atomicExchange(IRType(IRTypeKind::Int8), IRUInt8(codegen, 0)));
        codegen.ifThenElse(
            previous == 1, [this] { emitRuntimeCall(*context->codegen, CopyResultCollector::Descriptors::moveInit, {collectorPointer().id, setupCollector().id}); },
            [this] { emitRuntimeCall(*context->codegen, CopyResultCollector::Descriptors::init, {collectorPointer().id, IRPtr(*context->codegen, acceptor->queue).id}); });
    }
}
//---------------------------------------------------------------------------
void CopyResultAcceptor::destroyLocalState(Pipeline& destroyed)
// The collector's stream is released
{
    if (&destroyed != pipeline) return;
    emitRuntimeCall(*context->codegen, CopyResultCollector::Descriptors::destroy, {collectorPointer().id});
}
//---------------------------------------------------------------------------
void CopyResultAcceptor::afterPipeline(Pipeline& finished)
// Every thread's collector in turn, on one thread
{
    if (&finished != pipeline) return;
    Pipeline::forEachThreadState(*context, [this] {
        CodeGen& codegen = *context->codegen;
        emitRuntimeCall(codegen, CopyResultCollector::Descriptors::finishQueryResult, {collectorPointer().id, IRPtr(codegen, acceptor->response).id});
    });
}
//---------------------------------------------------------------------------
void CopyResultAcceptor::consume(ConsumerContext& /*consumer*/)
// Every row, also one made in a helper function generated before the
// local-state initialisation (a join's "joined"), runs in a thread with local state
{
    emitRuntimeCall(*context->codegen, CopyResultCollector::Descriptors::finishData, {collectorPointer().id});
}
//---------------------------------------------------------------------------
void CopyResultAcceptor::finishHeader()
// The header is printed before any thread takes the setup collector over
{
    emitRuntimeCall(*context->codegen, CopyResultCollector::Descriptors::finishHeader, {setupCollector().id});
}
//---------------------------------------------------------------------------
void CopyResultAcceptor::prepareMorselOutput()
// The queue of this execution becomes ordered now, and that of every later
// execution of the compiled plan when its run reaches the output pipeline
{
    parallel = 1;
    if (acceptor->queue) acceptor->queue->setOrdered();
    emitRuntimeCall(*context->codegen, ResultQueue::Descriptors::setOrdered, {IRPtr(*context->codegen, acceptor->queue).id});
}
//---------------------------------------------------------------------------
void CopyResultAcceptor::startMorsel(IRUInt64 morsel)
// Morsel 0 leaves first, so its collector takes the setup collector over
{
    CodeGen& codegen = *context->codegen;
    codegen.ifThen(morsel == 0, [this] {
        CodeGen& inner = *context->codegen;
        context->statePointer(flagOffset).store(IRType(IRTypeKind::Int8), IRUInt8(inner, 0));
        emitRuntimeCall(inner, CopyResultCollector::Descriptors::takeOver, {collectorPointer().id, setupCollector().id});
    });
    emitRuntimeCall(codegen, CopyResultCollector::Descriptors::startMorsel, {collectorPointer().id, morsel.id});
}
//---------------------------------------------------------------------------
void CopyResultAcceptor::finishMorsel()
// The morsel's last chunk
{
    emitRuntimeCall(*context->codegen, CopyResultCollector::Descriptors::finishMorsel, {collectorPointer().id});
}
//---------------------------------------------------------------------------
IRPtr CopyResultAcceptor::globalStream()
// Through getStream
{
    CodeGen& codegen = *context->codegen;
    return IRPtr(&codegen, emitRuntimeCall(codegen, CopyResultCollector::Descriptors::getStream, {setupCollector().id}).id);
}
//---------------------------------------------------------------------------
IRPtr CopyResultAcceptor::localStream(Pipeline& target)
// Through getStream
{
    CodeGen& codegen = *context->codegen;
    return IRPtr(&codegen, emitRuntimeCall(codegen, CopyResultCollector::Descriptors::getStream, {target.localStatePointer(*context, collectorOffset).id}).id);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
