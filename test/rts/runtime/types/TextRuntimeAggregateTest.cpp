#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <bit>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimeaggregatetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A current transaction whose pool holds the states
struct TextRuntimeAggregateTest : typetest::TypeRuntimeTest {
    /// The used length of a state
    static uint32_t usedOf(const RuntimeString& state) {
        uint32_t used;
        memcpy(&used, state.data() + state.length() - 8, 4);
        return used;
    }
    /// The skip of a state
    static uint32_t skipOf(const RuntimeString& state) {
        uint32_t skip;
        memcpy(&skip, state.data() + state.length() - 4, 4);
        return skip;
    }
    /// The used bytes of a state
    static string contentOf(const RuntimeString& state) { return string(state.data(), usedOf(state)); }
    /// A temporary copy of text
    static RuntimeString temporary(const string& text) { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); }
    /// The bytes of a result, which is released
    static string take(RuntimeString result) {
        string bytes(result.data(), result.length());
        release(result);
        return bytes;
    }
    /// A state built from values with their separators (empty optional: NULL)
    static RuntimeString build(const vector<pair<string, const char*>>& rows) {
        string first = rows[0].first;
        RuntimeString state = TextRuntime::aggregateInitialize(persistent(first), persistent(rows[0].second));
        for (size_t index = 1; index < rows.size(); ++index) {
            const char* separator = rows[index].second;
            string value = rows[index].first;
            string separatorText = separator ? separator : "";
            state = TextRuntime::aggregateConcat(state, persistent(value), separator ? persistent(separatorText) : RuntimeString::nullMarker, !separator);
        }
        return state;
    }
    /// A state of capacity bytes whose trailer claims used and skip
    static RuntimeString fakeState(uint32_t capacity, uint32_t used, uint32_t skip) {
        RuntimeStringBuilder builder(capacity);
        memset(builder.data(), 'x', capacity);
        memcpy(builder.data() + capacity - 8, &used, 4);
        memcpy(builder.data() + capacity - 4, &skip, 4);
        builder.refreshPrefix();
        return builder.release();
    }
    /// Runs f and expects the refusal of a value of length bytes (54000)
    template <typename F>
    static void expectOverflow(uint64_t length, F f) {
        try {
            f();
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "54000");
            EXPECT_EQ(string(e.what()), "value of " + to_string(length) + " bytes exceeds the limit of 1073741823 bytes");
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeAggregateTest, ConcatenatesWithSeparators) {
    RuntimeString state = TextRuntime::aggregateInitialize(persistent("a"), persistent(","));
    EXPECT_EQ(state.length(), 16u);
    EXPECT_EQ(usedOf(state), 2u);
    EXPECT_EQ(skipOf(state), 1u);
    state = TextRuntime::aggregateConcat(state, persistent("b"), persistent(","), false);
    state = TextRuntime::aggregateConcat(state, persistent("c"), persistent(","), false);
    EXPECT_EQ(usedOf(state), 6u);
    EXPECT_EQ(take(TextRuntime::aggregateFinalize(state)), "a,b,c");
    // Finalize leaves the state usable
    EXPECT_EQ(take(TextRuntime::aggregateFinalize(state)), "a,b,c");
    release(state);

    struct Case {
        const char* name;
        vector<pair<string, const char*>> rows;
        string expected;
    };
    const vector<Case> cases = {
        {"NULL separator appends only the value", {{"a", ","}, {"b", nullptr}, {"c", "; "}}, "ab; c"},
        {"empty first separator", {{"x", ""}, {"y", "-"}}, "x-y"},
        {"NULL first separator", {{"x", nullptr}, {"y", "-"}}, "x-y"},
        {"empty values", {{"", ","}, {"", ","}, {"", ","}}, ",,"},
        {"one row", {{"only", "a long separator of many bytes"}}, "only"},
        {"multi-byte text", {{"\xC3\xA9t\xC3\xA9", " \xE2\x80\x94 "}, {"\xF0\x9F\x98\x80", " \xE2\x80\x94 "}}, "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vector<pair<string, const char*>> rows = c.rows;
        // A NULL first separator reaches initialize as the empty text
        if (!rows[0].second) rows[0].second = "";
        RuntimeString built = build(rows);
        EXPECT_EQ(take(TextRuntime::aggregateFinalize(built)), c.expected);
        release(built);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeAggregateTest, GrowsByPowersOfTwo) {
    RuntimeString state = TextRuntime::aggregateInitialize(persistent("0"), persistent(""));
    EXPECT_TRUE(state.isInline() || state.isTemporary());
    string expected = "0";
    for (unsigned row = 1; row < 2000; ++row) {
        string value = to_string(row);
        state = TextRuntime::aggregateConcat(state, persistent(value), persistent("|"), false);
        expected += "|" + value;
        ASSERT_EQ(usedOf(state), expected.size());
        ASSERT_EQ(state.length(), uint64_t(1) << bit_width(expected.size() + 7)) << row;
        ASSERT_EQ(state.prefix(), RuntimeString::create(state.data(), 4, RuntimeString::Persistent).prefix());
    }
    EXPECT_TRUE(state.isTemporary());
    EXPECT_EQ(take(TextRuntime::aggregateFinalize(state)), expected);
    release(state);
    // The smallest state is an inline string of eight bytes
    RuntimeString empty = TextRuntime::aggregateInitialize(persistent(""), persistent(""));
    EXPECT_TRUE(empty.isInline());
    EXPECT_EQ(empty.length(), 8u);
    EXPECT_EQ(take(TextRuntime::aggregateFinalize(empty)), "");
    empty = TextRuntime::aggregateConcat(empty, persistent("abcdefgh"), persistent("+"), false);
    EXPECT_EQ(empty.length(), 32u);
    EXPECT_EQ(take(TextRuntime::aggregateFinalize(empty)), "+abcdefgh");
    release(empty);
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeAggregateTest, MergeKeepsTheBufferWithRoom) {
    // A holds 5 bytes in 16: B's 2 bytes are appended there
    RuntimeString a = build({{"ab", ","}, {"c", ","}});
    RuntimeString b = build({{"d", ";"}});
    ASSERT_EQ(a.length(), 16u);
    const char* bufferA = a.data();
    RuntimeString merged = TextRuntime::aggregateMerge(a, b);
    EXPECT_EQ(merged.data(), bufferA);
    EXPECT_EQ(contentOf(merged), ",ab,c;d");
    EXPECT_EQ(take(TextRuntime::aggregateFinalize(merged)), "ab,c;d");
    release(merged);
    release(b);

    // A holds 2 bytes in 16, B 10 in 32: B has room but stays as it is (its
    // row keeps it): both go into a new buffer, A first
    a = build({{"a", ","}});
    b = build({{"bcdefgh", ";;"}, {"i", nullptr}});
    ASSERT_EQ(usedOf(b), 10u);
    ASSERT_EQ(b.length(), 32u);
    merged = TextRuntime::aggregateMerge(a, b);
    EXPECT_NE(merged.data(), b.data());
    EXPECT_EQ(contentOf(merged), ",a;;bcdefghi");
    EXPECT_EQ(skipOf(merged), 1u);
    EXPECT_EQ(take(TextRuntime::aggregateFinalize(merged)), "a;;bcdefghi");
    EXPECT_EQ(contentOf(b), ";;bcdefghi");
    EXPECT_EQ(usedOf(b), 10u);
    EXPECT_EQ(skipOf(b), 2u);
    release(merged);
    release(b);

    // Neither has room: a new buffer with A first and A's skip
    a = build({{"abcd", ",,,"}});
    b = build({{"efgh", ";"}});
    ASSERT_EQ(a.length(), 16u);
    ASSERT_EQ(b.length(), 16u);
    merged = TextRuntime::aggregateMerge(a, b);
    EXPECT_EQ(merged.length(), 32u);
    EXPECT_EQ(contentOf(merged), ",,,abcd;efgh");
    EXPECT_EQ(skipOf(merged), 3u);
    release(merged);
    release(b);

    // Two empty inline states
    merged = TextRuntime::aggregateMerge(build({{"", ""}}), build({{"", ""}}));
    EXPECT_TRUE(merged.isInline());
    EXPECT_EQ(take(TextRuntime::aggregateFinalize(merged)), "");
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeAggregateTest, CopyIsABufferOfItsOwn) {
    struct Case {
        vector<pair<string, const char*>> rows;
        const char* content;
        uint32_t skip;
    };
    const Case cases[] = {
        {{{"ab", ","}, {"c", ","}}, ",ab,c", 1},
        {{{"bcdefgh", ";;"}, {"i", nullptr}}, ";;bcdefghi", 2},
        {{{"", ""}}, "", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.content);
        RuntimeString state = build(c.rows);
        RuntimeString copy = TextRuntime::aggregateCopy(state);
        EXPECT_EQ(contentOf(copy), c.content);
        EXPECT_EQ(skipOf(copy), c.skip);
        // Appending to the copy leaves the original as it is
        copy = TextRuntime::aggregateConcat(copy, persistent("x"), persistent("-"), false);
        EXPECT_EQ(contentOf(copy), string(c.content) + "-x");
        EXPECT_EQ(contentOf(state), c.content);
        EXPECT_EQ(skipOf(state), c.skip);
        release(copy);
        release(state);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeAggregateTest, MergeAndCopyKeepTheSourceBlock)
// A row stores a grown buffer as it is, a temporary; the grouping sets
// derived from the row read it after merging or copying it
{
    RuntimeString source = build({{"abc", ","}, {"abc", ","}, {"abc", ","}});
    ASSERT_TRUE(source.isTemporary());
    const char* block = source.data();
    uint32_t length = source.length();
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "merge");
        RuntimeString result = copy ? TextRuntime::aggregateCopy(source) : TextRuntime::aggregateMerge(build({{"x", ";"}}), source);
        EXPECT_FALSE(isReleased(block, length));
        EXPECT_EQ(contentOf(source), ",abc,abc,abc");
        EXPECT_EQ(take(TextRuntime::aggregateFinalize(result)), copy ? "abc,abc,abc" : "x,abc,abc,abc");
        release(result);
    }
    release(source);
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeAggregateTest, DuplicateFinalizeRepeatsTheInput) {
    struct Case {
        vector<pair<string, const char*>> rows;
        uint64_t n;
        string expected;
    };
    const vector<Case> cases = {
        {{{"a", ","}, {"b", ","}}, 3, "a,b,a,b,a,b"},
        {{{"a", ","}, {"b", ","}}, 1, "a,b"},
        {{{"x", ""}}, 4, "xxxx"},
        {{{"", ","}}, 3, ",,"},
        {{{"long value", " / "}}, 3, "long value / long value / long value"},
        {{{"a", ","}}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        RuntimeString state = build(c.rows);
        RuntimeString finalized = TextRuntime::aggregateFinalize(state);
        if (c.n == 1) {
            EXPECT_EQ(take(finalized), c.expected);
        } else {
            release(finalized);
        }
        EXPECT_EQ(take(TextRuntime::aggregateDuplicateFinalize(state, c.n)), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeAggregateTest, ReleasesTemporaryArguments)
// The pool hands a block out again only when it was the latest one, so each
// check releases one block
{
    // A state with room for both appends
    string start(150, 's');
    RuntimeString state = TextRuntime::aggregateInitialize(persistent(start), persistent(","));
    ASSERT_EQ(state.length(), 256u);
    for (bool separatorFirst : {false, true}) {
        string text = "a text of more than twelve bytes";
        RuntimeString temporaryText = temporary(text);
        const char* block = temporaryText.data();
        if (separatorFirst)
            state = TextRuntime::aggregateConcat(state, persistent("v"), temporaryText, false);
        else
            state = TextRuntime::aggregateConcat(state, temporaryText, persistent(","), false);
        EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(text.size())));
    }
    EXPECT_EQ(take(TextRuntime::aggregateFinalize(state)), start + ",a text of more than twelve bytesa text of more than twelve bytesv");
    release(state);
    // Duplicate finalize consumes its state; the result fits inline
    state = TextRuntime::aggregateInitialize(persistent("abcd"), persistent(","));
    ASSERT_FALSE(state.isInline());
    const char* stateBlock = state.data();
    EXPECT_EQ(take(TextRuntime::aggregateDuplicateFinalize(state, 2)), "abcd,abcd");
    EXPECT_TRUE(isReleased(stateBlock, 16));
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeAggregateTest, OverflowRaisesAfterReleasing) {
    // Trailers that claim lengths near the value limit (the parts and the
    // trailer must stay within 1073741823 bytes), in small buffers
    string value = "a value of more than twelve bytes";
    RuntimeString state = fakeState(16, 1073741795, 0);
    RuntimeString valueValue = temporary(value);
    const char* valueBlock = valueValue.data();
    expectOverflow(1073741829, [&] { TextRuntime::aggregateConcat(state, valueValue, persistent(","), false); });
    EXPECT_TRUE(isReleased(valueBlock, static_cast<uint32_t>(value.size())));
    // A NULL separator adds nothing: 8 more bytes reach the first refused length
    state = fakeState(16, 1073741808, 0);
    expectOverflow(1073741816, [&] { TextRuntime::aggregateConcat(state, persistent("12345678"), RuntimeString::nullMarker, true); });
    // Merged lengths
    RuntimeString a = fakeState(16, 600000000, 0);
    RuntimeString b = fakeState(16, 500000000, 0);
    expectOverflow(1100000000, [&] { TextRuntime::aggregateMerge(a, b); });
    release(b);
    // Repetitions one byte past the limit, and beyond 32 bits
    state = build({{"ab", ""}});
    expectOverflow(1073741824, [&] { TextRuntime::aggregateDuplicateFinalize(state, uint64_t(1) << 29); });
    state = build({{"ab", ""}});
    expectOverflow(uint64_t(1) << 32, [&] { TextRuntime::aggregateDuplicateFinalize(state, uint64_t(1) << 31); });
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeAggregateTest, DescriptorsAreRegistered) {
    typetest::expectRegistered("TextRuntime", {&TextRuntime::Descriptors::aggregateInitialize, &TextRuntime::Descriptors::aggregateConcat, &TextRuntime::Descriptors::aggregateMerge,
                                               &TextRuntime::Descriptors::aggregateCopy, &TextRuntime::Descriptors::aggregateFinalize, &TextRuntime::Descriptors::aggregateDuplicateFinalize});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
