/*
 * Checks that a scan with restrictions returns exactly the row ids that a plain predicate selects.
 * Each row is a pure function of its number: the suite setup fills one shared relation from that
 * function, and the expected ids are computed from it again without reading the relation.
 * Conditions become parallel lists of restrictions and constants, a scan runs them, and the ids
 * are compared in order. Further tests cover restrictions refused at scan setup, and how next()
 * fills batches and signals the end of a morsel. The tests just read the relation, so they can run
 * in any order.
 */
#include "MappedTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationmappedscantest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::mappedtest;
using namespace talvo::storagetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord idType = typeword::make(SqlTypeId::BigInt);
// The fourth argument makes a type nullable. Number, Name and Ratio use it, and rowOf leaves those
// three absent in some rows.
constexpr TypeWord numberType = typeword::make(SqlTypeId::Integer, 0, 0, true);
constexpr TypeWord nameType = typeword::make(SqlTypeId::Text, 0, 0, true);
constexpr TypeWord tagType = typeword::make(SqlTypeId::Text);
constexpr TypeWord ratioType = typeword::make(SqlTypeId::Double, 0, 0, true);
constexpr TypeWord flagType = typeword::make(SqlTypeId::Bool);
//---------------------------------------------------------------------------
/// The columns of the scanned relation
enum Column : uint32_t { Id = 0, Number = 1, Name = 2, Tag = 3, Ratio = 4, Flag = 5 };
//---------------------------------------------------------------------------
/// The values of one row, NULL as absent
struct Row {
    int64_t id;
    optional<int32_t> number;
    optional<string> name;
    string tag;
    optional<double> ratio;
    bool flag;
};
//---------------------------------------------------------------------------
/// The row of id k: every nullable column has NULLs, the numbers include 0
/// (which is also what a NULL slot holds), names are short or long strings
Row rowOf(int64_t k) {
    // The tag takes the thirteen values t0 to t12 and is present in every row. Number, name and
    // ratio start absent and are filled in below.
    Row row{k, {}, {}, "t" + to_string(k % 13), {}, k % 3 == 0};
    // Numbers run from -3 to 7. Because 7 and 11 share no factor, NULLs meet every number: k = 3
    // is NULL, while k = 14 holds 14 % 11 - 3 = 0, the value a NULL slot also holds.
    if (k % 7 != 3) row.number = static_cast<int32_t>(k % 11) - 3;
    // Multiples of 4 get a name of more than twelve bytes, too long to be stored inline. So k = 12
    // gives "a long name of number 12", k = 13 gives "m3" and k = 5 gives NULL.
    if (k % 6 != 5) row.name = k % 4 ? "m" + to_string(k % 10) : "a long name of number " + to_string(k % 50);
    // Halves from -1.0 to 2.5 are exact in a double, so the predicates can compare without a
    // tolerance. k = 2 gives 0.0 and k = 9 gives NULL.
    if (k % 9) row.ratio = static_cast<double>(k % 8) * 0.5 - 1.0;
    return row;
}
//---------------------------------------------------------------------------
/// The tuples of the scan: enough for two blocks
constexpr int64_t rowCount = 66000;
//---------------------------------------------------------------------------
/// A restriction's constants
struct Constants {
    /// The bytes; strings refer to texts
    RelationReader::RestrictionValue value{};
    /// The bytes of long string constants
    shared_ptr<vector<string>> texts = make_shared<vector<string>>();

    /// The constant NULL
    static Constants null() {
        Constants c;
        c.value.isNull = 1;
        return c;
    }
    /// Fixed-width constants: the low bytes of each value
    template <typename T>
    static Constants of(T low, T high = T()) {
        Constants c;
        // The first constant is the single operand or the lower bound, the second the upper bound.
        // A comparison with one operand leaves the second at zero.
        memcpy(c.value.constants[0], &low, sizeof(T));
        memcpy(c.value.constants[1], &high, sizeof(T));
        return c;
    }
    /// String constants
    static Constants text(const string& low, const string& high = {}) {
        Constants c;
        // Both strings are stored before a pointer to either is taken, since the second push_back
        // may move the first string and a short std::string carries its bytes with it. Copies of
        // the Constants share the vector, so the pointers in their values stay valid as well.
        c.texts->push_back(low);
        c.texts->push_back(high);
        for (unsigned index = 0; index < 2; ++index) {
            RuntimeString value = RuntimeString::create((*c.texts)[index].data(), static_cast<uint32_t>((*c.texts)[index].size()), RuntimeString::Persistent);
            memcpy(c.value.constants[index], &value, 16);
        }
        return c;
    }
};
//---------------------------------------------------------------------------
/// One restriction of a case
struct Condition {
    Column column;
    uint32_t kind;
    Constants constants;
};
//---------------------------------------------------------------------------
/// The type of a column
TypeWord typeOf(Column column) {
    // Indexed by the enum's values, so the order has to match Column and also the column list that
    // SetUpTestSuite gives to the table.
    constexpr TypeWord types[] = {idType, numberType, nameType, tagType, ratioType, flagType};
    return types[column];
}
//---------------------------------------------------------------------------
/// The mapped relation of the rows, shared by the cases
class RelationMappedScanTest : public ::testing::Test {
    protected:
    // Static, because gtest makes a new fixture object for each test while the 66000 rows are to
    // be inserted once.
    static inline MappedTable* table = nullptr;
    static inline RelationMapped* relation = nullptr;

