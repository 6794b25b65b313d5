#include "DDCGEmitterTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgatomicstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::test::DDCGHarness;
using talvo::test::EmissionMark;
using talvo::test::placeInRegister;
using talvo::test::expectTextAssemblesTo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int8(IRTypeKind::Int8);
const IRType int32(IRTypeKind::Int32);
const IRType int64(IRTypeKind::Int64);
const IRType doubleType(IRTypeKind::Double);
const IRType pointer(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// Keeps values live behind the instruction under test
void useLater(DDCGHarness& h, std::initializer_list<uint32_t> values) {
    std::vector<uint32_t> list(values);
    h.program.createCallBuiltin(0, list.data(), static_cast<uint32_t>(list.size()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGAtomics, AddExchangesThePreviousValueIntoTheResult) {
    // p in rbx, the addend in r12
    struct Case {
        const char* name;
        IRType type;
        bool addendLivesOn;
        bool constantAddend;
        const char* text;
        const char* hex;
    };
    const Case cases[] = {
        {"i64, dying addend: its register becomes the result", int64, false, false, "lock xadd qword ptr [rbx], r12\n", "F0 4C 0F C1 23"},
        {"i32, live addend: copied first", int32, true, false, "mov r13d, r12d\nlock xadd dword ptr [rbx], r13d\n", "45 89 E5 F0 44 0F C1 2B"},
        {"i64 constant addend: loaded into the result register", int64, false, true, "mov r12, 1\nlock xadd qword ptr [rbx], r12\n", "41 BC 01 00 00 00 F0 4C 0F C1 23"},
        {"i8", int8, false, false, "lock xadd byte ptr [rbx], r12b\n", "F0 44 0F C0 23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDCGHarness h({pointer, c.type});
        uint32_t addend = c.constantAddend ? h.program.constInt64(1) : h.f.argument(1);
        uint32_t add = h.program.createAtomicRmwAdd(c.type, addend, h.f.argument(0));
        useLater(h, c.addendLivesOn ? std::initializer_list<uint32_t>{h.f.argument(0), h.f.argument(1), add} : std::initializer_list<uint32_t>{h.f.argument(0), add});
        h.program.createReturnVoid();
        DDCGFunctionCompiler& compiler = h.start();
        EmissionMark mark(h);
        placeInRegister(h, h.f.argument(0));
        placeInRegister(h, h.f.argument(1));
        compiler.emitAtomicAdd(static_cast<int32_t>(add));
        std::string text = mark.text();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(mark.bytes(), c.hex);
        expectTextAssemblesTo(text, mark.bytes());
        ValueLocation& result = h.location(add);
        EXPECT_TRUE(result.has(0, ValueLocation::currentFlag | ValueLocation::dirtyFlag));
        EXPECT_EQ(compiler.getLockedMask(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGAtomics, UnsignedMaximumLoopsOverCompareExchange) {
    // p in rbx, the value in r12; rax the accumulator, rcx the address, rdx the candidate
    struct Case {
        const char* name;
        IRType type;
        const char* text;
    };
    const Case cases[] = {
        {"i64", int64, "mov rcx, rbx\nmov rax, qword ptr [rcx]\n.L1:\nmov rdx, r12\ncmp rax, rdx\ncmova rdx, rax\nlock\ncmpxchg qword ptr [rcx], rdx\njne .L1\nmov r13, rax\n"},
        {"i8: a 16-bit cmova, everything else on bytes", int8, "mov rcx, rbx\nmov al, byte ptr [rcx]\n.L1:\nmov dl, r12b\ncmp al, dl\ncmova dx, ax\nlock\ncmpxchg byte ptr [rcx], dl\njne .L1\nmov r13b, al\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDCGHarness h({pointer, c.type});
        uint32_t max = h.program.createAtomicRmwUMax(c.type, h.f.argument(1), h.f.argument(0));
        useLater(h, {h.f.argument(0), h.f.argument(1), max});
        h.program.createReturnVoid();
        DDCGFunctionCompiler& compiler = h.start();
        EmissionMark mark(h);
        placeInRegister(h, h.f.argument(0));
        placeInRegister(h, h.f.argument(1));
        compiler.emitAtomicUnsignedMax(static_cast<int32_t>(max));
        std::string text = mark.text();
        EXPECT_EQ(text, c.text);
        expectTextAssemblesTo(text, mark.bytes());
        EXPECT_EQ(h.location(max).registerIndex(0), gpr::r13) << "the result is a copy of the previous memory word left in rax";
        EXPECT_TRUE(h.location(max).has(0, ValueLocation::dirtyFlag));
        EXPECT_EQ(compiler.getLockedMask(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGAtomics, CompareExchangeDefinesTheFlagThatFollows) {
    // p in rbx, expected in r12, new value in r13
    DDCGHarness h({pointer, int64, int64});
    uint32_t old = 0;
    uint32_t flag = h.program.createAtomicCmpXchg(int64, h.f.argument(1), h.f.argument(2), h.f.argument(0), &old);
    useLater(h, {h.f.argument(0), h.f.argument(1), h.f.argument(2), flag, old});
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    EmissionMark mark(h);
    for (uint32_t i = 0; i < 3; ++i) placeInRegister(h, h.f.argument(i));
    compiler.emitAtomicCompareExchange(static_cast<int32_t>(old), static_cast<int32_t>(flag));
    std::string text = mark.text();
    EXPECT_EQ(text, "mov rcx, rbx\nmov rdx, r13\nmov rax, r12\nlock\ncmpxchg qword ptr [rcx], rdx\nsete r14b\nmov r15, rax\n");
    expectTextAssemblesTo(text, mark.bytes());
    EXPECT_EQ(h.location(old).registerIndex(0), gpr::r15) << "a copy of the previous memory word left in rax";
    EXPECT_TRUE(h.location(old).has(0, ValueLocation::dirtyFlag));
    EXPECT_EQ(h.location(flag).registerIndex(0), gpr::r14);
    EXPECT_TRUE(h.location(flag).has(0, ValueLocation::currentFlag | ValueLocation::dirtyFlag));
    EXPECT_EQ(compiler.getLockedMask(), 0u);
}
//---------------------------------------------------------------------------
TEST(DDCGAtomics, DoublesAreRefused) {
    DDCGHarness h({pointer, doubleType});
    uint32_t add = h.program.createAtomicRmwAdd(doubleType, h.f.argument(1), h.f.argument(0));
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    EmissionMark mark(h);
    try {
        compiler.emitAtomicAdd(static_cast<int32_t>(add));
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "0A000");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
