#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
//---------------------------------------------------------------------------
namespace talvo::irvalue {
//---------------------------------------------------------------------------
uint32_t integerConstant(CodeGen* codegen, IRTypeCode type, uint64_t value)
// Interned; signed and unsigned constants of the same bits are one record
{
    return codegen->getProgram().constInt(type, value);
}
//---------------------------------------------------------------------------
uint32_t binary(CodeGen* codegen, IROpcode opcode, uint32_t left, uint32_t right)
// Dispatches to the simplifying creator of the opcode
{
    IRProgram& program = codegen->getProgram();
    switch (opcode) {
        case IROpcode::Add: return program.createAdd(left, right);
        case IROpcode::Sub: return program.createSub(left, right);
        case IROpcode::Mul: return program.createMul(left, right);
        case IROpcode::SDiv: return program.createSDiv(left, right);
        case IROpcode::UDiv: return program.createUDiv(left, right);
        case IROpcode::SRem: return program.createSRem(left, right);
        case IROpcode::URem: return program.createURem(left, right);
        case IROpcode::Pow: return program.createPow(left, right);
        case IROpcode::Shl: return program.createShl(left, right);
        case IROpcode::AShr: return program.createAShr(left, right);
        case IROpcode::LShr: return program.createLShr(left, right);
        case IROpcode::Rotl: return program.createRotl(left, right);
        case IROpcode::Rotr: return program.createRotr(left, right);
        case IROpcode::And: return program.createAnd(left, right);
        case IROpcode::Or: return program.createOr(left, right);
        case IROpcode::Xor: return program.createXor(left, right);
        case IROpcode::TestBit: return program.createTestBit(left, right);
        case IROpcode::LongMulFold: return program.createLongMulFold(left, right);
        case IROpcode::Crc32: return program.createCrc32(left, right);
        case IROpcode::CmpEq: return program.createCmpEq(left, right);
        case IROpcode::CmpNe: return program.createCmpNe(left, right);
        case IROpcode::CmpSLt: return program.createCmpSLt(left, right);
        case IROpcode::CmpSUOLt: return program.createCmpSUOLt(left, right);
        case IROpcode::CmpULt: return program.createCmpULt(left, right);
        case IROpcode::CmpSLe: return program.createCmpSLe(left, right);
        case IROpcode::CmpSUOLe: return program.createCmpSUOLe(left, right);
        case IROpcode::CmpULe: return program.createCmpULe(left, right);
        default: break;
    }
    return IRProgram::noValue;
}
//---------------------------------------------------------------------------
uint32_t unary(CodeGen* codegen, IROpcode opcode, uint32_t operand)
// Dispatches to the simplifying creator of the opcode
{
    IRProgram& program = codegen->getProgram();
    switch (opcode) {
        case IROpcode::Not: return program.createNot(operand);
        case IROpcode::Neg: return program.createNeg(operand);
        case IROpcode::IsNull: return program.createIsNull(operand);
        case IROpcode::IsNotNull: return program.createIsNotNull(operand);
        case IROpcode::BSwap: return program.createBswap(operand);
        case IROpcode::Ctlz: return program.createCtlz(operand);
        default: break;
    }
    return IRProgram::noValue;
}
//---------------------------------------------------------------------------
uint32_t cast(CodeGen* codegen, IROpcode opcode, uint32_t operand, IRTypeCode target)
// Dispatches to the creator of the cast
{
    IRProgram& program = codegen->getProgram();
    switch (opcode) {
        case IROpcode::ZExt: return program.createZExt(operand, target);
        case IROpcode::SExt: return program.createSExt(operand, target);
        case IROpcode::Trunc: return program.createTrunc(operand, target);
        case IROpcode::FPToSI: return program.createFPToSI(operand, target);
        case IROpcode::SIToFP: return program.createSIToFP(operand, target);
        case IROpcode::FPToBit: return program.createFPToBit(operand, target);
        case IROpcode::PtrToInt: return program.createPtrToInt(operand, target);
        case IROpcode::IntToPtr: return program.createIntToPtr(operand, target);
        default: break;
    }
    return IRProgram::noValue;
}
//---------------------------------------------------------------------------
uint32_t overflowPair(CodeGen* codegen, IROpcode opcode, uint32_t left, uint32_t right, uint32_t* resultOut)
// The pair creator returns the result and stores the flag
{
    IRProgram& program = codegen->getProgram();
    uint32_t flag = IRProgram::noValue;
    switch (opcode) {
        case IROpcode::SAddOverflow: *resultOut = program.createSAddOverflow(left, right, &flag); break;
        case IROpcode::UAddOverflow: *resultOut = program.createUAddOverflow(left, right, &flag); break;
        case IROpcode::SSubOverflow: *resultOut = program.createSSubOverflow(left, right, &flag); break;
        case IROpcode::USubOverflow: *resultOut = program.createUSubOverflow(left, right, &flag); break;
        case IROpcode::SMulOverflow: *resultOut = program.createSMulOverflow(left, right, &flag); break;
        case IROpcode::UMulOverflow: *resultOut = program.createUMulOverflow(left, right, &flag); break;
        default: *resultOut = IRProgram::noValue; break;
    }
    return flag;
}
//---------------------------------------------------------------------------
uint32_t checked(CodeGen* codegen, IROpcode opcode, uint32_t left, uint32_t right)
// Ends the block with the overflow branch and enters the new success block without moving it
{
    IRProgram& program = codegen->getProgram();
    uint32_t failure = codegen->getFunctionBuilder()->overflowBlock();
    uint32_t success = codegen->createBlock("cont");
    uint32_t result = IRProgram::noValue;
    switch (opcode) {
        case IROpcode::CheckedSAdd: result = program.createCheckedSAdd(left, right, success, failure); break;
        case IROpcode::CheckedUAdd: result = program.createCheckedUAdd(left, right, success, failure); break;
        case IROpcode::CheckedSSub: result = program.createCheckedSSub(left, right, success, failure); break;
        case IROpcode::CheckedUSub: result = program.createCheckedUSub(left, right, success, failure); break;
        case IROpcode::CheckedSMul: result = program.createCheckedSMul(left, right, success, failure); break;
        case IROpcode::CheckedUMul: result = program.createCheckedUMul(left, right, success, failure); break;
        default: break;
    }
    program.setInsertBlock(success);
    return result;
}
//---------------------------------------------------------------------------
uint32_t convertInteger(IRValue value, bool sourceSigned, IRTypeCode target)
// Type codes Bool to Int64 are ordered by width
{
    IRTypeCode source = value.codegen->getProgram().typeCodeOf(value.id);
    if (source == target) return value.id;
    if (source > target) return cast(value.codegen, IROpcode::Trunc, value.id, target);
    bool extendSign = sourceSigned && source != IRTypeCode::Bool;
    return cast(value.codegen, extendSign ? IROpcode::SExt : IROpcode::ZExt, value.id, target);
}
//---------------------------------------------------------------------------
void printInteger(IRValue value, bool sourceSigned, bool plain)
// Extended to 64 bits by the CodeGen's helpers
{
    if (sourceSigned)
        value.codegen->printInt64(value.id, plain);
    else
        value.codegen->printUInt64(value.id, plain);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
