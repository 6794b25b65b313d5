#pragma once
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
/// and optimised mode; nothing is cached between modules.
void runOptimisationPipeline(llvm::Module& module);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
