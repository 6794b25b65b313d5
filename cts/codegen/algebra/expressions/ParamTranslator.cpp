/*
 * Generates the loads that fetch a bound statement parameter. The result acceptor supplies the
 * parameter's type and count during code generation, while the buffer is found only when the
 * generated code runs. The buffer holds one 16-byte slot per parameter, followed by one null byte
 * per parameter.
 */
#include "cts/codegen/algebra/expressions/ParamTranslator.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages
constexpr const char* paramTranslatorSource = "cts/codegen/algebra/expressions/ParamTranslator";
/// The bytes of one parameter slot
constexpr uint32_t parameterSlotSize = 16;
}
//---------------------------------------------------------------------------
ParamTranslator::ParamTranslator(CompilationContext& context, Expression* expression, Pipeline* /*pipeline*/)
    : ExpressionTranslator(context, expression)
// Nothing to create
{
}
//---------------------------------------------------------------------------
SQLValue ParamTranslator::evaluate(ConsumerContext& /*consumer*/)
// The buffer pointer is read from the result acceptor at run time; slot n, then the null byte behind all slots
{
    uint32_t index = static_cast<ParamExpression*>(expression)->getIndex();
    ResultAcceptor* acceptor = context->acceptor;
    // Raised while generating code, not while running it. The index counts from 0 and the message
    // from 1.
    if (!acceptor || index >= acceptor->parameterCount) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(paramTranslatorSource, "parameter {0} has no bound type"), index + 1));
    CodeGen& codegen = *context->codegen;
    TypeWord type = acceptor->parameterTypes[index];
    // The address of the acceptor's field becomes part of the code, not the buffer's address. The
    // acceptor must therefore stay in place as long as the code runs, while its buffer pointer may
    // change between runs.
    IRPtr holder(codegen, &acceptor->parameterBuffer);
    IRPtr buffer(&codegen, holder.load(IRType(IRTypeKind::Int8, 1)));
    // Index 2 reads at byte 32. The load happens even if the null byte is set, so the slot must be
    // readable for NULL parameters too.
    SQLValue result{&codegen, buffer.elementAt(static_cast<int32_t>(index * parameterSlotSize), IRType(IRTypeKind::Int8)).load(logicForType(type).irType()), SQLValue::noValue, type, 1};
    // With three parameters, the null byte of index 2 lies at 3 * 16 + 2 = 50. For a non-nullable
    // type the byte is not read at all.
    if (typeword::isNullable(type)) result.isNull = buffer.elementAt(static_cast<int32_t>(acceptor->parameterCount * parameterSlotSize + index), IRType(IRTypeKind::Int8)).load(IRType(IRTypeKind::Bool));
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
