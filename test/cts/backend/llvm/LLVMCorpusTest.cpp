#include "cts/backend/BackendCorpus.hpp"
#include "cts/backend/llvm/LLVMBackend.hpp"
#include <gtest/gtest.h>
#include <memory>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace llvmcorpustest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::backendtest::BackendCorpusTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// LLVM without code-generator optimisation
std::unique_ptr<Backend> makeCheapBackend() {
    return std::make_unique<LLVMBackend>(true);
}
//---------------------------------------------------------------------------
/// LLVM at its default code-generation level
std::unique_ptr<Backend> makeOptimizedBackend() {
    return std::make_unique<LLVMBackend>(false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
INSTANTIATE_TEST_SUITE_P(LLVMCheap, BackendCorpusTest, ::testing::ValuesIn(talvo::backendtest::corpusParameters(makeCheapBackend)), talvo::backendtest::corpusParameterName);
INSTANTIATE_TEST_SUITE_P(LLVMOptimized, BackendCorpusTest, ::testing::ValuesIn(talvo::backendtest::corpusParameters(makeOptimizedBackend)), talvo::backendtest::corpusParameterName);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
