#include "cts/codegen/types/DecimalConstants.hpp"
#include "cts/codegen/types/DecimalFunctions.hpp"
#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The largest power of ten of a signed 64-bit integer
constexpr uint32_t maxInt64Power = 18;
//---------------------------------------------------------------------------
/// Can a value of an integer or numeric type overflow 64 bits when raised by 10^k?
bool mayOverflow(TypeWord type, uint32_t k)
// By the decimal digits of the type: smallint 5, integer 10, 64-bit values 19
{
    uint32_t digits;
    switch (integerCodeOf(type)) {
        case IRTypeCode::Int16: digits = 5; break;
        case IRTypeCode::Int32: digits = 10; break;
        default: digits = 19; break;
    }
    return digits + k > maxInt64Power;
}
//---------------------------------------------------------------------------
/// The scale of a numeric; 0 for an integer type
uint32_t numericScaleOf(TypeWord type)
// Integers have no fraction
{
    return isTypeId(type, SqlTypeId::Numeric) ? scaleOfType(type) : 0;
}
//---------------------------------------------------------------------------
/// value * 10^n. With check, overflow receives the overflow flag (absent for
/// n = 0); a power beyond 64 bits overflows for every value but 0.
IRInt64 raise(IRInt64 value, uint32_t n, bool check, IRBool& overflow)
// "smuloverflow" with the power, or a plain "mul"
{
    CodeGen& codegen = *value.codegen;
    overflow = IRBool();
    if (n == 0) return value;
    if (n > maxInt64Power) {
        if (check) overflow = value != 0;
        return IRInt64(codegen, 0);
    }
    IRInt64 power(codegen, pow10Int64(n));
    if (!check) return value * power;
    IRInt64 product;
    overflow = value.mulWithOverflow(power, product);
    return product;
}
//---------------------------------------------------------------------------
/// value / 10^n truncated toward zero; 0 for powers beyond 64 bits
IRInt64 lower(IRInt64 value, uint32_t n)
// "sdiv"
{
    if (n == 0) return value;
    if (n > maxInt64Power) return IRInt64(*value.codegen, 0);
    return value / pow10Int64(n);
}
//---------------------------------------------------------------------------
/// An integer into numeric(p, s): raised by 10^s, checked where the digits
/// could overflow; more than p digits fail
class IntegerToNumericCast final : public FallibleCast {
    public:
    IRValue convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const override {
        uint32_t scale = scaleOfType(to);
        IRInt64 result = raise(int64Of(*from.codegen, from.id), scale, mayOverflow(source, scale), failure);
        failure = failure.orIfPresent(exceedsPrecision(result, to));
        return result;
    }
};
//---------------------------------------------------------------------------
/// numeric(., s1) into numeric(p, s2): a higher scale raises, a lower one
/// truncates; a value of more than p digits fails
class NumericRescaleCast final : public FallibleCast {
    public:
    IRValue convert(IRValue from, TypeWord source, TypeWord to, IRBool* failure) const override {
        uint32_t sourceScale = scaleOfType(source), targetScale = scaleOfType(to);
        IRInt64 value(from.codegen, from.id), result;
        IRBool overflow;
        if (targetScale <= sourceScale)
            result = lower(value, sourceScale - targetScale);
        else
            result = raise(value, targetScale - sourceScale, true, overflow);
        IRBool fails = overflow.orIfPresent(exceedsPrecision(result, to));
        if (failure)
            *failure = fails;
        else if (fails.isPresent())
            from.codegen->branchToOverflow(fails);
        return result;
    }
    IRValue convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const override {
        uint32_t sourceScale = scaleOfType(source), targetScale = scaleOfType(to);
        IRInt64 value(from.codegen, from.id), result = value;
        failure = IRBool();
        if (targetScale > sourceScale) {
            result = raise(value, targetScale - sourceScale, true, failure);
        } else if (targetScale < sourceScale) {
            // Dropped digits that are not zero have no exact image
            result = lower(value, sourceScale - targetScale);
            IRBool unused;
            failure = raise(result, sourceScale - targetScale, false, unused) != value;
        }
        failure = failure.orIfPresent(exceedsPrecision(result, to));
        return result;
    }
};
//---------------------------------------------------------------------------
/// A double into numeric(p, s): its shortest digits (those its text shows)
/// rounded to s fraction digits; convertChecked asks for an exact image of
/// the double's binary value
class DoubleToNumericCast final : public FallibleCast {
    public:
    IRValue convert(IRValue from, TypeWord /*source*/, TypeWord to, IRBool* failure) const override {
        // The 128-bit decimal of the bignumeric conversion, then its 64-bit range
        CodeGen& codegen = *from.codegen;
        IRVariable outside128 = IRVariable::temp(codegen, IRType(IRTypeKind::Bool)), outside64 = IRVariable::temp(codegen, IRType(IRTypeKind::Bool));
        outside128.store(IRBool(codegen, false));
        outside64.store(IRBool(codegen, false));
        IRValue decimal = emitRuntimeCall(codegen, BigNumericRuntime::Descriptors::fromDoubleCheck, {from.id, IRUInt32(codegen, scaleOfType(to)).id, outside128.id});
        IRInt64 result(&codegen, emitRuntimeCall(codegen, BigNumericRuntime::Descriptors::toIntCheck, {decimal.id, outside64.id}).id);
        IRBool fails = IRBool(&codegen, outside128.load()).orIfPresent(IRBool(&codegen, outside64.load())).orIfPresent(exceedsPrecision(result, to));
        if (failure)
            *failure = fails;
        else
            codegen.branchToOverflow(fails);
        return result;
    }
    IRValue convertChecked(IRValue from, TypeWord /*source*/, TypeWord to, IRBool& failure) const override {
        CodeGen& codegen = *from.codegen;
        uint32_t scale = scaleOfType(to);
        IRDouble value(&codegen, from.id);
        if (scale) value = value * IRDouble(codegen, pow10Double(scale));
        IRInt64 result(value);
        failure = (!(IRDouble::fromInt(result) == value)).orIfPresent(exceedsPrecision(result, to));
        return result;
    }
};
//---------------------------------------------------------------------------
/// numeric(., s) into smallint, integer or bigint: convert rounds half away
/// from zero and fails only outside the range; convertChecked fails for
/// every value with a fraction
class NumericToIntegerCast final : public FallibleCast {
    public:
    IRValue convert(IRValue from, TypeWord source, TypeWord to, IRBool* failure) const override {
        CodeGen& codegen = *from.codegen;
        uint32_t scale = scaleOfType(source);
        IRInt64 value(&codegen, from.id), rounded = value;
        if (scale > maxInt64Power) {
            // No integer digit fits beside the fraction
            rounded = IRInt64(codegen, 0);
        } else if (scale) {
            int64_t half = pow10Int64(scale) / 2;
            IRBool negative = value < 0;
            IRInt64 offset(&codegen, negative.select(IRInt64(codegen, -half).id, IRInt64(codegen, half).id));
            IRInt64 sum;
            IRBool overflow = value.addWithOverflow(offset, sum);
            IRInt64 limit(&codegen, negative.select(IRInt64(codegen, std::numeric_limits<int64_t>::min()).id, IRInt64(codegen, std::numeric_limits<int64_t>::max()).id));
            rounded = IRInt64(&codegen, overflow.select(limit.id, sum.id)) / pow10Int64(scale);
        }
        if (isTypeId(to, SqlTypeId::BigInt)) return rounded;
        return integerNarrowingCastObject.convert(rounded, typeword::make(SqlTypeId::BigInt), to, failure);
    }
    IRValue convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const override {
        CodeGen& codegen = *from.codegen;
        uint32_t scale = scaleOfType(source);
        IRInt64 value(&codegen, from.id);
        IRValue result = integerOfWidth(lower(value, scale), to);
        if (!scale && isTypeId(to, SqlTypeId::BigInt)) return result;
        IRBool unused;
        failure = raise(int64Of(codegen, result.id), scale, false, unused) != value;
        return result;
    }
};
//---------------------------------------------------------------------------
/// Numeric with an integer or numeric, on either side: the operand of the
/// smaller scale is raised to the other's; one whose raised value overflows
/// lies beyond every int64 by its sign and equals nothing
class NumericComparison final : public ComparisonOperation {
    /// The aligned operands
    struct Aligned {
        /// The operands as they were, and raised to the common scale
        IRInt64 left, right, alignedLeft, alignedRight;
        /// The overflow flag of the raised operand; absent when none can overflow
        IRBool leftOverflow, rightOverflow;
    };
    /// Aligns the scales
    static Aligned align(const SQLValue& l, const SQLValue& r) {
        CodeGen& codegen = *l.codegen;
        Aligned result;
        result.left = int64Of(codegen, l.value);
        result.right = int64Of(codegen, r.value);
        uint32_t leftScale = numericScaleOf(l.type), rightScale = numericScaleOf(r.type);
        result.alignedLeft = result.left;
        result.alignedRight = result.right;
        if (leftScale < rightScale) {
            uint32_t k = rightScale - leftScale;
            result.alignedLeft = raise(result.left, k, mayOverflow(l.type, k), result.leftOverflow);
        } else if (rightScale < leftScale) {
            uint32_t k = leftScale - rightScale;
            result.alignedRight = raise(result.right, k, mayOverflow(r.type, k), result.rightOverflow);
        }
        return result;
    }
    /// The answer, or where a raised operand overflowed, whenLeftAbove or
    /// whenLeftBelow by the side on which that operand lies
    static uint32_t overrule(const Aligned& aligned, uint32_t answer, uint32_t whenLeftAbove, uint32_t whenLeftBelow) {
        if (aligned.leftOverflow.isPresent()) answer = aligned.leftOverflow.select((aligned.left < 0).select(whenLeftBelow, whenLeftAbove), answer);
        if (aligned.rightOverflow.isPresent()) answer = aligned.rightOverflow.select((aligned.right < 0).select(whenLeftAbove, whenLeftBelow), answer);
        return answer;
    }

