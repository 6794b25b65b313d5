/*
 * Checks an in-memory table scan: its attributes, row and distinct estimates, single-row property,
 * equality and hash, and its refusal to be serialized or copied. The helpers build a vector of
 * 32-bit values and wrap it as a one-column table. A column is just a pointer and a byte length
 * into that vector, so the vector has to stay alive and must not be resized while the table is in
 * use. This is why the tests keep their values in named variables or in the case array.
 */
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/scans/TestDataTable.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace testdatatabletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The refusal of plan JSON
constexpr const char* refusal = "TestDataTable doesn't support JSON serialization";
/// The type id of integer
constexpr uint8_t integerId = static_cast<uint8_t>(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// A column over 32-bit values
TestDataTable::Column columnOf(const vector<int32_t>& values) { return {reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(int32_t)}; }
/// A table of one integer column over the values
unique_ptr<TestDataTable> tableOf(const vector<int32_t>& values) { return make_unique<TestDataTable>(vector<uint8_t>{integerId}, vector<TestDataTable::Column>{columnOf(values)}, sizeof(int32_t)); }
/// The values f(0), ..., f(count - 1)
vector<int32_t> valuesOf(size_t count, const function<int32_t(size_t)>& f) {
    // The vector is sized up front so the loop can assign by index. A count of 0 gives an empty
    // vector, whose column has byte length 0 and so makes a table without rows.
    vector<int32_t> values(count);
    for (size_t index = 0; index < count; ++index) values[index] = f(index);
    return values;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TestDataTable, AttributesFollowTheTypeIds) {
    // Eleven columns make the last index 10, so the generated names are also checked with a
    // two-digit suffix.
    vector<uint8_t> typeIds(11, integerId);
    typeIds[10] = static_cast<uint8_t>(SqlTypeId::BigInt);
    vector<int64_t> data(4);
    // The ten integer columns share one buffer and cover its first 16 bytes, 4 values of 4 bytes.
    // The BigInt column needs all 32 bytes for the same 4 rows, hence its own length below.
    vector<TestDataTable::Column> columns(11, TestDataTable::Column{reinterpret_cast<const uint8_t*>(data.data()), 16});
    columns[10].byteLength = 32;
    TestDataTable table(typeIds, columns, 4);
    EXPECT_EQ(table.getRowCount(), 4u) << "the first column's length divided by the value width";
    auto& attributes = table.getAttributes();
    ASSERT_EQ(attributes.size(), 11u);
    EXPECT_EQ(attributes[0].name, "inMemoryTableAttr0");
    EXPECT_EQ(attributes[10].name, "inMemoryTableAttr10");
    EXPECT_EQ(attributes[0].iu->type, scanIntegerType);
    EXPECT_EQ(attributes[10].iu->type, typeword::make(SqlTypeId::BigInt)) << "no modifiers, not nullable";
    for (auto& attribute : attributes) EXPECT_EQ(attribute.iu->producer, &table);
    // Ten columns against eleven type ids: the constructor itself must throw.
    expectRuntimeError([&] { TestDataTable(typeIds, vector<TestDataTable::Column>(10, columns[0]), 4); }, "XX000", "TestDataTable needs one column per type");
}
//---------------------------------------------------------------------------
TEST(TestDataTable, DistinctCountsHashTheValues) {
    struct Case {
        const char* name;
        vector<int32_t> values;
        // The distinct count expected after estimateCardinality. It is 1, not 0, for a table
        // without rows.
        double distinct;
    };
    const Case cases[] = {
        {"no row", {}, 1},
        {"one row", {7}, 1},
        {"1000 equal values", vector<int32_t>(1000, 7), 1},
        {"1000 different values, all read", valuesOf(1000, [](size_t row) { return int32_t(row); }), 1000},
        {"600 values repeated", valuesOf(1000, [](size_t row) { return int32_t(row % 600); }), 600},
        {"1001 different values, 1000 read", valuesOf(1001, [](size_t row) { return int32_t(row); }), 1000},
        {"beyond 1000 rows the count is not scaled up", valuesOf(5000, [](size_t row) { return int32_t(row % 2); }), 2},
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        OptimizerOptions context;
        auto table = tableOf(entry.values);
        // Plant an estimate that is wrong for all cases. The checks below then pass only if
        // estimateCardinality replaces it rather than keeping what it finds.
        attributeIU(*table, 0)->estimate = makeDistinctEstimate(12345);
        table->estimateCardinality(context);
        auto& estimate = attributeIU(*table, 0)->estimate;
        EXPECT_DOUBLE_EQ(estimate->distinctCount(), entry.distinct);
        EXPECT_FALSE(estimate->source);
        EXPECT_FALSE(estimate->scanColumn);
    }
    // A sample of 1000 of 100000 different values finds 1000 of them
    OptimizerOptions context;
    // The result is 1000 whichever rows the sample takes, because no value occurs twice.
    auto values = valuesOf(100000, [](size_t row) { return int32_t(row); });
    auto table = tableOf(values);
    table->estimateCardinality(context);
    EXPECT_DOUBLE_EQ(attributeIU(*table, 0)->estimate->distinctCount(), 1000);
}
//---------------------------------------------------------------------------
TEST(TestDataTable, CardinalityIsTheRowsThePredicatesKeep) {
    struct Case {
        const char* name;
        size_t rows;
        // Without a value the table stays unrestricted.
        optional<RestrictionMode> restriction;
        double expected;
    };
    // a = 3 over 50 distinct values keeps one row in 50
    const Case cases[] = {
        {"no row, also with predicates", 0, RestrictionMode::Equal, 0},
        {"one row", 1, RestrictionMode::Equal, 1},
        {"500 rows", 500, nullopt, 500},
        {"500 rows restricted", 500, RestrictionMode::Equal, 10},
        {"never below one row", 500, RestrictionMode::False, 1},
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        OptimizerOptions context;
        // Values cycle through 0 to 49, so 500 rows hold each value ten times and a = 3 is
        // estimated at 500 / 50 = 10. With one row the only value is 0, yet the estimate is 1: it
        // comes from the distinct count, not from comparing values with the constant.
        auto values = valuesOf(entry.rows, [](size_t row) { return int32_t(row % 50); });
        auto table = tableOf(values);
        // Equal needs a constant to compare with, while False takes none and gets null. The False
        // case would estimate 0 rows but is raised to 1; only a table that is really empty yields
        // 0.
        if (entry.restriction) table->appendRestriction(0, *entry.restriction, *entry.restriction == RestrictionMode::Equal ? intConstant(3) : nullptr, nullptr);
        EXPECT_DOUBLE_EQ(table->estimateCardinality(context), entry.expected);
        // The base cardinality ignores the restriction: with 500 rows it stays 500 where the
        // estimate drops to 10.
        EXPECT_DOUBLE_EQ(table->baseCardinality(), static_cast<double>(entry.rows));
    }
}
//---------------------------------------------------------------------------
TEST(TestDataTable, SingleRow) {
    vector<int32_t> values{7};
    auto table = tableOf(values);
    // With false the question is whether there is at most one row, with true whether there is
    // exactly one. An unfiltered one-row table satisfies both.
    EXPECT_TRUE(table->producesSingleTuple(false));
    EXPECT_TRUE(table->producesSingleTuple(true));
    auto* dependencies = table->getFunctionalDependencies();
    ASSERT_TRUE(dependencies);
    EXPECT_TRUE(dependencies->isKey(IUSet())) << "the empty set determines every column";
    // A residual can only remove rows, so at most one row still holds. Here 7 < 3 would indeed
    // remove it.
    table->addResidual(compareIU(attributeIU(*table, 0), ComparisonMode::Less, 3));
    EXPECT_TRUE(table->producesSingleTuple(false));
    EXPECT_FALSE(table->producesSingleTuple(true)) << "a predicate may drop the row";

    vector<int32_t> two{7, 8};
    EXPECT_FALSE(tableOf(two)->producesSingleTuple(false));
}
//---------------------------------------------------------------------------
TEST(TestDataTable, EqualOnlyOverTheSameBuffers) {
    // The copy has equal contents at a different address, which separates comparing buffers from
    // comparing values.
    vector<int32_t> values{1, 2, 3}, copy = values;
    auto table = tableOf(values), same = tableOf(values), copied = tableOf(copy);
    EXPECT_TRUE(compareOperatorTrees(table.get(), same.get()));
    EXPECT_EQ(table->hash(nullptr), same->hash(nullptr));
    EXPECT_FALSE(compareOperatorTrees(table.get(), copied.get())) << "equal contents in another buffer";
    EXPECT_NE(table->hash(nullptr), copied->hash(nullptr));
    // Same start address but 8 bytes instead of 12, so 2 rows instead of 3. Only the length can
    // tell this table from the first.
    auto shorter = make_unique<TestDataTable>(vector<uint8_t>{integerId}, vector<TestDataTable::Column>{{reinterpret_cast<const uint8_t*>(values.data()), 8}}, sizeof(int32_t));
    EXPECT_FALSE(compareOperatorTrees(table.get(), shorter.get())) << "another row count";
    // This changes a table that the checks above needed unrestricted, so it has to come last.
    same->appendRestriction(0, RestrictionMode::Equal, intConstant(3), nullptr);
    EXPECT_FALSE(compareOperatorTrees(table.get(), same.get())) << "the scan fields decide last";
}
//---------------------------------------------------------------------------
TEST(TestDataTable, RefusesPlanJson) {
    vector<int32_t> values{1, 2, 3};
    auto table = tableOf(values);
    expectRuntimeError([&] { writePlan(*table); }, "XX000", refusal);
    PlanReader reader(nullptr);
    parseInto(reader, R"({"operator":"testdatatable"})");
    // Reading is refused both on an existing table and, below, during construction from the
    // reader.
    expectRuntimeError([&] { table->deserialize(reader, reader.document.root()); }, "XX000", refusal);
    // The variable needs its name: TestDataTable(reader); would declare a new variable called
    // reader instead of passing the reader to the constructor.
    expectRuntimeError([&] { TestDataTable refused(reader); }, "XX000", refusal);
}
//---------------------------------------------------------------------------
TEST(TestDataTable, PlansHoldingItCannotBeCopied) {
    Database database;
    // The database, the transaction and the scope each point to the one before, so this order also
    // destroys them safely in reverse.
    Transaction transaction{&database};
    TransactionContextScope scope{&transaction};
    IUMapping mapping;
    vector<int32_t> values{1, 2, 3};
    auto table = tableOf(values);
    // Copying fails with the same message as writing plan JSON, so a plan containing this table
    // can't be duplicated this way.
    expectRuntimeError([&] { copyOperatorTree(table.get(), mapping); }, "XX000", refusal);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
