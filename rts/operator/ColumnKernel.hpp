#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <array>
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct LocaleRecord;
struct ResolvedCollation;
//---------------------------------------------------------------------------
/// A chunk of one column handed to a kernel: count values at the physical
/// width, and optionally a null indicator per row. Row i is NULL when bit
/// (nullBit & 7) of byte nulls + (nullBit >> 3) + i x nullStride is set.
struct ColumnChunk {
    /// The first value; values follow each other at the physical width
    /// (16-byte RuntimeStrings for the string kernels)
    const void* values;
    /// Added to the pointer word of every out-of-line string value before
    /// its storage-class bits are masked off
    uint64_t stringBase;
    /// The base of the null indicators; null when the column tracks none
    const uint8_t* nulls;
    /// The number of rows
    uint32_t count;
    /// The distance in bytes between the indicator bytes of consecutive rows
    int32_t nullStride;
    /// The bit number of row 0's indicator, counted from nulls
    uint32_t nullBit;
};
static_assert(sizeof(ColumnChunk) == 40);
//---------------------------------------------------------------------------
/// The minimum and maximum of a dictionary in the kernel's bound form (see
/// the kernel classes). The summary of an empty dictionary has its minimum
/// above its maximum, so that no constant lies within it.
struct ValueSummary {
    /// The lower bound
    uint8_t min[16];
    /// The upper bound
    uint8_t max[16];
};
static_assert(sizeof(ValueSummary) == 32);
//---------------------------------------------------------------------------
/// The collation argument of the kernel operations as two 64-bit words;
/// only TextKernel reads it, and a first word of 0 always means byte
/// order. buildDictionary, summarize and encode receive the packed
/// collation (16 bytes, infra/util/Collation.hpp), lookup the resolved
/// {locale, element mask}, classify the resolved locale in the first word.
struct KernelCollation {
    /// The first word
    uint64_t first = 0;
    /// The second word
    uint64_t second = 0;

    /// The packed form
    static KernelCollation packed(const std::array<uint8_t, 16>& collation);
    /// The resolved form
    static KernelCollation resolved(const ResolvedCollation& collation);
    /// The form of classify: the locale alone
    static KernelCollation locale(const LocaleRecord* locale);
    /// The packed collation held
    std::array<uint8_t, 16> asPacked() const;
    /// The resolved collation held
    ResolvedCollation asResolved() const;
    /// The locale held by the classify form
    const LocaleRecord* asLocale() const { return reinterpret_cast<const LocaleRecord*>(first); }
};
//---------------------------------------------------------------------------
/// The class of a classified constant relative to a ValueSummary
enum class SummaryClass : uint32_t {
    /// Below the minimum
    below = 0,
    /// Between the bounds
    within = 1,
    /// Above the maximum
    above = 2
};
//---------------------------------------------------------------------------
/// The class of a looked-up constant relative to dictionary entry p (the
/// high half of a lookup result; p is the low half)
enum class LookupClass : uint32_t {
    /// Absent, ordered before entry p
    before = 0,
    /// Entry p equals the constant
    equal = 1,
    /// p is the count: the constant is after every entry
    after = 2
};
/// A lookup result: position p in the low 32 bits, the class in the high 32
constexpr uint64_t lookupResult(uint32_t position, LookupClass c) { return (static_cast<uint64_t>(c) << 32) | position; }
/// The position of a lookup result
constexpr uint32_t lookupPosition(uint64_t result) { return static_cast<uint32_t>(result); }
/// The class of a lookup result
constexpr LookupClass lookupClass(uint64_t result) { return static_cast<LookupClass>(result >> 32); }
//---------------------------------------------------------------------------
/// How a kernel handles the values of one physical representation when a
/// column chunk is compressed into a block (a sorted duplicate-free
/// dictionary, a min/max summary and one u32 code per row) and when
/// predicates are evaluated on such blocks. Kernels are stateless
/// process-lifetime objects reached through TypeLogic::columnKernel; any
/// number of threads may call them at once. Every operation receives the
/// column's TypeWord (read only by the bit-string kernels: the bit length)
/// and the collation (read only by TextKernel).
///
/// The dictionary values are a byte vector owned by the caller: the
/// distinct non-NULL values at its front in ascending kernel order, packed
/// at the physical width (string kernels keep the 16-byte values as they
/// stand in the chunk, pointers still relative to its stringBase). A
/// stored DictionaryBlock is {u32 count, entries}: fixed-width entries
/// packed at the width (1 byte for bool); string entries as count + 1
/// offsets (u32, or u64 with wideOffsets) followed by the bytes area, entry
/// i being bytes [offset i, offset i + 1).
class ColumnKernel {
    protected:
    /// Kernels are never destroyed through the interface
    ~ColumnKernel() = default;

