#include "HexText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/TextBufferSink.hpp"
#include "cts/ir/CoroutineFrame.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRTestSupport.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgfunctionemissiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
using talvo::test::hexText;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The prologue of every function: push rbp, mov rbp, rsp, the five stores, sub rsp with the frame size
const std::string prologueStores = "55 48 89 E5 48 89 5C 24 F8 4C 89 64 24 F0 4C 89 6C 24 E8 4C 89 74 24 E0 4C 89 7C 24 D8 48 81 EC";
//---------------------------------------------------------------------------
/// Counts the occurrences of a line in a text
size_t countOf(std::string_view text, std::string_view line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + line.size())) ++count;
    return count;
}
//---------------------------------------------------------------------------
/// A program's functions emitted one by one into one code buffer, as the
/// compile driver does, with or without the debug text
struct Emission {
    IRProgram& program;
    CodeBuffer code;
    TextBufferSink text;
    DDCGFunctionCompiler compiler;

    Emission(IRProgram& program, bool withText) : program(program), compiler(&program, code, withText ? &text : nullptr) {}
    /// Emits a function and starts the next one
    void emit(uint32_t function) {
        ASSERT_TRUE(compiler.emitFunction(function));
        compiler.resetFunctionState();
    }
    /// The bytes of [from, to)
    std::string bytes(uint64_t from, uint64_t to) const { return hexText(code.data() + from, code.data() + to); }
};
//---------------------------------------------------------------------------
/// A coroutine "task" (trampoline, state) of one block that ends unreachable,
/// its frame claiming three resume points
struct Coroutine {
    IRProgram program{true};
    uint32_t task;

