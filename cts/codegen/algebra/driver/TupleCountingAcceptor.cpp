#include "cts/codegen/algebra/driver/TupleCountingAcceptor.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The output translator of a counting query: no columns, one bump of the
/// query's result value per row
class TupleCountingTranslator final : public OutputTranslator {
    public:
    /// Constructor
    TupleCountingTranslator(CompilationContext& context, Pipeline* pipeline) : OutputTranslator(context, pipeline) {}

    /// Counts the row
    void consume(ConsumerContext& consumer) override { emitBumpResultValue(consumer); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TupleCountingAcceptor::~TupleCountingAcceptor()
// Nothing owned
{
}
//---------------------------------------------------------------------------
std::unique_ptr<OutputTranslator> TupleCountingAcceptor::createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& /*statement*/)
// The statement's output columns are never read
{
    return std::make_unique<TupleCountingTranslator>(context, rootPipeline);
}
//---------------------------------------------------------------------------
uint64_t CompiledSubplanExecutor::execute(OperatorPtr plan)
// Compiled and run inside executeAndWait, so its errors reach the oracle
// alike. The inline road: the optimising thread may be a worker, which must
// not wait for the scheduler, and the run neither commits nor aborts the
// transaction of the statement being optimised
{
    QueryStatement statement(std::move(plan), std::vector<QueryOutputColumn>(), statementkind::Select, true);
    TupleCountingAcceptor acceptor;
    try {
        return statement.executeAndWait(acceptor, true);
    } catch (const RuntimeException&) {
        // A failing run cancels the transaction's work to stop its own
        // tasks; the statement being optimised goes on. A termination and a
        // client's cancel request stay.
        currentTransaction()->clearCancel();
        throw;
    }
}
//---------------------------------------------------------------------------
SubplanExecutor& compiledSubplanExecutor()
// One for the process; it keeps no state
{
    static CompiledSubplanExecutor executor;
    return executor;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
