#include "cts/codegen/algebra/scans/TableScanTranslator.hpp"
#include "test/cts/codegen/algebra/TableTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tablescantranslatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Row k of the scanned table: a = k, b = 3k except NULL every 7th
Row rowOf(int64_t k) { return {k, k % 7 == 3 ? Cell() : Cell(3 * k)}; }
/// The number of rows, over several morsels
constexpr int64_t rowCount = 5000;
//---------------------------------------------------------------------------
/// A bigint constant
unique_ptr<Expression> bigint(int64_t value) { return make_unique<ConstExpression>(Value::makeInt64(bigintOf(false), value)); }
//---------------------------------------------------------------------------
/// A case of the predicate table: how the scan is restricted and which rows qualify
struct PredicateCase {
    /// The name
    const char* name;
    /// Adds the predicates to the scan
    void (*restrict)(TableScan& scan);
    /// Does row k qualify?
    bool (*qualifies)(const Row& row);
};
/// The attribute IU of a scan
IU* attribute(TableScan& scan, uint32_t index) { return scan.getAttributes()[index].iu.get(); }
//---------------------------------------------------------------------------
const PredicateCase predicateCases[] = {
    {"none", [](TableScan&) {}, [](const Row&) { return true; }},
    {"false", [](TableScan& scan) { scan.appendRestriction(1, RestrictionMode::False, nullptr, nullptr); }, [](const Row&) { return false; }},
    {"isnotnull", [](TableScan& scan) { scan.appendRestriction(1, RestrictionMode::IsNotNull, nullptr, nullptr); }, [](const Row& row) { return row.second.has_value(); }},
    {"equal", [](TableScan& scan) { scan.appendRestriction(0, RestrictionMode::Equal, bigint(1234), nullptr); }, [](const Row& row) { return row.first == 1234; }},
    {"notequal on nullable", [](TableScan& scan) { scan.appendRestriction(1, RestrictionMode::NotEqual, bigint(30), nullptr); }, [](const Row& row) { return row.second && *row.second != 30; }},
    {"is", [](TableScan& scan) { scan.appendRestriction(1, RestrictionMode::Is, make_unique<ConstExpression>(Value::makeNull(bigintOf(true))), nullptr); }, [](const Row& row) { return !row.second; }},
    {"isnot", [](TableScan& scan) { scan.appendRestriction(1, RestrictionMode::IsNot, bigint(30), nullptr); }, [](const Row& row) { return !row.second || *row.second != 30; }},
    {"greater", [](TableScan& scan) { scan.appendRestriction(1, RestrictionMode::Greater, bigint(14000), nullptr); }, [](const Row& row) { return row.second && *row.second > 14000; }},
    {"lessorequal", [](TableScan& scan) { scan.appendRestriction(0, RestrictionMode::LessOrEqual, bigint(10), nullptr); }, [](const Row& row) { return row.first <= 10; }},
    {"closed-open range", [](TableScan& scan) { scan.appendRestriction(0, RestrictionMode::ClosedOpenRange, bigint(100), bigint(200)); }, [](const Row& row) { return row.first >= 100 && row.first < 200; }},
    {"open-closed range", [](TableScan& scan) { scan.appendRestriction(1, RestrictionMode::OpenClosedRange, bigint(300), bigint(600)); }, [](const Row& row) { return row.second && *row.second > 300 && *row.second <= 600; }},
    {"residual", [](TableScan& scan) { scan.addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(attribute(scan, 1)), make_unique<IURefExpression>(attribute(scan, 0)), ComparisonMode::Less)); }, [](const Row& row) { return row.second && *row.second < row.first; }},
    {"restriction and residual",
     [](TableScan& scan) {
         scan.appendRestriction(0, RestrictionMode::GreaterOrEqual, bigint(4000), nullptr);
         scan.addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(attribute(scan, 1)), bigint(12600), ComparisonMode::Less));
     },
     [](const Row& row) { return row.first >= 4000 && row.second && *row.second < 12600; }},
};
//---------------------------------------------------------------------------
/// The scanned table with its rows
struct ScannedTable {
    /// The database
    TableDatabase database;
    /// The table's slot
    uint32_t slot = database.createTable("t");
    /// The rows
    vector<Row> rows;

