/*
 * Checks the search for the first byte that belongs to a small character set, with and without the
 * flag about non-ASCII bytes. The search handles whole 16-byte blocks and a shorter tail in
 * different ways, so the texts place members at block borders, in the tail and in ranges shorter
 * than a block. Fixed tables give exact offsets and flags, random texts are compared with a plain
 * byte loop, and a protected page catches reads past the end.
 */
#include "infra/util/CharacterSet.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <sys/mman.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace charactersettest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A text of n ASCII letters with the given bytes placed at their offsets
std::string makeText(size_t n, std::initializer_list<std::pair<size_t, char>> placed) {
    std::string text(n, 'a');
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
    // Runs after the fill, so the placed bytes replace letters; each offset must be below n. The
    // sets searched in these texts contain no ASCII letters, so only placed bytes can match.
    for (auto [offset, c] : placed) text[offset] = c;
    return text;
}
//---------------------------------------------------------------------------
/// The offset of the first member by a plain loop, -1 when there is none
long referenceFind(const CharacterSet& set, const char* begin, const char* end) {
    // Relies on contains, which MembersIgnoreOrderDuplicatesAndZeros checks for all 256 byte
    // values.
    for (const char* p = begin; p != end; ++p)
        if (set.contains(*p)) return p - begin;
    return -1;
}
//---------------------------------------------------------------------------
long offsetOf(const char* result, const char* begin) { return result ? result - begin : -1; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CharacterSet, FindsTheFirstMemberAndNotesNonAsciiBlocks) {
    const CharacterSet csv(',', '"', '\n');
    // The flag is 0 only where the member was found in a whole block and no block up to and
    // including that one holds a non-ASCII byte. A member at 20 with '\xC3' at 25 gives 1, since
    // both lie in bytes 16 to 31; a member at 5 with '\xC3' at 20 gives 0. A hit in the tail or no
    // hit at all gives 1 even for pure ASCII, so 1 does not prove that such a byte exists.
    struct Case {
        const char* name;
        std::string text;
        long offset;
        uint8_t flag;
    };
    const Case cases[] = {
        {"comma in the second block", makeText(40, {{20, ','}, {30, '"'}}), 20, 0},
        {"non-ASCII block before the member", makeText(40, {{3, '\xC3'}, {4, '\xA9'}, {20, ','}}), 20, 1},
        {"non-ASCII behind the member in its block", makeText(40, {{20, ','}, {25, '\xC3'}}), 20, 1},
        {"non-ASCII in a later block", makeText(40, {{5, '\n'}, {20, '\xC3'}}), 5, 0},
        {"member at the end of a block", makeText(32, {{15, '"'}}), 15, 0},
        {"member in the tail", makeText(40, {{35, ','}}), 35, 1},
        {"short range", makeText(15, {{2, ','}}), 2, 1},
        {"short range without members", makeText(15, {}), -1, 1},
        {"empty range", "", -1, 1},
        {"no member, whole blocks", makeText(48, {}), -1, 1},
        {"no member, blocks and tail", makeText(40, {}), -1, 1},
        // Within a block the compare stops at a zero byte
        {"zero byte hides a later member of its block", makeText(40, {{3, '\0'}, {4, ','}, {20, '"'}}), 20, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* begin = c.text.data();
        const char* end = begin + c.text.size();
        EXPECT_EQ(offsetOf(csv.findFirst(begin, end), begin), c.offset);
        // 7 is neither of the two results, so a path that forgets to write the flag is noticed.
        uint8_t flag = 7;
        EXPECT_EQ(offsetOf(csv.findFirstNoting(begin, end, &flag), begin), c.offset);
        EXPECT_EQ(flag, c.flag);
    }
}
//---------------------------------------------------------------------------
TEST(CharacterSet, MembersIgnoreOrderDuplicatesAndZeros) {
    // Zero arguments act as unused places: wherever they stand, they neither make the zero byte a
    // member nor end the list early.
    const CharacterSet sets[] = {
        CharacterSet(',', '"', '\n'),
        CharacterSet('\n', 0, ',', ',', '"', '"', '\n'),
        CharacterSet(0, 0, 0, 0, '"', '\n', ','),
    };
    for (const auto& set : sets) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            // The cast also covers 128 to 255, which are negative where char is signed and would
            // go wrong as a plain table index.
            char c = static_cast<char>(byte);
            EXPECT_EQ(set.contains(c), c == ',' || c == '"' || c == '\n') << byte;
        }
    }
    std::string text = makeText(50, {{18, '"'}, {19, ','}, {44, '\n'}});
    for (const auto& set : sets) {
        EXPECT_EQ(offsetOf(set.findFirst(text.data(), text.data() + text.size()), text.data()), 18);
        // Starts behind the members at 18 and 19, so the next hit is at 44; the offset is still
        // counted from the start of the text.
        EXPECT_EQ(offsetOf(set.findFirst(text.data() + 20, text.data() + text.size()), text.data()), 44);
    }
}
//---------------------------------------------------------------------------
TEST(CharacterSet, FindsBytesWithTheTopBitSet) {
    const CharacterSet set('\xC3', '\xFF');
    std::string text = makeText(40, {{17, '\xFF'}, {30, '\xC3'}});
    // Starts at 0 so that the 1 expected below must have been written; here the member found is
    // itself the non-ASCII byte.
    uint8_t flag = 0;
    EXPECT_EQ(offsetOf(set.findFirstNoting(text.data(), text.data() + text.size(), &flag), text.data()), 17);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(offsetOf(set.findFirst(text.data() + 18, text.data() + text.size()), text.data()), 30);
}
//---------------------------------------------------------------------------
TEST(CharacterSet, AgreesWithAByteLoop) {
    const CharacterSet set(';', '\r', '\n', '\\', '\x80', '\x01', '~');
    std::mt19937 random(3);
    for (int round = 0; round < 2000; ++round) {
        // Texts without zero bytes, members rare enough to reach the tail
        std::string text(random() % 70, 'x');
        for (auto& c : text) {
            // Yields 1 to 255. A zero byte would hide later members of its block from the search
            // but not from the byte loop, and the two would disagree.
            unsigned byte = 1 + random() % 255;
            // The condition is the whole && expression: a drawn member becomes 'y' unless random()
            // % 8 is 0, so about one in eight survives. Other bytes are kept as drawn.
            c = static_cast<char>(set.contains(static_cast<char>(byte)) && random() % 8 ? 'y' : byte);
        }
        const char* begin = text.data();
        const char* end = begin + text.size();
        long expected = referenceFind(set, begin, end);
        ASSERT_EQ(offsetOf(set.findFirst(begin, end), begin), expected) << round;
        uint8_t flag = 7;
        ASSERT_EQ(offsetOf(set.findFirstNoting(begin, end, &flag), begin), expected) << round;
        // Only the range is checked, as the byte loop has no counterpart for the flag.
        ASSERT_LE(flag, 1) << round;
    }
}
//---------------------------------------------------------------------------
TEST(CharacterSet, NeverReadsBeyondTheEnd) {
    // The text ends right at a page followed by an inaccessible page
    long pageSize = sysconf(_SC_PAGESIZE);
    void* mapping = mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    // Start of the second page, and the end pointer of each text below.
    char* guard = static_cast<char*>(mapping) + pageSize;
    // From here on, reading even one byte at guard or behind it ends the process with a fault, so
    // an overread cannot pass unnoticed.
    ASSERT_EQ(mprotect(guard, pageSize, PROT_NONE), 0);

    const CharacterSet set(',', '"');
    // 0 to 48 covers zero to three whole blocks, with each possible tail length in between.
    for (size_t length = 0; length <= 48; ++length) {
        SCOPED_TRACE(length);
        char* begin = guard - length;
        // Also wipes the comma that the previous round left in the last byte; without this the
        // searches expecting nullptr would find it.
        std::memset(begin, 'a', length);
        uint8_t flag = 0;
        EXPECT_EQ(set.findFirst(begin, guard), nullptr);
        EXPECT_EQ(set.findFirstNoting(begin, guard, &flag), nullptr);
        if (length) {
            // Puts a member into the last readable byte, so the search must reach the very end
            // without stepping over it. An empty range has no such byte, hence the check of
            // length.
            guard[-1] = ',';
            EXPECT_EQ(set.findFirst(begin, guard), guard - 1);
            EXPECT_EQ(set.findFirstNoting(begin, guard, &flag), guard - 1);
        }
    }
    munmap(mapping, 2 * pageSize);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
