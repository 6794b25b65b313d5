#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRType.hpp"
#include "cts/ir/RuntimeSignature.hpp"
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
//---------------------------------------------------------------------------
/// The static record of one run-time function that generated code may call.
/// It lives for the life of the process and is only read once filled at
/// start-up; the IR stores address, flags and extra text in the declaration
/// without interpreting them.
struct RuntimeFunctionDescriptor {
    /// Emits the function's effect as IR in place of a call; returns the result's value id
    using InlineEmitter = uint32_t (*)(CodeGen& codegen, const uint32_t* arguments, uint32_t count);

    /// Flag: the call may be merged, moved or dropped like a pure computation
    static constexpr uint32_t ReadNone = 1;
    /// Flag: the function never returns
    static constexpr uint32_t NoReturn = 2;
    /// Flag: the function reads memory only
    static constexpr uint32_t ReadOnly = 4;
    /// Flag: inline when the inline mode is Cheap or All
    static constexpr uint32_t InlineCheap = 8;
    /// Flag: inline when the inline mode is All
    static constexpr uint32_t InlineAll = 0x10;

    /// The length of the method name
    uint64_t nameLength;
    /// The method name, such as "recordClock"
    const char* name;
    /// One character per signature entry, result first; zero-terminated
    const char* extraText;
    /// The function's address, filled during static initialisation
    uint64_t function;
    /// The flags
    uint32_t flags;
    /// The IR signature, result first
    std::vector<IRType> signature;
    /// The inline emitter; present with InlineCheap or InlineAll
    InlineEmitter inlineEmitter;

    /// The method name
    std::string_view methodName() const { return std::string_view(name, nameLength); }

    /// The descriptor of a run-time function; the name is static text. The
    /// signature and the attribute letters follow from the function's C++
    /// type (RuntimeSignature). An inline emitter goes with InlineCheap or
    /// InlineAll.
    template <typename Function, std::size_t N>
    static RuntimeFunctionDescriptor describe(const char (&name)[N], Function* function, uint32_t flags, InlineEmitter emitter = nullptr) {
        using Signature = RuntimeSignature<Function>;
        return {N - 1, name, Signature::letters.data(), reinterpret_cast<uint64_t>(function), flags, Signature::irTypes(), emitter};
    }
    /// The descriptor of a function that generated code declares with the
    /// type Declared, which differs from the function's C++ type only in a
    /// result that generated code ignores; letters and signature follow
    /// from Declared
    template <typename Declared, typename Function, std::size_t N>
    static RuntimeFunctionDescriptor describeAs(const char (&name)[N], Function* function, uint32_t flags) {
        using Signature = RuntimeSignature<Declared>;
        return {N - 1, name, Signature::letters.data(), reinterpret_cast<uint64_t>(function), flags, Signature::irTypes(), nullptr};
    }
    /// A descriptor whose letters and signature are given instead of
    /// derived, for a function that generated code declares differently
    /// from its C++ type on purpose (a result it ignores; backend tests that
    /// observe extensions); extraText has one letter per signature entry,
    /// result first
    template <typename Function, std::size_t N>
    static RuntimeFunctionDescriptor describe(const char (&name)[N], const char* extraText, Function* function, uint32_t flags, std::initializer_list<IRType> signature) {
        return {N - 1, name, extraText, reinterpret_cast<uint64_t>(function), flags, std::vector<IRType>(signature), nullptr};
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
