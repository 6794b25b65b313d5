/*
 * Checks a table scan over in-memory columns by running generated plans and by inspecting what the
 * translator sets up. TwoColumns owns the values and hands out tables that refer to them by
 * pointer, so it has to outlive each run. The run tests take raw IU pointers from the table, pass
 * the table's ownership to runCollected and compare the rows with one and with eight workers. The
 * other tests look for column addresses in the program text, or build a translator without running
 * it and read the pipeline's execution mode.
 */
#include "cts/codegen/algebra/scans/TestDataTableTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/scans/TestDataTable.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/ir/CodeGen.hpp"
#include <gtest/gtest.h>
#include <cstdio>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace testdatatabletranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
/// Two integer columns of the given length: row r holds r and -r
struct TwoColumns {
    /// The first column
    std::vector<int32_t> first;
    /// The second column
    std::vector<int32_t> second;

    /// Constructor
    explicit TwoColumns(uint32_t rows) {
        for (uint32_t row = 0; row < rows; ++row) {
            first.push_back(static_cast<int32_t>(row));
            second.push_back(-static_cast<int32_t>(row));
        }
    }
    /// The table over the columns
    std::unique_ptr<TestDataTable> table() const {
        // A column is passed as a raw pointer and a length in bytes, so five rows give 20. The
        // pointer leads into the vector itself, which must therefore not grow or die while a table
        // is in use.
        auto bytes = [](const std::vector<int32_t>& column) { return TestDataTable::Column{reinterpret_cast<const uint8_t*>(column.data()), column.size() * sizeof(int32_t)}; };
        const uint8_t integer = static_cast<uint8_t>(SqlTypeId::Integer);
        return std::make_unique<TestDataTable>(std::vector<uint8_t>{integer, integer}, std::vector<TestDataTable::Column>{bytes(first), bytes(second)}, sizeof(int32_t));
    }
};
//---------------------------------------------------------------------------
TEST(TestDataTableTranslator, ProducesEveryRowOnceSerialAndParallel) {
    for (uint32_t rowCount : {0u, 1u, 2u, 250u, 5000u}) {
        TwoColumns columns(rowCount);
        std::vector<Row> expected;
        for (uint32_t row = 0; row < rowCount; ++row) expected.push_back({columns.first[row], columns.second[row]});
        std::sort(expected.begin(), expected.end());
        for (uint32_t workers : {1u, 8u}) {
            // The run takes over the table, so each worker count needs a new one, while the column
            // data is shared.
            auto table = columns.table();
            // The IU pointers are fetched first because the release below leaves the unique_ptr
            // empty.
            std::vector<IU*> ius = {table->getAttributes()[0].iu.get(), table->getAttributes()[1].iu.get()};
            RunOutcome outcome = runCollected(OperatorPtr(table.release()), ius, workers);
            EXPECT_EQ(outcome.sqlState, "") << rowCount << " " << workers;
            // Comparing whole vectors catches lost rows as well as rows that two workers both
            // produce.
            EXPECT_EQ(outcome.rows, expected) << rowCount << " " << workers;
        }
    }
}
//---------------------------------------------------------------------------
TEST(TestDataTableTranslator, RestrictionsAndResidualsReadTheColumnsTheyNeed) {
    // first < 40, first IS NOT NULL (always true) and the residual
    // second <> -7; only the first column is output
    TwoColumns columns(300);
    // Rows 0 to 39 pass the restriction and row 7 fails the residual, as its second value is -7,
    // which leaves 39 rows.
    std::vector<Row> expected;
    for (int32_t row = 0; row < 40; ++row)
        if (row != 7) expected.push_back({row});
    for (uint32_t workers : {1u, 8u}) {
        auto table = columns.table();
        IU* first = table->getAttributes()[0].iu.get();
        IU* second = table->getAttributes()[1].iu.get();
        table->appendRestriction(0, RestrictionMode::Less, integerConstant(40), nullptr);
        // A null test has no value to compare with, hence the two null operands.
        table->appendRestriction(0, RestrictionMode::IsNotNull, nullptr, nullptr);
        // The residual reads the second column although it is not output, so the scan has to load
        // it for the filter alone.
        table->addResidual(std::make_unique<ComparisonExpression>(reference(second), integerConstant(-7), ComparisonMode::NotEqual));
        RunOutcome outcome = runCollected(OperatorPtr(table.release()), {first}, workers);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        EXPECT_EQ(outcome.rows, expected) << workers;
    }
}
//---------------------------------------------------------------------------
TEST(TestDataTableTranslator, UnusedColumnsAreNotLoaded) {
    TwoColumns columns(10);
    auto table = columns.table();
    IU* first = table->getAttributes()[0].iu.get();
    std::string program;
    RunOutcome outcome = runCollected(OperatorPtr(table.release()), {first}, 1, &program);
    EXPECT_EQ(outcome.rows.size(), 10u);
    // Writes an address the way the program text spells a pointer constant. The longest result,
    // six characters plus 16 hex digits, fits the buffer with its terminator.
    auto address = [](const void* data) {
        char text[32];
        std::snprintf(text, sizeof(text), "ptr 0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(data)));
        return std::string(text);
    };
    // Finding the used column proves that the search text has the right form. Without this check,
    // a changed spelling of pointers would let the next expectation pass for the wrong reason.
    EXPECT_NE(program.find(address(columns.first.data())), std::string::npos) << program;
    EXPECT_EQ(program.find(address(columns.second.data())), std::string::npos);
}
//---------------------------------------------------------------------------
TEST(TestDataTableTranslator, AsksForParallelInputFromTwoRows) {
    for (uint32_t rowCount : {0u, 1u, 2u, 250u}) {
        TwoColumns columns(rowCount);
        auto table = columns.table();
        CodeGen codegen;
        CompilationContext context(codegen, nullptr, false);
        Pipeline pipeline(nullptr, 0, nullptr);
        // Constructing the translator is enough to set the pipeline's mode, so nothing is compiled
        // or run. The table stays owned by the test here.
        TestDataTableTranslator translator(context, table.get(), &pipeline);
        // Zero rows and one row give mode 0, while 2 and 250 rows give mode 1.
        EXPECT_EQ(pipeline.executionMode, rowCount > 1 ? 1 : 0) << rowCount;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
