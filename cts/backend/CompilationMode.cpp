/*
 * Holds the default compilation mode as a setting and turns a caller's request into the mode to
 * use. A request passes through resolveCompilationMode first, which reads the setting only for
 * Auto; its result is what compilesSlowly expects.
 */
#include "cts/backend/CompilationMode.hpp"
#include "infra/util/Setting.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The values of compilationmode with their keys, Auto first
std::unique_ptr<SettingType<CompilationMode>> makeCompilationModeType()
// The value type of compilationmode
{
    // The one-letter keys differ by case alone in two pairs: 'A' is Auto but 'a' Adaptive, and 'C'
    // is C but 'c' Cheap. A new key must keep that distinction.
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
    // May return Auto, which names no backend; resolveCompilationMode replaces it.
    return compilationModeSetting.get();
}
//---------------------------------------------------------------------------
CompilationMode resolveCompilationMode(CompilationMode requested)
// Auto becomes the setting, and Adaptive when that is Auto as well
{
    if (requested != CompilationMode::Auto) return requested;
    // Read once, so that the test and the result agree even if the setting changes in between.
    CompilationMode mode = getCompilationMode();
    // With Auto requested, a setting of Cheap gives Cheap, and a setting of Auto gives Adaptive.
    return (mode == CompilationMode::Auto) ? CompilationMode::Adaptive : mode;
}
//---------------------------------------------------------------------------
bool compilesSlowly(CompilationMode mode)
// The bytecode VM and the own machine code compile in about linear time
{
    // Heuristic counts as slow because it may still pick Cheap or Optimized.
    switch (mode) {
        case CompilationMode::Heuristic:
        case CompilationMode::C:
        case CompilationMode::Cheap:
        case CompilationMode::Optimized: return true;
        // Unresolved Auto also lands here and yields false even when the setting is Optimized,
        // hence the need to resolve first. A newly added mode counts as fast until it is listed
        // above.
        default: return false;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
