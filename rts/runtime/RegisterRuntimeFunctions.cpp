#include "rts/runtime/RegisterRuntimeFunctions.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void registerRuntimeFunctions()
// Registers the run-time functions once
{
    static const bool registered = [] {
        using Registry = RuntimeFunctionRegistry;
        // Keys in ascending byte order, then the C library functions without a key prefix
        static const Registry::Entry table[] = {
            Registry::entryOf(&RuntimeFunctions::throwDiv0, "talvo::RuntimeFunctions::throwDiv0"),
            Registry::entryOf(&RuntimeFunctions::throwNotNullViolation, "talvo::RuntimeFunctions::throwNotNullViolation"),
            Registry::entryOf(&RuntimeFunctions::throwOverflow, "talvo::RuntimeFunctions::throwOverflow"),
            Registry::entryOf(&RuntimeFunctions::throwSingleJoinViolation, "talvo::RuntimeFunctions::throwSingleJoinViolation"),
            Registry::entryOf(static_cast<double (*)(double, double)>(&::fmod), "fmod"),
            Registry::entryOf(static_cast<double (*)(double, double)>(&::pow), "pow"),
            Registry::entryOf(static_cast<void (*)(double, double*, double*)>(&::sincos), "sincos"),
        };
        Registry::add(table, sizeof(table) / sizeof(table[0]));
        return true;
    }();
    static_cast<void>(registered);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Registers before main, so that the registry is complete when queries are compiled
[[maybe_unused]] const bool registeredAtStartup = (registerRuntimeFunctions(), true);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
