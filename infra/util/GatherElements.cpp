/*
 * Copies fixed-width elements picked by an index list into a dense output, deciding once per call
 * how to copy. Widths 1 to 16 go through a table of template instances, where memcpy gets a
 * constant size that the compiler can expand inline. Wider elements take a plain loop with a
 * run-time size. The two paths write in opposite orders, which gives the same result only because
 * source and destination must not overlap.
 */
#include "infra/util/GatherElements.hpp"
#include <cstring>
#include <iterator>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Gathers elements of a fixed width, copies of known size
using GatherKernel = void (*)(unsigned char* destination, const unsigned char* source, const uint32_t* indices, uint64_t count);
//---------------------------------------------------------------------------
template <unsigned width>
void gatherFixed(unsigned char* destination, const unsigned char* source, const uint32_t* indices, uint64_t count)
// Gathers from the last index down, eight elements per pass, then an unrolled tail
{
    // The index is widened before the multiplication: at width 16, index 2^28 gives byte offset
    // 2^32, which would wrap to 0 in 32 bits.
    auto copy = [&](uint64_t i) { std::memcpy(destination + i * width, source + uint64_t(indices[i]) * width, width); };
    uint64_t remaining = count;
    // With count 19, two passes copy elements 18 to 11 and 10 to 3, leaving remaining at 3.
    for (; remaining >= 8; remaining -= 8) {
        copy(remaining - 1);
        copy(remaining - 2);
        copy(remaining - 3);
        copy(remaining - 4);
        copy(remaining - 5);
        copy(remaining - 6);
        copy(remaining - 7);
        copy(remaining - 8);
    }
    // What is left is the front of the output, so remaining is also the bound of the open
    // positions: 3 enters at copy(2) and falls through to copy(0).
    switch (remaining) {
        case 7: copy(6); [[fallthrough]];
        case 6: copy(5); [[fallthrough]];
        case 5: copy(4); [[fallthrough]];
        case 4: copy(3); [[fallthrough]];
        case 3: copy(2); [[fallthrough]];
        case 2: copy(1); [[fallthrough]];
        case 1: copy(0); [[fallthrough]];
        case 0: break;
    }
}
//---------------------------------------------------------------------------
template <unsigned... widths>
constexpr GatherKernel kernelTable[] = {nullptr, gatherFixed<widths>...};
//---------------------------------------------------------------------------
/// The kernels of the widths 1 to 16, indexed by width
constexpr auto& kernels = kernelTable<1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t gatherElements(uint32_t width, void* destination, const void* source, const uint32_t* indices, uint64_t count)
// Copies the elements picked by indices into a dense output
{
    // This also keeps the null entry at index 0 of the table from being called.
    if (!width) return 0;
    auto* out = static_cast<unsigned char*>(destination);
    auto* in = static_cast<const unsigned char*>(source);
    // The null entry makes the table 17 long, so width 16 still has a kernel and 17 is the first
    // to take the loop.
    if (width < std::size(kernels)) {
        kernels[width](out, in, indices, count);
    } else {
        for (uint64_t i = 0; i < count; ++i) std::memcpy(out + i * width, in + uint64_t(indices[i]) * width, width);
    }
    return count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
