#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// Integers of the wire protocol: big-endian, at any alignment
//---------------------------------------------------------------------------
/// Stores a 16-bit integer in network order
inline void storeNetwork16(char* target, uint16_t value) {
    value = __builtin_bswap16(value);
    std::memcpy(target, &value, sizeof(value));
}
/// Stores a 32-bit integer in network order
inline void storeNetwork32(char* target, uint32_t value) {
    value = __builtin_bswap32(value);
    std::memcpy(target, &value, sizeof(value));
}
/// Loads a 16-bit integer in network order
inline uint16_t loadNetwork16(const char* source) {
    uint16_t value;
    std::memcpy(&value, source, sizeof(value));
    return __builtin_bswap16(value);
}
/// Loads a 32-bit integer in network order
inline uint32_t loadNetwork32(const char* source) {
    uint32_t value;
    std::memcpy(&value, source, sizeof(value));
    return __builtin_bswap32(value);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
