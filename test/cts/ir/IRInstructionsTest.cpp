/*
 * Checks which instruction creators answer with an existing id and which append a record. The
 * fixture supplies a function with arguments of five types; the tests pass these and constants to
 * the creators, then compare the returned ids and the instruction list of the block. Of an
 * appended record they read the opcode, the type, the name and the words at offsets 6, 10, 14 and
 * so on, four apart. Comparing constants by id works because asking for an equal constant gives
 * the same id again. Creators append to the current insert block, so the test of block-ending
 * instructions sets a new one for each case.
 */
#include "cts/ir/IRProgram.hpp"
#include "IRTestSupport.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace irinstructionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A creator of a two-operand operation
using Binary = uint32_t (IRProgram::*)(uint32_t, uint32_t, std::string_view);
//---------------------------------------------------------------------------
/// A function of an i32 x, an i64 y, a double d, a bool c and a pointer p
class Simplification : public ::testing::Test {
    protected:
    // The order of the types fixes the argument numbers used below. This member must stay ahead of
    // the others, since members are initialised in declaration order and both the program
    // reference and the argument ids are taken from it.
    ProgramWithFunction f{{IRType(IRTypeKind::Int32), IRType(IRTypeKind::Int64), IRType(IRTypeKind::Double), IRType(IRTypeKind::Bool), IRType(IRTypeKind::Int8, 1)}};
    IRProgram& program = f.program;
    uint32_t x = f.argument(0), y = f.argument(1), d = f.argument(2), c = f.argument(3), p = f.argument(4);

