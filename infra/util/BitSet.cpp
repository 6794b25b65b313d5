#include "infra/util/BitSet.hpp"
#include <algorithm>
#include <cstring>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
BitSet64::BitSet64(const uint32_t* indices, uint32_t count)
// Constructor
{
    for (uint32_t index = 0; index < count; ++index) word |= uint64_t(1) << (indices[index] % 64);
}
//---------------------------------------------------------------------------
BitSet128::BitSet128(const uint32_t* indices, uint32_t count)
// Constructor
{
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t i = indices[index];
        (i < 64 ? low : high) |= uint64_t(1) << (i % 64);
    }
}
//---------------------------------------------------------------------------
DynamicBitSet::DynamicBitSet(uint32_t bitCount)
// Constructor
{
    resizeWords(static_cast<uint32_t>((uint64_t(bitCount) + 63) / 64));
}
//---------------------------------------------------------------------------
DynamicBitSet::DynamicBitSet(const DynamicBitSet& other)
// Copy constructor
{
    resizeWords(other.wordCount());
    std::copy(other.words.get(), other.wordsEnd, words.get());
}
//---------------------------------------------------------------------------
DynamicBitSet::DynamicBitSet(DynamicBitSet&& other) noexcept
    : words(std::move(other.words)), wordsEnd(std::exchange(other.wordsEnd, nullptr)), allocationEnd(std::exchange(other.allocationEnd, nullptr))
