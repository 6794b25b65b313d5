/*
 * Checks the text functions that cut, pad, search, split, join and look up strings, both for the
 * bytes they return and for who owns those bytes afterwards. Expected results sit in tables that
 * loops run through, and take() copies a result out before giving it back to the pool. Ownership
 * is checked through addresses: a test notes where a temporary text lies, calls a function and
 * asks isReleased about that block. Such texts are longer than 12 bytes, because shorter ones are
 * stored inline and have no block. The last test builds a hash table by hand, whose layout and
 * hash must agree with probeInTable.
 */
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimeslicingtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A current transaction whose pool holds the results
struct TextRuntimeSlicingTest : typetest::TypeRuntimeTest {
    /// The bytes of a result, which is released
    static string take(RuntimeString result) {
        // The bytes are copied before the release, because a released block may be overwritten or
        // handed out again.
        string bytes(result.data(), result.length());
        release(result);
        return bytes;
    }
    /// A temporary copy of text
    static RuntimeString temporary(const string& text) { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); }
};
//---------------------------------------------------------------------------
/// One call of a text function with its expected result
struct SlicingCase {
    /// What the call does, for the failure message
    const char* call;
    /// The call
    function<RuntimeString()> run;
    /// The expected bytes
    string expected;
};
//---------------------------------------------------------------------------
/// A value of a string literal; long texts refer to the literal's bytes
RuntimeString text(const char* bytes) {
    // strlen ends the text at the first zero byte. The persistent class fits because a literal
    // lives as long as the program, so nothing has to release it.
    return RuntimeString::create(bytes, static_cast<uint32_t>(strlen(bytes)), RuntimeString::Persistent);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeSlicingTest, TrimsPadsAndSlices)
