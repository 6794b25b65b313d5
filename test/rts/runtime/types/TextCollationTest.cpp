/*
 * Checks collated three-way comparison, equality, hashing and prefix matching of strings against
 * tables of expected results and against each other. The fixture's helpers take plain strings and
 * a collation name, resolve the name, turn the strings into persistent values and pass both to the
 * function under test. The texts sit in a list, whose elements keep their address as it grows, so
 * values made earlier in a test stay valid. The last test instead passes temporaries and checks
 * that their bytes are released.
 */
#include "infra/util/Collation.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <list>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textcollationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The collated functions inside a transaction, with texts the fixture keeps
struct TextCollationTest : typetest::TypeRuntimeTest {
    /// The bytes of the persistent values
    list<string> texts;

    /// A persistent value of text
    RuntimeString make(const string& text) { return persistent(texts.emplace_back(text)); }
    /// The resolved collation of a name
    static ResolvedCollation collationOf(const char* name) { return resolveCollation(parseCollationName(name)); }
    /// compareCollate of two texts
    int32_t compare(const string& a, const string& b, const char* collation) {
        // The resolved collation is a local passed by address, so it has to stay alive until the
        // call returns.
        auto resolved = collationOf(collation);
        return TextCollation::compareCollate(make(a), make(b), &resolved);
    }
    /// compareEqCollate of two texts
    bool equal(const string& a, const string& b, const char* collation) {
        auto resolved = collationOf(collation);
        return TextCollation::compareEqCollate(make(a), make(b), &resolved);
    }
    /// hashCollate of a text
    uint64_t hash(const string& text, const char* collation, uint64_t seed = 7) {
        // The seed has a default so that two calls which leave it out can be compared: hashes are
        // expected to match only under the same seed.
        auto resolved = collationOf(collation);
        return TextCollation::hashCollate(make(text), seed, &resolved);
    }
    /// The texts sorted under a collation
    vector<string> sorted(vector<string> values, const char* collation) {
        // Texts that compare equal keep their input order. Every comparison adds two more entries
        // to the fixture's list, which is acceptable for a handful of words.
        stable_sort(values.begin(), values.end(), [&](const string& a, const string& b) { return compare(a, b, collation) < 0; });
        return values;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextCollationTest, ThreeWayComparison) {
    struct Case {
        const char* a;
        const char* b;
        const char* collation;
        int32_t expected;
    };
    // Expected values are exactly -1, 0 or 1. Bytes C3 A1 are a small a with acute, C3 81 the
    // capital: ignoring accents alone still leaves the capital after "a", while ignoring case as
    // well makes them equal. An accent counts less than a further letter, so the accented "resume"
    // sorts before "resumes". The last rows depend on the language: Swedish puts a-umlaut after z,
    // and Czech sorts "ch" as one letter after h.
    const Case cases[] = {
        {"a", "B", "en_US", -1},
        {"B", "a", "en_US", 1},
        {"a", "A", "en_US", -1},
        {"A", "a", "en_US", 1},
        {"a", "A", "en_US_CI", 0},
        {"ABC", "abc", "en_US_CI", 0},
        {"\xC3\xA1", "a", "en_US", 1},
        {"\xC3\xA1", "a", "en_US_AI", 0},
        {"\xC3\x81", "a", "en_US_AI", 1},
        {"\xC3\x81", "a", "en_US_CI_AI", 0},
        {"resume", "r\xC3\xA9sum\xC3\xA9", "en_US", -1},
        {"r\xC3\xA9sum\xC3\xA9", "resumes", "en_US", -1},
        {"ab", "abc", "en_US", -1},
        {"abc", "ab", "en_US", 1},
        {"", "a", "en_US", -1},
        {"", "", "en_US", 0},
        {"same text longer than twelve", "same text longer than twelve", "en_US", 0},
        {"same text longer than twelve", "SAME TEXT LONGER THAN TWELVE", "en_US_CI", 0},
        {"same text longer than twelve", "SAME TEXT LONGER THAN TWELVE", "en_US", -1},
        {"\xC3\xA4", "z", "de_DE", -1},
        {"\xC3\xA4", "z", "sv_SE", 1},
        {"chata", "hrad", "cs_CZ", 1},
        {"chata", "hrad", "en_US", -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.a) + " <> " + c.b + " under " + c.collation);
        EXPECT_EQ(compare(c.a, c.b, c.collation), c.expected);
        // Swapping the arguments has to flip the sign; a result of 0 stays 0.
        EXPECT_EQ(compare(c.b, c.a, c.collation), -c.expected);
        EXPECT_EQ(equal(c.a, c.b, c.collation), c.expected == 0);
        // Only equal texts have a required hash relation. Different texts may collide, so nothing
        // is checked for them here.
        if (c.expected == 0) {
            EXPECT_EQ(hash(c.a, c.collation), hash(c.b, c.collation));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextCollationTest, BackwardsSecondaryDecidesByTheLastAccent) {
    const vector<string> words = {"cote", "c\xC3\xB4t\xC3\xA9", "c\xC3\xB4te", "cot\xC3\xA9"};
    // Forward: the first accent decides; backwards (fr_CA): the last one
    EXPECT_EQ(sorted(words, "en_US"), (vector<string>{"cote", "cot\xC3\xA9", "c\xC3\xB4te", "c\xC3\xB4t\xC3\xA9"}));
    // "cot\xC3\xA9" and "c\xC3\xB4te" trade places: seen from the end, the first has an accent on
    // its last letter and the second has none, so the second comes first.
    EXPECT_EQ(sorted(words, "fr_CA"), (vector<string>{"cote", "c\xC3\xB4te", "cot\xC3\xA9", "c\xC3\xB4t\xC3\xA9"}));
    // A primary difference wins over every accent
    EXPECT_EQ(compare("c\xC3\xB4t\xC3\xA9", "cotf", "fr_CA"), -1);
    // The same accents at different places: fewer trailing accents first
    EXPECT_EQ(compare("cote", "cot\xC3\xA9", "fr_CA"), -1);
}
//---------------------------------------------------------------------------
TEST_F(TextCollationTest, HashFollowsTheElementsAndTheSeed) {
    EXPECT_EQ(hash("Hello", "en_US_CI"), hash("hELLO", "en_US_CI"));
    EXPECT_NE(hash("Hello", "en_US"), hash("hELLO", "en_US"));
    EXPECT_NE(hash("Hello", "en_US_CI", 1), hash("Hello", "en_US_CI", 2));
    // The same elements in another order must give another hash.
    EXPECT_NE(hash("ab", "en_US"), hash("ba", "en_US"));
    // An odd and an even number of elements, and the empty text
    EXPECT_NE(hash("abc", "en_US"), hash("abcd", "en_US"));
    EXPECT_NE(hash("", "en_US"), hash("a", "en_US"));
    // An empty text contributes no elements, so with seed 3 both collations must give the same
    // hash.
    EXPECT_EQ(hash("", "en_US", 3), hash("", "en_US_CI", 3));
}
//---------------------------------------------------------------------------
TEST_F(TextCollationTest, StartsWithComparesLeadingElements) {
    struct Case {
        const char* text;
        const char* prefix;
        const char* collation;
        bool expected;
    };
    // An empty prefix matches, and a prefix longer than the text does not, even when the whole
    // text agrees with its start, as with "ab" and "abc".
    const Case cases[] = {
        {"abc", "", "en_US", true},
        {"", "a", "en_US", false},
        {"ABCdef", "abc", "en_US_CI", true},
        {"ABCdef", "abc", "en_US", false},
        {"\xC3\xA1rbol", "ar", "en_US_AI", true},
        {"ab", "abc", "en_US_CI", false},
        {"abc", "abc", "en_US", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.text) + " startswith " + c.prefix + " " + c.collation);
        auto resolved = collationOf(c.collation);
        EXPECT_EQ(TextCollation::startsWithCollate(make(c.text), make(c.prefix), &resolved), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextCollationTest, TemporaryArgumentsAreReleased) {
    auto collation = collationOf("en_US_CI");
    const string text = "a text longer than twelve bytes";
    // Makes a new copy per call, since the function under test releases the one it receives.
    auto temporary = [&] { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); };
    struct Case {
        const char* name;
        function<void(RuntimeString)> call;
    };
    // Each entry puts the temporary in one argument position and persistent values in the others.
    // The results are checked too: "B" sorts after a text starting with "a", giving 1, and "a"
    // cannot start with the much longer text.
    const Case cases[] = {
        {"compareEqCollate", [&](RuntimeString value) { EXPECT_TRUE(TextCollation::compareEqCollate(value, make(text), &collation)); }},
        {"compareCollate", [&](RuntimeString value) { EXPECT_EQ(TextCollation::compareCollate(make("B"), value, &collation), 1); }},
        {"hashCollate", [&](RuntimeString value) { TextCollation::hashCollate(value, 1, &collation); }},
        {"startsWithCollate text", [&](RuntimeString value) { EXPECT_TRUE(TextCollation::startsWithCollate(value, make("A TEXT"), &collation)); }},
        {"startsWithCollate prefix", [&](RuntimeString value) { EXPECT_FALSE(TextCollation::startsWithCollate(make("a"), value, &collation)); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeString value = temporary();
        // The address is taken before the call because the bytes are expected to be gone
        // afterwards; the check then needs only the address and length.
        const char* bytes = value.data();
        c.call(value);
        EXPECT_TRUE(isReleased(bytes, value.length()));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
