#include "cts/codegen/algebra/TableScanTranslator.hpp"
#include "cts/algebra/TableScan.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/ConsumerContext.hpp"
#include "cts/codegen/algebra/Pipeline.hpp"
#include "cts/codegen/algebra/ScanTranslation.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* tableScanTranslatorSource = "cts/codegen/algebra/TableScanTranslator";
//---------------------------------------------------------------------------
/// Loads one column of the current tuple when an operator first asks for its IU
class ColumnProvider final : public IUProvider {
    /// The loads of the current tuple
    AttributeAccessor* accessor;
    /// The attribute index
    uint32_t attribute;

    public:
    /// Constructor
    ColumnProvider(AttributeAccessor& accessor, uint32_t attribute) : accessor(&accessor), attribute(attribute) {}
    /// Loads the column
    SQLValue provide(ConsumerContext& /*context*/, IU* /*iu*/) override { return accessor->loadAttribute(attribute); }
};
//---------------------------------------------------------------------------
/// The per-tuple callback of a table scan: binds the tuple's columns and
/// computations, checks the predicates and passes the tuple up
class TupleConsumer final : public TupleCallback {
    /// The scan
    const TableScan& scan;
    /// The context of the morsel
    ConsumerContext& consumer;
    /// The required columns
    const std::vector<uint32_t>& requiredColumns;
    /// The providers of the current tuple; reserved so that their addresses stay fixed
    std::vector<ColumnProvider> providers;
    /// The values of the computations until the tuple has been passed on
    std::vector<TransientValue> computed;
    /// Must the restrictions be checked here?
    bool checkRestrictions;
    /// Restrictions not to check
    const DynamicBitSet& skip;

    public:
    /// Constructor
    TupleConsumer(const TableScan& scan, ConsumerContext& consumer, const std::vector<uint32_t>& requiredColumns, bool checkRestrictions, const DynamicBitSet& skip)
        : scan(scan), consumer(consumer), requiredColumns(requiredColumns), checkRestrictions(checkRestrictions), skip(skip) {}

