/*
 * Builds x86-64 instructions through the encoder functions and the code buffer's methods, then
 * checks the bytes against fixed hex and against objdump. The first test walks tables of operands:
 * each row is encoded and traced as text between Listing::begin and Listing::end, so that one
 * buffer and one text stream advance together and every row gets its offsets, its text line and
 * its expected bytes. Comparison starts after the last row, because jumps to labels ahead are
 * complete only once those labels are bound. The other two tests write into local arrays: one
 * expects an exception for each operand combination it lists, the other looks at prefix bytes
 * alone.
 */
#include "DisassemblySupport.hpp"
#include "HexText.hpp"
#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/util/DependencyTestSupport.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace x86encodertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::gpr;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
// Operand shorthands: general registers by number at a width, xmm, zmm,
// and memory with qword base and index registers
Operand reg64(unsigned n) { return Operand::reg(registerCodeFor(n, SizeCode::Qword)); }
Operand reg32(unsigned n) { return Operand::reg(registerCodeFor(n, SizeCode::Dword)); }
Operand reg16(unsigned n) { return Operand::reg(registerCodeFor(n, SizeCode::Word)); }
// Numbers 4 to 7 give spl, bpl, sil and dil here, which need a REX prefix. The high byte registers
// are not reachable through this helper, so the row for ah passes the code 0x20 directly.
Operand reg8(unsigned n) { return Operand::reg(registerCodeFor(n, SizeCode::Byte)); }
Operand xmm(unsigned n) { return Operand::reg(registerCodeFor(n, SizeCode::Xmm)); }
Operand zmm(unsigned n) { return Operand::reg(registerCodeFor(n, SizeCode::Zmm)); }
// The size is the SizeCode of the access, not a byte count. Base and index are fixed to 64 bits in
// these two helpers, so rows that want a 32-bit address register call Operand::memory themselves.
Operand mem(unsigned size, unsigned base, int32_t displacement = 0) { return Operand::memory(size, registerCodeFor(base, SizeCode::Qword), displacement); }
// The scale is given as a power of two: mem(Q, rbx, rcx, 3, -8) is [rbx+rcx*8-8], whose SIB byte
// is CB and whose displacement byte is F8.
Operand mem(unsigned size, unsigned base, unsigned index, unsigned scaleLog2, int32_t displacement) {
    return Operand::memory(size, registerCodeFor(base, SizeCode::Qword), registerCodeFor(index, SizeCode::Qword), scaleLog2, displacement);
}
constexpr unsigned B = SizeCode::Byte, W = SizeCode::Word, D = SizeCode::Dword, Q = SizeCode::Qword;
//---------------------------------------------------------------------------
/// One encoded instruction of a listing with its debug text
struct ListedInstruction {
    /// Offsets of its bytes in the code buffer
    uint64_t start, end;
    /// The debug text line, without newline
    std::string text;
    /// Where the disassembler spells the same instruction differently (a
    /// shorter equivalent form), its spelling in debug-text style
    std::string disassembly;
    /// Expected bytes where the instruction encoding or the choice of form fixes them
    std::string hex;
};
//---------------------------------------------------------------------------
/// A code buffer filled by the encoder entry points, with the debug text of
/// every instruction written from the same operands
class Listing {
    public:
    /// The code; small so that the listing grows it several times
    CodeBuffer code{32};
    /// The instructions in order
    std::vector<ListedInstruction> instructions;

    private:
    /// The text of all instructions
    StringOutputStream text;
    /// Offset where the current instruction starts
    uint64_t start = 0;
    /// Where its text starts
    std::size_t textStart = 0;