// Move constructor
{
}
//---------------------------------------------------------------------------
DynamicBitSet::~DynamicBitSet()
// Destructor
{
}
//---------------------------------------------------------------------------
DynamicBitSet& DynamicBitSet::operator=(const DynamicBitSet& other)
// Copy assignment
{
    if (this != &other) {
        DynamicBitSet copy(other);
        swap(copy);
    }
    return *this;
}
//---------------------------------------------------------------------------
DynamicBitSet& DynamicBitSet::operator=(DynamicBitSet&& other) noexcept
// Move assignment
{
    if (this != &other) {
        DynamicBitSet taken(std::move(other));
        swap(taken);
    }
    return *this;
}
//---------------------------------------------------------------------------
void DynamicBitSet::swap(DynamicBitSet& other) noexcept
// Exchanges the words of two sets
{
    words.swap(other.words);
    std::swap(wordsEnd, other.wordsEnd);
    std::swap(allocationEnd, other.allocationEnd);
}
//---------------------------------------------------------------------------
void DynamicBitSet::grow(uint64_t wordCount)
// Grows to exactly wordCount words, new words zero
{
    auto grown = std::make_unique<uint64_t[]>(wordCount);
    std::copy(words.get(), wordsEnd, grown.get());
    words = std::move(grown);
    wordsEnd = allocationEnd = words.get() + wordCount;
}
//---------------------------------------------------------------------------
DynamicBitSet DynamicBitSet::fromIndices(const uint32_t* indices, uint32_t count)
// The set of the given indices in (largest index / 64) + 1 words
{
    DynamicBitSet result;
    if (!count) return result;
    result.resizeWords(*std::max_element(indices, indices + count) / 64 + 1);
    for (uint32_t index = 0; index < count; ++index) result.insert(indices[index]);
    return result;
}
//---------------------------------------------------------------------------
DynamicBitSet DynamicBitSet::full(uint32_t n)
// The set {0, ..., n-1}
{
    DynamicBitSet result;
    result.fillTo(n);
    return result;
}
//---------------------------------------------------------------------------
void DynamicBitSet::fillTo(uint32_t n)
// Adds all indices below n
{
    if (!n) return;
    uint32_t fullWords = n / 64, restBits = n % 64;
    resizeWords(fullWords + (restBits != 0));
    std::fill(words.get(), words.get() + fullWords, ~uint64_t(0));
    if (restBits) words[fullWords] |= (uint64_t(1) << restBits) - 1;
}
//---------------------------------------------------------------------------
uint32_t DynamicBitSet::count() const
// The number of members
{
    uint32_t result = 0;
    for (const uint64_t* w = words.get(); w != wordsEnd; ++w) result += std::popcount(*w);
    return result;
}
//---------------------------------------------------------------------------
bool DynamicBitSet::isSubsetOf(const DynamicBitSet& other) const
// Is every member also in other? False when other has fewer words.
{
    uint32_t limit = wordCount();
    if (other.wordCount() < limit) return false;
    for (uint32_t index = 0; index < limit; ++index)
        if (words[index] & ~other.words[index]) return false;
    return true;
}
//---------------------------------------------------------------------------
bool DynamicBitSet::isSubsetOfUnion(const DynamicBitSet& b, const DynamicBitSet& c) const
// Is every member in b or in c? False when both have fewer words.
{
    uint32_t limit = wordCount(), bLimit = b.wordCount(), cLimit = c.wordCount();
    if (bLimit < limit && cLimit < limit) return false;
    for (uint32_t index = 0; index < limit; ++index) {
        uint64_t covered = (index < bLimit ? b.words[index] : 0) | (index < cLimit ? c.words[index] : 0);
        if (words[index] & ~covered) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool DynamicBitSet::intersects(const DynamicBitSet& other) const
// Is there a common member?
{
    uint32_t limit = std::min(wordCount(), other.wordCount());
    for (uint32_t index = 0; index < limit; ++index)
        if (words[index] & other.words[index]) return true;
    return false;
}
//---------------------------------------------------------------------------
bool DynamicBitSet::intersectsUnion(const DynamicBitSet& b, const DynamicBitSet& c) const
// Is there a member in b or in c?
{
    return intersects(b) || intersects(c);
}
//---------------------------------------------------------------------------
DynamicBitSet DynamicBitSet::unionOf(const DynamicBitSet& a, const DynamicBitSet& b)
// The union, with the larger word count
{
    DynamicBitSet result(a);
    result.unionWith(b);
    return result;
}
//---------------------------------------------------------------------------
void DynamicBitSet::unionWith(const DynamicBitSet& other)
// Adds the members of other
{
    uint32_t limit = other.wordCount();
    resizeWords(limit);
    for (uint32_t index = 0; index < limit; ++index) words[index] |= other.words[index];
}
//---------------------------------------------------------------------------
DynamicBitSet DynamicBitSet::differenceOf(const DynamicBitSet& a, const DynamicBitSet& b)
// The members of a not in b, with a's word count
{
    DynamicBitSet result(a);
    result.subtract(b);
    return result;
}
//---------------------------------------------------------------------------
void DynamicBitSet::subtract(const DynamicBitSet& other)
// Removes the members of other; other counts as zero beyond its words
{
    uint32_t limit = std::min(wordCount(), other.wordCount());
    for (uint32_t index = 0; index < limit; ++index) words[index] &= ~other.words[index];
}
//---------------------------------------------------------------------------
DynamicBitSet DynamicBitSet::intersectionOf(const DynamicBitSet& a, const DynamicBitSet& b)
// The intersection, with a's word count
{
    DynamicBitSet result(a);
    result.intersectWith(b);
    return result;
}
//---------------------------------------------------------------------------
void DynamicBitSet::intersectWith(const DynamicBitSet& other)
// Keeps only the members of other; other counts as zero beyond its words
{
    uint32_t limit = wordCount(), otherLimit = other.wordCount();
    for (uint32_t index = 0; index < limit; ++index) words[index] &= (index < otherLimit) ? other.words[index] : 0;
}
//---------------------------------------------------------------------------
uint32_t DynamicBitSet::findLastAtMost(uint64_t bound) const
// The largest member not above bound, or endIndex
{
    uint32_t limit = wordCount();
    if (!limit) return endIndex;
    uint64_t word = bound / 64;
    uint64_t candidates;
    if (word >= limit) {
        word = limit - 1;
        candidates = words[word];
    } else {
        candidates = words[word] & (~uint64_t(0) >> (63 - bound % 64));
    }
    while (true) {
        if (candidates) return static_cast<uint32_t>(word * 64 + 63 - std::countl_zero(candidates));
        if (!word) return endIndex;
        candidates = words[--word];
    }
}
//---------------------------------------------------------------------------
void DynamicBitSet::Iterator::previous()
// Moves to the next smaller member, or the end
{
    index = index ? set->findLastAtMost(uint64_t(index) - 1) : endIndex;
}
//---------------------------------------------------------------------------
DynamicBitSet::Iterator DynamicBitSet::last() const
// An iterator at the largest member, or the end
{
    return Iterator(this, findLastAtMost(~uint64_t(0)));
}
//---------------------------------------------------------------------------
bool DynamicBitSet::equals(const DynamicBitSet& other) const
// Same word count and same words?
{
    return std::equal(words.get(), wordsEnd, other.words.get(), other.wordsEnd);
}
//---------------------------------------------------------------------------
bool DynamicBitSet::less(const DynamicBitSet& other) const
// Ordering: fewer words first, then the word arrays byte by byte in memory order
{
    uint32_t limit = wordCount(), otherLimit = other.wordCount();
    if (limit != otherLimit) return limit < otherLimit;
    return limit && std::memcmp(words.get(), other.words.get(), limit * sizeof(uint64_t)) < 0;
}
//---------------------------------------------------------------------------
uint64_t DynamicBitSet::hash() const
// The hash of the words
{
    uint64_t result = 0xcbf29ce484222325;
    for (const uint64_t* w = words.get(); w != wordsEnd; ++w) result = (result * 0x100000001b3) ^ *w;
    return result;
}
//---------------------------------------------------------------------------
SubsetIterator::SubsetIterator(const DynamicBitSet& set)
    : set(&set)
// Constructor; the first subset is the smallest member alone
{
    auto first = set.begin();
    if (first.atEnd()) return;
    uint32_t limit = set.wordCount();
    words = std::make_unique<uint64_t[]>(limit);
    allocationEnd = words.get() + limit;
    uint32_t word = *first / 64;
    words[word] = uint64_t(1) << (*first % 64);
    wordsEnd = words.get() + word + 1;
}
//---------------------------------------------------------------------------
DynamicBitSet SubsetIterator::current() const
// The current subset as a set with its significant words
{
    DynamicBitSet result;
    result.resizeWords(wordCount());
    std::copy(words.get(), wordsEnd, result.words.get());
    return result;
}
//---------------------------------------------------------------------------
void SubsetIterator::next()
// Moves to the next subset: adds one to the subset's value within the bits of the set
{
    if (finished()) return;
    const uint64_t* setWords = set->data();
    for (uint64_t* w = words.get(); w != allocationEnd; ++w) {
        uint64_t setWord = setWords[w - words.get()];
        uint64_t advanced = setWord & ((~setWord | *w) + 1);
        *w = advanced;
        if (advanced) {
            wordsEnd = std::max(wordsEnd, w + 1);
            return;
        }
    }
    wordsEnd = words.get();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
