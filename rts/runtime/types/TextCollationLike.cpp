#include "infra/util/CharacterSet.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/CollationKeyIterator.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char textCollationLikeSource[] = "rts/runtime/types/TextRuntime";
//---------------------------------------------------------------------------
/// The most entries a collated pattern segment may hold
constexpr uint32_t collatedSegmentLimit = 1024;
//---------------------------------------------------------------------------
/// The entry of a pattern segment that stands for '_': one whole character
constexpr uint32_t anyCharacter = 0;
//---------------------------------------------------------------------------
/// Does an element start a character? Elements without primary weight
/// continue the character before them; 0 ends the text.
inline bool startsCharacter(uint32_t element)
// A primary weight in the high half
{
    return element > 0xFFFF;
}
//---------------------------------------------------------------------------
/// Is the pattern byte at p the escape byte (-1: there is none)?
inline bool isEscapeByte(const char* p, int escape)
// Compared as unsigned
{
    return escape >= 0 && static_cast<unsigned char>(*p) == escape;
}
//---------------------------------------------------------------------------
/// The next element of an iterator, left unread
inline uint32_t peek(CollationKeyIterator& iterator)
// Refills an exhausted buffer first
{
    if (iterator.readIndex == iterator.count) iterator.fill();
    return iterator.elements[iterator.readIndex];
}
//---------------------------------------------------------------------------
/// Does the next element of the text start a character? It needs a primary
/// weight and must come from another character or contraction than the
/// element read before it: an expansion (the two primary elements of a sharp
/// s) is one character.
inline bool startsCharacterAt(CollationKeyIterator& text)
// The sources tell the characters apart
{
    return startsCharacter(peek(text)) && text.nextSource() != text.sourceBefore();
}
//---------------------------------------------------------------------------
/// Does the iterator stand on a character boundary (or the end)?
inline bool onBoundary(CollationKeyIterator& iterator)
// The next element starts a character or ends the text
{
    return !peek(iterator) || startsCharacterAt(iterator);
}
//---------------------------------------------------------------------------
/// Steps over one character: an element with primary weight and the
/// elements after it that continue its character; false when none starts here
bool takeCharacter(CollationKeyIterator& text)
// The continuation elements go with it
{
    if (!startsCharacterAt(text)) return false;
    text.next();
    while (peek(text) && !startsCharacterAt(text)) text.next();
    return true;
}
//---------------------------------------------------------------------------
/// The special bytes of a pattern
struct PatternBytes {
    /// '_', '%' and the escape byte
    CharacterSet special;
    /// The escape byte; -1 for none
    int escape;