    /// Constructor
    ScannedTable() {
        for (int64_t k = 0; k < rowCount; ++k) rows.push_back(rowOf(k));
        database.insertDirect(slot, rows);
    }
    /// The expected sorted output of the rows that qualify
    vector<pair<Cell, Cell>> expected(bool (*qualifies)(const Row&)) const {
        vector<pair<Cell, Cell>> result;
        for (const Row& row : rows)
            if (qualifies(row)) result.emplace_back(Cell(row.first), row.second);
        sort(result.begin(), result.end());
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TableScanTranslatorTest, PredicatesSerialAndParallel)
// Every tuple that passes the restrictions and residuals, and only those, reaches the output
{
    ScannedTable table;
    for (const PredicateCase& c : predicateCases) {
        for (uint32_t workers : {1u, 4u}) {
            SCOPED_TRACE(string(c.name) + " with " + to_string(workers) + " workers");
            auto scan = table.database.scanOf(table.slot);
            c.restrict(*scan);
            RowPlan plan(scan.get(), attribute(*scan, 0), attribute(*scan, 1));
            EXPECT_EQ(plan.run(workers), table.expected(c.qualifies));
        }
    }
}
//---------------------------------------------------------------------------
TEST(TableScanTranslatorTest, FilterModeReaderStillChecksRestrictions)
// A format that could filter is handed no restrictions, so the consumer checks them
{
    test::ScopedSetting filter("filtermapped", "on");
    ScannedTable table;
    auto scan = table.database.scanOf(table.slot);
    scan->appendRestriction(0, RestrictionMode::ClosedRange, bigint(10), bigint(20));
    RowPlan plan(scan.get(), attribute(*scan, 0), nullptr);
    vector<pair<Cell, Cell>> expected;
    for (int64_t k = 10; k <= 20; ++k) expected.emplace_back(Cell(k), Cell());
    EXPECT_EQ(plan.run(2), expected);
}
//---------------------------------------------------------------------------
TEST(TableScanTranslatorTest, PseudoColumnsAndComputations)
// tid counts the rows, tableoid is the table's index, a computation's value is bound to its IU
{
    TableDatabase database;
    database.createTable("first");
    uint32_t slot = database.createTable("second");
    database.insertDirect(slot, {{5, Cell(50)}, {6, Cell()}, {7, Cell(70)}});
    {
        auto scan = database.scanOf(slot);
        RowPlan plan(scan.get(), scan->getTid(), scan->getTableOid());
        EXPECT_EQ(plan.run(1), (vector<pair<Cell, Cell>>{{Cell(0), Cell(slot)}, {Cell(1), Cell(slot)}, {Cell(2), Cell(slot)}}));
    }
    {
        auto scan = database.scanOf(slot);
        IU* computed = scan->addComputation(make_unique<IU>(bigintOf(true), "copy"), make_unique<IURefExpression>(attribute(*scan, 1)));
        scan->addResidual(make_unique<ComparisonExpression>(make_unique<IURefExpression>(computed), bigint(60), ComparisonMode::Greater));
        RowPlan plan(scan.get(), attribute(*scan, 0), computed);
        EXPECT_EQ(plan.run(2), (vector<pair<Cell, Cell>>{{Cell(7), Cell(70)}}));
    }
}
//---------------------------------------------------------------------------
TEST(TableScanTranslatorTest, EmptyTilesTable)
// The tiles format's scan compiles and runs through the translator
{
    TableDatabase database;
    uint32_t slot = database.createTableOfKind("t", StorageKind::Tiles);
    auto scan = database.scanOf(slot);
    RowPlan plan(scan.get(), attribute(*scan, 0), attribute(*scan, 1));
    EXPECT_TRUE(plan.run(2).empty());
}
//---------------------------------------------------------------------------
TEST(TableScanTranslatorTest, EmptyTable)
// Set-up and clean-up run, no tuple is produced
{
    TableDatabase database;
    uint32_t slot = database.createTable("t");
    auto scan = database.scanOf(slot);
    RowPlan plan(scan.get(), attribute(*scan, 0), attribute(*scan, 1));
    EXPECT_TRUE(plan.run(2).empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
