/*
 * Checks that the optimisation pipeline obeys its stop flag by counting instructions before and
 * after a run. Both cases parse the same module text, so the count afterwards shows whether the
 * passes ran: with the flag down each function shrinks to its ret, with it raised the module stays
 * as parsed.
 */
#include "cts/backend/llvm/OptimisationPipeline.hpp"
#include <gtest/gtest.h>
#include <llvm/AsmParser/Parser.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Support/SourceMgr.h>
#include <memory>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace optimisationpipelinetest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Two functions with instructions that instruction combining removes
constexpr const char* moduleText = R"(
define i64 @f(i64 %a) {
  %b = add i64 %a, 0
  %c = mul i64 %b, 1
  ret i64 %c
}
define i64 @g(i64 %a) {
  %b = xor i64 %a, 0
  %c = sub i64 %b, 0
  ret i64 %c
}
)";
//---------------------------------------------------------------------------
/// The number of instructions of every function
size_t instructionCount(const llvm::Module& module)
// Summed over the blocks
{
    size_t count = 0;
    for (auto& function : module)
        for (auto& block : function) count += block.size();
    return count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(OptimisationPipeline, RaisedStopFlagSkipsThePassesStillToRun) {
    struct Case {
        const char* name;
        bool stopped;
        size_t instructionsAfter;
    };
    // f and g have three instructions each, 6 in all. The add, mul, xor and sub leave their
    // operand unchanged and can go, which leaves the two rets.
    const Case cases[] = {
        {"no stop", false, 2},
        {"stopped", true, 6},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of the module so that it is destroyed after it.
        llvm::LLVMContext context;
        llvm::SMDiagnostic diagnostic;
        std::unique_ptr<llvm::Module> module = llvm::parseAssemblyString(moduleText, diagnostic, context);
        ASSERT_TRUE(module);
        ASSERT_EQ(instructionCount(*module), 6u);
        // The flag is set before the run starts, so the outcome does not depend on timing.
        uint8_t stop = c.stopped;
        runOptimisationPipeline(*module, &stop);
        EXPECT_EQ(instructionCount(*module), c.instructionsAfter);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
