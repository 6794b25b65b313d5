#include "rts/statement/CopyFromStatement.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/writes/DataModificationOperator.hpp"
#include "cts/codegen/algebra/driver/CompilePlan.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/index/BTreeBulkLoadTree.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CopyFromExecution.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char copyFromStatementSource[] = "rts/statement/CopyFromStatement";
/// The setting `disablebulkload`
TypedSetting<bool> disableBulkLoadSetting("disablebulkload", "disable bulk loading", false);
//---------------------------------------------------------------------------
/// Leaves the indexes whose trees a bulk load cannot build (they keep entries
/// of rolled-back writers) to the load's tuple-by-tuple maintenance
void dropUnbuildable(Database& database, std::vector<uint32_t>& indexes)
// Each run-time index is asked
{
    std::erase_if(indexes, [&](uint32_t indexId) {
        PartitionedIndex* index = database.lookupIndexStorage(indexId);
        return !index || !btreebulkload::canBuild(*index);
    });
}
//---------------------------------------------------------------------------
/// Does a plan read a CSV scan with an empty file name?
bool readsStandardInput(Operator* op)
// Depth first over the inputs
{
    if (!op) return false;
    if (auto* scan = dynamic_cast<CSVScan*>(op)) return scan->getFileName().empty();
    for (unsigned index = 0; Operator* input = op->getInput(index); ++index)
        if (readsStandardInput(input)) return true;
    return false;
}
//---------------------------------------------------------------------------
/// The current transaction, which a COPY needs
Transaction& copyTransaction()
// Raised when missing
{
    Transaction* transaction = currentTransaction();
    if (!transaction || !transaction->getDatabase()) throw RuntimeException(sqlstate::InternalError, sourceMessage(copyFromStatementSource, "COPY without a transaction"));
    return *transaction;
}
}
//---------------------------------------------------------------------------
CopyFromStatement::CopyFromStatement(OperatorPtr planRoot, uint32_t fieldCount)
    : QueryStatement(std::move(planRoot), {}, statementkind::Copy, false), fieldCount(fieldCount)
