#include "cts/backend/llvm/LLVMBackend.hpp"
#include "cts/backend/ExternalBuild.hpp"
#include "cts/backend/IRAnalyzer.hpp"
#include "cts/backend/ddcg/TextBufferSink.hpp"
#include "cts/backend/llvm/CompiledModule.hpp"
#include "cts/backend/llvm/JITModule.hpp"
#include "cts/backend/llvm/LLVMModuleTranslator.hpp"
#include "cts/backend/llvm/SharedObjectModule.hpp"
#include "cts/ir/IRPrinter.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/parallel/Thread.hpp"
#include "infra/util/RuntimeException.hpp"
#include <llvm/ADT/StringMap.h>
#include <llvm/BinaryFormat/Dwarf.h>
#include <llvm/ExecutionEngine/ExecutionEngine.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/DynamicLibrary.h>
#include <llvm/Support/Host.h>
#include <llvm/Support/TargetSelect.h>
#include <llvm/Support/raw_ostream.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <unordered_set>
#include <sys/resource.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The host CPU name, written once by the target set-up
std::string hostCPUName;
//---------------------------------------------------------------------------
/// Registers the X86 target and makes the process's own symbols searchable;
/// the only LLVM state that outlives a compilation
void setUpTarget()
// Once per process
{
    static std::once_flag once;
    std::call_once(once, [] {
        LLVMInitializeX86TargetInfo();
        LLVMInitializeX86Target();
        LLVMInitializeX86TargetMC();
        LLVMInitializeX86AsmPrinter();
        LLVMInitializeX86AsmParser();
        hostCPUName = llvm::sys::getHostCPUName().str();
        llvm::sys::DynamicLibrary::LoadLibraryPermanently(nullptr);
    });
}
//---------------------------------------------------------------------------
/// The target machine of the host: cheap mode selects instructions fast and
/// does not optimise, optimised mode keeps LLVM's default level
std::unique_ptr<llvm::TargetMachine> createTargetMachine(bool cheap)
// Relocation and code model stay at their defaults
{
    llvm::EngineBuilder builder;
    llvm::TargetOptions options;
    if (cheap) {
        options.EnableFastISel = true;
        builder.setOptLevel(llvm::CodeGenOpt::None);
    }
    builder.setTargetOptions(options);
    builder.setMCPU(hostCPUName);
    std::vector<std::string> features;
    llvm::StringMap<bool> hostFeatures;
    if (llvm::sys::getHostCPUFeatures(hostFeatures))
        for (auto& feature : hostFeatures)
            if (feature.second) features.push_back(feature.first().str());
    builder.setMAttrs(features);
    std::unique_ptr<llvm::TargetMachine> machine(builder.selectTarget());
    if (!machine) throw RuntimeException(sqlstate::InternalError, "LLVM compilation failed: no target machine for the host");
    return machine;
}
//---------------------------------------------------------------------------
/// Records the line of every instruction of the listing in the translator's line map
class ListingLineRecorder : public IRAnnotator {
    /// The map
    IRLineMap& lines;

    public:
    /// Constructor
    explicit ListingLineRecorder(IRLineMap& lines) : lines(lines) {}
    void annotate(OutputStream& /*out*/, uint32_t value, uint64_t line) override { lines.record(value, static_cast<uint32_t>(line)); }
};
//---------------------------------------------------------------------------
/// Static mode: names the build's files in the module and writes the IR
/// listing that the debug information refers to
void prepareDebugInformation(LLVMModuleTranslator& translator, const IRProgram& program, ExternalBuild& build)
// The listing lives in the build's private directory beside the other files
{
    llvm::Module& module = *translator.module;
    if (!module.getModuleFlag("Dwarf Version")) module.addModuleFlag(llvm::Module::Warning, "Dwarf Version", 4);
    if (!module.getModuleFlag("Debug Info Version")) module.addModuleFlag(llvm::Module::Error, "Debug Info Version", 3);

    translator.baseName = "dump" + std::to_string(build.getNumber());
    translator.diFile = translator.diBuilder->createFile(translator.baseName + ".tir", getExternalBuildDirectory());
    translator.compileUnit = translator.diBuilder->createCompileUnit(llvm::dwarf::DW_LANG_C99, translator.diFile, "LLVM", false, "", 0, llvm::StringRef(), llvm::DICompileUnit::FullDebug, 0, true);
    translator.lexicalBlockFile = translator.diBuilder->createLexicalBlockFile(translator.compileUnit, translator.diFile, 0);

    TextBufferSink listing;
    ListingLineRecorder recorder(translator.lineMap);
    program.printAnnotated(listing, recorder, false);
    build.writeListing(listing.text());
}
//---------------------------------------------------------------------------
/// The ids in list order without repetitions
std::vector<uint32_t> withoutRepetitions(const std::vector<uint32_t>& ids)
// The first occurrence stays
{
    std::vector<uint32_t> result;
    std::unordered_set<uint32_t> seen;
    for (uint32_t id : ids)
        if (seen.insert(id).second) result.push_back(id);
    return result;
}
//---------------------------------------------------------------------------
/// How often a compilation that waits for its code generation looks at its stop flag
constexpr std::chrono::milliseconds stopPollInterval(10);
//---------------------------------------------------------------------------
/// The code generation of a JIT module (its optimisation, instruction
/// selection, register allocation and linking, all inside the first lookups)
/// on a thread of its own. LLVM looks at the stop flag only between passes,
/// and one pass over one large function may take seconds; the compiling
/// thread, which waits for the run, answers a stop at once instead and
/// leaves the run to finish alone at the lowest priority. The run reads only
/// what it owns: the compile's stop flag belongs to the caller and may be
/// freed once the compile returns, so a stop is handed on to the module's
/// own flag.
class CodeGenerationRun {
    /// Guards finished and the priority of the thread
    std::mutex mutex;
    /// Signalled once finished is set
    std::condition_variable changed;
    /// Has the run ended?
    bool finished = false;
    /// The thread's id in the kernel, for its priority; written before the run starts
    pid_t threadId = 0;

