#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
//---------------------------------------------------------------------------
/// An x86-64 register together with the width at which it is used: bits 0-2
/// the size code, bits 3-6 the hardware number (bit 6 is the register's high
/// bit, REX.R/X/B in an encoding), bit 7 the REX flag: a REX prefix is
/// emitted even when no REX bit is needed (spl, bpl, sil, dil)
using RegisterCode = uint8_t;
//---------------------------------------------------------------------------
/// The widths of register codes and memory accesses
struct SizeCode {
    static constexpr unsigned Byte = 0;
    static constexpr unsigned Word = 1;
    static constexpr unsigned Dword = 2;
    static constexpr unsigned Qword = 3;
    static constexpr unsigned Xmm = 4;
    static constexpr unsigned Ymm = 5;
    static constexpr unsigned Zmm = 6;
};
//---------------------------------------------------------------------------
/// Hardware numbers of the general registers
namespace gpr {
enum : unsigned { rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15 };
}
//---------------------------------------------------------------------------
/// The REX flag of a register code
constexpr RegisterCode registerRexFlag = 0x80;
/// The size code of a register code
constexpr unsigned registerSize(RegisterCode code) { return code & 7u; }
/// The hardware number 0-15 of a register code
constexpr unsigned registerNumber(RegisterCode code) { return (code >> 3) & 15u; }
/// Is the register one of r8-r15 or xmm8-xmm15?
constexpr bool isHighRegister(RegisterCode code) { return (code & 0x40) != 0; }
/// Does the register code force a REX prefix?
constexpr bool hasRexFlag(RegisterCode code) { return (code & registerRexFlag) != 0; }
/// Is the code one of ah, ch, dh, bh (a byte code 4-7 without REX flag)?
constexpr bool isHighByteRegister(RegisterCode code) { return registerSize(code) == SizeCode::Byte && !hasRexFlag(code) && registerNumber(code) >= 4 && registerNumber(code) <= 7; }
//---------------------------------------------------------------------------
/// The code of register number at a size; byte registers 4-7 get the REX
/// flag, so the backend names spl, bpl, sil and dil, never ah-bh
constexpr RegisterCode registerCodeFor(unsigned number, unsigned sizeCode) {
    return static_cast<RegisterCode>(number * 8 + sizeCode + ((sizeCode == SizeCode::Byte && number >= 4 && number <= 7) ? registerRexFlag : 0));
}
/// The same register at another size; ah-bh stand for the register that
/// contains them (ah becomes rax at size 3)
constexpr RegisterCode resizeRegister(RegisterCode code, unsigned sizeCode) {
    unsigned number = registerNumber(code);
    if (isHighByteRegister(code)) number -= 4;
    return registerCodeFor(number, sizeCode);
}
/// A byte register as the low byte of its full register (ah becomes al);
/// the single-operand encoders take byte registers in this form
constexpr RegisterCode byteNormalised(RegisterCode code) { return registerSize(code) == SizeCode::Byte ? resizeRegister(code, SizeCode::Byte) : code; }
/// The xmm register code of a register mask index 16-31
constexpr RegisterCode xmmCodeForMaskIndex(unsigned maskIndex) { return static_cast<RegisterCode>(maskIndex * 8 - 124); }
//---------------------------------------------------------------------------
/// One operand of an x86-64 instruction in one word. Bits 62-63 are the tag:
/// 00 memory (the word 0 means no operand), 01 register, 10 immediate.
/// Memory: bits 0-2 access size code, 3-10 base register code, 11-18 index
/// register code (0xFF: none), 19-20 log2 of the scale, 21-52 the signed
/// 32-bit displacement. Register: bits 0-7 the code. Immediate: bits 0-31 a
/// signed 32-bit value. All other bits are zero.
struct Operand {
    /// The word
    uint64_t word = 0;

