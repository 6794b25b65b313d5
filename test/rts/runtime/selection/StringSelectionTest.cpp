/*
 * Checks the selection tables for text, bytea and JSON values against comparisons made on the
 * original strings. checkStrings stores a grid of values as a block column, builds an oracle from
 * an order function passed by the test, and hands both to expectTableMatchesOracle for several
 * constants and bounds. The tests differ in the table, the collation and that order function.
 * Small columns with written-out results then pin down the cases where the orders disagree.
 * Constants borrow their bytes, so the strings behind them must outlive the selection calls.
 */
#include "SelectionTestSupport.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/StringSelection.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace stringselectiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::selectiontest;
using S = SelectionOp;
//---------------------------------------------------------------------------
/// Values that exercise prefixes, lengths around the inline limit, bytes above 0x7F and case
vector<string> stringGrid() {
    // Twelve bytes is the longest inline value and thirteen the shortest stored out of line, so
    // this pair straddles the limit with a common prefix.
    string twelve = "abcdefghijkl", thirteen = "abcdefghijklm";
    // The value "a" followed by a zero byte needs its explicit length 2, as a plain literal would
    // end at the zero. It differs from "a" only in length and that byte.
    vector<string> values = {"", "a", "aa", "ab", "b", "abc", "ABC", "Abc", "abcd", "abcde", "abcd\x01", string("a\0", 2), "z", "\xC3\xA9t\xC3\xA9", "\xC3", "etE",
                             twelve, thirteen, "abcdefghijkm", "abcdefghijklmnopq", "abcdefghijklmnopr", "ABCDEFGHIJKLMNOPQ", "abcdefghijkl\xFF", "abcdefghijklm\x01", "bcdefghijklmnop", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"};
    // Repeat with a shift so that long and short values alternate at every alignment
    vector<string> column;
    // There are 26 values, and 7 shares no factor with 26, so a round visits each value once.
    // Round 0 starts with indices 0, 7, 14, 21, 2; the next rounds start one and two further on.
    // The column has 78 rows. Changing the number of values to a multiple of 7 would leave some of
    // them out.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < values.size(); ++i) column.push_back(values[(i * 7 + round) % values.size()]);
    return column;
}
//---------------------------------------------------------------------------
/// Checks a string table against an order of texts for several constants
void checkStrings(const SelectionPrimitiveTable& table, TypeWord type, ResolvedCollation collation, const function<int32_t(const string&, const string&)>& order) {
    // The column keeps both the texts, which the oracle reads, and the stored values, which the
    // selection reads.
    StoredStrings column(stringGrid());
    // The last pair is inverted: with lo "z" above hi "a", a closed range keeps nothing and the
    // outside range keeps every row.
    const pair<string, string> rangeBounds[] = {{"abc", "abcdefghijklmnopq"}, {"ab", "b"}, {"abcdefghijklm", "abcdefghijklmz"}, {"", "\xC3"}, {"z", "a"}};
    const string singles[] = {"abc", "ABC", "aa", "abcdefghijklmnopq", "abcdefghijkl", "", "\xC3\xA9t\xC3\xA9"};
    for (size_t k = 0; k < size(singles); ++k) {
        SCOPED_TRACE(testing::Message() << "constant " << k << ", bounds " << k % size(rangeBounds));
        // Seven constants share five pairs of bounds, so constants 5 and 6 use pairs 0 and 1
        // again.
        auto& bounds = rangeBounds[k % size(rangeBounds)];
        RuntimeString c = constantString(singles[k]);
        // The table takes one pointer for both bounds, so lo and hi must lie next to each other in
        // this order.
        RuntimeString loHi[2] = {constantString(bounds.first), constantString(bounds.second)};
        SelectionOracleCase oracle{&table, column.column.data(), column.rows(), column.stringBase(), type, collation};
        oracle.single = &c;
        oracle.bounds = loHi;
        // The order is taken from the original texts and not from the stored values, so an offset
        // resolved wrongly shows up as a mismatch. The lambda refers to locals of this iteration
        // and must not be kept beyond it.
        oracle.order = [&](uint32_t p, int which) { return order(column.texts[p], which == 0 ? singles[k] : (which == 1 ? bounds.first : bounds.second)); };
        expectTableMatchesOracle(oracle);
    }
}
//---------------------------------------------------------------------------
TEST(StringSelectionTest, TextAgreesWithTheSqlComparison) {
    TypeWord text = typeword::make(SqlTypeId::Text);
    // Comparing addresses ties the type lookup to the very table that is checked next.
    ASSERT_EQ(&selectionPrimitivesForType(text), &selectiontables::text);
    checkStrings(selectiontables::text, text, {}, [text](const string& a, const string& b) { return Value::compare(Value::makeText(text, a), Value::makeText(text, b), nullptr, false); });
}
//---------------------------------------------------------------------------
TEST(StringSelectionTest, TextUnderCollationsAgreesWithTheCollatedComparison) {
    TypeWord text = typeword::make(SqlTypeId::Text);
    for (const char* name : {"en_US", "en_US_CI", "de_DE_CI_AI"}) {
        SCOPED_TRACE(name);
        ResolvedCollation collation = resolveCollation(parseCollationName(name));
        checkStrings(selectiontables::text, text, collation, [&](const string& a, const string& b) {
            // Equality as the equality function decides, order as the comparison does
            if (TextCollation::compareEqCollate(constantString(a), constantString(b), &collation)) return 0;
            // Reached only for texts the equality function calls different. A zero from here would
            // still count as equal in the oracle.
            return TextCollation::compareCollate(constantString(a), constantString(b), &collation);
        });
    }
    // Case-insensitive eq keeps 'ABC' for 'abc'; byte order does not
    StoredStrings column({"ABC", "abc", "abd"});
    RuntimeString abc = constantString("abc");
    ResolvedCollation insensitive = resolveCollation(parseCollationName("en_US_CI"));
    EXPECT_EQ(selectRange(selectiontables::text, S::eq, column.column.data(), &abc, 0, 3, 0, column.stringBase(), insensitive), (vector<uint32_t>{0, 1}));
    // Without a collation argument the default one applies, and only the exact bytes of "abc" at
    // position 1 match.
    EXPECT_EQ(selectRange(selectiontables::text, S::eq, column.column.data(), &abc, 0, 3, 0, column.stringBase()), vector<uint32_t>{1});
}
//---------------------------------------------------------------------------
TEST(StringSelectionTest, ByteArraysOrderAsTheirSqlComparison) {
    // bytea orders lexicographically over unsigned bytes, a proper prefix
    // first, so a restriction pushed into a scan keeps the rows the SQL
    // comparison keeps
    TypeWord bytea = typeword::make(SqlTypeId::ByteArray);
    ASSERT_EQ(&selectionPrimitivesForType(bytea), &selectiontables::byteArray);
    checkStrings(selectiontables::byteArray, bytea, {}, [](const string& a, const string& b) { return TextRuntime::compare(constantString(a), constantString(b)); });
    StoredStrings column({"b", "ab", "aa", "a"});
    RuntimeString aa = constantString("aa");
    // "a" is a proper prefix of "aa" and so the only smaller value. Position 2 equals the constant
    // and appears in neither this result nor the next.
    EXPECT_EQ(selectRange(selectiontables::byteArray, S::lt, column.column.data(), &aa, 0, 4, bytea, column.stringBase()), vector<uint32_t>{3});
    EXPECT_EQ(selectRange(selectiontables::byteArray, S::gt, column.column.data(), &aa, 0, 4, bytea, column.stringBase()), (vector<uint32_t>{0, 1}));
}
//---------------------------------------------------------------------------
TEST(StringSelectionTest, JsonOrdersShorterFirst) {
    // Both JSON types must lead to the same table, so checking it once with the JSON type word
    // covers the pair.
    for (SqlTypeId id : {SqlTypeId::JSON, SqlTypeId::JSONB}) EXPECT_EQ(&selectionPrimitivesForType(typeword::make(id)), &selectiontables::byteString);
    checkStrings(selectiontables::byteString, typeword::make(SqlTypeId::JSON), {}, [](const string& a, const string& b) {
        // Length decides before content: "b" precedes "aa" here, although it would follow it byte
        // by byte.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        // string::compare promises only a sign, so the result is reduced to -1, 0 or 1.
        // oracleKeeps negates the order against lo, which must not overflow.
        int32_t order = a.compare(b);
        return (order > 0) - (order < 0);
    });
    // 'b' is shorter than 'aa'; equal lengths differing after byte 12 are unequal
    StoredStrings column({"b", "ab", "abcdefghijklmnoX", "abcdefghijklmnoY"});
    // A named string is needed because the constant only borrows its 16 bytes, too many to be
    // inline.
    string longText = "abcdefghijklmnoX";
    RuntimeString aa = constantString("aa"), longer = constantString(longText);
    EXPECT_EQ(selectRange(selectiontables::byteString, S::lt, column.column.data(), &aa, 0, 4, 0, column.stringBase()), vector<uint32_t>{0});
    EXPECT_EQ(selectRange(selectiontables::byteString, S::gt, column.column.data(), &aa, 0, 4, 0, column.stringBase()), (vector<uint32_t>{1, 2, 3}));
    // The two long values agree in length and in their first 15 bytes, so only reading the
    // out-of-line bytes to the end separates X from Y.
    EXPECT_EQ(selectRange(selectiontables::byteString, S::eq, column.column.data(), &longer, 0, 4, 0, column.stringBase()), vector<uint32_t>{2});
}
//---------------------------------------------------------------------------
TEST(StringSelectionTest, StoredLongStringsAreNotReleased) {
    // The stored values become borrowed views: a long value whose offset
    // carries the temporary class bits is compared, never released
    StoredStrings column({"abcdefghijklmnopq"});
    // The only long value starts at offset 0 of the string area, so word1 holds nothing but the
    // class bits after this.
    column.column[0].word1 |= uint64_t(RuntimeString::Temporary) << RuntimeString::classShift;
    string text = "abcdefghijklmnopq";
    RuntimeString c = constantString(text);
    ResolvedCollation collation = resolveCollation(parseCollationName("en_US"));
    // Equality and the ordered comparison are both run under the collation, since either could
    // treat the value as one it owns.
    EXPECT_EQ(selectRange(selectiontables::text, S::eq, column.column.data(), &c, 0, 1, 0, column.stringBase(), collation), vector<uint32_t>{0});
    EXPECT_EQ(selectRange(selectiontables::text, S::le, column.column.data(), &c, 0, 1, 0, column.stringBase(), collation), vector<uint32_t>{0});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
