/*
 * Unnests a JSON array inside a running pipeline: for each input tuple it emits a scanner set-up,
 * a loop that fetches one element at a time and passes it on, and the scanner's tear-down. It
 * produces nothing itself but forwards the request to its input, whose tuples then arrive in
 * consume. The array text has to outlive the scanner, and the scanner has to outlive the
 * consumers' code for the elements.
 */
#include "cts/codegen/algebra/scans/JSONArrayElementsTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/scans/JsonArrayElements.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/TableFunctionTranslation.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/JSONRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
JSONArrayElementsTranslator::JSONArrayElementsTranslator(CompilationContext& context, JsonArrayElements* op, Pipeline* pipeline, IUSet* requiredIUs)
    : OperatorTranslator(context, op, &pipeline->addTranslator(this, 1))
// The input's translator, then the text's
{
    // The array expression is handed over along with the required IUs, as consume evaluates it for
    // each tuple.
    createTableFunctionTranslators(context, *op, pipeline, requiredIUs, {op->getFrom().get()});
}
//---------------------------------------------------------------------------
void JSONArrayElementsTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces
{
    context->produce(static_cast<JsonArrayElements*>(op)->getInputOperator(), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void JSONArrayElementsTranslator::consume(ConsumerContext& consumer)
// The scanner lives in a stack slot; a NULL text is scanned as the empty
// text, which has no elements. Elements are views of the text, valid until
// the scanner is destroyed.
{
    CodeGen& codegen = *context->codegen;
    auto& elements = *static_cast<JsonArrayElements*>(op);
    // Owning the text here keeps it alive until consume returns, which is after the scanner's
    // destruction has been emitted.
    TransientValue from = consumer.evaluateOwned(elements.getFrom().get());
    IRValue text(&codegen, from.value.value);
    IRBool isNull(&codegen, from.value.isNull);
    // A select instead of a branch keeps one straight path into the scanner; without a NULL flag
    // the text is used as it is.
    if (isNull.isPresent() && isNull.constantValue() != 2) text = IRValue(&codegen, isNull.select(codegen.stringValue(0, "").id, text.id));
    IRVariable scanner = IRVariable::temp(codegen, irTypeOfJSONArrayScanner());
    emitRuntimeCall(codegen, JSONArrayScanner::Descriptors::init, {scanner.pointer().id, text.id});
    struct ScanState {
        ConsumerContext* consumer;
        IU* element;
        IRPtr scanner;
    } state{&consumer, elements.getIU(), scanner.pointer()};
    codegen.loop("ArrayScanLoop", [scan = &state](LoopContext& loop) {
        CodeGen& codegen = *scan->scanner.codegen;
        IRType data128(IRTypeKind::Data128);
        IRVariable slot = IRVariable::temp(codegen, data128);
        IRBool done(&codegen, emitRuntimeCall(codegen, JSONArrayScanner::Descriptors::getNextElement, {scan->scanner.id, slot.pointer().id}).id);
        // The flag is tested before the slot is read, as the final call delivers no element. An
        // array of two elements thus takes three calls.
        codegen.branchIf(done, loop.doneBlock());
        // A fresh context per element keeps its binding apart from the input tuple's, which stays
        // visible to the consumers. The NULL flag is the constant false, so an element never
        // arrives as an SQL NULL.
        ConsumerContext tuple(*scan->consumer);
        tuple.bindIU(scan->element, SQLValue{&codegen, slot.load(), IRBool(codegen, false).id, scan->element->type, 1});
        tuple.consume();
        tuple.checkCancellation();
    });
    // Emitted behind the loop, where the exit branch arrives too, so the scanner is released once
    // per input tuple.
    emitRuntimeCall(codegen, JSONArrayScanner::Descriptors::destroy, {scanner.pointer().id});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
