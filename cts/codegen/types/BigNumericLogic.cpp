#include "cts/codegen/types/DecimalConstants.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "cts/codegen/types/DecimalFunctions.hpp"
#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include <cmath>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Descriptors = BigNumericRuntime::Descriptors;
//---------------------------------------------------------------------------
/// A function-local flag that a run-time function sets on failure; cleared first
IRVariable makeFlag(CodeGen& codegen)
// A temporary bool slot
{
    IRVariable flag = IRVariable::temp(codegen, IRType(IRTypeKind::Bool));
    flag.store(IRBool(codegen, false));
    return flag;
}
//---------------------------------------------------------------------------
/// A shift count or scale argument
uint32_t count(CodeGen& codegen, uint32_t n)
// A 32-bit constant
{
    return IRUInt32(codegen, n).id;
}
//---------------------------------------------------------------------------
/// The scale of a smallint, integer, bigint, numeric or bignumeric type
uint32_t decimalScaleOf(TypeWord type)
// Integers have scale 0
{
    return (isTypeId(type, SqlTypeId::Numeric) || isTypeId(type, SqlTypeId::BigNumeric)) ? scaleOfType(type) : 0;
}
//---------------------------------------------------------------------------
/// Has a value cast into bignumeric(p, s) more than p digits? Absent where
/// every value of the source fits and where p is 38, which only the 128 bits bound
IRBool exceedsTargetPrecision(IRValue value, TypeWord source, TypeWord to)
// By the run-time test
{
    CodeGen& codegen = *value.codegen;
    uint32_t precision = typeword::modifier1(to);
    if (!precision || precision >= 38 || widensExactly(source, to)) return IRBool();
    return IRBool(&codegen, emitRuntimeCall(codegen, Descriptors::exceedsPrecision, {value.id, IRInt64(codegen, precision).id}).id);
}
//---------------------------------------------------------------------------
/// The cast's result, its digits checked against the target's precision:
/// into failure when one is asked for, else by the overflow trap
IRValue checkPrecision(IRValue result, TypeWord source, TypeWord to, IRBool* failure)
// A failure of the conversion itself stays
{
    IRBool beyond = exceedsTargetPrecision(result, source, to);
    if (failure)
        *failure = failure->orIfPresent(beyond);
    else if (beyond.isPresent())
        result.codegen->branchToOverflow(beyond);
    return result;
}
//---------------------------------------------------------------------------
/// smallint, integer, bigint or numeric(., t) into bignumeric(p, s)
class IntegerToBigNumericCast final : public FallibleCast {
    /// The value at scale s; a raised one reports its overflow through
    /// failure when given, else traps
    static IRValue rescale(IRValue from, TypeWord source, TypeWord to, IRBool* failure) {
        CodeGen& codegen = *from.codegen;
        IRInt64 value = int64Of(codegen, from.id);
        uint32_t sourceScale = decimalScaleOf(source), targetScale = scaleOfType(to);
        if (targetScale == sourceScale) return IRData128::build(IRUInt64(value), IRUInt64(value >> 63));
        if (targetScale < sourceScale) return emitRuntimeCall(codegen, Descriptors::fromIntShiftDown, {value.id, count(codegen, sourceScale - targetScale), IRPtr(codegen).id});
        uint32_t shift = count(codegen, targetScale - sourceScale);
        if (!failure) return emitRuntimeCall(codegen, Descriptors::fromIntShiftUpTrap, {value.id, shift});
        IRVariable flag = makeFlag(codegen);
        IRValue result = emitRuntimeCall(codegen, Descriptors::fromIntShiftUpOverflow, {value.id, shift, flag.id});
        *failure = IRBool(&codegen, flag.load());
        return result;
    }

