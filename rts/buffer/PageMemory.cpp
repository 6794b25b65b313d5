#include "rts/buffer/PageMemory.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Are both addresses aligned to 8 bytes?
bool wordAligned(const void* a, const void* b)
// One test of the low bits of both
{
    return !((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) & 7);
}
//---------------------------------------------------------------------------
/// One unit of a relaxed atomic copy
template <typename T>
void copyUnit(unsigned char* destination, const unsigned char* source)
// Load and store are relaxed
{
    __atomic_store_n(reinterpret_cast<T*>(destination), __atomic_load_n(reinterpret_cast<const T*>(source), __ATOMIC_RELAXED), __ATOMIC_RELAXED);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PageMemory::copyAtomically(void* destination, const void* source, size_t length)
// Words while both sides stay aligned, bytes otherwise
{
    auto* to = static_cast<unsigned char*>(destination);
    auto* from = static_cast<const unsigned char*>(source);
    if (to <= from || to >= from + length) {
        size_t done = 0;
        while (done < length) {
            if (length - done >= 8 && wordAligned(to + done, from + done)) {
                copyUnit<uint64_t>(to + done, from + done);
                done += 8;
            } else {
                copyUnit<uint8_t>(to + done, from + done);
                done += 1;
            }
        }
        return;
    }
    // The destination overlaps the source's end: from the top down
    size_t left = length;
    while (left) {
        if (left >= 8 && wordAligned(to + left - 8, from + left - 8)) {
            copyUnit<uint64_t>(to + left - 8, from + left - 8);
            left -= 8;
        } else {
            copyUnit<uint8_t>(to + left - 1, from + left - 1);
            left -= 1;
        }
    }
}
//---------------------------------------------------------------------------
void PageMemory::fill(void* destination, uint8_t value, size_t length)
// Atomic stores of the byte, by words where aligned, in a ThreadSanitizer build
{
    if constexpr (!atomicAccesses) {
        memset(destination, value, length);
    } else {
        auto* to = static_cast<unsigned char*>(destination);
        uint64_t word = value * 0x0101010101010101ull;
        size_t done = 0;
        while (done < length) {
            if (length - done >= 8 && wordAligned(to + done, to + done)) {
                __atomic_store_n(reinterpret_cast<uint64_t*>(to + done), word, __ATOMIC_RELAXED);
                done += 8;
            } else {
                __atomic_store_n(to + done, value, __ATOMIC_RELAXED);
                done += 1;
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
