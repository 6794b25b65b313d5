/*
 * Builds small functions, runs the steps that prepare an IR program and checks the instructions,
 * block links and lists left behind. Most tests go through finalize, which drops and merges
 * blocks, simplifies branch conditions, removes dead instructions, sorts long phis and gives
 * coroutines a frame. collectFunctionConstants and collectCalledFunctions are also called on their
 * own. Surviving instructions keep their ids, so the tests hold on to what the create calls return
 * and compare it afterwards, reading operands from the instruction records by byte offset.
 */
#include "IRTestSupport.hpp"
#include "cts/ir/CoroutineFrame.hpp"
#include "cts/ir/IRProgram.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace irfinalizetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Ids = std::vector<uint32_t>;
const IRType int32(IRTypeKind::Int32);
//---------------------------------------------------------------------------
/// The incoming (value, block) pairs of a phi
std::vector<std::pair<uint32_t, uint32_t>> incomingOf(const IRProgram& program, uint32_t phi) {
    // The record holds the number of pairs at byte 6, then all values from byte 10, then all
    // blocks, four bytes each. With two pairs the values are at 10 and 14 and their blocks at 18
    // and 22.
    const uint8_t* r = program.record(phi);
    uint32_t n = IRInstruction::word(r, 6);
    std::vector<std::pair<uint32_t, uint32_t>> result;
    for (uint32_t index = 0; index < n; ++index) result.emplace_back(IRInstruction::word(r, 10 + 4 * index), IRInstruction::word(r, 10 + 4 * n + 4 * index));
    return result;
}
//---------------------------------------------------------------------------
/// The constant list of a function
Ids constantsOf(const IRProgram& program, uint32_t function) {
    auto& list = program.function(function).constants;
    return Ids(list.begin(), list.end());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IRFinalize, MergesChainsAndDropsUnreachableBlocks) {
    ProgramWithFunction f({int32}, true, int32);
    IRProgram& program = f.program;
    uint32_t x = f.argument(0);
    // entry branches to b and b to c; d also leads to c, but nothing leads to d. So b can join
    // entry and d goes away, while c stays a block of its own because it starts with a phi.
    uint32_t b = program.createBlock(f.function, "b"), c = program.createBlock(f.function, "c"), d = program.createBlock(f.function, "d");
    uint32_t s = program.createAdd(x, x);
    uint32_t toB = program.createBr(b);
    program.setInsertBlock(b);
    uint32_t t = program.createMul(s, s);
    program.createBr(c);
    program.setInsertBlock(c);
    uint32_t phi = program.createPhi(IRTypeCode::Int32, 2, "m");
    program.setPhiIncoming(phi, 0, t, b);
    program.setPhiIncoming(phi, 1, x, d);
    uint32_t ret = program.createReturn(phi);
    program.setInsertBlock(d);
    program.createBr(c);

    program.finalize();
    EXPECT_TRUE(program.isFinalized());
    EXPECT_EQ(f.blockOrder(), (Ids{f.entry, c}));
    EXPECT_EQ(program.function(f.function).lastBlock, c);
    EXPECT_EQ(program.block(c).previous, f.entry);
    Ids entry = f.instructions();
    ASSERT_EQ(entry.size(), 3u);
    EXPECT_EQ(entry[0], s);
    EXPECT_EQ(entry[1], t);
    EXPECT_EQ(f.opcode(entry[2]), IROpcode::Br);
    // The branch to b is gone. entry now ends with the branch to c that stood in b.
    EXPECT_NE(entry[2], toB);
    EXPECT_EQ(f.word(entry[2], 6), c);
    EXPECT_EQ(f.instructions(c), (Ids{phi, ret}));
    // Two pairs became one: that of d went with its block, and that of b now names entry, where t
    // has moved. The phi keeps its name all the same.
    EXPECT_EQ(incomingOf(program, phi), (std::vector<std::pair<uint32_t, uint32_t>>{{t, f.entry}}));
    EXPECT_EQ(instructionName(program.record(phi)), "m");
    for (uint32_t dropped : {b, d}) {
        SCOPED_TRACE(dropped);
        EXPECT_TRUE(program.block(dropped).instructions.empty());
        EXPECT_EQ(program.block(dropped).next, 0u);
        EXPECT_EQ(program.block(dropped).previous, 0u);
    }
    EXPECT_EQ(program.block(f.entry).blockNumber, 0u);
    EXPECT_EQ(program.block(d).blockNumber, 3u);
}
//---------------------------------------------------------------------------
TEST(IRFinalize, BlocksThatAreNotMerged) {
    // b is both targets of one condbr; c starts with a phi; e has two predecessors
    ProgramWithFunction f({IRType(IRTypeKind::Bool), int32});
    IRProgram& program = f.program;
    uint32_t flag = f.argument(0), x = f.argument(1);
    uint32_t b = program.createBlock(f.function, {}), c = program.createBlock(f.function, {}), e = program.createBlock(f.function, {});
    program.createCondBr(flag, b, b);
    program.setInsertBlock(b);
    program.createBr(c);
    program.setInsertBlock(c);
    uint32_t phi = program.createPhi(IRTypeCode::Int32, 1);
    program.setPhiIncoming(phi, 0, x, b);
    program.createCondBr(flag, e, e);
    program.setInsertBlock(e);
    program.createReturn(phi);
    program.finalize();
    EXPECT_EQ(f.blockOrder(), (Ids{f.entry, b, c, e}));
    EXPECT_EQ(f.instructions(b).size(), 1u);
    EXPECT_EQ(incomingOf(program, phi), (std::vector<std::pair<uint32_t, uint32_t>>{{x, b}}));
}
//---------------------------------------------------------------------------
TEST(IRFinalize, BranchConditionsLoseNegations) {
    for (uint32_t depth = 0; depth < 4; ++depth) {
        SCOPED_TRACE(depth);
        ProgramWithFunction f({IRType(IRTypeKind::Bool)});
        IRProgram& program = f.program;
        uint32_t yes = program.createBlock(f.function, {}), no = program.createBlock(f.function, {});
        uint32_t condition = f.argument(0);
        for (uint32_t level = 0; level < depth; ++level) condition = program.createNot(condition);
        uint32_t branch = program.createCondBr(condition, yes, no);
        for (uint32_t block : {yes, no}) {
            program.setInsertBlock(block);
            program.createReturnVoid();
        }
        program.finalize();
        // Each negation taken off swaps the two targets, so only an odd number leaves them
        // swapped: with three, the true target at byte 10 is no and the false target at 14 is yes.
        // With two they are back in place.
        bool swapped = depth % 2;
        EXPECT_EQ(f.word(branch, 6), f.argument(0));
        EXPECT_EQ(f.word(branch, 10), swapped ? no : yes);
        EXPECT_EQ(f.word(branch, 14), swapped ? yes : no);
        // The negations are unused now and gone
        EXPECT_EQ(f.instructions(), (Ids{branch}));
    }
}
//---------------------------------------------------------------------------
TEST(IRFinalize, DeadCodeElimination) {
    ProgramWithFunction f({int32, IRType(IRTypeKind::Int8, 1)});
    IRProgram& program = f.program;
    uint32_t x = f.argument(0), p = f.argument(1);
    uint32_t callee = program.createFunction("g", int32, nullptr, 0, 0, nullptr, nullptr, 0);
    uint32_t five = program.constInt32(5), seven = program.constInt32(7);
    program.createLoad(int32, p, nullptr, 0);
    // The result is unused, but a call stays.
    uint32_t call = program.createCall(callee, nullptr, 0);
    uint32_t product = program.createMul(x, seven);
    // Nothing uses this add, so it goes; product then has no user left and goes as well.
    program.createAdd(product, x);
    uint32_t overflow = 0;
    // Neither result is used, yet both instructions stay.
    uint32_t sum = program.createSAddOverflow(x, x, &overflow);
    program.createAdd(x, five);
    uint32_t kept = program.createSub(x, seven);
    uint32_t store = program.createStore(int32, kept, p, nullptr, 0);
    uint32_t ret = program.createReturnVoid();
    program.finalize();
    EXPECT_EQ(f.instructions(), (Ids{call, sum, overflow, kept, store, ret}));
    // The order is that of first use, not of creation: seven comes first because of product. five
    // is still listed although the only add that used it is gone, so the list covers the code as
    // it was before the removal.
    EXPECT_EQ(constantsOf(program, f.function), (Ids{seven, five}));
    for (uint32_t id : {five, seven}) EXPECT_EQ(IRInstruction::valueNumber(program.record(id)), -1);
}
//---------------------------------------------------------------------------
TEST(IRFinalize, LongPhisAreSorted) {
    ProgramWithFunction f({int32});
    IRProgram& program = f.program;
    uint32_t join = program.createBlock(f.function, {});
    Ids blocks;
    std::vector<IRProgram::SwitchCase> cases;
    for (int32_t index = 0; index < 9; ++index) {
        blocks.push_back(program.createBlock(f.function, {}));
        cases.push_back({program.constInt32(index), blocks.back()});
    }
    program.createSwitch(f.argument(0), cases.data(), 9, join);
    for (uint32_t block : blocks) {
        program.setInsertBlock(block);
        program.createBr(join);
    }
    program.setInsertBlock(join);
    uint32_t phi = program.createPhi(IRTypeCode::Int32, 10);
    // The pairs go in against the order of the blocks: value 0 belongs to blocks[8] and value 8 to
    // blocks[0]. A list already in order would not show that sorting happens.
    for (uint32_t index = 0; index < 9; ++index) program.setPhiIncoming(phi, index, program.constInt32(static_cast<int32_t>(index)), blocks[8 - index]);
    program.setPhiIncoming(phi, 9, f.argument(0), f.entry);
    program.createReturn(phi);
    program.finalize();
    const uint8_t* r = program.record(phi);
    EXPECT_TRUE(r[1] & IRInstruction::sortedPhiBit);
    auto incoming = incomingOf(program, phi);
    ASSERT_EQ(incoming.size(), 10u);
    // This pair was set last, but entry is older than the other blocks, so it comes first after
    // sorting.
    EXPECT_EQ(incoming.front(), std::make_pair(f.argument(0), f.entry));
    // The lookup goes by block, so blocks[0] must give 8. Comparing ids works because asking again
    // for the same constant gives the same id.
    for (uint32_t index = 0; index < 9; ++index) EXPECT_EQ(phiIncomingFor(r, blocks[index]), program.constInt32(static_cast<int32_t>(8 - index)));
}
//---------------------------------------------------------------------------
TEST(IRFinalize, CollectFunctionConstantsOnlyOnce) {
    ProgramWithFunction f({int32});
    IRProgram& program = f.program;
    uint32_t x = f.argument(0);
    uint32_t three = program.constInt32(3), global = program.createGlobal({}, "g", 1), four = program.constInt32(4);
    program.createAdd(x, four);
    program.createStore(int32, three, global, nullptr, 0);
    program.createMul(x, four);
    program.createReturnVoid();
    program.collectFunctionConstants();
    EXPECT_TRUE(program.isFinalized());
    // four is used first, then three and global by the store; the second use of four adds no
    // entry.
    EXPECT_EQ(constantsOf(program, f.function), (Ids{four, three, global}));
    // No dead code is removed on this path: the unused add and mul are still there.
    EXPECT_EQ(f.instructions().size(), 4u);
    for (uint32_t id : {three, four, global}) EXPECT_EQ(IRInstruction::valueNumber(program.record(id)), -1);
    // Emptied by hand as a probe, since a second run that did the work again would refill it.
    program.function(f.function).constants.clear();
    program.collectFunctionConstants();
    EXPECT_TRUE(constantsOf(program, f.function).empty());
}
//---------------------------------------------------------------------------
TEST(IRFinalize, CollectCalledFunctions) {
    IRProgram program(false);
    int target = 0;
    auto define = [&](const char* name) {
        uint32_t index = program.createFunction(name, IRType(), nullptr, 0, 0, nullptr, nullptr, 0);
        program.createBlock(index, {});
        return index;
    };
    uint32_t a = define("a"), b = define("b"), c = define("c"), d = define("d");
    uint32_t runtime = program.createFunction("runtime", IRType(), nullptr, 0, 1, &target, nullptr, 0);
    auto call = [&](uint32_t caller, uint32_t callee) {
        program.setInsertBlock(program.function(caller).firstBlock);
        program.createCall(callee, nullptr, 0);
    };
    call(a, b);
    call(a, runtime);
    call(a, b);
    call(b, c);
    call(d, a);
    // a does not call d, it only depends on it. As d calls a, the two form a cycle, which must not
    // list a twice.
    program.function(a).dependencies.push_back(d);
    struct Case {
        const char* name;
        bool withDependencies, withDeclared;
        Ids expected;
    };
    // Functions are listed as they are found, without repeats, dependencies before calls. In the
    // last case a brings d, b and runtime, then d adds nothing new and b brings c.
    const Case cases[] = {
        {"dependencies", true, false, {a, d, b, c}},
        {"declared", false, true, {a, b, runtime, c}},
        {"neither", false, false, {a, b, c}},
        {"both", true, true, {a, d, b, runtime, c}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ids list = {a};
        program.collectCalledFunctions(list, c.withDependencies, c.withDeclared);
        EXPECT_EQ(list, c.expected);
    }
    // c is the function again here, not the test case of the loop. c calls nothing and b calls
    // only c, so the list stays as given, in its order.
    Ids given = {c, b};
    program.collectCalledFunctions(given, true, false);
    EXPECT_EQ(given, (Ids{c, b}));
}
//---------------------------------------------------------------------------
TEST(IRFinalize, CoroutinesGetFrames) {
    IRProgram program(false);
    uint32_t task = program.createFunction("task", IRType(), nullptr, 0, 1, nullptr, nullptr, IRFunction::coroutineFlag);
    program.setInsertBlock(program.createBlock(task, {}));
    program.createReturnVoid();
    uint32_t plain = program.createFunction("plain", IRType(), nullptr, 0, 1, nullptr, nullptr, 0);
    program.setInsertBlock(program.createBlock(plain, {}));
    program.createReturnVoid();
    program.finalize();
    ASSERT_NE(program.function(task).coroutineFrame, nullptr);
    // The size for a coroutine that has no parameters and only returns.
    EXPECT_EQ(program.function(task).coroutineFrame->frameSize, 48u);
    // The entry just before task, which no call in this test created, has no frame either.
    EXPECT_EQ(program.function(task - 1).coroutineFrame, nullptr);
    EXPECT_EQ(program.function(plain).coroutineFrame, nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
