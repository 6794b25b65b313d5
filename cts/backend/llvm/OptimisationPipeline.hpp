#pragma once
//---------------------------------------------------------------------------
// Included only by files under cts/backend/llvm: it pulls in LLVM headers.
#include "cts/backend/Backend.hpp"
#include <llvm/IR/OptBisect.h>
#include <cstdint>
//---------------------------------------------------------------------------
namespace llvm {
class Module;
}
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Optimises every function definition of the module in place with a short
/// fixed pipeline (instruction combining, reassociation, GVN, CFG
/// simplification, aggressive dead code elimination, CFG simplification):
/// no inlining, no loop passes, no target-specific tuning. The same in cheap
/// and optimised mode; nothing is cached between modules. The stop flag
/// (null for none) is looked at before every pass on every function: once
/// it is raised, the passes still to run are skipped.
void runOptimisationPipeline(llvm::Module& module, const volatile uint8_t* stopFlag = nullptr);
/// Makes every select whose condition is the overflow flag of an arithmetic
/// with overflow test a comparison of that flag instead, which fast
/// instruction selection does not fold into the arithmetic's processor
/// flags. Runs after the pipeline, which would fold the comparison away.
void separateOverflowFlagsFromSelects(llvm::Module& module);
//---------------------------------------------------------------------------
/// The gate of a context's code generation: once the stop flag is raised,
/// every pass that may be skipped is skipped, looked at before each pass on
/// each function. The passes instruction selection and register allocation
/// need still run, on functions that are no longer wanted.
class StopFlagPassGate final : public llvm::OptPassGate {
    /// The flag; null for none
    const volatile uint8_t* stopFlag;

    public:
    /// Constructor
    explicit StopFlagPassGate(const volatile uint8_t* stopFlag) : stopFlag(stopFlag) {}
    /// False once the flag is raised
    bool shouldRunPass(const llvm::Pass* /*pass*/, llvm::StringRef /*description*/) override { return !isStopFlagRaised(stopFlag); }
    /// Always asked
    bool isEnabled() const override { return true; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
