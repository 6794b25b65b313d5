/*
 * Holds the "optlevel" setting of the machine-code backend and hands out its value. The setting
 * object is private to this file and is built during static initialisation, taking ownership of
 * the type that maps keys and names to levels; other code reads the level through
 * getOptimizationLevel.
 */
#include "cts/backend/ddcg/OptimizationLevel.hpp"
#include "infra/util/Setting.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
std::unique_ptr<SettingType<OptimizationLevel>> makeOptimizationLevelType()
// The levels with their digits as keys
{
    // Each entry ties a key and a name to one level. The keys are characters, so '0' and not the
    // number 0.
    return makeEnumSettingType<OptimizationLevel>({{'0', "Base", OptimizationLevel::Base},
                                                   {'1', "StackSpaceAllocation", OptimizationLevel::StackSpaceAllocation},
                                                   {'2', "RegisterAllocation", OptimizationLevel::RegisterAllocation},
                                                   {'3', "LazyAddressCalculation", OptimizationLevel::LazyAddressCalculation},
                                                   {'4', "FuseComparisonAndBranch", OptimizationLevel::FuseComparisonAndBranch}});
}
//---------------------------------------------------------------------------
/// The machine-code backend's optimisation level
TypedSetting<OptimizationLevel> optimizationLevelSetting("optlevel", "Optimization level for DDCGBackend", OptimizationLevel::FuseComparisonAndBranch, makeOptimizationLevelType());
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OptimizationLevel getOptimizationLevel()
// The setting's value
{
    // Nothing is cached here: each call asks the setting again. A call from another file's static
    // initialiser could run before the setting is constructed.
    return optimizationLevelSetting.get();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
