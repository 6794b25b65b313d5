/*
 * Turns register codes and packed operand words into Intel-syntax assembly text. printOperand
 * tells the operand kinds apart by their tag and takes register names from registerName, which
 * looks them up in constant tables by size code and hardware number. No state is kept between
 * calls, so the caller prints an instruction's operands in order and sets last on the final one to
 * end the line.
 */
#include "cts/backend/ddcg/Operand.hpp"
#include "infra/util/OutputStream.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Register names by size code and number; byte row 0 holds the names with
/// REX flag (spl-dil at 4-7)
constexpr const char* registerNames[7][16] = {
    {"al", "cl", "dl", "bl", "spl", "bpl", "sil", "dil", "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"},
    {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di", "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"},
    {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"},
    {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"},
    {"xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"},
    {"ymm0", "ymm1", "ymm2", "ymm3", "ymm4", "ymm5", "ymm6", "ymm7", "ymm8", "ymm9", "ymm10", "ymm11", "ymm12", "ymm13", "ymm14", "ymm15"},
    {"zmm0", "zmm1", "zmm2", "zmm3", "zmm4", "zmm5", "zmm6", "zmm7", "zmm8", "zmm9", "zmm10", "zmm11", "zmm12", "zmm13", "zmm14", "zmm15"},
};
/// The byte registers 4-7 without REX flag
constexpr const char* highByteNames[4] = {"ah", "ch", "dh", "bh"};
/// The width words of memory accesses by size code. Vector accesses need
/// theirs too: the assembler reads a bare "ptr [" as the symbol ptr.
constexpr const char* widthWords[7] = {"byte ", "word ", "dword ", "qword ", "xmmword ", "ymmword ", "zmmword "};
/// The scale factors by log2
constexpr char scaleDigits[4] = {'1', '2', '4', '8'};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* registerName(RegisterCode code)
// The table, with ah-bh apart
{
    unsigned size = registerSize(code);
    // Size code 7 fits the three bits but has no table row, so it must be caught before the
    // lookup. The number is masked to 0-15 and needs no check.
    if (size > SizeCode::Zmm) return "?";
    // Code 0x20 (size 0, number 4, no REX flag) gives ah here; 0xA0 is the same with the flag and
    // gives spl from the table.
    if (isHighByteRegister(code)) return highByteNames[registerNumber(code) - 4];
    return registerNames[size][registerNumber(code)];
}
//---------------------------------------------------------------------------
void printOperand(OutputStream& out, Operand operand, bool last)
// Memory as [width ]ptr [base+index*scale+disp]
{
    if (operand.isRegister()) {
        out.writeText(registerName(operand.registerCode()));
    } else if (operand.isImmediate()) {
        out.writeInt32(operand.immediate());
    } else {
        // Size code 7 would index past the seven width words, so it prints none.
        if (operand.sizeCode() <= SizeCode::Zmm) out.writeText(widthWords[operand.sizeCode()]);
        out.write("ptr [");
        out.writeText(registerName(operand.base()));
        if (operand.hasIndex()) {
            out.writeChar('+').writeText(registerName(operand.index()));
            // Factor 1 is left implicit; a log2 of 3 prints as *8.
            if (operand.scaleLog2()) out.writeChar('*').writeChar(scaleDigits[operand.scaleLog2()]);
        }
        int32_t displacement = operand.displacement();
        if (displacement > 0) {
            out.writeChar('+').writeInt32(displacement);
        } else if (displacement < 0) {
            // The sign is already written, so only the magnitude follows. Subtracting as unsigned
            // also covers INT32_MIN, which gives 2147483648, where negating the signed value would
            // overflow.
            out.writeChar('-').writeUInt32(0u - static_cast<uint32_t>(displacement));
        }
        out.writeChar(']');
    }
    if (last) {
        out.writeChar('\n');
    } else {
        out.write(", ");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
