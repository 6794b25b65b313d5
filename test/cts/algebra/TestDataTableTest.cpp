/*
 * Checks that TestDataTable refuses plan JSON in both directions, and that copying a plan runs
 * into the same refusal. The first test calls writing and reading directly, the second goes
 * through copyOperatorTree. They share the expected message, so a change of its wording shows in
 * both.
 */
#include "ScanTestSupport.hpp"
#include "cts/algebra/OperatorHashing.hpp"
#include "cts/algebra/TestDataTable.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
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
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TestDataTable, RefusesPlanJson) {
    TestDataTable table(scanColumns({{"a", scanIntegerType}}), 3);
    expectRuntimeError([&] { writePlan(table); }, "XX000", refusal);
    PlanReader reader(nullptr);
    // The object names the operator and nothing else, so the refusal comes without any columns or
    // other members being present.
    parseInto(reader, R"({"operator":"testdatatable"})");
    expectRuntimeError([&] { table.deserialize(reader, reader.document.root()); }, "XX000", refusal);
}
//---------------------------------------------------------------------------
TEST(TestDataTable, PlansHoldingItCannotBeCopied) {
    Database database;
    Transaction transaction{&database};
    TransactionContextScope scope{&transaction};
    IUMapping mapping;
    TestDataTable table(scanColumns({{"a", scanIntegerType}}), 3);
    // The copy fails with the serialiser's own message: copying an operator tree passes through
    // plan JSON, so an operator that refuses it cannot be copied.
    expectRuntimeError([&] { copyOperatorTree(&table, mapping); }, "XX000", refusal);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
