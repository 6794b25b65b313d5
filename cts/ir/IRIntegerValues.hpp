#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The emitters behind the typed handles: each appends through the handle's
/// CodeGen to the insertion block and returns the creator's result
namespace irvalue {
/// A constant of an integer type code, cut to its width
uint32_t integerConstant(CodeGen* codegen, IRTypeCode type, uint64_t value);
/// A two-operand operation or comparison (opcodes "add" to "crc32", "cmpeq" to "cmpule")
uint32_t binary(CodeGen* codegen, IROpcode opcode, uint32_t left, uint32_t right);
/// A one-operand operation ("not", "neg", "isnull", "isnotnull", "bswap", "ctlz")
uint32_t unary(CodeGen* codegen, IROpcode opcode, uint32_t operand);
/// A cast ("zext" to "inttoptr") to a type code
uint32_t cast(CodeGen* codegen, IROpcode opcode, uint32_t operand, IRTypeCode target);
/// An overflow pair ("saddoverflow" to "umuloverflow"): the overflow flag; the result in resultOut
uint32_t overflowPair(CodeGen* codegen, IROpcode opcode, uint32_t left, uint32_t right, uint32_t* resultOut);
/// An overflow branch ("checkedsadd" to "checkedumul") to the function's
/// "overflow" trap; continues in a new block and returns the result
uint32_t checked(CodeGen* codegen, IROpcode opcode, uint32_t left, uint32_t right);
/// The integer of the target code from an integer or bool: the value itself
/// at the same width, else "SExt" (signed source), "zext" or "trunc"
uint32_t convertInteger(IRValue value, bool sourceSigned, IRTypeCode target);
/// Emits the decimal text of an integer through the CodeGen's print helpers
void printInteger(IRValue value, bool sourceSigned, bool plain);
}
//---------------------------------------------------------------------------
/// The operators shared by the integer handles. Self is the handle class;
/// Native its C++ integer type, which gives the width and the signedness:
/// the signedness picks the opcodes of division, remainder, right shift,
/// comparisons and overflow detection, the width the constants.
template <typename Self, typename Native, IRTypeCode Code>
class IRIntegerValue : public IRValue {
    public:
    /// The IR type code of the values
    static constexpr IRTypeCode typeCode = Code;
    /// Signed?
    static constexpr bool isSigned = std::is_signed_v<Native>;
    /// The width in bits
    static constexpr uint32_t width = sizeof(Native) * 8;

    protected:
    /// A constant of the width
    uint32_t constant(Native value) const { return irvalue::integerConstant(codegen, Code, static_cast<uint64_t>(value)); }
    /// A two-operand operation of the class
    Self apply(IROpcode opcode, uint32_t rhs) const { return Self(codegen, irvalue::binary(codegen, opcode, id, rhs)); }
    /// A comparison
    IRBool compare(IROpcode opcode, uint32_t left, uint32_t right) const { return IRBool(codegen, irvalue::binary(codegen, opcode, left, right)); }
    /// An overflow pair
    IRBool overflow(IROpcode opcode, Self rhs, Self& result) const {
        uint32_t value;
        IRBool flag(codegen, irvalue::overflowPair(codegen, opcode, id, rhs.id, &value));
        result = Self(codegen, value);
        return flag;
    }
    /// The opcode of the signedness
    static constexpr IROpcode pick(IROpcode whenSigned, IROpcode whenUnsigned) { return isSigned ? whenSigned : whenUnsigned; }

    public:
    /// Constructor, no value
    constexpr IRIntegerValue() = default;
    /// Constructor wrapping an existing value id
    constexpr IRIntegerValue(CodeGen* codegen, uint32_t id) : IRValue(codegen, id) {}
    /// A constant
    IRIntegerValue(CodeGen& codegen, Native value) : IRValue(&codegen, irvalue::integerConstant(&codegen, Code, static_cast<uint64_t>(value))) {}