    public:
    /// Constructor
    constexpr ColumnKernel() = default;

    /// Gathers the distinct non-NULL values of the chunk into the front of
    /// values in ascending order (growing the vector to at least count x
    /// width, never shrinking it) and returns their number; hasNull tells
    /// whether a row is NULL
    virtual uint32_t buildDictionary(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, std::vector<uint8_t>& values, bool& hasNull) const = 0;
    /// The bounds of count dictionary values built from chunk (whose
    /// stringBase resolves long strings)
    virtual ValueSummary summarize(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count) const = 0;
    /// Where the constant (a value of the physical form) lies relative to
    /// the summary; never below or above for a constant between the true
    /// minimum and maximum of the summarised values
    virtual SummaryClass classify(TypeWord type, KernelCollation collation, const ValueSummary& summary, const void* constant) const = 0;
    /// Writes one code per row of the chunk: the number of the count
    /// dictionary values ordered before the row's value; with checkNulls a
    /// NULL row gets count
    virtual void encode(TypeWord type, KernelCollation collation, const ColumnChunk& chunk, const uint8_t* values, uint32_t count, uint32_t* codes, bool checkNulls) const = 0;
    /// The lower bound of the constant in a stored DictionaryBlock and its
    /// class (see lookupResult)
    virtual uint64_t lookup(TypeWord type, KernelCollation collation, const uint8_t* block, const void* constant, bool wideOffsets) const = 0;
};
//---------------------------------------------------------------------------
/// The helpers shared by the kernels
namespace columnkernel {
/// Grows values (new bytes zero) to at least bytes; never shrinks it
void growValues(std::vector<uint8_t>& values, uint64_t bytes);
/// Copies the non-NULL values of the chunk (all rows without indicators),
/// each width bytes (1, 2, 4, 8 or 16), to out; returns their number and
/// sets hasNull when a row was NULL
uint32_t gatherNonNull(const ColumnChunk& chunk, unsigned width, uint8_t* out, bool& hasNull);
/// As gatherNonNull for 16-byte values
inline uint32_t gatherNonNull16(const ColumnChunk& chunk, uint8_t* out, bool& hasNull) { return gatherNonNull(chunk, 16, out, hasNull); }
/// Writes codes[row] = codeOf(row) for every row of the chunk; with
/// checkNulls a NULL row gets nullCode instead and its value is not read
template <class CodeOf>
void encodeRows(const ColumnChunk& chunk, uint32_t* codes, bool checkNulls, uint32_t nullCode, CodeOf&& codeOf) {
    if (!checkNulls || !chunk.nulls) {
        for (uint32_t row = 0; row < chunk.count; ++row) codes[row] = codeOf(row);
        return;
    }
    const uint8_t* byte = chunk.nulls + (chunk.nullBit >> 3);
    const uint8_t mask = static_cast<uint8_t>(1u << (chunk.nullBit & 7));
    const int64_t stride = chunk.nullStride;
    for (uint32_t row = 0; row < chunk.count; ++row) codes[row] = (byte[row * stride] & mask) ? nullCode : codeOf(row);
}
/// The first of count entries that is not before the constant (halving
/// search); before(i) tells whether entry i is ordered before it
template <class Before>
uint32_t lowerBound(uint32_t count, Before&& before) {
    uint32_t first = 0, len = count;
    while (len > 0) {
        uint32_t half = len >> 1;
        if (before(first + half)) {
            first += half + 1;
            len -= half + 1;
        } else {
            len = half;
        }
    }
    return first;
}
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
