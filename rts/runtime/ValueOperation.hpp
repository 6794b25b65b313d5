#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct SQLValue;
//---------------------------------------------------------------------------
/// Emits one operation on values in generated code: receives its state, the
/// arguments as SQL values (an in-out argument may be replaced by its new
/// value) and fills the output (value, null indicator, type word); the
/// output's code generator is set
using ValueOperationEmitter = void (*)(void* state, SQLValue* arguments, SQLValue& output);
//---------------------------------------------------------------------------
/// The comparisons of two values that generated code evaluates
enum class ValueComparison : uint8_t { Compare, IsNotDistinctFrom, Equal, Less, LessOrEqual };
//---------------------------------------------------------------------------
/// The state of the cast emitters: the target type and the cast mode
struct ValueCastState {
    /// The target type
    TypeWord target;
    /// The cast mode
    uint32_t mode;
};
//---------------------------------------------------------------------------
/// The state of the comparison emitter
struct ValueComparisonState {
    /// The comparison
    ValueComparison comparison;
    /// The collation, or null
    const Value::Collation* collation;
    /// Does NULL come first (Compare only)?
    bool nullsFirst;
};
//---------------------------------------------------------------------------
/// What the constant operations of values need from code generation: the
/// type logic's decisions on literals and the evaluation of generated code.
/// Code generation installs it (installTypeLogics); values reach it only
/// through valueCodeGeneration.
struct ValueCodeGeneration {
    /// Runs one operation as generated code (see evaluateValueOperation)
    Value (*evaluate)(TypeWord resultType, uint32_t count, Value* arguments, ValueOperationEmitter emitter, void* state, uint32_t inOutCount, const void* emittedCode);
    /// The type logic's order of two literals that are not NULL: -1, 0 or
    /// 1, -2 when it cannot tell
    int32_t (*compareConstants)(const Value& a, const Value& b, const Value::Collation* collation);
    /// The target type logic's conversion of a literal that is not NULL, in
    /// place (the codes of Value::coerceTo)
    int32_t (*coerceConstant)(Value& value, TypeWord target, int32_t rounding);
    /// Is there a comparison of values of the two types?
    bool (*comparable)(TypeWord left, TypeWord right);
    /// Emits the cast of argument 0 (state: ValueCastState)
    ValueOperationEmitter emitCast;
    /// Emits the checked cast of argument 0; its failure condition replaces
    /// the Bool argument 1 (state: ValueCastState)
    ValueOperationEmitter emitCheckedCast;
    /// Emits the comparison of arguments 0 and 1 (state: ValueComparisonState)
    ValueOperationEmitter emitComparison;
};
//---------------------------------------------------------------------------
/// Installs the code generation of values (null uninstalls) and returns the
/// one installed before; the caller keeps the services alive
const ValueCodeGeneration* installValueCodeGeneration(const ValueCodeGeneration* services);
/// The installed code generation of values; raises XX000 when none is
/// installed
const ValueCodeGeneration& valueCodeGeneration();
//---------------------------------------------------------------------------
/// Evaluates an operation on literal values the way generated code computes
/// it: emits a function of the arguments with the emitter, compiles it for
/// the bytecode VM and runs it once. The last inOutCount arguments are
/// in-out: their new payload, text and NULL flag are copied back into the
/// caller's values, their type words stay. The result has resultType; a NULL
/// output is NULL only when resultType is nullable, else an empty value.
/// Errors of compilation (XX000) and of the running function propagate.
/// emittedCode, when not null, identifies what the emitter emits for given
/// argument types whatever the values (a function of a type logic's tables,
/// alive for the process): the compilation is then kept and serves later
/// calls of the same identity, emitter and types.
Value evaluateValueOperation(TypeWord resultType, uint32_t count, Value* arguments, ValueOperationEmitter emitter, void* state, uint32_t inOutCount, const void* emittedCode = nullptr);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
