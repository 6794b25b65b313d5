#include "rts/runtime/types/BitRuntime.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bits of a bit-string value and their count
struct BitRuntimeBits {
    /// The first data byte
    const uint8_t* data;
    /// The data bytes present
    uint32_t available;
    /// The bit count
    uint32_t bits;
};
//---------------------------------------------------------------------------
/// Locates the bits of a value; a count of -1 is read from the data
BitRuntimeBits bitRuntimeBitsOf(const RuntimeString& value, int32_t bits)
// A value too short for its count field has no bits
{
    auto data = reinterpret_cast<const uint8_t*>(value.data());
    uint32_t length = value.length();
    if (bits >= 0) return {data, length, static_cast<uint32_t>(bits)};
    if (length < 4) return {data, 0, 0};
    uint32_t count;
    std::memcpy(&count, data, 4);
    return {data + 4, length - 4, count};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int32_t BitRuntime::compare(RuntimeString a, RuntimeString b, int32_t aBits, int32_t bBits)
// Counts first, then the bytes; the lowest differing bit of the first differing byte decides
{
    BitRuntimeBits x = bitRuntimeBitsOf(a, aBits), y = bitRuntimeBitsOf(b, bBits);
    int32_t result = 0;
    if (x.bits != y.bits) {
        result = (x.bits < y.bits) ? -1 : 1;
    } else {
        uint32_t bytes = x.bits / 8 + ((x.bits % 8) != 0);
        for (uint32_t index = 0; index < bytes; ++index) {
            uint8_t u = (index < x.available) ? x.data[index] : 0, v = (index < y.available) ? y.data[index] : 0;
            if (u == v) continue;
            uint8_t lowest = static_cast<uint8_t>((u ^ v) & -(u ^ v));
            result = (u & lowest) ? 1 : -1;
            break;
        }
    }
    RuntimeString::releaseTemporary(a);
    RuntimeString::releaseTemporary(b);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
