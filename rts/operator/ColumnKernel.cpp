/*
 * Packs the non-NULL values of a column chunk densely into a caller's buffer and carries
 * collations through kernel calls as two plain 64-bit words. gatherNonNull turns the run-time
 * width into a template instance that does the copying. The buffer needs room for all rows of the
 * chunk, NULL ones included, which growValues can provide beforehand. The two words do not record
 * which form they hold, so they must be read back with the accessor matching the function that
 * made them.
 */
#include "rts/operator/ColumnKernel.hpp"
#include "infra/util/Collation.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Copies the non-NULL values of width bytes; stride 1 has its own loop
template <unsigned width>
uint32_t gatherColumnValues(const ColumnChunk& chunk, uint8_t* out, bool& hasNull)
// Each value is stored and the cursor advances by the 0 or 1 of its indicator
{
    auto values = static_cast<const uint8_t*>(chunk.values);
    if (!chunk.nulls) {
        hasNull = false;
        // Widening before the multiplication matters: 2^28 rows of 16 bytes would wrap to 0 in 32
        // bits. An empty chunk skips the copy, so its pointers may be null.
        if (chunk.count) std::memcpy(out, values, static_cast<size_t>(chunk.count) * width);
        return chunk.count;
    }
    // With nullBit 11, row 0's indicator is bit 3 of byte 1, so mask is 8. Later rows move by
    // whole bytes and keep the same mask.
    const uint8_t* byte = chunk.nulls + (chunk.nullBit >> 3);
    const uint8_t mask = static_cast<uint8_t>(1u << (chunk.nullBit & 7));
    uint32_t written = 0;
    if (chunk.nullStride == 1) {
        for (uint32_t row = 0; row < chunk.count; ++row) {
            // A NULL row's bytes are stored too, but the cursor stays and the next row overwrites
            // them: for 5, NULL, 7 written goes 1, 1, 2. After a trailing NULL, leftover bytes
            // stand behind the returned count.
            std::memcpy(out + static_cast<size_t>(written) * width, values + static_cast<size_t>(row) * width, width);
            written += !(byte[row] & mask);
        }
    } else {
        // In 32 bits the unsigned row would make a negative stride a huge positive offset; in
        // signed 64 bits, row 2 at stride -1 gives -2.
        int64_t stride = chunk.nullStride;
        for (uint32_t row = 0; row < chunk.count; ++row) {
            std::memcpy(out + static_cast<size_t>(written) * width, values + static_cast<size_t>(row) * width, width);
            written += !(byte[row * stride] & mask);
        }
    }
    hasNull = written != chunk.count;
    return written;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
KernelCollation KernelCollation::packed(const std::array<uint8_t, 16>& collation)
// The 16 bytes as two words
{
    KernelCollation result;
    std::memcpy(&result.first, collation.data(), 8);
    std::memcpy(&result.second, collation.data() + 8, 8);
    return result;
}
//---------------------------------------------------------------------------
KernelCollation KernelCollation::resolved(const ResolvedCollation& collation)
// The locale address, then the mask
{
    return {reinterpret_cast<uint64_t>(collation.locale), collation.mask};
}
//---------------------------------------------------------------------------
KernelCollation KernelCollation::locale(const LocaleRecord* locale)
// The second word is not read
{
    return {reinterpret_cast<uint64_t>(locale), 0};
}
//---------------------------------------------------------------------------
std::array<uint8_t, 16> KernelCollation::asPacked() const
// The two words as bytes
{
    std::array<uint8_t, 16> result;
    std::memcpy(result.data(), &first, 8);
    std::memcpy(result.data() + 8, &second, 8);
    return result;
}
//---------------------------------------------------------------------------
ResolvedCollation KernelCollation::asResolved() const
// The inverse of resolved
{
    // The address is borrowed, so the locale record must outlive these words.
    return {reinterpret_cast<const LocaleRecord*>(first), static_cast<uint32_t>(second)};
}
//---------------------------------------------------------------------------
namespace columnkernel {
//---------------------------------------------------------------------------
void growValues(std::vector<uint8_t>& values, uint64_t bytes)
// One resize at most; resize zero-fills
{
    // The size is a high-water mark, not the number of values held. Growing may reallocate, so
    // take data() afterwards.
    if (values.size() < bytes) values.resize(bytes);
}
//---------------------------------------------------------------------------
uint32_t gatherNonNull(const ColumnChunk& chunk, unsigned width, uint8_t* out, bool& hasNull)
// One loop per width, so that every copy has a constant size
{
    switch (width) {
        case 1: return gatherColumnValues<1>(chunk, out, hasNull);
        case 2: return gatherColumnValues<2>(chunk, out, hasNull);
        case 4: return gatherColumnValues<4>(chunk, out, hasNull);
        case 8: return gatherColumnValues<8>(chunk, out, hasNull);
        default: return gatherColumnValues<16>(chunk, out, hasNull);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
