#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The logical join types, in mirrored pairs: a right-hand type behaves as
/// its left-hand twin with the inputs exchanged
enum class JoinType : uint8_t {
    Inner = 0,
    LeftOuter = 1,
    RightOuter = 2,
    FullOuter = 3,
    LeftSemi = 4,
    RightSemi = 5,
    LeftAnti = 6,
    RightAnti = 7,
    LeftMark = 8,
    RightMark = 9,
    LeftSingle = 10,
    RightSingle = 11,
    LeftSingleInner = 12,
    RightSingleInner = 13
};
/// The number of join types
inline constexpr unsigned joinTypeCount = 14;
/// The plan name of a join type ("leftouter"), null past the last type
const char* joinTypeName(uint32_t type);
/// The type with left and right exchanged
JoinType mirrorJoinType(JoinType type);
//---------------------------------------------------------------------------
/// The physical join methods; "auto" until the optimizer chooses
enum class JoinMethod : uint8_t {
    Auto = 0,
    BlockNestedLoop = 1,
    Hash = 2,
    IndexNestedLoop = 3,
    Band = 4,
    KdBand = 5
};
/// The number of join methods
inline constexpr unsigned joinMethodCount = 6;
/// The plan name of a join method ("indexnl"), null past the last method
const char* joinMethodName(uint32_t method);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
