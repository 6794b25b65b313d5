/*
 * Checks the process-wide processorFeatures record from three sides: against the instructions the
 * build requires, against the compiler's own CPU test, and against a second record filled on the
 * spot. The shared record is only read here, so the tests can run in any order.
 */
#include "infra/osdep/ProcessorFeatures.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace processorfeaturestest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(ProcessorFeatures, MachineRecord) {
    // The build requires SSE4.2 and POPCNT
    EXPECT_TRUE(processorFeatures.hasSse42());
    // Holds on each machine that can run this build, unlike the BMI features, which the next test
    // merely compares.
    EXPECT_TRUE(processorFeatures.hasPopcnt());
    // Leaf 1 EAX holds a family, which is never 0
    EXPECT_NE((processorFeatures.leaf1Eax >> 8) & 0xf, 0u);
}
//---------------------------------------------------------------------------
TEST(ProcessorFeatures, AgreesWithTheCompilersFeatureTest) {
    // Prepares the data that __builtin_cpu_supports reads, so it comes before the case table,
    // whose entries call it.
    __builtin_cpu_init();
    struct Case {
        const char* label;
        bool fromRecord;
        bool fromCompiler;
    };
    const ProcessorFeatures& f = processorFeatures;
    // The builtin returns an int that is some nonzero value for a supported feature. The
    // comparison with 0 turns it into a bool that can be compared with the record.
    Case cases[] = {
        {"sse4.2", f.hasSse42(), __builtin_cpu_supports("sse4.2") != 0},
        {"popcnt", f.hasPopcnt(), __builtin_cpu_supports("popcnt") != 0},
        {"bmi", f.hasBmi1(), __builtin_cpu_supports("bmi") != 0},
        {"bmi2", f.hasBmi2(), __builtin_cpu_supports("bmi2") != 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Compares for equality, not for presence, so a machine without BMI passes as long as both
        // sides say so.
        EXPECT_EQ(c.fromRecord, c.fromCompiler);
    }
}
//---------------------------------------------------------------------------
TEST(ProcessorFeatures, FillMatchesTheProcessWideRecord) {
    ProcessorFeatures features;
    // A marker placed before the fill: if fill left this field alone, the last comparison would
    // see the marker instead of the processor's value.
    features.leaf7Edx = 0xdeadbeef;
    features.fill();
    // Each register is compared on its own, so a failure names the leaf and register that differ.
    EXPECT_EQ(features.leaf1Ecx, processorFeatures.leaf1Ecx);
    EXPECT_EQ(features.leaf1Edx, processorFeatures.leaf1Edx);
    EXPECT_EQ(features.leaf7Ebx, processorFeatures.leaf7Ebx);
    EXPECT_EQ(features.leaf7Ecx, processorFeatures.leaf7Ecx);
    EXPECT_EQ(features.leaf7Edx, processorFeatures.leaf7Edx);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
