#include "cts/backend/CompilationMode.hpp"
#include "cts/backend/adaptive/AdaptiveBackend.hpp"
#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "cts/backend/llvm/LLVMBackend.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The values of compilationmode with their keys, Auto first
std::unique_ptr<SettingType<CompilationMode>> makeCompilationModeType()
// The value type of compilationmode
{
    return makeEnumSettingType<CompilationMode>({{'A', "Auto", CompilationMode::Auto},
                                                 {'h', "Heuristic", CompilationMode::Heuristic},
                                                 {'i', "Interpreted", CompilationMode::Interpreted},
                                                 {'C', "C", CompilationMode::C},
                                                 {'d', "DestinationDriven", CompilationMode::DestinationDriven},
                                                 {'a', "Adaptive", CompilationMode::Adaptive},
                                                 {'c', "Cheap", CompilationMode::Cheap},
                                                 {'o', "Optimized", CompilationMode::Optimized}});
}
//---------------------------------------------------------------------------
/// The default compilation mode
TypedSetting<CompilationMode> compilationModeSetting("compilationmode", "The default compilation mode", CompilationMode::Auto, makeCompilationModeType());
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CompilationMode getCompilationMode()
// The setting's value
{
    return compilationModeSetting.get();
}
//---------------------------------------------------------------------------
CompilationMode resolveCompilationMode(CompilationMode requested)
// Auto becomes the setting, and Adaptive when that is Auto as well
{
    if (requested != CompilationMode::Auto) return requested;
    CompilationMode mode = getCompilationMode();
    return (mode == CompilationMode::Auto) ? CompilationMode::Adaptive : mode;
}
//---------------------------------------------------------------------------
bool hasOwnBackend(CompilationMode mode)
// Every mode but C; Auto and Heuristic resolve to modes that have one
{
    return mode != CompilationMode::C;
}
//---------------------------------------------------------------------------
std::unique_ptr<Backend> createBackend(CompilationMode mode)
// C runs on the VM until it has a backend of its own
{
    if (static_cast<uint32_t>(mode) > static_cast<uint32_t>(CompilationMode::Optimized))
        throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage("cts/backend/CompilationMode.cpp", "invalid compilation mode {0}"), static_cast<uint32_t>(mode)));
    if (mode == CompilationMode::DestinationDriven) return std::make_unique<DDCGBackend>();
    if (mode == CompilationMode::Adaptive) return std::make_unique<AdaptiveBackend>();
    if (mode == CompilationMode::Cheap) return std::make_unique<LLVMBackend>(true);
    if (mode == CompilationMode::Optimized) return std::make_unique<LLVMBackend>(false);
    return std::make_unique<VMBackend>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
