/*
 * Generates random columns, compresses them into blocks and checks the block's size, scan results
 * and unpacked values against the uncompressed data. In each round the generator fills columns and
 * a shared string heap, the builder picks a kind per column, and that choice is compared with the
 * smallest region computed independently here. Random predicate sets then run over the block and
 * over the plain vectors, and the surviving rows, as well as a random range, are unpacked and
 * compared. Long strings are heap offsets in the plain columns but absolute addresses in
 * constants, so the heap must not move once its base has been taken.
 */
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/selection/block/BlockUnpack.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/TypeLogic.hpp"
#include "infra/util/Collation.hpp"
#include "BlockTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <set>
//---------------------------------------------------------------------------
// Random blocks of every physical class, built, filtered and unpacked, and
// checked against a plain evaluation over the uncompressed vectors by the
// types' own selection primitives
//---------------------------------------------------------------------------
namespace talvo::blocktest::property {
namespace {
//---------------------------------------------------------------------------
using namespace block;
//---------------------------------------------------------------------------
/// A column type of the test
struct ColumnKind {
    /// The type id
    SqlTypeId id;
    /// Short strings only (text)
    bool shortStrings = false;
    /// The bit length of bit(n)
    uint32_t length = 0;
};
/// A generated column: its plain values, NULL flags and strings
struct GeneratedColumn {
    /// The type
    TypeWord type;
    /// The plain values at the class width
    std::vector<uint8_t> values;
    /// Row i is NULL
    std::vector<bool> isNull;
    /// The physical class
    uint8_t physicalClass;
    /// The kind it was generated as
    ColumnKind kind;
    /// The distinct non-NULL values seen, for constants
    std::vector<std::vector<uint8_t>> samples;
};
//---------------------------------------------------------------------------
/// The column types covered: every physical class, bit strings among the strings
const ColumnKind columnKinds[] = {{SqlTypeId::Bool}, {SqlTypeId::SmallInt}, {SqlTypeId::Integer}, {SqlTypeId::BigInt}, {SqlTypeId::Date}, {SqlTypeId::Time}, {SqlTypeId::BigNumeric}, {SqlTypeId::Interval}, {SqlTypeId::Double}, {SqlTypeId::Text, true}, {SqlTypeId::Text, false}, {SqlTypeId::Bit, false, 20}, {SqlTypeId::Bit, false, 130}, {SqlTypeId::BitVar}};
//---------------------------------------------------------------------------
/// The generator of the property test
class Generator {
    /// The random source
    std::mt19937_64 random;

    public:
    /// The bytes of the long strings; stringBase is its start
    std::string heap;

    /// Constructor
    explicit Generator(uint64_t seed) : random(seed) { heap.reserve(1 << 22); }
    /// A number in [0, n)
    uint64_t below(uint64_t n) { return random() % n; }
    /// A raw 64-bit word
    uint64_t word() { return random(); }

    /// A string value of the given text, long ones as offsets into the heap
    RuntimeString stringOf(const std::string& text)
    // Inline up to 12 bytes
    {
        // Zero-initialised so that the bytes behind a short text are 0 and equal inline strings
        // are equal in their raw bytes as well.
        RuntimeString value{};
        uint32_t length = static_cast<uint32_t>(text.size());
        value.word0 = length;
        if (length <= RuntimeString::inlineCapacity) {
            std::memcpy(reinterpret_cast<char*>(&value) + 4, text.data(), length);
            return value;
        }
        // A long string keeps its length and first four bytes in word0. The offset is read before
        // the append, so a text added to a heap of 100 bytes gets word1 = 100.
        std::memcpy(reinterpret_cast<char*>(&value) + 4, text.data(), 4);
        value.word1 = heap.size();
        heap += text;
        return value;
    }

    /// The bits of a bit string of the given bit count, derived from v;
    /// the unused bits of the last byte are 0
    static std::string bitsOf(uint32_t bits, int64_t v) {
        std::string bytes((bits + 7) / 8, '\0');
        // The bits depend only on the count and on v, so a repeated v gives a repeated value and
        // the column keeps its intended number of duplicates. For v = 0 the state stays 0 and the
        // bytes are all zero.
        uint64_t state = static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15u;
        for (char& byte : bytes) {
            state ^= state >> 29;
            state *= 0xBF58476D1CE4E5B9u;
            byte = static_cast<char>(state >> 56);
        }
        // For 20 bits there are 3 bytes and the last keeps its low 4 bits (mask 0x0F). With a
        // count of 0 the text is empty, but 0 % 8 skips this line, so back() is not reached.
        if (bits % 8) bytes.back() = static_cast<char>(bytes.back() & ((1u << (bits % 8)) - 1));
        return bytes;
    }

