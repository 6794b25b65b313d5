/*
 * Runs a shared set of backend test cases against the bytecode VM in two ways. The suite
 * instantiation hands over a factory, so each parameterised case can obtain its own VM backend.
 * The second test walks the same cases itself with IR tracing switched on and the trace redirected
 * to a byte counter, then puts both the stream and the setting back.
 */
#include "cts/backend/BackendCorpus.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <memory>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace vmcorpustest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::backendtest::BackendCorpusTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bytecode VM
std::unique_ptr<Backend> makeVMBackend() {
    return std::make_unique<VMBackend>();
}
//---------------------------------------------------------------------------
/// A trace stream that only counts the bytes
class CountingStream : public OutputStream {
    public:
    /// The bytes written
    uint64_t bytes = 0;

    using OutputStream::write;
    bool good() override { return true; }
    // The data is dropped and only its length is added, so a long trace costs no memory.
    void write(const char* /*data*/, uint64_t length) override { bytes += length; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
INSTANTIATE_TEST_SUITE_P(VM, BackendCorpusTest, ::testing::ValuesIn(talvo::backendtest::corpusParameters(makeVMBackend)), talvo::backendtest::corpusParameterName);
//---------------------------------------------------------------------------
TEST(VMCorpus, TracingLeavesResultsUnchanged) {
    // Compiled with traceir on, every single-threaded case gives the same results
    Setting* traceIR = findSetting("traceir");
    ASSERT_NE(traceIR, nullptr);
    ASSERT_TRUE(traceIR->set("1"));
    CountingStream trace;
    // The counter is a local object, so the previous stream is kept and must be put back before
    // this test returns.
    OutputStream* saved = swapTraceStream(&trace);
    for (auto& corpusCase : talvo::backendtest::backendCorpus()) {
        // The byte counter is a plain integer without synchronisation, so multi-threaded cases
        // stay out.
        if (corpusCase.threads > 1) continue;
        SCOPED_TRACE(corpusCase.name);
        VMBackend backend;
        talvo::backendtest::runCorpusCase(corpusCase, backend);
    }
    restoreTraceStream(saved);
    traceIR->reset();
    // Without this check the test would also pass if tracing had never produced output.
    EXPECT_GT(trace.bytes, 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
