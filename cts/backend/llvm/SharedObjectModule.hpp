#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ExternalBuild.hpp"
#include "cts/backend/llvm/CompiledModule.hpp"
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class LLVMModuleTranslator;
//---------------------------------------------------------------------------
/// The code of one static compilation: the translated module built by clang
/// into a shared object, which stays loaded while the module lives
class SharedObjectModule final : public CompiledModule {
    /// The loaded object
    SharedObject object;

    public:
    /// Optimises the translator's module, builds it as LLVM IR text in the
    /// build's files and takes the entry of every listed {id, symbol}; raises
    /// XX000 "static compilation failed" or "linking static code failed".
    /// A raised stop flag ends the build early and leaves the module unloaded.
    SharedObjectModule(LLVMModuleTranslator& translator, ExternalBuild& build, const std::vector<std::pair<uint32_t, std::string>>& entrySymbols, const volatile uint8_t* stopFlag);
    /// Was the object built and loaded?
    bool isLoaded() const { return object.isLoaded(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
