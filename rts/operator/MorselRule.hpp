#pragma once
//---------------------------------------------------------------------------
#include <algorithm>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The items the next morsel takes of the remaining ones, for the jobs that
/// hand out contiguous ranges: a full morsel while at least two are left,
/// then the last stretch in halves, so that the final morsels of a parallel
/// step stay balanced. With morsel size m and r items left: m when r >= 2m,
/// r / 2 (rounded down) when m < r < 2m, all r otherwise.
constexpr uint64_t morselTake(uint64_t remaining, uint64_t morselSize) {
    if (remaining / 2 >= morselSize) return morselSize;
    if (remaining > morselSize) return remaining / 2;
    return remaining;
}
//---------------------------------------------------------------------------
/// The smallest morsel of the scans whose static morsels take a thousandth of their items
inline constexpr uint32_t minThousandthMorselSize = 1000;
/// The largest such morsel
inline constexpr uint32_t maxThousandthMorselSize = 20000;
/// The static morsel size of the scans of tuple positions and system-table
/// rows: a thousandth of the items, between 1,000 and 20,000
constexpr uint32_t thousandthMorselSize(uint64_t items) { return static_cast<uint32_t>(std::clamp<uint64_t>(items / 1000, minThousandthMorselSize, maxThousandthMorselSize)); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
