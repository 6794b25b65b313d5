#include "cts/backend/llvm/SharedObjectModule.hpp"
#include "cts/backend/llvm/LLVMModuleTranslator.hpp"
#include "cts/backend/llvm/OptimisationPipeline.hpp"
#include <llvm/Support/raw_ostream.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SharedObjectModule::SharedObjectModule(LLVMModuleTranslator& translator, ExternalBuild& build, const std::vector<std::pair<uint32_t, std::string>>& entrySymbols, const volatile uint8_t* stopFlag)
// The text goes through the build's exclusively created files; a requested
// function missing from the object fails like one the JIT cannot produce.
// A raised stop flag skips the build or kills the compiler: nothing is loaded.
{
    runOptimisationPipeline(*translator.module, stopFlag);
    if (isStopFlagRaised(stopFlag)) return;
    std::string text;
    llvm::raw_string_ostream out(text);
    translator.module->print(out, nullptr);
    out.flush();
    object = build.build(text, stopFlag);
    if (!object.isLoaded()) return;
    entries.reserve(entrySymbols.size());
    for (auto& [id, symbol] : entrySymbols) entries[id] = object.lookupSymbol(symbol);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
