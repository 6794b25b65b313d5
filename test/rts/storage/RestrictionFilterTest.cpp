/*
 * Checks applyRestriction against a row-by-row evaluation of the same SQL predicate. A test lays
 * its values out in a FilterColumn the way a block stores them, packs two bounds with constantsOf
 * and supplies an order callback that compares a row with either bound. checkAllModes then runs
 * modes 0 to 13 over the column and expects the positions that sqlKeeps accepts. The last test
 * goes round that path and calls the filter directly, because it expects an exception for types
 * that have no value order.
 */
#include "rts/storage/RestrictionFilter.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace restrictionfiltertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
/// A nullable column of one block: the values in their stored form, NULL
/// slots holding arbitrary values, null bits at stride 2, offset 1, mask 0x20
struct FilterColumn {
    /// The stored values
    vector<uint8_t> values;
    /// The out-of-line string bytes
    string strings = string(1, '\0');
    /// The indicator bytes
    vector<uint8_t> nulls;
    /// Is a position NULL?
    vector<bool> isNull;

    /// Appends a slot of width bytes, its value or, for NULL, whatever it holds
    void add(const void* slot, uint32_t width, bool null) {
        // Slots lie back to back without padding, so one column must get the same width in every
        // call; otherwise position p would no longer start at p * width.
        size_t at = values.size();
        values.resize(at + width);
        memcpy(values.data() + at, slot, width);
        // Each position takes two indicator bytes, and only bit 0x20 of the second one counts.
        // 0xDF has every bit except 0x20 set, so a filter that read the first byte, or tested the
        // second for non-zero instead of applying the mask, would take non-NULL rows for NULL.
        nulls.push_back(0xDF);
        nulls.push_back(null ? 0x20 : 0xDF);
        isNull.push_back(null);
    }
    /// Appends a string as blocks store it; a NULL slot holds some valid string
    void addString(const optional<string>& text) {
        // In the collated text test "abc" is also the lower bound, so a filter that ignored the
        // null bit would keep these rows for equality and the comparison would fail.
        string stored = text ? *text : "abc";
        RuntimeString value = RuntimeString::create(stored.data(), static_cast<uint32_t>(stored.size()), RuntimeString::Persistent);
        // A long string's second word becomes its offset into strings, which view() hands over as
        // the base; the local text it was created from is gone after this call. Since strings
        // starts with one filler byte, the first long string gets offset 1, and a base that is
        // left out or an offset taken for zero shows up.
        if (!value.isInline()) {
            value.word1 = strings.size();
            strings += stored;
        }
        add(&value, sizeof(value), !text);
    }
    /// The block's view
    RestrictedColumn view() const { return {values.data(), reinterpret_cast<const uint8_t*>(strings.data()), nulls.data(), NullIndicator{2, 1, 0x20}}; }
    /// The number of positions
    uint32_t rows() const { return static_cast<uint32_t>(isNull.size()); }
};
//---------------------------------------------------------------------------
/// The SQL result of a restriction mode on one row; order is the type's comparison of the row's value with a constant
bool sqlKeeps(uint32_t mode, bool rowNull, bool lowNull, bool highNull, const function<int32_t(int)>& order) {
    // Modes 0, 1, 4 and 5 are settled first because they give a definite answer for NULL. The
    // callbacks dereference the row's optional, so order may be called only once the row is known
    // not to be NULL.
    if (mode == 0) return false;
    if (mode == 1) return !rowNull;
    // Equality that treats NULL as a value: a NULL constant matches exactly the NULL rows, and a
    // NULL row never matches a non-NULL constant. Mode 5 is the exact negation.
    if (mode == 4) return lowNull ? rowNull : (!rowNull && order(0) == 0);
    if (mode == 5) return lowNull ? !rowNull : (rowNull || order(0) != 0);
    // In the remaining modes a comparison with NULL is not true, so the row is dropped.
    if (rowNull || lowNull) return false;
    switch (mode) {
        case 2: return order(0) == 0;
        case 3: return order(0) != 0;
        case 6: return order(0) < 0;
        case 7: return order(0) <= 0;
        case 8: return order(0) > 0;
        case 9: return order(0) >= 0;
        default: break;
    }
    // Only the range modes get here, so a NULL upper bound leaves modes 2 to 9 untouched.
    if (highNull) return false;
    // With bounds -2 and 3, a row of 3 gives low = 1 and high = 0: modes 10 and 11 keep it, while
    // 12 and 13, whose upper end is exclusive, drop it.
    int32_t low = order(0), high = order(1);
    switch (mode) {
        case 10: return low >= 0 && high <= 0;
        case 11: return low > 0 && high <= 0;
        case 12: return low >= 0 && high < 0;
        default: return low > 0 && high < 0;
    }
}
//---------------------------------------------------------------------------
/// Applies every mode with the constants (null flags included) to the whole
/// column, as a range and as a sparse list, and compares with the SQL result
void checkAllModes(const FilterColumn& column, TypeWord type, ResolvedCollation collation, const RelationReader::RestrictionValue& value, const function<int32_t(uint32_t, int)>& order) {
    for (uint32_t mode = 0; mode <= 13; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << (value.isNull ? ", NULL constant" : "") << (value.upperIsNull ? ", NULL upper bound" : ""));
        RelationReader::Restriction restriction{0, mode, type, {reinterpret_cast<uint64_t>(collation.locale), collation.mask}};
        vector<uint32_t> expected, sparseExpected, sparse;
        for (uint32_t p = 0; p < column.rows(); ++p) {
            bool keeps = sqlKeeps(mode, column.isNull[p], value.isNull, value.upperIsNull, [&](int which) { return order(p, which); });
            if (keeps) expected.push_back(p);
            // Leaves out positions 1, 4, 7 and so on, which makes the list ascending but with
            // gaps.
            if (p % 3 != 1) {
                sparse.push_back(p);
                if (keeps) sparseExpected.push_back(p);
            }
        }
        // A range is passed with only its first and last entries filled in; the entries between
        // stay zero. A filter that read them instead of counting up from the first would return
        // wrong positions. The column must not be empty, as front() and rows() - 1 need at least
        // one row.
        vector<uint32_t> dense(column.rows());
        dense.front() = 0;
        dense.back() = column.rows() - 1;
        // The filter overwrites the list with the kept positions and returns their number, so the
        // resize cuts off what is left behind them.
        dense.resize(applyRestriction(restriction, value, column.view(), column.rows(), dense.data()));
        EXPECT_EQ(dense, expected);
        sparse.resize(applyRestriction(restriction, value, column.view(), static_cast<uint32_t>(sparse.size()), sparse.data()));
        EXPECT_EQ(sparse, sparseExpected);
    }
}
//---------------------------------------------------------------------------
/// The constants of a restriction from two values of width bytes
RelationReader::RestrictionValue constantsOf(const void* low, const void* high, uint32_t width, bool lowNull = false, bool highNull = false) {
    // Bounds narrower than their slot leave the remaining bytes zero. String bounds go in as
    // create made them, without the offset that addString writes into column values.
    RelationReader::RestrictionValue value{};
    memcpy(value.constants[0], low, width);
    memcpy(value.constants[1], high, width);
    value.isNull = lowNull;
    value.upperIsNull = highNull;
    return value;
}
//---------------------------------------------------------------------------
TEST(RestrictionFilterTest, IntegersWithNulls) {
    FilterColumn column;
    vector<optional<int32_t>> rows;
    int32_t low = -2, high = 3;
    // The values run from -4 to 4 and so fall below, on, between and above the bounds: k = 1 gives
    // -3, k = 2 gives -2, k = 3 gives -1, k = 7 gives 3 and k = 17 gives 4. Every fourth row is
    // NULL.
    for (int32_t k = 0; k < 70; ++k) rows.push_back((k % 4 == 0) ? nullopt : optional<int32_t>(k % 9 - 4));
    for (auto& row : rows) {
        // A NULL slot holds the lower bound itself, so it would pass an equality test if its null
        // bit were missed.
        int32_t slot = row ? *row : low;
        column.add(&slot, 4, !row);
    }
    TypeWord type = typeword::make(SqlTypeId::Integer, 0, 0, true);
    auto order = [&](uint32_t p, int which) {
        int32_t other = which ? high : low;
        return (*rows[p] > other) - (*rows[p] < other);
    };
    // The constants keep their real values even when flagged NULL, so the flags alone must decide.
    for (auto [lowNull, highNull] : {pair{false, false}, pair{true, false}, pair{false, true}}) checkAllModes(column, type, {}, constantsOf(&low, &high, 4, lowNull, highNull), order);
}
//---------------------------------------------------------------------------
/// Checks every mode on a nullable column of machine values T against their machine order
template <typename T>
void checkMachineValues(TypeWord type, const vector<optional<T>>& rows, T low, T high) {
    FilterColumn column;
    for (auto& row : rows) {
        T slot = row ? *row : low;
        column.add(&slot, sizeof(T), !row);
    }
    // The comparison is that of T, so the signedness of T picks the expected order.
    auto order = [&](uint32_t p, int which) {
        T other = which ? high : low;
        return (*rows[p] > other) - (*rows[p] < other);
    };
    checkAllModes(column, type, {}, constantsOf(&low, &high, sizeof(T)), order);
}
//---------------------------------------------------------------------------
TEST(RestrictionFilterTest, BoundsAsWideAsEachRepresentation) {
    // The range modes pack lo and hi back to back at the type's width
    {
        SCOPED_TRACE("bool");
        checkMachineValues<uint8_t>(typeword::make(SqlTypeId::Bool, 0, 0, true), {1, 0, nullopt, 1, 0, 0, nullopt, 1}, 0, 1);
    }
    {
        SCOPED_TRACE("smallint");
        checkMachineValues<int16_t>(typeword::make(SqlTypeId::SmallInt, 0, 0, true), {-5, 7, nullopt, 300, -300, 0, 1, nullopt, 6, 7, 8}, -5, 7);
    }
    {
        SCOPED_TRACE("date");
        // The upper bound has the top bit set. Compared as signed it would be negative and lie
        // below 2451545, and the ranges would come out empty; the timestamp case does the same
        // with bit 63.
        checkMachineValues<uint32_t>(typeword::make(SqlTypeId::Date, 0, 0, true), {2451545, nullopt, 2451546, 0x80000000u, 1, 2451544, nullopt}, 2451545, 0x80000000u);
    }
    {
        SCOPED_TRACE("timestamp");
        checkMachineValues<uint64_t>(typeword::make(SqlTypeId::Timestamp, 0, 0, true), {uint64_t(1) << 63, 5, nullopt, 6, 7, 0}, 5, uint64_t(1) << 63);
    }
    {
        SCOPED_TRACE("bignumeric");
        using int128 = __int128;
        // 0, 1 << 64 and 5 << 64 share the same low 64 bits, so the upper half has to take part in
        // the comparison, and -1 needs it to be signed.
        checkMachineValues<int128>(typeword::make(SqlTypeId::BigNumeric, 38, 2, true), {int128(-1), int128(1) << 64, nullopt, int128(0), (int128(1) << 64) - 1, int128(5) << 64}, int128(0), int128(1) << 64);
    }
}
//---------------------------------------------------------------------------
TEST(RestrictionFilterTest, CollatedTextWithNulls) {
    FilterColumn column;
    vector<optional<string>> rows = {"abc", "ABC", nullopt, "abd", "a long text beyond twelve", "A LONG TEXT BEYOND TWELVE", nullopt, "", "b", "Abc", "a long text beyond twelvf", "zz"};
    for (int round = 0; round < 4; ++round)
        for (auto& row : rows) column.addString(row);
    TypeWord type = typeword::make(SqlTypeId::Text, 0, 0, true);
    ResolvedCollation collation = resolveCollation(parseCollationName("en_US_CI"));
    string lowText = "abc", highText = "A long text beyond twelve";
    RuntimeString bounds[2] = {RuntimeString::create(lowText.data(), 3, RuntimeString::Persistent), RuntimeString::create(highText.data(), static_cast<uint32_t>(highText.size()), RuntimeString::Persistent)};
    auto order = [&](uint32_t p, int which) {
        // The rows were added four times over, so position 13 maps back to row 1, "ABC".
        auto& text = *rows[p % rows.size()];
        RuntimeString value = RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent);
        // Equality under the collation is asked first, and compareCollate only ranks texts that
        // are not equal.
        if (TextCollation::compareEqCollate(value, bounds[which], &collation)) return 0;
        return TextCollation::compareCollate(value, bounds[which], &collation);
    };
    checkAllModes(column, type, collation, constantsOf(&bounds[0], &bounds[1], 16), order);
    // With a NULL lower constant, modes 4 and 5 turn into null tests, mode 1 is unaffected and the
    // others keep nothing.
    checkAllModes(column, type, collation, constantsOf(&bounds[0], &bounds[1], 16, true), order);
}
//---------------------------------------------------------------------------
TEST(RestrictionFilterTest, ByteArraysKeepWhatTheSqlComparisonKeeps) {
    // bytea orders lexicographically, a proper prefix first: pushing its
    // restriction into the scan must not change which rows match
    FilterColumn column;
    // The explicit length keeps the zero byte, which a plain literal would lose. Mode 10 keeps
    // "aa" and the two long values, which differ only in their last byte; mode 13 keeps just the
    // first of those two.
    vector<optional<string>> rows = {"b", "aa", "a", nullopt, string("a\0", 2), "ab", "\xFF", "aaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaab", "", "c"};
    for (auto& row : rows) column.addString(row);
    TypeWord type = typeword::make(SqlTypeId::ByteArray, 0, 0, true);
    string lowText = "aa", highText = "aaaaaaaaaaaaaaab";
    RuntimeString bounds[2] = {RuntimeString::create(lowText.data(), 2, RuntimeString::Persistent), RuntimeString::create(highText.data(), static_cast<uint32_t>(highText.size()), RuntimeString::Persistent)};
    string boundTexts[2] = {lowText, highText};
    auto order = [&](uint32_t p, int which) {
        // std::string compares bytes as unsigned, which puts "\xFF" above every letter.
        int32_t result = rows[p]->compare(boundTexts[which]);
        return (result > 0) - (result < 0);
    };
    checkAllModes(column, type, {}, constantsOf(&bounds[0], &bounds[1], 16), order);
}
//---------------------------------------------------------------------------
TEST(RestrictionFilterTest, DoublesWithNaN) {
    FilterColumn column;
    const double nan = std::nan("");
    vector<optional<double>> rows = {1.0, nan, nullopt, -0.0, 0.0, -1.0, 2.5, nullopt, nan, 0.5};
    for (auto& row : rows) {
        double slot = row ? *row : 0.0;
        column.add(&slot, 8, !row);
    }
    TypeWord type = typeword::make(SqlTypeId::Double, 0, 0, true);
    double bounds[2] = {0.0, nan};
    // The subtraction used for the other machine types would yield 0 for NaN against anything and
    // so call it equal to every value; the runtime's own comparison ranks it instead.
    auto order = [&](uint32_t p, int which) { return DoubleRuntime::compare(*rows[p], bounds[which]); };
    checkAllModes(column, type, {}, constantsOf(&bounds[0], &bounds[1], 8), order);
}
//---------------------------------------------------------------------------
TEST(RestrictionFilterTest, ComparisonsOnTypesWithoutValueOrderAreRejected) {
    FilterColumn column;
    RuntimeString empty{};
    column.add(&empty, 16, false);
    column.add(&empty, 16, true);
    auto value = constantsOf(&empty, &empty, 16);
    for (TypeWord type : {typeword::arrayOf(typeword::make(SqlTypeId::Text, 0, 0, true)), typeword::make(SqlTypeId::Unknown, 0, 0, true), typeword::make(SqlTypeId::Void, 0, 0, true)}) {
        SCOPED_TRACE(sqlTypeSpelling(type));
        for (uint32_t mode = 2; mode <= 13; ++mode) {
            // Set up afresh for each mode, since the filter writes into the list it is given.
            uint32_t positions[2] = {0, 1};
            RelationReader::Restriction restriction{0, mode, type, {0, 0}};
            try {
                applyRestriction(restriction, value, column.view(), 2, positions);
                // Reached only if nothing was thrown; it records the failure and lets the
                // remaining modes run.
                ADD_FAILURE() << "mode " << mode << " accepted";
            } catch (const RuntimeException& e) {
                EXPECT_EQ(e.sqlState(), "XX000");
            }
        }
        // The null tests need no value order
        uint32_t positions[2] = {0, 1};
        // Mode 1 looks at the indicator alone: position 0 holds a value and stays, position 1 is
        // NULL and goes, hence a count of 1.
        RelationReader::Restriction isNotNull{0, 1, type, {0, 0}};
        EXPECT_EQ(applyRestriction(isNotNull, value, column.view(), 2, positions), 1u);
        EXPECT_EQ(positions[0], 0u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
