/*
 * Builds small IR functions and checks the x86-64 bytes, debug text and unwind records that the
 * DDCG emitters produce for calls, returns and coroutine suspension. Most tests share one harness
 * with a fixed order of steps: build the IR, start() to finalise it and write a prologue,
 * emitBody() for the entry block, then finish() to patch the frame size and write the unwind
 * records. Text checks stop after emitBody(), while tests that run the code hand the finished
 * harness to MappedCode. A few later tests compile whole programs through DDCGBackend instead, and
 * the last ones check the names given to debug symbols.
 */
#include "HexText.hpp"
#include "UnwindTestSupport.hpp"
#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/TextBufferSink.hpp"
#include "cts/backend/ddcg/UnwindInfoWriter.hpp"
#include "cts/backend/ddcg/UnwindRegistration.hpp"
#include "cts/ir/CoroutineFrame.hpp"
#include "cts/ir/IRInstruction.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgcallstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::unwindtest;
using talvo::test::hexText;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int64(IRTypeKind::Int64);
const IRType doubleType(IRTypeKind::Double);
const IRType data128(IRTypeKind::Data128);
const IRType pointer(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// A program with one function under test, compiled with the emitters of
/// calls and returns behind a prologue written as bytes (the function
/// emission is not needed to run it)
struct CallHarness {
    IRProgram program{true};
    uint32_t function = 0;
    CodeBuffer code;
    TextBufferSink text;
    // Null until start() creates it from the finalised program, so emitBody() and finish() need
    // start() first.
    std::unique_ptr<DDCGFunctionCompiler> compiler;
    UnwindInfoWriter writer{1};
    // Filled by finish(): byte offsets into the writer's data, one for each unwind record of the
    // function.
    UnwindRecordPositions positions;
    // Zero until finish() computes it, because the slots in use are known only after the body has
    // been emitted.
    uint32_t frameSize = 0;

    /// Defines the function under test with its entry block as insertion block
    void define(const char* name, const IRType& returnType, std::vector<IRType> parameterTypes, uint32_t flags = 0) {
        std::vector<IRFunction::Parameter> parameters;
        // The name is built before the push, so the size is still the index of the parameter: the
        // first is "a", the second "b".
        for (auto& type : parameterTypes) parameters.push_back({type, std::string(1, static_cast<char>('a' + parameters.size()))});
        function = program.createFunction(name, returnType, parameters.data(), static_cast<uint32_t>(parameters.size()), 1, nullptr, nullptr, flags);
        program.setInsertBlock(program.createBlock(function, "entry"));
    }
    /// Declares a run-time function at an address
    uint32_t declare(const char* name, const IRType& returnType, std::vector<IRType> parameterTypes, const void* address) {
        std::vector<IRFunction::Parameter> parameters;
        for (auto& type : parameterTypes) parameters.push_back({type, {}});
        return program.createFunction(name, returnType, parameters.data(), static_cast<uint32_t>(parameters.size()), 0, address, nullptr, 0);
    }
    /// The id of argument i of the function under test
    uint32_t argument(uint32_t index) const { return program.function(function).arguments[index]; }

    /// Finalises the program and writes the prologue; withText: the debug
    /// text is written, else the unwind records are kept
    DDCGFunctionCompiler& start(bool withText) {
        // The whole body must exist by now: the compiler is created on the finalised program, and
        // the analyses below read its instructions.
        program.finalize();
        compiler = std::make_unique<DDCGFunctionCompiler>(&program, code, withText ? &text : nullptr);
        DDCGFunctionCompiler& c = *compiler;
        // The two modes exclude each other. With text, the CFA changes around calls appear as .cfi
        // directives; without it, the emitters report them to the writer. A test that inspects
        // records or unwinds through the code therefore needs start(false).
        if (!withText) c.unwindWriter = &writer;
        c.analyzeLoops(function);
        c.computeLiveness(function);
        c.beginFunction(program.function(function).valueCounter);
        c.beginBlock(0);
        // The epilogue restores from this list and finish() describes it in the unwind records, so
        // it must name the same registers and positions that the prologue bytes store.
        for (const SavedRegister& saved : prologueRegisters()) c.savedRegisters.push_back(saved);
        writer.startFunction(0);
        // The frame size is still unknown here, so the prologue is written with 0 and finish()
        // overwrites it later. The length of the prologue must not depend on the size, or the
        // patch would miss its place.
        std::vector<uint8_t> prologue = prologueBytes(0);
        code.setCursor(std::copy(prologue.begin(), prologue.end(), code.reserve(prologue.size())));
        const IRFunction& f = program.function(function);
        // A coroutine addresses its state through a register during the body, so its parameters
        // are bound before the first instruction is emitted. The expected texts below show that
        // register to be rbx.
        if (f.isCoroutine()) {
            for (uint32_t id : f.arguments) {
                ValueRef parameter = c.makeValueRef(static_cast<int32_t>(id));
                c.bindStatePointer(parameter, static_cast<int32_t>(id));
            }
            uint32_t points = f.coroutineFrame ? f.coroutineFrame->resumePointCount : 0;
            // One label more than there are resume points: index 0 is the normal start and index k
            // belongs to resume point k. A body with one suspending call gets two labels, and a
            // coroutine without a frame description gets one.
            for (uint32_t index = 0; index <= points; ++index) c.resumeLabels.push_back(code.newLabel());
        }
        return c;
    }
    /// Emits the entry block's calls, returns and resumes
    void emitBody() {
        // Walks the first block only, so a function under test must keep its whole body in the
        // entry block. Constants need no case here, as they are not instructions of the block.
        for (uint32_t id : program.block(program.function(function).firstBlock).instructions) {
            auto pos = static_cast<int32_t>(id);
            switch (program.opcodeOf(id)) {
                case IROpcode::Call: compiler->emitCallInstruction(pos); break;
                case IROpcode::Return: compiler->emitReturn(pos, true); break;
                case IROpcode::ReturnVoid: compiler->emitReturn(pos, false); break;
                case IROpcode::Resume: compiler->emitResume(pos); break;
                // FAIL() returns from this void function, so emission stops at the first unknown
                // instruction, but the calling test goes on.
                default: FAIL() << "no emitter for value " << id;
            }
        }
    }
    /// Patches the frame size into the prologue and writes the unwind records
    void finish() {
        // Adds the 40 bytes of the five saved registers (rbx, r12 to r15) to the slots and rounds
        // up to 16. With slotTop 0 this gives 55 & ~15 = 48, with slotTop 16 it gives 71 & ~15 =
        // 64. A multiple of 16 keeps rsp aligned for calls, since the return address and the
        // pushed rbp already add up to 16 bytes.
        frameSize = (compiler->slotTop + 40 + 15) & ~uint32_t(15);
        // The size is the last four bytes of the prologue, the 32-bit immediate that start() left
        // at 0. This has to happen before MappedCode copies the bytes.
        storeLittleEndian32(const_cast<uint8_t*>(code.data()) + prologueBytes(0).size() - 4, frameSize);
        writer.writeFunction(code.offset(), positions, compiler->savedRegisters, frameSize);
    }
    /// The debug text
    std::string lines() const { return std::string(text.text()); }
};
//---------------------------------------------------------------------------
/// The finished code of a harness, mapped and with its unwind records registered
struct MappedCode {
    // Declared before the registration, so it is destroyed after it: the code stays mapped for as
    // long as its unwind records are registered.
    Mapping mapping;
    UnwindRegistration registration;

    // Copies the bytes as they are now, so all labels must be bound and finish() must have run.
    // Later changes to the harness's buffer do not reach the mapped code.
    explicit MappedCode(CallHarness& h) : mapping(std::vector<uint8_t>(h.code.data(), h.code.data() + h.code.offset())) {
        // The records were written as if the function started at address 0. They must carry the
        // mapped address before they are registered, because the unwinder finds a frame by its
        // absolute return address.
        h.writer.relocateFunction(h.positions, mapping.address(0));
        registration.registerRecords(h.writer);
    }
    /// The entry as a function pointer
    template <typename F>
    F entry() const { return reinterpret_cast<F>(mapping.address(0)); }
};
//---------------------------------------------------------------------------
/// Does text contain the lines in this order (each a whole line)?
::testing::AssertionResult containsInOrder(const std::string& text, const std::vector<std::string>& lines) {
    // A single greedy pass: each text line is compared with the next expected line only, and other
    // lines may stand between matches. For "a", "b", "c" the expectation {"a", "c"} succeeds,
    // while {"c", "a"} fails and reports "a" as missing.
    size_t next = 0, position = 0;
    while (next < lines.size() && position < text.size()) {
        size_t end = text.find('\n', position);
        // The last line may lack its newline; it then ends with the text.
        if (end == std::string::npos) end = text.size();
        if (text.compare(position, end - position, lines[next]) == 0 && lines[next].size() == end - position) ++next;
        position = end + 1;
    }
    if (next == lines.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing in order: \"" << lines[next] << "\" in\n" << text;
}
//---------------------------------------------------------------------------
int64_t weightedSeven(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f, int64_t g) { return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g; }
// Takes seven integers so that its seventh argument lies on the stack: the exception then leaves
// while the caller's stack pointer is still lowered for the call.
int64_t throwingSeven(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) { throw std::runtime_error("thrown by a run-time function"); }
// Every parameter has a weight of its own, so two arguments that change places alter the result.
// Nine doubles exceed the eight xmm argument registers by one, while the two integers still travel
// in registers.
double weightedDoubles(double x1, double x2, double x3, double x4, double x5, double x6, double x7, double x8, double x9, int64_t i, int64_t j) {
    return x1 + 2 * x2 + 3 * x3 + 4 * x4 + 5 * x5 + 6 * x6 + 7 * x7 + 8 * x8 + 9 * x9 + 10 * static_cast<double>(i) + 11 * static_cast<double>(j);
}
//---------------------------------------------------------------------------
/// f() = call g(1, ..., 7) returning i64
void buildSevenArgumentCall(CallHarness& h, const void* g) {
    // Seven integers are one more than the six argument registers of the System V convention,
    // which forces one stack argument. Callers that only inspect the output may pass a made-up
    // address for g, since nothing then calls it.
    h.define("f", int64, {});
    uint32_t callee = h.declare("g", int64, {int64, int64, int64, int64, int64, int64, int64}, g);
    std::vector<uint32_t> arguments;
    for (int64_t value = 1; value <= 7; ++value) arguments.push_back(h.program.constInt64(value));
    h.program.createReturn(h.program.createCall(callee, arguments.data(), 7));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, TheSeventhIntegerArgumentGoesBelowTheStackPointerBeforeItMoves) {
    CallHarness h;
    buildSevenArgumentCall(h, reinterpret_cast<const void*>(0x1000));
    h.start(true);
    h.emitBody();
    // The one stack argument needs 8 bytes, but 16 are reserved to keep rsp aligned. What is
    // written to [rsp-16] lies at [rsp] once 16 is subtracted, which is where the callee expects
    // its first stack argument. 4096 is the address 0x1000 in decimal.
    EXPECT_TRUE(containsInOrder(h.lines(), {"mov qword ptr [rsp-16], rax", "sub rsp, 16", ".cfi_adjust_cfa_offset 16", "mov rax, 4096", "call rax", "add rsp, 16", ".cfi_adjust_cfa_offset -16"}));
    // Checks only that each argument register is written somewhere, not in which order or with
    // which value; the tests that run the code cover the values.
    for (const char* r : {"rdi", "rsi", "rdx", "rcx", "r8", "r9"}) EXPECT_NE(h.lines().find("mov " + std::string(r) + ", "), std::string::npos) << r;
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, StackArgumentsBeyondTheRedZoneAreRefused) {
    // 16 stack arguments (128 bytes) fit below rsp without a signal handler overwriting them; 17 do not
    for (uint32_t count : {22u, 23u}) {
        // Six integers go into registers, so 22 arguments leave 16 for the stack, 16 * 8 = 128
        // bytes, exactly the red zone. With 23 there are 17, or 136 bytes.
        SCOPED_TRACE(count);
        CallHarness h;
        h.define("f", IRType(), {});
        uint32_t callee = h.declare("g", IRType(), std::vector<IRType>(count, int64), reinterpret_cast<const void*>(0x1000));
        std::vector<uint32_t> arguments(count, h.program.constInt64(5));
        h.program.createCall(callee, arguments.data(), count);
        h.program.createReturnVoid();
        h.start(true);
        // Both outcomes check the count, so an error at 22 fails as surely as its absence at 23.
        // SQLSTATE 0A000 is the standard class for a feature that is not supported.
        try {
            h.emitBody();
            EXPECT_EQ(count, 22u) << "no error";
            EXPECT_TRUE(containsInOrder(h.lines(), {"mov qword ptr [rsp-128], rax", "sub rsp, 128"}));
        } catch (const RuntimeException& e) {
            EXPECT_EQ(count, 23u) << e.what();
            EXPECT_EQ(e.sqlState(), "0A000");
        }
    }
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, ACallWithoutStackArgumentsKeepsOneUnwindRecord) {
    // Six integer arguments all fit into registers, so rsp does not move around the call and one
    // CFA rule holds for the whole body.
    CallHarness h;
    h.define("f", IRType(), {});
    uint32_t callee = h.declare("g", IRType(), std::vector<IRType>(6, int64), reinterpret_cast<const void*>(0x1000));
    std::vector<uint32_t> arguments(6, h.program.constInt64(5));
    h.program.createCall(callee, arguments.data(), 6);
    h.program.createReturnVoid();
    h.start(false);
    h.emitBody();
    h.finish();
    ASSERT_EQ(h.positions.size(), 1u);
    // In these records the start address is at byte 8 and the length at byte 16. The start is 0
    // because the code has not been mapped and the records have not been relocated.
    const uint8_t* record = h.writer.getData().data() + h.positions[0];
    EXPECT_EQ(loadLittleEndian64(record + 8), 0u);
    EXPECT_EQ(loadLittleEndian64(record + 16), h.code.offset());
    // The CFA lies 16 bytes above the frame: 8 for the return address and 8 for the pushed rbp.
    // The offset is a ULEB128 number, so comparing a single byte works only for sums below 128.
    EXPECT_EQ(record[26], h.frameSize + 16);
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, ACallReservingStackGetsThreeUnwindRecords) {
    CallHarness h;
    buildSevenArgumentCall(h, reinterpret_cast<const void*>(0x1000));
    h.start(false);
    h.emitBody();
    h.finish();
    ASSERT_EQ(h.positions.size(), 3u);
    const std::vector<uint8_t>& data = h.writer.getData();
    // [entry, after sub) with F + 16, [after sub, after add) with F + 32, [after add, end) with F + 16
    std::string calls = hexText(h.code.data(), h.code.data() + h.code.offset());
    // These are sub rsp, 16 and add rsp, 16 with an 8-bit immediate. The prologue's own
    // subtraction carries a 32-bit immediate and so has another opcode; the first match is
    // therefore the one around the call.
    size_t sub = calls.find("48 83 EC 10"), add = calls.find("48 83 C4 10");
    ASSERT_NE(sub, std::string::npos);
    ASSERT_NE(add, std::string::npos);
    // The hex text takes three characters per byte, so position / 3 is the byte offset. Adding 4,
    // the length of either instruction, gives the first address at which the new CFA rule applies.
    uint64_t afterSub = sub / 3 + 4, afterAdd = add / 3 + 4;
    const uint64_t starts[3] = {0, afterSub, afterAdd}, lengths[3] = {afterSub, afterAdd - afterSub, h.code.offset() - afterAdd};
    // Only the middle range, in which rsp is 16 lower, has a CFA offset 16 greater. The values
    // must stay below 128 to fit the single byte compared below.
    const uint32_t cfas[3] = {h.frameSize + 16, h.frameSize + 32, h.frameSize + 16};
    for (int index = 0; index < 3; ++index) {
        const uint8_t* record = data.data() + h.positions[index];
        EXPECT_EQ(loadLittleEndian64(record + 8), starts[index]) << index;
        EXPECT_EQ(loadLittleEndian64(record + 16), lengths[index]) << index;
        // 0x0E is the DWARF instruction DW_CFA_def_cfa_offset; its operand follows in the next
        // byte.
        EXPECT_EQ(record[25], 0x0E);
        EXPECT_EQ(record[26], cfas[index]) << index;
    }
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, RunTimeFunctionsAreCalledAndThrowThroughTheGeneratedFrame) {
    {
        CallHarness h;
        buildSevenArgumentCall(h, reinterpret_cast<const void*>(&weightedSeven));
        h.start(false);
        h.emitBody();
        h.finish();
        MappedCode mapped(h);
        // Both sides are 1 + 4 + 9 + 16 + 25 + 36 + 49 = 140. Any two arguments swapped on the way
        // would give another sum.
        EXPECT_EQ(mapped.entry<int64_t (*)()>()(), weightedSeven(1, 2, 3, 4, 5, 6, 7));
    }
    CallHarness h;
    buildSevenArgumentCall(h, reinterpret_cast<const void*>(&throwingSeven));
    h.start(false);
    h.emitBody();
    h.finish();
    // The records have to be registered before the call. Without a description of the generated
    // frame, the unwinder could not get past it to the handler below, and the program would
    // terminate.
    MappedCode mapped(h);
    // The unwinder must step from the callee through the generated frame,
    // whose CFA is 16 bytes further away during the call
    try {
        mapped.entry<int64_t (*)()>()();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "thrown by a run-time function");
    }
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, TheNinthDoubleGoesOnTheStack) {
    CallHarness h;
    h.define("f", doubleType, {});
    std::vector<IRType> types(9, doubleType);
    types.push_back(int64);
    types.push_back(int64);
    uint32_t callee = h.declare("g", doubleType, types, reinterpret_cast<const void*>(&weightedDoubles));
    std::vector<uint32_t> arguments;
    // Halves have exact binary representations, and so do the weighted sums, so the results can be
    // compared for equality: 307.5 from the doubles, -30 and 1100 from the integers, 1377.5 in
    // all.
    for (int value = 1; value <= 9; ++value) arguments.push_back(h.program.constDouble(value + 0.5));
    arguments.push_back(h.program.constInt64(-3));
    arguments.push_back(h.program.constInt64(100));
    h.program.createReturn(h.program.createCall(callee, arguments.data(), 11));
    h.start(false);
    h.emitBody();
    h.finish();
    EXPECT_NE(hexText(h.code.data(), h.code.data() + h.code.offset()).find("48 83 EC 10"), std::string::npos) << "one stack argument, 16 bytes";
    MappedCode mapped(h);
    EXPECT_EQ(mapped.entry<double (*)()>()(), weightedDoubles(1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, -3, 100));
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, AddressTargetsTakeTheShortestMove) {
    struct Case {
        uint64_t address;
        const char* bytes;
    };
    // The first address fits a 32-bit move, which clears the upper half of rax. The second needs
    // the full 64-bit immediate. The third is a small negative number when read as signed, so a
    // sign-extended 32-bit immediate is enough. The last two bytes of each are call rax.
    const Case cases[] = {
        {0x12345678, "B8 78 56 34 12 FF D0"},
        {0x123456789A, "48 B8 9A 78 56 34 12 00 00 00 FF D0"},
        {0xFFFFFFFFFFFFFFF0, "48 C7 C0 F0 FF FF FF FF D0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        CallHarness h;
        h.define("f", IRType(), {});
        h.program.createReturnVoid();
        DDCGFunctionCompiler& compiler = h.start(false);
        // Taken after start(), so that the prologue is not part of the compared bytes.
        uint64_t before = h.code.offset();
        std::vector<ValueRef> none, results;
        // The flag true marks the first argument as an absolute address; the test of calls to
        // labels passes a label with false.
        compiler.emitCall(c.address, true, none, results, false);
        EXPECT_EQ(hexText(h.code.data() + before, h.code.data() + h.code.offset()), c.bytes);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, CallsToLabelsArePatchedWhenTheLabelIsBound) {
    CallHarness h;
    h.define("f", IRType(), {});
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start(true);
    // Gives the function its symbol and with it a label. functionLabel() does not create one on
    // demand: for an id without a symbol it throws, as the end of this test checks.
    compiler.symbolOf(h.function);
    uint32_t label = compiler.functionLabel(h.function);
    uint64_t before = h.code.offset();
    std::vector<ValueRef> none, results;
    compiler.emitCall(label, false, none, results, false);
    h.code.bindLabel(label);
    // The label is bound directly behind the call, and a rel32 displacement counts from the end of
    // the instruction, so the patched value is 0.
    EXPECT_EQ(hexText(h.code.data() + before, h.code.data() + h.code.offset()), "E8 00 00 00 00");
    EXPECT_TRUE(containsInOrder(h.lines(), {"call .L" + std::to_string(label)}));
    try {
        compiler.functionLabel(h.function + 1);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        // XX000 is the SQLSTATE that PostgreSQL uses for internal errors.
        EXPECT_EQ(e.sqlState(), "XX000");
    }
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, NarrowArgumentsAreExtendedAndNarrowReturnsClearTheRegister) {
    // C reads 32 bits of a narrow argument: bools zero-extended, 8 and 16 bits sign-extended
    struct Case {
        IRType type;
        // A function rather than an id, because each case builds a new program and a constant
        // belongs to the program that created it.
        uint32_t (*constant)(IRProgram&);
        const char* argumentLoad;
        const char* extension;
        const char* returnLoad;
        bool narrow;
    };
    // Immediates appear unsigned in the width of the register, so the i8 value -2 is expected as
    // 256 - 2 = 254. The 32-bit case has no extension: its load already fills everything the
    // callee reads.
    const Case cases[] = {
        {IRType(IRTypeKind::Bool), [](IRProgram& p) { return p.constBool(true); }, "mov dil, 1", "movzx edi, dil", "mov al, 1", true},
        {IRType(IRTypeKind::Int8), [](IRProgram& p) { return p.constInt8(-2); }, "mov dil, 254", "movsx edi, dil", "mov al, 254", true},
        {IRType(IRTypeKind::Int16), [](IRProgram& p) { return p.constInt16(7); }, "mov di, 7", "movsx edi, di", "mov ax, 7", true},
        {IRType(IRTypeKind::Int32), [](IRProgram& p) { return p.constInt32(7); }, "mov edi, 7", "", "mov eax, 7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argumentLoad);
        CallHarness h;
        h.define("f", c.type, {});
        uint32_t callee = h.declare("g", IRType(), {c.type}, reinterpret_cast<const void*>(0x1000));
        uint32_t value = c.constant(h.program);
        h.program.createCall(callee, &value, 1);
        h.program.createReturn(value);
        h.start(true);
        h.emitBody();
        std::string text = h.lines();
        EXPECT_TRUE(containsInOrder(text, {c.argumentLoad}));
        // The extension has to lie between the load and the call; the text would also hold both
        // lines if they were emitted too late.
        if (c.narrow) EXPECT_TRUE(containsInOrder(text, {c.argumentLoad, c.extension, "call rax"}));
        EXPECT_TRUE(containsInOrder(text, {c.returnLoad, "mov rsp, rbp"}));
        // Writing al or ax leaves the other bits of rax as they were, so rax is cleared first and
        // then loaded. Writing eax clears the upper half by itself, so the 32-bit case must not
        // contain the xor.
        EXPECT_EQ(containsInOrder(text, {"xor rax, rax", c.returnLoad}), c.narrow);
    }
}
//---------------------------------------------------------------------------
namespace {
/// What observeNarrow saw
int64_t observedNarrow[6];
// The 32-bit parameters are widened to 64 bits here, signed or unsigned by type, so an argument
// whose upper bits were left unextended shows up as a wrong number. The int64 parameters only fill
// registers, which pushes d, e and f onto the stack.
void observeNarrow(int64_t, int32_t a, int32_t b, uint32_t c, int64_t, int64_t, int32_t d, int32_t e, uint32_t f) {
    const int64_t seen[6] = {a, b, c, d, e, f};
    std::copy(std::begin(seen), std::end(seen), observedNarrow);
}
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, NarrowArgumentsReachCAsExtended32BitValuesInRegistersAndOnTheStack) {
    // i8, i16 and bool, first in rsi, rdx, rcx, then in the stack slots behind six integers
    CallHarness h;
    h.define("f", IRType(), {});
    const IRType i8(IRTypeKind::Int8), i16(IRTypeKind::Int16), flag(IRTypeKind::Bool);
    uint32_t callee = h.declare("g", IRType(), {int64, i8, i16, flag, int64, int64, i8, i16, flag}, reinterpret_cast<const void*>(&observeNarrow));
    IRProgram& p = h.program;
    // The values make a wrong width or sign visible: -300 cut to 8 bits would arrive as -44, and
    // -128 and -32768 are the lowest values of their types.
    uint32_t arguments[] = {p.constInt64(0), p.constInt8(-2), p.constInt16(-300), p.constBool(true), p.constInt64(0), p.constInt64(0), p.constInt8(-128), p.constInt16(-32768), p.constBool(true)};
    p.createCall(callee, arguments, 9);
    p.createReturnVoid();
    h.start(false);
    h.emitBody();
    h.finish();
    MappedCode mapped(h);
    // Overwrites earlier results with a value that none of the expectations equals, so a call that
    // never reaches observeNarrow fails.
    std::fill(std::begin(observedNarrow), std::end(observedNarrow), 0x5555);
    mapped.entry<void (*)()>()();
    const int64_t expected[6] = {-2, -300, 1, -128, -32768, 1};
    for (unsigned index = 0; index < 6; ++index) EXPECT_EQ(observedNarrow[index], expected[index]) << "argument " << index;
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, TheEpilogueRestoresTheSavedRegisters) {
    CallHarness h;
    h.define("f", IRType(), {});
    h.program.createReturnVoid();
    h.start(true);
    uint64_t before = h.code.offset();
    h.emitBody();
    // rsp is reset to rbp first, so the register offsets do not depend on the frame size, which
    // finish() has not set here. The saved registers are then read below rsp, at most 40 bytes
    // down and so inside the red zone, before rbp is popped.
    EXPECT_EQ(hexText(h.code.data() + before, h.code.data() + h.code.offset()), "48 89 EC 48 8B 5C 24 F8 4C 8B 64 24 F0 4C 8B 6C 24 E8 4C 8B 74 24 E0 4C 8B 7C 24 D8 5D C3");
    EXPECT_EQ(h.lines(), "mov rsp, rbp\nmov rbx, qword ptr [rsp-8]\nmov r12, qword ptr [rsp-16]\nmov r13, qword ptr [rsp-24]\nmov r14, qword ptr [rsp-32]\nmov r15, qword ptr [rsp-40]\npop rbp\nret\n");
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A coroutine "task" (handle, state) under test
void defineTask(CallHarness& h, const IRType& returnType) { h.define("task", returnType, {pointer, pointer}, IRFunction::coroutineFlag); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, ACoroutineReturnsThroughItsState) {
    struct Case {
        IRType type;
        std::vector<std::string> lines;
    };
    // The result goes into the state's return values at offset 32, with the second half of a
    // 128-bit one at 40. Only then is rax loaded with the previous state from offset 24, because
    // rax also carried the result.
    const Case cases[] = {
        {int64, {"mov qword ptr [rbx+32], rax", "mov rax, qword ptr [rbx+24]", "mov rsp, rbp", "ret"}},
        {data128, {"mov qword ptr [rbx+32], rax", "mov qword ptr [rbx+40], rax", "mov rax, qword ptr [rbx+24]", "mov rsp, rbp", "ret"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.size());
        CallHarness h;
        defineTask(h, c.type);
        // The constants need more than 32 bits, so they cannot be stored as immediates and have to
        // pass through rax, as the expected lines require.
        h.program.createReturn(c.type == int64 ? h.program.constInt64(0x123456789) : h.program.constData128(0x123456789, 0x987654321));
        h.start(true);
        h.emitBody();
        EXPECT_TRUE(containsInOrder(h.lines(), c.lines));
    }
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, ACoroutineCallReadsItsResultsFromTheCalleeState) {
    CallHarness h;
    IRFunction::Parameter parameters[2] = {{pointer, "h"}, {pointer, "s"}};
    uint32_t inner = h.program.createFunction("inner", data128, parameters, 2, 0, nullptr, nullptr, IRFunction::coroutineFlag);
    h.program.setInsertBlock(h.program.createBlock(inner, "entry"));
    h.program.createReturn(h.program.constData128(1, 2));
    // Defined after inner, so that the harness's function and the insertion block now refer to the
    // task and the call below lands in its body.
    defineTask(h, data128);
    uint32_t arguments[2] = {h.argument(0), h.argument(1)};
    uint32_t result = h.program.createCall(inner, arguments, 2);
    h.program.createReturn(result);
    DDCGFunctionCompiler& compiler = h.start(true);
    // Gives inner a label, which the expectation below looks up by functionLabel().
    compiler.symbolOf(inner);
    // The call is the one point at which the task can suspend: label 0 for the start, label 1 for
    // the code behind the call.
    ASSERT_EQ(compiler.resumeLabels.size(), 2u);
    h.emitBody();
    std::string text = h.lines();
    std::string resume = ".L" + std::to_string(compiler.resumeLabels[1]) + ":";
    // The callee's state is linked to this one; this one suspends unless the callee hands back nothing
    EXPECT_TRUE(containsInOrder(text, {"mov qword ptr [rbx+32], rsi", "mov qword ptr [rsi+24], rbx", "call .L" + std::to_string(compiler.functionLabel(inner)), "test rax, rbx"}));
    // The number of the resume point is stored before the frame is torn down, and the label stands
    // behind the ret. The code after it is therefore reached by a jump on resumption or when the
    // test finds no common bit.
    EXPECT_TRUE(containsInOrder(text, {"test rax, rbx", "mov qword ptr [rbx+16], 1", "mov rsp, rbp", "ret", resume}));
    size_t after = text.find(resume);
    ASSERT_NE(after, std::string::npos);
    // Only the part behind the resume label counts, since offset 32 also occurs earlier, where the
    // callee's state is linked.
    std::string tail = text.substr(after);
    EXPECT_NE(tail.find(", qword ptr [rbx+32]\n"), std::string::npos) << tail;
    // Two steps: the callee's state is first fetched from [rbx+32], then the result from offset 32
    // of that state. Searching 20 characters further on skips the bracket of the first match, so
    // the same line cannot be counted twice.
    EXPECT_NE(tail.find("+32]\n", tail.find(", qword ptr [rbx+32]\n") + 20), std::string::npos) << tail;
    EXPECT_NE(tail.find("+40]\n"), std::string::npos) << tail;
    // Both halves stay where they were loaded: their one definition and use count twice
    EXPECT_EQ(tail.find("[rsp+"), std::string::npos) << "a half was reloaded from a slot never written:\n" << tail;
    EXPECT_EQ(compiler.resumeCounter, 1u);
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, ResumeSuspendsOnlyWhenTheValueSharesABitWithTheState) {
    struct Case {
        int64_t value;
        bool suspends;
    };
    // The state is 8-byte aligned: 1 shares no bit with it, -1 all of them
    const Case cases[] = {{0, false}, {1, false}, {-1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CallHarness h;
        defineTask(h, int64);
        h.program.createResume(h.program.constInt64(c.value));
        h.program.createReturn(h.program.constInt64(77));
        h.start(false);
        h.emitBody();
        h.finish();
        MappedCode mapped(h);
        // Zeroed, so the coroutine begins with state number 0, and aligned to 64 bytes, so the low
        // bits of its address are clear and the value 1 has no bit in common with it.
        alignas(64) uint64_t state[8] = {};
        auto* header = reinterpret_cast<Backend::CoroutineState*>(&state[0]);
        // A made-up address that serves only as a recognisable number: the coroutine hands it back
        // and the test compares it.
        uint64_t previous = 0x7000;
        header->previousState = reinterpret_cast<Backend::CoroutineState*>(previous);
        uint64_t handed = mapped.entry<uint64_t (*)(void*, void*)>()(nullptr, state);
        // On suspension the tested value itself is returned and the state number names the resume
        // point. On completion the number is still 0, the result is in the return values and the
        // previous state is returned.
        if (c.suspends) {
            EXPECT_EQ(handed, static_cast<uint64_t>(c.value));
            EXPECT_EQ(header->state, 1u);
        } else {
            EXPECT_EQ(handed, previous) << "completed: the previous state is handed back";
            EXPECT_EQ(header->returnValues[0], 77u);
            EXPECT_EQ(header->state, 0u);
        }
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A coroutine run-time function that completes at once: it hands over its
/// result in its state and returns the state it returns to
uint64_t completingCallee(void*, Backend::CoroutineState* state) {
    state->returnValues[0] = 42;
    // The caller stored its own state as previousState before the call, so this returns the
    // caller's state pointer. Tested against that same pointer it is not zero, which is why the
    // caller suspends although the callee has already finished.
    return reinterpret_cast<uint64_t>(state->previousState);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, ACallerSuspendsEvenWhenItsCalleeCompletesAndResumesWithItsResult) {
    CallHarness h;
    IRFunction::Parameter parameters[2] = {{pointer, {}}, {pointer, {}}};
    uint32_t inner = h.program.createFunction("inner", int64, parameters, 2, 0, reinterpret_cast<const void*>(&completingCallee), nullptr, IRFunction::coroutineFlag);
    // Its address becomes a constant in the generated code, so it must exist before the IR is
    // built and live until the last call of the task.
    alignas(16) Backend::CoroutineState calleeState{};
    defineTask(h, int64);
    uint32_t arguments[2] = {h.program.constPointer(0), h.program.constPointer(reinterpret_cast<uint64_t>(&calleeState))};
    h.program.createReturn(h.program.createCall(inner, arguments, 2));
    DDCGFunctionCompiler& compiler = h.start(false);
    ASSERT_EQ(compiler.resumeLabels.size(), 2u);
    // A dispatch of resume point 1 in place of the function emission's table: cmp qword ptr [rbx+16], 1; je
    uint8_t* out = h.code.reserve(CodeBuffer::instructionSpace);
    for (uint8_t byte : {0x48, 0x83, 0x7B, 0x10, 0x01}) *out++ = byte;
    h.code.setCursor(out);
    // The label is bound only when emitBody() reaches the resume point, so the jump is forward and
    // takes the near form. On the first call the state number is 0 and the jump is not taken.
    // Standing behind the prologue, the dispatch also gives a resumed call its frame and rbx.
    h.code.jumpToLabel(compiler.resumeLabels[1], 0x74, 0x84, CodeBuffer::JumpForm::Near);
    h.emitBody();
    h.finish();
    MappedCode mapped(h);
    auto task = mapped.entry<uint64_t (*)(void*, Backend::CoroutineState*)>();

    alignas(16) Backend::CoroutineState state{};
    state.previousState = reinterpret_cast<Backend::CoroutineState*>(0x7000);
    EXPECT_EQ(task(nullptr, &state), reinterpret_cast<uint64_t>(&state)) << "suspended, handing up its own state";
    EXPECT_EQ(state.state, 1u);
    EXPECT_EQ(calleeState.previousState, &state);
    // While the task is suspended, its first return value holds the pointer to the callee's state.
    // The resumed part reads it to find the result, then overwrites it with its own, 42.
    EXPECT_EQ(state.returnValues[0], reinterpret_cast<uint64_t>(&calleeState));
    // Resumed, it reads the result from the callee's state and completes
    EXPECT_EQ(task(nullptr, &state), 0x7000u);
    EXPECT_EQ(state.returnValues[0], 42u);
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, CompiledFunctionsCallEachOtherAndExceptionsCrossTheirFrames) {
    auto program = std::make_shared<IRProgram>(true);
    auto define = [&](const char* name, const IRType& returnType, std::vector<IRType> types) {
        std::vector<IRFunction::Parameter> parameters;
        for (auto& type : types) parameters.push_back({type, {}});
        uint32_t function = program->createFunction(name, returnType, parameters.data(), static_cast<uint32_t>(parameters.size()), 1, nullptr, nullptr, 0);
        // Leaves the insertion point in the new entry block, so the instructions created next
        // belong to this function. Each body has to be completed before the next define().
        program->setInsertBlock(program->createBlock(function, "entry"));
        return function;
    };
    // seventh(1, ..., 6, x, 2.5) hands back x, its first stack parameter
    uint32_t seventh = define("seventh", int64, {int64, int64, int64, int64, int64, int64, int64, doubleType});
    // Index 6 is the seventh integer, the first one that no longer fits a register. The double
    // behind it still travels in an xmm register.
    program->createReturn(program->function(seventh).arguments[6]);
    uint32_t caller = define("caller", int64, {int64});
    std::vector<uint32_t> arguments;
    for (int64_t value = 1; value <= 6; ++value) arguments.push_back(program->constInt64(value));
    arguments.push_back(program->function(caller).arguments[0]);
    arguments.push_back(program->constDouble(2.5));
    program->createReturn(program->createCall(seventh, arguments.data(), 8));
    // outer() calls inner(), which calls a throwing run-time function with a stack argument
    std::vector<IRFunction::Parameter> sevenParameters(7, IRFunction::Parameter{int64, {}});
    uint32_t thrower = program->createFunction("throwingSeven", int64, sevenParameters.data(), 7, 0, reinterpret_cast<const void*>(&throwingSeven), nullptr, 0);
    uint32_t inner = define("inner", int64, {});
    std::vector<uint32_t> sevenArguments(7, program->constInt64(3));
    program->createReturn(program->createCall(thrower, sevenArguments.data(), 7));
    uint32_t outer = define("outer", int64, {});
    program->createReturn(program->createCall(inner, nullptr, 0));

    // Machine code with its own unwind records, and the debug text assembled with its CFI directives
    for (const char* compileStatic : {"false", "true"}) {
        SCOPED_TRACE(compileStatic);
        Setting& setting = *findSetting("compilestatic");
        ASSERT_TRUE(setting.set(compileStatic));
        DDCGBackend backend;
        // Each caller stands before its callee, so the calls refer to functions that come later in
        // the list.
        const uint32_t ids[4] = {caller, seventh, outer, inner};
        backend.compile(std::shared_ptr<IRProgram>(program), ids, 4);
        // The setting is global, so it is put back as soon as the compile is done and does not
        // affect other tests.
        setting.reset();
        FunctionHandle handle{};
        auto callerEntry = reinterpret_cast<int64_t (*)(int64_t)>(backend.lookup(CallSignature::Void, caller, handle).entry);
        ASSERT_NE(callerEntry, nullptr);
        // The number needs more than 32 bits, so an argument truncated or read from the wrong
        // stack slot would not come back intact.
        EXPECT_EQ(callerEntry(-12345678901), -12345678901);
        auto outerEntry = reinterpret_cast<int64_t (*)()>(backend.lookup(CallSignature::Void, outer, handle).entry);
        ASSERT_NE(outerEntry, nullptr);
        try {
            // The exception passes two generated frames: inner, whose stack is lowered for the
            // seventh argument, and outer, whose call passes none.
            outerEntry();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "thrown by a run-time function");
        }
    }
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, BuiltinCallsReachTheCLibrary) {
    // fill(p, n): memset(p + 0, 'x', n); memcpy(p, "ab", 2)
    auto program = std::make_shared<IRProgram>(true);
    IRFunction::Parameter parameters[2] = {{pointer, "p"}, {int64, "n"}};
    uint32_t fill = program->createFunction("fill", IRType(), parameters, 2, 1, nullptr, nullptr, 0);
    program->setInsertBlock(program->createBlock(fill, "entry"));
    uint32_t p = program->function(fill).arguments[0], n = program->function(fill).arguments[1];
    // Static because the generated code holds the address of the characters as a constant.
    static const char ab[] = "ab";
    uint32_t setArguments[3] = {p, program->constInt8('x'), n}, copyArguments[3] = {p, program->constPointer(reinterpret_cast<uint64_t>(ab)), program->constInt64(2)};
    program->createCallBuiltin(IRProgram::Memset, setArguments, 3);
    program->createCallBuiltin(IRProgram::Memcpy, copyArguments, 3);
    program->createReturnVoid();
    DDCGBackend backend;
    backend.compile(std::shared_ptr<IRProgram>(program), &fill, 1);
    FunctionHandle handle{};
    auto entry = reinterpret_cast<void (*)(char*, int64_t)>(backend.lookup(CallSignature::Void, fill, handle).entry);
    ASSERT_NE(entry, nullptr);
    char buffer[8] = "0123456";
    // The fill turns "0123456" into "xxxxx56", then the copy of two characters gives "abxxx56".
    // The reverse order would lose "ab", and copying a third byte would end the string after it.
    entry(buffer, 5);
    EXPECT_STREQ(buffer, "abxxx56");
}
//---------------------------------------------------------------------------
TEST(DDCGCalls, ACompiledCoroutineSuspendsAndResumesThroughItsState) {
    // task(h, s): resume(v); return 77. Its launcher starts it; the state's resume function continues it.
    struct Case {
        int64_t value;
        bool suspends;
    };
    const Case cases[] = {{0, false}, {-1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto program = std::make_shared<IRProgram>(true);
        IRFunction::Parameter parameters[2] = {{pointer, "h"}, {pointer, "s"}};
        uint32_t task = program->createFunction("task", int64, parameters, 2, 1, nullptr, nullptr, IRFunction::coroutineFlag);
        program->setInsertBlock(program->createBlock(task, "entry"));
        program->createResume(program->constInt64(c.value));
        program->createReturn(program->constInt64(77));
        program->finalize();
        DDCGBackend backend;
        backend.compile(std::shared_ptr<IRProgram>(program), &task, 1);
        FunctionHandle handle{};
        using Entry = uint64_t (*)(void*, Backend::CoroutineState*);
        auto launcher = reinterpret_cast<Entry>(backend.lookup(CallSignature::Void, task, handle).entry);
        ASSERT_NE(launcher, nullptr);

        // Starts zeroed, so the state number and the resume function seen after a suspension were
        // set by the compiled code.
        alignas(16) Backend::CoroutineState state{};
        state.previousState = reinterpret_cast<Backend::CoroutineState*>(0x7000);
        uint64_t handed = launcher(nullptr, &state);
        if (c.suspends) {
            EXPECT_EQ(handed, static_cast<uint64_t>(c.value));
            EXPECT_EQ(state.state, 1u);
            // The second result replaces the first, so the checks below cover a coroutine that
            // completed at once as well as one that was resumed.
            handed = reinterpret_cast<Entry>(state.resumeFunc)(nullptr, &state);
        }
        EXPECT_EQ(handed, 0x7000u) << "completed: the previous state is handed back";
        EXPECT_EQ(state.returnValues[0], 77u);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGUnwind, DebugNamesAreUniqueInACompile) {
    CallHarness h;
    h.define("f", IRType(), {});
    h.program.createReturnVoid();
    uint32_t other = h.declare("g", IRType(), {}, reinterpret_cast<const void*>(0x1000));
    DDCGFunctionCompiler& compiler = h.start(true);
    compiler.nameDebugFunction(h.function);
    compiler.nameDebugFunction(other);
    // One counter serves all functions of a compile: f takes 0, g takes 1, and naming f again
    // takes 2 rather than its old number.
    EXPECT_EQ(compiler.functionSymbols.find(h.function)->value.name, "f__0");
    EXPECT_EQ(compiler.functionSymbols.find(other)->value.name, "g__1");
    EXPECT_NE(compiler.functionLabel(h.function), compiler.functionLabel(other));
    // Naming a function again (the same IR name) still gives a new name
    compiler.nameDebugFunction(h.function);
    EXPECT_EQ(compiler.functionSymbols.find(h.function)->value.name, "f__2");
}
//---------------------------------------------------------------------------
TEST(DDCGUnwind, DebugNamesAreSymbolsWhateverTheIRNameHolds) {
    // IR names carry table names: a blank, a newline or a quote must not
    // reach the assembly text, where they would end the symbol or the line
    struct Case {
        const char* irName;
        const char* symbol;
    };
    // Each byte other than a letter, digit or underscore becomes an underscore, so the two bytes
    // of the last name give two. A leading digit gets an underscore in front and an empty name
    // becomes one; then "__" and the counter follow. Each case has a new harness, so the counter
    // is 0 every time.
    const Case cases[] = {
        {"_2_map_tablescan n", "_2_map_tablescan_n__0"},
        {"scan \"t\"\n.globl evil", "scan__t___globl_evil__0"},
        {"7up", "_7up__0"},
        {"", "___0"},
        {"caf\xc3\xa9", "caf____0"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.irName);
        CallHarness h;
        h.define(c.irName, IRType(), {});
        h.program.createReturnVoid();
        DDCGFunctionCompiler& compiler = h.start(true);
        compiler.nameDebugFunction(h.function);
        EXPECT_EQ(compiler.functionSymbols.find(h.function)->value.name, c.symbol);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
