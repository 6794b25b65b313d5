#pragma once
//---------------------------------------------------------------------------
#include "rts/storage/TileFormat.hpp"
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::tilestest {
//---------------------------------------------------------------------------
/// Sets tuplespertileshift for a scope and resets it afterwards
class TileShift {
    public:
    /// Constructor
    explicit TileShift(uint32_t shift) { tuplesPerTileShiftSetting.set(std::to_string(shift)); }
    /// Destructor
    ~TileShift() { tuplesPerTileShiftSetting.reset(); }
    TileShift(const TileShift&) = delete;
    TileShift& operator=(const TileShift&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