    //--- Wrapping arithmetic ---------------------------------------------------
    Self operator+(Self rhs) const { return apply(IROpcode::Add, rhs.id); }
    Self operator+(Native rhs) const { return apply(IROpcode::Add, constant(rhs)); }
    Self operator-(Self rhs) const { return apply(IROpcode::Sub, rhs.id); }
    Self operator-(Native rhs) const { return apply(IROpcode::Sub, constant(rhs)); }
    Self operator*(Self rhs) const { return apply(IROpcode::Mul, rhs.id); }
    Self operator*(Native rhs) const { return apply(IROpcode::Mul, constant(rhs)); }
    /// Division and remainder; no check of the divisor
    Self operator/(Self rhs) const { return apply(pick(IROpcode::SDiv, IROpcode::UDiv), rhs.id); }
    Self operator/(Native rhs) const { return apply(pick(IROpcode::SDiv, IROpcode::UDiv), constant(rhs)); }
    Self operator%(Self rhs) const { return apply(pick(IROpcode::SRem, IROpcode::URem), rhs.id); }
    Self operator%(Native rhs) const { return apply(pick(IROpcode::SRem, IROpcode::URem), constant(rhs)); }
    /// Negation
    Self operator-() const
        requires isSigned
    {
        return Self(codegen, irvalue::unary(codegen, IROpcode::Neg, id));
    }

    //--- Overflow detection ------------------------------------------------------
    /// The overflow flag of the sum; the sum in result
    IRBool addWithOverflow(Self rhs, Self& result) const { return overflow(pick(IROpcode::SAddOverflow, IROpcode::UAddOverflow), rhs, result); }
    /// The overflow flag of the difference; the difference in result
    IRBool subWithOverflow(Self rhs, Self& result) const { return overflow(pick(IROpcode::SSubOverflow, IROpcode::USubOverflow), rhs, result); }
    /// The overflow flag of the product; the product in result
    IRBool mulWithOverflow(Self rhs, Self& result) const { return overflow(pick(IROpcode::SMulOverflow, IROpcode::UMulOverflow), rhs, result); }
    /// The sum, leaving to the "overflow" trap on overflow; valid in the new insertion block
    Self checkedAdd(Self rhs) const { return Self(codegen, irvalue::checked(codegen, pick(IROpcode::CheckedSAdd, IROpcode::CheckedUAdd), id, rhs.id)); }
    /// The difference, leaving to the "overflow" trap on overflow
    Self checkedSub(Self rhs) const { return Self(codegen, irvalue::checked(codegen, pick(IROpcode::CheckedSSub, IROpcode::CheckedUSub), id, rhs.id)); }
    /// The product, leaving to the "overflow" trap on overflow
    Self checkedMul(Self rhs) const { return Self(codegen, irvalue::checked(codegen, pick(IROpcode::CheckedSMul, IROpcode::CheckedUMul), id, rhs.id)); }

    //--- Bits -------------------------------------------------------------------------
    Self operator~() const { return Self(codegen, irvalue::unary(codegen, IROpcode::Not, id)); }
    Self operator&(Self rhs) const { return apply(IROpcode::And, rhs.id); }
    Self operator&(Native rhs) const { return apply(IROpcode::And, constant(rhs)); }
    Self operator|(Self rhs) const { return apply(IROpcode::Or, rhs.id); }
    Self operator|(Native rhs) const { return apply(IROpcode::Or, constant(rhs)); }
    Self operator^(Self rhs) const { return apply(IROpcode::Xor, rhs.id); }
    Self operator^(Native rhs) const { return apply(IROpcode::Xor, constant(rhs)); }
    Self operator<<(Self rhs) const { return apply(IROpcode::Shl, rhs.id); }
    /// A shift by 0 is the value itself
    Self operator<<(Native rhs) const { return rhs ? apply(IROpcode::Shl, constant(rhs)) : Self(codegen, id); }
    /// Arithmetic (signed) or logical (unsigned) right shift
    Self operator>>(Self rhs) const { return apply(pick(IROpcode::AShr, IROpcode::LShr), rhs.id); }
    /// A shift by 0 is the value itself
    Self operator>>(Native rhs) const { return rhs ? apply(pick(IROpcode::AShr, IROpcode::LShr), constant(rhs)) : Self(codegen, id); }
    /// Logical right shift of a signed value
    Self logicalShiftRight(Self rhs) const
        requires isSigned
    {
        return apply(IROpcode::LShr, rhs.id);
    }
    Self logicalShiftRight(Native rhs) const
        requires isSigned
    {
        return apply(IROpcode::LShr, constant(rhs));
    }
    /// Arithmetic right shift of an unsigned value
    Self arithmeticShiftRight(Self rhs) const
        requires(!isSigned)
    {
        return apply(IROpcode::AShr, rhs.id);
    }
    Self arithmeticShiftRight(Native rhs) const
        requires(!isSigned)
    {
        return apply(IROpcode::AShr, constant(rhs));
    }
    /// Rotates by n modulo the width
    Self rotateLeft(uint8_t n) const { return apply(IROpcode::Rotl, constant(static_cast<Native>(n & (width - 1)))); }
    Self rotateRight(uint8_t n) const { return apply(IROpcode::Rotr, constant(static_cast<Native>(n & (width - 1)))); }
    /// Reverses the bytes
    Self byteSwap() const { return Self(codegen, irvalue::unary(codegen, IROpcode::BSwap, id)); }
    /// Is bit number rhs set?
    IRBool testBit(Self rhs) const
        requires(!isSigned)
    {
        return compare(IROpcode::TestBit, id, rhs.id);
    }
    /// Is the value 0?
    IRBool isNull() const
        requires(!isSigned)
    {
        return IRBool(codegen, irvalue::unary(codegen, IROpcode::IsNull, id));
    }
    /// Is the value not 0?
    IRBool isNotNull() const
        requires(!isSigned)
    {
        return IRBool(codegen, irvalue::unary(codegen, IROpcode::IsNotNull, id));
    }

