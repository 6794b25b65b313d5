#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// Integers of the wire protocol: big-endian, at any alignment
//---------------------------------------------------------------------------
/// The 16-bit big-endian integer at p; no alignment needed
inline uint16_t loadNetwork16(const void* p) {
    uint16_t value;
    memcpy(&value, p, 2);
    return __builtin_bswap16(value);
}
/// The 32-bit big-endian integer at p; no alignment needed
inline uint32_t loadNetwork32(const void* p) {
    uint32_t value;
    memcpy(&value, p, 4);
    return __builtin_bswap32(value);
}
/// Stores a 16-bit integer big-endian at p
inline void storeNetwork16(void* p, uint16_t value) {
    value = __builtin_bswap16(value);
    memcpy(p, &value, 2);
}
/// Stores a 32-bit integer big-endian at p
inline void storeNetwork32(void* p, uint32_t value) {
    value = __builtin_bswap32(value);
    memcpy(p, &value, 4);
}
/// The 16-bit host-order integer at p; no alignment needed
inline uint16_t loadHost16(const void* p) {
    uint16_t value;
    memcpy(&value, p, 2);
    return value;
}
/// The 32-bit host-order integer at p; no alignment needed
inline uint32_t loadHost32(const void* p) {
    uint32_t value;
    memcpy(&value, p, 4);
    return value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
