#include "rts/runtime/RegexPattern.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include <boost/regex.hpp>
#include <boost/regex/pending/unicode_iterator.hpp>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <stdexcept>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char regexPatternSource[] = "rts/runtime/RegexPattern";
//---------------------------------------------------------------------------
/// The patterns compiled so far; SET starts it afresh
CounterSetting regexCompilations("regexcompilations", "Counts the regular expressions compiled (debugging)", true);
/// The compiled patterns not yet released
CounterSetting regexPatterns("regexpatterns", "The compiled regular expressions held (debugging)", false);
//---------------------------------------------------------------------------
/// Steps through UTF-8 bytes as code points; the engine matches characters
using RegexIterator = boost::u8_to_u32_iterator<const char*, wchar_t>;
//---------------------------------------------------------------------------
/// The engine's character traits with the system's case mapping, so that
/// case-insensitive matching folds every letter as ILIKE and lower() do,
/// not only the letters the C locale knows
struct RegexTraits : boost::cpp_regex_traits<wchar_t> {
    /// The folded character
    static wchar_t fold(wchar_t c) { return static_cast<wchar_t>(toLowerCodePoint(static_cast<uint32_t>(c))); }
    wchar_t translate(wchar_t c) const { return c; }
    wchar_t translate_nocase(wchar_t c) const { return fold(c); }
    wchar_t translate(wchar_t c, bool icase) const { return icase ? fold(c) : c; }
    wchar_t tolower(wchar_t c) const { return fold(c); }
    wchar_t toupper(wchar_t c) const { return static_cast<wchar_t>(toUpperCodePoint(static_cast<uint32_t>(c))); }
    /// Is a code point outside ASCII a space: Unicode white space but for
    /// the no-break spaces and the next-line control
    static bool isWideSpace(uint32_t c) { return c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000; }
    /// Class membership; letters outside ASCII belong to the letter classes
    /// (alpha, alnum, \w, graph, print, and upper or lower by their case
    /// mappings) as the Unicode tables say, and its spaces to space, which
    /// the C locale does not know
    bool isctype(wchar_t c, char_class_type classes) const
    // Every other character and class as the engine's traits decide
    {
        auto codePoint = static_cast<uint32_t>(c);
        if (codePoint >= 128) {
            char_class_type own = 0;
            if (isAlphabeticCodePoint(codePoint)) {
                own = std::ctype_base::alpha | std::ctype_base::print;
                if (toLowerCodePoint(codePoint) != codePoint) own |= std::ctype_base::upper;
                if (toUpperCodePoint(codePoint) != codePoint) own |= std::ctype_base::lower;
            } else if (isWideSpace(codePoint)) {
                own = std::ctype_base::space;
            }
            if (classes & own) return true;
        }
        return cpp_regex_traits::isctype(c, classes);
    }
};
//---------------------------------------------------------------------------
/// The error of bytes that are not UTF-8
[[noreturn]] void throwInvalidUtf8()
// 22021
{
    throw RuntimeException(sqlstate::CharacterNotInRepertoire, sourceMessage(regexPatternSource, "invalid byte sequence for encoding \"UTF8\""));
}
//---------------------------------------------------------------------------
/// The engine's error as a RuntimeException
[[noreturn]] void throwEngineError(const boost::regex_error& error)
// Exhausted limits are "too complex"; parse errors keep the engine's description without its position text
{
    if (error.code() == boost::regex_constants::error_complexity || error.code() == boost::regex_constants::error_stack)
        throw RuntimeException(sqlstate::InvalidRegularExpression, sourceMessage(regexPatternSource, "regular expression is too complex"));
    std::string description = error.what();
    auto cut = description.find(".  ");
    if (cut != std::string::npos) description.resize(cut);
    if (!description.empty() && description.back() == '.') description.pop_back();
    throw RuntimeException(sqlstate::InvalidRegularExpression, formatText(sourceMessage(regexPatternSource, "invalid regular expression: {0}"), description));
}
//---------------------------------------------------------------------------
/// Runs an engine call, turning its exceptions into RuntimeExceptions
template <typename Call>
auto regexGuarded(Call call)
// Engine errors and invalid UTF-8
{
    // One engine call may walk millions of states before it gives up, and a
    // statement may make one per row: a cancel must reach the calls
    RuntimeFunctions::checkForCancellation();
    try {
        return call();
    } catch (const boost::regex_error& error) {
        throwEngineError(error);
    } catch (const std::out_of_range&) {
        throwInvalidUtf8();
    }
}
//---------------------------------------------------------------------------
/// The code points of UTF-8 text
std::wstring regexDecode(std::string_view text)
// Through the engine's iterator, which rejects invalid sequences
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    std::wstring result;
    result.reserve(text.size());
    try {
        for (RegexIterator position(begin, begin, end), stop(end, begin, end); position != stop; ++position) result.push_back(*position);
    } catch (const std::out_of_range&) {
        throwInvalidUtf8();
    }
    return result;
}
//---------------------------------------------------------------------------
/// Does pattern hold text at position?
bool regexHasAt(const std::wstring& pattern, size_t position, std::wstring_view text)
// Compares the code points
{
    return pattern.compare(position, text.size(), text) == 0;
}
//---------------------------------------------------------------------------
/// The error of a malformed escape
[[noreturn]] void throwInvalidEscape()
// 2201B
{
    throw RuntimeException(sqlstate::InvalidRegularExpression, sourceMessage(regexPatternSource, "invalid regular expression: invalid escape \\ sequence"));
}
//---------------------------------------------------------------------------
/// Writes the character-entry escape at position (at its '\') in the
/// engine's form and returns the position behind it, or position itself for
/// any other escape: \b is a backspace (a word boundary is \y),
/// \uwxyz and \Ustuvwxyz take exactly four and eight hex digits, \x all the
/// hex digits that follow
size_t regexCharacterEntry(const std::wstring& pattern, size_t position, std::wstring& out)
// The code point goes out as \x{...}, which the engine reads as one character
{
    wchar_t kind = pattern[position + 1];
    if (kind != L'b' && kind != L'u' && kind != L'U' && kind != L'x') return position;
    size_t start = position + 2, stop = start;
    if (kind != L'b') {
        size_t most = kind == L'u' ? 4 : kind == L'U' ? 8 : 255;
        while (stop < pattern.size() && stop - start < most && std::iswxdigit(pattern[stop])) ++stop;
        if (stop == start || (kind != L'x' && stop - start != most)) throwInvalidEscape();
    }
    uint32_t codePoint = kind == L'b' ? 8 : 0;
    for (size_t index = start; index < stop; ++index) {
        wchar_t digit = pattern[index];
        codePoint = codePoint * 16 + static_cast<uint32_t>(std::iswdigit(digit) ? digit - L'0' : (digit | 0x20) - L'a' + 10);
        if (codePoint > 0x10FFFF) throwInvalidEscape();
    }
    if (!codePoint) throwInvalidEscape();
    char hex[16];
    std::snprintf(hex, sizeof(hex), "\\x{%X}", codePoint);
    out.append(hex, hex + std::strlen(hex));
    return stop;
}
//---------------------------------------------------------------------------
/// Copies a bracket expression starting at position (at its '[') and returns the position behind it
size_t regexCopyBracket(const std::wstring& pattern, size_t position, uint32_t options, std::wstring& out)
// A leading ']' is literal; escapes and [:class:], [.x.], [=x=] are copied whole
{
    size_t size = pattern.size();
    out += L'[';
    ++position;
    if (position < size && pattern[position] == L'^') {
        out += L'^';
        // A negated bracket does not match a newline in newline-sensitive mode
        if (options & RegexPattern::NewlineDot) out += L"\\n";
        ++position;
    }
    if (position < size && pattern[position] == L']') {
        out += L"\\]";
        ++position;
    }
    while (position < size) {
        wchar_t c = pattern[position];
        if (c == L']') {
            out += c;
            return position + 1;
        }
        if (c == L'\\' && position + 1 < size) {
            size_t behind = regexCharacterEntry(pattern, position, out);
            if (behind == position) {
                out.append(pattern, position, 2);
                behind = position + 2;
            }
            position = behind;
            continue;
        }
        if (c == L'[' && position + 1 < size && (pattern[position + 1] == L':' || pattern[position + 1] == L'.' || pattern[position + 1] == L'=')) {
            wchar_t close[] = {pattern[position + 1], L']', 0};
            size_t stop = pattern.find(close, position + 2);
            if (stop != std::wstring::npos) {
                out.append(pattern, position, stop + 2 - position);
                position = stop + 2;
                continue;
            }
        }
        out += c;
        ++position;
    }
    return position;
}
//---------------------------------------------------------------------------
/// The advanced-syntax pattern in the engine's Perl syntax; directors and
/// leading embedded options change options
std::wstring regexTranslateAdvanced(const std::wstring& pattern, uint32_t& options)
// Rewrites anchors, '.', the word-boundary escapes and bracket negations; everything else passes through
{
    size_t position = 0;
    size_t size = pattern.size();
    if (regexHasAt(pattern, 0, L"***=")) {
        options = (options & ~uint32_t(RegexPattern::SyntaxMask)) | RegexPattern::Literal;
        return pattern.substr(4);
    }
    if (regexHasAt(pattern, 0, L"***:")) position = 4;
    if (regexHasAt(pattern, position, L"(?")) {
        // Leading embedded options: a run of lower-case letters up to ')'
        size_t stop = position + 2;
        while (stop < size && pattern[stop] >= L'a' && pattern[stop] <= L'z') ++stop;
        if (stop > position + 2 && stop < size && pattern[stop] == L')') {
            uint32_t changed = options;
            for (size_t index = position + 2; index < stop; ++index)
                if (!RegexPattern::applyOptionLetter(changed, static_cast<char>(pattern[index])))
                    throw RuntimeException(sqlstate::InvalidRegularExpression, sourceMessage(regexPatternSource, "invalid regular expression: invalid embedded option"));
            options = changed;
            position = stop + 1;
            if ((options & RegexPattern::SyntaxMask) != RegexPattern::Advanced) return pattern.substr(position);
        }
    }
    std::wstring out;
    out.reserve(size + 16);
    while (position < size) {
        wchar_t c = pattern[position];
        if (c == L'\\' && position + 1 < size) {
            size_t behind = regexCharacterEntry(pattern, position, out);
            if (behind != position) {
                position = behind;
                continue;
            }
            switch (pattern[position + 1]) {
                case L'y': out += L"\\b"; break;
                case L'Y': out += L"\\B"; break;
                case L'm': out += L"\\<"; break;
                case L'M': out += L"\\>"; break;
                case L'Z': out += L"\\z"; break;
                case L'B': out += L"\\\\"; break;
                default: out.append(pattern, position, 2); break;
            }
            position += 2;
        } else if (c == L'[') {
            if (regexHasAt(pattern, position, L"[[:<:]]") || regexHasAt(pattern, position, L"[[:>:]]")) {
                out += pattern[position + 3] == L'<' ? L"\\<" : L"\\>";
                position += 7;
            } else {
                position = regexCopyBracket(pattern, position, options, out);
            }
        } else if (c == L'#' && (options & RegexPattern::Expanded)) {
            // A comment runs to the end of the line
            size_t stop = pattern.find(L'\n', position);
            position = stop == std::wstring::npos ? size : stop + 1;
        } else {
            if (c == L'.')
                out += (options & RegexPattern::NewlineDot) ? L"[^\\n]" : L".";
            else if (c == L'^')
                out += (options & RegexPattern::NewlineAnchors) ? L"(?<![^\\n])" : L"\\A";
            else if (c == L'$')
                out += (options & RegexPattern::NewlineAnchors) ? L"(?![^\\n])" : L"\\z";
            else
                out += c;
            ++position;
        }
    }
    return out;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The engine's compiled expression over code points
struct RegexPattern::Program {
    /// The expression
    boost::basic_regex<wchar_t, RegexTraits> expression;
};
//---------------------------------------------------------------------------
RegexPattern::RegexPattern(std::string_view pattern, uint32_t options, const std::locale& locale)
// Decodes the pattern, translates the advanced syntax and compiles it under the locale
{
    std::wstring source = regexDecode(pattern);
    if ((options & SyntaxMask) == Advanced) source = regexTranslateAdvanced(source, options);
    boost::regex_constants::syntax_option_type flags;
    switch (options & SyntaxMask) {
        case Basic: flags = boost::regex::basic; break;
        case Extended: flags = boost::regex::extended; break;
        case Literal: flags = boost::regex::literal; break;
        default:
            flags = boost::regex::perl | boost::regex::no_mod_m;
            if (!(options & NewlineDot)) flags |= boost::regex::mod_s;
            if (options & Expanded) flags |= boost::regex::mod_x;
            break;
    }
    if (options & CaseInsensitive) flags |= boost::regex::icase;
    auto compiled = std::make_unique<Program>();
    compiled->expression.imbue(locale);
    regexGuarded([&] { return compiled->expression.assign(source, flags), 0; });
    groups = static_cast<uint32_t>(compiled->expression.mark_count());
    program = std::move(compiled);
    regexCompilations.add(1);
    regexPatterns.add(1);
}
//---------------------------------------------------------------------------
RegexPattern::~RegexPattern()
// Frees the program
{
    regexPatterns.add(-1);
}
//---------------------------------------------------------------------------
bool RegexPattern::applyOptionLetter(uint32_t& options, char letter)
// Each letter sets or clears its bits; the syntax letters replace the syntax
{
    auto setSyntax = [&](uint32_t syntax) { options = (options & ~uint32_t(SyntaxMask)) | syntax; };
    switch (letter) {
        case 'b': setSyntax(Basic); break;
        case 'c': options &= ~uint32_t(CaseInsensitive); break;
        case 'e': setSyntax(Extended); break;
        case 'i': options |= CaseInsensitive; break;
        case 'm':
        case 'n': options |= NewlineDot | NewlineAnchors; break;
        case 'p': options = (options | NewlineDot) & ~uint32_t(NewlineAnchors); break;
        case 'q': setSyntax(Literal); break;
        case 's': options &= ~uint32_t(NewlineDot | NewlineAnchors); break;
        case 't': options &= ~uint32_t(Expanded); break;
        case 'w': options = (options | NewlineAnchors) & ~uint32_t(NewlineDot); break;
        case 'x': options |= Expanded; break;
        default: return false;
    }
    return true;
}
//---------------------------------------------------------------------------
std::string RegexPattern::translateSimilar(std::string_view pattern, std::string_view escape)
// '%' and '_' become ".*" and '.', '.', '^', '$' and '\' turn literal, groups do not capture, and the whole is anchored
{
    std::string out = "^(?:";
    bool afterEscape = false;
    bool inBracket = false;
    uint32_t separators = 0;
    uint32_t size = static_cast<uint32_t>(pattern.size());
    for (uint32_t position = 0; position < size;) {
        uint32_t next = nextCharacter(pattern, position);
        std::string_view character = pattern.substr(position, next - position);
        position = next;
        if (afterEscape) {
            afterEscape = false;
            if (character == "\"" && !inBracket) {
                if (separators == 2)
                    throw RuntimeException(sqlstate::InvalidUseOfEscapeCharacter, sourceMessage(regexPatternSource, "SQL regular expression may not contain more than two escape-double-quote separators"));
                out += separators++ ? "){1,1}(?:" : "){1,1}?(";
            } else {
                out += '\\';
                out += character;
            }
        } else if (!escape.empty() && character == escape) {
            afterEscape = true;
        } else if (inBracket) {
            if (character == "\\") out += '\\';
            out += character;
            if (character == "]") inBracket = false;
        } else if (character == "[") {
            out += character;
            inBracket = true;
        } else if (character == "%") {
            out += ".*";
        } else if (character == "_") {
            out += '.';
        } else if (character == "(") {
            out += "(?:";
        } else if (character == "\\" || character == "." || character == "^" || character == "$") {
            out += '\\';
            out += character;
        } else {
            out += character;
        }
    }
    out += ")$";
    return out;
}
//---------------------------------------------------------------------------
uint32_t RegexPattern::nextCharacter(std::string_view text, uint32_t offset)
// The lead byte's leading one bits give the length; continuation bytes step one
{
    auto lead = static_cast<unsigned char>(text[offset]);
    uint32_t length = 1;
    if (lead >= 0xC0)
        while (length < 7 && (lead & (0x80u >> length))) ++length;
    return std::min<uint32_t>(offset + length, static_cast<uint32_t>(text.size()));
}
//---------------------------------------------------------------------------
bool RegexPattern::search(std::string_view text, uint32_t from, std::vector<RegexSpan>& groups) const
// A search over the rest of the text that may look back at the bytes before from
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    return regexGuarded([&] {
        boost::match_results<RegexIterator> match;
        auto flags = boost::match_default;
        if (from) flags |= boost::match_prev_avail;
        if (!boost::regex_search(RegexIterator(begin + from, begin, end), RegexIterator(end, begin, end), match, program->expression, flags, RegexIterator(begin, begin, end)))
            return false;
        groups.resize(match.size());
        for (size_t index = 0; index < match.size(); ++index) {
            if (match[index].matched)
                groups[index] = {static_cast<uint32_t>(match[index].first.base() - begin), static_cast<uint32_t>(match[index].second.base() - begin)};
            else
                groups[index] = {RegexSpan::unmatched, RegexSpan::unmatched};
        }
        return true;
    });
}
//---------------------------------------------------------------------------
bool RegexPattern::matchesWhole(std::string_view text) const
// The engine's whole-range match
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    return regexGuarded([&] { return boost::regex_match(RegexIterator(begin, begin, end), RegexIterator(end, begin, end), program->expression); });
}
//---------------------------------------------------------------------------
bool RegexPattern::matchesSomewhere(std::string_view text) const
// The engine's search without match results
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    return regexGuarded([&] { return boost::regex_search(RegexIterator(begin, begin, end), RegexIterator(end, begin, end), program->expression); });
}
//---------------------------------------------------------------------------
void RegexPattern::forEachMatch(std::string_view text, bool global, const std::function<void(const std::vector<RegexSpan>&)>& found) const
// Resumes at the end of each match, one character further after an empty one, until the text is used up
{
    std::vector<RegexSpan> groups;
    uint32_t size = static_cast<uint32_t>(text.size());
    uint32_t from = 0;
    while (search(text, from, groups)) {
        found(groups);
        if (!global) return;
        from = groups[0].end;
        if (groups[0].begin == groups[0].end) {
            if (from >= size) return;
            from = nextCharacter(text, from);
        }
        RuntimeFunctions::checkForCancellation();
    }
}
//---------------------------------------------------------------------------
void RegexPattern::forEachPiece(std::string_view text, const std::function<void(RegexSpan)>& found) const
// A match separates when it starts before the end and ends behind the previous match
{
    uint32_t size = static_cast<uint32_t>(text.size());
    uint32_t pieceBegin = 0;
    uint32_t previousEnd = 0;
    forEachMatch(text, true, [&](const std::vector<RegexSpan>& groups) {
        const RegexSpan& match = groups[0];
        if (match.begin < size && match.end > previousEnd) {
            found({pieceBegin, match.begin});
            pieceBegin = match.end;
        }
        previousEnd = match.end;
    });
    found({pieceBegin, size});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
