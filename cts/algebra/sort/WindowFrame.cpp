/*
 * Gives window frames their plan JSON form and compares them. FrameSpec handles its mode and
 * exclusion itself and passes each end of the frame on to FrameBound. The same visit functions
 * serve reading and writing, and only the resets to defaults depend on the direction. The name
 * tables are indexed by enum value, so their entries must stay in the order of the enums in the
 * header.
 */
#include "cts/algebra/sort/WindowFrame.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include <iterator>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The plan names of the frame modes
constexpr const char* frameModeNames[] = {"range", "rows", "groups"};
/// The plan names of the frame exclusions
constexpr const char* frameExclusionNames[] = {"none", "currentrow", "group", "ties"};
/// The plan names of the bound modes
constexpr const char* boundModeNames[] = {"unbounded", "preceding", "currentrow", "following"};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* frameModeName(uint32_t mode)
// Null past the last mode
{
    // The range check precedes the indexing: code 2 gives "groups", code 3 gives null.
    return (mode < std::size(frameModeNames)) ? frameModeNames[mode] : nullptr;
}
//---------------------------------------------------------------------------
const char* frameExclusionName(uint32_t exclusion)
// Null past the last exclusion
{
    return (exclusion < std::size(frameExclusionNames)) ? frameExclusionNames[exclusion] : nullptr;
}
//---------------------------------------------------------------------------
const char* boundModeName(uint32_t mode)
// Null past the last mode
{
    return (mode < std::size(boundModeNames)) ? boundModeNames[mode] : nullptr;
}
//---------------------------------------------------------------------------
void FrameBound::visit(const PlanSerializer& serializer, Operator* owner)
// An absent mode reads as unbounded
{
    // The reset has to come before the optional member is read; placed after it, it would
    // overwrite the mode just read.
    if (serializer.isReading()) mode = BoundMode::Unbounded;
    serializer.member("mode", &mode, readJsonEnum<BoundMode, boundModeName>, writeJsonEnum<BoundMode, boundModeName>, JSONSerializer::Optional);
    serializer.expression("value", value, owner, true);
}
//---------------------------------------------------------------------------
bool FrameBound::equals(const FrameBound& other) const
// Plain expression equality: offsets are constants in practice
{
    // The negations reduce both pointers to present or absent, so an offset on one side only means
    // unequal. Past this line both values are set or both are null, which is why the next line
    // tests just one before dereferencing the other.
    if (mode != other.mode || !value != !other.value) return false;
    return !value || value->equalsGuarded(*other.value);
}
//---------------------------------------------------------------------------
void FrameSpec::visit(const PlanSerializer& serializer, Operator* owner)
// Absent modes read as the defaults
{
    // Limited to reading, because when writing these fields hold the very values to be written.
    if (serializer.isReading()) {
        mode = FrameMode::Range;
        exclusion = FrameExclusion::None;
    }
    // The key "range" holds the mode, whatever it is: a frame counted in rows has "rows" under
    // "range".
    serializer.member("range", &mode, readJsonEnum<FrameMode, frameModeName>, writeJsonEnum<FrameMode, frameModeName>, JSONSerializer::Optional);
    serializer.member("exclude", &exclusion, readJsonEnum<FrameExclusion, frameExclusionName>, writeJsonEnum<FrameExclusion, frameExclusionName>, JSONSerializer::Optional);
    // Each bound gets a record of its own, since both ends use the same member names "mode" and
    // "value".
    serializer.record("start", false, [&](const PlanSerializer& bound) { start.visit(bound, owner); });
    serializer.record("end", false, [&](const PlanSerializer& bound) { end.visit(bound, owner); });
}
//---------------------------------------------------------------------------
bool FrameSpec::equals(const FrameSpec& other) const
// Modes first, then the bounds
{
    return mode == other.mode && exclusion == other.exclusion && start.equals(other.start) && end.equals(other.end);
}
//---------------------------------------------------------------------------
void FrameSpec::setOwner(Operator* owner)
// Both offsets, when present
{
    // This is called on the ExpressionPtr itself, not through it, so an empty slot is not
    // dereferenced here.
    start.value.setParent(owner);
    end.value.setParent(owner);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
