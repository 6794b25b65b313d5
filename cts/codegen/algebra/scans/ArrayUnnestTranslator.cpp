/*
 * Emits the code that turns one input tuple into one tuple per array element. The constructor
 * registers the translator in the pipeline and sets up the translators for the input and the array
 * expression; produce only forwards to the input, whose tuples then arrive in consume. There the
 * array is evaluated once, its NULL flag and cardinality are folded into a single element count,
 * and a loop over positions 0 to count - 1 fetches each element and hands it to the consumers.
 */
#include "cts/codegen/algebra/scans/ArrayUnnestTranslator.hpp"
#include "cts/algebra/scans/ArrayUnnest.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/TableFunctionTranslation.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ArrayUnnestTranslator::ArrayUnnestTranslator(CompilationContext& context, ArrayUnnest* op, Pipeline* pipeline, IUSet* requiredIUs)
    : OperatorTranslator(context, op, &pipeline->addTranslator(this, 1))
// The input's translator, then the array's
{
    createTableFunctionTranslators(context, *op, pipeline, requiredIUs, {op->getArray().get()});
}
//---------------------------------------------------------------------------
void ArrayUnnestTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces
{
    context->produce(static_cast<ArrayUnnest*>(op)->getInputOperator(), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void ArrayUnnestTranslator::consume(ConsumerContext& consumer)
// The element count is 0 for a NULL array, else its cardinality; each
// element is read by its storage position into a slot of its type
{
    CodeGen& codegen = *context->codegen;
    auto& unnest = *static_cast<ArrayUnnest*>(op);
    // The holder is a local of consume, so it outlives the emission of the loop below, which reads
    // the array value on every iteration.
    TransientValue array = consumer.evaluateOwned(unnest.getArray().get());
    IRUInt32 cardinality(&codegen, emitRuntimeCall(codegen, ArrayRuntime::Descriptors::cardinality, {array.value.value}).id);
    IRInt64 count(codegen, int64_t(0));
    IRBool isNull(&codegen, array.value.isNull);
    // An absent flag or a constant 2 (known not NULL) needs no branch. A constant 1 (known NULL)
    // matches neither case and keeps the count at 0, so the loop is never entered.
    if (!isNull.isPresent() || isNull.constantValue() == 2) {
        count = IRInt64(cardinality);
    } else if (isNull.constantValue() != 1) {
        // The flag is known only at run time: the then block supplies 0 and the else block the
        // cardinality, and the phi in cont picks by the block control came from. Each value has to
        // be created in the block its phi entry names.
        uint32_t thenBlock = codegen.createBlock("then"), elseBlock = codegen.createBlock("else"), cont = codegen.createBlock("cont");
        codegen.conditionalBranch(isNull, thenBlock, elseBlock);
        codegen.setInsertBlock(thenBlock);
        IRInt64 zero(codegen, int64_t(0));
        codegen.branch(cont);
        codegen.setInsertBlock(elseBlock);
        IRInt64 elements(cardinality);
        codegen.branch(cont);
        codegen.setInsertBlock(cont);
        count = IRInt64(&codegen, codegen.phi2(thenBlock, zero.id, elseBlock, elements.id));
    }
    struct TuplesState {
        ConsumerContext* consumer;
        IU* element;
        IRValue array;
        IRInt64 count;
        uint32_t values[1];
    } state{&consumer, unnest.getIU(), IRValue(&codegen, array.value.value), count, {}};
    const CodeGen::CarriedValue iter[] = {{IRInt64(codegen, int64_t(0)).id, "iter"}};
    uint32_t phis[1];
    // The entry test 0 < count skips empty and NULL arrays. With count 3 the body sees positions
    // 0, 1 and 2; after 2, next is 3 and 3 < 3 ends the loop.
    codegen.loopWithValues("tuples", IRInt64(codegen, int64_t(0)) < count, 1, iter, state.values, phis, [tuples = &state](LoopContext&) {
        CodeGen& codegen = *tuples->count.codegen;
        IRInt64 position(&codegen, tuples->values[0]);
        TypeWord type = tuples->element->type;
        IRType elementType = logicForType(type).irType();
        IRVariable slot = IRVariable::temp(codegen, elementType);
        // The call returns the element's NULL flag and writes the value through the slot pointer,
        // so the slot may be loaded only after it. Narrowing the position to 32 bits loses
        // nothing, as it stays below a count widened from 32 bits.
        IRValue elementIsNull = emitRuntimeCall(codegen, ArrayRuntime::Descriptors::accessArrayStringByPosition, {tuples->array.id, codegen.constUInt64Value(type).id, IRUInt32(position).id, slot.pointer().id});
        // A string element is a fresh copy, which the tuple owns
        consumeOwnedValue(*tuples->consumer, tuples->element, SQLValue{&codegen, slot.pointer().load(elementType), elementIsNull.id, type, 0});
        IRInt64 next = position + int64_t(1);
        tuples->values[0] = next.id;
        return CodeGen::LoopBodyResult{next < tuples->count, 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