    public:
    IRValue convert(IRValue from, TypeWord source, TypeWord to, IRBool* failure) const override {
        if (failure) *failure = IRBool();
        return checkPrecision(rescale(from, source, to, failure), source, to, failure);
    }
    IRValue convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const override {
        CodeGen& codegen = *from.codegen;
        IRInt64 value = int64Of(codegen, from.id);
        uint32_t sourceScale = decimalScaleOf(source), targetScale = scaleOfType(to);
        failure = IRBool();
        IRValue result;
        if (targetScale == sourceScale) {
            result = IRData128::build(IRUInt64(value), IRUInt64(value >> 63));
        } else {
            IRVariable flag = makeFlag(codegen);
            result = targetScale < sourceScale ? emitRuntimeCall(codegen, Descriptors::fromIntShiftDown, {value.id, count(codegen, sourceScale - targetScale), flag.id}) : emitRuntimeCall(codegen, Descriptors::fromIntShiftUpOverflow, {value.id, count(codegen, targetScale - sourceScale), flag.id});
            failure = IRBool(&codegen, flag.load());
        }
        return checkPrecision(result, source, to, &failure);
    }
};
//---------------------------------------------------------------------------
/// bignumeric(., t) into bignumeric(p, s): raising may overflow, lowering
/// truncates; more than p digits fail
class BigNumericRescaleCast final : public FallibleCast {
    /// The value at scale s; a raised one reports its overflow through
    /// failure when given, else traps
    static IRValue rescale(IRValue from, TypeWord source, TypeWord to, IRBool* failure) {
        CodeGen& codegen = *from.codegen;
        uint32_t sourceScale = scaleOfType(source), targetScale = scaleOfType(to);
        if (targetScale == sourceScale) return from;
        if (targetScale < sourceScale) return emitRuntimeCall(codegen, Descriptors::shiftDown, {from.id, count(codegen, sourceScale - targetScale)});
        uint32_t shift = count(codegen, targetScale - sourceScale);
        if (!failure) return emitRuntimeCall(codegen, Descriptors::shiftUpTrap, {from.id, shift});
        IRVariable flag = makeFlag(codegen);
        IRValue result = emitRuntimeCall(codegen, Descriptors::shiftUpCheck, {from.id, shift, flag.id});
        *failure = IRBool(&codegen, flag.load());
        return result;
    }

    public:
    IRValue convert(IRValue from, TypeWord source, TypeWord to, IRBool* failure) const override {
        if (failure) *failure = IRBool();
        return checkPrecision(rescale(from, source, to, failure), source, to, failure);
    }
    IRValue convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const override {
        CodeGen& codegen = *from.codegen;
        uint32_t sourceScale = scaleOfType(source), targetScale = scaleOfType(to);
        failure = IRBool();
        IRValue result = from;
        if (targetScale != sourceScale) {
            IRVariable flag = makeFlag(codegen);
            result = targetScale < sourceScale ? emitRuntimeCall(codegen, Descriptors::shiftDownCheck, {from.id, count(codegen, sourceScale - targetScale), flag.id}) : emitRuntimeCall(codegen, Descriptors::shiftUpCheck, {from.id, count(codegen, targetScale - sourceScale), flag.id});
            failure = IRBool(&codegen, flag.load());
        }
        return checkPrecision(result, source, to, &failure);
    }
};
//---------------------------------------------------------------------------
/// A double into bignumeric(p, s): scaled and truncated; more than p digits fail
class DoubleToBigNumericCast final : public FallibleCast {
    public:
    IRValue convert(IRValue from, TypeWord source, TypeWord to, IRBool* failure) const override {
        CodeGen& codegen = *from.codegen;
        uint32_t scale = count(codegen, scaleOfType(to));
        if (!failure) return checkPrecision(emitRuntimeCall(codegen, Descriptors::fromDouble, {from.id, scale, IRBool(codegen, true).id}), source, to, nullptr);
        return convertChecked(from, source, to, *failure);
    }
    IRValue convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const override {
        CodeGen& codegen = *from.codegen;
        IRVariable flag = makeFlag(codegen);
        IRValue result = emitRuntimeCall(codegen, Descriptors::fromDoubleCheck, {from.id, count(codegen, scaleOfType(to)), flag.id});
        failure = IRBool(&codegen, flag.load());
        return checkPrecision(result, source, to, &failure);
    }
};
//---------------------------------------------------------------------------
/// bignumeric(., t) into numeric(p, s), bigint, integer or smallint. Into
/// numeric a lower scale truncates and more than p digits fail, into the
/// integers it rounds half away from zero; convertChecked fails for every
/// dropped non-zero digit.
class BigNumericToIntegerCast final : public FallibleCast {
    /// The 64-bit value at the target's scale (bigint for the narrower
    /// integers); with failure the Check variants report through a flag,
    /// exact asks for the failure of dropped non-zero digits
    static IRInt64 toInt64(IRValue from, TypeWord source, TypeWord to, IRBool* failure, bool exact) {
        CodeGen& codegen = *from.codegen;
        bool numeric = isTypeId(to, SqlTypeId::Numeric);
        uint32_t sourceScale = scaleOfType(source), targetScale = numeric ? scaleOfType(to) : 0;
        IRBool trap(codegen, true), round(codegen, !numeric);
        std::optional<IRVariable> flag;
        if (failure) flag.emplace(makeFlag(codegen));
        IRValue result;
        if (sourceScale == targetScale)
            result = failure ? emitRuntimeCall(codegen, Descriptors::toIntCheck, {from.id, flag->id}) : emitRuntimeCall(codegen, Descriptors::toInt, {from.id, trap.id});
        else if (sourceScale < targetScale)
            result = failure ? emitRuntimeCall(codegen, Descriptors::toIntShiftUpCheck, {from.id, count(codegen, targetScale - sourceScale), flag->id}) : emitRuntimeCall(codegen, Descriptors::toIntShiftUp, {from.id, count(codegen, targetScale - sourceScale), trap.id});
        else if (exact)
            result = emitRuntimeCall(codegen, Descriptors::toIntShiftDownCheck, {from.id, count(codegen, sourceScale - targetScale), flag->id});
        else
            result = failure ? emitRuntimeCall(codegen, Descriptors::toIntShiftDownRoundCheck, {from.id, count(codegen, sourceScale - targetScale), round.id, flag->id}) : emitRuntimeCall(codegen, Descriptors::toIntShiftDown, {from.id, count(codegen, sourceScale - targetScale), trap.id, round.id});
        if (failure) *failure = IRBool(&codegen, flag->load());
        return IRInt64(&codegen, result.id);
    }