    public:
    /// The module; the run's thread alone uses it until finished, but for stop()
    std::unique_ptr<JITModule> module;
    /// The symbols to look up, by function id
    std::vector<std::pair<uint32_t, std::string>> symbols;
    /// What the lookups raised
    std::exception_ptr failure;

    /// Constructor
    CodeGenerationRun(std::unique_ptr<JITModule> module, std::vector<std::pair<uint32_t, std::string>> symbols) : module(std::move(module)), symbols(std::move(symbols)) {}
    /// Looks every symbol up into the module's entries; on the run's thread
    void generate() {
        {
            std::lock_guard lock(mutex);
            threadId = ::gettid();
        }
        if (LLVMBackend::beforeCodeGeneration) LLVMBackend::beforeCodeGeneration();
        try {
            for (auto& [id, symbol] : symbols) module->entries[id] = module->lookupSymbol(symbol);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }
    /// Waits until the run ended (true) or the flag is raised (false, the
    /// module stopped)
    bool waitUnlessStopped(const volatile uint8_t* stopFlag) {
        std::unique_lock lock(mutex);
        while (!finished) {
            if (isStopFlagRaised(stopFlag)) {
                module->stop();
                return false;
            }
            changed.wait_for(lock, stopPollInterval);
        }
        return true;
    }
    /// Lowers the priority of a run that nobody waits for any more
    void abandon() {
        std::lock_guard lock(mutex);
        if (!finished && threadId) ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), 19);
    }
    /// Has the run ended?
    bool hasFinished() {
        std::lock_guard lock(mutex);
        return finished;
    }
};
//---------------------------------------------------------------------------
/// The runs that were stopped before they ended, with their threads; each is
/// joined and freed by a later compilation once it has ended, or at exit
class AbandonedRuns {
    /// Guards runs
    std::mutex mutex;
    /// The runs and their threads
    std::vector<std::pair<std::unique_ptr<CodeGenerationRun>, Thread>> runs;