    /// Constructor
    explicit PatternBytes(int escape) : special('_', '%', static_cast<char>(escape >= 0 ? escape : 0)), escape(escape) {}
    /// The end of the literal run from p: the next special byte at or after from, or end
    const char* runEnd(const char* from, const char* end) const {
        while (from < end && !special.contains(*from)) ++from;
        return from;
    }
    /// The literal run at p, an escaped character (p at the escape byte)
    /// included with the bytes after it; false for a trailing escape
    bool literalRun(const char*& p, const char* end, const char*& runBegin, const char*& runStop) const {
        runBegin = p;
        if (isEscapeByte(p, escape)) {
            if (++p == end) return false;
            runBegin = p;
            p += TextRuntime::utf8CharacterOffset(p, static_cast<uint32_t>(end - p), 1);
        }
        runStop = p = runEnd(p, end);
        return true;
    }
};
//---------------------------------------------------------------------------
/// Do the text's next elements equal the literal run's? The run must end on a character boundary.
bool matchRun(CollationKeyIterator& text, CollationKeyIterator& pattern, const char* runBegin, const char* runEnd)
// Element by element
{
    pattern.resetText(runBegin, runEnd);
    for (uint32_t element = pattern.next(); element; element = pattern.next())
        if (text.next() != element) return false;
    return onBoundary(text);
}
//---------------------------------------------------------------------------
/// Do the text's next elements match the segment's entries from index on
/// (anyCharacter taking one character), ending on a character boundary?
bool matchEntries(CollationKeyIterator& text, const uint32_t* entries, uint32_t index, uint32_t count)
// Literal entries one by one
{
    for (; index < count; ++index) {
        if (entries[index] == anyCharacter) {
            if (!takeCharacter(text)) return false;
        } else if (text.next() != entries[index]) {
            return false;
        }
    }
    return onBoundary(text);
}
//---------------------------------------------------------------------------
/// Does the match end where the caller needs it to? A final segment must end the text.
inline bool acceptable(CollationKeyIterator& text, bool final)
// The end marker comes next
{
    return !final || !peek(text);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool TextCollation::findLikeSegmentCollated(CollationKeyIterator& text, CollationKeyIterator& pattern, const char* segment, const char* segmentEnd, int escape, bool final, bool textAtStart)
// Knuth-Morris-Pratt over the entries before the first '_'; at each hit a
// copy of the text iterator compares the rest
{
    PatternBytes bytes(escape);
    uint32_t entries[collatedSegmentLimit];
    uint32_t count = 0;
    auto add = [&](uint32_t entry) {
        if (count == collatedSegmentLimit) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(textCollationLikeSource, "limit pattern too long"));
        entries[count++] = entry;
    };
    for (const char* p = segment; p < segmentEnd;) {
        if (*p == '_' && !isEscapeByte(p, escape)) {
            add(anyCharacter);
            ++p;
            continue;
        }
        const char *runBegin, *runStop;
        if (!bytes.literalRun(p, segmentEnd, runBegin, runStop)) return false;
        pattern.resetText(runBegin, runStop);
        for (uint32_t element = pattern.next(); element; element = pattern.next()) add(element);
    }
    // Tries the rest of the segment where text stands; on success text moves behind the match
    auto tryRest = [&](uint32_t from) {
        CollationKeyIterator attempt = text;
        if (!matchEntries(attempt, entries, from, count) || !acceptable(attempt, final)) return false;
        text = attempt;
        return true;
    };
    // A match starts on a character boundary, where no continuation element
    // stands but at the start of the text
    if (count && entries[0] != anyCharacter && !startsCharacter(entries[0])) return textAtStart && tryRest(0);
    uint32_t literal = 0;
    while (literal < count && entries[literal] != anyCharacter) ++literal;
    if (!literal) {
        while (true) {
            if (tryRest(0)) return true;
            if (!takeCharacter(text)) return false;
        }
    }
    uint32_t failure[collatedSegmentLimit];
    TextRuntime::likeSegmentBorders(entries, literal, failure);
    // Whether each of the last literal elements read started a character:
    // a hit must not begin inside a character. The caller stands on a boundary.
    bool started[collatedSegmentLimit];
    uint64_t read = 0;
    uint32_t matched = 0;
    for (bool boundary = true;; boundary = onBoundary(text)) {
        uint32_t element = text.next();
        if (!element) break;
        started[read++ % literal] = boundary;
        while (matched && entries[matched] != element) matched = failure[matched - 1];
        if (entries[matched] == element) ++matched;
        if (matched == literal) {
            if (started[(read - literal) % literal] && tryRest(literal)) return true;
            matched = failure[matched - 1];
        }
    }
    return false;
}
//---------------------------------------------------------------------------
bool TextCollation::likeWithCollate(RuntimeString text, RuntimeString pattern, RuntimeString escape, const ResolvedCollation* collation)
// Byte order goes to like; otherwise the pattern is walked against the
// text's collation elements
{
    if (!collation->locale) return TextRuntime::like(text, pattern, escape);
    TemporaryRelease release{text, pattern, escape};
    if (escape.length() > 1) throw RuntimeException(sqlstate::InvalidEscapeCharacter, sourceMessage(textCollationLikeSource, "invalid escape string"));
    int escapeByte = escape.length() ? static_cast<unsigned char>(*escape.data()) : -1;
    PatternBytes bytes(escapeByte);
    CollationKeyIterator textElements(text.data(), text.length(), collation->locale, collation->mask);
    CollationKeyIterator patternElements(pattern.data(), 0, collation->locale, collation->mask);
    const char *p = pattern.data(), *patternEnd = p + pattern.length();
    // The start of the text is a boundary even before a continuation element
    bool atStart = true;
    while (p < patternEnd) {
        if (*p == '_' && !isEscapeByte(p, escapeByte)) {
            if (!takeCharacter(textElements)) return false;
            ++p;
        } else if (*p == '%' && !isEscapeByte(p, escapeByte)) {
            if (!atStart && !onBoundary(textElements)) return false;
            for (; p < patternEnd && !isEscapeByte(p, escapeByte) && (*p == '%' || *p == '_'); ++p) {
                if (*p != '_') continue;
                if (!takeCharacter(textElements)) return false;
                atStart = false;
            }
            if (p == patternEnd) return true;
            // The segment up to the next unescaped '%'
            const char* segmentEnd = p;
            while (segmentEnd < patternEnd && (isEscapeByte(segmentEnd, escapeByte) || *segmentEnd != '%')) {
                if (isEscapeByte(segmentEnd, escapeByte) && ++segmentEnd == patternEnd) return false;
                ++segmentEnd;
            }
            bool final = segmentEnd == patternEnd;
            if (!findLikeSegmentCollated(textElements, patternElements, p, segmentEnd, escapeByte, final, atStart)) return false;
            if (final) return true;
            p = segmentEnd;
        } else {
            const char *runBegin, *runStop;
            if (!bytes.literalRun(p, patternEnd, runBegin, runStop)) return false;
            if (!matchRun(textElements, patternElements, runBegin, runStop)) return false;
        }
        atStart = false;
    }
    return !peek(textElements);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TextCollation::Descriptors::likeWithCollate = RuntimeFunctionDescriptor::describe("likeWithCollate", &TextCollation::likeWithCollate, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
