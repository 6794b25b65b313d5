#include "DDCGTestHarness.hpp"
#include "DisassemblySupport.hpp"
#include "HandFramedCode.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <nmmintrin.h>
#include <bit>
#include <cstdint>
#include <functional>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgintegeropstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType boolType(IRTypeKind::Bool);
const IRType int8(IRTypeKind::Int8);
const IRType int16(IRTypeKind::Int16);
const IRType int32(IRTypeKind::Int32);
const IRType int64(IRTypeKind::Int64);
//---------------------------------------------------------------------------
/// Interesting inputs of a width: zero, ones, signs, limits, powers of two and odd values
std::vector<uint64_t> inputsOf(unsigned bits) {
    uint64_t mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    uint64_t top = uint64_t(1) << (bits - 1);
    std::vector<uint64_t> result = {0, 1, 2, 3, 7, 8, 9, 10, 100, 127, 128, 255, 1000, 0x1234, 0xFFFF, 0x12345678, 0x9E3779B97F4A7C15, top, top - 1, top + 1, top >> 1};
    for (uint64_t v : std::vector<uint64_t>(result)) result.push_back(0 - v);
    for (uint64_t& v : result) v &= mask;
    return result;
}
/// A value's bits sign-extended from a width
int64_t signedOf(uint64_t v, unsigned bits) { return bits == 64 ? static_cast<int64_t>(v) : static_cast<int64_t>(v << (64 - bits)) >> (64 - bits); }
//---------------------------------------------------------------------------
/// One semantic case: f(a, b) built from two parameters of a type, and its
/// expected value (nullopt where the operation is undefined)
struct RunCase {
    const char* what;
    IRType first, second;
    HandFramedFunction::Build build;
    std::function<std::optional<uint64_t>(uint64_t a, uint64_t b)> expected;
    /// Width of the inputs of the second parameter (0: as the first)
    unsigned secondBits = 0;
};
//---------------------------------------------------------------------------
/// Bits of a type
unsigned bitsOf(const IRType& type) { return type.typeCode() == IRTypeCode::Bool ? 1 : 8 * typeSize(static_cast<uint32_t>(type.typeCode())); }
//---------------------------------------------------------------------------
/// Runs every case over the cross product of the inputs of its widths
void runCases(const std::vector<RunCase>& cases) {
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        HandFramedFunction f(c.first, c.second, c.build, emitIntegerInstruction);
        unsigned aBits = bitsOf(c.first), bBits = c.secondBits ? c.secondBits : bitsOf(c.second);
        std::vector<uint64_t> as = aBits == 1 ? std::vector<uint64_t>{0, 1} : inputsOf(aBits), bs = bBits == 1 ? std::vector<uint64_t>{0, 1} : inputsOf(bBits);
        unsigned failures = 0;
        for (uint64_t a : as)
            for (uint64_t b : bs) {
                std::optional<uint64_t> expected = c.expected(a, b);
                if (!expected) continue;
                uint64_t got = f(a, b);
                if (got != *expected && failures++ < 5) ADD_FAILURE() << std::hex << "a=0x" << a << " b=0x" << b << ": got 0x" << got << ", expected 0x" << *expected;
            }
    }
}
//---------------------------------------------------------------------------
/// A truncating division of a width, undefined for a zero divisor and the overflowing quotient
std::optional<uint64_t> signedDivide(uint64_t a, uint64_t b, unsigned bits, bool remainder) {
    int64_t x = signedOf(a, bits), y = signedOf(b, bits);
    if (y == 0 || (y == -1 && x == signedOf(uint64_t(1) << (bits - 1), bits))) return std::nullopt;
    uint64_t mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    return static_cast<uint64_t>(remainder ? x % y : x / y) & mask;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGIntegerOps, DivisionByConstantsComputesTruncatingQuotientsAndRemainders) {
    // Every signed divisor class: powers of two with either sign, magic
    // multipliers with each adjustment, and the general path
    struct Divisor {
        IRType type;
        int64_t value;
    };
    const std::vector<Divisor> divisors = {
        {int32, 8},   {int32, -8},   {int32, 3},    {int32, -3},  {int32, 7},  {int32, 641}, {int32, -2147483647 - 1}, {int32, 2}, {int8, 3},  {int8, -7},  {int8, 4},
        {int8, -128}, {int16, 10},   {int16, -16},  {int16, 7},   {int64, 10}, {int64, -5},  {int64, 7},  {int64, 1LL << 40},      {int64, 3}, {int32, -1}, {int32, 1},
        {int64, INT64_MIN}, {int16, -32768}, {int16, -2}, {int16, 1024}, {int8, 2}, {int8, -2}, {int8, 1}, {int8, -1}, {int64, -1}, {int64, -(1LL << 40)}, {int16, -1},
    };
    // The builder turns sdiv by -1 into neg and by 1 into its operand
    std::vector<RunCase> cases;
    std::vector<std::string> names;
    names.reserve(4 * divisors.size());
    for (const Divisor& d : divisors) {
        unsigned bits = bitsOf(d.type);
        for (bool remainder : {false, true}) {
            if (!remainder && (d.value == 1 || d.value == -1)) continue;
            names.push_back((remainder ? "srem " : "sdiv ") + std::to_string(bits) + " by " + std::to_string(d.value));
            cases.push_back({names.back().c_str(), d.type, d.type,
                             [d, remainder](IRProgram& p, uint32_t a, uint32_t) {
                                 uint32_t divisor = p.constInt(d.type.typeCode(), static_cast<uint64_t>(d.value));
                                 return remainder ? p.createSRem(a, divisor) : p.createSDiv(a, divisor);
                             },
                             [d, bits, remainder](uint64_t a, uint64_t) { return signedDivide(a, static_cast<uint64_t>(d.value), bits, remainder); }});
        }
    }
    runCases(cases);
}
//---------------------------------------------------------------------------
TEST(DDCGIntegerOps, OperationsComputeTheirResults) {
    auto mask = [](unsigned bits) { return bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; };
    auto two = [](auto create) { return [create](IRProgram& p, uint32_t a, uint32_t b) { return (p.*create)(a, b, {}); }; };
    auto overflowFlag = [](auto create) {
        return [create](IRProgram& p, uint32_t a, uint32_t b) {
            uint32_t flag;
            (p.*create)(a, b, &flag, {});
            return flag;
        };
    };
    auto overflowValue = [](auto create) {
        return [create](IRProgram& p, uint32_t a, uint32_t b) {
            uint32_t flag;
            return (p.*create)(a, b, &flag, {});
        };
    };
    auto rotl = [](uint64_t v, unsigned n, unsigned bits) { return bits == 64 ? std::rotl(v, static_cast<int>(n)) : ((v << (n % bits)) | (v >> ((bits - n % bits) % bits))) & ((uint64_t(1) << bits) - 1); };
    const std::vector<RunCase> cases = {
        {"add i32", int32, int32, two(&IRProgram::createAdd), [&](uint64_t a, uint64_t b) { return (a + b) & mask(32); }},
        {"sub i64", int64, int64, two(&IRProgram::createSub), [&](uint64_t a, uint64_t b) { return a - b; }},
        {"mul i8 through al", int8, int8, two(&IRProgram::createMul), [&](uint64_t a, uint64_t b) { return (a * b) & mask(8); }},
        {"mul i16", int16, int16, two(&IRProgram::createMul), [&](uint64_t a, uint64_t b) { return (a * b) & mask(16); }},
        {"mul i64", int64, int64, two(&IRProgram::createMul), [&](uint64_t a, uint64_t b) { return a * b; }},
        {"and i16", int16, int16, two(&IRProgram::createAnd), [&](uint64_t a, uint64_t b) { return a & b; }},
        {"or i8", int8, int8, two(&IRProgram::createOr), [&](uint64_t a, uint64_t b) { return a | b; }},
        {"xor i64", int64, int64, two(&IRProgram::createXor), [&](uint64_t a, uint64_t b) { return a ^ b; }},
        {"shl i32 by a register", int32, int32, two(&IRProgram::createShl), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (b >= 32) return std::nullopt; return (a << b) & mask(32); }},
        {"ashr i64 by a register", int64, int64, two(&IRProgram::createAShr), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (b >= 64) return std::nullopt; return static_cast<uint64_t>(static_cast<int64_t>(a) >> b); }},
        {"lshr i8 by a register", int8, int8, two(&IRProgram::createLShr), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (b >= 8) return std::nullopt; return a >> b; }},
        {"rotl i32 by a register", int32, int32, two(&IRProgram::createRotl), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (b >= 32) return std::nullopt; return rotl(a, static_cast<unsigned>(b), 32); }},
        {"rotr i64 by a register", int64, int64, two(&IRProgram::createRotr), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (b >= 64) return std::nullopt; return std::rotr(a, static_cast<int>(b)); }},
        {"sdiv i32", int32, int32, two(&IRProgram::createSDiv), [&](uint64_t a, uint64_t b) { return signedDivide(a, b, 32, false); }},
        {"srem i8", int8, int8, two(&IRProgram::createSRem), [&](uint64_t a, uint64_t b) { return signedDivide(a, b, 8, true); }},
        {"sdiv i8", int8, int8, two(&IRProgram::createSDiv), [&](uint64_t a, uint64_t b) { return signedDivide(a, b, 8, false); }},
        {"srem i64", int64, int64, two(&IRProgram::createSRem), [&](uint64_t a, uint64_t b) { return signedDivide(a, b, 64, true); }},
        {"udiv i16", int16, int16, two(&IRProgram::createUDiv), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (!b) return std::nullopt; return a / b; }},
        {"urem i8", int8, int8, two(&IRProgram::createURem), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (!b) return std::nullopt; return a % b; }},
        {"udiv i64", int64, int64, two(&IRProgram::createUDiv), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (!b) return std::nullopt; return a / b; }},
        {"urem i32", int32, int32, two(&IRProgram::createURem), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (!b) return std::nullopt; return a % b; }},
        {"longmulfold", int64, int64, two(&IRProgram::createLongMulFold), [&](uint64_t a, uint64_t b) {
             unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
             return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
         }},
        {"crc32", int64, int64, two(&IRProgram::createCrc32), [&](uint64_t a, uint64_t b) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_crc32_u64(a, b))); }},
        {"saddoverflow flag i32", int32, int32, overflowFlag(&IRProgram::createSAddOverflow), [&](uint64_t a, uint64_t b) {
             int32_t r;
             return uint64_t(__builtin_add_overflow(static_cast<int32_t>(a), static_cast<int32_t>(b), &r));
         }},
        {"uaddoverflow flag i8", int8, int8, overflowFlag(&IRProgram::createUAddOverflow), [&](uint64_t a, uint64_t b) { return uint64_t(a + b > 0xFF); }},
        {"ssuboverflow value i16", int16, int16, overflowValue(&IRProgram::createSSubOverflow), [&](uint64_t a, uint64_t b) { return (a - b) & mask(16); }},
        {"usuboverflow flag i64", int64, int64, overflowFlag(&IRProgram::createUSubOverflow), [&](uint64_t a, uint64_t b) { return uint64_t(a < b); }},
        {"smuloverflow flag i8", int8, int8, overflowFlag(&IRProgram::createSMulOverflow), [&](uint64_t a, uint64_t b) {
             int64_t product = signedOf(a, 8) * signedOf(b, 8);
             return uint64_t(product < -128 || product > 127);
         }},
        {"smuloverflow value i32", int32, int32, overflowValue(&IRProgram::createSMulOverflow), [&](uint64_t a, uint64_t b) { return (a * b) & mask(32); }},
        {"umuloverflow flag i16", int16, int16, overflowFlag(&IRProgram::createUMulOverflow), [&](uint64_t a, uint64_t b) { return uint64_t(a * b > 0xFFFF); }},
        {"umuloverflow value i64", int64, int64, overflowValue(&IRProgram::createUMulOverflow), [&](uint64_t a, uint64_t b) { return a * b; }},
        {"testbit i64 by a register", int64, int64, two(&IRProgram::createTestBit), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (b >= 64) return std::nullopt; return (a >> b) & 1; }},
        {"testbit i8 by an i8 register", int8, int8, two(&IRProgram::createTestBit), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (b >= 8) return std::nullopt; return (a >> b) & 1; }},
        {"sdiv i64 of a value by itself", int64, int64, [](IRProgram& p, uint32_t a, uint32_t) { return p.createSDiv(a, a); }, [&](uint64_t a, uint64_t) -> std::optional<uint64_t> { if (!a) return std::nullopt; return 1; }},
        {"srem i32 of a value by itself", int32, int32, [](IRProgram& p, uint32_t a, uint32_t) { return p.createSRem(a, a); }, [&](uint64_t a, uint64_t) -> std::optional<uint64_t> { if (!a) return std::nullopt; return 0; }},
        {"udiv i8 of a value by itself", int8, int8, [](IRProgram& p, uint32_t a, uint32_t) { return p.createUDiv(a, a); }, [&](uint64_t a, uint64_t) -> std::optional<uint64_t> { if (!a) return std::nullopt; return 1; }},
        {"sub i16 of a value from itself", int16, int16, [](IRProgram& p, uint32_t a, uint32_t) { return p.createSub(a, a); }, [&](uint64_t, uint64_t) { return uint64_t(0); }},
        {"mul i8 of a value by itself", int8, int8, [](IRProgram& p, uint32_t a, uint32_t) { return p.createMul(a, a); }, [&](uint64_t a, uint64_t) { return (a * a) & mask(8); }},
        {"testbit i16 by an i64 register", int16, int64, two(&IRProgram::createTestBit), [&](uint64_t a, uint64_t b) -> std::optional<uint64_t> { if (b >= 16) return std::nullopt; return (a >> b) & 1; }},
    };
    runCases(cases);
}
//---------------------------------------------------------------------------
TEST(DDCGIntegerOps, UnaryOperationsComputeTheirResults) {
    auto one = [](auto create) { return [create](IRProgram& p, uint32_t a, uint32_t) { return (p.*create)(a, {}); }; };
    auto clz = [](uint64_t a, unsigned bits) { return static_cast<uint64_t>(std::countl_zero(a) - (64 - static_cast<int>(bits))); };
    const std::vector<RunCase> cases = {
        {"isnull i64", int64, int64, one(&IRProgram::createIsNull), [](uint64_t a, uint64_t) { return uint64_t(a == 0); }},
        {"isnotnull i8", int8, int8, one(&IRProgram::createIsNotNull), [](uint64_t a, uint64_t) { return uint64_t(a != 0); }},
        {"isnull i16", int16, int16, one(&IRProgram::createIsNull), [](uint64_t a, uint64_t) { return uint64_t(a == 0); }},
        {"ctlz i8", int8, int8, one(&IRProgram::createCtlz), [&](uint64_t a, uint64_t) { return clz(a, 8); }},
        {"ctlz i16", int16, int16, one(&IRProgram::createCtlz), [&](uint64_t a, uint64_t) { return clz(a, 16); }},
        {"ctlz i32", int32, int32, one(&IRProgram::createCtlz), [&](uint64_t a, uint64_t) { return clz(a, 32); }},
        {"ctlz i64", int64, int64, one(&IRProgram::createCtlz), [&](uint64_t a, uint64_t) { return clz(a, 64); }},
        {"bswap i8", int8, int8, one(&IRProgram::createBswap), [](uint64_t a, uint64_t) { return a; }},
        {"bswap i16", int16, int16, one(&IRProgram::createBswap), [](uint64_t a, uint64_t) { return uint64_t(__builtin_bswap16(static_cast<uint16_t>(a))); }},
        {"bswap i32", int32, int32, one(&IRProgram::createBswap), [](uint64_t a, uint64_t) { return uint64_t(__builtin_bswap32(static_cast<uint32_t>(a))); }},
        {"bswap i64", int64, int64, one(&IRProgram::createBswap), [](uint64_t a, uint64_t) { return __builtin_bswap64(a); }},
    };
    runCases(cases);
}
//---------------------------------------------------------------------------
TEST(DDCGIntegerOps, CountLeadingZerosWithoutLzcntTestsForZero) {
    // The bsr sequence: bsr leaves its destination undefined for zero
    struct Case {
        IRType type;
        unsigned bits;
    };
    for (const Case& c : {Case{int8, 8}, Case{int16, 16}, Case{int32, 32}, Case{int64, 64}}) {
        SCOPED_TRACE(c.bits);
        HandFramedFunction f(c.type, c.type, [](IRProgram& p, uint32_t a, uint32_t) { return p.createCtlz(a); },
                             [](DDCGFunctionCompiler& compiler, int32_t position, IRInstructionList::Iterator&) {
                                 compiler.usesLzcnt = false;
                                 compiler.emitCountLeadingZeros(position);
                             });
        EXPECT_NE(std::string(f.h.text.text()).find("bsr"), std::string::npos);
        EXPECT_EQ(std::string(f.h.text.text()).find("lzcnt"), std::string::npos);
        for (uint64_t a : inputsOf(c.bits)) EXPECT_EQ(f(a, 0), static_cast<uint64_t>(std::countl_zero(a) - (64 - static_cast<int>(c.bits)))) << a;
    }
}
//---------------------------------------------------------------------------
/// Emits one instruction of a function with parameters; returns its text and bytes
struct Emitted {
    std::string text, bytes;
};
Emitted emitAlone(std::vector<IRType> parameters, const std::function<uint32_t(IRProgram&, const std::vector<uint32_t>&)>& build, const std::function<void(DDCGFunctionCompiler&)>& before = {}) {
    DDCGHarness h(std::move(parameters));
    std::vector<uint32_t> arguments(h.program.function(h.f.function).arguments.begin(), h.program.function(h.f.function).arguments.end());
    uint32_t value = build(h.program, arguments);
    h.program.createReturn(value);
    DDCGFunctionCompiler& compiler = h.start();
    beginHandFramedFunction(h);
    if (before) before(compiler);
    EmissionMark mark(h);
    const IRInstructionList& instructions = h.program.block(h.f.entry).instructions;
    auto cursor = instructions.begin();
    ++cursor;
    emitIntegerInstruction(compiler, static_cast<int32_t>(instructions.front()), cursor);
    Emitted result{mark.text(), mark.bytes()};
    // The emitted stretch alone, checked against the disassembler
    CodeBuffer stretch;
    uint8_t* out = stretch.reserve(h.code.offset() - mark.offset);
    std::memcpy(out, h.code.data() + mark.offset, h.code.offset() - mark.offset);
    stretch.setCursor(out + (h.code.offset() - mark.offset));
    if (result.text.find(".L") == std::string::npos) expectTextMatchesDisassembly(stretch, result.text);
    return result;
}
//---------------------------------------------------------------------------
TEST(DDCGIntegerOps, ConstantDivisorsNeverDivide) {
    // The parameter arrives in edi and lives in its slot; the quotient's register is ebx
    auto divideBy = [](IRType type, int64_t divisor, bool remainder, bool isSigned = true) {
        return emitAlone({type}, [=](IRProgram& p, const std::vector<uint32_t>& a) {
            uint32_t d = p.constInt(type.typeCode(), static_cast<uint64_t>(divisor));
            return isSigned ? (remainder ? p.createSRem(a[0], d) : p.createSDiv(a[0], d)) : (remainder ? p.createURem(a[0], d) : p.createUDiv(a[0], d));
        });
    };
    struct Case {
        const char* what;
        Emitted emitted;
        const char* text;
    };
    const Case cases[] = {
        {"sdiv i32 by 8 biases negative dividends", divideBy(int32, 8, false), "mov ebx, dword ptr [rsp+16]\nmov eax, ebx\nsar eax, 31\nshr eax, 29\nadd ebx, eax\nsar ebx, 3\n"},
        {"sdiv i32 by -8 negates", divideBy(int32, -8, false), "mov ebx, dword ptr [rsp+16]\nmov eax, ebx\nsar eax, 31\nshr eax, 29\nadd ebx, eax\nsar ebx, 3\nneg ebx\n"},
        {"srem i32 by -8 multiplies back", divideBy(int32, -8, true),
         "mov ebx, dword ptr [rsp+16]\nmov edx, ebx\nmov eax, ebx\nsar eax, 31\nshr eax, 29\nadd ebx, eax\nsar ebx, 3\nneg ebx\nmov eax, -8\nimul ebx, eax\nsub edx, ebx\nmov ebx, edx\n"},
        {"srem by 1 is 0", divideBy(int32, 1, true), "mov ebx, dword ptr [rsp+16]\nmov ebx, 0\n"},
        {"sdiv i8 by 3 multiplies by the magic number", divideBy(int8, 3, false), "mov bl, byte ptr [rsp+16]\nmov al, 86\nimul bl\nmov dx, ax\nsar dx, 8\nmov al, dl\nshr al, 7\nadd dl, al\nmov bl, dl\n"},
        {"srem i8 by 3 uses idiv", divideBy(int8, 3, true), "mov al, byte ptr [rsp+16]\nmovsx ax, al\nmov cl, 3\ncwd\nidiv cl\nmov dl, ah\nmov bl, dl\n"},
        {"udiv by a constant uses div", divideBy(int32, 10, false, false), "mov eax, dword ptr [rsp+16]\nmov ecx, 10\nxor rdx, rdx\ndiv ecx\nmov ebx, eax\n"},
        {"sdiv i64 by 7", divideBy(int64, 7, false), "mov rbx, qword ptr [rsp+16]\nmov rax, 5270498306774157605\nimul rbx\nsar rdx, 1\nmov rax, rdx\nshr rax, 63\nadd rdx, rax\nmov rbx, rdx\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.emitted.text, c.text);
    }
}
//---------------------------------------------------------------------------
/// A ctlz whose operand is a constant: the builder folds those, so the
/// record of a ctlz of the parameter is pointed at the constant
std::function<uint32_t(IRProgram&, const std::vector<uint32_t>&)> ctlzOfConstant(IRTypeCode type, uint64_t value) {
    return [=](IRProgram& p, const std::vector<uint32_t>& a) {
        uint32_t constant = p.constInt(type, value);
        uint32_t count = p.createCtlz(a[0]);
        IRInstruction::setWord(p.record(count), 6, constant);
        return count;
    };
}
//---------------------------------------------------------------------------
TEST(DDCGIntegerOps, EdgeCasesOfTheOtherOperations) {
    struct Case {
        const char* what;
        Emitted emitted;
        const char* text;
        const char* bytes;
    };
    const Case cases[] = {
        {"ctlz of the i32 constant 1 is folded", emitAlone({int32}, ctlzOfConstant(IRTypeCode::Int32, 1)), "mov ebx, 31\n", "BB 1F 00 00 00"},
        {"ctlz of the i8 constant 0 is 8", emitAlone({int8}, ctlzOfConstant(IRTypeCode::Int8, 0)), "mov bl, 8\n", "B3 08"},
        {"ctlz of an i64 constant", emitAlone({int64}, ctlzOfConstant(IRTypeCode::Int64, 0x00F0000000000000)), "mov rbx, 8\n", "BB 08 00 00 00"},
        {"bswap of an i8 emits nothing", emitAlone({int8}, [](IRProgram& p, const std::vector<uint32_t>& a) { return p.createBswap(a[0]); }), "mov bl, byte ptr [rsp+16]\n", "8A 5C 24 10"},
        {"bswap of an i16 rotates", emitAlone({int16}, [](IRProgram& p, const std::vector<uint32_t>& a) { return p.createBswap(a[0]); }), "mov bx, word ptr [rsp+16]\nrol bx, 8\n", "66 8B 5C 24 10 66 C1 C3 08"},
        {"bswap of an i64", emitAlone({int64}, [](IRProgram& p, const std::vector<uint32_t>& a) { return p.createBswap(a[0]); }), "mov rbx, qword ptr [rsp+16]\nbswap rbx\n", "48 8B 5C 24 10 48 0F CB"},
        {"shl by a register passes the count in cl", emitAlone({int32, int32}, [](IRProgram& p, const std::vector<uint32_t>& a) { return p.createShl(a[0], a[1]); }),
         "mov ecx, dword ptr [rsp+24]\nmov ebx, dword ptr [rsp+16]\nshl ebx, cl\n", "8B 4C 24 18 8B 5C 24 10 D3 E3"},
        {"longmulfold of a constant keeps it in rax", emitAlone({int64}, [](IRProgram& p, const std::vector<uint32_t>& a) { return p.createLongMulFold(a[0], p.constInt64(2)); }),
         "mov rax, 2\nmul qword ptr [rsp+16]\nxor rax, rdx\nmov rbx, rax\n", ""},
        {"testbit by a constant", emitAlone({int64}, [](IRProgram& p, const std::vector<uint32_t>& a) { return p.createTestBit(a[0], p.constInt64(40)); }),
         "mov rbx, qword ptr [rsp+16]\nbt rbx, 40\nsetb bl\n", "48 8B 5C 24 10 48 0F BA E3 28 0F 92 C3"},
        {"isnotnull of an i16 in r8-r15 tests the word", emitAlone({int16}, [](IRProgram& p, const std::vector<uint32_t>& a) { return p.createIsNotNull(a[0]); }), "mov bx, word ptr [rsp+16]\ntest bx, bx\nsetne bl\n",
         "66 8B 5C 24 10 66 85 DB 0F 95 C3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.emitted.text, c.text);
        if (*c.bytes) {
            EXPECT_EQ(c.emitted.bytes, c.bytes);
        }
    }
}
//---------------------------------------------------------------------------
TEST(DDCGIntegerOps, DoubleDivisionIsRefused) {
    DDCGHarness h({IRType(IRTypeKind::Double), IRType(IRTypeKind::Double)});
    uint32_t q = h.program.createSDiv(h.f.argument(0), h.f.argument(1));
    h.program.createReturn(q);
    DDCGFunctionCompiler& compiler = h.start();
    try {
        compiler.emitDivision(static_cast<int32_t>(q), true, false);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "0A000");
        EXPECT_STREQ(e.what(), "Binary operations on double not implemented yet.");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
