#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/Tracer.hpp"
#include "infra/util/OutputStream.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
void writeMnemonic(OutputStream& out, const char* mnemonic)
// Without a trailing "_", which keeps C++ keywords out of the emitters' names
{
    std::size_t length = std::strlen(mnemonic);
    if (length && mnemonic[length - 1] == '_') --length;
    out.write(mnemonic, length);
}
//---------------------------------------------------------------------------
void writeOpening(OutputStream& out, const char* mnemonic)
// The mnemonic and the blank before the operands
{
    writeMnemonic(out, mnemonic);
    out.writeChar(' ');
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void AssemblyText::writeText(OutputStream& out, const char* name)
// One line
{
    writeMnemonic(out, name);
    out.writeChar('\n');
}
//---------------------------------------------------------------------------
void AssemblyText::writeInstruction(OutputStream& out, const char* mnemonic, Operand a)
// One operand
{
    writeOpening(out, mnemonic);
    printOperand(out, a, true);
}
//---------------------------------------------------------------------------
void AssemblyText::writeInstruction(OutputStream& out, const char* mnemonic, Operand a, Operand b)
// Two operands
{
    writeOpening(out, mnemonic);
    printOperand(out, a, false);
    printOperand(out, b, true);
}
//---------------------------------------------------------------------------
void AssemblyText::writeInstruction(OutputStream& out, const char* mnemonic, Operand a, Operand b, Operand c)
// Three operands
{
    writeOpening(out, mnemonic);
    printOperand(out, a, false);
    printOperand(out, b, false);
    printOperand(out, c, true);
}
//---------------------------------------------------------------------------
void AssemblyText::writeJump(OutputStream& out, const char* mnemonic, uint32_t label)
// The assembler resolves the local label
{
    writeOpening(out, mnemonic);
    out.write(".L").writeUInt32(label).writeChar('\n');
}
//---------------------------------------------------------------------------
void AssemblyText::writeInstructionImm(OutputStream& out, const char* mnemonic, Operand a, int64_t value)
// The value in full, for moves of 64-bit constants
{
    writeOpening(out, mnemonic);
    printOperand(out, a, false);
    out.writeInt64(value).writeChar('\n');
}
//---------------------------------------------------------------------------
void printTraceText(std::string_view text)
// Through the tracer's current stream
{
    writeTraceText(text);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
