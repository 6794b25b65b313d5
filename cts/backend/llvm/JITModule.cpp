#include "cts/backend/llvm/JITModule.hpp"
#include "cts/backend/CodeModuleStatistics.hpp"
#include "cts/backend/llvm/LLVMModuleTranslator.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "infra/util/RuntimeException.hpp"
#include <llvm/ExecutionEngine/Orc/CompileUtils.h>
#include <llvm/ExecutionEngine/Orc/ExecutorProcessControl.h>
#include <llvm/ExecutionEngine/SectionMemoryManager.h>
#include <llvm/Support/DynamicLibrary.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// At most this many unresolved names go into an error message
constexpr size_t maxReportedSymbols = 8;
//---------------------------------------------------------------------------
/// The code memory of one JIT compilation; counts the unwind data that the
/// linker registers for its objects and removes whatever is still
/// registered before the memory goes
class CodeMemoryManager final : public llvm::SectionMemoryManager {
    /// The blocks registered and not yet deregistered
    int64_t registered = 0;

    public:
    /// Destructor
    ~CodeMemoryManager() override {
        if (registered) deregisterEHFrames();
    }
    void registerEHFrames(uint8_t* address, uint64_t loadAddress, size_t size) override {
        llvm::SectionMemoryManager::registerEHFrames(address, loadAddress, size);
        ++registered;
        noteUnwindRegistration(1);
    }
    void deregisterEHFrames() override {
        llvm::SectionMemoryManager::deregisterEHFrames();
        noteUnwindRegistration(-registered);
        registered = 0;
    }
};
//---------------------------------------------------------------------------
/// Raises the error of a failed compilation
[[noreturn]] void failCompilation(const std::string& reason)
// Raises
{
    throw RuntimeException(sqlstate::InternalError, "LLVM compilation failed: " + reason);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t RuntimeSymbolGenerator::resolve(llvm::StringRef name) const
// The table may hold 0 for a name it declared without an address
{
    auto iter = module.runtimeSymbols.find(name.str());
    if (iter != module.runtimeSymbols.end() && iter->second) return iter->second;
    if (void* address = RuntimeFunctionRegistry::lookup(name.size(), name.data())) return reinterpret_cast<uint64_t>(address);
    return reinterpret_cast<uint64_t>(llvm::sys::DynamicLibrary::SearchForAddressOfSymbol(name.str()));
}
//---------------------------------------------------------------------------
llvm::Error RuntimeSymbolGenerator::tryToGenerate(llvm::orc::LookupState& /*state*/, llvm::orc::LookupKind /*kind*/, llvm::orc::JITDylib& library, llvm::orc::JITDylibLookupFlags /*flags*/, const llvm::orc::SymbolLookupSet& names)
// Runs on the thread that looks up, which is the compiling thread
{
    llvm::orc::SymbolMap symbols;
    for (auto& [name, lookupFlags] : names) {
        llvm::StringRef text = *name;
        if (text.empty()) continue;
        if (uint64_t address = resolve(text)) {
            symbols[name] = llvm::JITEvaluatedSymbol(address, llvm::JITSymbolFlags::Exported);
        } else {
            module.unresolvedSymbols.push_back(text.str());
        }
    }
    if (symbols.empty()) return llvm::Error::success();
    return library.define(llvm::orc::absoluteSymbols(std::move(symbols)));
}
//---------------------------------------------------------------------------
JITModule::JITModule(LLVMModuleTranslator& translator, std::unique_ptr<llvm::TargetMachine> targetMachineIn)
// The module is compiled by the first lookup, not here. Stopped after the
// optimisation, the transformation fails, and no code is generated at all.
    : runtimeSymbols(std::move(translator.runtimeSymbols)), passGate(std::make_unique<StopFlagPassGate>(&stopped)), targetMachine(std::move(targetMachineIn))
{
    const volatile uint8_t* stopFlag = &stopped;
    // The translator's builders refer to the context, so they go before it moves
    context = llvm::orc::ThreadSafeContext(translator.takeContext());
    context.getContext()->setOptPassGate(*passGate);
    std::unique_ptr<llvm::Module> module = translator.takeModule();

    session = std::make_unique<llvm::orc::ExecutionSession>(std::make_unique<llvm::orc::UnsupportedExecutorProcessControl>());
    // Failures reach the compile as the lookups' errors, which raise them; the session's own report would only print them
    session->setErrorReporter([](llvm::Error error) { llvm::consumeError(std::move(error)); });
    objectLayer = std::make_unique<llvm::orc::RTDyldObjectLinkingLayer>(*session, [] { return std::make_unique<CodeMemoryManager>(); });
    compileLayer = std::make_unique<llvm::orc::IRCompileLayer>(*session, *objectLayer, std::make_unique<llvm::orc::SimpleCompiler>(*targetMachine));
    bool fastInstructionSelection = targetMachine->Options.EnableFastISel;
    transformLayer = std::make_unique<llvm::orc::IRTransformLayer>(*session, *compileLayer, [stopFlag, fastInstructionSelection](llvm::orc::ThreadSafeModule module, llvm::orc::MaterializationResponsibility&) -> llvm::Expected<llvm::orc::ThreadSafeModule> {
        module.withModuleDo([stopFlag, fastInstructionSelection](llvm::Module& m) {
            runOptimisationPipeline(m, stopFlag);
            if (fastInstructionSelection) separateOverflowFlagsFromSelects(m);
        });
        if (isStopFlagRaised(stopFlag)) return llvm::make_error<llvm::StringError>("compilation stopped", llvm::inconvertibleErrorCode());
        return module;
    });
    library = &session->createBareJITDylib("<main>");
    library->addGenerator(std::make_unique<RuntimeSymbolGenerator>(*this));
    if (llvm::Error error = transformLayer->add(*library, llvm::orc::ThreadSafeModule(std::move(module), context))) {
        std::string reason = "unable to add the module: " + llvm::toString(std::move(error));
        // The destructor does not run for a constructor that throws
        llvm::consumeError(session->endSession());
        failCompilation(reason);
    }
    noteCodeModule(1);
}
//---------------------------------------------------------------------------
JITModule::~JITModule()
// The layers go before the session, which frees the code through them
{
    noteCodeModule(-1);
    if (session) llvm::consumeError(session->endSession());
    transformLayer.reset();
    compileLayer.reset();
    objectLayer.reset();
    session.reset();
}
//---------------------------------------------------------------------------
void* JITModule::lookupSymbol(const std::string& name)
// A failed link fails every lookup of the module; the names the generator
// could not resolve say why
{
    auto symbol = session->lookup({library}, name);
    if (symbol && symbol->getAddress()) return reinterpret_cast<void*>(symbol->getAddress());
    std::string reason = symbol ? "no code for function \"" + name + "\"" : llvm::toString(symbol.takeError());
    if (!unresolvedSymbols.empty()) {
        reason = "unresolved symbol";
        if (unresolvedSymbols.size() > 1) reason += "s";
        for (size_t index = 0; index < unresolvedSymbols.size() && index < maxReportedSymbols; ++index) reason += (index ? ", \"" : " \"") + unresolvedSymbols[index] + "\"";
        if (unresolvedSymbols.size() > maxReportedSymbols) reason += ", ...";
    }
    failCompilation(reason);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
