/*
 * Checks the code generator by building small IR programs and reading back the blocks, opcodes and
 * operand words it produced, without running them. Most tests open a function, emit something, and
 * compare instruction records or counts taken before and after. Values that must survive as
 * instructions are derived from a clock reading, because constants could be folded away. Runtime
 * functions are replaced by fake descriptors where the test is about declaring and inlining. The
 * seed setting and the counter of inline expansions are shared by the process, so the tests reset
 * them around their use.
 */
#include "cts/ir/CodeGen.hpp"
#include "CodeGenTestSupport.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace codegentest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType boolType(IRTypeKind::Bool), int8(IRTypeKind::Int8), int32(IRTypeKind::Int32), int64(IRTypeKind::Int64), doubleType(IRTypeKind::Double), bytePointer(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// Run-time functions of the tests, distinct by address
int64_t fakeFirst(int64_t value) { return value; }
// The body differs from that of fakeFirst, so a linker that merges identical functions cannot give
// both the same address. The tests of declarations depend on two addresses.
int64_t fakeSecond(int64_t value) { return value + 1; }
//---------------------------------------------------------------------------
/// The number of inline expansions
unsigned inlineExpansions = 0;
/// Emits the sum of the two arguments in place of a call
uint32_t emitSum(CodeGen& codegen, const uint32_t* arguments, uint32_t count) {
    // Counts the call before looking at the arguments, so a test can tell that the emitter was
    // asked even if no instruction came of it.
    ++inlineExpansions;
    return count == 2 ? codegen.getProgram().createAdd(arguments[0], arguments[1]) : IRValue::noValue;
}
//---------------------------------------------------------------------------
/// A descriptor of int64 (int64, int64)
RuntimeFunctionDescriptor fakeDescriptor(int64_t (*function)(int64_t), uint32_t flags) {
    // An emitter is attached just for the flag bits 8 and 0x10. With other flags there is nothing
    // to expand, whatever the inline mode says.
    return {4, "fake", "   ", reinterpret_cast<uint64_t>(function), flags, {int64, int64, int64}, (flags & 0x18) ? &emitSum : nullptr};
}
//---------------------------------------------------------------------------
/// An int64 value the code generator cannot fold: the first word of a clock reading
IRValue opaqueInt64(CodeGen& codegen) {
    // The clock call returns 128 bits, and word 0 of it is an int64 known at run time only. Each
    // use adds a call and an extract to the current block, and the first use in a program also
    // declares the clock function.
    return IRValue(&codegen, codegen.getProgram().createExtractData128(codegen.recordClock().id, 0));
}
//---------------------------------------------------------------------------
/// The setting of the random seed
Setting& seedSetting() {
    Setting* setting = findSetting("codegenrandomseed");
    EXPECT_NE(setting, nullptr);
    return *setting;
}
//---------------------------------------------------------------------------
/// Restores the random seed setting's default at the end of a test
struct SeedReset {
    // Because this sits in a destructor, the default comes back even when a failed ASSERT leaves
    // the test early.
    ~SeedReset() { seedSetting().reset(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CodeGen, IdsAreUniqueAcrossThreads) {
    // 4 threads with 100 generators each must yield 400 different ids.
    constexpr unsigned threadCount = 4, perThread = 100;
    vector<vector<uint64_t>> ids(threadCount);
    vector<thread> threads;
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back([&ids, t] {
            // Each thread appends to its own inner vector, and the outer one keeps its size, so no
            // lock is needed. The generator is a temporary: an id must stay used up after its
            // owner is gone.
            for (unsigned i = 0; i < perThread; ++i) ids[t].push_back(CodeGen().getId());
        });
    for (auto& t : threads) t.join();
    set<uint64_t> all;
    for (auto& list : ids) {
        // Ids drawn by one thread must rise, even though the other threads take numbers in
        // between.
        EXPECT_TRUE(is_sorted(list.begin(), list.end()));
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), threadCount * perThread);
    EXPECT_EQ(all.count(0), 0u);
    CodeGen first, second;
    // Consecutive ids can be expected here because the threads have been joined and nothing else
    // creates a generator in between.
    EXPECT_EQ(second.getId(), first.getId() + 1);
}
//---------------------------------------------------------------------------
TEST(CodeGen, NamesOnlyWhenKept) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        CodeGenWithFunction f(FunctionKind::Trampoline, keep);
        // A generator made without arguments keeps no names, whichever value the surrounding loop
        // is testing.
        EXPECT_EQ(CodeGen().getProgram().keepsNames(), false);
        EXPECT_EQ(f.program().keepsNames(), keep);
        EXPECT_EQ(f.nameOf(f.codegen.stringLiteral(2, "hi").id), keep ? "str hi" : "");
        // The name is given with its length: 4 characters of "dataXYZ" make "data". The text
        // therefore need not end where the name ends.
        EXPECT_EQ(f.nameOf(f.codegen.globalData("x", 1, 4, "dataXYZ").id), keep ? "data" : "");
        EXPECT_EQ(f.nameOf(f.program().function(f.function()).arguments[0]), keep ? "trampoline" : "");
        // Function names are always kept, block names never
        EXPECT_EQ(f.program().function(f.function()).name, "_" + to_string(f.codegen.getId()) + "_f");
        EXPECT_EQ(f.program().block(f.codegen.createBlock("named")).name, "");
    }
}
//---------------------------------------------------------------------------
TEST(CodeGen, BlocksAndInsertion) {
    CodeGenWithFunction f;
    uint32_t body = f.codegen.currentBlock();
    uint32_t a = f.codegen.createBlock("a");
    uint32_t b = f.codegen.createBlock("b");
    // New blocks go to the end; entering one moves it behind the insertion block
    EXPECT_EQ(f.blockOrder(), (vector<uint32_t>{body, a, b}));
    EXPECT_EQ(f.codegen.currentBlock(), body);
    // Entering b puts it right behind the body, ahead of a, although a was created first. Block
    // order thus follows the order in which code is filled in.
    f.codegen.setInsertBlock(b);
    EXPECT_EQ(f.blockOrder(), (vector<uint32_t>{body, b, a}));
    EXPECT_EQ(f.codegen.currentBlock(), b);
    // Block 0 stands for having no insertion block. Such a state counts as not terminated.
    f.codegen.setInsertBlock(0);
    EXPECT_EQ(f.codegen.currentBlock(), 0u);
    EXPECT_FALSE(f.codegen.isTerminated());
    // Without an insertion block nothing moves
    f.codegen.setInsertBlock(a);
    EXPECT_EQ(f.blockOrder(), (vector<uint32_t>{body, b, a}));
    EXPECT_EQ(f.codegen.currentBlock(), a);
}
//---------------------------------------------------------------------------
TEST(CodeGen, BranchOnlyWhenNotTerminated) {
    // The emitters are lambdas without captures, so they fit a plain function pointer. What they
    // need comes in as arguments.
    struct Case {
        const char* name;
        void (*emit)(CodeGen& codegen, uint32_t other);
        bool terminated;
    };
    // A call and a resume do not end a block, so code may follow them. The conditional branch, the
    // checked add and the switch do end it, though they name the same block for each of their
    // outcomes.
    Case cases[] = {
        {"empty", [](CodeGen&, uint32_t) {}, false},
        {"return void", [](CodeGen& cg, uint32_t) { cg.returnVoid(); }, true},
        {"return", [](CodeGen& cg, uint32_t) { cg.returnValue(cg.constUInt64Value(1)); }, true},
        {"unreachable", [](CodeGen& cg, uint32_t) { cg.unreachable(); }, true},
        {"br", [](CodeGen& cg, uint32_t other) { cg.branch(other); }, true},
        {"condbr", [](CodeGen& cg, uint32_t other) { cg.getProgram().createCondBr(cg.getProgram().createIsNull(opaqueInt64(cg).id), other, other); }, true},
        {"checked add", [](CodeGen& cg, uint32_t other) { cg.getProgram().createCheckedSAdd(opaqueInt64(cg).id, opaqueInt64(cg).id, other, other); }, true},
        {"switch", [](CodeGen& cg, uint32_t other) { cg.switchOn(opaqueInt64(cg), nullptr, 0, other); }, true},
        {"call", [](CodeGen& cg, uint32_t) { cg.recordClock(); }, false},
        {"resume", [](CodeGen& cg, uint32_t) { cg.resume(cg.constUInt64Value(0)); }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeGenWithFunction f;
        uint32_t other = f.codegen.createBlock("other");
        uint32_t body = f.codegen.currentBlock();
        c.emit(f.codegen, other);
        // Counted after the case's own instructions, so the comparison below measures the extra
        // branch alone.
        size_t before = f.instructions(body).size();
        EXPECT_EQ(f.codegen.isTerminated(), c.terminated);
        // branch must be silent on a block that already ended, since a second terminator would
        // make the block malformed. Callers can therefore close a block without asking first.
        f.codegen.branch(other);
        vector<uint32_t> after = f.instructions(body);
        if (c.terminated) {
            EXPECT_EQ(after.size(), before);
        } else {
            ASSERT_EQ(after.size(), before + 1);
            EXPECT_EQ(f.program().opcodeOf(after.back()), IROpcode::Br);
            // Word 6 of a branch record is the target block.
            EXPECT_EQ(f.word(after.back(), 6), other);
        }
    }
}
//---------------------------------------------------------------------------
TEST(CodeGen, SwitchUsesInt32Cases) {
    CodeGenWithFunction f;
    uint32_t one = f.codegen.createBlock("one"), two = f.codegen.createBlock("two"), other = f.codegen.createBlock("other");
    // The switch value is 64 bits wide on purpose: the case constants are 32 bits all the same.
    IRValue value = opaqueInt64(f.codegen);
    ASSERT_EQ(f.program().typeCodeOf(value.id), IRTypeCode::Int64);
    CodeGen::SwitchCase cases[] = {{1, one}, {-2, two}};
    f.codegen.switchOn(value, cases, 2, other);
    uint32_t record = f.instructions(f.codegen.currentBlock()).back();
    ASSERT_EQ(f.program().opcodeOf(record), IROpcode::Switch);
    // Operands are four-byte words from byte 6 on. With two cases the count is at 6, the value at
    // 10, the constants at 14 and 18, the targets at 22 and 26 and the default at 30. The
    // constants come as one group and the targets as the next, not as pairs.
    EXPECT_EQ(f.word(record, 6), 2u);
    EXPECT_EQ(f.word(record, 10), value.id);
    EXPECT_EQ(f.word(record, 14), f.program().constInt32(1));
    EXPECT_EQ(f.word(record, 18), f.program().constInt32(-2));
    EXPECT_EQ(f.word(record, 22), one);
    EXPECT_EQ(f.word(record, 26), two);
    EXPECT_EQ(f.word(record, 30), other);
}
//---------------------------------------------------------------------------
TEST(CodeGen, Phi) {
    CodeGenWithFunction f;
    uint32_t a = f.codegen.createBlock("a"), b = f.codegen.createBlock("b");
    IRValue x = opaqueInt64(f.codegen);
    // Taken after x was made, so its instructions do not blur the check that a single entry
    // appends nothing.
    size_t before = f.instructions(f.codegen.currentBlock()).size();
    // One entry: its value, nothing appended
    CodeGen::PhiEntry single[] = {{a, x}};
    EXPECT_EQ(f.codegen.phi(single, 1).id, x.id);
    EXPECT_EQ(f.instructions(f.codegen.currentBlock()).size(), before);
    // Two entries of the same value still make a phi
    CodeGen::PhiEntry pair[] = {{a, x}, {b, x}};
    IRValue merged = f.codegen.phi(pair, 2);
    EXPECT_EQ(merged.codegen, &f.codegen);
    ASSERT_EQ(f.program().opcodeOf(merged.id), IROpcode::Phi);
    EXPECT_EQ(f.program().typeCodeOf(merged.id), IRTypeCode::Int64);
    // The incoming value is looked up by its block, so the check does not depend on the order of
    // the entries in the record.
    EXPECT_EQ(phiIncomingFor(f.program().record(merged.id), a), x.id);
    EXPECT_EQ(phiIncomingFor(f.program().record(merged.id), b), x.id);
}
//---------------------------------------------------------------------------
TEST(CodeGen, PhiNullable) {
    CodeGenWithFunction f;
    IRProgram& program = f.program();
    uint32_t a = f.codegen.createBlock("a"), b = f.codegen.createBlock("b"), c = f.codegen.createBlock("c");
    uint32_t x = program.constInt32(1), y = program.constInt32(2), z = program.constInt32(3);
    // Serves as a null indicator that is a real instruction and can be told from the constants
    // true and false.
    uint32_t isNull = program.createIsNull(opaqueInt64(f.codegen).id);
    const TypeWord integer = (TypeWord(4) << 56) | 1;
    // Only the last entry has a null indicator; the first entry's type word stays, the smallest marker wins
    NullablePhiEntry entries[] = {{a, {&f.codegen, x, SQLValue::noValue, integer, 2}}, {b, {&f.codegen, y, SQLValue::noValue, TypeWord(5) << 56, 1}}, {c, {&f.codegen, z, isNull, integer, 2}}};
    // Expected from the three entries: the type word of the first, although the second has another
    // one, and the lifetime min(2, 1, 2) = 1.
    SQLValue merged = phiNullable(f.codegen, entries, 3);
    EXPECT_EQ(merged.codegen, &f.codegen);
    EXPECT_EQ(merged.type, integer);
    EXPECT_EQ(merged.lifetime, 1);
    ASSERT_EQ(program.opcodeOf(merged.value), IROpcode::Phi);
    EXPECT_EQ(program.typeCodeOf(merged.value), IRTypeCode::Int32);
    EXPECT_EQ(phiIncomingFor(program.record(merged.value), c), z);
    ASSERT_NE(merged.isNull, SQLValue::noValue);
    const uint8_t* nullPhi = program.record(merged.isNull);
    EXPECT_EQ(IRInstruction::typeCode(nullPhi), IRTypeCode::Bool);
    // One entry with an indicator forces a bool phi, and a phi needs a value for each predecessor.
    // The entries without an indicator therefore bring the constant false, meaning not null.
    EXPECT_EQ(phiIncomingFor(nullPhi, a), program.constBool(false));
    EXPECT_EQ(phiIncomingFor(nullPhi, b), program.constBool(false));
    EXPECT_EQ(phiIncomingFor(nullPhi, c), isNull);

    // Without null indicators no bool phi; one entry comes back unchanged
    entries[2].value.isNull = SQLValue::noValue;
    // With the last indicator removed, the result has none either, so later code needs no null
    // check.
    EXPECT_EQ(phiNullable(f.codegen, entries, 3).isNull, SQLValue::noValue);
    // Passes the middle entry alone by moving the array start. Its own type word and lifetime come
    // back, which shows that nothing was merged in.
    SQLValue single = phiNullable(f.codegen, entries + 1, 1);
    EXPECT_EQ(single.value, y);
    EXPECT_EQ(single.type, TypeWord(5) << 56);
    EXPECT_EQ(single.lifetime, 1);
}
//---------------------------------------------------------------------------
TEST(CodeGen, StringLiteralNames) {
    struct Case {
        const char* name;
        string bytes;
        string expected;
    };
    // Names replace bytes that cannot be printed by spaces: the six bytes of the second row become
    // "a b" and three spaces. The prefix "str " counts towards the limit of 32, which leaves 28 of
    // the 40 letters. The string objects get explicit lengths, so the bytes are not taken to end
    // at a terminator.
    Case cases[] = {
        {"plain", "hello", "str hello"},
        {"control and high bytes", string("a\nb\x01\x80\xff", 6), "str a b   "},
        {"cut to 32 bytes", string(40, 'q'), "str " + string(28, 'q')},
        {"empty", "", "str "},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeGenWithFunction f;
        IRPtr literal = f.codegen.stringLiteral(c.bytes.size(), c.bytes.data());
        EXPECT_EQ(f.nameOf(literal.id), c.expected);
        EXPECT_EQ(f.program().typeCodeOf(literal.id), IRTypeCode::Ptr);
        // The shortened or cleaned text is the name alone. The stored bytes must be the full
        // original ones.
        EXPECT_EQ(memcmp(globalDataBytes(f.program().record(literal.id), f.program()), c.bytes.data(), c.bytes.size()), 0);
        // Equal bytes give the same global, under its first name
        EXPECT_EQ(f.codegen.globalData(c.bytes.data(), c.bytes.size(), 5, "other").id, literal.id);
    }
}
//---------------------------------------------------------------------------
TEST(CodeGen, StringValues) {
    CodeGenWithFunction f;
    IRProgram& program = f.program();
    // Twelve bytes: one d128 constant, length and bytes inline
    IRData128 inlineValue = f.codegen.stringValue(12, "abcdefghijkl");
    ASSERT_EQ(program.opcodeOf(inlineValue.id), IROpcode::Const);
    EXPECT_EQ(program.typeCodeOf(inlineValue.id), IRTypeCode::Data128);
    // The low word holds the length in its lower half and the first four bytes in its upper half.
    // "abcd" reads as 0x64636261 because the first character is the lowest byte. The remaining
    // eight bytes fill the high word.
    uint64_t expectedLow = 12 | (uint64_t(0x64636261) << 32);
    uint64_t expectedHigh;
    memcpy(&expectedHigh, "efghijkl", 8);
    // Asking the program for the same constant again gives the same id, so comparing ids compares
    // the contents.
    EXPECT_EQ(inlineValue.id, program.constData128(expectedLow, expectedHigh));
    // Thirteen bytes: a header-pointer pair over an unnamed global; equal texts share it
    IRData128 longValue = f.codegen.stringValue(13, "abcdefghijklm");
    ASSERT_EQ(program.opcodeOf(longValue.id), IROpcode::HeaderPtrPair);
    // The header of a long string has the same layout, the length 13 and the first four bytes.
    // Just the second word changes its role, from text to the address of the text.
    EXPECT_EQ(IRInstruction::doubleWord(program.record(longValue.id), 6), 13 | (uint64_t(0x64636261) << 32));
    // The header takes eight bytes from byte 6 on, so the global's id follows at 14.
    uint32_t global = f.word(longValue.id, 14);
    EXPECT_EQ(f.nameOf(global), "");
    EXPECT_EQ(memcmp(globalDataBytes(program.record(global), program), "abcdefghijklm", 13), 0);
    EXPECT_EQ(f.codegen.stringValue(13, "abcdefghijklm").id, longValue.id);
    EXPECT_EQ(f.codegen.stringValue(0, "").id, program.constData128(0, 0));

    // Known at compile time up to the length limit
    auto inlineBytes = f.codegen.constantString(inlineValue, 12);
    // The limit is inclusive: a text of 12 bytes is delivered for the limit 12 and withheld for
    // 11. The long text behaves alike at 13 and 12.
    ASSERT_TRUE(inlineBytes.has_value());
    EXPECT_EQ((*inlineBytes)[0], expectedLow);
    EXPECT_EQ((*inlineBytes)[1], expectedHigh);
    EXPECT_FALSE(f.codegen.constantString(inlineValue, 11).has_value());
    auto longBytes = f.codegen.constantString(longValue, 13);
    ASSERT_TRUE(longBytes.has_value());
    // For a long string the second word is an address that can be read right here, during
    // compilation.
    EXPECT_EQ(memcmp(reinterpret_cast<const char*>((*longBytes)[1]), "abcdefghijklm", 13), 0);
    EXPECT_FALSE(f.codegen.constantString(longValue, 12).has_value());
    // An integer constant is not a string, and the generous limit makes sure that the length is
    // not the reason for the empty result.
    EXPECT_FALSE(f.codegen.constantString(f.codegen.constUInt64Value(5), 100).has_value());

    // The length of a value that is not constant: extract the first word, truncate it
    IRValue built(&f.codegen, program.createBuildData128(opaqueInt64(f.codegen).id, program.constInt64(0)));
    // The low word of this value is opaque, so the length cannot be folded. Truncating to 32 bits
    // drops the text bytes that share the word with the length.
    IRUInt32 length = f.codegen.stringLength(built);
    ASSERT_EQ(program.opcodeOf(length.id), IROpcode::Trunc);
    EXPECT_EQ(program.typeCodeOf(length.id), IRTypeCode::Int32);
    uint32_t extracted = f.word(length.id, 6);
    EXPECT_EQ(program.opcodeOf(extracted), IROpcode::ExtractData128);
    EXPECT_EQ(f.word(extracted, 6), built.id);
}
//---------------------------------------------------------------------------
TEST(CodeGen, CallRuntimeInlinesByMode) {
    using Mode = CodeGen::InlineMode;
    struct Case {
        const char* name;
        uint32_t flags;
        Mode mode;
        bool inlined;
    };
    // Cheap mode expands flag 8 and leaves 0x10 as a call, All expands both, and None expands
    // neither. The flags 1, 2 and 4 come without an emitter and stay calls. For "cheap, all" an
    // emitter exists, so it is the mode that holds it back.
    Case cases[] = {
        {"none, plain", 0, Mode::None, false},     {"none, cheap", 8, Mode::None, false},      {"none, all", 0x10, Mode::None, false},
        {"cheap, plain", 0, Mode::Cheap, false},   {"cheap, cheap", 8, Mode::Cheap, true},     {"cheap, all", 0x10, Mode::Cheap, false},
        {"all, plain", 0, Mode::All, false},       {"all, cheap", 8, Mode::All, true},         {"all, all", 0x10, Mode::All, true},
        {"all, read none", 1, Mode::All, false},   {"cheap, no return", 2, Mode::Cheap, false}, {"cheap, read only", 4, Mode::Cheap, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeGenWithFunction f;
        // Cheap is the mode of a new generator, checked before the case sets its own.
        EXPECT_EQ(f.codegen.getInlineMode(), Mode::Cheap);
        f.codegen.setInlineMode(c.mode);
        RuntimeFunctionDescriptor descriptor = fakeDescriptor(&fakeFirst, c.flags);
        uint32_t x = opaqueInt64(f.codegen).id;
        uint32_t arguments[] = {x, x};
        // Counted after x was made, because the clock function behind x is declared at that point
        // and must not be taken for the fake one.
        uint32_t functions = f.program().functionCount();
        // The counter is a global that keeps its value between cases, so it starts from zero for
        // each.
        inlineExpansions = 0;
        uint32_t result = f.codegen.callRuntime(descriptor, arguments, 2);
        EXPECT_EQ(inlineExpansions, c.inlined ? 1u : 0u);
        if (c.inlined) {
            EXPECT_EQ(f.program().opcodeOf(result), IROpcode::Add);
            // An inlined call leaves no trace of the runtime function, not even a declaration.
            EXPECT_EQ(f.program().functionCount(), functions);
            continue;
        }
        ASSERT_EQ(f.program().opcodeOf(result), IROpcode::Call);
        ASSERT_EQ(f.program().functionCount(), functions + 1);
        const IRFunction& declared = f.program().function(f.callee(result));
        EXPECT_EQ(declared.name, "fake");
        // The declaration carries the real address of the C++ function, which is what ties the
        // emitted call to it.
        EXPECT_EQ(declared.runtimeAddress, reinterpret_cast<const void*>(&fakeFirst));
        EXPECT_STREQ(declared.descriptorText, "   ");
        EXPECT_EQ(declared.flags, c.flags);
        EXPECT_EQ(declared.entry, 1);
        // First block 0 means that the function has no body in this program.
        EXPECT_EQ(declared.firstBlock, 0u);
        EXPECT_EQ(f.program().type(declared.returnType), int64);
        ASSERT_EQ(declared.arguments.size(), 2u);
        EXPECT_EQ(f.nameOf(declared.arguments[0]), "");
        EXPECT_EQ(f.program().typeCodeOf(declared.arguments[1]), IRTypeCode::Int64);
        // A call record holds the callee, then the argument count at 10 and the arguments from 14
        // on.
        EXPECT_EQ(f.word(result, 10), 2u);
        EXPECT_EQ(f.word(result, 14), x);
        EXPECT_EQ(f.program().typeCodeOf(result), IRTypeCode::Int64);
    }
}
//---------------------------------------------------------------------------
TEST(CodeGen, CallRuntimeDeclaresOncePerAddress) {
    CodeGenWithFunction f;
    // alias is a second descriptor object for the same address. It shows that declarations are
    // found by address and not by descriptor.
    RuntimeFunctionDescriptor first = fakeDescriptor(&fakeFirst, 0), alias = fakeDescriptor(&fakeFirst, 0), second = fakeDescriptor(&fakeSecond, 0);
    uint32_t x = opaqueInt64(f.codegen).id;
    uint32_t arguments[] = {x, x};
    uint32_t functions = f.program().functionCount();
    uint32_t a = f.codegen.callRuntime(first, arguments, 2);
    uint32_t b = f.codegen.callRuntime(first, arguments, 2);
    uint32_t c = f.codegen.callRuntime(alias, arguments, 2);
    // Two calls with equal arguments stay two instructions; what is shared is the declaration they
    // refer to.
    EXPECT_NE(a, b);
    EXPECT_EQ(f.callee(a), f.callee(b));
    EXPECT_EQ(f.callee(a), f.callee(c));
    EXPECT_EQ(f.program().functionCount(), functions + 1);
    // Another address is another declaration, even under the same name
    uint32_t d = f.codegen.callRuntime(second, arguments, 2);
    EXPECT_NE(f.callee(d), f.callee(a));
    EXPECT_EQ(f.program().functionCount(), functions + 2);
    // Calls from a nested function reuse the declaration
    {
        // While this builder lives, code goes into the nested function. It therefore needs a value
        // y of its own, since x belongs to the outer function.
        FunctionBuilder nested(f.codegen, FunctionName("aux", 0), IRType(), nullptr, 0, FunctionKind::Plain);
        uint32_t y = opaqueInt64(f.codegen).id;
        uint32_t nestedArguments[] = {y, y};
        EXPECT_EQ(f.callee(f.codegen.callRuntime(first, nestedArguments, 2)), f.callee(a));
    }
    // Only the nested function was added
    EXPECT_EQ(f.program().functionCount(), functions + 3);
}
//---------------------------------------------------------------------------
TEST(CodeGen, CallRuntimeResultAsBytePointerOutsideCoroutines) {
    struct Case {
        const char* name;
        FunctionKind caller;
        IRType declared;
    };
    // The descriptor says int64 in both rows. With flag 0x20 set, a caller that is no coroutine
    // gets the function declared as returning a byte pointer, while a coroutine keeps the declared
    // type.
    Case cases[] = {
        {"plain caller", FunctionKind::Trampoline, bytePointer},
        {"coroutine caller", FunctionKind::Coroutine, int64},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeGenWithFunction f(c.caller);
        RuntimeFunctionDescriptor descriptor = fakeDescriptor(&fakeFirst, 0x20);
        uint32_t x = opaqueInt64(f.codegen).id;
        uint32_t arguments[] = {x, x};
        uint32_t functions = f.program().functionCount();
        uint32_t call = f.codegen.callRuntime(descriptor, arguments, 2);
        const IRFunction& declared = f.program().function(f.callee(call));
        EXPECT_EQ(f.program().type(declared.returnType), c.declared);
        EXPECT_EQ(f.program().typeCodeOf(call), c.declared.typeCode());
        // The declaration is no coroutine and has no companion
        EXPECT_FALSE(declared.isCoroutine());
        // Declaring the function adds one entry, even when the caller is a coroutine.
        EXPECT_EQ(f.program().functionCount(), functions + 1);
        // The first call decides for all later calls
        FunctionBuilder other(f.codegen, FunctionName("other", 0), IRType(), nullptr, 0, c.caller == FunctionKind::Coroutine ? FunctionKind::Plain : FunctionKind::Coroutine);
        // The second caller is of the opposite kind and would have chosen the other return type.
        // It has to accept the existing declaration, so code that uses the result must look at the
        // type it really has.
        uint32_t y = opaqueInt64(f.codegen).id;
        uint32_t otherArguments[] = {y, y};
        EXPECT_EQ(f.program().typeCodeOf(f.codegen.callRuntime(descriptor, otherArguments, 2)), c.declared.typeCode());
    }
}
//---------------------------------------------------------------------------
TEST(CodeGen, DebuggingOperations) {
    using D = RuntimeFunctions::Descriptors;
    /// The parameters of the function the operations are emitted into
    struct Values {
        IRValue i, l, d, p;
    };
    struct Case {
        const char* name;
        void (*emit)(CodeGen& codegen, const Values& values);
        const RuntimeFunctionDescriptor& called;
        vector<IROpcode> opcodes;
    };
    // The bool picks between two runtime functions, such as printInt64 for true and
    // printInt64Result for false. A 32-bit argument is widened first, with its sign for printInt64
    // and with zeros for printUInt64. A 64-bit one is passed on as it is.
    Case cases[] = {
        {"newline", [](CodeGen& cg, const Values&) { cg.printNewline(true); }, D::printNl, {IROpcode::Call}},
        {"newline result", [](CodeGen& cg, const Values&) { cg.printNewline(false); }, D::printNlResult, {IROpcode::Call}},
        {"int64 of int32", [](CodeGen& cg, const Values& v) { cg.printInt64(v.i.id, true); }, D::printInt64, {IROpcode::SExt, IROpcode::Call}},
        {"int64 result", [](CodeGen& cg, const Values& v) { cg.printInt64(v.i.id, false); }, D::printInt64Result, {IROpcode::SExt, IROpcode::Call}},
        {"int64 of int64", [](CodeGen& cg, const Values& v) { cg.printInt64(v.l.id, true); }, D::printInt64, {IROpcode::Call}},
        {"uint64 of int32", [](CodeGen& cg, const Values& v) { cg.printUInt64(v.i.id, true); }, D::printUInt64, {IROpcode::ZExt, IROpcode::Call}},
        {"uint64 result", [](CodeGen& cg, const Values& v) { cg.printUInt64(v.i.id, false); }, D::printUInt64Result, {IROpcode::ZExt, IROpcode::Call}},
        {"double", [](CodeGen& cg, const Values& v) { cg.printDouble(v.d.id, true); }, D::printDouble, {IROpcode::Call}},
        {"double result", [](CodeGen& cg, const Values& v) { cg.printDouble(v.d.id, false); }, D::printDoubleResult, {IROpcode::Call}},
        {"pointer", [](CodeGen& cg, const Values& v) { cg.printPtr(v.p.id, true); }, D::printPtr, {IROpcode::Call}},
        {"pointer result", [](CodeGen& cg, const Values& v) { cg.printPtr(v.p.id, false); }, D::printPtrResult, {IROpcode::Call}},
        {"string", [](CodeGen& cg, const Values&) { cg.printString("hello", true); }, D::printString, {IROpcode::Call}},
        {"string result", [](CodeGen& cg, const Values&) { cg.printString(3, "abc", false); }, D::printStringResult, {IROpcode::Call}},
        {"break", [](CodeGen& cg, const Values&) { cg.debugBreak(); }, D::debugBreak, {IROpcode::Call}},
        {"clock", [](CodeGen& cg, const Values&) { cg.recordClock(); }, D::recordClock, {IROpcode::Call}},
        {"clock difference", [](CodeGen& cg, const Values&) { IRValue start = cg.recordClock(); cg.diffClock(start.id, cg.recordClock().id); }, D::diffClock, {IROpcode::Call, IROpcode::Call, IROpcode::Call}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The builder fills these fields through the pointers in the parameter list. They are
        // valid once it has been constructed, so the emitter has to run after it.
        Values values;
        CodeGen codegen(true);
        FunctionBuilder::Parameter parameters[] = {{"i", int32, &values.i}, {"l", int64, &values.l}, {"d", doubleType, &values.d}, {"p", bytePointer, &values.p}};
        FunctionBuilder builder(codegen, FunctionName("f", 1), IRType(), parameters, 4, FunctionKind::Plain);
        c.emit(codegen, values);
        IRProgram& program = codegen.getProgram();
        vector<IROpcode> opcodes;
        for (uint32_t id : program.block(codegen.currentBlock()).instructions) opcodes.push_back(program.opcodeOf(id));
        EXPECT_EQ(opcodes, c.opcodes);
        // The last instruction is the call under test. For the clock difference, the two readings
        // come before it.
        uint32_t call = program.block(codegen.currentBlock()).instructions.back();
        const uint8_t* record = program.record(call);
        const IRFunction& declared = program.function(IRInstruction::word(record, 6));
        EXPECT_EQ(declared.runtimeAddress, reinterpret_cast<const void*>(c.called.function));
        EXPECT_EQ(declared.name, c.called.methodName());
        // Entry 0 of the signature is the return type and the parameters start at 1. That is why
        // the argument count is one less than the size and the loop below compares with index + 1.
        EXPECT_EQ(program.typeCodeOf(call), c.called.signature[0].typeCode());
        // The arguments have the parameter types
        ASSERT_EQ(IRInstruction::word(record, 10), c.called.signature.size() - 1);
        for (uint32_t index = 0; index + 1 < c.called.signature.size(); ++index) EXPECT_EQ(program.typeCodeOf(IRInstruction::word(record, 14 + 4 * index)), c.called.signature[index + 1].typeCode()) << index;
    }
}
//---------------------------------------------------------------------------
TEST(CodeGen, PrintStringPassesLiteralAndLength) {
    CodeGenWithFunction f;
    f.codegen.printString("hello", true);
    uint32_t call = f.instructions(f.codegen.currentBlock()).back();
    uint32_t literal = f.word(call, 14);
    EXPECT_EQ(f.nameOf(literal), "str hello");
    EXPECT_EQ(memcmp(globalDataBytes(f.program().record(literal), f.program()), "hello", 5), 0);
    // printString measured the text itself and passes the length 5 as an int32 beside the literal,
    // so the callee need not look for an end.
    EXPECT_EQ(f.word(call, 18), f.program().constInt32(5));
}
//---------------------------------------------------------------------------
TEST(CodeGen, ComplexityEstimate) {
    // The builder brings the first block, so the loop adds blocks - 1 more. The function is closed
    // when the lambda returns, and the next one can be opened.
    auto build = [](CodeGen& codegen, uint32_t blocks) {
        FunctionBuilder builder(codegen, FunctionName("g", 1), IRType(), nullptr, 0, FunctionKind::Plain);
        for (uint32_t index = 1; index < blocks; ++index) codegen.createBlock("more");
    };
    {
        CodeGen codegen;
        // An empty program already counts 2, so this base appears in the sums below.
        EXPECT_EQ(codegen.complexityEstimate(), 2u);
        // Declarations do not count
        codegen.getProgram().createFunction("declared", IRType(), nullptr, 0, 1, reinterpret_cast<const void*>(&fakeFirst), " ", 0);
        build(codegen, 1);
        build(codegen, 25);
        // The sums fit 1 + blocks / 10 in whole numbers for each function: one block adds 1 + 0 =
        // 1 and 25 blocks add 1 + 2 = 3.
        EXPECT_EQ(codegen.complexityEstimate(), 2u + 1 + 3);
        // 500 blocks is the largest size tested that is still counted normally, adding 1 + 50 =
        // 51.
        build(codegen, 500);
        EXPECT_EQ(codegen.complexityEstimate(), 2u + 1 + 3 + 51);
    }
    {
        CodeGen codegen;
        build(codegen, 3);
        // One block more than 500 lifts the whole estimate to the largest 32-bit value, whatever
        // the other functions add.
        build(codegen, 501);
        EXPECT_EQ(codegen.complexityEstimate(), 0xFFFFFFFFu);
    }
}
//---------------------------------------------------------------------------
TEST(CodeGen, RandomSeedSetting) {
    // Declared first, so it is destroyed last and puts the default back after the test has
    // finished with the setting.
    SeedReset restore;
    Setting& setting = seedSetting();
    EXPECT_EQ(setting.typeName(), "uint64");
    EXPECT_EQ(describeSetting(setting), "Seed to be used by the codegen for random numbers. Set to empty or 0 for a non-deterministic seed. (uint64)");
    // The products wrap modulo 2^64. The id enters the state as well, so two generators with the
    // same fixed seed still start differently.
    auto expected = [](const CodeGen& codegen, uint64_t effective) { return (codegen.getId() * 0x1000000000FULL) ^ (effective * 0xAA2421E66F030367ULL) ^ 0x450F8D6FC8D3C498ULL; };

    // A fixed seed: the state depends only on the id
    ASSERT_TRUE(setting.set("42"));
    EXPECT_EQ(setting.valueText(), "42");
    CodeGen a, b;
    EXPECT_EQ(a.randomSeed(), expected(a, 42));
    EXPECT_EQ(b.randomSeed(), expected(b, 42));
    // A change is seen by the next seed; a text that does not parse keeps the value
    ASSERT_TRUE(setting.set("7"));
    // The same generator is asked again, which shows that the setting is read for each seed and
    // not remembered from the generator's construction.
    EXPECT_EQ(a.randomSeed(), expected(a, 7));
    // The refused text begins with a letter. set reports the failure, and both the stored value
    // and the seed stay at 7.
    EXPECT_FALSE(setting.set("x7"));
    EXPECT_EQ(setting.valueText(), "7");
    EXPECT_EQ(a.randomSeed(), expected(a, 7));

    // Seed 0: one 32-bit draw per process, the same for every CodeGen until the setting changes
    setting.reset();
    EXPECT_EQ(setting.valueText(), "0");
    // With the inverse, the seed that went into a state can be worked out again. An inverse exists
    // because the factor is odd.
    const uint64_t inverse = [] {
        // The multiplicative inverse modulo 2^64 of the odd seed factor, by Newton's iteration
        uint64_t factor = 0xAA2421E66F030367ULL, x = factor;
        // An odd number is its own inverse in the lowest 3 bits, since its square is 1 modulo 8.
        // Each step doubles the correct bits: 6, 12, 24, 48, 96. Five steps thus cover 64 bits,
        // and the sixth changes nothing.
        for (int step = 0; step < 6; ++step) x *= 2 - factor * x;
        return x;
    }();
    // Takes off the id part and the constant by xor, which leaves the seed times the factor, and
    // multiplies by the inverse to get the seed itself.
    uint64_t drawA = (a.randomSeed() ^ (a.getId() * 0x1000000000FULL) ^ 0x450F8D6FC8D3C498ULL) * inverse;
    uint64_t drawB = (b.randomSeed() ^ (b.getId() * 0x1000000000FULL) ^ 0x450F8D6FC8D3C498ULL) * inverse;
    EXPECT_EQ(drawA, drawB);
    // Without a wrong step above, the recovered number fits into 32 bits. Almost no other 64-bit
    // result would, so this also guards the calculation.
    EXPECT_LE(drawA, 0xFFFFFFFFu);
}
//---------------------------------------------------------------------------
TEST(CodeGen, RandomUInt64StepsTheSharedStateByCompareAndExchange) {
    CodeGenWithFunction f;
    unsigned sourceCalls = 0;
    // Any constant will do as the address, because the emitted code is inspected and not run.
    uint32_t statePointer = f.program().constPointer(0x1000);
    CodeGen* codegen = &f.codegen;
    // The source is asked while code is generated and returns an IR pointer to the state. The
    // counter shows how often that happens.
    CodeGen::RandomStateSource source = [&sourceCalls, codegen, statePointer] {
        ++sourceCalls;
        return IRPtr(codegen, statePointer);
    };
    f.codegen.setRandomStateSource(std::move(source));
    // The setter takes the source over, which leaves the caller's variable empty.
    EXPECT_FALSE(static_cast<bool>(source));
    uint32_t entry = f.codegen.currentBlock();
    IRUInt64 value = f.codegen.randomUInt64();
    EXPECT_EQ(sourceCalls, 1u);
    IRProgram& program = f.program();
    // Workers share the state: it is read atomically, and the loop steps the
    // state it found until the exchange replaces exactly that state
    vector<uint32_t> blocks = f.blockOrder();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], entry);
    uint32_t loop = blocks[1], done = blocks[2];
    EXPECT_EQ(f.opcodes(entry), (vector<IROpcode>{IROpcode::AtomicLoad, IROpcode::Br}));
    // Three shift and xor pairs compute the next state, and the exchange tries to store it. The
    // exchange's flag is then inverted for the branch that either repeats the loop or leaves it.
    // The indexes into ids below follow this list, so a changed sequence moves them too.
    EXPECT_EQ(f.opcodes(loop), (vector<IROpcode>{IROpcode::Phi, IROpcode::LShr, IROpcode::Xor, IROpcode::Shl, IROpcode::Xor, IROpcode::LShr, IROpcode::Xor, IROpcode::AtomicCmpXchg, IROpcode::OverflowResult, IROpcode::Not, IROpcode::CondBr}));
    EXPECT_EQ(f.opcodes(done), (vector<IROpcode>{IROpcode::Mul}));
    uint32_t initial = f.instructions(entry)[0];
    vector<uint32_t> ids = f.instructions(loop);
    uint32_t phi = ids[0], exchange = ids[7];
    EXPECT_EQ(program.typeCodeOf(initial), IRTypeCode::Int64);
    EXPECT_EQ(f.word(initial, 14), statePointer);
    EXPECT_EQ(phiIncomingFor(program.record(phi), entry), initial);
    // On a repeat the phi takes the value the exchange has found, so the state does not have to be
    // loaded a second time.
    EXPECT_EQ(phiIncomingFor(program.record(phi), loop), exchange);
    // The shifts by 12, 25 and 27, each xor-ed into the running state
    EXPECT_EQ(f.word(ids[1], 6), phi);
    EXPECT_EQ(f.word(ids[1], 10), program.constInt64(12));
    EXPECT_EQ(f.word(ids[3], 10), program.constInt64(25));
    EXPECT_EQ(f.word(ids[5], 10), program.constInt64(27));
    // These two checks prove the chain: each xor works on the result of the one before. Applied to
    // the phi instead, the shifts would not build on each other.
    EXPECT_EQ(f.word(ids[4], 6), ids[2]);
    EXPECT_EQ(f.word(ids[6], 6), ids[4]);
    // Expected the state found, replaced by its successor
    EXPECT_EQ(f.word(exchange, 10), phi);
    EXPECT_EQ(f.word(exchange, 14), ids[6]);
    EXPECT_EQ(f.word(exchange, 18), statePointer);
    uint32_t multiply = f.instructions(done)[0];
    EXPECT_EQ(value.id, multiply);
    EXPECT_EQ(value.codegen, &f.codegen);
    // The product is made from the new state after the loop has ended. It is the result handed
    // out, while the shared state holds the value before the multiplication.
    EXPECT_EQ(f.word(multiply, 6), ids[6]);
    EXPECT_EQ(f.word(multiply, 10), program.constInt64(0x2545F4914F6CDD1DLL));

    // A new source replaces the old one
    CodeGen::RandomStateSource other = [codegen, statePointer] { return IRPtr(codegen, statePointer); };
    f.codegen.setRandomStateSource(std::move(other));
    f.codegen.randomUInt64();
    // The count stays at 1 although another number was generated, so the first source is no longer
    // asked.
    EXPECT_EQ(sourceCalls, 1u);
}
//---------------------------------------------------------------------------
TEST(CodeGen, FinishHandsOutFinalizedProgram) {
    CodeGenWithFunction f;
    // Asks for the trap block without emitting a checked operation that would branch to it, so
    // finishing has an unreachable block to remove.
    f.builder->overflowBlock();
    f.codegen.printNewline(true);
    f.codegen.returnVoid();
    // Destroying the builder closes the function, which must happen before the program is
    // finished.
    f.builder.reset();
    // Noted beforehand, because finish hands the program away. The same address afterwards means
    // that it was passed on and not copied.
    IRProgram* raw = &f.program();
    shared_ptr<IRProgram> program = f.codegen.finish();
    EXPECT_EQ(program.get(), raw);
    // A count of 1 shows that the generator keeps no share, so the caller alone decides how long
    // the program lives.
    EXPECT_EQ(program.use_count(), 1);
    EXPECT_TRUE(program->isFinalized());
    // The trap block had no predecessor and is gone
    EXPECT_EQ(program->function(0).firstBlock, program->function(0).lastBlock);
}
//---------------------------------------------------------------------------
TEST(CodeGen, DumpProgramToStream) {
    CodeGenWithFunction f;
    f.codegen.printNewline(true);
    f.codegen.returnVoid();
    StringOutputStream text, json;
    // The flag chooses the format, false for IR text and true for JSON. Dumping does not need a
    // finished program: the builder is still open here.
    f.codegen.dumpProgramTo(&text, false);
    f.codegen.dumpProgramTo(&json, true);
    // The name contains the generator's id, which depends on how many were created before, so it
    // has to be built at run time.
    string name = "_" + to_string(f.codegen.getId()) + "_f";
    EXPECT_NE(text.str().find("define void @" + name), string::npos) << text.str();
    EXPECT_NE(text.str().find("declare void @printNl()"), string::npos) << text.str();
    EXPECT_EQ(json.str().front(), '{');
    EXPECT_NE(json.str().find("\"" + name + "\""), string::npos) << json.str();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
