/*
 * Looks up the plan name and the argument count of a window function in two parallel tables
 * indexed by its code. Both lookups tolerate codes past the end, one with null and the other with
 * zero.
 */
#include "cts/algebra/sort/WindowFunction.hpp"
#include <iterator>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The plan names of the window functions, by code
constexpr const char* windowFunctionNames[] = {"rownumber", "rank", "denserank", "percentrank", "cumedist", "ntile", "lag", "lead", "firstvalue", "lastvalue", "nthvalue"};
// Ties the table's length to the bound that the lookups check. It does not check the order, which
// must follow the enum values.
static_assert(std::size(windowFunctionNames) == windowFunctionCount);
/// The argument counts of the window functions, by code
constexpr uint8_t windowFunctionArgumentCounts[] = {0, 0, 0, 0, 0, 1, 2, 2, 0, 0, 1};
static_assert(std::size(windowFunctionArgumentCounts) == windowFunctionCount);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* windowFunctionName(uint32_t function)
// Null past the last function
{
    return (function < windowFunctionCount) ? windowFunctionNames[function] : nullptr;
}
//---------------------------------------------------------------------------
uint32_t windowFunctionArgumentCount(WindowFunction function)
// None for unknown codes
{
    auto code = static_cast<uint32_t>(function);
    // Lag, code 6, gives 2. An unknown code gives 0, the same as rownumber, so the result cannot
    // be used to detect one.
    return (code < windowFunctionCount) ? windowFunctionArgumentCounts[code] : 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