    Coroutine() {
        const IRType pointer(IRTypeKind::Int8, 1);
        const IRFunction::Parameter parameters[2] = {{pointer, "trampoline"}, {pointer, "state"}};
        task = program.createFunction("task", IRType(), parameters, 2, 1, nullptr, nullptr, IRFunction::coroutineFlag);
        program.setInsertBlock(program.createBlock(task, "entry"));
        program.createUnreachable();
        program.finalize();
        program.function(task).coroutineFrame->resumePointCount = 3;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionEmission, FrameSizeCoversTheSavedRegistersInSixteenByteSteps) {
    struct Case {
        uint32_t frameArea, frameSize;
    };
    for (Case c : {Case{16, 64}, Case{24, 64}, Case{40, 80}, Case{41, 96}, Case{56, 96}, Case{57, 112}})
        EXPECT_EQ(DDCGFunctionCompiler::frameSizeFor(c.frameArea), c.frameSize) << "frame area " << c.frameArea;
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionEmission, EmptyFunctionGetsTheFullPrologueAndFrame64) {
    ProgramWithFunction f;
    f.program.createUnreachable();
    f.program.finalize();
    Emission e(f.program, false);
    e.emit(f.function);
    EXPECT_EQ(e.bytes(0, e.code.offset()), prologueStores + " 40 00 00 00 CC");
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionEmission, FrameBeyondTheStackBoundFailsTheCompile) {
    // The prologue does not probe the stack: a frame as large as a thread's
    // stack would move rsp past its guard page into other memory
    struct Case {
        uint32_t variableBytes;
        bool fits;
    };
    for (Case c : {Case{1 << 20, true}, Case{DDCGFunctionCompiler::maxFrameSize() - 64, true}, Case{DDCGFunctionCompiler::maxFrameSize(), false}, Case{64u << 20, false}}) {
        ProgramWithFunction f;
        f.program.createFunctionVar(f.function, IRType::makeArray(IRType(IRTypeKind::Int8), c.variableBytes), "buffer");
        f.program.createUnreachable();
        f.program.finalize();
        Emission e(f.program, false);
        if (c.fits) {
            EXPECT_TRUE(e.compiler.emitFunction(f.function)) << c.variableBytes;
            continue;
        }
        try {
            e.compiler.emitFunction(f.function);
            ADD_FAILURE() << "a frame for " << c.variableBytes << " bytes was emitted";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "54001") << c.variableBytes;
        }
    }
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionEmission, LastBlockHasNoNextBlock) {
    ProgramWithFunction f;
    f.program.createUnreachable();
    uint32_t second = f.program.createBlock(f.function, "second");
    f.program.setInsertBlock(second);
    f.program.createUnreachable();
    f.program.finalize();
    Emission e(f.program, false);
    ASSERT_TRUE(e.compiler.emitFunction(f.function));
    EXPECT_EQ(e.compiler.nextBlockIndex, 0xFFFFFFFFu);
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionEmission, CoroutineLauncherAndDispatchTableOfFourEntries) {
    Coroutine c;
    Emission e(c.program, false);
    e.emit(c.task);
    uint32_t launcher = e.compiler.symbolOf(c.task).label, body = e.compiler.symbolOf(c.task - 1).label;
    ASSERT_TRUE(e.code.isBound(launcher) && e.code.isBound(body));
    uint64_t start = e.code.labelOffset(launcher), bodyStart = e.code.labelOffset(body);
    // lea rax, [rip + body]; mov [rsi], rax; mov [rsi+8], rsi; xor rax, rax; mov [rsi+16], rax; jmp body
    std::string launcherBytes = e.bytes(start, bodyStart);
    EXPECT_EQ(launcherBytes.substr(0, 9), "48 8D 05 ");
    EXPECT_EQ(launcherBytes.substr(21), "48 89 06 48 89 76 08 48 31 C0 48 89 46 10 E9 00 00 00 00");
    // The body loads the state, jumps through the table and starts with the table
    std::string bodyBytes = e.bytes(bodyStart, e.code.offset());
    ASSERT_EQ(bodyBytes.substr(0, prologueStores.size()), prologueStores);
    // The table is the 16 bytes before the first block's int3, entry 0 pointing at it
    const uint8_t* end = e.code.data() + e.code.offset();
    ASSERT_EQ(end[-1], 0xCC);
    const uint8_t* table = end - 1 - 16;
    int32_t entries[4];
    std::memcpy(entries, table, sizeof(entries));
    EXPECT_EQ(entries[0], 16) << "entry 0 jumps to the first block, behind the table";
    for (int index = 1; index < 4; ++index) EXPECT_EQ(entries[index], 0) << "resume point " << index << " is not bound yet";
    EXPECT_EQ(e.compiler.resumeLabels.size(), 0u) << "reset between functions";
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionEmission, DebugTextHasOneFramePerFunction) {
    Coroutine c;
    ProgramWithFunction f;
    f.program.createUnreachable();
    f.program.finalize();
    struct Case {
        const char* name;
        IRProgram& program;
        uint32_t function;
        size_t frames;
    };
    for (Case k : {Case{"plain", f.program, f.function, 1}, Case{"coroutine", c.program, c.task, 2}}) {
        SCOPED_TRACE(k.name);
        Emission e(k.program, true);
        e.emit(k.function);
        std::string_view text = e.text.text();
        EXPECT_EQ(countOf(text, ".cfi_startproc\n"), k.frames);
        EXPECT_EQ(countOf(text, ".cfi_endproc\n"), k.frames);
        EXPECT_EQ(countOf(text, "sub rsp,64\n.cfi_adjust_cfa_offset 64\n"), 1u) << text;
        EXPECT_EQ(countOf(text, ".cfi_offset 3, -24\n.cfi_offset 12, -32\n"), 0u) << "a store line stands between";
        EXPECT_EQ(countOf(text, ".cfi_offset 15, -56\n"), 1u);
        EXPECT_EQ(countOf(text, "####  "), 0u) << "unreachable has no result";
        EXPECT_EQ(countOf(text, "int3\n"), 1u);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionEmission, NotFlipsABoolAndComplementsAnInteger) {
    struct Case {
        IRTypeKind kind;
        const char* instruction;
    };
    for (Case c : {Case{IRTypeKind::Bool, "xor bl, 1\n"}, Case{IRTypeKind::Int8, "not bl\n"}, Case{IRTypeKind::Int32, "not ebx\n"}}) {
        ProgramWithFunction f({IRType(c.kind)});
        uint32_t result = f.program.createNot(f.argument(0), "flipped");
        f.program.createStore(IRType(c.kind), result, f.program.constPointer(0), nullptr, 0);
        f.program.createUnreachable();
        f.program.finalize();
        Emission e(f.program, true);
        try {
            e.emit(f.function);
        } catch (const RuntimeException&) {
            // The store has no emitter yet: the not before it is complete
        }
        std::string_view text = e.text.text();
        SCOPED_TRACE(text);
        EXPECT_EQ(countOf(text, c.instruction), 1u);
        EXPECT_EQ(countOf(text, "####  %flipped = "), 1u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
