#include "infra/util/CollationKeyIterator.hpp"
#include "infra/util/Collation.hpp"
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace collationkeyiteratortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An element and the offset of its source (-1 for the end marker)
struct Element {
    uint32_t element;
    ptrdiff_t source;
    bool operator==(const Element&) const = default;
};
//---------------------------------------------------------------------------
/// The locale of a name
const LocaleRecord* localeOf(const char* name) {
    auto* locale = findLocale(strlen(name), name);
    EXPECT_NE(locale, nullptr) << name;
    return locale;
}
//---------------------------------------------------------------------------
/// The elements of a text up to and including the end marker
vector<Element> elementsOf(const string& text, uint32_t mask, const char* locale = "en_US") {
    CollationKeyIterator iterator(text.data(), text.size(), localeOf(locale), mask);
    vector<Element> result;
    while (true) {
        uint32_t element = iterator.next();
        const char* source = iterator.lastSource();
        result.push_back({element, source ? source - text.data() : -1});
        if (!element) return result;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CollationKeyIterator, CaseDiffersOnlyInTheTertiaryByte) {
    auto lower = elementsOf("a", collation::maskSensitive), upper = elementsOf("A", collation::maskSensitive);
    ASSERT_EQ(lower.size(), 2u);
    ASSERT_EQ(upper.size(), 2u);
    EXPECT_NE(lower[0].element >> 16, 0u);
    EXPECT_EQ(lower[0].element >> 8, upper[0].element >> 8);
    EXPECT_EQ(lower[0].element & 0xC0, 0x00u);
    EXPECT_EQ(upper[0].element & 0xC0, 0x80u);
    EXPECT_EQ(elementsOf("a", collation::maskCaseInsensitive), elementsOf("A", collation::maskCaseInsensitive));
    EXPECT_EQ(lower.back(), (Element{0, -1}));
}
//---------------------------------------------------------------------------
TEST(CollationKeyIterator, AccentsAreElementsWithoutPrimaryWeight) {
    const string accented = "\xC3\xA1"; // a with acute
    auto plain = elementsOf("a", collation::maskSensitive), full = elementsOf(accented, collation::maskSensitive);
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[0].element, plain[0].element);
    EXPECT_EQ(full[1].element >> 16, 0u);
    EXPECT_NE(full[1].element, 0u);
    // Both come from the one character
    EXPECT_EQ(full[0].source, 0);
    EXPECT_EQ(full[1].source, 0);
    // Accent-insensitive: the accent goes, the case bits stay
    EXPECT_EQ(elementsOf(accented, collation::maskAccentInsensitive), elementsOf("a", collation::maskAccentInsensitive));
    EXPECT_NE(elementsOf("A", collation::maskAccentInsensitive), elementsOf("a", collation::maskAccentInsensitive));
    EXPECT_EQ(elementsOf("\xC3\x81", collation::maskInsensitive), elementsOf("a", collation::maskInsensitive));
}
//---------------------------------------------------------------------------
TEST(CollationKeyIterator, SourcesAndLenientDecoding) {
    struct Case {
        const char* name;
        string text;
        vector<ptrdiff_t> sources;
    };
    const Case cases[] = {
        {"ascii", "abc", {0, 1, 2, -1}},
        {"two-byte character", "x\xC3\xA9y", {0, 1, 1, 3, -1}},
        {"truncated three-byte sequence", "ab\xE2", {0, 1, 2, -1}},
        {"stray continuation byte is ignorable", "a\x80z", {0, 2, -1}},
        {"empty", "", {-1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vector<ptrdiff_t> sources;
        for (auto& element : elementsOf(c.text, collation::maskSensitive)) sources.push_back(element.source);
        EXPECT_EQ(sources, c.sources);
    }
    // A truncated sequence reads as a question mark
    auto truncated = elementsOf("\xE2\x82", collation::maskSensitive);
    EXPECT_EQ(truncated, elementsOf("?", collation::maskSensitive));
}
//---------------------------------------------------------------------------
TEST(CollationKeyIterator, FillTargetDoublesAndEndRepeats) {
    const string text(100, 'k');
    CollationKeyIterator iterator(text.data(), text.size(), localeOf("en_US"), collation::maskSensitive);
    vector<uint32_t> counts;
    for (unsigned fill = 0; fill < 7; ++fill) {
        iterator.fill();
        counts.push_back(iterator.count);
        EXPECT_EQ(iterator.readIndex, 0u);
    }
    EXPECT_EQ(counts, (vector<uint32_t>{1, 2, 4, 8, 16, 32, 32}));
    // 95 elements filled so far; the rest, then the end marker again and again
    iterator.readIndex = iterator.count;
    for (unsigned index = 0; index < 5; ++index) EXPECT_NE(iterator.next(), 0u);
    for (unsigned index = 0; index < 40; ++index) EXPECT_EQ(iterator.next(), 0u);
}
//---------------------------------------------------------------------------
TEST(CollationKeyIterator, ExpansionsAreNotSplitByTheTarget) {
    // A ligature of many letters expands to many elements
    const string ligature = "\xEF\xB7\xBA"; // U+FDFA
    auto single = elementsOf(ligature, collation::maskSensitive);
    uint32_t expansion = static_cast<uint32_t>(single.size() - 1);
    ASSERT_GT(expansion, 16u);
    ASSERT_LE(expansion, CollationKeyIterator::capacity);
    const string thrice = ligature + ligature + ligature;
    CollationKeyIterator iterator(thrice.data(), thrice.size(), localeOf("en_US"), collation::maskSensitive);
    // A target of one element still takes the whole expansion
    iterator.fill();
    EXPECT_EQ(iterator.count, expansion);
    // The next fill stops at the capacity inside the third ligature; the
    // rest of its expansion is pending and keeps its source
    iterator.fill();
    EXPECT_EQ(iterator.count, CollationKeyIterator::capacity);
    EXPECT_EQ(iterator.pendingCount, 2 * expansion - CollationKeyIterator::capacity);
    vector<Element> rest;
    for (uint32_t index = 0; index < iterator.count; ++index) rest.push_back({iterator.elements[index], iterator.sources[index] - thrice.data()});
    iterator.readIndex = iterator.count;
    while (uint32_t element = iterator.next()) rest.push_back({element, iterator.lastSource() - thrice.data()});
    ASSERT_EQ(rest.size(), 2 * expansion);
    for (uint32_t index = 0; index < 2 * expansion; ++index) EXPECT_EQ(rest[index], (Element{single[index % expansion].element, index < expansion ? 3 : 6})) << index;
}
//---------------------------------------------------------------------------
TEST(CollationKeyIterator, RestartAndResetText) {
    const string text = "Ab\xC3\xA9";
    CollationKeyIterator iterator(text.data(), text.size(), localeOf("en_US"), collation::maskSensitive);
    iterator.next();
    iterator.next();
    iterator.restart(text.data() + 1, collation::maskInsensitive);
    vector<uint32_t> restarted;
    while (uint32_t element = iterator.next()) restarted.push_back(element);
    vector<uint32_t> expected;
    for (auto& element : elementsOf("b\xC3\xA9", collation::maskInsensitive))
        if (element.element) expected.push_back(element.element);
    EXPECT_EQ(restarted, expected);

    const string other = "zz";
    iterator.resetText(other.data(), other.data() + other.size());
    EXPECT_EQ(iterator.next(), elementsOf("z", collation::maskInsensitive)[0].element);
    EXPECT_EQ(iterator.lastSource(), other.data());
}
//---------------------------------------------------------------------------
TEST(CollationKeyIterator, ContractionsFormOneUnit) {
    // In Czech, c followed by h is one letter (sorted after h)
    const string text = "acha";
    struct Case {
        size_t offset;
        size_t boundary;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 4}, {9, 4}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(collationUnitBoundary(text.data(), text.size(), c.offset, localeOf("cs")), c.boundary);
    }
    // The contraction's elements all report its start as their source
    vector<ptrdiff_t> sources;
    for (auto& element : elementsOf(text, collation::maskSensitive, "cs")) sources.push_back(element.source);
    EXPECT_EQ(sources, (vector<ptrdiff_t>{0, 1, 3, -1}));
    EXPECT_GT(elementsOf("ch", collation::maskSensitive, "cs")[0].element, elementsOf("h", collation::maskSensitive, "cs")[0].element);
    // Without the tailoring, c is a unit of its own
    EXPECT_EQ(collationUnitBoundary(text.data(), text.size(), 2, localeOf("en_US")), 2u);
    // A contraction of the root collation: Cyrillic i and a combining breve
    const string decomposed = "\xD0\xB8\xCC\x86";
    EXPECT_EQ(collationUnitBoundary(decomposed.data(), decomposed.size(), 2, localeOf("root")), 0u);
    EXPECT_EQ(elementsOf(decomposed, collation::maskSensitive, "root"), elementsOf("\xD0\xB9", collation::maskSensitive, "root"));
    // A middle dot after l is one unit with it, which only adds weights below the primary
    const string dotted = "l\xC2\xB7l";
    EXPECT_EQ(collationUnitBoundary(dotted.data(), dotted.size(), 1, localeOf("root")), 0u);
    EXPECT_EQ(collationUnitBoundary(dotted.data(), dotted.size(), 2, localeOf("root")), 0u);
    EXPECT_EQ(collationUnitBoundary(dotted.data(), dotted.size(), 3, localeOf("root")), 3u);
    vector<uint32_t> primaries;
    for (auto& element : elementsOf(dotted, collation::maskAccentInsensitive, "root")) primaries.push_back(element.element >> 16);
    vector<uint32_t> plain;
    for (auto& element : elementsOf("ll", collation::maskAccentInsensitive, "root")) plain.push_back(element.element >> 16);
    EXPECT_EQ(primaries, plain);
}
//---------------------------------------------------------------------------
TEST(CollationKeyIterator, TailoringsChangeTheOrder) {
    // Traditional Spanish and Swedish place letters differently from root;
    // here: a-umlaut sorts after z in Swedish but near a in German
    auto primary = [](const string& text, const char* locale) { return elementsOf(text, collation::maskInsensitive, locale)[0].element; };
    const string aUmlaut = "\xC3\xA4";
    EXPECT_GT(primary(aUmlaut, "sv"), primary("z", "sv"));
    EXPECT_LT(primary(aUmlaut, "de"), primary("b", "de"));
    EXPECT_EQ(primary(aUmlaut, "de"), primary("a", "de"));
}
//---------------------------------------------------------------------------
TEST(CollationKeyIterator, ThreadsBuildingTheSameBlocksAgree) {
    // A locale no other test reads, so its blocks are built here, by
    // whichever thread gets to them first
    const string text = "\xE3\x81\x8B\xE3\x82\xAB\xE6\x97\xA5\xE6\x9C\xAC abc \xD0\xB6";
    constexpr unsigned threadCount = 4;
    vector<vector<Element>> results(threadCount);
    vector<thread> threads;
    for (unsigned index = 0; index < threadCount; ++index) threads.emplace_back([&, index] { results[index] = elementsOf(text, collation::maskSensitive, "ja_JP"); });
    for (auto& t : threads) t.join();
    EXPECT_GT(results[0].size(), 8u);
    for (auto& result : results) EXPECT_EQ(result, results[0]);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
