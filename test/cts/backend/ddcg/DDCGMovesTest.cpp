#include "DDCGTestHarness.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgmovestest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int64(IRTypeKind::Int64);
const IRType doubleType(IRTypeKind::Double);
const IRType boolType(IRTypeKind::Bool);
//---------------------------------------------------------------------------
/// "[rsp+N]" of a value's home slot
std::string slotText(DDCGHarness& h, uint32_t value, const char* width = "qword") { return std::string(width) + " ptr [rsp+" + std::to_string(h.location(value).frameOffset) + "]"; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGOperands, ConstantsGlobalsAndPairsBecomeConstantHandles) {
    DDCGHarness h({int64});
    IRProgram& program = h.program;
    const char data[] = "abc";
    uint32_t global = program.createGlobal("g", data, 3);
    uint32_t pair = program.createHeaderPtrPair(0x0000000700000003, global);
    struct Case {
        const char* name;
        uint32_t value;
        unsigned part;
        uint64_t bits;
        uint16_t size;
        IRTypeCode type;
    };
    const Case cases[] = {
        {"i32 -1", program.constInt32(-1), 0, 0xFFFFFFFF, 4, IRTypeCode::Int32},
        {"i16 -1", program.constInt16(-1), 0, 0xFFFF, 2, IRTypeCode::Int16},
        {"i8 -2", program.constInt8(-2), 0, 0xFE, 1, IRTypeCode::Int8},
        {"true", program.constBool(true), 0, 1, 1, IRTypeCode::Bool},
        {"i64 -5", program.constInt64(-5), 0, ~uint64_t(4), 8, IRTypeCode::Int64},
        {"double 1.5", program.constDouble(1.5), 0, 0x3FF8000000000000, 8, IRTypeCode::Double},
        {"pointer", program.constPointer(0x123456789A), 0, 0x123456789A, 8, IRTypeCode::Ptr},
        {"data128 low", program.constData128(0x1111, 0x2222), 0, 0x1111, 8, IRTypeCode::Data128},
        {"data128 high", program.constData128(0x1111, 0x2222), 1, 0x2222, 8, IRTypeCode::Data128},
        {"pair header", pair, 0, 0x0000000700000003, 8, IRTypeCode::Data128},
    };
    program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRef ref = compiler.operandOfHalf(static_cast<int32_t>(c.value), c.part);
        ASSERT_TRUE(ref.isConstant());
        EXPECT_EQ(ref.getConstantBits(), c.bits);
        EXPECT_EQ(ref.getConstantSize(), c.size);
        EXPECT_EQ(ref.getType(), static_cast<uint8_t>(c.type));
        EXPECT_EQ(ref.getValuePos(), -1);
    }
    EXPECT_EQ(compiler.operandOf(static_cast<int32_t>(program.constData128(0x1111, 0x2222))).getConstantBits(), 0x1111u) << "operandOf is part 0";

    // A global is its copy's address; the pair's second half is the same address
    ValueRef address = compiler.operandOf(static_cast<int32_t>(global));
    ASSERT_TRUE(address.isConstant());
    EXPECT_EQ(address.getConstantSize(), 8u);
    EXPECT_EQ(address.getType(), static_cast<uint8_t>(IRTypeCode::Ptr));
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(address.getConstantBits()), data, 3), 0);
    EXPECT_EQ(compiler.operandOfHalf(static_cast<int32_t>(pair), 1).getConstantBits(), address.getConstantBits());
    EXPECT_EQ(h.module.globalData.size(), 1u);

    // An argument is a value handle without any code
    ValueRef argument = compiler.operandOfHalf(static_cast<int32_t>(h.f.argument(0)), 0);
    EXPECT_FALSE(argument.isConstant());
    EXPECT_EQ(argument.getValuePos(), static_cast<int32_t>(h.f.argument(0)));
    EXPECT_TRUE(h.location(h.f.argument(0)).exists());
    EXPECT_EQ(h.code.offset(), 0u);
}
//---------------------------------------------------------------------------
TEST(DDCGOperands, GlobalDataIsCopiedOncePerModule) {
    DDCGHarness h({});
    const char data[] = "0123456789";
    uint32_t global = h.program.createGlobal("g", data, 10);
    uint32_t empty = h.program.createGlobal("e", nullptr, 0);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    uint64_t first = compiler.globalDataAddress(global);
    EXPECT_EQ(compiler.globalDataAddress(global), first) << "the same global twice";
    EXPECT_NE(compiler.globalDataAddress(empty), 0u) << "an empty global still has an address";

    DDCGModule other;
    compiler.setModule(&other);
    uint64_t second = compiler.globalDataAddress(global);
    EXPECT_NE(second, first) << "each module has its own copy";
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(second), data, 10), 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(first), data, 10), 0);

    compiler.setModule(nullptr);
    try {
        compiler.globalDataAddress(global);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
    }
}
//---------------------------------------------------------------------------
TEST(DDCGOperands, ResultOperandHasAnUnloadedRegister) {
    DDCGHarness h({int64});
    uint32_t v = h.program.createAdd(h.f.argument(0), h.f.argument(0));
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    ValueRef result = compiler.resultOperand(static_cast<int32_t>(v));
    EXPECT_TRUE(result.isLocked());
    EXPECT_EQ(h.registerOf(v), "rbx");
    EXPECT_TRUE(h.location(v).has(0, ValueLocation::currentFlag));
    EXPECT_EQ(h.code.offset(), 0u);
}
//---------------------------------------------------------------------------
TEST(DDCGMoves, ConstantsBecomeImmediatesOnlyWhenTheirBitsFit) {
    DDCGHarness h({int64});
    IRProgram& program = h.program;
    struct Case {
        const char* name;
        uint32_t value;
        bool registerOnly;
        const char* text;
        const char* bytes;
    };
    const Case cases[] = {
        {"i64 5", program.constInt64(5), false, "", ""},
        {"i64 5 in a register", program.constInt64(5), true, "mov rax, 5\n", "B8 05 00 00 00"},
        {"i32 -1 zero-extended", program.constInt32(-1), false, "mov eax, 4294967295\n", "B8 FF FF FF FF"},
        {"i64 2^40", program.constInt64(int64_t(1) << 40), false, "mov rax, 1099511627776\n", "48 B8 00 00 00 00 00 01 00 00"},
        {"double 1.5", program.constDouble(1.5), true, "mov rax, 4609434218613702656\nmovq xmm0, rax\n", "48 B8 00 00 00 00 00 00 F8 3F 66 48 0F 6E C0"},
    };
    program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmissionMark mark(h);
        ValueRef ref = compiler.operandOf(static_cast<int32_t>(c.value));
        TempRegister temporary(compiler);
        Operand operand = c.registerOnly ? compiler.asRegisterOperand(ref, temporary) : compiler.asOperand(ref, temporary);
        EXPECT_EQ(mark.text(), c.text);
        EXPECT_EQ(mark.bytes(), c.bytes);
        EXPECT_EQ(operand.isImmediate(), *c.text == 0);
        if (operand.isImmediate()) EXPECT_EQ(operand.immediate(), 5);
    }
    EXPECT_EQ(compiler.getLockedMask(), 0u);
}
//---------------------------------------------------------------------------
TEST(DDCGMoves, ResultTakesTheRegisterOfAnOperandThatDiesHere) {
    // v = a + a; w = v * a; with extra the value v has one more use (z = v + a)
    for (bool extra : {false, true}) {
        SCOPED_TRACE(extra ? "v used again" : "last use of v");
        DDCGOptLevelScope level("StackSpaceAllocation");
        DDCGHarness h({int64});
        uint32_t a = h.f.argument(0);
        uint32_t v = h.program.createAdd(a, a), w = h.program.createMul(v, a);
        if (extra) h.program.createAdd(v, a);
        h.program.createReturnVoid();
        DDCGFunctionCompiler& compiler = h.start();
        h.defineInRegister(v);
        ASSERT_EQ(h.registerOf(v), "rbx");

        EmissionMark mark(h);
        ValueRef operand = compiler.operandOf(static_cast<int32_t>(v));
        ValueRef result = compiler.makeResultRef(static_cast<int32_t>(w), 0, operand);
        EXPECT_TRUE(result.isLocked());
        EXPECT_TRUE(h.location(w).has(0, ValueLocation::currentFlag));
        if (!extra) {
            EXPECT_EQ(mark.bytes(), "") << "no move";
            EXPECT_EQ(h.registerOf(w), "rbx");
            EXPECT_FALSE(h.location(v).has(0, ValueLocation::hasRegisterFlag | ValueLocation::dirtyFlag));
            EXPECT_EQ(compiler.registerRecord(gpr::rbx).valuePos, static_cast<int32_t>(w));
        } else {
            EXPECT_EQ(mark.text(), "mov r12, rbx\n");
            EXPECT_EQ(mark.bytes(), "49 89 DC");
            EXPECT_EQ(h.registerOf(w), "r12");
            EXPECT_TRUE(h.location(v).has(0, ValueLocation::dirtyFlag)) << "v keeps its register";
        }
        operand.release();
        EXPECT_EQ(static_cast<bool>(compiler.getHoldingMask() & (1u << gpr::rbx)), true) << "rbx holds w, or v with a use left";
    }
}
//---------------------------------------------------------------------------
TEST(DDCGMoves, AtBaseNoValueDiesAndEveryParameterIsStored) {
    // v = a + a; w = v * a; z = v + a: without liveness nothing is known of
    // v's later use, so w must not take v's register, and a is stored
    DDCGOptLevelScope level("Base");
    DDCGHarness h({int64});
    uint32_t a = h.f.argument(0);
    uint32_t v = h.program.createAdd(a, a), w = h.program.createMul(v, a);
    h.program.createAdd(v, a);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start(false);

    ValueRef parameter = compiler.operandOf(static_cast<int32_t>(a));
    ParameterCursor cursor;
    compiler.storeIncomingParameter(cursor, parameter);
    EXPECT_EQ(h.text.text(), ".L0:\nmov " + slotText(h, a) + ", rdi\n");
    EXPECT_EQ(h.location(a).useCount, 0u);
    EXPECT_EQ(h.location(a).lastBlock, ~uint32_t(0));

    h.defineInRegister(v);
    ASSERT_EQ(h.registerOf(v), "rbx");
    ValueRef operand = compiler.operandOf(static_cast<int32_t>(v));
    ValueRef result = compiler.makeResultRef(static_cast<int32_t>(w), 0, operand);
    EXPECT_EQ(h.registerOf(w), "r12");
    EXPECT_TRUE(h.location(v).has(0, ValueLocation::hasRegisterFlag | ValueLocation::dirtyFlag)) << "v keeps its register";
    EXPECT_EQ(compiler.registerRecord(gpr::rbx).valuePos, static_cast<int32_t>(v));
}
//---------------------------------------------------------------------------
TEST(DDCGMoves, ResultWithSourceNamesTheOperandToCombine) {
    DDCGOptLevelScope level("StackSpaceAllocation");
    DDCGHarness h({int64});
    uint32_t a = h.f.argument(0);
    uint32_t v = h.program.createAdd(a, a), w = h.program.createAdd(v, h.program.constInt64(int64_t(1) << 33));
    uint32_t z = h.program.createAdd(w, h.program.constInt64(3));
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    h.defineInRegister(v);

    // The dying operand: its register, no code
    ValueRef operand = compiler.operandOf(static_cast<int32_t>(v));
    Operand out;
    TempRegister temporary(compiler);
    ValueRef result = compiler.makeResultRefWithSource(static_cast<int32_t>(w), 0, operand, out, temporary);
    EXPECT_EQ(out, Operand::reg(registerCodeFor(gpr::rbx, SizeCode::Qword)));
    EXPECT_EQ(h.code.offset(), 0u);

    // A constant: an immediate, or a register when it does not fit
    ValueRef small = compiler.operandOf(static_cast<int32_t>(h.program.constInt64(3)));
    ValueRef third = compiler.makeResultRefWithSource(static_cast<int32_t>(z), 0, small, out, temporary);
    EXPECT_EQ(out, Operand::imm(3));
    EXPECT_EQ(h.registerOf(z), "r12");
    EXPECT_EQ(h.code.offset(), 0u) << "nothing copied";
}
//---------------------------------------------------------------------------
TEST(DDCGMoves, AssignmentsMarkTheValueCurrentAndDirty) {
    DDCGOptLevelScope level("StackSpaceAllocation");
    DDCGHarness h({int64});
    uint32_t a = h.f.argument(0);
    uint32_t v = h.program.createAdd(a, a), w = h.program.createAdd(v, a), u = h.program.createAdd(w, a);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    const uint32_t currentAndDirty = ValueLocation::currentFlag | ValueLocation::dirtyFlag;

    // A fixed temporary is copied: values never live in rax
    TempRegister fixed(compiler);
    fixed.acquireFixed(gpr::rax, 8);
    ValueRef rv = compiler.defineValueRef(static_cast<int32_t>(v), 0);
    EmissionMark mark(h);
    compiler.adoptTempRegister(rv, fixed);
    EXPECT_EQ(mark.text(), "mov rbx, rax\n");
    EXPECT_EQ((h.location(v).flags & currentAndDirty), currentAndDirty);
    EXPECT_EQ(fixed.maskIndex(), static_cast<int32_t>(gpr::rax)) << "the temporary keeps rax";
    fixed.release();

    // An allocatable temporary is taken over
    std::vector<TempRegister> temporaries;
    for (int index = 0; index < 5; ++index) {
        temporaries.emplace_back(compiler);
        temporaries.back().acquireGPR(8);
    }
    ASSERT_EQ(temporaries.back().maskIndex(), static_cast<int32_t>(gpr::rdi));
    ValueRef rw = compiler.defineValueRef(static_cast<int32_t>(w), 0);
    EmissionMark adopt(h);
    compiler.adoptTempRegister(rw, temporaries.back());
    EXPECT_EQ(adopt.bytes(), "");
    EXPECT_EQ(h.registerOf(w), "rdi");
    EXPECT_EQ((h.location(w).flags & currentAndDirty), currentAndDirty);
    EXPECT_EQ(temporaries.back().maskIndex(), -1);
    EXPECT_TRUE(compiler.getHoldingMask() & (1u << gpr::rdi));
    temporaries.clear();

    // An operand: a memory load at the value's width
    ValueRef ru = compiler.defineValueRef(static_cast<int32_t>(u), 0);
    EmissionMark load(h);
    compiler.assignOperandToValue(ru, Operand::frameSlot(SizeCode::Qword, 40));
    EXPECT_EQ(load.text(), "mov r12, qword ptr [rsp+40]\n");
    EXPECT_EQ((h.location(u).flags & currentAndDirty), currentAndDirty);
}
//---------------------------------------------------------------------------
TEST(DDCGMoves, SlotAddressOperandIsMaterialisedWithLea) {
    DDCGHarness h({int64});
    uint32_t a = h.f.argument(0);
    h.program.createAdd(a, a);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    ValueRef ref = compiler.operandOf(static_cast<int32_t>(a));
    h.location(a).flags |= ValueLocation::slotAddressFlag;
    TempRegister temporary(compiler);
    Operand operand = compiler.locationOperand(ref, temporary);
    ASSERT_TRUE(operand.isRegister());
    EXPECT_STREQ(registerName(operand.registerCode()), "rbx");
    auto offset = static_cast<unsigned>(h.location(a).frameOffset);
    EXPECT_EQ(h.text.text(), ".L0:\nlea rbx, byte ptr [rsp+" + std::to_string(offset) + "]\n");
    char bytes[32];
    std::snprintf(bytes, sizeof(bytes), "48 8D 5C 24 %02X", offset);
    EXPECT_EQ(h.bytesSince(0), bytes);
    EXPECT_EQ(temporary.maskIndex(), -1) << "the value's own register, no temporary";
}
//---------------------------------------------------------------------------
TEST(DDCGMoves, IncomingParametersComeFromRegistersThenTheCallersStack) {
    // a-h, k: integers, i: double, j: integer without use; all but j used in one block
    std::vector<IRType> parameters(8, int64);
    parameters.push_back(doubleType);
    parameters.push_back(int64);
    parameters.push_back(int64);
    DDCGHarness h(parameters);
    for (uint32_t index : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 10u}) h.program.createAdd(h.f.argument(index), h.f.argument(index));
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    ParameterCursor cursor;
    std::vector<ValueRef> handles;
    for (uint32_t index = 0; index < 11; ++index) {
        handles.push_back(compiler.operandOf(static_cast<int32_t>(h.f.argument(index))));
        compiler.storeIncomingParameter(cursor, handles.back());
    }
    auto slot = [&](uint32_t index) { return slotText(h, h.f.argument(index)); };
    std::string expected = ".L0:\n";
    const char* registers[] = {"rdi", "rsi", "rdx", "rcx", "r8", "r9"};
    for (uint32_t index = 0; index < 6; ++index) expected += "mov " + slot(index) + ", " + registers[index] + "\n";
    expected += "mov rax, qword ptr [rbp+16]\nmov " + slot(6) + ", rax\n";
    expected += "mov rax, qword ptr [rbp+24]\nmov " + slot(7) + ", rax\n";
    expected += "movq " + slot(8) + ", xmm0\n";
    expected += "mov rax, qword ptr [rbp+40]\nmov " + slot(10) + ", rax\n";
    EXPECT_EQ(h.text.text(), expected) << "the unused j took [rbp+32] without a store";
    EXPECT_EQ(cursor.nextInteger, 6u);
    EXPECT_EQ(cursor.nextXmm, 1u);
    EXPECT_EQ(cursor.stackOffset, 48);
    // mov rax, [rbp+16]: REX.W 8B, ModRM 01 000 101, disp8
    EXPECT_NE(h.bytesSince(0).find("48 8B 45 10"), std::string::npos);
    EXPECT_NE(h.bytesSince(0).find("48 8B 45 18"), std::string::npos);
    EXPECT_EQ(compiler.getLockedMask(), 0u);
}
//---------------------------------------------------------------------------
TEST(DDCGMoves, PinnedParameterIsStoredAndCopiedIntoItsRegister) {
    DDCGHarness h({int64});
    uint32_t a = h.f.argument(0);
    uint32_t exit = h.program.createBlock(h.f.function, "X");
    h.program.createAdd(a, a);
    h.program.createBr(exit);
    h.program.setInsertBlock(exit);
    h.program.createAdd(a, a);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    ValueRef parameter = compiler.operandOf(static_cast<int32_t>(a));
    ASSERT_TRUE(h.location(a).has(0, ValueLocation::pinnedFlag));
    ParameterCursor cursor;
    compiler.storeIncomingParameter(cursor, parameter);
    EXPECT_EQ(h.text.text(), ".L0:\nmov " + slotText(h, a) + ", rdi\nmov rbx, rdi\n");
    EXPECT_TRUE(h.location(a).has(0, ValueLocation::currentFlag));
}
//---------------------------------------------------------------------------
TEST(DDCGMoves, AtBaseEveryValueIsLiveEverywhere) {
    // entry: condbr c, X, J; X: br J; J: p = phi [a, entry], [a, X]; a + p.
    // Base analyses nothing: a parameter must reach its slot, registers go
    // back to their slots before a jump, and J's phi may be live on any path.
    DDCGOptLevelScope level("Base");
    DDCGHarness h({int64, boolType});
    IRProgram& program = h.program;
    uint32_t a = h.f.argument(0), c = h.f.argument(1);
    uint32_t x = program.createBlock(h.f.function, "X"), join = program.createBlock(h.f.function, "J");
    program.createCondBr(c, x, join);
    program.setInsertBlock(x);
    program.createBr(join);
    program.setInsertBlock(join);
    uint32_t p = program.createPhi(IRTypeCode::Int64, 2);
    program.setPhiIncoming(p, 0, a, h.f.entry);
    program.setPhiIncoming(p, 1, a, x);
    program.createAdd(a, p);
    program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start(false);

    ParameterCursor cursor;
    ValueRef parameter = compiler.makeValueRef(static_cast<int32_t>(a));
    compiler.storeIncomingParameter(cursor, parameter);
    EXPECT_EQ(h.text.text(), ".L0:\nmov " + slotText(h, a) + ", rdi\n");
    EXPECT_EQ(h.location(a).useCount, 0u) << "never released";
    EXPECT_EQ(h.location(a).lastBlock, ~uint32_t(0));

    parameter.assignRegister(true, true, true);
    h.location(a).set(0, ValueLocation::dirtyFlag);
    EmissionMark branch(h);
    compiler.prepareRegistersForBranch(nullptr);
    EXPECT_EQ(branch.text(), "mov " + slotText(h, a) + ", " + h.registerOf(a) + "\n") << "the jump targets read a from its slot";
    EXPECT_TRUE(compiler.phisConflict(join, x, nullptr));
}
//---------------------------------------------------------------------------
TEST(DDCGMoves, BranchPreparationSpillsWhatJumpTargetsNeed) {
    // entry: v = a + a; condbr c, X, J; X: br J; J: w = v + a
    DDCGOptLevelScope level("StackSpaceAllocation");
    DDCGHarness h({int64, boolType});
    IRProgram& program = h.program;
    uint32_t a = h.f.argument(0), c = h.f.argument(1);
    uint32_t x = program.createBlock(h.f.function, "X"), join = program.createBlock(h.f.function, "J");
    uint32_t v = program.createAdd(a, a);
    program.createCondBr(c, x, join);
    program.setInsertBlock(x);
    program.createBr(join);
    program.setInsertBlock(join);
    program.createAdd(v, a);
    program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    ASSERT_EQ(h.positionOf(x), 1u);
    ASSERT_EQ(h.positionOf(join), 2u);

    // entry: X follows and has one predecessor: v stays in rbx, but J gets it from its slot
    h.defineInRegister(v);
    EmissionMark entry(h);
    EXPECT_EQ(compiler.prepareRegistersForBranch(nullptr), 0u);
    EXPECT_EQ(entry.text(), "mov " + slotText(h, v) + ", rbx\n");
    EXPECT_FALSE(h.location(v).has(0, ValueLocation::dirtyFlag));
    EXPECT_TRUE(h.location(v).has(0, ValueLocation::currentFlag));

    // X: its only successor J has two predecessors: every register is forgotten, dirty ones spilled
    h.enter(1);
    h.location(v).set(0, ValueLocation::dirtyFlag);
    EmissionMark inX(h);
    EXPECT_EQ(compiler.prepareRegistersForBranch(nullptr), 1u << gpr::rbx);
    EXPECT_EQ(inX.text(), "mov " + slotText(h, v) + ", rbx\n");

    // A kept handle's register is left alone
    h.location(v).set(0, ValueLocation::dirtyFlag);
    ValueRef kept = compiler.operandOf(static_cast<int32_t>(v));
    EmissionMark keep(h);
    EXPECT_EQ(compiler.prepareRegistersForBranch(&kept), 0u);
    EXPECT_EQ(keep.bytes(), "");
}
//---------------------------------------------------------------------------
TEST(DDCGMoves, BranchToTheNextBlockEmitsNoSpills) {
    // entry: v = a + a; br X; X: w = v + a
    DDCGOptLevelScope level("StackSpaceAllocation");
    DDCGHarness h({int64});
    uint32_t a = h.f.argument(0);
    uint32_t x = h.program.createBlock(h.f.function, "X");
    uint32_t v = h.program.createAdd(a, a);
    h.program.createBr(x);
    h.program.setInsertBlock(x);
    h.program.createAdd(v, a);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    h.defineInRegister(v);
    EmissionMark mark(h);
    EXPECT_EQ(compiler.prepareRegistersForBranch(nullptr), 0u);
    EXPECT_EQ(mark.bytes(), "");
    EXPECT_TRUE(h.location(v).has(0, ValueLocation::dirtyFlag)) << "the register stays the newer copy";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
