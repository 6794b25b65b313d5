#include "cts/backend/llvm/OptimisationPipeline.hpp"
#include <llvm/IR/Module.h>
#include <llvm/IR/PassInstrumentation.h>
#include <llvm/IR/PassManager.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Transforms/InstCombine/InstCombine.h>
#include <llvm/Transforms/Scalar/ADCE.h>
#include <llvm/Transforms/Scalar/GVN.h>
#include <llvm/Transforms/Scalar/Reassociate.h>
#include <llvm/Transforms/Scalar/SimplifyCFG.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void runOptimisationPipeline(llvm::Module& module, const volatile uint8_t* stopFlag)
// The pass builder has no target machine; it only registers the analyses
// and, through them, the instrumentation that asks before every pass
{
    llvm::PassInstrumentationCallbacks instrumentation;
    instrumentation.registerShouldRunOptionalPassCallback([stopFlag](llvm::StringRef, llvm::Any) { return !isStopFlagRaised(stopFlag); });

    llvm::FunctionPassManager functionPasses;
    functionPasses.addPass(llvm::InstCombinePass());
    functionPasses.addPass(llvm::ReassociatePass());
    functionPasses.addPass(llvm::GVN());
    functionPasses.addPass(llvm::SimplifyCFGPass());
    functionPasses.addPass(llvm::ADCEPass());
    functionPasses.addPass(llvm::SimplifyCFGPass());

    llvm::PassBuilder passBuilder(nullptr, llvm::PipelineTuningOptions(), llvm::None, &instrumentation);
    llvm::FunctionAnalysisManager functionAnalyses;
    llvm::ModuleAnalysisManager moduleAnalyses;
    passBuilder.registerFunctionAnalyses(functionAnalyses);
    passBuilder.registerModuleAnalyses(moduleAnalyses);
    moduleAnalyses.registerPass([&] { return llvm::FunctionAnalysisManagerModuleProxy(functionAnalyses); });
    functionAnalyses.registerPass([&] { return llvm::ModuleAnalysisManagerFunctionProxy(moduleAnalyses); });

    llvm::ModulePassManager modulePasses;
    modulePasses.addPass(llvm::createModuleToFunctionPassAdaptor(std::move(functionPasses)));
    modulePasses.run(module, moduleAnalyses);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
