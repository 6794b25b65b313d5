#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
//---------------------------------------------------------------------------
// The inline expansions of bignumeric run-time calls, which the IR builder
// emits in place of the call where its inline mode allows. Each receives the
// ids of the call's arguments (two 128-bit values, and a shift count for
// mulShiftTrap) and returns the id of the result.
//---------------------------------------------------------------------------
/// a + b, wrapping like BigNumericRuntime::add
uint32_t inlineBigNumericAdd(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// a - b, wrapping like BigNumericRuntime::sub
uint32_t inlineBigNumericSub(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// a + b, leaving to the function's "overflow" trap when the sum leaves 128 bits
uint32_t inlineBigNumericAddTrap(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// a * b, leaving to the "overflow" trap when the product leaves 128 bits
uint32_t inlineBigNumericMulTrap(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// a * b / 10^k truncated, leaving to the "overflow" trap when it leaves 128 bits
uint32_t inlineBigNumericMulShiftTrap(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
