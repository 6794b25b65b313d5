/*
 * Runs the same checks on the input and output functions of UnknownRuntime and VoidRuntime through
 * a shared table of function pointers. Input has to return false for the texts it gets, clear a
 * set error flag and give a temporary text back to the transaction's pool; output has to send an
 * empty value to its target. The fixture supplies the transaction whose pool the release check
 * looks at, while the descriptor test needs none and runs without it.
 */
#include "rts/runtime/types/UnknownRuntime.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/VoidRuntime.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace unknownvoidruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using typetest::RecordingTarget;
using UnknownVoidRuntimeTest = typetest::TypeRuntimeTest;
//---------------------------------------------------------------------------
/// The functions of one of the two runtimes
struct Runtime {
    // Labels the traces and is also the name under which the descriptors are expected to be
    // registered.
    const char* name;
    void (*output)(OutputTarget*, TypeWord, bool);
    bool (*input)(RuntimeString, TypeWord, bool*);
    const RuntimeFunctionDescriptor* outputDescriptor;
    const RuntimeFunctionDescriptor* inputDescriptor;
};
/// Both runtimes behave alike
const Runtime runtimes[] = {
    {"UnknownRuntime", &UnknownRuntime::output, &UnknownRuntime::input, &UnknownRuntime::Descriptors::output, &UnknownRuntime::Descriptors::input},
    {"VoidRuntime", &VoidRuntime::output, &VoidRuntime::input, &VoidRuntime::Descriptors::output, &VoidRuntime::Descriptors::input},
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(UnknownVoidRuntimeTest, AnyTextReadsAsZero) {
    // The two-byte text passes its length, since its leading zero byte would otherwise end the
    // literal at once. The array has to outlive the calls, because persistent does not copy long
    // texts.
    const string texts[] = {"", "   ", "0", "1", "true", "invalid \t\n text", string("\0\xFF", 2), string(100, 'x')};
    for (auto& runtime : runtimes) {
        for (auto& text : texts) {
            SCOPED_TRACE(string(runtime.name) + " '" + text + "'");
            EXPECT_EQ(runtime.input(persistent(text), 0, nullptr), 0);
            // A set flag is cleared
            bool error = true;
            EXPECT_EQ(runtime.input(persistent(text), 0, &error), 0);
            EXPECT_FALSE(error);
        }
        SCOPED_TRACE(string(runtime.name) + " null marker");
        EXPECT_EQ(runtime.input(RuntimeString::nullMarker, 0, nullptr), 0);
    }
}
//---------------------------------------------------------------------------
TEST_F(UnknownVoidRuntimeTest, ReleasesTemporaryText) {
    // Must be too long for inline storage, since an inline string has no pool block whose release
    // could be seen.
    const string text(40, 'x');
    for (auto& runtime : runtimes) {
        SCOPED_TRACE(runtime.name);
        RuntimeString value = RuntimeString::createCopy(text.data(), 40, RuntimeString::Temporary);
        // Taken before the call, which gives the block up; afterwards the address serves for
        // comparison and must not be read through.
        const char* block = value.data();
        bool error = true;
        runtime.input(value, 0, &error);
        EXPECT_TRUE(isReleased(block, 40));
    }
}
//---------------------------------------------------------------------------
TEST_F(UnknownVoidRuntimeTest, OutputIsEmpty) {
    for (auto& runtime : runtimes) {
        for (uint8_t value : {0, 1, 0xFF}) {
            // to_string widens the uint8_t to int, so the trace shows 255 as a number and not as a
            // raw character.
            SCOPED_TRACE(string(runtime.name) + " " + to_string(value));
            RecordingTarget target;
            runtime.output(&target, 0, value);
            // An empty value still makes both calls, the length first and then a write of zero
            // bytes.
            EXPECT_EQ(target.calls, (vector<string>{"prepare 0", "write "}));
        }
    }
}
//---------------------------------------------------------------------------
TEST(UnknownVoidRuntimeDescriptors, RegisteredUnderTheirNames) {
    for (auto& runtime : runtimes) {
        SCOPED_TRACE(runtime.name);
        typetest::expectRegistered(runtime.name, {runtime.outputDescriptor, runtime.inputDescriptor});
        EXPECT_STREQ(runtime.outputDescriptor->extraText, "   z");
        EXPECT_STREQ(runtime.inputDescriptor->extraText, " d  ");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
