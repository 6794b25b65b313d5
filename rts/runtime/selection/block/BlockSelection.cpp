/*
 * Narrows lists of row positions over compressed column values: exclusion of two constants, floats
 * against double constants, and dictionary-coded strings. The primitives share one signature,
 * rewrite the position list in place and return how many rows stay, so a block scan can run the
 * next predicate on the result of the last. The test classes decide a single position and listOf
 * wraps them in the list loop; the string members decode rows in chunks and leave the decision to
 * the evaluator of the predicate record. The tables and selectors choose an instantiation by
 * width, selection code and NULL rule up front, so the row loops need no such choice.
 */
#include "rts/runtime/selection/block/BlockSelection.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/selection/SelectionLoop.hpp"
#include "rts/runtime/selection/block/BlockPredicate.hpp"
#include "rts/runtime/selection/block/CompressedBlock.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include <algorithm>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace selection;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The list form over a test class
template <typename Test>
constexpr ListSelection listOf = &listForm<Test, &scalarRange<Test>>;
//---------------------------------------------------------------------------
/// x differs from two constants of width sizeof(T)
template <typename T>
class NeitherOfTest {
    /// The values
    const uint8_t* values;
    /// The constants
    T c1, c2;

    public:
    /// Constructor; reads the constants once
    NeitherOfTest(const void* column, const void* constants, const uint8_t* /*stringBase*/, TypeWord /*type*/, ResolvedCollation /*collation*/) : values(static_cast<const uint8_t*>(column)), c1(load<T>(constants)), c2(load<T>(static_cast<const uint8_t*>(constants) + sizeof(T))) {}
    /// Does position p qualify?
    bool operator()(uint32_t p) const
    // Both tests without a short cut
    {
        T x = load<T>(values + static_cast<uint64_t>(p) * sizeof(T));
        // With constants 5 and 255, the values 5 and 255 go and 7 stays. The single & evaluates
        // both comparisons for each row, so there is no branch that depends on the data.
        return (x != c1) & (x != c2);
    }
};
//---------------------------------------------------------------------------
/// A comparison of a widened float with the double constants by
/// DoubleRuntime::compare; half reads BlockHalfFloat values, nullable
/// rejects the NULL sentinel
template <SelectionOp op, bool half, bool nullable>
class FloatTest {
    /// The stored values
    const uint8_t* values;
    /// The constants
    double c1, c2;