    public:
    /// Destructor; waits for the runs still going
    ~AbandonedRuns() {
        for (auto& run : runs) run.second.join();
    }
    /// Adds a stopped run
    void add(std::unique_ptr<CodeGenerationRun> run, Thread thread) {
        run->abandon();
        std::lock_guard lock(mutex);
        runs.emplace_back(std::move(run), std::move(thread));
    }
    /// Joins and frees the runs that have ended
    void reap() {
        std::vector<std::pair<std::unique_ptr<CodeGenerationRun>, Thread>> ended;
        {
            std::lock_guard lock(mutex);
            for (size_t index = 0; index < runs.size();) {
                if (runs[index].first->hasFinished()) {
                    ended.push_back(std::move(runs[index]));
                    runs[index] = std::move(runs.back());
                    runs.pop_back();
                } else {
                    ++index;
                }
            }
        }
        for (auto& run : ended) run.second.join();
    }
    /// How many runs are still going once the ended ones are freed
    size_t running() {
        reap();
        std::lock_guard lock(mutex);
        return runs.size();
    }
    /// Is a run still going once the ended ones are freed?
    bool pending() { return running() != 0; }
    /// Joins and frees every run
    void finish() {
        std::vector<std::pair<std::unique_ptr<CodeGenerationRun>, Thread>> all;
        {
            std::lock_guard lock(mutex);
            all.swap(runs);
        }
        for (auto& run : all) run.second.join();
    }
};
//---------------------------------------------------------------------------
/// The process-wide list of abandoned runs
AbandonedRuns& abandonedRuns()
// Created on first use
{
    static AbandonedRuns runs;
    return runs;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
LLVMBackend::LLVMBackend(bool cheap) : cheap(cheap) {}
//---------------------------------------------------------------------------
void LLVMBackend::finishAbandonedRuns()
// Every stopped run has its module's flag raised, so each ends soon
{
    abandonedRuns().finish();
}
//---------------------------------------------------------------------------
void LLVMBackend::exitProcess(int status)
// The exit handlers would join the runs still going
{
    if (abandonedRuns().pending()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    std::exit(status);
}
//---------------------------------------------------------------------------
LLVMBackend::~LLVMBackend() = default;
//---------------------------------------------------------------------------
bool LLVMBackend::isStopped() const
// The flag is written by other threads and only read here
{
    return isStopRequested();
}
//---------------------------------------------------------------------------
bool LLVMBackend::compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count)
// The new code replaces the installed one only once every entry exists: an
// abandoned or failed compile frees its own code and keeps the previous
// entries valid. The translator, and with it every LLVM object that the
// compiled module did not take over, ends with this call.
{
    // A client that stops compiles of large modules again and again would
    // otherwise leave ever more generations running, each with a core and
    // its module's memory
    if (stopFlag && !isCompileStatic() && abandonedRuns().running() >= maxStoppedCodeGenerations)
        throw RuntimeException(sqlstate::InsufficientResources, "too many stopped code generations still running");
    setUpTarget();
    std::vector<uint32_t> functions(functionIds, functionIds + count);
    program->collectCalledFunctions(functions, false, true);
    functions = withoutRepetitions(functions);

    bool staticMode = isCompileStatic();
    LLVMModuleTranslator translator(*program, staticMode);
    std::unique_ptr<ExternalBuild> build;
    if (staticMode) {
        build = std::make_unique<ExternalBuild>(ExternalBuildKind::LLVMIR);
        prepareDebugInformation(translator, *program, *build);
    }
    try {
        translator.translateFunctions(functions.data(), static_cast<uint32_t>(functions.size()), staticMode);
    } catch (const IRAnalyzerBase::CompilationFailed&) {
        return false;
    }
    if (isStopped()) return false;

    if (llvm::verifyModule(*translator.module, &llvm::errs())) translator.module->print(llvm::errs(), nullptr);
    if (isStopped()) return false;

    // Only requested functions with code of their own that are entered from
    // outside get entries; an internal helper (no entry flag) is only called
    // from within the module and has no symbol to look up
    std::vector<std::pair<uint32_t, std::string>> entrySymbols;
    for (uint32_t index = 0; index < count; ++index) {
        auto* function = llvm::dyn_cast_or_null<llvm::Function>(translator.functionEntry(functionIds[index]).second);
        if (function && !function->isDeclaration() && !function->hasLocalLinkage()) entrySymbols.emplace_back(functionIds[index], function->getName().str());
    }

    std::unique_ptr<CompiledModule> fresh;
    if (staticMode) {
        auto shared = std::make_unique<SharedObjectModule>(translator, *build, entrySymbols, stopFlag);
        // A stop kills the external compiler instead of waiting for it
        if (!shared->isLoaded() || isStopped()) return false;
        fresh = std::move(shared);
    } else {
        auto jit = std::make_unique<JITModule>(translator, createTargetMachine(cheap));
        jit->entries.reserve(entrySymbols.size());
        auto run = std::make_unique<CodeGenerationRun>(std::move(jit), std::move(entrySymbols));
        if (stopFlag) {
            abandonedRuns().reap();
            CodeGenerationRun* running = run.get();
            // Its own OS thread: an abandoned run's lowered priority ends with it
            Thread thread = Thread::own([running] {
                initStackLimit();
                running->generate();
            });
            if (!run->waitUnlessStopped(stopFlag)) {
                abandonedRuns().add(std::move(run), std::move(thread));
                return false;
            }
            thread.join();
        } else {
            run->generate();
        }
        try {
            if (run->failure) std::rethrow_exception(run->failure);
        } catch (const IRAnalyzerBase::CompilationFailed&) {
            return false;
        } catch (const RuntimeException&) {
            // A stop fails the code generation, and with it the lookups
            if (isStopped()) return false;
            throw;
        }
        if (isStopped()) return false;
        fresh = std::move(run->module);
    }
    module = std::move(fresh);
    return true;
}
//---------------------------------------------------------------------------
FunctionHandle& LLVMBackend::lookup(CallSignature /*signature*/, uint32_t functionId, FunctionHandle& handle)
// One entry serves every signature; LLVM code needs no context
{
    handle.entry = module ? module->findEntry(functionId) : nullptr;
    handle.context = nullptr;
    return handle;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#if defined(__SANITIZE_THREAD__)
/// The thread sanitizer's built-in suppressions. LLVM, which is not
/// instrumented, writes the code and constants of a JIT module into memory
/// it maps; a worker reaches them through the adaptive trampoline only after
/// the thread that generated them has been joined and the tier exchanged,
/// but the trampoline's tier load is assembly (an x86 load, ordered after
/// that exchange), which the sanitizer does not see. So it takes the mmap,
/// or the copy of a section into the mapped memory while the module is
/// linked, for the last write of a constant the code hands out. A write by
/// instrumented code to that memory would show its own stack instead, so
/// only races whose other side is LLVM's mapping or linking are dropped.
extern "C" const char* __tsan_default_suppressions() {
    return "race:llvm::sys::Memory::allocateMappedMemory\n"
           "race:llvm::RuntimeDyldImpl::emitSection\n";
}
#endif
//---------------------------------------------------------------------------
