/*
 * Emits unary functions in three ways that differ in how they treat a NULL operand. Each emit
 * derives the result type first and leaves the computation itself to the subclass's emitRaw. The
 * guarded form branches around it in Strict mode, the whole-value form goes through
 * emitStrictUnary, and the masking form emits no null test.
 */
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SQLValue GuardedUnary::emit(const SQLValue& argument, uint32_t mode) const
// The payload of a NULL reaches the computation only outside Strict mode
{
    CodeGen& codegen = *argument.codegen;
    TypeWord type = resultType(argument.type);
    SQLValue result{&codegen, SQLValue::noValue, argument.isNull, type, 0};
    IRValue payload(&codegen, argument.value);
    if (argument.isNull == SQLValue::noValue || mode != emitmode::Strict) {
        result.value = emitRaw(payload, type, mode).id;
        return result;
    }
    IRBool isNull(&codegen, argument.isNull);
    // Created ahead of the branch, so it is available on the path that skips the computation.
    uint32_t zero = zeroValueOf(codegen, type).value;
    // 1 is an indicator known to be true, so nothing is computed; 2 is known to be false, so no
    // branch is needed.
    switch (isNull.constantValue()) {
        case 1: result.value = zero; return result;
        case 2: result.value = emitRaw(payload, type, mode).id; return result;
        default: break;
    }
    struct Computation {
        const GuardedUnary* function;
        IRValue payload;
        TypeWord type;
        uint32_t value;
    } computation{this, payload, type, SQLValue::noValue};
    Computation* captured = &computation;
    // Only Strict gets this far, hence the fixed mode. The callback sets computation.value during
    // this call, so read it only afterwards.
    NonNullPath path = emitNonNullPath(codegen, isNull, [captured] { captured->value = captured->function->emitRaw(captured->payload, captured->type, emitmode::Strict).id; });
    // A terminated computation never reaches the merge, which leaves zero as the only incoming
    // value.
    result.value = path.terminated ? zero : codegen.phi2(path.start, zero, path.end, computation.value);
    return result;
}
//---------------------------------------------------------------------------
SQLValue ValueUnary::emit(const SQLValue& argument, uint32_t mode) const
// The strict wrapper around the whole value
{
    TypeWord type = resultType(argument.type);
    struct Call {
        const ValueUnary* function;
        TypeWord type;
        uint32_t mode;
    } call{this, type, mode};
    const Call* captured = &call;
    return emitStrictUnary(argument, type, [captured](const SQLValue& value) { return captured->function->emitRaw(value, captured->type, captured->mode); });
}
//---------------------------------------------------------------------------
SQLValue MaskingUnary::emit(const SQLValue& argument, uint32_t mode) const
// Straight-line code; the indicator passes through
{
    TypeWord type = resultType(argument.type);
    // A NULL's payload is computed too; the unchanged indicator keeps that result from counting.
    return SQLValue{argument.codegen, emitRaw(IRValue(argument.codegen, argument.value), type, mode).id, argument.isNull, type, 0};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
