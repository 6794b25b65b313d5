#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/QueryStatement.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Catalog;
class Transaction;
//---------------------------------------------------------------------------
/// COPY table FROM a file or the client: runs the plan of an insert over a
/// CSV scan. It answers no rows; a scan with an empty file name reads the
/// data the client sends.
///
/// As the only statement of an implicit transaction (and unless
/// `disablebulkload` is set) it loads in bulk form: under the exclusive
/// schema lock in a new bulk-load epoch. Into an empty table, the indexes
/// that qualify are then left out of the tuple-by-tuple maintenance and
/// built once from the loaded table; every other index is maintained per
/// tuple only, so no key is entered twice.
class CopyFromStatement : public QueryStatement {
    public:
    /// Was the current plan compiled with indexes left for building after the load?
    bool indexesMarked = false;
    /// The indexes the current plan leaves for building after the load
    std::vector<uint32_t> markedIndexes;
    /// The fields of an input row: the copied columns, all of the table's or the listed ones
    const uint32_t fieldCount;

    private:
    /// The target's catalog table and whether its relation holds no tuples;
    /// raises XX000 when the table is not valid. Under a catalog access.
    bool targetIsEmpty(Catalog& catalog, Transaction& transaction) const;
    /// The indexes of the target that the bulk form may build after the
    /// load: with |P| partition-key columns, those with at least |P| key
    /// columns; a unique one of a partitioned table only when its first |P|
    /// key columns are partition-key columns
    std::vector<uint32_t> qualifyingIndexes(const Catalog& catalog) const;

    private:
    /// Chooses the lock and compiles (prepareExecution without the run gates)
    void prepareLockedPlan(ResultAcceptor& acceptor);

    public:
    /// Constructor from the plan root, the insert, and the number of fields an input row holds
    CopyFromStatement(OperatorPtr planRoot, uint32_t fieldCount);
    /// Destructor
    ~CopyFromStatement() override;

    /// The target table of the insert under the plan root
    uint64_t targetTableObjectId() const;
    /// The indexes to build after the load when the execution starts now:
    /// the marked ones, while the target still holds no tuples. Only in bulk form.
    std::vector<uint32_t> indexesToBuild(Transaction& transaction) const;

    bool readsClientData() const override;
    std::string_view writeCommandName() const override { return "COPY FROM"; }
    /// Refused: the load runs as the tasks of its execution
    uint64_t execute(ResultAcceptor& acceptor) override;
    /// Chooses the lock (the bulk form for a single-statement transaction)
    /// and compiles the plan for it, unless compiled for that mode already;
    /// a bulk plan that marked indexes is recompiled once the target holds
    /// tuples; then passes the plan's run gates
    void prepareExecution(ResultAcceptor& acceptor) override;
    /// A CopyFromExecution; prepared first when the statement's transaction runs
    std::unique_ptr<StatementExecution> createExecution(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
