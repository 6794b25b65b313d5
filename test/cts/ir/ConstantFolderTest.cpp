/*
 * Checks that building an operation on constant operands through IRProgram gives back a pooled
 * constant instead of an emitted instruction, and that operations which cannot be folded still
 * leave a proper record. The tests rest on the pool: equal type and bits give equal ids, so an
 * expected value is built as a constant too and the two ids are compared. Most tests are tables of
 * cases that hold a pointer to the create method, the operands and the expected outcome, run by
 * one loop over the fixture's program. Where no fold is expected, the loops look at the emitted
 * record or its type instead. The last test calls ConstantFolder directly, without a program.
 */
#include "cts/ir/ConstantFolder.hpp"
#include "IRTestSupport.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace constantfoldertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A creator of a two-operand operation
using Binary = uint32_t (IRProgram::*)(uint32_t, uint32_t, std::string_view);
//---------------------------------------------------------------------------
/// The bits of a double
uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }
//---------------------------------------------------------------------------
/// CRC-32C over the 8 little-endian bytes of data from crc, bit by bit, without inversions
uint32_t referenceCrc32c(uint32_t crc, uint64_t data) {
    // Bytes enter from the least significant end, so for 0x12345678 the first one is 0x78 and the
    // last four are zero. Zero bytes still change a nonzero crc, so all eight rounds are needed
    // even for narrow operands.
    for (int byte = 0; byte < 8; ++byte) {
        crc ^= static_cast<uint8_t>(data >> (8 * byte));
        // The register shifts right, which is why the polynomial is in its bit-reflected form: it
        // is xored in whenever the bit about to drop out is 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0x82F63B78u : 0);
    }
    // Returned as it stands. An initial value of all ones has to be passed in by the caller, as
    // the cases with 0xffffffff do.
    return crc;
}
//---------------------------------------------------------------------------
/// A fixture with an empty function as insertion point
class ConstantFolding : public ::testing::Test {
    protected:
    // Must be declared before the reference below, which binds to its member, since members are
    // initialised in declaration order.
    ProgramWithFunction f;
    IRProgram& program = f.program;

