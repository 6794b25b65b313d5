#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
// The data movement of the function compiler: register moves, loads and
// stores of operands, and the spills and reloads of cached value parts.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Is the register code an xmm register?
constexpr bool isXmm(RegisterCode code) { return registerSize(code) == SizeCode::Xmm; }
//---------------------------------------------------------------------------
/// The 64-bit form of a general register
constexpr RegisterCode qwordOf(RegisterCode code) { return resizeRegister(code, SizeCode::Qword); }
//---------------------------------------------------------------------------
uint8_t* encodeVmovq(uint8_t* out, RegisterCode x, RegisterCode r, uint8_t opcode)
// VEX C4 with R from x, B from r, X clear (inverted 1); map 0F, W1 L0 pp 01
{
    unsigned xn = registerNumber(x), rn = registerNumber(r);
    *out++ = 0xC4;
    *out++ = static_cast<uint8_t>(0x41 | (xn < 8 ? 0x80 : 0) | (rn < 8 ? 0x20 : 0));
    *out++ = 0xF9;
    *out++ = opcode;
    *out++ = static_cast<uint8_t>(0xC0 | (xn & 7) << 3 | (rn & 7));
    return out;
}
//---------------------------------------------------------------------------
uint8_t* encodeMandatoryPrefixForm(uint8_t* out, uint8_t mandatory, Operand rm, RegisterCode reg, uint8_t opcode)
// mandatory prefix, REX, 0F opcode, ModRM: the SSE moves of xmm registers
{
    *out++ = mandatory;
    out = encodePrefixes(out, rm, reg);
    *out++ = 0x0F;
    *out++ = opcode;
    if (rm.isMemory()) return encodeCompressedModRM(out, rm, registerNumber(reg), 0);
    *out++ = static_cast<uint8_t>(0xC0 | (registerNumber(reg) & 7) << 3 | (registerNumber(rm.registerCode()) & 7));
    return out;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void ValueLocation::spillPart(DDCGFunctionCompiler& compiler, unsigned part) const
// The part's bytes go to their slot in the frame or the state frame
{
    compiler.emitStoreToFrame(frameOffset + 8 * static_cast<int32_t>(part), Operand::reg(registerCode(part)), byteSize < 8 ? byteSize : 8, has(part, stateFrameFlag));
}
//---------------------------------------------------------------------------
void ValueLocation::reloadPart(DDCGFunctionCompiler& compiler, unsigned part, RegisterCode destination) const
// A slot-address value is the slot's address, every other one its content
{
    Operand slot = compiler.slotOperand(*this, part);
    if (!(flags & slotAddressFlag)) {
        compiler.emitLoadOperand(destination, slot);
        return;
    }
    Operand address = slot.withSize(SizeCode::Byte);
    CodeBuffer& code = compiler.getCode();
    code.setCursor(encodeMemoryForm(code.reserve(CodeBuffer::instructionSpace), address, qwordOf(destination), 0x8D, 0, 0));
    traceInstruction(compiler.text, "lea", Operand::reg(qwordOf(destination)), address);
}
//---------------------------------------------------------------------------
RegisterCode DDCGFunctionCompiler::frameBase(bool inStateFrame) const
// A state-frame slot before bindStatePointer would address nothing
{
    if (!inStateFrame) return registerCodeFor(gpr::rsp, SizeCode::Qword);
    if (!hasStateBaseRegister) throw RuntimeException(sqlstate::InternalError, "DDCGBackend has no state base register");
    return stateBaseRegister;
}
//---------------------------------------------------------------------------
Operand DDCGFunctionCompiler::slotOperand(const ValueLocation& l, unsigned part) const
// Parts lie 8 bytes apart
{
    return Operand::memory(l.partSizeCode(), frameBase(l.has(part, ValueLocation::stateFrameFlag)), l.frameOffset + 8 * static_cast<int32_t>(part));
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitMoveRegister(RegisterCode destination, RegisterCode source)
// mov between general registers, movupd between xmm registers, vmovq across
{
    if (destination == source) return;
    bool toXmm = isXmm(destination), fromXmm = isXmm(source);
    uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
    if (!toXmm && !fromXmm) {
        code->setCursor(encodeTwoOperand(out, Operand::reg(destination), Operand::reg(source), 0x88));
        traceInstruction(text, "mov", Operand::reg(destination), Operand::reg(source));
    } else if (toXmm && fromXmm) {
        code->setCursor(encodeMandatoryPrefixForm(out, 0x66, Operand::reg(source), destination, 0x10));
        traceInstruction(text, "movupd", Operand::reg(destination), Operand::reg(source));
    } else if (toXmm) {
        code->setCursor(encodeVmovq(out, destination, source, 0x6E));
        traceInstruction(text, "vmovq", Operand::reg(destination), Operand::reg(qwordOf(source)));
    } else {
        code->setCursor(encodeVmovq(out, source, destination, 0x7E));
        traceInstruction(text, "vmovq", Operand::reg(qwordOf(destination)), Operand::reg(source));
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitLoadOperand(RegisterCode destination, Operand source)
// Immediates are sign-extended from 32 bits; an xmm register gets them
// through a general temporary
{
    if (source.isRegister()) {
        emitMoveRegister(destination, source.registerCode());
    } else if (source.isImmediate()) {
        if (isXmm(destination)) {
            TempRegister temporary(*this);
            RegisterCode general = temporary.acquireGPR(8);
            emitLoadOperand(general, source);
            emitMoveRegister(destination, general);
            return;
        }
        code->setCursor(encodeMovImmediate(code->reserve(CodeBuffer::instructionSpace), Operand::reg(destination), source.immediate()));
        traceInstructionImm(text, "mov", Operand::reg(destination), source.immediate());
    } else if (isXmm(destination)) {
        Operand m = source.withSize(SizeCode::Qword);
        code->setCursor(encodeMandatoryPrefixForm(code->reserve(CodeBuffer::instructionSpace), 0xF3, m, destination, 0x7E));
        traceInstruction(text, "movq", Operand::reg(destination), m);
    } else {
        code->setCursor(encodeTwoOperand(code->reserve(CodeBuffer::instructionSpace), Operand::reg(destination), source, 0x88));
        traceInstruction(text, "mov", Operand::reg(destination), source);
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitStoreRegister(Operand destination, RegisterCode source)
// movq stores the low 8 bytes of an xmm register
{
    if (destination.isRegister()) {
        emitMoveRegister(destination.registerCode(), source);
    } else if (isXmm(source)) {
        Operand m = destination.withSize(SizeCode::Qword);
        code->setCursor(encodeMandatoryPrefixForm(code->reserve(CodeBuffer::instructionSpace), 0x66, m, source, 0xD6));
        traceInstruction(text, "movq", m, Operand::reg(source));
    } else {
        code->setCursor(encodeTwoOperand(code->reserve(CodeBuffer::instructionSpace), destination, Operand::reg(source), 0x88));
        traceInstruction(text, "mov", destination, Operand::reg(source));
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitStoreToFrame(int32_t offset, Operand source, uint32_t byteSize, bool inStateFrame)
// Immediates and memory reach the frame through a general temporary
{
    Operand destination = Operand::memory(sizeCodeForBytes(byteSize), frameBase(inStateFrame), offset);
    if (source.isRegister()) {
        emitStoreRegister(destination, source.registerCode());
        return;
    }
    TempRegister temporary(*this);
    RegisterCode general = temporary.acquireGPR(byteSize);
    emitLoadOperand(general, source);
    emitStoreRegister(destination, general);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
