#include "cts/ir/IRValueBuffer.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The first allocation: enough for the records of a typical statement
constexpr uint64_t initialCapacity = 16384;
}
//---------------------------------------------------------------------------
uint32_t IRValueBuffer::grow(uint64_t length)
// Appends length bytes and returns their offset
{
    if (length > limit - used) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage("cts/ir/IRValueBuffer.cpp", "IR program too large"));
    uint64_t offset = used;
    if (used + length > capacity) {
        uint64_t fresh = std::min(std::max({capacity * 2, used + length, initialCapacity}), limit);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[fresh]);
        if (used) memcpy(grown.get(), bytes.get(), used);
        bytes = std::move(grown);
        capacity = fresh;
    }
    used += length;
    return static_cast<uint32_t>(offset);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
