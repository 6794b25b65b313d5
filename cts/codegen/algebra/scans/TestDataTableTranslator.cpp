#include "cts/codegen/algebra/scans/TestDataTableTranslator.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/scans/TestDataTable.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/scans/InlineTableTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/ScanTranslation.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/operator/InlineTableOperator.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Loads one column's value of the current row when its IU is first asked for
class TestDataColumnProvider final : public IUProvider {
    /// The column's first value
    const uint8_t* data;
    /// The column's length in bytes; carried along, the row loop keeps within it
    uint64_t byteLength;
    /// The row number of the loop
    IRUInt32 current;

    public:
    /// Constructor
    TestDataColumnProvider(const TestDataTable::Column& column, IRUInt32 current) : data(column.data), byteLength(column.byteLength), current(current) {}
    /// The element at the row as a constant-like value: never NULL, never copied
    SQLValue provide(ConsumerContext& context, IU* iu) override;
};
//---------------------------------------------------------------------------
SQLValue TestDataColumnProvider::provide(ConsumerContext& context, IU* iu)
// A plain load at a fixed address
{
    CodeGen& codegen = *context.getContext().codegen;
    IRType type = logicForType(iu->type).irType();
    IRPtr column(codegen, data);
    return SQLValue{&codegen, column.loadAtUnsigned(current, type), IRBool(codegen, false).id, iu->type, 2};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TestDataTableTranslator::TestDataTableTranslator(CompilationContext& context, TestDataTable* op, Pipeline* pipeline)
    : ParallelTranslator(context, op, pipeline->addSource(this, Pipeline::useParallelInput(op)))
// Only the scan's own expressions need translators
{
    createScanExpressionTranslators(context, *op, *this->pipeline);
}
//---------------------------------------------------------------------------
TestDataTable& TestDataTableTranslator::table() const
// The operator
{
    return *static_cast<TestDataTable*>(op);
}
//---------------------------------------------------------------------------
void TestDataTableTranslator::setupJob(IRPtr jobArea)
// Job::init(job, rows, morsel size) as for inline tables
{
    CodeGen& codegen = *context->codegen;
    uint64_t count = table().getRowCount();
    emitRuntimeCall(codegen, InlineTableOperator::Job::Descriptors::init, {jobArea.id, IRUInt32(codegen, static_cast<uint32_t>(count)).id, IRUInt32(codegen, inlineTableMorselSize(count)).id});
}
//---------------------------------------------------------------------------
void TestDataTableTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The loop "Entries" over [from, to) of the morsel
{
    if (table().getRowCount() == 0) return;
    emitEntriesLoop(localState, [&](IRUInt32 row) { produceEntry(consumer, row); });
}
//---------------------------------------------------------------------------
void TestDataTableTranslator::produceEntry(ConsumerContext& consumer, IRUInt32 current)
// One provider per column, registered for the row's code and fixed in
// place while it is emitted
{
    auto& attributes = table().getAttributes();
    auto& columns = table().getColumns();
    std::vector<TestDataColumnProvider> providers;
    providers.reserve(attributes.size());
    ConsumerContext row(consumer);
    for (size_t index = 0; index < attributes.size(); ++index) {
        providers.emplace_back(columns[index], current);
        row.bindIUProvider(attributes[index].iu.get(), &providers.back());
    }
    consumeScanRow(row, table());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
