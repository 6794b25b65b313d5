#include "cts/backend/ddcg/Operand.hpp"
#include "infra/util/OutputStream.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace operandtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::gpr;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The text printOperand writes
std::string textOf(Operand operand, bool last) {
    StringOutputStream out;
    printOperand(out, operand, last);
    return out.str();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(OperandTest, RegisterCodes) {
    struct Case {
        unsigned number, size;
        RegisterCode code;
        const char* name;
    };
    const Case cases[] = {
        {rsi, SizeCode::Byte, 0xB0, "sil"},
        {rsi, SizeCode::Qword, 0x33, "rsi"},
        {rax, SizeCode::Byte, 0x00, "al"},
        {rbx, SizeCode::Byte, 0x18, "bl"},
        {rsp, SizeCode::Byte, 0xA0, "spl"},
        {rdi, SizeCode::Byte, 0xB8, "dil"},
        {r8, SizeCode::Byte, 0x40, "r8b"},
        {rbp, SizeCode::Word, 0x29, "bp"},
        {r15, SizeCode::Word, 0x79, "r15w"},
        {rsp, SizeCode::Dword, 0x22, "esp"},
        {r13, SizeCode::Dword, 0x6A, "r13d"},
        {r12, SizeCode::Qword, 0x63, "r12"},
        {0, SizeCode::Xmm, 0x04, "xmm0"},
        {9, SizeCode::Xmm, 0x4C, "xmm9"},
        {15, SizeCode::Ymm, 0x7D, "ymm15"},
        {1, SizeCode::Zmm, 0x0E, "zmm1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterCode code = registerCodeFor(c.number, c.size);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(registerNumber(code), c.number);
        EXPECT_EQ(registerSize(code), c.size);
        EXPECT_EQ(isHighRegister(code), c.number >= 8);
        EXPECT_STREQ(registerName(code), c.name);
        EXPECT_EQ(Operand::reg(code).word, 0x4000000000000000u + code);
    }
}
//---------------------------------------------------------------------------
TEST(OperandTest, ResizingAndByteForms) {
    // ah-bh (byte codes 4-7 without REX flag) stand for the register that holds them
    struct Case {
        RegisterCode code;
        unsigned size;
        RegisterCode resized;
        const char* name;
    };
    const Case cases[] = {
        {0x20, SizeCode::Qword, 0x03, "ah"},
        {0x38, SizeCode::Byte, 0x18, "bh"},
        {0x28, SizeCode::Word, 0x09, "ch"},
        {0x30, SizeCode::Dword, 0x12, "dh"},
        {0xB0, SizeCode::Qword, 0x33, "sil"},
        {0x33, SizeCode::Byte, 0xB0, "rsi"},
        {0x4B, SizeCode::Word, 0x49, "r9"},
        {0x6A, SizeCode::Byte, 0x68, "r13d"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(resizeRegister(c.code, c.size), c.resized) << c.name;
        EXPECT_STREQ(registerName(c.code), c.name);
    }
    EXPECT_EQ(byteNormalised(0x20), 0x00);
    EXPECT_EQ(byteNormalised(0xB8), 0xB8);
    EXPECT_EQ(byteNormalised(0x02), 0x02);
    EXPECT_TRUE(isHighByteRegister(0x38));
    EXPECT_FALSE(isHighByteRegister(0xB8));
    EXPECT_EQ(xmmCodeForMaskIndex(16), registerCodeFor(0, SizeCode::Xmm));
    EXPECT_EQ(xmmCodeForMaskIndex(31), registerCodeFor(15, SizeCode::Xmm));
}
//---------------------------------------------------------------------------
TEST(OperandTest, MemoryWordLayout) {
    // Every field of a memory word round-trips, including the extremes; the
    // words of the examples are checked bit for bit
    const RegisterCode rspCode = registerCodeFor(rsp, SizeCode::Qword);
    struct Case {
        unsigned size;
        RegisterCode base, index;
        unsigned scale;
        int32_t displacement;
        uint64_t word;
        const char* text;
    };
    const Case cases[] = {
        // The frame slot of a qword at offset 16
        {SizeCode::Qword, rspCode, Operand::noIndex, 0, 16, 0x3 | 0x7F918 | (uint64_t(16) << 21), "qword ptr [rsp+16]"},
        {SizeCode::Qword, 0x1B, 0x0B, 3, -8, 0x3 | (0x1Bu << 3) | (0x0Bu << 11) | (3u << 19) | (uint64_t(0xFFFFFFF8) << 21), "qword ptr [rbx+rcx*8-8]"},
        {SizeCode::Byte, 0x7B, 0x63, 1, INT32_MIN, 0, "byte ptr [r15+r12*2-2147483648]"},
        {SizeCode::Word, 0x2B, Operand::noIndex, 0, INT32_MAX, 0, "word ptr [rbp+2147483647]"},
        {SizeCode::Dword, 0x6B, 0x4B, 2, 0, 0, "dword ptr [r13+r9*4]"},
        {SizeCode::Byte, 0x43, 0x4B, 0, 1, 0, "byte ptr [r8+r9+1]"},
        {SizeCode::Dword, 0x1A, 0x0A, 1, -1, 0, "dword ptr [ebx+ecx*2-1]"},
        {SizeCode::Xmm, 0x03, Operand::noIndex, 0, 32, 0, "xmmword ptr [rax+32]"},
        {SizeCode::Zmm, 0x3B, Operand::noIndex, 0, -64, 0, "zmmword ptr [rdi-64]"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        Operand m = Operand::memory(c.size, c.base, c.index, c.scale, c.displacement);
        if (c.word) {
            EXPECT_EQ(m.word, c.word);
        }
        EXPECT_TRUE(m.isMemory());
        EXPECT_FALSE(m.isRegister());
        EXPECT_FALSE(m.isImmediate());
        EXPECT_EQ(m.word >> 53, 0u);
        EXPECT_EQ(m.sizeCode(), c.size);
        EXPECT_EQ(m.base(), c.base);
        EXPECT_EQ(m.index(), c.index);
        EXPECT_EQ(m.hasIndex(), c.index != Operand::noIndex);
        EXPECT_EQ(m.scaleLog2(), c.scale);
        EXPECT_EQ(m.displacement(), c.displacement);
        EXPECT_EQ(textOf(m, false), std::string(c.text) + ", ");
        EXPECT_EQ(textOf(m, true), std::string(c.text) + "\n");
        // Changing one field leaves the others
        Operand moved = m.withDisplacement(-c.displacement - 1).withSize(SizeCode::Byte);
        EXPECT_EQ(moved.displacement(), -c.displacement - 1);
        EXPECT_EQ(moved.sizeCode(), SizeCode::Byte);
        EXPECT_EQ(moved.base(), c.base);
        EXPECT_EQ(moved.index(), c.index);
        EXPECT_EQ(moved.scaleLog2(), c.scale);
    }
    EXPECT_EQ(Operand::frameSlot(SizeCode::Qword, 16), Operand::memory(SizeCode::Qword, rspCode, 16));
    EXPECT_EQ(Operand::frameSlot(SizeCode::Dword, -4).word, 0x2 | 0x7F918 | (uint64_t(0xFFFFFFFC) << 21));
}
//---------------------------------------------------------------------------
TEST(OperandTest, ImmediateAndRegisterWords) {
    for (int32_t value : {-1, 0, 1, 127, -128, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(value);
        Operand immediate = Operand::imm(value);
        EXPECT_EQ(immediate.word >> 62, 2u);
        EXPECT_EQ(immediate.word & 0x3FFFFFFF00000000u, 0u);
        EXPECT_EQ(immediate.word & 0xFFFFFFFFu, static_cast<uint32_t>(value));
        EXPECT_LT(static_cast<int64_t>(immediate.word), -0x4000000000000000);
        EXPECT_TRUE(immediate.isImmediate());
        EXPECT_FALSE(immediate.isMemory());
        EXPECT_FALSE(immediate.isRegister());
        EXPECT_EQ(immediate.immediate(), value);
        EXPECT_EQ(textOf(immediate, true), std::to_string(value) + "\n");
    }
    EXPECT_EQ(Operand::imm(-1).word, 0x80000000FFFFFFFFu);
    Operand counter = Operand::reg(registerCodeFor(rcx, SizeCode::Qword));
    EXPECT_TRUE(counter.isRegister());
    EXPECT_FALSE(counter.isMemory());
    EXPECT_FALSE(counter.isImmediate());
    EXPECT_EQ(counter.registerCode(), 0x0B);
    EXPECT_EQ(counter.sizeCode(), SizeCode::Qword);
    EXPECT_EQ(textOf(counter, false), "rcx, ");
    Operand none;
    EXPECT_FALSE(none.isPresent() || none.isMemory() || none.isRegister() || none.isImmediate());
}
//---------------------------------------------------------------------------
TEST(OperandTest, XmmAndXmmOrMemory) {
    Operand xmm1 = Operand::reg(registerCodeFor(1, SizeCode::Xmm)), xmm12 = Operand::reg(registerCodeFor(12, SizeCode::Xmm));
    Operand ymm1 = Operand::reg(registerCodeFor(1, SizeCode::Ymm)), rax = Operand::reg(registerCodeFor(gpr::rax, SizeCode::Qword));
    Operand memory = Operand::frameSlot(SizeCode::Qword, 8);
    struct Case {
        Operand first, second;
        bool expected;
    };
    const Case cases[] = {
        {xmm1, xmm12, true}, {xmm12, memory, true}, {memory, xmm1, false}, {xmm1, rax, false},
        {rax, xmm1, false},  {xmm1, Operand::imm(1), false}, {ymm1, xmm1, false}, {xmm1, Operand{}, false},
    };
    for (auto& c : cases) EXPECT_EQ(isXmmAndXmmOrMemory(c.first, c.second), c.expected) << textOf(c.first, false) << textOf(c.second, true);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
