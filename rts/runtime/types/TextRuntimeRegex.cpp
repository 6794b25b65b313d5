#include "infra/util/FormatText.hpp"
#include "rts/runtime/PoolList.hpp"
#include "rts/runtime/RegexPattern.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char textRuntimeRegexSource[] = "rts/runtime/types/TextRuntime";
//---------------------------------------------------------------------------
/// The options word of the flags, raising for the global flag when the function has no use for it
uint32_t regexOptionsWithoutGlobal(RuntimeString flags, const char* message)
// Analyses the flags, then refuses 'g'
{
    auto options = static_cast<uint32_t>(TextRuntime::analyzeRegexFlags(flags));
    if (options & RegexPattern::Global) throw RuntimeException(sqlstate::SyntaxError, message);
    return options;
}
//---------------------------------------------------------------------------
/// A new string holding bytes
RuntimeString regexResultString(std::string_view bytes)
// Through the builder, so that a long result is a temporary pool copy
{
    RuntimeStringBuilder builder(bytes.size());
    if (!bytes.empty()) std::memcpy(builder.data(), bytes.data(), bytes.size());
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
/// Appends the replacement for one match: \1 to \9 a group, \& the whole match, \\ a backslash
void regexAppendReplacement(PoolList<char>& out, std::string_view text, std::string_view replacement, const std::vector<RegexSpan>& groups)
// Any other backslash is copied as it is; a group beyond the pattern's or without a match adds nothing
{
    for (size_t position = 0; position < replacement.size(); ++position) {
        char c = replacement[position];
        if (c != '\\' || position + 1 == replacement.size()) {
            out.push(c);
            continue;
        }
        char next = replacement[position + 1];
        size_t group;
        if (next >= '1' && next <= '9') {
            group = static_cast<size_t>(next - '0');
        } else if (next == '&') {
            group = 0;
        } else if (next == '\\') {
            out.push('\\');
            ++position;
            continue;
        } else {
            out.push(c);
            continue;
        }
        ++position;
        if (group < groups.size() && groups[group].matched()) out.append(groups[group].of(text));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int32_t TextRuntime::analyzeRegexFlags(RuntimeString flags)
// Applies the letters in order: 'g' global, 'i' and 'c' case, the last one
// deciding; the other option letters of regular expressions are refused
{
    TemporaryRelease release{flags};
    uint32_t options = 0;
    for (char c : flags.view()) {
        if (static_cast<unsigned char>(c) >= 0xC0) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(textRuntimeRegexSource, "invalid regex flag"));
        switch (c) {
            case 'g': options |= RegexPattern::Global; break;
            case 'i': options |= RegexPattern::CaseInsensitive; break;
            case 'c': options &= ~uint32_t(RegexPattern::CaseInsensitive); break;
            case 'b':
            case 'e':
            case 'm':
            case 'n':
            case 'p':
            case 'q':
            case 's':
            case 't':
            case 'w':
            case 'x': throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(textRuntimeRegexSource, "not supported flag {0}"), std::string(1, c)));
            default: throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(textRuntimeRegexSource, "invalid flag {0}"), std::string(1, c)));
        }
    }
    return static_cast<int32_t>(options);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::regexpMatch(RuntimeString text, RuntimeString pattern, RuntimeString flags)
// One unanchored search; the array of its groups, or the NULL marker
{
    TemporaryRelease release{text, pattern};
    uint32_t options = regexOptionsWithoutGlobal(flags, sourceMessage(textRuntimeRegexSource, "regexp_match does not support the \"global\" option"));
    RegexPattern expression(pattern.view(), options);
    std::vector<RegexSpan> groups;
    if (!expression.search(text.view(), 0, groups)) return RuntimeString::nullMarker;
    return regexMatchArray(text.view(), groups, MissingGroup::Empty);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::regexpReplace(RuntimeString text, RuntimeString pattern, RuntimeString replacement, RuntimeString flags)
// Copies the text between matches and expands the replacement at each match
{
    TemporaryRelease release{text, pattern, replacement};
    auto options = static_cast<uint32_t>(analyzeRegexFlags(flags));
    RegexPattern expression(pattern.view(), options);
    std::string_view bytes = text.view();
    // Held in the pool, so that the statement's memory limit covers the result as it grows
    PoolList<char> out(*currentValueContext()->memoryPool);
    uint32_t copied = 0;
    expression.forEachMatch(bytes, options & RegexPattern::Global, [&](const std::vector<RegexSpan>& groups) {
        out.append(bytes.substr(copied, groups[0].begin - copied));
        regexAppendReplacement(out, bytes, replacement.view(), groups);
        copied = groups[0].end;
        // Replacements longer than their matches must not grow the text without bound
        RuntimeString::checkLength(out.size());
    });
    out.append(bytes.substr(copied));
    return regexResultString(std::string_view(out.data(), out.size()));
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::regexpSplitToArray(RuntimeString text, RuntimeString pattern, RuntimeString flags)
// The non-empty pieces of the split as one text array; the empty text
// gives the empty array. The pieces are held in the pool and the array is
// written in place, so the statement's memory limit covers both.
{
    TemporaryRelease release{text, pattern};
    uint32_t options = regexOptionsWithoutGlobal(flags, sourceMessage(textRuntimeRegexSource, "regexp_split_to_array does not support the \"global\" option"));
    RegexPattern expression(pattern.view(), options);
    std::string_view bytes = text.view();
    PoolList<RegexSpan> pieces(*currentValueContext()->memoryPool);
    uint64_t pieceBytes = 0;
    expression.forEachPiece(bytes, [&](RegexSpan piece) {
        if (piece.end == piece.begin) return;
        pieces.push(piece);
        pieceBytes += piece.end - piece.begin;
    });
    RuntimeStringBuilder builder(ArrayRuntime::textArrayValueLength(pieces.size(), pieceBytes));
    ArrayRuntime::writeTextArrayValue(builder.data(), static_cast<uint32_t>(pieces.size()), [&](uint32_t index) { return pieces[index].of(bytes); });
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::regexMatchArray(std::string_view text, const std::vector<RegexSpan>& groups, MissingGroup missing)
// Element by element
{
    const TypeWord element = typeword::make(SqlTypeId::Text);
    RuntimeString array{0, 0};
    uint8_t slot[sizeof(RuntimeString)];
    size_t first = groups.size() > 1 ? 1 : 0;
    for (size_t index = first; index < groups.size(); ++index) {
        bool matched = groups[index].matched();
        if (first && missing == MissingGroup::NullOrEmpty && matched && groups[index].end == groups[index].begin) matched = false;
        bool null = !matched && missing != MissingGroup::Empty;
        RuntimeString value = matched ? RuntimeString::create(groups[index].of(text).data(), groups[index].end - groups[index].begin, RuntimeString::Persistent) : RuntimeString{0, 0};
        std::memcpy(slot, &value, sizeof(value));
        array = ArrayRuntime::appendElement(array, null, element, slot);
    }
    return array;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TextRuntime::Descriptors::analyzeRegexFlags = RuntimeFunctionDescriptor::describe("analyzeRegexFlags", &TextRuntime::analyzeRegexFlags, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::regexpMatch = RuntimeFunctionDescriptor::describe("regexpMatch", &TextRuntime::regexpMatch, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::regexpReplace = RuntimeFunctionDescriptor::describe("regexpReplace", &TextRuntime::regexpReplace, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::regexpSplitToArray = RuntimeFunctionDescriptor::describe("regexpSplitToArray", &TextRuntime::regexpSplitToArray, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
