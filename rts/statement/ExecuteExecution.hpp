#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/StatementExecution.hpp"
#include "rts/runtime/session/ParameterValues.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExecuteStatement;
//---------------------------------------------------------------------------
/// The execution of an EXECUTE: binds the arguments into the acceptor's
/// parameter slot and runs the prepared statement's own execution, whose
/// count is the EXECUTE's
class ExecuteExecution final : public StatementExecution {
    /// The prepared statement's statement that the inner execution runs,
    /// kept alive should the entry analyse it again meanwhile
    std::shared_ptr<Statement> prepared;
    /// The execution of the prepared statement's statement
    std::unique_ptr<StatementExecution> inner;
    /// The bound arguments; their strings refer to the EXECUTE's values
    ParameterValues parameters;
    /// Are parameters bound for the current run?
    bool parametersSet = false;
    /// The acceptor whose parameter slot this execution set; null when none
    ResultAcceptor* parameterAcceptor = nullptr;

    /// Clears the parameter slot this execution set
    void clearParameterSlot();

    public:
    /// Constructor; resolves the prepared statement (26000 when it does not
    /// exist) and creates its execution with the same acceptor
    ExecuteExecution(ExecuteStatement& statement, ResultAcceptor& acceptor);
    /// Destructor; clears the parameter slot before the inner execution goes
    ~ExecuteExecution() override;

    /// Resolves again without analysing again (the inner execution is of
    /// the statement resolved at construction), binds the arguments (42601
    /// when their number no longer fits) and starts the inner execution in
    /// the group
    void start(Transaction* transaction, TaskGroup& group) override;
    /// The inner execution's count
    uint64_t result() override;
    /// The inner execution's output goes to the gate
    void setOutputGate(OutputGate* gate) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
