#include "rts/runtime/selection/block/BlockBuilder.hpp"
#include "rts/operator/ColumnKernel.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/TypeLogic.hpp"
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace block;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What the choice of one column knows: the distinct values and their bounds
struct ColumnFacts {
    /// The physical class
    PhysicalClass physicalClass;
    /// The width of a plain value
    uint32_t width;
    /// The number of tuples
    uint32_t tupleCount;
    /// The number of distinct non-NULL values
    uint32_t distinctCount;
    /// Is some tuple NULL?
    bool hasNull;
    /// The distinct values, ascending in the kernel's order
    const uint8_t* distinct;
    /// Strings: the sum and the maximum of the distinct strings' lengths
    uint64_t stringBytes = 0, longestString = 0;
    /// Does the class order its 128-bit values as signed integers?
    bool integer128 = false;
};
//---------------------------------------------------------------------------
/// The current choice of a column and the rule that replaces it
class Choice {
    /// The kind requested, if any
    std::optional<BlockCompression> requested;

    public:
    /// The choice so far
    BlockStorageChoice current;

    /// Constructor
    Choice(BlockStorageChoice first, std::optional<BlockCompression> requested) : requested(requested), current(first) {}
    /// A later candidate: without a request the strictly smaller one wins,
    /// with one the requested kind
    void offer(std::optional<BlockStorageChoice> candidate)
    // Ties keep the earlier choice
    {
        if (!candidate) return;
        if (requested ? candidate->kind == *requested : candidate->size < current.size) current = *candidate;
    }
};
//---------------------------------------------------------------------------
/// The bytes of a string value whose pointer word is relative to stringBase
const char* stringBytes(const RuntimeString& value, uint64_t stringBase)
// Inline bytes follow the length
{
    if (value.isInline()) return reinterpret_cast<const char*>(&value) + 4;
    return reinterpret_cast<const char*>((stringBase + value.word1) & RuntimeString::addressMask);
}
//---------------------------------------------------------------------------
/// A truncation candidate of width w of the signed integer classes
BlockStorageChoice truncation(uint32_t width, const ColumnFacts& facts)
// Truncated8 + log2(w), or its twin
{
    uint8_t first = kindByte(facts.hasNull ? BlockCompression::Truncated8N : BlockCompression::Truncated8);
    return {static_cast<BlockCompression>(first + std::countr_zero(width)), static_cast<uint64_t>(facts.tupleCount) * width};
}
//---------------------------------------------------------------------------
/// The smallest width of 1, 2, 4 bytes whose range keeps one spare value at
/// its bottom and holds [mn, mx]; 0 when none does
uint32_t smallestSignedWidth(int64_t mn, int64_t mx)
// [-127, 127], [-32767, 32767], [-2147483647, 2147483647]
{
    for (uint32_t width = 1; width <= 4; width *= 2) {
        int64_t limit = static_cast<int64_t>(allOnes(width) >> 1);
        if (mn >= -limit && mx <= limit) return width;
    }
    return 0;
}
//---------------------------------------------------------------------------
/// The class candidates of the signed integer classes 1 to 3
void offerSignedIntegers(Choice& choice, const ColumnFacts& facts, int64_t mn, int64_t mx, bool requested)
// Truncation, then the frame of reference over the exact range
{
    // smallint keeps -32768 in 4 bytes; integer's minimum has no width
    uint32_t width = smallestSignedWidth(mn, mx);
    if (width) {
        choice.offer(truncation(width, facts));
        if (requested) {
            for (uint32_t wider = width * 2; wider <= 4; wider *= 2) choice.offer(truncation(wider, facts));
        }
    }
    if (requested && !(facts.hasNull && mn == std::numeric_limits<int64_t>::min())) choice.offer(truncation(8, facts));
}
//---------------------------------------------------------------------------
/// Does every distinct double survive the 16-bit form exactly?
bool fitsHalfFloat(const ColumnFacts& facts, double mn, double mx)
// The NULL pattern 0xFFFF decodes to -131008
{
    if (facts.hasNull ? !(mn > -131008.0) : !(mn >= -131008.0)) return false;
    if (!(mx <= 131008.0)) return false;
    for (uint32_t index = 0; index < facts.distinctCount; ++index) {
        double value;
        std::memcpy(&value, facts.distinct + 8 * index, 8);
        uint16_t half = encodeHalfFloat(std::bit_cast<uint32_t>(static_cast<float>(value)));
        if (!(halfFloatValue(half) == value)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
/// Does every distinct double survive a 32-bit float exactly?
bool fitsFloat(const ColumnFacts& facts, double mn)
// Negative infinity is the NULL sentinel
{
    if (facts.hasNull && !(mn >= -std::numeric_limits<double>::max())) return false;
    for (uint32_t index = 0; index < facts.distinctCount; ++index) {
        double value;
        std::memcpy(&value, facts.distinct + 8 * index, 8);
        // A finite value beyond the float range has no float to convert to
        if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) return false;
        if (!(static_cast<double>(static_cast<float>(value)) == value)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
/// The kind and size of one column (the candidates in their order)
BlockStorageChoice chooseKind(const ColumnFacts& facts, const ValueSummary& bounds, std::optional<BlockCompression> requested)
// Dictionary first, then single, uncompressed and the class's own kinds
{
    const uint32_t n = facts.distinctCount, rows = facts.tupleCount;
    if (!n && facts.hasNull) return {BlockCompression::AllNull, 0};

    // The dictionary: entries (or offsets and bytes), then the codes
    uint64_t entries;
    BlockCompression plainFamily = BlockCompression::Dictionary8, nullFamily = BlockCompression::Dictionary8N;
    if (facts.physicalClass == PhysicalClass::String) {
        uint64_t narrow = 4 + 4 * (static_cast<uint64_t>(n) + 1) + facts.stringBytes;
        bool wideRequested = requested && (isWideDictionary(plainKind(kindByte(*requested))));
        if (wideRequested || narrow >= (uint64_t(1) << 32)) {
            entries = 4 + 8 * (static_cast<uint64_t>(n) + 1) + facts.stringBytes;
            plainFamily = BlockCompression::WideDictionary8;
            nullFamily = BlockCompression::WideDictionary8N;
        } else {
            entries = narrow;
        }
    } else {
        entries = 4 + static_cast<uint64_t>(n) * facts.width;
    }
    std::optional<BlockStorageChoice> codes = chooseStorageWidth(plainFamily, nullFamily, n, rows, facts.hasNull, requested);
    Choice choice({codes->kind, entries + codes->size}, requested);

    if (n == 1 && !facts.hasNull) choice.current = {BlockCompression::Single, facts.physicalClass == PhysicalClass::String ? facts.longestString + 4 : facts.width};
    if (!facts.hasNull && (facts.physicalClass != PhysicalClass::String || facts.longestString <= RuntimeString::inlineCapacity)) choice.offer(BlockStorageChoice{BlockCompression::Uncompressed, static_cast<uint64_t>(rows) * facts.width});
    if (!n) return choice.current;

    switch (facts.physicalClass) {
        case PhysicalClass::Bool:
        case PhysicalClass::UInt32:
        case PhysicalClass::UInt64: {
            uint64_t mn = loadUnsigned(bounds.min, 8), mx = loadUnsigned(bounds.max, 8);
            choice.offer(chooseStorageWidth(BlockCompression::Truncated8, BlockCompression::Truncated8N, mx, rows, facts.hasNull, requested));
            choice.offer(chooseStorageWidth(BlockCompression::Offset8, BlockCompression::Offset8N, mx - mn, rows, facts.hasNull, requested));
            break;
        }
        case PhysicalClass::Int16:
        case PhysicalClass::Int32:
        case PhysicalClass::Int64: {
            int64_t mn = loadSigned(bounds.min, 8), mx = loadSigned(bounds.max, 8);
            offerSignedIntegers(choice, facts, mn, mx, requested.has_value());
            choice.offer(chooseStorageWidth(BlockCompression::Offset8, BlockCompression::Offset8N, static_cast<uint64_t>(mx) - static_cast<uint64_t>(mn), rows, facts.hasNull, requested));
            break;
        }
        case PhysicalClass::Data128: {
            if (!facts.integer128) break;
            // Both bounds must be 64-bit values sign-extended to 128 bits
            int64_t mn = loadSigned(bounds.min, 8), mx = loadSigned(bounds.max, 8);
            if (loadSigned(bounds.min + 8, 8) != (mn >> 63) || loadSigned(bounds.max + 8, 8) != (mx >> 63)) break;
            uint32_t width = smallestSignedWidth(mn, mx);
            if (!width && !(facts.hasNull && mn == std::numeric_limits<int64_t>::min())) width = 8;
            if (width) choice.offer(truncation(width, facts));
            break;
        }
        case PhysicalClass::Double: {
            double mn, mx;
            std::memcpy(&mn, bounds.min, 8);
            std::memcpy(&mx, bounds.max, 8);
            uint8_t twin = facts.hasNull ? blockNullTwinDistance : 0;
            if (fitsHalfFloat(facts, mn, mx))
                choice.offer(BlockStorageChoice{static_cast<BlockCompression>(kindByte(BlockCompression::Truncated16) + twin), 2 * static_cast<uint64_t>(rows)});
            else if (fitsFloat(facts, mn))
                choice.offer(BlockStorageChoice{static_cast<BlockCompression>(kindByte(BlockCompression::Truncated32) + twin), 4 * static_cast<uint64_t>(rows)});
            break;
        }
        default: break;
    }
    return choice.current;
}
//---------------------------------------------------------------------------
/// Is tuple i NULL in the chunk?
inline bool isNullRow(const ColumnChunk& chunk, uint32_t row) { return chunk.nulls && (chunk.nulls[static_cast<uint64_t>(row) * chunk.nullStride + (chunk.nullBit >> 3)] >> (chunk.nullBit & 7) & 1); }
//---------------------------------------------------------------------------
/// Writes the codes of a dictionary kind behind its entries
void writeCodes(uint8_t* out, uint32_t width, const uint32_t* codes, uint32_t rows, uint32_t n)
// Codes of NULL tuples (n) become all ones of the width
{
    uint64_t nullCode = allOnes(width);
    for (uint32_t row = 0; row < rows; ++row) storeLow(out + static_cast<uint64_t>(row) * width, codes[row] < n ? codes[row] : nullCode, width);
}
//---------------------------------------------------------------------------
/// Everything the region writer needs of one column
struct RegionInput {
    /// The column's facts
    const ColumnFacts& facts;
    /// The plain values
    const ColumnChunk& chunk;
    /// The type
    TypeWord type;
    /// The kernel
    const ColumnKernel& kernel;
    /// The frame-of-reference base as a 64-bit pattern
    uint64_t minimum;
};
//---------------------------------------------------------------------------
/// Writes the region of a dictionary kind
void writeDictionaryRegion(const RegionInput& input, uint8_t plain, bool nullTwin, uint8_t* region, std::vector<uint32_t>& codes)
// Count, entries (or offsets and bytes), then the codes
{
    const ColumnFacts& facts = input.facts;
    const uint32_t n = facts.distinctCount;
    std::memcpy(region, &n, 4);
    uint8_t* out = region + 4;
    if (facts.physicalClass == PhysicalClass::String) {
        uint32_t offsetWidth = isWideDictionary(plain) ? 8 : 4;
        uint8_t* bytes = out + offsetWidth * (static_cast<uint64_t>(n) + 1);
        uint64_t offset = 0;
        for (uint32_t entry = 0; entry < n; ++entry) {
            storeLow(out + static_cast<uint64_t>(entry) * offsetWidth, offset, offsetWidth);
            RuntimeString value;
            std::memcpy(&value, facts.distinct + 16 * static_cast<uint64_t>(entry), 16);
            if (value.length()) std::memcpy(bytes + offset, stringBytes(value, input.chunk.stringBase), value.length());
            offset += value.length();
        }
        storeLow(out + static_cast<uint64_t>(n) * offsetWidth, offset, offsetWidth);
        out = bytes + offset;
    } else {
        std::memcpy(out, facts.distinct, static_cast<uint64_t>(n) * facts.width);
        out += static_cast<uint64_t>(n) * facts.width;
    }
    codes.resize(facts.tupleCount);
    input.kernel.encode(input.type, KernelCollation{}, input.chunk, facts.distinct, n, codes.data(), nullTwin);
    writeCodes(out, codeWidth(plain), codes.data(), facts.tupleCount, n);
}
//---------------------------------------------------------------------------
/// Writes the region of a truncated kind of the double class
void writeFloatRegion(const RegionInput& input, uint8_t plain, bool nullTwin, uint8_t* region)
// Each value rounded to a float, then for 16 bits encoded
{
    const ColumnChunk& chunk = input.chunk;
    auto values = static_cast<const uint8_t*>(chunk.values);
    const bool half = plain == kindByte(BlockCompression::Truncated16);
    const uint32_t width = half ? 2 : 4;
    for (uint32_t row = 0; row < chunk.count; ++row) {
        // The value of a NULL row may be anything, so it is never converted
        uint32_t stored = half ? 0xFFFFu : 0xFF800000u;
        if (!nullTwin || !isNullRow(chunk, row)) {
            double value;
            std::memcpy(&value, values + 8 * static_cast<uint64_t>(row), 8);
            uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
            stored = half ? encodeHalfFloat(bits) : bits;
        }
        storeLow(region + static_cast<uint64_t>(row) * width, stored, width);
    }
}
//---------------------------------------------------------------------------
/// Writes the region of a truncated or offset kind of the integer classes
void writeNarrowRegion(const RegionInput& input, uint8_t plain, bool nullTwin, uint8_t* region)
// The low bytes of the value or of its distance from the minimum
{
    const ColumnChunk& chunk = input.chunk;
    const ColumnFacts& facts = input.facts;
    const uint32_t width = storedWidth(plain), classWidth = facts.width == 16 ? 8 : facts.width;
    const bool offsets = isOffset(plain), isSigned = isSignedClass(facts.physicalClass);
    const uint64_t minimum = offsets ? input.minimum : 0;
    const uint64_t sentinel = (offsets || !isSigned) ? allOnes(width) : signedMinimum(width);
    auto values = static_cast<const uint8_t*>(chunk.values);
    for (uint32_t row = 0; row < chunk.count; ++row) {
        // 128-bit values that reach here fit their low half
        const uint8_t* value = values + static_cast<uint64_t>(row) * facts.width;
        uint64_t stored = (isSigned ? static_cast<uint64_t>(loadSigned(value, classWidth)) : loadUnsigned(value, classWidth)) - minimum;
        if (nullTwin && isNullRow(chunk, row)) stored = sentinel;
        storeLow(region + static_cast<uint64_t>(row) * width, stored, width);
    }
}
//---------------------------------------------------------------------------
/// Writes the region of the chosen kind
void writeRegion(const RegionInput& input, BlockCompression kind, uint8_t* region, std::vector<uint32_t>& codes)
// By the kind
{
    const ColumnFacts& facts = input.facts;
    uint8_t plain = plainKind(kindByte(kind));
    bool nullTwin = isNullTwin(kindByte(kind));
    if (kind == BlockCompression::AllNull) return;
    if (kind == BlockCompression::Single) {
        if (facts.physicalClass == PhysicalClass::String) {
            RuntimeString value;
            std::memcpy(&value, facts.distinct, 16);
            uint32_t length = value.length();
            std::memcpy(region, &length, 4);
            if (length) std::memcpy(region + 4, stringBytes(value, input.chunk.stringBase), length);
        } else {
            std::memcpy(region, facts.distinct, facts.width);
        }
        return;
    }
    if (kind == BlockCompression::Uncompressed) {
        std::memcpy(region, input.chunk.values, static_cast<uint64_t>(facts.tupleCount) * facts.width);
        return;
    }
    if (isDictionary(plain)) return writeDictionaryRegion(input, plain, nullTwin, region, codes);
    if (facts.physicalClass == PhysicalClass::Double) return writeFloatRegion(input, plain, nullTwin, region);
    writeNarrowRegion(input, plain, nullTwin, region);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::optional<BlockStorageChoice> chooseStorageWidth(BlockCompression plainFirst, BlockCompression nullFirst, uint64_t m, uint32_t tupleCount, bool hasNull, std::optional<BlockCompression> requested)
// The bit length of m + h decides; a wider requested kind of the family wins
{
    uint8_t first = kindByte(hasNull ? nullFirst : plainFirst);
    uint64_t h = hasNull ? 1 : 0;
    uint32_t width = 1;
    if (m) {
        if (m + h - 1 > 0xFFFFFFFEu) return std::nullopt;
        unsigned bits = std::bit_width(m + h);
        width = bits <= 8 ? 1 : (bits <= 16 ? 2 : 4);
    }
    if (requested) {
        uint8_t r = kindByte(*requested);
        bool truncationFamily = first == kindByte(BlockCompression::Truncated8) || first == kindByte(BlockCompression::Truncated8N);
        if (r >= first && r <= first + (truncationFamily ? 3 : 2) && (1u << (r - first)) >= width) width = 1u << (r - first);
    }
    return BlockStorageChoice{static_cast<BlockCompression>(first + std::countr_zero(width)), static_cast<uint64_t>(tupleCount) * width};
}
//---------------------------------------------------------------------------
std::vector<uint8_t> buildCompressedBlock(CompressedBlock* header, const TypeWord* types, uint32_t columnCount, const void* const* columns, uint64_t stringBase, uint32_t tupleCount, std::optional<BlockCompression> requested)
// One column after the other, each region rounded up to 16 bytes
{
    std::vector<uint8_t> data;
    uint32_t nullableCount = 0;
    for (uint32_t c = 0; c < columnCount; ++c) nullableCount += typeword::isNullable(types[c]);
    const int32_t nullStride = static_cast<int32_t>((nullableCount + 7) / 8);
    std::memset(header, 0, CompressedBlock::byteSize(columnCount));
    header->header = static_cast<uint64_t>(tupleCount) | (static_cast<uint64_t>(columnCount) << 32);
    for (uint32_t c = 0; c < columnCount; ++c) header->column(c).type = types[c];
    if (!tupleCount || !columnCount) return data;

    std::vector<uint8_t> distinct;
    std::vector<uint32_t> codes;
    auto nullArea = static_cast<const uint8_t*>(columns[columnCount]);
    assert(!nullableCount || nullArea);
    uint32_t nullIndex = 0;
    for (uint32_t c = 0; c < columnCount; ++c) {
        const TypeWord type = types[c];
        const TypeLogic& logic = logicForType(type);
        const ColumnKernel& kernel = logic.columnKernel();
        bool nullable = typeword::isNullable(type);
        ColumnChunk chunk{columns[c], stringBase, nullable ? nullArea : nullptr, tupleCount, nullStride, nullIndex};
        nullIndex += nullable;

        ColumnFacts facts{};
        facts.physicalClass = static_cast<PhysicalClass>(logic.physicalClass());
        facts.width = physicalClassSizes[logic.physicalClass()];
        facts.tupleCount = tupleCount;
        facts.distinctCount = kernel.buildDictionary(type, KernelCollation{}, chunk, distinct, facts.hasNull);
        facts.distinct = distinct.data();
        facts.integer128 = selectionTableKindOf(type) == SelectionTableKind::Signed128;
        if (facts.physicalClass == PhysicalClass::String) {
            for (uint32_t entry = 0; entry < facts.distinctCount; ++entry) {
                uint64_t length = static_cast<uint32_t>(block::loadUnsigned(facts.distinct + 16 * static_cast<uint64_t>(entry), 4));
                facts.stringBytes += length;
                facts.longestString = std::max(facts.longestString, length);
            }
        }
        ValueSummary bounds = kernel.summarize(type, KernelCollation{}, chunk, facts.distinct, facts.distinctCount);
        BlockStorageChoice choice = chooseKind(facts, bounds, requested);

        uint64_t offset = data.size();
        data.resize(offset + ((choice.size + 15) & ~uint64_t(15)));
        BlockColumn& column = header->column(c);
        column.dataOffset = offset;
        column.compression = kindByte(choice.kind);
        std::memcpy(column.minValue, bounds.min, 16);
        std::memcpy(column.maxValue, bounds.max, 16);
        writeRegion(RegionInput{facts, chunk, type, kernel, loadUnsigned(bounds.min, 8)}, choice.kind, data.data() + offset, codes);
    }
    return data;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
