#pragma once
//---------------------------------------------------------------------------
#include <bit>
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A set of indices below 64 in one word; index i is bit i
struct BitSet64 {
    /// The members
    uint64_t word = 0;

    /// Constructor, the empty set
    constexpr BitSet64() = default;
    /// Constructor; an index beyond 63 wraps to its low six bits
    BitSet64(const uint32_t* indices, uint32_t count);
};
//---------------------------------------------------------------------------
/// A set of indices below 128 in two words, low word first
struct BitSet128 {
    /// The members 0 to 63
    uint64_t low = 0;
    /// The members 64 to 127
    uint64_t high = 0;

    /// Constructor, the empty set
    constexpr BitSet128() = default;
    /// Constructor; an index beyond 127 lands in the high word at index mod 64
    BitSet128(const uint32_t* indices, uint32_t count);
};
//---------------------------------------------------------------------------
/// A dense set of indices of any size as a growable array of words; index i
/// is bit i mod 64 of word i / 64. The word count never shrinks and is part
/// of equality, ordering and hash.
class DynamicBitSet {
    /// The words; the allocation holds exactly the used words
    std::unique_ptr<uint64_t[]> words;
    /// The end of the used words
    uint64_t* wordsEnd = nullptr;
    /// The end of the allocation
    uint64_t* allocationEnd = nullptr;

    /// Grows to wordCount words, new words zero
    void grow(uint64_t wordCount);
    /// The largest member not above bound, or endIndex
    uint32_t findLastAtMost(uint64_t bound) const;

    friend class SubsetIterator;

    public:
    /// The end index of an iterator
    static constexpr uint32_t endIndex = ~uint32_t(0);

    /// A position in a set: a member, or the end
    class Iterator {
        /// The set
        const DynamicBitSet* set;
        /// The member, endIndex at the end
        uint32_t index;

        public:
        /// Constructor
        Iterator(const DynamicBitSet* set, uint32_t index) : set(set), index(index) {}

        /// The member
        uint32_t operator*() const { return index; }
        /// At the end?
        bool atEnd() const { return index == endIndex; }
        /// Moves to the next larger member, or the end
        void next();
        /// Moves to the next smaller member, or the end
        void previous();
        /// Moves to the next larger member, or the end
        Iterator& operator++() {
            next();
            return *this;
        }
        /// Same position?
        bool operator==(const Iterator& other) const { return index == other.index; }
    };

    /// Constructor, the empty set without words
    DynamicBitSet() = default;
    /// Constructor, the empty set with room for the indices below bitCount
    explicit DynamicBitSet(uint32_t bitCount);
    /// Copy constructor; exactly the source's word count
    DynamicBitSet(const DynamicBitSet& other);
    /// Move constructor; the source is left without words
    DynamicBitSet(DynamicBitSet&& other) noexcept;
    /// Destructor
    ~DynamicBitSet();

    /// Copy assignment; exactly the source's word count
    DynamicBitSet& operator=(const DynamicBitSet& other);
    /// Move assignment; the source is left without words
    DynamicBitSet& operator=(DynamicBitSet&& other) noexcept;
    /// Exchanges the words of two sets
    void swap(DynamicBitSet& other) noexcept;

    /// The set of the given indices in (largest index / 64) + 1 words
    static DynamicBitSet fromIndices(const uint32_t* indices, uint32_t count);
    /// The set {0, ..., n-1}
    static DynamicBitSet full(uint32_t n);
    /// The union, with the larger word count
    static DynamicBitSet unionOf(const DynamicBitSet& a, const DynamicBitSet& b);
    /// The members of a not in b, with a's word count
    static DynamicBitSet differenceOf(const DynamicBitSet& a, const DynamicBitSet& b);
    /// The intersection, with a's word count
    static DynamicBitSet intersectionOf(const DynamicBitSet& a, const DynamicBitSet& b);

    /// The words
    const uint64_t* data() const { return words.get(); }
    /// The number of words
    uint32_t wordCount() const { return static_cast<uint32_t>(wordsEnd - words.get()); }

