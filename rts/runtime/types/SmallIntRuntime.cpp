/*
 * Converts 16-bit integers to and from text by widening them to the 64-bit routines of
 * BigIntRuntime, so both types share one text format and one parser.
 */
#include "rts/runtime/types/SmallIntRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void SmallIntRuntime::output(OutputTarget* target, TypeWord type, int16_t value)
// Sign-extended to 64 bits
{
    // The implicit conversion keeps the sign, so -5 arrives as -5 and not as 65531.
    BigIntRuntime::output(target, type, value);
}
//---------------------------------------------------------------------------
int16_t SmallIntRuntime::input(RuntimeString text, TypeWord type, bool* error)
// The 64-bit parser with the 16-bit range
{
    // The bounds are -32768 and 32767, so 40000 is rejected by the parser instead of wrapping to
    // -25536 in the cast. The cast loses nothing for an accepted value; callers learn of a
    // rejection through error.
    return static_cast<int16_t>(BigIntRuntime::inputInRange(text, type, error, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor SmallIntRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &SmallIntRuntime::output, 0);
const RuntimeFunctionDescriptor SmallIntRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &SmallIntRuntime::input, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
