#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/TaskGroup.hpp"
#include "infra/parallel/TaskGroupFlattener.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/execution/StatementExecution.hpp"
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CopyFromStatement;
class Database;
//---------------------------------------------------------------------------
/// The execution of a COPY ... FROM: a run of its compiled plan, in bulk
/// form together with the builds of the indexes the load leaves out of its
/// tuple-by-tuple maintenance. The load and the builds run one after
/// another in a group of their own; the marks that keep the load's inserts
/// out of the indexes to build are cleared when a build starts and when
/// the group ends, before the statement commits or aborts.
class CopyFromExecution final : public StatementExecution {
    /// The group of the load and the builds
    class LoadGroup final : public TaskGroup {
        /// The execution
        CopyFromExecution& owner;

        public:
        /// Constructor
        explicit LoadGroup(CopyFromExecution& owner) : owner(owner) {}
        /// Clears the marks
        void done() override;
        /// Clears the marks; the flattener carries the error on
        void onError(const RuntimeException& error) override;
    };
    /// Fills one index from the loaded table in bulk
    class BulkLoadIndexTask final : public Task {
        /// The execution
        CopyFromExecution& owner;
        /// The table
        uint32_t tableId;
        /// The index
        uint32_t indexId;

        public:
        /// Constructor
        BulkLoadIndexTask(CopyFromExecution& owner, Transaction* transaction, uint32_t tableId, uint32_t indexId);
        void body() override;
    };

    /// The plan run, once started
    std::optional<PlanExecution> planExecution;
    /// The group of the run and the builds, once started
    std::optional<LoadGroup> loadGroup;
    /// Runs the load group's tasks in the statement's group
    std::optional<TaskGroupFlattener> loadFlattener;
    /// The index builds after the load, in the order they run
    std::vector<std::unique_ptr<BulkLoadIndexTask>> buildTasks;
    /// The database of the marked indexes
    Database* database = nullptr;
    /// The indexes marked to be left out of the load's inserts, until cleared
    std::vector<uint32_t> marked;

    /// Clears the mark of one index, or of every marked one
    void clearMarks(const uint32_t* indexId = nullptr);

    public:
    /// Constructor
    CopyFromExecution(CopyFromStatement& statement, ResultAcceptor& acceptor);
    /// Destructor
    ~CopyFromExecution() override;

    /// Prepares the statement in the transaction (lock and plan); in bulk
    /// form into an empty table, marks the indexes to build and adds their
    /// builds behind the plan run; then starts the plan run with the next
    /// run number
    void start(Transaction* transaction, TaskGroup& group) override;
    /// The tuples loaded by a finished run, else 0
    uint64_t result() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