    static void SetUpTestSuite() {
        table = new MappedTable({idType, numberType, nameType, tagType, ratioType, flagType});
        // release() takes the relation out of its owning handle, so nothing closes it until
        // TearDownTestSuite does.
        relation = table->open({}, false).release();
        TestWriter writer(*relation);
        for (int64_t k = 0; k < rowCount; ++k) {
            Row row = rowOf(k);
            // A new builder per row keeps values and NULL marks of the previous row from carrying
            // over.
            TupleBuilder builder(table->layout());
            builder.setInt(Id, row.id).setString(Tag, row.tag).setInt(Flag, row.flag);
            if (row.number)
                builder.setInt(Number, *row.number);
            else
                builder.setNull(Number);
            if (row.name)
                builder.setString(Name, *row.name);
            else
                builder.setNull(Name);
            if (row.ratio)
                builder.setDouble(Ratio, *row.ratio);
            else
                builder.setNull(Ratio);
            writer.insert(builder.tuple);
        }
    }
    static void TearDownTestSuite() {
        // The relation is closed through the table's logic, so this has to come before the table
        // is deleted.
        table->logic->closeStorage(relation);
        delete table;
    }

    /// The ids a scan with the conditions returns, in order
    static vector<uint64_t> scan(const vector<Condition>& conditions, uint64_t begin = 0, uint64_t end = rowCount) {
        // The two lists are parallel: the restriction at an index is evaluated with the value at
        // the same index. String values still point into the texts of the conditions, which the
        // caller keeps alive for the whole scan.
        vector<RelationReader::Restriction> restrictions;
        vector<RelationReader::RestrictionValue> values;
        for (auto& condition : conditions) {
            restrictions.push_back({condition.column, condition.kind, typeOf(condition.column), {0, 0}});
            values.push_back(condition.constants.value);
        }
        TestScan scan(*relation, {Id, Name}, restrictions, values);
        vector<uint64_t> ids;
        for (auto& batch : scan.batches(begin, end)) ids.insert(ids.end(), batch.begin(), batch.end());
        return ids;
    }
    /// The ids of the rows that satisfy a predicate
    static vector<uint64_t> expected(const function<bool(const Row&)>& predicate, uint64_t begin = 0, uint64_t end = rowCount) {
        // Walks the ids in ascending order, the order a scan is expected to return them in, so the
        // two lists can be compared directly.
        vector<uint64_t> ids;
        for (uint64_t k = begin; k < end; ++k)
            if (predicate(rowOf(static_cast<int64_t>(k)))) ids.push_back(k);
        return ids;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RelationMappedScanTest, RestrictionKinds) {
    using C = Constants;
    // With 24 bytes this name is not inline. It belongs to the ids that leave 12 when divided by
    // 100: 12, 112, 212 and so on. 62 does not match, as 62 % 4 is 2 and its name is "m2".
    string longName = "a long name of number 12";
    struct Case {
        const char* name;
        vector<Condition> conditions;
        function<bool(const Row&)> predicate;
    };
    // The number in a name is the restriction kind. An empty optional is unequal to every value,
    // so r.number != 0 keeps NULLs as IS DISTINCT FROM does, while the predicates of <> and the
    // order comparisons test for presence first. With the bounds -2 and 0, kind 10 selects -2, -1,
    // 0; kind 11 selects -1, 0; kind 12 selects -2, -1; and kind 13 just -1. Strings compare
    // bytewise, so the range from "t10" to "t3" holds t10, t11, t12, t2 and t3.
    const Case cases[] = {
        {"0 none qualifies", {{Number, 0, C::of<int32_t>(1)}}, [](const Row&) { return false; }},
        {"1 IS NOT NULL", {{Number, 1, {}}}, [](const Row& r) { return r.number.has_value(); }},
        {"1 IS NOT NULL of a column without NULLs", {{Id, 1, {}}}, [](const Row&) { return true; }},
        {"2 = 0 drops the NULLs stored as 0", {{Number, 2, C::of<int32_t>(0)}}, [](const Row& r) { return r.number == 0; }},
        {"2 = on a column without NULLs", {{Id, 2, C::of<int64_t>(65537)}}, [](const Row& r) { return r.id == 65537; }},
        {"3 <>", {{Number, 3, C::of<int32_t>(0)}}, [](const Row& r) { return r.number && *r.number != 0; }},
        {"4 IS NOT DISTINCT FROM NULL keeps the NULLs", {{Number, 4, C::null()}}, [](const Row& r) { return !r.number; }},
        {"4 IS NOT DISTINCT FROM 5", {{Number, 4, C::of<int32_t>(5)}}, [](const Row& r) { return r.number == 5; }},
        {"4 IS NOT DISTINCT FROM NULL, no NULLs", {{Id, 4, C::null()}}, [](const Row&) { return false; }},
        {"5 IS DISTINCT FROM 0 keeps the NULLs", {{Number, 5, C::of<int32_t>(0)}}, [](const Row& r) { return r.number != 0; }},
        {"5 IS DISTINCT FROM NULL", {{Number, 5, C::null()}}, [](const Row& r) { return r.number.has_value(); }},
        {"5 IS DISTINCT FROM, no NULLs", {{Id, 5, C::of<int64_t>(7)}}, [](const Row& r) { return r.id != 7; }},
        {"6 <", {{Number, 6, C::of<int32_t>(1)}}, [](const Row& r) { return r.number && *r.number < 1; }},
        {"7 <=", {{Number, 7, C::of<int32_t>(1)}}, [](const Row& r) { return r.number && *r.number <= 1; }},
        {"8 >", {{Number, 8, C::of<int32_t>(-1)}}, [](const Row& r) { return r.number && *r.number > -1; }},
        {"9 >=", {{Number, 9, C::of<int32_t>(-1)}}, [](const Row& r) { return r.number && *r.number >= -1; }},
        {"10 lo <= x <= hi", {{Number, 10, C::of<int32_t>(-2, 0)}}, [](const Row& r) { return r.number && *r.number >= -2 && *r.number <= 0; }},
        {"11 lo < x <= hi", {{Number, 11, C::of<int32_t>(-2, 0)}}, [](const Row& r) { return r.number && *r.number > -2 && *r.number <= 0; }},
        {"12 lo <= x < hi", {{Number, 12, C::of<int32_t>(-2, 0)}}, [](const Row& r) { return r.number && *r.number >= -2 && *r.number < 0; }},
        {"13 lo < x < hi", {{Number, 13, C::of<int32_t>(-2, 0)}}, [](const Row& r) { return r.number && *r.number > -2 && *r.number < 0; }},
        {"range of 64-bit ids across the block end", {{Id, 10, C::of<int64_t>(65530, 65540)}}, [](const Row& r) { return r.id >= 65530 && r.id <= 65540; }},
        {"short string =", {{Name, 2, C::text("m3")}}, [](const Row& r) { return r.name == "m3"; }},
        {"long string = from the string file", {{Name, 2, C::text(longName)}}, [&](const Row& r) { return r.name == longName; }},
        {"string <", {{Name, 6, C::text("m3")}}, [](const Row& r) { return r.name && *r.name < "m3"; }},
        {"string IS DISTINCT FROM keeps the NULLs", {{Name, 5, C::text("m3")}}, [](const Row& r) { return r.name != "m3"; }},
        {"string IS NOT DISTINCT FROM NULL", {{Name, 4, C::null()}}, [](const Row& r) { return !r.name; }},
        {"string range without NULLs", {{Tag, 10, C::text("t10", "t3")}}, [](const Row& r) { return r.tag >= "t10" && r.tag <= "t3"; }},
        {"double >", {{Ratio, 8, C::of<double>(0.5)}}, [](const Row& r) { return r.ratio && *r.ratio > 0.5; }},
        {"double range that holds the zero of the NULL slots", {{Ratio, 11, C::of<double>(-1.0, 0.0)}}, [](const Row& r) { return r.ratio && *r.ratio > -1.0 && *r.ratio <= 0.0; }},
        {"bool =", {{Flag, 2, C::of<uint8_t>(1)}}, [](const Row& r) { return r.flag; }},
        {"two restrictions", {{Number, 8, C::of<int32_t>(2)}, {Name, 1, {}}}, [](const Row& r) { return r.number && *r.number > 2 && r.name; }},
        {"a restriction after none qualifies", {{Number, 0, {}}, {Id, 1, {}}}, [](const Row&) { return false; }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto actual = scan(c.conditions);
        auto wanted = expected(c.predicate);
        // Comparing the sizes separately shows both counts on a mismatch; the check below just
        // reports that the lists differ.
        EXPECT_EQ(actual.size(), wanted.size());
        EXPECT_TRUE(actual == wanted);
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationMappedScanTest, RestrictionsThePrimitivesCannotEvaluateAreRejected) {
    // An unknown mode would keep rows it never tested; a comparison on an
    // array, unknown or void column has no value order in the primitives.
    // The null tests stay allowed on such columns.
    struct Case {
        const char* name;
        uint32_t kind;
        TypeWord type;
        bool rejected;
    };
    // Mode 14 is one past the highest kind that RestrictionKinds exercises. The last two cases
    // pair an array type with kinds 0 and 1, which compare no values.
    const Case cases[] = {
        {"mode 14", 14, numberType, true},
        {"= on an integer array", 2, typeword::arrayOf(numberType), true},
        {"< on unknown", 6, typeword::make(SqlTypeId::Unknown, 0, 0, true), true},
        {"range on void", 10, typeword::make(SqlTypeId::Void), true},
        {"IS NOT NULL on an array", 1, typeword::arrayOf(numberType), false},
        {"none qualifies on an array", 0, typeword::arrayOf(numberType), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The restriction names the Number column in each case and just the type stated in it
        // varies, so no relation with array or void columns has to be built.
        vector<RelationReader::Restriction> restrictions = {{Number, c.kind, c.type, {0, 0}}};
        vector<RelationReader::RestrictionValue> values = {Constants::of<int32_t>(0).value};
        if (c.rejected) {
            try {
                // Constructing the scan has to throw already; no morsel is set up and no tuple is
                // read. XX000 is the SQLSTATE for an internal error.
                TestScan scan(*relation, {Id}, restrictions, values);
                ADD_FAILURE() << "accepted";
            } catch (const RuntimeException& e) {
                EXPECT_EQ(e.sqlState(), "XX000");
            }
        } else {
            TestScan scan(*relation, {Id}, restrictions, values);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(RelationMappedScanTest, BatchesOfARestrictedScan) {
    vector<RelationReader::Restriction> restrictions = {{Id, 2, idType, {0, 0}}};
    // Nothing qualifies: one call scans the whole morsel and returns 0
    {
        // Ids start at 0, so -1 matches no row.
        vector<RelationReader::RestrictionValue> values = {Constants::of<int64_t>(-1).value};
        TestScan scan(*relation, {Id}, restrictions, values);
        RelationMapped::ReaderLocalState::setupMorsel(scan.state(), 10, 66000);
        // A return of 0 means the end of the morsel, so next() must not return on a batch without
        // matches. Here it has to pass over the block end at 65536 and leave the position at the
        // morsel's end.
        EXPECT_EQ(RelationMapped::ReaderLocalState::next(scan.state()), 0u);
        EXPECT_EQ(scan.state()->position, 66000u);
    }
    // A call fills more than 255 tuples from several batches of one block,
    // and the list is explicit when it is not contiguous
    {
        restrictions = {{Number, 9, numberType, {0, 0}}};
        vector<RelationReader::RestrictionValue> values = {Constants::of<int32_t>(4).value};
        TestScan scan(*relation, {Id, Number}, restrictions, values);
        RelationMapped::ReaderLocalState::setupMorsel(scan.state(), 0, rowCount);
        // Numbers from 4 to 7 that are not NULL make up 4/11 * 6/7, about 31 percent of the rows.
        // 512 scanned rows yield roughly 160 matches, so more than 255 require that one call goes
        // on past them.
        uint32_t found = RelationMapped::ReaderLocalState::next(scan.state());
        EXPECT_GT(found, 255u);
        EXPECT_LE(found, 512u);
        for (uint32_t index = 0; index < found; ++index) {
            // Positions count from the start of the current block, so the block's first tuple has
            // to be added to get the row id.
            uint64_t id = scan.state()->blockFirstTuple + scan.state()->positions[index];
            ASSERT_EQ(scan.fixedAt(Id, index), id);
            Row row = rowOf(static_cast<int64_t>(id));
            ASSERT_TRUE(row.number && *row.number >= 4) << id;
            ASSERT_EQ(static_cast<int32_t>(scan.fixedAt(Number, index)), *row.number);
        }
    }
    // Morsels cut anywhere give the same tuples as one scan
    {
        vector<uint64_t> pieces;
        // 7777 is no multiple of the batch size, so morsels begin and end inside batches. The
        // ninth and last one starts at 62216, is clamped from 69993 to 66000 and contains the
        // block end.
        for (uint64_t begin = 0; begin < rowCount; begin += 7777) {
            auto part = scan({{Name, 5, Constants::text("m1")}}, begin, min<uint64_t>(begin + 7777, rowCount));
            pieces.insert(pieces.end(), part.begin(), part.end());
        }
        EXPECT_TRUE(pieces == scan({{Name, 5, Constants::text("m1")}}));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
