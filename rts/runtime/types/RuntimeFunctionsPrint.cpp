/*
 * Connects the print calls of generated code to the number formatting of BigIntRuntime and
 * DoubleRuntime. Each function fetches the target installed in its slot, Print or Result, and
 * passes it on with a fixed type word and the value. The descriptors at the end pair each
 * function's address with its name.
 */
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
// The print functions of generated code that write numbers as the type
// runtimes render them; the others live with RuntimeFunctions in rts/runtime
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The type words of the printed numbers, not nullable
constexpr TypeWord bigIntType = typeword::make(SqlTypeId::BigInt);
// The print functions receive a bare number without a null indicator, so a caller has to deal with
// NULL before calling them.
constexpr TypeWord doubleTypeWord = typeword::make(SqlTypeId::Double);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printInt64(int64_t value)
// The bigint text
{
    // The target is looked up on every call and not kept, so output follows whatever is installed
    // in the slot at that moment.
    BigIntRuntime::output(&installedTarget(Slot::Print), bigIntType, value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printDouble(double value)
// The double text
{
    // Shares the Print slot with printInt64, so numbers of both types go to the same target in
    // call order.
    DoubleRuntime::output(&installedTarget(Slot::Print), doubleTypeWord, value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printInt64Result(int64_t value)
// The bigint text
{
    // Differs from printInt64 in the slot alone; the text is rendered by the same function with
    // the same type word.
    BigIntRuntime::output(&installedTarget(Slot::Result), bigIntType, value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printDoubleResult(double value)
// The double text
{
    // Uses the Result slot, as printInt64Result does.
    DoubleRuntime::output(&installedTarget(Slot::Result), doubleTypeWord, value);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printInt64 = RuntimeFunctionDescriptor::describe("printInt64", &RuntimeFunctions::printInt64, 0);
// Name and address are given separately, so renaming a function means changing both.
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printDouble = RuntimeFunctionDescriptor::describe("printDouble", &RuntimeFunctions::printDouble, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printInt64Result = RuntimeFunctionDescriptor::describe("printInt64Result", &RuntimeFunctions::printInt64Result, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printDoubleResult = RuntimeFunctionDescriptor::describe("printDoubleResult", &RuntimeFunctions::printDoubleResult, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
