/*
 * Emits the run-time calls that carry the lines of a CSV writer into a file, over one operator in
 * the global state and a writer in the worker's local state. The constructor registers this object
 * as the input's stream provider and reserves both states; the later methods find them through the
 * two stored offsets. Control goes down through produce to the CSV writer and comes back in
 * consume once a line is printed. With ordered input, startMorsel and finishMorsel enclose the
 * lines of a morsel. These methods run while code is generated, so what they emit takes effect
 * only when that code runs.
 */
#include "cts/codegen/algebra/writes/FileOutputTranslator.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/algebra/writes/FileOutput.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/FileOutputOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* fileOutputTranslatorSource = "cts/codegen/algebra/writes/FileOutputTranslator";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
FileOutputTranslator::FileOutputTranslator(CompilationContext& context, FileOutput* op, Pipeline* pipeline, IUSet* /*requiredIUs*/)
    : OperatorTranslator(context, op, &pipeline->addTranslator(this, 0)), fileName(op->getFileName()), currentStreamSize(op->getCurrStreamSize())
// The writer learns its streams before its translator exists
{
    Operator* input = op->getInputOperator();
    // The cast below is unchecked, so the kind has to be tested first; a null input is refused
    // with the same message.
    if (!input || input->getKind() != OperatorKind::CSVWriter) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(fileOutputTranslatorSource, "Invalid input operator for FileOutput"));
    // Has to precede createTranslator: the constructor of the CSV writer's translator throws when
    // it finds no provider.
    static_cast<CSVWriter*>(input)->setProvider(this);
    // The set is empty because this operator needs no values of its own; the CSV writer's
    // translator requests those it prints. The parameter hides the member of the same name, hence
    // this->pipeline, which holds the result of addTranslator.
    context.createTranslator(input, this->pipeline, IUSet());
    uint32_t alignment = 0;
    // The call returns the size and fills in the alignment, so it has to come before the
    // allocation that uses both.
    auto size = static_cast<uint32_t>(irTypeOfFileOutputOperator().sizeAndAlignment(&alignment));
    globalStateOffset = context.allocateState(size, alignment);
    // Both variables are reused for the worker's writer, which is possible only because the global
    // state is already reserved.
    size = static_cast<uint32_t>(irTypeOfFileOutputOperatorWriter().sizeAndAlignment(&alignment));
    localStateOffset = this->pipeline->allocateLocalState(size, alignment);
}
//---------------------------------------------------------------------------
FileOutputTranslator::~FileOutputTranslator()
// Nothing to free
{
}
//---------------------------------------------------------------------------
void FileOutputTranslator::setupGlobalState()
// The name is a constant of the code
{
    CodeGen& codegen = *context->codegen;
    // The length travels as a separate argument: for "out.csv" the call gets the text and 7, for
    // standard output an empty text and 0.
    IRPtr name = codegen.stringLiteral(fileName.size(), fileName.data());
    emitRuntimeCall(codegen, FileOutputOperator::Descriptors::init,
                    {context->statePointer(globalStateOffset).id, name.id, IRUInt64(codegen, static_cast<uint64_t>(fileName.size())).id, IRUInt32(codegen, currentStreamSize).id});
}
//---------------------------------------------------------------------------
void FileOutputTranslator::cleanupGlobalState()
// The destruction closes the file
{
    // Has to run after the workers' writers are destroyed, since their remaining lines still go to
    // this file.
    emitRuntimeCall(*context->codegen, FileOutputOperator::Descriptors::destroy, {context->statePointer(globalStateOffset).id});
}
//---------------------------------------------------------------------------
void FileOutputTranslator::initializeLocalState(Pipeline& target)
// From here on lines go through the worker's writer
{
    // The writer is handed the shared operator's address, so the code from setupGlobalState must
    // have run before. The offset was reserved in the member pipeline and has a meaning only in
    // that pipeline's local state.
    emitRuntimeCall(*context->codegen, FileOutputOperator::Descriptors::writerInit, {target.localStatePointer(*context, localStateOffset).id, context->statePointer(globalStateOffset).id});
}
//---------------------------------------------------------------------------
void FileOutputTranslator::destroyLocalState(Pipeline& target)
// The writer writes what is left
{
    emitRuntimeCall(*context->codegen, FileOutputOperator::Descriptors::writerDestroy, {target.localStatePointer(*context, localStateOffset).id});
}
//---------------------------------------------------------------------------
void FileOutputTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces
{
    // The arguments pass through unchanged; this translator adds no pipeline of its own.
    context->produce(static_cast<FileOutput*>(op)->getInputOperator(), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void FileOutputTranslator::consume(ConsumerContext& consumer)
// Lines leave when the worker's chunk is nearly full
{
    // The check sits between two lines, after the CSV writer has finished one and before the
    // parent's code runs.
    emitRuntimeCall(*context->codegen, FileOutputOperator::Descriptors::writerFlushIfNeeded, {pipeline->localStatePointer(*context, localStateOffset).id});
    consumer.consume();
}
//---------------------------------------------------------------------------
void FileOutputTranslator::finishHeader()
// Written at once; it is not a row
{
    // The header lies in the operator's own buffer, not in a worker's, so the flush takes the
    // global state.
    emitRuntimeCall(*context->codegen, FileOutputOperator::Descriptors::flush, {context->statePointer(globalStateOffset).id});
}
//---------------------------------------------------------------------------
MorselObserver* FileOutputTranslator::morselOutput()
// The embedded observer
{
    // The pointer leads into this object and is valid only as long as the translator lives.
    return &observer;
}
//---------------------------------------------------------------------------
void FileOutputTranslator::prepareMorselOutput()
// Nothing
{
}
//---------------------------------------------------------------------------
void FileOutputTranslator::startMorsel(IRUInt64 morsel)
// Member 2 of the worker's writer
{
    // The number must be stored before the morsel's flush, which takes its place in the file from
    // it. The index 2 has to agree with the layout of the IR type.
    pipeline->localStatePointer(*context, localStateOffset).storeMember(2, irTypeOfFileOutputOperatorWriter(), morsel);
}
//---------------------------------------------------------------------------
void FileOutputTranslator::finishMorsel()
// Writer::flush writes in the order of the numbers
{
    // Unlike the check in consume, this does not depend on how full the chunk is, because the
    // flush also passes the turn to the next morsel.
    emitRuntimeCall(*context->codegen, FileOutputOperator::Descriptors::writerFlush, {pipeline->localStatePointer(*context, localStateOffset).id});
}
//---------------------------------------------------------------------------
IRPtr FileOutputTranslator::globalStream()
// Member 1 of the operator
{
    return context->statePointer(globalStateOffset).memberAt(1, irTypeOfFileOutputOperator());
}
//---------------------------------------------------------------------------
IRPtr FileOutputTranslator::localStream(Pipeline& target)
// Member 1 of the worker's writer
{
    // Each worker prints into its own buffer, so lines of different workers do not mix while they
    // are being built.
    return target.localStatePointer(*context, localStateOffset).memberAt(1, irTypeOfFileOutputOperatorWriter());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
