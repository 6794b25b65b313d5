/*
 * Checks the IR that CodeGen emits for branches, if/else, loops, value merges, spin locks and
 * range checks, and for packing and partitioning keys. A test generates into the function of a
 * TwoArgumentFunction, whose arguments print as %a and %b and whose entry block is 1, and then
 * compares the printed text, the block list or single instruction records. Ids are mostly read
 * back from the program and filled into the expected text, so that numbering matters little. Tests
 * of constant folding also check through insertionLength that nothing was emitted.
 */
#include "TypedFunctionSupport.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cmath>
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace controlflowtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
TEST(ControlFlow, ConstantConditionsCreateNoBlocks) {
    struct Case {
        const char* name;
        void (*generate)(CodeGen& codegen);
        /// The lines of the entry block
        const char* lines;
    };
    // The target is simply the current block, because a branch that is not taken needs no block of
    // its own. In the if rows a wrongly chosen side would leave its call in the text: for
    // ifThenElse false, printNewline must be missing and debugBreak present.
    const Case cases[] = {
        {"branchIf false", [](CodeGen& cg) { cg.branchIf(IRBool(cg, false), cg.currentBlock()); }, ""},
        {"branchIfNot true", [](CodeGen& cg) { cg.branchIfNot(IRBool(cg, true), cg.currentBlock()); }, ""},
        {"branchToOverflow false", [](CodeGen& cg) { cg.branchToOverflow(IRBool(cg, false)); }, ""},
        {"ifThen false", [](CodeGen& cg) { cg.ifThen(IRBool(cg, false), [&cg] { cg.debugBreak(); }); }, ""},
        {"ifThen true", [](CodeGen& cg) { cg.ifThen(IRBool(cg, true), [&cg] { cg.debugBreak(); }); }, "  call void debugBreak ()\n"},
        {"ifThenElse false", [](CodeGen& cg) { cg.ifThenElse(IRBool(cg, false), [&cg] { cg.printNewline(true); }, [&cg] { cg.debugBreak(); }); }, "  call void debugBreak ()\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoArgumentFunction f;
        c.generate(f.codegen);
        string text = f.text();
        string expected = string("define void @f(int64 %a, int64 %b) [\n] {\n1:\n") + c.lines + "}\n";
        // Compare a prefix, since declarations of called functions can follow the body. The
        // closing brace belongs to the prefix, so surplus instructions or blocks would still show.
        EXPECT_EQ(text.substr(0, expected.size()), expected);
        EXPECT_EQ(f.program().function(0).firstBlock, f.program().function(0).lastBlock);
    }
}
//---------------------------------------------------------------------------
TEST(ControlFlow, ConditionalBranchStripsNegations) {
    struct Case {
        const char* name;
        uint32_t negations;
        bool swapped;
    };
    const Case cases[] = {{"plain", 0, false}, {"not", 1, true}, {"not not", 2, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoArgumentFunction f;
        IRBool x = IRInt64(&f.codegen, f.a.id) < IRInt64(&f.codegen, f.b.id);
        IRBool condition = x;
        for (uint32_t index = 0; index < c.negations; ++index) condition = !condition;
        uint32_t yes = f.codegen.createBlock("yes"), no = f.codegen.createBlock("no");
        // Branching on not x to yes and no equals branching on x to no and yes, so a negation is
        // dropped by exchanging the targets; two negations exchange them twice.
        f.codegen.conditionalBranch(condition, yes, no);
        // A terminated block takes no second branch
        f.codegen.conditionalBranch(x, no, yes);
        auto& instructions = f.program().block(f.entry()).instructions;
        // This is the first branch, as the second call added nothing. Had it been accepted, the
        // plain case would show the targets exchanged.
        uint32_t branch = instructions.back();
        ASSERT_EQ(f.program().opcodeOf(branch), IROpcode::CondBr);
        // The record holds the condition at offset 6, the target for true at 10 and the target for
        // false at 14. With one negation the expected words are x, no, yes.
        EXPECT_EQ(IRInstruction::word(f.program().record(branch), 6), x.id);
        EXPECT_EQ(IRInstruction::word(f.program().record(branch), 10), c.swapped ? no : yes);
        EXPECT_EQ(IRInstruction::word(f.program().record(branch), 14), c.swapped ? yes : no);
    }
}
//---------------------------------------------------------------------------
TEST(ControlFlow, BranchIfOnTrueContinuesInAnUnreachableBlock) {
    TwoArgumentFunction f;
    uint32_t target = f.codegen.createBlock("target");
    // A constant true becomes an unconditional branch, which ends the entry block. Later code
    // still needs a block, so a new one is opened although nothing branches to it.
    f.codegen.branchIf(IRBool(f.codegen, true), target);
    uint32_t cont = f.codegen.currentBlock();
    EXPECT_NE(cont, f.entry());
    // The continuation goes directly behind the entry, ahead of target, which was created earlier.
    EXPECT_EQ(f.program().block(f.entry()).next, cont);
    f.codegen.returnVoid();
    EXPECT_EQ(f.text(), formatText("define void @f(int64 %a, int64 %b) [\n] {{\n1:\n  br %{0}\n\n{1}:\n  return void\n\n{0}:\n}}\n", target, cont));
}
//---------------------------------------------------------------------------
TEST(ControlFlow, IfThenElseMergesValues) {
    TwoArgumentFunction f;
    // The callbacks share this state by reference and leave the value and block of each side here,
    // for the phi after the if.
    struct State {
        CodeGen* codegen;
        IRInt64 a, b;
        uint32_t thenValue, thenBlock, elseValue, elseBlock;
    } state{&f.codegen, IRInt64(&f.codegen, f.a.id), IRInt64(&f.codegen, f.b.id), 0, 0, 0, 0};
    IRBool condition = state.a < state.b;
    f.codegen.ifThenElse(
        condition,
        [&state] {
            state.thenValue = (state.a - state.b).id;
            // Taken after the value was generated: a phi needs the block from which control leaves
            // the side, and a side that opens further blocks ends in another one than it began in.
            state.thenBlock = state.codegen->currentBlock();
        },
        [&state] {
            state.elseValue = (state.b - state.a).id;
            state.elseBlock = state.codegen->currentBlock();
        });
    uint32_t merged = f.codegen.phi2(state.thenBlock, state.thenValue, state.elseBlock, state.elseValue);
    // Equal values need no phi
    EXPECT_EQ(f.codegen.phi2(state.thenBlock, state.thenValue, state.elseBlock, state.thenValue), state.thenValue);
    uint32_t cont = f.codegen.currentBlock();
    f.codegen.returnVoid();
    // Both sides get their branch to {5} from ifThenElse, and the single phi shows that the second
    // phi2 call emitted nothing. For a = 2 and b = 5 the then side gives 2 - 5 = -3, which the phi
    // takes from {1}.
    EXPECT_EQ(f.text(), formatText("define void @f(int64 %a, int64 %b) [\n] {{\n"
                                   "1:\n"
                                   "  %{0} = cmpslt i64 %a, %b\n"
                                   "  condbr %{0} %{1} %{2}\n"
                                   "\n{1}:\n"
                                   "  %{3} = sub i64 %a, %b\n"
                                   "  br %{5}\n"
                                   "\n{2}:\n"
                                   "  %{4} = sub i64 %b, %a\n"
                                   "  br %{5}\n"
                                   "\n{5}:\n"
                                   "  %{6} = phi i64 [%{3}, %{1} %{4}, %{2}]\n"
                                   "  return void\n"
                                   "}}\n",
                                   condition.id, state.thenBlock, state.elseBlock, state.thenValue, state.elseValue, cont, merged));
}
//---------------------------------------------------------------------------
TEST(ControlFlow, IfThenElseWithBothSidesReturning) {
    TwoArgumentFunction f;
    CodeGen* codegen = &f.codegen;
    // Each side ends its block with a return, so no branch to the continuation is needed. It is
    // created nevertheless, empty and as the last block, to give later code a place.
    f.codegen.ifThenElse(IRInt64(codegen, f.a.id) == IRInt64(codegen, f.b.id), [codegen] { codegen->returnVoid(); }, [codegen] { codegen->returnVoid(); });
    uint32_t cont = f.codegen.currentBlock();
    EXPECT_TRUE(f.program().block(cont).instructions.empty());
    EXPECT_EQ(f.program().function(0).lastBlock, cont);
}
//---------------------------------------------------------------------------
TEST(ControlFlow, MergeValues) {
    struct Case {
        const char* name;
        /// The then and else values: 't'/'f' constants, 'c' the condition, 'x' another value
        char thenValue, elseValue;
        /// The result: 'c', 'x' or 'p' for a new phi
        char result;
    };
    // Read a row as c ? then : else. Then c ? true : false, c ? c : false and c ? true : c all
    // equal c, and equal sides need no choice. But c ? false : true is a negation and c ? x :
    // false a conjunction; neither exists as a value yet, so they need a phi.
    const Case cases[] = {
        {"true, false", 't', 'f', 'c'}, {"condition, false", 'c', 'f', 'c'}, {"true, condition", 't', 'c', 'c'}, {"same", 'x', 'x', 'x'},
        {"false, true", 'f', 't', 'p'}, {"x, false", 'x', 'f', 'p'},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoArgumentFunction f;
        IRBool condition = IRInt64(&f.codegen, f.a.id) < IRInt64(&f.codegen, f.b.id);
        IRBool x = IRInt64(&f.codegen, f.a.id) == IRInt64(&f.codegen, f.b.id);
        auto pick = [&](char which) { return which == 't' ? IRBool(f.codegen, true) : which == 'f' ? IRBool(f.codegen, false) : which == 'c' ? condition : x; };
        // Taken once both comparisons exist, so that the difference shows what mergeValues and the
        // constants from pick add.
        uint32_t before = f.insertionLength();
        // 2 and 3 name the blocks that the sides come from; the test itself creates no such
        // blocks.
        uint32_t result = f.codegen.mergeValues(condition.id, 2, pick(c.thenValue), 3, pick(c.elseValue));
        if (c.result == 'p') {
            EXPECT_EQ(f.program().opcodeOf(result), IROpcode::Phi);
            EXPECT_EQ(f.insertionLength(), before + 1);
        } else {
            EXPECT_EQ(result, c.result == 'c' ? condition.id : x.id);
            EXPECT_EQ(f.insertionLength(), before);
        }
    }
}
//---------------------------------------------------------------------------
TEST(ControlFlow, MergeNullable) {
    TwoArgumentFunction f;
    IRBool condition = IRInt64(&f.codegen, f.a.id) < IRInt64(&f.codegen, f.b.id);
    SQLValue plainA{&f.codegen, f.a.id, SQLValue::noValue, 7, 2}, plainB{&f.codegen, f.b.id, SQLValue::noValue, 9, 1};
    SQLValue merged = mergeNullable(f.codegen, condition.id, 2, 3, plainA, plainB);
    EXPECT_EQ(merged.isNull, SQLValue::noValue);
    EXPECT_EQ(f.program().opcodeOf(merged.value), IROpcode::Phi);
    // Type 7 is that of the then side. Lifetime 1 is that of the else side, the smaller of 2 and
    // 1.
    EXPECT_EQ(merged.type, 7u);
    EXPECT_EQ(merged.lifetime, 1);
    // A NULL side (indicator true) and a non-nullable side: the indicator is the condition
    SQLValue null{&f.codegen, f.a.id, f.program().constBool(true), 7, 0};
    // The indicators merge as in MergeValues: true on one side and a missing indicator, which
    // counts as false, on the other give condition ? true : false, the condition itself.
    SQLValue nullable = mergeNullable(f.codegen, condition.id, 2, 3, null, plainA);
    EXPECT_EQ(nullable.isNull, condition.id);
    EXPECT_EQ(nullable.value, f.a.id);
}
//---------------------------------------------------------------------------
TEST(ControlFlow, LoopWithCarriedValue) {
    for (uint64_t liveMask : {1, 0}) {
        SCOPED_TRACE(liveMask);
        TwoArgumentFunction f;
        struct State {
            CodeGen* codegen;
            uint32_t* values;
            uint64_t liveMask;
        };
        // The loop and the body both write to values: the loop puts in the current ids, the body
        // replaces them. phis keeps the ids of the head's phis.
        uint32_t values[1], phis[1];
        State state{&f.codegen, values, liveMask};
        const CodeGen::CarriedValue carried[] = {{f.a.id, "i"}};
        uint32_t entry = f.codegen.currentBlock();
        // The condition a < b guards the first entry; further rounds depend on what the body
        // returns. values holds the head's phi when the body starts and the value after the loop
        // when the call returns.
        f.codegen.loopWithValues("count", IRInt64(&f.codegen, f.a.id) < IRInt64(&f.codegen, f.b.id), 1, carried, values, phis, [&state](LoopContext&) {
            IRInt64 next = IRInt64(state.codegen, state.values[0]) + int64_t(1);
            state.values[0] = next.id;
            // The first member is the condition for another round. The second is a mask with one
            // bit per carried value, telling which are needed after the loop; bit 0 stands for i.
            return CodeGen::LoopBodyResult{next < int64_t(10), state.liveMask};
        });
        uint32_t done = f.codegen.currentBlock();
        uint32_t head = f.program().block(entry).next;
        auto& instructions = f.program().block(entry).instructions;
        uint32_t enter = *instructions.begin();
        uint32_t after = values[0];
        f.codegen.returnVoid();
        auto& loopInstructions = f.program().block(head).instructions;
        auto it = loopInstructions.begin();
        // The iterator starts at the phi, so the two steps reach the addition and then the
        // comparison.
        uint32_t next = *++it, test = *++it;
        // Two edges reach the done block, so the exit phi has two pairs: a from block 1 if the
        // loop is skipped, next from the head if it ends. The name i is taken, which makes this
        // one i0.
        string exitPhi = liveMask ? formatText("  %i0 = phi i64 [%a, %1 %{0}, %{1}]\n", next, head) : "";
        // With a zero mask, after is noValue and no instruction, so its opcode is asked for only
        // in the live case.
        EXPECT_EQ(liveMask ? f.program().opcodeOf(after) : IROpcode::Const, liveMask ? IROpcode::Phi : IROpcode::Const);
        if (!liveMask) {
            EXPECT_EQ(after, IRValue::noValue);
        }
        // The loop is a single block that tests at its end. For a = 3 and b = 5, next runs from 4
        // to 10, where next < 10 fails and i0 is 10. For a = 5 and b = 3 the loop is skipped and
        // i0 is 5.
        EXPECT_EQ(f.text(), formatText("define void @f(int64 %a, int64 %b) [\n] {{\n"
                                       "1:\n"
                                       "  %{0} = cmpslt i64 %a, %b\n"
                                       "  condbr %{0} %{1} %{2}\n"
                                       "\n{1}:\n"
                                       "  %i = phi i64 [%a, %1 %{4}, %{1}]\n"
                                       "  %{4} = add i64 %i, 1\n"
                                       "  %{5} = cmpslt i64 %{4}, 10\n"
                                       "  condbr %{5} %{1} %{2}\n"
                                       "\n{2}:\n"
                                       "{6}"
                                       "  return void\n"
                                       "}}\n",
                                       enter, head, done, phis[0], next, test, exitPhi));
    }
}
//---------------------------------------------------------------------------
TEST(ControlFlow, LoopWithValuesExitsEarly) {
    TwoArgumentFunction f;
    struct State {
        CodeGen* codegen;
        uint32_t* values;
        uint32_t exitBlock;
    };
    uint32_t values[1], phis[1];
    State state{&f.codegen, values, 0};
    const CodeGen::CarriedValue carried[] = {{f.a.id, "i"}};
    // The conditions for entry and for another round are both constant true, so exitIf is the way
    // out.
    f.codegen.loopWithValues("scan", IRBool(f.codegen, true), 1, carried, values, phis, [&state](LoopContext& loop) {
        IRInt64 current(state.codegen, state.values[0]);
        // Read before exitIf, since its branch leaves from this block and the exit phi must have a
        // pair for it.
        state.exitBlock = state.codegen->currentBlock();
        // The values are handed over before the decrement, so an exit at current == 0 yields 0 and
        // not -1.
        loop.exitIf(current == int64_t(0), state.values, 1);
        state.values[0] = (current - int64_t(1)).id;
        return CodeGen::LoopBodyResult{IRBool(*state.codegen, true), 1};
    });
    // The exit phi copies the head's two pairs and adds the early exit
    uint32_t exitPhi = values[0];
    ASSERT_EQ(f.program().opcodeOf(exitPhi), IROpcode::Phi);
    // Offset 6 of a phi holds the number of pairs: entry, end of the body and early exit make 3.
    EXPECT_EQ(IRInstruction::word(f.program().record(exitPhi), 6), 3u);
    EXPECT_EQ(phiIncomingFor(f.program().record(exitPhi), state.exitBlock), phis[0]);
    // Too short an exit record is an error
    TwoArgumentFunction g;
    uint32_t gValues[2], gPhis[2];
    State gState{&g.codegen, gValues, 0};
    const CodeGen::CarriedValue two[] = {{g.a.id, "x"}, {g.b.id, "y"}};
    // The exit hands over 1 value where the loop carries 2, so y would have no value on this edge.
    // The body is generated even though the entry condition is constant false.
    EXPECT_THROW(g.codegen.loopWithValues("short", IRBool(g.codegen, false), 2, two, gValues, gPhis,
                                          [&gState](LoopContext& loop) {
                                              loop.exitIf(IRInt64(gState.codegen, gState.values[0]) == int64_t(0), gState.values, 1);
                                              return CodeGen::LoopBodyResult{IRBool(*gState.codegen, false), 3};
                                          }),
                 std::out_of_range);
}
//---------------------------------------------------------------------------
TEST(ControlFlow, PlainLoop) {
    TwoArgumentFunction f;
    struct State {
        CodeGen* codegen;
        uint32_t head;
        bool leave;
    } state{&f.codegen, 0, true};
    // loop has no condition of its own: the end of the body branches back to the head, and the
    // body leaves by branching to doneBlock.
    f.codegen.loop("l", [&state](LoopContext& loop) {
        state.head = loop.headBlock();
        if (state.leave) state.codegen->branchIf(IRBool(*state.codegen, true), loop.doneBlock());
    });
    uint32_t done = f.codegen.currentBlock();
    f.codegen.returnVoid();
    // The block behind the taken branch has the id done + 1, because doneBlock() is evaluated as
    // an argument before branchIf opens that block. Nothing reaches it, and it holds just the
    // branch back to the head.
    EXPECT_EQ(f.text(), formatText("define void @f(int64 %a, int64 %b) [\n] {{\n1:\n  br %{0}\n\n{0}:\n  br %{1}\n\n{2}:\n  br %{0}\n\n{1}:\n  return void\n}}\n", state.head, done, done + 1));
    // Without the done block, generation goes on at the end of the body
    TwoArgumentFunction g;
    State gState{&g.codegen, 0, false};
    g.codegen.loop("l", [&gState](LoopContext& loop) {
        gState.head = loop.headBlock();
        gState.codegen->returnVoid();
    });
    // The body asked for no done block, so none becomes current. Its return ended the head, and a
    // terminated block takes no branch back.
    EXPECT_EQ(g.codegen.currentBlock(), gState.head);
    EXPECT_TRUE(g.codegen.isTerminated());
}
//---------------------------------------------------------------------------
TEST(ControlFlow, SpinLock) {
    TwoArgumentFunction f(IRTypeKind::Int8, 1);
    // Locking exchanges the byte with 1 and tests the old value. For 0, 1 <= 0 is false and the
    // lock is taken inline. For 1, 1 <= 1 holds and lockSpinlock is called with the address, 1 and
    // the old value.
    f.codegen.acquireSpinlock(IRPtr(&f.codegen, f.a.id), 0);
    // Unlocking exchanges the byte with 0. For an old value of 1, 1 < 1 is false and nothing more
    // happens; for 2, 1 < 2 holds and unlockedSpinlock is called.
    f.codegen.releaseSpinlock(IRPtr(&f.codegen, f.a.id), 0);
    f.codegen.returnVoid();
    // The value ids are written out here, so a change to the emitted instructions or their order
    // can shift them.
    EXPECT_EQ(f.text(), "define void @f(int8* %a, int8* %b) [\n] {\n"
                        "1:\n"
                        "  %39 = atomicrmwxchg int8 i8 1, %a\n"
                        "  %61 = cmpule i8 1, %39\n"
                        "  condbr %61 %2 %3\n"
                        "\n2:\n"
                        "  call void lockSpinlock (%a, i8 1, %39)\n"
                        "  br %3\n"
                        "\n3:\n"
                        "  %178 = atomicrmwxchg int8 i8 0, %a\n"
                        "  %200 = cmpult i8 1, %178\n"
                        "  condbr %200 %4 %5\n"
                        "\n4:\n"
                        "  call void unlockedSpinlock (%a)\n"
                        "  br %5\n"
                        "\n5:\n"
                        "  return void\n"
                        "}\n"
                        "\n"
                        "declare void @lockSpinlock(int8* %93, int8 %107, int8 %121)\n"
                        "\n"
                        "declare void @unlockedSpinlock(int8* %232)\n");
}
//---------------------------------------------------------------------------
TEST(ControlFlow, CheckRangeBranchesToTheOverflowTrap) {
    TwoArgumentFunction f(IRTypeKind::Double);
    // Both bounds belong to the range: for a = 1 the test 1 < a is false, for a = 2 it holds and
    // control goes to the trap. An or joins the two tests, so that one branch is enough.
    IRDouble(&f.codegen, f.a.id).checkRange(-1.0, 1.0);
    uint32_t cont = f.codegen.currentBlock();
    f.codegen.returnVoid();
    // The builder keeps one overflow block, so this returns the one that checkRange already
    // branches to.
    uint32_t trap = f.builder->overflowBlock();
    EXPECT_EQ(f.text(), formatText("define void @f(double %a, double %b) [\n] {{\n"
                                   "1:\n"
                                   "  %46 = cmpsuolt double %a, -1\n"
                                   "  %74 = cmpslt double 1, %a\n"
                                   "  %88 = or bool %46, %74\n"
                                   "  condbr %88 %{0} %{1}\n"
                                   "\n{1}:\n"
                                   "  return void\n"
                                   "\n{0}:\n"
                                   "  call void throwOverflow ()\n"
                                   "  unreachable\n"
                                   "}}\n"
                                   "\n"
                                   "declare void @throwOverflow()\n",
                                   trap, cont));
}
//---------------------------------------------------------------------------
TEST(ControlFlow, GlobalTupleIdsFoldOnConstants) {
    TwoArgumentFunction f;
    // The partition sits in the bits from 54 upwards, the local id in the 54 bits below. That
    // leaves 64 - 54 = 10 bits for partitions 0 to 1023.
    IRUInt64 tid(f.codegen, (uint64_t(5) << 54) | 7);
    // Equal constants share one id, so comparing ids compares the folded values.
    EXPECT_EQ(globalTidPartition(tid).id, f.program().constInt64(5));
    EXPECT_EQ(globalTidLocal(tid).id, f.program().constInt64(7));
    EXPECT_EQ(makeGlobalTid(IRUInt64(f.codegen, uint64_t(5)), IRUInt64(f.codegen, uint64_t(7))).id, tid.id);
    EXPECT_EQ(f.insertionLength(), 0u);
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An SQL value of an IR value, never NULL unless an indicator is given
SQLValue sqlValue(CodeGen& codegen, uint32_t value, TypeWord type, uint32_t nullIndicator = SQLValue::noValue)
// Marker 0: computed
{
    return SQLValue{&codegen, value, nullIndicator, type, 0};
}
//---------------------------------------------------------------------------
/// The packing of one value without packing information
uint32_t packingOf(CodeGen& codegen, SQLValue value)
// Without the single-word CRC, as partitioning packs
{
    PackedValue packed{value, {}};
    return generateValuePacking(codegen, &packed, 1, false).id;
}
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord bigintType = typeword::make(SqlTypeId::BigInt);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ControlFlow, PartitionOfKeysMasksThePacking) {
    TwoArgumentFunction f;
    SQLValue attributes[] = {sqlValue(f.codegen, f.a.id, bigintType), sqlValue(f.codegen, f.b.id, bigintType)};
    PartitionKey key{1, {}};
    IRUInt64 partition = partitionOfKeys(f.codegen, &key, 1, attributes);
    auto& instructions = f.program().block(f.entry()).instructions;
    ASSERT_EQ(instructions.back(), partition.id);
    f.codegen.returnVoid();
    string text = f.text();
    // Cut off the signature, which names %a and would defeat the search below.
    text = text.substr(text.find("{\n"));
    // The only key is b, hashed and mixed; a takes no part
    EXPECT_EQ(text.find("%a"), string::npos) << text;
    // The line has the form %9 = and i64 %8, 1023. The text up to the second percent sign is
    // known, and the operand's id, here 8, is cut out between it and the mask.
    string mask = formatText("  %{} = and i64 %", partition.id);
    size_t at = text.find(mask);
    ASSERT_NE(at, string::npos) << text;
    size_t operandEnd = text.find(", 1023\n", at);
    ASSERT_NE(operandEnd, string::npos) << text;
    string packing = text.substr(at + mask.size(), operandEnd - at - mask.size());
    // The masked value must come from an xor, so the partition is taken from the mixed hash and
    // not from b itself.
    EXPECT_NE(text.find("  %" + packing + " = xor i64 "), string::npos) << text;
    EXPECT_NE(text.find(" = longmulfold i64 "), string::npos) << text;
    EXPECT_NE(text.find("%b"), string::npos) << text;
}
//---------------------------------------------------------------------------
TEST(ControlFlow, EqualConstantKeysGiveEqualPartitions) {
    struct Case {
        const char* name;
        // Functions instead of values, because the id of a constant belongs to one program and
        // each row builds its own.
        SQLValue (*left)(CodeGen& codegen);
        SQLValue (*right)(CodeGen& codegen);
    };
    constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
    constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
    constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
    // The pairs are equal as keys but may differ in representation: 0.0 and -0.0 differ in the
    // sign bit, and a NULL can carry a value such as 5 under its indicator. If that reached the
    // hash, equal keys would land in different partitions.
    const Case cases[] = {
        {"integer", [](CodeGen& cg) { return sqlValue(cg, IRInt32(cg, -7).id, integerType); }, [](CodeGen& cg) { return sqlValue(cg, IRInt32(cg, -7).id, integerType); }},
        {"zero and negative zero", [](CodeGen& cg) { return sqlValue(cg, IRDouble(cg, 0.0).id, doubleType); }, [](CodeGen& cg) { return sqlValue(cg, IRDouble(cg, -0.0).id, doubleType); }},
        {"NULLs of different values", [](CodeGen& cg) { return nullValue(cg, nullableInteger); }, [](CodeGen& cg) { return sqlValue(cg, IRInt32(cg, 5).id, nullableInteger, cg.getProgram().constBool(true)); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoArgumentFunction f;
        CodeGen& cg = f.codegen;
        uint32_t left = packingOf(cg, c.left(cg)), right = packingOf(cg, c.right(cg));
        EXPECT_TRUE(f.program().isConstant(left));
        EXPECT_EQ(left, right);
        SQLValue attributes[] = {c.left(cg), c.right(cg)};
        // Both keys refer to the same attribute array, the first to the left value and the second
        // to the right one.
        PartitionKey first{0, {}}, second{1, {}};
        IRUInt64 partitionA = partitionOfKeys(cg, &first, 1, attributes), partitionB = partitionOfKeys(cg, &second, 1, attributes);
        EXPECT_EQ(partitionA.id, partitionB.id);
        EXPECT_EQ(f.insertionLength(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(ControlFlow, PartitionOfKeysFollowsTheKeyOrder) {
    TwoArgumentFunction f;
    CodeGen& cg = f.codegen;
    SQLValue attributes[] = {sqlValue(cg, IRInt64(cg, 1).id, bigintType), sqlValue(cg, IRInt64(cg, 2).id, bigintType), sqlValue(cg, IRInt64(cg, 3).id, bigintType)};
    PartitionKey forward[] = {{0, {}}, {1, {}}}, backward[] = {{1, {}}, {0, {}}};
    PackedValue reversed[] = {{attributes[1], {}}, {attributes[0], {}}};
    IRUInt64 expected(&cg, generateValuePacking(cg, reversed, 2, 0).id);
    // The partition is the packing of the keys masked to ten bits, in the order of the key array
    // and not of the attributes. The third attribute belongs to no key and has no part in it.
    EXPECT_EQ(partitionOfKeys(cg, backward, 2, attributes).id, (expected & uint64_t(1023)).id);
    PackedValue inOrder[] = {{attributes[0], {}}, {attributes[1], {}}};
    EXPECT_NE(generateValuePacking(cg, inOrder, 2, 0).id, expected.id);
    // For 1 and 2 the hashes differ in their low ten bits as well. Other constants could collide
    // here, as there are just 1024 results.
    EXPECT_NE(partitionOfKeys(cg, forward, 2, attributes).id, partitionOfKeys(cg, backward, 2, attributes).id);
    EXPECT_EQ(f.insertionLength(), 0u);
}
//---------------------------------------------------------------------------
TEST(ControlFlow, PackingSelectsTheNullWordAtRunTime) {
    TwoArgumentFunction f;
    CodeGen& cg = f.codegen;
    IRBool isNull = IRInt64(&cg, f.a.id) < IRInt64(&cg, f.b.id);
    // The indicator is a run-time comparison, so the packing cannot fold. The cast narrows a to
    // the 32 bits of an Integer.
    uint32_t packing = packingOf(cg, sqlValue(cg, IRInt32(IRInt64(&cg, f.a.id)).id, typeword::make(SqlTypeId::Integer, 0, 0, true), isNull.id));
    EXPECT_FALSE(f.program().isConstant(packing));
    string text = f.text();
    // The select takes a fixed word for NULL, so what lies under a NULL does not reach the hash.
    // The literal is unsigned, and to_string therefore prints 2147483648 and not a negative
    // number.
    EXPECT_NE(text.find(formatText("select i64 %{}, ", isNull.id) + to_string(0x80000000) + ", "), string::npos) << text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