// A COPY without result columns
{
}
//---------------------------------------------------------------------------
CopyFromStatement::~CopyFromStatement() = default;
//---------------------------------------------------------------------------
uint64_t CopyFromStatement::targetTableObjectId() const
// The plan root is the insert
{
    auto* insert = dynamic_cast<DataModificationOperator*>(planRoot.get());
    if (!insert) throw RuntimeException(sqlstate::InternalError, sourceMessage(copyFromStatementSource, "COPY without an insert"));
    return insert->getTableObjectRef().value;
}
//---------------------------------------------------------------------------
bool CopyFromStatement::readsClientData() const
// FROM STDIN is a scan without a file name
{
    return readsStandardInput(planRoot.get());
}
//---------------------------------------------------------------------------
uint64_t CopyFromStatement::execute(ResultAcceptor& /*acceptor*/)
// Its execution runs the plan
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(copyFromStatementSource, "Statement cannot be executed without spawning scheduler tasks"));
}
//---------------------------------------------------------------------------
bool CopyFromStatement::targetIsEmpty(Catalog& catalog, Transaction& transaction) const
// Through the table's logic and its storage
{
    TableObjectId id = TableObjectId::fromValue(targetTableObjectId());
    const CatalogTable* table = catalog.tables.find(id.index());
    if (!table || !table->logic) throw RuntimeException(sqlstate::InternalError, sourceMessage(copyFromStatementSource, "the target table of COPY is not valid"));
    return table->logic->isEmpty(transaction.getDatabase()->lookupStorage(id.value));
}
//---------------------------------------------------------------------------
std::vector<uint32_t> CopyFromStatement::qualifyingIndexes(const Catalog& catalog) const
// The partition key as a set P, then each index of the table's list
{
    uint32_t tableId = TableObjectId::fromValue(targetTableObjectId()).index();
    const CatalogTable* table = catalog.tables.find(tableId);
    if (!table) throw RuntimeException(sqlstate::InternalError, sourceMessage(copyFromStatementSource, "the target table of COPY is not valid"));
    std::vector<uint32_t> partition = table->partitionKey;
    std::sort(partition.begin(), partition.end());
    partition.erase(std::unique(partition.begin(), partition.end()), partition.end());
    std::vector<uint32_t> result;
    for (auto& reference : table->indexes) {
        const CatalogIndex* index = catalog.indexes.find(reference.id);
        if (!index) throw RuntimeException(sqlstate::InternalError, sourceMessage(copyFromStatementSource, "an index of the target table of COPY is not valid"));
        // A dropped index has no run-time index any more
        if (!catalog.isMaintained(*index)) continue;
        if (partition.size() > index->columns.size()) continue;
        // The load's own foreign-key checks look up a key of the table itself there
        bool probed = std::any_of(table->foreignKeys.begin(), table->foreignKeys.end(), [&](const ForeignKey& key) { return key.referencedTableId == tableId && key.referencedIndexId == reference.id; });
        if (probed) continue;
        bool qualifies = true;
        if (index->unique)
            for (size_t position = 0; position < partition.size(); ++position)
                qualifies = qualifies && std::binary_search(partition.begin(), partition.end(), index->columns[position].column);
        if (qualifies) result.push_back(reference.id);
    }
    return result;
}
//---------------------------------------------------------------------------
void CopyFromStatement::prepareExecution(ResultAcceptor& acceptor)
// The writer locks once the plan is known
{
    prepareLockedPlan(acceptor);
    passRunGates(copyTransaction());
}
//---------------------------------------------------------------------------
void CopyFromStatement::prepareLockedPlan(ResultAcceptor& acceptor)
// A transaction keeps the lock it holds; the plan remembers the mode it was
// compiled for
{
    Transaction& transaction = copyTransaction();
    if (transaction.getSchemaLock().mode() == SchemaLock::None) {
        bool bulk = transaction.getState() == TransactionState::Implicit && !disableBulkLoadSetting.get() && transaction.startBulkLoad();
        if (!bulk) transaction.ensureSchemaLock();
    }
    bool bulk = transaction.getSchemaLock().mode() == SchemaLock::Exclusive;
    Database& database = *transaction.getDatabase();
    if (plan && (plan->compiledWithExclusiveLock != 0) == bulk && plan->acceptorIdentity == acceptor.identity) {
        if (!indexesMarked) return;
        bool empty;
        {
            SchemaAccess::Exclusive access = database.writeSchema();
            empty = targetIsEmpty(*access.getCatalog(), transaction);
            if (empty) {
                std::vector<uint32_t> buildable = markedIndexes;
                dropUnbuildable(database, buildable);
                empty = buildable.size() == markedIndexes.size();
            }
        }
        if (empty) return;
        // The marked indexes would miss the tuples already there
    } else if (bulk) {
        markedIndexes.clear();
        SchemaAccess::Exclusive access = database.writeSchema();
        const CatalogTable* table = access.getCatalog()->tables.find(TableObjectId::fromValue(targetTableObjectId()).index());
        if (!table) throw RuntimeException(sqlstate::InternalError, sourceMessage(copyFromStatementSource, "the target table of COPY is not valid"));
        if (!table->indexes.empty() && targetIsEmpty(*access.getCatalog(), transaction)) {
            markedIndexes = qualifyingIndexes(*access.getCatalog());
            dropUnbuildable(database, markedIndexes);
        }
        indexesMarked = !markedIndexes.empty();
        // The execution marks them on their run-time indexes while the load
        // runs: the generated maintenance reads the mark when it runs
        compilePlan(acceptor, *this, bulk, reinterpret_cast<const volatile uint8_t*>(&transaction.canceled), CompilationMode::Auto);
        return;
    }
    indexesMarked = false;
    markedIndexes.clear();
    // The translators read the catalog, which concurrent DDL changes
    SchemaAccess::Shared access = database.readSchema();
    compilePlan(acceptor, *this, bulk, reinterpret_cast<const volatile uint8_t*>(&transaction.canceled), CompilationMode::Auto);
}
//---------------------------------------------------------------------------
std::vector<uint32_t> CopyFromStatement::indexesToBuild(Transaction& transaction) const
// Only what the load leaves out of its tuple-by-tuple maintenance, and only
// before it ran
{
    if (transaction.getSchemaLock().mode() != SchemaLock::Exclusive || !indexesMarked) return {};
    SchemaAccess::Exclusive access = transaction.getDatabase()->writeSchema();
    if (!targetIsEmpty(*access.getCatalog(), transaction)) return {};
    return markedIndexes;
}
//---------------------------------------------------------------------------
std::unique_ptr<StatementExecution> CopyFromStatement::createExecution(ResultAcceptor& acceptor)
// Prepared here when the statement's transaction runs already, else when
// the execution starts inside it
{
    Transaction* transaction = currentTransaction();
    if (transaction && transaction->isRegistered()) prepareExecution(acceptor);
    return std::make_unique<CopyFromExecution>(*this, acceptor);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
