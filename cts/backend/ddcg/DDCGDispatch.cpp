/*
 * Turns one IR instruction after another into x86-64 machine code, with a text listing beside it
 * when one is wanted. The dispatch picks an emitter by opcode; the emitters take operand handles,
 * make a handle for the result, encode into the code buffer and mark the result written. Some look
 * ahead through the cursor and swallow the following instructions, so that an address, a branch or
 * a chain of both kinds of address step becomes part of one code sequence. Such fusion depends on
 * the optimization level and is off while the IR is traced. Traced instructions are framed by
 * calls that print their text, operands and result at run time.
 */
#include "cts/backend/Tracer.hpp"
#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/DDCGModule.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "cts/ir/IRInstruction.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRPrinter.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include <math.h>
#include <cstdint>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The operand ids of an instruction
IRWordRange operandsOf(const IRProgram& program, uint32_t instruction) { return instructionOperands(program.record(instruction)); }
/// The first operand of an instruction
uint32_t firstOperand(const IRProgram& program, uint32_t instruction) { return *operandsOf(program, instruction).begin(); }
/// The position of a value as the handles take it
int32_t pos(uint32_t value) { return static_cast<int32_t>(value); }
//---------------------------------------------------------------------------
/// The register a result handle writes
RegisterCode resultRegister(const ValueRef& result) { return result.getLocation().registerCode(result.getPart()); }
//---------------------------------------------------------------------------
/// Traced code prints a text the module keeps
void printKeptTraceText(const std::string* text) { printTraceText(*text); }
/// Likewise, then flushes the trace stream: a line is complete
void printKeptTraceTextAndFlush(const std::string* text) {
    printTraceText(*text);
    flushTraceStream();
}
//---------------------------------------------------------------------------
/// The address of a double function (double, double) of the C library
uint64_t libraryFunction(double (*function)(double, double)) { return reinterpret_cast<uint64_t>(function); }
//---------------------------------------------------------------------------
/// Do br, condbr, switch, return void and return end a traced line before they run?
bool isTracedTerminator(IROpcode opcode) { return opcode == IROpcode::Br || opcode == IROpcode::CondBr || opcode == IROpcode::Switch || opcode == IROpcode::ReturnVoid || opcode == IROpcode::Return; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitInstruction(uint32_t instruction, InstructionCursor& cursor)
// One action per opcode; the emitters of the operations live with their kind
{
    // The cursor already stands behind the instruction: cursor.next() is the one that follows. It
    // comes in by reference because an emitter that fuses followers advances it, and the caller
    // then does not dispatch them again.
    const IRProgram& program = getProgram();
    IROpcode opcode = program.opcodeOf(instruction);
    // Taken from the result's type, which suits arithmetic, where operands and result agree.
    // Comparisons yield a bool even for doubles, so emitComparison looks at the type of its first
    // operand instead.
    bool isDouble = program.typeCodeOf(instruction) == IRTypeCode::Double;
    // The test with > relies on the order of the opcode enumeration: HeaderPtrPair and what stands
    // before it print nothing. An overflowresult is left out as well, since it has no code of its
    // own to frame.
    bool tracing = opcode != IROpcode::Phi && opcode > IROpcode::HeaderPtrPair && opcode != IROpcode::OverflowResult && isIRTracing();
    if (tracing) emitTraceBefore(instruction);
    switch (opcode) {
        // These opcodes produce no code at this point, yet still get their line in the listing
        // after the switch.
        case IROpcode::Const:
        case IROpcode::FunctionArgument:
        case IROpcode::FunctionVar:
        case IROpcode::GlobalRef:
        case IROpcode::HeaderPtrPair:
        // Defined by the instruction just before it, which looked at it through the cursor
        case IROpcode::OverflowResult: break;
        case IROpcode::Add:
            if (!isDouble) {
                emitIntegerBinary(BinaryOperation::Add, pos(instruction), OperandMode::CommutativeOperands);
                break;
            }
            emitDoubleArithmetic(DoubleOperation::Add, pos(instruction));
            break;
        case IROpcode::Sub:
            if (!isDouble) {
                emitIntegerBinary(BinaryOperation::Sub, pos(instruction), OperandMode::PlainOperands);
                break;
            }
            emitDoubleArithmetic(DoubleOperation::Sub, pos(instruction));
            break;
        case IROpcode::Mul:
            if (!isDouble) {
                emitIntegerBinary(BinaryOperation::Imul, pos(instruction), OperandMode::MultiplyOperands);
                break;
            }
            emitDoubleArithmetic(DoubleOperation::Mul, pos(instruction));
            break;
        case IROpcode::SDiv:
            if (!isDouble) {
                // The two flags are signed and remainder: sdiv passes true, false; srem true,
                // true; udiv false, false; urem false, true.
                emitDivision(pos(instruction), true, false);
                break;
            }
            emitDoubleArithmetic(DoubleOperation::Div, pos(instruction));
            break;
        case IROpcode::SRem:
            if (!isDouble) {
                emitDivision(pos(instruction), true, true);
                break;
            }
            // x86 has no SSE instruction for a double remainder, so fmod does it. Its result
            // carries the sign of the dividend: -7.5 and 2 give -1.5, in line with the signed
            // integer remainder.
            emitDoubleLibraryCall(libraryFunction(&::fmod), pos(instruction));
            break;
        case IROpcode::Pow: emitDoubleLibraryCall(libraryFunction(&::pow), pos(instruction)); break;
        case IROpcode::Not: emitNotOrNeg(instruction, true); break;
        case IROpcode::Neg: emitNotOrNeg(instruction, false); break;
        case IROpcode::FPToSI: emitDoubleToInteger(instruction); break;
        case IROpcode::SIToFP: emitIntegerToDouble(instruction); break;
        case IROpcode::FPToBit: emitDoubleBits(instruction); break;
        case IROpcode::BuildData128: emitBuildData128(instruction); break;
        case IROpcode::ExtractData128: emitExtractData128(instruction); break;
        case IROpcode::Phi: notePhi(instruction); break;
        case IROpcode::Unreachable:
            // The trap stops control that gets here after all; without it the processor would run
            // on into whatever bytes come next.
            appendByte(0xCC);
            traceText(text, "int3");
            break;
        case IROpcode::UDiv: emitDivision(pos(instruction), false, false); break;
        case IROpcode::URem: emitDivision(pos(instruction), false, true); break;
        case IROpcode::Shl: emitIntegerBinary(BinaryOperation::Shl, pos(instruction), OperandMode::ShiftCount); break;
        case IROpcode::AShr: emitIntegerBinary(BinaryOperation::Sar, pos(instruction), OperandMode::ShiftCount); break;
        case IROpcode::LShr: emitIntegerBinary(BinaryOperation::Shr, pos(instruction), OperandMode::ShiftCount); break;
        case IROpcode::Rotl: emitIntegerBinary(BinaryOperation::Rol, pos(instruction), OperandMode::ShiftCount); break;
        case IROpcode::Rotr: emitIntegerBinary(BinaryOperation::Ror, pos(instruction), OperandMode::ShiftCount); break;
        // And and or take the whole cursor because they may swallow the condbr behind them; xor
        // below has no such fusion.
        case IROpcode::And: emitLogicOrFuse(BinaryOperation::And, instruction, cursor); break;
        case IROpcode::Or: emitLogicOrFuse(BinaryOperation::Or, instruction, cursor); break;
        case IROpcode::Xor: emitIntegerBinary(BinaryOperation::Xor, pos(instruction), OperandMode::CommutativeOperands); break;
        case IROpcode::TestBit: emitTestBit(pos(instruction), cursor.position); break;
        // The position of the overflowresult behind the operation goes along, or -1 when none
        // follows. Of the two closing flags the first is true for the signed forms, the second for
        // add and multiply but not for subtract. The checked forms further down use the same pair.
        case IROpcode::SAddOverflow: emitOverflowArithmetic(BinaryOperation::Add, pos(instruction), overflowResultAfter(program, cursor), cursor.position, true, true); break;
        case IROpcode::UAddOverflow: emitOverflowArithmetic(BinaryOperation::Add, pos(instruction), overflowResultAfter(program, cursor), cursor.position, false, true); break;
        case IROpcode::SSubOverflow: emitOverflowArithmetic(BinaryOperation::Sub, pos(instruction), overflowResultAfter(program, cursor), cursor.position, true, false); break;
        case IROpcode::USubOverflow: emitOverflowArithmetic(BinaryOperation::Sub, pos(instruction), overflowResultAfter(program, cursor), cursor.position, false, false); break;
        case IROpcode::SMulOverflow: emitOverflowArithmetic(BinaryOperation::Imul, pos(instruction), overflowResultAfter(program, cursor), cursor.position, true, true); break;
        case IROpcode::UMulOverflow: emitUnsignedMultiplyOverflow(pos(instruction), overflowResultAfter(program, cursor)); break;
        case IROpcode::LongMulFold: emitLongMultiplyFold(pos(instruction)); break;
        case IROpcode::Crc32: emitIntegerBinary(BinaryOperation::Crc32, pos(instruction), OperandMode::Crc32Operands); break;
        // The number is the set kind and the jump its counterpart, as in the comparisons: 0 with
        // Je, 1 with Jne.
        case IROpcode::IsNull: emitNullTest(0, JumpKind::Je, pos(instruction), cursor.position); break;
        case IROpcode::IsNotNull: emitNullTest(1, JumpKind::Jne, pos(instruction), cursor.position); break;
        case IROpcode::BSwap: emitByteSwap(pos(instruction)); break;
        case IROpcode::Ctlz: emitCountLeadingZeros(pos(instruction)); break;
        // The arguments are set kind, jump, double kind and ordered. The set kind indexes setForms
        // (0 sete, 1 setne, 2 setl, 3 setb, 4 setle, 5 setbe) and must express the same condition
        // as the jump, because either may be used. Double kinds count differently: 0 equal, 1 not
        // equal, 2 less or equal, 3 less. For integers CmpSLt thus means setl or jl, for doubles
        // kind 3.
        case IROpcode::CmpEq: emitComparison(pos(instruction), 0, JumpKind::Je, 0, true, cursor.position); break;
        // Not ordered, so that NaN differs from everything, itself included.
        case IROpcode::CmpNe: emitComparison(pos(instruction), 1, JumpKind::Jne, 1, false, cursor.position); break;
        case IROpcode::CmpSLt: emitComparison(pos(instruction), 2, JumpKind::Jl, 3, true, cursor.position); break;
        // Same as CmpSLt for integers. For doubles ordered is false, so a NaN operand makes the
        // result true where CmpSLt gives false.
        case IROpcode::CmpSUOLt: emitComparison(pos(instruction), 2, JumpKind::Jl, 3, false, cursor.position); break;
        // Signedness has no meaning for doubles: with them this does the same as CmpSLt, both
        // passing kind 3 and ordered.
        case IROpcode::CmpULt: emitComparison(pos(instruction), 3, JumpKind::Jb, 3, true, cursor.position); break;
        case IROpcode::CmpSLe: emitComparison(pos(instruction), 4, JumpKind::Jle, 2, true, cursor.position); break;
        case IROpcode::CmpSUOLe: emitComparison(pos(instruction), 4, JumpKind::Jle, 2, false, cursor.position); break;
        case IROpcode::CmpULe: emitComparison(pos(instruction), 5, JumpKind::Jbe, 2, true, cursor.position); break;
        case IROpcode::ZExt: emitCast(pos(instruction), false); break;
        case IROpcode::SExt:
        case IROpcode::Trunc:
        case IROpcode::PtrToInt:
        case IROpcode::IntToPtr: emitCast(pos(instruction), true); break;
        case IROpcode::Select: emitSelect(pos(instruction)); break;
        case IROpcode::CheckedSAdd: emitCheckedArithmetic(BinaryOperation::Add, pos(instruction), true, true); break;
        case IROpcode::CheckedUAdd: emitCheckedArithmetic(BinaryOperation::Add, pos(instruction), false, true); break;
        case IROpcode::CheckedSSub: emitCheckedArithmetic(BinaryOperation::Sub, pos(instruction), true, false); break;
        case IROpcode::CheckedUSub: emitCheckedArithmetic(BinaryOperation::Sub, pos(instruction), false, false); break;
        case IROpcode::CheckedSMul: emitCheckedArithmetic(BinaryOperation::Imul, pos(instruction), true, true); break;
        case IROpcode::CheckedUMul: emitCheckedUnsignedMultiply(pos(instruction)); break;
        case IROpcode::GetElementPtr: emitAddressOrFuse(instruction, cursor); break;
        case IROpcode::Load:
        // An atomic load shares the plain one, since x86 performs aligned loads of up to eight
        // bytes atomically and in acquire order. The -1 says that no address was folded in;
        // emitAddressOrFuse passes a position there instead.
        case IROpcode::AtomicLoad: emitLoad(pos(instruction), -1); break;
        case IROpcode::Store: emitStore(pos(instruction), false, -1); break;
        // Unlike the atomic load, the atomic store has to be told apart: a plain x86 store may
        // still be overtaken by later loads.
        case IROpcode::AtomicStore: emitStore(pos(instruction), true, -1); break;
        case IROpcode::AtomicRmwAdd: emitAtomicAdd(pos(instruction)); break;
        case IROpcode::AtomicRmwUMax: emitAtomicUnsignedMax(pos(instruction)); break;
        // The overflowresult behind a compare-exchange is found the same way as for overflow
        // arithmetic; -1 again means there is none.
        case IROpcode::AtomicCmpXchg: emitAtomicCompareExchange(pos(instruction), overflowResultAfter(program, cursor)); break;
        case IROpcode::AtomicRmwXchg: emitAtomicExchange(instruction); break;
        case IROpcode::Br: emitUnconditionalBranch(instruction); break;
        case IROpcode::CondBr: {
            // emitConditionalBranch calls back with the targets and two flags, and the callback
            // emits the test and the jumps. The fused branches use the same path with a callback
            // that leaves out the test, as the flags are already set.
            auto callback = [this, instruction](BranchTargets targets, bool trueFlag, bool falseFlag) { emitBooleanBranch(instruction, targets, trueFlag, falseFlag); };
            emitConditionalBranch(pos(instruction), BranchCallback(callback));
            break;
        }
        case IROpcode::Switch: emitSwitch(pos(instruction)); break;
        case IROpcode::ReturnVoid: emitReturn(pos(instruction), false); break;
        case IROpcode::Return: emitReturn(pos(instruction), true); break;
        case IROpcode::Call: emitCallInstruction(pos(instruction)); break;
        case IROpcode::CallBuiltin: emitBuiltinCall(instruction); break;
        case IROpcode::Resume: emitResume(pos(instruction)); break;
        // An opcode without a case raises an error naming its number, rather than silently leaving
        // its result undefined.
        default: raiseNotSupported("DDCGBackend met the unknown IR opcode " + std::to_string(static_cast<unsigned>(opcode)));
    }
    // The text goes behind the code it describes. After a fusion that code also covers the
    // swallowed instructions, but this call prints the first one only.
    writeInstructionComment(instruction);
    if (tracing) emitTraceAfter(instruction);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::appendByte(uint8_t byte)
// One-byte instructions
{
    // The pattern all emitters here follow: reserve room for one instruction, write at the
    // returned pointer, then set the cursor to the first byte behind it. Bytes written without
    // moving the cursor would be overwritten by the next instruction.
    uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
    *out = byte;
    code->setCursor(out + 1);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitNotOrNeg(uint32_t instruction, bool isNot)
// In place on a copy of the operand in the result's register; not of a bool flips its lowest bit only
{
    // The type of the operand decides about the bool case below, so its id is kept besides the
    // handle.
    uint32_t source = firstOperand(getProgram(), instruction);
    ValueRef operand = operandOf(pos(source));
    ValueRef result = makeResultRef(pos(instruction), 0, operand);
    Operand destination = Operand::reg(resultRegister(result));
    if (isNot && getProgram().typeCodeOf(source) == IRTypeCode::Bool) {
        // Inverting all bits would turn 1 into 0xFE and 0 into 0xFF. The latter would not count as
        // true, because emitBooleanBranch and emitSelect compare a bool with exactly 1. Flipping
        // the lowest bit keeps the value at 0 or 1.
        code->setCursor(encodeImmediateGroup(code->reserve(CodeBuffer::instructionSpace), destination, 1, 0x30, 6));
        traceInstruction(text, "xor", destination, Operand::imm(1));
    } else if (isNot) {
        // The 2 is the opcode extension in the reg field: the F6/F7 group holds several unary
        // operations, and /2 is not.
        code->setCursor(encodeWithRegField(code->reserve(CodeBuffer::instructionSpace), destination, 0, 2, 0xF6, 0, 0, false));
        traceInstruction(text, "not", destination);
    } else if (registerSize(destination.registerCode()) == SizeCode::Xmm) {
        // A double flips its sign bit, also of zeros, infinities and NaNs
        TempRegister bits(*this), signBit(*this);
        // The flip happens in general registers: the bits move out of the xmm register, are xored
        // and move back. Subtracting from zero would be no substitute, as 0.0 - 0.0 is 0.0 while
        // the negation of 0.0 is -0.0.
        RegisterCode b = bits.acquireGPR(8), m = signBit.acquireGPR(8);
        emitMoveRegister(b, destination.registerCode());
        // INT64_MIN has bit 63 set and no other: 1.5, 0x3FF8000000000000, becomes
        // 0xBFF8000000000000, -1.5. The mask needs a register because a 64-bit xor takes no more
        // than a sign-extended 32-bit immediate.
        code->setCursor(encodeMovImmediate(code->reserve(CodeBuffer::instructionSpace), Operand::reg(m), INT64_MIN));
        traceInstructionImm(text, "mov", Operand::reg(m), INT64_MIN);
        emitBinaryOperation(BinaryOperation::Xor, b, Operand::reg(m));
        emitMoveRegister(destination.registerCode(), b);
    } else {
        // Two's complement, without an overflow check: the smallest value of a width stays itself,
        // such as -128 in a byte.
        code->neg(destination);
        traceInstruction(text, "neg", destination);
    }
    markResultWritten(result);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitDoubleToInteger(uint32_t instruction)
// cvttsd2si truncates toward zero; results narrower than 32 bits take the 32-bit form
{
    // 2.9 gives 2 and -2.9 gives -2. For NaN and values outside the range of the destination
    // register the instruction delivers just the top bit set, 0x80000000 in the 32-bit form.
    ValueRef operand = operandOf(pos(firstOperand(getProgram(), instruction)));
    TempRegister temporary(*this);
    RegisterCode source = loadIntoRegister(operand, temporary);
    ValueRef result = resultOperand(pos(instruction));
    RegisterCode destination = resultRegister(result);
    // cvttsd2si has no 8- or 16-bit destination. The same register is written at 32 bits and the
    // value is its low part: 300.7 for an 8-bit result converts to 300, 0x12C, and leaves 0x2C,
    // 44. The comparison relies on the size codes rising with the width.
    if (registerSize(destination) < SizeCode::Dword) destination = resizeRegister(destination, SizeCode::Dword);
    code->setCursor(encodeScalarDouble(code->reserve(CodeBuffer::instructionSpace), Operand::reg(destination), Operand::reg(source), 0x2C));
    traceInstruction(text, "cvttsd2si", Operand::reg(destination), Operand::reg(source));
    markResultWritten(result);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitIntegerToDouble(uint32_t instruction)
// cvtsi2sd takes 32 or 64 bits: narrower integers are sign-extended first
{
    ValueRef operand = operandOf(pos(firstOperand(getProgram(), instruction)));
    TempRegister temporary(*this), widened(*this);
    RegisterCode source = loadIntoRegister(operand, temporary);
    // Sign extension makes an 8-bit 0xFF the 32-bit 0xFFFFFFFF, hence -1.0; with the upper bits
    // left as they happen to be, the double would be arbitrary. The wide copy gets a register of
    // its own, because source may be the register in which the operand itself lives.
    if (registerSize(source) < SizeCode::Dword) {
        RegisterCode wide = widened.acquireGPR(4);
        emitIntegerResize(source, operand.getType(), wide, static_cast<uint8_t>(IRTypeCode::Int32), true);
        source = wide;
    }
    ValueRef result = resultOperand(pos(instruction));
    RegisterCode destination = resultRegister(result);
    // A double has 53 significant bits, so large 64-bit integers are rounded: 9007199254740993
    // (2^53 + 1) becomes 9007199254740992 in the default rounding mode.
    code->setCursor(encodeScalarDouble(code->reserve(CodeBuffer::instructionSpace), Operand::reg(destination), Operand::reg(source), 0x2A));
    traceInstruction(text, "cvtsi2sd", Operand::reg(destination), Operand::reg(source));
    markResultWritten(result);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitDoubleBits(uint32_t instruction)
// The double's bits move unchanged into a general register
{
    // No conversion takes place: 1.0 becomes the integer 0x3FF0000000000000. For the numeric value
    // there is emitDoubleToInteger.
    ValueRef operand = operandOf(pos(firstOperand(getProgram(), instruction)));
    TempRegister temporary(*this);
    RegisterCode source = loadIntoRegister(operand, temporary);
    ValueRef result = resultOperand(pos(instruction));
    emitMoveRegister(resultRegister(result), source);
    markResultWritten(result);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitBuildData128(uint32_t instruction)
// Each half is a copy of one operand; the definition counts one reference,
// so the first half's handle gets an extra one to release
{
    auto operands = operandsOf(getProgram(), instruction);
    auto it = operands.begin();
    // The iterator moves along with the part, so the first operand fills half 0 and the second
    // half 1. The instruction must therefore have at least two operands.
    for (unsigned part = 0; part < 2; ++part, ++it) {
        ValueRef operand = operandOf(pos(*it));
        ValueRef result = makeResultRef(pos(instruction), part, operand);
        if (part == 0) result.addReference();
        markResultWritten(result);
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitExtractData128(uint32_t instruction)
// The index byte behind the operand selects the half
{
    const IRProgram& program = getProgram();
    uint32_t source = firstOperand(program, instruction);
    // The mask keeps the index at 0 or 1, the two halves a Data128 has, whatever the other bits of
    // the byte hold.
    unsigned half = program.operandsOf<IRUnaryOperands>(instruction).half() & 1;
    // Just the selected half is asked for, and the result is an ordinary one-part value made from
    // it.
    ValueRef operand = operandOfHalf(pos(source), half);
    ValueRef result = makeResultRef(pos(instruction), 0, operand);
    markResultWritten(result);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::notePhi(uint32_t instruction)
// The edge moves wrote a pinned part's register, not its home slot
{
    // Emits no code: the moves on the incoming edges have already delivered the value. What
    // remains is bookkeeping, and a phi without a location has nothing to record.
    ValueLocation& l = locationAt(pos(instruction));
    if (!l.exists()) return;
    // Dirty says that the register is newer than the home slot. Without the mark a later eviction
    // could drop the register and a reload would fetch a stale value. Parts are handled singly, as
    // one half of a Data128 may be pinned and the other not.
    for (unsigned part = 0; part < l.partCount(); ++part)
        if (l.has(part, ValueLocation::pinnedFlag)) l.set(part, ValueLocation::dirtyFlag);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitAddressOrFuse(uint32_t instruction, InstructionCursor& cursor)
// Folded only where the address has no other use than the access: the
// definition and one use, or no liveness record at all. An address of
// constant indices whose one use is the next getelementptr folds into that
// one, and both into its access where it folds (a column's start, then its
// row).
// A traced run prints the address and the access each on its line, so it
// folds nothing.
{
    // Three outcomes: address and access become one, two chained addresses become one (with or
    // without the access behind them), or the address is computed by itself. In the first two the
    // swallowed instructions are passed over with the cursor.
    const IRProgram& program = getProgram();
    // The definition counts as one reference, so 2 means a single use. With more, the address must
    // exist in a register for the others, and folding would leave them without it.
    auto onlyUse = [this](uint32_t address) {
        const ValueLiveness* live = livenessOf(address);
        return !live || live->references <= 2;
    };
    // The address has to be the pointer of the access. A store that merely writes the address to
    // memory as its value does not match, nor do the atomic accesses.
    auto accessOf = [&program](uint32_t access, uint32_t address) {
        IROpcode opcode = program.opcodeOf(access);
        return (opcode == IROpcode::Load && program.operandsOf<IRAccessOperands>(access).pointer() == address) ||
               (opcode == IROpcode::Store && program.operandsOf<IRStoreOperands>(access).pointer() == address);
    };
    // The address argument names the getelementptr that feeds the access directly; outer names the
    // one before it in a chain of two, or is -1.
    auto emitFused = [this, &program](uint32_t access, int32_t address, int32_t outer) {
        if (program.opcodeOf(access) == IROpcode::Load)
            emitLoad(pos(access), address, outer);
        else
            emitStore(pos(access), false, address, outer);
    };
    if (foldsAddresses(optimizationLevel) && !cursor.atEnd() && !isIRTracing() && onlyUse(instruction)) {
        uint32_t next = cursor.next();
        if (accessOf(next, instruction)) {
            // Passing over the access before emitting it keeps the dispatch from emitting it a
            // second time.
            cursor.advance();
            emitFused(next, pos(instruction), -1);
            return;
        }
        // The first address may join the second only while it adds nothing but a fixed offset:
        // with p + 4096 and then row * 8, a single operand p + row * 8 + 4096 is enough. A
        // variable index in the first would bring in another register to scale and add.
        if (program.opcodeOf(next) == IROpcode::GetElementPtr && program.operandsOf<IRAccessOperands>(next).pointer() == instruction && hasConstantIndices(pos(instruction))) {
            // A copy of the iterator looks one instruction further. The cursor itself moves past
            // the second getelementptr at once, since both branches below emit it.
            auto after = cursor.position;
            ++after;
            cursor.advance();
            // The end has to be tested before the iterator is read. The second address also needs
            // to be free of other uses, because it gets no register of its own if the access takes
            // it in.
            if (!(after == cursor.end) && accessOf(*after, next) && onlyUse(next)) {
                cursor.advance();
                // The second address is now the one the access uses and the first is the outer
                // one, the reverse of their order in the program.
                emitFused(*after, pos(next), pos(instruction));
            } else {
                // The second address is computed in a register, with the constant offset of the
                // first included; the first never gets a value of its own.
                emitElementAddress(pos(next), pos(instruction));
            }
            return;
        }
    }
    emitElementAddress(pos(instruction));
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitLogicOrFuse(unsigned kind, uint32_t instruction, InstructionCursor& cursor)
// and and or set ZF by their result: a bool whose only use is the next
// condbr jumps on it without the comparison with 1
{
    // The operation is emitted in either case, so the bool result exists and an early return below
    // leaves a complete instruction. If the branch is fused, nothing between this and its jump may
    // change the flags.
    emitIntegerBinary(kind, pos(instruction), OperandMode::CommutativeOperands);
    const IRProgram& program = getProgram();
    if (!fusesComparisons(optimizationLevel) || isIRTracing() || cursor.atEnd() || program.typeCodeOf(instruction) != IRTypeCode::Bool) return;
    uint32_t branch = cursor.next();
    if (program.opcodeOf(branch) != IROpcode::CondBr || program.operandsOf<IRCondBranchOperands>(branch).condition() != instruction) return;
    const ValueLiveness* live = livenessOf(instruction);
    // One reference for the definition and one for the branch make 2. A missing or unseen record
    // does not prevent the fusion here.
    if (live && live->seen && live->references > 2) return;
    cursor.advance();
    // The branch would have taken a handle to read its condition. As it no longer does, its
    // reference is given back here; otherwise the count would never run out and the bool would
    // keep its place.
    operandOf(pos(instruction)).release();
    // Jnz, not the Jz of emitBooleanBranch: there the flags come from a comparison with 1, here
    // from the result itself. 1 and 0 gives 0, sets ZF and goes to the false block; 1 and 1 gives
    // 1 and goes to the true one.
    auto emitJumps = [this](BranchTargets targets, bool isolateTrue, bool isolateFalse) { emitTwoWayBranch(JumpKind::Jnz, targets.trueBlock, targets.falseBlock, isolateTrue, isolateFalse); };
    emitConditionalBranch(static_cast<int32_t>(branch), BranchCallback(emitJumps));
}
//---------------------------------------------------------------------------
bool DDCGFunctionCompiler::hasConstantIndices(int32_t pos) const
// Such an address is its pointer and one offset
{
    // The list holds value ids, not index values: four bytes each, little-endian and read bytewise
    // at 4 * k. An empty list counts as constant.
    IndexList list = indexListOf(pos);
    for (uint32_t k = 0; k < list.count; ++k)
        if (!getProgram().isConstant(loadLittleEndian32(list.indices + 4 * k))) return false;
    return true;
}
//---------------------------------------------------------------------------
int32_t DDCGFunctionCompiler::overflowResultAfter(const IRProgram& program, const InstructionCursor& cursor)
// The cursor stays: the dispatch passes over the overflowresult without code
{
    // Returns the position of the flag, or -1 when the block ends or something else follows; users
    // of the result test for a negative value.
    if (cursor.atEnd() || program.opcodeOf(cursor.next()) != IROpcode::OverflowResult) return -1;
    return pos(cursor.next());
}
//---------------------------------------------------------------------------
uint32_t DDCGFunctionCompiler::overflowBranchAfter(int32_t flagPosition, IRInstructionList::Iterator cursor)
// The condbr must directly follow the overflowresult and be its only use
{
    // The cursor stands on the overflowresult, so the branch is looked for one further: after
    // saddoverflow, overflowresult, condbr it returns the id of the condbr. The iterator is a
    // copy, so passing over the branch is left to the caller. Without a branch to fuse the answer
    // is noValue.
    const IRInstructionList::Iterator blockEnd(nullptr, 0);
    if (flagPosition < 0 || !fusesComparisons(optimizationLevel) || isIRTracing() || cursor == blockEnd) return IRProgram::noValue;
    auto next = cursor;
    ++next;
    // The first check covered the overflowresult, this one covers what follows it; a block may end
    // between the two.
    if (next == blockEnd) return IRProgram::noValue;
    const IRProgram& program = getProgram();
    uint32_t branch = *next;
    if (program.opcodeOf(branch) != IROpcode::CondBr || program.operandsOf<IRCondBranchOperands>(branch).condition() != static_cast<uint32_t>(flagPosition)) return IRProgram::noValue;
    const ValueLiveness* live = livenessOf(static_cast<uint32_t>(flagPosition));
    if (live && live->seen && live->references > 2) return IRProgram::noValue;
    return branch;
}
//---------------------------------------------------------------------------
int32_t DDCGFunctionCompiler::carrySumAfter(int32_t flagPosition, IRInstructionList::Iterator cursor, int32_t& left, int32_t& right)
// The 64-bit form of a 128-bit addition's upper half: overflowresult f;
// c = zext f; h = left + right; s = h + c (or c + h), where f, c and h have
// no other use. Returns s, or -1 when the instructions differ.
{
    // With low halves 0xFFFFFFFFFFFFFFFF and 1 the low sum is 0 and the flag 1; upper halves 2 and
    // 3 then give 2 + 3 + 1 = 6, the value of s. The iterator is a copy, so on a match the caller
    // still has to pass over the four instructions.
    const IRInstructionList::Iterator blockEnd(nullptr, 0);
    if (flagPosition < 0 || !fusesComparisons(optimizationLevel) || isIRTracing()) return -1;
    const IRProgram& program = getProgram();
    uint32_t ids[4];
    // Four consecutive instructions are read, starting with the overflowresult. A block that ends
    // earlier cannot contain the pattern.
    for (uint32_t& id : ids) {
        if (cursor == blockEnd) return -1;
        id = *cursor;
        ++cursor;
    }
    // Stricter than the checks for branches: a missing liveness record fails. The flag, its
    // extension and the upper sum get no value of their own in the combined form, so a single use
    // must be proven, not assumed.
    auto usedOnce = [&](uint32_t id) {
        const ValueLiveness* live = livenessOf(id);
        return live && live->seen && live->references == 2;
    };
    auto isInt64 = [&](uint32_t id) { return program.typeCodeOf(id) == IRTypeCode::Int64; };
    uint32_t flag = ids[0], extended = ids[1], upper = ids[2], sum = ids[3];
    if (flag != static_cast<uint32_t>(flagPosition) || !usedOnce(flag)) return -1;
    // The extension must be the flag's one use. Its own single use is then required to be the
    // final sum, which also rules out that the upper addition reads it.
    if (program.opcodeOf(extended) != IROpcode::ZExt || !isInt64(extended) || !usedOnce(extended) || program.operandsOf<IRUnaryOperands>(extended).operand() != flag) return -1;
    // Add serves doubles as well, so the type check is what restricts the pattern to 64-bit
    // integers.
    if (program.opcodeOf(upper) != IROpcode::Add || !isInt64(upper) || !usedOnce(upper)) return -1;
    // No condition on the uses of the sum: it is the value that remains, and any number of
    // instructions may read it.
    if (program.opcodeOf(sum) != IROpcode::Add || !isInt64(sum)) return -1;
    auto addends = program.operandsOf<IRBinaryOperands>(sum);
    if (!((addends.left() == upper && addends.right() == extended) || (addends.left() == extended && addends.right() == upper))) return -1;
    auto halves = program.operandsOf<IRBinaryOperands>(upper);
    // The out parameters are written on success alone; after -1 they hold whatever the caller put
    // there.
    left = static_cast<int32_t>(halves.left());
    right = static_cast<int32_t>(halves.right());
    return static_cast<int32_t>(sum);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitAtomicExchange(uint32_t instruction)
// xchg with memory is atomic without a lock prefix; the old memory value
// ends in the result register
{
    // The address is worked out first, then the new value is copied into the result's register,
    // and the exchange swaps the two. With 5 in memory and 9 as the value, the register starts at
    // 9 and ends at 5 while memory holds 9.
    auto exchange = getProgram().operandsOf<IRStoreOperands>(instruction);
    ValueRef pointer = operandOf(pos(exchange.pointer()));
    // The temporaries and keep live until the end of the method, since the memory operand may name
    // registers they hold.
    TempRegister work(*this), pointerTemporary(*this);
    AddressRegisters keep(*this);
    Operand m = emitAddress(asOperand(pointer, pointerTemporary), work.acquireGPR(8), indexListOf(pos(instruction)), nullptr, false, keep);
    ValueRef value = operandOf(pos(exchange.value()));
    ValueRef result = makeResultRef(pos(instruction), 0, value);
    RegisterCode r = resultRegister(result);
    // The width of the exchange follows the value's register; a wider one would overwrite the
    // neighbouring bytes.
    m = m.withSize(registerSize(r));
    code->xchg(m, Operand::reg(r));
    traceInstruction(text, "xchg", m, Operand::reg(r));
    markResultWritten(result);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitUnconditionalBranch(uint32_t instruction)
// The successor's needs are written back, the edge's phi moves and the jump
// emitted, then the registers the branch does not carry over are forgotten
{
    uint32_t target = getProgram().operandsOf<IRBranchOperands>(instruction).target();
    // The returned set is kept until the jump is out: the phi moves of the edge may still read
    // those registers, so forgetting them earlier would lose their values.
    uint32_t forget = prepareRegistersForBranch(nullptr);
    emitJumpToBlock(target, true);
    evictRegisters(forget);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitBooleanBranch(uint32_t instruction, BranchTargets targets, bool trueFlag, bool falseFlag)
// cmp cond, 1 sets ZF exactly for true; the two-way branch leaves out the
// jump to the block that follows
{
    {
        // The inner block ends the handle and the temporary before the jumps are emitted, so the
        // condition's register is no longer held while the edges are prepared.
        ValueRef condition = operandOf(pos(firstOperand(getProgram(), instruction)));
        TempRegister temporary(*this);
        Operand tested = asRegisterOperand(condition, temporary);
        // Jz below means equal to 1, so 0 and any other value lead to the false block.
        code->setCursor(encodeImmediateGroup(code->reserve(CodeBuffer::instructionSpace), tested, 1, 0x38, 7));
        traceInstruction(text, "cmp", tested, Operand::imm(1));
    }
    emitTwoWayBranch(JumpKind::Jz, targets.trueBlock, targets.falseBlock, trueFlag, falseFlag);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitBuiltinCall(uint32_t instruction)
// memcpy and memset of the C library, called by address
{
    IRProgram& program = getProgram();
    auto call = program.operandsOf<IRCallOperands>(instruction);
    uint32_t builtin = call.callee();
    // Checked before any argument is queued, since the choice of the target further down treats
    // whatever is not memcpy as memset.
    if (builtin != IRProgram::Memcpy && builtin != IRProgram::Memset) raiseNotSupported("DDCGBackend does not support the builtin " + std::to_string(builtin));
    // The argument and result lists are members shared by the call emitters, the trace calls
    // included. Nothing is cleared here, so they have to be empty on entry.
    for (uint32_t argument : call.arguments()) callArguments.push_back(operandOf(pos(argument)));
    if (IRInstruction::typeCode(program.record(instruction)) != IRTypeCode::Void) callResults.push_back(defineValueRef(pos(instruction), 0));
    // The address is that of the function in the running process and goes into the code as a
    // number, so the code is valid in this process only.
    const void* target = builtin == IRProgram::Memcpy ? reinterpret_cast<const void*>(&std::memcpy) : reinterpret_cast<const void*>(&std::memset);
    emitCall(reinterpret_cast<uint64_t>(target), true, callArguments, callResults, false);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::writeInstructionComment(uint32_t instruction)
// "#### " [" %" name-or-id " = "] the printed instruction
{
    // Without a listing there is nothing to do; the machine code does not depend on this method.
    if (!text) return;
    const IRProgram& program = getProgram();
    const uint8_t* record = program.record(instruction);
    text->write("#### ");
    if (IRInstruction::typeCode(record) != IRTypeCode::Void) {
        // An unnamed value is shown by its id: instruction 17 starts its line with %17, a named
        // one with its name.
        std::string_view name = instructionName(record);
        text->write(" %" + (name.empty() ? std::to_string(instruction) : std::string(name)) + " = ");
    }
    printInstructionText(record, program, *text, false);
    text->write("\n");
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitTraceBefore(uint32_t instruction)
// "%v = <instruction> [" then each operand, then "] -> " for the result or
// "]"; a terminator prints its line break now, since nothing runs after it
{
    const IRProgram& program = getProgram();
    const uint8_t* record = program.record(instruction);
    bool hasResult = IRInstruction::typeCode(record) != IRTypeCode::Void;
    // Text that is known while compiling is put together here and printed as a whole; operand
    // values are known only at run time, so each gets a call of its own.
    emitTraceTextCall(traceInstructionText(program, instruction) + " [", false);
    for (uint32_t operand : operandsOf(program, instruction)) {
        IRTypeCode type = program.typeCodeOf(operand);
        if (type == IRTypeCode::Void) throw RuntimeException(sqlstate::InternalError, "Can't pass void type as argument to any instruction!");
        emitTraceValueCall(operand, type);
    }
    if (hasResult) {
        // The print after the instruction reads the result once more
        ValueLocation& l = locationAt(pos(instruction));
        // The location is normally set up when the result is defined, but the count has to be
        // raised before that. Creating it now lets the emitter find it with the extra use
        // included, so the result does not vanish before it is printed.
        if (!l.exists()) initValueLocation(l, pos(instruction), nullptr, nullptr);
        if (l.useCount) ++l.useCount;
    }
    emitTraceTextCall(hasResult ? "] -> " : "]", false);
    if (isTracedTerminator(program.opcodeOf(instruction))) emitTraceTextCall("\n", true);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitTraceAfter(uint32_t instruction)
// The result, then the line break; checked arithmetic prints them itself
// on its success edge, before the jump
{
    IROpcode opcode = getProgram().opcodeOf(instruction);
    // Both have finished their line elsewhere; going on would print a second line break or a
    // result twice.
    if (isTracedTerminator(opcode) || isCheckedArithmetic(opcode)) return;
    emitTraceResult(instruction);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitTraceResult(uint32_t instruction)
// The result's value, when it has one, and the end of the line
{
    // Stores and other void instructions have no value to show, but still need the line break,
    // which also flushes the stream.
    IRTypeCode type = getProgram().typeCodeOf(instruction);
    if (type != IRTypeCode::Void) emitTraceValueCall(instruction, type);
    emitTraceTextCall("\n", true);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitTraceTextCall(std::string text, bool flush)
// The module keeps the text for as long as its code may print it
{
    // The generated code contains the address of the kept string, not its characters. The
    // container must therefore leave its elements in place when it grows, and the module must live
    // as long as the code.
    const std::string& kept = module->traceStrings.emplace_back(std::move(text));
    callArguments.push_back(ValueRef::makeConstant(reinterpret_cast<uint64_t>(&kept), 8, static_cast<uint8_t>(IRTypeCode::Ptr)));
    // The print functions take a single pointer, which is why the choice between flushing or not
    // is made while compiling, by the function called.
    emitCall(reinterpret_cast<uint64_t>(flush ? &printKeptTraceTextAndFlush : &printKeptTraceText), true, callArguments, callResults, false);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitTraceValueCall(uint32_t value, IRTypeCode type)
// The print does not count as a use: each handle's reference is added first
{
    // A Data128 goes to its printer as two arguments, half 0 first; other types take one.
    unsigned parts = type == IRTypeCode::Data128 ? 2 : 1;
    for (unsigned part = 0; part < parts; ++part) {
        ValueRef handle = part ? operandOfHalf(pos(value), part) : operandOf(pos(value));
        // The call uses up a reference per argument handle. Adding one beforehand keeps the count
        // as the program's own uses need it, so tracing does not free a value that is still to be
        // read.
        handle.addReference();
        callArguments.push_back(std::move(handle));
    }
    const void* printer = Tracer::printerOf(type);
    if (!printer) throw RuntimeException(sqlstate::InternalError, "Can't pass void type as argument to any instruction!");
    emitCall(reinterpret_cast<uint64_t>(printer), true, callArguments, callResults, false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
