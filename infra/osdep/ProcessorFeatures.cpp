#include "infra/osdep/ProcessorFeatures.hpp"
#include <cpuid.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void ProcessorFeatures::fill()
// Fill the record from the running processor
{
    *this = ProcessorFeatures();
    // The checked form leaves a leaf beyond the processor's highest one at 0
    // instead of returning another leaf's words
    __get_cpuid_count(1, 0, &leaf1Eax, &leaf1Ebx, &leaf1Ecx, &leaf1Edx);
    __get_cpuid_count(7, 0, &leaf7Eax, &leaf7Ebx, &leaf7Ecx, &leaf7Edx);
}
//---------------------------------------------------------------------------
namespace {
ProcessorFeatures machineFeatures()
// Fill a record for the process-wide instance
{
    ProcessorFeatures features;
    features.fill();
    return features;
}
}
//---------------------------------------------------------------------------
const ProcessorFeatures processorFeatures = machineFeatures();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
