#include "rts/statement/ContinuousViewBuild.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/codegen/algebra/streams/ContinuousViewOutputTranslator.hpp"
#include "cts/codegen/algebra/streams/ContinuousViewUpdate.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/InternalSession.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/SuppliedStatePlanExecution.hpp"
#include "rts/operator/ChunkedQueue.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CreateContinuousViewStatement.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* continuousViewBuildSource = "rts/statement/CreateContinuousViewStatement";
//---------------------------------------------------------------------------
/// The acceptor of a view's compilation: the view's own target makes the
/// output, so the plan never asks its acceptor for one
class NoOutputAcceptor final : public ResultAcceptor {
    public:
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& /*context*/, Pipeline* /*rootPipeline*/, QueryStatement& /*statement*/) override {
        throw RuntimeException(sqlstate::InternalError, sourceMessage(continuousViewBuildSource, "getResultAcceptor not supported"));
    }
};
//---------------------------------------------------------------------------
/// What a view's catalog object says about it, copied under the shared access
struct ViewDefinition {
    /// The name
    std::string name;
    /// The columns of the view's relation: the view's and the version column
    std::vector<TableColumn> relationColumns;
};
//---------------------------------------------------------------------------
/// The view's definition from its slot
ViewDefinition readViewDefinition(Database& database, uint32_t viewId)
// The relation has one more column: unnamed, integer, not nullable, with
// the collation of the view's last column
{
    auto access = database.readSchema();
    const CatalogContinuousView& view = access.getCatalog()->continuousViews.at(viewId);
    ViewDefinition definition{view.name, view.columns};
    Collation collation = view.columns.empty() ? Collation{} : view.columns.back().collate;
    definition.relationColumns.push_back(TableColumn{"", typeword::make(SqlTypeId::Integer), collation, ""});
    return definition;
}
//---------------------------------------------------------------------------
/// The slot of the calling thread in a local-state area of threadCount
/// slots: worker i + 1 has slot i, any other thread slot 0
uint32_t callingThreadSlot(uint32_t threadCount)
// Workers of a larger scheduler than the run state was sized for share slot 0 too
{
    int32_t worker = currentWorkerId();
    return (worker >= 1 && static_cast<uint32_t>(worker) <= threadCount) ? static_cast<uint32_t>(worker - 1) : 0;
}
//---------------------------------------------------------------------------
/// Destroys a state that was never published, in its transaction's context
/// (its destructor runs the program's cleanup step when it is active)
void discardState(std::unique_ptr<ContinuousViewState>& state, std::unique_ptr<Transaction>& transaction)
// The transaction ends without writing anything
{
    if (!transaction) {
        state.reset();
        return;
    }
    TransactionContextScope scope(transaction.get());
    state.reset();
    if (transaction->isRegistered()) transaction->abortStatement();
}
//---------------------------------------------------------------------------
/// Gives every slot of a captured area that is not initialised its local
/// state through the area's init step
void initializeAreaSlots(GlobalStateHeader* header, uint8_t* area)
// The mark byte before each slot says whether it holds a state
{
    auto* areaHeader = reinterpret_cast<LocalStateHeader*>(area);
    ExecutionPlan& plan = *header->plan;
    for (uint32_t index = 0; index < header->threadCount; ++index) {
        uint8_t* slot = areaHeader->slot(index);
        if (LocalStateHeader::stateFlag(slot) != LocalStateHeader::Uninitialized) continue;
        if (areaHeader->initLocalStep) ExecutionPlan::callStep(&plan.steps[areaHeader->initLocalStep], header, slot);
        LocalStateHeader::stateFlag(slot) = LocalStateHeader::Initialized;
    }
}
//---------------------------------------------------------------------------
/// Brings the run state of an update that failed back to where the next
/// update can start, before the update's lock is given back: the local
/// states of an interrupted pipeline above the streams are destroyed (the
/// captured stream areas stay), the state of those pipelines is reset as
/// after a completed update, and the queue a stream was draining hands out
/// the tuples behind the failed one again. The rows the failed update wrote
/// carry a version that no read scans.
void recoverFailedUpdate(ContinuousViewState& view, Transaction* viewTransaction, const std::vector<uint8_t*>& areas)
// runPlanSteps destroyed the job of an interrupted parallel step
{
    GlobalStateHeader* header = view.header();
    TransactionContextScope scope(viewTransaction);
    if (header->currentArea && std::find(areas.begin(), areas.end(), header->currentArea) == areas.end()) ExecutionPlan::cleanupParallelWork(header);
    header->currentArea = nullptr;
    for (auto& [key, queue] : view.queues)
        if (queue) queue->abandonPass();
    if (view.plan->resetStep) runPlanSteps(header, viewTransaction, view.plan->resetStep);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void buildContinuousView(Database& database, uint32_t viewId, Operator* tree, const std::vector<ExpressionPtr>& outputs)
// The relation first, then the program in the view's transaction; the state
// is published in the catalog before its callbacks reach the streams
{
    ViewDefinition definition = readViewDefinition(database, viewId);
    TableObjectId id(TableObjectKind::ContinuousView, viewId);
    std::unique_ptr<RelationLogic> logic = createRelationLogic(StorageKind::Mapped, id);
    {
        CatalogContinuousView shape(0, 0, definition.name);
        shape.columns = definition.relationColumns;
        logic->prepare(shape);
    }
    RelationLogic* viewLogic = logic.get();
    RelationMapped* viewRelation;
    {
        Relation* relation = logic->openStorage(database, false, nullptr);
        viewRelation = static_cast<RelationMapped*>(relation);
        SchemaAccess::Exclusive access(database.writeSchema());
        CatalogContinuousView& view = access.getCatalog()->continuousViews.at(viewId);
        SegmentedVector& storage = database.getContinuousViewStorage();
        database.closeRelation(storage, viewId, view.logic.get());
        storage.growTo(viewId);
        storage.at(viewId) = relation;
        view.logic = std::move(logic);
    }

    auto state = std::make_unique<ContinuousViewState>();
    state->viewName = definition.name;
    auto transaction = std::make_unique<Transaction>(&database, state->session.get());
    transaction->setName(definition.name);
    std::vector<uint64_t> updates;
    std::vector<uint32_t> captureSteps;
    std::unordered_set<uint32_t> switchSteps;
    std::vector<uint8_t*> areas;
    try {
        TransactionContextScope scope(transaction.get());
        transaction->startStatement();
        {
            auto shared = database.readSchema();
            NoOutputAcceptor acceptor;
            ContinuousViewTarget target(*state, *viewLogic);
            std::vector<Expression*> expressions;
            for (auto& output : outputs) expressions.push_back(output.get());
            state->plan = compileContinuousViewUpdate(updates, acceptor, tree, expressions.data(), static_cast<uint32_t>(expressions.size()), target, captureSteps, switchSteps, nullptr, CompilationMode::Auto);
        }
        ExecutionPlan& plan = *state->plan;
        uint32_t threadCount = plan.singleThreaded ? 1 : workerCount();
        GlobalStateHeader* header = plan.prepareRunState(transaction.get(), state->runState, threadCount, 0);
        std::sort(captureSteps.begin(), captureSteps.end());
        state->active = true;
        // The init step (step 0, which a run of steps takes for the end)
        // sets the global state up and returns the first step of the program
        uint32_t next = ExecutionPlan::runTracedStep(header, plan.initStateStep, nullptr);
        runPlanSteps(header, transaction.get(), next, {nullptr, nullptr, &captureSteps, &areas});
        if (areas.size() < updates.size()) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(continuousViewBuildSource, "continuous view \"{0}\" captured {1} local-state areas for {2} streams"), definition.name, areas.size(), updates.size()));
        for (size_t index = 0; index < updates.size(); ++index) initializeAreaSlots(header, areas[index]);
        // From here on the view writes outside any registered transaction
        transaction->commitIfActive();
    } catch (...) {
        discardState(state, transaction);
        throw;
    }

    Transaction* viewTransaction = transaction.get();
    state->installHook([viewTransaction, areas, switchSteps, viewRelation](ContinuousViewState& view, bool discardOld) {
        if (discardOld) viewRelation->writerLock.discardAll();
        view.version.fetch_add(1);
        PlanStepsRun run;
        run.states = &areas;
        run.switchSteps = &switchSteps;
        try {
            runPlanSteps(view.header(), viewTransaction, view.plan->updateStep, run);
        } catch (...) {
            recoverFailedUpdate(view, viewTransaction, areas);
            throw;
        }
        return view.version.load();
    });
    // The first read materialises, so that an aggregate over no tuples has its row
    state->newEntries.store(true);
    state->transaction = std::move(transaction);

    ContinuousViewState* published = state.get();
    GlobalStateHeader* header = published->header();
    SchemaAccess::Exclusive access(database.writeSchema());
    Catalog& catalog = *access.getCatalog();
    catalog.continuousViews.at(viewId).viewState = std::move(state);
    for (size_t index = 0; index < updates.size(); ++index) {
        uint32_t streamIndex = static_cast<uint32_t>(updates[index]);
        auto function = std::make_shared<FunctionHandle>();
        published->plan->backend->lookup(CallSignature::ContinuousView, static_cast<uint32_t>(updates[index] >> 32), *function);
        uint8_t* area = areas[index];
        // Threads that are not workers share slot 0 with worker 1: a slot is
        // updated by one inserting thread at a time
        auto slotLocks = std::make_shared<std::vector<std::mutex>>(header->threadCount);
        // The stream hands over a pointer to the row pointer; the update reads the row
        // An update that fails gives back the shared hold it took
        auto callback = [published, viewTransaction, header, area, function, slotLocks](const void* rowPointer) {
            const uint8_t* row = *static_cast<const uint8_t* const*>(rowPointer);
            TransactionContextScope scope(viewTransaction);
            uint32_t slotIndex = callingThreadSlot(header->threadCount);
            std::lock_guard slotLock((*slotLocks)[slotIndex]);
            ContinuousViewState::LockScope holds(*published);
            uint8_t* slot = reinterpret_cast<LocalStateHeader*>(area)->slot(slotIndex);
            auto update = reinterpret_cast<CallSignatureType<CallSignature::ContinuousView>::type>(function->entry);
            update(function.get(), reinterpret_cast<uint64_t>(header), reinterpret_cast<uint64_t>(slot), reinterpret_cast<uint64_t>(row));
        };
        CatalogRelationLogic* streamLogic = catalog.tables.at(streamIndex).logic.get();
        if (!streamLogic) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(continuousViewBuildSource, "stream {0} of continuous view \"{1}\" has no storage"), streamIndex, definition.name));
        streamLogic->addInsertCallback(viewId, std::move(callback));
    }
}
//---------------------------------------------------------------------------
void buildContinuousViews(Database& database)
// In a transaction of its own, which reads the definitions
{
    InternalSession session;
    Transaction transaction(&database, session.get());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    std::vector<uint32_t> slots;
    {
        auto access = database.readSchema();
        access.getCatalog()->continuousViews.forEach([&](uint32_t slot, const CatalogContinuousView& view) {
            if (view.isVisible()) slots.push_back(slot);
        });
    }
    for (uint32_t slot : slots) {
        CreateContinuousViewModification definition;
        try {
            {
                auto access = database.readSchema();
                const Catalog& catalog = *access.getCatalog();
                const CatalogContinuousView& view = catalog.continuousViews.at(slot);
                definition.name = view.name;
                // A view over a dropped stream has nothing to read (an older
                // server let a concurrent drop of the stream commit beside it)
                if (std::any_of(view.relationIds.begin(), view.relationIds.end(), [&](uint32_t stream) { return !catalog.tables.at(stream).isVisible(); })) {
                    std::cerr << "continuous view " << view.name << " is not built: its stream is dropped" << std::endl;
                    continue;
                }
                definition.readDefinition(view.definition, access.getCatalog());
            }
            buildContinuousView(database, slot, definition.tree.get(), definition.required);
        } catch (const std::exception& error) {
            std::cerr << "continuous view " << definition.name << " is not built: " << error.what() << std::endl;
        }
    }
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
