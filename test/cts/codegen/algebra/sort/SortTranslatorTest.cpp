/*
 * Runs sorts over generated tables and compares the rows, in the order they arrive, with a plain
 * reference sort written here. A SortCase describes the order, groups, limit, offset and distinct
 * prefix; referenceSort evaluates it on row numbers, while runSort turns the same case into a Sort
 * operator and executes it. Settings held for the scope of a test choose between the library sort
 * and the generated partition function. Further tests check how many rows a limited scan reads
 * through the query runner, which helper functions are generated, and which tuple sizes are sorted
 * in place.
 */
#include "cts/codegen/algebra/sort/SortTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "test/infra/parallel/ParallelTestSupport.hpp"
#include "cts/algebra/expressions/NullIfExpression.hpp"
#include "cts/algebra/sort/Sort.hpp"
#include "cts/algebra/scans/TestDataTable.hpp"
#include "rts/statement/QueryRunnerTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sorttranslatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What a sort key reads: column a, column b, or NULLIF(a, 0)
enum class KeyColumn { A, B, NullableA };
//---------------------------------------------------------------------------
/// One sort criterion of a case
struct Key {
    /// The value
    KeyColumn column;
    /// Descending?
    bool descending = false;
    /// The nulls flag of the comparison
    bool nullsFirst = false;
};
//---------------------------------------------------------------------------
/// A sort to run and to check against the reference
struct SortCase {
    /// The name in failure messages
    const char* name;
    /// The order criteria
    vector<Key> order;
    /// The order groups
    vector<KeyColumn> groups;
    /// 0 for none
    uint64_t limit = 0;
    // The number of leading rows to skip, counted after duplicates are dropped and, when there are
    // order groups, separately in each group.
    uint64_t offset = 0;
    /// The number of leading criteria deciding duplicates; 0 for none
    uint32_t distinct = 0;
};
//---------------------------------------------------------------------------
/// Two integer columns: a drawn from [0, 40) (many duplicates, 0 standing for NULL under NULLIF), b the row number
struct Table {
    /// The columns
    vector<int32_t> a, b;

