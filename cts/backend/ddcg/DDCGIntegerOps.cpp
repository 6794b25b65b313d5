#include "cts/backend/SignedDivisionMagic.hpp"
#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/osdep/ProcessorFeatures.hpp"
#include <bit>
#include <cpuid.h>
#include <string>
//---------------------------------------------------------------------------
// The integer instructions other than comparisons, casts and checked
// arithmetic: they prepare operands and end in emitBinaryOperation, or use
// the fixed registers of division and multiplication.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The set kind of the bit test: the carry flag holds the bit
constexpr unsigned bitTestSetKind = 3;
//---------------------------------------------------------------------------
/// The operands of a two-operand record
struct TwoOperands {
    int32_t first;
    int32_t second;
};
TwoOperands operandsOf(const IRProgram& program, int32_t position) {
    return {static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(static_cast<uint32_t>(position)).left()), static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(static_cast<uint32_t>(position)).right())};
}
//---------------------------------------------------------------------------
/// The byte size of a handle's value or constant
uint32_t byteSizeOf(const ValueRef& handle) { return handle.isConstant() ? handle.getConstantSize() : (handle.getLocation().byteSize < 8 ? handle.getLocation().byteSize : 8); }
//---------------------------------------------------------------------------
/// A constant's bits sign-extended from its width
int64_t signedConstant(const ValueRef& handle) {
    unsigned bits = 8 * handle.getConstantSize();
    uint64_t value = handle.getConstantBits();
    if (bits >= 64) return static_cast<int64_t>(value);
    return static_cast<int64_t>(value << (64 - bits)) >> (64 - bits);
}
//---------------------------------------------------------------------------
/// The register of a register mask index at a byte size
RegisterCode fixedRegister(unsigned number, uint32_t byteSize) { return registerCodeFor(number, sizeCodeForBytes(byteSize)); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool DDCGFunctionCompiler::processorHasLzcnt()
// BMI1 from the process's feature record, and the LZCNT bit itself (leaf
// 0x80000001, ECX bit 5, which the record does not hold): without it the
// bytes of lzcnt run as bsr
{
    static const bool has = [] {
        if (!processorFeatures.hasBmi1()) return false;
        unsigned a, b, c, d;
        if (!__get_cpuid(0x80000001, &a, &b, &c, &d)) return false;
        return (c & (1u << 5)) != 0;
    }();
    return has;
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitIntegerBinary(unsigned kind, int32_t position, unsigned mode)
// The result is brought from the first operand, the second is combined into it
{
    TwoOperands operands = operandsOf(getProgram(), position);
    ValueRef a = operandOf(operands.first), b = operandOf(operands.second);
    if (a.isConstant() && !b.isConstant() && (mode == CommutativeOperands || mode == MultiplyOperands)) std::swap(a, b);
    TempRegister sourceTemporary(*this), count(*this), accumulator(*this);
    Operand s;
    if (mode == ShiftCount) {
        if (b.isConstant()) {
            s = Operand::imm(static_cast<int8_t>(b.getConstantBits()));
        } else {
            RegisterCode cl = count.claim(gpr::rcx, byteSizeOf(b));
            loadValueInto(b, cl);
            s = Operand::reg(resizeRegister(cl, SizeCode::Byte));
        }
    } else if (mode == Crc32Operands) {
        s = asRegisterOperand(b, sourceTemporary);
    } else {
        s = asOperand(b, sourceTemporary);
    }
    ValueRef result = makeResultRef(position, 0, a);
    RegisterCode d = result.getLocation().registerCode(0);
    if (mode == MultiplyOperands) s = multiplySource(d, s, accumulator);
    emitBinaryOperation(kind, d, s);
    markResultWritten(result);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitDivision(int32_t position, bool isSigned, bool remainder)
// Signed constant divisors: shifts for powers of two, else the magic
// multiply; everything else divides in rdx:rax
{
    const IRProgram& program = getProgram();
    if (program.typeCodeOf(static_cast<uint32_t>(position)) == IRTypeCode::Double) raiseNotSupported("Binary operations on double not implemented yet.");
    TwoOperands operands = operandsOf(program, position);
    ValueRef a = operandOf(operands.first), b = operandOf(operands.second);
    uint32_t size = byteSizeOf(a);
    unsigned width = 8 * size;
    TempRegister low(*this), high(*this), divisorTemporary(*this);

    if (isSigned && b.isConstant() && b.getConstantBits() != 0 && !(width == 8 && remainder)) {
        RegisterCode t = low.claim(gpr::rax, size), r = high.acquireFixed(gpr::rdx, size);
        ValueRef result = resultOperand(position);
        RegisterCode d = result.getLocation().registerCode(0);
        Operand dOp = Operand::reg(d), tOp = Operand::reg(t), rOp = Operand::reg(r);
        loadValueInto(a, d);
        int64_t divisor = signedConstant(b);
        bool negative = divisor < 0;
        uint64_t n = negative ? 0 - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);
        auto negate = [&](Operand o) {
            code->setCursor(encodeNeg(code->reserve(CodeBuffer::instructionSpace), o));
            traceInstruction(text, "neg", o);
        };
        auto loadDivisor = [&] {
            code->setCursor(encodeMovImmediate(code->reserve(CodeBuffer::instructionSpace), tOp, divisor));
            traceInstructionImm(text, "mov", tOp, divisor);
        };
        RegisterCode answer = d;
        if (std::has_single_bit(n) && n == 1) {
            if (remainder) {
                emitLoadOperand(d, Operand::imm(0));
            } else if (negative) {
                negate(dOp);
            }
        } else if (std::has_single_bit(n)) {
            // Bias a negative dividend by 2^k - 1 so that the shift rounds toward zero
            auto k = static_cast<uint8_t>(std::countr_zero(n));
            if (remainder) emitMoveRegister(r, d);
            emitMoveRegister(t, d);
            emitBinaryOperation(BinaryOperation::Sar, t, Operand::imm(static_cast<int32_t>(width - 1)));
            emitBinaryOperation(BinaryOperation::Shr, t, Operand::imm(static_cast<int32_t>(width - k)));
            emitBinaryOperation(BinaryOperation::Add, d, tOp);
            emitBinaryOperation(BinaryOperation::Sar, d, Operand::imm(k));
            if (negative) negate(dOp);
            if (remainder) {
                loadDivisor();
                emitBinaryOperation(BinaryOperation::Imul, d, tOp);
                emitBinaryOperation(BinaryOperation::Sub, r, dOp);
                answer = r;
            }
        } else {
            int64_t magic;
            int32_t adjust;
            uint32_t shift;
            if (width == 64) {
                SignedDivisionMagic64 m = signedDivisionMagic64(divisor);
                magic = m.magic;
                adjust = m.adjust;
                shift = m.shift;
            } else {
                SignedDivisionMagic m = width == 8 ? signedDivisionMagic8(static_cast<int8_t>(divisor)) : (width == 16 ? signedDivisionMagic16(static_cast<int16_t>(divisor)) : signedDivisionMagic32(static_cast<int32_t>(divisor)));
                // The multiplier is a signed number of the width
                magic = static_cast<int64_t>(static_cast<uint64_t>(m.magic()) << (64 - width)) >> (64 - width);
                adjust = m.adjust();
                shift = m.shift;
            }
            code->setCursor(encodeMovImmediate(code->reserve(CodeBuffer::instructionSpace), tOp, magic));
            traceInstructionImm(text, "mov", tOp, magic);
            code->setCursor(encodeImul(code->reserve(CodeBuffer::instructionSpace), dOp));
            traceInstruction(text, "imul", dOp);
            if (width == 8) {
                // The high byte of ax as dl
                RegisterCode dx = fixedRegister(gpr::rdx, 2);
                emitMoveRegister(dx, fixedRegister(gpr::rax, 2));
                emitBinaryOperation(BinaryOperation::Sar, dx, Operand::imm(8));
            }
            if (adjust > 0) emitBinaryOperation(BinaryOperation::Add, r, dOp);
            if (adjust < 0) emitBinaryOperation(BinaryOperation::Sub, r, dOp);
            if (shift) emitBinaryOperation(BinaryOperation::Sar, r, Operand::imm(static_cast<int32_t>(shift)));
            // A negative quotient is one too small: add its sign bit
            emitMoveRegister(t, r);
            emitBinaryOperation(BinaryOperation::Shr, t, Operand::imm(static_cast<int32_t>(width - 1)));
            emitBinaryOperation(BinaryOperation::Add, r, tOp);
            answer = r;
            if (remainder) {
                loadDivisor();
                emitBinaryOperation(BinaryOperation::Imul, r, tOp);
                emitBinaryOperation(BinaryOperation::Sub, d, rOp);
                answer = d;
            }
        }
        if (answer != d) emitMoveRegister(d, answer);
        markResultWritten(result);
        return;
    }

    RegisterCode rax = low.claim(gpr::rax, size);
    high.acquireFixed(gpr::rdx, size);
    loadValueInto(a, rax);
    ValueRef result = defineValueRef(position, 0);
    if (width == 8) emitIntegerResize(rax, static_cast<uint8_t>(IRTypeCode::Int8), fixedRegister(gpr::rax, 2), static_cast<uint8_t>(IRTypeCode::Int16), isSigned);
    Operand divisor = asRegisterOperand(b, divisorTemporary);
    uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
    if (!isSigned) {
        Operand rdx = Operand::reg(fixedRegister(gpr::rdx, 8));
        code->setCursor(encodeTwoOperand(out, rdx, rdx, 0x30));
        traceInstruction(text, "xor", rdx, rdx);
    } else if (width == 32) {
        *out++ = 0x99;
        code->setCursor(out);
        traceText(text, "cdq");
    } else if (width == 64) {
        *out++ = 0x48;
        *out++ = 0x99;
        code->setCursor(out);
        traceText(text, "cqo");
    } else {
        *out++ = 0x66;
        *out++ = 0x99;
        code->setCursor(out);
        traceText(text, "cwd");
    }
    code->setCursor(encodeWithRegField(code->reserve(CodeBuffer::instructionSpace), divisor, 0, isSigned ? 7 : 6, 0xF6, 0, 0, false));
    traceInstruction(text, isSigned ? "idiv" : "div", divisor);
    divisorTemporary.release();
    if (!remainder) {
        adoptTempRegister(result, low);
        return;
    }
    if (width == 8) {
        // The remainder of a byte division is in ah
        Operand dl = Operand::reg(fixedRegister(gpr::rdx, 1)), ah = Operand::reg(registerCodeFor(gpr::rsp, SizeCode::Byte) & ~registerRexFlag);
        code->setCursor(encodeTwoOperand(code->reserve(CodeBuffer::instructionSpace), dl, ah, 0x88));
        traceInstruction(text, "mov", dl, ah);
    }
    adoptTempRegister(result, high);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitLongMultiplyFold(int32_t position)
// mul leaves the 128-bit product in rdx:rax
{
    TwoOperands operands = operandsOf(getProgram(), position);
    ValueRef a = operandOf(operands.first), b = operandOf(operands.second);
    if (!a.isConstant() && b.isConstant()) std::swap(a, b);
    TempRegister low(*this), high(*this), factorTemporary(*this);
    RegisterCode rax = low.claim(gpr::rax, 8), rdx = high.claim(gpr::rdx, 8);
    loadValueInto(a, rax);
    Operand factor = asRegisterOperand(b, factorTemporary);
    code->setCursor(encodeWithRegField(code->reserve(CodeBuffer::instructionSpace), factor, 0, 4, 0xF6, 0, 0, false));
    traceInstruction(text, "mul", factor);
    code->setCursor(encodeTwoOperand(code->reserve(CodeBuffer::instructionSpace), Operand::reg(rax), Operand::reg(rdx), 0x30));
    traceInstruction(text, "xor", Operand::reg(rax), Operand::reg(rdx));
    factorTemporary.release();
    ValueRef result = defineValueRef(position, 0);
    adoptTempRegister(result, low);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitOverflowArithmetic(unsigned kind, int32_t position, int32_t flagPosition, IRInstructionList::Iterator& cursor, bool isSigned, bool commutative)
// seto or setc right behind the operation, or jo or jc when a condbr on the
// overflowresult follows it as its only use; the overflowresult emits nothing
{
    TwoOperands operands = operandsOf(getProgram(), position);
    ValueRef a = operandOf(operands.first), b = operandOf(operands.second);
    if (commutative && a.isConstant()) std::swap(a, b);
    ValueRef result = makeResultRef(position, 0, a);
    RegisterCode d = result.getLocation().registerCode(0);
    uint32_t branch = overflowBranchAfter(flagPosition, cursor);
    TwoOperands high{-1, -1};
    int32_t carrySum = (branch == IRProgram::noValue && kind == BinaryOperation::Add && !isSigned) ? carrySumAfter(flagPosition, cursor, high.first, high.second) : -1;
    ValueRef flag;
    if (branch == IRProgram::noValue && carrySum < 0) flag = resultOperand(flagPosition);
    TempRegister sourceTemporary(*this), accumulator(*this);
    Operand s = asOperand(b, sourceTemporary);
    if (commutative) s = multiplySource(d, s, accumulator);
    emitBinaryOperation(kind, d, s);
    // The flags are read by what follows: the operation's registers are given up first
    auto finishOperation = [&] {
        sourceTemporary.release();
        accumulator.release();
        markResultWritten(result);
        result.release();
        a.release();
        b.release();
        consumeOverflowResultUse(position);
    };
    if (branch != IRProgram::noValue) {
        finishOperation();
        JumpKind jumpKind = isSigned ? JumpKind::Jo : JumpKind::Jb;
        auto emitJumps = [this, jumpKind](BranchTargets targets, bool isolateTrue, bool isolateFalse) { emitTwoWayBranch(jumpKind, targets.trueBlock, targets.falseBlock, isolateTrue, isolateFalse); };
        emitConditionalBranch(static_cast<int32_t>(branch), BranchCallback(emitJumps));
        ++cursor;
        ++cursor;
        return;
    }
    if (carrySum >= 0) {
        // The carry is still in the flags: the upper sum takes it with adc
        // (operand loads and spills in between are moves)
        finishOperation();
        ValueRef x = operandOf(high.first), y = operandOf(high.second);
        if (x.isConstant()) std::swap(x, y);
        TempRegister highTemporary(*this);
        Operand ys = asOperand(y, highTemporary);
        ValueRef sum = makeResultRef(carrySum, 0, x);
        emitBinaryOperation(BinaryOperation::Adc, sum.getLocation().registerCode(0), ys);
        markResultWritten(sum);
        for (int step = 0; step < 4; ++step) ++cursor;
        return;
    }
    Operand f = Operand::reg(resizeRegister(flag.getLocation().registerCode(0), SizeCode::Byte));
    code->setCursor(encodeUnaryForm(code->reserve(CodeBuffer::instructionSpace), f, 0, 0x0F, isSigned ? 0x90 : 0x92));
    traceInstruction(text, isSigned ? "seto" : "setc", f);
    markResultWritten(flag);
    markResultWritten(result);
    result.release();
    if (flagPosition >= 0) consumeOverflowResultUse(position);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::consumeOverflowResultUse(int32_t position)
// The overflowresult reads the pair but emits nothing: its use of the
// result is consumed here, so that the result dies after its last real use
// instead of being written back at every block end
{
    operandOf(position).release();
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitUnsignedMultiplyOverflow(int32_t position, int32_t flagPosition)
// mul sets CF when the high half is not zero
{
    TempRegister low(*this), high(*this);
    emitUnsignedMultiply(position, low, high);
    ValueRef result = defineValueRef(position, 0);
    adoptTempRegister(result, low);
    ValueRef flag = resultOperand(flagPosition);
    Operand f = Operand::reg(resizeRegister(flag.getLocation().registerCode(0), SizeCode::Byte));
    code->setCursor(encodeUnaryForm(code->reserve(CodeBuffer::instructionSpace), f, 0, 0x0F, 0x92));
    traceInstruction(text, "setc", f);
    markResultWritten(flag);
    result.release();
    if (flagPosition >= 0) consumeOverflowResultUse(position);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitTestBit(int32_t position, IRInstructionList::Iterator& cursor)
// bt has no byte form: narrower operands are tested as 32-bit registers,
// whose bit offset is taken modulo 32 and so stays in the low byte
{
    TwoOperands operands = operandsOf(getProgram(), position);
    ValueRef a = operandOf(operands.first), b = operandOf(operands.second);
    TempRegister aTemporary(*this), bTemporary(*this);
    RegisterCode base = loadIntoRegister(a, aTemporary);
    if (b.isConstant()) {
        Operand tested = Operand::reg(registerSize(base) < SizeCode::Word ? resizeRegister(base, SizeCode::Dword) : base);
        uint8_t* out = encodeWithRegField(code->reserve(CodeBuffer::instructionSpace), tested, 0, 4, 0x0F, 0xBA, 0, false);
        *out++ = static_cast<uint8_t>(b.getConstantBits());
        code->setCursor(out);
        traceInstruction(text, "bt", tested, Operand::imm(static_cast<uint8_t>(b.getConstantBits())));
    } else {
        RegisterCode offset = loadIntoRegister(b, bTemporary);
        unsigned width = (registerSize(base) == SizeCode::Qword || registerSize(offset) == SizeCode::Qword) ? SizeCode::Qword : SizeCode::Dword;
        if (registerSize(base) == SizeCode::Word && registerSize(offset) == SizeCode::Word) width = SizeCode::Word;
        RegisterCode tested = resizeRegister(base, width), index = resizeRegister(offset, width);
        code->setCursor(encodeRegisterForm(code->reserve(CodeBuffer::instructionSpace), index, tested, 0x0F, 0xA3, 0));
        traceInstruction(text, "bt", Operand::reg(tested), Operand::reg(index));
    }
    aTemporary.release();
    bTemporary.release();
    emitSetOrFuse(bitTestSetKind, JumpKind::Jb, position, cursor, a, &b);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitNullTest(unsigned setKind, JumpKind jumpKind, int32_t position, IRInstructionList::Iterator& cursor)
// test r, r sets ZF for zero
{
    ValueRef operand = operandOf(static_cast<int32_t>(getProgram().operandsOf<IRUnaryOperands>(static_cast<uint32_t>(position)).operand()));
    TempRegister temporary(*this);
    Operand r = Operand::reg(loadIntoRegister(operand, temporary));
    code->setCursor(encodeTwoOperand(code->reserve(CodeBuffer::instructionSpace), r, r, 0x84));
    traceInstruction(text, "test", r, r);
    temporary.release();
    emitSetOrFuse(setKind, jumpKind, position, cursor, operand, nullptr);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitCountLeadingZeros(int32_t position)
// Bytes are counted as 16-bit values, minus 8
{
    ValueRef a = operandOf(static_cast<int32_t>(getProgram().operandsOf<IRUnaryOperands>(static_cast<uint32_t>(position)).operand()));
    ValueRef result = resultOperand(position);
    RegisterCode d = result.getLocation().registerCode(0);
    if (a.isConstant()) {
        uint32_t size = a.getConstantSize();
        if (size != 1 && size != 2 && size != 4 && size != 8) raiseNotSupported("Ctlz for this size not supported: " + std::to_string(size));
        uint64_t bits = a.getConstantBits();
        int64_t count = bits ? std::countl_zero(bits) - (64 - 8 * static_cast<int64_t>(size)) : 8 * static_cast<int64_t>(size);
        emitLoadOperand(d, Operand::imm(static_cast<int32_t>(count)));
        markResultWritten(result);
        return;
    }
    TempRegister temporary(*this);
    RegisterCode s = loadIntoRegister(a, temporary);
    bool byte = registerSize(s) == SizeCode::Byte;
    if (byte) {
        d = resizeRegister(d, SizeCode::Word);
        emitIntegerResize(s, static_cast<uint8_t>(IRTypeCode::Int8), d, static_cast<uint8_t>(IRTypeCode::Int16), false);
        s = d;
    }
    unsigned sizeCode = registerSize(d);
    int32_t width = 8 << sizeCode;
    // 66 precedes the mandatory F3 of lzcnt; the encoder would place it behind
    auto bitScan = [&](bool lzcnt) {
        uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
        bool word = sizeCode == SizeCode::Word;
        if (word) *out++ = 0x66;
        if (lzcnt) *out++ = 0xF3;
        RegisterCode dr = word ? resizeRegister(d, SizeCode::Dword) : d, sr = word ? resizeRegister(s, SizeCode::Dword) : s;
        code->setCursor(encodeRegisterForm(out, dr, sr, 0x0F, 0xBD, 0));
        traceInstruction(text, lzcnt ? "lzcnt" : "bsr", Operand::reg(d), Operand::reg(s));
    };
    if (usesLzcnt) {
        bitScan(true);
    } else {
        // bsr leaves its destination undefined for zero
        uint32_t done = newLabel(), nonZero = newLabel();
        code->setCursor(encodeImmediateGroup(code->reserve(CodeBuffer::instructionSpace), Operand::reg(s), 0, 0x38, 7));
        traceInstruction(text, "cmp", Operand::reg(s), Operand::imm(0));
        emitJumpToLabel(JumpKind::Jne, nonZero);
        emitLoadOperand(d, Operand::imm(width));
        emitJumpToLabel(JumpKind::Jmp, done);
        code->bindLabel(nonZero, text);
        bitScan(false);
        emitBinaryOperation(BinaryOperation::Xor, d, Operand::imm(width - 1));
        code->bindLabel(done, text);
    }
    if (byte) emitBinaryOperation(BinaryOperation::Sub, d, Operand::imm(8));
    markResultWritten(result);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitByteSwap(int32_t position)
// A byte swaps to itself; a word is rotated by 8
{
    ValueRef a = operandOf(static_cast<int32_t>(getProgram().operandsOf<IRUnaryOperands>(static_cast<uint32_t>(position)).operand()));
    ValueRef result = makeResultRef(position, 0, a);
    RegisterCode d = result.getLocation().registerCode(0);
    unsigned sizeCode = registerSize(d);
    if (sizeCode == SizeCode::Word) {
        emitBinaryOperation(BinaryOperation::Rol, d, Operand::imm(8));
    } else if (sizeCode >= SizeCode::Dword) {
        uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
        unsigned rex = (sizeCode == SizeCode::Qword ? 8 : 0) | (isHighRegister(d) ? 1 : 0);
        if (rex) *out++ = static_cast<uint8_t>(0x40 | rex);
        *out++ = 0x0F;
        *out++ = static_cast<uint8_t>(0xC8 + (registerNumber(d) & 7));
        code->setCursor(out);
        traceInstruction(text, "bswap", Operand::reg(d));
    }
    markResultWritten(result);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
