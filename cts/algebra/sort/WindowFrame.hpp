#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Operator;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// What the bounds of a window frame count in
enum class FrameMode : uint32_t {
    /// Value distance in the order
    Range = 0,
    /// Rows
    Rows = 1,
    /// Groups of rows equal in the order
    Groups = 2
};
/// The plan name of a frame mode ("rows"), null past the last mode
const char* frameModeName(uint32_t mode);
//---------------------------------------------------------------------------
/// Which rows around the current one a window frame leaves out
enum class FrameExclusion : uint32_t {
    None = 0,
    CurrentRow = 1,
    Group = 2,
    Ties = 3
};
/// The plan name of a frame exclusion ("currentrow"), null past the last one
const char* frameExclusionName(uint32_t exclusion);
//---------------------------------------------------------------------------
/// Where a window frame starts or ends
enum class BoundMode : uint32_t {
    Unbounded = 0,
    /// An offset before the current row
    Preceding = 1,
    CurrentRow = 2,
    /// An offset after the current row
    Following = 3
};
/// The plan name of a bound mode ("following"), null past the last mode
const char* boundModeName(uint32_t mode);
//---------------------------------------------------------------------------
/// One end of a window frame
struct FrameBound {
    /// The kind of bound
    BoundMode mode = BoundMode::Unbounded;
    /// The offset of a preceding or following bound; parent is the window
    ExpressionPtr value;

    /// The members in plan JSON: "mode", then "value" when present; owner parents the value
    void visit(const PlanSerializer& serializer, Operator* owner);
    /// Same mode, and both offsets absent or equal (without IU mapping)?
    bool equals(const FrameBound& other) const;
};
//---------------------------------------------------------------------------
/// The frame of a window operation: the rows around the current one that it reads
struct FrameSpec {
    /// What the bounds count in
    FrameMode mode = FrameMode::Range;
    /// The rows left out
    FrameExclusion exclusion = FrameExclusion::None;
    /// The start
    FrameBound start;
    /// The end
    FrameBound end;

    /// The members in plan JSON: "range", "exclude", "start", "end"; reading
    /// starts from the default frame; owner parents the offsets
    void visit(const PlanSerializer& serializer, Operator* owner);
    /// Same modes and exclusion, and equal bounds?
    bool equals(const FrameSpec& other) const;
    /// Makes owner the parent of both offsets
    void setOwner(Operator* owner);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
