#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <bit>
#include <cstring>
#include <emmintrin.h>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Steps over one character at position, not past end
inline const char* likeStepForward(const char* position, const char* end)
// By the lead byte
{
    return position + TextRuntime::utf8CharacterOffset(position, static_cast<uint32_t>(end - position), 1);
}
//---------------------------------------------------------------------------
/// Steps back over one character ending before position, not before begin
inline const char* likeStepBackward(const char* position, const char* begin)
// One byte, then every continuation byte
{
    --position;
    while (position > begin && (static_cast<unsigned char>(*position) & 0xC0) == 0x80) --position;
    return position;
}
//---------------------------------------------------------------------------
/// Reads the word at index of a program
inline uint32_t programWord(const char* program, uint32_t index)
// Unaligned little-endian load
{
    uint32_t word;
    std::memcpy(&word, program + 4 * index, sizeof(word));
    return word;
}
//---------------------------------------------------------------------------
/// Appends a word to a program
inline void appendProgramWord(std::vector<char>& program, uint32_t word)
// Little-endian
{
    char bytes[4];
    std::memcpy(bytes, &word, sizeof(word));
    program.insert(program.end(), bytes, bytes + 4);
}
//---------------------------------------------------------------------------
/// The maximal suffix of x under the byte order or its reverse: the index
/// before its start (all bits set for 0) and its period
std::pair<size_t, size_t> maximalSuffix(const unsigned char* x, size_t n, bool reversed)
// Crochemore and Perrin's scan
{
    size_t before = SIZE_MAX, j = 0, k = 1, period = 1;
    while (j + k < n) {
        unsigned a = x[j + k], b = x[before + k];
        if (reversed ? (a > b) : (a < b)) {
            j += k;
            k = 1;
            period = j - before;
        } else if (a == b) {
            if (k != period) {
                ++k;
            } else {
                j += period;
                k = 1;
            }
        } else {
            before = j++;
            k = period = 1;
        }
    }
    return {before, period};
}
//---------------------------------------------------------------------------
/// The lengths and layout of a program
struct LikeProgramView {
    /// The number of middle segments
    uint32_t middleCount;
    /// The prefix and suffix lengths
    uint32_t prefixLength, suffixLength;
    /// The total fixed length
    uint32_t totalLength;
    /// The first record word
    uint32_t recordStart;
    /// The prefix bytes, followed by the suffix and middle bytes
    const char* bytes;

