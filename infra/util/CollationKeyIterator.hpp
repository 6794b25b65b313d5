#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct LocaleRecord;
class CollationElementTable;
//---------------------------------------------------------------------------
/// Turns a UTF-8 text into its collation elements under a locale and an
/// element mask. An element holds the primary weight in bits 16-31, the
/// secondary in bits 8-15 and the tertiary in bits 0-7 (its top two bits
/// are the case bits: lower 00, upper 10). Consumers read
/// elements[readIndex] while readIndex < count and call fill() when it is
/// not; the element 0 ends the text and keeps coming. Masked elements that
/// become 0 are dropped, and so are those without primary weight under the
/// accent-insensitive mask. Invalid UTF-8 is decoded leniently and never
/// fails. One iterator per text, owned by its caller; it never allocates.
class CollationKeyIterator {
    public:
    /// The most elements buffered at once
    static constexpr uint32_t capacity = 32;

    /// The next byte to decode
    const char* position;
    /// The end of the text
    const char* end;
    /// The locale
    const LocaleRecord* locale;
    /// The rest of an expansion that did not fit into the buffer
    const uint32_t* pending;
    /// The number of pending elements
    uint32_t pendingCount;
    /// The mask applied to every element
    uint32_t mask;
    /// The next element to read
    uint32_t readIndex;
    /// The number of buffered elements
    uint32_t count;
    /// The buffered elements
    uint32_t elements[capacity];
    /// For each buffered element the first byte of the character or
    /// contraction that produced it; null for the end marker
    const char* sources[capacity];
    /// The source of the last element read before the buffer was refilled;
    /// null at the start of the text
    const char* previousSource;

    /// An iterator at the start of a text
    CollationKeyIterator(const char* text, size_t length, const LocaleRecord* locale, uint32_t mask);

    /// Starts again at text (within the same text) with another mask
    void restart(const char* text, uint32_t mask);
    /// Starts over on another text with the same locale and mask
    void resetText(const char* text, const char* end);
    /// Refills the buffer: one element after a start, then twice as many as
    /// the buffer held before, up to the capacity
    void fill();

    /// The next element; 0 at the end
    uint32_t next() {
        if (readIndex == count) fill();
        return elements[readIndex++];
    }
    /// The source of the element that next() returned last
    const char* lastSource() const { return sources[readIndex - 1]; }
    /// The source of the element that next() returned last, also across a
    /// refill; null when none was read since the start
    const char* sourceBefore() const { return readIndex ? sources[readIndex - 1] : previousSource; }
    /// The source of the next element, left unread; null at the end
    const char* nextSource() {
        if (readIndex == count) fill();
        return sources[readIndex];
    }

    private:
    /// The source of the pending elements
    const char* pendingSource;
    /// The element tables of the locale
    CollationElementTable* table;
    /// The block of 128 code points cached across characters, and its number
    const uint32_t* cachedBlock;
    /// The number of the cached block; beyond every block when none is cached
    uint32_t cachedBlockNumber;

    /// Buffers the elements produced by one character or contraction; false
    /// when the buffer filled up and the rest became pending
    bool emit(const uint32_t* source, uint32_t length, const char* origin);
    /// Drops the buffer and the pending elements
    void clear();
};
//---------------------------------------------------------------------------
/// The largest offset not above offset that starts a character or a
/// contraction of the text under the locale; length when offset is at or
/// beyond it
size_t collationUnitBoundary(const char* text, size_t length, size_t offset, const LocaleRecord* locale);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
