#pragma once
//---------------------------------------------------------------------------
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
}
//---------------------------------------------------------------------------
