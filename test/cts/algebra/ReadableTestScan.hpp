#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/PlanReader.hpp"
#include "cts/algebra/PlanSerializer.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A test scan that plan JSON reads and writes (as a table scan with the
/// members "table" and "columns"), so that plans with test leaves survive a
/// round trip and their copies compare equal to the originals
class ReadableTestScan : public TestScan {
    /// The members in plan order
    void visit(const PlanSerializer& serializer) {
        serializer.member("table", &table, readJsonUInt32, writeJsonUInt32);
        serializer.recordList("columns", columns, false, [this](std::unique_ptr<IU>& column, const PlanSerializer& element) { element.iu("iu", this, column, false); });
    }

    public:
    /// Constructor
    ReadableTestScan(unsigned table, unsigned columnCount, double rows = 100.0) : TestScan(table, columnCount, rows) {}

    void deserialize(PlanReader& reader, const JSONValue& object) override { visit(PlanSerializer(reader, object)); }
    void serialize(PlanWriter& writer) override {
        PlanObjectScope scope(writer, *this);
        visit(scope.serializer);
    }
};
//---------------------------------------------------------------------------
/// Installs the readable test scan as the reader of table scans for the duration of a test
class ReadableTestScanScope {
    /// The constructor replaced
    OperatorFactory previous;

    public:
    /// Constructor
    ReadableTestScanScope() : previous(replaceOperatorFactory(OperatorKind::TableScan, [](PlanReader&) { return std::unique_ptr<Operator>(new ReadableTestScan(0, 0)); })) {}
    /// Destructor
    ~ReadableTestScanScope() { replaceOperatorFactory(OperatorKind::TableScan, previous); }
    ReadableTestScanScope(const ReadableTestScanScope&) = delete;
    ReadableTestScanScope& operator=(const ReadableTestScanScope&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
