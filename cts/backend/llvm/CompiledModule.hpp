#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <unordered_map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The native code of one LLVM compilation with the entries of the requested
/// functions; destroying it frees the code
class CompiledModule {
    public:
    /// The entry of each requested function id
    std::unordered_map<uint32_t, void*> entries;

    /// Constructor
    CompiledModule() { entries.max_load_factor(0.9f); }
    /// Destructor
    virtual ~CompiledModule() = default;
    CompiledModule(const CompiledModule&) = delete;
    CompiledModule& operator=(const CompiledModule&) = delete;

    /// The entry of a function, or null
    void* findEntry(uint32_t functionId) const {
        auto iter = entries.find(functionId);
        return (iter != entries.end()) ? iter->second : nullptr;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
