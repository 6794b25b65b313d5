#include "infra/util/FormatText.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char textRuntimePatternSource[] = "rts/runtime/types/TextRuntime";
//---------------------------------------------------------------------------
/// The most bytes of a segment's literal prefix searched for at once
constexpr uint32_t literalPrefixLimit = 1024;
/// The most characters a folded segment may hold
constexpr uint32_t foldedSegmentLimit = 1024;
/// The entry of a folded segment that stands for '_'
constexpr uint32_t anyCharacter = 0;
/// The most bytes one character may take (lead bytes 0xFE and 0xFF)
constexpr uint32_t longestCharacter = 7;
//---------------------------------------------------------------------------
/// Is the pattern byte at p the escape byte (-1: there is none)?
inline bool isEscapeByte(const char* p, int escape)
// Compared as unsigned
{
    return escape >= 0 && static_cast<unsigned char>(*p) == escape;
}
//---------------------------------------------------------------------------
/// The byte length of the character at p, not past end
inline uint32_t characterLength(const char* p, const char* end)
// By the lead byte
{
    return TextRuntime::utf8CharacterOffset(p, static_cast<uint32_t>(end - p), 1);
}
//---------------------------------------------------------------------------
/// The start of the character that ends before position, not before limit
inline const char* stepBack(const char* position, const char* limit)
// One byte, then over the continuation bytes
{
    for (--position; position > limit && (static_cast<unsigned char>(*position) & 0xC0) == 0x80;) --position;
    return position;
}
//---------------------------------------------------------------------------
/// The character at p lower-cased; returns the position behind it
inline const char* decodeFolded(const char* p, const char* end, uint32_t& folded)
// ASCII directly, other characters through their code point
{
    auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x80) {
        folded = (byte >= 'A' && byte <= 'Z') ? byte + 32 : byte;
        return p + 1;
    }
    uint32_t codePoint;
    const char* next = TextRuntime::utf8Decode(p, end, codePoint);
    folded = toLowerCodePoint(codePoint);
    return next;
}
//---------------------------------------------------------------------------
/// The leftmost occurrence of a byte string in [begin, end), or nullptr
inline const char* findBytesIn(const char* begin, const char* end, const char* needle, size_t length)
// The text runtime's linear search
{
    if (begin > end) return nullptr;
    size_t at = TextRuntime::findBytes(std::string_view(begin, static_cast<size_t>(end - begin)), std::string_view(needle, length));
    return at == std::string_view::npos ? nullptr : begin + at;
}
//---------------------------------------------------------------------------
/// One LIKE or ILIKE match of a text against a pattern
class PatternMatch {
    /// The text
    const char *textBegin, *textEnd;
    /// The pattern
    const char *patternBegin, *patternEnd;
    /// The escape byte; -1 for none
    int escape;
    /// Are literals compared by their lower-case mappings?
    bool folded;

    /// Is the pattern byte at p the escape byte?
    bool isEscape(const char* p) const { return isEscapeByte(p, escape); }
    /// Steps over one character at t, not past the end
    const char* stepText(const char* t) const { return t + characterLength(t, textEnd); }
    /// Compares the literal character at p with the text at t; advances both on success
    bool matchLiteral(const char*& t, const char*& p) const;
    /// Matches the segment [p, segmentEnd) forwards at t; the position behind the match or nullptr
    const char* matchForward(const char* t, const char* p, const char* segmentEnd) const;
    /// Matches the segment [p, segmentEnd) against the end of the text, not before t
    bool matchFinal(const char* t, const char* p, const char* segmentEnd, bool plain) const;

    public:
    /// Constructor; the strings must outlive the match, as short ones hold their bytes
    PatternMatch(const RuntimeString& text, const RuntimeString& pattern, int escape, bool folded) : textBegin(text.data()), textEnd(textBegin + text.length()), patternBegin(pattern.data()), patternEnd(patternBegin + pattern.length()), escape(escape), folded(folded) {}

