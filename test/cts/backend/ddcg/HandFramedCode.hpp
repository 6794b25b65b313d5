#pragma once
//---------------------------------------------------------------------------
#include "DDCGTestHarness.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sys/mman.h>
//---------------------------------------------------------------------------
// Running emitted code before the backend's own function emission exists:
// a hand-made frame around an emitter's instructions, copied into
// executable memory and called from the test. The frame saves every
// register values may live in that the caller expects preserved and
// reserves 1 KB of home slots.
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// An executable copy of a code buffer; unmapped by the destructor
class ExecutableCopy {
    /// The mapping
    void* memory = MAP_FAILED;
    /// Its length
    size_t length = 0;

    public:
    /// Maps read-write, copies, then makes the copy read-execute
    explicit ExecutableCopy(const CodeBuffer& code) : length(code.offset() ? code.offset() : 1) {
        memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        std::memcpy(memory, code.data(), code.offset());
        if (mprotect(memory, length, PROT_READ | PROT_EXEC) != 0) {
            munmap(memory, length);
            memory = MAP_FAILED;
        }
    }
    /// Destructor
    ~ExecutableCopy() {
        if (memory != MAP_FAILED) munmap(memory, length);
    }
    ExecutableCopy(const ExecutableCopy&) = delete;
    ExecutableCopy& operator=(const ExecutableCopy&) = delete;

    /// Is the copy usable?
    bool valid() const { return memory != MAP_FAILED; }
    /// The code at an offset as a function of the given type
    template <typename Function>
    Function* entry(uint64_t offset) const {
        return reinterpret_cast<Function*>(static_cast<char*>(memory) + offset);
    }
};
//---------------------------------------------------------------------------
/// Appends raw bytes
inline void appendBytes(CodeBuffer& code, std::initializer_list<uint8_t> bytes) {
    uint8_t* out = code.reserve(bytes.size());
    for (uint8_t byte : bytes) *out++ = byte;
    code.setCursor(out);
}
//---------------------------------------------------------------------------
/// push rbx, rbp, r12-r15; sub rsp, 1032 (rsp 16-aligned afterwards)
inline void emitHandFramePrologue(CodeBuffer& code) { appendBytes(code, {0x53, 0x55, 0x41, 0x54, 0x41, 0x55, 0x41, 0x56, 0x41, 0x57, 0x48, 0x81, 0xEC, 0x08, 0x04, 0x00, 0x00}); }
/// The reverse, then ret
inline void emitHandFrameEpilogue(CodeBuffer& code) { appendBytes(code, {0x48, 0x81, 0xC4, 0x08, 0x04, 0x00, 0x00, 0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5D, 0x5B, 0xC3}); }
//---------------------------------------------------------------------------
/// The prologue, then the function's parameters bound as the function
/// emission binds them; returns the offset of the function's entry
inline uint64_t beginHandFramedFunction(DDCGHarness& h) {
    uint64_t entry = h.code.offset();
    emitHandFramePrologue(h.code);
    ParameterCursor cursor;
    for (uint32_t argument : h.program.function(h.f.function).arguments) {
        ValueRef parameter = h.compiler->operandOf(static_cast<int32_t>(argument));
        h.compiler->storeIncomingParameter(cursor, parameter);
    }
    return entry;
}
/// Loads a value into rax, then the epilogue
inline void endHandFramedFunction(DDCGHarness& h, uint32_t value) {
    ValueRef result = h.compiler->operandOf(static_cast<int32_t>(value));
    h.compiler->loadValueInto(result, registerCodeFor(gpr::rax, SizeCode::Qword));
    result.release();
    emitHandFrameEpilogue(h.code);
}
//---------------------------------------------------------------------------
/// The low bits of a result of a type code; the rest of rax is undefined
inline uint64_t lowBitsOf(uint64_t value, IRTypeCode type) {
    switch (type) {
        case IRTypeCode::Bool:
        case IRTypeCode::Int8: return value & 0xFF;
        case IRTypeCode::Int16: return value & 0xFFFF;
        case IRTypeCode::Int32: return value & 0xFFFFFFFF;
        default: return value;
    }
}
//---------------------------------------------------------------------------
/// A function of two parameters whose body the test builds and emits
/// instruction by instruction, block by block; each return loads its value
/// into rax and leaves through the frame's epilogue
struct HandFramedFunction {
    /// Builds the body from the two parameters. A one-block body returns the
    /// value to return; a body of several blocks creates its own returns and
    /// gives IRProgram::noValue (its result is read as i64).
    using Build = std::function<uint32_t(IRProgram& program, uint32_t a, uint32_t b)>;
    /// Emits the instruction at a position; the cursor points behind it and may be advanced
    using Emit = std::function<void(DDCGFunctionCompiler& compiler, int32_t position, IRInstructionList::Iterator& cursor)>;

