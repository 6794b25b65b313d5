/*
 * Turns argv into values stored in registered option objects plus a list of positional arguments,
 * and prints the matching usage text. CommandLine::parse builds a name index for one run, then
 * hands each dashed argument to the long or the short parser, which finds the option and calls its
 * virtual parse; that forwards to a free parse function per value type. The helpers share the
 * argument position by reference, so a value taken from the next argument is not visited again.
 * Errors travel back as false after one message has been written, and the run stops there. Options
 * must be registered before parse, and printUsage shows the program name that the last parse
 * stored.
 */
#include "infra/util/CommandLine.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char commandLineSource[] = "infra/util/CommandLine";
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The options of one parse, found by long and by short name
struct OptionIndex {
    /// The options with a long name
    std::unordered_map<std::string_view, CommandLine::Option*> byName;
    /// The options with a short name, by the character's byte value
    std::array<CommandLine::Option*, 256> byChar{};
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
static void writeLine(OutputStream& out, std::string_view text)
// Writes a line and flushes it
{
    out.write(text);
    out.newline();
    out.flush();
}
//---------------------------------------------------------------------------
static bool reportError(OutputStream& err, std::string_view message)
// Writes an error message line; returns false for the caller to pass on
{
    writeLine(err, message);
    return false;
}
//---------------------------------------------------------------------------
static bool reportUnknown(OutputStream& err, const CommandLine& commandLine, std::string_view argument)
// Reports an argument that names no option
{
    // Names the whole argument, so an unknown letter in a group such as "-abx" is reported as
    // "-abx".
    return reportError(err, formatText(sourceMessage(commandLineSource, "Unknown option '{0}'. Try {1} --help"), argument, commandLine.programName()));
}
//---------------------------------------------------------------------------
static bool reportMissing(OutputStream& err, const CommandLine& commandLine, std::string_view argument)
// Reports an option that lacks its value
{
    return reportError(err, formatText(sourceMessage(commandLineSource, "Missing argument for option '{0}'. Try {1} --help"), argument, commandLine.programName()));
}
//---------------------------------------------------------------------------
template <typename T>
static bool reportRepeated(OutputStream& err, const T& option)
// Reports an option that occurs more than once
{
    // A template because the long form passes the whole argument, while the short form passes just
    // the repeated character.
    return reportError(err, formatText(sourceMessage(commandLineSource, "Option '{0}' specified multiple times."), option));
}
//---------------------------------------------------------------------------
static bool parseLongOption(OutputStream& err, CommandLine& commandLine, const OptionIndex& index, int argc, const char* const argv[], int& position)
// Parses "--name", "--name=value" or "--name value"; position moves past a consumed value
{
    std::string_view argument = argv[position];
    // For dashes alone find_first_not_of gives npos; capping it at the size yields an empty name
    // instead of an out-of-range substr. Empty names are not indexed, so such a text ends up as
    // unknown.
    auto nameBegin = std::min(argument.find_first_not_of('-'), argument.size());
    auto nameText = argument.substr(nameBegin);
    auto equals = nameText.find('=');
    // Points into argv rather than into the view, so the value is null-terminated as the parse
    // functions need. For "--port=80" the name begins at 2 and '=' is at 4 within the name, so the
    // value starts at 2 + 4 + 1 = 7, the text "80". "--port=" gives an empty value, which is not
    // the same as null.
    const char* value = (equals == std::string_view::npos) ? nullptr : argv[position] + nameBegin + equals + 1;

    // Without '=' equals is npos and substr keeps the whole name.
    auto iter = index.byName.find(nameText.substr(0, equals));
    if (iter == index.byName.end())
        return reportUnknown(err, commandLine, argument);
    auto& option = *iter->second;
    // Both indexes point to the same Option object, so "-p80 --port=90" is also caught as a
    // repetition when p and port belong to one option.
    if (option.seen)
        return reportRepeated(err, argument);
    option.seen = true;

    // A flag does not reach for the next argument: "--flag no" sets the flag and leaves "no" as a
    // positional argument, while "--flag=no" clears it.
    if (!value && option.takesValue) {
        if (position + 1 >= argc)
            return reportMissing(err, commandLine, argument);
        // The next argument is taken whatever it looks like, so "--offset -5" works, and even "--"
        // would be consumed as a value.
        value = argv[++position];
    }
    return option.parse(err, commandLine, value);
}
//---------------------------------------------------------------------------
static bool parseShortOptions(OutputStream& err, CommandLine& commandLine, const OptionIndex& index, int argc, const char* const argv[], int& position)
// Parses a group of short options such as "-abp80"; position moves past a consumed value
{
    std::string_view argument = argv[position];
    // A repetition is reported after the whole group was processed
    char repeated = 0;
    for (auto offset = argument.find_first_not_of('-'); offset < argument.size(); ++offset) {
        char c = argument[offset];
        // The cast keeps characters above 127 from becoming negative indexes where char is signed.
        auto* option = index.byChar[static_cast<unsigned char>(c)];
        if (!option)
            return reportUnknown(err, commandLine, argument);
        // Keeps the first repeated character only. An unknown option, a missing value or a bad
        // value later in the group returns earlier and is reported instead.
        if (option->seen && !repeated)
            repeated = c;
        option->seen = true;

        // In "-abp80" a and b are flags; p stands at offset 3, so its value starts at offset 4 and
        // is "80". In "-p 80" nothing follows p and the next argument is used.
        if (option->takesValue) {
            // The value is the rest of the group, or else the next argument
            const char* value;
            if (offset + 1 < argument.size())
                value = argv[position] + offset + 1;
            else if (position + 1 < argc)
                value = argv[++position];
            else
                return reportMissing(err, commandLine, argument);
            if (!option->parse(err, commandLine, value))
                return false;
            // The value used up the rest of the group, so its characters must not be looked up as
            // options. Leaving by break still lets the repetition check below run.
            break;
        }
        if (!option->parse(err, commandLine, nullptr))
            return false;
    }
    if (repeated)
        return reportRepeated(err, repeated);
    return true;
}
//---------------------------------------------------------------------------
CommandLine::Option::Option(std::string name, std::string help, char shortName, bool takesValue)
    : name(std::move(name)), help(std::move(help)), shortName(shortName), takesValue(takesValue)
// Constructor
{
}
//---------------------------------------------------------------------------
CommandLine::BoolOption::BoolOption(std::string name, std::string help, bool value, char shortName)
    : Option(std::move(name), std::move(help), shortName, false), value(value)
// Constructor
{
}
//---------------------------------------------------------------------------
bool CommandLine::BoolOption::parse(OutputStream& err, CommandLine& /*commandLine*/, const char* text)
// Parses the value
{
    return parseBoolOption(err, value, text);
}
//---------------------------------------------------------------------------
CommandLine::IntOption::IntOption(std::string name, std::string help, int32_t value, char shortName)
    : Option(std::move(name), std::move(help), shortName, true), value(value)
// Constructor
{
}
//---------------------------------------------------------------------------
bool CommandLine::IntOption::parse(OutputStream& err, CommandLine& /*commandLine*/, const char* text)
// Parses the value
{
    return parseIntOption(err, value, text);
}
//---------------------------------------------------------------------------
CommandLine::DoubleOption::DoubleOption(std::string name, std::string help, double value, char shortName)
    : Option(std::move(name), std::move(help), shortName, true), value(value)
// Constructor
{
}
//---------------------------------------------------------------------------
bool CommandLine::DoubleOption::parse(OutputStream& err, CommandLine& /*commandLine*/, const char* text)
// Parses the value
{
    return parseDoubleOption(err, value, text);
}
//---------------------------------------------------------------------------
CommandLine::StringOption::StringOption(std::string name, std::string help, std::string value, char shortName)
    : Option(std::move(name), std::move(help), shortName, true), value(std::move(value))
// Constructor
{
}
//---------------------------------------------------------------------------
bool CommandLine::StringOption::parse(OutputStream& err, CommandLine& /*commandLine*/, const char* text)
// Parses the value
{
    return parseStringOption(err, value, text);
}
//---------------------------------------------------------------------------
CommandLine::CommandLine(std::string description, std::string usage)
    : description(std::move(description)), usage(std::move(usage))
// Constructor
{
}
//---------------------------------------------------------------------------
void CommandLine::addOption(Option& option)
// Appends an option
{
    // Only the address is kept, so the option must stay in place for as long as this object is
    // used.
    options.push_back(&option);
}
//---------------------------------------------------------------------------
bool CommandLine::parse(OutputStream& err, int argc, const char* const argv[])
// Parses the arguments
{
    // Set before any argument is examined, because the error messages print the program name.
    program = (argc > 0) ? argv[0] : "";
    positionalArguments.clear();

    // Later options win when two share a name
    OptionIndex index;
    for (auto* option : options) {
        // The key is a view of the option's own name, so names must not change while the parse
        // runs.
        if (!option->name.empty())
            index.byName[option->name] = option;
        if (option->shortName)
            index.byChar[static_cast<unsigned char>(option->shortName)] = option;
        // Only the occurrence mark is reset. Values stay, so an option absent from a second parse
        // keeps what the first one stored, not its default.
        option->seen = false;
    }

    bool endOfOptions = false;
    for (int position = 1; position < argc; ++position) {
        std::string_view argument = argv[position];
        // Tested first, so that after one "--" everything is positional, including a second "--".
        if (endOfOptions) {
            positionalArguments.emplace_back(argument);
        } else if (argument == "--") {
            endOfOptions = true;
        } else if (argument.size() >= 2 && argument[0] == '-') {
            // "-port" is the long option port; short groups are only tried for texts that name no option
            bool longForm = argument[1] == '-' || argument.find('=') != std::string_view::npos || index.byName.contains(argument.substr(1));
            // With a long option port, "-port" and "-port=80" take the long route; "-p80" takes
            // the short one unless a long option is named p80. A long name therefore hides a short
            // group of the same spelling.
            bool parsed = longForm ? parseLongOption(err, *this, index, argc, argv, position) : parseShortOptions(err, *this, index, argc, argv, position);
            // Values and positional arguments stored before the error remain.
            if (!parsed)
                return false;
        } else {
            positionalArguments.emplace_back(argument);
        }
    }
    return true;
}
//---------------------------------------------------------------------------
void CommandLine::printUsage(OutputStream& out) const
// Writes the usage text
{
    writeLine(out, description);
    if (!usage.empty()) {
        writeLine(out, {});
        writeLine(out, formatText(sourceMessage(commandLineSource, "Usage: {0} {1}"), program, usage));
    }

    // The left column and the help text of every listed option
    std::vector<std::pair<std::string, std::string_view>> entries;
    std::size_t width = 0;
    for (auto* option : options) {
        // Skips hidden options and those without any name, which could not be typed.
        if (option->hidden || (!option->shortName && option->name.empty()))
            continue;
        // One dash also serves long names, since the parser accepts "-port". An option with both
        // names is listed under its short one only.
        std::string left = "-";
        if (option->shortName) {
            left += option->shortName;
            if (option->takesValue) left += " <value>";
        } else {
            left += option->name;
            if (option->takesValue) left += "=<value>";
        }
        // Has to read the size before left is moved into the entry below.
        width = std::max(width, left.size());
        entries.emplace_back(std::move(left), option->help);
    }
    // Leaves out the heading when nothing is listed.
    if (entries.empty())
        return;

    for (auto& entry : entries)
        entry.first.resize(width, ' ');
    // Strings and views compare their bytes as unsigned values
    std::sort(entries.begin(), entries.end());

    writeLine(out, {});
    writeLine(out, sourceMessage(commandLineSource, "Options:"));
    for (auto& [left, help] : entries) {
        out.write(left);
        out.writeChar(' ');
        writeLine(out, help);
    }
}
//---------------------------------------------------------------------------
bool parseBoolOption(OutputStream& err, bool& target, const char* text)
// Parses a flag value
{
    static constexpr std::string_view trueTexts[] = {"y", "yes", "t", "true", "on", "1"};
    static constexpr std::string_view falseTexts[] = {"n", "no", "f", "false", "off", "0"};
    // A bare flag arrives here as null, which is different from the empty text: "--flag=" matches
    // no word and is refused.
    if (!text) {
        target = true;
        return true;
    }
    std::string_view value = text;
    // The match is exact and case-sensitive, so "True" is refused. On an error target keeps its
    // value.
    if (std::find(std::begin(trueTexts), std::end(trueTexts), value) != std::end(trueTexts)) {
        target = true;
        return true;
    }
    if (std::find(std::begin(falseTexts), std::end(falseTexts), value) != std::end(falseTexts)) {
        target = false;
        return true;
    }
    return reportError(err, formatText(sourceMessage(commandLineSource, "Invalid boolean value '{0}'"), text));
}
//---------------------------------------------------------------------------
bool parseIntOption(OutputStream& err, int32_t& target, const char* text)
// Parses an integer value
{
    if (!text) {
        target = 0;
        return true;
    }
    // Trailing characters are ignored; a number outside the range of int32 is refused, not wrapped
    long converted = std::strtol(text, nullptr, 10);
    // Tested on the long, because the cast to 32 bits would lose the excess.
    bool inRange = converted >= std::numeric_limits<int32_t>::min() && converted <= std::numeric_limits<int32_t>::max();
    auto value = static_cast<int32_t>(converted);
    // strtol also returns 0 when it finds no digits, so a zero counts only when the text is
    // exactly "0". "abc", the empty text and "00" are refused, while "80x" gives 80.
    if (!inRange || (value == 0 && std::strcmp(text, "0") != 0))
        return reportError(err, formatText(sourceMessage(commandLineSource, "Invalid integer value '{0}'"), text));
    target = value;
    return true;
}
//---------------------------------------------------------------------------
bool parseDoubleOption(OutputStream& err, double& target, const char* text)
// Parses a double value
{
    if (!text) {
        target = 0.0;
        return true;
    }
    // Trailing characters are ignored; NaN compares unequal to zero and is accepted
    double value = std::strtod(text, nullptr);
    // strtod likewise returns 0 for text that is no number. Other spellings of zero such as "0.00"
    // or "-0" are refused too, since only two texts are compared.
    if (value == 0.0 && std::strcmp(text, "0") != 0 && std::strcmp(text, "0.0") != 0)
        return reportError(err, formatText(sourceMessage(commandLineSource, "Invalid double value '{0}'"), text));
    target = value;
    return true;
}
//---------------------------------------------------------------------------
bool parseStringOption(OutputStream& /*err*/, std::string& target, const char* text)
// Copies a text value
{
    // The null check is needed because a std::string must not be assigned from a null pointer.
    target = text ? text : "";
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
