/*
 * Runs a load and the index builds that follow it as one task group nested in the statement's
 * group. Starting sets skipInserts on the indexes to build, so that the load passes them by, and
 * each build lifts its own mark before filling its index from the table. The list of marked ids is
 * the shared state: builds, group end, errors, restart and destruction all drain it through
 * clearMarks, so clearing again does nothing.
 */
#include "rts/statement/CopyFromExecution.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/statement/CopyFromStatement.hpp"
#include "rts/statement/CreateIndexStatement.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void CopyFromExecution::LoadGroup::done()
// Every build ran; nothing is marked any more
{
    owner.clearMarks();
}
//---------------------------------------------------------------------------
void CopyFromExecution::LoadGroup::onError(const RuntimeException& /*error*/)
// Not rethrown: the flattener hands the error to the statement's group
{
    // After a failure some builds may not have run, so their marks can still be set here.
    owner.clearMarks();
}
//---------------------------------------------------------------------------
CopyFromExecution::BulkLoadIndexTask::BulkLoadIndexTask(CopyFromExecution& owner, Transaction* transaction, uint32_t tableId, uint32_t indexId)
    : Task(transaction), owner(owner), tableId(tableId), indexId(indexId)
// Constructor
{
}
//---------------------------------------------------------------------------
void CopyFromExecution::BulkLoadIndexTask::body()
// The load has run: the index holds none of its tuples yet
{
    // Only this index's mark goes; indexes whose builds are still waiting keep theirs.
    owner.clearMarks(&indexId);
    fillIndexFromTable(*owner.database, tableId, indexId, true);
}
//---------------------------------------------------------------------------
CopyFromExecution::CopyFromExecution(CopyFromStatement& statement, ResultAcceptor& acceptor)
    : StatementExecution(statement, acceptor)
// Constructor
{
}
//---------------------------------------------------------------------------
CopyFromExecution::~CopyFromExecution()
// A group that never ran leaves its marks; the flattener goes before its group
{
    clearMarks();
    loadFlattener.reset();
    loadGroup.reset();
}
//---------------------------------------------------------------------------
void CopyFromExecution::clearMarks(const uint32_t* indexId)
// Only indexes the catalog still holds
{
    // Also covers an execution that was never started, whose database pointer is still null.
    if (marked.empty()) return;
    auto shared = database->readSchema();
    const Catalog& catalog = *shared.getCatalog();
    for (auto it = marked.begin(); it != marked.end();) {
        if (indexId && *it != *indexId) {
            ++it;
            continue;
        }
        if (catalog.indexes.find(*it))
            if (PartitionedIndex* index = database->lookupIndexStorage(*it)) index->skipInserts.store(0);
        // The id leaves the list even when its index is gone from the catalog.
        it = marked.erase(it);
    }
}
//---------------------------------------------------------------------------
void CopyFromExecution::start(Transaction* transaction, TaskGroup& group)
// An earlier run goes first. Tasks added later run earlier: the builds go
// in before the plan run.
{
    auto& copy = static_cast<CopyFromStatement&>(*statement);
    clearMarks();
    loadFlattener.reset();
    loadGroup.reset();
    // The old group was given references to these tasks, so they are destroyed after it.
    buildTasks.clear();
    planExecution.reset();
    copy.prepareExecution(*acceptor);
    ExecutionPlan& plan = copy.compiledPlan(transaction);
    // Must be set before any index is marked, because clearMarks reaches the indexes through it.
    database = transaction->getDatabase();
    loadGroup.emplace(*this);
    try {
        std::vector<uint32_t> indexes = copy.indexesToBuild(*transaction);
        uint32_t tableId = TableObjectId::fromValue(copy.targetTableObjectId()).index();
        // Added in reverse to run in list order: for indexes 4, 7, 9 the tasks go in as 9, 7, 4
        // and run as 4, 7, 9.
        for (auto indexId = indexes.rbegin(); indexId != indexes.rend(); ++indexId) {
            buildTasks.push_back(std::make_unique<BulkLoadIndexTask>(*this, transaction, tableId, *indexId));
            loadGroup->addTask(*buildTasks.back());
        }
        for (uint32_t indexId : indexes) {
            // Recorded before the mark is set, so a throw in between cannot leave a mark that
            // clearMarks does not know of.
            marked.push_back(indexId);
            database->lookupIndexStorage(indexId)->skipInserts.store(1);
        }
        uint64_t runNumber = ++copy.runCount;
        planExecution.emplace(plan, runNumber);
        planExecution->start(*loadGroup, transaction, 1);
        loadFlattener.emplace(*loadGroup);
        loadFlattener->add(group);
    } catch (...) {
        // The group may not have been handed on yet, so its done and onError cannot be relied on
        // to lift the marks.
        clearMarks();
        throw;
    }
}
//---------------------------------------------------------------------------
uint64_t CopyFromExecution::result()
// The plan run's count once finished
{
    // Gives 0 before a start and when the run has no count.
    return planExecution ? planExecution->result().value_or(0) : 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