    /// The number of instructions in the entry block
    size_t appended() const { return f.instructions().size(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(Simplification, Identities) {
    uint32_t zero = program.constInt32(0), one = program.constInt32(1), minusOne = program.constInt32(-1);
    // y is an i64, so the cases on y take their constants in this width, while those on x take the
    // i32 ones.
    uint32_t zero64 = program.constInt64(0), one64 = program.constInt64(1);
    uint32_t f0 = program.constBool(false), t = program.constBool(true);
    struct Case {
        const char* name;
        Binary create;
        // The expected id is one of the operands or a constant; no case here may yield a new
        // record.
        uint32_t left, right, expected;
    };
    // For doubles the neutral addend is -0.0 and not 0.0: -0.0 + -0.0 stays -0.0, and 0.0 + -0.0
    // stays 0.0. In a subtraction it is the other way round, as -0.0 - 0.0 is still -0.0. The
    // comparisons of a value with itself have a known result because their operands are integers.
    const Case cases[] = {
        {"x + 0", &IRProgram::createAdd, x, zero, x},
        {"0 + y", &IRProgram::createAdd, zero64, y, y},
        {"x - 0", &IRProgram::createSub, x, zero, x},
        {"x * 1", &IRProgram::createMul, x, one, x},
        {"1 * y", &IRProgram::createMul, one64, y, y},
        {"x / 1", &IRProgram::createSDiv, x, one, x},
        {"0 / x", &IRProgram::createSDiv, zero, x, zero},
        {"x udiv 1", &IRProgram::createUDiv, x, one, x},
        {"0 udiv x", &IRProgram::createUDiv, zero, x, zero},
        {"0 srem x", &IRProgram::createSRem, zero, x, zero},
        {"0 urem x", &IRProgram::createURem, zero, x, zero},
        {"x shl 0", &IRProgram::createShl, x, zero, x},
        {"y ashr 0", &IRProgram::createAShr, y, zero64, y},
        {"x lshr 0", &IRProgram::createLShr, x, zero, x},
        {"x rotl 0", &IRProgram::createRotl, x, zero, x},
        {"x rotr 0", &IRProgram::createRotr, x, zero, x},
        {"x and 0", &IRProgram::createAnd, x, zero, zero},
        {"false and c", &IRProgram::createAnd, f0, c, f0},
        {"c and true", &IRProgram::createAnd, c, t, c},
        {"x or 0", &IRProgram::createOr, x, zero, x},
        {"c or true", &IRProgram::createOr, c, t, t},
        {"false or c", &IRProgram::createOr, f0, c, c},
        {"x xor 0", &IRProgram::createXor, x, zero, x},
        {"false xor c", &IRProgram::createXor, f0, c, c},
        {"testbit of 0", &IRProgram::createTestBit, zero, x, program.constBool(false)},
        {"cmpeq x x", &IRProgram::createCmpEq, y, y, t},
        {"cmpne x x", &IRProgram::createCmpNe, x, x, f0},
        {"cmpslt x x", &IRProgram::createCmpSLt, x, x, f0},
        {"cmpule x x", &IRProgram::createCmpULe, x, x, t},
        {"d * 1.0", &IRProgram::createMul, d, program.constDouble(1.0), d},
        {"1.0 * d", &IRProgram::createMul, program.constDouble(1.0), d, d},
        {"d / 1.0", &IRProgram::createSDiv, d, program.constDouble(1.0), d},
        {"d + -0.0", &IRProgram::createAdd, d, program.constDouble(-0.0), d},
        {"-0.0 + d", &IRProgram::createAdd, program.constDouble(-0.0), d, d},
        {"d - 0.0", &IRProgram::createSub, d, program.constDouble(0.0), d},
    };
    // The loop variable hides the bool argument c of the fixture; the table above is built earlier
    // and still means the argument.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::invoke(c.create, program, c.left, c.right, "r"), c.expected);
    }
    // Holds for all cases together: neither the identities nor the constants they use add anything
    // to the entry block.
    EXPECT_EQ(appended(), 0u);
    // A second request for -1 must give the first id, the property that the comparisons of
    // constants by id rely on.
    EXPECT_EQ(minusOne, program.constInt32(-1));
}
//---------------------------------------------------------------------------
TEST_F(Simplification, NoIdentity) {
    // Each keeps its record; the double zeros that are no identities under IEEE rules included
    struct Case {
        const char* name;
        Binary create;
        uint32_t left, right;
        IROpcode opcode;
    };
    // Subtracting -0.0 equals adding 0.0, which would turn -0.0 into 0.0. A double compared with
    // itself is not equal when it is NaN, so that comparison must stay, unlike the one on
    // integers. Multiplying by 0 and the remainder by 1 keep their records too, although the
    // result is known. 6 is no power of two, so its division cannot become a shift, and a division
    // by a constant 0 must not be folded away.
    const Case cases[] = {
        {"d + 0.0 (-0.0 + 0.0 is 0.0)", &IRProgram::createAdd, d, program.constDouble(0.0), IROpcode::Add},
        {"0.0 + d", &IRProgram::createAdd, program.constDouble(0.0), d, IROpcode::Add},
        {"d - -0.0", &IRProgram::createSub, d, program.constDouble(-0.0), IROpcode::Sub},
        {"0 - x", &IRProgram::createSub, program.constInt32(0), x, IROpcode::Sub},
        {"x * 0", &IRProgram::createMul, x, program.constInt32(0), IROpcode::Mul},
        {"1 / x", &IRProgram::createSDiv, program.constInt32(1), x, IROpcode::SDiv},
        {"x udiv 6", &IRProgram::createUDiv, x, program.constInt32(6), IROpcode::UDiv},
        {"x udiv 0", &IRProgram::createUDiv, x, program.constInt32(0), IROpcode::UDiv},
        {"x srem 1", &IRProgram::createSRem, x, program.constInt32(1), IROpcode::SRem},
        {"cmpeq d d", &IRProgram::createCmpEq, d, d, IROpcode::CmpEq},
        {"cmpsuolt d d", &IRProgram::createCmpSUOLt, d, d, IROpcode::CmpSUOLt},
        {"testbit x 3", &IRProgram::createTestBit, x, program.constInt32(3), IROpcode::TestBit},
        {"testbit 1 x", &IRProgram::createTestBit, program.constInt32(1), x, IROpcode::TestBit},
        {"longmulfold y 1", &IRProgram::createLongMulFold, y, program.constInt64(1), IROpcode::LongMulFold},
        {"pointer cmpeq null", &IRProgram::createCmpEq, p, program.constPointer(0), IROpcode::CmpEq},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one block that keeps growing, so each measures its own increase.
        size_t before = appended();
        uint32_t result = std::invoke(c.create, program, c.left, c.right, "r");
        // An assertion that ends the test, because the next line reads the last instruction and
        // needs one to be there.
        ASSERT_EQ(appended(), before + 1);
        EXPECT_EQ(f.instructions().back(), result);
        EXPECT_EQ(f.opcode(result), c.opcode);
        // The operands must be stored in the order given; a constant on the left, as in 0 - x, is
        // not moved to the right.
        EXPECT_EQ(f.word(result, 6), c.left);
        EXPECT_EQ(f.word(result, 10), c.right);
        // All cases ask for the same name in one function, so just its first letter is compared.
        EXPECT_EQ(instructionName(program.record(result)).substr(0, 1), "r");
    }
}
//---------------------------------------------------------------------------
TEST_F(Simplification, DivisionRewrites) {
    // 8 is 2 to the power of 3, so the unsigned division becomes a logical shift by 3. The
    // requested name is not carried over to the shift.
    uint32_t shifted = program.createUDiv(x, program.constInt32(8), "q");
    EXPECT_EQ(f.opcode(shifted), IROpcode::LShr);
    EXPECT_EQ(f.word(shifted, 6), x);
    EXPECT_EQ(f.word(shifted, 10), program.constInt32(3));
    EXPECT_FALSE(IRInstruction::isNamed(program.record(shifted)));

    // Read as unsigned, INT64_MIN is 2 to the power of 63, so the sign bit alone still counts as a
    // power of two and gives a shift by 63.
    uint32_t shifted64 = program.createUDiv(y, program.constInt64(INT64_MIN));
    EXPECT_EQ(f.opcode(shifted64), IROpcode::LShr);
    EXPECT_EQ(f.word(shifted64, 10), program.constInt64(63));
    // With two constants the quotient is computed at once: 100 / 16 is 6, the rest dropped.
    EXPECT_EQ(program.createUDiv(program.constInt32(100), program.constInt32(16)), program.constInt32(6));

    // Dividing by -1 becomes a negation, and here the name is kept, unlike with the shift.
    uint32_t negated = program.createSDiv(y, program.constInt64(-1), "n");
    EXPECT_EQ(f.opcode(negated), IROpcode::Neg);
    EXPECT_EQ(f.word(negated, 6), y);
    EXPECT_EQ(instructionName(program.record(negated)), "n");
    // The quotient 128 does not fit an i8 and wraps around to -128, so the fold must not trap or
    // widen.
    EXPECT_EQ(program.createSDiv(program.constInt8(-128), program.constInt8(-1)), program.constInt8(-128));
    // Three records in order of creation: the two divisions of constants left no trace.
    EXPECT_EQ(f.instructions(), (std::vector<uint32_t>{shifted, shifted64, negated}));
}
//---------------------------------------------------------------------------
TEST_F(Simplification, ComparisonsWithZero) {
    // An equality test against zero becomes an operation with one operand. The pointer comparison
    // with null in the test before keeps its CmpEq, so this concerns integers.
    uint32_t isNull = program.createCmpEq(x, program.constInt32(0), "z");
    EXPECT_EQ(f.opcode(isNull), IROpcode::IsNull);
    EXPECT_EQ(f.word(isNull, 6), x);
    // The zero stands on the left here and must be recognised there as well; the remaining operand
    // is y.
    uint32_t isNotNull = program.createCmpNe(program.constInt64(0), y);
    EXPECT_EQ(f.opcode(isNotNull), IROpcode::IsNotNull);
    EXPECT_EQ(f.word(isNotNull, 6), y);
    // The result is a bool although the operand is an i64.
    EXPECT_EQ(program.typeCodeOf(isNotNull), IRTypeCode::Bool);
    // Just equality and inequality have a form for zero; an ordering against zero remains a normal
    // comparison.
    uint32_t less = program.createCmpSLt(x, program.constInt32(0));
    EXPECT_EQ(f.opcode(less), IROpcode::CmpSLt);
    EXPECT_EQ(program.typeCodeOf(less), IRTypeCode::Bool);
}
//---------------------------------------------------------------------------
TEST_F(Simplification, SelectAndCasts) {
    // A real record that differs from x, so that the selects below can have two distinct arms. It
    // is appended before the count is taken.
    uint32_t other = program.createAdd(x, x);
    size_t before = appended();
    // With equal arms the condition does not matter, even if it is unknown as here.
    EXPECT_EQ(program.createSelect(c, x, x), x);
    EXPECT_EQ(program.createSelect(program.constBool(true), x, other), x);
    EXPECT_EQ(program.createSelect(program.constBool(false), x, other), other);
    // A cast to the type that the operand already has returns the operand, for extensions as well
    // as truncation.
    EXPECT_EQ(program.createZExt(x, IRTypeCode::Int32), x);
    EXPECT_EQ(program.createSExt(y, IRTypeCode::Int64), y);
    EXPECT_EQ(program.createTrunc(x, IRTypeCode::Int32), x);
    EXPECT_EQ(appended(), before);
    uint32_t select = program.createSelect(c, x, other, "s");
    EXPECT_EQ(f.opcode(select), IROpcode::Select);
    EXPECT_EQ(program.typeCodeOf(select), IRTypeCode::Int32);
    uint32_t converted = program.createFPToSI(d, IRTypeCode::Int64);
    EXPECT_EQ(f.opcode(converted), IROpcode::FPToSI);
    EXPECT_EQ(program.typeCodeOf(converted), IRTypeCode::Int64);
    // Keeps its record although the target type is the operand's own type: the shortcut of the
    // integer casts does not apply.
    uint32_t bits = program.createFPToBit(d, IRTypeCode::Double);
    EXPECT_EQ(f.opcode(bits), IROpcode::FPToBit);
    // The select and the two conversions, nothing else.
    EXPECT_EQ(appended(), before + 3);
}
//---------------------------------------------------------------------------
TEST_F(Simplification, OverflowPairIdentities) {
    using Pair = uint32_t (IRProgram::*)(uint32_t, uint32_t, uint32_t*, std::string_view);
    uint32_t zero = program.constInt32(0), one = program.constInt32(1);
    struct Case {
        const char* name;
        Pair create;
        uint32_t left, right, expected;
    };
    const Case cases[] = {
        {"sadd 0 x", &IRProgram::createSAddOverflow, zero, x, x},
        {"uadd x 0", &IRProgram::createUAddOverflow, x, zero, x},
        {"ssub x 0", &IRProgram::createSSubOverflow, x, zero, x},
        {"usub x 0", &IRProgram::createUSubOverflow, x, zero, x},
        {"smul 1 x", &IRProgram::createSMulOverflow, one, x, x},
        {"umul x 1", &IRProgram::createUMulOverflow, x, one, x},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so a creator that left the flag unset would be noticed by the
        // comparison with the constant false.
        uint32_t overflow = 0;
        EXPECT_EQ(std::invoke(c.create, program, c.left, c.right, &overflow, std::string_view()), c.expected);
        // An identity cannot overflow, so the flag is the constant false and no second record is
        // needed.
        EXPECT_EQ(overflow, program.constBool(false));
    }
    EXPECT_EQ(appended(), 0u);
    uint32_t overflow = 0;
    // 0 - x is no identity: it overflows for INT32_MIN, so the flag depends on x. Two records
    // follow, first the difference and then the flag, and the name goes to the difference alone.
    uint32_t difference = program.createSSubOverflow(zero, x, &overflow, "diff");
    EXPECT_EQ(f.instructions(), (std::vector<uint32_t>{difference, overflow}));
    EXPECT_EQ(instructionName(program.record(difference)), "diff");
    EXPECT_FALSE(IRInstruction::isNamed(program.record(overflow)));
}
//---------------------------------------------------------------------------
TEST_F(Simplification, CheckedArithmetic) {
    // Targets for both outcomes of a checked operation: the first when the result fits, the second
    // on overflow.
    uint32_t success = program.createBlock(f.function, {}), failure = program.createBlock(f.function, {});
    struct Case {
        const char* name;
        uint32_t (IRProgram::*create)(uint32_t, uint32_t, uint32_t, uint32_t, std::string_view);
        uint32_t left, right, expected; // noValue: the checked record
    };
    const uint32_t checked = IRProgram::noValue;
    // Constants fold if the result fits: -3 * 4 gives -12. INT32_MAX + 1 does not fit, so the
    // checked record must stay and take the failure path at run time. x - x also stays, although
    // its result is known.
    const Case cases[] = {
        {"sadd x 0", &IRProgram::createCheckedSAdd, x, program.constInt32(0), x},
        {"uadd 0 x", &IRProgram::createCheckedUAdd, program.constInt32(0), x, x},
        {"usub x 0", &IRProgram::createCheckedUSub, x, program.constInt32(0), x},
        {"umul 1 x", &IRProgram::createCheckedUMul, program.constInt32(1), x, x},
        {"smul folds", &IRProgram::createCheckedSMul, program.constInt32(-3), program.constInt32(4), program.constInt32(-12)},
        {"sadd of max and 1", &IRProgram::createCheckedSAdd, program.constInt32(INT32_MAX), program.constInt32(1), checked},
        {"ssub of x", &IRProgram::createCheckedSSub, x, x, checked},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A checked operation or its replacement ends a block, so each case gets its own block and
        // finds exactly one instruction there.
        uint32_t block = program.createBlock(f.function, {});
        program.setInsertBlock(block);
        uint32_t result = std::invoke(c.create, program, c.left, c.right, success, failure, std::string_view());
        std::vector<uint32_t> instructions = f.instructions(block);
        ASSERT_EQ(instructions.size(), 1u);
        uint32_t last = instructions.back();
        if (c.expected == checked) {
            EXPECT_EQ(result, last);
            // Layout of a checked record: left and right operand, then the success block, then the
            // failure block.
            EXPECT_EQ(f.word(last, 6), c.left);
            EXPECT_EQ(f.word(last, 10), c.right);
            EXPECT_EQ(f.word(last, 14), success);
            EXPECT_EQ(f.word(last, 18), failure);
            EXPECT_EQ(program.typeCodeOf(last), program.typeCodeOf(c.left));
        } else {
            // The result is known, but the block still needs its end. A plain branch to the
            // success block replaces the checked record, so callers can continue there in either
            // case.
            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(f.opcode(last), IROpcode::Br);
            EXPECT_EQ(f.word(last, 6), success);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(Simplification, MemoryAccess) {
    IRType int32(IRTypeKind::Int32);
    uint32_t zero64 = program.constInt64(0), one64 = program.constInt64(1);
    // Without indexes, or with the single index 0, the address is the pointer itself and nothing
    // is appended.
    EXPECT_EQ(program.createGetElementPtr(int32, p, nullptr, 0), p);
    EXPECT_EQ(program.createGetElementPtr(int32, p, &zero64, 1), p);
    EXPECT_EQ(appended(), 0u);
    uint32_t address = program.createGetElementPtr(int32, p, &one64, 1, "next");
    EXPECT_EQ(f.opcode(address), IROpcode::GetElementPtr);
    EXPECT_EQ(program.typeCodeOf(address), IRTypeCode::Ptr);
    // Layout of the address record: the element type, the number of indexes, the pointer and then
    // the indexes.
    EXPECT_EQ(program.type(f.word(address, 6)), int32);
    EXPECT_EQ(f.word(address, 10), 1u);
    EXPECT_EQ(f.word(address, 14), p);
    EXPECT_EQ(f.word(address, 18), one64);

    uint32_t loaded = program.createLoad(int32, address, nullptr, 0, "v");
    EXPECT_EQ(program.typeCodeOf(loaded), IRTypeCode::Int32);
    uint32_t store = program.createStore(int32, loaded, p, &one64, 1);
    EXPECT_EQ(program.typeCodeOf(store), IRTypeCode::Void);
    // In a store the value comes before the pointer, and the index follows the pointer.
    EXPECT_EQ(f.word(store, 14), loaded);
    EXPECT_EQ(f.word(store, 18), p);
    EXPECT_EQ(f.word(store, 22), one64);
    uint32_t added = program.createAtomicRmwAdd(IRType(IRTypeKind::Int64), y, p, "old");
    EXPECT_EQ(program.typeCodeOf(added), IRTypeCode::Int64);
    // The creator takes no indexes, and the word that holds the index count in an address record
    // is 0 here.
    EXPECT_EQ(f.word(added, 10), 0u);

    uint32_t oldValue = 0;
    // Returns the success flag and hands out the old value through the pointer, so one call makes
    // two records.
    uint32_t success = program.createAtomicCmpXchg(int32, x, loaded, p, &oldValue, "ok");
    EXPECT_EQ(f.opcode(oldValue), IROpcode::AtomicCmpXchg);
    EXPECT_EQ(program.typeCodeOf(oldValue), IRTypeCode::Int32);
    EXPECT_FALSE(IRInstruction::isNamed(program.record(oldValue)));
    // The flag reuses the opcode of the overflow flags and refers to the exchange as its operand.
    // The name goes to the flag and not to the old value, the reverse of the overflow pairs.
    EXPECT_EQ(f.opcode(success), IROpcode::OverflowResult);
    EXPECT_EQ(program.typeCodeOf(success), IRTypeCode::Bool);
    EXPECT_EQ(f.word(success, 6), oldValue);
    EXPECT_EQ(instructionName(program.record(success)), "ok");
    EXPECT_EQ(f.instructions(), (std::vector<uint32_t>{address, loaded, store, added, oldValue, success}));
}
//---------------------------------------------------------------------------
TEST_F(Simplification, CallsPhisAndSwitches) {
    uint32_t callee = program.createFunction("g", IRType(IRTypeKind::Double), nullptr, 0, 0, nullptr, nullptr, 0);
    const uint32_t arguments[2] = {x, y};
    uint32_t call = program.createCall(callee, arguments, 2, "r");
    // The type of the call comes from the return type of the callee.
    EXPECT_EQ(program.typeCodeOf(call), IRTypeCode::Double);
    EXPECT_EQ(f.word(call, 6), callee);
    // The argument count precedes the arguments, so x sits at 14 and y at 18.
    EXPECT_EQ(f.word(call, 10), 2u);
    EXPECT_EQ(f.word(call, 18), y);
    uint32_t builtin = program.createCallBuiltin(IRProgram::Memcpy, arguments, 2);
    EXPECT_EQ(program.typeCodeOf(builtin), IRTypeCode::Void);
    EXPECT_EQ(f.word(builtin, 6), 0u);

    // With two entries the values take offsets 10 and 14 and the second numbers of the pairs 18
    // and 22. Both halves start out as 0.
    uint32_t phi = program.createPhi(IRTypeCode::Int32, 2, "m");
    EXPECT_EQ(f.word(phi, 10), 0u);
    EXPECT_EQ(f.word(phi, 18), 0u);
    // Set by hand to show that changing an entry clears it: a new entry may break an order
    // established before.
    program.record(phi)[1] |= IRInstruction::sortedPhiBit;
    program.setPhiIncoming(phi, 1, x, 7);
    EXPECT_EQ(program.record(phi)[1] & IRInstruction::sortedPhiBit, 0);
    // Entry 1 was set, so its value is at 10 + 4 = 14 and its partner at 18 + 4 = 22.
    EXPECT_EQ(f.word(phi, 14), x);
    EXPECT_EQ(f.word(phi, 22), 7u);
    EXPECT_EQ(instructionName(program.record(phi)), "m");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
