/*
 * Checks that C++ operators and conversions on typed handles produce the right IR instructions. A
 * test builds a function of two arguments, wraps them in handle classes, applies operations and
 * compares result ids or the dump of the function. A handle carries a code generator pointer and
 * an id, while width and signedness belong to its class, so one argument can be viewed as signed
 * or unsigned. Ids of new records are not written into the expected texts: placeholders are filled
 * with the ids that the operations returned.
 */
#include "cts/ir/IRIntegerValues.hpp"
#include "TypedFunctionSupport.hpp"
#include "infra/util/FormatText.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace irintegervaluestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The handle of class T of an argument
template <typename T>
T as(IRValue value) {
    // Wraps the same id without converting anything. The pointer marks this constructor; the one
    // taking a reference to the code generator and a number makes a constant instead.
    return T(value.codegen, value.id);
}
//---------------------------------------------------------------------------
/// The dump of f(a, b) of type parameterType whose entry block holds the lines
string functionText(const char* parameterType, const string& lines) {
    // Adds its braces after the lines were formatted, so they are written once; a text that is
    // itself passed through formatText needs them doubled.
    return string("define void @f(") + parameterType + " %a, " + parameterType + " %b) [\n] {\n1:\n" + lines + "}\n";
}
//---------------------------------------------------------------------------
/// An operation on the arguments a and b; returns the result id
using Operation = uint32_t (*)(IRValue a, IRValue b);
//---------------------------------------------------------------------------
/// A case: the operation and the lines it appends, with {0} for the result
struct OperationCase {
    const char* name;
    Operation operation;
    const char* lines;
};
//---------------------------------------------------------------------------
/// Runs the cases on f(a, b) with parameters of the kind
void checkOperations(IRTypeKind kind, const char* typeText, const OperationCase* cases, size_t count) {
    // The cases must not see each other's instructions, so each builds its own function and its
    // dump holds just the lines of one operation.
    for (size_t index = 0; index < count; ++index) {
        const OperationCase& c = cases[index];
        SCOPED_TRACE(c.name);
        TwoArgumentFunction f(kind);
        // Must run before the expected text is made, since the returned id fills the placeholder.
        uint32_t result = c.operation(f.a, f.b);
        EXPECT_EQ(f.text(), functionText(typeText, formatText(c.lines, result)));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IRIntegerValues, SignednessPicksTheOpcodes) {
    // Division, remainder, right shift and ordering differ by signedness; the two named shifts
    // override what the class would pick. There is no opcode for greater than: a > b is written as
    // b < a, which is why the operands appear swapped in those lines. The operations are lambdas
    // without captures, as they have to convert to plain function pointers.
    const OperationCase cases[] = {
        {"signed add", [](IRValue a, IRValue b) { return (as<IRInt64>(a) + as<IRInt64>(b)).id; }, "  %{0} = add i64 %a, %b\n"},
        {"signed div", [](IRValue a, IRValue b) { return (as<IRInt64>(a) / as<IRInt64>(b)).id; }, "  %{0} = sdiv i64 %a, %b\n"},
        {"unsigned div", [](IRValue a, IRValue b) { return (as<IRUInt64>(a) / as<IRUInt64>(b)).id; }, "  %{0} = udiv i64 %a, %b\n"},
        {"signed rem", [](IRValue a, IRValue b) { return (as<IRInt64>(a) % as<IRInt64>(b)).id; }, "  %{0} = srem i64 %a, %b\n"},
        {"unsigned rem", [](IRValue a, IRValue b) { return (as<IRUInt64>(a) % as<IRUInt64>(b)).id; }, "  %{0} = urem i64 %a, %b\n"},
        {"signed >>", [](IRValue a, IRValue b) { return (as<IRInt64>(a) >> as<IRInt64>(b)).id; }, "  %{0} = ashr i64 %a, %b\n"},
        {"unsigned >>", [](IRValue a, IRValue b) { return (as<IRUInt64>(a) >> as<IRUInt64>(b)).id; }, "  %{0} = lshr i64 %a, %b\n"},
        {"signed logical shift", [](IRValue a, IRValue b) { return as<IRInt64>(a).logicalShiftRight(as<IRInt64>(b)).id; }, "  %{0} = lshr i64 %a, %b\n"},
        {"unsigned arithmetic shift", [](IRValue a, IRValue b) { return as<IRUInt64>(a).arithmeticShiftRight(as<IRUInt64>(b)).id; }, "  %{0} = ashr i64 %a, %b\n"},
        {"signed <", [](IRValue a, IRValue b) { return (as<IRInt64>(a) < as<IRInt64>(b)).id; }, "  %{0} = cmpslt i64 %a, %b\n"},
        {"signed >", [](IRValue a, IRValue b) { return (as<IRInt64>(a) > as<IRInt64>(b)).id; }, "  %{0} = cmpslt i64 %b, %a\n"},
        {"signed >=", [](IRValue a, IRValue b) { return (as<IRInt64>(a) >= as<IRInt64>(b)).id; }, "  %{0} = cmpsle i64 %b, %a\n"},
        {"unsigned <=", [](IRValue a, IRValue b) { return (as<IRUInt64>(a) <= as<IRUInt64>(b)).id; }, "  %{0} = cmpule i64 %a, %b\n"},
        {"unsigned >=", [](IRValue a, IRValue b) { return (as<IRUInt64>(a) >= as<IRUInt64>(b)).id; }, "  %{0} = cmpule i64 %b, %a\n"},
        {"equality", [](IRValue a, IRValue b) { return (as<IRUInt64>(a) != as<IRUInt64>(b)).id; }, "  %{0} = cmpne i64 %a, %b\n"},
        {"negation", [](IRValue a, IRValue) { return (-as<IRInt64>(a)).id; }, "  %{0} = neg i64 %a\n"},
        {"complement", [](IRValue a, IRValue) { return (~as<IRUInt64>(a)).id; }, "  %{0} = not i64 %a\n"},
        {"byte swap", [](IRValue a, IRValue) { return as<IRInt64>(a).byteSwap().id; }, "  %{0} = bswap i64 %a\n"},
        {"test bit", [](IRValue a, IRValue b) { return as<IRUInt64>(a).testBit(as<IRUInt64>(b)).id; }, "  %{0} = testbit i64 %a, %b\n"},
        {"is null", [](IRValue a, IRValue) { return as<IRUInt64>(a).isNull().id; }, "  %{0} = isnull i64 %a\n"},
        {"long multiplication", [](IRValue a, IRValue b) { return IRUInt64::longMulFold(as<IRUInt64>(a), as<IRUInt64>(b)).id; }, "  %{0} = longmulfold i64 %a, %b\n"},
    };
    checkOperations(IRTypeKind::Int64, "int64", cases, size(cases));
}
//---------------------------------------------------------------------------
TEST(IRIntegerValues, ConstantsInTheClassWidth) {
    // The constant takes the width of the handle. Rotation counts are reduced by that width: 17
    // mod 16 is 1. In the comparison the constant ends up on the left, because a > -2 is written
    // as -2 < a.
    const OperationCase cases[] = {
        {"i16 >> 3 signed", [](IRValue a, IRValue) { return (as<IRInt16>(a) >> int16_t(3)).id; }, "  %{0} = ashr i16 %a, 3\n"},
        {"i16 >> 3 unsigned", [](IRValue a, IRValue) { return (as<IRUInt16>(a) >> uint16_t(3)).id; }, "  %{0} = lshr i16 %a, 3\n"},
        {"i16 logical shift by 3", [](IRValue a, IRValue) { return as<IRInt16>(a).logicalShiftRight(int16_t(3)).id; }, "  %{0} = lshr i16 %a, 3\n"},
        {"i16 > constant", [](IRValue a, IRValue) { return (as<IRInt16>(a) > int16_t(-2)).id; }, "  %{0} = cmpslt i16 -2, %a\n"},
        {"i16 rotate right by 17", [](IRValue a, IRValue) { return as<IRUInt16>(a).rotateRight(17).id; }, "  %{0} = rotr i16 %a, 1\n"},
    };
    checkOperations(IRTypeKind::Int16, "int16", cases, size(cases));

    // 9 mod 8 gives a rotation by 1. The dump shows constants as signed numbers, so the unsigned
    // 200 appears as 200 - 256 = -56.
    const OperationCase byteCases[] = {
        {"i8 rotate left by 9", [](IRValue a, IRValue) { return as<IRInt8>(a).rotateLeft(9).id; }, "  %{0} = rotl i8 %a, 1\n"},
        {"u8 * constant", [](IRValue a, IRValue) { return (as<IRUInt8>(a) * uint8_t(200)).id; }, "  %{0} = mul i8 %a, -56\n"},
    };
    checkOperations(IRTypeKind::Int8, "int8", byteCases, size(byteCases));
}
//---------------------------------------------------------------------------
TEST(IRIntegerValues, FoldingAppendsNothing) {
    struct Case {
        const char* name;
        // Takes the code generator as well, since some cases start from constants and do not use
        // the argument.
        uint32_t (*operation)(CodeGen& codegen, IRValue a);
        /// The expected result: the argument (noValue) or this constant of the argument's width
        std::optional<int64_t> constant;
    };
    // A rotation by 32 is one by 0 and leaves the argument as it is. The unsigned 0 - 1 wraps
    // around to all ones, the same bits and so the same constant as the signed -1. Changing the
    // signedness at equal width returns the same id.
    const Case cases[] = {
        {"5 + 7", [](CodeGen& cg, IRValue) { return (IRInt32(cg, 5) + 7).id; }, 12},
        {"a + 0", [](CodeGen&, IRValue a) { return (as<IRInt32>(a) + 0).id; }, nullopt},
        {"a << 0", [](CodeGen&, IRValue a) { return (as<IRInt32>(a) << 0).id; }, nullopt},
        {"a >> 0", [](CodeGen&, IRValue a) { return (as<IRUInt32>(a) >> 0u).id; }, nullopt},
        {"rotate by 32", [](CodeGen&, IRValue a) { return as<IRUInt32>(a).rotateRight(32).id; }, nullopt},
        {"a * 1", [](CodeGen&, IRValue a) { return (as<IRUInt32>(a) * 1u).id; }, nullopt},
        {"unsigned -1 is all ones", [](CodeGen& cg, IRValue) { return (IRUInt32(cg, 0u) - 1u).id; }, -1},
        {"signed to unsigned", [](CodeGen&, IRValue a) { return IRUInt32(as<IRInt32>(a)).id; }, nullopt},
        {"same constant both signednesses", [](CodeGen& cg, IRValue) { return IRUInt32(cg, 0xFFFFFFFFu).id; }, -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoArgumentFunction f(IRTypeKind::Int32);
        uint32_t result = c.operation(f.codegen, f.a);
        // Without a constant the result must be the id of the argument itself, not a copy.
        EXPECT_EQ(result, c.constant ? f.program().constInt32(static_cast<int32_t>(*c.constant)) : f.a.id);
        // The right id alone would not show a superfluous record, so the block must also still be
        // empty.
        EXPECT_EQ(f.insertionLength(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(IRIntegerValues, DivisionIdentitiesOfTheCreators) {
    // A signed division rounds toward zero and an arithmetic shift rounds down: -1 / 8 is 0, but
    // -1 shifted right by 3 is -1. So the signed division by 8 must stay, while the unsigned one
    // becomes a shift.
    const OperationCase cases[] = {
        {"unsigned / 8 is a shift", [](IRValue a, IRValue) { return (as<IRUInt64>(a) / uint64_t(8)).id; }, "  %{0} = lshr i64 %a, 3\n"},
        {"signed / -1 is a negation", [](IRValue a, IRValue) { return (as<IRInt64>(a) / int64_t(-1)).id; }, "  %{0} = neg i64 %a\n"},
        {"signed / 8 stays a division", [](IRValue a, IRValue) { return (as<IRInt64>(a) / int64_t(8)).id; }, "  %{0} = sdiv i64 %a, 8\n"},
    };
    checkOperations(IRTypeKind::Int64, "int64", cases, size(cases));
}
//---------------------------------------------------------------------------
TEST(IRIntegerValues, Conversions) {
    // Widening follows the signedness of the source and not of the target: an int32 of -1 becomes
    // all ones in a uint64, while a uint32 of 4294967295 keeps its value in an int64. Narrowing
    // truncates for both. A bool is extended with zeros, so true becomes 1 and not -1.
    const OperationCase cases[] = {
        {"int64 from int32", [](IRValue a, IRValue) { return IRInt64(as<IRInt32>(a)).id; }, "  %{0} = SExt i64 %a\n"},
        {"int64 from uint32", [](IRValue a, IRValue) { return IRInt64(as<IRUInt32>(a)).id; }, "  %{0} = zext i64 %a\n"},
        {"uint64 from int32", [](IRValue a, IRValue) { return IRUInt64(as<IRInt32>(a)).id; }, "  %{0} = SExt i64 %a\n"},
        {"uint8 from uint32", [](IRValue a, IRValue) { return IRUInt8(as<IRUInt32>(a)).id; }, "  %{0} = trunc i8 %a\n"},
        {"int16 from int32", [](IRValue a, IRValue) { return IRInt16(as<IRInt32>(a)).id; }, "  %{0} = trunc i16 %a\n"},
        {"int32 from bool", [](IRValue a, IRValue b) { return IRInt32(as<IRInt32>(a) == as<IRInt32>(b)).id; }, "  %{1} = cmpeq i32 %a, %b\n  %{0} = zext i32 %{1}\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoArgumentFunction f(IRTypeKind::Int32);
        uint32_t result = c.operation(f.a, f.b);
        // The bool case appends two records but returns just the id of the second, so the id of
        // the comparison is read from the block. The other cases have no second placeholder.
        auto& instructions = f.program().block(f.entry()).instructions;
        // The check for an empty block lets a case without any instruction fail in the text
        // comparison instead of reading past the end.
        uint32_t first = instructions.empty() ? 0 : *instructions.begin();
        EXPECT_EQ(f.text(), functionText("int32", formatText(c.lines, result, first)));
    }
}
//---------------------------------------------------------------------------
TEST(IRIntegerValues, DoubleAndPointerConversions) {
    TwoArgumentFunction f(IRTypeKind::Double);
    IRDouble d(f.a.codegen, f.a.id);
    // The target class decides what a double turns into: the signed i32 gets the number, cut to an
    // integer, while the unsigned i64 gets the raw bits of the double.
    uint32_t truncated = IRInt32(d).id;
    uint32_t bits = IRUInt64(d).id;
    // Reads the truncated value as a signed i32, so the way back is a signed conversion.
    uint32_t back = IRDouble::fromInt(IRInt32(&f.codegen, truncated)).id;
    EXPECT_EQ(f.text(), functionText("double", formatText("  %{0} = fptosi i32 %a\n"
                                                          "  %{1} = fptobit i64 %a\n"
                                                          "  %{2} = sitofp double %{0}\n",
                                                          truncated, bits, back)));
}
//---------------------------------------------------------------------------
TEST(IRIntegerValues, OverflowPairs) {
    TwoArgumentFunction f(IRTypeKind::Int64);
    IRInt64 result;
    // Returns the flag and stores the sum in the handle passed last. In the dump the flag is a
    // record of its own that refers to the addition.
    IRBool flag = as<IRInt64>(f.a).addWithOverflow(as<IRInt64>(f.b), result);
    IRUInt64 unsignedResult;
    IRBool unsignedFlag = as<IRUInt64>(f.a).mulWithOverflow(as<IRUInt64>(f.b), unsignedResult);
    // A zero addend folds: the flag is false, the result the operand
    IRInt64 folded;
    IRBool noOverflow = as<IRInt64>(f.a).addWithOverflow(IRInt64(f.codegen, 0), folded);
    EXPECT_EQ(noOverflow.id, f.program().constBool(false));
    EXPECT_EQ(folded.id, f.a.id);
    // Lists four records, so the folded third pair must have left nothing behind.
    EXPECT_EQ(f.text(), functionText("int64", formatText("  %{0} = saddoverflow i64 %a, %b\n"
                                                         "  %{1} = overflowresult %{0}\n"
                                                         "  %{2} = umuloverflow i64 %a, %b\n"
                                                         "  %{3} = overflowresult %{2}\n",
                                                         result.id, flag.id, unsignedResult.id, unsignedFlag.id)));
}
//---------------------------------------------------------------------------
TEST(IRIntegerValues, CheckedArithmeticSharesOneOverflowTrap) {
    TwoArgumentFunction f(IRTypeKind::Int64);
    // The checked addition ends the current block and moves on to a new one, where the code after
    // a sum without overflow belongs.
    IRInt64 sum = as<IRInt64>(f.a).checkedAdd(as<IRInt64>(f.b));
    uint32_t first = f.codegen.currentBlock();
    // The new current block is still empty, because the addition stands at the end of the block
    // before it.
    EXPECT_EQ(f.insertionLength(), 0u);
    // Views the signed sum as unsigned by its id alone, which adds no conversion between the two
    // checked records.
    IRUInt64 product = as<IRUInt64>(f.a).checkedMul(IRUInt64(&f.codegen, sum.id));
    uint32_t second = f.codegen.currentBlock();
    // Adding 0 folds to a branch into the new block
    IRInt64 same = IRInt64(&f.codegen, product.id).checkedSub(IRInt64(f.codegen, 0));
    uint32_t third = f.codegen.currentBlock();
    EXPECT_EQ(same.id, product.id);
    // Both checked records must name this one block as their failure target.
    uint32_t trap = f.builder->overflowBlock();
    f.codegen.returnVoid();
    // The continuation blocks come in the order of creation and the shared trap block last. Braces
    // are doubled because this whole text is formatted. The argument 0 just fills place 2, which
    // the text does not use.
    EXPECT_EQ(f.text(), formatText("define void @f(int64 %a, int64 %b) [\n] {{\n"
                                   "1:\n"
                                   "  %{0} = checkedsadd i64 %a, %b %{3} %{6}\n"
                                   "\n{3}:\n"
                                   "  %{1} = checkedumul i64 %a, %{0} %{4} %{6}\n"
                                   "\n{4}:\n"
                                   "  br %{5}\n"
                                   "\n{5}:\n"
                                   "  return void\n"
                                   "\n{6}:\n"
                                   "  call void throwOverflow ()\n"
                                   "  unreachable\n"
                                   "}}\n"
                                   "\n"
                                   "declare void @throwOverflow()\n",
                                   sum.id, product.id, 0, first, second, third, trap));
}
//---------------------------------------------------------------------------
TEST(IRIntegerValues, DivisionByZeroGoesThroughTheDiv0Trap) {
    TwoArgumentFunction f(IRTypeKind::Int64);
    IRUInt64 divisor = as<IRUInt64>(f.b);
    // Ends the block with a conditional branch: to the trap if the divisor is zero, otherwise to a
    // new block that becomes the current one.
    f.codegen.branchToDiv0(divisor.isNull());
    uint32_t cont = f.codegen.currentBlock();
    // Appended after the branch, so the division lies in the block that is reached with a divisor
    // other than zero. The operator adds no check itself.
    IRUInt64 quotient = as<IRUInt64>(f.a) / divisor;
    // A constant divisor needs no check and no trap
    f.codegen.branchToDiv0(IRUInt64(f.codegen, uint64_t(3)).isNull());
    // The null test of the constant 3 folds to false, so neither a branch nor a new block may
    // appear.
    EXPECT_EQ(f.codegen.currentBlock(), cont);
    f.codegen.returnVoid();
    uint32_t trap = f.builder->div0Block();
    // The null test was passed on without keeping its id, so it is read back as the first
    // instruction of the entry block.
    uint32_t test = *f.program().block(f.entry()).instructions.begin();
    // The branch names the trap first and the continuation second, but the dump places the trap
    // block behind the continuation.
    EXPECT_EQ(f.text(), formatText("define void @f(int64 %a, int64 %b) [\n] {{\n"
                                   "1:\n"
                                   "  %{0} = isnull i64 %b\n"
                                   "  condbr %{0} %{1} %{2}\n"
                                   "\n{2}:\n"
                                   "  %{3} = udiv i64 %a, %b\n"
                                   "  return void\n"
                                   "\n{1}:\n"
                                   "  call void throwDiv0 ()\n"
                                   "  unreachable\n"
                                   "}}\n"
                                   "\n"
                                   "declare void @throwDiv0()\n",
                                   test, trap, cont, quotient.id));
}
//---------------------------------------------------------------------------
TEST(IRIntegerValues, PrintExtendsToSixtyFourBits) {
    TwoArgumentFunction f(IRTypeKind::Int32);
    // The value is an i32, so it is widened first, by zeros for the unsigned handle and by the
    // sign for the signed one below.
    as<IRUInt32>(f.a).print(true);
    as<IRInt32>(f.a).print(false);
    string text = f.text();
    // Searches for single pieces instead of comparing the whole dump; the text is printed if one
    // is absent.
    EXPECT_NE(text.find("zext i64 %a"), string::npos) << text;
    EXPECT_NE(text.find("SExt i64 %a"), string::npos) << text;
    // The unsigned call with true must reach the first function and the signed call with false the
    // second one; the opening parenthesis makes sure that the name ends there.
    EXPECT_NE(text.find("printUInt64 ("), string::npos) << text;
    EXPECT_NE(text.find("printInt64Result ("), string::npos) << text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