    public:
    /// Constructor; reads the constants once
    FloatTest(const void* column, const void* constants, const uint8_t* /*stringBase*/, TypeWord /*type*/, ResolvedCollation /*collation*/) : values(static_cast<const uint8_t*>(column)), c1(load<double>(constants)), c2(load<double>(static_cast<const uint8_t*>(constants) + 8)) {}
    /// Does position p qualify?
    bool operator()(uint32_t p) const
    // The comparison first; a NULL row's result is then dropped
    {
        double x;
        bool notNull;
        if constexpr (half) {
            uint16_t stored = load<uint16_t>(values + 2 * static_cast<uint64_t>(p));
            x = block::halfFloatValue(stored);
            // Tested on the stored bits, since x has already been converted by then.
            notNull = stored != 0xFFFF;
        } else {
            // The 64-bit product matters for large positions: row 1073741824 times 4 is 2^32,
            // which would wrap to 0 in 32 bits. Of all floats just minus infinity lies below the
            // lowest finite one, so it is the NULL sentinel here.
            float stored = load<float>(values + 4 * static_cast<uint64_t>(p));
            // Widening is exact, but the constants are not rounded to float: a stored 0.1f becomes
            // about 0.1000000015 and so differs from the double constant 0.1.
            x = stored;
            // NaN is never NULL
            notNull = !(stored < -std::numeric_limits<float>::max());
        }
        bool keep;
        // A range puts c1 on the left and c2 on the right of the value, so both calls ask for
        // ascending order. The other operators use c1 alone, yet the constructor loads 16 bytes of
        // constants for them too.
        if constexpr (isRangeOp(op))
            keep = passesLow<op>(DoubleRuntime::compare(c1, x)) && passesHigh<op>(DoubleRuntime::compare(x, c2));
        else
            keep = keepsOrder<op>(DoubleRuntime::compare(x, c1));
        // Without this a 32-bit NULL, stored as minus infinity, would count as less than an
        // ordinary constant. In the members that are not nullable, minus infinity is compared like
        // any other value.
        if constexpr (nullable) keep = keep & notNull;
        return keep;
    }
};
//---------------------------------------------------------------------------
/// The ten members of a float family
template <bool half, bool nullable>
constexpr BlockFloatPrimitives floatFamily()
// Selection codes 2 to 11
{
    using enum SelectionOp;
    // The selection code is the index, so the two null entries fill codes 0 and 1 and the order
    // must follow SelectionOp: eq stands at 2, closedRange at 8, openRange at 11.
    return BlockFloatPrimitives{{nullptr, nullptr, listOf<FloatTest<eq, half, nullable>>, listOf<FloatTest<ne, half, nullable>>, listOf<FloatTest<lt, half, nullable>>, listOf<FloatTest<le, half, nullable>>, listOf<FloatTest<gt, half, nullable>>, listOf<FloatTest<ge, half, nullable>>,
                                 listOf<FloatTest<closedRange, half, nullable>>, listOf<FloatTest<leftOpenRange, half, nullable>>, listOf<FloatTest<rightOpenRange, half, nullable>>, listOf<FloatTest<openRange, half, nullable>>}};
}
//---------------------------------------------------------------------------
/// The rows handled at once by the string dictionary primitives
constexpr uint32_t dictionaryChunk = 1024;
//---------------------------------------------------------------------------
/// The string dictionary primitive of a code type, offset type and rule
template <typename Code, typename Offset, DictionaryNullRule rule>
uint32_t dictionaryStrings(uint32_t count, uint32_t* positions, const void* values, const void* constants, const uint8_t* stringBase, TypeWord type, ResolvedCollation collation)
// Chunks of 1024 rows: decode, evaluate, write the kept rows behind the earlier ones
{
    // An empty list has no last entry; count - 1 would wrap below.
    if (!count) return 0;
    // The scan passes the record instead of the column data when an evaluator is set, which is how
    // the evaluator and the region are both reached here.
    const auto& predicate = *static_cast<const BlockPredicate*>(values);
    auto region = static_cast<const uint8_t*>(predicate.data);
    const uint32_t n = load<uint32_t>(region);
    const uint8_t* offsets = region + 4;
    // The region holds n, then n + 1 offsets, the string bytes and the codes. With n = 3 and
    // 4-byte offsets the bytes start at 20; if the last offset is 10, the codes start at 30.
    const uint8_t* bytes = offsets + sizeof(Offset) * (static_cast<uint64_t>(n) + 1);
    const uint8_t* codes = bytes + load<Offset>(offsets + sizeof(Offset) * static_cast<uint64_t>(n));
    // ~ works on a promoted int for the narrow types, so the outer cast brings it back to all ones
    // of the code width, 0xFF for one byte.
    constexpr Code nullCode = static_cast<Code>(~Code(0));

    // Read before the loop, because the first kept row overwrites positions[0].
    const uint32_t first = positions[0];
    // Positions ascend without duplicates, so the two ends prove a gapless range: 100 and 102 with
    // count 3. The entries between may be unset in that case and must not be read.
    const bool dense = positions[count - 1] == first + count - 1;
    uint32_t local[dictionaryChunk], nullRows[dictionaryChunk];
    RuntimeString strings[dictionaryChunk];
    uint32_t written = 0;
    for (uint32_t base = 0; base < count; base += dictionaryChunk) {
        const uint32_t length = std::min(dictionaryChunk, count - base);
        // Reading a sparse list while writing to it works because written never passes base + i:
        // at most one row is written for each row already consumed.
        auto rowOf = [&](uint32_t i) { return dense ? first + base + i : positions[base + i]; };
        uint32_t candidates = 0, nulls = 0;
        for (uint32_t i = 0; i < length; ++i) {
            Code code = load<Code>(codes + sizeof(Code) * static_cast<uint64_t>(rowOf(i)));
            // Under None the all-ones code is looked up like any other entry.
            if constexpr (rule != DictionaryNullRule::None) {
                if (code == nullCode) {
                    nullRows[nulls++] = i;
                    continue;
                }
            }
            // Entry c spans offsets c to c + 1, which is why n + 1 offsets are stored; two equal
            // offsets give an empty string. The sum is formed in 64 bits, so a 32-bit code cannot
            // wrap.
            Offset begin = load<Offset>(offsets + sizeof(Offset) * static_cast<uint64_t>(code)), end = load<Offset>(offsets + sizeof(Offset) * (static_cast<uint64_t>(code) + 1));
            // Stored at the row's local index, not at the candidate count, because the evaluator
            // finds its values through the positions in local. Slots of NULL rows stay unset and
            // are not listed there.
            strings[i] = RuntimeString::create(reinterpret_cast<const char*>(bytes + begin), static_cast<uint32_t>(end - begin), RuntimeString::Persistent);
            local[candidates++] = i;
        }
        // The evaluator compacts local in place as the other primitives do. A chunk of NULL rows
        // alone still makes this call, with candidates 0.
        uint32_t kept = predicate.evaluator(candidates, local, strings, constants, stringBase, type, collation);
        // Dropped needs no further work, as its NULL rows never entered local.
        if (rule != DictionaryNullRule::Kept || !nulls) {
            for (uint32_t j = 0; j < kept; ++j) positions[written++] = rowOf(local[j]);
            continue;
        }
        // The kept rows and the NULL rows, merged by local index
        uint32_t j = 0, k = 0;
        while (j < kept || k < nulls) {
            // No index is in both lists, so ties cannot occur. Kept rows 0 and 3 with NULL row 1
            // come out as 0, 1, 3; the ascending order is what the density test of a following
            // predicate relies on.
            bool takeKept = k == nulls || (j < kept && local[j] < nullRows[k]);
            uint32_t i = takeKept ? local[j++] : nullRows[k++];
            positions[written++] = rowOf(i);
        }
    }
    return written;
}
//---------------------------------------------------------------------------
/// The members of one offset type and rule by code width 1, 2, 4
template <typename Offset, DictionaryNullRule rule>
constexpr ListSelection dictionaryMembers[3] = {&dictionaryStrings<uint8_t, Offset, rule>, &dictionaryStrings<uint16_t, Offset, rule>, &dictionaryStrings<uint32_t, Offset, rule>};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t selectNeitherOf8(uint32_t count, uint32_t* positions, const void* values, const void* constants, const uint8_t* stringBase, TypeWord type, ResolvedCollation collation) { return listOf<NeitherOfTest<uint8_t>>(count, positions, values, constants, stringBase, type, collation); }
// Unsigned types serve signed columns as well, since equality looks at the bits alone.
uint32_t selectNeitherOf16(uint32_t count, uint32_t* positions, const void* values, const void* constants, const uint8_t* stringBase, TypeWord type, ResolvedCollation collation) { return listOf<NeitherOfTest<uint16_t>>(count, positions, values, constants, stringBase, type, collation); }
uint32_t selectNeitherOf32(uint32_t count, uint32_t* positions, const void* values, const void* constants, const uint8_t* stringBase, TypeWord type, ResolvedCollation collation) { return listOf<NeitherOfTest<uint32_t>>(count, positions, values, constants, stringBase, type, collation); }
uint32_t selectNeitherOf64(uint32_t count, uint32_t* positions, const void* values, const void* constants, const uint8_t* stringBase, TypeWord type, ResolvedCollation collation) { return listOf<NeitherOfTest<uint64_t>>(count, positions, values, constants, stringBase, type, collation); }
//---------------------------------------------------------------------------
ListSelection selectNeitherOf(uint32_t width)
// By the width
{
    switch (width) {
        case 1: return &selectNeitherOf8;
        case 2: return &selectNeitherOf16;
        case 4: return &selectNeitherOf32;
        // Any width other than 1, 2 or 4 lands here and is read as 8 bytes per row.
        default: return &selectNeitherOf64;
    }
}
//---------------------------------------------------------------------------
constinit const BlockFloatPrimitives selectFloat = floatFamily<false, false>();
// The N tables differ from their partners just in rejecting the NULL sentinel.
constinit const BlockFloatPrimitives selectFloatN = floatFamily<false, true>();
constinit const BlockFloatPrimitives selectHalf = floatFamily<true, false>();
constinit const BlockFloatPrimitives selectHalfN = floatFamily<true, true>();
//---------------------------------------------------------------------------
ListSelection selectDictionaryStrings(uint32_t codeWidth, bool wideOffsets, DictionaryNullRule rule)
// Eighteen members
{
    // Any code width other than 1 or 2 selects the 4-byte codes.
    unsigned index = codeWidth == 1 ? 0 : (codeWidth == 2 ? 1 : 2);
    switch (rule) {
        case DictionaryNullRule::None: return wideOffsets ? dictionaryMembers<uint64_t, DictionaryNullRule::None>[index] : dictionaryMembers<uint32_t, DictionaryNullRule::None>[index];
        case DictionaryNullRule::Dropped: return wideOffsets ? dictionaryMembers<uint64_t, DictionaryNullRule::Dropped>[index] : dictionaryMembers<uint32_t, DictionaryNullRule::Dropped>[index];
        case DictionaryNullRule::Kept: return wideOffsets ? dictionaryMembers<uint64_t, DictionaryNullRule::Kept>[index] : dictionaryMembers<uint32_t, DictionaryNullRule::Kept>[index];
    }
    // Reached just by a rule value that matches none of the cases.
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