    /// Tag of register operands
    static constexpr uint64_t registerTag = uint64_t(1) << 62;
    /// Tag of immediate operands
    static constexpr uint64_t immediateTag = uint64_t(2) << 62;
    /// The index field of a memory operand without index
    static constexpr RegisterCode noIndex = 0xFF;

    /// A register operand
    static constexpr Operand reg(RegisterCode code) { return {registerTag | code}; }
    /// An immediate operand
    static constexpr Operand imm(int32_t value) { return {immediateTag | static_cast<uint32_t>(value)}; }
    /// A memory operand; scaleLog2 0-3 stands for the factors 1, 2, 4, 8
    static constexpr Operand memory(unsigned sizeCode, RegisterCode base, RegisterCode index, unsigned scaleLog2, int32_t displacement) {
        return {sizeCode | (uint64_t(base) << 3) | (uint64_t(index) << 11) | (uint64_t(scaleLog2 & 3) << 19) | (uint64_t(static_cast<uint32_t>(displacement)) << 21)};
    }
    /// A memory operand without index
    static constexpr Operand memory(unsigned sizeCode, RegisterCode base, int32_t displacement) { return memory(sizeCode, base, noIndex, 0, displacement); }
    /// A value's home in the stack frame: [rsp + displacement]
    static constexpr Operand frameSlot(unsigned sizeCode, int32_t displacement) { return memory(sizeCode, registerCodeFor(gpr::rsp, SizeCode::Qword), displacement); }

    /// Is there an operand?
    constexpr bool isPresent() const { return word != 0; }
    /// Is it a memory operand?
    constexpr bool isMemory() const { return word != 0 && word < registerTag; }
    /// Is it a register operand?
    constexpr bool isRegister() const { return (word >> 62) == 1; }
    /// Is it an immediate operand?
    constexpr bool isImmediate() const { return (word >> 62) == 2; }

    /// The register code of a register operand
    constexpr RegisterCode registerCode() const { return static_cast<RegisterCode>(word); }
    /// The value of an immediate operand
    constexpr int32_t immediate() const { return static_cast<int32_t>(static_cast<uint32_t>(word)); }
    /// The size code of a register or memory operand
    constexpr unsigned sizeCode() const { return word & 7u; }
    /// The base register code of a memory operand
    constexpr RegisterCode base() const { return static_cast<RegisterCode>(word >> 3); }
    /// The index register code of a memory operand, noIndex for none
    constexpr RegisterCode index() const { return static_cast<RegisterCode>(word >> 11); }
    /// Does a memory operand have an index?
    constexpr bool hasIndex() const { return index() != noIndex; }
    /// The log2 of a memory operand's scale
    constexpr unsigned scaleLog2() const { return (word >> 19) & 3u; }
    /// The displacement of a memory operand
    constexpr int32_t displacement() const { return static_cast<int32_t>(static_cast<uint32_t>(word >> 21)); }

    /// The same memory operand with another access size
    constexpr Operand withSize(unsigned sizeCode) const { return {(word & ~uint64_t(7)) | sizeCode}; }
    /// The same memory operand with another displacement
    constexpr Operand withDisplacement(int32_t displacement) const { return {(word & ~(uint64_t(0xFFFFFFFF) << 21)) | (uint64_t(static_cast<uint32_t>(displacement)) << 21)}; }

    constexpr bool operator==(const Operand&) const = default;
};
//---------------------------------------------------------------------------
/// Is first an xmm register and second an xmm register or memory (the
/// operand pair of SSE two-operand forms)?
constexpr bool isXmmAndXmmOrMemory(Operand first, Operand second) {
    return first.isRegister() && first.sizeCode() == SizeCode::Xmm && (second.isMemory() || (second.isRegister() && second.sizeCode() == SizeCode::Xmm));
}
//---------------------------------------------------------------------------
/// The Intel name of a register code ("?" for size code 7)
const char* registerName(RegisterCode code);
/// Writes the Intel text of an operand, then a newline when last is set,
/// else ", ". Immediates are written as signed decimals.
void printOperand(OutputStream& out, Operand operand, bool last);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
