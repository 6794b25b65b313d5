/*
 * Checks the column kernels for strings, byte strings and bits against scalar references built
 * from plain std::string rows. Rows become a chunk of 16-byte values, a kernel turns the chunk
 * into a sorted dictionary, and that dictionary feeds encode and summarize; classify then places
 * constants against the summary, and lookup searches a block built from the reference entries.
 * Random cases drive this whole path for several row counts, null layouts and collations, while
 * the later tests pin down orders, bounds and empty inputs with fixed values. The chunk points
 * into the row strings, so the rows must outlive the kernel calls.
 */
#include "rts/operator/StringKernels.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/BitRuntime.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "test/rts/operator/ColumnKernelTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace stringkernelstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::kerneltestsupport;
//---------------------------------------------------------------------------
/// A string value referring to bytes; out-of-line values hold their pointer
/// relative to base and carry a storage class, as column chunks do
RuntimeString chunkString(const std::string& bytes, uint64_t base) {
    // The value refers to the caller's bytes when they don't fit inline, so bytes must stay alive
    // and in place as long as the value is used.
    RuntimeString value = RuntimeString::create(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Persistent);
    // An inline value holds its bytes in place of a pointer, so rebasing it would corrupt them.
    // For the others, entryBytes undoes this step: it adds base again and masks off the class
    // bits.
    if (!value.isInline()) value.word1 = (value.word1 - base) | (uint64_t(RuntimeString::Borrowed) << RuntimeString::classShift);
    return value;
}
/// A string value over the bytes with an absolute pointer
RuntimeString constantString(const std::string& bytes) {
    return RuntimeString::create(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Persistent);
}
/// The bytes of a dictionary entry
std::string entryBytes(const std::vector<uint8_t>& values, uint32_t i, uint64_t base) {
    RuntimeString value;
    // Entries lie 16 bytes apart in a plain byte vector, which promises no alignment for
    // RuntimeString, hence the copy instead of a cast.
    std::memcpy(&value, values.data() + static_cast<size_t>(i) * 16, 16);
    if (value.isInline()) return std::string(value.view());
    // The base goes on before the mask: the sum still carries the storage class, and only the
    // masked result is an address that can be read.
    return std::string(reinterpret_cast<const char*>((value.word1 + base) & RuntimeString::addressMask), value.length());
}
//---------------------------------------------------------------------------
/// A string column: the bytes of every row and the chunk over them
struct StringColumn {
    /// The bytes of the rows; chunk strings point into them
    std::vector<std::string> rows;
    /// The chunk
    TestColumn column;
};
/// A chunk of the rows, relative to a base that is not zero
StringColumn makeStringColumn(const std::vector<std::string>& rows, const std::vector<bool>& isNull, NullLayout layout) {
    // With a base of zero, a kernel that forgot to add it would still read the right bytes and
    // pass.
    constexpr uint64_t base = 0x1234560;
    // The rows are copied into the result before any value is made, because the values must point
    // at these copies and not at the parameter. Returning the result moves or elides the vector,
    // which keeps its elements where they are; a copy of a StringColumn would still point into the
    // rows of its source.
    StringColumn result{rows, {}};
    std::vector<RuntimeString> values;
    for (auto& row : result.rows) values.push_back(chunkString(row, base));
    result.column = makeColumn(values.data(), static_cast<uint32_t>(values.size()), 16, isNull, layout, base);
    return result;
}
//---------------------------------------------------------------------------
/// A three-way order of byte strings
using StringOrder = std::function<int(const std::string&, const std::string&)>;
//---------------------------------------------------------------------------
/// Runs every operation of a string kernel on the rows and compares with a
/// scalar reference. order is the kernel's full order; equal tells which
/// values are one entry; searchOrder is the order of lookup; within(c, min,
/// max) whether classify must not exclude a constant
void expectStringKernelMatchesReference(const ColumnKernel& kernel, TypeWord type, KernelCollation packed, KernelCollation resolved, KernelCollation locale, const std::vector<std::string>& rows, const std::vector<bool>& isNull, NullLayout layout, const StringOrder& order, const StringOrder& searchOrder, const std::vector<std::string>& probes) {
    auto n = static_cast<uint32_t>(rows.size());
    StringColumn column = makeStringColumn(rows, isNull, layout);
    uint64_t base = column.column.chunk.stringBase;

    bool referenceNull;
    // Entries merge only when their bytes are equal, even under a collation that ignores case. The
    // order must therefore separate any two different byte strings, or the entry-by-entry
    // comparison below would depend on how ties fall.
    std::vector<std::string> reference = referenceDictionary(rows, isNull, layout, order, std::equal_to<std::string>(), referenceNull);

    std::vector<uint8_t> values;
    // Starts as the opposite of the expected answer, so a kernel that leaves the flag unwritten
    // fails.
    bool hasNull = !referenceNull;
    uint32_t count = kernel.buildDictionary(type, packed, column.column.chunk, values, hasNull);
    // The loops below index values and reference by the same count, so a mismatch has to end this
    // case here. The assertion leaves only this function; the caller goes on with its next case.
    ASSERT_EQ(count, reference.size());
    EXPECT_EQ(hasNull, referenceNull);
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(entryBytes(values, i, base), reference[i]) << "entry " << i;

    // Counts the entries that sort before the value, which is its position if present and its
    // insertion point if not. It also serves an order coarser than that of the dictionary, as long
    // as the dictionary's order refines it: the result is then the first entry of the group that
    // compares equal.
    auto lowerBound = [&](const std::string& value, const StringOrder& by) {
        uint32_t p = 0;
        while (p < reference.size() && by(reference[p], value) < 0) ++p;
        return p;
    };
    std::vector<uint32_t> codes(n);
    for (bool checkNulls : {false, true}) {
        kernel.encode(type, packed, column.column.chunk, values.data(), count, codes.data(), checkNulls);
        for (uint32_t row = 0; row < n; ++row) {
            // Without the null check the code of a NULL row is unspecified, so it is not compared.
            // Testing layout.present first makes the null flags count only in layouts that can
            // express NULL.
            if (!checkNulls && layout.present && isNull[row]) continue;
            // A NULL row gets the code one past the last entry: with 3 entries, the values use
            // codes 0 to 2 and NULL is 3.
            uint32_t expected = (checkNulls && layout.present && isNull[row]) ? count : lowerBound(rows[row], order);
            ASSERT_EQ(codes[row], expected) << "row " << row;
        }
    }

    ValueSummary summary = kernel.summarize(type, packed, column.column.chunk, values.data(), count);
    std::vector<std::string> constants = probes;
    // The drawn probes mostly test misses, while the entries themselves guarantee exact hits,
    // including the first and last entry, where an error in the bounds would show.
    constants.insert(constants.end(), reference.begin(), reference.end());
    for (bool wide : {false, true}) {
        // The block is built from the reference and not from the kernel's dictionary, and lookup
        // must be given the same wide flag the block was built with.
        std::vector<uint8_t> block = stringBlock(reference, wide);
        for (auto& bytes : constants) {
            SCOPED_TRACE("constant of " + std::to_string(bytes.size()) + " bytes");
            RuntimeString constant = constantString(bytes);
            SummaryClass got = kernel.classify(type, locale, summary, &constant);
            if (reference.empty()) {
                // Without values there is nothing to find, so either side is a correct answer as
                // long as the constant is not taken to be inside.
                ASSERT_NE(got, SummaryClass::within);
            } else {
                // The bounds are judged by the full order, the one that sorted the reference, so
                // front and back are its true minimum and maximum.
                bool belowMin = order(bytes, reference.front()) < 0, aboveMax = order(bytes, reference.back()) > 0;
                // Bounds are prefixes: a class may be within for a constant
                // outside, never below or above for one inside
                if (got == SummaryClass::below) {
                    ASSERT_TRUE(belowMin);
                }
                if (got == SummaryClass::above) {
                    ASSERT_TRUE(aboveMax);
                }
            }
            uint32_t p = lowerBound(bytes, searchOrder);
            // With entries a and c in bytewise order, b gives position 1 and before, c gives
            // position 1 and equal, and d gives position 2 and after. In an empty block position
            // and count are both 0, so the class is after.
            LookupClass expected = (p == count) ? LookupClass::after : (searchOrder(bytes, reference[p]) == 0 ? LookupClass::equal : LookupClass::before);
            uint64_t result = kernel.lookup(type, resolved, block.data(), &constant, wide);
            // Position and class come back packed into one integer; they are compared apart so
            // that a failure shows which of the two is wrong.
            ASSERT_EQ(lookupPosition(result), p);
            ASSERT_EQ(lookupClass(result), expected);
        }
    }
}
//---------------------------------------------------------------------------
/// A random byte string of up to maxLength bytes over a small alphabet,
/// with zero and high bytes
std::string drawBytes(std::mt19937_64& random, uint32_t maxLength) {
    // The zero byte catches code that stops at a terminator, and the bytes from 0x80 up catch
    // comparisons of signed chars. The modulus below must match the number of characters here.
    static const char alphabet[] = {'a', 'b', 'B', 'A', '\0', '\x7F', '\x80', '\xFF'};
    // Lengths run from 0 to maxLength inclusive. Short strings over eight characters repeat often,
    // which gives the dictionary duplicates to merge and prefixes to order.
    std::string bytes(random() % (maxLength + 1), 'a');
    for (auto& c : bytes) c = alphabet[random() % 8];
    return bytes;
}
//---------------------------------------------------------------------------
/// Runs random cases of a kernel: rows drawn by draw, for every row count,
/// null layout and NULL fraction
void runRandomStringCases(const ColumnKernel& kernel, TypeWord type, KernelCollation packed, KernelCollation resolved, KernelCollation locale, const std::function<std::string(std::mt19937_64&)>& draw, const StringOrder& order, const StringOrder& searchOrder, uint64_t seed) {
    // The fixed seed makes a failing case come up again in the next run.
    std::mt19937_64 random(seed);
    // Zero rows are part of the cases, so the empty dictionary and the summary without values go
    // through the same checks as the rest.
    const uint32_t rowCounts[] = {0, 1, 2, 9, 10, 33, 301};
    for (uint32_t n : rowCounts) {
        for (const NullLayout& layout : nullLayouts) {
            for (double nullFraction : {0.0, 0.3, 1.0}) {
                // A layout without null flags cannot mark a row as NULL, so only the fraction 0
                // makes sense for it.
                if (!layout.present && nullFraction > 0) continue;
                SCOPED_TRACE("rows " + std::to_string(n) + ", stride " + std::to_string(layout.stride) + ", NULLs " + std::to_string(nullFraction));
                std::vector<std::string> rows(n), probes(30);
                std::vector<bool> isNull(n);
                for (uint32_t row = 0; row < n; ++row) {
                    // Rows that become NULL still hold drawn bytes, so a kernel that ignores the
                    // null flag works on real strings and can produce entries the reference lacks.
                    rows[row] = draw(random);
                    // The draw lies in [0, 1), so the fraction 0.0 marks no row and 1.0 marks all
                    // of them.
                    isNull[row] = std::uniform_real_distribution<double>(0, 1)(random) < nullFraction;
                }
                for (auto& probe : probes) probe = draw(random);
                expectStringKernelMatchesReference(kernel, type, packed, resolved, locale, rows, isNull, layout, order, searchOrder, probes);
            }
        }
    }
}
//---------------------------------------------------------------------------
/// Unsigned bytewise order, a proper prefix first
int compareBytes(const std::string& a, const std::string& b) {
    // std::string compares its chars as unsigned, so "\x80" sorts after "a" even where char is
    // signed. The sign is reduced to -1, 0 or 1.
    int c = a.compare(b);
    return (c > 0) - (c < 0);
}
/// Shorter first, then bytes
int compareLengthFirst(const std::string& a, const std::string& b) {
    // The length decides before any byte is read: "b" sorts before "aa", whereas compareBytes puts
    // "aa" first.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return compareBytes(a, b);
}
//---------------------------------------------------------------------------
TEST(StringKernels, ByteStringKernelMatchesTheReference) {
    // Lengths reach 20 bytes, more than a 16-byte value can hold, so the cases include out-of-line
    // strings whose pointers need the base.
    runRandomStringCases(byteStringKernel, typeword::make(SqlTypeId::ByteArray), {}, {}, {}, [](std::mt19937_64& random) { return drawBytes(random, 20); }, compareLengthFirst, compareLengthFirst, 1);
}
//---------------------------------------------------------------------------
TEST(StringKernels, TextKernelWithoutCollationMatchesTheReference) {
    runRandomStringCases(textKernel, typeword::make(SqlTypeId::Text), {}, {}, {}, [](std::mt19937_64& random) { return drawBytes(random, 24); }, compareBytes, compareBytes, 2);
}
//---------------------------------------------------------------------------
TEST(StringKernels, TextKernelWithCollationMatchesTheReference) {
    Collation packed = parseCollationName("en_US_CI");
    ResolvedCollation resolved = resolveCollation(packed);
    // The resolved collation is captured by value, and order below copies this lambda in turn, so
    // the comparison functions carry their own copy to point at.
    auto collate = [resolved](const std::string& a, const std::string& b) { return TextCollation::compareCollate(constantString(a), constantString(b), &resolved); };
    StringOrder order = [collate](const std::string& a, const std::string& b) {
        // Strings the collation holds equal still need a fixed place in the dictionary. "A" and
        // "a" tie here and have the same length, so their bytes decide and "A" comes first.
        if (int c = collate(a, b)) return c;
        return compareLengthFirst(a, b);
    };
    // Letters of both cases, digits and multi-byte characters, some values past 15 bytes
    auto draw = [](std::mt19937_64& random) {
        static const char* pieces[] = {"a", "A", "b", "B", "\xC3\xA9", "\xC3\x89", "1", " ", "zz"};
        std::string text;
        // Whole pieces are appended, so a multi-byte character is never cut in half. At most 11
        // pieces of up to two bytes give texts of 0 to 22 bytes.
        for (uint64_t i = random() % 12; i > 0; --i) text += pieces[random() % 9];
        return text;
    };
    // The operations take the collation in different forms: packed for building, encoding and
    // summarizing, resolved for lookup, and the locale for classify. Lookup is checked with the
    // bare collation instead of the full order, so it must find the first of several entries that
    // differ only in case.
    runRandomStringCases(textKernel, typeword::make(SqlTypeId::Text), KernelCollation::packed(packed), KernelCollation::resolved(resolved), KernelCollation::locale(resolved.locale), draw, order, collate, 3);
}
//---------------------------------------------------------------------------
/// A bit(n) value of random bits, the unused bits of its last byte 0
std::string drawFixedBits(std::mt19937_64& random, uint32_t bits) {
    // Rounds up to whole bytes: 12 bits take 2 bytes, and 0 bits give an empty string.
    std::string bytes((bits + 7) / 8, '\0');
    // About half of the bytes are limited to the values 0 to 3, which makes equal values and long
    // common beginnings more likely than uniform bytes would.
    for (auto& c : bytes) c = static_cast<char>(random() & ((random() & 1) ? 0xFF : 0x03));
    // The first bit of a value is the lowest bit of its first byte, so the used bits of the last
    // byte are the low ones: for 12 bits the mask is 0x0F. A multiple of 8 skips this, which also
    // keeps back() away from the empty string.
    if (bits % 8) bytes.back() = static_cast<char>(bytes.back() & ((1u << (bits % 8)) - 1));
    return bytes;
}
/// A bit varying value of random length: its u32 bit count, then the bits
std::string drawVaryingBits(std::mt19937_64& random, uint32_t maxBits) {
    auto bits = static_cast<uint32_t>(random() % (maxBits + 1));
    // The count is stored in the byte order of the machine. A value of 0 bits is just these four
    // bytes.
    std::string bytes(reinterpret_cast<const char*>(&bits), 4);
    return bytes + drawFixedBits(random, bits);
}
//---------------------------------------------------------------------------
TEST(StringKernels, BitKernelsMatchTheReference) {
    // These lengths take 1, 2, 13 and 25 bytes; the last cannot fit into a 16-byte value and is
    // therefore out of line.
    for (int32_t bits : {5, 12, 100, 200}) {
        SCOPED_TRACE("bit(" + std::to_string(bits) + ")");
        TypeWord type = typeword::make(SqlTypeId::Bit, static_cast<uint32_t>(bits));
        // Fixed-length values don't carry a count, so the comparison is told the length of both
        // sides.
        StringOrder order = [bits](const std::string& a, const std::string& b) { return BitRuntime::compare(constantString(a), constantString(b), bits, bits); };
        runRandomStringCases(bitKernel, type, {}, {}, {}, [bits](std::mt19937_64& random) { return drawFixedBits(random, static_cast<uint32_t>(bits)); }, order, order, 4 + bits);
    }
    // bit varying with and without a maximum length: the values carry their counts
    StringOrder order = [](const std::string& a, const std::string& b) { return BitRuntime::compare(constantString(a), constantString(b), -1, -1); };
    for (TypeWord varying : {typeword::make(SqlTypeId::BitVar, 0), typeword::make(SqlTypeId::BitVar, 130)}) {
        // Both kernels must follow the counts when the type word says bit varying. They start from
        // the same seed and so see the same rows, which means a failure of only one of them points
        // at that kernel.
        for (const ColumnKernel* kernel : {static_cast<const ColumnKernel*>(&bitVaryingKernel), static_cast<const ColumnKernel*>(&bitKernel)})
            runRandomStringCases(*kernel, varying, {}, {}, {}, [](std::mt19937_64& random) { return drawVaryingBits(random, 130); }, order, order, 9);
    }
}
//---------------------------------------------------------------------------
/// The summary and the classes of constants of one-value blocks
SummaryClass classifyInOwnBlock(const ColumnKernel& kernel, TypeWord type, const std::string& value, const std::string& constant) {
    StringColumn column = makeStringColumn({value}, {}, {});
    std::vector<uint8_t> values;
    bool hasNull;
    uint32_t count = kernel.buildDictionary(type, {}, column.column.chunk, values, hasNull);
    // With a single value in the block, the minimum and the maximum are bounds of that same value,
    // so any constant other than within lies outside it.
    ValueSummary summary = kernel.summarize(type, {}, column.column.chunk, values.data(), count);
    RuntimeString c = constantString(constant);
    return kernel.classify(type, {}, summary, &c);
}
//---------------------------------------------------------------------------
TEST(StringKernels, BitBoundsAndClassifyAgreeSoNoBlockIsSkippedWrongly) {
    // With bounds that begin with the byte length, the bit count of a
    // varying value was compared with that length and the bits of bit(n)
    // with the length's bytes: a block holding exactly the constant was
    // classified outside and skipped
    uint32_t eightBits = 8;
    // Eight bits are stored as the count 8 in four bytes, followed by one data byte.
    std::string varying = std::string(reinterpret_cast<const char*>(&eightBits), 4) + "\x01";
    TypeWord varyingType = typeword::make(SqlTypeId::BitVar, 0);
    TypeWord fixedType = typeword::make(SqlTypeId::Bit, 16);
    struct Case {
        const char* name;
        TypeWord type;
        std::string value;
        std::string constant;
        SummaryClass expected;
    };
    // The explicit lengths keep the zero byte, at which a plain literal would end.
    const std::string two = std::string("\x02", 1) + std::string("\x00", 1);
    // The lowest bit comes first, so "\x02" begins with the bits 0, 1. "\x01" begins with a 1 and
    // lies above it although its byte is smaller; "\x00" agrees in the first bit and has a 0 in
    // the second, so it lies below. For the varying value the data byte stays the same and only
    // the count drops from 8 to 7.
    const Case cases[] = {
        {"varying value in its own block", varyingType, varying, varying, SummaryClass::within},
        {"fixed value in its own block", fixedType, "\x80\x00", std::string("\x80\x00", 2), SummaryClass::within},
        {"fixed value of two bytes", fixedType, two, two, SummaryClass::within},
        {"fewer varying bits", varyingType, varying, std::string(reinterpret_cast<const char*>(&eightBits), 4).replace(0, 1, "\x07") + "\x01", SummaryClass::below},
        {"a lower first bit", fixedType, two, std::string("\x00\x00", 2), SummaryClass::below},
        {"a higher first bit", fixedType, two, std::string("\x01\x00", 2), SummaryClass::above},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ColumnKernel* kernel : {static_cast<const ColumnKernel*>(&bitKernel), static_cast<const ColumnKernel*>(&bitVaryingKernel)})
            EXPECT_EQ(classifyInOwnBlock(*kernel, c.type, c.value, c.constant), c.expected);
    }
    // The empty summary takes no constant in
    ValueSummary empty = bitKernel.summarize(varyingType, {}, {}, nullptr, 0);
    // Four zero bytes are the value of 0 bits, the least there is, which an empty range could
    // easily take in by mistake.
    for (auto& constant : {varying, std::string(4, '\0')}) {
        RuntimeString value = constantString(constant);
        EXPECT_NE(bitKernel.classify(varyingType, {}, empty, &value), SummaryClass::within);
    }
}
//---------------------------------------------------------------------------
TEST(StringKernels, BitVaryingOrdersByTheCountsOfItsValues) {
    // The type word of bit varying holds its maximum length (0: none); the
    // values are still compared by the counts they carry
    auto counted = [](uint32_t bits, const std::string& data) { return std::string(reinterpret_cast<const char*>(&bits), 4) + data; };
    // The bits of these rows are 101, 10, 100 and none. The second and third share the data byte
    // "\x01", so only their counts 2 and 3 can order them; the expected order is none, 10, 100,
    // 101.
    std::vector<std::string> rows = {counted(3, "\x05"), counted(2, "\x01"), counted(3, "\x01"), counted(0, "")};
    for (TypeWord type : {typeword::make(SqlTypeId::BitVar, 0), typeword::make(SqlTypeId::BitVar, 8)}) {
        StringColumn column = makeStringColumn(rows, {}, {});
        std::vector<uint8_t> values;
        bool hasNull;
        ASSERT_EQ(bitVaryingKernel.buildDictionary(type, {}, column.column.chunk, values, hasNull), 4u);
        EXPECT_EQ(entryBytes(values, 0, column.column.chunk.stringBase), rows[3]);
        EXPECT_EQ(entryBytes(values, 1, column.column.chunk.stringBase), rows[1]);
        EXPECT_EQ(entryBytes(values, 2, column.column.chunk.stringBase), rows[2]);
        EXPECT_EQ(entryBytes(values, 3, column.column.chunk.stringBase), rows[0]);
    }
}
//---------------------------------------------------------------------------
/// The dictionary of rows without NULLs
std::vector<std::string> stringDictionary(const ColumnKernel& kernel, TypeWord type, KernelCollation collation, const std::vector<std::string>& rows) {
    StringColumn column = makeStringColumn(rows, {}, {});
    std::vector<uint8_t> values;
    // Starts as true so that the kernel has to clear it.
    bool hasNull = true;
    uint32_t count = kernel.buildDictionary(type, collation, column.column.chunk, values, hasNull);
    // The fatal assertions of the test library return without a value, so a function with a result
    // can only use the non-fatal ones.
    EXPECT_FALSE(hasNull);
    std::vector<std::string> result;
    for (uint32_t i = 0; i < count; ++i) result.push_back(entryBytes(values, i, column.column.chunk.stringBase));
    return result;
}
//---------------------------------------------------------------------------
TEST(StringKernels, OrdersOfTheKernels) {
    TypeWord text = typeword::make(SqlTypeId::Text);
    // The repeated "b" becomes one entry, and "aa" comes last because it is longer.
    EXPECT_EQ(stringDictionary(byteStringKernel, typeword::make(SqlTypeId::JSON), {}, {"b", "aa", "a", "b"}), (std::vector<std::string>{"a", "b", "aa"}));
    EXPECT_EQ(stringDictionary(textKernel, text, {}, {"b", "aa", "a"}), (std::vector<std::string>{"a", "aa", "b"}));
    std::string longA(40, 'x'), longB = longA + "y";
    // The two long strings agree in their first 40 bytes, so the order depends on the out-of-line
    // bytes up to the end. longB occurs twice at different addresses and must still merge into one
    // entry.
    EXPECT_EQ(stringDictionary(textKernel, text, {}, {longB, "xxxx", longA, longB}), (std::vector<std::string>{"xxxx", longA, longB}));

    Collation packed = parseCollationName("en_US_CI");
    std::vector<std::string> folded = stringDictionary(textKernel, text, KernelCollation::packed(packed), {"B", "a", "A", "b"});
    // Case does not merge entries: "a" and "A" stay apart although the collation treats them as
    // equal.
    ASSERT_EQ(folded.size(), 4u);
    // Only the lower-cased letters are checked, which leaves the order within a pair open.
    EXPECT_EQ(std::string(1, static_cast<char>(std::tolower(folded[0][0]))), "a");
    EXPECT_EQ(std::tolower(folded[0][0]), std::tolower(folded[1][0]));
    EXPECT_EQ(std::tolower(folded[2][0]), 'b');
    EXPECT_EQ(std::tolower(folded[3][0]), 'b');
    ResolvedCollation resolved = resolveCollation(packed);
    std::vector<uint8_t> block = stringBlock(folded, false);
    RuntimeString b = constantString("b");
    // Two entries of the letter a come first, so the pair of b starts at position 2. The result is
    // equal no matter which case stands there, since lookup compares by the collation alone.
    EXPECT_EQ(textKernel.lookup(text, KernelCollation::resolved(resolved), block.data(), &b, false), lookupResult(2, LookupClass::equal));
}
//---------------------------------------------------------------------------
TEST(StringKernels, TextSummaryKeepsFifteenBytes) {
    TypeWord text = typeword::make(SqlTypeId::Text);
    std::string small = "abc", large(40, 'q');
    StringColumn column = makeStringColumn({large, small}, {}, {});
    std::vector<uint8_t> values;
    bool hasNull;
    uint32_t count = textKernel.buildDictionary(text, {}, column.column.chunk, values, hasNull);
    ValueSummary summary = textKernel.summarize(text, {}, column.column.chunk, values.data(), count);
    EXPECT_EQ(summary.min[0], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(summary.min + 1), 3), "abc");
    // A text bound is a length byte followed by up to 15 bytes. The 40-byte maximum is cut to its
    // first 15, and the length byte gives the bytes kept, not the length of the value.
    EXPECT_EQ(summary.max[0], 15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(summary.max + 1), 15), std::string(15, 'q'));
    struct Case {
        std::string constant;
        SummaryClass expected;
    };
    // Fifty times q sorts after the real maximum of forty, but it agrees with the 15 bytes kept,
    // so within is the only answer the bound allows. "ab" is a proper prefix of the minimum and
    // lies below, and "r" already differs in its first byte.
    const Case cases[] = {{std::string(50, 'q'), SummaryClass::within}, {"ab", SummaryClass::below}, {"abc", SummaryClass::within}, {"r", SummaryClass::above}, {"", SummaryClass::below}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.constant);
        RuntimeString constant = constantString(c.constant);
        EXPECT_EQ(textKernel.classify(text, {}, summary, &constant), c.expected);
    }
    ValueSummary empty = textKernel.summarize(text, {}, {}, nullptr, 0);
    // Without values the minimum is the one-byte string 2 and the maximum the one-byte string 1.
    // This range is inverted, so no constant can lie in it.
    EXPECT_EQ(empty.min[0], 1);
    EXPECT_EQ(empty.min[1], 2);
    EXPECT_EQ(empty.max[0], 1);
    EXPECT_EQ(empty.max[1], 1);
}
//---------------------------------------------------------------------------
TEST(StringKernels, ByteStringClassifyByLengthFirst) {
    TypeWord json = typeword::make(SqlTypeId::JSON);
    StringColumn column = makeStringColumn({"[1,2,3]", "[1,2,30]"}, {}, {});
    std::vector<uint8_t> values;
    bool hasNull;
    uint32_t count = byteStringKernel.buildDictionary(json, {}, column.column.chunk, values, hasNull);
    ValueSummary summary = byteStringKernel.summarize(json, {}, column.column.chunk, values.data(), count);
    uint32_t minLength;
    // Here a bound begins with the length of the value as a 32-bit integer, unlike the single
    // length byte of text bounds.
    std::memcpy(&minLength, summary.min, 4);
    EXPECT_EQ(minLength, 7u);
    // Constants of the bounds' lengths compare their first c - 4 bytes only
    struct Case {
        std::string constant;
        SummaryClass expected;
    };
    // The bounds have lengths 7 and 8. "[1,2,99]" has 8 bytes, so only its first 4 are compared;
    // "[1,2" equals the bound and gives within, although the whole string sorts after the maximum.
    // "[1,3,30]" differs in the fourth byte and is above. "[]" and "[1,2,300]" are decided by
    // their lengths 2 and 9.
    const Case cases[] = {{"[]", SummaryClass::below}, {"[0,2,3]", SummaryClass::below}, {"[1,2,4]", SummaryClass::within}, {"[1,2,99]", SummaryClass::within}, {"[1,3,30]", SummaryClass::above}, {"[1,2,300]", SummaryClass::above}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.constant);
        RuntimeString constant = constantString(c.constant);
        EXPECT_EQ(byteStringKernel.classify(json, {}, summary, &constant), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(StringKernels, LookupInAnEmptyBlock) {
    std::vector<uint8_t> block = stringBlock({}, true);
    RuntimeString constant = constantString("x");
    EXPECT_EQ(textKernel.lookup(typeword::make(SqlTypeId::Text), {}, block.data(), &constant, true), lookupResult(0, LookupClass::after));
}
//---------------------------------------------------------------------------
TEST(StringKernels, MissingLocaleFailsOnceThereAreValues) {
    Collation packed{};
    const char name[] = "zz_QQ";
    // The collation is packed by hand: the upper four bits of the first byte hold the length of
    // the name, so 5 is stored as 0x50, and the name follows without its terminator.
    packed[0] = static_cast<uint8_t>((sizeof(name) - 1) << 4);
    std::memcpy(packed.data() + 1, name, sizeof(name) - 1);
    TypeWord text = typeword::make(SqlTypeId::Text);
    StringColumn column = makeStringColumn({"a", "b"}, {}, {});
    std::vector<uint8_t> values;
    bool hasNull;
    try {
        textKernel.buildDictionary(text, KernelCollation::packed(packed), column.column.chunk, values, hasNull);
        FAIL() << "no exception";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
    }
    // The same collation passes on a chunk without rows, so a kernel must not fail on the locale
    // before there is a value to compare.
    StringColumn none = makeStringColumn({}, {}, {});
    EXPECT_EQ(textKernel.buildDictionary(text, KernelCollation::packed(packed), none.column.chunk, values, hasNull), 0u);
}
//---------------------------------------------------------------------------
}
