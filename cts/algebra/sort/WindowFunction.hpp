#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The functions that exist only as window operations; the values are stable
enum class WindowFunction : uint32_t {
    RowNumber = 0,
    Rank = 1,
    DenseRank = 2,
    PercentRank = 3,
    CumeDist = 4,
    /// The bucket number; the operation's value is the number of buckets
    Ntile = 5,
    /// The value of an earlier row; the operation's index is the offset, its default the value past the partition
    Lag = 6,
    /// The value of a later row; operands as lag
    Lead = 7,
    /// The value at the frame's first row
    FirstValue = 8,
    /// The value at the frame's last row
    LastValue = 9,
    /// The value at a row of the frame; the operation's index is the position
    NthValue = 10
};
/// The number of window functions
inline constexpr unsigned windowFunctionCount = 11;
/// The plan name of a window function ("rownumber"), null past the last function
const char* windowFunctionName(uint32_t function);
/// The number of value-index arguments a window function carries (0 to 2);
/// the functions read their operands from the operation's expressions
uint32_t windowFunctionArgumentCount(WindowFunction function);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