    public:
    /// Constructor
    constexpr NumericComparison() : ComparisonOperation(false) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override {
        Aligned aligned = align(l, r);
        IRBool equal = aligned.alignedLeft == aligned.alignedRight;
        IRBool never(*l.codegen, false);
        return IRBool(l.codegen, overrule(aligned, equal.id, never.id, never.id));
    }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override {
        Aligned aligned = align(l, r);
        IRBool less = aligned.alignedLeft < aligned.alignedRight;
        return IRBool(l.codegen, overrule(aligned, less.id, IRBool(*l.codegen, false).id, IRBool(*l.codegen, true).id));
    }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override {
        Aligned aligned = align(l, r);
        IRBool lessOrEqual = aligned.alignedLeft <= aligned.alignedRight;
        return IRBool(l.codegen, overrule(aligned, lessOrEqual.id, IRBool(*l.codegen, false).id, IRBool(*l.codegen, true).id));
    }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override {
        Aligned aligned = align(l, r);
        IRInt32 order = threeWay(aligned.alignedRight < aligned.alignedLeft, aligned.alignedLeft < aligned.alignedRight);
        return IRInt32(l.codegen, overrule(aligned, order.id, IRInt32(*l.codegen, 1).id, IRInt32(*l.codegen, -1).id));
    }
};
//---------------------------------------------------------------------------
constinit const IntegerToNumericCast integerToNumericCast{};
constinit const NumericRescaleCast numericRescaleCast{};
constinit const DoubleToNumericCast doubleToNumericCast{};
constinit const NumericToIntegerCast numericToIntegerCast{};
constinit const NumericComparison numericComparison;
/// The casts into and out of numeric
constexpr CastEntry numericCasts[] = {
    {&integerToNumericCast, tableId(SqlTypeId::SmallInt), 0},
    {&integerToNumericCast, tableId(SqlTypeId::Integer), 0},
    {&integerToNumericCast, tableId(SqlTypeId::BigInt), 0},
    {&numericRescaleCast, tableId(SqlTypeId::Numeric), 0},
    {&doubleToNumericCast, tableId(SqlTypeId::Double), 0},
    {&numericToIntegerCast, tableId(SqlTypeId::SmallInt), 1},
    {&numericToIntegerCast, tableId(SqlTypeId::Integer), 1},
    {&numericToIntegerCast, tableId(SqlTypeId::BigInt), 1},
    {&numberToDoubleCastObject, tableId(SqlTypeId::Double), 1}};
