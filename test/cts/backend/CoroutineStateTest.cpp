#include "cts/backend/CoroutineState.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include <gtest/gtest.h>
#include <string_view>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace coroutinestatetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What the resume function of the test saw; one thread
struct ResumeCall {
    /// The input
    void* input = nullptr;
    /// The resume state
    Backend::CoroutineState* resumeState = nullptr;
    /// The number of calls
    unsigned count = 0;
} lastCall;
//---------------------------------------------------------------------------
Backend::CoroutineState* recordResume(void* input, Backend::CoroutineState* resumeState)
// Records its arguments and hands the previous state of the resume state back
{
    lastCall.input = input;
    lastCall.resumeState = resumeState;
    ++lastCall.count;
    return resumeState->previousState;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CoroutineState, CallResumeFuncForwards) {
    Backend::CoroutineState caller{};
    Backend::CoroutineState state{};
    state.resumeFunc = reinterpret_cast<void*>(&recordResume);
    state.resumeFuncArg = &state;
    state.previousState = &caller;
    int input = 0;
    lastCall = {};
    // The resume function gets input and resume state and its result comes back unchanged
    EXPECT_EQ(Backend::CoroutineState::callResumeFunc(&state, &input, &state), &caller);
    EXPECT_EQ(lastCall.count, 1u);
    EXPECT_EQ(lastCall.input, &input);
    EXPECT_EQ(lastCall.resumeState, &state);
    // The header itself is left alone
    EXPECT_EQ(state.state, 0u);
    EXPECT_EQ(state.resumeFuncArg, &state);
}
//---------------------------------------------------------------------------
TEST(CoroutineState, Descriptor) {
    const RuntimeFunctionDescriptor& descriptor = Backend::CoroutineState::Descriptors::callResumeFunc;
    EXPECT_EQ(descriptor.methodName(), "callResumeFunc");
    EXPECT_STREQ(descriptor.extraText, "    ");
    ASSERT_EQ(descriptor.signature.size(), 4u);
    IRType state = irTypeOfBackendCoroutineState().pointerTo();
    EXPECT_EQ(descriptor.signature[0], state);
    EXPECT_EQ(descriptor.signature[1], state);
    EXPECT_EQ(descriptor.signature[2], IRType(IRTypeKind::Int8, 1));
    EXPECT_EQ(descriptor.signature[3], state);
    string_view key = "talvo::Backend::CoroutineState::callResumeFunc";
    EXPECT_EQ(reinterpret_cast<uint64_t>(RuntimeFunctionRegistry::lookup(key.size(), key.data())), descriptor.function);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
