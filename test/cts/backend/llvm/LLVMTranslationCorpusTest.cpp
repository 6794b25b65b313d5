/*
 * Puts the shared corpus of IR programs through the LLVM translation in two ways. The two
 * instantiations run BackendCorpusTest on a JIT backend, once plain and once optimised, with a
 * factory function supplying the backend. The test at the end runs no code: it translates the
 * corpus programs and examines the modules themselves.
 */
#include "LLVMTranslationTestSupport.hpp"
#include "cts/backend/BackendCorpus.hpp"
#include "cts/ir/CodeGen.hpp"
#include <gtest/gtest.h>
#include <memory>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace llvmtranslationcorpustest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::backendtest::BackendCorpusTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The translation on a plain JIT
std::unique_ptr<Backend> makeTranslationBackend() {
    return std::make_unique<llvmtest::TranslationJITBackend>();
}
/// The translation optimised at O2 on a plain JIT
std::unique_ptr<Backend> makeOptimisedTranslationBackend() {
    return std::make_unique<llvmtest::TranslationJITBackend>(true);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
INSTANTIATE_TEST_SUITE_P(LLVMTranslationOptimised, BackendCorpusTest, ::testing::ValuesIn(talvo::backendtest::corpusParameters(makeOptimisedTranslationBackend)), talvo::backendtest::corpusParameterName);
// The prefix keeps the names of this run apart from the optimised one, which uses the same suite
// and the same corpus.
INSTANTIATE_TEST_SUITE_P(LLVMTranslation, BackendCorpusTest, ::testing::ValuesIn(talvo::backendtest::corpusParameters(makeTranslationBackend)), talvo::backendtest::corpusParameterName);
//---------------------------------------------------------------------------
TEST(LLVMTranslationCorpus, EveryModulePassesTheVerifierAndLeavesNoPlaceholder) {
    for (auto& corpusCase : backendtest::backendCorpus()) {
        SCOPED_TRACE(corpusCase.name);
        // The build gets the address of this cell, so the cell is declared ahead of it and
        // outlives it. It is not read, because the code is only translated.
        uint64_t resultCell = 0;
        CodeGen codegen(true);
        backendtest::CorpusBuild build{codegen, &resultCell};
        uint32_t functionId = corpusCase.build(build);
        // The program is taken only after the case has been built; the function number from the
        // build is then used with it.
        std::shared_ptr<IRProgram> program = codegen.finish();
        auto translator = llvmtest::translate(*program, functionId);
        EXPECT_EQ(llvmtest::verifierErrors(*translator->module), "");
        // The search covers the whole module text, so a leftover name is found in any function.
        EXPECT_EQ(llvmtest::textOf(*translator->module).find("_pending_"), std::string::npos);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
