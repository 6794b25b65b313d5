#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/CrcHashMap.hpp"
#include <cstdint>
#include <deque>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Everything one compile of the machine-code backend produces and its code
/// refers to while it may run
struct DDCGModule {
    /// The code of all functions of the module
    CodeBuffer code;
    /// Global IR position -> the module's copy of the global's bytes; the
    /// code embeds their addresses, so the copies never move or shrink
    CrcHashMap<uint32_t, std::vector<uint8_t>> globalData;
    /// Texts printed by traced code; the code holds their addresses
    std::deque<std::string> traceStrings;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
