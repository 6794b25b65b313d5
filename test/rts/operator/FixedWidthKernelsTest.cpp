/*
 * Checks the dictionary kernels for fixed-width columns, and the empty kernel, against results
 * from plain scalar code or written out by hand. runRandomCases draws rows, NULL flags and probes
 * for the mixes of row count, null layout and NULL fraction and hands them to
 * expectKernelMatchesReference. There the outputs feed one another: buildDictionary yields sorted
 * distinct values and their count, encode, summarize and the lookup block work from these, and
 * classify reads the summary. The order of the steps matters for that reason, and a failed ASSERT
 * on the dictionary ends the helper before later steps use it. The other tests pin single edge
 * cases.
 */
#include "rts/operator/FixedWidthKernels.hpp"
#include "infra/util/Int128Logic.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "test/rts/operator/ColumnKernelTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace fixedwidthkernelstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::kerneltestsupport;
//---------------------------------------------------------------------------
/// A value of type T at entry i of packed values
template <class T>
T entryAt(const uint8_t* values, size_t i) {
    // Copies the bytes out because a byte buffer gives no promise that offset i * sizeof(T) is
    // aligned for T. The caller must keep i below the number of packed values, as nothing here
    // checks it.
    T value;
    std::memcpy(&value, values + i * sizeof(T), sizeof(T));
    return value;
}
//---------------------------------------------------------------------------
/// Runs every operation of a fixed-width kernel on the rows and compares
/// with a scalar reference: a sorted, deduplicated copy of the non-NULL
/// rows under compare, lower bounds and classes computed from it
template <class T, class Compare>
void expectKernelMatchesReference(const ColumnKernel& kernel, const std::vector<T>& rows, const std::vector<bool>& isNull, NullLayout layout, Compare compare, const std::vector<T>& probes) {
    auto n = static_cast<uint32_t>(rows.size());
    TestColumn column = makeColumn(rows.data(), n, sizeof(T), isNull, layout);
    auto before = [&](const T& a, const T& b) { return compare(a, b) < 0; };

    bool referenceNull;
    std::vector<T> reference = referenceDictionary(rows, isNull, layout, compare, [&](const T& a, const T& b) { return compare(a, b) == 0; }, referenceNull);
    // Counts the entries that come before value, so the result runs from 0 to reference.size(),
    // and the upper end means that all entries are smaller. With entries {1, 5}, the value 1 gives
    // 0, 3 gives 1 and 9 gives 2.
    auto lowerBound = [&](const T& value) { return static_cast<uint32_t>(std::partition_point(reference.begin(), reference.end(), [&](const T& entry) { return before(entry, value); }) - reference.begin()); };

    // A reused vector that is larger than needed keeps its size
    std::vector<uint8_t> values(3, 0xAB);
    // Starts as the opposite of the expected answer, so a kernel that leaves the flag untouched
    // fails the check below.
    bool hasNull = !referenceNull;
    uint32_t count = kernel.buildDictionary(0, {}, column.chunk, values, hasNull);
    // The steps below index both values and reference by count, so a wrong count has to end the
    // helper here.
    ASSERT_EQ(count, reference.size());
    EXPECT_EQ(hasNull, referenceNull);
    // The bool kernel needs room for its two values only
    EXPECT_GE(values.size(), sizeof(T) == 1 ? 3 : std::max<size_t>(3, rows.size() * sizeof(T)));
    // Uses compare and not the bytes, since values that count as equal can differ in their bits,
    // as NaNs of either sign do, and the kernel may keep a different one of them than the
    // reference.
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(compare(entryAt<T>(values.data(), i), reference[i]), 0) << "entry " << i;

    std::vector<uint32_t> codes(n);
    for (bool checkNulls : {false, true}) {
        kernel.encode(0, {}, column.chunk, values.data(), count, codes.data(), checkNulls);
        for (uint32_t row = 0; row < n; ++row) {
            // A NULL row gets the code count, one past the last entry, but only when checkNulls is
            // set. Otherwise the value stored under the NULL is encoded by its lower bound like
            // any other. With entries {1, 5} and a NULL row holding 3, the code is 2 with the
            // check and 1 without it.
            uint32_t expected = (checkNulls && layout.present && isNull[row]) ? count : lowerBound(rows[row]);
            ASSERT_EQ(codes[row], expected) << "row " << row << (checkNulls ? " checking NULLs" : "");
        }
    }

    ValueSummary summary = kernel.summarize(0, {}, column.chunk, values.data(), count);
    std::vector<uint8_t> block = fixedBlock(values.data(), count, sizeof(T));
    // Adding the entries themselves makes sure that exact hits and both ends of the summary are
    // tested even if no random probe meets an entry.
    std::vector<T> constants = probes;
    constants.insert(constants.end(), reference.begin(), reference.end());
    for (const T& constant : constants) {
        // The bounds are inclusive, and within does not mean present: with entries {1, 5} the
        // constant 3 is within, and only the lookup tells that it is missing.
        SummaryClass expectedClass = SummaryClass::within;
        if (reference.empty())
            expectedClass = SummaryClass::above;
        else if (compare(constant, reference.front()) < 0)
            expectedClass = SummaryClass::below;
        else if (compare(constant, reference.back()) > 0)
            expectedClass = SummaryClass::above;
        SummaryClass got = kernel.classify(0, {}, summary, &constant);
        // An empty dictionary has no bounds to compare with, so both below and above are accepted
        // and only within is ruled out.
        if (reference.empty())
            ASSERT_NE(got, SummaryClass::within);
        else
            ASSERT_EQ(got, expectedClass);

        uint32_t p = lowerBound(constant);
        // The test for p == count has to come first, as reference[p] does not exist there.
        LookupClass expectedLookup = (p == count) ? LookupClass::after : (compare(constant, reference[p]) == 0 ? LookupClass::equal : LookupClass::before);
        uint64_t result = kernel.lookup(0, {}, block.data(), &constant, false);
        ASSERT_EQ(lookupPosition(result), p);
        ASSERT_EQ(lookupClass(result), expectedLookup);
    }
}
//---------------------------------------------------------------------------
/// The row counts of the random tests: empty, one, around the insertion
/// sort limit, and lengths that are no multiple of a vector step
const uint32_t rowCounts[] = {0, 1, 2, 9, 10, 11, 33, 1001};
//---------------------------------------------------------------------------
/// Random rows, NULL flags and probes for every row count, null layout and
/// NULL fraction, checked against the reference
template <class T, class Draw, class Compare>
void runRandomCases(const ColumnKernel& kernel, Draw&& draw, Compare compare, uint64_t seed) {
    // A fixed seed makes the same rows come up in each run, so a failing case can be repeated.
    std::mt19937_64 random(seed);
    const double nullFractions[] = {0.0, 0.3, 1.0};
    for (uint32_t n : rowCounts) {
        for (const NullLayout& layout : nullLayouts) {
            for (double nullFraction : nullFractions) {
                // Without indicators no row can be NULL, so only the fraction 0 is run for such a
                // layout.
                if (!layout.present && nullFraction > 0) continue;
                for (bool narrow : {false, true}) {
                    SCOPED_TRACE("rows " + std::to_string(n) + ", stride " + std::to_string(layout.stride) + ", NULLs " + std::to_string(nullFraction) + (narrow ? ", narrow" : ", wide"));
                    std::vector<T> rows(n), probes(20);
                    std::vector<bool> isNull(n);
                    for (uint32_t row = 0; row < n; ++row) {
                        rows[row] = draw(random, narrow);
                        // The draw lies in [0, 1), so fraction 0.0 marks no row and 1.0 marks each
                        // one. A NULL row keeps its drawn value, which the encode pass without
                        // NULL checks is compared on.
                        isNull[row] = std::uniform_real_distribution<double>(0, 1)(random) < nullFraction;
                    }
                    // Narrow probes come from the same few values as narrow rows and so tend to
                    // hit entries, while wide ones tend to fall between or outside them.
                    for (auto& probe : probes) probe = draw(random, narrow);
                    expectKernelMatchesReference(kernel, rows, isNull, layout, compare, probes);
                }
            }
        }
    }
}
//---------------------------------------------------------------------------
/// Three-way comparison of integers
template <class T>
int32_t compareInts(const T& a, const T& b) {
    // Subtracting instead would overflow or wrap for values far apart, such as the smallest and
    // largest int64_t; the two comparisons give -1, 0 or 1 for any pair.
    return (a > b) - (a < b);
}
//---------------------------------------------------------------------------
/// An integer over the whole range with its extremes often, or from a
/// narrow range (many duplicates) around a random centre
template <class T>
T drawInteger(std::mt19937_64& random, bool narrow) {
    uint64_t r = random();
    // Gives the twelve values from -3 to 8. For an unsigned T the -3 wraps, so the set becomes the
    // three largest values and 0 to 8, which joins both ends of the order in one small set. With
    // 1001 rows nearly all are duplicates.
    if (narrow) return static_cast<T>(static_cast<T>(-3) + static_cast<T>(r % 12));
    // Two of the eight cases are the limits of T, so about a quarter of the wide draws are
    // extremes and come up repeatedly.
    switch (r % 8) {
        case 0: return std::numeric_limits<T>::min();
        case 1: return std::numeric_limits<T>::max();
        case 2: return static_cast<T>(r >> 40);
        // Shifts out the three bits that chose the case; if they stayed, the lowest bits of the
        // result could only be 3 to 7.
        default: return static_cast<T>(r >> 3);
    }
}
//---------------------------------------------------------------------------
TEST(FixedWidthKernels, IntegerLikeKernelsMatchTheReference) {
    runRandomCases<int16_t>(smallIntKernel, drawInteger<int16_t>, compareInts<int16_t>, 1);
    runRandomCases<uint32_t>(uInt32Kernel, drawInteger<uint32_t>, compareInts<uint32_t>, 2);
    runRandomCases<int32_t>(integerKernel, drawInteger<int32_t>, compareInts<int32_t>, 3);
    runRandomCases<uint64_t>(uInt64Kernel, drawInteger<uint64_t>, compareInts<uint64_t>, 4);
    runRandomCases<int64_t>(bigIntKernel, drawInteger<int64_t>, compareInts<int64_t>, 5);
}
//---------------------------------------------------------------------------
TEST(FixedWidthKernels, BoolKernelMatchesTheReference) {
    // A narrow draw is always true, so the dictionary then has at most the one entry 1; a wide
    // draw takes the lowest random bit and so mixes both values.
    runRandomCases<uint8_t>(boolKernel, [](std::mt19937_64& random, bool narrow) { return static_cast<uint8_t>(narrow ? 1 : random() & 1); }, compareInts<uint8_t>, 6);
}
//---------------------------------------------------------------------------
TEST(FixedWidthKernels, ComparedKernelsMatchTheReference) {
    // Values that need care in an order: NaN, which the built-in operators leave unordered, two
    // zeros that differ only in sign, the infinities, and very small and very large magnitudes.
    const double specials[] = {std::nan(""), -0.0, 0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e-300, -1e300};
    runRandomCases<double>(
        doubleKernel,
        [&](std::mt19937_64& random, bool narrow) {
            uint64_t r = random();
            // About one draw in five is special in both modes, so the larger cases also hold
            // duplicates of these values.
            if (r % 5 == 0) return specials[(r >> 8) % 7];
            // Narrow gives the nine multiples of 0.5 from -2.0 to 2.0. Wide scales a random signed
            // 64-bit integer by 2^-40, so magnitudes reach up to 2^23 and most values have a
            // fraction.
            return narrow ? static_cast<double>(static_cast<int>(r % 9) - 4) * 0.5 : std::ldexp(static_cast<double>(static_cast<int64_t>(r)), -40);
        },
        [](const double& a, const double& b) { return DoubleRuntime::compare(a, b); }, 7);
    runRandomCases<int128>(
        bigNumericKernel,
        [](std::mt19937_64& random, bool narrow) {
            // The upper 64 bits range from -3 to 3 and the lower ones from 0 to 2, which makes 21
            // values, many of them differing in one half only. A kernel that looked at just one
            // half would merge or misplace them.
            if (narrow) return static_cast<int128>((static_cast<unsigned __int128>(static_cast<uint64_t>(static_cast<int64_t>(random() % 7) - 3)) << 64) | (random() % 3));
            return static_cast<int128>((static_cast<unsigned __int128>(random()) << 64) | random());
        },
        [](const int128& a, const int128& b) { return BigNumericRuntime::compare(a, b); }, 8);
    runRandomCases<IntervalValue>(
        intervalKernel,
        [](std::mt19937_64& random, bool narrow) {
            uint64_t r = random();
            // The remainder minus range is symmetric around zero: range 2 yields -2 to 2. The
            // other two fields stay within -2 to 2 in both modes, so narrow rows have at most 125
            // combinations and 1001 rows must repeat some.
            int range = narrow ? 2 : 1000000;
            return IntervalValue{static_cast<int64_t>(r % (2 * range + 1)) - range, static_cast<int32_t>((r >> 20) % 5) - 2, static_cast<int32_t>((r >> 30) % 5) - 2};
        },
        [](const IntervalValue& a, const IntervalValue& b) { return IntervalRuntime::compareInterval(a, b); }, 9);
}
//---------------------------------------------------------------------------
TEST(FixedWidthKernels, ThreeMillionRowsWithNulls) {
    std::mt19937_64 random(10);
    uint32_t n = 3000000;
    std::vector<int64_t> rows(n);
    std::vector<bool> isNull(n);
    for (uint32_t row = 0; row < n; ++row) {
        // Skewed: most values in a small range, some anywhere
        uint64_t r = random();
        // Three rows in four fall between -50000 and 49999; r = 100001, for instance, gives
        // -49999. As 100000 is a multiple of 4, remainders divisible by 4 go to the other branch,
        // which leaves 75,000 possible values in the small range. The remaining rows take all 64
        // bits as a signed number.
        rows[row] = (r % 4) ? static_cast<int64_t>(r % 100000) - 50000 : static_cast<int64_t>(r);
        // The top four bits are all zero in about one row of sixteen, so roughly 187,500 rows are
        // NULL.
        isNull[row] = (r >> 60) == 0;
    }
    // Tests both sides of each edge of the dense range, its middle and the limits of the type.
    std::vector<int64_t> probes = {std::numeric_limits<int64_t>::min(), -50001, -50000, 0, 49999, 50000, std::numeric_limits<int64_t>::max()};
    expectKernelMatchesReference(bigIntKernel, rows, isNull, {true, 1, 0}, compareInts<int64_t>, probes);
}
//---------------------------------------------------------------------------
/// Builds the dictionary of rows without NULLs
template <class T>
std::vector<T> dictionaryOf(const ColumnKernel& kernel, const std::vector<T>& rows) {
    TestColumn column = makeColumn(rows.data(), static_cast<uint32_t>(rows.size()), sizeof(T), {}, {});
    std::vector<uint8_t> values;
    // Starts true so that the check below proves that the kernel cleared it.
    bool hasNull = true;
    uint32_t count = kernel.buildDictionary(0, {}, column.chunk, values, hasNull);
    EXPECT_FALSE(hasNull);
    // Only the first count entries are read, since the kernel may leave the buffer larger than the
    // dictionary, with room for all rows.
    std::vector<T> result(count);
    for (uint32_t i = 0; i < count; ++i) result[i] = entryAt<T>(values.data(), i);
    return result;
}
//---------------------------------------------------------------------------
TEST(FixedWidthKernels, SignednessDecidesTheOrder) {
    EXPECT_EQ(dictionaryOf<int16_t>(smallIntKernel, {5, -3, 5, -32768, 32767}), (std::vector<int16_t>{-32768, -3, 5, 32767}));
    EXPECT_EQ(dictionaryOf<int32_t>(integerKernel, {2147483647, 0, -2147483647 - 1, -1}), (std::vector<int32_t>{-2147483647 - 1, -1, 0, 2147483647}));
    // The same 32 bits, 0x80000000, sort last as an unsigned number here and first as a signed one
    // in the next check, so the two kernels cannot share one comparison.
    EXPECT_EQ(dictionaryOf<uint32_t>(uInt32Kernel, {0x80000000u, 1}), (std::vector<uint32_t>{1, 0x80000000u}));
    EXPECT_EQ(dictionaryOf<int32_t>(integerKernel, {static_cast<int32_t>(0x80000000u), 1}), (std::vector<int32_t>{static_cast<int32_t>(0x80000000u), 1}));
    EXPECT_EQ(dictionaryOf<uint64_t>(uInt64Kernel, {uint64_t(1) << 63, 5, 4}), (std::vector<uint64_t>{4, 5, uint64_t(1) << 63}));
}
//---------------------------------------------------------------------------
TEST(FixedWidthKernels, SummaryBoundsAreWidenedBySignedness) {
    struct Case {
        const char* name;
        const ColumnKernel& kernel;
        std::vector<uint8_t> values;
        uint32_t count;
        // The expected low 64 bits of the bound; the high 64 bits are checked to be zero for all
        // cases.
        uint64_t min;
        uint64_t max;
    };
    // Packs the arguments back to back. The type of each one sets its width, hence the explicit
    // casts in the table: int16_t(-3) and int16_t(7) make four bytes.
    auto bytesOf = [](auto... values) {
        std::vector<uint8_t> bytes;
        (bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&values), reinterpret_cast<const uint8_t*>(&values) + sizeof(values)), ...);
        return bytes;
    };
    // Signed values are sign-extended to 64 bits, so the smallint -3 becomes 0xFFFFFFFFFFFFFFFD,
    // while the uint32 0x80000000 gets zeros above it. Without values the bounds are crossed,
    // minimum 1 and maximum 0, so that no constant can lie between them.
    const Case cases[] = {
        {"smallint", smallIntKernel, bytesOf(int16_t(-3), int16_t(7)), 2, static_cast<uint64_t>(int64_t(-3)), 7},
        {"integer", integerKernel, bytesOf(int32_t(-2147483647 - 1)), 1, static_cast<uint64_t>(int64_t(-2147483647 - 1)), static_cast<uint64_t>(int64_t(-2147483647 - 1))},
        {"uint32", uInt32Kernel, bytesOf(uint32_t(1), uint32_t(0x80000000u)), 2, 1, 0x80000000u},
        {"bool", boolKernel, bytesOf(uint8_t(0), uint8_t(1)), 2, 0, 1},
        {"empty integer", integerKernel, {}, 0, 1, 0},
        {"empty uint64", uInt64Kernel, {}, 0, 1, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The chunk is empty, so the bounds have to come from the dictionary values alone.
        ValueSummary summary = c.kernel.summarize(0, {}, {}, c.values.data(), c.count);
        EXPECT_EQ(entryAt<uint64_t>(summary.min, 0), c.min);
        // Sign extension ends at 64 bits: the upper word stays zero even when the bound is
        // negative.
        EXPECT_EQ(entryAt<uint64_t>(summary.min, 1), 0u);
        EXPECT_EQ(entryAt<uint64_t>(summary.max, 0), c.max);
        EXPECT_EQ(entryAt<uint64_t>(summary.max, 1), 0u);
    }
    // The crossed bounds of an empty dictionary are doubles here, 1.0 and 0.0, and not the integer
    // bit patterns. The null pointer goes with count 0, so there is nothing to read.
    ValueSummary empty = doubleKernel.summarize(0, {}, {}, nullptr, 0);
    EXPECT_EQ(entryAt<double>(empty.min, 0), 1.0);
    EXPECT_EQ(entryAt<double>(empty.max, 0), 0.0);
    ValueSummary emptyInterval = intervalKernel.summarize(0, {}, {}, nullptr, 0);
    EXPECT_EQ(entryAt<uint64_t>(emptyInterval.min, 0), 1u);
    EXPECT_EQ(entryAt<uint64_t>(emptyInterval.min, 1), 0u);
}
//---------------------------------------------------------------------------
TEST(FixedWidthKernels, BoolOnlyTrueAndNullRows) {
    // The only false row is the NULL one, so its stored 0 must not enter the dictionary.
    std::vector<uint8_t> rows = {1, 1, 0, 1};
    std::vector<bool> isNull = {false, false, true, false};
    TestColumn column = makeColumn(rows.data(), 4, 1, isNull, {true, 1, 0});
    std::vector<uint8_t> values;
    bool hasNull = false;
    ASSERT_EQ(boolKernel.buildDictionary(0, {}, column.chunk, values, hasNull), 1u);
    EXPECT_TRUE(hasNull);
    EXPECT_EQ(values[0], 1);
    std::vector<uint32_t> codes(4);
    boolKernel.encode(0, {}, column.chunk, values.data(), 1, codes.data(), true);
    // The NULL row gets count, which is 1, while true has code 0 as the only entry. A code is a
    // position in the dictionary and not the bool itself.
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 0, 1, 0}));
}
//---------------------------------------------------------------------------
TEST(FixedWidthKernels, DoubleKeepsOneNaNLast) {
    // The two NaNs, given with opposite signs, must end up as one entry that sorts after all
    // numbers.
    std::vector<double> rows = {1.0, std::nan(""), -0.5, -std::nan("")};
    std::vector<double> dictionary = dictionaryOf<double>(doubleKernel, rows);
    ASSERT_EQ(dictionary.size(), 3u);
    EXPECT_EQ(dictionary[0], -0.5);
    EXPECT_EQ(dictionary[1], 1.0);
    EXPECT_TRUE(std::isnan(dictionary[2]));
    std::vector<uint8_t> block = fixedBlock(dictionary.data(), 3, 8);
    double nan = std::nan(""), two = 2.0, zero = 0.0;
    EXPECT_EQ(doubleKernel.lookup(0, {}, block.data(), &nan, false), lookupResult(2, LookupClass::equal));
    // 2.0 is greater than each number in the dictionary, yet NaN still follows it, so the answer
    // is before entry 2 and not after the end.
    EXPECT_EQ(doubleKernel.lookup(0, {}, block.data(), &two, false), lookupResult(2, LookupClass::before));
    EXPECT_EQ(doubleKernel.lookup(0, {}, block.data(), &zero, false), lookupResult(1, LookupClass::before));
}
//---------------------------------------------------------------------------
TEST(FixedWidthKernels, LookupPositionsAndClasses) {
    std::vector<int32_t> entries = {-10, 0, 10, 20};
    std::vector<uint8_t> block = fixedBlock(entries.data(), 4, 4);
    struct Case {
        int32_t constant;
        uint64_t result;
    };
    // The position is the number of smaller entries. 5 has -10 and 0 below it and gets position 2,
    // before the entry 10; 21 is past all four entries and gets position 4 with after.
    const Case cases[] = {{-11, lookupResult(0, LookupClass::before)}, {-10, lookupResult(0, LookupClass::equal)}, {5, lookupResult(2, LookupClass::before)}, {20, lookupResult(3, LookupClass::equal)}, {21, lookupResult(4, LookupClass::after)}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.constant);
        EXPECT_EQ(integerKernel.lookup(0, {}, block.data(), &c.constant, true), c.result);
    }
    // Without entries position 0 is already the end, so -11, which came before entry 0 above, is
    // now after.
    std::vector<uint8_t> empty = fixedBlock(nullptr, 0, 4);
    EXPECT_EQ(integerKernel.lookup(0, {}, empty.data(), &cases[0].constant, false), lookupResult(0, LookupClass::after));
}
//---------------------------------------------------------------------------
TEST(FixedWidthKernels, EmptyKernelTreatsAllValuesAsEqual) {
    struct Case {
        const char* name;
        std::vector<bool> isNull;
        NullLayout layout;
        uint32_t count;
        bool hasNull;
        std::vector<uint32_t> codes;
    };
    // The count is 1 as soon as one row is not NULL and 0 otherwise. A NULL row gets code 1 even
    // in the all-NULL case, where count is 0, so unlike in the other kernels the NULL code is not
    // simply count.
    const Case cases[] = {
        {"no rows", {}, {}, 0, false, {}},
        {"rows without indicators", {false, false}, {}, 1, false, {0, 0}},
        {"all NULL", {true, true}, {true, 3, 2}, 0, true, {1, 1}},
        {"some NULL", {true, false, true}, {true, 1, 0}, 1, true, {1, 0, 1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rows(c.isNull.size());
        TestColumn column = makeColumn(rows.data(), static_cast<uint32_t>(rows.size()), 1, c.isNull, c.layout);
        std::vector<uint8_t> values;
        bool hasNull = !c.hasNull;
        EXPECT_EQ(emptyKernel.buildDictionary(0, {}, column.chunk, values, hasNull), c.count);
        EXPECT_EQ(hasNull, c.hasNull);
        // One zero byte has to be there even when the dictionary has no entries.
        ASSERT_GE(values.size(), 1u);
        EXPECT_EQ(values[0], 0);
        // 7 is no valid code here, so a row that encode skipped stands out.
        std::vector<uint32_t> codes(rows.size(), 7);
        emptyKernel.encode(0, {}, column.chunk, values.data(), c.count, codes.data(), true);
        EXPECT_EQ(codes, c.codes);
        // Without the check a NULL row counts as the one value and gets 0; the codes of the first
        // pass must be overwritten.
        emptyKernel.encode(0, {}, column.chunk, values.data(), c.count, codes.data(), false);
        EXPECT_EQ(codes, std::vector<uint32_t>(rows.size(), 0));
    }
    ValueSummary summary = emptyKernel.summarize(0, {}, {}, nullptr, 0);
    uint8_t zero[32] = {};
    EXPECT_EQ(std::memcmp(&summary, zero, 32), 0);
    uint8_t constant = 0;
    // The zero summary, though made from no values, still answers within, where the other kernels
    // must not for an empty dictionary.
    EXPECT_EQ(emptyKernel.classify(0, {}, summary, &constant), SummaryClass::within);
    // The block is null, so the answer has to come without reading it.
    EXPECT_EQ(emptyKernel.lookup(0, {}, nullptr, &constant, false), lookupResult(0, LookupClass::equal));
}
//---------------------------------------------------------------------------
}
