#include "cts/codegen/algebra/streams/ContinuousViewScanTranslator.hpp"
#include "cts/algebra/streams/ContinuousViewScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/ScanTranslation.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/BitSet.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* continuousViewScanSource = "cts/codegen/algebra/streams/ContinuousViewScanTranslator";
//---------------------------------------------------------------------------
/// The per-tuple callback of a view scan: binds the used columns lazily,
/// checks the predicates, then passes on the rows of the captured version
class ViewTupleConsumer final : public TupleCallback {
    /// The scan
    const ContinuousViewScan& scan;
    /// The context of the morsel
    ConsumerContext& consumer;
    /// The columns to bind
    const std::vector<uint32_t>& requiredColumns;
    /// The relation's version column
    uint32_t versionColumn;
    /// The captured version in the global state
    IRPtr capturedVersion;

    public:
    /// Constructor
    ViewTupleConsumer(const ContinuousViewScan& scan, ConsumerContext& consumer, const std::vector<uint32_t>& requiredColumns, uint32_t versionColumn, IRPtr capturedVersion)
        : scan(scan), consumer(consumer), requiredColumns(requiredColumns), versionColumn(versionColumn), capturedVersion(capturedVersion) {}

    /// The scan's computations
    const std::vector<ScanComputation>* computations() const override { return &scan.getComputations(); }
    /// Emits the processing of one tuple; continues behind it
    void consume(IRUInt64 tupleId, AttributeAccessor& accessor) override;
};
//---------------------------------------------------------------------------
void ViewTupleConsumer::consume(IRUInt64 /*tupleId*/, AttributeAccessor& accessor)
// The version column's value alone, its null indicator ignored: the
// output translator never writes NULL there
{
    consumeStoredTuple(consumer, scan, requiredColumns, accessor, DynamicBitSet(), {}, [this, &accessor](ConsumerContext& row) {
        CodeGen& codegen = *row.getContext().codegen;
        IRUInt32 captured(&codegen, capturedVersion.load(IRType(IRTypeKind::Int32)));
        IRUInt32 stored(&codegen, accessor.loadAttribute(versionColumn).value);
        codegen.ifThen(captured == stored, [tuple = &row]() {
            if (!tuple->getContext().codegen->isTerminated()) tuple->consume();
        });
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ContinuousViewScanTranslator::ContinuousViewScanTranslator(CompilationContext& context, ContinuousViewScan* op, Pipeline* pipeline)
    : ParallelTranslator(context, op, pipeline->addSource(this, 1))
// The view's logic and state checked, then the materialisation step,
// expression translators, required columns, the format's scan logic over
// them and the version column, and the states
{
    CatalogContinuousView* view = op->getView();
    if (!view || !view->logic) throw RuntimeException(sqlstate::InternalError, sourceMessage(continuousViewScanSource, "continuous view without storage logic"));
    state = dynamic_cast<ContinuousViewState*>(view->viewState.get());
    if (!state) throw RuntimeException(sqlstate::InternalError, sourceMessage(continuousViewScanSource, "continuous view without run-time state"));
    this->pipeline->addExclusivePrepare([this]() { emitMaterialization(); });
    // A reading statement waits for a running refresh of the view before
    // its run starts, where the wait holds no worker
    if (std::find(context.runGates.begin(), context.runGates.end(), &state->refreshGate) == context.runGates.end()) context.runGates.push_back(&state->refreshGate);
    createScanExpressionTranslators(context, *op, *this->pipeline);
    requiredColumns = computeRequiredColumns(*op);
    RelationLogic& logic = RelationLogic::of(*view->logic);
    uint32_t relationColumns = logic.isPrepared() ? static_cast<uint32_t>(logic.getLayout().columns.size()) : 0;
    if (relationColumns == 0) throw RuntimeException(sqlstate::InternalError, sourceMessage(continuousViewScanSource, "continuous view relation without version column"));
    versionColumn = relationColumns - 1;
    columns.requiredColumns = requiredColumns;
    if (std::find(requiredColumns.begin(), requiredColumns.end(), versionColumn) == requiredColumns.end()) columns.requiredColumns.push_back(versionColumn);
    columns.projected = columns.requiredColumns.size() < relationColumns;
    reserveReader(context, *this->pipeline, logic);
    versionOffset = context.allocateState(4, 4);
}
//---------------------------------------------------------------------------
ContinuousViewScanTranslator::~ContinuousViewScanTranslator()
// The scan logic goes with the translator
{
}
//---------------------------------------------------------------------------
ContinuousViewScan& ContinuousViewScanTranslator::scan() const
// The operator
{
    return *static_cast<ContinuousViewScan*>(op);
}
//---------------------------------------------------------------------------
Relation* ContinuousViewScanTranslator::relation() const
// Through the database of the current transaction
{
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(continuousViewScanSource, "no database to scan"));
    return database->lookupVisibleStorage(scan().getViewId());
}
//---------------------------------------------------------------------------
std::string ContinuousViewScanTranslator::displayName()
// The view's name
{
    CatalogContinuousView* view = scan().getView();
    return view ? "continuousviewscan " + view->name : "continuousviewscan";
}
//---------------------------------------------------------------------------
void ContinuousViewScanTranslator::emitMaterialization()
// Always materialise: the call returns the complete version even when
// nothing is new, and the scan must know it
{
    CodeGen& codegen = *context->codegen;
    // The version comes back widened to 64 bits: the VM calls (pointer) ->
    // u64 but has no (pointer) -> u32 form
    IRUInt64 result(&codegen, emitRuntimeCall(codegen, ContinuousViewState::Descriptors::materialize, {IRPtr(codegen, state).id}).id);
    context->statePointer(versionOffset).store(IRType(IRTypeKind::Int32), IRUInt32(result));
}
//---------------------------------------------------------------------------
void ContinuousViewScanTranslator::setupGlobalState()
// The delivered columns
{
    emitReaderSetup(*context);
}
//---------------------------------------------------------------------------
void ContinuousViewScanTranslator::cleanupGlobalState()
// The reader's destruction
{
    emitReaderCleanup(*context);
}
//---------------------------------------------------------------------------
void ContinuousViewScanTranslator::initializeLocalState(Pipeline& target)
// Only for formats with a reader-local state
{
    emitReaderLocalSetup(*context, target, false);
}
//---------------------------------------------------------------------------
void ContinuousViewScanTranslator::destroyLocalState(Pipeline& target)
// Only for formats with a reader-local state
{
    emitReaderLocalDestroy(*context, target);
}
//---------------------------------------------------------------------------
void ContinuousViewScanTranslator::preemptLocalState(Pipeline& target)
// Only for formats with a reader-local state
{
    emitReaderLocalPreempt(*context, target);
}
//---------------------------------------------------------------------------
void ContinuousViewScanTranslator::setupJob(IRPtr jobArea)
// Attach, then the format's job over what the reader sees
{
    emitReaderJobSetup(*context, jobArea, relation());
}
//---------------------------------------------------------------------------
void ContinuousViewScanTranslator::destroyJob(IRPtr jobArea)
// The job, then the detach
{
    emitReaderJobDestroy(*context, jobArea, relation());
}
//---------------------------------------------------------------------------
void ContinuousViewScanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The morsel lies at the start of the local state
{
    ViewTupleConsumer tuples(scan(), consumer, requiredColumns, versionColumn, context->statePointer(versionOffset));
    emitReaderMorsel(*context, *pipeline, tuples, localState);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
