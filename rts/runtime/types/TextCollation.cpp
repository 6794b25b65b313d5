#include "rts/runtime/types/TextCollation.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/CollationKeyIterator.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <bit>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The mask of the primary level
constexpr uint32_t primaryMask = 0xFFFF0000u;
//---------------------------------------------------------------------------
/// The sign of the unsigned comparison of two values
template <typename T>
int32_t orderOf(T a, T b)
// -1, 0 or 1
{
    return (a > b) - (a < b);
}
//---------------------------------------------------------------------------
/// Walks two element streams in step; the first differing pair decides by
/// unsigned comparison, a pair of zeros gives 0
int32_t firstDifference(CollationKeyIterator& a, CollationKeyIterator& b)
// Stops at the end marker of both
{
    while (true) {
        uint32_t x = a.next(), y = b.next();
        if (x != y) return orderOf(x, y);
        if (!x) return 0;
    }
}
//---------------------------------------------------------------------------
/// The number of elements before the end marker
uint32_t countElements(CollationKeyIterator& iterator)
// Reads the stream to its end
{
    uint32_t count = 0;
    while (iterator.next()) ++count;
    return count;
}
//---------------------------------------------------------------------------
/// The secondary level read from the end: the streams are aligned at their
/// ends and the last differing pair decides; then fewer elements come first
int32_t backwardSecondary(CollationKeyIterator& a, CollationKeyIterator& b, const char* restartA, const char* restartB, uint32_t mask)
// Counts both streams, skips the surplus of the longer one, walks the rest
{
    a.restart(restartA, mask);
    b.restart(restartB, mask);
    uint32_t countA = countElements(a), countB = countElements(b);
    a.restart(restartA, mask);
    b.restart(restartB, mask);
    for (uint32_t skip = countA; skip > countB; --skip) a.next();
    for (uint32_t skip = countB; skip > countA; --skip) b.next();
    int32_t result = 0;
    while (true) {
        uint32_t x = a.next(), y = b.next();
        if (!x && !y) break;
        if (x != y) result = orderOf(x, y);
    }
    return result ? result : orderOf(countA, countB);
}
//---------------------------------------------------------------------------
/// The decision of one weight level at the first differing pair: the order
/// when both weights are non-zero and differ, else 0
int32_t levelDecision(uint32_t x, uint32_t y)
// Weights of one level, already shifted down
{
    return (x && y && x != y) ? orderOf(x, y) : 0;
}
//---------------------------------------------------------------------------
/// Compares two texts under a collation
int32_t compareTexts(const RuntimeString& a, const RuntimeString& b, const ResolvedCollation& collation)
// Finds the first difference under the full mask, then decides level by level from the last common position
{
    uint32_t mask = collation.mask;
    CollationKeyIterator first(a.data(), a.length(), collation.locale, mask), second(b.data(), b.length(), collation.locale, mask);
    // The level passes restart where both streams last began a character
    // or contraction at the same element: one text's precomposed letter and
    // the other's letter and combining mark give equal elements from units
    // that start apart
    const char *restartA = a.data(), *restartB = b.data();
    const char *unitA = nullptr, *unitB = nullptr;
    uint32_t x, y;
    while (true) {
        x = first.next();
        y = second.next();
        if (x != y) break;
        if (!x) return 0;
        const char* sourceA = first.lastSource();
        const char* sourceB = second.lastSource();
        if (sourceA != unitA && sourceB != unitB) {
            restartA = sourceA;
            restartB = sourceB;
        }
        unitA = sourceA;
        unitB = sourceB;
    }
    uint32_t primaryX = x >> 16, primaryY = y >> 16;
    if (primaryX != primaryY && primaryX && primaryY) return orderOf(primaryX, primaryY);
    // One stream is a prefix of the other: the longer text is greater,
    // unless its rest has no primary weight and its secondary weights are
    // read from the end, where the levels below decide
    if ((!x || !y) && !collation.locale->backwardsSecondary) return x ? 1 : -1;
    int32_t secondary = levelDecision((x >> 8) & 0xFF, (y >> 8) & 0xFF);
    int32_t tertiary = levelDecision(x & 0xFF, y & 0xFF);

    first.restart(restartA, primaryMask);
    second.restart(restartB, primaryMask);
    if (int32_t result = firstDifference(first, second)) return result;

    if (uint32_t secondaryMask = mask & 0xFF00) {
        if (collation.locale->backwardsSecondary) {
            if (int32_t result = backwardSecondary(first, second, restartA, restartB, secondaryMask)) return result;
        } else {
            if (secondary) return secondary;
            first.restart(restartA, secondaryMask);
            second.restart(restartB, secondaryMask);
            if (int32_t result = firstDifference(first, second)) return result;
        }
    }
    if (uint32_t tertiaryMask = mask & 0xFF) {
        if (tertiary) return tertiary;
        // The case bits alone are 0 for lower case, and an element masked to
        // 0 drops out of the stream: keep the primary, equal in both streams
        // by now, so that every element keeps its place
        if (tertiaryMask != 0xFF) tertiaryMask = mask;
        first.restart(restartA, tertiaryMask);
        second.restart(restartB, tertiaryMask);
        return firstDifference(first, second);
    }
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool TextCollation::compareEqCollate(RuntimeString a, RuntimeString b, const ResolvedCollation* collation)
// Equal bytes are equal under every collation; otherwise the element streams decide
{
    bool result;
    if ((a.word0 == b.word0 && a.word1 == b.word1) || (a.length() == b.length() && !a.isInline() && a.view() == b.view())) {
        result = true;
    } else {
        CollationKeyIterator first(a.data(), a.length(), collation->locale, collation->mask), second(b.data(), b.length(), collation->locale, collation->mask);
        result = (firstDifference(first, second) == 0);
    }
    RuntimeString::releaseTemporary(a);
    RuntimeString::releaseTemporary(b);
    return result;
}
//---------------------------------------------------------------------------
int32_t TextCollation::compareCollate(RuntimeString a, RuntimeString b, const ResolvedCollation* collation)
// Equal words need no elements
{
    int32_t result = (a.word0 == b.word0 && a.word1 == b.word1) ? 0 : compareTexts(a, b, *collation);
    RuntimeString::releaseTemporary(a);
    RuntimeString::releaseTemporary(b);
    return result;
}
//---------------------------------------------------------------------------
uint64_t TextCollation::hashCollate(RuntimeString value, uint64_t seed, const ResolvedCollation* collation)
// Mixes the elements two at a time
{
    CollationKeyIterator elements(value.data(), value.length(), collation->locale, collation->mask);
    uint64_t h = seed * 0xD6D018F5ull + 0x52BC33FEDBE4CBB5ull;
    while (uint64_t x = elements.next()) {
        uint64_t y = elements.next();
        uint64_t t = h + ((y << 32) | x) * 0x30BC5B29ull;
        h = t ^ (std::rotl(t, 9) * 0xA2AA033Bull);
        if (!y) break;
    }
    h ^= std::rotr(h, 28);
    h *= 0xD6D018F5ull;
    RuntimeString::releaseTemporary(value);
    return h ^ std::rotr(h, 29);
}
//---------------------------------------------------------------------------
bool TextCollation::startsWithCollate(RuntimeString text, RuntimeString prefix, const ResolvedCollation* collation)
// Walks both element streams while they agree; true when the prefix's ends first
{
    CollationKeyIterator textElements(text.data(), text.length(), collation->locale, collation->mask), prefixElements(prefix.data(), prefix.length(), collation->locale, collation->mask);
    uint32_t x, y;
    do {
        x = textElements.next();
        y = prefixElements.next();
    } while (x && y && x == y);
    RuntimeString::releaseTemporary(text);
    RuntimeString::releaseTemporary(prefix);
    return !y;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TextCollation::Descriptors::compareEqCollate = RuntimeFunctionDescriptor::describe("compareEqCollate", &TextCollation::compareEqCollate, 0);
const RuntimeFunctionDescriptor TextCollation::Descriptors::compareCollate = RuntimeFunctionDescriptor::describe("compareCollate", &TextCollation::compareCollate, 0);
const RuntimeFunctionDescriptor TextCollation::Descriptors::hashCollate = RuntimeFunctionDescriptor::describe("hashCollate", &TextCollation::hashCollate, 0);
const RuntimeFunctionDescriptor TextCollation::Descriptors::startsWithCollate = RuntimeFunctionDescriptor::describe("startsWithCollate", &TextCollation::startsWithCollate, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
