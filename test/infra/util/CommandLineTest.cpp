/*
 * Checks command line parsing and the usage text from the outside: a list of arguments goes in,
 * and option values, remaining arguments and the exact text on the error stream come out.
 * TestOptions registers one set of options that several tests share, and Values holds what they
 * should contain afterwards. The value parsers for bool, int, double and string are also called
 * directly, since their rules for null and unusual texts need no whole command line. A parse
 * updates the options in place and does not restore defaults, so table tests build a new object
 * per case.
 */
#include "infra/util/CommandLine.hpp"
#include "infra/util/OutputStream.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace commandlinetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Options of every type, long and short, some with defaults
struct TestOptions : CommandLine {
    // An option takes its long name and help text, then optionally a default and a short name. The
    // defaults here are repeated in Values, and the two must change together.
    BoolOption help{"help", "show help"};
    BoolOption verbose{"verbose", "talk more"};
    BoolOption color{"color", "use colours", true};
    IntOption port{"port", "server port", 5432};
    DoubleOption ratio{"ratio", "a ratio", 1.5};
    StringOption name{"name", "a name", "default"};
    BoolOption all{"all", "take all", false, 'a'};
    BoolOption brief{"", "be brief", false, 'b'};
    IntOption packets{"", "packet count", 0, 'p'};

