#include "rts/execution/Statement.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <array>
#include <future>
#include <optional>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The command tags by statement kind
constexpr std::array<std::string_view, statementkind::count> commandTags = {
    "ALTER ROLE", "BEGIN", "COMMIT", "COPY", "CREATE VIEW", "CREATE FOREIGN TABLE", "CREATE FUNCTION", "CREATE INDEX", "CREATE ROLE", "SAVEPOINT",
    "CREATE SCHEMA", "CREATE TABLE", "CREATE VIEW", "DEALLOCATE", "DELETE", "DROP", "EXECUTE", "EXPLAIN", "INSERT", "PREPARE",
    "RELEASE", "ROLLBACK", "ROLLBACK TO", "SELECT", "SET", "SHOW", "UPDATE", "VACUUM", "VISUALIZE", "RESET"};
//---------------------------------------------------------------------------
/// The group of a synchronous execution: hands the outcome to the waiting thread
class SynchronousStatementGroup final : public TaskGroup {
    public:
    /// The outcome: empty on success, else the statement's error
    std::promise<std::optional<RuntimeException>> outcome;

    /// Fulfils the promise from a local, so the waiter may destroy the group at once
    void done() override {
        auto promise = std::move(outcome);
        promise.set_value(std::nullopt);
    }
    /// Hands the error over
    void onError(const RuntimeException& error) override {
        auto promise = std::move(outcome);
        promise.set_value(error);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string_view commandTag(uint32_t kind)
// The tag of a kind
{
    return (kind < commandTags.size()) ? commandTags[kind] : std::string_view();
}
//---------------------------------------------------------------------------
std::string commandCompletion(uint32_t kind, int64_t count)
// The count in signed decimal. SET and SHOW answer their bare tag, which
// clients parse, whatever rows SHOW sent.
{
    std::string text(commandTag(kind));
    if (kind == statementkind::Insert) return text + " 0 " + std::to_string(count);
    if (count >= 0 && kind != statementkind::Set && kind != statementkind::Reset && kind != statementkind::Show) text += " " + std::to_string(count);
    return text;
}
//---------------------------------------------------------------------------
uint64_t Statement::execute(ResultAcceptor& /*acceptor*/)
// The analysed statements run once statement execution exists
{
    throw RuntimeException(sqlstate::FeatureNotSupported, std::string(commandTag(getKind())) + " not implemented yet");
}
//---------------------------------------------------------------------------
uint64_t Statement::executeAndWait(ResultAcceptor& acceptor, bool /*runInline*/)
// The execution runs on the scheduler in a group whose end fulfils a promise
// this thread waits for; the statement's error is raised here as a copy
{
    std::unique_ptr<StatementExecution> execution = createExecution(acceptor);
    requireNonWorkerThread();
    SynchronousStatementGroup group;
    std::future<std::optional<RuntimeException>> outcome = group.outcome.get_future();
    execution->run(currentTransaction(), group);
    scheduleTaskGroup(group);
    if (std::optional<RuntimeException> error = outcome.get()) throw RuntimeException(*error);
    return execution->result();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
