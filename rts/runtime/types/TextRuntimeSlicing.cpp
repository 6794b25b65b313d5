#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char textRuntimeSlicingSource[] = "rts/runtime/types/TextRuntime";
//---------------------------------------------------------------------------
/// An argument that is released when the function leaves, also by an
/// exception, unless the result takes it over
class SlicedArgument {
    /// The argument; empty once the result has taken it over
    RuntimeString value;
    /// Releases the argument
    TemporaryRelease<RuntimeString> release{value};

    public:
    /// Constructor
    explicit SlicedArgument(RuntimeString value) : value(value) {}

    /// The bytes
    const char* data() const { return value.data(); }
    /// The length in bytes
    uint32_t length() const { return value.length(); }
    /// The bytes as a view
    std::string_view view() const { return value.view(); }
    /// The number of characters
    uint32_t characters() const { return TextRuntime::utf8CharacterCount(data(), length()); }
    /// The byte offset behind the first n characters, the length when there are fewer
    uint32_t offsetOf(uint64_t n) const { return TextRuntime::utf8CharacterOffset(data(), length(), static_cast<uint32_t>(std::min<uint64_t>(n, length()))); }
    /// Hands the argument to the result
    RuntimeString take() { return std::exchange(value, RuntimeString{0, 0}); }
    /// The bytes [begin, end) as a value: the argument itself when whole, a
    /// copy of a temporary's bytes, a borrowed reference into a transient's
    /// bytes, else a reference of the argument's class
    RuntimeString slice(uint32_t begin, uint32_t end) {
        if (begin == 0 && end == length()) return take();
        unsigned storageClass = value.isInline() ? RuntimeString::Persistent : value.storageClass();
        if (storageClass == RuntimeString::Transient) storageClass = RuntimeString::Borrowed;
        return RuntimeString::create(data() + begin, end - begin, storageClass);
    }
    /// The first n characters
    RuntimeString prefix(uint64_t n) { return slice(0, offsetOf(n)); }
    /// The characters after the first n
    RuntimeString suffix(uint64_t n) { return slice(offsetOf(n), length()); }
};
//---------------------------------------------------------------------------
/// The empty string
constexpr RuntimeString emptyText{0, 0};
//---------------------------------------------------------------------------
/// The sum of the lengths of texts
uint64_t takenTextsLength(const std::vector<RuntimeString>& texts)
// One pass
{
    uint64_t sum = 0;
    for (RuntimeString text : texts) sum += text.length();
    return sum;
}
//---------------------------------------------------------------------------
/// Raises the error of a substring with a negative length
[[noreturn]] void negativeSubstringLength()
// 22011
{
    throw RuntimeException(sqlstate::SubstringError, sourceMessage(textRuntimeSlicingSource, "negative substring length not allowed"));
}
//---------------------------------------------------------------------------
/// The start of the UTF-8 character that ends at end, not before begin
inline const char* previousCharacter(const char* begin, const char* end)
// Steps back one byte, then over continuation bytes
{
    const char* start = end - 1;
    while (start > begin && (static_cast<unsigned char>(*start) & 0xC0) == 0x80) --start;
    return start;
}
//---------------------------------------------------------------------------
/// Pads the text to length characters with fill, on the left or the right
RuntimeString padText(RuntimeString textValue, int32_t length, RuntimeString fillValue, bool left)
// Whole copies of the fill, then the first characters of one more
{
    SlicedArgument text(textValue), fill(fillValue);
    if (length <= 0) return emptyText;
    uint32_t target = static_cast<uint32_t>(length);
    uint32_t characters = text.characters();
    if (characters >= target) return text.prefix(target);
    if (!fill.length()) return text.take();
    uint32_t need = target - characters;
    uint32_t fillCharacters = fill.characters();
    uint64_t copies = need / fillCharacters;
    uint32_t restBytes = fill.offsetOf(need % fillCharacters);
    RuntimeStringBuilder builder(uint64_t(text.length()) + copies * fill.length() + restBytes);
    char* out = builder.data();
    if (!left) {
        std::memcpy(out, text.data(), text.length());
        out += text.length();
    }
    for (uint64_t copy = 0; copy < copies; ++copy, out += fill.length()) std::memcpy(out, fill.data(), fill.length());
    std::memcpy(out, fill.data(), restBytes);
    out += restBytes;
    if (left) std::memcpy(out, text.data(), text.length());
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
/// The code point that marks a character translate drops
constexpr uint32_t translateDrop = ~0u;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::trim(RuntimeString textValue, RuntimeString charactersValue, int32_t flags)
// Byte comparisons for a one-byte set, else code points against the decoded set
{
    SlicedArgument text(textValue), characters(charactersValue);
    const char* begin = text.data();
    const char* end = begin + text.length();
    const char* first = begin;
    const char* last = end;
    bool leading = flags & 1, trailing = flags & 2;
    if (characters.length() == 1) {
        char byte = *characters.data();
        if (leading)
            while (first < last && *first == byte) ++first;
        if (trailing)
            while (last > first && last[-1] == byte) --last;
    } else if (characters.length() && (leading || trailing)) {
        std::vector<uint32_t> set;
        for (const char *position = characters.data(), *setEnd = position + characters.length(); position < setEnd;) {
            uint32_t codePoint;
            position = utf8Decode(position, setEnd, codePoint);
            set.push_back(codePoint);
        }
        auto inSet = [&](uint32_t codePoint) { return std::find(set.begin(), set.end(), codePoint) != set.end(); };
        while (leading && first < last) {
            uint32_t codePoint;
            const char* next = utf8Decode(first, last, codePoint);
            if (!inSet(codePoint)) break;
            first = next;
        }
        while (trailing && last > first) {
            const char* start = previousCharacter(first, last);
            uint32_t codePoint;
            utf8Decode(start, last, codePoint);
            if (!inSet(codePoint)) break;
            last = start;
        }
    }
    return text.slice(static_cast<uint32_t>(first - begin), static_cast<uint32_t>(last - begin));
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::lpad(RuntimeString text, int32_t length, RuntimeString fill)
// Fill first, then the text
{
    return padText(text, length, fill, true);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::rpad(RuntimeString text, int32_t length, RuntimeString fill)
// The text first, then the fill
{
    return padText(text, length, fill, false);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::substring(RuntimeString textValue, int32_t start, int32_t count)
// Positions before the first character shorten the count; the end is computed in 64 bits
{
    SlicedArgument text(textValue);
    if (count < 0) negativeSubstringLength();
    int64_t stop = int64_t(start) + count;
    if (stop <= 1) return emptyText;
    uint64_t skip = (start > 1) ? uint64_t(start - 1) : 0;
    if (skip >= text.length()) return emptyText;
    uint32_t first = text.offsetOf(skip);
    uint32_t last = first + utf8CharacterOffset(text.data() + first, text.length() - first, static_cast<uint32_t>(std::min<uint64_t>(uint64_t(stop - 1) - skip, text.length())));
    return text.slice(first, last);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::leftPart(RuntimeString textValue, int32_t n)
// A prefix of n characters, or of all but the last |n|
{
    SlicedArgument text(textValue);
    if (n >= 0) return text.prefix(uint32_t(n));
    uint64_t drop = uint64_t(-int64_t(n)), characters = text.characters();
    return (drop >= characters) ? emptyText : text.prefix(characters - drop);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::rightPart(RuntimeString textValue, int32_t n)
// A suffix of n characters, or of all but the first |n|
{
    SlicedArgument text(textValue);
    if (n < 0) return text.suffix(uint64_t(-int64_t(n)));
    uint64_t characters = text.characters();
    return (uint64_t(n) >= characters) ? text.take() : text.suffix(characters - uint64_t(n));
}
//---------------------------------------------------------------------------
size_t TextRuntime::findBytes(std::string_view bytes, std::string_view needle, size_t from)
// memmem, whose long-needle search stays linear where a byte-by-byte
// comparison at every offset multiplies the sizes
{
    if (from > bytes.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    const void* found = memmem(bytes.data() + from, bytes.size() - from, needle.data(), needle.size());
    return found ? static_cast<size_t>(static_cast<const char*>(found) - bytes.data()) : std::string_view::npos;
}
//---------------------------------------------------------------------------
int32_t TextRuntime::position(RuntimeString needleValue, RuntimeString haystackValue)
// The leftmost byte match, converted to a character position
{
    SlicedArgument needle(needleValue), haystack(haystackValue);
    size_t found = findBytes(haystack.view(), needle.view());
    if (found == std::string_view::npos) return 0;
    return static_cast<int32_t>(utf8CharacterCount(haystack.data(), static_cast<uint32_t>(found)) + 1);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::splitPart(RuntimeString textValue, RuntimeString delimiterValue, int32_t n)
// Fields are counted from 1; a field that does not exist is NULL
{
    SlicedArgument text(textValue), delimiter(delimiterValue);
    if (!delimiter.length() || n <= 0) return RuntimeString::nullMarker;
    if (!text.length()) return (n == 1) ? emptyText : RuntimeString::nullMarker;
    std::string_view bytes = text.view(), separator = delimiter.view();
    size_t begin = 0;
    for (int32_t skipped = 1; skipped < n; ++skipped) {
        size_t at = findBytes(bytes, separator, begin);
        if (at == std::string_view::npos) return RuntimeString::nullMarker;
        begin = at + separator.size();
    }
    size_t end = findBytes(bytes, separator, begin);
    if (end == std::string_view::npos) end = bytes.size();
    return text.slice(static_cast<uint32_t>(begin), static_cast<uint32_t>(end));
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::replace(RuntimeString textValue, RuntimeString searchValue, RuntimeString replacementValue)
// Counts the matches to size the result, then copies between them
{
    SlicedArgument text(textValue), search(searchValue), replacement(replacementValue);
    std::string_view bytes = text.view(), needle = search.view();
    if (needle.empty()) return text.take();
    uint64_t matches = 0;
    for (size_t at = findBytes(bytes, needle); at != std::string_view::npos; at = findBytes(bytes, needle, at + needle.size())) ++matches;
    if (!matches) return text.take();
    RuntimeStringBuilder builder(uint64_t(bytes.size()) - matches * needle.size() + matches * replacement.length());
    char* out = builder.data();
    size_t copied = 0;
    for (size_t at = findBytes(bytes, needle); at != std::string_view::npos; at = findBytes(bytes, needle, copied)) {
        std::memcpy(out, bytes.data() + copied, at - copied);
        out += at - copied;
        std::memcpy(out, replacement.data(), replacement.length());
        out += replacement.length();
        copied = at + needle.size();
    }
    std::memcpy(out, bytes.data() + copied, bytes.size() - copied);
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::overlay(RuntimeString textValue, RuntimeString insertionValue, int32_t start, int32_t count)
// The head before start, the insertion, and the tail from start + count on
{
    SlicedArgument text(textValue), insertion(insertionValue);
    if (start < 1) negativeSubstringLength();
    uint32_t head = text.offsetOf(uint64_t(start - 1));
    int64_t tailSkip = std::max<int64_t>(int64_t(start) - 1 + count, 0);
    uint32_t tail = text.offsetOf(uint64_t(tailSkip));
    RuntimeStringBuilder builder(uint64_t(head) + insertion.length() + (text.length() - tail));
    char* out = builder.data();
    std::memcpy(out, text.data(), head);
    std::memcpy(out + head, insertion.data(), insertion.length());
    std::memcpy(out + head + insertion.length(), text.data() + tail, text.length() - tail);
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::repeat(RuntimeString textValue, int32_t n)
// The length in 64 bits, checked by the builder
{
    SlicedArgument text(textValue);
    if (n <= 0 || !text.length()) return emptyText;
    RuntimeStringBuilder builder(uint64_t(n) * text.length());
    char* out = builder.data();
    for (int32_t copy = 0; copy < n; ++copy, out += text.length()) std::memcpy(out, text.data(), text.length());
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::concat(RuntimeString* values, uint32_t count)
// Takes every entry over, sums the lengths, then copies
{
    // Room for every entry first, so that taking them over cannot fail half-way
    std::vector<RuntimeString> taken;
    taken.reserve(count);
    for (uint32_t index = 0; index < count; ++index) taken.push_back(std::exchange(values[index], RuntimeString{0, 0}));
    TemporaryRelease release{taken.data(), taken.size()};
    RuntimeStringBuilder builder(takenTextsLength(taken));
    char* out = builder.data();
    for (const RuntimeString& value : taken) {
        std::memcpy(out, value.data(), value.length());
        out += value.length();
    }
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::concatWithSeparator(RuntimeString* values, const bool* nulls, uint32_t count)
// Takes the separator and the non-NULL values over, sums the lengths, then copies
{
    // The separator's flag may be any non-zero byte; read the flags as bytes
    const auto* flags = reinterpret_cast<const uint8_t*>(nulls);
    bool separated = count && !flags[0];
    RuntimeString separator = separated ? std::exchange(values[0], RuntimeString{0, 0}) : RuntimeString{0, 0};
    TemporaryRelease separatorRelease{separator};
    // Room for every entry first, so that taking them over cannot fail half-way
    std::vector<RuntimeString> taken;
    taken.reserve(count);
    for (uint32_t index = 1; index < count; ++index)
        if (flags[index] != 1) taken.push_back(std::exchange(values[index], RuntimeString{0, 0}));
    TemporaryRelease takenRelease{taken.data(), taken.size()};
    if (!separated) return RuntimeString::nullMarker;
    if (taken.empty()) return emptyText;
    if (taken.size() == 1) return std::exchange(taken.front(), RuntimeString{0, 0});
    std::string_view between = separator.view();
    RuntimeStringBuilder builder(takenTextsLength(taken) + uint64_t(taken.size() - 1) * between.size());
    char* out = builder.data();
    for (size_t index = 0; index < taken.size(); ++index) {
        if (index) {
            std::memcpy(out, between.data(), between.size());
            out += between.size();
        }
        std::memcpy(out, taken[index].data(), taken[index].length());
        out += taken[index].length();
    }
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::translate(RuntimeString textValue, RuntimeString sourceValue, RuntimeString targetValue)
// A map from code point to replacement or drop, then two passes: sizes and code points
{
    SlicedArgument text(textValue), source(sourceValue), target(targetValue);
    std::unordered_map<uint32_t, uint32_t> map;
    map.max_load_factor(0.9f);
    const char* targetPosition = target.data();
    const char* targetEnd = targetPosition + target.length();
    for (const char *position = source.data(), *sourceEnd = position + source.length(); position < sourceEnd;) {
        uint32_t from, to = translateDrop;
        position = utf8Decode(position, sourceEnd, from);
        if (targetPosition < targetEnd) targetPosition = utf8Decode(targetPosition, targetEnd, to);
        // The last occurrence of a character in the source decides
        map.insert_or_assign(from, to);
    }
    const char* begin = text.data();
    const char* end = begin + text.length();
    auto walk = [&](auto&& emit) {
        for (const char* position = begin; position < end;) {
            uint32_t codePoint;
            position = utf8Decode(position, end, codePoint);
            auto found = map.find(codePoint);
            if (found == map.end()) emit(codePoint);
            else if (found->second != translateDrop) emit(found->second);
        }
    };
    uint64_t length = 0;
    walk([&](uint32_t codePoint) { length += utf8EncodedLength(codePoint); });
    RuntimeStringBuilder builder(length);
    char* out = builder.data();
    walk([&](uint32_t codePoint) { out = utf8Encode(out, codePoint); });
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
bool TextRuntime::probeInTable(RuntimeString text, const void* table)
// One hash, then linear probing from the home slot up to the probe limit
{
    if (!text.isInline()) {
        RuntimeString::releaseTemporary(text);
        return false;
    }
    if (text.isNullMarker()) return false;
    uint64_t header[2];
    std::memcpy(header, table, sizeof(header));
    uint64_t home = probeHash(text) >> (header[0] & 63);
    const auto* slots = static_cast<const char*>(table) + sizeof(header);
    for (uint64_t index = home, last = home + header[1]; index <= last; ++index) {
        uint64_t slot[2];
        std::memcpy(slot, slots + 16 * index, sizeof(slot));
        if (slot[0] == text.word0 && slot[1] == text.word1) return true;
        if (slot[0] == RuntimeString::nullMarker.word0) return false;
    }
    return false;
}
//---------------------------------------------------------------------------
bool TextRuntime::probePrefixInTable(RuntimeString text, uint32_t length, const void* table)
// The prefix as an inline string of its own; up to four bytes come from the
// value's first word, so that a long text's bytes are not read
{
    if (text.isNullMarker()) return false;
    bool found = false;
    if (length <= 4 && text.length() >= length) {
        uint64_t kept = (uint64_t(1) << (8 * length)) - 1;
        found = probeInTable(RuntimeString{((text.word0 >> 32) & kept) << 32 | length, 0}, table);
    } else if (length <= RuntimeString::inlineCapacity && text.length() >= length) {
        found = probeInTable(RuntimeString::create(text.data(), length, RuntimeString::Persistent), table);
    }
    if (!text.isInline()) RuntimeString::releaseTemporary(text);
    return found;
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor TextRuntime::Descriptors::trim = RuntimeFunctionDescriptor::describe("trim", &TextRuntime::trim, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::lpad = RuntimeFunctionDescriptor::describe("lpad", &TextRuntime::lpad, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::rpad = RuntimeFunctionDescriptor::describe("rpad", &TextRuntime::rpad, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::substring = RuntimeFunctionDescriptor::describe("substring", &TextRuntime::substring, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::leftPart = RuntimeFunctionDescriptor::describe("leftPart", &TextRuntime::leftPart, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::rightPart = RuntimeFunctionDescriptor::describe("rightPart", &TextRuntime::rightPart, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::position = RuntimeFunctionDescriptor::describe("position", &TextRuntime::position, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::splitPart = RuntimeFunctionDescriptor::describe("splitPart", &TextRuntime::splitPart, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::replace = RuntimeFunctionDescriptor::describe("replace", &TextRuntime::replace, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::overlay = RuntimeFunctionDescriptor::describe("overlay", &TextRuntime::overlay, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::repeat = RuntimeFunctionDescriptor::describe("repeat", &TextRuntime::repeat, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::concat = RuntimeFunctionDescriptor::describe("concat", &TextRuntime::concat, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::concatWithSeparator = RuntimeFunctionDescriptor::describe("concatWithSeparator", &TextRuntime::concatWithSeparator, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::translate = RuntimeFunctionDescriptor::describe("translate", &TextRuntime::translate, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::probeInTable = RuntimeFunctionDescriptor::describe("probeInTable", &TextRuntime::probeInTable, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::probePrefixInTable = RuntimeFunctionDescriptor::describe("probePrefixInTable", &TextRuntime::probePrefixInTable, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
