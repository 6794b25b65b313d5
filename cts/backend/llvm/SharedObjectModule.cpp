#include "cts/backend/llvm/SharedObjectModule.hpp"
#include "cts/backend/llvm/LLVMModuleTranslator.hpp"
#include "cts/backend/llvm/OptimisationPipeline.hpp"
#include <llvm/Support/raw_ostream.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SharedObjectModule::SharedObjectModule(LLVMModuleTranslator& translator, ExternalBuild& build, const std::vector<std::pair<uint32_t, std::string>>& entrySymbols)
// The text goes through the build's exclusively created files; a requested
// function missing from the object fails like one the JIT cannot produce
{
    runOptimisationPipeline(*translator.module);
    std::string text;
    llvm::raw_string_ostream out(text);
    translator.module->print(out, nullptr);
    out.flush();
    object = build.build(text);
    entries.reserve(entrySymbols.size());
    for (auto& [id, symbol] : entrySymbols) entries[id] = object.lookupSymbol(symbol);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
