#include "cts/backend/ddcg/X86Encoder.hpp"
#include "infra/util/RuntimeException.hpp"
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
[[noreturn]] void raiseCannotEncode(const char* what)
// A request no x86-64 instruction can express
{
    throw RuntimeException(sqlstate::InternalError, std::string("DDCGBackend cannot encode ") + what);
}
//---------------------------------------------------------------------------
/// Appends the low count bytes of a value, little-endian (the host's order)
inline uint8_t* putBytes(uint8_t* out, uint64_t value, unsigned count) {
    std::memcpy(out, &value, count);
    return out + count;
}
//---------------------------------------------------------------------------
/// Does a pair of size codes need the operand-size prefix?
constexpr bool needsOperandSizePrefix(unsigned a, unsigned b) {
    auto wide = [](unsigned s) { return s == SizeCode::Dword || s == SizeCode::Qword; };
    return (a == SizeCode::Word && !wide(b)) || (b == SizeCode::Word && !wide(a));
}
//---------------------------------------------------------------------------
/// The prefixes of the register form
inline uint8_t* registerPrefixes(uint8_t* out, RegisterCode rm, RegisterCode reg) {
    if (needsOperandSizePrefix(registerSize(rm), registerSize(reg))) *out++ = 0x66;
    unsigned rex = ((registerSize(rm) == SizeCode::Qword || registerSize(reg) == SizeCode::Qword) ? 8 : 0) | (isHighRegister(reg) ? 4 : 0) | (isHighRegister(rm) ? 1 : 0);
    if (rex || hasRexFlag(rm) || hasRexFlag(reg)) *out++ = static_cast<uint8_t>(0x40 | rex);
    return out;
}
//---------------------------------------------------------------------------
/// The prefixes of the memory form; forceW sets REX.W for a qword integer
/// memory operand whose register in ModRM.reg is not a general register
inline uint8_t* memoryPrefixes(uint8_t* out, Operand m, RegisterCode reg, bool forceW) {
    RegisterCode base = m.base(), index = m.index();
    bool hasIndex = m.hasIndex();
    if (registerSize(base) == SizeCode::Dword || (hasIndex && registerSize(index) == SizeCode::Dword)) *out++ = 0x67;
    if (needsOperandSizePrefix(m.sizeCode(), registerSize(reg))) *out++ = 0x66;
    unsigned rex = ((forceW || registerSize(reg) == SizeCode::Qword) ? 8 : 0) | (isHighRegister(reg) ? 4 : 0) | ((hasIndex && isHighRegister(index)) ? 2 : 0) | (isHighRegister(base) ? 1 : 0);
    if (rex || hasRexFlag(reg)) *out++ = static_cast<uint8_t>(0x40 | rex);
    return out;
}
//---------------------------------------------------------------------------
/// The opcode bytes; the first one gets the width bit unless reg is a byte register
inline uint8_t* opcodeBytes(uint8_t* out, RegisterCode reg, uint8_t op1, uint8_t op2, uint8_t op3) {
    *out++ = static_cast<uint8_t>(op1 | (registerSize(reg) != SizeCode::Byte ? 1 : 0));
    if (op2) *out++ = op2;
    if (op3) *out++ = op3;
    return out;
}
//---------------------------------------------------------------------------
uint8_t* writeAddress(uint8_t* out, Operand m, unsigned reg, int32_t compression)
// ModRM, SIB and displacement; compression is the disp8 scale of vector
// encodings, 0 for the plain rule
{
    unsigned b3 = registerNumber(m.base()) & 7;
    int32_t displacement = m.displacement();
    unsigned mod = 0, displacementBytes = 0;
    if (displacement != 0 || b3 == 5) {
        if (compression != 0) {
            if (displacement % compression == 0 && displacement / compression >= -128 && displacement / compression <= 127) {
                mod = 0x40;
                displacementBytes = 1;
                displacement /= compression;
            } else {
                mod = 0x80;
                displacementBytes = 4;
            }
        } else if (displacement >= -128 && displacement <= 127) {
            mod = 0x40;
            displacementBytes = 1;
        } else {
            mod = 0x80;
            displacementBytes = 4;
        }
    }
    unsigned regField = (reg & 7) << 3, scale = m.scaleLog2() << 6;
    if (m.hasIndex()) {
        // SIB index 100 means "no index"; only r12 may use that number
        if (registerNumber(m.index()) == gpr::rsp) raiseCannotEncode("rsp as an index register");
        *out++ = static_cast<uint8_t>(mod | regField | 4);
        *out++ = static_cast<uint8_t>(scale | (registerNumber(m.index()) & 7) << 3 | b3);
    } else if (b3 == 4) {
        // rsp and r12 as base need a SIB byte
        *out++ = static_cast<uint8_t>(mod | regField | 4);
        *out++ = static_cast<uint8_t>(scale | 4 << 3 | 4);
    } else {
        *out++ = static_cast<uint8_t>(mod | regField | b3);
    }
    return putBytes(out, static_cast<uint32_t>(displacement), displacementBytes);
}
//---------------------------------------------------------------------------
/// A general register or memory operand of an allowed size
inline void checkGeneralOperand(Operand a, uint32_t sizeMask) {
    if (!a.isRegister() && !a.isMemory()) raiseCannotEncode("an immediate or missing operand here");
    unsigned s = a.sizeCode();
    if (s > SizeCode::Qword || (sizeMask && !((sizeMask >> s) & 1))) raiseCannotEncode("an operand of this size here");
}
//---------------------------------------------------------------------------
/// The code that puts a digit into ModRM.reg at an operation size; a byte
/// operation with a digit 4-7 carries the REX flag
constexpr RegisterCode digitCode(unsigned digit, unsigned sizeCode) {
    return static_cast<RegisterCode>(digit * 8 + sizeCode + ((sizeCode == SizeCode::Byte && digit >= 4) ? registerRexFlag : 0));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint8_t* encodePrefixes(uint8_t* out, Operand rm, RegisterCode reg)
// Dispatch on the kind of rm
{
    return rm.isMemory() ? memoryPrefixes(out, rm, reg, false) : registerPrefixes(out, rm.registerCode(), reg);
}
//---------------------------------------------------------------------------
uint8_t* encodeMemoryForm(uint8_t* out, Operand m, RegisterCode r, uint8_t op1, uint8_t op2, uint8_t op3)
// Prefixes, opcode, address
{
    out = memoryPrefixes(out, m, r, false);
    out = opcodeBytes(out, r, op1, op2, op3);
    return writeAddress(out, m, registerNumber(r), 0);
}
//---------------------------------------------------------------------------
uint8_t* encodeRegisterForm(uint8_t* out, RegisterCode r, RegisterCode q, uint8_t op1, uint8_t op2, uint8_t op3)
// Prefixes, opcode, ModRM with mod 11
{
    out = registerPrefixes(out, q, r);
    out = opcodeBytes(out, r, op1, op2, op3);
    *out++ = static_cast<uint8_t>(0xC0 | (registerNumber(r) & 7) << 3 | (registerNumber(q) & 7));
    return out;
}
//---------------------------------------------------------------------------
uint8_t* encodeRegOrMemory(uint8_t* out, RegisterCode r, Operand b, uint8_t op1, uint8_t op2)
// By the kind of b
{
    if (b.isRegister()) return encodeRegisterForm(out, r, b.registerCode(), op1, op2, 0);
    if (b.isMemory()) return encodeMemoryForm(out, b, r, op1, op2, 0);
    raiseCannotEncode("an immediate or missing operand here");
}
//---------------------------------------------------------------------------
uint8_t* encodeUnaryForm(uint8_t* out, Operand a, uint32_t sizeMask, uint8_t op1, uint8_t op2)
// The size-only code of a's size in ModRM.reg
{
    checkGeneralOperand(a, sizeMask);
    RegisterCode sizeOnly = static_cast<RegisterCode>(a.sizeCode());
    if (a.isMemory()) return encodeMemoryForm(out, a, sizeOnly, op1, op2, 0);
    return encodeRegisterForm(out, sizeOnly, byteNormalised(a.registerCode()), op1, op2, 0);
}
//---------------------------------------------------------------------------
uint8_t* encodeWithRegField(uint8_t* out, Operand a, uint32_t sizeMask, unsigned n, uint8_t op1, uint8_t op2, uint8_t op3, bool use32)
// The digit at a's size, or at dword for the 32-bit form of a qword operation
{
    checkGeneralOperand(a, sizeMask);
    unsigned s = a.sizeCode();
    if (s == SizeCode::Qword && use32) s = SizeCode::Dword;
    RegisterCode reg = digitCode(n, s);
    if (a.isMemory()) return encodeMemoryForm(out, a, reg, op1, op2, op3);
    return encodeRegisterForm(out, reg, resizeRegister(a.registerCode(), s), op1, op2, op3);
}
//---------------------------------------------------------------------------
uint8_t* encodeTwoOperand(uint8_t* out, Operand destination, Operand source, uint8_t op)
// Register or memory destination; the register source sits in ModRM.reg
// unless the source is memory, which sets the direction bit
{
    bool general = destination.sizeCode() <= SizeCode::Qword && source.sizeCode() <= SizeCode::Qword;
    if (general && destination.isRegister() && source.isMemory()) return encodeMemoryForm(out, source, destination.registerCode(), op | 2, 0, 0);
    if (general && destination.isRegister() && source.isRegister()) return encodeRegisterForm(out, source.registerCode(), destination.registerCode(), op, 0, 0);
    if (general && destination.isMemory() && source.isRegister()) return encodeMemoryForm(out, destination, source.registerCode(), op, 0, 0);
    raiseCannotEncode("this operand pair of a two-operand instruction");
}
//---------------------------------------------------------------------------
uint8_t* encodeImmediateGroup(uint8_t* out, Operand operand, int32_t immediate, uint8_t shortBase, unsigned extension)
// 80/81/83 /digit, or the short accumulator form when the immediate has the operation's width
{
    checkGeneralOperand(operand, 0);
    unsigned s = operand.sizeCode();
    unsigned immediateBytes = (s == SizeCode::Byte || (immediate >= -128 && immediate <= 127)) ? 1 : (s == SizeCode::Word ? 2 : 4);
    if (operand.isRegister() && registerNumber(operand.registerCode()) == gpr::rax && immediateBytes == (s == SizeCode::Qword ? 4u : 1u << s)) {
        if (s == SizeCode::Word) *out++ = 0x66;
        if (s == SizeCode::Qword) *out++ = 0x48;
        *out++ = static_cast<uint8_t>(shortBase | (s == SizeCode::Byte ? 4 : 5));
        return putBytes(out, static_cast<uint32_t>(immediate), immediateBytes);
    }
    uint8_t opcode = (s == SizeCode::Byte) ? 0x80 : (immediateBytes == 1 ? 0x83 : 0x81);
    RegisterCode reg = digitCode(extension, s);
    if (operand.isMemory()) {
        out = encodeMemoryForm(out, operand, reg, opcode, 0, 0);
    } else {
        out = encodeRegisterForm(out, reg, byteNormalised(operand.registerCode()), opcode, 0, 0);
    }
    return putBytes(out, static_cast<uint32_t>(immediate), immediateBytes);
}
//---------------------------------------------------------------------------
uint8_t* encodeShift(uint8_t* out, Operand operand, uint8_t count, unsigned extension)
// D0/D1 for a count of 1, else C0/C1 ib
{
    out = encodeWithRegField(out, operand, 0, extension, count == 1 ? 0xD0 : 0xC0, 0, 0, false);
    if (count != 1) *out++ = count;
    return out;
}
//---------------------------------------------------------------------------
uint8_t* encodeScalarDouble(uint8_t* out, Operand destination, Operand source, uint8_t opcode)
// F2, prefixes, 0F opcode, ModRM with the destination in ModRM.reg
{
    constexpr uint8_t integerToDouble = 0x2A;
    if (!destination.isRegister()) raiseCannotEncode("a scalar double instruction without register destination");
    RegisterCode reg = destination.registerCode();
    *out++ = 0xF2;
    if (source.isMemory()) {
        // The integer source of cvtsi2sd decides between 32 and 64 bits
        out = memoryPrefixes(out, source, reg, opcode == integerToDouble && source.sizeCode() == SizeCode::Qword);
        *out++ = 0x0F;
        *out++ = opcode;
        return writeAddress(out, source, registerNumber(reg), 0);
    }
    if (!source.isRegister()) raiseCannotEncode("an immediate source of a scalar double instruction");
    RegisterCode rm = source.registerCode();
    out = registerPrefixes(out, rm, reg);
    *out++ = 0x0F;
    *out++ = opcode;
    *out++ = static_cast<uint8_t>(0xC0 | (registerNumber(reg) & 7) << 3 | (registerNumber(rm) & 7));
    return out;
}
//---------------------------------------------------------------------------
uint8_t* encodeCompressedModRM(uint8_t* out, Operand m, unsigned n, unsigned scale)
// The address alone
{
    return writeAddress(out, m, n, static_cast<int32_t>(scale));
}
//---------------------------------------------------------------------------
uint8_t* encodeMovImmediate(uint8_t* out, Operand destination, int64_t value)
// B8+r imm32 (zero-extending), C7 /0 imm32 (sign-extending) or B8+r imm64
// for qword registers; B0+r/B8+r for narrower ones; C6/C7 /0 for memory
{
    if (destination.isRegister()) {
        RegisterCode code = destination.registerCode();
        unsigned s = registerSize(code), low = registerNumber(code) & 7;
        uint8_t rexB = isHighRegister(code) ? 1 : 0;
        if (s == SizeCode::Qword) {
            if ((static_cast<uint64_t>(value) >> 32) == 0) {
                if (rexB) *out++ = 0x41;
                *out++ = static_cast<uint8_t>(0xB8 + low);
                return putBytes(out, static_cast<uint64_t>(value), 4);
            }
            *out++ = static_cast<uint8_t>(0x48 | rexB);
            if (value >= INT32_MIN && value < 0) {
                *out++ = 0xC7;
                *out++ = static_cast<uint8_t>(0xC0 | low);
                return putBytes(out, static_cast<uint64_t>(value), 4);
            }
            *out++ = static_cast<uint8_t>(0xB8 + low);
            return putBytes(out, static_cast<uint64_t>(value), 8);
        }
        if (s > SizeCode::Qword) raiseCannotEncode("an immediate move into a vector register");
        out = registerPrefixes(out, code, static_cast<RegisterCode>(s));
        *out++ = static_cast<uint8_t>((s == SizeCode::Byte ? 0xB0 : 0xB8) + low);
        return putBytes(out, static_cast<uint64_t>(value), 1u << s);
    }
    checkGeneralOperand(destination, 0);
    unsigned s = destination.sizeCode();
    // A qword store takes a sign-extended 32-bit immediate
    if (s == SizeCode::Qword && (value < INT32_MIN || value > INT32_MAX)) raiseCannotEncode("a store of an immediate wider than 32 bits");
    out = encodeMemoryForm(out, destination, static_cast<RegisterCode>(s), 0xC6, 0, 0);
    return putBytes(out, static_cast<uint64_t>(value), s == SizeCode::Qword ? 4 : 1u << s);
}
//---------------------------------------------------------------------------
uint8_t* encodeMovsxd(uint8_t* out, RegisterCode destination, Operand source)
// 63 /r
{
    return encodeRegOrMemory(out, destination, source, 0x63, 0);
}
//---------------------------------------------------------------------------
uint8_t* encodeNeg(uint8_t* out, Operand operand)
// F6/F7 /3
{
    return encodeWithRegField(out, operand, 0, 3, 0xF6, 0, 0, false);
}
//---------------------------------------------------------------------------
uint8_t* encodeImul(uint8_t* out, Operand operand)
// F6/F7 /5
{
    return encodeWithRegField(out, operand, 0, 5, 0xF6, 0, 0, false);
}
//---------------------------------------------------------------------------
uint8_t* encodeImul(uint8_t* out, RegisterCode destination, Operand source)
// 0F AF /r
{
    return encodeRegOrMemory(out, destination, source, 0x0F, 0xAF);
}
//---------------------------------------------------------------------------
uint8_t* encodeImul(uint8_t* out, RegisterCode destination, Operand source, int32_t immediate)
// 6B /r ib or 69 /r iw/id
{
    unsigned s = registerSize(destination);
    if (s == SizeCode::Byte || s > SizeCode::Qword) raiseCannotEncode("a multiply by an immediate of this size");
    bool shortForm = immediate >= -128 && immediate <= 127;
    out = encodeRegOrMemory(out, destination, source, shortForm ? 0x6B : 0x69, 0);
    return putBytes(out, static_cast<uint32_t>(immediate), shortForm ? 1 : (s == SizeCode::Word ? 2 : 4));
}
//---------------------------------------------------------------------------
uint8_t* encodeXchg(uint8_t* out, Operand a, Operand b)
// 86/87 /r, or 90+r when one register is the accumulator
{
    if (a.isMemory() && b.isRegister()) return encodeMemoryForm(out, a, b.registerCode(), 0x86, 0, 0);
    if (a.isRegister() && b.isMemory()) return encodeMemoryForm(out, b, a.registerCode(), 0x86, 0, 0);
    if (!a.isRegister() || !b.isRegister()) raiseCannotEncode("this operand pair of xchg");
    RegisterCode ra = a.registerCode(), rb = b.registerCode();
    unsigned s = registerSize(ra);
    bool accumulatorA = registerNumber(ra) == gpr::rax, accumulatorB = registerNumber(rb) == gpr::rax;
    // xchg eax, eax as 90 would be a nop that leaves the upper half of rax
    bool wordOrWider = s >= SizeCode::Word && s <= SizeCode::Qword;
    if (wordOrWider && (accumulatorA || accumulatorB) && !(s == SizeCode::Dword && accumulatorA && accumulatorB)) {
        RegisterCode other = accumulatorA ? rb : ra;
        out = registerPrefixes(out, other, accumulatorA ? ra : rb);
        *out++ = static_cast<uint8_t>(0x90 + (registerNumber(other) & 7));
        return out;
    }
    return encodeRegisterForm(out, ra, rb, 0x86, 0, 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