    /// The distinct value number k of a column shape as raw 16 bytes
    void valueOf(const ColumnKind& kind, int64_t base, uint64_t spread, uint64_t k, uint8_t* out)
    // Integers base + k scaled into the spread; doubles from a few forms
    {
        // Clears the full 16 bytes, because narrower classes write only their own width.
        std::memset(out, 0, 16);
        // The multiplication scatters k over the spread, so neighbouring numbers do not give
        // neighbouring values. k = 0 yields base itself, and two different k may meet on the same
        // value.
        int64_t v = base + static_cast<int64_t>(spread ? (k * 2654435761u) % spread : 0);
        if (kind.id == SqlTypeId::Interval) {
            // Some shapes are 64-bit integers sign-extended to 128 bits, on
            // which an integer order agrees with the interval order; the
            // others mix signs across the parts, where it does not
            IntervalValue value{v, 0, 0};
            switch (spread % 3) {
                case 0:
                    // Setting both parts to -1 fills the upper 8 bytes with ones, which is the
                    // sign extension of a negative 64-bit number.
                    if (v < 0) value.days = value.months = -1;
                    break;
                case 1:
                    value.days = static_cast<int32_t>(k % 7) - 3;
                    value.months = static_cast<int32_t>(k % 5) - 2;
                    break;
                default:
                    value.microseconds = v % 1000 - 500;
                    value.days = static_cast<int32_t>(v % 3) - 1;
                    break;
            }
            std::memcpy(out, &value, 16);
            return;
        }
        if (kind.id == SqlTypeId::Bit || kind.id == SqlTypeId::BitVar) {
            std::string text;
            if (kind.id == SqlTypeId::Bit) {
                text = bitsOf(kind.length, v);
            } else {
                // The bit count, then the bits
                uint32_t bits = static_cast<uint32_t>(static_cast<uint64_t>(v) % 101);
                text.assign(reinterpret_cast<const char*>(&bits), 4);
                text += bitsOf(bits, v);
            }
            RuntimeString value = stringOf(text);
            std::memcpy(out, &value, 16);
            return;
        }
        const bool shortStrings = kind.shortStrings;
        switch (static_cast<uint8_t>(physicalClassOf(typeword::make(kind.id)))) {
            case 0: out[0] = static_cast<uint8_t>(v & 1); break;
            case 1: storeLow(out, static_cast<uint64_t>(static_cast<int16_t>(v)), 2); break;
            case 2: storeLow(out, static_cast<uint64_t>(static_cast<int32_t>(v)), 4); break;
            case 3: storeLow(out, static_cast<uint64_t>(v), 8); break;
            case 4: storeLow(out, static_cast<uint64_t>(static_cast<uint32_t>(v)), 4); break;
            case 5: storeLow(out, static_cast<uint64_t>(v), 8); break;
            case 6: {
                // Large spreads put v into the upper half and k into the lower, which gives
                // numbers that mostly do not fit 64 bits. Smaller spreads give sign-extended
                // 64-bit values that a truncated kind can hold.
                __int128 wide = (spread > (uint64_t(1) << 40)) ? (static_cast<__int128>(v) << 64) + k : static_cast<__int128>(v);
                std::memcpy(out, &wide, 16);
                break;
            }
            case 7: {
                // Half-float exact, float exact, or arbitrary doubles; NaN sometimes
                double d;
                // The spread is fixed for a column, so the rows of one column share a form and the
                // column as a whole can qualify for a narrower float.
                switch (spread % 4) {
                    case 0: d = static_cast<double>(v % 2000) * 0.5 + 1.0; break;
                    case 1: d = static_cast<double>(static_cast<float>(static_cast<double>(v) * 0.001)); break;
                    case 2: d = static_cast<double>(v) / 7.0; break;
                    default: d = (k % 17 == 3) ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(v) * 1e-3; break;
                }
                std::memcpy(out, &d, 8);
                break;
            }
            default: {
                std::string text = "s" + std::to_string(v);
                // The suffix has 20, 9 or 2 letters depending on v, so one column mixes inline and
                // heap strings. A negative v that is not a multiple of 3 takes the 2-letter
                // branch.
                if (!shortStrings) text.append(v % 3 == 0 ? 20 : (v % 3 == 1 ? 9 : 2), static_cast<char>('a' + v % 26));
                // The cut at 12 bytes keeps short-string columns inline; long numbers that differ
                // only after that point become equal.
                RuntimeString value = stringOf(text.substr(0, shortStrings ? 12 : text.size()));
                std::memcpy(out, &value, 16);
                break;
            }
        }
    }

