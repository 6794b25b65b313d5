/*
 * Serves generated code with the 32-bit integer operations, which it reaches through the
 * descriptors defined at the end. Text conversion and table probing lean on the 64-bit routines of
 * BigIntRuntime, with values widened or range-limited here; the factorial is computed locally. No
 * state is kept between calls, so the functions need no particular order.
 */
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char integerRuntimeSource[] = "rts/runtime/types/IntegerRuntime";
//---------------------------------------------------------------------------
/// The largest n whose factorial fits 64 bits
constexpr int32_t largestFactorialArgument = 20;
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void IntegerRuntime::output(OutputTarget* target, TypeWord type, int32_t value)
// Sign-extended to 64 bits
{
    BigIntRuntime::output(target, type, value);
}
//---------------------------------------------------------------------------
int32_t IntegerRuntime::input(RuntimeString text, TypeWord type, bool* error)
// The 64-bit parser with the 32-bit range
{
    // Passing the limits down makes text such as 2147483648 fail in the parser instead of wrapping
    // to -2147483648 in the cast.
    return static_cast<int32_t>(BigIntRuntime::inputInRange(text, type, error, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
//---------------------------------------------------------------------------
bool IntegerRuntime::probeInTable(const void* table, int32_t value)
// Linear probing from the home slot up to the probe limit
{
    constexpr int32_t emptySlot = std::numeric_limits<int32_t>::min();
    // This value marks a free slot, so searching for it could match an unused one; it is reported
    // absent before the table is read.
    if (value == emptySlot) return false;
    uint32_t header[2];
    memcpy(header, table, sizeof(header));
    // The cast to unsigned zero-extends: -1 hashes as 4294967295. The table must be built with the
    // same widening, or negative values would be sought from the wrong home slot. The mask keeps
    // the shift count within 0 to 63.
    uint64_t home = BigIntRuntime::probeHash(static_cast<uint32_t>(value)) >> (header[0] & 63);
    // The two header words take the space of two slots, hence + 2.
    return BigIntRuntime::probeSlots(static_cast<const int32_t*>(table) + 2, home, header[1], value, emptySlot);
}
//---------------------------------------------------------------------------
int64_t IntegerRuntime::factorial(int32_t n)
// 20! is the largest that fits
{
    // Checked before multiplying, since signed overflow is undefined: 20! is 2432902008176640000,
    // while 21! exceeds the 64-bit maximum of about 9.22e18.
    if (n > largestFactorialArgument) throw RuntimeException(sqlstate::NumericValueOutOfRange, sourceMessage(integerRuntimeSource, "value overflows bigint format"));
    int64_t result = 1;
    // For n = 4 the result runs 2, 6, 24; for 1, zero and negative n the loop never starts.
    for (int32_t factor = 2; factor <= n; ++factor) result *= factor;
    return result;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor IntegerRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &IntegerRuntime::output, 0);
// The name is a plain string that the compiler does not check against the function, so a rename
// must change both.
const RuntimeFunctionDescriptor IntegerRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &IntegerRuntime::input, 0);
const RuntimeFunctionDescriptor IntegerRuntime::Descriptors::probeInTable = RuntimeFunctionDescriptor::describe("probeInTable", &IntegerRuntime::probeInTable, 0);
const RuntimeFunctionDescriptor IntegerRuntime::Descriptors::factorial = RuntimeFunctionDescriptor::describe("factorial", &IntegerRuntime::factorial, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
