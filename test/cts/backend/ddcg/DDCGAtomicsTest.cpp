/*
 * Checks the machine code that three atomic emitters produce: add, unsigned maximum and
 * compare-exchange. A test builds a small program in the harness, adds later uses so that the
 * wanted values stay live, starts the compiler, sets a mark, places the arguments in registers and
 * calls one emitter directly. The first tests compare the text since the mark with fixed
 * instructions and look at where the results live. RunsOnMemory instead copies the bytes since the
 * mark into a wrapper function and executes them on a real word. The later uses must be in the
 * program before start(), and the arguments must be placed before the emitter runs, because the
 * expected registers follow from both.
 */
#include "DDCGEmitterTestSupport.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <sys/mman.h>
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
    // The call is built into the program just to count as a use. It is not executed: the tests
    // call a single emitter and look at, or run, the bytes of that emitter alone.
    std::vector<uint32_t> list(values);
    h.program.createCallBuiltin(0, list.data(), static_cast<uint32_t>(list.size()));
}
//---------------------------------------------------------------------------
/// Runs emitted code inside a wrapper: the System V arguments move into the
/// parameters' registers, the code runs, and the registers of two results
/// come back. The code must keep to registers (no frame slots).
std::pair<uint64_t, uint64_t> runEmitted(const std::string& emitted, const std::vector<RegisterCode>& parameters, RegisterCode first, RegisterCode second, uint64_t a, uint64_t b, uint64_t c) {
    // The order in which System V passes the first three integer arguments, so a, b and c arrive
    // here. A parameter list longer than three would index past the end.
    constexpr unsigned argumentRegisters[3] = {gpr::rdi, gpr::rsi, gpr::rdx};
    // Registers a callee must preserve. The emitted code works in them freely, so the wrapper
    // saves them around it. rbp is not in the list, so the emitted code has to leave it alone.
    constexpr unsigned saved[5] = {gpr::rbx, gpr::r12, gpr::r13, gpr::r14, gpr::r15};
    CodeBuffer wrapper;
    // reserve() yields the place to write to; the cursor moves just through setCursor(), without
    // which the next write would land on the same byte.
    auto byte = [&](uint8_t value) {
        uint8_t* out = wrapper.reserve(1);
        *out = value;
        wrapper.setCursor(out + 1);
    };
    // One-byte push (base 0x50) or pop (base 0x58) with the low three register bits added. r8 to
    // r15 need the prefix 0x41 for the fourth bit: pushing rbx (3) gives 53, pushing r12 gives 41
    // 54.
    auto pushOrPop = [&](unsigned r, uint8_t base) {
        if (r >= 8) byte(0x41);
        byte(static_cast<uint8_t>(base + (r & 7)));
    };
    auto q = [](unsigned r) { return Operand::reg(registerCodeFor(r, SizeCode::Qword)); };
    for (unsigned r : saved) pushOrPop(r, 0x50);
    // The moves run one after the other, so no parameter may live in an argument register that is
    // still to be read, such as rsi or rdx. All 64 bits are moved whatever the type, so upper bits
    // of a narrow argument arrive too.
    for (std::size_t i = 0; i < parameters.size(); ++i) wrapper.mov(Operand::reg(resizeRegister(parameters[i], SizeCode::Qword)), q(argumentRegisters[i]));
    // The bytes can be copied to another address because the loop's conditional jump is relative
    // and memory is reached through a register.
    std::memcpy(wrapper.reserve(emitted.size()), emitted.data(), emitted.size());
    wrapper.setCursor(wrapper.getCursor() + emitted.size());
    // Results narrower than 8 bytes come back zero-extended
    auto fetch = [&](unsigned destination, RegisterCode result) {
        // Clearing comes first because a byte move keeps the upper bits of its destination. It
        // also destroys what was there: the first result must not live in rax, nor the second in
        // rax or rdx.
        wrapper.xor_(q(destination), q(destination));
        wrapper.mov(Operand::reg(registerCodeFor(destination, registerSize(result))), Operand::reg(result));
    };
    fetch(gpr::rax, first);
    fetch(gpr::rdx, second);
    // Pops mirror the pushes in reverse order. They have to follow the fetches, since the results
    // may sit in the very registers that are restored here.
    for (int i = 4; i >= 0; --i) pushOrPop(saved[i], 0x58);
    // The near return instruction.
    byte(0xC3);
    std::size_t size = wrapper.offset();
    // The memory is writable while the code is copied in and becomes executable afterwards, so it
    // is not both at once.
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(memory, MAP_FAILED);
    std::memcpy(memory, wrapper.data(), size);
    EXPECT_EQ(mprotect(memory, size, PROT_READ | PROT_EXEC), 0);
    // A struct of two 64-bit integers is returned in rax and rdx under System V, the two registers
    // the wrapper fills.
    struct Pair {
        uint64_t first, second;
    };
    auto function = reinterpret_cast<Pair (*)(uint64_t, uint64_t, uint64_t)>(memory);
    Pair result = function(a, b, c);
    munmap(memory, size);
    return {result.first, result.second};
}
//---------------------------------------------------------------------------
/// The bytes of an emission mark
std::string emittedBytes(const DDCGHarness& h, const EmissionMark& mark) { return std::string(reinterpret_cast<const char*>(h.code.data() + mark.offset), h.code.offset() - mark.offset); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGAtomics, AddExchangesThePreviousValueIntoTheResult) {
    // p in rbx, the addend in r12
    struct Case {
        const char* name;
        IRType type;
        // xadd overwrites its source register with the previous memory word. An addend that is
        // still needed must therefore be copied first, while a dying one can give up its register.
        bool addendLivesOn;
        // Takes the constant 1 as the addend. Argument 1 then has no use at all, and the constant
        // is expected in r12, where that argument was placed.
        bool constantAddend;
        const char* text;
        const char* hex;
    };
    // In F0 4C 0F C1 23, F0 is the lock prefix, 4C selects 64 bits and r12, 0F C1 is xadd (0F C0
    // for bytes) and 23 names [rbx] and r12. The constant is loaded with the short form that
    // writes r12d, which gives the same value because a 32-bit write clears the upper half.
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
        // The address is used later in both lists, so rbx may not be reused; just the addend's
        // fate differs.
        useLater(h, c.addendLivesOn ? std::initializer_list<uint32_t>{h.f.argument(0), h.f.argument(1), add} : std::initializer_list<uint32_t>{h.f.argument(0), add});
        h.program.createReturnVoid();
        DDCGFunctionCompiler& compiler = h.start();
        EmissionMark mark(h);
        // Placement order matters: the first argument gets rbx, the next r12. The mark is already
        // set, and the expected text starts with the operation, so placing must not emit anything.
        placeInRegister(h, h.f.argument(0));
        placeInRegister(h, h.f.argument(1));
        compiler.emitAtomicAdd(static_cast<int32_t>(add));
        std::string text = mark.text();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(mark.bytes(), c.hex);
        expectTextAssemblesTo(text, mark.bytes());
        ValueLocation& result = h.location(add);
        EXPECT_TRUE(result.has(0, ValueLocation::currentFlag | ValueLocation::dirtyFlag));
        // Registers the emitter locked while working must be released again when it returns.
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
    // cmpxchg stores rdx if memory still equals rax; otherwise it loads the current word into rax
    // and the loop repeats, which is why the label follows the first load. The candidate is copied
    // afresh in each round since cmova may have replaced it. With the word 10 and the value 3, rdx
    // becomes 10 and the same word is written back. cmov has no byte form, and the extra byte it
    // moves is harmless because cmpxchg reads dl.
    const Case cases[] = {
        {"i64", int64, "mov rcx, rbx\nmov rax, qword ptr [rcx]\n.L1:\nmov rdx, r12\ncmp rax, rdx\ncmova rdx, rax\nlock\ncmpxchg qword ptr [rcx], rdx\njne .L1\nmov r13, rax\n"},
        {"i8: a 16-bit cmova, everything else on bytes", int8, "mov rcx, rbx\nmov al, byte ptr [rcx]\n.L1:\nmov dl, r12b\ncmp al, dl\ncmova dx, ax\nlock\ncmpxchg byte ptr [rcx], dl\njne .L1\nmov r13b, al\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDCGHarness h({pointer, c.type});
        uint32_t max = h.program.createAtomicRmwUMax(c.type, h.f.argument(1), h.f.argument(0));
        // Both arguments stay live, so rbx and r12 are taken and the result has to go to r13.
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
    // Two values come out of one operation: the return value is the success flag, and the previous
    // word is delivered through the pointer.
    uint32_t flag = h.program.createAtomicCmpXchg(int64, h.f.argument(1), h.f.argument(2), h.f.argument(0), &old);
    useLater(h, {h.f.argument(0), h.f.argument(1), h.f.argument(2), flag, old});
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    EmissionMark mark(h);
    for (uint32_t i = 0; i < 3; ++i) placeInRegister(h, h.f.argument(i));
    compiler.emitAtomicCompareExchange(static_cast<int32_t>(old), static_cast<int32_t>(flag));
    std::string text = mark.text();
    // cmpxchg compares with rax implicitly, so the expected value goes there. Afterwards rax holds
    // the previous word either way: on success it equalled the expected value, on failure it was
    // loaded from memory. sete turns the zero flag into the success value.
    EXPECT_EQ(text, "mov rcx, rbx\nmov rdx, r13\nmov rax, r12\nlock\ncmpxchg qword ptr [rcx], rdx\nsete r14b\nmov r15, rax\n");
    expectTextAssemblesTo(text, mark.bytes());
    EXPECT_EQ(h.location(old).registerIndex(0), gpr::r15) << "a copy of the previous memory word left in rax";
    EXPECT_TRUE(h.location(old).has(0, ValueLocation::dirtyFlag));
    EXPECT_EQ(h.location(flag).registerIndex(0), gpr::r14);
    EXPECT_TRUE(h.location(flag).has(0, ValueLocation::currentFlag | ValueLocation::dirtyFlag));
    EXPECT_EQ(compiler.getLockedMask(), 0u);
}
//---------------------------------------------------------------------------
TEST(DDCGAtomics, RunsOnMemory) {
    // The emitted code of each operation runs on a memory word: its result, flag and the word afterwards
    enum class Kind { Add, UnsignedMax, CompareExchange };
    struct Case {
        const char* name;
        Kind kind;
        IRType type;
        // The value is the addend, the candidate for the maximum or the expected word, depending
        // on the kind. The replacement matters for the compare-exchange alone.
        uint64_t memory, value, replacement;
        uint64_t result, flag, memoryAfter;
    };
    // The narrow cases carry extra bits above the operand to show that they survive. Adding 2 to
    // the dword FFFFFFFF gives 1, the carry is dropped and the AA above it stays. For bytes, 0x80
    // beats 0x7F as 128 against 127; a signed comparison would see -128 and store 0x7F.
    const Case cases[] = {
        {"add yields the word before", Kind::Add, int64, 5, 3, 0, 5, 0, 8},
        {"add wraps within the dword", Kind::Add, int32, 0xAAFFFFFFFF, 2, 0, 0xFFFFFFFF, 0, 0xAA00000001},
        {"umax with a smaller value leaves the word", Kind::UnsignedMax, int64, 10, 3, 0, 10, 0, 10},
        {"umax with a larger value stores it", Kind::UnsignedMax, int64, 10, 20, 0, 10, 0, 20},
        {"umax compares unsigned", Kind::UnsignedMax, int64, 5, ~uint64_t(0), 0, 5, 0, ~uint64_t(0)},
        {"umax on bytes compares unsigned", Kind::UnsignedMax, int8, 0x1180, 0x7F, 0, 0x80, 0, 0x1180},
        {"umax on bytes stores only the byte", Kind::UnsignedMax, int8, 0x1110, 0xF0, 0, 0x10, 0, 0x11F0},
        {"cmpxchg with the expected value", Kind::CompareExchange, int64, 7, 7, 9, 7, 1, 9},
        {"cmpxchg with another value", Kind::CompareExchange, int64, 7, 8, 9, 7, 0, 7},
        {"cmpxchg on dwords", Kind::CompareExchange, int32, 0xAA00000007, 7, 9, 7, 1, 0xAA00000009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool exchange = c.kind == Kind::CompareExchange;
        DDCGHarness h(exchange ? std::vector<IRType>{pointer, c.type, c.type} : std::vector<IRType>{pointer, c.type});
        // The flag stays 0 for add and maximum, which the code below reads as having no flag.
        uint32_t old = 0, flag = 0;
        if (c.kind == Kind::Add)
            old = h.program.createAtomicRmwAdd(c.type, h.f.argument(1), h.f.argument(0));
        else if (c.kind == Kind::UnsignedMax)
            old = h.program.createAtomicRmwUMax(c.type, h.f.argument(1), h.f.argument(0));
        else
            flag = h.program.createAtomicCmpXchg(c.type, h.f.argument(1), h.f.argument(2), h.f.argument(0), &old);
        // Unlike in the tests above, the arguments have no later use here, so the emitter may
        // reuse their registers. The result registers are therefore asked for below instead of
        // assumed.
        std::vector<uint32_t> later = {old};
        if (flag) later.push_back(flag);
        h.program.createCallBuiltin(0, later.data(), static_cast<uint32_t>(later.size()));
        h.program.createReturnVoid();
        DDCGFunctionCompiler& compiler = h.start();
        EmissionMark mark(h);
        std::vector<RegisterCode> parameters;
        for (uint32_t i = 0; i < (exchange ? 3u : 2u); ++i) parameters.push_back(placeInRegister(h, h.f.argument(i)));
        if (c.kind == Kind::Add) compiler.emitAtomicAdd(static_cast<int32_t>(old));
        if (c.kind == Kind::UnsignedMax) compiler.emitAtomicUnsignedMax(static_cast<int32_t>(old));
        if (exchange) compiler.emitAtomicCompareExchange(static_cast<int32_t>(old), static_cast<int32_t>(flag));
        // Stops before execution if the code names the stack pointer, as the wrapper sets up no
        // frame for it.
        ASSERT_EQ(mark.text().find("rsp"), std::string::npos) << mark.text();
        RegisterCode result = h.location(old).registerCode(0);
        // Without a flag the result register is passed twice, so the wrapper has something valid
        // to fetch; that second value is then ignored.
        RegisterCode success = flag ? h.location(flag).registerCode(0) : result;
        uint64_t memory = c.memory;
        auto [value, flagValue] = runEmitted(emittedBytes(h, mark), parameters, result, success, reinterpret_cast<uint64_t>(&memory), c.value, c.replacement);
        EXPECT_EQ(value, c.result);
        if (exchange) EXPECT_EQ(flagValue, c.flag);
        // Compares all eight bytes, so a narrow operation that wrote too much would show up.
        EXPECT_EQ(memory, c.memoryAfter);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGAtomics, DoublesAreRefused) {
    DDCGHarness h({pointer, doubleType});
    // Building the operation on a double is accepted; the refusal is expected from the emitter,
    // with SQLSTATE 0A000 (feature not supported).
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