    /// Adds all indices below n
    void fillTo(uint32_t n);
    /// Grows to wordCount words, new words zero; never shrinks
    void resizeWords(uint32_t wordCount) {
        if (wordCount > this->wordCount()) grow(wordCount);
    }
    /// Adds a member
    void insert(uint32_t index) {
        uint32_t word = index / 64;
        if (word >= wordCount()) grow(uint64_t(word) + 1);
        words[word] |= uint64_t(1) << (index % 64);
    }
    /// Is index a member?
    bool contains(uint32_t index) const {
        uint32_t word = index / 64;
        return (word < wordCount()) && ((words[word] >> (index % 64)) & 1);
    }
    /// The number of members
    uint32_t count() const;

    /// Is every member also in other? False when other has fewer words.
    bool isSubsetOf(const DynamicBitSet& other) const;
    /// Is every member in b or in c? False when both have fewer words.
    bool isSubsetOfUnion(const DynamicBitSet& b, const DynamicBitSet& c) const;
    /// Is there a common member?
    bool intersects(const DynamicBitSet& other) const;
    /// Is there a member in b or in c?
    bool intersectsUnion(const DynamicBitSet& b, const DynamicBitSet& c) const;

    /// Adds the members of other
    void unionWith(const DynamicBitSet& other);
    /// Removes the members of other
    void subtract(const DynamicBitSet& other);
    /// Keeps only the members of other
    void intersectWith(const DynamicBitSet& other);

    /// An iterator at the smallest member, or the end
    Iterator begin() const;
    /// The end iterator
    Iterator end() const { return Iterator(this, endIndex); }
    /// An iterator at the largest member, or the end
    Iterator last() const;

    /// Same word count and same words?
    bool equals(const DynamicBitSet& other) const;
    /// Ordering: fewer words first, then the word arrays byte by byte in memory order
    bool less(const DynamicBitSet& other) const;
    /// The hash of the words
    uint64_t hash() const;

    /// Same word count and same words?
    friend bool operator==(const DynamicBitSet& a, const DynamicBitSet& b) { return a.equals(b); }
};
//---------------------------------------------------------------------------
inline DynamicBitSet::Iterator DynamicBitSet::begin() const
// An iterator at the smallest member, or the end
{
    const uint64_t* w = words.get();
    for (uint32_t index = 0, limit = wordCount(); index < limit; ++index)
        if (w[index]) return Iterator(this, index * 64 + std::countr_zero(w[index]));
    return end();
}
//---------------------------------------------------------------------------
inline void DynamicBitSet::Iterator::next()
// Moves to the next larger member, or the end
{
    uint64_t start = uint64_t(index) + 1;
    uint64_t word = start / 64;
    uint64_t limit = set->wordCount();
    if (word >= limit) {
        index = endIndex;
        return;
    }
    const uint64_t* w = set->words.get();
    uint64_t rest = w[word] >> (start % 64);
    if (rest) {
        index = static_cast<uint32_t>(start + std::countr_zero(rest));
        return;
    }
    for (++word; word < limit; ++word)
        if (w[word]) {
            index = static_cast<uint32_t>(word * 64 + std::countr_zero(w[word]));
            return;
        }
    index = endIndex;
}
//---------------------------------------------------------------------------
/// Enumerates the non-empty subsets of a set in increasing order of their
/// value as a binary number (word 0 least significant)
class SubsetIterator {
    /// The words of the current subset
    std::unique_ptr<uint64_t[]> words;
    /// The end of the significant words; the last one is non-zero
    uint64_t* wordsEnd = nullptr;
    /// The end of the allocation
    uint64_t* allocationEnd = nullptr;
    /// The enumerated set
    const DynamicBitSet* set;

    public:
    /// Constructor; the first subset is the smallest member alone
    explicit SubsetIterator(const DynamicBitSet& set);

    /// Is the enumeration finished?
    bool finished() const { return wordsEnd == words.get(); }
    /// The words of the current subset
    const uint64_t* data() const { return words.get(); }
    /// The number of significant words of the current subset
    uint32_t wordCount() const { return static_cast<uint32_t>(wordsEnd - words.get()); }
    /// The current subset as a set with its significant words
    DynamicBitSet current() const;
    /// Moves to the next subset; an empty one finishes the enumeration
    void next();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
