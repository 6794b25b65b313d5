/*
 * Checks settings from text to value and back: the parse and format functions on their own, the
 * value types built on them, the first read from the environment, the state changes and the lookup
 * by name. The parse tests run tables whose refused texts must also leave the target alone. The
 * other tests mostly build setting objects, which are registered by name while they live, so names
 * must differ among live settings. A setting starts Uninitialized and settles on its first read,
 * successful set or reset, so the order of these calls and of changes to the environment matters
 * in the tests.
 */
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace settingtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
enum class TestMode : uint8_t { Default, Stride, Fair, Fifo };
//---------------------------------------------------------------------------
unique_ptr<SettingType<TestMode>> makeTestModeType() {
    // Fair has the key e because f belongs to Fifo. A text such as "fair" therefore shows whether
    // the name or the first letter was matched.
    return makeEnumSettingType<TestMode>({{'d', "Default", TestMode::Default}, {'s', "Stride", TestMode::Stride}, {'e', "Fair", TestMode::Fair}, {'f', "Fifo", TestMode::Fifo}});
}
//---------------------------------------------------------------------------
/// A parse case of a value type
template <typename T>
struct ParseCase {
    // A view instead of a C string lets a case end before the terminator, as string_view("123", 2)
    // does.
    string_view text;
    bool ok;
    // Ignored when ok is false; the start value is expected then.
    T expected;
};
//---------------------------------------------------------------------------
/// Runs parse on every case from a start value that no case yields
template <typename T, typename Parse>
void checkParseCases(const vector<ParseCase<T>>& cases, T start, Parse parse) {
    for (auto& c : cases) {
        SCOPED_TRACE("text \"" + string(c.text) + "\" length " + to_string(c.text.size()));
        // Each case gets a fresh target, so a missing write cannot be hidden by the result of the
        // case before.
        T value = start;
        EXPECT_EQ(parse(value, c.text), c.ok);
        // A parser may not store a partial result: from start 777, the refused text "12x" must
        // leave 777 and not the 12 read before the x.
        EXPECT_EQ(value, c.ok ? c.expected : start);
    }
}
//---------------------------------------------------------------------------
TEST(SettingParseTest, Bool) {
    // The beginning of the text decides and the rest is ignored, so "10" is true and "offline" is
    // false. Only an o needs a second letter, n or f, which is why "o" and "ox" are refused.
    vector<ParseCase<bool>> cases = {
        {"1", true, true}, {"10", true, true}, {"0", true, false}, {"t", true, true}, {"True", true, true}, {"yes", true, true}, {"Y", true, true},
        {"f", true, false}, {"FALSE", true, false}, {"no", true, false}, {"N", true, false}, {"on", true, true}, {"oN", true, true}, {"ON", true, true},
        {"off", true, false}, {"Off", true, false}, {"offline", true, false}, {"oF", true, false},
        {"", false, false}, {"o", false, false}, {"ox", false, false}, {"O ", false, false}, {"x", false, false}, {"2", false, false}, {" on", false, false},
        // Text that is not terminated: only the given length counts
        {string_view("on", 1), false, false}, {string_view("1x", 1), true, true}};
    // A bool has no spare value that no case yields, so checkParseCases does not fit here. Running
    // from both start values shows instead that accepted text writes its value and refused text
    // keeps either one.
    for (bool start : {false, true}) {
        SCOPED_TRACE(start ? "start true" : "start false");
        for (auto& c : cases) {
            SCOPED_TRACE("text \"" + string(c.text) + "\"");
            bool value = start;
            EXPECT_EQ(parseBoolSetting(value, c.text), c.ok);
            EXPECT_EQ(value, c.ok ? c.expected : start);
        }
    }
}
//---------------------------------------------------------------------------
TEST(SettingParseTest, BooleanSpelling) {
    // The spellings of SET: prefixes of the words, but "o" alone is neither on nor off
    vector<ParseCase<bool>> cases = {
        {"1", true, true}, {"0", true, false}, {"t", true, true}, {"tRu", true, true}, {"TRUE", true, true}, {"y", true, true}, {"Yes", true, true},
        {"f", true, false}, {"fals", true, false}, {"n", true, false}, {"NO", true, false}, {"on", true, true}, {"oF", true, false}, {"OFF", true, false},
        {"", false, false}, {"o", false, false}, {"10", false, false}, {"truth", false, false}, {"offline", false, false}, {"yess", false, false},
        {"ox", false, false}, {" on", false, false}, {"on ", false, false}, {"-1", false, false}, {"2", false, false}};
    // This parser is stricter than parseBoolSetting: the whole text must match, so "10" and
    // "offline", accepted there, are refused here. Both start values are needed for the same
    // reason as in the test above.
    for (bool start : {false, true})
        for (auto& c : cases) {
            SCOPED_TRACE("text \"" + string(c.text) + "\"");
            bool value = start;
            EXPECT_EQ(parseBooleanSpelling(value, c.text), c.ok);
            EXPECT_EQ(value, c.ok ? c.expected : start);
        }
}
//---------------------------------------------------------------------------
TEST(SettingParseTest, Unsigned) {
    // Overflow cannot be judged by the number of digits: "004294967295" has twelve and is
    // accepted, while 4294967296 and 4294967299 would wrap to 0 and 3 in 32 bits and must be
    // refused. The whole text has to consist of digits, so a sign, a blank or a trailing letter
    // fails.
    vector<ParseCase<uint32_t>> cases = {
        {"0", true, 0}, {"42", true, 42}, {"0012", true, 12}, {"4294967295", true, 4294967295u}, {"004294967295", true, 4294967295u}, {"4294967296", false, 0}, {"4294967299", false, 0}, {"42949672950", false, 0},
        {"12x", false, 0}, {"", false, 0}, {"-1", false, 0}, {"+1", false, 0}, {" 1", false, 0}, {"1 ", false, 0}, {"1.0", false, 0},
        {string_view("123", 2), true, 12}};
    checkParseCases(cases, 777u, parseUnsignedSetting);
}
//---------------------------------------------------------------------------
TEST(SettingParseTest, Int) {
    // The negative side reaches one further than the positive: 2147483648 is refused but
    // -2147483648 is accepted, so the limit depends on the sign. 4294967297 would wrap to 1. The
    // last case is a lone minus, as its view ends before the 5.
    vector<ParseCase<int32_t>> cases = {
        {"-5", true, -5}, {"5", true, 5}, {"0", true, 0}, {"-0", true, 0}, {"2147483647", true, 2147483647}, {"-2147483648", true, numeric_limits<int32_t>::min()},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"4294967297", false, 0},
        {"-", false, 0}, {"+5", false, 0}, {" 5", false, 0}, {"5 ", false, 0}, {"--5", false, 0}, {"5-", false, 0}, {"", false, 0},
        {string_view("-5", 1), false, 0}};
    checkParseCases(cases, 777, parseIntSetting);
}
//---------------------------------------------------------------------------
TEST(SettingParseTest, UInt64) {
    // The two values above 2^64-1 would wrap to 0 and 9, small numbers that look valid, so
    // overflow has to be noticed while the digits are read.
    vector<ParseCase<uint64_t>> cases = {
        {"0", true, 0}, {"4294967296", true, 4294967296ull}, {"18446744073709551615", true, 18446744073709551615ull}, {"18446744073709551616", false, 0}, {"18446744073709551625", false, 0},
        {"12x", false, 0}, {"", false, 0}, {"-1", false, 0}, {" 1", false, 0}};
    // T is deduced from the cases and from the start value, so both must agree exactly. A plain
    // 777 would deduce int and not compile.
    checkParseCases(cases, uint64_t(777), parseUInt64Setting);
}
//---------------------------------------------------------------------------
TEST(SettingParseTest, Double) {
    // Unlike the integer parsers, this one takes the longest number at the beginning and ignores
    // what follows, so "2.5abc" gives 2.5. At least one digit or a word such as inf is needed, and
    // a leading plus or blank is refused. The last view is "2.", which gives 2.
    vector<ParseCase<double>> cases = {
        {"1e3", true, 1000}, {"2.5abc", true, 2.5}, {"1.5x", true, 1.5}, {"-0.5", true, -0.5}, {".5", true, 0.5}, {"20", true, 20}, {"1E-2", true, 0.01},
        {"inf", true, numeric_limits<double>::infinity()}, {"-Infinity", true, -numeric_limits<double>::infinity()},
        {"abc", false, 0}, {".", false, 0}, {"", false, 0}, {"+1", false, 0}, {" 1", false, 0}, {"-", false, 0}, {"e5", false, 0},
        {string_view("2.5", 2), true, 2}};
    checkParseCases(cases, 777.0, parseDoubleSetting);

    // NaN is not equal to itself, so the comparison in checkParseCases would fail for it.
    double value = 0;
    EXPECT_TRUE(parseDoubleSetting(value, "NaN"));
    EXPECT_TRUE(std::isnan(value));
}
//---------------------------------------------------------------------------
TEST(SettingParseTest, Size) {
    // A number without a unit counts megabytes: "16" and "16M" both give 16 * 2^20. One unit
    // letter in either case may follow, and a unit without digits counts as 0. The upper limit
    // depends on the unit: 17179869184 is 2^34, which fits by itself, but times 2^30 it is 2^64
    // and is refused, while one less is accepted.
    vector<ParseCase<uint64_t>> cases = {
        {"0", true, 0}, {"16", true, 16ull << 20}, {"16M", true, 16ull << 20}, {"3k", true, 3072}, {"2G", true, 2ull << 30}, {"7b", true, 7}, {"1536K", true, 1536ull << 10},
        {"K", true, 0}, {"17179869183G", true, 17179869183ull << 30},
        // Sizes beyond 64 bits are refused, also where only the unit makes them so
        {"17179869184G", false, 0}, {"18446744073709551616B", false, 0},
        {"", false, 0}, {"12x", false, 0}, {"1kb", false, 0}, {"-1", false, 0}, {"1 G", false, 0}, {" 1", false, 0}, {"M1", false, 0},
        {string_view("12G", 2), true, 12ull << 20}};
    checkParseCases(cases, uint64_t(777), parseSizeSetting);
}
//---------------------------------------------------------------------------
TEST(SettingFormatTest, SizesReadBack) {
    struct Case {
        uint64_t value;
        const char* text;
    };
    // The text uses the largest unit that divides the value exactly: 1536 * 2^10 is no whole
    // number of megabytes and stays "1536K", and 2^30 + 1 falls back to bytes. The B must be
    // written, because a bare "7" would read back as 7 megabytes. Only 0 needs no unit.
    for (auto& c : {Case{0, "0"}, Case{7, "7B"}, Case{3072, "3K"}, Case{1536ull << 10, "1536K"}, Case{16ull << 20, "16M"}, Case{2ull << 30, "2G"}, Case{(1ull << 30) + 1, "1073741825B"},
                    Case{~uint64_t(0), "18446744073709551615B"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatSizeSetting(c.value), c.text);
        // No case has the value 1, so even the case 0 needs a real write to pass.
        uint64_t back = 1;
        ASSERT_TRUE(parseSizeSetting(back, c.text));
        EXPECT_EQ(back, c.value);
    }
    auto type = makeSizeSettingType();
    EXPECT_EQ(type->typeName(), "size");
}
//---------------------------------------------------------------------------
TEST(SettingFormatTest, Values) {
    EXPECT_EQ(formatBoolSetting(true), "on");
    EXPECT_EQ(formatBoolSetting(false), "off");

    struct Case {
        double value;
        const char* text;
    };
    // The shortest text that identifies the value is expected: "0.1" without the digits of its
    // binary approximation, and an exponent only where it is shorter than the plain digits.
    for (auto& c : {Case{20, "20"}, Case{0.5, "0.5"}, Case{1e100, "1e+100"}, Case{0.1, "0.1"}, Case{-3, "-3"}, Case{1234567, "1234567"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatDoubleSetting(c.value), c.text);
    }
    // These values have no short decimal form or lie at the ends of the range. The comparison is
    // exact, so the text must carry enough digits, up to 17 for a double, to restore the same
    // bits.
    for (double value : {1.0 / 3, 2.0 / 3 * 1e-300, 123456789.123456789, numeric_limits<double>::max(), numeric_limits<double>::denorm_min()}) {
        SCOPED_TRACE(value);
        double back = 0;
        ASSERT_TRUE(parseDoubleSetting(back, formatDoubleSetting(value)));
        EXPECT_EQ(back, value);
    }
}
//---------------------------------------------------------------------------
TEST(SettingTypeTest, TypeNamesAndValueTexts) {
    // The unsigned defaults are the largest values of their types, so formatting through a
    // narrower or signed type would show.
    TypedSetting<bool> boolSetting("testsettingtypebool", "help", true);
    TypedSetting<uint32_t> unsignedSetting("testsettingtypeunsigned", "help", 4294967295u);
    TypedSetting<int32_t> intSetting("testsettingtypeint", "help", -5);
    TypedSetting<uint64_t> uint64Setting("testsettingtypeuint64", "help", 18446744073709551615ull);
    TypedSetting<double> doubleSetting("testsettingtypedouble", "help", 20.0);
    TypedSetting<string> stringSetting("testsettingtypestring", "help", "some text");

    struct Case {
        // The reference to the base class checks that type name and value text are available
        // without knowing the type of the value.
        Setting& setting;
        const char* typeName;
        const char* valueText;
    };
    for (auto& c : {Case{boolSetting, "on/off", "on"}, Case{unsignedSetting, "unsigned", "4294967295"}, Case{intSetting, "int", "-5"}, Case{uint64Setting, "uint64", "18446744073709551615"}, Case{doubleSetting, "double", "20"}, Case{stringSetting, "string", "some text"}}) {
        SCOPED_TRACE(string(c.setting.getName()));
        EXPECT_EQ(c.setting.typeName(), c.typeName);
        EXPECT_EQ(c.setting.valueText(), c.valueText);
    }

    EXPECT_TRUE(stringSetting.set("other"));
    EXPECT_EQ(stringSetting.get(), "other");
    // For a string, empty text is a value like any other, whereas the parsers for bool, numbers
    // and sizes refuse it.
    EXPECT_TRUE(stringSetting.set(""));
    EXPECT_EQ(stringSetting.get(), "");
}
//---------------------------------------------------------------------------
TEST(SettingTypeTest, Enum) {
    // The type name lists the entries in the order in which they were passed, so reordering them
    // in makeTestModeType changes the expected texts.
    TypedSetting<TestMode> mode("testsettingenummode", "Scheduler", TestMode::Stride, makeTestModeType());
    EXPECT_EQ(mode.typeName(), "Default:'d', Stride:'s', Fair:'e', Fifo:'f'");
    // The description is the help text followed by the type name in parentheses.
    EXPECT_EQ(describeSetting(mode), "Scheduler (Default:'d', Stride:'s', Fair:'e', Fifo:'f')");
    EXPECT_EQ(mode.get(), TestMode::Stride);
    // The value text is the key and not the name. Keys must therefore tell the entries apart if
    // the text is to be read back.
    EXPECT_EQ(mode.valueText(), "s");

    // Each step starts from the value the previous one left
    struct Case {
        const char* text;
        bool ok;
        // The value after the step; for refused text it is the one the step before left.
        TestMode value;
        const char* valueText;
    };
    // A name selects its entry (where its first letter is another entry's key too); other texts go by their first letter
    for (auto& c : {Case{"fair", true, TestMode::Fair, "e"}, Case{"f", true, TestMode::Fifo, "f"}, Case{"x", false, TestMode::Fifo, "f"}, Case{"", false, TestMode::Fifo, "f"},
                    Case{"FAIR", true, TestMode::Fair, "e"}, Case{"Fast", false, TestMode::Fair, "e"}, Case{"default", true, TestMode::Default, "d"}, Case{"stride", true, TestMode::Stride, "s"}}) {
        SCOPED_TRACE(c.text);
        // Traced: "fair" is a name and selects Fair, although f is the key of Fifo; "f" alone is
        // that key. "FAIR" matches the name in any case, but "Fast" is no name and its capital F
        // is no key, so Fair stays.
        EXPECT_EQ(mode.set(c.text), c.ok);
        EXPECT_EQ(mode.get(), c.value);
        EXPECT_EQ(mode.valueText(), c.valueText);
    }

    // 7 belongs to no entry. The enum has a fixed underlying type, so the cast is well defined,
    // and assign takes the value as it is, without the lookup that set makes. The value text then
    // has no key to show and falls back to a question mark.
    auto unlisted = static_cast<TestMode>(7);
    mode.assign(&unlisted, true);
    EXPECT_EQ(mode.get(), unlisted);
    EXPECT_EQ(mode.valueText(), "?");
}
//---------------------------------------------------------------------------
TEST(SettingTypeTest, EnumNamesSelectTheirEntryElseKeysAreCaseSensitiveAndFirstMatchWins) {
    // The gaps between 0, 5 and 9 show that the value of the entry is stored and not its index in
    // the list.
    enum class Level : int32_t { Auto = 0, Adaptive = 5, Other = 9 };
    // Adaptive and Other share the key a. The first entry wins for the key, so Other can be
    // selected only by its full name.
    TypedSetting<Level> level("testsettingenumlevel", "help", Level::Other, makeEnumSettingType<Level>({{'A', "Auto", Level::Auto}, {'a', "Adaptive", Level::Adaptive}, {'a', "Other", Level::Other}}));
    struct Case {
        const char* text;
        Level expected;
    };
    // A name, in any case, selects its own entry even where its first letter is another's key
    for (const Case& c : {Case{"Adaptive", Level::Adaptive}, Case{"OTHER", Level::Other}, Case{"auto", Level::Auto}, Case{"Auto", Level::Auto},
                          Case{"A", Level::Auto}, Case{"a", Level::Adaptive}, Case{"Automatic", Level::Auto}, Case{"all", Level::Adaptive}}) {
        // Traced: "Automatic" is no name, so its A selects Auto; "all" goes by its a to Adaptive,
        // listed before Other. "auto" is a name and selects Auto, although its a is the key of
        // Adaptive.
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(level.set(c.text));
        EXPECT_EQ(level.get(), c.expected);
    }
    // A name must match in full. "Other values" is longer than the name and O is no key, so it is
    // refused and the Adaptive set by "all" remains.
    EXPECT_FALSE(level.set("Other values"));
    EXPECT_FALSE(level.set("x"));
    EXPECT_EQ(level.get(), Level::Adaptive);
    EXPECT_EQ(level.valueText(), "a");
}
//---------------------------------------------------------------------------
TEST(SettingTypeTest, EnumSingleCharacterIsAKeyBeforeAOneLetterName) {
    // The compilation modes have the name C and the key c (Cheap): every
    // key must select its own entry, whatever the names
    enum class Mode : int32_t { C = 3, Cheap = 6 };
    // Names are compared without regard to case. If they were tried first for a single character,
    // "c" would match the name C, and the key of Cheap could never select it.
    TypedSetting<Mode> mode("testsettingenumonename", "help", Mode::C, makeEnumSettingType<Mode>({{'C', "C", Mode::C}, {'c', "Cheap", Mode::Cheap}}));
    struct Case {
        const char* text;
        Mode expected;
    };
    for (const Case& c : {Case{"c", Mode::Cheap}, Case{"C", Mode::C}, Case{"cheap", Mode::Cheap}, Case{"CHEAP", Mode::Cheap}}) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(mode.set(c.text));
        EXPECT_EQ(mode.get(), c.expected);
        // The two keys differ only in case, so the value text must keep the case to be read back
        // as the same mode.
        EXPECT_EQ(mode.valueText(), c.expected == Mode::C ? "C" : "c");
    }
}
//---------------------------------------------------------------------------
/// "off" is 1, any other text an unsigned number
bool parseThreadCount(uint32_t& target, string_view text) {
    // Only the exact text counts. "of" or "OFF" goes on to the number parser, which refuses it.
    if (text == "off") {
        target = 1;
        return true;
    }
    return parseUnsignedSetting(target, text);
}
/// Writes its target and still fails
bool parseSloppily(uint32_t& target, string_view /*text*/) {
    // The write before the failure shows whether the setting parses into a temporary or straight
    // into its current value.
    target = 99;
    return false;
}
//---------------------------------------------------------------------------
TEST(SettingTypeTest, Callback) {
    // The callback replaces only the parsing. Type name and value text remain those of uint32_t,
    // so a setting set to "off" shows "1".
    TypedSetting<uint32_t> threads("testsettingcallback", "Threads", 8, make_unique<CallbackSettingType<uint32_t>>(parseThreadCount));
    EXPECT_EQ(threads.typeName(), "unsigned");
    EXPECT_TRUE(threads.set("off"));
    EXPECT_EQ(threads.get(), 1u);
    EXPECT_EQ(threads.valueText(), "1");
    EXPECT_TRUE(threads.set("16"));
    EXPECT_EQ(threads.get(), 16u);
    EXPECT_FALSE(threads.set("of"));
    EXPECT_EQ(threads.get(), 16u);

    // A failed parse never reaches the current value, even when it wrote its target
    TypedSetting<uint32_t> sloppy("testsettingsloppy", "help", 5, make_unique<CallbackSettingType<uint32_t>>(parseSloppily));
    EXPECT_FALSE(sloppy.set("1"));
    EXPECT_EQ(sloppy.get(), 5u);
}
//---------------------------------------------------------------------------
/// Sets environment variables for a test and removes them afterwards
class SettingEnvironmentTest : public ::testing::Test {
    // The names to remove in TearDown. A name set twice is listed twice, which does no harm
    // because unsetenv accepts an absent variable.
    vector<string> variables;

    protected:
    // The last argument of setenv replaces an existing value. A failed ASSERT leaves only this
    // helper and not the calling test, and the name is then not recorded.
    void setVariable(const string& name, const char* value) {
        ASSERT_EQ(setenv(name.c_str(), value, 1), 0);
        variables.push_back(name);
    }
    void TearDown() override {
        // TearDown runs after a failed assertion too, so a variable does not carry over to later
        // tests in the same process.
        for (auto& name : variables) unsetenv(name.c_str());
    }
};
//---------------------------------------------------------------------------
TEST_F(SettingEnvironmentTest, FirstReadTakesParsableValue) {
    struct Case {
        const char* environment; // null: no variable
        bool defaultValue;
        bool value;
        Setting::State state;
    };
    // "o" comes with both defaults, because a refused text must yield the default of the setting
    // and not a fixed value. An empty variable is refused as well and is not treated as absent.
    for (auto& c : {Case{"oN", false, true, Setting::State::Set}, Case{"off", true, false, Setting::State::Set}, Case{"o", true, true, Setting::State::Default},
                    Case{"o", false, false, Setting::State::Default}, Case{"", true, true, Setting::State::Default}, Case{"maybe", false, false, Setting::State::Default},
                    Case{nullptr, true, true, Setting::State::Default}}) {
        SCOPED_TRACE(c.environment ? c.environment : "(absent)");
        // Each round ends with the variable set, so the case without one has to remove it first.
        if (c.environment)
            setVariable("TESTSETTINGENVBOOL", c.environment);
        else
            unsetenv("TESTSETTINGENVBOOL");
        // Each round needs a new object, since only the first read looks at the environment. The
        // name can be used again because the object of the round before has been destroyed.
        TypedSetting<bool> setting("testsettingenvbool", "help", c.defaultValue);
        // Neither the constructor nor getState counts as a read.
        EXPECT_EQ(setting.getState(), Setting::State::Uninitialized);
        // The capture surrounds just the first get, as this is where the variable is parsed and
        // the warning written.
        testing::internal::CaptureStderr();
        EXPECT_EQ(setting.get(), c.value);
        string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(setting.getState(), c.state);
        // A variable that does not parse is named on standard error, not silently dropped
        bool refused = c.environment && c.state == Setting::State::Default;
        // An absent variable also ends in the state Default but must print nothing, hence the null
        // check in refused. For an empty variable the warning has nothing between the equals sign
        // and the colon.
        EXPECT_EQ(warning, refused ? "ignoring TESTSETTINGENVBOOL=" + string(c.environment) + ": not a valid value of setting testsettingenvbool\n" : "");

        // Read once, the environment is not consulted again
        setVariable("TESTSETTINGENVBOOL", c.value ? "off" : "on");
        // The variable now says the opposite of the value, so a second look at it would change the
        // result.
        EXPECT_EQ(setting.get(), c.value);
    }
}
//---------------------------------------------------------------------------
TEST_F(SettingEnvironmentTest, VariableNameIsUpperCaseName) {
    // The two variables differ only in case and hold different numbers, so 42 shows which one was
    // read. Digits and underscores stay as they are in the upper case name.
    setVariable("TESTSETTING_ENVCASE7", "42");
    setVariable("testSetting_envCase7", "1");
    TypedSetting<uint32_t> setting("testSetting_envCase7", "help", 5);
    // Asking for the value text is a first read like get: it takes the variable and moves the
    // state to Set.
    EXPECT_EQ(setting.valueText(), "42");
    EXPECT_EQ(setting.getState(), Setting::State::Set);
}
//---------------------------------------------------------------------------
TEST_F(SettingEnvironmentTest, ResetIgnoresEnvironment) {
    setVariable("TESTSETTINGENVRESET", "2.5");
    TypedSetting<double> setting("testsettingenvreset", "help", 20.0);
    EXPECT_EQ(setting.get(), 2.5);
    // The reset returns to the 20 given to the constructor, not to the 2.5 that the variable still
    // holds.
    setting.reset();
    EXPECT_EQ(setting.getState(), Setting::State::Default);
    EXPECT_EQ(setting.get(), 20.0);
    EXPECT_EQ(setting.valueText(), "20");
    // An explicit initialisation of a read setting changes nothing
    setting.initialize();
    EXPECT_EQ(setting.get(), 20.0);
    EXPECT_EQ(setting.getState(), Setting::State::Default);

    // Reset before the first read also skips the environment
    TypedSetting<double> unread("testsettingenvresetunread", "help", 20.0);
    setVariable("TESTSETTINGENVRESETUNREAD", "2.5");
    // The reset moves the state from Uninitialized to Default, so the get that follows no longer
    // counts as a first read and leaves the variable alone.
    unread.reset();
    EXPECT_EQ(unread.get(), 20.0);
}
//---------------------------------------------------------------------------
TEST_F(SettingEnvironmentTest, SetBeforeFirstRead) {
    // The value differs from the default 1, so the test can tell the two sources apart.
    setVariable("TESTSETTINGENVSET", "7");
    // A failed set keeps the setting unread, so the environment still counts
    TypedSetting<int32_t> failed("testsettingenvset", "help", 1);
    // The int parser refuses a leading plus, so this set fails without settling the state.
    EXPECT_FALSE(failed.set("+3"));
    EXPECT_EQ(failed.getState(), Setting::State::Uninitialized);
    EXPECT_EQ(failed.get(), 7);
    EXPECT_EQ(failed.getState(), Setting::State::Set);
}
//---------------------------------------------------------------------------
TEST_F(SettingEnvironmentTest, SuccessfulSetBeforeFirstReadWins) {
    setVariable("TESTSETTINGENVSETOK", "7");
    TypedSetting<int32_t> setting("testsettingenvsetok", "help", 1);
    EXPECT_TRUE(setting.set("-3"));
    // The successful set has already ended the Uninitialized state, so the get below has no reason
    // to look at the 7.
    EXPECT_EQ(setting.getState(), Setting::State::Set);
    EXPECT_EQ(setting.get(), -3);
}
//---------------------------------------------------------------------------
TEST(SettingStateTest, SetAndAssign) {
    TypedSetting<uint32_t> setting("testsettingstate", "help", 12);
    // No test sets a variable for this name, so the first read settles on the default.
    EXPECT_EQ(setting.get(), 12u);
    EXPECT_EQ(setting.getState(), Setting::State::Default);

    EXPECT_FALSE(setting.set("12x"));
    EXPECT_EQ(setting.get(), 12u);
    EXPECT_EQ(setting.getState(), Setting::State::Default);

    // 2^32 is one more than the type holds; a wrapped result would have stored 0.
    EXPECT_FALSE(setting.set("4294967296"));
    EXPECT_EQ(setting.get(), 12u);
    EXPECT_EQ(setting.getState(), Setting::State::Default);

    EXPECT_TRUE(setting.set("4294967295"));
    EXPECT_EQ(setting.get(), 4294967295u);
    EXPECT_EQ(setting.getState(), Setting::State::Set);

    // A refusal keeps the state as well as the value: Default in the cases above, Set here.
    EXPECT_FALSE(setting.set("12x"));
    EXPECT_EQ(setting.get(), 4294967295u);
    EXPECT_EQ(setting.getState(), Setting::State::Set);

    uint32_t value = 30;
    // The flag of assign selects the state: false gives Default and true gives Set. The state
    // Default therefore does not imply the default value, as the setting now holds 30.
    setting.assign(&value, false);
    EXPECT_EQ(setting.get(), 30u);
    EXPECT_EQ(setting.getState(), Setting::State::Default);
    value = 31;
    setting.assign(&value, true);
    EXPECT_EQ(setting.get(), 31u);
    EXPECT_EQ(setting.getState(), Setting::State::Set);

    // The default of the constructor comes back, not the 30 that was assigned with the state
    // Default.
    setting.reset();
    EXPECT_EQ(setting.get(), 12u);
    EXPECT_EQ(setting.getState(), Setting::State::Default);
}
//---------------------------------------------------------------------------
TEST(SettingStateTest, CountersCountAndOnlyResettableOnesTakeValues) {
    struct Case {
        const char* name;
        bool resettable;
        // The text after a set to "7" and a refused set to "seven".
        const char* afterSet;
        const char* afterReset;
    };
    // The gauge refuses set and ignores reset, so it keeps the 2 it has counted. The counter goes
    // from 2 to 7 and then to 0.
    const Case cases[] = {{"testsettingcounter", true, "7", "0"}, {"testsettinggauge", false, "2", "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CounterSetting counter(c.name, "help", c.resettable);
        counter.add(3);
        // Changes may be negative, although the value itself is read as an unsigned number: 3 - 1
        // = 2.
        counter.add(-1);
        EXPECT_EQ(counter.get(), 2u);
        EXPECT_EQ(counter.valueText(), "2");
        // Without the resettable flag even a well-formed number is refused, so the result of set
        // equals the flag.
        EXPECT_EQ(counter.set("7"), c.resettable);
        EXPECT_FALSE(counter.set("seven"));
        EXPECT_EQ(counter.valueText(), c.afterSet);
        counter.reset();
        EXPECT_EQ(counter.valueText(), c.afterReset);
        // Counters are found by name like typed settings.
        EXPECT_EQ(findSetting(c.name), &counter);
    }
}
//---------------------------------------------------------------------------
TEST(SettingRegistryTest, FindListDescribe) {
    {
        // The enclosing block ends the life of these settings, so the code after it can check that
        // they have left the registry.
        TypedSetting<bool> directio("testsettingdirectio", "Use direct IO?", false);
        EXPECT_EQ(findSetting("testsettingdirectio"), &directio);
        // This lookup is exact: a different case or a missing last letter finds nothing.
        EXPECT_EQ(findSetting("Testsettingdirectio"), nullptr);
        EXPECT_EQ(findSetting("TESTSETTINGDIRECTIO"), nullptr);
        EXPECT_EQ(findSetting("testsettingdirecti"), nullptr);
        // Folded, as SQL hands over an unquoted name; never one of two
        TypedSetting<bool> camel("testSettingCamel", "Camel?", false), camelToo("testsettingCAMEL", "Camel too?", false);
        struct Case {
            const char* name;
            Setting* found;
        };
        // An exact match comes first, so "testSettingCamel" finds its setting although another
        // name folds to the same text. "testsettingcamel" equals neither exactly and matches both
        // when folded, so the result is null instead of an arbitrary one of the two.
        for (const Case& c : {Case{"TESTSETTINGDIRECTIO", &directio}, Case{"testsettingdirectio", &directio}, Case{"testSettingCamel", &camel}, Case{"testsettingcamel", nullptr}, Case{"testsettingdirecti", nullptr}})
            EXPECT_EQ(findSettingFolded(c.name), c.found) << c.name;
        EXPECT_EQ(describeSetting(directio), "Use direct IO? (on/off)");

        auto all = listSettings();
        // Listed once, so registration does not add a setting twice.
        EXPECT_EQ(count(all.begin(), all.end(), &directio), 1);
    }
    // Destroyed settings are gone and their names free again
    EXPECT_EQ(findSetting("testsettingdirectio"), nullptr);
    auto all = listSettings();
    // The check calls getName through the listed pointers, so the list may contain only settings
    // that still exist.
    EXPECT_TRUE(none_of(all.begin(), all.end(), [](Setting* s) { return s->getName() == "testsettingdirectio"; }));
    // A name that is still taken would end the process here, as the death test below shows.
    TypedSetting<bool> again("testsettingdirectio", "Use direct IO again?", true);
    EXPECT_EQ(findSetting("testsettingdirectio"), &again);
}
//---------------------------------------------------------------------------
TEST(SettingRegistryDeathTest, DuplicateNameEndsProcess) {
    TypedSetting<bool> first("testsettingduplicate", "help", false);
    // The statement runs in a child process, so its end leaves the registry of this process alone
    // and the first setting can still be found. The second setting has another value type, which
    // shows that the name alone causes the conflict.
    EXPECT_DEATH({ TypedSetting<uint32_t> second("testsettingduplicate", "other help", 3); }, "setting name testsettingduplicate cannot be reused\n");
    EXPECT_EQ(findSetting("testsettingduplicate"), &first);
}
//---------------------------------------------------------------------------
TEST_F(SettingEnvironmentTest, ConcurrentReadersAndWriters) {
    // Readers see the environment's value or a written one, never the default
    setVariable("TESTSETTINGCONCURRENT", "1000");
    // The default 5 is neither the value of the variable nor a written one, so a reader that gets
    // in before the initialisation is complete would be noticed.
    TypedSetting<uint64_t> setting("testsettingconcurrent", "help", 5);
    constexpr unsigned threadCount = 8, iterations = 2000;
    vector<thread> threads;
    // Each reader adds only to its own element, so the counters need no lock. They start at 0.
    vector<unsigned> unexpected(threadCount);
    for (unsigned t = 0; t < threadCount; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run. Everything else is captured by reference and outlives the threads, as they are
        // joined below.
        threads.emplace_back([&, t] {
            for (unsigned i = 0; i < iterations; ++i) {
                // Odd threads write and even ones read, four of each, so the first read competes
                // with the first writes.
                if (t % 2) {
                    setting.set((i % 2) ? "1000" : "2000");
                } else {
                    uint64_t value = setting.get();
                    // Adds 1 for a value that is neither the variable's nor a written one, such as
                    // the default or a torn mixture.
                    unexpected[t] += (value != 1000 && value != 2000);
                }
            }
        });
    }
    // The counters may be read only after the join, when no thread writes them any more.
    for (auto& thread : threads) thread.join();
    for (unsigned t = 0; t < threadCount; ++t) EXPECT_EQ(unexpected[t], 0u) << "thread " << t;
    // Whether a read took the variable first or a write came before it, both ways lead to Set.
    EXPECT_EQ(setting.getState(), Setting::State::Set);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
