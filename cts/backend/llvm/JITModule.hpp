#pragma once
//---------------------------------------------------------------------------
// Included only by files under cts/backend/llvm: it pulls in LLVM headers.
//---------------------------------------------------------------------------
#include "cts/backend/llvm/CompiledModule.hpp"
#include "cts/backend/llvm/OptimisationPipeline.hpp"
#include <llvm/ExecutionEngine/Orc/Core.h>
#include <llvm/ExecutionEngine/Orc/IRCompileLayer.h>
#include <llvm/ExecutionEngine/Orc/IRTransformLayer.h>
#include <llvm/ExecutionEngine/Orc/RTDyldObjectLinkingLayer.h>
#include <llvm/ExecutionEngine/Orc/ThreadSafeModule.h>
#include <llvm/Target/TargetMachine.h>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class LLVMModuleTranslator;
//---------------------------------------------------------------------------
/// The code of one JIT compilation: a private ORC session with its own
/// library "<main>", context, target machine and code memory, so that two
/// compilations never see each other's symbols. The module is added at
/// construction and compiled lazily by the first lookup; destroying the
/// JITModule frees the code and every LLVM object of the compilation.
class JITModule final : public CompiledModule {
    public:
    /// Run-time function name -> address, from the translation's declarations
    std::unordered_map<std::string, uint64_t> runtimeSymbols;
    /// Names that neither the table nor the registry could resolve, in the
    /// order they were asked for; written only on the compiling thread
    std::vector<std::string> unresolvedSymbols;

    private:
    /// The module's own stop flag, read by its optimisation and code
    /// generation; raised by stop(). Accessed atomically.
    uint8_t stopped = 0;
    /// The gate of the context's code generation; outlives the context
    std::unique_ptr<StopFlagPassGate> passGate;
    /// The module's context
    llvm::orc::ThreadSafeContext context;
    /// The host's target machine
    std::unique_ptr<llvm::TargetMachine> targetMachine;
    /// The session; runs materialisation on the thread that looks up
    std::unique_ptr<llvm::orc::ExecutionSession> session;
    /// Links objects into memory of its own
    std::unique_ptr<llvm::orc::RTDyldObjectLinkingLayer> objectLayer;
    /// Generates the objects
    std::unique_ptr<llvm::orc::IRCompileLayer> compileLayer;
    /// Optimises each module before its code is generated
    std::unique_ptr<llvm::orc::IRTransformLayer> transformLayer;
    /// The library "<main>", owned by the session
    llvm::orc::JITDylib* library = nullptr;

    public:
    /// Constructor; takes the context, the module and the run-time symbols
    /// over from the translator and adds the module, not yet compiled
    JITModule(LLVMModuleTranslator& translator, std::unique_ptr<llvm::TargetMachine> targetMachine);
    /// Destructor; ends the session and frees the code
    ~JITModule() override;

    /// The address of a symbol of the module, generating and linking its
    /// code on first use; raises XX000 naming the symbol (or the symbols
    /// that could not be resolved) when there is none
    void* lookupSymbol(const std::string& name);
    /// Skips the optimisation and code generation passes still to run and
    /// fails the lookups; callable from any thread. The module reads no
    /// flag but its own, so a compile may be abandoned while it generates.
    void stop() { std::atomic_ref<uint8_t>(stopped).store(1, std::memory_order_relaxed); }
};
//---------------------------------------------------------------------------
/// Resolves the names a JITModule's library lacks: first from the module's
/// run-time symbol table, then from the run-time function registry, last
/// from the symbols the process exports (library calls that code generation
/// itself introduces, such as memcpy). Unknown names are recorded and stay
/// undefined, which fails the lookup that needed them.
class RuntimeSymbolGenerator final : public llvm::orc::DefinitionGenerator {
    /// The module whose table is read
    JITModule& module;

    public:
    /// Constructor
    explicit RuntimeSymbolGenerator(JITModule& module) : module(module) {}

    /// The address of a name; 0 when nobody knows it
    uint64_t resolve(llvm::StringRef name) const;
    /// Defines in the library those of the names that resolve, as absolute exported symbols
    llvm::Error tryToGenerate(llvm::orc::LookupState& state, llvm::orc::LookupKind kind, llvm::orc::JITDylib& library, llvm::orc::JITDylibLookupFlags flags, const llvm::orc::SymbolLookupSet& names) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
