#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <array>
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
// The functions of numeric(p, s) (a 64-bit integer scaled by 10^s) and
// bignumeric(p, s) (the same in 128 bits). Both operands of a binary
// function have one of the two types; a result of 20 or more digits is a
// bignumeric computed by the bignumeric runtime, smaller ones stay inline.
//---------------------------------------------------------------------------
/// add, sub, sum, mul, div, idiv, rem, round2 and trunc2 of two numerics or
/// two bignumerics (round2 and trunc2: an integer number of digits on the
/// right); computed only where neither operand is NULL, trapping in Strict
/// mode
class DecimalBinary final : public GuardedBinary {
    public:
    /// The operations
    enum class Kind : uint8_t { Add, Sub, Sum, Mul, Div, IDiv, Rem, Round2, Trunc2 };

    private:
    /// The operation
    Kind kind;

    public:
    /// Constructor
    explicit constexpr DecimalBinary(Kind kind) : kind(kind) {}

    TypeWord resultType(TypeWord left, TypeWord right) const override;
    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right) const override;
    SQLValue emitRaw(const SQLValue& left, const SQLValue& right, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// abs and neg of numeric and bignumeric: the negation of the most negative
/// value traps in Strict mode and wraps otherwise
class DecimalNegation final : public GuardedUnary {
    /// Is it abs?
    bool absolute;

    public:
    /// Constructor
    explicit constexpr DecimalNegation(bool absolute) : absolute(absolute) {}

    double distinctCount(double argumentDistinct) const override;
    IRValue emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// sign, ceil, floor, round and trunc of numeric and bignumeric, never
/// computed for NULL: sign is -1, 0 or 1 at the operand's scale for a
/// numeric and an integer for a bignumeric; the roundings keep the scale
class DecimalValueUnary final : public ValueUnary {
    public:
    /// The functions
    enum class Kind : uint8_t { Sign, Ceil, Floor, Round, Trunc };

    private:
    /// The function
    Kind kind;

    public:
    /// Constructor
    explicit constexpr DecimalValueUnary(Kind kind) : kind(kind) {}

    TypeWord resultType(TypeWord argument) const override;
    double distinctCount(double argumentDistinct) const override;
    SQLValue emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// The result type of a decimal operation on numeric or bignumeric operand
/// types; bignumeric when either operand is or the precision reaches 20
TypeWord decimalResultType(DecimalBinary::Kind kind, TypeWord left, TypeWord right);
/// The quotient of two numeric or bignumeric values at the scale of a
/// decimal result type, rounded half away from zero and trapping on overflow
/// and division by zero; NULL where either operand is. For a quotient whose
/// exact digits the scale of "div" would cut (a dividend of many digits).
SQLValue emitDecimalQuotient(const SQLValue& left, const SQLValue& right, TypeWord resultType);
//---------------------------------------------------------------------------
/// The unary functions of numeric and bignumeric
extern const FunctionEntry decimalFunctionEntries[7];
/// The binary functions of numeric with numeric
extern const std::array<BinaryFunctionEntry, 9> numericBinaryEntries;
/// The binary functions of bignumeric with bignumeric
extern const std::array<BinaryFunctionEntry, 9> bigNumericBinaryEntries;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
