#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "cts/ir/IRProgram.hpp"
//---------------------------------------------------------------------------
// The atomic read-modify-write instructions: lock xadd, and lock cmpxchg
// alone or in the retry loop of the unsigned maximum. Each delivers the
// memory word's previous value.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Helpers of the atomics, named apart from those of the other emitter files of the unity build
namespace ddcgatomics {
//---------------------------------------------------------------------------
/// The lock prefix
constexpr uint8_t lockPrefix = 0xF0;
//---------------------------------------------------------------------------
/// The byte size of an integer operand of an atomic operation; doubles and
/// 16-byte values have no locked integer form here
uint32_t atomicOperandSize(const IRProgram& program, uint32_t id, const ValueRef& operand) {
    IRTypeCode type = program.typeCodeOf(id);
    if (type == IRTypeCode::Double || type == IRTypeCode::Data128) DDCGFunctionCompiler::raiseNotSupported("DDCGBackend does not support atomic operations on double or 16-byte values");
    return operand.isConstant() ? operand.getConstantSize() : operand.getLocation().byteSize;
}
//---------------------------------------------------------------------------
/// lock, then the two-byte opcode 0F op (op | 1 unless r is a byte register) with r in ModRM.reg and m in ModRM.rm
void emitLocked(CodeBuffer& code, Operand m, RegisterCode r, uint8_t op) {
    uint8_t* out = code.reserve(CodeBuffer::instructionSpace);
    *out++ = lockPrefix;
    code.setCursor(encodeMemoryForm(out, m, r, 0x0F, static_cast<uint8_t>(op | (registerSize(r) != SizeCode::Byte ? 1 : 0)), 0));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitAtomicAdd(int32_t pos)
// The result register receives the addend, xadd swaps in the previous value
{
    const IRProgram& program = getProgram();
    auto id = static_cast<uint32_t>(pos);
    uint32_t addend = program.operandsOf<IRStoreOperands>(id).value();
    ValueRef value = operandOf(static_cast<int32_t>(addend));
    ValueRef pointer = operandOf(static_cast<int32_t>(program.operandsOf<IRStoreOperands>(id).pointer()));
    uint32_t byteSize = ddcgatomics::atomicOperandSize(program, addend, value);
    TempRegister work(*this), pointerTemporary(*this);
    AddressRegisters keep(*this);
    Operand m = emitAddress(asOperand(pointer, pointerTemporary), work.acquireGPR(8), indexListOf(pos), nullptr, false, keep).withSize(sizeCodeForBytes(byteSize));
    ValueRef result = makeResultRef(pos, 0, value);
    RegisterCode r = result.getLocation().registerCode(0);
    ddcgatomics::emitLocked(*code, m, r, 0xC0);
    traceInstruction(text, "lock xadd", m, Operand::reg(r));
    assignRegisterToValue(result, r);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitAtomicUnsignedMax(int32_t pos)
// rax holds the memory word cmpxchg compares with; on failure cmpxchg
// reloads it, and the loop retries with the newer word
{
    const IRProgram& program = getProgram();
    auto id = static_cast<uint32_t>(pos);
    TempRegister accumulator(*this);
    accumulator.acquireFixed(gpr::rax, 8);
    uint32_t operand = program.operandsOf<IRStoreOperands>(id).value();
    ValueRef value = operandOf(static_cast<int32_t>(operand));
    ValueRef pointer = operandOf(static_cast<int32_t>(program.operandsOf<IRStoreOperands>(id).pointer()));
    uint32_t byteSize = ddcgatomics::atomicOperandSize(program, operand, value);
    unsigned sizeCode = sizeCodeForBytes(byteSize);
    TempRegister work(*this), pointerTemporary(*this), valueTemporary(*this), candidate(*this);
    AddressRegisters keep(*this);
    Operand m = emitAddress(asOperand(pointer, pointerTemporary), work.acquireGPR(8), indexListOf(pos), nullptr, true, keep).withSize(sizeCode);
    RegisterCode b = candidate.acquireGPR(byteSize);
    Operand source = asOperand(value, valueTemporary);
    ValueRef result = defineValueRef(pos, 0);
    RegisterCode a = accumulator.code(byteSize);

    emitLoadOperand(a, m);
    uint32_t loop = code->newLabel();
    code->bindLabel(loop, text);
    emitLoadOperand(b, source);
    code->setCursor(encodeTwoOperand(code->reserve(CodeBuffer::instructionSpace), Operand::reg(a), Operand::reg(b), 0x38));
    traceInstruction(text, "cmp", Operand::reg(a), Operand::reg(b));
    // cmova has no byte form; the word form moves the byte along
    RegisterCode wideB = sizeCode == SizeCode::Byte ? resizeRegister(b, SizeCode::Word) : b;
    RegisterCode wideA = sizeCode == SizeCode::Byte ? resizeRegister(a, SizeCode::Word) : a;
    code->setCursor(encodeRegisterForm(code->reserve(CodeBuffer::instructionSpace), wideB, wideA, 0x0F, 0x47, 0));
    traceInstruction(text, "cmova", Operand::reg(wideB), Operand::reg(wideA));
    traceText(text, "lock");
    ddcgatomics::emitLocked(*code, m, b, 0xB0);
    traceInstruction(text, "cmpxchg", m, Operand::reg(b));
    code->jneToLabel(loop, CodeBuffer::JumpForm::Auto);
    traceJump(text, "jne", loop);
    adoptTempRegister(result, accumulator);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitAtomicCompareExchange(int32_t pos, int32_t flagPos)
// cmpxchg leaves the previous memory word in rax either way and sets ZF on success
{
    const IRProgram& program = getProgram();
    auto id = static_cast<uint32_t>(pos);
    TempRegister accumulator(*this);
    accumulator.acquireFixed(gpr::rax, 8);
    uint32_t expectedId = program.operandsOf<IRCmpXchgOperands>(id).expected(), replacementId = program.operandsOf<IRCmpXchgOperands>(id).replacement();
    ValueRef pointer = operandOf(static_cast<int32_t>(program.operandsOf<IRCmpXchgOperands>(id).pointer()));
    ValueRef expected = operandOf(static_cast<int32_t>(expectedId));
    ValueRef replacement = operandOf(static_cast<int32_t>(replacementId));
    uint32_t byteSize = ddcgatomics::atomicOperandSize(program, replacementId, replacement);
    TempRegister work(*this), pointerTemporary(*this), replacementTemporary(*this);
    AddressRegisters keep(*this);
    IndexList noIndices = indexListOf(pos);
    noIndices.count = 0;
    Operand m = emitAddress(asOperand(pointer, pointerTemporary), work.acquireGPR(8), noIndices, nullptr, true, keep).withSize(sizeCodeForBytes(byteSize));
    RegisterCode t = loadValueInto(replacement, replacementTemporary.acquireGPR(byteSize));
    ValueRef own = makeValueRef(pos, 0);
    own.assignRegister(false, false, true);
    loadValueInto(expected, accumulator.code(byteSize));
    traceText(text, "lock");
    ddcgatomics::emitLocked(*code, m, t, 0xB0);
    traceInstruction(text, "cmpxchg", m, Operand::reg(t));

    // Choosing the flag's register may spill, but mov leaves the flags alone
    ValueRef flag = makeValueRef(flagPos, 0);
    flag.assignRegister(true, false, true);
    RegisterCode r = byteNormalised(flag.getLocation().registerCode(0));
    code->setCursor(encodeUnaryForm(code->reserve(CodeBuffer::instructionSpace), Operand::reg(r), 1u << SizeCode::Byte, 0x0F, 0x94));
    traceInstruction(text, "sete", Operand::reg(r));
    assignRegisterToValue(flag, r);
    adoptTempRegister(own, accumulator);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
