#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ddcg/Operand.hpp"
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
//---------------------------------------------------------------------------
/// The Intel-syntax text of the debugging path: one line per instruction,
/// the mnemonic, a blank and the operands separated by ", ". Emitters call
/// the trace functions below with the compiler's text stream right after
/// choosing an instruction's bytes; without a stream (null, the normal
/// case) they do nothing and cost one test. A mnemonic that ends in "_"
/// ("and_", "xor_", "not_") is written without it.
struct AssemblyText {
    /// The name and a newline
    static void writeText(OutputStream& out, const char* name);
    /// The mnemonic and one operand
    static void writeInstruction(OutputStream& out, const char* mnemonic, Operand a);
    /// The mnemonic and two operands
    static void writeInstruction(OutputStream& out, const char* mnemonic, Operand a, Operand b);
    /// The mnemonic and three operands
    static void writeInstruction(OutputStream& out, const char* mnemonic, Operand a, Operand b, Operand c);
    /// The mnemonic and ".L" with the label number
    static void writeJump(OutputStream& out, const char* mnemonic, uint32_t label);
    /// The mnemonic, an operand and a signed 64-bit decimal
    static void writeInstructionImm(OutputStream& out, const char* mnemonic, Operand a, int64_t value);
};
//---------------------------------------------------------------------------
/// A line of the name alone ("cqo", "int3")
inline void traceText(OutputStream* text, const char* name) {
    if (text) AssemblyText::writeText(*text, name);
}
/// A line of the mnemonic with one operand
inline void traceInstruction(OutputStream* text, const char* mnemonic, Operand a) {
    if (text) AssemblyText::writeInstruction(*text, mnemonic, a);
}
/// A line of the mnemonic with two operands
inline void traceInstruction(OutputStream* text, const char* mnemonic, Operand a, Operand b) {
    if (text) AssemblyText::writeInstruction(*text, mnemonic, a, b);
}
/// A line of the mnemonic with three operands (imul r, r/m, imm)
inline void traceInstruction(OutputStream* text, const char* mnemonic, Operand a, Operand b, Operand c) {
    if (text) AssemblyText::writeInstruction(*text, mnemonic, a, b, c);
}
/// A line of a jump to a label: "jne .L7"
inline void traceJump(OutputStream* text, const char* mnemonic, uint32_t label) {
    if (text) AssemblyText::writeJump(*text, mnemonic, label);
}
/// A line of the mnemonic with an operand and a 64-bit value ("mov rax, 4294967296")
inline void traceInstructionImm(OutputStream* text, const char* mnemonic, Operand a, int64_t value) {
    if (text) AssemblyText::writeInstructionImm(*text, mnemonic, a, value);
}
/// A line of the mnemonic with an operand and a register, memory or immediate operand
inline void traceInstructionOpOrImm(OutputStream* text, const char* mnemonic, Operand a, Operand b) {
    if (text) AssemblyText::writeInstruction(*text, mnemonic, a, b);
}
//---------------------------------------------------------------------------
/// Writes a text to the IR trace stream; traced generated code calls it by address
void printTraceText(std::string_view text);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
