#include "rts/runtime/Regex.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RegexPattern.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <cstring>
#include <new>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char regexSource[] = "rts/runtime/Regex";
//---------------------------------------------------------------------------
/// The options word of the match operators' flags: bit 0 asks for case-insensitive matching
uint32_t regexOperatorOptions(int32_t flags)
// Other bits are ignored
{
    return (flags & 1) ? uint32_t(RegexPattern::CaseInsensitive) : 0;
}
//---------------------------------------------------------------------------
/// The SIMILAR TO pattern translated with its escape character
std::string regexSimilarPattern(RuntimeString pattern, RuntimeString escape)
// An empty escape escapes nothing; more than one character is an error
{
    std::string_view escapeText = escape.view();
    if (!escapeText.empty() && RegexPattern::nextCharacter(escapeText, 0) != escapeText.size())
        throw RuntimeException(sqlstate::InvalidEscapeCharacter, sourceMessage(regexSource, "invalid escape string"));
    return RegexPattern::translateSimilar(pattern.view(), escapeText);
}
//---------------------------------------------------------------------------
/// Constructs a Regex over a compiled pattern in raw memory
void regexConstruct(Regex* regex, std::shared_ptr<const RegexPattern> pattern, uint32_t options, const std::locale& locale)
// Placement construction: the plan state holds no object before
{
    new (regex) Regex{options, 1, locale, std::move(pattern)};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void Regex::init(Regex* regex, RuntimeString pattern, int32_t flags)
// Compiles first, so that a failure constructs nothing
{
    TemporaryRelease release{pattern};
    uint32_t options = regexOperatorOptions(flags);
    std::locale locale;
    auto compiled = std::make_shared<const RegexPattern>(pattern.view(), options, locale);
    regexConstruct(regex, std::move(compiled), options, locale);
}
//---------------------------------------------------------------------------
void Regex::initSimilar(Regex* regex, RuntimeString pattern, RuntimeString escape)
// Translates, then compiles case-sensitively
{
    TemporaryRelease release{pattern, escape};
    std::locale locale;
    auto compiled = std::make_shared<const RegexPattern>(regexSimilarPattern(pattern, escape), 0, locale);
    regexConstruct(regex, std::move(compiled), 0, locale);
}
//---------------------------------------------------------------------------
bool Regex::fullMatchRaw(Regex* regex, RuntimeString text)
// A whole-text match
{
    TemporaryRelease release{text};
    return regex->pattern->matchesWhole(text.view());
}
//---------------------------------------------------------------------------
bool Regex::anyMatchRaw(Regex* regex, RuntimeString text)
// A search
{
    TemporaryRelease release{text};
    return regex->pattern->matchesSomewhere(text.view());
}
//---------------------------------------------------------------------------
bool Regex::anyMatchExpensiveRaw(RuntimeString text, RuntimeString pattern, int32_t flags)
// A pattern of this call only
{
    TemporaryRelease release{text, pattern};
    return RegexPattern(pattern.view(), regexOperatorOptions(flags)).matchesSomewhere(text.view());
}
//---------------------------------------------------------------------------
bool Regex::similarExpensiveRaw(RuntimeString text, RuntimeString pattern, RuntimeString escape)
// A translated pattern of this call only
{
    TemporaryRelease release{text, pattern, escape};
    return RegexPattern(regexSimilarPattern(pattern, escape), 0).matchesWhole(text.view());
}
//---------------------------------------------------------------------------
void Regex::destroy(Regex* regex)
// Runs the destructor; the memory stays with the plan state
{
    if (!regex->live) return;
    regex->~Regex();
    std::memset(static_cast<void*>(regex), 0, sizeof(Regex));
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor Regex::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &Regex::init, 0);
const RuntimeFunctionDescriptor Regex::Descriptors::initSimilar = RuntimeFunctionDescriptor::describe("initSimilar", &Regex::initSimilar, 0);
const RuntimeFunctionDescriptor Regex::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &Regex::destroy, 0);
const RuntimeFunctionDescriptor Regex::Descriptors::fullMatchRaw = RuntimeFunctionDescriptor::describe("fullMatchRaw", &Regex::fullMatchRaw, 0);
const RuntimeFunctionDescriptor Regex::Descriptors::anyMatchRaw = RuntimeFunctionDescriptor::describe("anyMatchRaw", &Regex::anyMatchRaw, 0);
const RuntimeFunctionDescriptor Regex::Descriptors::anyMatchExpensiveRaw = RuntimeFunctionDescriptor::describe("anyMatchExpensiveRaw", &Regex::anyMatchExpensiveRaw, 0);
const RuntimeFunctionDescriptor Regex::Descriptors::similarExpensiveRaw = RuntimeFunctionDescriptor::describe("similarExpensiveRaw", &Regex::similarExpensiveRaw, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