    /// Constructor
    LikeProgramView(const char* program, uint32_t recordWords)
        : middleCount(programWord(program, 0)), prefixLength(programWord(program, 1)), suffixLength(programWord(program, 2)), totalLength(programWord(program, 3 + middleCount)), recordStart(4 + middleCount), bytes(program + 4 * (recordStart + recordWords * middleCount)) {}
};
//---------------------------------------------------------------------------
/// Do the first head bytes (at most four, and at most the text's length) of
/// the text differ from those of expected? Word 0 holds them, so the text's
/// bytes are not read
bool leadingBytesDiffer(RuntimeString text, uint32_t expected, uint32_t head)
// Little-endian: the first byte is the lowest
{
    uint64_t mask = (uint64_t(1) << (8 * head)) - 1;
    return ((text.prefix() ^ expected) & mask) != 0;
}
//---------------------------------------------------------------------------
/// Writes the words of a program before its records
void appendProgramHeader(std::vector<char>& program, const std::vector<std::string_view>& segments)
// m, prefix, suffix, middle lengths, total
{
    uint32_t middle = static_cast<uint32_t>(segments.size() - 2), total = 0;
    appendProgramWord(program, middle);
    appendProgramWord(program, static_cast<uint32_t>(segments.front().size()));
    appendProgramWord(program, static_cast<uint32_t>(segments.back().size()));
    for (uint32_t index = 1; index <= middle; ++index) appendProgramWord(program, static_cast<uint32_t>(segments[index].size()));
    for (auto& segment : segments) total += static_cast<uint32_t>(segment.size());
    appendProgramWord(program, total);
}
//---------------------------------------------------------------------------
/// Appends the bytes of a program after its records
void appendProgramBytes(std::vector<char>& program, const std::vector<std::string_view>& segments)
// Prefix, suffix, then the middle segments
{
    program.insert(program.end(), segments.front().begin(), segments.front().end());
    program.insert(program.end(), segments.back().begin(), segments.back().end());
    for (size_t index = 1; index + 1 < segments.size(); ++index) program.insert(program.end(), segments[index].begin(), segments[index].end());
}
//---------------------------------------------------------------------------
/// The first of the candidates starts from begin at which the needle (at
/// least two bytes) occurs, or nullptr; no byte at or behind end is read
const char* findSubstringByEnds(const char* begin, const char* end, size_t candidates, const char* needle, uint32_t length)
// Sixteen starts at once: those whose first and last bytes both match the
// needle's are compared in full. The starts behind the last whole block
// are covered by one block that ends at end, masked to the unchecked ones
{
    const __m128i first = _mm_set1_epi8(needle[0]), last = _mm_set1_epi8(needle[length - 1]);
    auto matchesIn = [&](const char* start, uint32_t mask) -> const char* {
        uint32_t hits = mask & static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(start)), first),
                                                                                     _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(start + length - 1)), last))));
        for (; hits; hits &= hits - 1) {
            const char* candidate = start + std::countr_zero(hits);
            if (std::memcmp(candidate + 1, needle + 1, length - 2) == 0) return candidate;
        }
        return nullptr;
    };
    // A block at start reads up to start + length + 14
    size_t blockSpan = length + 15, available = static_cast<size_t>(end - begin);
    if (available < blockSpan) {
        for (size_t index = 0; index < candidates; ++index)
            if (begin[index] == needle[0] && begin[index + length - 1] == needle[length - 1] && std::memcmp(begin + index + 1, needle + 1, length - 2) == 0) return begin + index;
        return nullptr;
    }
    // A whole block of starts below candidates ends its reads before end
    size_t index = 0;
    for (; index + 16 <= candidates; index += 16)
        if (const char* found = matchesIn(begin + index, 0xFFFF)) return found;
    if (index >= candidates) return nullptr;
    // The last block starts at most 15 before index; its bits below index were checked, those at or past candidates are no starts
    size_t lastStart = std::min(available - blockSpan, index);
    uint32_t mask = 0xFFFF & (0xFFFFu << (index - lastStart));
    if (candidates - lastStart < 16) mask &= (1u << (candidates - lastStart)) - 1;
    return matchesIn(begin + lastStart, mask);
}
//---------------------------------------------------------------------------
/// Matches pattern bytes in which '_' stands for one character forwards from
/// position; the position behind the match or nullptr
const char* matchUnderscoreForward(const char* position, const char* end, const char* pattern, uint32_t length)
// Byte by byte, '_' by lead byte
{
    for (uint32_t index = 0; index < length; ++index) {
        if (position >= end) return nullptr;
        if (pattern[index] == '_') {
            position = likeStepForward(position, end);
        } else if (pattern[index] == *position) {
            ++position;
        } else {
            return nullptr;
        }
    }
    return position;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::pair<uint32_t, uint32_t> TextRuntime::criticalFactorization(const char* bytes, uint32_t length)
// The later of the two maximal suffixes, then the periodicity test
{
    auto x = reinterpret_cast<const unsigned char*>(bytes);
    if (length <= 1) return {0, 0};
    if (length == 2) return (x[0] == x[1]) ? std::pair<uint32_t, uint32_t>{UINT32_MAX, 7} : std::pair<uint32_t, uint32_t>{0, 2};
    auto forward = maximalSuffix(x, length, false), backward = maximalSuffix(x, length, true);
    auto chosen = (forward.first + 1 >= backward.first + 1) ? forward : backward;
    size_t critical = chosen.first, period = chosen.second, leftLength = critical + 1;
    if (period + leftLength <= length && std::memcmp(x, x + period, leftLength) == 0) return {static_cast<uint32_t>(critical), static_cast<uint32_t>(2 * period + 1)};
    size_t longer = std::max<size_t>(leftLength, length - leftLength);
    return {static_cast<uint32_t>(critical), static_cast<uint32_t>(2 * (longer + 1))};
}
//---------------------------------------------------------------------------
const char* TextRuntime::findSubstring(const char* begin, const char* end, const char* needle, uint32_t length, uint32_t remaining, uint32_t /*critical*/, uint32_t /*shift*/)
// A leftmost search over the starts that leave room for the remaining bytes
{
    size_t available = static_cast<size_t>(end - begin);
    if (available < remaining || available < length) return nullptr;
    size_t candidates = available - std::max(remaining, length) + 1;
    if (length == 0) return begin;
    if (length == 1) return static_cast<const char*>(std::memchr(begin, *needle, candidates));
    return findSubstringByEnds(begin, end, candidates, needle, length);
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
std::vector<char> TextRuntime::buildLikeProgram(const std::vector<std::string_view>& segments)
// Header, a factorization per middle segment, bytes
{
    std::vector<char> program;
    appendProgramHeader(program, segments);
    for (size_t index = 1; index + 1 < segments.size(); ++index) {
        auto [critical, shift] = criticalFactorization(segments[index].data(), static_cast<uint32_t>(segments[index].size()));
        appendProgramWord(program, critical);
        appendProgramWord(program, shift);
    }
    appendProgramBytes(program, segments);
    return program;
}
//---------------------------------------------------------------------------
std::vector<char> TextRuntime::buildLikeProgramWithUnderscore(const std::vector<std::string_view>& segments)
// Header, the leading '_' and the first run of each middle segment, bytes
{
    std::vector<char> program;
    appendProgramHeader(program, segments);
    for (size_t index = 1; index + 1 < segments.size(); ++index) {
        std::string_view segment = segments[index];
        size_t skipped = segment.find_first_not_of('_');
        if (skipped == std::string_view::npos) {
            appendProgramWord(program, static_cast<uint32_t>(segment.size()));
            for (int word = 0; word < 3; ++word) appendProgramWord(program, 0);
            continue;
        }
        size_t runEnd = segment.find('_', skipped);
        if (runEnd == std::string_view::npos) runEnd = segment.size();
        auto [critical, shift] = criticalFactorization(segment.data() + skipped, static_cast<uint32_t>(runEnd - skipped));
        appendProgramWord(program, static_cast<uint32_t>(skipped));
        appendProgramWord(program, static_cast<uint32_t>(runEnd - skipped));
        appendProgramWord(program, critical);
        appendProgramWord(program, shift);
    }
    appendProgramBytes(program, segments);
    return program;
}
//---------------------------------------------------------------------------
bool TextRuntime::likeProgram(RuntimeString text, const char* program)
// Anchored prefix and suffix, then each middle segment leftmost in order
{
    LikeProgramView view(program, 2);
    uint32_t length = text.length();
    const char *position = text.data(), *end = position + length;
    bool matches = [&]() {
        if (length < view.totalLength) return false;
        uint32_t remaining = view.totalLength;
        // Most mismatches of the prefix show in the value's first word
        uint32_t head = std::min<uint32_t>(view.prefixLength, 4), expected = 0;
        std::memcpy(&expected, view.bytes, head);
        if (leadingBytesDiffer(text, expected, head)) return false;
        if (view.prefixLength > head && std::memcmp(position + head, view.bytes + head, view.prefixLength - head) != 0) return false;
        position += view.prefixLength;
        remaining -= view.prefixLength;
        if (view.suffixLength && std::memcmp(end - view.suffixLength, view.bytes + view.prefixLength, view.suffixLength) != 0) return false;
        end -= view.suffixLength;
        remaining -= view.suffixLength;
        const char* segment = view.bytes + view.prefixLength + view.suffixLength;
        for (uint32_t index = 0; index < view.middleCount; ++index) {
            uint32_t segmentLength = programWord(program, 3 + index);
            const char* found = findSubstring(position, end, segment, segmentLength, remaining, programWord(program, view.recordStart + 2 * index), programWord(program, view.recordStart + 2 * index + 1));
            if (!found) return false;
            position = found + segmentLength;
            remaining -= segmentLength;
            segment += segmentLength;
            if (static_cast<uint32_t>(end - position) < remaining) return false;
        }
        return true;
    }();
    RuntimeString::releaseTemporary(text);
    return matches;
}
//---------------------------------------------------------------------------
bool TextRuntime::likeProgramWithUnderscore(RuntimeString text, const char* program)
// As likeProgram, '_' stepping over one character
{
    LikeProgramView view(program, 4);
    uint32_t length = text.length();
    const char *position = text.data(), *end = position + length;
    bool matches = [&]() {
        if (length < view.totalLength) return false;
        uint32_t remaining = view.totalLength;
        position = matchUnderscoreForward(position, end, view.bytes, view.prefixLength);
        if (!position) return false;
        remaining -= view.prefixLength;
        if (view.suffixLength) {
            if (static_cast<uint32_t>(end - position) < remaining) return false;
            const char* suffix = view.bytes + view.prefixLength;
            for (uint32_t index = view.suffixLength; index-- > 0;) {
                if (end <= position) return false;
                if (suffix[index] == '_') {
                    end = likeStepBackward(end, position);
                } else if (suffix[index] == end[-1]) {
                    --end;
                } else {
                    return false;
                }
            }
            remaining -= view.suffixLength;
        }
        const char* segment = view.bytes + view.prefixLength + view.suffixLength;
        for (uint32_t index = 0; index < view.middleCount; ++index) {
            uint32_t segmentLength = programWord(program, 3 + index), record = view.recordStart + 4 * index;
            uint32_t skipped = programWord(program, record), run = programWord(program, record + 1);
            if (static_cast<uint32_t>(end - position) < remaining) return false;
            for (uint32_t step = 0; step < skipped; ++step) {
                if (position >= end) return false;
                position = likeStepForward(position, end);
            }
            if (run) {
                uint32_t critical = programWord(program, record + 2), shift = programWord(program, record + 3);
                const char* from = position;
                while (true) {
                    const char* hit = findSubstring(from, end, segment + skipped, run, remaining - skipped, critical, shift);
                    if (!hit) return false;
                    const char* after = matchUnderscoreForward(hit + run, end, segment + skipped + run, segmentLength - skipped - run);
                    if (after) {
                        position = after;
                        break;
                    }
                    from = hit + 1;
                }
            }
            remaining -= segmentLength;
            segment += segmentLength;
        }
        return true;
    }();
    RuntimeString::releaseTemporary(text);
    return matches;
}
//---------------------------------------------------------------------------
bool TextRuntime::startsWith(RuntimeString text, RuntimeString prefix)
// Byte comparison of the prefix's length; the first four bytes, which both
// values hold in word 0, decide most mismatches without reading the bytes
{
    uint32_t length = prefix.length();
    uint32_t head = std::min<uint32_t>(length, 4);
    bool matches = (length <= text.length()) && !leadingBytesDiffer(text, prefix.prefix(), head) && std::memcmp(text.data() + head, prefix.data() + head, length - head) == 0;
    RuntimeString::releaseTemporary(text);
    RuntimeString::releaseTemporary(prefix);
    return matches;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TextRuntime::Descriptors::likeProgram = RuntimeFunctionDescriptor::describe("likeProgram", &TextRuntime::likeProgram, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::likeProgramWithUnderscore = RuntimeFunctionDescriptor::describe("likeProgramWithUnderscore", &TextRuntime::likeProgramWithUnderscore, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::startsWith = RuntimeFunctionDescriptor::describe("startsWith", &TextRuntime::startsWith, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
