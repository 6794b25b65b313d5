#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include <cstddef>
#include <functional>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompiledModule;
//---------------------------------------------------------------------------
/// The backend that compiles IR programs with LLVM 13: one LLVM module per
/// compile, optimised with a short fixed pipeline and linked in process by
/// a private ORC JIT (or, with compilestatic, built by clang into a shared
/// object). Cheap mode generates code without optimisation and with fast
/// instruction selection, optimised mode at LLVM's default level.
///
/// The backend keeps the code of its last successful compile; a new one
/// frees the previous code, so entries handed out before become invalid. A
/// compile that is abandoned or fails leaves the previous code in place.
/// Every LLVM object of a compilation (context, session, code memory) is
/// released with its code; only the target set-up is process-wide.
class LLVMBackend final : public Backend {
    /// The code of the last successful compile; null before the first
    std::unique_ptr<CompiledModule> module;
    /// Cheap mode?
    bool cheap;

    /// Is the stop flag set?
    bool isStopped() const;

    protected:
    bool compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count) override;

    public:
    /// Constructor
    explicit LLVMBackend(bool cheap);
    /// Destructor; frees the code
    ~LLVMBackend() override;

    /// {entry, null} for every signature; an id that was not requested gives {null, null}
    FunctionHandle& lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle) override;
    /// Cheap mode?
    bool isCheap() const { return cheap; }

    /// How many code generations of stopped compiles may still run; a
    /// compile that could be stopped fails while that many go on
    static constexpr size_t maxStoppedCodeGenerations = 4;
    /// Waits for the code generations of stopped compiles, which go on
    /// alone until their next pass
    static void finishAbandonedRuns();
    /// Ends the process with the status. A stopped compile of a large module
    /// may generate code for minutes after its statement ended, with LLVM
    /// objects that the static destructors would free under it: while one
    /// still runs, the process ends without them (its caller has closed
    /// what it owns), otherwise it exits normally
    [[noreturn]] static void exitProcess(int status);
    /// For tests: called on the code-generation thread of a compile with a
    /// stop flag before it generates; set only while no compile runs
    static inline std::function<void()> beforeCodeGeneration;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
