#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <array>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// Casts and comparisons that several number types share in their tables.
//---------------------------------------------------------------------------
/// smallint, integer and bigint with each other: both sides sign-extended to 64 bits
class IntegerComparison final : public ComparisonOperation {
    public:
    /// Constructor
    constexpr IntegerComparison() : ComparisonOperation(false) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
};
//---------------------------------------------------------------------------
/// A number with a double on either side: the number becomes a double
/// (numeric and bignumeric divided by 10^scale); NaN lies above every number
/// and equals none
class NumberDoubleComparison final : public ComparisonOperation {
    public:
    /// Constructor
    constexpr NumberDoubleComparison() : ComparisonOperation(false) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
};
//---------------------------------------------------------------------------
/// A narrower integer into a wider one: sign extension, never fails
class IntegerWideningCast final : public SimpleCast {
    public:
    IRValue convert(IRValue from, TypeWord source, TypeWord to) const override;
};
//---------------------------------------------------------------------------
/// A wider integer into a narrower one: truncation, failing when sign
/// extension does not give the value back
class IntegerNarrowingCast final : public FallibleCast {
    public:
    IRValue convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const override;
};
//---------------------------------------------------------------------------
/// A double into smallint, integer or bigint: convert fails only outside the
/// range (NaN included) and truncates toward zero; convertChecked fails for
/// every value without exact image
class DoubleToIntegerCast final : public FallibleCast {
    public:
    IRValue convert(IRValue from, TypeWord source, TypeWord to, IRBool* failure) const override;
    IRValue convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const override;
};
//---------------------------------------------------------------------------
/// numeric(., s) or bignumeric(., s) into double: the value divided by 10^s;
/// never fails
class NumberToDoubleCast final : public FallibleCast {
    public:
    IRValue convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const override;
};
//---------------------------------------------------------------------------
/// The arithmetic of smallint, integer and bigint on two values of one type:
/// in Strict mode overflow and a zero divisor trap, in the other modes the
/// operations wrap, x / 0 gives -x and x % 0 gives 0
class IntegerArithmetic final : public ModeBinary {
    public:
    /// The operations
    enum class Kind : uint8_t { Add, Sub, Mul, Div, Rem };

    private:
    /// The operation
    Kind kind;

