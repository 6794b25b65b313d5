/*
 * Wraps a raw binary computation, supplied by emitRaw, into an SQL value with its result type and
 * null handling. GuardedBinary hands the computation to emitStrictBinary as a callback in every
 * mode, ModeBinary does so only in strict mode, and MaskingBinary always emits it inline and
 * merges the operands' null indicators.
 */
#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/TypeCast.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The state of a guarded binary computation
struct BinaryFunctionCall {
    /// The function
    const void* function;
    /// The result type
    TypeWord type;
    /// The emit mode
    uint32_t mode;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SQLValue GuardedBinary::emit(const SQLValue& left, const SQLValue& right, uint32_t mode) const
// The strict wrapper in every mode
{
    TypeWord type = resultType(left.type, right.type);
    BinaryFunctionCall call{this, type, mode};
    const BinaryFunctionCall* captured = &call;
    // The callback holds only a pointer to the local call record, so it must run before this
    // method returns and must not be stored.
    return emitStrictBinary(left, right, type, [captured](const SQLValue& l, const SQLValue& r) { return static_cast<const GuardedBinary*>(captured->function)->emitRaw(l, r, captured->type, captured->mode); });
}
//---------------------------------------------------------------------------
SQLValue ModeBinary::emit(const SQLValue& left, const SQLValue& right, uint32_t mode) const
// Strict guards the trapping computation, the other modes mask it
{
    TypeWord type = resultType(left.type, right.type);
    // Outside strict mode the computation runs even for null operands. With a null left and 5 on
    // the right, emitRaw still computes something, and the combined indicator marks that result as
    // null. The mode is passed on so that emitRaw can avoid trapping.
    if (mode != emitmode::Strict) return SQLValue{left.codegen, emitRaw(IRValue(left.codegen, left.value), IRValue(right.codegen, right.value), type, mode).id, combinedNullIndicator(left, right), type, 0};
    BinaryFunctionCall call{this, type, mode};
    const BinaryFunctionCall* captured = &call;
    return emitStrictBinary(left, right, type, [captured](const SQLValue& l, const SQLValue& r) {
        // The cast must name the class whose pointer was stored in the record, since the void
        // pointer carries no type. Only strict mode gets this far.
        IRValue value = static_cast<const ModeBinary*>(captured->function)->emitRaw(IRValue(l.codegen, l.value), IRValue(r.codegen, r.value), captured->type, emitmode::Strict);
        // No null indicator is set here, as nulls are left to emitStrictBinary.
        return SQLValue{l.codegen, value.id, SQLValue::noValue, captured->type, 0};
    });
}
//---------------------------------------------------------------------------
SQLValue MaskingBinary::emit(const SQLValue& left, const SQLValue& right, uint32_t mode) const
// Straight-line code; the indicators combine
{
    TypeWord type = resultType(left.type, right.type);
    return SQLValue{left.codegen, emitRaw(IRValue(left.codegen, left.value), IRValue(right.codegen, right.value), type, mode).id, combinedNullIndicator(left, right), type, 0};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
