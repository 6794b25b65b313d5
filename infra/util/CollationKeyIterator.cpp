#include "infra/util/CollationKeyIterator.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/CollationElementTable.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A block number beyond every block: nothing cached
constexpr uint32_t noBlock = ~0u;
//---------------------------------------------------------------------------
/// The elements of the character or contraction at position, count first;
/// moves position behind it. Null when the character has no element.
const uint32_t* unitElements(CollationElementTable& table, const uint32_t*& cachedBlock, uint32_t& cachedBlockNumber, const char*& position, const char* end, uint32_t& single)
// The block is looked up only when the character leaves the cached one
{
    uint32_t codePoint = CollationElementTable::decode(position, end);
    uint32_t number = codePoint >> 7;
    if (number != cachedBlockNumber) {
        cachedBlock = table.getBlock(number);
        cachedBlockNumber = number;
    }
    if (!cachedBlock) return nullptr;
    uint32_t entry = cachedBlock[codePoint & 127];
    if ((entry & 0xFF) != 0xFF) {
        single = entry;
        return nullptr;
    }
    const uint32_t* target = cachedBlock + (entry >> 8);
    if (*target & CollationElementTable::contractionFlag) return table.matchContraction(*target & ~CollationElementTable::contractionFlag, position, end);
    return target;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CollationKeyIterator::CollationKeyIterator(const char* text, size_t length, const LocaleRecord* locale, uint32_t mask)
    : position(text), end(text + length), locale(locale), pending(nullptr), pendingCount(0), mask(mask), readIndex(0), count(0), previousSource(nullptr), pendingSource(nullptr), table(&CollationElementTable::of(*locale)), cachedBlock(nullptr), cachedBlockNumber(noBlock)
// Nothing is decoded before the first fill
{
}
//---------------------------------------------------------------------------
void CollationKeyIterator::clear()
// Buffer and pending elements go; the cached block stays valid
{
    pending = nullptr;
    pendingCount = 0;
    readIndex = 0;
    count = 0;
    previousSource = nullptr;
}
//---------------------------------------------------------------------------
void CollationKeyIterator::restart(const char* text, uint32_t newMask)
// Same end and locale
{
    position = text;
    mask = newMask;
    clear();
}
//---------------------------------------------------------------------------
void CollationKeyIterator::resetText(const char* text, const char* newEnd)
// Same locale and mask
{
    position = text;
    end = newEnd;
    clear();
}
//---------------------------------------------------------------------------
bool CollationKeyIterator::emit(const uint32_t* source, uint32_t length, const char* origin)
// Masks each element; a full buffer leaves the rest pending
{
    for (uint32_t index = 0; index < length; ++index) {
        if (count == capacity) {
            pending = source + index;
            pendingCount = length - index;
            pendingSource = origin;
            return false;
        }
        uint32_t masked = source[index] & mask;
        if (!masked || (mask == collation::maskAccentInsensitive && !(masked >> 16))) continue;
        elements[count] = masked;
        sources[count] = origin;
        ++count;
    }
    return true;
}
//---------------------------------------------------------------------------
void CollationKeyIterator::fill()
// Pending elements first, then characters until the target, then the end marker
{
    uint32_t target = count ? std::min(2 * count, capacity) : 1;
    if (readIndex) previousSource = sources[readIndex - 1];
    readIndex = 0;
    count = 0;
    if (pendingCount) {
        const uint32_t* rest = pending;
        uint32_t restCount = pendingCount;
        pending = nullptr;
        pendingCount = 0;
        if (!emit(rest, restCount, pendingSource)) return;
    }
    while (count < target) {
        if (position >= end) {
            elements[count] = 0;
            sources[count] = nullptr;
            ++count;
            return;
        }
        const char* origin = position;
        uint32_t single = 0;
        const uint32_t* unit = unitElements(*table, cachedBlock, cachedBlockNumber, position, end, single);
        if (!unit) {
            emit(&single, 1, origin);
        } else if (!emit(unit + 1, *unit, origin)) {
            return;
        }
    }
}
//---------------------------------------------------------------------------
size_t collationUnitBoundary(const char* text, size_t length, size_t offset, const LocaleRecord* locale)
// Walks units from the start until one ends beyond offset
{
    if (offset >= length) return length;
    auto& table = CollationElementTable::of(*locale);
    const uint32_t* cachedBlock = nullptr;
    uint32_t cachedBlockNumber = noBlock, single;
    const char *position = text, *end = text + length, *limit = text + offset;
    while (true) {
        const char* start = position;
        unitElements(table, cachedBlock, cachedBlockNumber, position, end, single);
        if (position > limit) return static_cast<size_t>(start - text);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
