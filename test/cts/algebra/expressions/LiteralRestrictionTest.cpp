/*
 * Checks how literals of a restriction are ordered and how a finished restriction filters rows.
 * The first test compares pairs of literals in both directions, over byte strings, text with and
 * without a collation, intervals and dates. The second applies restrictions with NULL and other
 * constants to a three-row column and looks at the row positions that survive.
 */
#include "cts/algebra/expressions/LiteralRestriction.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/storage/RestrictionFilter.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace literalrestrictiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
TEST(LiteralRestriction, LiteralsAreOrderedAsThePrimitivesOrderTheirType) {
    constexpr TypeWord byteArray = typeword::make(SqlTypeId::ByteArray);
    constexpr TypeWord text = typeword::make(SqlTypeId::Text, 0, 0, true);
    constexpr TypeWord interval = typeword::make(SqlTypeId::Interval);
    constexpr TypeWord date = typeword::make(SqlTypeId::Date);
    // An interval of days and months; months decide first
    auto months = [&](int32_t days, int32_t count) { return Value::makePayload(interval, 0, static_cast<uint32_t>(days) | (static_cast<uint64_t>(count) << 32)); };
    struct Case {
        const char* name;
        TypeWord type;
        Value a, b;
        const char* collation;
        // The exact result, -1, 0 or 1, and not just its sign.
        int32_t order;
    };
    // For byte strings the first differing byte decides before the length does, so 02 comes after
    // 01 01. Bytes count as unsigned: as signed values, ff would be -1 and sort before 7f. The
    // 17-byte strings differ only in their last byte, so a comparison limited to a prefix would
    // call them equal. Bytewise, a (0x61) follows B (0x42), while de_DE puts a first. The interval
    // of one month and no days exceeds 30 days because its month count is compared first.
    const Case cases[] = {
        {"bytea: a greater byte first, though shorter", byteArray, Value::makeText(byteArray, "\x02"), Value::makeText(byteArray, "\x01\x01"), "", 1},
        {"bytea: a proper prefix first", byteArray, Value::makeText(byteArray, "\x01"), Value::makeText(byteArray, "\x01\x01"), "", -1},
        {"bytea: high bytes unsigned", byteArray, Value::makeText(byteArray, "\xff"), Value::makeText(byteArray, "\x7f"), "", 1},
        {"bytea: long values differing past 12 bytes", byteArray, Value::makeText(byteArray, "0123456789abcdefA"), Value::makeText(byteArray, "0123456789abcdefB"), "", -1},
        {"text: long values equal", text, Value::makeText(text, "a string longer than 12 bytes"), Value::makeText(text, "a string longer than 12 bytes"), "", 0},
        {"text: bytewise upper case first", text, Value::makeText(text, "a"), Value::makeText(text, "B"), "", 1},
        {"text: collated", text, Value::makeText(text, "a"), Value::makeText(text, "B"), "de_DE", -1},
        {"text: case-insensitive equal, long", text, Value::makeText(text, "A STRING LONGER THAN 12 BYTES"), Value::makeText(text, "a string longer than 12 bytes"), "de_DE_CI", 0},
        {"interval: a month after 30 days", interval, months(0, 1), months(30, 0), "", 1},
        {"date: unsigned days", date, Value::makeInt32(date, 7), Value::makeInt32(date, 7), "", 0},
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ResolvedCollation collation = resolveCollationWord(parseCollationName(entry.collation));
        EXPECT_EQ(compareLiteralsBySelection(entry.type, entry.a, entry.b, collation), entry.order);
        // Swapping the operands must flip the sign, and equal literals must stay at 0.
        EXPECT_EQ(compareLiteralsBySelection(entry.type, entry.b, entry.a, collation), -entry.order) << "reversed";
    }
}
//---------------------------------------------------------------------------
TEST(LiteralRestriction, NullConstantsSetTheirFlags) {
    constexpr TypeWord integer = typeword::make(SqlTypeId::Integer, 0, 0, true);
    // Rows 5, NULL, 9 with the null bit in its own byte per row
    int32_t values[] = {5, 0, 9};
    // The middle row is NULL although its value slot holds 0, so a filter that skipped these bytes
    // would take it for an ordinary 0.
    uint8_t nulls[] = {0, 1, 0};
    // Points at the local arrays, which must stay alive while the restriction is applied.
    RestrictedColumn column{values, nullptr, nulls, NullIndicator{1, 0, 1}};
    struct Case {
        const char* name;
        RestrictionMode mode;
        // One constant for the equality modes; lower and then upper bound for the ranges.
        vector<Value> constants;
        vector<uint32_t> kept;
    };
    // NULL counts as distinct from 5, so that case keeps the NULL row along with 9. With a NULL
    // upper bound no row qualifies, although 5 and 9 both lie above the lower bound 0. The
    // half-open range from 5 to 9 leaves out 5 itself, and the NULL row fails too, so only
    // position 2 remains.
    const Case cases[] = {
        {"is null", RestrictionMode::Is, {Value::makeNull(integer)}, {1}},
        {"is distinct from null", RestrictionMode::IsNot, {Value::makeNull(integer)}, {0, 2}},
        {"is distinct from 5", RestrictionMode::IsNot, {Value::makeInt32(integer, 5)}, {1, 2}},
        {"range with a NULL upper bound", RestrictionMode::ClosedRange, {Value::makeInt32(integer, 0), Value::makeNull(integer)}, {}},
        {"range", RestrictionMode::OpenClosedRange, {Value::makeInt32(integer, 5), Value::makeInt32(integer, 9)}, {2}},
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Starts with all rows selected, anew for each case, because the filter overwrites the
        // positions.
        vector<uint32_t> positions = {0, 1, 2};
        // The filter moves the surviving positions to the front and returns their number, and
        // resize cuts off the rest. The constants go in as a bare pointer without a count, so each
        // case must supply as many as its mode reads.
        positions.resize(LiteralRestriction(0, entry.mode, integer, ResolvedCollation{}, entry.constants.data()).apply(column, 3, positions.data()));
        EXPECT_EQ(positions, entry.kept);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
