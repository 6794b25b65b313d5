#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include "cts/backend/llvm/LLVMModuleTranslator.hpp"
#include "cts/ir/IRProgram.hpp"
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace llvm::orc {
class LLJIT;
}
//---------------------------------------------------------------------------
namespace talvo::llvmtest {
//---------------------------------------------------------------------------
/// Translates a function and what it reaches into a fresh module
std::unique_ptr<LLVMModuleTranslator> translate(IRProgram& program, uint32_t function, bool debug = false, bool staticMode = false);
/// The verifier's complaints about a module; empty when it is well formed
std::string verifierErrors(llvm::Module& module);
/// The text of a module or a function
std::string textOf(const llvm::Module& module);
std::string textOf(const llvm::Function& function);
//---------------------------------------------------------------------------
/// A minimal backend that runs translated modules on LLVM's LLJIT: the
/// translation's differential test against the corpus, independent of the
/// production driver
class TranslationJITBackend final : public Backend {
    /// The JIT of the last compile
    std::unique_ptr<llvm::orc::LLJIT> jit;
    /// The program of the last compile
    std::shared_ptr<IRProgram> program;
    /// Run LLVM's O2 pipeline before linking? It turns results LLVM leaves undefined into visible garbage
    bool optimise;

    protected:
    bool compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count) override;

    public:
    /// Constructor
    explicit TranslationJITBackend(bool optimise = false);
    /// Destructor
    ~TranslationJITBackend() override;
    /// The entry of a compiled function
    FunctionHandle& lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle) override;
    /// The verifier's complaints of the last compile
    std::string errors;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