    public:
    IRValue convert(IRValue from, TypeWord source, TypeWord to, IRBool* failure) const override {
        IRInt64 wide = toInt64(from, source, to, failure, false);
        if (isTypeId(to, SqlTypeId::Numeric)) {
            IRBool beyond = exceedsPrecision(wide, to);
            if (failure)
                *failure = failure->orIfPresent(beyond);
            else if (beyond.isPresent())
                from.codegen->branchToOverflow(beyond);
        }
        if (isTypeId(to, SqlTypeId::Numeric) || isTypeId(to, SqlTypeId::BigInt)) return wide;
        IRBool narrowing;
        IRValue result = integerNarrowingCastObject.convert(wide, typeword::make(SqlTypeId::BigInt), to, failure ? &narrowing : nullptr);
        if (failure) *failure = failure->orIfPresent(narrowing);
        return result;
    }
    IRValue convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const override {
        IRInt64 wide = toInt64(from, source, to, &failure, true);
        if (isTypeId(to, SqlTypeId::Numeric)) failure = failure.orIfPresent(exceedsPrecision(wide, to));
        if (isTypeId(to, SqlTypeId::Numeric) || isTypeId(to, SqlTypeId::BigInt)) return wide;
        IRBool narrowing;
        IRValue result = integerNarrowingCastObject.convertChecked(wide, typeword::make(SqlTypeId::BigInt), to, narrowing);
        failure = failure.orIfPresent(narrowing);
        return result;
    }
};
//---------------------------------------------------------------------------
/// Bignumeric with a number on either side: one three-way run-time
/// comparison with the bignumeric first, whose result the raw answers test
class BigNumericComparison final : public ComparisonOperation {
    /// The three-way order of the bignumeric operand against the other one
    static IRInt32 order(const SQLValue& big, const SQLValue& other) {
        CodeGen& codegen = *big.codegen;
        uint32_t scale = scaleOfType(big.type);
        IRValue result;
        if (isTypeId(other.type, SqlTypeId::BigNumeric)) {
            uint32_t otherScale = scaleOfType(other.type);
            if (otherScale < scale)
                result = emitRuntimeCall(codegen, Descriptors::compareShiftUp, {big.value, other.value, count(codegen, scale - otherScale)});
            else if (scale < otherScale)
                result = emitRuntimeCall(codegen, Descriptors::compareShiftDown, {big.value, other.value, count(codegen, otherScale - scale)});
            else
                result = emitRuntimeCall(codegen, Descriptors::compare, {big.value, other.value});
        } else {
            uint32_t otherScale = decimalScaleOf(other.type);
            IRInt64 value = int64Of(codegen, other.value);
            if (otherScale < scale)
                result = emitRuntimeCall(codegen, Descriptors::compareIntShiftUp, {big.value, value.id, count(codegen, scale - otherScale)});
            else if (scale < otherScale)
                result = emitRuntimeCall(codegen, Descriptors::compareIntShiftDown, {big.value, value.id, count(codegen, otherScale - scale)});
            else
                result = emitRuntimeCall(codegen, Descriptors::compareInt, {big.value, value.id});
        }
        return IRInt32(&codegen, result.id);
    }
    /// The order of l against r
    static IRInt32 leftOrder(const SQLValue& l, const SQLValue& r) {
        if (isTypeId(l.type, SqlTypeId::BigNumeric)) return order(l, r);
        return IRInt32(*l.codegen, 0) - order(r, l);
    }

