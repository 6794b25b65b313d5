#pragma once
//---------------------------------------------------------------------------
#include <bit>
#include <cstdint>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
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
/// Builds with a sanitizer that checks memory accesses: loads beside a range
/// are reported there, so range-only paths replace the wide loads
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizedMemoryAccesses = true;
#else
inline constexpr bool sanitizedMemoryAccesses = false;
#endif
//---------------------------------------------------------------------------
/// The 1 to 7 bytes at p as a zero-extended little-endian value, read by one
/// 8-byte load that stays inside the 64-byte blocks holding the range. Such a
/// block never straddles a page, so the load cannot fault; it reads bytes
/// beside the range on purpose (masked out). Sanitized builds read the range
/// only.
inline uint64_t loadPartialWord(const void* p, uint64_t length) {
    auto bytes = static_cast<const unsigned char*>(p);
    if constexpr (sanitizedMemoryAccesses) {
        uint64_t word = 0;
        for (uint64_t index = 0; index < length; ++index) word |= uint64_t(bytes[index]) << (8 * index);
        return word;
    } else {
        bool nearBlockEnd = (reinterpret_cast<uintptr_t>(bytes) & 63) > 56;
        uint64_t word;
        __builtin_memcpy(&word, nearBlockEnd ? bytes + length - 8 : bytes, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        return nearBlockEnd ? word >> (64 - 8 * length) : word & (~uint64_t(0) >> (64 - 8 * length));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
