/*
 * Checks the contract of IRProgram by building small programs through its create calls and reading
 * back the raw records, block lists and function tables. Values, constants and globals are handled
 * as 32-bit ids that program.record turns into record bytes, while functions and types are looked
 * up by index. Instructions go to the current insert block, so tests spanning several blocks call
 * setInsertBlock before they create anything in the next one. Many expected numbers depend on
 * creation order: value numbers, name suffixes and function indexes all follow from the sequence
 * of calls above them.
 */
#include "cts/ir/IRProgram.hpp"
#include "IRTestSupport.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace irprogramtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int32(IRTypeKind::Int32), int64(IRTypeKind::Int64), bytePointer(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// The name of a value
std::string nameOf(const IRProgram& program, uint32_t id) { return std::string(instructionName(program.record(id))); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IRProgram, NamesOnlyWhenKept) {
    // Each creation call runs once with names kept and once without. Instruction, global, argument
    // and block names vanish in the second run, but function names must survive both.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        ProgramWithFunction f({int32}, keep);
        IRProgram& program = f.program;
        uint32_t global = program.createGlobal("greeting", "hi", 2);
        uint32_t variable = program.createFunctionVar(f.function, int64, "slot");
        uint32_t sum = program.createAdd(f.argument(0), f.argument(0), "sum");
        uint32_t block = program.createBlock(f.function, "next");
        // The fixture's function is already called "f", so this one becomes "f0". Function names
        // are made unique even when value names are dropped.
        uint32_t second = program.createFunction("f", IRType(), nullptr, 0, 0, nullptr, nullptr, 0);
        EXPECT_EQ(nameOf(program, global), keep ? "greeting" : "");
        EXPECT_EQ(nameOf(program, variable), keep ? "slot" : "");
        EXPECT_EQ(nameOf(program, f.argument(0)), keep ? "a" : "");
        EXPECT_EQ(nameOf(program, sum), keep ? "sum" : "");
        EXPECT_EQ(IRInstruction::isNamed(program.record(sum)), keep);
        EXPECT_EQ(program.block(block).name, keep ? "next" : "");
        EXPECT_EQ(program.function(f.function).name, "f");
        EXPECT_EQ(program.function(second).name, "f0");
    }
}
//---------------------------------------------------------------------------
TEST(IRProgram, NamesAreUniquePerFunction) {
    ProgramWithFunction f({int32});
    IRProgram& program = f.program;
    uint32_t x = f.argument(0);
    EXPECT_EQ(nameOf(program, program.createAdd(x, x, "x")), "x");
    // A taken name gets a number appended, starting at 0, so asking for "x" three times yields x,
    // x0 and x1.
    EXPECT_EQ(nameOf(program, program.createAdd(x, x, "x")), "x0");
    EXPECT_EQ(nameOf(program, program.createAdd(x, x, "x")), "x1");
    // "x0" was already produced as a suffixed form of "x", so it collides too. The number goes on
    // from the 0 and 1 already used in this function instead of restarting, giving "x0" plus "2".
    EXPECT_EQ(nameOf(program, program.createAdd(x, x, "x0")), "x02");
    // Another function has its own table
    uint32_t g = program.createFunction("g", IRType(), nullptr, 0, 0, nullptr, nullptr, 0);
    program.setInsertBlock(program.createBlock(g, {}));
    uint32_t c = program.createFunctionVar(g, int32, "x");
    EXPECT_EQ(nameOf(program, c), "x");
}
//---------------------------------------------------------------------------
TEST(IRProgram, ValueNumbers) {
    ProgramWithFunction f({int32, int32, int32});
    IRProgram& program = f.program;
    // Arguments take the first value numbers, 0 to 2 here, and the word at offset 10 of an
    // argument record holds its position in the parameter list.
    for (uint32_t index = 0; index < 3; ++index) {
        EXPECT_EQ(IRInstruction::valueNumber(program.record(f.argument(index))), static_cast<int32_t>(index));
        EXPECT_EQ(IRInstruction::word(program.record(f.argument(index)), 10), index);
    }
    // Constants stay outside the numbering and report -1, so creating this one does not shift the
    // numbers after it.
    uint32_t seven = program.constInt32(7);
    uint32_t sum = program.createAdd(f.argument(0), seven);
    uint32_t variable = program.createFunctionVar(f.function, int32);
    uint32_t store = program.createStore(int32, sum, variable, nullptr, 0);
    uint32_t ret = program.createReturnVoid();
    // With three arguments holding 0 to 2, the sum gets 3, the variable 4, the store 5 and the
    // return 6. Store and return consume a number although nothing uses them as operands, which
    // leaves the counter at 7.
    EXPECT_EQ(IRInstruction::valueNumber(program.record(sum)), 3);
    EXPECT_EQ(IRInstruction::valueNumber(program.record(seven)), -1);
    EXPECT_EQ(IRInstruction::valueNumber(program.record(variable)), 4);
    EXPECT_EQ(IRInstruction::valueNumber(program.record(store)), 5);
    EXPECT_EQ(IRInstruction::valueNumber(program.record(ret)), 6);
    EXPECT_EQ(program.function(f.function).valueCounter, 7u);
    // The function variable has a value number but is kept in the function's variables list, not
    // among the instructions of the block.
    EXPECT_EQ(f.instructions(), (std::vector<uint32_t>{sum, store, ret}));
    EXPECT_EQ(program.function(f.function).variables.size(), 1u);
}
//---------------------------------------------------------------------------
TEST(IRProgram, GlobalsAreUniquedUpToTheInlineLimit) {
    IRProgram program(true);
    // The two sizes sit directly on either side of the limit: 16383 bytes is still shared, 16384
    // bytes is not.
    std::string small(16383, 'a'), large(16384, 'b');
    struct Case {
        const char* name;
        const std::string& data;
        bool shared;
    };
    // The data member of Case is a reference. Binding it to the temporary empty string in this
    // braced initializer extends that string's lifetime to that of the array, so the loop may
    // still read it.
    const Case cases[] = {{"empty", std::string(), true}, {"small", small, true}, {"large", large, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The program is shared by the three cases, so the checks compare growth against these
        // counts rather than totals.
        size_t globalsBefore = program.globals().size(), largeBefore = program.largeGlobalData().size();
        std::string firstName = std::string(c.name) + " 1", secondName = std::string(c.name) + " 2";
        uint32_t first = program.createGlobal(firstName, c.data.data(), c.data.size());
        uint32_t second = program.createGlobal(secondName, c.data.data(), c.data.size());
        // Equal small data returns the existing id, so the globals list grows by one for two
        // calls. Each large global gets a record of its own and adds an entry to largeGlobalData.
        EXPECT_EQ(first == second, c.shared);
        EXPECT_EQ(program.globals().size() - globalsBefore, c.shared ? 1u : 2u);
        EXPECT_EQ(program.largeGlobalData().size() - largeBefore, c.shared ? 0u : 2u);
        EXPECT_EQ(nameOf(program, first), firstName);
        // A shared global keeps the name of its first creation; the name given by the second call
        // is dropped.
        EXPECT_EQ(nameOf(program, second), c.shared ? firstName : secondName);
        for (uint32_t id : {first, second}) {
            const uint8_t* r = program.record(id);
            EXPECT_EQ(IRInstruction::opcode(r), IROpcode::GlobalRef);
            EXPECT_EQ(IRInstruction::typeCode(r), IRTypeCode::Ptr);
            EXPECT_EQ(IRInstruction::valueNumber(r), -1);
            // The double word at offset 6 is the data length. globalDataBytes must find the bytes
            // for small and large globals alike, and the length is passed explicitly because the
            // data need not end in a zero byte.
            EXPECT_EQ(IRInstruction::doubleWord(r, 6), c.data.size());
            EXPECT_EQ(r[14], 1);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(globalDataBytes(r, program)), c.data.size()), c.data);
        }
    }
    // Other data, or a constant with the same hash input, is another record
    uint32_t other = program.createGlobal({}, "ab", 2);
    EXPECT_NE(other, program.createGlobal({}, "ba", 2));
    // The name takes no part in the lookup, and finding an existing unnamed record does not name
    // it afterwards.
    EXPECT_EQ(other, program.createGlobal("late name", "ab", 2));
    EXPECT_EQ(nameOf(program, other), "");
}
//---------------------------------------------------------------------------
TEST(IRProgram, HeaderPointerPairsAreUniqued) {
    IRProgram program(false);
    uint32_t global = program.createGlobal({}, "some longer text", 16);
    uint32_t otherGlobal = program.createGlobal({}, "other longer text", 17);
    uint32_t pair = program.createHeaderPtrPair(0x74786574'00000010, global);
    // Both the header and the pointer id form the key: the same pair returns the same id, while
    // changing either one gives a new record.
    EXPECT_EQ(program.createHeaderPtrPair(0x74786574'00000010, global), pair);
    EXPECT_NE(program.createHeaderPtrPair(0x74786574'00000011, global), pair);
    EXPECT_NE(program.createHeaderPtrPair(0x74786574'00000010, otherGlobal), pair);
    const uint8_t* r = program.record(pair);
    EXPECT_EQ(IRInstruction::opcode(r), IROpcode::HeaderPtrPair);
    EXPECT_EQ(IRInstruction::typeCode(r), IRTypeCode::Data128);
    EXPECT_EQ(IRInstruction::valueNumber(r), -1);
    EXPECT_EQ(IRInstruction::doubleWord(r, 6), 0x74786574'00000010u);
    EXPECT_EQ(IRInstruction::word(r, 14), global);
    // Only the two globals are listed; the pair records refer to a global by id but are not
    // globals themselves.
    EXPECT_EQ(program.globals().size(), 2u);
}
//---------------------------------------------------------------------------
TEST(IRProgram, TypeInterning) {
    IRProgram program(false);
    IRType members[2] = {int32, int64};
    uint32_t structIndex = program.internType(IRType::makeStruct(members, 2, false));
    uint32_t intIndex = program.internType(int32);
    // The last argument of makeStruct does not distinguish types for interning, so both structs
    // share one index.
    EXPECT_EQ(program.internType(IRType::makeStruct(members, 2, true)), structIndex);
    EXPECT_EQ(program.internType(int32), intIndex);
    EXPECT_NE(program.internType(int32.pointerTo()), intIndex);
    // Six intern calls would be wrong to expect as six entries: only the struct, int32 and the
    // pointer to int32 are distinct.
    EXPECT_EQ(program.typeCount(), 3u);
    EXPECT_EQ(program.type(intIndex), int32);
}
//---------------------------------------------------------------------------
TEST(IRProgram, CoroutineFunctionsGetACompanion) {
    IRProgram program(false);
    IRFunction::Parameter parameter{int64, "n"};
    uint32_t plain = program.createFunction("plain", int32, &parameter, 1, 0, nullptr, nullptr, 0);
    // The coroutine flag makes this one call add two functions. The companion takes index 1 and
    // the coroutine itself index 2, and the returned index is that of the coroutine.
    uint32_t coroutine = program.createFunction("task", int64, &parameter, 1, 1, nullptr, nullptr, IRFunction::coroutineFlag);
    EXPECT_EQ(plain, 0u);
    EXPECT_EQ(coroutine, 2u);
    const IRFunction& companion = program.function(1);
    EXPECT_EQ(companion.name, "coro_task");
    EXPECT_EQ(program.type(companion.returnType), IRType());
    // The companion has its own signature: two byte pointers and no result, whatever the coroutine
    // takes. Here the coroutine has a single int64 parameter and returns int64. The count is
    // asserted fatally because the loop indexes both arguments.
    ASSERT_EQ(companion.arguments.size(), 2u);
    for (uint32_t index = 0; index < 2; ++index) {
        const uint8_t* r = program.record(companion.arguments[index]);
        EXPECT_EQ(IRInstruction::valueNumber(r), static_cast<int32_t>(index));
        // In an argument record the word at offset 6 is a type index, which program.type resolves.
        EXPECT_EQ(program.type(IRInstruction::word(r, 6)), bytePointer);
    }
    EXPECT_EQ(companion.flags, IRFunction::coroutineFlag);
    EXPECT_EQ(companion.entry, 1);
    const IRFunction& task = program.function(coroutine);
    EXPECT_EQ(task.name, "task");
    EXPECT_TRUE(task.isCoroutine());
    EXPECT_EQ(program.type(task.returnType), int64);
    EXPECT_EQ(task.arguments.size(), 1u);
}
//---------------------------------------------------------------------------
TEST(IRProgram, RuntimeDeclarations) {
    IRProgram program(false);
    static const char text[] = " z";
    int target = 0;
    uint32_t index = program.createFunction("recordClock", int64, nullptr, 0, 1, &target, text, 4);
    const IRFunction& function = program.function(index);
    EXPECT_EQ(function.runtimeAddress, &target);
    EXPECT_EQ(function.descriptorText, text);
    EXPECT_EQ(function.flags, 4u);
    // A function without blocks is only declared, and its firstBlock reads 0.
    EXPECT_FALSE(function.isDefined());
    EXPECT_EQ(function.firstBlock, 0u);
}
//---------------------------------------------------------------------------
TEST(IRProgram, BlockOrder) {
    ProgramWithFunction f;
    IRProgram& program = f.program;
    EXPECT_EQ(program.function(f.function).firstBlock, f.entry);
    EXPECT_EQ(program.function(f.function).lastBlock, f.entry);
    uint32_t b = program.createBlock(f.function, {}), c = program.createBlock(f.function, {}), d = program.createBlock(f.function, {});
    EXPECT_EQ(f.blockOrder(), (std::vector<uint32_t>{f.entry, b, c, d}));
    struct Case {
        const char* name;
        uint32_t block, after;
        std::vector<uint32_t> order;
    };
    // The cases run in sequence on the same function, so each expected order builds on the one
    // before. For example, moving d behind b gives entry, b, d, c; moving b behind c from there
    // gives entry, d, c, b. Inserting or reordering a case changes the expectations of those after
    // it.
    const Case cases[] = {
        {"entry stays", f.entry, d, {f.entry, b, c, d}},
        {"same block", c, c, {f.entry, b, c, d}},
        {"already there", c, b, {f.entry, b, c, d}},
        {"last to the middle", d, b, {f.entry, b, d, c}},
        {"middle to the end", b, c, {f.entry, d, c, b}},
        {"behind the entry", c, f.entry, {f.entry, c, d, b}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Moving the entry block, placing a block behind itself, or placing it where it already
        // stands must leave the order untouched.
        program.placeBlockAfter(c.block, c.after);
        EXPECT_EQ(f.blockOrder(), c.order);
        EXPECT_EQ(program.function(f.function).lastBlock, c.order.back());
        // The forward order alone would not reveal a stale back link, so the previous link of each
        // block after the entry is checked as well.
        for (size_t index = 1; index < c.order.size(); ++index) EXPECT_EQ(program.block(c.order[index]).previous, c.order[index - 1]);
    }
}
//---------------------------------------------------------------------------
TEST(IRProgram, BlockSuccessors) {
    ProgramWithFunction f({int32});
    IRProgram& program = f.program;
    uint32_t b1 = program.createBlock(f.function, {}), b2 = program.createBlock(f.function, {}), b3 = program.createBlock(f.function, {}), b4 = program.createBlock(f.function, {});
    const IRProgram::SwitchCase cases[3] = {{program.constInt32(1), b1}, {program.constInt32(2), b2}, {program.constInt32(3), b3}};
    // begin and end come from two separate calls, which works only because blockSuccessors returns
    // a view of stored data rather than a fresh container. The copy keeps the result independent
    // of later changes to the program.
    auto successors = [&](uint32_t block) { return std::vector<uint32_t>(program.blockSuccessors(block).begin(), program.blockSuccessors(block).end()); };
    // A block that has no terminator yet has no successors.
    EXPECT_EQ(successors(f.entry), std::vector<uint32_t>());
    program.createSwitch(f.argument(0), cases, 3, b4);
    // Switch targets come in case order with the default last.
    EXPECT_EQ(successors(f.entry), (std::vector<uint32_t>{b1, b2, b3, b4}));
    program.setInsertBlock(b1);
    program.createCondBr(program.createCmpSLt(f.argument(0), program.constInt32(0)), b2, b3);
    EXPECT_EQ(successors(b1), (std::vector<uint32_t>{b2, b3}));
    program.setInsertBlock(b2);
    // The checked multiplication also ends its block, so its two target blocks are reported in
    // argument order, just like those of a conditional branch.
    program.createCheckedSMul(f.argument(0), f.argument(0), b3, b4);
    EXPECT_EQ(successors(b2), (std::vector<uint32_t>{b3, b4}));
    program.setInsertBlock(b3);
    program.createBr(b4);
    EXPECT_EQ(successors(b3), (std::vector<uint32_t>{b4}));
    program.setInsertBlock(b4);
    program.createReturn(f.argument(0));
    EXPECT_EQ(successors(b4), std::vector<uint32_t>());
}
//---------------------------------------------------------------------------
TEST(IRProgram, InstructionMarkMovesBeforeTheTerminator) {
    ProgramWithFunction f({int32});
    IRProgram& program = f.program;
    uint32_t x = f.argument(0);
    uint32_t target = program.createBlock(f.function, {}), exit = program.createBlock(f.function, {});
    program.setInsertBlock(target);
    uint32_t kept = program.createMul(x, x);
    uint32_t branch = program.createBr(exit);
    program.setInsertBlock(f.entry);
    uint32_t before = program.createAdd(x, x);
    // The mark remembers the current end of the insert block. Whatever is appended after it is
    // what moveTo transfers, so the addition created before it stays behind.
    IRInstructionMark mark(program);
    uint32_t first = program.createSub(x, program.constInt32(3));
    uint32_t second = program.createXor(first, x);
    // The moved instructions keep their relative order and land between the multiplication and the
    // branch, because nothing may follow the terminator of the target.
    mark.moveTo(target);
    EXPECT_EQ(f.instructions(), (std::vector<uint32_t>{before}));
    EXPECT_EQ(f.instructions(target), (std::vector<uint32_t>{kept, first, second, branch}));

    IRInstructionMark unchanged(program);
    // Nothing was created since this mark, so the move has no effect and exit stays empty.
    unchanged.moveTo(exit);
    program.createAdd(x, x);
    IRInstructionMark same(program);
    program.createAdd(x, x);
    // Moving into the block the instructions are already in must neither drop nor duplicate them.
    // The entry then holds three: the addition left over from before and the two just created.
    same.moveTo(f.entry);
    EXPECT_EQ(f.instructions().size(), 3u);
    EXPECT_TRUE(program.block(exit).instructions.empty());
}
//---------------------------------------------------------------------------
TEST(IRProgram, FunctionIterator) {
    IRProgram program(false);
    int target = 0;
    uint32_t declared = program.createFunction("declared", IRType(), nullptr, 0, 1, &target, nullptr, 0);
    uint32_t empty = program.createFunction("empty", IRType(), nullptr, 0, 0, nullptr, nullptr, 0);
    uint32_t defined = program.createFunction("defined", IRType(), nullptr, 0, 0, nullptr, nullptr, 0);
    program.createBlock(defined, {});
    // Collects the function indexes the iterator yields. The three functions differ in what they
    // have: declared (0) has a runtime address, empty (1) has neither address nor block, and
    // defined (2) has a block.
    auto visit = [&](uint32_t start, uint32_t mode) {
        std::vector<uint32_t> result;
        for (IRProgram::FunctionIterator it(program, start, mode); !it.atEnd(); ++it) result.push_back(*it);
        return result;
    };
    // Mode 0 yields only functions with a block, mode 1 adds the runtime declaration, and mode 2
    // also includes the empty function.
    EXPECT_EQ(visit(0, 0), (std::vector<uint32_t>{defined}));
    EXPECT_EQ(visit(0, 1), (std::vector<uint32_t>{declared, defined}));
    EXPECT_EQ(visit(0, 2), (std::vector<uint32_t>{declared, empty, defined}));
    // The start index itself may be filtered out: starting at 1, the iterator skips the empty
    // function and goes on to 2. A start equal to the number of functions is at its end at once.
    EXPECT_EQ(visit(1, 1), (std::vector<uint32_t>{defined}));
    EXPECT_EQ(visit(3, 2), std::vector<uint32_t>());
}
//---------------------------------------------------------------------------
TEST(IRProgram, InstructionCounts) {
    ProgramWithFunction f({int32});
    IRProgram& program = f.program;
    program.createAdd(f.argument(0), f.argument(0));
    uint32_t other = program.createBlock(f.function, {});
    program.createBr(other);
    program.setInsertBlock(other);
    program.createReturnVoid();
    // The addition, the branch and the return count across both blocks, while the argument does
    // not.
    EXPECT_EQ(program.function(f.function).instructionCount(program), 3u);
    EXPECT_EQ(program.instructionCount(), 3u);
}
//---------------------------------------------------------------------------
TEST(IRProgram, IdsStayValidWhileTheBufferGrows) {
    ProgramWithFunction f({int64});
    IRProgram& program = f.program;
    std::vector<uint32_t> sums;
    // Creates 20000 additions, each with its own constant from 1 to 20000, so early ids are used
    // long after the buffer has grown past them.
    for (int64_t index = 0; index < 20000; ++index) sums.push_back(program.createAdd(f.argument(0), program.constInt64(index + 1)));
    // Samples 21 of the sums, from index 0 to 19940. Records are looked up by id only now, after
    // the growth; nothing here relies on a record pointer held across it.
    for (int64_t index = 0; index < 20000; index += 997) {
        SCOPED_TRACE(index);
        const uint8_t* r = program.record(sums[index]);
        EXPECT_EQ(IRInstruction::opcode(r), IROpcode::Add);
        EXPECT_EQ(IRInstruction::word(r, 6), f.argument(0));
        EXPECT_EQ(constantSignedValue(program.record(IRInstruction::word(r, 10))), index + 1);
        // Asking for the same constant again must find the old record, so uniquing also has to
        // survive the growth.
        EXPECT_EQ(program.constInt64(index + 1), IRInstruction::word(r, 10));
    }
}
//---------------------------------------------------------------------------
TEST(IRValueBuffer, RefusesToPassItsLimit) {
    IRValueBuffer buffer(100);
    // grow returns the offset at which the new space begins, which is the size before the call.
    EXPECT_EQ(buffer.grow(60), 0u);
    // The limit is inclusive: 60 plus 40 fills the buffer to exactly 100, and only one more byte
    // is refused.
    EXPECT_EQ(buffer.grow(40), 60u);
    EXPECT_EQ(buffer.size(), 100u);
    try {
        buffer.grow(1);
        FAIL() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.getCode(), sqlstate::ProgramLimitExceeded);
        EXPECT_STREQ(e.what(), "IR program too large");
    }
    // A refused request leaves the size as it was.
    EXPECT_EQ(buffer.size(), 100u);
    EXPECT_EQ(IRValueBuffer::maxSize, 0xffffffffu);
    IRValueBuffer huge;
    // 2^32 is one more than maxSize, so even an empty buffer refuses it. The shift needs the
    // 64-bit operand, since shifting a 32-bit value by 32 is undefined.
    EXPECT_THROW(huge.grow(uint64_t(1) << 32), RuntimeException);
    EXPECT_EQ(huge.size(), 0u);
}
//---------------------------------------------------------------------------
TEST(IRProgram, RecordsBeyondTheIdRangeAreRefused) {
    ProgramWithFunction f({int32});
    IRProgram& program = f.program;
    // Taken before the refused call to show that the failure leaves no partial record behind.
    uint64_t size = program.valueBuffer().size();
    // 2^29 incoming pairs take 4 GiB: the ids would wrap
    EXPECT_THROW(program.createPhi(IRTypeCode::Int32, uint32_t(1) << 29), RuntimeException);
    // At 8 bytes a pair the size is exactly 2^32, which would become 0 in 32-bit arithmetic and
    // slip past the limit. The refusal must come before any state changes: buffer size,
    // instruction list and value counter are all as before.
    EXPECT_EQ(program.valueBuffer().size(), size);
    EXPECT_TRUE(f.instructions().empty());
    EXPECT_EQ(program.function(f.function).valueCounter, 1u);
    // The argument holds number 0, so the next instruction still gets 1; the refused phi has not
    // used up a number.
    EXPECT_EQ(IRInstruction::valueNumber(program.record(program.createAdd(f.argument(0), f.argument(0)))), 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
