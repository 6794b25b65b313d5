#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The process-wide table from the qualified names of run-time functions
/// ("talvo::<Class>::<method>") to their addresses. Filled by the run-time
/// library (registerRuntimeFunctions, before main and again by the code
/// generators before they build IR) and read-only afterwards, so any thread
/// may look names up without a lock. Generated code linked by name resolves
/// its run-time symbols here.
class RuntimeFunctionRegistry {
    public:
    /// One registration; callers keep arrays of them in static storage
    struct Entry {
        /// The function's address
        void* function;
        /// The length of the name
        uint64_t nameLength;
        /// The name's bytes; static text, never copied, no terminator needed
        const char* name;
    };

    /// The entry of a function under a name given as a string literal
    template <typename Function, std::size_t N>
    static Entry entryOf(Function* function, const char (&name)[N]) noexcept { return {reinterpret_cast<void*>(function), N - 1, name}; }

    /// Registers the entries in array order; a name that is already registered keeps its first address
    static void add(const Entry* entries, uint64_t count);
    /// The address registered under exactly these name bytes, or null
    static void* lookup(uint64_t length, const char* name);
};
//---------------------------------------------------------------------------
/// The registration record under the name the runtime interface uses
using RuntimeFunctionRegistration = RuntimeFunctionRegistry::Entry;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