// Counts are in characters; out-of-range positions give the empty string or the text
{
    using T = TextRuntime;
    // The third argument of trim is a bit set: 1 trims the front, 2 the back, 3 both and 0
    // neither. substring counts from 1 and may start before the text: start -5 with count 8 ends
    // before position -5 + 8 = 3, which leaves positions 1 and 2, "ab". A negative count in
    // leftPart or rightPart drops that many characters from the opposite end. Literals such as
    // "\xC3\xBC" "a" are split because the hex escape would otherwise take the a as a further
    // digit.
    const SlicingCase cases[] = {
        {"btrim", [] { return T::trim(text("xyxtrimyyx"), text("xyz"), 3); }, "trim"},
        {"ltrim", [] { return T::trim(text("zzzytest"), text("xyz"), 1); }, "test"},
        {"rtrim", [] { return T::trim(text("testxxzx"), text("xyz"), 2); }, "test"},
        {"trim flags 0", [] { return T::trim(text("xxaxx"), text("x"), 0); }, "xxaxx"},
        {"trim both", [] { return T::trim(text("xxaxx"), text("x"), 3); }, "a"},
        {"trim leading", [] { return T::trim(text("xxaxx"), text("x"), 1); }, "axx"},
        {"trim trailing", [] { return T::trim(text("xxaxx"), text("x"), 2); }, "xxa"},
        {"trim all", [] { return T::trim(text("xxxx"), text("x"), 3); }, ""},
        {"trim empty set", [] { return T::trim(text(" a "), text(""), 3); }, " a "},
        {"trim multibyte", [] { return T::trim(text("\xC3\xA9\xC3\xBC" "a\xC3\xA9"), text("\xC3\xBC\xC3\xA9"), 3); }, "a"},
        {"trim keeps other character with same lead byte", [] { return T::trim(text("\xC3\xA9" "a\xC3\xA8"), text("\xC3\xA9"), 3); }, "a\xC3\xA8"},
        {"lpad", [] { return T::lpad(text("hi"), 5, text("xy")); }, "xyxhi"},
        {"rpad", [] { return T::rpad(text("hi"), 5, text("xy")); }, "hixyx"},
        {"lpad cuts", [] { return T::lpad(text("abc"), 2, text("x")); }, "ab"},
        {"rpad cuts", [] { return T::rpad(text("abc"), 2, text("x")); }, "ab"},
        {"lpad 6", [] { return T::lpad(text("abc"), 6, text("xy")); }, "xyxabc"},
        {"rpad 6", [] { return T::rpad(text("abc"), 6, text("xy")); }, "abcxyx"},
        {"lpad empty fill", [] { return T::lpad(text("abc"), 6, text("")); }, "abc"},
        {"lpad zero", [] { return T::lpad(text("abc"), 0, text("x")); }, ""},
        {"rpad negative", [] { return T::rpad(text("abc"), -3, text("x")); }, ""},
        {"lpad multibyte", [] { return T::lpad(text("\xC3\xA9"), 4, text("\xC3\xBC" "a")); }, "\xC3\xBC" "a\xC3\xBC\xC3\xA9"},
        {"lpad cuts multibyte", [] { return T::lpad(text("\xC3\xA9\xC3\xBC" "a"), 2, text("x")); }, "\xC3\xA9\xC3\xBC"},
        {"substring", [] { return T::substring(text("Thomas"), 2, 3); }, "hom"},
        {"substring start 0", [] { return T::substring(text("abcdef"), 0, 2); }, "a"},
        {"substring before start", [] { return T::substring(text("abcdef"), -5, 8); }, "ab"},
        {"substring ends before start", [] { return T::substring(text("abcdef"), -5, 3); }, ""},
        {"substring after end", [] { return T::substring(text("abc"), 5, 1); }, ""},
        {"substring count 0", [] { return T::substring(text("abc"), 1, 0); }, ""},
        {"substring to end", [] { return T::substring(text("abcdef"), 3, INT32_MAX); }, "cdef"},
        {"substring multibyte", [] { return T::substring(text("h\xC3\xA9llo"), 2, 3); }, "\xC3\xA9ll"},
        {"left", [] { return T::leftPart(text("abcde"), 2); }, "ab"},
        {"left negative", [] { return T::leftPart(text("abcd"), -1); }, "abc"},
        {"left too negative", [] { return T::leftPart(text("ab"), -5); }, ""},
        {"left multibyte", [] { return T::leftPart(text("\xC3\xA9\xC3\xBC" "a"), 2); }, "\xC3\xA9\xC3\xBC"},
        {"right", [] { return T::rightPart(text("abcde"), 2); }, "de"},
        {"right negative", [] { return T::rightPart(text("abcd"), -1); }, "bcd"},
        {"right too long", [] { return T::rightPart(text("ab"), 5); }, "ab"},
        {"right too negative", [] { return T::rightPart(text("ab"), -5); }, ""},
        {"right multibyte", [] { return T::rightPart(text("a\xC3\xA9\xC3\xBC"), 1); }, "\xC3\xBC"},
        {"overlay", [] { return T::overlay(text("Txxxxas"), text("hom"), 2, 4); }, "Thomas"},
        {"overlay at start", [] { return T::overlay(text("abc"), text("X"), 1, 1); }, "Xbc"},
        {"overlay past end", [] { return T::overlay(text("abc"), text("X"), 9, 2); }, "abcX"},
        {"overlay negative count", [] { return T::overlay(text("abcdef"), text("X"), 3, -1); }, "abXbcdef"},
        {"overlay multibyte", [] { return T::overlay(text("\xC3\xA9\xC3\xA9\xC3\xA9"), text("e"), 2, 1); }, "\xC3\xA9" "e\xC3\xA9"},
    };
    // The calls run inside the loop, so one result is compared and released before the next is
    // made. In the overlay row with count -1 the rest resumes at 3 - 1 = 2, so the b appears
    // twice: "ab", "X", "bcdef".
    for (const auto& c : cases) EXPECT_EQ(take(c.run()), c.expected) << c.call;
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeSlicingTest, SearchesAndSplits)
// Byte matches reported in characters; fields counted from the start
{
    // Positions count characters from 1, and 0 means no match. Behind two characters of two bytes
    // each, b lies at byte offset 4 but is reported as 3.
    const tuple<const char*, const char*, int32_t> positions[] = {
        {"ig", "high", 2},
        {"", "abc", 1},
        {"\xC3\xA9", "a\xC3\xA9" "b", 2},
        {"b", "\xC3\xA9\xC3\xA9" "b", 3},
        {"x", "abc", 0},
        {"abcd", "abc", 0},
    };
    for (const auto& [needle, haystack, expected] : positions) EXPECT_EQ(TextRuntime::position(text(needle), text(haystack)), expected) << needle << " in " << haystack;

    // nullptr: the null marker
    const tuple<const char*, const char*, int32_t, const char*> fields[] = {
        {"abc~@~def~@~ghi", "~@~", 2, "def"},
        {"a,b,c", ",", 1, "a"},
        {"a,b,c", ",", 2, "b"},
        {"a,b,c", ",", 3, "c"},
        {"a,b,c", ",", 4, nullptr},
        {"a,b,c", ",", 0, nullptr},
        {"a,b,c", ",", -1, nullptr},
        {"a,,c", ",", 2, ""},
        {"a,b,", ",", 3, ""},
        {"", ",", 1, ""},
        {"", ",", 2, nullptr},
        {"abc", "", 1, nullptr},
    };
    // The null marker and the empty string are different answers: in "a,b," field 3 exists and is
    // empty, while "a,b,c" has no field 4.
    for (const auto& [value, delimiter, n, expected] : fields) {
        RuntimeString result = TextRuntime::splitPart(text(value), text(delimiter), n);
        if (!expected)
            EXPECT_TRUE(result.isNullMarker()) << value << " " << n;
        else
            EXPECT_EQ(take(result), expected) << value << " " << n;
    }
    // A temporary text is released also when the field does not exist
    string longText = "a long text without the delimiter in it";
    RuntimeString value = temporary(longText);
    const char* block = value.data();
    // Without a comma there is just field 1. The call takes value over even though it returns the
    // marker, so the test must not release it again.
    EXPECT_TRUE(TextRuntime::splitPart(value, text(","), 2).isNullMarker());
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(longText.size())));
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeSlicingTest, ReplacesRepeatsAndTranslates)
// Results are new text of the summed length
{
    using T = TextRuntime;
    // translate pairs the characters of its second and third argument by position and deletes
    // those without a partner: "143" and "ax" map 1 to a and 4 to x and drop 3, so "12345" becomes
    // "a2x5". For a repeated source character the last pair counts: "aba" and "xyz" map a to x,
    // then to z. replace scans from the left and continues behind a match, so "aaa" holds "aa"
    // once and gives "ba".
    const SlicingCase cases[] = {
        {"replace", [] { return T::replace(text("abcdefabcdef"), text("cd"), text("XX")); }, "abXXefabXXef"},
        {"replace non-overlapping", [] { return T::replace(text("aaa"), text("aa"), text("b")); }, "ba"},
        {"replace grows", [] { return T::replace(text("a-b-c"), text("-"), text(" and ")); }, "a and b and c"},
        {"replace removes", [] { return T::replace(text("a-b-c"), text("-"), text("")); }, "abc"},
        {"replace empty search", [] { return T::replace(text("abc"), text(""), text("x")); }, "abc"},
        {"replace no match", [] { return T::replace(text("abc"), text("x"), text("y")); }, "abc"},
        {"repeat", [] { return T::repeat(text("Pg"), 4); }, "PgPgPgPg"},
        {"repeat 0", [] { return T::repeat(text("Pg"), 0); }, ""},
        {"repeat negative", [] { return T::repeat(text("Pg"), -1); }, ""},
        {"translate", [] { return T::translate(text("12345"), text("143"), text("ax")); }, "a2x5"},
        {"translate deletes", [] { return T::translate(text("abc"), text("ab"), text("x")); }, "xc"},
        {"translate last mapping wins", [] { return T::translate(text("a"), text("aa"), text("xy")); }, "y"},
        {"translate later duplicate deletes", [] { return T::translate(text("bab"), text("bab"), text("x")); }, ""},
        {"translate later duplicate replaces", [] { return T::translate(text("abc"), text("aba"), text("xyz")); }, "zyc"},
        {"translate multibyte", [] { return T::translate(text("h\xC3\xA9llo"), text("\xC3\xA9l"), text("e\xE2\x82\xAC")); }, "he\xE2\x82\xAC\xE2\x82\xACo"},
    };
    for (const auto& c : cases) EXPECT_EQ(take(c.run()), c.expected) << c.call;

    string block(1000, 'x');
    // 5000000 * 1000 does not fit into 32 bits; wrapped it would be 705032704, which is below the
    // limit. The length must be computed in 64 bits before it is compared.
    test::expectRuntimeError([&] { TextRuntime::repeat(persistent(block), 5000000); }, "54000", "value of 5000000000 bytes exceeds the limit of 1073741823 bytes");
    // This product fits into 32 bits and lies 177 bytes above the limit.
    test::expectRuntimeError([&] { TextRuntime::repeat(persistent(block), 1073742); }, "54000", "value of 1073742000 bytes exceeds the limit of 1073741823 bytes");
    // One character is there already, so 2147483646 fill characters of 3 bytes are needed:
    // 6442450938 bytes, plus 1 for the a.
    test::expectRuntimeError([&] { TextRuntime::lpad(text("a"), INT32_MAX, text("\xE2\x82\xAC"));  }, "54000", "value of 6442450939 bytes exceeds the limit of 1073741823 bytes");
    test::expectRuntimeError([] { TextRuntime::substring(text("abc"), 1, -1); }, "22011", "negative substring length not allowed");
    // The part in front of position 0 would have 0 - 1 = -1 characters, so this is a negative
    // length although the count is 1.
    test::expectRuntimeError([] { TextRuntime::overlay(text("abc"), text("x"), 0, 1); }, "22011", "negative substring length not allowed");
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeSlicingTest, ConcatenatesAndTakesTheEntriesOver)
// Entries are emptied in the array; temporaries are released
{
    string longText = "a text longer than twelve bytes";
    RuntimeString values[] = {text("ab"), temporary(longText), text("cd")};
    EXPECT_EQ(take(TextRuntime::concat(values, 3)), "ab" + longText + "cd");
    // An emptied entry no longer names the temporary's block, so a later cleanup of the array
    // cannot release it a second time.
    for (const RuntimeString& value : values) EXPECT_EQ(value.length(), 0u);
    // Standard C++ has no arrays of length zero, so one unused entry provides the pointer for a
    // count of 0.
    RuntimeString none[1];
    EXPECT_EQ(take(TextRuntime::concat(none, 0)), "");

    struct SeparatorCase {
        // Entry 0 is the separator and the rest are the values to join; nulls has the flags in the
        // same order.
        vector<const char*> values;
        vector<bool> nulls;
        const char* expected;
    };
    // A NULL value drops out together with its separator: "-", "a", NULL, "b", NULL gives "a-b",
    // without a doubled or trailing separator.
    const SeparatorCase separatorCases[] = {
        {{",", "abcde", "2", "", "22"}, {false, false, false, true, false}, "abcde,2,22"},
        {{"-", "a", "", "b", ""}, {false, false, true, false, true}, "a-b"},
        {{"-", "", ""}, {false, true, true}, ""},
        {{"-"}, {false}, ""},
        {{"-", "only"}, {false, false}, "only"},
        {{"", "a", "b"}, {false, false, false}, "ab"},
    };
    for (const auto& c : separatorCases) {
        vector<RuntimeString> array;
        for (const char* value : c.values) array.push_back(text(value));
        // vector<bool> packs its flags and offers no bool array to point to, so they are copied
        // into one.
        unique_ptr<bool[]> nulls(new bool[c.nulls.size()]);
        for (size_t index = 0; index < c.nulls.size(); ++index) nulls[index] = c.nulls[index];
        EXPECT_EQ(take(TextRuntime::concatWithSeparator(array.data(), nulls.get(), static_cast<uint32_t>(array.size()))), c.expected) << c.expected;
    }
    // A NULL separator gives NULL; its flag may be any non-zero byte, and the values are still released
    RuntimeString withNullSeparator[] = {text("-"), temporary(longText)};
    const char* block = withNullSeparator[1].data();
    uint8_t flags[] = {2, 0};
    RuntimeString result = TextRuntime::concatWithSeparator(withNullSeparator, reinterpret_cast<const bool*>(flags), 2);
    EXPECT_TRUE(result.isNullMarker());
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(longText.size())));
    // A single value is the result itself
    RuntimeString single[] = {text("-"), temporary(longText)};
    block = single[1].data();
    bool singleNulls[] = {false, false};
    result = TextRuntime::concatWithSeparator(single, singleNulls, 2);
    // With nothing to join, the block passes from the array to the result without a copy, and
    // take() then releases it.
    EXPECT_EQ(result.data(), block);
    EXPECT_EQ(take(result), longText);
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeSlicingTest, SlicesKeepOwnershipSound)
// Slices of persistent text refer to its bytes; a temporary is copied, then released
{
    string longText = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Position 2 is byte offset 1, hence data() + 1 below. The 20 bytes do not fit inline, so the
    // slice has to refer to the text.
    RuntimeString slice = TextRuntime::substring(persistent(longText), 2, 20);
    EXPECT_EQ(slice.data(), longText.data() + 1);
    EXPECT_EQ(slice.storageClass(), RuntimeString::Persistent);

    // create just labels the bytes as transient; they belong to longText and must not be released
    // to the pool. The slice becomes borrowed, since a transient text stays with its owner.
    RuntimeString transientSlice = TextRuntime::leftPart(RuntimeString::create(longText.data(), 36, RuntimeString::Transient), 20);
    EXPECT_EQ(transientSlice.data(), longText.data());
    EXPECT_EQ(transientSlice.storageClass(), RuntimeString::Borrowed);

    // A long slice of a temporary is a copy
    RuntimeString value = temporary(longText);
    const char* block = value.data();
    // The first 36 - 30 = 6 characters are cut off. A reference to block + 6 would dangle, as the
    // call releases the temporary.
    RuntimeString copied = TextRuntime::rightPart(value, 30);
    EXPECT_NE(copied.data(), block + 6);
    EXPECT_EQ(take(copied), longText.substr(6));

    // Every function releases a temporary argument it does not return. The
    // results are short, so that the argument stays the pool's latest block.
    const function<RuntimeString(RuntimeString)> consumers[] = {
        [](RuntimeString v) { return TextRuntime::substring(v, 3, 5); },
        [](RuntimeString v) { return TextRuntime::trim(v, text("0123456789abcdefghijklmnopqrstuvw"), 3); },
        [](RuntimeString v) { return TextRuntime::leftPart(v, -30); },
        [](RuntimeString v) { return TextRuntime::splitPart(v, text("t"), 2); },
        [](RuntimeString v) { return TextRuntime::rpad(v, 10, text("-")); },
        [](RuntimeString v) { return TextRuntime::replace(v, text("0123456789abcdefghijklmnopqrstuvwxyz"), text("A")); },
        [](RuntimeString v) { return TextRuntime::translate(v, text("0123456789abcdefghijklmnopqrstuvwxyz"), text("")); },
        [](RuntimeString v) { return TextRuntime::overlay(v, text("--"), 1, 36); },
        [](RuntimeString v) { return TextRuntime::repeat(v, 0); },
        [](RuntimeString v) {
            // Ten digits come first and q is the 17th letter, so the position is 10 + 17 = 27.
            EXPECT_EQ(TextRuntime::position(text("q"), v), 27);
            // position returns a number, so an empty string serves as the result and the loop can
            // check this entry like the others.
            return RuntimeString{0, 0};
        },
    };
    // The results fit inline: trim leaves "xyz", leftPart with -30 keeps 36 - 30 = 6 characters
    // and rpad cuts to 10. So they take no pool block between the release and its check.
    for (size_t index = 0; index < size(consumers); ++index) {
        value = temporary(longText);
        block = value.data();
        RuntimeString result = consumers[index](value);
        EXPECT_TRUE(result.isInline()) << index;
        EXPECT_TRUE(isReleased(block, 36)) << index;
    }
    // A whole-text result is the temporary itself
    value = temporary(longText);
    // Nothing is trimmed, so the block changes hands instead of being released; releasing value as
    // well as whole would free it twice.
    RuntimeString whole = TextRuntime::trim(value, text("#"), 3);
    EXPECT_EQ(whole.data(), value.data());
    EXPECT_EQ(take(whole), longText);
    // Errors release temporaries too
    value = temporary(longText);
    block = value.data();
    // An exception leaves no result that could carry the ownership, so the function must release
    // value before it throws.
    EXPECT_THROW(TextRuntime::substring(value, 1, -1), RuntimeException);
    EXPECT_TRUE(isReleased(block, 36));
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeSlicingTest, ProbesInListTables)
// Builds a table as the code generator would and looks values up
{
    // The constants have at most 12 bytes, so their two words hold the complete text and comparing
    // the words compares the strings. "twelve bytes" just fits, and the empty string is a valid
    // entry.
    const char* constants[] = {"a", "bb", "apple", "twelve bytes", "", "\xC3\xA9t\xC3\xA9"};
    // 8 home slots, with room behind the last for probing
    constexpr uint64_t shift = 61, slots = 8 + 6;
    // Two header words are followed by two words per slot: 2 + 2 * 14 = 30. A home slot is at most
    // 7 and five earlier constants can push a value at most 5 slots further, to 12, so probing
    // stays inside the table.
    vector<uint64_t> table(2 + 2 * slots, 0);
    // Free slots carry the marker's first word. Zero would not do, because the empty string is
    // itself a constant and has zero words.
    for (uint64_t index = 0; index < slots; ++index) table[2 + 2 * index] = RuntimeString::nullMarker.word0;
    uint64_t maximumDistance = 0;
    for (const char* constant : constants) {
        RuntimeString value = text(constant);
        // The halves of the 128-bit product are folded together next. probeInTable has to arrive
        // at the same hash, as one differing step would lead it to another home slot.
        unsigned __int128 product = static_cast<unsigned __int128>(value.word0 ^ 0xd6d018f5ull) * (value.word1 ^ 0xa2aa033bull);
        uint64_t h = static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product);
        h = (h ^ (h >> 37)) * 0x165667919e3779f9ull;
        // Shifting by 61 leaves the top 3 of 64 bits, a home slot from 0 to 7.
        uint64_t home = (h ^ (h >> 32)) >> shift, slot = home;
        while (table[2 + 2 * slot] != RuntimeString::nullMarker.word0) ++slot;
        table[2 + 2 * slot] = value.word0;
        table[3 + 2 * slot] = value.word1;
        // With home 5 and slots 5 and 6 taken, a value lands in slot 7 at distance 2. The largest
        // distance bounds the search, so recording it too small would hide entries.
        maximumDistance = max(maximumDistance, slot - home);
    }
    table[0] = shift;
    table[1] = maximumDistance;
    for (const char* constant : constants) EXPECT_TRUE(TextRuntime::probeInTable(text(constant), table.data())) << constant;
    for (const char* absent : {"b", "apples", "twelve byteS", "A"}) EXPECT_FALSE(TextRuntime::probeInTable(text(absent), table.data())) << absent;
    // The marker equals the first word of the free slots, yet probing for it must not report a
    // match.
    EXPECT_FALSE(TextRuntime::probeInTable(RuntimeString::nullMarker, table.data()));
    // A text of 13 bytes is never in the table; a temporary one is released
    string thirteen = "thirteen byte";
    RuntimeString value = temporary(thirteen);
    const char* block = value.data();
    // The length alone decides here, so the null table pointer is not followed.
    EXPECT_FALSE(TextRuntime::probeInTable(value, nullptr));
    EXPECT_TRUE(isReleased(block, 13));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
