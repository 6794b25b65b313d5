#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <functional>
#include <locale>
#include <memory>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The byte range of a match or of one of its capture groups within the
/// searched text
struct RegexSpan {
    /// The begin of a group that took no part in the match
    static constexpr uint32_t unmatched = ~uint32_t(0);

    /// The offset of the first byte; unmatched for a group without a match
    uint32_t begin;
    /// The offset behind the last byte
    uint32_t end;

    /// Did the group take part in the match (possibly matching nothing)?
    bool matched() const { return begin != unmatched; }
    /// The matched bytes of text
    std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }
};
//---------------------------------------------------------------------------
/// A compiled regular expression over UTF-8 text, the one interface to the
/// regular-expression engine. Patterns follow the advanced syntax (word
/// boundaries \m \M \y \Y and [[:<:]] [[:>:]], \Z, \B for a backslash,
/// leading embedded options "(?letters)" and the directors "***=" and
/// "***:") as far as the engine's Perl syntax covers it. Characters are code
/// points: '.' and bracket expressions match one character, never one byte
/// of it, and letters and spaces outside ASCII belong to their classes (\w,
/// [[:alpha:]], [[:upper:]], \s, ...) and fold by the Unicode tables. By
/// default '^' and '$' match only at the start and end of the text and '.'
/// matches a newline. Matching is read-only: one pattern may be
/// searched by many threads at once. Every fault raises a RuntimeException:
/// a pattern the engine rejects "invalid regular expression: ..." (2201B), a
/// match that exceeds the engine's complexity limit "regular expression is
/// too complex" (2201B), invalid UTF-8 22021.
class RegexPattern {
    public:
    /// Bits of the options word, as the flags text sets them
    enum Option : uint32_t {
        /// Every match, not only the first ('g'; used by the callers)
        Global = 1,
        /// Letters match regardless of case ('i'; 'c' clears it)
        CaseInsensitive = 2,
        /// '.' and negated bracket expressions do not match a newline ('n', 'm', 'p')
        NewlineDot = 4,
        /// '^' and '$' also match after and before a newline ('n', 'm', 'w')
        NewlineAnchors = 8,
        /// White space and '#' comments of the pattern are ignored ('x'; 't' clears it)
        Expanded = 16,
        /// The two bits of the syntax (Syntax values)
        SyntaxMask = 96
    };
    /// The pattern syntaxes, stored at bit 5 of the options word
    enum Syntax : uint32_t {
        /// Advanced syntax (the default)
        Advanced = 0,
        /// POSIX basic syntax ('b')
        Basic = 32,
        /// POSIX extended syntax ('e')
        Extended = 64,
        /// The pattern is a literal text ('q')
        Literal = 96
    };

    private:
    /// The engine's compiled expression
    struct Program;
    /// The compiled expression
    std::unique_ptr<const Program> program;
    /// The number of capture groups
    uint32_t groups;

    public:
    /// Compiles a pattern with the options word under a locale (case folding
    /// and character classes). The settings regexcompilations and
    /// regexpatterns count the compilations and the patterns alive.
    RegexPattern(std::string_view pattern, uint32_t options, const std::locale& locale = std::locale());
    /// Destructor
    ~RegexPattern();
    RegexPattern(const RegexPattern&) = delete;
    RegexPattern& operator=(const RegexPattern&) = delete;

    /// Applies one option letter (b c e i m n p q s t w x) to an options
    /// word; false for any other letter
    static bool applyOptionLetter(uint32_t& options, char letter);
    /// The SIMILAR TO pattern as a pattern of the advanced syntax that must
    /// match the whole text. escape is the escape character as UTF-8 (empty
    /// for none). Raises "SQL regular expression may not contain more than
    /// two escape-double-quote separators" (2200C).
    static std::string translateSimilar(std::string_view pattern, std::string_view escape);
    /// The offset behind the UTF-8 character at offset (by its lead byte,
    /// never beyond the end)
    static uint32_t nextCharacter(std::string_view text, uint32_t offset);

    /// The number of capture groups
    uint32_t groupCount() const { return groups; }
    /// Searches text from the character at offset from on; the bytes before
    /// it count for anchors, word boundaries and look-behind. On a match
    /// groups holds the whole match followed by every capture group.
    bool search(std::string_view text, uint32_t from, std::vector<RegexSpan>& groups) const;
    /// Does the whole text match?
    bool matchesWhole(std::string_view text) const;
    /// Does some part of the text match?
    bool matchesSomewhere(std::string_view text) const;
    /// Calls found for the first match, or with global for every match left
    /// to right: after an empty match the search resumes one character
    /// further on. Checks for cancellation between matches.
    void forEachMatch(std::string_view text, bool global, const std::function<void(const std::vector<RegexSpan>&)>& found) const;
    /// Calls found for each piece of text between the matches, in order: the
    /// text before the first match, between matches and after the last one.
    /// Empty matches at the end of the text or where the previous match
    /// ended separate nothing.
    void forEachPiece(std::string_view text, const std::function<void(RegexSpan)>& found) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
