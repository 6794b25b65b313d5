/*
 * Runs scans of pg_settings as complete plans and compares the collected rows with counts and
 * setting values obtained outside the plan. A test builds a fresh scan, adds restrictions by
 * column index or residuals over the scan's IUs, and then gives the scan away to the plan. The
 * output is a constant or the source line column, which is NULL in the expected rows, so the
 * checks come down to how many rows get through.
 */
#include "cts/codegen/algebra/scans/SystemTableScanTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/scans/SystemTableScan.hpp"
#include "rts/operator/SystemTableTestSupport.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace systemtablescantranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
/// The columns of pg_settings used here
constexpr uint32_t settingsName = 0, settingsUnit = 2, settingsDescription = 4, settingsSourceLine = 15;
//---------------------------------------------------------------------------
/// A scan of pg_settings with one IU per column of the table
std::unique_ptr<SystemTableScan> makeSettingsScan() {
    std::vector<NamedIU> columns;
    // Keeping the table's column order, with no column left out, is what lets a column number
    // double as an attribute index.
    for (auto& column : systemTableById(systemtables::pgSettingsNumber).getTableObject().columns) columns.push_back(NamedIU{column.name, std::make_unique<IU>(column.type, column.name)});
    return std::make_unique<SystemTableScan>(std::move(columns), systemtables::pgSettingsNumber);
}
/// The IU of a column of the scan
IU* settingsColumn(SystemTableScan& scan, uint32_t column) { return scan.getAttributes()[column].iu.get(); }
/// A text constant of a column's type
std::unique_ptr<Expression> settingsText(SystemTableScan& scan, uint32_t column, const std::string& text) { return std::make_unique<ConstExpression>(Value::makeText(settingsColumn(scan, column)->type, text)); }
/// The number of rows of pg_settings
uint64_t settingsRowCount() {
    // The count comes from the reader directly and not from a plan, so a scan that loses or
    // repeats rows cannot also shift the expectation.
    systemtabletest::ReaderStorage storage(systemtables::pgSettingsNumber);
    return storage.reader().rowCount;
}
//---------------------------------------------------------------------------
TEST(SystemTableScanTranslator, ProducesEveryRowWhenNoColumnIsUsed) {
    uint64_t rows = settingsRowCount();
    // A minimum size keeps the comparison below from passing on an empty or nearly empty table.
    ASSERT_GT(rows, 10u);
    for (uint32_t workers : {1u, 8u}) {
        RunOutcome outcome = runConstantOutput(OperatorPtr(makeSettingsScan().release()), workers);
        ASSERT_EQ(outcome.sqlState, "");
        EXPECT_EQ(outcome.rows, std::vector<Row>(rows, Row{Cell(7)})) << workers;
    }
}
//---------------------------------------------------------------------------
TEST(SystemTableScanTranslator, DecodesColumnsBehindNullsAndChecksThePredicates) {
    auto fixed = SessionSettings::fixedSettingRows();
    // The filters below index fixed[0] and fixed[1], so the test has to stop here if there are
    // fewer rows.
    ASSERT_GE(fixed.size(), 2u);
    struct Case {
        const char* name;
        // A plain function pointer takes lambdas without captures, hence the scan and the setting
        // rows come in as parameters. The filter needs the scan itself because its constants and
        // references use that scan's IUs.
        void (*filter)(SystemTableScan&, const std::vector<SettingRow>&);
        uint64_t rows;
    };
    // The last case expects the row count less one, which holds as long as the first fixed setting
    // has the smallest name in the table and no other row shares it. The middle case appends "?"
    // to a real description, so the comparison runs on the rows and matches none.
    const Case cases[] = {
        // The description follows two NULL texts; the source line is last and NULL
        {"restriction on the name, residual on the description",
         [](SystemTableScan& scan, const std::vector<SettingRow>& fixed) {
             scan.appendRestriction(settingsName, RestrictionMode::Equal, settingsText(scan, settingsName, fixed[1].name), nullptr);
             // Both predicates describe the same setting, fixed[1], so one row must remain; a
             // description decoded from the wrong place would fail the comparison and leave none.
             scan.addResidual(std::make_unique<ComparisonExpression>(reference(settingsColumn(scan, settingsDescription)), settingsText(scan, settingsDescription, fixed[1].description), ComparisonMode::Equal));
         },
         1},
        {"a residual no row passes",
         [](SystemTableScan& scan, const std::vector<SettingRow>& fixed) { scan.addResidual(std::make_unique<ComparisonExpression>(reference(settingsColumn(scan, settingsDescription)), settingsText(scan, settingsDescription, fixed[0].description + "?"), ComparisonMode::Equal)); },
         0},
        {"a restriction failing the first row only",
         [](SystemTableScan& scan, const std::vector<SettingRow>& fixed) { scan.appendRestriction(settingsName, RestrictionMode::Greater, settingsText(scan, settingsName, fixed[0].name), nullptr); },
         settingsRowCount() - 1},
    };
    for (auto& c : cases) {
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            // The filter changes the scan and the run takes ownership of it, so a scan cannot be
            // shared between worker counts.
            auto scan = makeSettingsScan();
            c.filter(*scan, fixed);
            // Fetched before release() empties the unique_ptr; the IU stays valid because the scan
            // that owns it lives on in the plan.
            IU* sourceLine = settingsColumn(*scan, settingsSourceLine);
            RunOutcome outcome = runCollected(OperatorPtr(scan.release()), {sourceLine}, workers);
            ASSERT_EQ(outcome.sqlState, "");
            // A row with one NULL cell is expected per qualifying row, so 0 rows means an empty
            // vector and not a row holding NULL.
            EXPECT_EQ(outcome.rows, std::vector<Row>(c.rows, Row{Cell()}));
        }
    }
}
//---------------------------------------------------------------------------
TEST(SystemTableScanTranslator, ANullEndsTheRowOfAnIUMadeNonNullable) {
    // As the optimizer does below IS NOT NULL: the rows still carry the null
    // byte of the table's type, and every unit of pg_settings is NULL
    for (bool narrowed : {false, true}) {
        auto scan = makeSettingsScan();
        IU* unit = settingsColumn(*scan, settingsUnit);
        // Clears the nullable bit and leaves the rest of the type as it is. This has to precede
        // the run, which works from the IU's type.
        if (narrowed) unit->type &= ~typeword::nullableBit;
        // Restricting the name to one setting reduces the outcome to one row or none.
        scan->appendRestriction(settingsName, RestrictionMode::Equal, settingsText(*scan, settingsName, SessionSettings::fixedSettingRows()[0].name), nullptr);
        IU* sourceLine = settingsColumn(*scan, settingsSourceLine);
        // The unit is neither restricted here nor part of the output, so a difference between the
        // two rounds comes from its type alone.
        RunOutcome outcome = runCollected(OperatorPtr(scan.release()), {sourceLine}, 1);
        ASSERT_EQ(outcome.sqlState, "");
        // With the nullable type the row survives and shows its NULL source line; with the
        // narrowed type the NULL unit drops the row and the result is empty.
        EXPECT_EQ(outcome.rows, narrowed ? std::vector<Row>() : std::vector<Row>{Row{Cell()}}) << narrowed;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
