#pragma once
//---------------------------------------------------------------------------
#include <bit>
#include <cstdint>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Reads a field of a trivially copyable type at p, in the machine's byte
/// order; no alignment needed (log-record payloads pack their fields)
template <typename T>
T loadField(const void* p) {
    T value;
    memcpy(&value, p, sizeof(T));
    return value;
}
//---------------------------------------------------------------------------
/// Writes a field of a trivially copyable type at p; no alignment needed
template <typename T>
void storeField(void* p, T value) {
    memcpy(p, &value, sizeof(T));
}
//---------------------------------------------------------------------------
/// The little-endian 32-bit word at p; no alignment needed
inline uint32_t loadLittleEndian32(const void* p) {
    uint32_t result;
    memcpy(&result, p, 4);
    if constexpr (std::endian::native == std::endian::big) result = __builtin_bswap32(result);
    return result;
}
//---------------------------------------------------------------------------
/// Stores value as a little-endian 32-bit word at p; no alignment needed
inline void storeLittleEndian32(void* p, uint32_t value) {
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    memcpy(p, &value, 4);
}
//---------------------------------------------------------------------------
/// The little-endian 64-bit word at p; no alignment needed
inline uint64_t loadLittleEndian64(const void* p) {
    uint64_t result;
    memcpy(&result, p, 8);
    if constexpr (std::endian::native == std::endian::big) result = __builtin_bswap64(result);
    return result;
}
//---------------------------------------------------------------------------
/// Stores value as a little-endian 64-bit word at p; no alignment needed
inline void storeLittleEndian64(void* p, uint64_t value) {
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    memcpy(p, &value, 8);
}
//---------------------------------------------------------------------------
/// The 0 to 8 bytes at p as a zero-extended little-endian value. Reads the
/// range only (two overlapping 4-byte loads, or up to three single bytes),
/// so a range at the end of an allocation is safe for every memory checker.
inline uint64_t loadPartialWord(const void* p, uint64_t length) {
    auto bytes = static_cast<const unsigned char*>(p);
    if (length >= 4) return uint64_t(loadLittleEndian32(bytes)) | (uint64_t(loadLittleEndian32(bytes + length - 4)) << (8 * (length - 4)));
    if (!length) return 0;
    uint64_t middle = length / 2;
    return uint64_t(bytes[0]) | (uint64_t(bytes[middle]) << (8 * middle)) | (uint64_t(bytes[length - 1]) << (8 * (length - 1)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