    public:
    /// Constructor
    explicit constexpr IntegerArithmetic(Kind kind) : kind(kind) {}

    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right) const override;
    IRValue emitRaw(IRValue left, IRValue right, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// abs and neg of smallint, integer and bigint: in Strict mode the negation
/// of the minimum traps to "overflow", in the other modes it wraps
class IntegerNegation final : public GuardedUnary {
    /// Is it abs?
    bool absolute;

    public:
    /// Constructor
    explicit constexpr IntegerNegation(bool absolute) : absolute(absolute) {}

    double distinctCount(double argumentDistinct) const override;
    IRValue emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// The integer functions that cannot fail: bitnot, sign (-1, 0 or 1) and
/// the identity that ceil, floor, round and trunc are on integers
class IntegerMaskingUnary final : public MaskingUnary {
    public:
    /// The functions
    enum class Kind : uint8_t { BitNot, Sign, Identity };

    private:
    /// The function
    Kind kind;

    public:
    /// Constructor
    explicit constexpr IntegerMaskingUnary(Kind kind) : kind(kind) {}

    double distinctCount(double argumentDistinct) const override;
    IRValue emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// bitand, bitor, bitxor, shiftleft and shiftright of integer and bigint;
/// the shift count is taken as it is (arithmetic shift to the right)
class IntegerBitwise final : public MaskingBinary {
    public:
    /// The operations
    enum class Kind : uint8_t { And, Or, Xor, ShiftLeft, ShiftRight };

    private:
    /// The operation
    Kind kind;

    public:
    /// Constructor
    explicit constexpr IntegerBitwise(Kind kind) : kind(kind) {}

    IRValue emitRaw(IRValue left, IRValue right, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// The logic of smallint, integer and bigint: the text functions of their
/// runtimes, exact constant comparison with every number, coercion through
/// bigint with a range check for the narrower types
class IntegerTypeLogic final : public TypeLogic {
    /// The run-time text input function
    const RuntimeFunctionDescriptor* input;
    /// The run-time text output function
    const RuntimeFunctionDescriptor* output;

    public:
    /// Constructor
    constexpr IntegerTypeLogic(PhysicalClass storage, SelectionTableKind selection, TypeLogicTables tables, const RuntimeFunctionDescriptor& input, const RuntimeFunctionDescriptor& output) : TypeLogic(storage, selection, tables), input(&input), output(&output) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override;
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
extern const IntegerComparison integerComparisonObject;
extern const NumberDoubleComparison numberDoubleComparisonObject;
extern const IntegerWideningCast integerWideningCastObject;
extern const IntegerNarrowingCast integerNarrowingCastObject;
extern const DoubleToIntegerCast doubleToIntegerCastObject;
extern const NumberToDoubleCast numberToDoubleCastObject;
extern const IntegerArithmetic integerAddObject;
extern const IntegerArithmetic integerSubObject;
extern const IntegerArithmetic integerMulObject;
extern const IntegerArithmetic integerDivObject;
extern const IntegerArithmetic integerRemObject;
extern const IntegerNegation integerAbsObject;
extern const IntegerNegation integerNegObject;
extern const IntegerMaskingUnary integerBitNotObject;
extern const IntegerMaskingUnary integerSignObject;
extern const IntegerMaskingUnary integerIdentityObject;
extern const IntegerBitwise integerBitAndObject;
extern const IntegerBitwise integerBitOrObject;
extern const IntegerBitwise integerBitXorObject;
extern const IntegerBitwise integerShiftLeftObject;
extern const IntegerBitwise integerShiftRightObject;
//---------------------------------------------------------------------------
/// The table entries of the arithmetic of an integer type with itself
constexpr std::array<BinaryFunctionEntry, 6> integerArithmeticEntries(SqlTypeId type) {
    return {{{&integerAddObject, operation::Add, 0, tableId(type)},
        {&integerAddObject, operation::Sum, 0, tableId(type)},
        {&integerSubObject, operation::Sub, 0, tableId(type)},
        {&integerMulObject, operation::Mul, 0, tableId(type)},
        {&integerDivObject, operation::Div, 0, tableId(type)},
        {&integerRemObject, operation::Rem, 0, tableId(type)}}};
}
//---------------------------------------------------------------------------
/// The unary functions of integer and bigint (smallint has abs, bitnot, neg
/// and sign only)
inline constexpr FunctionEntry integerUnaryEntries[] = {
    {operation::Abs, &integerAbsObject},
    {operation::BitNot, &integerBitNotObject},
    {operation::Ceil, &integerIdentityObject},
    {operation::Floor, &integerIdentityObject},
    {operation::Neg, &integerNegObject},
    {operation::Round, &integerIdentityObject},
    {operation::Sign, &integerSignObject},
    {operation::Trunc, &integerIdentityObject}};
//---------------------------------------------------------------------------
/// The bitwise operations of an integer type with itself
constexpr std::array<BinaryFunctionEntry, 5> integerBitwiseEntries(SqlTypeId type) {
    return {{{&integerBitAndObject, operation::BitAnd, 0, tableId(type)},
        {&integerBitOrObject, operation::BitOr, 0, tableId(type)},
        {&integerBitXorObject, operation::BitXor, 0, tableId(type)},
        {&integerShiftLeftObject, operation::ShiftLeft, 0, tableId(type)},
        {&integerShiftRightObject, operation::ShiftRight, 0, tableId(type)}}};
}
//---------------------------------------------------------------------------
/// Two tables of binary functions one after the other
template <std::size_t N, std::size_t M>
constexpr std::array<BinaryFunctionEntry, N + M> concatEntries(const std::array<BinaryFunctionEntry, N>& first, const std::array<BinaryFunctionEntry, M>& second) {
    std::array<BinaryFunctionEntry, N + M> result{};
    for (std::size_t i = 0; i < N; ++i) result[i] = first[i];
    for (std::size_t i = 0; i < M; ++i) result[N + i] = second[i];
    return result;
}
//---------------------------------------------------------------------------
/// The estimate of add, sum, sub or mul (operation code) from the operands'
/// distributions where both have one, else the function's default estimate
std::shared_ptr<ColumnEstimate> arithmeticEstimate(const BinaryFunction& function, uint32_t operation, const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right);
/// The IR integer code of a smallint, integer, bigint or numeric payload
IRTypeCode integerCodeOf(TypeWord type);
/// A 16-, 32- or 64-bit integer payload (smallint, integer, bigint, numeric) sign-extended to 64 bits
IRInt64 int64Of(CodeGen& codegen, uint32_t value);
/// A 64-bit integer truncated to the width of an integer type
IRValue integerOfWidth(IRInt64 value, TypeWord type);
/// Does a value at a numeric type's scale have more digits than its
/// precision? Absent where 64 bits cannot exceed the precision
IRBool exceedsPrecision(IRInt64 value, TypeWord type);
/// A smallint, integer, bigint, numeric or bignumeric payload as a double
IRDouble doubleOfNumber(CodeGen& codegen, uint32_t value, TypeWord type);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