    // The options are registered by reference and parsing writes into them, so they have to live
    // as long as the command line; as members they do.
    TestOptions() : CommandLine("Test program", "[options] <file>") {
        for (Option* option : initializer_list<Option*>{&help, &verbose, &color, &port, &ratio, &name, &all, &brief, &packets})
            addOption(*option);
    }
};
//---------------------------------------------------------------------------
/// Parses the arguments after the program name "prog"
bool parseArguments(CommandLine& commandLine, StringOutputStream& err, const vector<const char*>& arguments)
{
    // The first entry is the program name, which error messages and the usage text repeat. No null
    // pointer ends the array, so the count passed to parse is what bounds it.
    vector<const char*> argv{"prog"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return commandLine.parse(err, static_cast<int>(argv.size()), argv.data());
}
//---------------------------------------------------------------------------
/// The values of TestOptions after a parse
struct Values {
    bool help = false;
    bool verbose = false;
    bool color = true;
    int32_t port = 5432;
    double ratio = 1.5;
    string name = "default";
    bool all = false;
    bool brief = false;
    int32_t packets = 0;
    vector<string> arguments;
};
//---------------------------------------------------------------------------
void expectValues(const TestOptions& options, const Values& expected)
{
    // All options are compared for each case, so a value that lands in the wrong option is noticed
    // too.
    EXPECT_EQ(options.help.value, expected.help);
    EXPECT_EQ(options.verbose.value, expected.verbose);
    EXPECT_EQ(options.color.value, expected.color);
    EXPECT_EQ(options.port.value, expected.port);
    EXPECT_EQ(options.ratio.value, expected.ratio);
    EXPECT_EQ(options.name.value, expected.name);
    EXPECT_EQ(options.all.value, expected.all);
    EXPECT_EQ(options.brief.value, expected.brief);
    EXPECT_EQ(options.packets.value, expected.packets);
    EXPECT_EQ(options.arguments(), expected.arguments);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CommandLine, ParsesOptionsAndArguments)
{
    struct Case {
        const char* name;
        vector<const char*> arguments;
        Values expected;
    };
    // Builds the expected values from the defaults plus a change, so a case lists just what its
    // arguments alter.
    auto with = [](auto change) {
        Values values;
        change(values);
        return values;
    };
    // The long name is tried before a group of short ones. Otherwise -port=6000 would be option p
    // with the value ort=6000, since p exists as well. An option that needs a value takes the next
    // argument whatever it looks like, even -- or -x.
    const Case cases[] = {
        {"no arguments", {}, {}},
        {"--port value", {"--port", "6000"}, with([](Values& v) { v.port = 6000; })},
        {"--port=value", {"--port=6000"}, with([](Values& v) { v.port = 6000; })},
        {"-port=value", {"-port=6000"}, with([](Values& v) { v.port = 6000; })},
        {"-port value is the long name", {"-port", "6000"}, with([](Values& v) { v.port = 6000; })},
        {"separate value beginning with a dash", {"--name", "-x"}, with([](Values& v) { v.name = "-x"; })},
        {"separate value --", {"--name", "--"}, with([](Values& v) { v.name = "--"; })},
        {"empty string value", {"--name="}, with([](Values& v) { v.name = ""; })},
        {"value containing =", {"--name=a=b"}, with([](Values& v) { v.name = "a=b"; })},
        {"bare flag", {"--verbose"}, with([](Values& v) { v.verbose = true; })},
        {"flag switched off", {"--color=off"}, with([](Values& v) { v.color = false; })},
        {"flag with value true", {"--verbose=true"}, with([](Values& v) { v.verbose = true; })},
        {"flag does not take the next argument", {"--verbose", "off"}, with([](Values& v) {
             // A flag takes a value only after an equals sign, so "off" is left as an ordinary
             // argument and the flag is on.
             v.verbose = true;
             v.arguments = {"off"};
         })},
        {"double", {"--ratio=2.5"}, with([](Values& v) { v.ratio = 2.5; })},
        {"interleaved arguments", {"a.db", "--port=1", "b.db"}, with([](Values& v) {
             v.port = 1;
             v.arguments = {"a.db", "b.db"};
         })},
        {"-- ends the options", {"file1", "--", "--help", "-a"}, with([](Values& v) { v.arguments = {"file1", "--help", "-a"}; })},
        {"-- after -- is an argument", {"--", "--"}, with([](Values& v) { v.arguments = {"--"}; })},
        {"lone dash", {"-"}, with([](Values& v) { v.arguments = {"-"}; })},
        {"short group with attached value", {"-abp80"}, with([](Values& v) {
             // a and b are flags, so reading goes on to p, which needs a value and takes the rest
             // of the group, 80.
             v.all = v.brief = true;
             v.packets = 80;
         })},
        {"short option with separate value", {"-p", "80"}, with([](Values& v) { v.packets = 80; })},
        {"short group ending in a value option", {"-ap", "-7"}, with([](Values& v) {
             // Nothing follows p in the group, so it takes the next argument, although -7 starts
             // with a dash.
             v.all = true;
             v.packets = -7;
         })},
        {"short and long names of one option", {"-a", "--port", "7"}, with([](Values& v) {
             v.all = true;
             v.port = 7;
         })},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestOptions options;
        StringOutputStream err;
        EXPECT_TRUE(parseArguments(options, err, c.arguments));
        EXPECT_EQ(err.str(), "");
        expectValues(options, c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(CommandLine, ReportsTheFirstError)
{
    struct Case {
        vector<const char*> arguments;
        const char* message;
    };
    // An unknown option is quoted with the whole argument, so -ax is reported although a exists. A
    // repeated long option is quoted as typed, a repeated short one by its letter. Errors in a
    // value come from the value's parser and carry no hint about --help. The last case shows that
    // parsing stops at the first error.
    const Case cases[] = {
        {{"--bogus"}, "Unknown option '--bogus'. Try prog --help"},
        {{"--bogus=1"}, "Unknown option '--bogus=1'. Try prog --help"},
        {{"---"}, "Unknown option '---'. Try prog --help"},
        {{"-x"}, "Unknown option '-x'. Try prog --help"},
        {{"-ax"}, "Unknown option '-ax'. Try prog --help"},
        {{"-a=1"}, "Unknown option '-a=1'. Try prog --help"},
        {{"--port=1", "--port=2"}, "Option '--port=2' specified multiple times."},
        {{"--port", "1", "-port", "2"}, "Option '-port' specified multiple times."},
        {{"-aa"}, "Option 'a' specified multiple times."},
        {{"-a", "-ba"}, "Option 'a' specified multiple times."},
        {{"--port"}, "Missing argument for option '--port'. Try prog --help"},
        {{"-p"}, "Missing argument for option '-p'. Try prog --help"},
        {{"-ap"}, "Missing argument for option '-ap'. Try prog --help"},
        {{"--verbose=maybe"}, "Invalid boolean value 'maybe'"},
        {{"--verbose="}, "Invalid boolean value ''"},
        {{"--port=abc"}, "Invalid integer value 'abc'"},
        {{"-pb"}, "Invalid integer value 'b'"},
        {{"--ratio", "abc"}, "Invalid double value 'abc'"},
        {{"--port=abc", "--bogus"}, "Invalid integer value 'abc'"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        TestOptions options;
        StringOutputStream err;
        EXPECT_FALSE(parseArguments(options, err, c.arguments));
        EXPECT_EQ(err.str(), string(c.message) + "\n");
    }
}
//---------------------------------------------------------------------------
TEST(CommandLine, KeepsWhatWasParsedBeforeTheError)
{
    TestOptions options;
    StringOutputStream err;
    // The repetition is reported after the whole group, so b is set as well
    EXPECT_FALSE(parseArguments(options, err, {"file", "--port=7", "-aba"}));
    EXPECT_EQ(err.str(), "Option 'a' specified multiple times.\n");
    // Nothing is rolled back on failure: what came before the error, here the port and the
    // argument "file", stays set.
    EXPECT_EQ(options.port.value, 7);
    EXPECT_TRUE(options.all.value);
    EXPECT_TRUE(options.brief.value);
    EXPECT_EQ(options.arguments(), vector<string>{"file"});
}
//---------------------------------------------------------------------------
TEST(CommandLine, ParseAgainResetsSeenFlagsAndArguments)
{
    TestOptions options;
    StringOutputStream err;
    ASSERT_TRUE(parseArguments(options, err, {"--port=1", "x", "-a"}));
    EXPECT_EQ(options.programName(), "prog");

    const char* argv[] = {"other", "--port=2", "-a"};
    // If seen were still set from the first call, --port=2 and -a would be refused as repetitions.
    ASSERT_TRUE(options.parse(err, 3, argv)) << err.str();
    EXPECT_EQ(options.programName(), "other");
    EXPECT_TRUE(options.arguments().empty());
    EXPECT_EQ(options.port.value, 2);

    // Values are not reset to their defaults
    ASSERT_TRUE(parseArguments(options, err, {"y"}));
    EXPECT_EQ(options.port.value, 2);
    EXPECT_TRUE(options.all.value);
    // seen tells whether the latest parse met the option, so it separates a value given now from
    // one left over from an earlier call.
    EXPECT_FALSE(options.port.seen);
    EXPECT_EQ(options.arguments(), vector<string>{"y"});
    EXPECT_EQ(err.str(), "");
}
//---------------------------------------------------------------------------
TEST(CommandLine, LaterOptionWinsAName)
{
    CommandLine commandLine("d", "");
    CommandLine::IntOption first("n", "first", 0, 'x');
    // Same long and short name as first; the one added last gets both, so the order of the
    // addOption calls decides.
    CommandLine::IntOption second("n", "second", 0, 'x');
    commandLine.addOption(first);
    commandLine.addOption(second);
    StringOutputStream err;
    ASSERT_TRUE(parseArguments(commandLine, err, {"--n=3"}));
    EXPECT_EQ(second.value, 3);
    ASSERT_TRUE(parseArguments(commandLine, err, {"-x4"}));
    EXPECT_EQ(second.value, 4);
    EXPECT_EQ(first.value, 0);
    EXPECT_FALSE(first.seen);
}
//---------------------------------------------------------------------------
TEST(CommandLine, CustomOptionReportsItsOwnMessage)
{
    /// Accepts only "even" numbers and reports in its own words
    struct EvenOption : CommandLine::Option {
        int value = 0;
        const CommandLine* parsedBy = nullptr;
        // Has a long name only and takes a value, so "--even 4" hands "4" to parse.
        EvenOption() : Option("even", "an even number", 0, true) {}
        // Returning false ends the parse. The caller adds no message of its own, so an
        // implementation has to write one before it returns.
        bool parse(OutputStream& err, CommandLine& commandLine, const char* text) override {
            parsedBy = &commandLine;
            value = atoi(text);
            if (value % 2 == 0) return true;
            err.write("odd: ").write(text);
            err.newline();
            return false;
        }
    };
    CommandLine commandLine("d", "");
    EvenOption even;
    commandLine.addOption(even);
    StringOutputStream err;
    EXPECT_TRUE(parseArguments(commandLine, err, {"--even", "4"}));
    EXPECT_EQ(even.parsedBy, &commandLine);
    EXPECT_EQ(even.value, 4);
    EXPECT_FALSE(parseArguments(commandLine, err, {"--even=3", "--bogus"}));
    EXPECT_EQ(err.str(), "odd: 3\n");
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One value text for a value parser
template <typename T>
struct ValueCase {
    const char* text;
    bool valid;
    // For an invalid text this is not an expected result; it just yields the start value of the
    // target.
    T value;
};
//---------------------------------------------------------------------------
/// A start value that a successful parse must overwrite
bool differentFrom(bool value) { return !value; }
// Flipping the lowest bit cannot overflow, while adding one would for 2147483647, which is among
// the cases.
int32_t differentFrom(int32_t value) { return value ^ 1; }
double differentFrom(double value) { return value + 1; }
//---------------------------------------------------------------------------
/// Checks the value, or the message "<kind> value '<text>'" of every case
template <typename T>
void checkValueParser(bool (*parser)(OutputStream&, T&, const char*), const vector<ValueCase<T>>& cases, const string& kind)
{
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        StringOutputStream err;
        // A parser that returned true without writing would leave this value behind and fail the
        // comparison below.
        T target = differentFrom(c.value);
        EXPECT_EQ(parser(err, target, c.text), c.valid);
        if (c.valid) {
            EXPECT_EQ(target, c.value);
            EXPECT_EQ(err.str(), "");
        } else {
            EXPECT_EQ(err.str(), "Invalid " + kind + " value '" + c.text + "'\n");
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CommandLine, ParsesBoolValues)
{
    // The whole text must match one of the lower case spellings: "Yes" and " on" are refused.
    checkValueParser<bool>(parseBoolOption, {
        {"y", true, true}, {"yes", true, true}, {"t", true, true}, {"true", true, true}, {"on", true, true}, {"1", true, true},
        {"n", true, false}, {"no", true, false}, {"f", true, false}, {"false", true, false}, {"off", true, false}, {"0", true, false},
        {"", false, false}, {"maybe", false, false}, {"Yes", false, false}, {"TRUE", false, false}, {"2", false, false}, {" on", false, false},
    }, "boolean");
    StringOutputStream err;
    bool target = false;
    // Null is no error but means true, which is why the target starts as false.
    EXPECT_TRUE(parseBoolOption(err, target, nullptr));
    EXPECT_TRUE(target);
}
//---------------------------------------------------------------------------
TEST(CommandLine, ParsesIntValues)
{
    // A leading blank or sign and trailing text are accepted, so 12abc gives 12. Values outside 32
    // bits are refused, not cut: 4294967297 is 2^32 + 1 and would otherwise become 1. Zero is
    // accepted as "0", while 00 and -0 are refused just like abc.
    checkValueParser<int32_t>(parseIntOption, {
        {"0", true, 0},
        {"12abc", true, 12},
        {"-7", true, -7},
        {"+5", true, 5},
        {" 42", true, 42},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"4294967297", false, 0},
        {"99999999999999999999", false, 0},
        {"00", false, 0},
        {"-0", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"4294967296", false, 0},
    }, "integer");
    StringOutputStream err;
    int32_t target = 99;
    EXPECT_TRUE(parseIntOption(err, target, nullptr));
    EXPECT_EQ(target, 0);
}
//---------------------------------------------------------------------------
TEST(CommandLine, ParsesDoubleValues)
{
    // Trailing text is ignored, so 2.5x gives 2.5. Of the ways to write zero, 0 and 0.0 are
    // accepted while 0.00 and -0 are refused.
    checkValueParser<double>(parseDoubleOption, {
        {"0", true, 0.0},
        {"0.0", true, 0.0},
        {"2.5x", true, 2.5},
        {"-1e3", true, -1000.0},
        {"0.00", false, 0},
        {"-0", false, 0},
        {"abc", false, 0},
        {"", false, 0},
    }, "double");
    StringOutputStream err;
    double target = 99;
    // NaN is tested apart from the table because it does not equal itself, so the comparison there
    // would fail.
    EXPECT_TRUE(parseDoubleOption(err, target, "nan"));
    EXPECT_TRUE(std::isnan(target));
    // target holds NaN at this point, so the zero must come from this call.
    EXPECT_TRUE(parseDoubleOption(err, target, nullptr));
    EXPECT_EQ(target, 0.0);
    EXPECT_EQ(err.str(), "");
}
//---------------------------------------------------------------------------
TEST(CommandLine, ParsesStringValues)
{
    StringOutputStream err;
    string target = "old";
    EXPECT_TRUE(parseStringOption(err, target, "new"));
    EXPECT_EQ(target, "new");
    EXPECT_TRUE(parseStringOption(err, target, nullptr));
    EXPECT_EQ(target, "");
    EXPECT_EQ(err.str(), "");
}
//---------------------------------------------------------------------------
TEST(CommandLine, PrintsSortedPaddedUsage)
{
    TestOptions options;
    StringOutputStream err, out;
    // Parsing is needed even without arguments, as this is where the usage line gets its program
    // name from.
    ASSERT_TRUE(parseArguments(options, err, {}));
    // The help column starts one blank after the longest entry, -ratio=<value> with 14 characters,
    // so -a is followed by 13 blanks. Long names join the value with an equals sign, short ones
    // with a blank.
    options.printUsage(out);
    // A short name is listed in place of the long one; a blank sorts before letters
    EXPECT_EQ(out.str(),
              "Test program\n"
              "\n"
              "Usage: prog [options] <file>\n"
              "\n"
              "Options:\n"
              "-a             take all\n"
              "-b             be brief\n"
              "-color         use colours\n"
              "-help          show help\n"
              "-name=<value>  a name\n"
              "-p <value>     packet count\n"
              "-port=<value>  server port\n"
              "-ratio=<value> a ratio\n"
              "-verbose       talk more\n");
}
//---------------------------------------------------------------------------
TEST(CommandLine, SortsUsageByBytesThenHelp)
{
    CommandLine commandLine("d", "");
    // The first byte, 0xC3, sorts after the letters only when bytes are compared as unsigned; as a
    // signed char it would be negative and come first.
    CommandLine::BoolOption accent("\xc3\xa9t\xc3\xa9", "non-ASCII bytes sort last");
    CommandLine::BoolOption lower("zz", "lower case");
    CommandLine::BoolOption upper("Zz", "upper case first");
    // Added before alpha under the same name, so the listed order shows that the help text breaks
    // the tie.
    CommandLine::BoolOption secondHelp("", "zeta", false, 'x');
    CommandLine::BoolOption firstHelp("", "alpha", false, 'x');
    CommandLine::BoolOption hidden("hidden", "not listed");
    // With its dash the name has seven bytes, one more than the widest listed entry, so the output
    // also shows that hidden options do not widen the column.
    hidden.hidden = true;
    for (CommandLine::Option* option : initializer_list<CommandLine::Option*>{&accent, &lower, &upper, &secondHelp, &firstHelp, &hidden})
        commandLine.addOption(*option);
    StringOutputStream out;
    commandLine.printUsage(out);
    // Widths count bytes, not characters: the accented name takes six with its dash, so -x gets
    // five blanks before its help text.
    EXPECT_EQ(out.str(),
              "d\n"
              "\n"
              "Options:\n"
              "-Zz    upper case first\n"
              "-x     alpha\n"
              "-x     zeta\n"
              "-zz    lower case\n"
              "-\xc3\xa9t\xc3\xa9 non-ASCII bytes sort last\n");
}
//---------------------------------------------------------------------------
TEST(CommandLine, UsageWithoutOptionsOrSynopsis)
{
    struct Case {
        const char* name;
        const char* usage;
        bool visibleOption;
        const char* expected;
    };
    // A section disappears together with its heading when it has nothing to show: no usage line
    // without a synopsis, no option list without a listed option.
    const Case cases[] = {
        {"no visible option", "[x]", false, "d\n\nUsage: prog [x]\n"},
        {"empty usage", "", true, "d\n\nOptions:\n-shown one\n"},
        {"neither", "", false, "d\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLine commandLine("d", c.usage);
        CommandLine::BoolOption hidden("hidden", "not listed");
        hidden.hidden = true;
        // Has neither a long nor a short name and is left out of the list without being marked
        // hidden.
        CommandLine::BoolOption nameless("", "no name at all");
        CommandLine::BoolOption shown("shown", "one");
        commandLine.addOption(hidden);
        commandLine.addOption(nameless);
        if (c.visibleOption)
            commandLine.addOption(shown);
        StringOutputStream err, out;
        // Hidden options are still parsed
        ASSERT_TRUE(parseArguments(commandLine, err, {"--hidden"}));
        EXPECT_TRUE(hidden.value);
        commandLine.printUsage(out);
        EXPECT_EQ(out.str(), c.expected);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
