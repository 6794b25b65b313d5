#include "cts/backend/Tracer.hpp"
#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/RuntimeException.hpp"
//---------------------------------------------------------------------------
// The two-operand integer instruction every integer emitter ends in, the
// width changes of the casts, and the checked arithmetic that branches to a
// failure block on overflow.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How one operation of emitBinaryOperation is encoded
struct BinaryOperationForm {
    /// The mnemonic
    const char* text;
    /// ALU family base of the register and memory forms; 0xFF: not an ALU operation
    uint8_t aluBase;
    /// ModRM digit of the group-1 immediate form, or of the shift group
    uint8_t digit;
};
//---------------------------------------------------------------------------
constexpr BinaryOperationForm binaryOperationForms[] = {
    {"add", 0x00, 0}, {"sub", 0x28, 5}, {"imul", 0xFF, 0}, {"shl", 0xFF, 4}, {"sar", 0xFF, 7}, {"shr", 0xFF, 5},
    {"rol", 0xFF, 0}, {"ror", 0xFF, 1}, {"and", 0x20, 4}, {"or", 0x08, 1}, {"xor", 0x30, 6}, {"crc32", 0xFF, 0}, {"adc", 0x10, 2},
};
//---------------------------------------------------------------------------
/// The 8-bit accumulator
constexpr RegisterCode byteAccumulator = registerCodeFor(gpr::rax, SizeCode::Byte);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::markResultWritten(ValueRef& result)
// The register is the newest copy; the home slot is stale
{
    result.getLocation().set(result.getPart(), ValueLocation::currentFlag | ValueLocation::dirtyFlag);
}
//---------------------------------------------------------------------------
Operand DDCGFunctionCompiler::multiplySource(RegisterCode destination, Operand source, TempRegister& accumulator)
// al is a fixed temporary: no value lives in rax
{
    if (registerSize(destination) != SizeCode::Byte) return source;
    emitLoadOperand(accumulator.acquireFixed(gpr::rax, 1), source);
    return Operand::reg(byteAccumulator);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitBinaryOperation(unsigned kind, RegisterCode destination, Operand source)
// One instruction of the table; the 8-bit multiply is two
{
    if (kind > BinaryOperation::Adc) throw RuntimeException(sqlstate::InternalError, "DDCGBackend has no binary operation " + std::to_string(kind));
    const BinaryOperationForm& form = binaryOperationForms[kind];
    Operand d = Operand::reg(destination);
    uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
    if (form.aluBase != 0xFF) {
        code->setCursor(source.isImmediate() ? encodeImmediateGroup(out, d, source.immediate(), form.aluBase, form.digit) : encodeTwoOperand(out, d, source, form.aluBase));
        traceInstruction(text, form.text, d, source);
        return;
    }
    switch (kind) {
        case BinaryOperation::Imul:
            if (source.isImmediate()) {
                code->setCursor(encodeImul(out, destination, d, source.immediate()));
                traceInstruction(text, "imul", d, d, source);
            } else if (registerSize(destination) == SizeCode::Byte) {
                // No imul r8, r/m8: al x destination lands in ax
                if (!source.isRegister() || source.registerCode() != byteAccumulator) throw RuntimeException(sqlstate::InternalError, "DDCGBackend multiplies bytes only through al");
                code->setCursor(encodeImul(out, d));
                traceInstruction(text, "imul", d);
                code->setCursor(encodeTwoOperand(code->reserve(CodeBuffer::instructionSpace), d, source, 0x88));
                traceInstruction(text, "mov", d, source);
            } else {
                code->setCursor(encodeImul(out, destination, source));
                traceInstruction(text, "imul", d, source);
            }
            return;
        case BinaryOperation::Crc32: {
            // The destination always as its 64-bit register; REX.W comes from it
            Operand d64 = Operand::reg(resizeRegister(destination, SizeCode::Qword));
            *out++ = 0xF2;
            uint8_t opcode = source.sizeCode() == SizeCode::Byte ? 0xF0 : 0xF1;
            if (source.isRegister()) {
                // REX.W reads a register source of 2 or 4 bytes as its 64-bit register
                if (opcode == 0xF1) source = Operand::reg(resizeRegister(source.registerCode(), SizeCode::Qword));
                code->setCursor(encodeRegisterForm(out, d64.registerCode(), source.registerCode(), 0x0F, 0x38, opcode));
            } else if (source.isMemory()) {
                code->setCursor(encodeMemoryForm(out, source, d64.registerCode(), 0x0F, 0x38, opcode));
            } else {
                throw RuntimeException(sqlstate::InternalError, "DDCGBackend cannot encode crc32 with an immediate");
            }
            traceInstruction(text, "crc32", d64, source);
            return;
        }
        default:
            // Shifts and rotates: by an immediate count, or by cl
            if (source.isImmediate()) {
                code->setCursor(encodeShift(out, d, static_cast<uint8_t>(source.immediate()), form.digit));
            } else {
                code->setCursor(encodeWithRegField(out, d, 0, form.digit, 0xD2, 0, 0, false));
            }
            traceInstruction(text, form.text, d, source);
            return;
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitIntegerResize(RegisterCode source, uint8_t sourceType, RegisterCode destination, uint8_t destinationType, bool isSigned)
// Widths are those of the register codes; the types only mark bools. The
// bits of a register above its value's width are undefined, so a widening
// writes them even when source and destination are one register.
{
    unsigned from = registerSize(source), to = registerSize(destination);
    Operand d = Operand::reg(destination);
    if (isSigned && sourceType == static_cast<uint8_t>(IRTypeCode::Bool) && destinationType != sourceType) {
        // true becomes all ones, also in a byte (a bool and an i8 are equally wide)
        if (to == SizeCode::Byte) {
            emitMoveRegister(destination, resizeRegister(source, SizeCode::Byte));
        } else {
            code->setCursor(encodeRegisterForm(code->reserve(CodeBuffer::instructionSpace), destination, resizeRegister(source, SizeCode::Byte), 0x0F, 0xB6, 0));
            traceInstruction(text, "movzx", d, Operand::reg(resizeRegister(source, SizeCode::Byte)));
        }
        code->setCursor(encodeNeg(code->reserve(CodeBuffer::instructionSpace), d));
        traceInstruction(text, "neg", d);
        return;
    }
    if (from < to) {
        auto extend = [&](uint8_t opcode, const char* mnemonic, RegisterCode s) {
            code->setCursor(encodeRegisterForm(code->reserve(CodeBuffer::instructionSpace), destination, s, 0x0F, opcode, 0));
            traceInstruction(text, mnemonic, d, Operand::reg(s));
        };
        if (isSigned && from == SizeCode::Dword && to == SizeCode::Qword) {
            code->setCursor(encodeMovsxd(code->reserve(CodeBuffer::instructionSpace), destination, Operand::reg(source)));
            traceInstruction(text, "movsxd", d, Operand::reg(source));
        } else if (isSigned) {
            extend(from == SizeCode::Byte ? 0xBE : 0xBF, "movsx", source);
        } else if (from == SizeCode::Dword) {
            // A 32-bit write clears the upper half: mov r32, r32 also within one register
            Operand d32 = Operand::reg(resizeRegister(destination, SizeCode::Dword));
            code->setCursor(encodeTwoOperand(code->reserve(CodeBuffer::instructionSpace), d32, Operand::reg(source), 0x88));
            traceInstruction(text, "mov", d32, Operand::reg(source));
        } else {
            extend(from == SizeCode::Byte ? 0xB6 : 0xB7, "movzx", source);
        }
        return;
    }
    emitMoveRegister(destination, resizeRegister(source, to));
    if (destinationType == static_cast<uint8_t>(IRTypeCode::Bool)) {
        code->setCursor(encodeImmediateGroup(code->reserve(CodeBuffer::instructionSpace), d, 1, 0x20, 4));
        traceInstruction(text, "and", d, Operand::imm(1));
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitCast(int32_t position, bool isSigned)
// The result may take over the operand's register
{
    ValueRef operand = operandOf(static_cast<int32_t>(getProgram().operandsOf<IRUnaryOperands>(static_cast<uint32_t>(position)).operand()));
    TempRegister temporary(*this);
    RegisterCode source = loadIntoRegister(operand, temporary);
    uint8_t sourceType = operand.getType();
    ValueRef result = makeResultRefInPlace(position, operand);
    RegisterCode destination = result.getLocation().registerCode(0);
    emitIntegerResize(source, sourceType, destination, result.getType(), isSigned);
    markResultWritten(result);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitCheckedArithmetic(unsigned kind, int32_t position, bool isSigned, bool commutative)
// The result is valid only on the success edge; the failure edge keeps it out of the way
{
    const IRProgram& program = getProgram();
    uint32_t p = static_cast<uint32_t>(position);
    uint32_t successBlock = program.operandsOf<IRCheckedOperands>(p).successBlock(), failureBlock = program.operandsOf<IRCheckedOperands>(p).failureBlock();
    ValueRef a = operandOf(static_cast<int32_t>(program.operandsOf<IRCheckedOperands>(p).left()));
    ValueRef b = operandOf(static_cast<int32_t>(program.operandsOf<IRCheckedOperands>(p).right()));
    if (commutative && a.isConstant()) std::swap(a, b);
    ValueRef result = makeResultRef(position, 0, a);
    RegisterCode r = result.getLocation().registerCode(0);
    TempRegister sourceTemporary(*this), accumulator(*this);
    Operand s = asOperand(b, sourceTemporary);
    if (commutative) s = multiplySource(r, s, accumulator);
    emitBinaryOperation(kind, r, s);
    sourceTemporary.release();
    accumulator.release();

    uint32_t failureMask = prepareRegistersForBranch(&result);
    emitConditionalJumpToBlock(isSigned ? JumpKind::Jo : JumpKind::Jb, failureBlock, false, false);
    markResultWritten(result);
    if (isIRTracing()) emitTraceResult(p);
    uint32_t successMask = prepareRegistersForBranch(nullptr);
    emitJumpToBlock(successBlock, true);
    evictRegisters(failureMask | successMask);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitUnsignedMultiply(int32_t position, TempRegister& low, TempRegister& high)
// OF and CF tell whether the high half is not zero
{
    const IRProgram& program = getProgram();
    uint32_t p = static_cast<uint32_t>(position);
    ValueRef a = operandOf(static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(p).left()));
    ValueRef b = operandOf(static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(p).right()));
    if (b.isConstant()) std::swap(a, b);
    uint32_t byteSize = typeSize(static_cast<uint32_t>(a.getType()));
    RegisterCode accumulator = low.claim(gpr::rax, byteSize);
    high.claim(gpr::rdx, byteSize);
    loadValueInto(a, accumulator);
    TempRegister bTemporary(*this);
    Operand factor = Operand::reg(loadIntoRegister(b, bTemporary));
    code->setCursor(encodeWithRegField(code->reserve(CodeBuffer::instructionSpace), factor, 0, 4, 0xF6, 0, 0, false));
    traceInstruction(text, "mul", factor);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitCheckedUnsignedMultiply(int32_t position)
// The product is the result only on the success edge
{
    const IRProgram& program = getProgram();
    uint32_t p = static_cast<uint32_t>(position);
    uint32_t successBlock = program.operandsOf<IRCheckedOperands>(p).successBlock(), failureBlock = program.operandsOf<IRCheckedOperands>(p).failureBlock();
    TempRegister low(*this), high(*this);
    emitUnsignedMultiply(position, low, high);
    ValueRef result = defineValueRef(position, 0);
    uint32_t failureMask = prepareRegistersForBranch(&result);
    emitConditionalJumpToBlock(JumpKind::Jo, failureBlock, false, false);
    adoptTempRegister(result, low);
    if (isIRTracing()) emitTraceResult(p);
    uint32_t successMask = prepareRegistersForBranch(nullptr);
    emitJumpToBlock(successBlock, true);
    evictRegisters(failureMask | successMask);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
