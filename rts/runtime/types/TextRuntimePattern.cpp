#include "infra/util/FormatText.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char textRuntimePatternSource[] = "rts/runtime/types/TextRuntime";
//---------------------------------------------------------------------------
/// The most characters an ILIKE middle segment may hold
constexpr uint32_t foldedSegmentLimit = 1024;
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
    bool isEscape(const char* p) const { return escape >= 0 && static_cast<unsigned char>(*p) == escape; }
    /// Steps over one character at t, not past the end
    const char* stepText(const char* t) const;
    /// Compares the literal character at p with the text at t; advances both on success
    bool matchLiteral(const char*& t, const char*& p) const;
    /// Matches the segment [p, segmentEnd) forwards at t; the position behind the match or nullptr
    const char* matchForward(const char* t, const char* p, const char* segmentEnd) const;
    /// Matches the segment [p, segmentEnd) against the end of the text, not before t
    bool matchFinal(const char* t, const char* p, const char* segmentEnd) const;

    public:
    /// Constructor; the strings must outlive the match, as short ones hold their bytes
    PatternMatch(const RuntimeString& text, const RuntimeString& pattern, int escape, bool folded) : textBegin(text.data()), textEnd(textBegin + text.length()), patternBegin(pattern.data()), patternEnd(patternBegin + pattern.length()), escape(escape), folded(folded) {}

    /// Does the text match?
    bool run() const;
};
//---------------------------------------------------------------------------
/// The byte length of the character at p, not past end
inline uint32_t patternCharacterLength(const char* p, const char* end)
// By the lead byte
{
    return TextRuntime::utf8CharacterOffset(p, static_cast<uint32_t>(end - p), 1);
}
//---------------------------------------------------------------------------
const char* PatternMatch::stepText(const char* t) const
// By the lead byte
{
    return t + patternCharacterLength(t, textEnd);
}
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
    const char* nextPattern = TextRuntime::utf8Decode(p, patternEnd, patternCode);
    const char* nextText = TextRuntime::utf8Decode(t, textEnd, textCode);
    if (toLowerCodePoint(patternCode) != toLowerCodePoint(textCode)) return false;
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
bool PatternMatch::matchFinal(const char* t, const char* p, const char* segmentEnd) const
// Bytes backwards from the end; folded: as many characters back, then forwards
{
    if (folded) {
        uint32_t characters = 0;
        for (const char* q = p; q < segmentEnd; ++characters) {
            if (isEscape(q)) ++q;
            q += (*q == '_') ? 1 : patternCharacterLength(q, segmentEnd);
        }
        const char* start = textEnd;
        for (; characters; --characters) {
            if (start <= t) return false;
            for (--start; start > t && (static_cast<unsigned char>(*start) & 0xC0) == 0x80;) --start;
        }
        return matchForward(start, p, segmentEnd) == textEnd;
    }
    const char* position = textEnd;
    for (const char* q = segmentEnd; q > p;) {
        --q;
        // q is escaped when an odd run of escape bytes precedes it
        uint32_t escapes = 0;
        for (const char* r = q; r > p && isEscape(r - 1); --r) ++escapes;
        if (position <= t) return false;
        if (escapes % 2 == 0 && *q == '_') {
            for (--position; position > t && (static_cast<unsigned char>(*position) & 0xC0) == 0x80;) --position;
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
            for (; p < patternEnd && (*p == '%' || *p == '_'); ++p) {
                if (*p != '_') continue;
                if (t >= textEnd) return false;
                t = stepText(t);
            }
            if (p == patternEnd) return true;
            const char* segmentEnd = p;
            uint32_t characters = 0;
            for (; segmentEnd < patternEnd && *segmentEnd != '%'; ++characters) {
                if (isEscape(segmentEnd) && ++segmentEnd == patternEnd) return false;
                segmentEnd += (folded && *segmentEnd != '_') ? patternCharacterLength(segmentEnd, patternEnd) : 1;
            }
            if (segmentEnd >= patternEnd) return matchFinal(t, p, patternEnd);
            if (folded && characters > foldedSegmentLimit) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(textRuntimePatternSource, "limit pattern too long"));
            const char* found = nullptr;
            for (const char* start = t;; start = folded ? stepText(start) : start + 1) {
                if ((found = matchForward(start, p, segmentEnd)) || start >= textEnd) break;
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
    uint32_t escapeLength = escape.length();
    int escapeByte = (escapeLength == 1) ? static_cast<unsigned char>(*escape.data()) : -1;
    RuntimeString::releaseTemporary(escape);
    try {
        if (escapeLength > 1) throw RuntimeException(packSqlState("22019"), sourceMessage(textRuntimePatternSource, "invalid escape string"));
        bool matches = PatternMatch(text, pattern, escapeByte, folded).run();
        RuntimeString::releaseTemporary(text);
        RuntimeString::releaseTemporary(pattern);
        return matches;
    } catch (...) {
        RuntimeString::releaseTemporary(text);
        RuntimeString::releaseTemporary(pattern);
        throw;
    }
}
//---------------------------------------------------------------------------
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
