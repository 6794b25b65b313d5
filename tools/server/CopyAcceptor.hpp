#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "tools/server/CopyInput.hpp"
#include "tools/server/QueryTarget.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CopyLoadJob;
class QueryResponse;
class ResultQueue;
//---------------------------------------------------------------------------
/// The result acceptor of COPY statements that exchange data with the
/// client, one per query executor. COPY TO STDOUT gets a CopyResultAcceptor
/// (lines as CopyData through the executor's queue and response); COPY FROM
/// STDIN only counts its loaded tuples and reads the client's data from the
/// acceptor's COPY input. Between the COPY statement and CopyDone the
/// acceptor owns the load job waiting for the data.
class CopyAcceptor final : public ResultAcceptor {
    public:
    /// The data of COPY FROM STDIN; its address is compiled into the load's plan
    CopyInput input;
    /// The load waiting for CopyDone; installing another one deletes it
    std::unique_ptr<CopyLoadJob> loadJob;
    /// The executor's result queue handle; not owned
    ResultQueue* queue;
    /// The executor's response of the running statement; not owned
    QueryResponse* response;
    /// The output of COPY FROM STDIN: the loaded tuples are counted
    CountingResultAcceptor counting;

    /// Constructor
    CopyAcceptor(ResultQueue* queue, QueryResponse* response);
    /// Destructor; deletes a waiting load job
    ~CopyAcceptor() override;

    /// Counting for a statement that reads client data, else a CopyResultAcceptor
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) override;
    /// The COPY input
    CSVScanOperator::DataSource* stdinStream() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