    public:
    /// Starts an instruction
    OutputStream* begin() {
        // Must run before the first byte of the instruction is written, including a prefix the
        // test emits by hand; otherwise that byte would belong to no instruction and the decoded
        // offset would not match. The text stream is never cleared, so its present length marks
        // where this instruction's line will begin.
        start = code.offset();
        textStart = text.str().size();
        return &text;
    }
    /// Ends it
    void end(const char* hex, const char* disassembly = "") {
        // Needs both the bytes and the trace text to be finished: the end offset is read from the
        // buffer's cursor, and the line is whatever the stream gained since begin(). The trailing
        // newline is dropped so that the text can be compared and printed as a single line.
        std::string line = text.str().substr(textStart);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // An empty hex string turns off the byte comparison for this instruction, and an empty
        // disassembly means that the debug text itself is what the disassembler should print.
        instructions.push_back({start, code.offset(), line, disassembly, hex});
    }
    /// The bytes of an instruction
    std::string hexOfInstruction(const ListedInstruction& instruction) const { return test::hexText(code.data() + instruction.start, code.data() + instruction.end); }
};
//---------------------------------------------------------------------------
/// The ALU opcode base of a mnemonic; its group-1 digit is base / 8
uint8_t aluBase(const std::string& mnemonic) {
    // The trailing underscores belong to the method names, since and and xor are reserved words in
    // C++. For the arithmetic entries the digit follows by division, as in cmp with 0x38 / 8 = 7.
    // For mov that gives 17, which is no ModRM digit, so mov must stay out of the immediate table.
    // An unknown mnemonic makes at() throw.
    static const std::map<std::string, uint8_t> bases = {{"add", 0x00}, {"or", 0x08}, {"and_", 0x20}, {"sub", 0x28}, {"xor_", 0x30}, {"cmp", 0x38}, {"mov", 0x88}};
    return bases.at(mnemonic);
}
/// The ModRM digit of a shift or rotate
unsigned shiftDigit(const std::string& mnemonic) {
    // The digit goes into the three-bit reg field of ModRM, so it selects the operation while the
    // opcode byte stays the same for all five. An unlisted mnemonic throws instead of encoding
    // some other shift.
    static const std::map<std::string, unsigned> digits = {{"rol", 0}, {"ror", 1}, {"shl", 4}, {"shr", 5}, {"sar", 7}};
    return digits.at(mnemonic);
}
//---------------------------------------------------------------------------
/// Register operand codes at a width
RegisterCode c64(unsigned n) { return registerCodeFor(n, SizeCode::Qword); }
RegisterCode c32(unsigned n) { return registerCodeFor(n, SizeCode::Dword); }
RegisterCode c16(unsigned n) { return registerCodeFor(n, SizeCode::Word); }
RegisterCode cxmm(unsigned n) { return registerCodeFor(n, SizeCode::Xmm); }
//---------------------------------------------------------------------------
/// A two-operand instruction through encodeTwoOperand or the buffer's methods
struct TwoOperandCase {
    const char* mnemonic;
    Operand destination, source;
    // Compared as a string with the output of test::hexText, so the spelling counts: upper-case
    // pairs separated by single blanks.
    const char* hex;
};
/// An ALU operation with an immediate
struct ImmediateCase {
    const char* mnemonic;
    Operand operand;
    int32_t immediate;
    const char* hex;
};
/// A shift or rotate by a constant count
struct ShiftCase {
    const char* mnemonic;
    Operand operand;
    uint8_t count;
    const char* hex;
};
/// An instruction with a digit in ModRM.reg and no immediate
struct DigitCase {
    const char* mnemonic;
    Operand operand;
    unsigned digit;
    // Given in its byte form; the encoder switches to the wider opcode by operand size. With 0xF6,
    // neg on [rsi] as a byte gives F6 1E, while neg on rax gives 48 F7 D8.
    uint8_t opcode;
    // Makes a 64-bit operand encode as a 32-bit one by leaving out REX.W: not_ on rax is 48 F7 D0
    // without it and F7 D0 with it.
    bool use32;
    const char* hex;
};
/// A SETcc through the single-operand form
struct SetccCase {
    const char* mnemonic;
    // The complete second opcode byte after 0F, not just the four-bit condition number.
    uint8_t condition;
    Operand operand;
    const char* hex;
};
/// Which operand the text names first
enum class TextOrder { RegisterFirst, RmFirst };
/// An instruction of the general register/memory forms with optional
/// mandatory prefix (emitted by the caller before the encoder's bytes)
struct GeneralCase {
    const char* mnemonic;
    // Zero means no prefix. It is kept apart from the opcode bytes because a mandatory prefix has
    // to come before REX, and REX directly before the opcode: lzcnt rax, rcx is F3 48 0F BD C1.
    uint8_t prefix;
    RegisterCode reg;
    Operand rm;
    // Opcode bytes in order, where zero marks an unused one. A nonzero op3 also decides which
    // encoder function the test calls.
    uint8_t op1, op2, op3;
    TextOrder order;
    const char* hex;
};
/// A move of a 64-bit value
struct MoveImmediateCase {
    Operand destination;
    int64_t value;
    const char* hex;
    const char* disassembly;
};
/// An instruction of the buffer's other methods
enum class Method { Movsxd, Imul2, Imul3, Xchg };
struct MethodCase {
    Method method;
    const char* mnemonic;
    Operand a, b;
    // Read for Imul3 rows only; the other methods leave it at zero.
    int32_t immediate;
    const char* hex;
};
/// A scalar double instruction
struct ScalarDoubleCase {
    const char* mnemonic;
    Operand destination, source;
    uint8_t opcode;
    const char* hex;
};
/// A vector instruction whose prefix and opcode the test writes, with the
/// address from encodeCompressedModRM
struct CompressedCase {
    const char* mnemonic;
    // Copied into the buffer unchanged, so it must already suit the operands. Registers numbered 8
    // and up need extension bits inside these bytes, and encodeCompressedModRM writes only what
    // follows the opcode; a row with such a register needs its own byte sequence.
    std::vector<uint8_t> prefixAndOpcode;
    Operand reg;
    Operand address;
    // The unit in which an 8-bit displacement counts. At 64, a displacement of 128 is stored as
    // 02; at 0 the displacement is stored as it is, so 8 becomes 08.
    unsigned scale;
    const char* hex;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(X86EncoderTest, EncodingsAgreeWithDisassembler) {
    // Every form the encoder entry points produce, written by the encoders
    // and as debug text from the same operands; one disassembler run over
    // the whole listing must read each instruction at its offset, with its
    // length, as the same text
    const TwoOperandCase twoOperandCases[] = {
        // Bases that need a SIB byte (rsp, r12) or a displacement (rbp, r13),
        // a scaled index, the operand-size prefix
        {"mov", mem(Q, rsp, 16), reg64(rax), "48 89 44 24 10"},
        {"mov", reg64(rax), mem(Q, rbp, 0), "48 8B 45 00"},
        {"mov", reg32(rax), mem(D, r12, 0), "41 8B 04 24"},
        {"mov", reg32(rcx), mem(D, r13, 0x100), "41 8B 8D 00 01 00 00"},
        {"mov", reg64(rax), mem(Q, rbx, rcx, 3, -8), "48 8B 44 CB F8"},
        {"mov", reg16(rax), reg16(rcx), "66 89 C8"},
        // Byte registers: no REX, REX flag (spl-dil), REX.B/R, ah-bh
        {"mov", reg8(rcx), reg8(rax), "88 C1"},
        {"mov", reg8(rsi), reg8(rdi), "40 88 FE"},
        {"mov", reg8(r8), reg8(rsp), "41 88 E0"},
        {"mov", Operand::reg(0x20), reg8(rcx), "88 CC"},
        {"mov", mem(B, rsi), reg8(rbp), "40 88 2E"},
        {"mov", reg64(r15), reg64(r8), "4D 89 C7"},
        // SIB and displacement choices
        {"mov", mem(W, r12, r13, 1, 1000), reg16(r9), "66 47 89 8C 6C E8 03 00 00"},
        {"add", reg64(rdx), mem(Q, rsp), "48 03 14 24"},
        {"sub", mem(D, r13), reg32(rax), "41 29 45 00"},
        {"sub", mem(D, rbp, rax, 0, 0), reg32(rcx), "29 4C 05 00"},
        {"mov", reg64(r9), mem(Q, r13, r14, 3, 0), "4F 8B 4C F5 00"},
        {"xor_", reg32(r10), reg32(r10), "45 31 D2"},
        {"and_", mem(Q, rax, r12, 0, 0), reg64(rdi), "4A 21 3C 20"},
        {"or", reg32(rsi), mem(D, rbp, -4), "0B 75 FC"},
        {"cmp", reg16(r11), mem(W, rbx, rax, 2, 127), "66 44 3B 5C 83 7F"},
        {"cmp", mem(B, rdi, 128), reg8(r14), "44 38 B7 80 00 00 00"},
        {"mov", reg64(rax), mem(Q, rbx, -128), "48 8B 43 80"},
        {"mov", reg64(rax), mem(Q, rbx, -129), "48 8B 83 7F FF FF FF"},
        {"mov", reg32(rax), mem(D, rsp, rbp, 1, 0), "8B 04 6C"},
        {"mov", mem(Q, r12, 16), reg64(r12), "4D 89 64 24 10"},
        {"mov", mem(D, rax, INT32_MIN), reg32(rdx), "89 90 00 00 00 80"},
        {"add", reg32(rax), mem(D, r15, r8, 2, INT32_MAX), "43 03 84 87 FF FF FF 7F"},
        // A 32-bit address register takes the address-size prefix
        {"mov", reg32(rax), Operand::memory(D, c32(rbx), c32(rcx), 2, 0), "67 8B 04 8B"},
    };
    // The width of the immediate follows its value as a signed byte. -128 still fits and gives 83
    // C8 80 for or on eax, while 128 does not and takes four bytes in the add to [r13]. Byte
    // operations have no such choice: 200 is simply stored as C8.
    const ImmediateCase immediateCases[] = {
        // The accumulator's short form, a sign-extended 8-bit immediate, byte
        // and word sizes
        {"add", reg32(rax), 1000, "05 E8 03 00 00"},
        {"add", reg64(rax), 1000, "48 05 E8 03 00 00"},
        {"add", reg64(rcx), 8, "48 83 C1 08"},
        {"cmp", reg8(rax), 7, "3C 07"},
        {"and_", mem(W, rbx), 0x1234, "66 81 23 34 12"},
        // Byte operations with digits 4-7 carry a REX prefix
        {"and_", reg8(rcx), 5, "40 80 E1 05"},
        {"cmp", mem(B, rax), -1, "40 80 38 FF"},
        {"sub", reg8(r9), -1, "41 80 E9 FF"},
        {"sub", reg8(rsp), 1, "40 80 EC 01"},
        {"add", reg8(rbx), 200, "80 C3 C8"},
        {"cmp", reg8(rdi), 200, "40 80 FF C8"},
        // Accumulator short forms only where the immediate has the operation's width
        {"xor_", reg16(rax), 300, "66 35 2C 01"},
        {"xor_", reg16(rax), 3, "66 83 F0 03"},
        {"or", reg32(rax), -128, "83 C8 80"},
        {"cmp", reg64(rax), -129, "48 3D 7F FF FF FF"},
        {"or", reg16(rdx), -300, "66 81 CA D4 FE"},
        {"cmp", mem(Q, rsp, 8), 127, "48 83 7C 24 08 7F"},
        {"add", mem(D, r13), 128, "41 81 45 00 80 00 00 00"},
        {"and_", reg64(r15), -1, "49 83 E7 FF"},
        {"sub", mem(Q, rax, r11, 3, -16), INT32_MIN, "4A 81 6C D8 F0 00 00 00 80"},
    };
    // A count of one has its own opcode without an immediate byte, so sar eax, 1 is D1 F8, whereas
    // shr rdx, 3 carries its count as in 48 C1 EA 03.
    const ShiftCase shiftCases[] = {
        {"sar", reg32(rax), 1, "D1 F8"},
        {"shr", reg64(rdx), 3, "48 C1 EA 03"},
        {"sar", reg8(r8), 1, "41 D0 F8"},
        {"shr", reg8(rcx), 4, "40 C0 E9 04"},
        {"shl", mem(Q, rbp, -16), 5, "48 C1 65 F0 05"},
        {"shl", reg8(rsi), 1, "40 D0 E6"},
        {"rol", mem(W, rax), 1, "66 D1 00"},
        {"ror", reg32(r12), 31, "41 C1 CC 1F"},
    };
    const DigitCase digitCases[] = {
        {"neg", reg64(rax), 3, 0xF6, false, "48 F7 D8"},
        {"neg", mem(B, rsi), 3, 0xF6, false, "F6 1E"},
        {"neg", reg16(r10), 3, 0xF6, false, "66 41 F7 DA"},
        {"imul", reg8(rcx), 5, 0xF6, false, "40 F6 E9"},
        {"imul", mem(Q, rsp, 8), 5, 0xF6, false, "48 F7 6C 24 08"},
        {"imul", reg32(r11), 5, 0xF6, false, "41 F7 EB"},
        {"not_", reg64(rax), 2, 0xF6, false, "48 F7 D0"},
        {"not_", reg64(rax), 2, 0xF6, true, "F7 D0"},
        {"not_", reg8(rdi), 2, 0xF6, false, "40 F6 D7"},
        {"idiv", reg64(rcx), 7, 0xF6, false, "48 F7 F9"},
        {"mul", mem(D, rbx), 4, 0xF6, false, "F7 23"},
        {"inc", reg8(r9), 0, 0xFE, false, "41 FE C1"},
    };
    // The REX byte 40 for sil is not optional: without it, register number 6 in a byte instruction
    // means dh, and the flag would land in the wrong register.
    const SetccCase setccCases[] = {
        {"sete", 0x94, reg8(rax), "0F 94 C0"},
        {"setne", 0x95, reg8(rsi), "40 0F 95 C6"},
        {"setb", 0x92, reg8(r13), "41 0F 92 C5"},
        {"setl", 0x9C, mem(B, rsp, 3), "0F 9C 44 24 03"},
    };
    // The operand that sets the width differs by row. For lea and the widening moves it is the
    // destination register, whatever the size of the memory operand. With an xmm register, a
    // 64-bit general register brings REX.W (66 4C 0F 6E C8), but a 64-bit memory operand does not
    // (F3 0F 7E 08).
    const GeneralCase generalCases[] = {
        {"lea", 0, c64(rax), mem(B, rsp, 24), 0x8D, 0, 0, TextOrder::RegisterFirst, "48 8D 44 24 18"},
        {"lea", 0, c64(r11), mem(Q, rbx, r9, 2, -40), 0x8D, 0, 0, TextOrder::RegisterFirst, "4E 8D 5C 8B D8"},
        {"movzx", 0, c32(rax), mem(B, rdi), 0x0F, 0xB6, 0, TextOrder::RegisterFirst, "0F B6 07"},
        // A word source of a widening move takes no operand-size prefix
        {"movzx", 0, c32(r8), mem(W, rax), 0x0F, 0xB7, 0, TextOrder::RegisterFirst, "44 0F B7 00"},
        {"movzx", 0, c32(rcx), reg16(rax), 0x0F, 0xB7, 0, TextOrder::RegisterFirst, "0F B7 C8"},
        {"movzx", 0, c32(rax), reg8(rsi), 0x0F, 0xB6, 0, TextOrder::RegisterFirst, "40 0F B6 C6"},
        {"movsx", 0, c64(rax), mem(W, rbx, rcx, 1, 0), 0x0F, 0xBF, 0, TextOrder::RegisterFirst, "48 0F BF 04 4B"},
        {"movsx", 0, c64(r9), reg8(r10), 0x0F, 0xBE, 0, TextOrder::RegisterFirst, "4D 0F BE CA"},
        {"cmovne", 0, c64(rax), reg64(rbx), 0x0F, 0x45, 0, TextOrder::RegisterFirst, "48 0F 45 C3"},
        {"cmova", 0, c32(rcx), mem(D, rsp, 8), 0x0F, 0x47, 0, TextOrder::RegisterFirst, "0F 47 4C 24 08"},
        {"bt", 0, c64(rcx), reg64(rax), 0x0F, 0xA3, 0, TextOrder::RmFirst, "48 0F A3 C8"},
        {"lzcnt", 0xF3, c64(rax), reg64(rcx), 0x0F, 0xBD, 0, TextOrder::RegisterFirst, "F3 48 0F BD C1"},
        {"bsr", 0, c16(rdx), reg16(r14), 0x0F, 0xBD, 0, TextOrder::RegisterFirst, "66 41 0F BD D6"},
        {"crc32", 0xF2, c64(rax), mem(B, rcx), 0x0F, 0x38, 0xF0, TextOrder::RegisterFirst, "F2 48 0F 38 F0 01"},
        {"crc32", 0xF2, c64(rax), reg64(rdx), 0x0F, 0x38, 0xF1, TextOrder::RegisterFirst, "F2 48 0F 38 F1 C2"},
        {"lock xadd", 0xF0, c64(rax), mem(Q, rdi), 0x0F, 0xC1, 0, TextOrder::RmFirst, "F0 48 0F C1 07"},
        {"movq", 0xF3, cxmm(1), mem(Q, rax), 0x0F, 0x7E, 0, TextOrder::RegisterFirst, "F3 0F 7E 08"},
        {"movq", 0x66, cxmm(12), mem(Q, r8, 8), 0x0F, 0xD6, 0, TextOrder::RmFirst, "66 45 0F D6 60 08"},
        {"movupd", 0x66, cxmm(2), xmm(10), 0x0F, 0x10, 0, TextOrder::RegisterFirst, "66 41 0F 10 D2"},
        {"movupd", 0x66, cxmm(0), mem(SizeCode::Xmm, rax), 0x0F, 0x10, 0, TextOrder::RegisterFirst, "66 0F 10 00"},
        {"movq", 0x66, cxmm(9), reg64(rax), 0x0F, 0x6E, 0, TextOrder::RegisterFirst, "66 4C 0F 6E C8"},
        {"ucomisd", 0x66, cxmm(0), xmm(8), 0x0F, 0x2E, 0, TextOrder::RegisterFirst, "66 41 0F 2E C0"},
    };
    // 0xFFFFFFFF fits an unsigned 32-bit immediate, so the five-byte move to eax is enough,
    // because writing eax clears the upper half. -1 needs sign extension and takes seven bytes,
    // and 0x100000000 fits neither form and takes ten. Zero is also loaded with a mov rather than
    // a xor, which leaves the flags alone. The two rows with their own disassembly are those where
    // a 64-bit register is written through its 32-bit name.
    const MoveImmediateCase moveImmediateCases[] = {
        // The shortest form: a zero-extending 32-bit move, a sign-extended
        // 32-bit immediate or all 64 bits
        {reg64(rax), 0xFFFFFFFF, "B8 FF FF FF FF", "mov eax, 4294967295"},
        {reg64(rax), -1, "48 C7 C0 FF FF FF FF", ""},
        {reg64(r9), 0x100000000, "49 B9 00 00 00 00 01 00 00 00", ""},
        {reg8(rsi), 5, "40 B6 05", ""},
        {reg64(r8), 0, "41 B8 00 00 00 00", "mov r8d, 0"},
        {reg64(r15), INT32_MIN, "49 C7 C7 00 00 00 80", ""},
        {reg64(rcx), INT64_MIN, "48 B9 00 00 00 00 00 00 00 80", ""},
        {reg32(r10), 7, "41 BA 07 00 00 00", ""},
        {reg16(rax), -2, "66 B8 FE FF", ""},
        {reg8(r14), 0x12, "41 B6 12", ""},
        {mem(B, rax), 200, "C6 00 C8", ""},
        {mem(W, rbx, 2), -1, "66 C7 43 02 FF FF", ""},
        {mem(D, rsp), 0x7FFFFFFF, "C7 04 24 FF FF FF 7F", ""},
        {mem(Q, r12, 8), -1, "49 C7 44 24 08 FF FF FF FF", ""},
    };
    // The multiply by an immediate picks opcode 6B for a signed byte (-5 becomes FB) and 69
    // otherwise, with a two-byte immediate at word size. In the exchanges, eax with itself must
    // stay 87 C0, as a nop would not clear the upper half of rax. With r8d the byte 90 is fine,
    // because REX.B turns it into a real exchange.
    const MethodCase methodCases[] = {
        {Method::Movsxd, "movsxd", reg64(rax), reg32(rcx), 0, "48 63 C1"},
        {Method::Movsxd, "movsxd", reg64(r12), mem(D, rsp, 4), 0, "4C 63 64 24 04"},
        {Method::Imul2, "imul", reg32(rcx), reg32(rdx), 0, "0F AF CA"},
        {Method::Imul2, "imul", reg64(r8), mem(Q, r9), 0, "4D 0F AF 01"},
        {Method::Imul2, "imul", reg16(rax), reg16(rbx), 0, "66 0F AF C3"},
        {Method::Imul3, "imul", reg32(rax), reg32(rcx), -5, "6B C1 FB"},
        {Method::Imul3, "imul", reg64(rax), reg64(rbx), 1000, "48 69 C3 E8 03 00 00"},
        {Method::Imul3, "imul", reg16(r10), mem(W, rsi), 300, "66 44 69 16 2C 01"},
        {Method::Imul3, "imul", reg64(r11), mem(Q, rbp, 8), 127, "4C 6B 5D 08 7F"},
        // The accumulator's one-byte form (never eax with itself, whose byte is
        // nop), then the other accumulator, register and memory forms
        {Method::Xchg, "xchg", reg64(rax), reg64(rcx), 0, "48 91"},
        {Method::Xchg, "xchg", reg32(rax), reg32(rax), 0, "87 C0"},
        {Method::Xchg, "xchg", reg64(rbx), reg64(rcx), 0, "48 87 D9"},
        {Method::Xchg, "xchg", reg32(r8), reg32(rax), 0, "41 90"},
        {Method::Xchg, "xchg", reg16(rax), reg16(r15), 0, "66 41 97"},
        {Method::Xchg, "xchg", reg8(rcx), reg8(rax), 0, "86 C8"},
        {Method::Xchg, "xchg", mem(Q, rsp, 8), reg64(rdx), 0, "48 87 54 24 08"},
        {Method::Xchg, "xchg", reg8(rsi), mem(B, rax), 0, "40 86 30"},
    };
    // REX.W follows the integer side of a conversion: the source of cvtsi2sd, even in memory (F2
    // 48 0F 2A 08), and the destination of cvttsd2si. The 64-bit memory operands of the arithmetic
    // rows are doubles and must not set it, as in F2 0F 59 5C 24 10.
    const ScalarDoubleCase scalarDoubleCases[] = {
        {"addsd", xmm(0), xmm(1), 0x58, "F2 0F 58 C1"},
        {"subsd", xmm(8), xmm(15), 0x5C, "F2 45 0F 5C C7"},
        {"mulsd", xmm(3), mem(Q, rsp, 16), 0x59, "F2 0F 59 5C 24 10"},
        {"divsd", xmm(12), mem(Q, r13), 0x5E, "F2 45 0F 5E 65 00"},
        {"sqrtsd", xmm(1), xmm(2), 0x51, "F2 0F 51 CA"},
        {"cvtsi2sd", xmm(1), reg64(rax), 0x2A, "F2 48 0F 2A C8"},
        {"cvtsi2sd", xmm(2), reg32(rcx), 0x2A, "F2 0F 2A D1"},
        {"cvtsi2sd", xmm(1), mem(Q, rax), 0x2A, "F2 48 0F 2A 08"},
        {"cvtsi2sd", xmm(9), mem(D, rax), 0x2A, "F2 44 0F 2A 08"},
        {"cvttsd2si", reg64(rax), xmm(3), 0x2C, "F2 48 0F 2C C3"},
        {"cvttsd2si", reg32(r9), mem(Q, rbx), 0x2C, "F2 44 0F 2C 0B"},
    };
    const std::vector<uint8_t> evexLoad = {0x62, 0xF1, 0xFE, 0x48, 0x6F}, vexLoad = {0xC5, 0xFA, 0x7E};
    // The short displacement needs a multiple of the scale whose quotient fits a signed byte. 64 *
    // 127 is the largest such value and gives 7F; 100 is no multiple and -64 * 129 has the
    // quotient -129, so both fall back to four bytes. A base of rbp needs a displacement even when
    // it is zero, hence 45 00.
    const CompressedCase compressedCases[] = {
        {"vmovdqu64", evexLoad, zmm(0), mem(SizeCode::Zmm, rax, 128), 64, "62 F1 FE 48 6F 40 02"},
        {"vmovdqu64", evexLoad, zmm(0), mem(SizeCode::Zmm, rax, 100), 64, "62 F1 FE 48 6F 80 64 00 00 00"},
        {"vmovdqu64", evexLoad, zmm(0), mem(SizeCode::Zmm, rax, 64 * 127), 64, "62 F1 FE 48 6F 40 7F"},
        {"vmovdqu64", evexLoad, zmm(0), mem(SizeCode::Zmm, rax, -64 * 129), 64, "62 F1 FE 48 6F 80 C0 DF FF FF"},
        {"vmovdqu64", evexLoad, zmm(0), mem(SizeCode::Zmm, rbp), 64, "62 F1 FE 48 6F 45 00"},
        {"vmovdqu64", evexLoad, zmm(0), mem(SizeCode::Zmm, rsp, 64), 64, "62 F1 FE 48 6F 44 24 01"},
        {"vmovdqu64", evexLoad, zmm(0), mem(SizeCode::Zmm, rsi), 64, "62 F1 FE 48 6F 06"},
        {"vmovq", vexLoad, xmm(1), mem(Q, rax, 8), 0, "C5 FA 7E 48 08"},
    };

    Listing listing;
    // Refers to the buffer object rather than to its storage, so it stays usable while the code
    // grows. Pointers returned by reserve are taken anew for every instruction.
    CodeBuffer& code = listing.code;
    for (auto& c : twoOperandCases) {
        OutputStream* text = listing.begin();
        uint8_t base = aluBase(c.mnemonic);
        // Operations with a method on the buffer go through it, so that those wrappers are tested
        // as well; or, and_ and cmp reach encodeTwoOperand directly.
        switch (base) {
            case 0x88: code.mov(c.destination, c.source); break;
            case 0x00: code.add(c.destination, c.source); break;
            case 0x28: code.sub(c.destination, c.source); break;
            case 0x30: code.xor_(c.destination, c.source); break;
            // The encoder writes at the reserved position and returns the end of what it wrote;
            // setCursor then makes those bytes part of the code. Without that step the next
            // instruction would overwrite them and end() would record an empty range.
            default: code.setCursor(encodeTwoOperand(code.reserve(CodeBuffer::instructionSpace), c.destination, c.source, base)); break;
        }
        traceInstruction(text, c.mnemonic, c.destination, c.source);
        listing.end(c.hex);
    }
    for (auto& c : immediateCases) {
        OutputStream* text = listing.begin();
        uint8_t base = aluBase(c.mnemonic);
        // Both values are needed because the two forms use them differently. The accumulator form
        // adds to the base, as in 3C for cmp on al (0x38 + 4), while the general form puts the
        // digit into ModRM, here 7.
        code.setCursor(encodeImmediateGroup(code.reserve(CodeBuffer::instructionSpace), c.operand, c.immediate, base, base / 8));
        traceInstructionOpOrImm(text, c.mnemonic, c.operand, Operand::imm(c.immediate));
        listing.end(c.hex);
    }
    for (auto& c : shiftCases) {
        OutputStream* text = listing.begin();
        std::string mnemonic = c.mnemonic;
        if (mnemonic == "sar") {
            code.sar(c.operand, c.count);
        } else if (mnemonic == "shr") {
            code.shr(c.operand, c.count);
        } else {
            code.setCursor(encodeShift(code.reserve(CodeBuffer::instructionSpace), c.operand, c.count, shiftDigit(mnemonic)));
        }
        traceInstructionImm(text, c.mnemonic, c.operand, c.count);
        listing.end(c.hex);
    }
    for (auto& c : digitCases) {
        OutputStream* text = listing.begin();
        // Digit and opcode are checked together, since a digit has a meaning only within its
        // opcode group. Rows that match neither pair, such as not_, idiv and inc, test the general
        // function.
        if (c.digit == 3 && c.opcode == 0xF6) {
            code.neg(c.operand);
        } else if (c.digit == 5 && c.opcode == 0xF6) {
            code.imul(c.operand);
        } else {
            code.setCursor(encodeWithRegField(code.reserve(CodeBuffer::instructionSpace), c.operand, 0, c.digit, c.opcode, 0, 0, c.use32));
        }
        Operand shown = c.operand;
        // The text has to name what the bytes do: without REX.W the instruction works on eax, so
        // tracing rax would disagree with the disassembler.
        if (c.use32) shown = shown.isRegister() ? Operand::reg(resizeRegister(shown.registerCode(), SizeCode::Dword)) : shown.withSize(SizeCode::Dword);
        traceInstruction(text, c.mnemonic, shown);
        listing.end(c.hex);
    }
    // SETcc through the single-operand form with the byte size mask
    for (auto& c : setccCases) {
        OutputStream* text = listing.begin();
        // The mask has one bit per permitted size, here just the byte bit; a wider operand is
        // refused, as the test of invalid operands shows.
        code.setCursor(encodeUnaryForm(code.reserve(CodeBuffer::instructionSpace), c.operand, 1u << SizeCode::Byte, 0x0F, c.condition));
        traceInstruction(text, c.mnemonic, c.operand);
        listing.end(c.hex);
    }
    for (auto& c : generalCases) {
        OutputStream* text = listing.begin();
        uint8_t* out = code.reserve(CodeBuffer::instructionSpace);
        if (c.prefix) *out++ = c.prefix;
        if (c.op3) {
            // With three opcode bytes the choice between memory and register has to be made here,
            // and the two functions take their operands in opposite order: the memory form has the
            // address first, the register form the reg field first.
            out = c.rm.isMemory() ? encodeMemoryForm(out, c.rm, c.reg, c.op1, c.op2, c.op3) : encodeRegisterForm(out, c.reg, c.rm.registerCode(), c.op1, c.op2, c.op3);
        } else {
            out = encodeRegOrMemory(out, c.reg, c.rm, c.op1, c.op2);
        }
        code.setCursor(out);
        // Text names the destination first, but the encoding does not say which field that is. The
        // movq with opcode D6 stores xmm12 to [r8+8], so its rm operand leads, although the
        // encoder gets the register as reg.
        if (c.order == TextOrder::RegisterFirst) {
            traceInstruction(text, c.mnemonic, Operand::reg(c.reg), c.rm);
        } else {
            traceInstruction(text, c.mnemonic, c.rm, Operand::reg(c.reg));
        }
        listing.end(c.hex);
    }
    for (auto& c : moveImmediateCases) {
        OutputStream* text = listing.begin();
        code.movImmediate(c.destination, c.value);
        traceInstructionImm(text, "mov", c.destination, c.value);
        listing.end(c.hex, c.disassembly);
    }
    for (auto& c : methodCases) {
        OutputStream* text = listing.begin();
        switch (c.method) {
            // The destination of these three forms is always a register, so only its code is
            // passed. Exchanges pass both operands whole, because either may be in memory.
            case Method::Movsxd: code.movsxd(c.a.registerCode(), c.b); break;
            case Method::Imul2: code.imul(c.a.registerCode(), c.b); break;
            case Method::Imul3: code.imul(c.a.registerCode(), c.b, c.immediate); break;
            case Method::Xchg: code.xchg(c.a, c.b); break;
        }
        if (c.method == Method::Imul3) {
            traceInstruction(text, c.mnemonic, c.a, c.b, Operand::imm(c.immediate));
        } else {
            traceInstruction(text, c.mnemonic, c.a, c.b);
        }
        listing.end(c.hex);
    }
    for (auto& c : scalarDoubleCases) {
        OutputStream* text = listing.begin();
        code.setCursor(encodeScalarDouble(code.reserve(CodeBuffer::instructionSpace), c.destination, c.source, c.opcode));
        traceInstruction(text, c.mnemonic, c.destination, c.source);
        listing.end(c.hex);
    }
    for (auto& c : compressedCases) {
        OutputStream* text = listing.begin();
        uint8_t* out = code.reserve(CodeBuffer::instructionSpace);
        for (uint8_t byte : c.prefixAndOpcode) *out++ = byte;
        code.setCursor(encodeCompressedModRM(out, c.address, registerNumber(c.reg.registerCode()), c.scale));
        traceInstruction(text, c.mnemonic, c.reg, c.address);
        listing.end(c.hex);
    }
    // Jumps to labels behind and ahead, short and near; the debug text names
    // the label, the disassembler its address
    uint32_t back = code.newLabel(), ahead = code.newLabel(), far = code.newLabel();
    // Bound right at the first jump, which therefore targets itself. Its displacement counts from
    // its end, two bytes on, which gives FE; the following five-byte jump ends seven bytes after
    // the label and gets F9.
    code.bindLabel(back);
    auto jump = [&](const char* mnemonic, uint32_t label, uint8_t shortOpcode, uint8_t nearOpcode, CodeBuffer::JumpForm form, const char* hex) {
        OutputStream* text = listing.begin();
        // With Auto, a label that is already bound and close enough gets the short form, while an
        // unbound one gets the near form because its distance is unknown. Forcing Short on an
        // unbound label therefore relies on it being bound within 127 bytes. Near conditional
        // jumps have 0F before the given opcode, the plain jump does not.
        code.jumpToLabel(label, shortOpcode, nearOpcode, form);
        traceJump(text, mnemonic, label);
        listing.end(hex);
    };
    jump("jne", back, 0x75, 0x85, CodeBuffer::JumpForm::Auto, "75 FE");
    jump("jmp", back, 0xEB, 0xE9, CodeBuffer::JumpForm::Near, "E9 F9 FF FF FF");
    // The label lies behind the next two jumps, of six and five bytes, so the displacement is 11,
    // or 0B. The six-byte jump then skips five bytes and the last one zero. Adding an instruction
    // before the label changes all three.
    jump("jb", ahead, 0x72, 0x82, CodeBuffer::JumpForm::Short, "72 0B");
    jump("jge", ahead, 0x7D, 0x8D, CodeBuffer::JumpForm::Auto, "0F 8D 05 00 00 00");
    jump("jmp", ahead, 0xEB, 0xE9, CodeBuffer::JumpForm::Auto, "E9 00 00 00 00");
    code.bindLabel(ahead);
    jump("jo", far, 0x70, 0x80, CodeBuffer::JumpForm::Auto, "");
    // Each move takes five bytes, so the label ends up 1000 bytes ahead, beyond a signed byte. The
    // moves are not recorded in the listing, which means their own decoding is not compared, but
    // the disassembler must pass through them correctly to reach the jumps behind.
    for (int i = 0; i < 200; ++i) code.movImmediate(reg64(rax), 0);
    code.bindLabel(far);
    jump("jno", far, 0x71, 0x81, CodeBuffer::JumpForm::Auto, "71 FE");
    // This label is already bound, yet more than 1000 bytes back, so it is out of reach for the
    // short form even though the distance is known.
    jump("jle", ahead, 0x7E, 0x8E, CodeBuffer::JumpForm::Auto, "");
    // The listing outgrew the buffer's initial space several times
    ASSERT_GT(code.capacity(), 32u);

    // Runs before the search for objdump, so the fixed bytes are checked on machines without it
    // too. A mismatch does not stop the loop, and one run reports all of them.
    for (auto& instruction : listing.instructions) {
        if (!instruction.hex.empty()) {
            EXPECT_EQ(listing.hexOfInstruction(instruction), instruction.hex) << instruction.text;
        }
    }
    std::string objdump = findObjdump();
    if (objdump.empty()) TALVO_SKIP_WITHOUT_DEPENDENCY("objdump (binutils) is not installed: the encodings are not checked against a disassembler");
    test::TemporaryDirectory directory;
    std::string file = directory.file("listing.bin");
    // The length is passed explicitly because the code contains zero bytes. The file has no
    // header, so an offset in it equals the offset in the buffer, which the lookup by start offset
    // depends on.
    test::writeDiskFile(file, std::string(reinterpret_cast<const char*>(code.data()), code.offset()));
    std::map<uint64_t, std::string> disassembly = disassemble(objdump, file);
    ASSERT_FALSE(disassembly.empty());
    for (auto& instruction : listing.instructions) {
        SCOPED_TRACE(instruction.text + " (" + listing.hexOfInstruction(instruction) + ")");
        auto found = disassembly.find(instruction.start);
        ASSERT_NE(found, disassembly.end()) << "no instruction decoded at offset " << instruction.start;
        auto next = std::next(found);
        // The disassembly map has starts only, so an instruction ends where the next one begins,
        // or at the end of the code for the last. An encoding with a byte too many or too few
        // shows up here even if its text happens to match.
        uint64_t decodedEnd = next == disassembly.end() ? code.offset() : next->first;
        EXPECT_EQ(decodedEnd, instruction.end) << "decoded length differs";
        std::string expected = instruction.disassembly.empty() ? instruction.text : instruction.disassembly;
        // Label names become the offsets the disassembler prints
        auto label = expected.find(".L");
        // The number after .L is the label's id, which is replaced by its bound offset in decimal;
        // anything after the label is dropped. This works for jumps because the label is their
        // last operand.
        if (label != std::string::npos) expected = expected.substr(0, label) + std::to_string(code.labelOffset(std::stoul(expected.substr(label + 2))));
        EXPECT_EQ(normaliseLine(found->second), normaliseLine(expected)) << "disassembled: " << found->second;
    }
}
//---------------------------------------------------------------------------
TEST(X86EncoderTest, RefusesOperandsNoInstructionTakes) {
    // Each request would otherwise become wrong machine code
    uint8_t bytes[32];
    struct Case {
        const char* what;
        // A plain function pointer is enough since the lambdas capture nothing: the operand
        // helpers and size constants are visible at namespace scope.
        uint8_t* (*encode)(uint8_t*);
    };
    // Several rows would yield valid but different instructions. rsp has no encoding as an index,
    // because its number in the SIB byte means no index, and a 64-bit store sign-extends a 32-bit
    // immediate, so the value 1 << 32 would lose its set bit.
    const Case cases[] = {
        {"immediate destination", [](uint8_t* out) { return encodeTwoOperand(out, Operand::imm(1), reg64(rax), 0x88); }},
        {"immediate source", [](uint8_t* out) { return encodeTwoOperand(out, reg64(rax), Operand::imm(1), 0x00); }},
        {"two memory operands", [](uint8_t* out) { return encodeTwoOperand(out, mem(Q, rax), mem(Q, rbx), 0x88); }},
        {"xmm in an ALU instruction", [](uint8_t* out) { return encodeTwoOperand(out, xmm(1), reg64(rax), 0x88); }},
        {"rsp as index", [](uint8_t* out) { return encodeMemoryForm(out, mem(Q, rax, rsp, 0, 0), c64(rax), 0x8B, 0, 0); }},
        {"size outside the mask", [](uint8_t* out) { return encodeUnaryForm(out, reg32(rax), 1u << SizeCode::Byte, 0x0F, 0x94); }},
        {"digit form of an immediate", [](uint8_t* out) { return encodeWithRegField(out, Operand::imm(3), 0, 3, 0xF6, 0, 0, false); }},
        {"group-1 on xmm", [](uint8_t* out) { return encodeImmediateGroup(out, xmm(0), 1, 0x00, 0); }},
        {"64-bit immediate store", [](uint8_t* out) { return encodeMovImmediate(out, mem(Q, rax), int64_t(1) << 32); }},
        {"immediate move into xmm", [](uint8_t* out) { return encodeMovImmediate(out, xmm(0), 1); }},
        {"byte multiply by immediate", [](uint8_t* out) { return encodeImul(out, registerCodeFor(rax, SizeCode::Byte), reg8(rcx), 3); }},
        {"xchg with immediate", [](uint8_t* out) { return encodeXchg(out, reg64(rax), Operand::imm(1)); }},
        {"scalar double into memory", [](uint8_t* out) { return encodeScalarDouble(out, mem(Q, rax), xmm(0), 0x58); }},
        {"missing operand", [](uint8_t* out) { return encodeRegOrMemory(out, c64(rax), Operand{}, 0x0F, 0xAF); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The returned end pointer is ignored, since only the exception counts. If none comes,
            // the failure is recorded and the loop goes on to the next case.
            c.encode(bytes);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "XX000");
            EXPECT_NE(std::string(e.what()).find("DDCGBackend cannot encode"), std::string::npos) << e.what();
        }
    }
}
//---------------------------------------------------------------------------
TEST(X86EncoderTest, PrefixesOfOperandPairs) {
    // encodePrefixes alone, for emitters that write their own opcode bytes
    struct Case {
        Operand rm;
        RegisterCode reg;
        const char* hex;
    };
    // The 66 prefix appears only when both operands are words, so that a word source of a widening
    // move stays without it. In the row with r13, r10 and r11 all three extension bits are set
    // (47), but not REX.W, as the 32-bit register decides and not the 64-bit memory size. One
    // 32-bit address register, even just the index, brings 67, which comes ahead of 66 and REX.
    const Case cases[] = {
        {reg32(rax), c32(rcx), ""},
        {reg16(rax), c16(rcx), "66"},
        {reg16(rax), c32(rcx), ""},
        {reg64(r9), c64(rax), "49"},
        {reg8(rsi), registerCodeFor(rax, SizeCode::Byte), "40"},
        {mem(Q, r13, r10, 0, 0), c32(r11), "47"},
        {Operand::memory(W, c32(rbx), Operand::noIndex, 0, 0), c16(rax), "67 66"},
        {Operand::memory(D, c64(rbx), c32(r8), 0, 0), c64(rax), "67 4A"},
    };
    for (auto& c : cases) {
        uint8_t bytes[16];
        // The result may equal the start of the array when no prefix is needed, and the empty
        // range then gives the empty string expected in the first row.
        uint8_t* end = encodePrefixes(bytes, c.rm, c.reg);
        EXPECT_EQ(test::hexText(bytes, end), c.hex) << "reg " << registerName(c.reg);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