    //--- Comparisons; > and >= swap the operands -----------------------------------------
    IRBool operator==(Self rhs) const { return compare(IROpcode::CmpEq, id, rhs.id); }
    IRBool operator==(Native rhs) const { return compare(IROpcode::CmpEq, id, constant(rhs)); }
    IRBool operator!=(Self rhs) const { return compare(IROpcode::CmpNe, id, rhs.id); }
    IRBool operator!=(Native rhs) const { return compare(IROpcode::CmpNe, id, constant(rhs)); }
    IRBool operator<(Self rhs) const { return compare(pick(IROpcode::CmpSLt, IROpcode::CmpULt), id, rhs.id); }
    IRBool operator<(Native rhs) const { return compare(pick(IROpcode::CmpSLt, IROpcode::CmpULt), id, constant(rhs)); }
    IRBool operator<=(Self rhs) const { return compare(pick(IROpcode::CmpSLe, IROpcode::CmpULe), id, rhs.id); }
    IRBool operator<=(Native rhs) const { return compare(pick(IROpcode::CmpSLe, IROpcode::CmpULe), id, constant(rhs)); }
    IRBool operator>(Self rhs) const { return compare(pick(IROpcode::CmpSLt, IROpcode::CmpULt), rhs.id, id); }
    IRBool operator>(Native rhs) const { return compare(pick(IROpcode::CmpSLt, IROpcode::CmpULt), constant(rhs), id); }
    IRBool operator>=(Self rhs) const { return compare(pick(IROpcode::CmpSLe, IROpcode::CmpULe), rhs.id, id); }
    IRBool operator>=(Native rhs) const { return compare(pick(IROpcode::CmpSLe, IROpcode::CmpULe), constant(rhs), id); }

