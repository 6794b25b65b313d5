/*
 * Checks the assembler text that the trace functions write: single instruction lines against
 * literal strings, many lines collected in one sink, and raw text sent through the replaceable
 * trace stream. The first two tests pass a sink directly to the trace functions. The last one
 * swaps the stream that printTraceText uses and has to put the old one back.
 */
#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/TextBufferSink.hpp"
#include "cts/backend/Tracer.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace assemblytexttest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
Operand reg(unsigned number, unsigned size) { return Operand::reg(registerCodeFor(number, size)); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(AssemblyTextTest, InstructionLines) {
    // Every trace operation writes one line into the sink
    const Operand a = reg(gpr::rax, SizeCode::Dword), b = Operand::frameSlot(SizeCode::Qword, 24);
    struct Case {
        // Takes the stream as a parameter so that the same operation can run against a fresh sink,
        // the shared sink and null.
        std::function<void(OutputStream*)> trace;
        const char* line;
    };
    // The mnemonics show that one trailing underscore is dropped, so "and_" prints as "and". The
    // large numbers guard the widths: label 4000000000 does not fit a signed 32-bit integer, and
    // 4294967296 is one past the unsigned 32-bit range.
    const Case cases[] = {
        {[&](OutputStream* out) { traceInstructionOpOrImm(out, "and_", a, Operand::imm(-1)); }, "and eax, -1\n"},
        {[&](OutputStream* out) { traceInstructionOpOrImm(out, "mov", a, b); }, "mov eax, qword ptr [rsp+24]\n"},
        {[&](OutputStream* out) { traceInstruction(out, "xor_", a, a); }, "xor eax, eax\n"},
        {[&](OutputStream* out) { traceInstruction(out, "not_", b); }, "not qword ptr [rsp+24]\n"},
        {[&](OutputStream* out) { traceInstruction(out, "imul", a, a, Operand::imm(-5)); }, "imul eax, eax, -5\n"},
        {[&](OutputStream* out) { traceJump(out, "jne", 7); }, "jne .L7\n"},
        {[&](OutputStream* out) { traceJump(out, "jmp", 4000000000u); }, "jmp .L4000000000\n"},
        {[&](OutputStream* out) { traceInstructionImm(out, "mov", b, int64_t(1) << 32); }, "mov qword ptr [rsp+24], 4294967296\n"},
        {[&](OutputStream* out) { traceInstructionImm(out, "mov", a, INT64_MIN); }, "mov eax, -9223372036854775808\n"},
        {[&](OutputStream* out) { traceText(out, "cqo"); }, "cqo\n"},
        {[&](OutputStream* out) { traceText(out, "and_"); }, "and\n"},
        // A lone "_" is an empty mnemonic
        {[&](OutputStream* out) { traceText(out, "_"); }, "\n"},
        {[&](OutputStream* out) { traceInstruction(out, "_", a); }, " eax\n"},
    };
    std::string all;
    TextBufferSink sink;
    for (auto& c : cases) {
        // A sink of its own per case pins a mismatch to one line, while the shared sink shows that
        // successive lines are appended without loss or separators.
        TextBufferSink one;
        c.trace(&one);
        EXPECT_EQ(one.text(), c.line);
        c.trace(&sink);
        all += c.line;
        // Without a text stream nothing is written and nothing fails
        c.trace(nullptr);
    }
    EXPECT_EQ(sink.text(), all);
    EXPECT_TRUE(sink.good());
}
//---------------------------------------------------------------------------
TEST(AssemblyTextTest, SinkCollectsLargeText) {
    TextBufferSink sink;
    std::string expected;
    // Register numbers wrap at 16 while the offset keeps growing, up to 79992 in the last round,
    // so that the text becomes far longer than in the table test.
    for (int i = 0; i < 10000; ++i) {
        traceInstruction(&sink, "mov", reg(i % 16, SizeCode::Qword), Operand::frameSlot(SizeCode::Qword, i * 8));
        // Offset zero is printed without a displacement: i = 0 gives "[rsp]", i = 17 gives
        // "[rsp+136]" with register number 1.
        expected += std::string("mov ") + registerName(registerCodeFor(i % 16, SizeCode::Qword)) + ", qword ptr [rsp" + (i ? "+" + std::to_string(i * 8) : "") + "]\n";
    }
    EXPECT_EQ(sink.text(), expected);
}
//---------------------------------------------------------------------------
TEST(AssemblyTextTest, PrintTraceTextWritesToTheTraceStream) {
    StringOutputStream captured;
    OutputStream* saved = swapTraceStream(&captured);
    printTraceText("block 3\n");
    // The length is explicit because the text holds a zero byte, at which a plain C string would
    // end after "ab".
    printTraceText({"ab\0c", 4});
    // Must happen before captured goes out of scope, or the trace stream would keep pointing to a
    // destroyed object.
    restoreTraceStream(saved);
    // Twelve bytes are 8 from the first call and 4 from the second, the zero byte included.
    EXPECT_EQ(captured.str(), std::string("block 3\nab\0c", 12));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