    public:
    /// Constructor
    constexpr BigNumericComparison() : ComparisonOperation(false) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return leftOrder(l, r) == 0; }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return leftOrder(l, r) < 0; }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return leftOrder(l, r) <= 0; }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return leftOrder(l, r); }
};
//---------------------------------------------------------------------------
constinit const IntegerToBigNumericCast integerToBigNumericCast{};
constinit const BigNumericRescaleCast bigNumericRescaleCast{};
constinit const DoubleToBigNumericCast doubleToBigNumericCast{};
constinit const BigNumericToIntegerCast bigNumericToIntegerCast{};
constinit const BigNumericComparison bigNumericComparison;
/// The casts into and out of bignumeric
constexpr CastEntry bigNumericCasts[] = {
    {&integerToBigNumericCast, tableId(SqlTypeId::SmallInt), 0},
    {&integerToBigNumericCast, tableId(SqlTypeId::Integer), 0},
    {&integerToBigNumericCast, tableId(SqlTypeId::BigInt), 0},
    {&integerToBigNumericCast, tableId(SqlTypeId::Numeric), 0},
    {&bigNumericRescaleCast, tableId(SqlTypeId::BigNumeric), 0},
    {&doubleToBigNumericCast, tableId(SqlTypeId::Double), 0},
    {&bigNumericToIntegerCast, tableId(SqlTypeId::SmallInt), 1},
    {&bigNumericToIntegerCast, tableId(SqlTypeId::Integer), 1},
    {&bigNumericToIntegerCast, tableId(SqlTypeId::BigInt), 1},
    {&bigNumericToIntegerCast, tableId(SqlTypeId::Numeric), 1},
    {&numberToDoubleCastObject, tableId(SqlTypeId::Double), 1}};
/// The comparisons with bignumeric on the left, then on the right
constexpr ComparisonEntry bigNumericComparisons[] = {
    {&bigNumericComparison, tableId(SqlTypeId::SmallInt), 0},
    {&bigNumericComparison, tableId(SqlTypeId::Integer), 0},
    {&bigNumericComparison, tableId(SqlTypeId::BigInt), 0},
    {&bigNumericComparison, tableId(SqlTypeId::Numeric), 0},
    {&bigNumericComparison, tableId(SqlTypeId::BigNumeric), 0},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::Double), 0},
    {&bigNumericComparison, tableId(SqlTypeId::SmallInt), 1},
    {&bigNumericComparison, tableId(SqlTypeId::Integer), 1},
    {&bigNumericComparison, tableId(SqlTypeId::BigInt), 1},
    {&bigNumericComparison, tableId(SqlTypeId::Numeric), 1},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::Double), 1}};
//---------------------------------------------------------------------------
/// The logic of bignumeric(p, s), a 128-bit integer scaled by 10^s
class BigNumericLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr BigNumericLogic() : TypeLogic(PhysicalClass::Data128, SelectionTableKind::Signed128, {bigNumericCasts, bigNumericComparisons, decimalFunctionEntries, bigNumericBinaryEntries}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &Descriptors::output : &Descriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const override { return compareNumberConstants(a, b); }
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t BigNumericLogic::coerceConstant(Value& value, TypeWord target, int32_t rounding) const
// Exact numbers are raised or divided with rounding; doubles scaled and
// truncated; a value beyond the target's precision is out of range
{
    uint32_t scale = scaleOfType(target);
    DecimalConstant source;
    int128 result;
    int32_t code = 1;
    if (decimalOfConstant(value, source)) {
        if (source.scale <= scale) {
            if (!raiseByPow10(source.value, scale - source.scale, result)) return outOfRangeCode(source.value > 0, rounding);
        } else {
            Int128Logic::DivModResult division = Int128Logic::divModPow10(source.value, source.scale - scale);
            result = division.quotient;
            if (division.remainder != 0) {
                if (rounding == 0) return 5;
                // The truncated quotient lies above a negative literal and below a positive one
                bool negative = source.value < 0;
                if (negative && rounding == 1) --result;
                if (!negative && rounding == 2) ++result;
                code = rounding == 1 ? 3 : 2;
            }
        }
    } else if (isTypeId(value.type, SqlTypeId::Double)) {
        if (doubleMergesNumbers(value, scale)) return 0;
        // The digits the double's text shows, as a cast of it reads them
        double number = value.getDouble();
        int32_t dropped = 0;
        if (std::isnan(number) || !DoubleRuntime::toDecimal(number, scale, result, &dropped)) return outOfRangeCode(!(number < 0), rounding);
        if (dropped) code = dropped < 0 ? 2 : 3;
    } else {
        return 0;
    }
    // A value beyond the target's precision is out of range, as its cast fails
    if (BigNumericRuntime::exceedsPrecision(result, typeword::modifier1(target))) return outOfRangeCode(result > 0, rounding);
    value = Value::makeInt128(target, result);
    return code;
}
//---------------------------------------------------------------------------
constinit const BigNumericLogic bigNumericLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& bigNumericLogic()
// The unit's object
{
    return bigNumericLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