    /// Does the text match?
    bool run() const;
};
//---------------------------------------------------------------------------
bool PatternMatch::matchLiteral(const char*& t, const char*& p) const
// One byte, or one decoded and lower-cased character on each side
{
    if (t >= textEnd) return false;
    if (!folded) {
        if (*p != *t) return false;
        ++p;
        ++t;
        return true;
    }
    uint32_t patternCode, textCode;
    const char* nextPattern = decodeFolded(p, patternEnd, patternCode);
    const char* nextText = decodeFolded(t, textEnd, textCode);
    if (patternCode != textCode) return false;
    p = nextPattern;
    t = nextText;
    return true;
}
//---------------------------------------------------------------------------
const char* PatternMatch::matchForward(const char* t, const char* p, const char* segmentEnd) const
// '_' steps over a character, an escape makes the next byte literal
{
    while (p < segmentEnd) {
        if (isEscape(p)) {
            ++p;
            if (!matchLiteral(t, p)) return nullptr;
        } else if (*p == '_') {
            if (t >= textEnd) return nullptr;
            t = stepText(t);
            ++p;
        } else if (!matchLiteral(t, p)) {
            return nullptr;
        }
    }
    return t;
}
//---------------------------------------------------------------------------
bool PatternMatch::matchFinal(const char* t, const char* p, const char* segmentEnd, bool plain) const
// Bytes backwards from the end; folded: as many characters back, then forwards
{
    if (folded) {
        uint32_t characters = 0;
        for (const char* q = p; q < segmentEnd; ++characters) {
            if (isEscape(q)) ++q;
            q += (*q == '_') ? 1 : characterLength(q, segmentEnd);
        }
        const char* start = textEnd;
        for (; characters; --characters) {
            if (start <= t) return false;
            start = stepBack(start, t);
        }
        return matchForward(start, p, segmentEnd) == textEnd;
    }
    auto length = static_cast<size_t>(segmentEnd - p);
    if (plain) return static_cast<size_t>(textEnd - t) >= length && std::memcmp(textEnd - length, p, length) == 0;
    const char* position = textEnd;
    for (const char* q = segmentEnd; q > p;) {
        --q;
        // q is escaped when an odd run of escape bytes precedes it
        uint32_t escapes = 0;
        for (const char* r = q; r > p && isEscape(r - 1); --r) ++escapes;
        if (position <= t) return false;
        if (escapes % 2 == 0 && *q == '_') {
            position = stepBack(position, t);
            continue;
        }
        if (*q != position[-1]) return false;
        --position;
        if (escapes % 2) --q;
    }
    return true;
}
//---------------------------------------------------------------------------
bool PatternMatch::run() const
// Walks the pattern; each segment after '%' is matched leftmost
{
    const char *t = textBegin, *p = patternBegin;
    while (p < patternEnd) {
        if (isEscape(p)) {
            if (++p == patternEnd) return false;
            if (!matchLiteral(t, p)) return false;
        } else if (*p == '_') {
            if (t >= textEnd) return false;
            t = stepText(t);
            ++p;
        } else if (*p != '%') {
            if (!matchLiteral(t, p)) return false;
        } else {
            // The run of '%' and '_' after it
            for (; p < patternEnd && !isEscape(p) && (*p == '%' || *p == '_'); ++p) {
                if (*p != '_') continue;
                if (t >= textEnd) return false;
                t = stepText(t);
            }
            if (p == patternEnd) return true;
            // The segment up to the next unescaped '%'; plain without '_' and escapes
            const char* segmentEnd = p;
            bool plain = true;
            while (segmentEnd < patternEnd) {
                if (isEscape(segmentEnd)) {
                    if (++segmentEnd == patternEnd) return false;
                    plain = false;
                } else if (*segmentEnd == '%') {
                    break;
                } else if (*segmentEnd == '_') {
                    plain = false;
                }
                ++segmentEnd;
            }
            if (segmentEnd == patternEnd) return matchFinal(t, p, segmentEnd, plain);
            const char* found;
            if (folded) {
                found = TextRuntime::findLikeSegmentFolded(t, textEnd, p, segmentEnd, escape);
            } else if (plain) {
                found = findBytesIn(t, textEnd, p, static_cast<size_t>(segmentEnd - p));
                if (found) found += segmentEnd - p;
            } else {
                found = TextRuntime::findLikeSegment(t, textEnd, p, segmentEnd, escape);
            }
            if (!found) return false;
            t = found;
            p = segmentEnd;
        }
    }
    return t == textEnd;
}
//---------------------------------------------------------------------------
/// LIKE or ILIKE with the temporaries released on every path
bool matchPattern(RuntimeString text, RuntimeString pattern, RuntimeString escape, bool folded)
// Checks the escape, matches, releases
{
    TemporaryRelease release{text, pattern, escape};
    if (escape.length() > 1) throw RuntimeException(sqlstate::InvalidEscapeCharacter, sourceMessage(textRuntimePatternSource, "invalid escape string"));
    int escapeByte = escape.length() ? static_cast<unsigned char>(*escape.data()) : -1;
    return PatternMatch(text, pattern, escapeByte, folded).run();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* TextRuntime::findLikeSegment(const char* begin, const char* end, const char* segment, const char* segmentEnd, int escape)
// Searches the literal prefix, compares the rest, and after a mismatch
// skips the starts that cannot put the mismatching byte where it occurs
{
    char prefix[literalPrefixLimit];
    uint32_t prefixLength = 0;
    const char* rest = segment;
    while (rest < segmentEnd && prefixLength < literalPrefixLimit) {
        if (isEscapeByte(rest, escape)) {
            if (rest + 1 == segmentEnd) return nullptr;
            prefix[prefixLength++] = rest[1];
            rest += 2;
        } else if (*rest == '_') {
            break;
        } else {
            prefix[prefixLength++] = *rest++;
        }
    }
    for (const char* start = begin;;) {
        const char* occurrence = prefixLength ? findBytesIn(start, end, prefix, prefixLength) : start;
        if (!occurrence || occurrence > end) return nullptr;
        const char *t = occurrence + prefixLength, *p = rest;
        // The fewest and the most text bytes the pattern items before p take
        uint32_t fewest = 0, most = 0;
        char mismatch = 0;
        bool failed = false;
        while (p < segmentEnd) {
            if (*p == '_' && !isEscapeByte(p, escape)) {
                if (t >= end) return nullptr;
                t += characterLength(t, end);
                ++p;
                ++fewest;
                most += longestCharacter;
                continue;
            }
            if (isEscapeByte(p, escape) && ++p == segmentEnd) return nullptr;
            if (t >= end) return nullptr;
            if (*t != *p) {
                mismatch = *p;
                failed = true;
                break;
            }
            ++t;
            ++p;
            ++fewest;
            ++most;
        }
        if (!failed) return t;
        // A match starting behind the occurrence has the mismatching byte at
        // least prefixLength + fewest bytes behind its start, at most
        // prefixLength + most
        const char* from = occurrence + 1 + prefixLength + fewest;
        if (from >= end) return nullptr;
        auto found = static_cast<const char*>(std::memchr(from, static_cast<unsigned char>(mismatch), static_cast<size_t>(end - from)));
        if (!found) return nullptr;
        start = (found - occurrence > static_cast<ptrdiff_t>(prefixLength + most)) ? found - (prefixLength + most) : occurrence + 1;
    }
}
//---------------------------------------------------------------------------
const char* TextRuntime::findLikeSegmentFolded(const char* begin, const char* end, const char* segment, const char* segmentEnd, int escape)
// Knuth-Morris-Pratt over the folded characters before the first '_', the rest compared at each hit
{
    uint32_t entries[foldedSegmentLimit];
    uint32_t count = 0;
    for (const char* p = segment; p < segmentEnd;) {
        if (count == foldedSegmentLimit) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(textRuntimePatternSource, "limit pattern too long"));
        if (*p == '_' && !isEscapeByte(p, escape)) {
            entries[count++] = anyCharacter;
            ++p;
            continue;
        }
        if (isEscapeByte(p, escape) && ++p == segmentEnd) return nullptr;
        p = decodeFolded(p, segmentEnd, entries[count++]);
    }
    uint32_t literal = 0;
    while (literal < count && entries[literal] != anyCharacter) ++literal;
    // The entries from literal on, compared at t; the position behind them or nullptr
    auto matchRest = [&](const char* t) -> const char* {
        for (uint32_t index = literal; index < count; ++index) {
            if (t >= end) return nullptr;
            if (entries[index] == anyCharacter) {
                t += characterLength(t, end);
                continue;
            }
            uint32_t folded;
            t = decodeFolded(t, end, folded);
            if (folded != entries[index]) return nullptr;
        }
        return t;
    };
    if (!literal) {
        for (const char* start = begin; start <= end; start += characterLength(start, end))
            if (const char* found = matchRest(start)) return found;
        return nullptr;
    }
    uint32_t failure[foldedSegmentLimit];
    likeSegmentBorders(entries, literal, failure);
    uint32_t matched = 0;
    for (const char* t = begin; t < end;) {
        uint32_t folded;
        t = decodeFolded(t, end, folded);
        while (matched && entries[matched] != folded) matched = failure[matched - 1];
        if (entries[matched] == folded) ++matched;
        if (matched == literal) {
            if (const char* found = matchRest(t)) return found;
            matched = failure[matched - 1];
        }
    }
    return nullptr;
}
//---------------------------------------------------------------------------
void TextRuntime::likeSegmentBorders(const uint32_t* entries, uint32_t count, uint32_t* borders)
// Each border extends the previous one or falls back along the borders already known
{
    if (!count) return;
    borders[0] = 0;
    for (uint32_t index = 1, border = 0; index < count; ++index) {
        while (border && entries[index] != entries[border]) border = borders[border - 1];
        if (entries[index] == entries[border]) ++border;
        borders[index] = border;
    }
}
//---------------------------------------------------------------------------
bool TextRuntime::like(RuntimeString text, RuntimeString pattern, RuntimeString escape)
// Bytes compared as they are
{
    return matchPattern(text, pattern, escape, false);
}
//---------------------------------------------------------------------------
bool TextRuntime::ilike(RuntimeString text, RuntimeString pattern, RuntimeString escape)
// Characters compared by their lower-case mappings
{
    return matchPattern(text, pattern, escape, true);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TextRuntime::Descriptors::like = RuntimeFunctionDescriptor::describe("like", &TextRuntime::like, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::ilike = RuntimeFunctionDescriptor::describe("ilike", &TextRuntime::ilike, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