    /// Constructor
    explicit Table(uint32_t rows) {
        // Seeded with the row count, so tables of one size have the same content in every run and
        // a failure can be repeated.
        mt19937 random(rows);
        for (uint32_t row = 0; row < rows; ++row) {
            a.push_back(static_cast<int32_t>(random() % 40));
            b.push_back(static_cast<int32_t>(row));
        }
    }
    /// The table operator over the columns
    unique_ptr<TestDataTable> table() const {
        // The column descriptions point into a and b, so the Table has to outlive the operator;
        // the callers keep it until the run is over.
        auto bytes = [](const vector<int32_t>& column) { return TestDataTable::Column{reinterpret_cast<const uint8_t*>(column.data()), column.size() * sizeof(int32_t)}; };
        const uint8_t integer = static_cast<uint8_t>(SqlTypeId::Integer);
        return make_unique<TestDataTable>(vector<uint8_t>{integer, integer}, vector<TestDataTable::Column>{bytes(a), bytes(b)}, sizeof(int32_t));
    }
    /// The value of a key column in a row
    Cell value(KeyColumn column, size_t row) const {
        switch (column) {
            case KeyColumn::A: return a[row];
            case KeyColumn::B: return b[row];
            case KeyColumn::NullableA: return a[row] ? Cell(a[row]) : Cell();
        }
        return {};
    }
};
//---------------------------------------------------------------------------
/// The three-way comparison of two cells: NULL below every value when nullsFirst, else above
int compareCells(Cell x, Cell y, bool nullsFirst) {
    if (!x || !y) {
        if (!x && !y) return 0;
        // With x NULL and y present the result is -1 if nullsFirst and 1 if not; with y NULL the
        // signs are reversed. Both being NULL was handled above as equal.
        return (!x == nullsFirst) ? -1 : 1;
    }
    // The difference of two comparisons gives -1, 0 or 1 and cannot overflow, as subtracting the
    // values could.
    return (*x > *y) - (*x < *y);
}
//---------------------------------------------------------------------------
/// The rows (a, b) the sort gives, in order: a stable sort by groups and
/// criteria, duplicates on the groups and the first distinct criteria
/// dropped, then offset and limit overall or per group
vector<Row> referenceSort(const Table& table, const SortCase& c) {
    vector<size_t> rows(table.a.size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    // The last parameter limits how many criteria count: all of them for sorting, the distinct
    // prefix for duplicates, and 0 to ask just whether two rows share a group.
    auto compareRows = [&](size_t x, size_t y, size_t criteria) {
        for (KeyColumn group : c.groups)
            if (int r = compareCells(table.value(group, x), table.value(group, y), false)) return r;
        for (size_t k = 0; k < criteria; ++k) {
            const Key& key = c.order[k];
            Cell vx = table.value(key.column, x), vy = table.value(key.column, y);
            // Descending swaps the arguments but not the flag, so NULL still ranks below every
            // value and ends up last. For x NULL, y = 5 and nullsFirst set, compareCells(5, NULL,
            // true) gives 1, which puts x behind y.
            if (int r = key.descending ? compareCells(vy, vx, key.nullsFirst) : compareCells(vx, vy, key.nullsFirst)) return r;
        }
        return 0;
    };
    stable_sort(rows.begin(), rows.end(), [&](size_t x, size_t y) { return compareRows(x, y, c.order.size()) < 0; });
    if (c.distinct) {
        vector<size_t> kept;
        // Comparing with the last kept row is enough, because groups and leading criteria are a
        // prefix of the sort order and so equal rows are neighbours. The first row of each run
        // survives: with b descending as the next criterion, that is the one with the largest b.
        for (size_t row : rows)
            if (kept.empty() || compareRows(kept.back(), row, c.distinct) != 0) kept.push_back(row);
        rows = kept;
    }
    uint64_t end = c.limit ? c.offset + c.limit : numeric_limits<uint64_t>::max();
    // The sum wraps around for huge limits: offset 3 plus the largest limit gives 2, which is
    // below the offset. Such a window is treated as having no end.
    if (end < c.offset) end = numeric_limits<uint64_t>::max();
    vector<Row> result;
    uint64_t position = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // With groups the position restarts at 0 on the first row of each group. For a group with
        // b = 3, 7, 9 and limit 2 offset 1 the positions are 0, 1, 2 and the end is 3, so 7 and 9
        // are kept.
        if (!c.groups.empty()) position = (i && compareRows(rows[i - 1], rows[i], 0) == 0) ? position + 1 : 0;
        if (position >= c.offset && position < end) result.push_back({table.a[rows[i]], table.b[rows[i]]});
        // Without groups the position runs on over all rows, including those skipped by the
        // offset.
        if (c.groups.empty()) ++position;
    }
    return result;
}
//---------------------------------------------------------------------------
/// The expression of a key column
unique_ptr<Expression> keyExpression(KeyColumn column, IU* a, IU* b) {
    switch (column) {
        case KeyColumn::A: return reference(a);
        case KeyColumn::B: return reference(b);
        case KeyColumn::NullableA: return make_unique<NullIfExpression>(reference(a), integerConstant(0));
    }
    return nullptr;
}
//---------------------------------------------------------------------------
/// Runs the case's sort over the table with the output (a, b)
RunOutcome runSort(const Table& table, const SortCase& c, uint32_t workers, string* program = nullptr) {
    auto scan = table.table();
    // The estimate the optimizer would store
    scan->setCardinality(static_cast<double>(table.a.size()));
    // Taken before the scan is released into the sort. The IUs belong to the operator, which lives
    // on inside the plan, so the pointers stay usable for the keys and the output list.
    IU* a = scan->getAttributes()[0].iu.get();
    IU* b = scan->getAttributes()[1].iu.get();
    vector<SortSpec> order;
    for (const Key& key : c.order) {
        SortSpec spec;
        spec.value = ExpressionPtr(ExpressionParent(), keyExpression(key.column, a, b));
        spec.descending = key.descending;
        spec.nullsFirst = key.nullsFirst;
        order.push_back(move(spec));
    }
    auto* sort = new Sort(OperatorPtr(scan.release()), move(order), c.limit, c.offset, c.distinct, false);
    // The group expressions name the sort as their parent, so they can be built only once it
    // exists; the criteria above are made earlier with an empty parent.
    for (KeyColumn group : c.groups) sort->orderGroups.push_back(ExpressionPtr(ExpressionParent(static_cast<Operator*>(sort)), keyExpression(group, a, b)));
    return runCollected(OperatorPtr(sort), {a, b}, workers, program);
}
//---------------------------------------------------------------------------
/// The cases every configuration runs
const vector<SortCase>& sortCases() {
    static const vector<SortCase> cases = {
        {"a, b", {{KeyColumn::A}, {KeyColumn::B}}, {}},
        {"a desc, b desc", {{KeyColumn::A, true}, {KeyColumn::B, true}}, {}},
        {"b desc alone", {{KeyColumn::B, true}}, {}},
        {"nullable a nulls first, b", {{KeyColumn::NullableA, false, true}, {KeyColumn::B}}, {}},
        {"nullable a nulls last, b desc", {{KeyColumn::NullableA, false, false}, {KeyColumn::B, true}}, {}},
        {"nullable a desc with the nulls flag, b", {{KeyColumn::NullableA, true, true}, {KeyColumn::B}}, {}},
        {"nullable a desc without the nulls flag, b", {{KeyColumn::NullableA, true, false}, {KeyColumn::B}}, {}},
        {"top-k: limit 10 offset 5", {{KeyColumn::A}, {KeyColumn::B, true}}, {}, 10, 5},
        {"limit 1", {{KeyColumn::B, true}}, {}, 1, 0},
        {"offset only", {{KeyColumn::A, true}, {KeyColumn::B}}, {}, 0, 3},
        {"offset beyond the rows", {{KeyColumn::A}, {KeyColumn::B}}, {}, 10, 1000000},
        {"the largest limit saturates", {{KeyColumn::A}, {KeyColumn::B}}, {}, numeric_limits<uint64_t>::max(), 3},
        {"distinct on nullable a, last b first", {{KeyColumn::NullableA}, {KeyColumn::B, true}}, {}, 0, 0, 1},
        {"distinct on a desc with limit", {{KeyColumn::A, true}, {KeyColumn::B}}, {}, 4, 1, 1},
        {"order groups: limit 2 offset 1", {{KeyColumn::B}}, {KeyColumn::A}, 2, 1},
        {"order groups by nullable a: limit 1", {{KeyColumn::B, true}}, {KeyColumn::NullableA}, 1, 0},
        {"order groups without limit keep every tuple", {{KeyColumn::B, true}}, {KeyColumn::A}, 0, 0},
        {"order groups with an offset and no limit", {{KeyColumn::B}}, {KeyColumn::A}, 0, 2},
        {"order groups with distinct", {{KeyColumn::A}, {KeyColumn::B, true}}, {KeyColumn::NullableA}, 0, 0, 1},
    };
    // Every order contains b, which is unique per row. The expected sequence therefore has no
    // ties, and the rows can be compared in exact order for any number of workers.
    return cases;
}
//---------------------------------------------------------------------------
/// Queries through the runner over tables of every storage format
class SortQueryTest : public queryrunnertestsupport::RunnerTest {
    protected:
    /// The rows handed on by the table scan of a query, counted by EXPLAIN ANALYZE
    uint64_t scannedRows(const string& query, uint32_t workers) {
        // The setting stays on the runner after the call, so a query that follows in the test runs
        // with the same number of workers.
        runner.parallelism = workers;
        QueryResult result = runner.query("EXPLAIN ANALYZE VERBOSE " + query);
        // The largest value serves as the failure result: it breaks the upper bounds as well as
        // the exact count the tests check.
        if (result.rows.size() != 1 || !result.rows[0][0]) return numeric_limits<uint64_t>::max();
        // Steps over the estimated cardinality and captures analyzePlanCardinality, the counted
        // one. The search stops at the first table scan, so the query should contain just one.
        static const regex scan("\"operator\":\"tablescan\",\\s*\"cardinality\":[^,]*,\\s*\"operatorId\":[0-9]+,\"analyzePlanId\":[0-9]+,\"analyzePlanCardinality\":([0-9]+)");
        smatch match;
        if (!regex_search(*result.rows[0][0], match, scan)) {
            ADD_FAILURE() << "no counted scan in " << *result.rows[0][0];
            return numeric_limits<uint64_t>::max();
        }
        return stoull(match[1]);
    }
};
//---------------------------------------------------------------------------
/// Runs every case over tables of the sizes with 1 and 8 workers
void checkCases(initializer_list<uint32_t> sizes) {
    for (uint32_t size : sizes) {
        Table table(size);
        for (const SortCase& c : sortCases()) {
            // Computed once per case, outside the loop over the workers, since parallelism must
            // not change the result.
            vector<Row> expected = referenceSort(table, c);
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(string(c.name) + ", " + to_string(size) + " rows, workers " + to_string(workers));
                RunOutcome outcome = runSort(table, c, workers);
                // A failed assertion leaves this helper and skips the remaining cases and sizes,
                // not just the current one.
                ASSERT_EQ(outcome.sqlState, "") << outcome.message;
                EXPECT_EQ(outcome.arrivalOrder, expected);
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SortTranslator, OrdersLikeTheReferenceWithTheLibrarySort) {
    // generatepartitioner 0: the run-time sort calls "compare"
    test::ScopedSetting partitioner("generatepartitioner", "0");
    // The tiny sizes reach the edges of the limits: limit 10 offset 5 gives nothing for up to 2
    // rows and the two rows at positions 5 and 6 for 7 rows.
    checkCases({0, 1, 2, 7, 3000});
}
//---------------------------------------------------------------------------
TEST(SortTranslator, OrdersLikeTheReferenceWithTheGeneratedPartitionInPlace) {
    // 8-byte tuples are exchanged in place by "partition"
    test::ScopedSetting partitioner("generatepartitioner", "2");
    checkCases({2, 3, 6, 3000});
}
//---------------------------------------------------------------------------
TEST(SortTranslator, OrdersLikeTheReferenceWithTheGeneratedPartitionOnPointers) {
    test::ScopedSetting partitioner("generatepartitioner", "2");
    // With this setting off sortInPlaceSize gives 0, so the 8-byte tuples are no longer exchanged
    // directly although they are small enough.
    test::ScopedSetting inPlace("sortinplace", "off");
    checkCases({2, 3, 6, 3000});
}
//---------------------------------------------------------------------------
TEST(SortTranslator, LargeInputsSpanSeveralMergePartitionsAndMorsels) {
    // Above the estimate of 1000 the default setting generates "partition";
    // 45000 sorted positions are more than two output morsels
    Table table(45000);
    // The cases leave outputs of very different length: all 45000 rows, 25000 after the offset,
    // 100 for the top-k, and at most 40 for the distinct, as a has no more than 40 values.
    const SortCase cases[] = {
        {"a desc, b", {{KeyColumn::A, true}, {KeyColumn::B}}, {}},
        {"nullable a nulls first, b desc, offset 20000", {{KeyColumn::NullableA, false, true}, {KeyColumn::B, true}}, {}, 0, 20000},
        {"top-k 100", {{KeyColumn::A}, {KeyColumn::B}}, {}, 100, 0},
        {"distinct on a", {{KeyColumn::A}, {KeyColumn::B}}, {}, 0, 0, 1},
    };
    for (const SortCase& c : cases) {
        vector<Row> expected = referenceSort(table, c);
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(string(c.name) + ", workers " + to_string(workers));
            RunOutcome outcome = runSort(table, c, workers);
            ASSERT_EQ(outcome.sqlState, "") << outcome.message;
            EXPECT_EQ(outcome.arrivalOrder, expected);
        }
    }
}
//---------------------------------------------------------------------------
TEST(SortTranslator, PlainLimitKeepsThatManyInputRows) {
    // No order: any rows of the input, each once
    Table table(5000);
    // Since b is the row number, the 5000 rows are all different, and a set can tell a row that
    // was handed out twice from two equal input rows.
    set<Row> input;
    for (size_t i = 0; i < table.a.size(); ++i) input.insert({table.a[i], table.b[i]});
    // The limits lie well below, just below, at and above the 5000 rows; 6000 must give 5000.
    for (uint64_t limit : {1u, 7u, 4999u, 5000u, 6000u}) {
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE("limit " + to_string(limit) + ", workers " + to_string(workers));
            RunOutcome outcome = runSort(table, SortCase{"plain limit", {}, {}, limit, 0}, workers);
            ASSERT_EQ(outcome.sqlState, "") << outcome.message;
            EXPECT_EQ(outcome.rows.size(), min<uint64_t>(limit, 5000));
            set<Row> seen;
            for (auto& row : outcome.rows) {
                EXPECT_TRUE(input.count(row));
                // The insertion reports false if the row was seen before, for instance when two
                // workers hand on the same tuple.
                EXPECT_TRUE(seen.insert(row).second);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(SortQueryTest, APlainLimitStopsTheScanOfEveryStorageFormat) {
    // Each worker hands on at most the limit's rows before the scan stops;
    // with an order the scan reads every row
    const uint64_t rowCount = 300000;
    for (const char* storage : {"mapped", "paged", "paged_old"}) {
        SCOPED_TRACE(storage);
        string table = string("rows_") + storage;
        runner.query("CREATE TABLE " + table + " (a bigint, b text) WITH (storage = " + storage + ")");
        runner.query("INSERT INTO " + table + " SELECT g, 'r' || g FROM generate_series(1, " + to_string(rowCount) + ") g");
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE("workers " + to_string(workers));
            // Every worker may reach the limit by itself before the scan stops, so the bound grows
            // with them: 3 rows for one worker and 24 for eight, out of 300000.
            EXPECT_LE(scannedRows("SELECT * FROM " + table + " LIMIT 3", workers), 3u * workers);
            // The skipped rows have to be read as well, so the bound per worker is 2 + 5 = 7.
            EXPECT_LE(scannedRows("SELECT a FROM " + table + " LIMIT 2 OFFSET 5", workers), 7u * workers);
            // Also shows that the counter works: the low counts above come from stopping early and
            // not from rows left uncounted.
            EXPECT_EQ(scannedRows("SELECT * FROM " + table + " ORDER BY a LIMIT 3", workers), rowCount);
            // However many rows the workers read between them, the result has to contain exactly
            // 3.
            EXPECT_EQ(rows(("SELECT count(*) FROM (SELECT * FROM " + table + " LIMIT 3) s").c_str()), (vector<queryrunnertestsupport::Texts>{{"3"}}));
        }
    }
}
//---------------------------------------------------------------------------
TEST(SortTranslator, GeneratesTheHelpersTheSortNeeds) {
    struct Case {
        const char* name;
        const char* partitioner;
        uint32_t rows;
        SortCase sort;
        bool partition, isDuplicate, isSameGroup;
    };
    // The three flags say which helpers must appear. Setting 1 depends on the estimate, so 50 rows
    // give no partition function and 2000 rows do; setting 2 generates it even for 5 rows, and
    // setting 0 leaves it out even for 2000.
    const Case cases[] = {
        {"few rows, setting 1", "1", 50, {"", {{KeyColumn::A}}, {}}, false, false, false},
        {"many rows, setting 1", "1", 2000, {"", {{KeyColumn::A}}, {}}, true, false, false},
        {"setting 0", "0", 2000, {"", {{KeyColumn::A}}, {}}, false, false, false},
        {"setting 2", "2", 5, {"", {{KeyColumn::A}}, {}}, true, false, false},
        {"distinct", "0", 5, {"", {{KeyColumn::A}}, {}, 0, 0, 1}, false, true, false},
        {"order groups", "0", 5, {"", {{KeyColumn::A}}, {KeyColumn::B}, 1, 0}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedSetting partitioner("generatepartitioner", c.partitioner);
        Table table(c.rows);
        string program;
        // One worker is enough, because the test reads the text of the program and not the rows.
        RunOutcome outcome = runSort(table, c.sort, 1, &program);
        ASSERT_EQ(outcome.sqlState, "") << outcome.message;
        EXPECT_NE(program.find("compare"), string::npos);
        EXPECT_NE(program.find("sortDescriptor"), string::npos);
        // The underscore and the parenthesis narrow the search to a function name, so other text
        // that contains the word partition does not count.
        EXPECT_EQ(program.find("_partition(") != string::npos, c.partition);
        EXPECT_EQ(program.find("isDuplicate") != string::npos, c.isDuplicate);
        EXPECT_EQ(program.find("isSameGroup") != string::npos, c.isSameGroup);
    }
}
//---------------------------------------------------------------------------
TEST(SortTranslator, SortsInPlaceOnlySmallFixedTuples) {
    test::ScopedSetting partitioner("generatepartitioner", "2");
    // A size that qualifies is returned unchanged and 0 means not in place; 64 bytes is the
    // largest size accepted, as the result for 65 shows.
    EXPECT_EQ(SortTranslator::sortInPlaceSize(64), 64u);
    EXPECT_EQ(SortTranslator::sortInPlaceSize(13), 13u);
    EXPECT_EQ(SortTranslator::sortInPlaceSize(65), 0u);
    // Stays in force until the end of the test, so it has to come after the checks above. The same
    // 13 bytes that qualified before now give 0.
    test::ScopedSetting inPlace("sortinplace", "off");
    EXPECT_EQ(SortTranslator::sortInPlaceSize(13), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
