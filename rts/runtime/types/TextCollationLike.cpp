#include "infra/util/Collation.hpp"
#include "infra/util/CollationKeyIterator.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <string>
#include <vector>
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
/// continue the character before them.
inline bool startsCharacter(uint32_t element)
// A primary weight in the high half
{
    return element > 0xFFFF;
}
//---------------------------------------------------------------------------
/// The collation elements of bytes, without the end marker
std::vector<uint32_t> collationElementsOf(const char* bytes, size_t length, const ResolvedCollation& collation)
// Reads the iterator up to its end marker
{
    std::vector<uint32_t> elements;
    CollationKeyIterator iterator(bytes, length, collation.locale, collation.mask);
    while (uint32_t element = iterator.next()) elements.push_back(element);
    return elements;
}
//---------------------------------------------------------------------------
/// A LIKE pattern as segments of collation elements between its '%'s
struct CollatedPattern {
    /// The segments in order; an entry anyCharacter stands for '_'
    std::vector<std::vector<uint32_t>> segments;
    /// Does the pattern begin with '%' (the first segment is not anchored at the start)?
    bool leadingPercent = false;
    /// Does the pattern end with '%' (the last segment is not anchored at the end)?
    bool trailingPercent = false;
    /// Does the pattern end with the escape byte, so that nothing matches it?
    bool danglingEscape = false;

    /// Cuts the pattern at its unescaped '%' and '_'; the literal runs
    /// between them become their collation elements
    CollatedPattern(const char* begin, const char* end, int escape, const ResolvedCollation& collation);
};
//---------------------------------------------------------------------------
CollatedPattern::CollatedPattern(const char* begin, const char* end, int escape, const ResolvedCollation& collation)
// Gathers each literal run, an escaped character included, before turning it into elements
{
    std::vector<uint32_t> segment;
    std::string literal;
    auto flushLiteral = [&] {
        if (literal.empty()) return;
        std::vector<uint32_t> elements = collationElementsOf(literal.data(), literal.size(), collation);
        segment.insert(segment.end(), elements.begin(), elements.end());
        literal.clear();
    };
    // Only the segments searched for after a '%' are bounded; the first is compared in place
    auto checkLimit = [&] {
        if ((!segments.empty() || leadingPercent) && segment.size() > collatedSegmentLimit)
            throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(textCollationLikeSource, "limit pattern too long"));
    };
    bool afterPercent = false;
    for (const char* position = begin; position < end;) {
        char c = *position;
        if (escape >= 0 && static_cast<unsigned char>(c) == escape) {
            if (++position == end) {
                danglingEscape = true;
                break;
            }
            uint32_t length = TextRuntime::utf8CharacterOffset(position, static_cast<uint32_t>(end - position), 1);
            literal.append(position, length);
            position += length;
        } else if (c == '%') {
            flushLiteral();
            checkLimit();
            if (position == begin) leadingPercent = true;
            if (!segment.empty() || (!afterPercent && position != begin)) segments.push_back(std::move(segment));
            segment.clear();
            afterPercent = true;
            ++position;
            continue;
        } else if (c == '_') {
            flushLiteral();
            segment.push_back(anyCharacter);
            ++position;
        } else {
            literal.push_back(c);
            ++position;
        }
        afterPercent = false;
    }
    flushLiteral();
    checkLimit();
    trailingPercent = afterPercent;
    if (!afterPercent) segments.push_back(std::move(segment));
}
//---------------------------------------------------------------------------
/// Does the segment match the text elements from the boundary at? The end
/// of the match, which is a character boundary, or -1
int64_t matchSegmentAt(const std::vector<uint32_t>& text, size_t at, const std::vector<uint32_t>& segment)
// Literal elements one by one; '_' takes a character-starting element and its continuation elements
{
    size_t position = at;
    for (size_t index = 0; index < segment.size();) {
        if (segment[index] == anyCharacter) {
            if (position == text.size() || !startsCharacter(text[position])) return -1;
            ++position;
            while (position < text.size() && !startsCharacter(text[position])) ++position;
            ++index;
            continue;
        }
        // A literal run ends at the next '_' or at the segment's end, and on a character boundary
        size_t runEnd = index;
        while (runEnd < segment.size() && segment[runEnd] != anyCharacter) ++runEnd;
        if (text.size() - position < runEnd - index) return -1;
        for (; index < runEnd; ++index, ++position)
            if (text[position] != segment[index]) return -1;
        if (position < text.size() && !startsCharacter(text[position])) return -1;
    }
    return static_cast<int64_t>(position);
}
//---------------------------------------------------------------------------
/// Does the text match the pattern? The first segment is anchored at the
/// start unless the pattern begins with '%', the last at the end unless it
/// ends with '%'; the others take their leftmost match
bool matchCollated(const std::vector<uint32_t>& text, const CollatedPattern& pattern)
// A segment's end grows with its start, so the leftmost match of each middle segment never loses a match
{
    if (pattern.danglingEscape) return false;
    auto isBoundary = [&](size_t position) { return position == text.size() || position == 0 || startsCharacter(text[position]); };
    const auto& segments = pattern.segments;
    size_t position = 0;
    for (size_t index = 0; index < segments.size(); ++index) {
        bool anchoredStart = (index == 0) && !pattern.leadingPercent;
        bool anchoredEnd = (index + 1 == segments.size()) && !pattern.trailingPercent;
        int64_t found = -1;
        for (size_t start = position; start <= text.size(); ++start) {
            if (!isBoundary(start)) continue;
            int64_t matchEnd = matchSegmentAt(text, start, segments[index]);
            if (matchEnd >= 0 && (!anchoredEnd || static_cast<size_t>(matchEnd) == text.size())) {
                found = matchEnd;
                break;
            }
            if (anchoredStart) break;
        }
        if (found < 0) return false;
        position = static_cast<size_t>(found);
    }
    // The last segment ended the text unless a '%' follows it
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool TextCollation::likeWithCollate(RuntimeString text, RuntimeString pattern, RuntimeString escape, const ResolvedCollation* collation)
// Byte order goes to like; otherwise both sides become collation elements
{
    if (!collation->locale) return TextRuntime::like(text, pattern, escape);
    TemporaryRelease release{text, pattern, escape};
    if (escape.length() > 1) throw RuntimeException(packSqlState("22019"), sourceMessage(textCollationLikeSource, "invalid escape string"));
    int escapeByte = escape.length() ? static_cast<unsigned char>(*escape.data()) : -1;
    CollatedPattern collated(pattern.data(), pattern.data() + pattern.length(), escapeByte, *collation);
    return matchCollated(collationElementsOf(text.data(), text.length(), *collation), collated);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TextCollation::Descriptors::likeWithCollate = RuntimeFunctionDescriptor::describe("likeWithCollate", &TextCollation::likeWithCollate, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
