/*
 * Runs the shared, value-parameterized backend corpus suite against the C backend by handing a
 * factory function to the corpus parameter generator; the test bodies are not defined here, so
 * this code settles only which backend they get and the prefix "C" of the instantiated tests.
 */
#include "cts/backend/BackendCorpus.hpp"
#include "cts/backend/c/CBackend.hpp"
#include <gtest/gtest.h>
#include <memory>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ccorpustest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::backendtest::BackendCorpusTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The C backend
std::unique_ptr<Backend> makeCBackend() {
    // Each call makes a fresh backend that the caller owns, so no compiled module carries over
    // between calls.
    return std::make_unique<CBackend>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
INSTANTIATE_TEST_SUITE_P(C, BackendCorpusTest, ::testing::ValuesIn(talvo::backendtest::corpusParameters(makeCBackend)), talvo::backendtest::corpusParameterName);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
