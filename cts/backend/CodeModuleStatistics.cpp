/*
 * Keeps two process-wide counters, shown as settings, of the native code modules held and the
 * unwind data blocks registered. Both functions add a signed delta, so a count stays right only
 * while every 1 is later matched by one -1.
 */
#include "cts/backend/CodeModuleStatistics.hpp"
#include "infra/util/Setting.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The modules of native code held
CounterSetting codeModules("codemodules", "The modules of generated native code held (debugging)", false);
/// The blocks of unwind data registered
CounterSetting unwindRegistrations("unwindregistrations", "The blocks of unwind data of generated code registered with the unwinder (debugging)", false);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void noteCodeModule(int64_t delta)
// Relaxed
{
    // A SharedObject built on a non-null handle passes 1, and -1 follows its dlclose.
    codeModules.add(delta);
}
//---------------------------------------------------------------------------
void noteUnwindRegistration(int64_t delta)
// Relaxed
{
    // Three registrations and one deregistration add up to 2.
    unwindRegistrations.add(delta);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
