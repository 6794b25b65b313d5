#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "cts/ir/IRInstruction.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/RuntimeException.hpp"
#include <cstdint>
#include <iterator>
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
/// A general source register at the width of a general destination (byte
/// codes 4-7 name spl-dil, never ah-bh); xmm registers as they are
RegisterCode sourceAtWidthOf(RegisterCode destination, RegisterCode source) {
    if (isXmm(destination) || isXmm(source)) return source;
    return registerCodeFor(registerNumber(source), registerSize(destination));
}
//---------------------------------------------------------------------------
/// The argument registers of the integer class, in order
constexpr unsigned integerArgumentRegisters[] = {gpr::rdi, gpr::rsi, gpr::rdx, gpr::rcx, gpr::r8, gpr::r9};
/// The number of xmm argument registers
constexpr uint32_t xmmArgumentCount = 8;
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
void DDCGFunctionCompiler::emitLoadConstantIntoXmm(RegisterCode destination, uint64_t bits)
// Through a general temporary: there is no immediate form for xmm registers
{
    TempRegister temporary(*this);
    RegisterCode general = temporary.acquireGPR(8);
    code->setCursor(encodeMovImmediate(code->reserve(CodeBuffer::instructionSpace), Operand::reg(general), static_cast<int64_t>(bits)));
    traceInstructionImm(text, "mov", Operand::reg(general), static_cast<int64_t>(bits));
    code->setCursor(encodeMandatoryPrefixForm(code->reserve(CodeBuffer::instructionSpace), 0x66, Operand::reg(general), destination, 0x6E));
    traceInstruction(text, "movq", Operand::reg(destination), Operand::reg(general));
}
//---------------------------------------------------------------------------
RegisterCode DDCGFunctionCompiler::loadValueInto(ValueRef& handle, RegisterCode destination)
// A general destination is taken at the width of the constant or value
{
    if (handle.isConstant()) {
        if (isXmm(destination)) {
            emitLoadConstantIntoXmm(destination, handle.getConstantBits());
            return destination;
        }
        RegisterCode target = registerCodeFor(registerNumber(destination), sizeCodeForBytes(handle.getConstantSize()));
        code->setCursor(encodeMovImmediate(code->reserve(CodeBuffer::instructionSpace), Operand::reg(target), static_cast<int64_t>(handle.getConstantBits())));
        traceInstructionImm(text, "mov", Operand::reg(target), static_cast<int64_t>(handle.getConstantBits()));
        return target;
    }
    if (handle.isEmpty()) throw RuntimeException(sqlstate::InternalError, "DDCGBackend loads an empty value handle");
    ValueLocation& l = handle.getLocation();
    unsigned part = handle.getPart();
    RegisterCode target = isXmm(destination) ? destination : registerCodeFor(registerNumber(destination), l.partSizeCode());
    if (l.has(part, ValueLocation::currentFlag))
        emitMoveRegister(target, l.registerCode(part));
    else
        l.reloadPart(*this, part, target);
    return target;
}
//---------------------------------------------------------------------------
Operand DDCGFunctionCompiler::locationOperand(ValueRef& handle, TempRegister& temporary)
// A register the part has (or gets, when it is used often in its last
// block), else its home slot; a slot-address value needs its lea
{
    if (handle.isConstant()) return Operand::reg(loadIntoRegister(handle, temporary));
    ValueLocation& l = handle.getLocation();
    unsigned part = handle.getPart();
    handle.assignRegister(false, true, true);
    if (l.has(part, ValueLocation::currentFlag)) {
        handle.lock();
        return Operand::reg(l.registerCode(part));
    }
    if (l.useCount > 2 && l.lastBlock <= currentBlock) {
        handle.assignRegister(true, true, true);
        if (l.has(part, ValueLocation::currentFlag)) {
            handle.lock();
            return Operand::reg(l.registerCode(part));
        }
    }
    if (l.flags & ValueLocation::slotAddressFlag) return Operand::reg(loadIntoRegister(handle, temporary));
    return slotOperand(l, part);
}
//---------------------------------------------------------------------------
Operand DDCGFunctionCompiler::asOperand(ValueRef& handle, TempRegister& temporary)
// Immediates are sign-extended by the instructions: only constants whose
// 64 bits survive that become immediates
{
    if (handle.isConstant()) {
        auto bits = static_cast<int64_t>(handle.getConstantBits());
        if (bits >= INT32_MIN && bits <= INT32_MAX) return Operand::imm(static_cast<int32_t>(bits));
        return Operand::reg(loadIntoRegister(handle, temporary));
    }
    return locationOperand(handle, temporary);
}
//---------------------------------------------------------------------------
Operand DDCGFunctionCompiler::asRegisterOperand(ValueRef& handle, TempRegister& temporary)
// Values may stay in memory
{
    if (handle.isConstant()) return Operand::reg(loadIntoRegister(handle, temporary));
    return locationOperand(handle, temporary);
}
//---------------------------------------------------------------------------
RegisterCode DDCGFunctionCompiler::loadIntoRegister(ValueRef& handle, TempRegister& temporary)
// A value is loaded into its own register; a constant into the temporary
{
    if (handle.isConstant()) {
        uint64_t bits = handle.getConstantBits();
        if (handle.getType() == static_cast<uint8_t>(IRTypeCode::Double)) {
            RegisterCode x = temporary.acquireXMM();
            emitLoadConstantIntoXmm(x, bits);
            return x;
        }
        RegisterCode r = temporary.acquireGPR(handle.getConstantSize());
        code->setCursor(encodeMovImmediate(code->reserve(CodeBuffer::instructionSpace), Operand::reg(r), static_cast<int64_t>(bits)));
        traceInstructionImm(text, "mov", Operand::reg(r), static_cast<int64_t>(bits));
        return r;
    }
    if (handle.isEmpty()) throw RuntimeException(sqlstate::InternalError, "DDCGBackend loads an empty value handle");
    ValueLocation& l = handle.getLocation();
    unsigned part = handle.getPart();
    handle.assignRegister(true, true, true);
    if (!l.has(part, ValueLocation::currentFlag)) {
        l.set(part, ValueLocation::currentFlag);
        l.reloadPart(*this, part, l.registerCode(part));
    }
    handle.lock();
    return l.registerCode(part);
}
//---------------------------------------------------------------------------
ValueRef DDCGFunctionCompiler::defineValueRef(int32_t pos, unsigned part)
// Only a pinned part gets its register here; others get one when written
{
    ValueRef handle = makeValueRef(pos, part);
    handle.assignRegister(false, false, true);
    return handle;
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::assignRegisterToValue(ValueRef& handle, RegisterCode source)
// The register becomes newer than the home slot
{
    handle.assignRegister(true, false, true);
    ValueLocation& l = handle.getLocation();
    unsigned part = handle.getPart();
    l.set(part, ValueLocation::currentFlag | ValueLocation::dirtyFlag);
    RegisterCode destination = l.registerCode(part);
    emitMoveRegister(destination, sourceAtWidthOf(destination, source));
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::adoptTempRegister(ValueRef& handle, TempRegister& temporary)
// Values live only in allocatable registers: a fixed temporary (rax, rcx,
// rdx, rsi, xmm0-xmm3) or one of the other class is copied instead
{
    ValueLocation& l = handle.getLocation();
    unsigned part = handle.getPart();
    auto r = static_cast<unsigned>(temporary.maskIndex());
    bool sameClass = (r >= 16) == l.isDouble();
    if (l.has(part, ValueLocation::hasRegisterFlag | ValueLocation::pinnedFlag) || !sameClass || !(registermask::allocatable & (uint32_t(1) << r))) {
        assignRegisterToValue(handle, temporary.code(l.byteSize < 8 ? l.byteSize : 8));
        return;
    }
    temporary.release();
    holdRegister(l, part, handle.getValuePos(), r);
    l.set(part, ValueLocation::currentFlag | ValueLocation::dirtyFlag);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::assignOperandToValue(ValueRef& handle, Operand source)
// A register source is moved at the value's width
{
    if (source.isRegister()) {
        assignRegisterToValue(handle, source.registerCode());
        return;
    }
    handle.assignRegister(true, false, true);
    ValueLocation& l = handle.getLocation();
    unsigned part = handle.getPart();
    l.set(part, ValueLocation::currentFlag | ValueLocation::dirtyFlag);
    emitLoadOperand(l.registerCode(part), source);
}
//---------------------------------------------------------------------------
ValueRef DDCGFunctionCompiler::makeResultHandle(int32_t pos, unsigned part, ValueRef& operand, bool& tookOperandRegister)
// The destination-driven reuse: an operand in its last use, dying in this
// block, hands its register to the result instead of being copied. At
// Base use counts are not known (each is 1) and nothing dies.
{
    tookOperandRegister = false;
    bool resultIsDouble = IRInstruction::typeCode(getProgram().record(static_cast<uint32_t>(pos))) == IRTypeCode::Double;
    bool dying = false;
    ValueLocation* donorLocation = nullptr;
    unsigned donorPart = operand.getPart();
    unsigned donorRegister = 0;
    if (!operand.isConstant() && !operand.isEmpty() && reusesStackSpace(optimizationLevel)) {
        donorLocation = &operand.getLocation();
        dying = donorLocation->has(donorPart, ValueLocation::hasRegisterFlag) && donorLocation->useCount < 2 && currentBlock >= donorLocation->lastBlock;
        donorRegister = donorLocation->registerIndex(donorPart);
    }
    bool donorFits = dying && (donorRegister >= 16) == resultIsDouble;

    ValueLocation& l = locationAt(pos);
    if (!l.exists()) {
        bool needsLoad = true;
        initValueLocation(l, pos, (donorFits && !resultIsDouble) ? &operand : nullptr, &needsLoad);
        tookOperandRegister = !needsLoad;
    }
    ValueRef result = makeValueRef(pos, part);
    if (tookOperandRegister) {
        result.assignRegister(true, false, true);
        return result;
    }
    if (donorFits) {
        result.assignRegister(false, false, true);
        if (!l.has(part, ValueLocation::hasRegisterFlag)) {
            operand.unlock();
            if (donorLocation->has(donorPart, ValueLocation::pinnedFlag)) {
                // The dying operand's pin ends here, else its lock would outlive the register's use
                donorLocation->clear(donorPart, ValueLocation::pinnedFlag);
                --pinnedCount;
                if (registers[donorRegister].lockCount == 0) lockedMask &= ~(uint32_t(1) << donorRegister);
            }
            donorLocation->clear(donorPart, ValueLocation::hasRegisterFlag | ValueLocation::currentFlag | ValueLocation::dirtyFlag);
            l.setRegister(part, donorRegister);
            registers[donorRegister].part = static_cast<int32_t>(part);
            registers[donorRegister].valuePos = pos;
            l.set(part, ValueLocation::currentFlag);
            result.lock();
            tookOperandRegister = true;
            return result;
        }
    }
    result.assignRegister(true, false, true);
    return result;
}
//---------------------------------------------------------------------------
ValueRef DDCGFunctionCompiler::makeResultRef(int32_t pos, unsigned part, ValueRef& operand)
// The copy is left out when the register was taken over
{
    bool tookOperandRegister;
    ValueRef result = makeResultHandle(pos, part, operand, tookOperandRegister);
    if (!tookOperandRegister) loadValueInto(operand, result.getLocation().registerCode(part));
    return result;
}
//---------------------------------------------------------------------------
ValueRef DDCGFunctionCompiler::makeResultRefWithSource(int32_t pos, unsigned part, ValueRef& operand, Operand& out, TempRegister& temporary)
// The taken-over register is the operand at the operand's width
{
    bool tookOperandRegister;
    ValueRef result = makeResultHandle(pos, part, operand, tookOperandRegister);
    if (tookOperandRegister) {
        ValueLocation& l = result.getLocation();
        uint32_t width = operand.isConstant() ? operand.getConstantSize() : operand.getLocation().byteSize;
        out = Operand::reg(l.isDouble() ? l.registerCode(part) : registerCodeForMaskIndex(l.registerIndex(part), sizeCodeForBytes(width)));
    } else {
        out = asOperand(operand, temporary);
    }
    return result;
}
//---------------------------------------------------------------------------
ValueRef DDCGFunctionCompiler::makeResultRefInPlace(int32_t pos, ValueRef& operand)
// No copy: the instruction itself combines into the register
{
    bool tookOperandRegister;
    return makeResultHandle(pos, 0, operand, tookOperandRegister);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::storeIncomingParameter(ParameterCursor& cursor, ValueRef& parameter)
// System V: doubles in xmm0-xmm7, the rest in rdi, rsi, rdx, rcx, r8, r9,
// further ones on the caller's stack above the return address and saved rbp.
// A parameter used only by its definition is never stored; one whose uses
// are not counted (use count 0) always is.
{
    ValueLocation& l = parameter.getLocation();
    unsigned part = parameter.getPart();
    uint32_t width = l.byteSize < 8 ? l.byteSize : 8;
    bool isDouble = l.isDouble();
    Operand source;
    if (isDouble && cursor.nextXmm < xmmArgumentCount) {
        source = Operand::reg(xmmCodeForMaskIndex(16 + cursor.nextXmm++));
    } else if (!isDouble && cursor.nextInteger < std::size(integerArgumentRegisters)) {
        source = Operand::reg(registerCodeFor(integerArgumentRegisters[cursor.nextInteger++], sizeCodeForBytes(width)));
    } else {
        source = Operand::memory(sizeCodeForBytes(width), registerCodeFor(gpr::rbp, SizeCode::Qword), cursor.stackOffset);
        cursor.stackOffset += 8;
    }
    if (l.useCount == 1) return;
    parameter.assignRegister(false, false, true);
    l.clear(part, ValueLocation::currentFlag);
    emitStoreToFrame(l.frameOffset + 8 * static_cast<int32_t>(part), source, width, l.has(part, ValueLocation::stateFrameFlag));
    if (l.has(part, ValueLocation::pinnedFlag)) {
        l.set(part, ValueLocation::currentFlag);
        emitLoadOperand(l.registerCode(part), source);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
