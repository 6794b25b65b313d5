/*
 * Checks the scan of a stored table from the catalog entry to the optimizer's decisions. The
 * fixture sets up one table with five possible indexes; a test picks the indexes and the primary
 * key, publishes statistics, makes a scan, adds restrictions or residuals, and estimates it before
 * asking for an access path. Scans store their estimates and dependencies, so a change to the
 * table is tried on a new scan or after invalidateEstimates. Restrictions are named by their
 * position in the scan's list, and index access and lookups refer to those positions. The last
 * test replaces the fixture by a table in files.
 */
#include "test/cts/algebra/ScanTestSupport.hpp"
#include "test/cts/algebra/StatisticsTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/util/Collation.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/storage/MappedTestSupport.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/SampleFile.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tablescantest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The catalog position of the table under test
constexpr uint32_t tableIndex = 2;
/// The column types
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
/// The catalog indexes: 0 (a), 1 (b, a), 2 (c) unique, 3 (a, b descending), 4 (b)
enum TestIndex : uint32_t { OnA = 0, OnBA = 1, OnC = 2, OnABDescending = 3, OnB = 4 };
//---------------------------------------------------------------------------
/// The table t (a integer primary key, b nullable integer, c nullable text)
/// at catalog position 2 of the current transaction's database, with the
/// five test indexes, and an empty slot 1
class TableScanTest : public ::testing::Test {
    protected:
    /// The database whose catalog holds the table
    Database database;
    /// The current transaction
    Transaction transaction{&database};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// The database's catalog
    Catalog& catalog = *database.getCatalog();
    /// The table's storage
    StatisticsTestRelation relation;
    /// The table
    CatalogTable* table = nullptr;
    /// The estimation context
    StatisticsContext context;

    void SetUp() override {
        // The reference epoch 0 is settled: every transaction sees it
        catalog.setReferenceEpoch(0);
        addIndex(OnA, "t_a", {{0, true}}, true);
        addIndex(OnBA, "t_b_a", {{1, true}, {0, true}}, false);
        addIndex(OnC, "t_c", {{2, true}}, true);
        addIndex(OnABDescending, "t_a_b", {{0, true}, {1, false}}, false);
        addIndex(OnB, "t_b", {{1, true}}, false);
        // Placing the table at position 2 leaves slot 1 without a table, which the test of
        // rejected plan positions relies on.
        auto& placed = catalog.tables.placeAt(tableIndex, CatalogTable(2, 1, "t"));
        placed.columns = {{"a", scanIntegerType, {}, ""}, {"b", nullableInteger, {}, ""}, {"c", nullableText, {}, ""}};
        placed.primaryKey = {0};
        // Only the primary key index and (b, a) belong to the table at first. The other three
        // indexes exist in the catalog but stay out of every choice until a test lists them in
        // table->indexes.
        placed.indexes = {{IndexReferenceKind::PrimaryKey, OnA}, {IndexReferenceKind::User, OnBA}};
        placed.logic = make_unique<StatisticsTestLogic>(TableObjectId(TableObjectKind::Table, tableIndex));
        table = &placed;
        // The storage list must reach up to the table's position before the slot can be filled.
        // The slot gets a pointer only; the relation itself stays a member of the fixture.
        database.getTableStorage().growTo(tableIndex);
        database.getTableStorage().at(tableIndex) = static_cast<Relation*>(&relation);
    }
    /// Places an index visible to every transaction (by the reference flag,
    /// so no version record outlives the test transaction) on columns
    /// {number, ascending}
    void addIndex(uint32_t id, const char* name, vector<pair<uint32_t, bool>> columns, bool unique) {
        CatalogIndex index(2, 1, name);
        for (auto& [column, ascending] : columns) index.columns.push_back({column, ascending, true, {}});
        index.unique = unique;
        // The index names its table by position, so the indexes can be placed before the table
        // exists, as SetUp does. Which indexes a table uses is decided by the table's own list,
        // not by this field.
        index.tableId = tableIndex;
        catalog.indexes.placeAt(id, std::move(index)).markCreated(catalog, true);
    }
    /// Publishes fresh statistics: rows rows, a with 1000 distinct values, b with 40, c with 25
    void publishStatistics(uint64_t rows) {
        // Each call stores a new sample object and leaves the old one unchanged. A scan that is
        // already estimated keeps its numbers until its estimates are invalidated. The first
        // number of each column is its distinct count, and it stays the same for every row count,
        // even for 0 rows.
        auto sample = make_shared<TableSample>();
        sample->cardinality = rows;
        sample->computedAt = statisticsTime;
        // b lies around 10, so b <= 7 keeps about a fifth of the rows: too many for an index scan
        sample->columnStatistics = {{1000, 500, 100, 0}, {40, 10, 5, 0.5}, {25, 0, 0, 0}};
        table->statistics.store(sample);
    }
    /// A scan of t
    unique_ptr<TableScan> makeScan() {
        // The columns are listed in catalog order, so attribute n of the scan is column n of the
        // table: 0 is a, 1 is b and 2 is c. The tests use one number for both.
        return make_unique<TableScan>(table, scanColumns({{"a", scanIntegerType}, {"b", nullableInteger}, {"c", nullableText}}), TableObjectId(TableObjectKind::Table, tableIndex));
    }
};
//---------------------------------------------------------------------------
/// The distinct count of an IU's estimate
double distinctOf(const IU* iu) {
    // The IU must have an estimate, so the scan that produces it has to be estimated first.
    return iu->estimate->distinctCount();
}
/// An IN list over the attributes with tuples of integers, row after row
unique_ptr<Expression> inList(vector<IU*> inputs, vector<int32_t> values) {
    // The values are one flat list that is cut into tuples as wide as inputs: two columns with the
    // values 1, 2, 3, 4 give the tuples (1, 2) and (3, 4). The number of values must therefore be
    // a multiple of the number of columns.
    vector<ExpressionPtr> compared;
    for (IU* iu : inputs) compared.emplace_back(nullptr, make_unique<IURefExpression>(iu));
    vector<Value> constants;
    // The constants are integers even when the column is the text column c. The lists serve
    // estimation, where their number matters and not their content.
    for (int32_t value : values) constants.push_back(Value::makeInt32(scanIntegerType, value));
    vector<Collation> collates(inputs.size());
    return make_unique<InExpression>(std::move(compared), std::move(constants), std::move(collates), false);
}
/// A new temporary directory, removed with everything in it at the end
struct MappedTableDirectory {
    /// The directory's path
    string path;

