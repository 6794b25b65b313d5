/*
 * Checks the collation elements stored for single code points and for contractions, and which
 * locales share one table. tableOf turns a locale name into its table; elementsOf then follows the
 * stored layout by hand, from block to entry to a counted list of elements. The contraction test
 * walks the same layout but supplies real text, so it can also check how far the read position
 * moves. The expected numbers belong to the collation data and change with it.
 */
#include "infra/util/CollationElementTable.hpp"
#include "infra/util/Collation.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace collationelementtabletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The table of a locale
CollationElementTable& tableOf(const char* name) {
    auto* locale = findLocale(strlen(name), name);
    EXPECT_NE(locale, nullptr) << name;
    return CollationElementTable::of(*locale);
}
//---------------------------------------------------------------------------
/// The elements of a code point on its own (the defaults when it starts
/// contractions)
vector<uint32_t> elementsOf(CollationElementTable& table, uint32_t codePoint) {
    // A block holds 128 entries: the upper bits of the code point choose the block, the low seven
    // bits the entry. U+00E1 is 225, so it is entry 97 of block 1.
    const uint32_t* block = table.getBlock(codePoint >> 7);
    uint32_t entry = block[codePoint & 127];
    // A low byte of 0xFF means the entry is not an element but a reference to a list. Other
    // entries are the single element itself, except zero, which stands for no element, as for
    // U+0000.
    if ((entry & 0xFF) != 0xFF) return entry ? vector<uint32_t>{entry} : vector<uint32_t>{};
    // The rest of the entry counts words from the start of the block, not from the entry.
    const uint32_t* target = block + (entry >> 8);
    if (*target & CollationElementTable::contractionFlag) {
        const char* position = nullptr;
        // Position and end are the same null pointer, so no text follows and no longer sequence
        // can match; what comes back are the elements of the code point alone.
        target = table.matchContraction(*target & ~CollationElementTable::contractionFlag, position, position);
    }
    return {target + 1, target + 1 + *target};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CollationElementTable, ElementsOfCodePoints) {
    // Values of the ICU 72 collation data
    struct Case {
        const char* locale;
        uint32_t codePoint;
        vector<uint32_t> elements;
    };
    // The upper 16 bits hold the primary weight and the low byte the tertiary one: a and A differ
    // just in 05 against 9c. The 0x8805 of an accented a has no primary weight.
    const Case cases[] = {
        {"root", 0x0000, {}},
        {"root", 'a', {0x2a000505}},
        {"root", 'A', {0x2a00059c}},
        {"root", 'z', {0x5c000505}},
        {"root", 0x00E1, {0x2a000505, 0x8805}}, // a with acute: a, then the accent
        {"root", 0x0378, {0xfe040505, 0x336400c0}}, // unassigned
        {"root", 0xD800, {0xfe100505, 0x1a1000c0}}, // surrogate
        {"root", 0xE000, {0xfe100505, 0x8bd400c0}}, // private use
        {"root", 0xFDD0, {0xfe120505, 0x37d400c0}}, // noncharacter
        {"root", 0xFFFD, {0xfffd0505}},
        {"root", 0x10000, {0x7c670505, 0x90000c0}},
        {"root", 0x4E00, {0xfa020505, 0x20000c0}}, // Han, radical-stroke order
        {"root", 0x20000, {0xfa020505, 0x120000c0}},
        {"root", 0x2A6E0, {0xfe2a0505, 0x52c00c0}}, // unassigned after a Han block
        {"root", 0xAC00, {0x79060505, 0x79670505}}, // Hangul syllable: its jamo
        {"root", 0xE0001, {}}, // ignorable
        {"root", 0x10FFFF, {0xfef70505, 0xaf1e00c0}},
        {"de_DE", 0x00E4, {0x2a000505, 0x9605}},
        {"sv", 0x00E4, {0x5d770505, 0x30000c0}}, // after z
        {"sv_SE", 0x00E4, {0x5d770505, 0x30000c0}},
        {"zh", 0x00E1, {0x2a000305}},
        {"zh", 0x4E00, {0xed3a0505}}, // pinyin
        {"ja", 0x4E00, {0xca000505}},
        {"ko", 0x4E00, {0x791c0505, 0x798f0505, 0x79c17e05, 0x59c0}}, // by its Hangul reading
        {"af", 0x0149, {0x4400051d}},
        {"en_US_POSIX", 'a', {0x2b050505, 0x400000c0}},
        {"en_US_POSIX", 0x00E1, {0x2b050505, 0x400000c0, 0x8805}},
        {"cs", 'c', {0x2e000505}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.locale) + " U+" + to_string(c.codePoint));
        EXPECT_EQ(elementsOf(tableOf(c.locale), c.codePoint), c.elements);
    }
    EXPECT_EQ(tableOf("root").getBlock(CollationElementTable::blockCount), nullptr);
}
//---------------------------------------------------------------------------
TEST(CollationElementTable, ContractionsMatchTheLongestSequence) {
    struct Case {
        const char* locale;
        string text;
        size_t consumed;
        vector<uint32_t> elements;
    };
    const Case cases[] = {
        {"cs", "ch", 2, {0x39020505}},
        {"cs", "cz", 1, {0x2e000505}},
        {"cs", "c", 1, {0x2e000505}},
        {"root", "\xD0\xB8\xCC\x86", 4, {0x614e0505}}, // Cyrillic i and a combining breve
        {"root", "\xD0\xB8x", 2, elementsOf(tableOf("root"), 0x0438)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.locale) + " " + c.text);
        auto& table = tableOf(c.locale);
        const char *position = c.text.data(), *end = position + c.text.size();
        // Takes the first code point off the text and moves position behind it, so the matcher
        // sees just what follows: h for "ch", z for "cz".
        uint32_t codePoint = CollationElementTable::decode(position, end);
        const uint32_t* block = table.getBlock(codePoint >> 7);
        uint32_t entry = block[codePoint & 127];
        // This check and the flag check below must stop the test on failure: without the marker
        // byte, entry >> 8 is no offset into the block.
        ASSERT_EQ(entry & 0xFF, 0xFFu);
        uint32_t header = block[entry >> 8];
        ASSERT_TRUE(header & CollationElementTable::contractionFlag);
        const uint32_t* elements = table.matchContraction(header & ~CollationElementTable::contractionFlag, position, end);
        // position now reflects both steps. For "ch" it has passed c and h, giving 2; for "cz" the
        // z is left unread, giving 1.
        EXPECT_EQ(static_cast<size_t>(position - c.text.data()), c.consumed);
        EXPECT_EQ(vector<uint32_t>(elements + 1, elements + 1 + *elements), c.elements);
    }
    // Without the tailoring, c starts no contraction
    EXPECT_EQ(elementsOf(tableOf("en_US"), 'c'), vector<uint32_t>{0x2e000505});
    EXPECT_NE(tableOf("en_US").getBlock(0)['c'] & 0xFF, 0xFFu);
}
//---------------------------------------------------------------------------
TEST(CollationElementTable, LocalesWithTheSameRulesShareATable) {
    // Compares addresses, not contents: equal rules must lead to the very same table object.
    EXPECT_EQ(&tableOf("sv"), &tableOf("sv_SE"));
    EXPECT_EQ(&tableOf("de_DE"), &tableOf("root"));
    EXPECT_EQ(&tableOf("en_US"), &tableOf("root"));
    EXPECT_NE(&tableOf("sv"), &tableOf("root"));
    EXPECT_NE(&tableOf("fr_CA"), &tableOf("fr"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