    /// Emits the decimal text to the debug output (plain) or the result output
    void print(bool plain) const { irvalue::printInteger(*this, isSigned, plain); }
};
//---------------------------------------------------------------------------
/// An integer handle class
template <typename T>
concept IRIntegerHandle = std::is_base_of_v<IRValue, T> && requires {
    T::typeCode;
    T::isSigned;
    T::width;
};
//---------------------------------------------------------------------------
/// A signed 8-bit integer value
class IRInt8 : public IRIntegerValue<IRInt8, int8_t, IRTypeCode::Int8> {
    public:
    using IRIntegerValue::IRIntegerValue;
};
//---------------------------------------------------------------------------
/// An unsigned 8-bit integer value
class IRUInt8 : public IRIntegerValue<IRUInt8, uint8_t, IRTypeCode::Int8> {
    public:
    using IRIntegerValue::IRIntegerValue;
    /// "zext" of a truth value
    explicit IRUInt8(IRBool value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, false, typeCode)) {}
    /// "trunc" of a wider value; the same width is re-typed
    template <IRIntegerHandle T>
    explicit IRUInt8(T value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, T::isSigned, typeCode)) {}
};
//---------------------------------------------------------------------------
/// A signed 16-bit integer value
class IRInt16 : public IRIntegerValue<IRInt16, int16_t, IRTypeCode::Int16> {
    public:
    using IRIntegerValue::IRIntegerValue;
    /// "zext" of a truth value
    explicit IRInt16(IRBool value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, false, typeCode)) {}
    /// "SExt", "zext" or "trunc" of an integer
    template <IRIntegerHandle T>
    explicit IRInt16(T value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, T::isSigned, typeCode)) {}
    /// "fptosi", truncating towards zero
    explicit IRInt16(IRDouble value) : IRIntegerValue(value.codegen, irvalue::cast(value.codegen, IROpcode::FPToSI, value.id, typeCode)) {}
};
//---------------------------------------------------------------------------
/// An unsigned 16-bit integer value
class IRUInt16 : public IRIntegerValue<IRUInt16, uint16_t, IRTypeCode::Int16> {
    public:
    using IRIntegerValue::IRIntegerValue;
};
//---------------------------------------------------------------------------
/// A signed 32-bit integer value
class IRInt32 : public IRIntegerValue<IRInt32, int32_t, IRTypeCode::Int32> {
    public:
    using IRIntegerValue::IRIntegerValue;
    /// "zext" of a truth value
    explicit IRInt32(IRBool value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, false, typeCode)) {}
    /// "SExt", "zext" or "trunc" of an integer
    template <IRIntegerHandle T>
    explicit IRInt32(T value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, T::isSigned, typeCode)) {}
    /// "fptosi", truncating towards zero
    explicit IRInt32(IRDouble value) : IRIntegerValue(value.codegen, irvalue::cast(value.codegen, IROpcode::FPToSI, value.id, typeCode)) {}
};
//---------------------------------------------------------------------------
/// An unsigned 32-bit integer value
class IRUInt32 : public IRIntegerValue<IRUInt32, uint32_t, IRTypeCode::Int32> {
    public:
    using IRIntegerValue::IRIntegerValue;
    /// "zext" of a truth value
    explicit IRUInt32(IRBool value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, false, typeCode)) {}
    /// "zext" of a narrower unsigned value, "trunc" of a wider value
    template <IRIntegerHandle T>
        requires(!T::isSigned || T::width >= 32)
    explicit IRUInt32(T value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, T::isSigned, typeCode)) {}
};
//---------------------------------------------------------------------------
/// A signed 64-bit integer value
class IRInt64 : public IRIntegerValue<IRInt64, int64_t, IRTypeCode::Int64> {
    public:
    using IRIntegerValue::IRIntegerValue;
    /// "zext" of a truth value
    explicit IRInt64(IRBool value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, false, typeCode)) {}
    /// "SExt" or "zext" of a narrower integer
    template <IRIntegerHandle T>
    explicit IRInt64(T value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, T::isSigned, typeCode)) {}
    /// "fptosi", truncating towards zero
    explicit IRInt64(IRDouble value) : IRIntegerValue(value.codegen, irvalue::cast(value.codegen, IROpcode::FPToSI, value.id, typeCode)) {}
};
//---------------------------------------------------------------------------
/// An unsigned 64-bit integer value
class IRUInt64 : public IRIntegerValue<IRUInt64, uint64_t, IRTypeCode::Int64> {
    public:
    using IRIntegerValue::IRIntegerValue;
    /// "zext" of a truth value
    explicit IRUInt64(IRBool value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, false, typeCode)) {}
    /// "SExt" or "zext" of a narrower integer
    template <IRIntegerHandle T>
    explicit IRUInt64(T value) : IRIntegerValue(value.codegen, irvalue::convertInteger(value, T::isSigned, typeCode)) {}
    /// "fptobit": the raw bits of the double
    explicit IRUInt64(IRDouble value) : IRIntegerValue(value.codegen, irvalue::cast(value.codegen, IROpcode::FPToBit, value.id, typeCode)) {}
    /// "ptrtoint"
    explicit IRUInt64(IRPtr value) : IRIntegerValue(value.codegen, irvalue::cast(value.codegen, IROpcode::PtrToInt, value.id, typeCode)) {}

    /// "longmulfold": the halves of the 128-bit product xor-ed
    static IRUInt64 longMulFold(IRUInt64 a, IRUInt64 b) { return IRUInt64(a.codegen, irvalue::binary(a.codegen, IROpcode::LongMulFold, a.id, b.id)); }
    /// "crc32": one CRC-32C step of b over a
    static IRUInt64 crc32(IRUInt64 a, IRUInt64 b) { return IRUInt64(a.codegen, irvalue::binary(a.codegen, IROpcode::Crc32, a.id, b.id)); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