    /// The scan's computations
    const std::vector<ScanComputation>* computations() const override { return &scan.getComputations(); }
    /// Emits the processing of one tuple; continues behind it
    void consume(IRUInt64 tupleId, AttributeAccessor& accessor) override;
};
//---------------------------------------------------------------------------
void TupleConsumer::consume(IRUInt64 tupleId, AttributeAccessor& accessor)
// Lazy columns, computations, pseudo-columns, checks, hand-over, releases in "contScan"
{
    CodeGen& codegen = *consumer.getContext().codegen;
    ConsumerContext context(consumer);
    const auto& attributes = scan.getAttributes();
    providers.clear();
    providers.reserve(requiredColumns.size());
    for (uint32_t column : requiredColumns) {
        providers.emplace_back(accessor, column);
        context.bindIUProvider(attributes[column].iu.get(), &providers.back());
    }
    computed.clear();
    for (const ScanComputation& computation : scan.getComputations()) {
        computed.push_back(context.evaluateOwned(computation.expression.get()));
        context.bindIU(computation.iu.get(), computed.back().value);
    }
    if (IU* tid = scan.getTid(); tid && tid->firstUse()) context.bindIU(tid, SQLValue{&codegen, tupleId.id, SQLValue::noValue, tid->type, 0});
    if (IU* tableoid = scan.getTableOid(); tableoid && tableoid->firstUse()) context.bindIU(tableoid, SQLValue{&codegen, IRUInt32(codegen, scan.getTableId().index()).id, SQLValue::noValue, tableoid->type, 0});
    if (IU* rowstate = scan.getRowState(); rowstate && rowstate->firstUse()) context.bindIU(rowstate, SQLValue{&codegen, IRUInt64(codegen, uint64_t(0)).id, SQLValue::noValue, rowstate->type, 0});
    uint32_t contScan = codegen.createBlock("contScan");
    // The optimizer makes the IU of a column non-nullable when a predicate
    // rejects its NULLs; a stored NULL of such a column ends the tuple here,
    // as the IU's value carries no NULL indicator
    for (uint32_t column : requiredColumns) {
        if (typeword::isNullable(attributes[column].iu->type)) continue;
        SQLValue stored = accessor.loadAttribute(column);
        if (stored.nullIndicator != SQLValue::noValue) codegen.branchIfNot(!IRBool(&codegen, stored.nullIndicator), contScan);
    }
    emitScanPredicateChecks(context, contScan, scan, checkRestrictions, skip);
    if (!codegen.isTerminated()) context.consume();
    codegen.branch(contScan);
    codegen.setInsertBlock(contScan);
    for (TransientValue& value : computed) value.free();
    computed.clear();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TableScanTranslator::TableScanTranslator(CompilationContext& context, TableScan* op, Pipeline& pipeline)
    : ParallelTranslator(context, op, pipeline.addSource(this, op->getIndexScan() ? 0 : 1))
// Expression translators, required columns, the format's scan logic and its state
{
    if (op->getIndexScan()) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(tableScanTranslatorSource, "code generation of index scans is not implemented yet"));
    createScanExpressionTranslators(context, *op, *this->pipeline);
    columns.requiredColumns = computeRequiredColumns(*op);
    CatalogTable* table = op->getTable();
    if (!table || !table->logic) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableScanTranslatorSource, "table without storage logic"));
    columns.projected = columns.requiredColumns.size() < table->columns.size();
    scanLogic = table->logic->createScanLogic(columns);
    globalStateOffset = context.allocateState(scanLogic->globalStateSize(), 0);
    if (uint32_t size = scanLogic->localStateSize()) localStateOffset = this->pipeline->allocateLocalState(size, 0);
}
//---------------------------------------------------------------------------
TableScanTranslator::~TableScanTranslator()
// The scan logic goes with the translator
{
}
//---------------------------------------------------------------------------
TableScan& TableScanTranslator::scan() const
// The operator
{
    return *static_cast<TableScan*>(op);
}
//---------------------------------------------------------------------------
Relation* TableScanTranslator::relation() const
// Through the database of the current transaction
{
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableScanTranslatorSource, "no database to scan"));
    return database->lookupStorage(scan().getTableId().value);
}
//---------------------------------------------------------------------------
IRPtr TableScanTranslator::globalState() const
// The reserved offset
{
    return context->statePointer(globalStateOffset);
}
//---------------------------------------------------------------------------
std::string TableScanTranslator::displayName()
// The table's name
{
    CatalogTable* table = scan().getTable();
    return table ? "tablescan " + table->name : "tablescan";
}
//---------------------------------------------------------------------------
void TableScanTranslator::setupGlobalState()
// Required columns as a global data block when the format wants them; no restriction arrays
{
    CodeGen& codegen = *context->codegen;
    IRPtr required(codegen);
    uint32_t requiredCount = 0;
    if (scanLogic->needsRequiredColumns()) {
        const std::vector<uint32_t>& list = columns.requiredColumns;
        static const uint32_t noColumn = 0;
        required = codegen.globalData(list.empty() ? &noColumn : list.data(), 4 * list.size(), 15, "requiredColumns");
        requiredCount = static_cast<uint32_t>(list.size());
    }
    scanLogic->setupGlobalState(globalState(), required, IRUInt32(codegen, requiredCount), IRPtr(codegen), IRPtr(codegen), IRUInt32(codegen, 0u));
}
//---------------------------------------------------------------------------
void TableScanTranslator::cleanupGlobalState()
// The reader's destruction
{
    scanLogic->cleanupGlobalState(globalState());
}
//---------------------------------------------------------------------------
void TableScanTranslator::initializeLocalState(Pipeline& target)
// Only for formats with a reader-local state
{
    if (!localStateOffset) return;
    scanLogic->initializeLocalState(globalState(), target.localStatePointer(*context, localStateOffset), false);
}
//---------------------------------------------------------------------------
void TableScanTranslator::destroyLocalState(Pipeline& target)
// Only for formats with a reader-local state
{
    if (!localStateOffset) return;
    scanLogic->destroyLocalState(globalState(), target.localStatePointer(*context, localStateOffset));
}
//---------------------------------------------------------------------------
void TableScanTranslator::setupJob(IRPtr jobArea)
// Attach, then the format's job over what the reader sees
{
    IRPtr relationPointer(*context->codegen, relation());
    IRValue attached = scanLogic->attachReader(relationPointer, globalState());
    scanLogic->setupJob(jobArea, globalState(), attached);
}
//---------------------------------------------------------------------------
void TableScanTranslator::destroyJob(IRPtr jobArea)
// The job, then the detach
{
    scanLogic->destroyJob(jobArea, globalState());
    scanLogic->detachReader(IRPtr(*context->codegen, relation()), globalState());
}
//---------------------------------------------------------------------------
void TableScanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The morsel lies at the start of the local state
{
    CodeGen& codegen = *context->codegen;
    IRPtr readerLocal = localStateOffset ? pipeline->localStatePointer(*context, localStateOffset) : IRPtr(codegen);
    // The reader is never handed the restrictions, so the consumer checks
    // them also where the format could have filtered
    TupleConsumer tuples(scan(), consumer, columns.requiredColumns, true, indexRestrictions);
    scanLogic->scanMorsel(globalState(), readerLocal, tuples, localState);
}
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeTableScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* /*requiredIUs*/)
// The scan decides by the IUs' users
{
    return std::make_unique<TableScanTranslator>(context, static_cast<TableScan*>(op), *pipeline);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
