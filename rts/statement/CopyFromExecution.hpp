#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/PlanExecution.hpp"
#include "rts/execution/StatementExecution.hpp"
#include <cstdint>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CopyFromStatement;
//---------------------------------------------------------------------------
/// The execution of a COPY ... FROM: a run of its compiled plan, in bulk
/// form together with the builds of the indexes the load leaves out of its
/// tuple-by-tuple maintenance
class CopyFromExecution final : public StatementExecution {
    /// The plan run, once started
    std::optional<PlanExecution> planExecution;

    public:
    /// Constructor
    CopyFromExecution(CopyFromStatement& statement, ResultAcceptor& acceptor);
    /// Destructor
    ~CopyFromExecution() override;

    /// Prepares the statement in the transaction (lock and plan), adds the
    /// index builds, then starts the plan run with the next run number
    void start(Transaction* transaction, TaskGroup& group) override;
    /// The tuples loaded by a finished run, else 0
    uint64_t result() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
