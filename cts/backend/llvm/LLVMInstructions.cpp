/*
 * Emits the LLVM instructions for one value-computing IR instruction at the builder's insert point
 * and returns the result without binding it to the instruction's id. The LLVM type of the first
 * operand steers the choice: it separates doubles, two-word d128 structs and integers, and a
 * second operand is normally cast to it before use. A second result, the overflow flag, cannot be
 * returned alongside the first, so it is left in overflowFlags under the same id. The overflow
 * arithmetic is a method of its own because the checked terminators, which branch on the flag, use
 * it too.
 */
#include "cts/backend/llvm/LLVMFunctionTranslator.hpp"
#include <llvm/IR/Constants.h>
#include <llvm/IR/Intrinsics.h>
#include <llvm/IR/IntrinsicsX86.h>
//---------------------------------------------------------------------------
// The value-computing instructions. Where LLVM leaves a result undefined
// (shifts by the width or more, rotations by 0, ctlz of 0, the most negative
// value divided by -1, out-of-range double conversions) the translation
// gives what the VM gives: shift counts modulo 32 (64 for 64-bit values) on
// values widened to 32 bits, rotations modulo the width, the width for ctlz
// of 0, wrapping division by -1 and the processor's truncating conversion.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The intrinsic of an overflow opcode (saddoverflow ... umuloverflow, checkedsadd ... checkedumul)
llvm::Intrinsic::ID overflowIntrinsic(uint32_t step) {
    // The order is a contract with IROpcode: callers pass the distance of their opcode from
    // SAddOverflow or CheckedSAdd, so both opcode groups must keep the order sadd, uadd, ssub,
    // usub, smul, umul. Reordering one side alone would silently select another operation.
    static constexpr llvm::Intrinsic::ID ids[] = {llvm::Intrinsic::sadd_with_overflow, llvm::Intrinsic::uadd_with_overflow, llvm::Intrinsic::ssub_with_overflow,
                                                  llvm::Intrinsic::usub_with_overflow, llvm::Intrinsic::smul_with_overflow, llvm::Intrinsic::umul_with_overflow};
    // No range check here: step must be 0 to 5.
    return ids[step];
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::translateOverflowArithmetic(uint32_t step, llvm::Value* left, llvm::Value* right, llvm::Value** overflowOut)
// Field 0 the result, field 1 the flag
{
    // The intrinsic is overloaded on a single type, so both operands must have it; the left
    // operand decides.
    right = castTo(left->getType(), right);
    // On overflow field 0 still holds the wrapped result. For i8, uadd of 200 and 100 gives 44
    // with the flag set, while sadd of 100 and 20 gives 120 with the flag clear.
    llvm::Value* pair = builder.CreateBinaryIntrinsic(overflowIntrinsic(step), left, right);
    *overflowOut = builder.CreateExtractValue(pair, 1);
    return builder.CreateExtractValue(pair, 0);
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::translateComputation(uint32_t id)
// The first operand of every form, then the second (select: the two values)
{
    IROpcode opcode = program.opcodeOf(id);
    IRTypeCode resultCode = program.typeCodeOf(id);
    // Read before the switch, so every opcode handled below must have a value id as its first
    // operand. For select this is the condition, which makes type the condition's type and not
    // that of the result.
    llvm::Value* left = valueFor(instructionOperands(program.record(id))[0]);
    llvm::Type* type = left->getType();
    bool isDouble = type->isDoubleTy();
    // Evaluated only where a case calls it, because unary forms have no second operand to read.
    // Each call may emit a cast, so cases that need the value twice keep it in a local.
    auto second = [&] { return castTo(type, valueFor(program.operandsOf<IRBinaryOperands>(id).right())); };
    // The 64 is a filler for doubles, pointers and d128 structs; the cases that compute with width
    // work on integers.
    unsigned width = type->isIntegerTy() ? type->getIntegerBitWidth() : 64;
    auto constant = [&](uint64_t value) { return llvm::ConstantInt::get(type, value); };

    switch (opcode) {
        case IROpcode::Add: return isDouble ? builder.CreateFAdd(left, second()) : builder.CreateAdd(left, second());
        case IROpcode::Sub: return isDouble ? builder.CreateFSub(left, second()) : builder.CreateSub(left, second());
        case IROpcode::Mul: return isDouble ? builder.CreateFMul(left, second()) : builder.CreateMul(left, second());
        case IROpcode::SDiv:
        case IROpcode::SRem: {
            llvm::Value* right = second();
            if (isDouble) return opcode == IROpcode::SDiv ? builder.CreateFDiv(left, right) : builder.CreateFRem(left, right);
            // The divisor -1 never reaches the division: its quotient wraps, its remainder is 0
            llvm::Value* minusOne = builder.CreateICmpEQ(right, llvm::Constant::getAllOnesValue(type));
            // A select evaluates both of its inputs, so choosing the result afterwards would not
            // keep the division from running with -1. Replacing the divisor by 1 does. For i32,
            // -2147483648 / -1 divides by 1 and then takes 0 - left, which wraps to -2147483648; 7
            // / -1 gives -7. The remainder needs no second select, since anything modulo 1 is 0.
            llvm::Value* divisor = builder.CreateSelect(minusOne, constant(1), right);
            if (opcode == IROpcode::SRem) return builder.CreateSRem(left, divisor);
            return builder.CreateSelect(minusOne, builder.CreateSub(constant(0), left), builder.CreateSDiv(left, divisor));
        }
        case IROpcode::UDiv: return builder.CreateUDiv(left, second());
        case IROpcode::URem: return builder.CreateURem(left, second());
        case IROpcode::Pow: return builder.CreateBinaryIntrinsic(llvm::Intrinsic::pow, left, second());
        case IROpcode::Shl:
        case IROpcode::AShr:
        case IROpcode::LShr: {
            llvm::Value* count = second();
            if (width >= 32) {
                // The mask equals a modulo because the width is a power of two: a 32-bit shift by
                // 33 shifts by 1. Without it LLVM would give poison for a count of 32 or more.
                count = builder.CreateAnd(count, constant(width - 1));
                if (opcode == IROpcode::Shl) return builder.CreateShl(left, count);
                return opcode == IROpcode::AShr ? builder.CreateAShr(left, count) : builder.CreateLShr(left, count);
            }
            // Narrow values shift as 32-bit values by the count modulo 32
            llvm::Type* wide = builder.getInt32Ty();
            // The extension decides which bits move in from above. For the i8 value -128 and a
            // count of 9, AShr sees the sign-extended value and gives -1, while LShr sees 128 and
            // gives 0. For Shl the upper bits do not matter, as the truncation drops them.
            llvm::Value* value = (opcode == IROpcode::AShr) ? builder.CreateSExt(left, wide) : builder.CreateZExt(left, wide);
            llvm::Value* wideCount = builder.CreateAnd(builder.CreateZExt(count, wide), builder.getInt32(31));
            llvm::Value* shifted;
            if (opcode == IROpcode::Shl)
                shifted = builder.CreateShl(value, wideCount);
            else if (opcode == IROpcode::AShr)
                shifted = builder.CreateAShr(value, wideCount);
            else
                shifted = builder.CreateLShr(value, wideCount);
            // Bits shifted beyond the narrow width are lost here: the i8 value 1 shifted left by 9
            // is 512 as an i32 and 0 after truncation, while a count of 33 becomes 1 and gives 2.
            return builder.CreateTrunc(shifted, type);
        }
        case IROpcode::Rotl:
        case IROpcode::Rotr: {
            // Both shift amounts stay below the width, so 0 and the width rotate by nothing
            llvm::Value* count = builder.CreateURem(second(), constant(width));
            // The mask matters when count is 0: width - 0 would be a shift by the full width,
            // which is poison. For 32 bits, a count of 40 becomes 8 with back 24; a count of 32
            // becomes 0 with back 0, and the value or-ed with itself is unchanged.
            llvm::Value* back = builder.CreateAnd(builder.CreateSub(constant(width), count), constant(width - 1));
            if (opcode == IROpcode::Rotl) return builder.CreateOr(builder.CreateShl(left, count), builder.CreateLShr(left, back));
            return builder.CreateOr(builder.CreateLShr(left, count), builder.CreateShl(left, back));
        }
        case IROpcode::And: return builder.CreateAnd(left, second());
        case IROpcode::Or: return builder.CreateOr(left, second());
        case IROpcode::Xor: return builder.CreateXor(left, second());
        case IROpcode::TestBit: {
            // The bit modulo 32 of the value sign-extended to 32 bits; modulo 64 at 64 bits
            llvm::Value* bit = second();
            llvm::Value* value = left;
            if (width < 32) {
                // Sign extension makes bits above the narrow width copies of the sign bit: bit 20
                // of the i8 value -128 tests as set, bit 20 of 127 as clear. The bit number itself
                // is zero-extended and then masked with 31.
                value = builder.CreateSExt(left, builder.getInt32Ty());
                bit = builder.CreateZExt(bit, builder.getInt32Ty());
            }
            llvm::Type* valueType = value->getType();
            unsigned valueWidth = valueType->getIntegerBitWidth();
            bit = builder.CreateAnd(bit, llvm::ConstantInt::get(valueType, valueWidth - 1));
            llvm::Value* mask = builder.CreateShl(llvm::ConstantInt::get(valueType, 1), bit);
            return builder.CreateICmpNE(builder.CreateAnd(value, mask), llvm::ConstantInt::get(valueType, 0));
        }
        case IROpcode::SAddOverflow:
        case IROpcode::UAddOverflow:
        case IROpcode::SSubOverflow:
        case IROpcode::USubOverflow:
        case IROpcode::SMulOverflow:
        case IROpcode::UMulOverflow: {
            llvm::Value* overflow;
            llvm::Value* result = translateOverflowArithmetic(static_cast<uint32_t>(opcode) - static_cast<uint32_t>(IROpcode::SAddOverflow), left, second(), &overflow);
            // Kept for an "overflowresult" that names this id; the returned value carries only the
            // arithmetic result.
            overflowFlags[id] = overflow;
            return result;
        }
        case IROpcode::LongMulFold: {
            llvm::Type* i128 = builder.getInt128Ty();
            // Both factors are widened first so that the full 128-bit product exists; the result
            // is its high word xor its low word. For 2^63 times 4 the product is 2^65, so the high
            // word is 2, the low word 0 and the result 2.
            llvm::Value* product = builder.CreateMul(builder.CreateZExt(left, i128), builder.CreateZExt(second(), i128));
            llvm::Type* i64 = builder.getInt64Ty();
            return builder.CreateXor(builder.CreateTrunc(builder.CreateLShr(product, 64), i64), builder.CreateTrunc(product, i64));
        }
        // The 64-bit form of the SSE4.2 instruction: the first operand is the running checksum,
        // the second the eight bytes of data. The checksum comes back in the low 32 bits, with the
        // upper half zero.
        case IROpcode::Crc32: return builder.CreateIntrinsic(llvm::Intrinsic::x86_sse42_crc32_64_64, {}, {left, second()});
        case IROpcode::Not: return builder.CreateNot(left);
        // FNeg flips the sign bit, so 0.0 becomes -0.0, which a subtraction from 0.0 would not
        // give. The integer form wraps: the most negative value stays as it is.
        case IROpcode::Neg: return isDouble ? builder.CreateFNeg(left) : builder.CreateSub(llvm::Constant::getNullValue(type), left);
        case IROpcode::IsNull:
        case IROpcode::IsNotNull: {
            bool isNull = opcode == IROpcode::IsNull;
            // For doubles "null" means equal to zero, so -0.0 is null too. The ordered and
            // unordered predicates make the two opcodes exact opposites even for NaN, which is not
            // null.
            if (isDouble) return isNull ? builder.CreateFCmpOEQ(left, llvm::Constant::getNullValue(type)) : builder.CreateFCmpUNE(left, llvm::Constant::getNullValue(type));
            // A d128 is null when the or of its two words is 0, which reduces the test to one
            // integer comparison.
            if (type->isStructTy()) left = builder.CreateOr(builder.CreateExtractValue(left, 0), builder.CreateExtractValue(left, 1));
            llvm::Value* zero = llvm::Constant::getNullValue(left->getType());
            return isNull ? builder.CreateICmpEQ(left, zero) : builder.CreateICmpNE(left, zero);
        }
        // A single byte has nothing to swap, and the intrinsic accepts only widths that are a
        // multiple of 16 bits.
        case IROpcode::BSwap: return (width <= 8) ? left : builder.CreateUnaryIntrinsic(llvm::Intrinsic::bswap, left);
        // The false argument makes a zero input defined: the intrinsic then returns the bit width,
        // such as 32 for an i32.
        case IROpcode::Ctlz: return builder.CreateBinaryIntrinsic(llvm::Intrinsic::ctlz, left, builder.getFalse());
        case IROpcode::CmpEq:
        case IROpcode::CmpNe: {
            llvm::Value* right = second();
            bool equal = opcode == IROpcode::CmpEq;
            if (isDouble) return equal ? builder.CreateFCmpOEQ(left, right) : builder.CreateFCmpUNE(left, right);
            if (type->isStructTy()) {
                // Both words of a d128
                llvm::Value* difference = builder.CreateOr(builder.CreateXor(builder.CreateExtractValue(left, 0), builder.CreateExtractValue(right, 0)),
                                                           builder.CreateXor(builder.CreateExtractValue(left, 1), builder.CreateExtractValue(right, 1)));
                // Each xor is 0 exactly when its pair of words matches, so the or is 0 only if
                // both words do.
                llvm::Value* zero = builder.getInt64(0);
                return equal ? builder.CreateICmpEQ(difference, zero) : builder.CreateICmpNE(difference, zero);
            }
            return equal ? builder.CreateICmpEQ(left, right) : builder.CreateICmpNE(left, right);
        }
        case IROpcode::CmpSLt: return isDouble ? builder.CreateFCmpOLT(left, second()) : builder.CreateICmpSLT(left, second());
        // The unordered predicate is true when either side is NaN, where CmpSLt on doubles uses
        // the ordered one and is false. CmpSUOLe and CmpSLe differ in the same way.
        case IROpcode::CmpSUOLt: return builder.CreateFCmpULT(left, second());
        case IROpcode::CmpULt: return builder.CreateICmpULT(left, second());
        case IROpcode::CmpSLe: return isDouble ? builder.CreateFCmpOLE(left, second()) : builder.CreateICmpSLE(left, second());
        case IROpcode::CmpSUOLe: return builder.CreateFCmpULE(left, second());
        case IROpcode::CmpULe: return builder.CreateICmpULE(left, second());
        case IROpcode::ZExt: return builder.CreateZExt(left, typeForCode(resultCode));
        case IROpcode::SExt: return builder.CreateSExt(left, typeForCode(resultCode));
        case IROpcode::Trunc: return builder.CreateTrunc(left, typeForCode(resultCode));
        case IROpcode::FPToSI: {
            // The processor's truncating conversion: NaN and out-of-range give the most negative value
            llvm::Type* target = typeForCode(resultCode);
            // The SSE2 conversions take a vector of two doubles but read only element 0, so
            // element 1 can stay undefined.
            llvm::Value* vector = builder.CreateInsertElement(llvm::UndefValue::get(llvm::FixedVectorType::get(type, 2)), left, uint64_t(0));
            bool wide = target->getIntegerBitWidth() == 64;
            llvm::Value* converted = builder.CreateIntrinsic(wide ? llvm::Intrinsic::x86_sse2_cvttsd2si64 : llvm::Intrinsic::x86_sse2_cvttsd2si, {}, {vector});
            // Targets below 32 bits keep the low bits of the 32-bit result: 300.0 converted to i8
            // gives 44. At 32 and 64 bits the types already match and nothing is emitted.
            return builder.CreateTrunc(converted, target);
        }
        case IROpcode::SIToFP: return builder.CreateSIToFP(left, typeForCode(resultCode));
        // Reinterprets the bits without converting the number: 1.0 becomes 0x3FF0000000000000.
        case IROpcode::FPToBit: return builder.CreateBitCast(left, typeForCode(resultCode));
        case IROpcode::PtrToInt: return castTo(typeForCode(resultCode), left);
        case IROpcode::IntToPtr: return castTo(typeForCode(resultCode), left);
        case IROpcode::BuildData128: {
            // The first operand becomes field 0 and the second field 1, the numbering that
            // ExtractData128 relies on when half() picks a field.
            llvm::Value* pair = builder.CreateInsertValue(llvm::UndefValue::get(module.data128Type()), castTo(builder.getInt64Ty(), left), 0);
            return builder.CreateInsertValue(pair, castTo(builder.getInt64Ty(), valueFor(program.operandsOf<IRBinaryOperands>(id).right())), 1);
        }
        case IROpcode::ExtractData128: return builder.CreateExtractValue(left, program.operandsOf<IRUnaryOperands>(id).half() ? 1u : 0u);
        case IROpcode::Select: {
            // The two values are operands two and three, so they are read directly; second() would
            // cast to the type of the condition. The true value fixes the result type.
            llvm::Value* trueValue = valueFor(program.operandsOf<IRSelectOperands>(id).trueValue());
            llvm::Value* falseValue = castTo(trueValue->getType(), valueFor(program.operandsOf<IRSelectOperands>(id).falseValue()));
            return builder.CreateSelect(left, trueValue, falseValue);
        }
        // An opcode without a case here yields null, meaning that there is no value to record.
        default: return nullptr;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