    DDCGHarness h;
    /// The type of the result
    IRTypeCode resultType = IRTypeCode::Int64;
    /// The entry's offset
    uint64_t entry = 0;
    /// The executable copy once finished
    std::unique_ptr<ExecutableCopy> copy;

    /// Builds, emits and maps the function
    HandFramedFunction(IRType first, IRType second, const Build& build, const Emit& emit) : h({first, second}) {
        uint32_t value = build(h.program, h.f.argument(0), h.f.argument(1));
        if (value != IRProgram::noValue) {
            resultType = h.program.typeCodeOf(value);
            h.program.createReturn(value);
        }
        DDCGFunctionCompiler& compiler = h.start();
        entry = beginHandFramedFunction(h);
        for (uint32_t position = 0; position < compiler.blockOrder.size(); ++position) {
            if (position) h.enter(position);
            const IRInstructionList& instructions = h.program.block(compiler.blockOrder[position]).instructions;
            for (auto cursor = instructions.begin(); cursor != instructions.end();) {
                uint32_t instruction = *cursor;
                ++cursor;
                if (h.program.opcodeOf(instruction) == IROpcode::Return) {
                    endHandFramedFunction(h, h.program.operandsOf<IRUnaryOperands>(instruction).operand());
                    break;
                }
                emit(compiler, static_cast<int32_t>(instruction), cursor);
            }
            compiler.releaseDeferredLocations();
        }
        copy = std::make_unique<ExecutableCopy>(h.code);
    }
    /// Calls the function with integer or double parameters; only the bits
    /// of the result's type are defined
    template <typename Parameter>
    uint64_t call(Parameter a, Parameter b) const {
        EXPECT_TRUE(copy->valid());
        uint64_t raw = copy->entry<uint64_t(Parameter, Parameter)>(entry)(a, b);
        return lowBitsOf(raw, resultType);
    }
    /// Calls with integer parameters
    uint64_t operator()(uint64_t a, uint64_t b) const { return call(a, b); }
};
//---------------------------------------------------------------------------
/// The emitters of the comparisons, casts, select and integer operations,
/// selected as the instruction dispatch selects them
inline void emitIntegerInstruction(DDCGFunctionCompiler& c, int32_t p, IRInstructionList::Iterator& cursor) {
    using Op = DDCGFunctionCompiler::BinaryOperation;
    using Mode = DDCGFunctionCompiler::OperandMode;
    using J = DDCGFunctionCompiler::JumpKind;
    const IRProgram& program = c.getProgram();
    IROpcode opcode = program.opcodeOf(static_cast<uint32_t>(p));
    auto flag = [&] { return static_cast<int32_t>(*cursor); };
    switch (opcode) {
        case IROpcode::Add: return c.emitIntegerBinary(Op::Add, p, Mode::CommutativeOperands);
        case IROpcode::Sub: return c.emitIntegerBinary(Op::Sub, p, Mode::PlainOperands);
        case IROpcode::Mul: return c.emitIntegerBinary(Op::Imul, p, Mode::MultiplyOperands);
        case IROpcode::SDiv: return c.emitDivision(p, true, false);
        case IROpcode::UDiv: return c.emitDivision(p, false, false);
        case IROpcode::SRem: return c.emitDivision(p, true, true);
        case IROpcode::URem: return c.emitDivision(p, false, true);
        case IROpcode::Shl: return c.emitIntegerBinary(Op::Shl, p, Mode::ShiftCount);
        case IROpcode::AShr: return c.emitIntegerBinary(Op::Sar, p, Mode::ShiftCount);
        case IROpcode::LShr: return c.emitIntegerBinary(Op::Shr, p, Mode::ShiftCount);
        case IROpcode::Rotl: return c.emitIntegerBinary(Op::Rol, p, Mode::ShiftCount);
        case IROpcode::Rotr: return c.emitIntegerBinary(Op::Ror, p, Mode::ShiftCount);
        case IROpcode::And: return c.emitIntegerBinary(Op::And, p, Mode::CommutativeOperands);
        case IROpcode::Or: return c.emitIntegerBinary(Op::Or, p, Mode::CommutativeOperands);
        case IROpcode::Xor: return c.emitIntegerBinary(Op::Xor, p, Mode::CommutativeOperands);
        case IROpcode::TestBit: return c.emitTestBit(p, cursor);
        case IROpcode::SAddOverflow: return c.emitOverflowArithmetic(Op::Add, p, flag(), cursor, true, false);
        case IROpcode::UAddOverflow: return c.emitOverflowArithmetic(Op::Add, p, flag(), cursor, false, false);
        case IROpcode::SSubOverflow: return c.emitOverflowArithmetic(Op::Sub, p, flag(), cursor, true, false);
        case IROpcode::USubOverflow: return c.emitOverflowArithmetic(Op::Sub, p, flag(), cursor, false, false);
        case IROpcode::SMulOverflow: return c.emitOverflowArithmetic(Op::Imul, p, flag(), cursor, true, true);
        case IROpcode::UMulOverflow: return c.emitUnsignedMultiplyOverflow(p, flag());
        case IROpcode::OverflowResult: return;
        case IROpcode::LongMulFold: return c.emitLongMultiplyFold(p);
        case IROpcode::Crc32: return c.emitIntegerBinary(Op::Crc32, p, Mode::Crc32Operands);
        case IROpcode::IsNull: return c.emitNullTest(0, J::Je, p, cursor);
        case IROpcode::IsNotNull: return c.emitNullTest(1, J::Jne, p, cursor);
        case IROpcode::BSwap: return c.emitByteSwap(p);
        case IROpcode::Ctlz: return c.emitCountLeadingZeros(p);
        case IROpcode::CmpEq: return c.emitComparison(p, 0, J::Je, 0, true, cursor);
        case IROpcode::CmpNe: return c.emitComparison(p, 1, J::Jne, 1, false, cursor);
        case IROpcode::CmpSLt: return c.emitComparison(p, 2, J::Jl, 3, true, cursor);
        case IROpcode::CmpSUOLt: return c.emitComparison(p, 2, J::Jl, 3, false, cursor);
        case IROpcode::CmpULt: return c.emitComparison(p, 3, J::Jb, 3, true, cursor);
        case IROpcode::CmpSLe: return c.emitComparison(p, 4, J::Jle, 2, true, cursor);
        case IROpcode::CmpSUOLe: return c.emitComparison(p, 4, J::Jle, 2, false, cursor);
        case IROpcode::CmpULe: return c.emitComparison(p, 5, J::Jbe, 2, true, cursor);
        case IROpcode::ZExt: return c.emitCast(p, false);
        case IROpcode::SExt:
        case IROpcode::Trunc:
        case IROpcode::PtrToInt:
        case IROpcode::IntToPtr: return c.emitCast(p, true);
        case IROpcode::Select: return c.emitSelect(p);
        case IROpcode::CheckedSAdd: return c.emitCheckedArithmetic(Op::Add, p, true, false);
        case IROpcode::CheckedUAdd: return c.emitCheckedArithmetic(Op::Add, p, false, false);
        case IROpcode::CheckedSSub: return c.emitCheckedArithmetic(Op::Sub, p, true, false);
        case IROpcode::CheckedUSub: return c.emitCheckedArithmetic(Op::Sub, p, false, false);
        case IROpcode::CheckedSMul: return c.emitCheckedArithmetic(Op::Imul, p, true, true);
        case IROpcode::CheckedUMul: return c.emitCheckedUnsignedMultiply(p);
        default: FAIL() << "no emitter for opcode " << static_cast<unsigned>(opcode);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
