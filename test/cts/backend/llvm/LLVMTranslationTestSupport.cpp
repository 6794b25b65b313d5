/*
 * Turns IR programs into LLVM modules for tests and checks, prints or runs the result. translate
 * hands back the whole translator, so a test can look into its module. TranslationJITBackend goes
 * on from there: compileFunctions translates, verifies, optionally optimises and adds the module
 * to a fresh LLJIT, and lookup resolves a function by its IR name in the JIT and program of the
 * last successful compile. Later calls can overwrite errors, so read it right after the call that
 * failed.
 */
#include "LLVMTranslationTestSupport.hpp"
#include <llvm/ExecutionEngine/Orc/ExecutionUtils.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Support/TargetSelect.h>
#include <llvm/Support/raw_ostream.h>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo::llvmtest {
//---------------------------------------------------------------------------
std::unique_ptr<LLVMModuleTranslator> translate(IRProgram& program, uint32_t function, bool debug, bool staticMode)
// With a file and a compile unit when debugging, as the static mode has them
{
    auto translator = std::make_unique<LLVMModuleTranslator>(program, debug);
    if (debug) {
        translator->diFile = translator->diBuilder->createFile("dump0.tir", "/tmp");
        translator->compileUnit = translator->diBuilder->createCompileUnit(llvm::dwarf::DW_LANG_C, translator->diFile, "talvo", true, "", 0);
        // LLVM drops debug info from a module whose version flag is missing or differs from its
        // own, so the flag has to accompany the compile unit.
        translator->module->addModuleFlag(llvm::Module::Warning, "Debug Info Version", llvm::DEBUG_METADATA_VERSION);
    }
    translator->translateFunctions(&function, 1, staticMode);
    return translator;
}
//---------------------------------------------------------------------------
std::string verifierErrors(llvm::Module& module)
// The verifier's text
{
    std::string text;
    llvm::raw_string_ostream out(text);
    // verifyModule returns true for a broken module; false leads to the empty string that callers
    // take as well formed.
    if (!llvm::verifyModule(module, &out)) return {};
    out.flush();
    return text.empty() ? "broken module" : text;
}
//---------------------------------------------------------------------------
std::string textOf(const llvm::Module& module)
// The module's IR text
{
    std::string text;
    llvm::raw_string_ostream out(text);
    module.print(out, nullptr);
    return out.str();
}
//---------------------------------------------------------------------------
std::string textOf(const llvm::Function& function)
// The function's IR text
{
    std::string text;
    llvm::raw_string_ostream out(text);
    function.print(out);
    return out.str();
}
//---------------------------------------------------------------------------
TranslationJITBackend::TranslationJITBackend(bool optimise)
    : optimise(optimise)
// The native target once per process
{
    static std::once_flag once;
    std::call_once(once, [] {
        llvm::InitializeNativeTarget();
        llvm::InitializeNativeTargetAsmPrinter();
    });
}
//---------------------------------------------------------------------------
TranslationJITBackend::~TranslationJITBackend() = default;
//---------------------------------------------------------------------------
bool TranslationJITBackend::compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count)
// Translate, verify, link: run-time functions by their addresses
{
    LLVMModuleTranslator translator(*program, false);
    translator.translateFunctions(functionIds, count, false);
    errors = verifierErrors(*translator.module);
    if (!errors.empty()) return false;
    auto created = llvm::orc::LLJITBuilder().create();
    if (!created) {
        llvm::consumeError(created.takeError());
        return false;
    }
    std::unique_ptr<llvm::orc::LLJIT> newJit = std::move(*created);
    llvm::orc::SymbolMap symbols;
    // Binds run-time functions to the addresses the translator collected. mangleAndIntern applies
    // the data layout's global prefix, so that the names match those the compiled code refers to.
    for (auto& [name, address] : translator.runtimeSymbols) symbols[newJit->mangleAndIntern(name)] = llvm::JITEvaluatedSymbol(address, llvm::JITSymbolFlags::Exported | llvm::JITSymbolFlags::Callable);
    llvm::orc::JITDylib& library = newJit->getMainJITDylib();
    if (auto error = library.define(llvm::orc::absoluteSymbols(std::move(symbols)))) {
        llvm::consumeError(std::move(error));
        return false;
    }
    // Names not bound above are searched in the running process, for instance C library functions
    // that LLVM itself calls. Without the generator the names already defined still resolve, so
    // its failure does not end the compile.
    auto generator = llvm::orc::DynamicLibrarySearchGenerator::GetForCurrentProcess(newJit->getDataLayout().getGlobalPrefix());
    if (generator) library.addGenerator(std::move(*generator));
    else llvm::consumeError(generator.takeError());
    if (optimise) {
        llvm::PassBuilder passes;
        // Declared from loops out to modules because destruction runs backwards: the module
        // manager goes first, while the inner managers its proxies refer to still exist.
        llvm::LoopAnalysisManager loops;
        llvm::FunctionAnalysisManager functions;
        llvm::CGSCCAnalysisManager calls;
        llvm::ModuleAnalysisManager modules;
        passes.registerModuleAnalyses(modules);
        passes.registerCGSCCAnalyses(calls);
        passes.registerFunctionAnalyses(functions);
        passes.registerLoopAnalyses(loops);
        passes.crossRegisterProxies(loops, functions, calls, modules);
        passes.buildPerModuleDefaultPipeline(llvm::PassBuilder::OptimizationLevel::O2).run(*translator.module, modules);
    }
    std::unique_ptr<llvm::Module> module = translator.takeModule();
    std::unique_ptr<llvm::LLVMContext> context = translator.takeContext();
    // The module and its context move in together, since a module must not outlive its context.
    // Code is generated when a symbol is first looked up, so errors can still surface in lookup.
    if (auto error = newJit->addIRModule(llvm::orc::ThreadSafeModule(std::move(module), std::move(context)))) {
        errors = llvm::toString(std::move(error));
        return false;
    }
    // The JIT and program change only here, after the steps that can fail, so a failed compile
    // leaves the earlier pair usable together.
    jit = std::move(newJit);
    this->program = program;
    return true;
}
//---------------------------------------------------------------------------
FunctionHandle& TranslationJITBackend::lookup(CallSignature, uint32_t functionId, FunctionHandle& handle)
// By the function's name
{
    // Cleared first, so a null entry tells the caller that nothing was compiled or the name did
    // not resolve.
    handle = {};
    if (!jit) return handle;
    auto symbol = jit->lookup(program->function(functionId).name);
    if (!symbol) {
        errors = llvm::toString(symbol.takeError());
        return handle;
    }
    handle.entry = reinterpret_cast<void*>(symbol->getAddress());
    return handle;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
