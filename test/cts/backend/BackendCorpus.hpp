#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
class CodeGen;
}
//---------------------------------------------------------------------------
// The IR test programs that every backend runs with identical results. A
// backend's test file instantiates the parameterised suite BackendCorpusTest:
//
//   INSTANTIATE_TEST_SUITE_P(VM, BackendCorpusTest, ::testing::ValuesIn(backendtest::corpusParameters(makeVMBackend)), backendtest::corpusParameterName);
//
// Each case builds one program, compiles its entry function with compileOne,
// looks it up with the case's call signature and calls it once per run.
//---------------------------------------------------------------------------
namespace talvo::backendtest {
//---------------------------------------------------------------------------
/// The number of 64-bit words of the scratch buffer of a run
constexpr uint32_t scratchWords = 32;
/// An argument that the runner replaces by the address of the run's scratch buffer
constexpr uint64_t scratchArgument = 0x5C5C5C5C00000000;
//---------------------------------------------------------------------------
/// What a case's builder works with
struct CorpusBuild {
    /// The code generator of the case's program
    CodeGen& codegen;
    /// A 64-bit cell of the runner, stable while the case runs: functions of
    /// signatures without result store their result here; a threaded case
    /// adds 1 to it atomically per call
    uint64_t* resultCell;
};
//---------------------------------------------------------------------------
/// One call of a case's entry function
struct CorpusRun {
    /// The arguments after the handle pointer; missing ones are 0
    std::vector<uint64_t> arguments;
    /// The result: a 32-bit result zero-extended (signature 7: sign-extended),
    /// for signatures without result the result cell
    uint64_t expected = 0;
    /// The SQLSTATE of the RuntimeException the call must raise; null: none
    const char* sqlState = nullptr;
    /// The leading words of the scratch buffer before the call (the rest is 0)
    std::vector<uint64_t> scratchBefore = {};
    /// The leading words of the scratch buffer after the call; empty: not checked
    std::vector<uint64_t> scratchAfter = {};
};
//---------------------------------------------------------------------------
/// One test program
struct CorpusCase {
    /// The name (letters, digits and underscores)
    std::string name;
    /// Builds the program; returns the id of the entry function, whose first
    /// parameter is the handle pointer "trampoline"
    std::function<uint32_t(CorpusBuild&)> build;
    /// The call signature of the entry function
    CallSignature signature;
    /// The calls and their outcomes
    std::vector<CorpusRun> runs;
    /// With more than one, as many threads call the function at once, each
    /// performing all runs repeatedly
    uint32_t threads = 1;
};
//---------------------------------------------------------------------------
/// Every case
const std::vector<CorpusCase>& backendCorpus();
/// Runs a case on a backend, reporting every mismatch through the test framework
void runCorpusCase(const CorpusCase& corpusCase, Backend& backend);
//---------------------------------------------------------------------------
/// Creates the backend under test
using BackendFactory = std::unique_ptr<Backend> (*)();
/// The parameter of BackendCorpusTest
struct CorpusParameter {
    /// The backend under test
    BackendFactory makeBackend;
    /// The case
    const CorpusCase* corpusCase;
};
/// One parameter per case of the corpus
std::vector<CorpusParameter> corpusParameters(BackendFactory makeBackend);
/// The test name of a parameter: the case's name
std::string corpusParameterName(const ::testing::TestParamInfo<CorpusParameter>& info);
/// Prints the case's name
void PrintTo(const CorpusParameter& parameter, std::ostream* out);
//---------------------------------------------------------------------------
/// Runs every case of the corpus on the backend of the parameter
class BackendCorpusTest : public ::testing::TestWithParam<CorpusParameter> {};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
