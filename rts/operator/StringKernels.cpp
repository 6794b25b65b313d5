#include "rts/operator/StringKernels.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/CollationKeyIterator.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/BitRuntime.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The longest text prefix a TextKernel bound holds
constexpr uint32_t textBoundLength = 15;
/// The bytes of a ByteStringKernel bound after its length
constexpr uint32_t byteStringBoundLength = 12;
//---------------------------------------------------------------------------
/// A string value of a chunk or of dictionary values with its pointer made
/// absolute by the chunk's stringBase, as a reference (storage class 0)
RuntimeString resolveChunkString(const RuntimeString& value, uint64_t stringBase)
// Inline values stay as they are
{
    if (value.isInline()) return value;
    return {value.word0, (value.word1 + stringBase) & RuntimeString::addressMask};
}
/// The constant of an operation as a reference, so that no callee releases it
RuntimeString referenceOf(const void* constant)
// The storage-class bits are cleared
{
    RuntimeString value;
    std::memcpy(&value, constant, sizeof(value));
    if (!value.isInline()) value.word1 &= RuntimeString::addressMask;
    return value;
}
//---------------------------------------------------------------------------
/// Unsigned bytewise order, a proper prefix first
int32_t compareStringBytes(const RuntimeString& a, const RuntimeString& b)
// The common bytes, then the lengths
{
    uint32_t la = a.length(), lb = b.length();
    int c = std::memcmp(a.data(), b.data(), std::min(la, lb));
    if (c) return c < 0 ? -1 : 1;
    return (la > lb) - (la < lb);
}
//---------------------------------------------------------------------------
/// The order of ByteStringKernel: shorter first, then bytes
struct ByteStringKernelOrder {
    /// -1, 0 or 1
    int32_t operator()(const RuntimeString& a, const RuntimeString& b) const {
        if (a.length() != b.length()) return a.length() < b.length() ? -1 : 1;
        return compareStringBytes(a, b);
    }
    /// Are the values one entry?
    bool equal(const RuntimeString& a, const RuntimeString& b) const { return (*this)(a, b) == 0; }
};
/// The order of the bit-string kernels under the bit length
struct BitStringKernelOrder {
    /// The bit length, -1 for counted values
    int32_t bits;
    /// -1, 0 or 1
    int32_t operator()(const RuntimeString& a, const RuntimeString& b) const { return BitRuntime::compare(a, b, bits, bits); }
    /// Are the values one entry?
    bool equal(const RuntimeString& a, const RuntimeString& b) const { return (*this)(a, b) == 0; }
};
/// The order of TextKernel: by collation elements when a locale is given,
/// ties by length, then bytes; without one by bytes, decided by the
/// big-endian prefix words where they differ
struct TextKernelOrder {
    /// The collation; no locale for byte order
    ResolvedCollation collation;
    /// -1, 0 or 1
    int32_t operator()(const RuntimeString& a, const RuntimeString& b) const {
        if (!collation.locale) {
            uint32_t pa = __builtin_bswap32(a.prefix()), pb = __builtin_bswap32(b.prefix());
            if (pa != pb) return pa < pb ? -1 : 1;
            return compareStringBytes(a, b);
        }
        if (int32_t c = TextCollation::compareCollate(a, b, &collation)) return c;
        if (a.length() != b.length()) return a.length() < b.length() ? -1 : 1;
        return compareStringBytes(a, b);
    }
    /// Are the values one entry? Only byte-identical values are
    bool equal(const RuntimeString& a, const RuntimeString& b) const { return a.length() == b.length() && compareStringBytes(a, b) == 0; }
};
//---------------------------------------------------------------------------
/// Gathers, sorts and deduplicates the non-NULL string values of a chunk,
/// in the order that makeOrder gives once something was gathered
template <class MakeOrder>
uint32_t buildStringDictionary(const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull, MakeOrder&& makeOrder)
// The 16-byte values move; their bytes are only compared
{
    columnkernel::growValues(values, static_cast<uint64_t>(chunk.count) * sizeof(RuntimeString));
    uint32_t n = columnkernel::gatherNonNull16(chunk, values.data(), hasNull);
    if (!n) return 0;
    const auto order = makeOrder();
    auto strings = reinterpret_cast<RuntimeString*>(values.data());
    uint64_t base = chunk.stringBase;
    std::sort(strings, strings + n, [&](const RuntimeString& a, const RuntimeString& b) { return order(resolveChunkString(a, base), resolveChunkString(b, base)) < 0; });
    return static_cast<uint32_t>(std::unique(strings, strings + n, [&](const RuntimeString& a, const RuntimeString& b) { return order.equal(resolveChunkString(a, base), resolveChunkString(b, base)); }) - strings);
}
//---------------------------------------------------------------------------
/// Codes the string rows of a chunk by binary search in the dictionary
template <class Order>
void encodeStrings(const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls, const Order& order)
// Rows and entries both resolve their bytes with the chunk's base
{
    auto rows = static_cast<const RuntimeString*>(chunk.values);
    auto entries = reinterpret_cast<const RuntimeString*>(values);
    uint64_t base = chunk.stringBase;
    columnkernel::encodeRows(chunk, codes, checkNulls, count, [&](uint32_t row) {
        RuntimeString value = resolveChunkString(rows[row], base);
        return columnkernel::lowerBound(count, [&](uint32_t i) { return order(resolveChunkString(entries[i], base), value) < 0; });
    });
}
//---------------------------------------------------------------------------
/// Looks the constant up in a string DictionaryBlock under order
template <class Order>
uint64_t lookupString(const uint8_t* block, const void* constant, bool wideOffsets, const Order& order)
// Entries are references into the block
{
    uint32_t count;
    std::memcpy(&count, block, 4);
    if (!count) return lookupResult(0, LookupClass::after);
    const uint8_t* offsets = block + 4;
    unsigned offsetWidth = wideOffsets ? 8 : 4;
    const uint8_t* area = offsets + static_cast<size_t>(offsetWidth) * (count + 1);
    auto offsetAt = [&](uint32_t i) -> uint64_t {
        if (wideOffsets) {
            uint64_t offset;
            std::memcpy(&offset, offsets + static_cast<size_t>(i) * 8, 8);
            return offset;
        }
        uint32_t offset;
        std::memcpy(&offset, offsets + static_cast<size_t>(i) * 4, 4);
        return offset;
    };
    auto entry = [&](uint32_t i) {
        uint64_t begin = offsetAt(i);
        return RuntimeString::create(reinterpret_cast<const char*>(area + begin), static_cast<uint32_t>(offsetAt(i + 1) - begin), RuntimeString::Persistent);
    };
    RuntimeString value = referenceOf(constant);
    uint32_t p = columnkernel::lowerBound(count, [&](uint32_t i) { return order(entry(i), value) < 0; });
    if (p == count) return lookupResult(p, LookupClass::after);
    int32_t c = order(value, entry(p));
    return lookupResult(p, c < 0 ? LookupClass::before : (c == 0 ? LookupClass::equal : LookupClass::after));
}
//---------------------------------------------------------------------------
/// The first bytes of a string value, zero beyond its length
void copyStringStart(const RuntimeString& value, uint8_t* out, uint32_t limit)
// At most limit bytes
{
    std::memset(out, 0, limit);
    std::memcpy(out, value.data(), std::min(value.length(), limit));
}
//---------------------------------------------------------------------------
/// The bit length that orders a bit-string column: bits 24-55 of the type
/// word as signed 32 bits, 0 for an array type word, and -1 (the count read
/// from each value) for bit varying, whose type word holds its maximum
/// length instead: read as a fixed length, it would compare the count bytes
/// as bits, and with no maximum (0) every value would be one entry
int32_t bitKernelLength(TypeWord type)
// As the bit-string type logic passes it to the comparison
{
    if (typeword::isArray(type)) return 0;
    if (typeword::id(type) == static_cast<uint8_t>(SqlTypeId::BitVar)) return -1;
    return static_cast<int32_t>(typeword::modifier1(type));
}
//---------------------------------------------------------------------------
/// The byte order, or the collation a packed collation argument names
ResolvedCollation resolveTextKernelCollation(KernelCollation collation)
// "missing locale" (XX000) when the locale does not exist
{
    if (!collation.first) return {nullptr, 0};
    return resolveCollation(collation.asPacked());
}
//---------------------------------------------------------------------------
/// Orders the constant's primary weights against those of a bound prefix:
/// 0 once the prefix has no element left, else by the first pair that
/// differs (a constant that runs out first is smaller)
int32_t comparePrimaryPrefix(const RuntimeString& constant, const uint8_t* prefix, uint32_t prefixLength, const LocaleRecord* locale)
// Both element streams masked to their primary weights
{
    CollationKeyIterator text(constant.data(), constant.length(), locale, collation::maskInsensitive);
    CollationKeyIterator bound(reinterpret_cast<const char*>(prefix), prefixLength, locale, collation::maskInsensitive);
    while (true) {
        uint32_t b = bound.next();
        if (!b) return 0;
        uint32_t t = text.next();
        if (t != b) return t < b ? -1 : 1;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t ByteStringKernel::buildDictionary(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const
// Length, then bytes
{
    return buildStringDictionary(chunk, values, hasNull, [] { return ByteStringKernelOrder{}; });
}
//---------------------------------------------------------------------------
ValueSummary ByteStringKernel::summarize(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, const uint8_t* values, uint32_t count) const
// The u32 length and the first 12 bytes of the first and the last entry
{
    ValueSummary summary{};
    if (!count) {
        summary.min[0] = 1;
        return summary;
    }
    auto entries = reinterpret_cast<const RuntimeString*>(values);
    auto bound = [&](const RuntimeString& entry, uint8_t* out) {
        RuntimeString value = resolveChunkString(entry, chunk.stringBase);
        uint32_t length = value.length();
        std::memcpy(out, &length, 4);
        copyStringStart(value, out + 4, byteStringBoundLength);
    };
    bound(entries[0], summary.min);
    bound(entries[count - 1], summary.max);
    return summary;
}
//---------------------------------------------------------------------------
SummaryClass ByteStringKernel::classify(TypeWord /*type*/, KernelCollation /*collation*/, const ValueSummary& summary, const void* constant) const
// Lengths first; equal lengths compare k = min(c - 4 in u32, 12) bytes, which never excludes a value within the bounds
{
    RuntimeString value = referenceOf(constant);
    uint32_t length = value.length();
    uint32_t k = std::min(length - 4u, byteStringBoundLength);
    uint8_t bytes[byteStringBoundLength];
    copyStringStart(value, bytes, byteStringBoundLength);
    uint32_t minLength, maxLength;
    std::memcpy(&minLength, summary.min, 4);
    std::memcpy(&maxLength, summary.max, 4);
    if ((minLength == length && std::memcmp(bytes, summary.min + 4, k) < 0) || minLength > length) return SummaryClass::below;
    if (maxLength == length) return std::memcmp(bytes, summary.max + 4, k) > 0 ? SummaryClass::above : SummaryClass::within;
    return maxLength < length ? SummaryClass::above : SummaryClass::within;
}
//---------------------------------------------------------------------------
void ByteStringKernel::encode(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const
// Binary search by length, then bytes
{
    encodeStrings(chunk, values, count, codes, checkNulls, ByteStringKernelOrder{});
}
//---------------------------------------------------------------------------
uint64_t ByteStringKernel::lookup(TypeWord /*type*/, KernelCollation /*collation*/, const uint8_t* block, const void* constant, bool wideOffsets) const
// Binary search by length, then bytes
{
    return lookupString(block, constant, wideOffsets, ByteStringKernelOrder{});
}
//---------------------------------------------------------------------------
uint32_t BitStringKernel::buildDictionary(TypeWord type, KernelCollation /*collation*/, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const
// BitRuntime::compare under the type's bit length
{
    return buildStringDictionary(chunk, values, hasNull, [&] { return BitStringKernelOrder{bitKernelLength(type)}; });
}
//---------------------------------------------------------------------------
ValueSummary BitStringKernel::summarize(TypeWord /*type*/, KernelCollation /*collation*/, const ColumnChunk& chunk, const uint8_t* values, uint32_t count) const
// The first 16 bytes of the first and the last entry, the key form of BitRuntime::compareBitPrefix
{
    ValueSummary summary{};
    if (!count) {
        // Above every value in the minimum (bit count 1, or a first set bit), the maximum below it
        summary.min[0] = 1;
        return summary;
    }
    auto entries = reinterpret_cast<const RuntimeString*>(values);
    copyStringStart(resolveChunkString(entries[0], chunk.stringBase), summary.min, sizeof(summary.min));
    copyStringStart(resolveChunkString(entries[count - 1], chunk.stringBase), summary.max, sizeof(summary.max));
    return summary;
}
//---------------------------------------------------------------------------
SummaryClass BitStringKernel::classify(TypeWord type, KernelCollation /*collation*/, const ValueSummary& summary, const void* constant) const
// The constant against the bounds' leading bytes, in the order of BitRuntime::compare
{
    RuntimeString value = referenceOf(constant);
    auto bits = static_cast<uint32_t>(bitKernelLength(type));
    if (BitRuntime::compareBitPrefix(value, summary.min, bits) < 0) return SummaryClass::below;
    return BitRuntime::compareBitPrefix(value, summary.max, bits) <= 0 ? SummaryClass::within : SummaryClass::above;
}
//---------------------------------------------------------------------------
void BitStringKernel::encode(TypeWord type, KernelCollation /*collation*/, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const
// Binary search under the type's bit length
{
    encodeStrings(chunk, values, count, codes, checkNulls, BitStringKernelOrder{bitKernelLength(type)});
}
//---------------------------------------------------------------------------
uint64_t BitStringKernel::lookup(TypeWord type, KernelCollation /*collation*/, const uint8_t* block, const void* constant, bool wideOffsets) const
// Binary search under the type's bit length
{
    return lookupString(block, constant, wideOffsets, BitStringKernelOrder{bitKernelLength(type)});
}
//---------------------------------------------------------------------------
uint32_t TextKernel::buildDictionary(TypeWord /*type*/, KernelCollation collation, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const
// The collation is resolved once, after gathering and before sorting
{
    return buildStringDictionary(chunk, values, hasNull, [&] { return TextKernelOrder{resolveTextKernelCollation(collation)}; });
}
//---------------------------------------------------------------------------
ValueSummary TextKernel::summarize(TypeWord /*type*/, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count) const
// A prefix of at most 15 bytes, cut on a unit boundary under a collation
{
    ValueSummary summary{};
    if (!count) {
        summary.min[0] = 1;
        summary.min[1] = 0x02;
        summary.max[0] = 1;
        summary.max[1] = 0x01;
        return summary;
    }
    ResolvedCollation resolved = resolveTextKernelCollation(collation);
    auto entries = reinterpret_cast<const RuntimeString*>(values);
    auto bound = [&](const RuntimeString& entry, uint8_t* out) {
        RuntimeString value = resolveChunkString(entry, chunk.stringBase);
        uint32_t length = value.length();
        uint32_t n = std::min(length, textBoundLength);
        if (resolved.locale && length > textBoundLength) n = static_cast<uint32_t>(collationUnitBoundary(value.data(), length, textBoundLength, resolved.locale));
        out[0] = static_cast<uint8_t>(n);
        std::memcpy(out + 1, value.data(), n);
    };
    bound(entries[0], summary.min);
    bound(entries[count - 1], summary.max);
    return summary;
}
//---------------------------------------------------------------------------
SummaryClass TextKernel::classify(TypeWord /*type*/, KernelCollation collation, const ValueSummary& summary, const void* constant) const
// By bytes against the prefixes, or by primary weights under the locale; a tie counts as within
{
    RuntimeString value = referenceOf(constant);
    uint32_t minLength = std::min<uint32_t>(summary.min[0], textBoundLength), maxLength = std::min<uint32_t>(summary.max[0], textBoundLength);
    if (const LocaleRecord* locale = collation.asLocale()) {
        // The bytes of the empty summary are ignorable under a locale; no
        // summary of values has them, since a dictionary's min is never above its max
        if (minLength == 1 && maxLength == 1 && summary.min[1] == 0x02 && summary.max[1] == 0x01) return SummaryClass::below;
        if (comparePrimaryPrefix(value, summary.min + 1, minLength, locale) < 0) return SummaryClass::below;
        return comparePrimaryPrefix(value, summary.max + 1, maxLength, locale) <= 0 ? SummaryClass::within : SummaryClass::above;
    }
    uint32_t length = value.length();
    int c = std::memcmp(value.data(), summary.min + 1, std::min(length, minLength));
    if (c < 0 || (c == 0 && length < minLength)) return SummaryClass::below;
    c = std::memcmp(value.data(), summary.max + 1, std::min(length, maxLength));
    return c > 0 ? SummaryClass::above : SummaryClass::within;
}
//---------------------------------------------------------------------------
void TextKernel::encode(TypeWord /*type*/, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const
// The full order with its ties, so every row lands on its byte-identical entry
{
    encodeStrings(chunk, values, count, codes, checkNulls, TextKernelOrder{resolveTextKernelCollation(collation)});
}
//---------------------------------------------------------------------------
uint64_t TextKernel::lookup(TypeWord /*type*/, KernelCollation collation, const uint8_t* block, const void* constant, bool wideOffsets) const
// Under a collation without ties: the first entry the collation equates with the constant
{
    ResolvedCollation resolved = collation.asResolved();
    if (!resolved.locale) return lookupString(block, constant, wideOffsets, [](const RuntimeString& a, const RuntimeString& b) { return compareStringBytes(a, b); });
    return lookupString(block, constant, wideOffsets, [&](const RuntimeString& a, const RuntimeString& b) { return TextCollation::compareCollate(a, b, &resolved); });
}
//---------------------------------------------------------------------------
constinit const ByteStringKernel byteStringKernel;
constinit const BitKernel bitKernel;
constinit const BitVaryingKernel bitVaryingKernel;
constinit const TextKernel textKernel;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