    /// A random column of T rows
    GeneratedColumn column(const ColumnKind& kind, uint32_t rows, bool nullable)
    // Shapes: constant, few distinct, narrow, wide; NULLs none, some or all
    {
        GeneratedColumn column;
        column.type = typeword::make(kind.id, kind.length, 0, nullable);
        column.physicalClass = static_cast<uint8_t>(physicalClassOf(column.type));
        column.kind = kind;
        uint32_t width = physicalClassSizes[column.physicalClass];
        uint64_t distinct;
        uint64_t spread;
        int64_t base;
        // distinct is an upper bound on the different values, spread limits their distance from
        // base, and base may be negative. With distinct = 1 the only k is 0, so the column is
        // constant.
        switch (below(5)) {
            case 0: distinct = 1; spread = 1; base = static_cast<int64_t>(below(200)) - 100; break;
            case 1: distinct = 1 + below(20); spread = 1 + below(300); base = static_cast<int64_t>(below(1000)) - 500; break;
            case 2: distinct = 1 + below(400); spread = 200 + below(70000); base = static_cast<int64_t>(below(100000)) - 50000; break;
            case 3: distinct = rows; spread = uint64_t(1) << (8 + below(50)); base = static_cast<int64_t>(word()) >> (1 + below(40)); break;
            default: distinct = rows; spread = 100 + below(400); base = 0; break;
        }
        // One nullable column in six is entirely NULL. The others draw 0 to 29 percent, so a
        // nullable column may also end up without a NULL.
        uint32_t nullPercent = nullable ? static_cast<uint32_t>(below(6) == 0 ? 100 : below(30)) : 0;
        column.values.assign(static_cast<size_t>(rows) * width, 0);
        column.isNull.assign(rows, false);
        uint8_t value[16];
        for (uint32_t row = 0; row < rows; ++row) {
            column.isNull[row] = below(100) < nullPercent;
            // NULL rows receive a value too, so code that overlooks the flag compares real data
            // and yields a visible difference.
            valueOf(kind, base, spread, below(distinct), value);
            std::memcpy(column.values.data() + static_cast<size_t>(row) * width, value, width);
            // Samples are taken from the first 64 non-NULL rows; an all-NULL column has none, and
            // pickConstant then makes up a value.
            if (!column.isNull[row] && column.samples.size() < 64) column.samples.emplace_back(value, value + width);
        }
        return column;
    }
};
//---------------------------------------------------------------------------
/// The kinds a column may use (the builder never produces others)
bool kindAllowed(const GeneratedColumn& column, uint8_t kind)
// The table of the format; intervals, whose order is not an integer
// order, never take the truncated kinds
{
    const uint8_t physicalClass = column.physicalClass;
    // Tested before the class, because intervals share physical class 6 with the wide integers but
    // allow fewer kinds.
    if (column.kind.id == SqlTypeId::Interval) return kind == 0 || (kind >= 8 && kind <= 10) || kind == 14 || kind == 15 || (kind >= 23 && kind <= 25);
    if (physicalClass <= 5) return kind <= 10 || (kind >= 14 && kind <= 25);
    if (physicalClass == 6) return kind <= 4 || (kind >= 8 && kind <= 10) || (kind >= 14 && kind <= 19) || (kind >= 23 && kind <= 25);
    if (physicalClass == 7) return kind == 0 || kind == 2 || kind == 3 || (kind >= 8 && kind <= 10) || kind == 14 || kind == 15 || kind == 17 || kind == 18 || (kind >= 23 && kind <= 25);
    return kind == 0 || (kind >= 8 && kind <= 15) || (kind >= 23 && kind <= 28);
}
//---------------------------------------------------------------------------
/// The width of the bit length of m + h: 1, 2, 4, or 0 beyond 32 bits
uint32_t widthFor(uint64_t m, bool hasNull)
// As the storage-width rule prices codes, offsets and unsigned values
{
    // Returns early for 0, which needs one byte with or without a NULL and would wrap below zero
    // in the next test.
    if (!m) return 1;
    // Subtracting 1 after adding the NULL code also catches the wrap at the top: for m = 2^64 - 1
    // with a NULL the sum is 0, and 0 - 1 is again a huge number.
    if (m + hasNull - 1 > 0xFFFFFFFEu) return 0;
    // A NULL takes one more code above m: m = 255 fits one byte without NULLs, but with them 256
    // needs 9 bits and hence two bytes.
    unsigned bits = std::bit_width(m + hasNull);
    return bits <= 8 ? 1 : (bits <= 16 ? 2 : 4);
}
//---------------------------------------------------------------------------
/// The smallest region any candidate of the format's rules gives the column
uint64_t smallestRegion(const GeneratedColumn& column, uint64_t stringBase)
// Every candidate priced independently from the distinct values
{
    const uint8_t cls = column.physicalClass;
    const uint32_t width = physicalClassSizes[cls];
    const uint32_t rows = static_cast<uint32_t>(column.isNull.size());
    // The distinct values: strings by their bytes, doubles with -0.0 = 0.0 and NaN = NaN
    std::vector<uint32_t> distinctRows;
    std::set<std::string> seen;
    bool hasNull = false;
    uint64_t stringBytes = 0, longest = 0;
    for (uint32_t row = 0; row < rows; ++row) {
        if (column.isNull[row]) {
            hasNull = true;
            continue;
        }
        const uint8_t* v = column.values.data() + static_cast<size_t>(row) * width;
        std::string key(reinterpret_cast<const char*>(v), width);
        if (cls == 8) {
            RuntimeString value;
            std::memcpy(&value, v, 16);
            // Heap strings are resolved through the base, so equal texts at different offsets
            // count as one value.
            key = value.isInline() ? std::string(reinterpret_cast<const char*>(v) + 4, value.length()) : std::string(reinterpret_cast<const char*>(stringBase + value.word1), value.length());
        } else if (cls == 7) {
            double d;
            std::memcpy(&d, v, 8);
            // The bit pattern is part of the key because the decimal text is rounded to six digits
            // and would merge close values. -0.0 is turned into 0.0 first, and every NaN gets the
            // same key.
            key = std::isnan(d) ? "nan" : std::to_string(d == 0 ? 0.0 : d) + "/" + std::to_string(std::bit_cast<uint64_t>(d == 0 ? 0.0 : d));
        }
        if (!seen.insert(key).second) continue;
        distinctRows.push_back(row);
        if (cls == 8) {
            stringBytes += key.size();
            longest = std::max<uint64_t>(longest, key.size());
        }
    }
    const uint64_t n = distinctRows.size();
    // There is always at least one row, so no distinct value means an all-NULL column. Returning
    // here also keeps the minimum and maximum searches below away from empty lists.
    if (!n && hasNull) return 0;
    // The dictionary is the starting price: a 4-byte count, the entries and one code per row.
    // Strings add n + 1 offsets of 4 bytes. For 100 int32 rows with 3 values this is 4 + 12 + 100
    // = 116 bytes against 400 uncompressed.
    uint64_t best = (cls == 8 ? 4 + 4 * (n + 1) + stringBytes : 4 + n * width) + static_cast<uint64_t>(rows) * widthFor(n, hasNull);
    // A single stored value is possible only without NULLs; a string then costs its bytes plus a
    // 4-byte length.
    if (n == 1 && !hasNull) best = std::min<uint64_t>(best, cls == 8 ? longest + 4 : width);
    // Uncompressed storage has no way to mark a NULL, and for strings it is priced only if each of
    // them fits inline.
    if (!hasNull && (cls != 8 || longest <= 12)) best = std::min<uint64_t>(best, static_cast<uint64_t>(rows) * width);
    auto consider = [&](uint32_t w) {
        if (w) best = std::min<uint64_t>(best, static_cast<uint64_t>(rows) * w);
    };
    std::vector<int64_t> signedValues;
    std::vector<uint64_t> unsignedValues;
    for (uint32_t row : distinctRows) {
        const uint8_t* v = column.values.data() + static_cast<size_t>(row) * width;
        // For 16-byte classes this loads just the low half; class 6 reads its high half separately
        // below.
        signedValues.push_back(loadSigned(v, std::min<uint32_t>(width, 8)));
        unsignedValues.push_back(loadUnsigned(v, std::min<uint32_t>(width, 8)));
    }
    auto signedWidth = [&](int64_t mn, int64_t mx) -> uint32_t {
        for (uint32_t w = 1; w <= 4; w *= 2) {
            // The limit is symmetric, 127 for one byte, so -128 already needs two bytes. That
            // pattern is the NULL sentinel, and it is left out here even for columns without
            // NULLs.
            int64_t limit = static_cast<int64_t>(allOnes(w) >> 1);
            if (mn >= -limit && mx <= limit) return w;
        }
        return 0;
    };
    if (cls == 0 || cls == 4 || cls == 5) {
        uint64_t mn = *std::min_element(unsignedValues.begin(), unsignedValues.end()), mx = *std::max_element(unsignedValues.begin(), unsignedValues.end());
        // Prices the values as they are and then as offsets from the minimum. For dates from 1000
        // to 1200 the maximum needs two bytes, but the span of 200 fits into one.
        consider(widthFor(mx, hasNull));
        consider(widthFor(mx - mn, hasNull));
    } else if (cls >= 1 && cls <= 3) {
        int64_t mn = *std::min_element(signedValues.begin(), signedValues.end()), mx = *std::max_element(signedValues.begin(), signedValues.end());
        consider(signedWidth(mn, mx));
        // Subtracting as unsigned avoids signed overflow; the span from the lowest to the highest
        // bigint is 2^64 - 1, for which widthFor returns 0.
        consider(widthFor(static_cast<uint64_t>(mx) - static_cast<uint64_t>(mn), hasNull));
    } else if (cls == 6 && column.kind.id != SqlTypeId::Interval) {
        bool fits = true;
        int64_t mn = std::numeric_limits<int64_t>::max(), mx = std::numeric_limits<int64_t>::min();
        for (uint32_t row : distinctRows) {
            const uint8_t* v = column.values.data() + 16 * static_cast<size_t>(row);
            int64_t low = loadSigned(v, 8);
            // The number fits 64 bits only if its high half repeats the sign of the low half: 0
            // for non-negative values, all ones for negative ones.
            fits &= loadSigned(v + 8, 8) == (low >> 63);
            mn = std::min(mn, low);
            mx = std::max(mx, low);
        }
        if (fits) {
            uint32_t w = signedWidth(mn, mx);
            // Eight bytes are the fallback, except when a NULL is present and the smallest value
            // equals the 64-bit sentinel, because the two could not be told apart.
            consider(w ? w : ((hasNull && mn == std::numeric_limits<int64_t>::min()) ? 0 : 8));
        }
    } else if (cls == 7) {
        bool half = true, single = true;
        for (uint32_t row : distinctRows) {
            double d;
            std::memcpy(&d, column.values.data() + 8 * static_cast<size_t>(row), 8);
            float f = static_cast<float>(d);
            // The value must survive the trip through float, which rules out NaN, as it is unequal
            // to itself. With NULLs present, negative infinity is ruled out too because it marks
            // NULL.
            single &= static_cast<double>(f) == d && !(hasNull && d == -HUGE_VAL);
            // The lower bound excludes -131008 when there are NULLs, since that is the value the
            // 16-bit NULL pattern decodes to.
            half &= (hasNull ? d > -131008.0 : d >= -131008.0) && d <= 131008.0 && halfFloatValue(encodeHalfFloat(std::bit_cast<uint32_t>(f))) == d;
        }
        if (half)
            consider(2);
        else if (single)
            consider(4);
    }
    return best;
}
//---------------------------------------------------------------------------
/// The region size of the kind the builder chose
uint64_t chosenRegion(const GeneratedColumn& column, const BlockColumn& record, const uint8_t* data)
// From the kind and the region's own counts
{
    const uint32_t rows = static_cast<uint32_t>(column.isNull.size());
    const uint32_t width = physicalClassSizes[column.physicalClass];
    const uint8_t kind = record.compression, plain = plainKind(kind);
    const uint8_t* region = data + record.dataOffset;
    // A single string is stored with its length in front, so the size is 4 plus that length; other
    // classes store one element.
    if (kind == 0) return column.physicalClass == 8 ? 4 + loadUnsigned(region, 4) : width;
    if (kind == 14) return static_cast<uint64_t>(rows) * width;
    if (kind == 15) return 0;
    if (isTruncated(plain) || isOffset(plain)) return static_cast<uint64_t>(rows) * storedWidth(plain);
    uint64_t n = loadUnsigned(region, 4);
    if (column.physicalClass != 8) return 4 + n * width + static_cast<uint64_t>(rows) * codeWidth(plain);
    // Both offset widths are handled, because the size has to be measured for whichever dictionary
    // form was chosen.
    uint32_t offsetWidth = isWideDictionary(plain) ? 8 : 4;
    // The last of the n + 1 offsets is the total length of the string bytes. With n = 3 and 4-byte
    // offsets, the entries start at bytes 4, 8, 12 and 16, and the one at 16 is read.
    return 4 + offsetWidth * (n + 1) + loadUnsigned(region + 4 + n * offsetWidth, offsetWidth) + static_cast<uint64_t>(rows) * codeWidth(plain);
}
//---------------------------------------------------------------------------
/// The rows of [0, rows) that one predicate keeps, by the plain table over
/// the uncompressed vector and SQL's NULL rules
std::vector<bool> plainMatches(const GeneratedColumn& column, const BlockPredicateSpec& spec, const BlockConstants& constants, uint64_t stringBase)
// The same NULL settlement as the block scan, then the type's comparison
{
    const uint32_t rows = static_cast<uint32_t>(column.isNull.size());
    std::vector<bool> keep(rows, false);
    auto comparison = static_cast<BlockComparison>(spec.comparison);
    using enum BlockComparison;
    if (comparison == Never) return keep;
    if (comparison == IsNotNull) {
        for (uint32_t row = 0; row < rows; ++row) keep[row] = !column.isNull[row];
        return keep;
    }
    if (constants.firstIsNull) {
        // Against a NULL constant the ordinary comparisons keep nothing. IsNotDistinctFrom keeps
        // the NULL rows and IsDistinctFrom keeps the others.
        if (comparison == IsDistinctFrom || comparison == IsNotDistinctFrom)
            for (uint32_t row = 0; row < rows; ++row) keep[row] = column.isNull[row] == (comparison == IsNotDistinctFrom);
        return keep;
    }
    // Relies on the enum order: the forms with two bounds must come from BetweenClosed onwards.
    if (comparison >= BetweenClosed && constants.secondIsNull) return keep;
    // Maps to an entry of the primitive table. The two distinct forms behave like inequality and
    // equality once NULLs are settled, and the rest shift down by 2, so comparison 10 uses entry
    // 8.
    uint32_t op = (comparison == Equal || comparison == IsNotDistinctFrom) ? 2 : ((comparison == NotEqual || comparison == IsDistinctFrom) ? 3 : spec.comparison - 2);
    const uint32_t width = physicalClassSizes[column.physicalClass];
    uint8_t packed[32];
    // The primitive reads its constants back to back at the class width, so the second one starts
    // at byte 4 for an int32. Two 16-byte constants fill the buffer exactly.
    std::memcpy(packed, constants.first, width);
    std::memcpy(packed + width, constants.second, width);
    std::vector<uint32_t> out(rows);
    const SelectionPrimitiveTable& table = selectionPrimitivesForType(column.type);
    uint32_t kept = table.range[op](out.data(), column.values.data(), packed, reinterpret_cast<const uint8_t*>(stringBase), column.type, 0, spec.collation, rows);
    for (uint32_t i = 0; i < kept; ++i) keep[out[i]] = true;
    // Has to run after the primitive, which also compared the values lying under NULL rows. With a
    // non-NULL constant, only IsDistinctFrom keeps those rows.
    for (uint32_t row = 0; row < rows; ++row) {
        if (column.isNull[row]) keep[row] = comparison == IsDistinctFrom;
    }
    return keep;
}
//---------------------------------------------------------------------------
/// A constant for a column: a sampled value, a value near one, or an arbitrary one
void pickConstant(Generator& generator, GeneratedColumn& column, uint8_t* out)
// Strings as values with absolute addresses
{
    const uint32_t width = physicalClassSizes[column.physicalClass];
    std::memset(out, 0, 16);
    // Choices 0 and 1 take a sample as it is, so equality often hits; choice 2 shifts it slightly,
    // and choice 3 or a column without samples leads to an arbitrary value.
    uint64_t choice = generator.below(4);
    if (!column.samples.empty() && choice < 3) {
        std::memcpy(out, column.samples[generator.below(column.samples.size())].data(), width);
        // Steps to a neighbouring value and wraps at the class width: a smallint of 32767 plus 1
        // becomes -32768.
        if (choice == 2 && column.physicalClass <= 5) storeLow(out, loadUnsigned(out, width) + (generator.below(2) ? 1 : -1), width);
        if (choice == 2 && column.physicalClass == 7) {
            double d;
            std::memcpy(&d, out, 8);
            // A quarter falls between values spaced 0.5 apart, which tests bounds that the column
            // itself does not contain.
            d += 0.25;
            std::memcpy(out, &d, 8);
        }
        if (choice == 2 && column.kind.id == SqlTypeId::Interval) {
            // A neighbour in one part, or the same microseconds in another shape
            IntervalValue value;
            std::memcpy(&value, out, 16);
            switch (generator.below(3)) {
                case 0: value.microseconds += generator.below(2) ? 1 : -1; break;
                case 1: value.days += generator.below(2) ? 1 : -1; break;
                // Maps months to its bitwise complement, 0 to -1 and 2 to -3, so the result always
                // differs from the sample.
                default: value.months = -value.months - 1; break;
            }
            std::memcpy(out, &value, 16);
        }
    } else if (column.kind.id == SqlTypeId::Interval || column.kind.id == SqlTypeId::Bit || column.kind.id == SqlTypeId::BitVar) {
        // A value of the type in any of its shapes
        generator.valueOf(column.kind, static_cast<int64_t>(generator.below(100000)) - 50000, 1 + generator.below(100000), generator.below(1000), out);
    } else if (column.physicalClass == 8) {
        // Adds 0, 7 or 14 letters, so the constant may be inline or long; "s12345" with 14 letters
        // has 20 bytes and goes to the heap.
        RuntimeString value = generator.stringOf(std::string("s") + std::to_string(generator.below(100000)) + std::string(generator.below(3) * 7, 'q'));
        std::memcpy(out, &value, 16);
    } else if (column.physicalClass == 7) {
        double d = generator.below(10) == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(static_cast<int64_t>(generator.below(4000)) - 2000) * 0.5;
        std::memcpy(out, &d, 8);
    } else {
        uint64_t w = generator.word();
        std::memcpy(out, &w, std::min<uint32_t>(width, 8));
        if (column.physicalClass == 0) out[0] &= 1;
        // Fills the upper half with the sign of the lower, so the wide constant is a 64-bit
        // number.
        if (column.physicalClass == 6) storeLow(out + 8, static_cast<uint64_t>(loadSigned(out, 8) >> 63), 8);
    }
    if (column.physicalClass == 8) {
        // Constants carry absolute addresses
        RuntimeString value;
        std::memcpy(&value, out, 16);
        // Done last, since samples and newly made strings alike hold heap offsets up to this
        // point. Inline strings keep text in word1 and must not be shifted.
        if (!value.isInline()) value.word1 = reinterpret_cast<uint64_t>(generator.heap.data()) + value.word1;
        std::memcpy(out, &value, 16);
    }
}
//---------------------------------------------------------------------------
/// Do two unpacked elements hold the same value?
bool sameElement(const GeneratedColumn& column, const uint8_t* plain, const uint8_t* unpacked, uint64_t stringBase)
// Doubles by their order, strings by their bytes
{
    if (column.physicalClass == 7) {
        double a, b;
        std::memcpy(&a, plain, 8);
        std::memcpy(&b, unpacked, 8);
        // Compared by the type's order rather than by bits, because a dictionary may store -0.0
        // and 0.0 as one entry, and NaN has to equal NaN.
        return DoubleRuntime::compare(a, b) == 0;
    }
    if (column.physicalClass == 8) {
        RuntimeString a, b;
        std::memcpy(&a, plain, 16);
        std::memcpy(&b, unpacked, 16);
        // The plain side still holds an offset and needs the base, while the unpacked element
        // carries a real address and can be viewed directly.
        std::string_view left = a.isInline() ? std::string_view(reinterpret_cast<const char*>(plain) + 4, a.length()) : std::string_view(reinterpret_cast<const char*>(stringBase + a.word1), a.length());
        return left == b.view();
    }
    return std::memcmp(plain, unpacked, physicalClassSizes[column.physicalClass]) == 0;
}
//---------------------------------------------------------------------------
TEST(CompressedBlockPropertyTest, BlocksMatchPlainEvaluation) {
    // The fixed seed makes a failing round repeatable with the same build.
    Generator generator(20240611);
    ResolvedCollation collated = resolveCollation(parseCollationName("en_US_CI"));
    for (uint32_t round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        generator.heap.clear();
        // Every fifth round may have up to 3000 rows and the others up to 300; adding 1 rules out
        // empty blocks.
        const uint32_t rows = 1 + static_cast<uint32_t>(generator.below(round % 5 == 0 ? 3000 : 300));
        const uint32_t columnCount = 1 + static_cast<uint32_t>(generator.below(4));
        std::vector<GeneratedColumn> columns;
        for (uint32_t c = 0; c < columnCount; ++c) columns.push_back(generator.column(columnKinds[generator.below(std::size(columnKinds))], rows, generator.below(2)));
        // Taken after all columns are generated, since their strings grow the heap. Later
        // constants append to it as well, so the base holds only while the heap stays within the
        // capacity reserved by the constructor.
        const uint64_t stringBase = reinterpret_cast<uint64_t>(generator.heap.data());

        // The shared null area of the nullable columns
        std::vector<TypeWord> types;
        std::vector<const void*> vectors;
        uint32_t nullable = 0;
        for (auto& column : columns) nullable += typeword::isNullable(column.type);
        const uint32_t stride = (nullable + 7) / 8;
        // Without nullable columns the stride is 0, and the extra byte keeps the buffer non-empty.
        std::vector<uint8_t> nullArea(static_cast<size_t>(rows) * stride + 1, 0);
        uint32_t nullIndex = 0;
        for (auto& column : columns) {
            types.push_back(column.type);
            vectors.push_back(column.values.data());
            if (!typeword::isNullable(column.type)) continue;
            for (uint32_t row = 0; row < rows; ++row)
                if (column.isNull[row]) nullArea[static_cast<size_t>(row) * stride + (nullIndex >> 3)] |= static_cast<uint8_t>(1u << (nullIndex & 7));
            // Advances for nullable columns only, as the loop skips the others earlier; the third
            // nullable column therefore owns bit 2, whatever its position in the block.
            ++nullIndex;
        }
        // No kind is passed, so the builder chooses by itself, and the checks below judge its
        // choice.
        TestBlock block = buildBlock(types, vectors, nullArea.data(), rows, stringBase);
        ASSERT_EQ(block.block().tupleCount(), rows);
        ASSERT_EQ(block.data.size() % 16, 0u);

        // The kinds follow the format's rules
        for (uint32_t c = 0; c < columnCount; ++c) {
            const BlockColumn& record = block.column(c);
            SCOPED_TRACE("column " + std::to_string(c) + " type " + sqlTypeSpelling(record.type) + " kind " + std::to_string(record.compression));
            EXPECT_EQ(record.dataOffset % 16, 0u);
            EXPECT_TRUE(kindAllowed(columns[c], record.compression));
            bool allNull = std::all_of(columns[c].isNull.begin(), columns[c].isNull.end(), [](bool b) { return b; });
            EXPECT_EQ(record.compression == 15, allNull);
            if (!typeword::isNullable(record.type)) {
                EXPECT_FALSE(isNullTwin(record.compression) || record.compression == 15);
            }
            // A result of 0 stands for an all-NULL column, which the comparison with kind 15 has
            // already covered.
            if (uint64_t smallest = smallestRegion(columns[c], stringBase)) {
                EXPECT_EQ(chosenRegion(columns[c], record, block.data.data()), smallest);
            }
        }

        // Random conjunctions of predicates, compared with the plain evaluation
        for (uint32_t query = 0; query < 12; ++query) {
            uint32_t predicateCount = 1 + static_cast<uint32_t>(generator.below(3));
            std::vector<BlockPredicateSpec> specs;
            std::vector<BlockConstants> constants;
            std::vector<bool> expected(rows, true);
            std::string description;
            for (uint32_t p = 0; p < predicateCount; ++p) {
                uint32_t c = static_cast<uint32_t>(generator.below(columnCount));
                GeneratedColumn& column = columns[c];
                BlockPredicateSpec spec = specOf(c, static_cast<BlockComparison>(generator.below(14)));
                // Only text columns take a collation; the plain evaluation reads it from the same
                // spec, so both sides compare alike.
                if (isTextType(column.type) && generator.below(3) == 0) spec.collation = collated;
                BlockConstants constant{};
                pickConstant(generator, column, constant.first);
                pickConstant(generator, column, constant.second);
                if (generator.below(2) && spec.comparison >= 10) {
                    // Between forms mostly with ordered bounds
                    uint32_t op = 7, out;
                    const SelectionPrimitiveTable& table = selectionPrimitivesForType(column.type);
                    // Treats the first constant as a one-row vector and compares it with the
                    // second, swapping them if the row is kept. The string base can be null
                    // because constants already hold absolute addresses.
                    if (table.range[op](&out, constant.first, constant.second, nullptr, column.type, 0, spec.collation, 1)) std::swap(constant.first, constant.second);
                }
                // Either constant is NULL once in 25 draws. The flag is independent of the bytes,
                // which stay filled in, so a scan that ignored the flag would return other rows.
                constant.firstIsNull = generator.below(25) == 0;
                constant.secondIsNull = generator.below(25) == 0;
                description += " c" + std::to_string(c) + " (" + sqlTypeSpelling(column.type) + ", kind " + std::to_string(block.column(c).compression) + ") cmp " + std::to_string(spec.comparison) + (constant.firstIsNull ? " null1" : "") + (constant.secondIsNull ? " null2" : "") + (spec.collation.locale ? " collated" : "");
                std::vector<bool> keep = plainMatches(column, spec, constant, stringBase);
                // The predicates form a conjunction: a row stays expected only while each
                // predicate so far keeps it.
                for (uint32_t row = 0; row < rows; ++row) expected[row] = expected[row] && keep[row];
                specs.push_back(spec);
                constants.push_back(constant);
            }
            SCOPED_TRACE("predicates" + description);
            PreparedSet prepared(block, specs, constants);
            std::vector<uint32_t> expectedRows;
            for (uint32_t row = 0; row < rows; ++row)
                if (expected[row]) expectedRows.push_back(row);
            // The capacity ranges from 1 to 700 and may be smaller or larger than the number of
            // matches; the resulting list must not depend on it.
            uint32_t capacity = 1 + static_cast<uint32_t>(generator.below(700));
            std::vector<uint32_t> matched = allMatches(prepared.set(), rows, capacity);
            ASSERT_EQ(matched, expectedRows) << "capacity " << capacity;
            // A row limit of 0 claims that no row can match, so the plain evaluation must have
            // found none either.
            if (prepared.set().rowLimit == 0) {
                EXPECT_TRUE(expectedRows.empty());
            }

            // Unpack every column at the matched rows, and at a range
            std::vector<uint32_t> requested;
            for (uint32_t c = 0; c < columnCount; ++c) requested.push_back(c);
            // Requests column 0 a second time, which must give it a separate output and, if it is
            // nullable, a second bit in the bitmap.
            if (columnCount > 1) requested.push_back(0);
            for (int form = 0; form < 2; ++form) {
                std::vector<uint32_t> rowsOf = matched;
                // begin is below rows and end lies between begin and rows, so the range stays
                // inside the block but may be empty.
                uint32_t begin = static_cast<uint32_t>(generator.below(rows)), end = begin + static_cast<uint32_t>(generator.below(rows - begin + 1));
                if (form == 1) {
                    rowsOf.clear();
                    for (uint32_t row = begin; row < end; ++row) rowsOf.push_back(row);
                }
                const uint32_t count = static_cast<uint32_t>(rowsOf.size());
                std::vector<std::vector<uint8_t>> outputs;
                std::vector<void*> pointers;
                uint32_t nullableRequested = 0;
                for (uint32_t c : requested) {
                    outputs.emplace_back(static_cast<size_t>(count) * physicalClassSizes[columns[c].physicalClass] + 1, 0xCD);
                    nullableRequested += typeword::isNullable(columns[c].type);
                }
                // Counts nullable requests rather than nullable columns, so a repeated column is
                // counted twice.
                const uint32_t bitmapStride = (nullableRequested + 7) / 8;
                outputs.emplace_back(static_cast<size_t>(count) * bitmapStride + 1, 0xCD);
                for (auto& output : outputs) pointers.push_back(output.data());
                if (form == 0)
                    unpackPositions(block.block(), block.data.data(), count, rowsOf.data(), static_cast<uint32_t>(requested.size()), requested.data(), pointers.data());
                else
                    unpackRowRange(block.block(), block.data.data(), begin, end, static_cast<uint32_t>(requested.size()), requested.data(), pointers.data());
                uint32_t bit = 0;
                for (uint32_t i = 0; i < requested.size(); ++i) {
                    const GeneratedColumn& column = columns[requested[i]];
                    const uint32_t width = physicalClassSizes[column.physicalClass];
                    bool isNullable = typeword::isNullable(column.type);
                    for (uint32_t j = 0; j < count; ++j) {
                        uint32_t row = rowsOf[j];
                        // A request that is not nullable owns no bit; the bit at this index would
                        // belong to the next nullable request, so it is not read.
                        bool isNull = isNullable && (outputs.back()[static_cast<size_t>(j) * bitmapStride + (bit >> 3)] >> (bit & 7) & 1);
                        ASSERT_EQ(isNull, static_cast<bool>(column.isNull[row])) << "form " << form << " request " << i << " row " << row;
                        // A NULL row's element may hold a decoded sentinel or the fill pattern, so
                        // only rows with a value are compared.
                        if (!isNull) {
                            ASSERT_TRUE(sameElement(column, column.values.data() + static_cast<size_t>(row) * width, outputs[i].data() + static_cast<size_t>(j) * width, stringBase)) << "form " << form << " request " << i << " row " << row;
                        }
                    }
                    // Moves on by one only after a nullable request, matching the order in which
                    // the unpacker hands out bits.
                    bit += isNullable;
                }
            }
        }
    }
}
//---------------------------------------------------------------------------
}
}
//---------------------------------------------------------------------------
