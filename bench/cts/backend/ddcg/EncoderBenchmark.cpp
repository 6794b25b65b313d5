#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/TextBufferSink.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include <benchmark/benchmark.h>
#include <cstdint>
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Instructions per block of the measured code
constexpr unsigned instructionsPerBlock = 16;
/// Blocks per module
constexpr unsigned blocksPerModule = 256;
//---------------------------------------------------------------------------
Operand reg(unsigned number, unsigned size) { return Operand::reg(registerCodeFor(number, size)); }
//---------------------------------------------------------------------------
void emitBlock(CodeBuffer& code, OutputStream* text, uint32_t top, unsigned i)
// A block of the kind the emitters write: loads and stores of frame slots,
// ALU operations with registers and immediates, a conditional jump ahead
// and a jump back, with the debug text written when text is present
{
    using namespace gpr;
    Operand rbxQ = reg(rbx, SizeCode::Qword), r12Q = reg(r12, SizeCode::Qword), eaxD = reg(rax, SizeCode::Dword);
    Operand slot = Operand::frameSlot(SizeCode::Qword, static_cast<int32_t>(16 + 8 * (i % 64)));
    Operand element = Operand::memory(SizeCode::Dword, registerCodeFor(r13, SizeCode::Qword), registerCodeFor(rcx, SizeCode::Qword), 2, 12);
    uint32_t ahead = code.newLabel();
    code.mov(rbxQ, slot);
    traceInstruction(text, "mov", rbxQ, slot);
    code.add(rbxQ, r12Q);
    traceInstruction(text, "add", rbxQ, r12Q);
    code.setCursor(encodeImmediateGroup(code.reserve(CodeBuffer::instructionSpace), rbxQ, 1000, 0x20, 4));
    traceInstructionOpOrImm(text, "and_", rbxQ, Operand::imm(1000));
    code.mov(eaxD, element);
    traceInstruction(text, "mov", eaxD, element);
    code.imul(eaxD.registerCode(), eaxD, 12);
    traceInstruction(text, "imul", eaxD, eaxD, Operand::imm(12));
    code.movsxd(registerCodeFor(rdx, SizeCode::Qword), eaxD);
    traceInstruction(text, "movsxd", reg(rdx, SizeCode::Qword), eaxD);
    code.setCursor(encodeImmediateGroup(code.reserve(CodeBuffer::instructionSpace), reg(rdx, SizeCode::Qword), 7, 0x38, 7));
    traceInstructionOpOrImm(text, "cmp", reg(rdx, SizeCode::Qword), Operand::imm(7));
    code.jneToLabel(ahead, CodeBuffer::JumpForm::Auto);
    traceJump(text, "jne", ahead);
    code.movImmediate(r12Q, int64_t(i) << 33);
    traceInstructionImm(text, "mov", r12Q, int64_t(i) << 33);
    code.sar(r12Q, 3);
    traceInstructionImm(text, "sar", r12Q, 3);
    code.setCursor(encodeScalarDouble(code.reserve(CodeBuffer::instructionSpace), reg(4, SizeCode::Xmm), reg(5, SizeCode::Xmm), 0x58));
    traceInstruction(text, "addsd", reg(4, SizeCode::Xmm), reg(5, SizeCode::Xmm));
    code.setCursor(encodeUnaryForm(code.reserve(CodeBuffer::instructionSpace), reg(rcx, SizeCode::Byte), 1, 0x0F, 0x94));
    traceInstruction(text, "sete", reg(rcx, SizeCode::Byte));
    code.xor_(eaxD, eaxD);
    traceInstruction(text, "xor_", eaxD, eaxD);
    code.mov(slot, rbxQ);
    traceInstruction(text, "mov", slot, rbxQ);
    code.bindLabel(ahead, text);
    code.xchg(reg(rax, SizeCode::Qword), reg(rcx, SizeCode::Qword));
    traceInstruction(text, "xchg", reg(rax, SizeCode::Qword), reg(rcx, SizeCode::Qword));
    code.jumpToLabel(top, 0xEB, 0xE9, CodeBuffer::JumpForm::Auto);
    traceJump(text, "jmp", top);
}
//---------------------------------------------------------------------------
void encodeModule(benchmark::State& state, bool withText)
// One module per iteration, into a fresh buffer as a compile does
{
    for (auto _ : state) {
        CodeBuffer code;
        TextBufferSink sink;
        OutputStream* text = withText ? &sink : nullptr;
        uint32_t top = code.newLabel();
        code.bindLabel(top, text);
        for (unsigned i = 0; i < blocksPerModule; ++i) emitBlock(code, text, top, i);
        benchmark::DoNotOptimize(code.data());
        benchmark::DoNotOptimize(sink.text().data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blocksPerModule * instructionsPerBlock);
}
//---------------------------------------------------------------------------
void machineCode(benchmark::State& state) { encodeModule(state, false); }
void machineCodeAndAssemblyText(benchmark::State& state) { encodeModule(state, true); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BENCHMARK(machineCode);
BENCHMARK(machineCodeAndAssemblyText);
//---------------------------------------------------------------------------
