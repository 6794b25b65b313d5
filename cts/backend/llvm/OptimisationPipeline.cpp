#include "cts/backend/llvm/OptimisationPipeline.hpp"
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/IntrinsicInst.h>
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
void separateOverflowFlagsFromSelects(llvm::Module& module)
// Fast instruction selection turns a select on the flag of an arithmetic
// with overflow into a cmov on the processor's overflow flag, and then may
// materialise a zero operand with an xor between the arithmetic and the
// cmov, which clears that flag. A select on a comparison of the flag
// instead tests the flag byte right before its cmov.
{
    for (llvm::Function& function : module) {
        for (llvm::BasicBlock& block : function) {
            for (llvm::Instruction& instruction : block) {
                auto* select = llvm::dyn_cast<llvm::SelectInst>(&instruction);
                if (!select) continue;
                auto* flag = llvm::dyn_cast<llvm::ExtractValueInst>(select->getCondition());
                if (!flag || flag->getNumIndices() != 1 || *flag->idx_begin() != 1) continue;
                if (!llvm::isa<llvm::WithOverflowInst>(flag->getAggregateOperand())) continue;
                llvm::IRBuilder<> builder(select);
                llvm::Value* byte = builder.CreateZExt(flag, builder.getInt8Ty());
                select->setCondition(builder.CreateICmpNE(byte, builder.getInt8(0)));
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
