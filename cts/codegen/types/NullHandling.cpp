#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint32_t combinedNullIndicator(const SQLValue& a, const SQLValue& b)
// An absent side gives the other side
{
    if (a.isNull == SQLValue::noValue) return b.isNull;
    if (b.isNull == SQLValue::noValue) return a.isNull;
    return a.codegen->getProgram().createOr(a.isNull, b.isNull);
}
//---------------------------------------------------------------------------
uint32_t combinedNullIndicator(const SQLValue* values, uint32_t count)
// Left to right over the present indicators
{
    uint32_t combined = SQLValue::noValue;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t isNull = values[i].isNull;
        if (isNull == SQLValue::noValue) continue;
        combined = combined == SQLValue::noValue ? isNull : values[i].codegen->getProgram().createOr(combined, isNull);
    }
    return combined;
}
//---------------------------------------------------------------------------
bool anyNullable(const TypeWord* types, uint32_t count)
// Bit 0 of any
{
    return std::any_of(types, types + count, [](TypeWord type) { return typeword::isNullable(type); });
}
//---------------------------------------------------------------------------
bool anyNullable(const SQLValue* values, uint32_t count)
// Bit 0 of any value's type
{
    return std::any_of(values, values + count, [](const SQLValue& value) { return typeword::isNullable(value.type); });
}
//---------------------------------------------------------------------------
SQLValue emitStrictUnary(const SQLValue& argument, TypeWord resultType, StrictUnaryBody body)
// The body with the operand, behind its indicator
{
    struct Call {
        StrictUnaryBody* body;
        const SQLValue* argument;
    } call{&body, &argument};
    const Call* captured = &call;
    return emitStrict(*argument.codegen, argument.isNull, resultType, [captured] { return (*captured->body)(*captured->argument); });
}
//---------------------------------------------------------------------------
SQLValue emitStrictBinary(const SQLValue& left, const SQLValue& right, TypeWord resultType, StrictBinaryBody body)
// The body with the operands, behind the OR of their indicators
{
    struct Call {
        StrictBinaryBody* body;
        const SQLValue* left;
        const SQLValue* right;
    } call{&body, &left, &right};
    const Call* captured = &call;
    uint32_t isNull = combinedNullIndicator(left, right);
    const SQLValue operands[2] = {left, right};
    freeComputedStringsWhereNull(*left.codegen, isNull, operands, 2);
    return emitStrict(*left.codegen, isNull, resultType, [captured] { return (*captured->body)(*captured->left, *captured->right); });
}
//---------------------------------------------------------------------------
SQLValue emitStrictNary(const SQLValue* arguments, uint32_t count, TypeWord resultType, StrictNaryBody body)
// The body with the operands, behind the OR of their indicators
{
    struct Call {
        StrictNaryBody* body;
        const SQLValue* arguments;
        uint32_t count;
    } call{&body, arguments, count};
    const Call* captured = &call;
    uint32_t isNull = combinedNullIndicator(arguments, count);
    freeComputedStringsWhereNull(*arguments[0].codegen, isNull, arguments, count);
    return emitStrict(*arguments[0].codegen, isNull, resultType, [captured] { return (*captured->body)(captured->arguments, captured->count); });
}
//---------------------------------------------------------------------------
void freeComputedStringsWhereNull(CodeGen& codegen, uint32_t nullIndicator, const SQLValue* operands, uint32_t count)
// No code for a single operand, an absent or false indicator, or no computed string
{
    if (count < 2 || nullIndicator == SQLValue::noValue) return;
    auto computed = [](const SQLValue& value) { return value.lifetime == 0 && isStringRepresentation(value.type); };
    if (std::none_of(operands, operands + count, computed)) return;
    struct Operands {
        CodeGen* codegen;
        const SQLValue* values;
        uint32_t count;
    } captured{&codegen, operands, count};
    const Operands* pointer = &captured;
    codegen.ifThen(IRBool(&codegen, nullIndicator), [pointer] {
        for (uint32_t i = 0; i < pointer->count; ++i) {
            const SQLValue& value = pointer->values[i];
            if (value.lifetime != 0 || !isStringRepresentation(value.type)) continue;
            if (value.isNull == SQLValue::noValue) {
                freeComputedString(value);
                continue;
            }
            pointer->codegen->ifThen(!IRBool(pointer->codegen, value.isNull), [&value] { freeComputedString(value); });
        }
    });
}
//---------------------------------------------------------------------------
void emitNotNullCheck(CodeGen& codegen, uint32_t nullIndicator)
// RuntimeFunctions::throwNotNullViolation in a "then" block
{
    codegen.ifThen(IRBool(&codegen, nullIndicator), [&codegen] {
        emitRuntimeCall(codegen, RuntimeFunctions::Descriptors::throwNotNullViolation, {});
        codegen.unreachable();
    });
}
//---------------------------------------------------------------------------
SQLValue emitStrict(CodeGen& codegen, uint32_t nullIndicator, TypeWord resultType, StrictBody body)
// Constant indicators fold; otherwise the body's block joins the NULL from the start block
{
    if (nullIndicator == SQLValue::noValue) return body();
    IRBool isNull(&codegen, nullIndicator);
    SQLValue null = nullValue(codegen, resultType);
    switch (isNull.constantValue()) {
        case 1: return null;
        case 2: return body();
        default: break;
    }
    struct Computation {
        StrictBody* body;
        SQLValue value;
    } computation{&body, {}};
    Computation* captured = &computation;
    NonNullPath path = emitNonNullPath(codegen, isNull, [captured] { captured->value = (*captured->body)(); });
    if (path.terminated) return null;
    return mergeNullable(codegen, nullIndicator, path.start, path.end, null, computation.value);
}
//---------------------------------------------------------------------------
NonNullPath emitNonNullPath(CodeGen& codegen, IRBool isNull, NonNullBody body)
// A true indicator jumps to "cont" directly
{
    NonNullPath path;
    path.start = codegen.currentBlock();
    uint32_t elseBlock = codegen.createBlock("else");
    uint32_t cont = codegen.createBlock("cont");
    codegen.conditionalBranch(isNull, cont, elseBlock);
    codegen.setInsertBlock(elseBlock);
    body();
    path.end = codegen.currentBlock();
    path.terminated = codegen.isTerminated();
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
    return path;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
