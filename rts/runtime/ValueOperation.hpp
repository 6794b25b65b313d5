#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Value;
struct SQLValue;
//---------------------------------------------------------------------------
/// Emits one operation on values in generated code: receives its state, the
/// arguments as SQL values (an in-out argument may be replaced by its new
/// value) and fills the output (value, null indicator, type word); the
/// output's code generator is set
using ValueOperationEmitter = void (*)(void* state, SQLValue* arguments, SQLValue& output);
//---------------------------------------------------------------------------
/// Evaluates an operation on literal values the way generated code computes
/// it: emits a function of the arguments with the emitter, compiles it for
/// the bytecode VM and runs it once. The last inOutCount arguments are
/// in-out: their new payload, text and NULL flag are copied back into the
/// caller's values, their type words stay. The result has resultType; a NULL
/// output is NULL only when resultType is nullable, else an empty value.
/// Errors of compilation (XX000) and of the running function propagate.
Value evaluateValueOperation(TypeWord resultType, uint32_t count, Value* arguments, ValueOperationEmitter emitter, void* state, uint32_t inOutCount);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
