#include "DisassemblySupport.hpp"
#include "HandFramedCode.hpp"
#include "HexText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/TextBufferSink.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgarithmetictest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::gpr;
using talvo::test::HandFramedFunction;
using talvo::test::hexText;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
RegisterCode r64(unsigned n) { return registerCodeFor(n, SizeCode::Qword); }
RegisterCode r32(unsigned n) { return registerCodeFor(n, SizeCode::Dword); }
RegisterCode r16(unsigned n) { return registerCodeFor(n, SizeCode::Word); }
RegisterCode r8(unsigned n) { return registerCodeFor(n, SizeCode::Byte); }
Operand reg(RegisterCode code) { return Operand::reg(code); }
Operand slot(unsigned size, int32_t displacement) { return Operand::frameSlot(size, displacement); }
//---------------------------------------------------------------------------
/// A compiler over an empty program, for the emitters that take registers and operands
struct RegisterLevel {
    IRProgram program{false};
    CodeBuffer code;
    TextBufferSink text;
    DDCGFunctionCompiler compiler{&program, code, &text};

    /// The bytes emitted since an offset
    std::string bytesSince(uint64_t offset) const { return hexText(code.data() + offset, code.data() + code.offset()); }
};
//---------------------------------------------------------------------------
/// Per case: what was asked, the debug text and the bytes
struct EmittedCase {
    const char* what;
    std::function<void(DDCGFunctionCompiler&)> emit;
    const char* text;
    const char* hex;
};
//---------------------------------------------------------------------------
/// Runs the cases one after another into one buffer, then checks the whole
/// buffer against the disassembler
void checkCases(const std::vector<EmittedCase>& cases) {
    RegisterLevel level;
    for (const EmittedCase& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t start = level.code.offset();
        std::size_t textStart = level.text.text().size();
        c.emit(level.compiler);
        EXPECT_EQ(std::string(level.text.text().substr(textStart)), c.text);
        EXPECT_EQ(level.bytesSince(start), c.hex);
    }
    test::expectTextMatchesDisassembly(level.code, std::string(level.text.text()));
}
//---------------------------------------------------------------------------
using Op = DDCGFunctionCompiler::BinaryOperation;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGArithmetic, BinaryOperationsPickTheFormOfTheirSource) {
    auto binary = [](unsigned kind, RegisterCode d, Operand s) { return [=](DDCGFunctionCompiler& c) { c.emitBinaryOperation(kind, d, s); }; };
    const std::vector<EmittedCase> cases = {
        {"shl by 1", binary(Op::Shl, r32(rbx), Operand::imm(1)), "shl ebx, 1\n", "D1 E3"},
        {"shl of a byte by 1", binary(Op::Shl, r8(rbx), Operand::imm(1)), "shl bl, 1\n", "40 D0 E3"},
        {"shl by 3", binary(Op::Shl, r32(rbx), Operand::imm(3)), "shl ebx, 3\n", "C1 E3 03"},
        {"shl by cl", binary(Op::Shl, r32(rbx), reg(r8(rcx))), "shl ebx, cl\n", "D3 E3"},
        {"sar of a qword by cl", binary(Op::Sar, r64(r9), reg(r8(rcx))), "sar r9, cl\n", "49 D3 F9"},
        {"shr of a byte by 7", binary(Op::Shr, r8(rdi), Operand::imm(7)), "shr dil, 7\n", "40 C0 EF 07"},
        {"rol of a word by 8", binary(Op::Rol, r16(rbx), Operand::imm(8)), "rol bx, 8\n", "66 C1 C3 08"},
        {"ror by cl", binary(Op::Ror, r64(rbx), reg(r8(rcx))), "ror rbx, cl\n", "48 D3 CB"},
        {"imul by 100", binary(Op::Imul, r32(rbx), Operand::imm(100)), "imul ebx, ebx, 100\n", "6B DB 64"},
        {"imul by 1000", binary(Op::Imul, r32(rbx), Operand::imm(1000)), "imul ebx, ebx, 1000\n", "69 DB E8 03 00 00"},
        {"imul of a word by 1000", binary(Op::Imul, r16(rbx), Operand::imm(1000)), "imul bx, bx, 1000\n", "66 69 DB E8 03"},
        {"imul by a register", binary(Op::Imul, r64(r12), reg(r64(rdi))), "imul r12, rdi\n", "4C 0F AF E7"},
        {"imul by memory", binary(Op::Imul, r32(rbx), slot(SizeCode::Dword, 8)), "imul ebx, dword ptr [rsp+8]\n", "0F AF 5C 24 08"},
        {"imul of bytes through al", binary(Op::Imul, r8(rbx), reg(r8(rax))), "imul bl\nmov bl, al\n", "40 F6 EB 88 C3"},
        {"add of an immediate", binary(Op::Add, r64(r12), Operand::imm(5)), "add r12, 5\n", "49 83 C4 05"},
        {"sub of memory", binary(Op::Sub, r64(rbx), slot(SizeCode::Qword, 8)), "sub rbx, qword ptr [rsp+8]\n", "48 2B 5C 24 08"},
        {"adc of a register", binary(Op::Adc, r64(rdi), reg(r64(r10))), "adc rdi, r10\n", "4C 11 D7"},
        {"adc of an immediate", binary(Op::Adc, r64(r12), Operand::imm(5)), "adc r12, 5\n", "49 83 D4 05"},
        {"adc of memory", binary(Op::Adc, r64(rbx), slot(SizeCode::Qword, 8)), "adc rbx, qword ptr [rsp+8]\n", "48 13 5C 24 08"},
        {"and of a register", binary(Op::And, r32(rbx), reg(r32(r10))), "and ebx, r10d\n", "44 21 D3"},
        // Byte operations with a ModRM digit 4-7 always carry a REX prefix
        {"or of a byte immediate", binary(Op::Or, r8(rbx), Operand::imm(-128)), "or bl, -128\n", "80 CB 80"},
        {"xor of a word immediate", binary(Op::Xor, r16(rbx), Operand::imm(0x1234)), "xor bx, 4660\n", "66 81 F3 34 12"},
        {"crc32 of a byte", binary(Op::Crc32, r64(rbx), reg(r8(rcx))), "crc32 rbx, cl\n", "F2 48 0F 38 F0 D9"},
        {"crc32 of a qword register", binary(Op::Crc32, r32(rbx), reg(r64(r10))), "crc32 rbx, r10\n", "F2 49 0F 38 F1 DA"},
        {"crc32 of a dword register reads its qword", binary(Op::Crc32, r64(rbx), reg(r32(rcx))), "crc32 rbx, rcx\n", "F2 48 0F 38 F1 D9"},
        {"crc32 of memory", binary(Op::Crc32, r64(rbx), slot(SizeCode::Qword, 16)), "crc32 rbx, qword ptr [rsp+16]\n", "F2 48 0F 38 F1 5C 24 10"},
    };
    checkCases(cases);
}
//---------------------------------------------------------------------------
TEST(DDCGArithmetic, ByteMultiplyNeedsAlAndCrc32NoImmediate) {
    // Either request would otherwise be encoded as a different instruction
    RegisterLevel level;
    EXPECT_THROW(level.compiler.emitBinaryOperation(Op::Imul, r8(rbx), reg(r8(rcx))), RuntimeException);
    EXPECT_THROW(level.compiler.emitBinaryOperation(Op::Crc32, r64(rbx), Operand::imm(1)), RuntimeException);
    EXPECT_THROW(level.compiler.emitBinaryOperation(13, r64(rbx), Operand::imm(1)), RuntimeException);
}
//---------------------------------------------------------------------------
TEST(DDCGArithmetic, ResizeWidensByKindAndTruncatesToBoolWithAnd) {
    auto resize = [](RegisterCode s, IRTypeCode sType, RegisterCode d, IRTypeCode dType, bool isSigned) {
        return [=](DDCGFunctionCompiler& c) { c.emitIntegerResize(s, static_cast<uint8_t>(sType), d, static_cast<uint8_t>(dType), isSigned); };
    };
    using T = IRTypeCode;
    const std::vector<EmittedCase> cases = {
        {"zext i32 to i64 is a 32-bit mov", resize(r32(rcx), T::Int32, r64(rbx), T::Int64, false), "mov ebx, ecx\n", "89 CB"},
        {"SExt i32 to i64 is movsxd", resize(r32(rcx), T::Int32, r64(rbx), T::Int64, true), "movsxd rbx, ecx\n", "48 63 D9"},
        {"SExt of a bool gives 0 or -1", resize(r8(rcx), T::Bool, r32(rbx), T::Int32, true), "movzx ebx, cl\nneg ebx\n", "0F B6 D9 F7 DB"},
        {"SExt of a bool to a byte", resize(r8(rcx), T::Bool, r16(rbx), T::Int16, true), "movzx bx, cl\nneg bx\n", "66 0F B6 D9 66 F7 DB"},
        {"SExt i16 to i32", resize(r16(rcx), T::Int16, r32(rbx), T::Int32, true), "movsx ebx, cx\n", "0F BF D9"},
        {"SExt i8 to i64", resize(r8(rsi), T::Int8, r64(r12), T::Int64, true), "movsx r12, sil\n", "4C 0F BE E6"},
        {"zext i8 to i16", resize(r8(rcx), T::Int8, r16(rbx), T::Int16, false), "movzx bx, cl\n", "66 0F B6 D9"},
        {"zext i16 to i64", resize(r16(r10), T::Int16, r64(rbx), T::Int64, false), "movzx rbx, r10w\n", "49 0F B7 DA"},
        {"zext of a bool", resize(r8(rcx), T::Bool, r32(rbx), T::Int32, false), "movzx ebx, cl\n", "0F B6 D9"},
        {"trunc i64 to bool keeps bit 0", resize(r64(rcx), T::Int64, r8(rbx), T::Bool, true), "mov bl, cl\nand bl, 1\n", "88 CB 40 80 E3 01"},
        {"trunc i64 to i32", resize(r64(r13), T::Int64, r32(rbx), T::Int32, true), "mov ebx, r13d\n", "44 89 EB"},
        {"same width in the same register", resize(r64(rbx), T::Ptr, r64(rbx), T::Int64, true), "", ""},
        // The bits above a value's width are undefined: in place they must still be cleared
        {"zext i32 to i64 in place", resize(r32(rbx), T::Int32, r64(rbx), T::Int64, false), "mov ebx, ebx\n", "89 DB"},
        {"SExt of a bool to i8, as wide as the bool", resize(r8(rcx), T::Bool, r8(rbx), T::Int8, true), "mov bl, cl\nneg bl\n", "88 CB F6 DB"},
        {"SExt of a bool to i8 in place", resize(r8(rbx), T::Bool, r8(rbx), T::Int8, true), "neg bl\n", "F6 DB"},
    };
    checkCases(cases);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// f(a, b): r = checked op of a and b; success returns zext(r) as i64, failure -1
HandFramedFunction::Build checkedBody(uint32_t (IRProgram::*create)(uint32_t, uint32_t, uint32_t, uint32_t, std::string_view)) {
    return [create](IRProgram& p, uint32_t a, uint32_t b) {
        uint32_t function = p.currentFunction();
        uint32_t success = p.createBlock(function, "success"), failure = p.createBlock(function, "failure");
        uint32_t r = (p.*create)(a, b, success, failure, {});
        p.setInsertBlock(success);
        p.createReturn(p.typeCodeOf(r) == IRTypeCode::Int64 ? r : p.createZExt(r, IRTypeCode::Int64));
        p.setInsertBlock(failure);
        p.createReturn(p.constInt64(-1));
        return IRProgram::noValue;
    };
}
//---------------------------------------------------------------------------
/// The overflow-free result of an operation in a width, as checked arithmetic returns it
using Reference = std::optional<uint64_t> (*)(uint64_t a, uint64_t b, unsigned bits);
int64_t signedIn(uint64_t v, unsigned bits) { return bits == 64 ? static_cast<int64_t>(v) : static_cast<int64_t>(v << (64 - bits)) >> (64 - bits); }
uint64_t maskOf(unsigned bits) { return bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; }
std::optional<uint64_t> inRangeSigned(__int128 v, unsigned bits) {
    __int128 low = -(static_cast<__int128>(1) << (bits - 1)), high = (static_cast<__int128>(1) << (bits - 1)) - 1;
    if (v < low || v > high) return std::nullopt;
    return static_cast<uint64_t>(v) & maskOf(bits);
}
std::optional<uint64_t> inRangeUnsigned(unsigned __int128 v, unsigned bits) {
    if (v > maskOf(bits)) return std::nullopt;
    return static_cast<uint64_t>(v);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGArithmetic, CheckedArithmeticBranchesToTheFailureBlockExactlyOnOverflow) {
    struct Case {
        const char* what;
        IRType type;
        HandFramedFunction::Build build;
        Reference reference;
    };
    using P = IRProgram;
    const IRType int8(IRTypeKind::Int8), int32(IRTypeKind::Int32), int64(IRTypeKind::Int64);
    Reference sadd = [](uint64_t a, uint64_t b, unsigned bits) { return inRangeSigned(static_cast<__int128>(signedIn(a, bits)) + signedIn(b, bits), bits); };
    Reference uadd = [](uint64_t a, uint64_t b, unsigned bits) { return inRangeUnsigned(static_cast<unsigned __int128>(a) + b, bits); };
    Reference ssub = [](uint64_t a, uint64_t b, unsigned bits) { return inRangeSigned(static_cast<__int128>(signedIn(a, bits)) - signedIn(b, bits), bits); };
    Reference usub = [](uint64_t a, uint64_t b, unsigned bits) -> std::optional<uint64_t> { if (a < b) return std::nullopt; return a - b; };
    Reference smul = [](uint64_t a, uint64_t b, unsigned bits) { return inRangeSigned(static_cast<__int128>(signedIn(a, bits)) * signedIn(b, bits), bits); };
    Reference umul = [](uint64_t a, uint64_t b, unsigned bits) { return inRangeUnsigned(static_cast<unsigned __int128>(a) * b, bits); };
    const Case cases[] = {
        {"checkedsadd i32", int32, checkedBody(&P::createCheckedSAdd), sadd}, {"checkedsadd i8", int8, checkedBody(&P::createCheckedSAdd), sadd},
        {"checkeduadd i32", int32, checkedBody(&P::createCheckedUAdd), uadd}, {"checkeduadd i64", int64, checkedBody(&P::createCheckedUAdd), uadd},
        {"checkedssub i64", int64, checkedBody(&P::createCheckedSSub), ssub}, {"checkedusub i8", int8, checkedBody(&P::createCheckedUSub), usub},
        {"checkedsmul i8 through al", int8, checkedBody(&P::createCheckedSMul), smul}, {"checkedsmul i64", int64, checkedBody(&P::createCheckedSMul), smul},
        {"checkedumul i32", int32, checkedBody(&P::createCheckedUMul), umul}, {"checkedumul i8", int8, checkedBody(&P::createCheckedUMul), umul},
    };
    const uint64_t inputs[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, 0xFFFFFFFFFFFFFFFF, 0x123456789};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandFramedFunction f(c.type, c.type, c.build, test::emitIntegerInstruction);
        unsigned bits = 8 * typeSize(static_cast<uint32_t>(c.type.typeCode()));
        for (uint64_t a : inputs)
            for (uint64_t b : inputs) {
                uint64_t x = a & maskOf(bits), y = b & maskOf(bits);
                std::optional<uint64_t> expected = c.reference(x, y, bits);
                EXPECT_EQ(f(x, y), expected ? *expected : ~uint64_t(0)) << std::hex << x << " " << y;
            }
    }
}
//---------------------------------------------------------------------------
TEST(DDCGArithmetic, CheckedMultipliesUseTheirFixedRegisters) {
    const IRType int8(IRTypeKind::Int8), int32(IRTypeKind::Int32);
    auto textOf = [](IRType type, HandFramedFunction::Build build) {
        HandFramedFunction f(type, type, build, test::emitIntegerInstruction);
        return std::string(f.h.text.text());
    };
    auto withConstant = [](bool constantFirst, uint32_t (IRProgram::*create)(uint32_t, uint32_t, uint32_t, uint32_t, std::string_view)) {
        return [=](IRProgram& p, uint32_t a, uint32_t b) {
            uint32_t c = p.constInt(p.typeCodeOf(a), 1000);
            return checkedBody(create)(p, constantFirst ? c : a, constantFirst ? a : c);
        };
    };
    // The constant goes to rax whichever side it stands on; mul takes the parameter's register
    for (bool constantFirst : {true, false}) {
        std::string text = textOf(int32, withConstant(constantFirst, &IRProgram::createCheckedUMul));
        EXPECT_NE(text.find("mov eax, 1000\nmov ebx, dword ptr [rsp+16]\nmul ebx\njo "), std::string::npos) << text;
    }
    // The byte multiply: al times the result register, al back into it
    std::string text = textOf(int8, checkedBody(&IRProgram::createCheckedSMul));
    EXPECT_NE(text.find("mov bl, byte ptr [rsp+16]\nmov al, byte ptr [rsp+24]\nimul bl\nmov bl, al\njo "), std::string::npos) << text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