/// The comparisons with numeric on the left, then on the right
constexpr ComparisonEntry numericComparisons[] = {
    {&numericComparison, tableId(SqlTypeId::SmallInt), 0},
    {&numericComparison, tableId(SqlTypeId::Integer), 0},
    {&numericComparison, tableId(SqlTypeId::BigInt), 0},
    {&numericComparison, tableId(SqlTypeId::Numeric), 0},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::Double), 0},
    {&numericComparison, tableId(SqlTypeId::SmallInt), 1},
    {&numericComparison, tableId(SqlTypeId::Integer), 1},
    {&numericComparison, tableId(SqlTypeId::BigInt), 1},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::Double), 1}};
//---------------------------------------------------------------------------
/// The logic of numeric(p, s), a 64-bit integer scaled by 10^s
class NumericLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr NumericLogic() : TypeLogic(PhysicalClass::Int64, SelectionTableKind::Signed64, {numericCasts, numericComparisons, decimalFunctionEntries, numericBinaryEntries}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &NumericRuntime::Descriptors::output : &NumericRuntime::Descriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const override { return compareNumberConstants(a, b); }
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t NumericLogic::coerceConstant(Value& value, TypeWord target, int32_t rounding) const
// Scaled into 64 bits; a value beyond the target's precision is out of range, as its cast fails
{
    if (doubleMergesNumbers(value, scaleOfType(target))) return 0;
    Value coerced = value;
    int32_t code = coerceToScaledInt64(coerced, target, rounding, scaleOfType(target));
    if (code < 1 || code > 3) return code;
    uint32_t precision = typeword::modifier1(target);
    if (precision && precision <= maxInt64Power) {
        int64_t scaled = coerced.getInt64(), limit = pow10Int64(precision);
        if (scaled >= limit || scaled <= -limit) return outOfRangeCode(scaled > 0, rounding);
    }
    value = coerced;
    return code;
}
//---------------------------------------------------------------------------
constinit const NumericLogic numericLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& numericLogic()
// The unit's object
{
    return numericLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
