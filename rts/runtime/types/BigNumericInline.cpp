#include "rts/runtime/types/BigNumericInline.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IROperands.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The halves of a 128-bit value
struct Halves {
    /// The low half
    IRUInt64 low;
    /// The high half, signed
    IRInt64 high;
};
//---------------------------------------------------------------------------
/// The halves of argument i
Halves halvesOf(CodeGen& codegen, const uint32_t* arguments, uint32_t i)
// The operands of a "builddata128", else "extractdata128"
{
    const IRProgram& program = codegen.getProgram();
    if (program.opcodeOf(arguments[i]) == IROpcode::BuildData128) {
        auto build = program.operandsOf<IRBinaryOperands>(arguments[i]);
        return {IRUInt64(&codegen, build.left()), IRInt64(&codegen, build.right())};
    }
    IRData128 value(&codegen, arguments[i]);
    return {value.extract(0), IRInt64(value.extract(1))};
}
//---------------------------------------------------------------------------
/// Whether argument i is a 64-bit value widened with its sign,
/// builddata128(v, v >> 63), and so fits in 64 bits by construction
bool isWidenedInt64(const CodeGen& codegen, const uint32_t* arguments, uint32_t i)
// The ashr's operand must be the build's low half
{
    const IRProgram& program = codegen.getProgram();
    if (program.opcodeOf(arguments[i]) != IROpcode::BuildData128) return false;
    auto build = program.operandsOf<IRBinaryOperands>(arguments[i]);
    if (program.opcodeOf(build.right()) != IROpcode::AShr) return false;
    auto shift = program.operandsOf<IRBinaryOperands>(build.right());
    return shift.left() == build.left() && program.isConstant(shift.right()) && constantUnsignedValue(program.record(shift.right())) == 63;
}
//---------------------------------------------------------------------------
/// A multiplication by a run-time function that reports overflow through a flag, trapping on it
uint32_t multiplyTrapping(CodeGen& codegen, const RuntimeFunctionDescriptor& function, const uint32_t* arguments, uint32_t count)
// The flag is a function-local bool
{
    IRVariable flag = IRVariable::temp(codegen, IRType(IRTypeKind::Bool));
    flag.store(IRBool(codegen, false));
    const uint32_t callArguments[] = {arguments[0], arguments[1], count == 3 ? arguments[2] : flag.id, flag.id};
    uint32_t result = codegen.callRuntime(function, callArguments, count + 1);
    codegen.branchToOverflow(IRBool(&codegen, flag.load()));
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t inlineBigNumericAdd(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// The carry of the low halves goes into the high ones
{
    Halves a = halvesOf(codegen, arguments, 0), b = halvesOf(codegen, arguments, 1);
    IRUInt64 low;
    IRBool carry = a.low.addWithOverflow(b.low, low);
    IRInt64 high = a.high + b.high + IRInt64(carry);
    return IRData128::build(low, IRUInt64(high)).id;
}
//---------------------------------------------------------------------------
uint32_t inlineBigNumericSub(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// The borrow of the low halves comes out of the high ones
{
    Halves a = halvesOf(codegen, arguments, 0), b = halvesOf(codegen, arguments, 1);
    IRUInt64 low;
    IRBool borrow = a.low.subWithOverflow(b.low, low);
    IRInt64 high = a.high - b.high - IRInt64(borrow);
    return IRData128::build(low, IRUInt64(high)).id;
}
//---------------------------------------------------------------------------
uint32_t inlineBigNumericAddTrap(CodeGen& codegen, const uint32_t* arguments, uint32_t /*count*/)
// The wrapping sum, as in the unchecked add; it overflows exactly when its
// sign differs from the signs of both operands, the signs of the high halves
{
    Halves a = halvesOf(codegen, arguments, 0), b = halvesOf(codegen, arguments, 1);
    IRUInt64 low;
    IRBool carry = a.low.addWithOverflow(b.low, low);
    IRInt64 high = a.high + b.high + IRInt64(carry);
    codegen.branchToOverflow(((a.high ^ high) & (b.high ^ high)) < 0);
    return IRData128::build(low, IRUInt64(high)).id;
}
//---------------------------------------------------------------------------
uint32_t inlineBigNumericMulTrap(CodeGen& codegen, const uint32_t* arguments, uint32_t count)
// Int128Logic::mulWithOverflow and its flag. Operands that fit in 64 bits
// (decimals widened for a wide product, nearly always) whose product does
// too take a 64-bit multiplication sign-extended instead: the same value
// without the call. An operand widened in the program itself needs no test,
// and is widened again only where the full multiplication needs it, so that
// the 64-bit path carries no high halves
{
    Halves a = halvesOf(codegen, arguments, 0), b = halvesOf(codegen, arguments, 1);
    IRInt64 aLow(a.low), bLow(b.low);
    bool aWidened = isWidenedInt64(codegen, arguments, 0), bWidened = isWidenedInt64(codegen, arguments, 1);
    IRBool aNarrow = aWidened ? IRBool() : (a.high == (aLow >> 63));
    IRBool narrow = aNarrow.andIfPresent(bWidened ? IRBool() : (b.high == (bLow >> 63)));
    uint32_t multiplyNarrow = codegen.createBlock("mn"), narrowDone = codegen.createBlock("md"), multiplyWide = codegen.createBlock("mw"),
             combine = codegen.createBlock("mr");
    if (narrow.isPresent())
        codegen.conditionalBranch(narrow, multiplyNarrow, multiplyWide);
    else
        codegen.branch(multiplyNarrow);
    // "mn": the 64-bit product unless it overflows
    codegen.setInsertBlock(multiplyNarrow);
    IRInt64 product;
    IRBool overflow = aLow.mulWithOverflow(bLow, product);
    codegen.conditionalBranch(overflow, multiplyWide, narrowDone);
    // "md": sign-extended
    codegen.setInsertBlock(narrowDone);
    IRData128 narrowResult = IRData128::build(IRUInt64(product), IRUInt64(product >> 63));
    codegen.branch(combine);
    // "mw": the full multiplication
    codegen.setInsertBlock(multiplyWide);
    uint32_t wideArguments[] = {aWidened ? IRData128::build(a.low, IRUInt64(aLow >> 63)).id : arguments[0], bWidened ? IRData128::build(b.low, IRUInt64(bLow >> 63)).id : arguments[1]};
    IRData128 wideResult(&codegen, multiplyTrapping(codegen, Int128Logic::Descriptors::mulWithOverflow, wideArguments, count));
    uint32_t wideEnd = codegen.currentBlock();
    codegen.branch(combine);
    // "mr"
    codegen.setInsertBlock(combine);
    return codegen.phi2(narrowDone, narrowResult.id, wideEnd, wideResult.id);
}
//---------------------------------------------------------------------------
uint32_t inlineBigNumericMulShiftTrap(CodeGen& codegen, const uint32_t* arguments, uint32_t count)
// Int128Logic::mulShift10 and its flag
{
    return multiplyTrapping(codegen, Int128Logic::Descriptors::mulShift10, arguments, count);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