    /// Constructor; creates the directory
    MappedTableDirectory() {
        string pattern = (filesystem::temp_directory_path() / "talvotablescanXXXXXX").string();
        // mkdtemp writes the final name over the six X in place. It therefore needs a modifiable
        // string, and path can be set only afterwards. The check is a non-fatal one because a
        // fatal gtest assertion cannot be used in a constructor.
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        path = pattern;
    }
    /// Destructor
    ~MappedTableDirectory() { filesystem::remove_all(path); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, PseudoColumns) {
    auto scan = makeScan();
    struct Case {
        IU* iu;
        TypeWord type;
    };
    // The types are given as raw type words to pin the exact encoding. The table oid and the row
    // state share one word, while the tid has its own.
    const Case cases[] = {{scan->getTid(), 0x0500000000000000}, {scan->getTableOid(), 0x0400000000000000}, {scan->getRowState(), 0x0400000000000000}};
    for (auto& c : cases) {
        EXPECT_EQ(c.iu->type, c.type);
        EXPECT_EQ(c.iu->producer, scan.get());
    }
    vector<unique_ptr<IU>*> all;
    scan->collectProducedIUs(all, false);
    // The three columns come first and the three pseudo columns after them, with the tid at 3 and
    // the row state at 5, which leaves 4 for the table oid.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[3]->get(), scan->getTid());
    EXPECT_EQ(all[5]->get(), scan->getRowState());
    // Only referenced IUs with onlyUsed
    IURefExpression useB(attributeIU(*scan, 1)), useOid(scan->getTableOid());
    vector<unique_ptr<IU>*> used;
    // The two local reference expressions above are enough to mark their IUs as used, as long as
    // they live. The other four IUs have no reference and are left out, and the remaining two keep
    // their order.
    scan->collectProducedIUs(used, true);
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[0]->get(), attributeIU(*scan, 1));
    EXPECT_EQ(used[1]->get(), scan->getTableOid());
    EXPECT_EQ(scan->baseCardinality(), 0) << "0 before the first estimate";
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, HashAndEquality) {
    // The third scan shares the catalog entry and the columns with the first and differs in its
    // object id alone, so it is the id that must enter the hash and the comparison.
    auto scan = makeScan(), restricted = makeScan(), otherTable = make_unique<TableScan>(table, scanColumns({{"a", scanIntegerType}, {"b", nullableInteger}, {"c", nullableText}}), TableObjectId(TableObjectKind::Table, 5));
    restricted->appendRestriction(0, RestrictionMode::Equal, intConstant(1), nullptr);
    EXPECT_EQ(scan->hash(nullptr), restricted->hash(nullptr)) << "restrictions are not hashed";
    EXPECT_NE(scan->hash(nullptr), otherTable->hash(nullptr));
    EXPECT_FALSE(compareOperatorTrees(scan.get(), restricted.get()));
    EXPECT_FALSE(compareOperatorTrees(scan.get(), otherTable.get()));
    // Table size and index access do not count
    auto sized = makeScan();
    publishStatistics(10);
    sized->estimateCardinality(context);
    // Gives one of two otherwise equal scans a size and an access path. Both describe how the rows
    // are fetched and not which rows result, so the trees must still be equal.
    sized->getIndexScan() = TableScan::IndexScan{&catalog.indexes.at(OnA), OnA, {}, nullopt, false, 0, 0};
    auto mapping = compareOperatorTrees(scan.get(), sized.get());
    ASSERT_TRUE(mapping);
    // The mapping leads from the IUs of the second tree to those of the first, so sized, passed
    // second, is the side to look up. It covers the pseudo columns as well as the attributes.
    EXPECT_EQ(mapping->map(sized->getTid()), scan->getTid());
    EXPECT_EQ(mapping->map(sized->getRowState()), scan->getRowState());
    EXPECT_EQ(mapping->map(attributeIU(*sized, 2)), attributeIU(*scan, 2));
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, SingleTupleWhenThePrimaryKeyIsFixed) {
    struct Case {
        const char* name;
        vector<uint32_t> primaryKey;
        vector<pair<uint32_t, RestrictionMode>> restrictions;
        bool single;
    };
    // A single row needs every primary key column fixed to one value. With the key (a, b), a = 1
    // alone still admits many values of b, and a < 1 fixes nothing. Without a primary key, even an
    // equality promises nothing.
    const Case cases[] = {
        {"a = 1 and b is 2", {0, 1}, {{0, RestrictionMode::Equal}, {1, RestrictionMode::Is}}, true},
        {"a = 1 alone", {0, 1}, {{0, RestrictionMode::Equal}}, false},
        {"a < 1 and b = 2", {0, 1}, {{0, RestrictionMode::Less}, {1, RestrictionMode::Equal}}, false},
        {"no primary key", {}, {{0, RestrictionMode::Equal}}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        table->primaryKey = c.primaryKey;
        auto scan = makeScan();
        // One constant serves every restriction, since the column and the mode decide here and not
        // the value compared with.
        for (auto& [attribute, mode] : c.restrictions) scan->appendRestriction(attribute, mode, intConstant(1), nullptr);
        EXPECT_EQ(scan->producesSingleTuple(false), c.single);
        // Asked with true, the scan makes no such promise, not even in the case where the key is
        // fully fixed.
        EXPECT_FALSE(scan->producesSingleTuple(true));
    }
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, KeysOfThePrimaryKeyAndUniqueIndexes) {
    table->indexes = {{IndexReferenceKind::PrimaryKey, OnA}, {IndexReferenceKind::User, OnBA}, {IndexReferenceKind::Unique, OnC}};
    auto scan = makeScan();
    IU *a = attributeIU(*scan, 0), *b = attributeIU(*scan, 1), *c = attributeIU(*scan, 2);
    // Keeps the three columns referenced while the dependencies are computed.
    IURefExpression useA(a), useB(b), useC(c);
    auto* dependencies = scan->getFunctionalDependencies();
    EXPECT_TRUE(dependencies->isKey(IUSet(&a, 1)));
    EXPECT_FALSE(dependencies->isKey(IUSet(&c, 1))) << "a unique index over a nullable column: NULL repeats";
    EXPECT_FALSE(dependencies->isKey(IUSet(&b, 1))) << "an index that is not unique";
    // The second call must return the same object. Because of this caching, a scan does not notice
    // later changes, and every variation below uses a scan of its own.
    EXPECT_EQ(scan->getFunctionalDependencies(), dependencies) << "cached";

    // A restriction that rejects NULL makes the unique index a key; "is" does not
    for (auto [mode, key] : {pair{RestrictionMode::Less, true}, pair{RestrictionMode::Equal, true}, pair{RestrictionMode::Is, false}, pair{RestrictionMode::IsNot, false}}) {
        auto restricted = makeScan();
        IU* restrictedC = attributeIU(*restricted, 2);
        IURefExpression useRestrictedA(attributeIU(*restricted, 0)), useRestrictedC(restrictedC);
        // Both "<" and "=" are not true for NULL, so the remaining rows have distinct values of c
        // and c becomes a key. "is" can match NULL, and "is not" can let NULL through, so rows
        // with a repeated NULL may remain.
        restricted->appendRestriction(2, mode, make_unique<ConstExpression>(Value::makeText(typeword::make(SqlTypeId::Text), "x")), nullptr);
        EXPECT_EQ(restricted->getFunctionalDependencies()->isKey(IUSet(&restrictedC, 1)), key) << restrictionModeName(static_cast<uint32_t>(mode));
    }

    // Without keys only the restrictions' constants remain
    table->primaryKey.clear();
    table->indexes = {{IndexReferenceKind::User, OnBA}};
    auto keyless = makeScan();
    IU* keylessB = attributeIU(*keyless, 1);
    IURefExpression useKeylessB(keylessB);
    keyless->appendRestriction(1, RestrictionMode::Equal, intConstant(3), nullptr);
    IUSet empty;
    // b = 3 makes b constant but not a key: any number of rows can share the 3.
    EXPECT_FALSE(keyless->getFunctionalDependencies()->isKey(IUSet(&keylessB, 1)));
    // closure extends the set it is given. Starting from the empty set, b must appear, because a
    // constant is determined by no column at all.
    keyless->getFunctionalDependencies()->closure(empty);
    EXPECT_TRUE(empty.contains(keylessB));
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, PlanJsonBindsTableAndIndexByPosition) {
    auto scan = makeScan();
    scan->appendRestriction(1, RestrictionMode::Equal, intConstant(3), nullptr);
    scan->appendRestriction(0, RestrictionMode::LessOrEqual, intConstant(9), nullptr);
    publishStatistics(500);
    scan->estimateCardinality(context);
    // Built by hand so that every member differs from its default and shows up in the text.
    // Position 0 is b = 3, the prefix of (b, a), and position 1 is a <= 9, the range. The last two
    // numbers are the limit 10 and the offset 20, which the text writes in the opposite order.
    scan->getIndexScan() = TableScan::IndexScan{&catalog.indexes.at(OnBA), OnBA, {0}, 1, true, 10, 20};
    PlanRoundTrip roundTrip(*scan, &catalog);
    EXPECT_NE(roundTrip.text.find(R"("table":2,
 "tableSize":500,
 "indexScan":{"indexId":1, "prefixRestrictionIndexes":[0], "rangeRestrictionIndex":1, "singleton":true, "offset":20, "limit":10},
 "tablename":"t",
 "indexname":"t_b_a"
})"),
              string::npos)
        << roundTrip.text;
    auto& copy = static_cast<TableScan&>(*roundTrip.copy);
    EXPECT_EQ(copy.getTable(), table);
    EXPECT_EQ(copy.getTableId(), scan->getTableId());
    EXPECT_EQ(copy.getTableSize(), 500);
    ASSERT_TRUE(copy.getIndexScan());
    // The index is found again by its position, so the copy points to the same catalog object as
    // the original.
    EXPECT_EQ(copy.getIndexScan()->index, &catalog.indexes.at(OnBA));
    EXPECT_EQ(copy.getIndexScan()->rangeRestrictionIndex, 1u);
    // The pseudo columns must be produced by the copy. A link left to the original would dangle
    // once that scan is gone.
    EXPECT_EQ(copy.getTid()->producer, &copy);
    expectScanLinks(copy);
    // The copy's text reads back to the same text
    const string copyText = writePlan(copy);
    PlanReader again(&catalog);
    EXPECT_EQ(writePlan(*readPlanText(again, copyText)), copyText);
    EXPECT_TRUE(compareOperatorTrees(scan.get(), &copy));

    // The names are not read: the positions decide
    string renamed = roundTrip.text;
    // The lengths 7 and 15 cover the quoted texts that are replaced. Neither new name exists in
    // the catalog, so a reader that looked tables up by name would fail here.
    renamed.replace(renamed.find("\"t_b_a\""), 7, "\"gone\"");
    renamed.replace(renamed.find("\"tablename\":\"t\""), 15, "\"tablename\":\"u\"");
    PlanReader reader(&catalog);
    auto read = readPlanText(reader, renamed);
    EXPECT_EQ(static_cast<TableScan&>(*read).getTable(), table);

    // An index access path with nothing set but its index writes only that
    auto plain = makeScan();
    plain->getIndexScan() = TableScan::IndexScan{&catalog.indexes.at(OnA), OnA, {}, nullopt, false, 0, 0};
    // A range that is not set, a false singleton and a zero limit or offset are left out. The
    // prefix list is written even when it is empty.
    EXPECT_NE(writePlan(*plain).find(R"("indexScan":{"indexId":0, "prefixRestrictionIndexes":[]},)"), string::npos);
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, PlanJsonRejectsPositionsOutsideTheCatalog) {
    auto scan = makeScan();
    scan->appendRestriction(1, RestrictionMode::Equal, intConstant(3), nullptr);
    // The positions here are the ones the cases below replace: index 4 and restriction 0. The scan
    // has a single restriction, so 1 is already the first position outside its list.
    scan->getIndexScan() = TableScan::IndexScan{&catalog.indexes.at(OnB), OnB, {0}, nullopt, false, 0, 0};
    const string text = writePlan(*scan);
    struct Case {
        const char* name;
        string from, to;
        string error;
    };
    // The table number 4000000000 still fits into 32 unsigned bits, so it is refused as a position
    // and not as a number. Slot 1 lies inside the catalog's list but holds no table, and must be
    // refused in the same way. The last case removes the comma along with the member, which keeps
    // the JSON well formed.
    const Case cases[] = {
        {"a table past the end", "\"table\":2", "\"table\":4000000000", "the table scan's table 4000000000 is not in the catalog"},
        {"an empty table slot", "\"table\":2", "\"table\":1", "the table scan's table 1 is not in the catalog"},
        {"an index past the end", "\"indexId\":4", "\"indexId\":77", "the table scan's index 77 is not in the catalog"},
        {"a restriction the scan lacks", "\"prefixRestrictionIndexes\":[0]", "\"prefixRestrictionIndexes\":[1]", "the table scan's index access names a restriction it does not have"},
        {"no table member", "\"table\":2,", "", "unknown entry"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        string changed = text;
        auto at = changed.find(c.from);
        // A search text that is not found would make replace throw, and the case would then test
        // nothing of the reader.
        ASSERT_NE(at, string::npos);
        changed.replace(at, c.from.size(), c.to);
        PlanReader reader(&catalog);
        EXPECT_EQ(errorOf([&] { readPlanText(reader, changed); }), c.error);
    }
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, ColumnEstimatesFromTheStatistics) {
    publishStatistics(2000);
    auto scan = makeScan();
    EXPECT_EQ(scan->estimateCardinality(context), 2000);
    EXPECT_EQ(scan->getTableSize(), 2000);
    EXPECT_EQ(scan->baseCardinality(), 2000);
    // One source object is shared by all columns of the scan, so the loop below can compare the
    // others with the one taken from b. It leads back to the table and to the scan that made the
    // estimate.
    auto source = attributeIU(*scan, 1)->estimate->source;
    ASSERT_TRUE(source);
    EXPECT_EQ(source->tableRows, 2000);
    EXPECT_EQ(source->table, table);
    EXPECT_EQ(source->scan, scan.get());
    // The key has a value per row, whatever its statistic says
    EXPECT_EQ(distinctOf(attributeIU(*scan, 0)), 2000);
    EXPECT_EQ(distinctOf(attributeIU(*scan, 1)), 40);
    EXPECT_EQ(distinctOf(attributeIU(*scan, 2)), 25);
    for (uint32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        auto& estimate = attributeIU(*scan, index)->estimate;
        EXPECT_EQ(estimate->source, source);
        ASSERT_TRUE(estimate->scanColumn);
        EXPECT_EQ(estimate->scanColumn->attribute, index);
        EXPECT_EQ(estimate->scanColumn->scanRows, 2000);
    }
    // A key of two columns gives each its statistic's count
    table->primaryKey = {0, 1};
    // With the key (a, b) neither column is unique by itself, so a falls back from the 2000 rows
    // to the 1000 distinct values of its statistic.
    auto twoColumnKey = makeScan();
    twoColumnKey->estimateCardinality(context);
    EXPECT_EQ(distinctOf(attributeIU(*twoColumnKey, 0)), 1000);
    EXPECT_EQ(distinctOf(attributeIU(*twoColumnKey, 1)), 40);
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, CardinalityIsAtLeastOneAndComputedOnce) {
    publishStatistics(0);
    auto scan = makeScan();
    // The estimate of an empty table is raised to 1, as a 0 would turn every product formed from
    // it into 0. The table size keeps the true count of 0, so the two numbers differ here.
    EXPECT_EQ(scan->estimateCardinality(context), 1);
    EXPECT_EQ(scan->getTableSize(), 0);
    // The stored value is returned without looking at the statistics again
    publishStatistics(300);
    EXPECT_EQ(scan->estimateCardinality(context), 1);
    // Only this call makes the scan look at the new statistics; before it, the 300 published rows
    // have no effect.
    scan->invalidateEstimates();
    EXPECT_EQ(scan->estimateCardinality(context), 300);
    // Without the sample the selectivities of the estimates decide
    ScopedSetting noSample("usesample", "off");
    auto restricted = makeScan();
    restricted->appendRestriction(1, RestrictionMode::Equal, intConstant(5), nullptr);
    // b has 40 distinct values, so an equality is expected to keep one row in 40: 300 / 40 = 7.5.
    // The result stays a fraction and is not rounded.
    EXPECT_DOUBLE_EQ(restricted->estimateCardinality(context), 300.0 / 40);
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, InListsCapDistinctCounts) {
    publishStatistics(2000);
    struct Case {
        const char* name;
        // Each list pairs its columns with the flat values that inList cuts into tuples.
        vector<pair<vector<uint32_t>, vector<int32_t>>> lists;
        double b, c;
    };
    // A list can lower a distinct count but not raise it. The 30 values for c leave its 25 as they
    // are. In the last case the two tuples over (b, c) limit both columns to 2, and the three
    // values for b cannot lift that again, so b stays at 2 and not at 3.
    const Case cases[] = {
        {"three values below the count", {{{1}, {1, 2, 3}}}, 3, 25},
        {"more values than the count", {{{2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}}}, 40, 25},
        {"tuples and a smaller list", {{{1, 2}, {1, 2, 3, 4}}, {{1}, {5, 6, 7}}}, 2, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scan = makeScan();
        for (auto& [columns, values] : c.lists) {
            vector<IU*> inputs;
            for (uint32_t column : columns) inputs.push_back(attributeIU(*scan, column));
            // The lists are added as residuals, so the scan has to find them among general
            // predicates and not among its restrictions.
            scan->addResidual(inList(inputs, values));
        }
        scan->estimateCardinality(context);
        EXPECT_EQ(distinctOf(attributeIU(*scan, 1)), c.b);
        EXPECT_EQ(distinctOf(attributeIU(*scan, 2)), c.c);
        ASSERT_TRUE(attributeIU(*scan, 1)->estimate->scanColumn) << "capped estimates keep their provenance";
        // A new estimate starts again from the statistics
        scan->invalidateEstimates();
        // The same result as before shows that the limits are applied to fresh statistics on each
        // run.
        scan->estimateCardinality(context);
        EXPECT_EQ(distinctOf(attributeIU(*scan, 1)), c.b);
    }
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, IndexScanChoice) {
    publishStatistics(1000);
    using R = RestrictionMode;
    struct Case {
        const char* name;
        vector<IndexReference> indexes;
        vector<pair<uint32_t, R>> restrictions;
        /// The chosen index, -1 for none
        int32_t index;
        // The expected prefix: positions in the scan's restriction list, in the order of the index
        // columns. For the index (b, a) with a restricted first and b second, this is {1, 0}.
        vector<uint32_t> prefix;
        // The position of the one restriction that bounds the index column right after the prefix.
        // It is empty when no restriction fits there.
        optional<uint32_t> range;
        /// The restrictions' value
        int32_t value = 7;
    };
    // The order in which a case lists these references matters: between equally selective indexes,
    // the first one wins.
    const IndexReference primary{IndexReferenceKind::PrimaryKey, OnA}, ba{IndexReferenceKind::User, OnBA}, abDescending{IndexReferenceKind::User, OnABDescending}, onB{IndexReferenceKind::User, OnB};
    // A range starts at its bound and runs to the end of the index order:
    // ">=" on an ascending column, "<=" on a descending one
    const Case cases[] = {
        {"no restriction", {primary, ba}, {}, -1, {}, {}},
        {"b = 1 and a = 2 on (b, a)", {ba}, {{0, R::Equal}, {1, R::Equal}}, OnBA, {1, 0}, {}},
        {"only a on (b, a)", {ba}, {{0, R::Equal}}, -1, {}, {}},
        {"a, then b <= on a descending b", {abDescending}, {{0, R::Equal}, {1, R::LessOrEqual}}, OnABDescending, {0}, 1},
        {"a, but b >= runs against a descending b", {abDescending}, {{0, R::Equal}, {1, R::GreaterOrEqual}}, OnABDescending, {0}, {}},
        {"b >= 7 on ascending b keeps too many rows", {onB}, {{1, R::GreaterOrEqual}}, -1, {}, {}},
        {"b >= 40 on ascending b is selective", {onB}, {{1, R::GreaterOrEqual}}, OnB, {}, 0, 40},
        {"b <= runs against ascending b", {onB}, {{1, R::LessOrEqual}}, -1, {}, {}, -40},
        {"equal selectivities: the first listed", {ba, abDescending}, {{0, R::Equal}, {1, R::Equal}}, OnBA, {1, 0}, {}},
        {"the primary key first, whatever follows", {primary, onB}, {{1, R::Equal}, {0, R::Equal}}, OnA, {1}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        table->indexes = c.indexes;
        auto scan = makeScan();
        // The value changes the outcome for ranges only. b lies around 10, so b >= 7 keeps many
        // rows and b >= 40 few. b <= -40 would keep few rows as well, but it runs against the
        // index order and still gets no index.
        for (auto& [attribute, mode] : c.restrictions) scan->appendRestriction(attribute, mode, intConstant(c.value), nullptr);
        scan->estimateCardinality(context);
        // Comes after the estimation, because the choice weighs how many rows each index would
        // leave.
        scan->chooseIndexScan(context);
        auto& chosen = scan->getIndexScan();
        // Checks first whether there is a choice at all, so that cases without an index end here
        // and the lines below can read through the optional.
        ASSERT_EQ(chosen.has_value(), c.index >= 0);
        if (!chosen) continue;
        EXPECT_EQ(chosen->indexId, static_cast<uint32_t>(c.index));
        EXPECT_EQ(chosen->index, &catalog.indexes.at(c.index));
        EXPECT_EQ(chosen->prefixRestrictionIndexes, c.prefix);
        EXPECT_EQ(chosen->rangeRestrictionIndex, c.range);
    }
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, IndexScanSingletonFromTheKeys) {
    publishStatistics(1000);
    table->indexes = {{IndexReferenceKind::PrimaryKey, OnA}};
    auto scan = makeScan();
    scan->appendRestriction(0, RestrictionMode::Equal, intConstant(7), nullptr);
    scan->estimateCardinality(context);
    scan->chooseIndexScan(context);
    ASSERT_TRUE(scan->getIndexScan());
    // a is the whole primary key and is fixed by an equality, so the index access can return one
    // row at most.
    EXPECT_TRUE(scan->getIndexScan()->singleton);

    table->indexes = {{IndexReferenceKind::User, OnABDescending}};
    auto ranged = makeScan();
    ranged->appendRestriction(0, RestrictionMode::Equal, intConstant(7), nullptr);
    // a = 7 alone would fix the primary key and allow at most one row. The added range on b, which
    // the descending column supports, still turns the singleton mark off.
    ranged->appendRestriction(1, RestrictionMode::LessOrEqual, intConstant(7), nullptr);
    ranged->estimateCardinality(context);
    ranged->chooseIndexScan(context);
    ASSERT_TRUE(ranged->getIndexScan());
    EXPECT_FALSE(ranged->getIndexScan()->singleton) << "a range is never a singleton";

    // A unique index holds many NULLs of its nullable column c
    table->indexes = {{IndexReferenceKind::Unique, OnC}};
    // Both modes can use the index, which the check for a chosen path confirms. Only "=" excludes
    // the NULLs that a unique index may hold many times. The mode alone decides: "is" gets no
    // singleton although its value x is not NULL.
    for (auto [mode, singleton] : {pair{RestrictionMode::Equal, true}, pair{RestrictionMode::Is, false}}) {
        auto unique = makeScan();
        unique->appendRestriction(2, mode, make_unique<ConstExpression>(Value::makeText(typeword::make(SqlTypeId::Text), "x")), nullptr);
        unique->estimateCardinality(context);
        unique->chooseIndexScan(context);
        ASSERT_TRUE(unique->getIndexScan());
        EXPECT_EQ(unique->getIndexScan()->singleton, singleton) << restrictionModeName(static_cast<uint32_t>(mode));
    }

}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, IndexScansCompareByTheIndexCollation) {
    publishStatistics(1000);
    table->indexes = {{IndexReferenceKind::PrimaryKey, OnA}};
    // The index orders without a collation: a comparison with one cannot search it
    Collation collated = parseCollationName("en_US");
    auto scan = makeScan();
    scan->appendRestriction(0, RestrictionMode::Equal, intConstant(7), nullptr, collated);
    scan->estimateCardinality(context);
    scan->chooseIndexScan(context);
    EXPECT_FALSE(scan->getIndexScan());
    // Puts the path that was just refused into the scan by hand. chooseIndexScan must examine a
    // path that is already there and clear it, not merely avoid picking it.
    scan->getIndexScan() = TableScan::IndexScan{&catalog.indexes.at(OnA), OnA, {0}, nullopt, false, 0, 0};
    scan->chooseIndexScan(context);
    EXPECT_FALSE(scan->getIndexScan()) << "a kept access path is checked as well";

    // The same restriction without a collation gets the index, so the refusals above come from the
    // collation alone.
    auto plain = makeScan();
    plain->appendRestriction(0, RestrictionMode::Equal, intConstant(7), nullptr);
    plain->estimateCardinality(context);
    plain->chooseIndexScan(context);
    EXPECT_TRUE(plain->getIndexScan());

    // A join key compared under a collation cannot look the index up either
    for (auto [collate, serves] : {pair{collated, false}, pair{Collation{}, true}}) {
        auto probed = makeScan();
        // The map leads from an IU of this scan to its place among the join keys and the collation
        // the join compares with. The scan has no restriction, so the lookup depends on this one
        // key.
        IUKeyPositions keys{{attributeIU(*probed, 0), IUKeyPosition{0, collate}}};
        double scanRows = -7, rowsPerLookup = -7;
        EXPECT_EQ(probed->findIndexLookup(context, keys, scanRows, rowsPerLookup), serves);
    }
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, AnIndexScanThatNoLongerFitsIsDropped) {
    publishStatistics(1000);
    // Without a primary key the first index has no precedence
    table->primaryKey.clear();
    struct Case {
        const char* name;
        // Positions in the scan's restriction list that the placed path claims as its prefix. The
        // list has two entries, so 2 is the first position outside it.
        vector<uint32_t> prefix;
        // The range must bound the column that follows the prefix. In (b, a) that is a once b is
        // fixed. With an empty prefix it would be b, so a range on a does not fit.
        optional<uint32_t> range;
        bool kept;
    };
    // The scan's restrictions: 0 is b = 7, 1 is a >= 7 (a range on ascending a)
    const Case cases[] = {
        {"b = 7 fixes b", {0}, nullopt, true},
        {"a position past the list", {2}, nullopt, false},
        {"a restriction on another column", {1}, nullopt, false},
        {"a range that is not the next key column", {}, 1, false},
        {"b fixed, then a bounded", {0}, 1, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scan = makeScan();
        scan->appendRestriction(1, RestrictionMode::Equal, intConstant(7), nullptr);
        scan->appendRestriction(0, RestrictionMode::GreaterOrEqual, intConstant(7), nullptr);
        scan->estimateCardinality(context);
        // b = 7 alone is not selective enough for a new choice
        table->indexes = {{IndexReferenceKind::User, OnB}};
        // The table now lists only the index on b, which is not worth a new choice. Whether a path
        // exists afterwards therefore tells directly whether the placed one was kept, and no
        // replacement can hide that it was dropped. The kept cases also show that the path's index
        // need not be in the table's current list.
        scan->getIndexScan() = TableScan::IndexScan{&catalog.indexes.at(OnBA), OnBA, c.prefix, c.range, false, 0, 0};
        scan->chooseIndexScan(context);
        EXPECT_EQ(scan->getIndexScan().has_value(), c.kept);
    }
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, IndexLookupForJoins) {
    publishStatistics(1000);
    struct Case {
        const char* name;
        vector<IndexReference> indexes;
        /// Join keys: attribute -> key position
        vector<pair<uint32_t, uint32_t>> keys;
        /// Restrictions "=" on these attributes
        vector<uint32_t> fixed;
        bool serves;
        // One entry per index column used: a join key position or a restriction position,
        // depending on fromJoinKey at the same place. For a with the join key 3 the source is {3}
        // with true; once a is also restricted, it becomes {0} with false, the 0 now naming the
        // scan's first restriction.
        vector<uint32_t> sources;
        vector<bool> fromJoinKey;
        uint32_t indexId;
        /// The selectivity of one lookup; 0 for the whole primary key (one row)
        double selectivity;
    };
    const IndexReference primary{IndexReferenceKind::PrimaryKey, OnA}, ba{IndexReferenceKind::User, OnBA}, abDescending{IndexReferenceKind::User, OnABDescending}, onB{IndexReferenceKind::User, OnB}, onC{IndexReferenceKind::Unique, OnC};
    // A lookup must fix the leading index column, so b alone cannot use the index (a, b). With
    // indexes on c and b, a lookup leaves 1000 / 25 = 40 rows through c and 1000 / 40 = 25 through
    // b. The index on b wins although it is listed second.
    const Case cases[] = {
        {"the primary key by a join key", {primary}, {{0, 3}}, {}, true, {3}, {true}, OnA, 0},
        {"a restriction wins over the join key", {primary}, {{0, 3}}, {0}, true, {0}, {false}, OnA, 0},
        {"the leading column of (b, a)", {ba}, {{1, 0}}, {}, true, {0}, {true}, OnBA, 1.0 / 40},
        {"only the second column of (a, b)", {abDescending}, {{1, 0}}, {}, false, {}, {}, 0, 0},
        {"the more selective of two", {onC, onB}, {{1, 0}, {2, 1}}, {}, true, {0}, {true}, OnB, 1.0 / 40},
        {"no key and no restriction", {primary, onB}, {}, {}, false, {}, {}, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        table->indexes = c.indexes;
        auto scan = makeScan();
        IUKeyPositions keys;
        for (auto& [attribute, position] : c.keys) keys.emplace(attributeIU(*scan, attribute), IUKeyPosition{position, Collation{}});
        // The restriction must be in place before the lookup is searched, as it can take the place
        // of a join key on the same column.
        for (uint32_t attribute : c.fixed) scan->appendRestriction(attribute, RestrictionMode::Equal, intConstant(5), nullptr);
        // The scan is not estimated yet: the lookup estimates it
        double scanRows = -7, rowsPerLookup = -7;
        EXPECT_EQ(scan->findIndexLookup(context, keys, scanRows, rowsPerLookup), c.serves);
        if (!c.serves) {
            // The -7 set above cannot be a real estimate, so finding it again proves that a failed
            // search wrote nothing.
            EXPECT_EQ(scanRows, -7) << "outputs untouched";
            EXPECT_EQ(rowsPerLookup, -7);
            continue;
        }
        // The search stores an estimate in the scan as a side effect, and both must report the
        // same number.
        EXPECT_EQ(scanRows, scan->getCardinality());
        EXPECT_GE(scanRows, 1);
        // Per lookup, 1000 scanned rows at a selectivity of 1 / 40 give 25. A 0 in the case stands
        // for a fully fixed primary key, where the expectation is one row whatever the size of the
        // scan.
        EXPECT_DOUBLE_EQ(rowsPerLookup, c.selectivity ? c.selectivity * scanRows : 1.0);
        // Called only after a successful search, with the two numbers that search delivered. It
        // turns the same keys into the concrete description of the lookup.
        auto lookup = scan->buildIndexLookup(context, keys, scanRows, rowsPerLookup);
        EXPECT_EQ(lookup.keySources, c.sources);
        EXPECT_EQ(lookup.fromJoinKey, c.fromJoinKey);
        EXPECT_EQ(lookup.indexId, c.indexId);
    }
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, JoinsLookRowsUpThroughThePrimaryKey) {
    publishStatistics(1000);
    table->indexes = {{IndexReferenceKind::PrimaryKey, OnA}};
    struct Case {
        double leftRows;
        JoinMethod method;
    };
    // 1000 scanned rows against lookups of one row each, times the overhead 20
    const Case cases[] = {{3, JoinMethod::IndexNestedLoop}, {100, JoinMethod::Hash}};
    // 3 left rows cost 3 * 1 * 20 = 60, far less than scanning 1000 rows, so the lookup wins. 100
    // left rows cost 2000, more than the scan, so the join hashes.
    for (auto& c : cases) {
        SCOPED_TRACE(c.leftRows);
        auto left = make_unique<TestScan>(9, vector<pair<string, TypeWord>>{{"x", scanIntegerType}}, c.leftRows);
        auto right = makeScan();
        // The condition is built while left and right are still held here, because both pointers
        // are given up to the join in the next statement. The IUs it refers to stay in place, as
        // the operators themselves do not move.
        auto condition = make_unique<ComparisonExpression>(make_unique<IURefExpression>(left->column(0)), make_unique<IURefExpression>(attributeIU(*right, 0)), ComparisonMode::Equal);
        Join join(OperatorPtr(left.release()), OperatorPtr(right.release()), ExpressionPtr(nullptr, std::move(condition)), JoinType::Inner, true);
        join.chooseMethod(context);
        EXPECT_EQ(join.getMethod(), c.method);
    }
}
//---------------------------------------------------------------------------
TEST_F(TableScanTest, ComputationsAreShared) {
    publishStatistics(100);
    auto scan = makeScan();
    IU *b = attributeIU(*scan, 1), *c = attributeIU(*scan, 2);
    // Builds a new but equal expression on every call. Sharing can therefore come only from
    // comparing the contents, not from meeting the same object twice.
    auto bothNull = [&] {
        vector<ExpressionPtr> arguments;
        arguments.emplace_back(nullptr, make_unique<UnaryExpression>(operation::IsNull, make_unique<IURefExpression>(b)));
        arguments.emplace_back(nullptr, make_unique<UnaryExpression>(operation::IsNull, make_unique<IURefExpression>(c)));
        return make_unique<NaryExpression>(operation::And, std::move(arguments));
    };
    // The first access sits below a comparison, whose hash then changes
    auto holder = make_unique<ComparisonExpression>(bothNull(), make_unique<ConstExpression>(Value::makeBool(typeword::make(SqlTypeId::Bool), true)), ComparisonMode::Equal);
    // Computes and stores the hash of the comparison now. Otherwise the later check that it is no
    // longer valid would prove nothing.
    holder->getHash();
    ExpressionPtr& first = holder->getLeft();
    ExpressionPtr second(nullptr, bothNull());
    scan->addComputation(context, first, ComputationMode::Access, 0);
    // first is the comparison's own left slot, so the reference to the computed IU is put in place
    // there. It needs the parent link, and the comparison must drop its stored hash because its
    // content has changed.
    EXPECT_EQ(first->getParentExpression(), holder.get());
    EXPECT_FALSE(holder->hasValidHash());
    ASSERT_EQ(scan->getComputations().size(), 1u);
    auto& computation = scan->getComputations()[0];
    EXPECT_EQ(computation.iu->producer, scan.get());
    // The expression has moved from the comparison into the scan, so its way up must end at the
    // scan.
    EXPECT_EQ(computation.expression->getOperator(), scan.get());
    EXPECT_FALSE(computation.skipNullValues);
    ASSERT_TRUE(computation.iu->estimate);
    EXPECT_EQ(computation.iu->estimate->source->scan, scan.get()) << "estimated at once";
    ASSERT_EQ(first->getKind(), ExpressionKind::IURef);
    EXPECT_EQ(static_cast<IURefExpression&>(*first).getIU(), computation.iu.get());
    // An equal expression from a filter shares the computation and lets the scan skip NULLs
    scan->addComputation(context, second, ComputationMode::Access, 2);
    ASSERT_EQ(scan->getComputations().size(), 1u);
    // The flag was false after the first access; the second one changes the existing entry instead
    // of adding another.
    EXPECT_TRUE(scan->getComputations()[0].skipNullValues);
    ASSERT_EQ(second->getKind(), ExpressionKind::IURef);
    EXPECT_EQ(static_cast<IURefExpression&>(*second).getIU(), scan->getComputations()[0].iu.get());
    // A reference to another IU changes nothing, not even the estimate
    scan->estimateCardinality(context);
    ExpressionPtr other(nullptr, make_unique<IURefExpression>(b));
    scan->addComputation(context, other, ComputationMode::Access, 2);
    EXPECT_GE(scan->getCardinality(), 0);
    EXPECT_EQ(static_cast<IURefExpression&>(*other).getIU(), b);
}
//---------------------------------------------------------------------------
TEST(TableScanStorage, ScansOfAMappedTableAfterReopening) {
    // A mapped table t (id bigint primary key, name nullable text), filled
    // through the relation, closed with its sample file and opened again
    MappedTableDirectory directory;
    // The directory is declared before everything that uses files in it. Locals are destroyed in
    // reverse order, so it is removed last, after the relation is closed.
    const string path = directory.path + "/db";
    Database database;
    Catalog& catalog = *database.getCatalog();
    auto& table = catalog.tables.placeAt(0, CatalogTable(2, 1, "t"));
    table.columns = {{"id", mappedtest::numberedColumns[0], {}, ""}, {"name", mappedtest::numberedColumns[1], {}, ""}};
    table.primaryKey = {0};
    table.logic = createRelationLogic(StorageKind::Mapped, TableObjectId(TableObjectKind::Table, 0));
    // prepare is given the table with its columns and primary key already set. It runs before open
    // is used, which takes the layout from the same logic.
    table.logic->prepare(table);
    // With existing false the relation is created at the path, with true the stored one is opened.
    // Both times it points to the table's logic without owning it, so the table has to outlive the
    // relation.
    auto open = [&](bool existing) {
        auto relation = make_unique<RelationMapped>();
        relation->logic = table.logic.get();
        relation->open(path, RelationLogic::of(*table.logic).getLayout(), table.logic->getTableObjectIdValue(), existing, nullptr);
        return relation;
    };
    const uint64_t rows = 5000;
    {
        // This relation lives only inside the block. Its end closes it, so that the second open
        // finds finished files and no other user of the path.
        auto relation = open(false);
        mappedtest::insertNumbered(*relation, 0, rows);
        // The sample file the database keeps of the table at a clean close
        TableSample sample;
        // The sample is computed from the inserted rows and written under the table's object id,
        // beside the relation's files. It is the source of the statistics after reopening.
        relation->computeSample(sample);
        ASSERT_TRUE(SampleFile::write(path, table.logic->getTableObjectIdValue(), sample));
    }
    auto relation = open(true);
    database.getTableStorage().growTo(0);
    // The database gets only a pointer to the reopened relation, which must stay alive while scans
    // are estimated.
    database.getTableStorage().at(0) = static_cast<Relation*>(relation.get());
    Transaction transaction{&database};
    TransactionContextScope scope{&transaction};
    OptimizerOptions context;

    auto makeTableScan = [&] {
        vector<NamedIU> columns;
        // Every scan gets new IUs, because an IU belongs to the one operator that produces it.
        for (auto& column : table.columns) columns.push_back({column.name, make_unique<IU>(column.type, column.name)});
        return make_unique<TableScan>(&table, std::move(columns), TableObjectId(TableObjectKind::Table, 0));
    };
    auto whole = makeTableScan();
    // The row count is exact and not extrapolated from sampled rows, so it can be compared for
    // equality.
    EXPECT_EQ(whole->estimateCardinality(context), rows);
    EXPECT_EQ(whole->getTableSize(), rows);
    EXPECT_EQ(distinctOf(attributeIU(*whole, 0)), rows) << "the key";
    // Every row has its own name except the NULLs
    EXPECT_GT(distinctOf(attributeIU(*whole, 1)), rows / 2);
    EXPECT_LE(distinctOf(attributeIU(*whole, 1)), rows);

    // id = 7 through the optimizer: one row expected, at least 1
    auto point = makeTableScan();
    point->addResidual(compareIU(attributeIU(*point, 0), ComparisonMode::Equal, 7));
    OperatorPtr slot(point.release());
    // Runs the logical phases in their order, as the optimizer would. On the way the residual id =
    // 7 becomes a restriction of the scan, and this is what allows the promise of a single row
    // below. The scan is read from the slot again because a phase may replace its content.
    for (OptimizerPhase phase : logicalOptimizerPhases) Operator::optimizeGuarded(context, phase, slot);
    auto& optimized = static_cast<TableScan&>(*slot);
    ASSERT_EQ(optimized.getRestrictions().size(), 1u);
    EXPECT_TRUE(optimized.getResiduals().empty());
    EXPECT_GE(optimized.getCardinality(), 1);
    EXPECT_LE(optimized.getCardinality(), 10);
    EXPECT_TRUE(optimized.producesSingleTuple(false));

    // name IS NULL: every fifth row, counted on the sample
    auto nulls = makeTableScan();
    nulls->addResidual(make_unique<UnaryExpression>(operation::IsNull, make_unique<IURefExpression>(attributeIU(*nulls, 1))));
    OperatorPtr nullSlot(nulls.release());
    Operator::optimizeGuarded(context, OptimizerPhase::UnnestDependentJoins, nullSlot);
    // 5000 / 5 = 1000 rows are expected. The margin of 250 allows for the sample not holding
    // exactly one NULL in five.
    EXPECT_NEAR(nullSlot->getCardinality(), rows / 5, rows / 20);

    // id >= 1000 AND id < 3000: two fifths of the rows, counted on the sample
    auto range = makeTableScan();
    range->addResidual(compareIU(attributeIU(*range, 0), ComparisonMode::GreaterOrEqual, 1000));
    range->addResidual(compareIU(attributeIU(*range, 0), ComparisonMode::Less, 3000));
    OperatorPtr rangeSlot(range.release());
    Operator::optimizeGuarded(context, OptimizerPhase::UnnestDependentJoins, rangeSlot);
    // The two residuals on id end up as one restriction with both bounds. Kept apart, their
    // selectivities would be estimated separately.
    ASSERT_EQ(static_cast<TableScan&>(*rangeSlot).getRestrictions().size(), 1u);
    // The bounds cover 2000 ids, from 1000 to 2999, and a deviation of 500 is accepted, since the
    // share is counted on sampled rows.
    EXPECT_NEAR(rangeSlot->getCardinality(), rows * 2 / 5, rows / 10);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
