/*
 * Pins down the byte layout of IR records and the helpers that read or rewrite them. The first
 * test checks the opcode table, which gives an opcode its name and format; later ones build
 * records through an IRProgram, measure them and read back operands, names, constant values and
 * accessed types. Phi records get tests of their own, as sorting and filtering rewrite a record in
 * place. Sizes and offsets appear here as literal numbers, so a change of the layout must be
 * matched in these expectations.
 */
#include "cts/ir/IROpcode.hpp"
#include "IRTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iropcodetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The operand ids of a record
std::vector<uint32_t> operandsOf(const IRProgram& program, uint32_t id) {
    std::vector<uint32_t> result;
    for (uint32_t operand : instructionOperands(program.record(id))) result.push_back(operand);
    return result;
}
//---------------------------------------------------------------------------
/// A fixture with a function of an i32 and a pointer parameter
class IROpcodeRecords : public ::testing::Test {
    protected:
    // This member has to be declared first: members are initialized in the order of their
    // declaration, and program, x and p all read it.
    ProgramWithFunction f{{IRType(IRTypeKind::Int32), IRType(IRTypeKind::Int8, 1)}};
    IRProgram& program = f.program;
    uint32_t x = f.argument(0);
    uint32_t p = f.argument(1);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IROpcode, Table) {
    // Counts up from opcode 0 to the first null name, so a gap in the table would end the count
    // early and fail against opcodeCount. The loop stops because opcode 81, the first past the
    // table, has no name.
    uint32_t named = 0;
    while (opcodeName(static_cast<uint8_t>(named)).name) ++named;
    EXPECT_EQ(named, opcodeCount);
    EXPECT_EQ(opcodeFormats.size(), 81u);
    struct Case {
        uint8_t opcode;
        const char* name;
        IRFormat format;
    };
    // The samples include the first and the last opcode, 0 and 80. An entry inserted into the
    // table would shift the numbers after it and show up here.
    const Case cases[] = {
        {0, "const", IRFormat::Constant},
        {4, "headerptrpair", IRFormat::HeaderPtrPair},
        {21, "testbit", IRFormat::TwoOperand},
        {28, "overflowresult", IRFormat::OverflowResult},
        {46, "SExt", IRFormat::Cast},
        {61, "atomicrmwadd", IRFormat::Store},
        {75, "return void", IRFormat::Terminator},
        {79, "call builtin", IRFormat::CallBuiltin},
        {80, "resume", IRFormat::Return},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(opcodeName(c.opcode).name, c.name);
        EXPECT_EQ(opcodeName(c.opcode).format, c.format);
        EXPECT_EQ(opcodeFormats[c.opcode], c.format);
    }
    EXPECT_EQ(opcodeName(81).name, nullptr);
    // An unknown opcode reports the same format as const, so the null name is what tells the two
    // apart.
    EXPECT_EQ(opcodeName(81).format, IRFormat::Constant);
    EXPECT_EQ(opcodeName(255).name, nullptr);
    for (uint32_t format = 0; format < formatCount; ++format) {
        SCOPED_TRACE(format);
        // The formats are addressed by number, so reordering IRFormat affects this rule: 12, 13
        // and everything from 17 up have effects, while 0 to 11 and 14 to 16 have none.
        bool effect = format == 12 || format == 13 || format >= 17;
        EXPECT_EQ(hasSideEffects(static_cast<IRFormat>(format)), effect);
    }
}
//---------------------------------------------------------------------------
TEST_F(IROpcodeRecords, FixedSizesAndOperands) {
    uint32_t one = program.constInt32(1), two = program.constInt32(2), three = program.constInt32(3);
    uint32_t other = program.createBlock(f.function, {});
    uint32_t variable = program.createFunctionVar(f.function, IRType(IRTypeKind::Int64));
    uint32_t global = program.createGlobal({}, "abc", 3);
    const IRProgram::SwitchCase cases[3] = {{one, other}, {two, other}, {three, f.entry}};
    const uint32_t indices[2] = {one, two};
    uint32_t oldValue = 0;
    // The call returns the flag and hands out the old value through the pointer. The record of the
    // old value holds the three operands x, one and p; the flag is a small record whose operand is
    // the old value.
    uint32_t exchanged = program.createAtomicCmpXchg(IRType(IRTypeKind::Int32), x, one, p, &oldValue);
    uint32_t overflow = 0;
    uint32_t sum = program.createSAddOverflow(x, x, &overflow);
    const uint32_t arguments[3] = {x, p, one};
    uint32_t built = program.createBuildData128(x, x);
    uint32_t less = program.createCmpSLt(x, one);
    struct Case {
        const char* name;
        uint32_t id;
        uint32_t fixedSize;
        std::vector<uint32_t> operands;
    };
    // Sizes are in bytes and exclude the name. A record of the store format takes 22 without
    // indices, so two indices of 4 bytes give 30; a phi takes 10 plus 8 per pair, so 26 for two;
    // the global takes 15 plus its 3 data bytes. Operands are value ids: branch targets and the
    // called function are left out, so condbr lists just its condition, while a switch lists its
    // value and the case constants. The fresh phi yields {0, 0}, as its pairs are not set yet.
    const Case table[] = {
        {"void constant", program.internConstant(std::vector<uint8_t>{0, 0, 0, 0, 0, 0}.data(), nullptr, 0), 6, {}},
        {"d128 constant", program.constData128(1, 2), 22, {}},
        {"bool constant", program.constBool(true), 7, {}},
        {"global", global, 18, {}},
        {"headerptrpair", program.createHeaderPtrPair(3, global), 18, {}},
        {"functionargument", x, 14, {}},
        {"functionvar", variable, 10, {}},
        {"add", program.createAdd(x, one), 14, {x, one}},
        {"overflow", sum, 14, {x, x}},
        {"overflowresult", overflow, 10, {sum}},
        {"not", program.createNot(x), 10, {x}},
        {"cast", program.createZExt(x, IRTypeCode::Int64), 10, {x}},
        {"builddata128", program.createBuildData128(x, one), 14, {x, one}},
        {"extractdata128", program.createExtractData128(built, 1), 11, {built}},
        {"select", program.createSelect(less, x, one), 18, {less, x, one}},
        {"getelementptr", program.createGetElementPtr(IRType(IRTypeKind::Int32), p, indices, 2), 26, {p, one, two}},
        {"load", program.createLoad(IRType(IRTypeKind::Int32), p, indices, 1), 22, {p, one}},
        {"store with two indices", program.createStore(IRType(IRTypeKind::Int32), x, p, indices, 2), 30, {x, p, one, two}},
        {"atomicrmwadd", program.createAtomicRmwAdd(IRType(IRTypeKind::Int32), x, p), 22, {x, p}},
        {"atomiccmpxchg", oldValue, 22, {x, one, p}},
        {"cmpxchg flag", exchanged, 10, {oldValue}},
        {"phi of 2", program.createPhi(IRTypeCode::Int32, 2), 26, {0, 0}},
        {"call of 3", program.createCall(f.function, arguments, 3), 26, {x, p, one}},
        {"call builtin", program.createCallBuiltin(IRProgram::Memset, arguments, 2), 22, {x, p}},
        {"checkedsadd", program.createCheckedSAdd(x, x, other, f.entry), 22, {x, x}},
        {"switch of 3", program.createSwitch(x, cases, 3, other), 42, {x, one, two, three}},
        {"condbr", program.createCondBr(less, other, f.entry), 18, {less}},
        {"br", program.createBr(other), 10, {}},
        {"return", program.createReturn(x), 10, {x}},
        {"resume", program.createResume(x), 10, {x}},
        {"return void", program.createReturnVoid(), 6, {}},
        {"unreachable", program.createUnreachable(), 6, {}},
    };
    for (auto& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instructionFixedSize(program.record(c.id)), c.fixedSize);
        EXPECT_EQ(operandsOf(program, c.id), c.operands);
    }
}
//---------------------------------------------------------------------------
TEST_F(IROpcodeRecords, NamesStartAtTheFixedSize) {
    uint32_t sum = program.createAdd(x, x, "sum");
    EXPECT_EQ(instructionName(program.record(sum)), "sum");
    // Byte 1 combines the type code with a flag bit that tells whether a name follows. The name of
    // this add starts at byte 14, right after the fixed size, and ends with a zero byte.
    EXPECT_EQ(program.record(sum)[1], static_cast<uint8_t>(IRTypeCode::Int32) | IRInstruction::namedBit);
    EXPECT_STREQ(reinterpret_cast<const char*>(program.record(sum) + 14), "sum");
    uint32_t plain = program.createAdd(x, x);
    EXPECT_EQ(instructionName(program.record(plain)).data(), nullptr);
    EXPECT_EQ(instructionName(program.record(plain)).size(), 0u);
}
//---------------------------------------------------------------------------
TEST(IROpcode, GlobalSizesAroundTheInlineLimit) {
    IRProgram program(true);
    std::string small(16383, 's'), large(16384, 'l');
    uint32_t inlineGlobal = program.createGlobal("small", small.data(), small.size());
    uint32_t largeGlobal = program.createGlobal("large", large.data(), large.size());
    // 15 bytes precede the inline data, so the size is 15 + 16383 = 16398, and the name comes
    // after the data. With one data byte more the record shrinks to 19 bytes, since the data then
    // lives in the program's largeGlobalData.
    EXPECT_EQ(instructionFixedSize(program.record(inlineGlobal)), 16398u);
    EXPECT_EQ(instructionName(program.record(inlineGlobal)), "small");
    EXPECT_EQ(globalDataBytes(program.record(inlineGlobal), program), program.record(inlineGlobal) + 15);
    EXPECT_EQ(instructionFixedSize(program.record(largeGlobal)), 19u);
    EXPECT_EQ(instructionName(program.record(largeGlobal)), "large");
    ASSERT_EQ(program.largeGlobalData().size(), 1u);
    EXPECT_EQ(globalDataBytes(program.record(largeGlobal), program), program.largeGlobalData()[0].data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(globalDataBytes(program.record(largeGlobal), program)), large.size()), large);
}
//---------------------------------------------------------------------------
TEST(IROpcode, ConstantValues) {
    IRProgram program(false);
    struct Case {
        const char* name;
        uint32_t id;
        uint64_t unsignedValue;
        int64_t signedValue;
    };
    // The unsigned reading zero-extends from the width of the type and the signed one
    // sign-extends: i16 -2 reads as 0xfffe or as -2. A bool counts as one bit wide, so true is 1
    // unsigned but -1 signed.
    const Case cases[] = {
        {"true", program.constBool(true), 1, -1},
        {"false", program.constBool(false), 0, 0},
        {"i8 0xff", program.constInt8(-1), 255, -1},
        {"i16 -2", program.constInt16(-2), 0xfffe, -2},
        {"i32 min", program.constInt32(INT32_MIN), 0x80000000u, INT32_MIN},
        {"i64 -1", program.constInt64(-1), ~uint64_t(0), -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(constantUnsignedValue(program.record(c.id)), c.unsignedValue);
        EXPECT_EQ(constantSignedValue(program.record(c.id)), c.signedValue);
    }
}
//---------------------------------------------------------------------------
TEST_F(IROpcodeRecords, PhiSortingAndLookup) {
    struct Case {
        const char* name;
        uint32_t count;
        bool sorted;
    };
    // The counts sit around the threshold for sorting: 8 pairs keep their order and stay
    // unflagged, 9 get sorted by block and flagged.
    const Case cases[] = {{"8 pairs stay", 8, false}, {"9 pairs sort", 9, true}, {"2000 pairs sort on the heap", 2000, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t phi = program.createPhi(IRTypeCode::Int32, c.count, c.name);
        // Blocks in descending order, each value the constant of its block
        for (uint32_t index = 0; index < c.count; ++index) program.setPhiIncoming(phi, index, program.constInt32(static_cast<int32_t>(1000 + c.count - index)), 1000 + c.count - index);
        sortPhiIncoming(program.record(phi));
        uint8_t* r = program.record(phi);
        EXPECT_EQ((r[1] & IRInstruction::sortedPhiBit) != 0, c.sorted);
        // The record lists all values from byte 10 on and then all blocks, so with 9 pairs the
        // blocks start at 10 + 36 = 46. They were set from 1009 down to 1001, so 1001 comes first
        // only after sorting; with 8 pairs 1008 stays in front.
        uint32_t firstBlock = IRInstruction::word(r, 10 + 4 * c.count);
        EXPECT_EQ(firstBlock, c.sorted ? 1001u : 1000u + c.count);
        // Comparing ids works because constInt32 yields the same id for an equal value. A sort
        // that moved blocks without their values would fail here.
        for (uint32_t block = 1001; block <= 1000 + c.count; ++block)
            EXPECT_EQ(phiIncomingFor(r, block), program.constInt32(static_cast<int32_t>(block)));
        // 1000 lies just below the smallest block and 1001 + count just above the largest, the two
        // ends where a search could leave the list.
        EXPECT_EQ(phiIncomingFor(r, 1000), IRInstruction::noValue);
        EXPECT_EQ(phiIncomingFor(r, 1001 + c.count), IRInstruction::noValue);
        EXPECT_EQ(instructionName(r), c.name);
        std::vector<uint8_t> before(r, r + 10 + 8 * c.count);
        sortPhiIncoming(r);
        EXPECT_EQ(std::vector<uint8_t>(r, r + 10 + 8 * c.count), before);
    }
}
//---------------------------------------------------------------------------
TEST_F(IROpcodeRecords, PhiLookupFindsTheFirstListing) {
    // Block 5 is listed twice with different values, and the lookup has to return the one with the
    // lower index.
    uint32_t phi = program.createPhi(IRTypeCode::Int32, 3);
    program.setPhiIncoming(phi, 0, x, 7);
    program.setPhiIncoming(phi, 1, program.constInt32(1), 5);
    program.setPhiIncoming(phi, 2, program.constInt32(2), 5);
    EXPECT_EQ(phiIncomingFor(program.record(phi), 5), program.constInt32(1));
    EXPECT_EQ(phiIncomingFor(program.record(phi), 7), x);
    EXPECT_EQ(phiIncomingFor(program.record(phi), 6), IRInstruction::noValue);
}
//---------------------------------------------------------------------------
TEST_F(IROpcodeRecords, PhiFiltering) {
    struct Case {
        const char* name;
        uint64_t keep;
        std::vector<uint32_t> values, blocks;
    };
    // Bit i of the mask keeps pair i: 0x5 has bits 0 and 2 set, so values 10 and 12 stay with
    // blocks 20 and 22, in their old order.
    const Case cases[] = {
        {"all", 0xf, {10, 11, 12, 13}, {20, 21, 22, 23}},
        {"alternate", 0x5, {10, 12}, {20, 22}},
        {"none", 0, {}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t phi = program.createPhi(IRTypeCode::Int32, 4, c.name);
        for (uint32_t index = 0; index < 4; ++index) program.setPhiIncoming(phi, index, 10 + index, 20 + index);
        filterPhiIncoming(program.record(phi), &c.keep);
        const uint8_t* r = program.record(phi);
        auto n = static_cast<uint32_t>(c.values.size());
        ASSERT_EQ(IRInstruction::word(r, 6), n);
        // The block list starts after the n remaining values, so filtering has to move it: from
        // byte 26 with four pairs to byte 18 with two. The name moves as well, from byte 42 to 26,
        // as it follows the fixed size.
        for (uint32_t index = 0; index < n; ++index) {
            EXPECT_EQ(IRInstruction::word(r, 10 + 4 * index), c.values[index]);
            EXPECT_EQ(IRInstruction::word(r, 10 + 4 * n + 4 * index), c.blocks[index]);
        }
        EXPECT_EQ(instructionFixedSize(r), 10 + 8 * n);
        EXPECT_EQ(instructionName(r), c.name);
    }
}
//---------------------------------------------------------------------------
TEST_F(IROpcodeRecords, AccessedType) {
    IRType members[2] = {IRType(IRTypeKind::Int8), IRType(IRTypeKind::Int64)};
    IRType record = IRType::makeStruct(members, 2, false);
    // The first index steps over the pointer itself, the second picks member 1 of the struct, the
    // int64. The indices may be constants of different widths.
    const uint32_t path[2] = {program.constInt64(0), program.constInt32(1)};
    uint32_t load = program.createLoad(record, p, path, 2);
    uint32_t address = program.createGetElementPtr(record, p, path, 2);
    uint32_t whole = program.createLoad(IRType(IRTypeKind::Double), p, nullptr, 0);
    EXPECT_EQ(accessedType(program.record(load), program), IRType(IRTypeKind::Int64));
    EXPECT_EQ(program.typeCodeOf(load), IRTypeCode::Int64);
    // A load has the type of the element it reaches, a getelementptr that of a pointer to it,
    // hence the 1. Without indices the given type is the accessed one, as for the double.
    EXPECT_EQ(accessedType(program.record(address), program), IRType(IRTypeKind::Int64, 1));
    EXPECT_EQ(program.typeCodeOf(whole), IRTypeCode::Double);
    EXPECT_EQ(accessedType(program.record(whole), program), IRType(IRTypeKind::Double));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
