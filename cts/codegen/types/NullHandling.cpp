#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint32_t combinedNullIndicator(const SQLValue& a, const SQLValue& b)
// An absent side gives the other side
{
    if (a.nullIndicator == SQLValue::noValue) return b.nullIndicator;
    if (b.nullIndicator == SQLValue::noValue) return a.nullIndicator;
    return a.codegen->getProgram().createOr(a.nullIndicator, b.nullIndicator);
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
    return codegen.mergeNullable(nullIndicator, path.start, path.end, null, computation.value);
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