    /// The id of the constant of a type code
    uint32_t constant(IRTypeCode type, int64_t value) { return program.constInt(type, static_cast<uint64_t>(value)); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ConstantFolding, Pool) {
    // Every other test depends on this: ids can stand for values only if the same constant is
    // never stored twice.
    EXPECT_EQ(program.constInt32(7), program.constInt32(7));
    // The type is part of a constant's identity, so 7 as Int32 and 7 as Int64 get two ids. An
    // expected value built with the wrong type would therefore fail a fold test.
    EXPECT_NE(program.constInt32(7), program.constInt64(7));
    EXPECT_NE(program.constBool(true), program.constInt8(1));
    // Bits above the type's width are dropped before the lookup: 0x12345 keeps its low 16 bits,
    // 0x2345.
    EXPECT_EQ(program.constInt(IRTypeCode::Int16, 0x12345), program.constInt16(0x2345));
    // Bool keeps the lowest bit and does not test for nonzero, so 2 (binary 10) becomes false.
    EXPECT_EQ(program.constInt(IRTypeCode::Bool, 2), program.constBool(false));
    // A Ptr code passed to constInt yields an Int64 constant. Real pointer constants come from
    // constPointer, whose ids differ from those of Int64 even for the same number, as checked
    // below.
    EXPECT_EQ(program.constInt(IRTypeCode::Ptr, 5), program.constInt64(5));
    EXPECT_EQ(program.constData128(1, 2), program.constData128(1, 2));
    EXPECT_NE(program.constData128(1, 2), program.constData128(2, 1));
    EXPECT_NE(program.constPointer(8), program.constInt64(8));
    // Doubles by their bits: the signs of zero and NaN payloads differ
    EXPECT_NE(program.constDouble(0.0), program.constDouble(-0.0));
    double quiet = std::numeric_limits<double>::quiet_NaN();
    // Setting the lowest mantissa bit leaves the value a NaN but changes its bits. Comparing
    // doubles with == could not pool NaN at all, as NaN is unequal to itself, and would merge 0.0
    // with -0.0.
    double payload = std::bit_cast<double>(bitsOf(quiet) | 1);
    EXPECT_EQ(program.constDouble(quiet), program.constDouble(quiet));
    EXPECT_NE(program.constDouble(quiet), program.constDouble(payload));
    const uint8_t* r = program.record(program.constInt16(-3));
    EXPECT_EQ(IRInstruction::opcode(r), IROpcode::Const);
    // Constants are not numbered like the values of a function; -1 marks that.
    EXPECT_EQ(IRInstruction::valueNumber(r), -1);
    // The payload starts at byte 6, where the double test below reads it too, so the two bytes of
    // an Int16 end the record at 8.
    EXPECT_EQ(instructionFixedSize(r), 8u);
    // Creating constants must not touch the block at the insertion point. The fold tests use the
    // same property to show that nothing was emitted.
    EXPECT_TRUE(f.instructions().empty());
}
//---------------------------------------------------------------------------
TEST_F(ConstantFolding, IntegerOperations) {
    using T = IRTypeCode;
    // One two-operand operation on constants of a single type.
    struct Case {
        const char* name;
        Binary create;
        T type;
        // Given as 64-bit values and cut to the type by constInt, so a negative number also serves
        // as an unsigned bit pattern: -2 as Int8 is 254 to udiv, and 254 / 3 gives 84.
        int64_t a, b;
        // False where a record must remain, as for division by zero, which has no value to fold
        // to. The result column is then ignored.
        bool folds;
        int64_t result;
    };
    // Shift amounts are taken modulo 32 for types up to 32 bits and modulo 64 for Int64, and the
    // result is cut to the type afterwards. An Int8 1 shifted left by 9 becomes 512 and is cut to
    // 0, while by 33 it shifts by 1 and gives 2. An amount of -1 counts as 31. Rotations use the
    // type's own width: 0x81 rotated left by 9 turns by 1 and gives 3. Longmulfold xors the halves
    // of the unsigned 128-bit product: 2^32 * 2^32 has low half 0 and high half 1, so 1.
    const Case cases[] = {
        {"add wraps", &IRProgram::createAdd, T::Int8, 127, 1, true, -128},
        {"sub wraps", &IRProgram::createSub, T::Int32, INT32_MIN, 1, true, INT32_MAX},
        {"mul wraps", &IRProgram::createMul, T::Int16, 300, 300, true, static_cast<int16_t>(90000)},
        {"mul i64 wraps", &IRProgram::createMul, T::Int64, INT64_MIN, -1, true, INT64_MIN},
        {"sdiv truncates", &IRProgram::createSDiv, T::Int32, -7, 2, true, -3},
        {"sdiv by 0", &IRProgram::createSDiv, T::Int32, 7, 0, false, 0},
        {"sdiv min by -1 wraps", &IRProgram::createSDiv, T::Int64, INT64_MIN, -1, true, INT64_MIN},
        {"udiv unsigned", &IRProgram::createUDiv, T::Int8, -2, 3, true, 84},
        {"udiv by 0", &IRProgram::createUDiv, T::Int32, 7, 0, false, 0},
        {"srem min by -1", &IRProgram::createSRem, T::Int32, INT32_MIN, -1, true, 0},
        {"srem sign of a", &IRProgram::createSRem, T::Int32, 7, -2, true, 1},
        {"srem negative a", &IRProgram::createSRem, T::Int32, -7, 2, true, -1},
        {"srem by 0", &IRProgram::createSRem, T::Int64, 7, 0, false, 0},
        {"urem unsigned", &IRProgram::createURem, T::Int16, -1, 10, true, 5},
        {"urem by 0", &IRProgram::createURem, T::Int8, 7, 0, false, 0},
        {"pow of integers", &IRProgram::createPow, T::Int32, 2, 3, false, 0},
        {"shl i8 by 9", &IRProgram::createShl, T::Int8, 1, 9, true, 0},
        {"shl i8 by 33", &IRProgram::createShl, T::Int8, 1, 33, true, 2},
        {"shl i32 by 32", &IRProgram::createShl, T::Int32, 1, 32, true, 1},
        {"shl i64 by 65", &IRProgram::createShl, T::Int64, 1, 65, true, 2},
        {"shl by a negative amount", &IRProgram::createShl, T::Int32, 1, -1, true, INT32_MIN},
        {"ashr i8 by 9", &IRProgram::createAShr, T::Int8, -128, 9, true, -1},
        {"ashr i64", &IRProgram::createAShr, T::Int64, INT64_MIN, 63, true, -1},
        {"lshr i8 by 9", &IRProgram::createLShr, T::Int8, -128, 9, true, 0},
        {"lshr i8 by 33", &IRProgram::createLShr, T::Int8, -128, 33, true, 64},
        {"lshr i64 by 64", &IRProgram::createLShr, T::Int64, -1, 64, true, -1},
        {"rotl i8", &IRProgram::createRotl, T::Int8, static_cast<int8_t>(0x81), 1, true, 3},
        {"rotl i8 by 9", &IRProgram::createRotl, T::Int8, static_cast<int8_t>(0x81), 9, true, 3},
        {"rotr i16 by 17", &IRProgram::createRotr, T::Int16, 1, 17, true, INT16_MIN},
        {"and", &IRProgram::createAnd, T::Int32, 0xff0, 0x0ff, true, 0x0f0},
        {"or", &IRProgram::createOr, T::Int32, 0xf00, 0x00f, true, 0xf0f},
        {"xor", &IRProgram::createXor, T::Int64, -1, 1, true, -2},
        {"longmulfold", &IRProgram::createLongMulFold, T::Int64, int64_t(1) << 32, int64_t(1) << 32, true, 1},
        {"longmulfold sign-extends", &IRProgram::createLongMulFold, T::Int32, -1, 2, true, -1},
        {"crc32", &IRProgram::createCrc32, T::Int32, 0, 0x12345678, true, static_cast<int32_t>(referenceCrc32c(0, 0x12345678))},
        {"crc32 sign-extends", &IRProgram::createCrc32, T::Int16, -1, -2, true, static_cast<int16_t>(referenceCrc32c(0xffffffff, ~uint64_t(1)))},
        {"crc32 i64 zero-extends", &IRProgram::createCrc32, T::Int64, -1, 5, true, referenceCrc32c(0xffffffff, 5)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t left = constant(c.type, c.a), right = constant(c.type, c.b);
        // Default arguments are lost when calling through a member pointer, so the empty name has
        // to be passed explicitly.
        uint32_t result = std::invoke(c.create, program, left, right, std::string_view());
        if (c.folds) {
            // Equal ids prove the type as well as the value, because both are part of the pool's
            // key.
            EXPECT_EQ(result, constant(c.type, c.result));
        } else {
            ASSERT_FALSE(program.isConstant(result));
            // In the record of a two-operand instruction the operand ids are at bytes 6 and 10.
            // Checking both shows that a refused fold keeps the operands in their order.
            EXPECT_EQ(f.word(result, 6), left);
            EXPECT_EQ(f.word(result, 10), right);
            EXPECT_EQ(program.typeCodeOf(result), c.type);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(ConstantFolding, TestBit) {
    // A bit test on two constants of one type; here every case folds to a Bool.
    struct Case {
        const char* name;
        IRTypeCode type;
        int64_t a, b;
        bool result;
    };
    // The index wraps at 64 for Int64 and at 32 for narrower types, whose value is sign-extended
    // to 32 bits first. Index 65 on Int64 tests bit 1, which is set in 2. Index 31 on the Int8
    // -128 tests a copy of its sign bit, so it is true, while index 20 on 127 finds a zero.
    const Case cases[] = {
        {"i64 bit 40 set", IRTypeCode::Int64, int64_t(1) << 40, 40, true},
        {"i64 bit 31 clear", IRTypeCode::Int64, int64_t(1) << 40, 31, false},
        {"i64 index wraps", IRTypeCode::Int64, 2, 65, true},
        {"i8 index past the width tests the sign", IRTypeCode::Int8, -128, 31, true},
        {"i8 positive past the width", IRTypeCode::Int8, 127, 20, false},
        {"i32 index wraps", IRTypeCode::Int32, 2, 33, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t result = program.createTestBit(constant(c.type, c.a), constant(c.type, c.b));
        EXPECT_EQ(result, program.constBool(c.result));
    }
    EXPECT_EQ(program.createTestBit(program.constInt32(0), program.constInt32(1)), program.constBool(false));
}
//---------------------------------------------------------------------------
TEST_F(ConstantFolding, OverflowPairs) {
    using Pair = uint32_t (IRProgram::*)(uint32_t, uint32_t, uint32_t*, std::string_view);
    using T = IRTypeCode;
    // An operation with two results: the value is returned and the overflow flag's id is written
    // through the pointer.
    struct Case {
        const char* name;
        Pair create;
        T type;
        int64_t a, b;
        // Folds only if the exact result fits the type. On overflow both results stay
        // instructions, even though the operands are constant.
        bool folds;
        int64_t result;
    };
    // Signedness decides what fits. As unsigned Int8, 200 + 55 is 255, whose bits read -1 when
    // signed, while 200 + 56 needs a ninth bit. For Int64, 2^31 * -2^31 is -2^62 and fits, but
    // 2^32 * 2^31 is 2^63, one more than the largest value. For Int8, -128 * -1 is 128 and exceeds
    // 127 in the same way.
    const Case cases[] = {
        {"signed add overflows", &IRProgram::createSAddOverflow, T::Int8, 127, 1, false, 0},
        {"signed add fits", &IRProgram::createSAddOverflow, T::Int8, 127, -1, true, 126},
        {"unsigned add fits", &IRProgram::createUAddOverflow, T::Int8, 200, 55, true, -1},
        {"unsigned add carries", &IRProgram::createUAddOverflow, T::Int8, 200, 56, false, 0},
        {"signed sub overflows", &IRProgram::createSSubOverflow, T::Int32, INT32_MIN, 1, false, 0},
        {"signed sub fits", &IRProgram::createSSubOverflow, T::Int32, -5, 7, true, -12},
        {"unsigned sub borrows", &IRProgram::createUSubOverflow, T::Int16, 1, 2, false, 0},
        {"unsigned sub fits", &IRProgram::createUSubOverflow, T::Int16, -1, 2, true, -3},
        {"signed mul overflows", &IRProgram::createSMulOverflow, T::Int64, int64_t(1) << 32, int64_t(1) << 31, false, 0},
        {"signed mul fits", &IRProgram::createSMulOverflow, T::Int64, int64_t(1) << 31, -(int64_t(1) << 31), true, -(int64_t(1) << 62)},
        {"signed mul min", &IRProgram::createSMulOverflow, T::Int8, -128, -1, false, 0},
        {"unsigned mul overflows", &IRProgram::createUMulOverflow, T::Int8, 16, 16, false, 0},
        {"unsigned mul fits", &IRProgram::createUMulOverflow, T::Int8, 15, 17, true, -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because all cases share one block and the ones that do not
        // fold add to it.
        size_t before = f.instructions().size();
        uint32_t left = constant(c.type, c.a), right = constant(c.type, c.b), overflow = 0;
        uint32_t result = std::invoke(c.create, program, left, right, &overflow, "r");
        if (c.folds) {
            EXPECT_EQ(result, constant(c.type, c.result));
            // A folded pair still has to deliver its flag, as a constant false, so that users of
            // the flag need no special case.
            EXPECT_EQ(overflow, program.constBool(false));
            EXPECT_EQ(f.instructions().size(), before);
        } else {
            // Two instructions: the operation itself and an OverflowResult that refers to it
            // through the operand at byte 6. The flag is thus tied to one particular operation.
            EXPECT_EQ(f.instructions().size(), before + 2);
            EXPECT_EQ(program.typeCodeOf(result), c.type);
            EXPECT_EQ(f.opcode(overflow), IROpcode::OverflowResult);
            EXPECT_EQ(f.word(overflow, 6), result);
            EXPECT_EQ(program.typeCodeOf(overflow), IRTypeCode::Bool);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(ConstantFolding, BoolOperations) {
    // Bool folds for the bitwise operations, but addition on it stays an instruction.
    uint32_t t = program.constBool(true), fa = program.constBool(false);
    EXPECT_EQ(program.createAnd(t, t), t);
    EXPECT_EQ(program.createOr(fa, fa), fa);
    EXPECT_EQ(program.createXor(t, t), fa);
    EXPECT_EQ(program.createXor(t, fa), t);
    EXPECT_FALSE(program.isConstant(program.createAdd(t, t)));
}
//---------------------------------------------------------------------------
TEST_F(ConstantFolding, DoubleOperations) {
    double inf = std::numeric_limits<double>::infinity();
    // Operands and result are doubles. The result is compared by its bits through the pool, so 0.0
    // does not pass for -0.0.
    struct Case {
        const char* name;
        Binary create;
        double a, b, result;
    };
    // The signs of zero rule out shortcuts such as replacing x + 0.0 by x, which would turn -0.0 +
    // 0.0 into -0.0 instead of 0.0. Subtracting 0.0 does keep -0.0. Signed division and remainder
    // double as the floating-point ones: 1.0 / 0.0 folds to infinity, unlike the integer case, and
    // the remainder takes the sign of the first operand, so -7.5 by 2.0 leaves -1.5.
    const Case cases[] = {
        {"add", &IRProgram::createAdd, 1.5, 2.25, 3.75},
        {"-0.0 + 0.0 is 0.0", &IRProgram::createAdd, -0.0, 0.0, 0.0},
        {"0.0 + -0.0 is 0.0", &IRProgram::createAdd, 0.0, -0.0, 0.0},
        {"-0.0 + -0.0 is -0.0", &IRProgram::createAdd, -0.0, -0.0, -0.0},
        {"0.0 - 0.0 is 0.0", &IRProgram::createSub, 0.0, 0.0, 0.0},
        {"-0.0 - 0.0 is -0.0", &IRProgram::createSub, -0.0, 0.0, -0.0},
        {"-0.0 - -0.0 is 0.0", &IRProgram::createSub, -0.0, -0.0, 0.0},
        {"mul keeps the sign of zero", &IRProgram::createMul, -0.0, 1.0, -0.0},
        {"mul", &IRProgram::createMul, -3.0, 0.5, -1.5},
        {"division by zero", &IRProgram::createSDiv, 1.0, 0.0, inf},
        {"division of -1 by zero", &IRProgram::createSDiv, -1.0, 0.0, -inf},
        {"srem is fmod", &IRProgram::createSRem, -7.5, 2.0, -1.5},
        {"pow", &IRProgram::createPow, 2.0, 10.0, 1024.0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t result = std::invoke(c.create, program, program.constDouble(c.a), program.constDouble(c.b), std::string_view());
        EXPECT_EQ(result, program.constDouble(c.result));
    }
    // 0.0 / 0.0 does fold, but the sign and payload of the NaN can depend on the platform. The
    // payload is therefore read back and tested with isnan instead of comparing ids.
    uint32_t nan = program.createSDiv(program.constDouble(0.0), program.constDouble(0.0));
    ASSERT_TRUE(program.isConstant(nan));
    double value;
    // Copied rather than read through a cast, since byte 6 of a record need not be aligned for a
    // double.
    memcpy(&value, program.record(nan) + 6, 8);
    EXPECT_TRUE(std::isnan(value));
    // Unsigned division and shifts have no meaning on doubles and are left as records.
    EXPECT_FALSE(program.isConstant(program.createUDiv(program.constDouble(4.0), program.constDouble(2.0))));
    EXPECT_FALSE(program.isConstant(program.createShl(program.constDouble(4.0), program.constDouble(2.0))));
}
//---------------------------------------------------------------------------
TEST_F(ConstantFolding, MixedTypesAndPointersDoNotFold) {
    // Both operands must have the same type; no side is widened to match the other. Pointers and
    // 128-bit values of equal type are refused as well for these operations.
    EXPECT_FALSE(program.isConstant(program.createAdd(program.constInt32(1), program.constInt64(1))));
    EXPECT_FALSE(program.isConstant(program.createAdd(program.constPointer(8), program.constPointer(8))));
    EXPECT_FALSE(program.isConstant(program.createAnd(program.constData128(1, 2), program.constData128(3, 4))));
}
//---------------------------------------------------------------------------
TEST_F(ConstantFolding, Comparisons) {
    using T = IRTypeCode;
    double nan = std::numeric_limits<double>::quiet_NaN();
    // Operands are ids rather than numbers because the cases mix integers, Bools, pointers,
    // doubles and 128-bit values.
    struct Case {
        const char* name;
        Binary create;
        uint32_t left, right;
        int expected; // 1 true, 0 false, -1 not folded
    };
    // Bools and pointers are compared unsigned even by the signed predicate: the pointer with all
    // bits set is the largest, not -1, so it is not less than 1. An ordered comparison with NaN
    // stays a record, while the SUO forms fold and are true if an operand is NaN. On doubles,
    // equality is numeric, so the two zeros are equal despite their separate ids. 128-bit values
    // fold for equality and inequality but not for order.
    const Case cases[] = {
        {"signed less", &IRProgram::createCmpSLt, constant(T::Int8, -1), constant(T::Int8, 1), 1},
        {"unsigned less", &IRProgram::createCmpULt, constant(T::Int8, -1), constant(T::Int8, 1), 0},
        {"signed less or equal", &IRProgram::createCmpSLe, constant(T::Int32, 5), constant(T::Int32, 5), 1},
        {"unsigned less or equal", &IRProgram::createCmpULe, constant(T::Int64, -1), constant(T::Int64, 0x7fff), 0},
        {"equal", &IRProgram::createCmpEq, constant(T::Int16, 3), constant(T::Int16, 3), 1},
        {"not equal", &IRProgram::createCmpNe, constant(T::Int16, 3), constant(T::Int16, 4), 1},
        {"bools unsigned", &IRProgram::createCmpSLt, program.constBool(false), program.constBool(true), 1},
        {"pointers unsigned", &IRProgram::createCmpSLt, program.constPointer(~uint64_t(0)), program.constPointer(1), 0},
        {"doubles", &IRProgram::createCmpSLt, program.constDouble(-2.0), program.constDouble(1.0), 1},
        {"zeros of both signs are equal", &IRProgram::createCmpEq, program.constDouble(-0.0), program.constDouble(0.0), 1},
        {"NaN is not folded", &IRProgram::createCmpSLt, program.constDouble(nan), program.constDouble(1.0), -1},
        {"NaN equality is not folded", &IRProgram::createCmpEq, program.constDouble(nan), program.constDouble(nan), -1},
        {"unordered less with NaN", &IRProgram::createCmpSUOLt, program.constDouble(nan), program.constDouble(1.0), 1},
        {"unordered less", &IRProgram::createCmpSUOLt, program.constDouble(1.0), program.constDouble(1.0), 0},
        {"unordered less or equal", &IRProgram::createCmpSUOLe, program.constDouble(1.0), program.constDouble(1.0), 1},
        {"unordered less or equal greater", &IRProgram::createCmpSUOLe, program.constDouble(2.0), program.constDouble(1.0), 0},
        {"d128 equal", &IRProgram::createCmpEq, program.constData128(1, 2), program.constData128(1, 2), 1},
        {"d128 different", &IRProgram::createCmpEq, program.constData128(1, 2), program.constData128(1, 3), 0},
        {"d128 not equal", &IRProgram::createCmpNe, program.constData128(1, 2), program.constData128(1, 3), 1},
        {"d128 has no order", &IRProgram::createCmpULt, program.constData128(1, 2), program.constData128(1, 3), -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t result = std::invoke(c.create, program, c.left, c.right, std::string_view());
        if (c.expected < 0) {
            ASSERT_FALSE(program.isConstant(result));
            // The result is a Bool whatever the operands are, so a comparison left as a record has
            // a type other than theirs.
            EXPECT_EQ(program.typeCodeOf(result), IRTypeCode::Bool);
        } else {
            EXPECT_EQ(result, program.constBool(c.expected == 1));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(ConstantFolding, UnaryOperations) {
    using Unary = uint32_t (IRProgram::*)(uint32_t, std::string_view);
    using T = IRTypeCode;
    // Both sides are ids, so a case can change the type between operand and result, as the null
    // tests do.
    struct Case {
        const char* name;
        Unary create;
        uint32_t operand, expected;
    };
    // Results depend on the width of the type: 1 as Int16 has 15 leading zeros, and 0x100 as Int64
    // has its top bit at 8, so 63 - 8 = 55. Zero gives the full width. Negating a double flips its
    // sign bit; computing 0.0 - x would give 0.0 for 0.0, not -0.0.
    const Case cases[] = {
        {"not bool", &IRProgram::createNot, program.constBool(true), program.constBool(false)},
        {"not i8", &IRProgram::createNot, constant(T::Int8, 0), constant(T::Int8, -1)},
        {"neg i32 min wraps", &IRProgram::createNeg, constant(T::Int32, INT32_MIN), constant(T::Int32, INT32_MIN)},
        {"neg i16", &IRProgram::createNeg, constant(T::Int16, 5), constant(T::Int16, -5)},
        {"neg 0.0 is -0.0", &IRProgram::createNeg, program.constDouble(0.0), program.constDouble(-0.0)},
        {"neg -0.0 is 0.0", &IRProgram::createNeg, program.constDouble(-0.0), program.constDouble(0.0)},
        {"ctlz i16", &IRProgram::createCtlz, constant(T::Int16, 1), constant(T::Int16, 15)},
        {"ctlz i8 negative", &IRProgram::createCtlz, constant(T::Int8, -1), constant(T::Int8, 0)},
        {"ctlz i32 of 0 is the width", &IRProgram::createCtlz, constant(T::Int32, 0), constant(T::Int32, 32)},
        {"ctlz i64", &IRProgram::createCtlz, constant(T::Int64, 0x100), constant(T::Int64, 55)},
        {"bswap i8", &IRProgram::createBswap, constant(T::Int8, 0x12), constant(T::Int8, 0x12)},
        {"bswap i16", &IRProgram::createBswap, constant(T::Int16, 0x1234), constant(T::Int16, 0x3412)},
        {"bswap i32", &IRProgram::createBswap, constant(T::Int32, 0x11223344), constant(T::Int32, 0x44332211)},
        {"bswap i64", &IRProgram::createBswap, constant(T::Int64, 0x0102030405060708), constant(T::Int64, 0x0807060504030201)},
        {"isnull of 0", &IRProgram::createIsNull, constant(T::Int64, 0), program.constBool(true)},
        {"isnull of null", &IRProgram::createIsNull, program.constPointer(0), program.constBool(true)},
        {"isnull of false", &IRProgram::createIsNull, program.constBool(false), program.constBool(true)},
        {"isnotnull of 3", &IRProgram::createIsNotNull, constant(T::Int8, 3), program.constBool(true)},
        {"isnotnull of null", &IRProgram::createIsNotNull, program.constPointer(0), program.constBool(false)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::invoke(c.create, program, c.operand, std::string_view()), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(ConstantFolding, Casts) {
    using Cast = uint32_t (IRProgram::*)(uint32_t, IRTypeCode, std::string_view);
    using T = IRTypeCode;
    // A conversion of one constant to a target type.
    struct Case {
        const char* name;
        Cast create;
        uint32_t operand;
        T target;
        uint32_t expected; // noValue: a cast record
    };
    // Marks the cases that must not fold. It is no valid id, so it cannot be confused with an
    // expected constant.
    const uint32_t record = IRProgram::noValue;
    // A true Bool widens to 1 with zext but to -1 with sext, since its single bit is the sign.
    // Truncation to Bool keeps the lowest bit, so 3 is true. Fptosi drops the fraction before the
    // range counts: -128.5 becomes -128 and fits Int8, while 128.0 does not and stays a record, as
    // does NaN. The bits of -0.0 are the sign bit alone, which is INT64_MIN.
    const Case cases[] = {
        {"zext i8", &IRProgram::createZExt, constant(T::Int8, -1), T::Int32, constant(T::Int32, 255)},
        {"zext bool", &IRProgram::createZExt, program.constBool(true), T::Int64, constant(T::Int64, 1)},
        {"sext i8", &IRProgram::createSExt, constant(T::Int8, -1), T::Int64, constant(T::Int64, -1)},
        {"sext bool true", &IRProgram::createSExt, program.constBool(true), T::Int32, constant(T::Int32, -1)},
        {"trunc", &IRProgram::createTrunc, constant(T::Int64, 0x1234567890), T::Int32, constant(T::Int32, 0x34567890)},
        {"trunc to bool", &IRProgram::createTrunc, constant(T::Int32, 3), T::Bool, program.constBool(true)},
        {"fptosi truncates", &IRProgram::createFPToSI, program.constDouble(3.9), T::Int32, constant(T::Int32, 3)},
        {"fptosi negative", &IRProgram::createFPToSI, program.constDouble(-3.9), T::Int64, constant(T::Int64, -3)},
        {"fptosi i8 limit", &IRProgram::createFPToSI, program.constDouble(-128.5), T::Int8, constant(T::Int8, -128)},
        {"fptosi out of range", &IRProgram::createFPToSI, program.constDouble(1e30), T::Int64, record},
        {"fptosi past i8", &IRProgram::createFPToSI, program.constDouble(128.0), T::Int8, record},
        {"fptosi NaN", &IRProgram::createFPToSI, program.constDouble(std::numeric_limits<double>::quiet_NaN()), T::Int32, record},
        {"sitofp", &IRProgram::createSIToFP, constant(T::Int16, -5), T::Double, program.constDouble(-5.0)},
        {"fptobit", &IRProgram::createFPToBit, program.constDouble(1.0), T::Int64, constant(T::Int64, 0x3ff0000000000000)},
        {"fptobit of -0.0", &IRProgram::createFPToBit, program.constDouble(-0.0), T::Int64, constant(T::Int64, INT64_MIN)},
        {"ptrtoint", &IRProgram::createPtrToInt, program.constPointer(0x1'0000'00ff), T::Int32, constant(T::Int32, 0xff)},
        {"inttoptr zero-extends", &IRProgram::createIntToPtr, constant(T::Int32, -1), T::Ptr, program.constPointer(0xffffffff)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t result = std::invoke(c.create, program, c.operand, c.target, std::string_view());
        if (c.expected == record) {
            ASSERT_FALSE(program.isConstant(result));
            EXPECT_EQ(program.typeCodeOf(result), c.target);
            // The cast record keeps the original operand at byte 6, so the conversion is left for
            // run time with nothing lost.
            EXPECT_EQ(f.word(result, 6), c.operand);
        } else {
            EXPECT_EQ(result, c.expected);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(ConstantFolding, Data128) {
    // The first operand becomes half 0 and the second half 1; -1 fills its half with ones.
    // Extraction folds in turn because the built value is itself a constant.
    uint32_t built = program.createBuildData128(program.constInt64(7), program.constInt64(-1));
    EXPECT_EQ(built, program.constData128(7, ~uint64_t(0)));
    EXPECT_EQ(program.createExtractData128(built, 0), program.constInt64(7));
    EXPECT_EQ(program.createExtractData128(built, 1), program.constInt64(-1));
    EXPECT_TRUE(f.instructions().empty());
}
//---------------------------------------------------------------------------
TEST(ConstantFolder, SlotsRefuseByDefault) {
    // Each opcode has one folder with a method per operand type. The returned bool tells whether
    // the output was written; false is the answer for types the opcode does not handle, as Int32
    // for Pow.
    const ConstantFolder& pow = ConstantFolder::forOpcode(IROpcode::Pow);
    int32_t out32 = 0;
    EXPECT_FALSE(pow.foldInt32(2, 3, &out32));
    double out = 0;
    EXPECT_TRUE(pow.foldDouble(2.0, 3.0, &out));
    EXPECT_EQ(out, 8.0);
    // 128-bit values are passed as two 64-bit halves.
    uint64_t a[2] = {1, 2}, b[2] = {3, 4}, d[2] = {};
    EXPECT_FALSE(ConstantFolder::forOpcode(IROpcode::Add).foldData128(a, b, d));
    // Null operands are enough here, as the type of a bit test does not depend on what it is
    // applied to.
    EXPECT_EQ(ConstantFolder::forOpcode(IROpcode::TestBit).resultType(nullptr, nullptr), IRTypeCode::Bool);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
