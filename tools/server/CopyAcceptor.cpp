#include "tools/server/CopyAcceptor.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "tools/server/CopyLoadJob.hpp"
#include "tools/server/CopyResultAcceptor.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CopyAcceptor::CopyAcceptor(ResultQueue* queue, QueryResponse* response)
    : queue(queue), response(response)
// No load waiting
{
}
//---------------------------------------------------------------------------
CopyAcceptor::~CopyAcceptor()
// A load job still waiting is deleted without running, releasing its job lock
{
}
//---------------------------------------------------------------------------
std::unique_ptr<OutputTranslator> CopyAcceptor::createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement)
// COPY FROM STDIN answers with the count of loaded tuples
{
    if (statement.readsClientData()) return counting.createOutputTranslator(context, rootPipeline, statement);
    return std::make_unique<CopyResultAcceptor>(context, rootPipeline, statement, *this);
}
//---------------------------------------------------------------------------
CSVScanOperator::DataSource* CopyAcceptor::stdinStream()
// The input stays at this address for the executor's life
{
    return &input;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
