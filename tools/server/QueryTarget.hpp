#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class QueryResponse;
class ResultQueue;
//---------------------------------------------------------------------------
/// The result acceptor of statements that send rows to the client: its
/// output translator encodes each result row as a DataRow through the
/// statement's PgQueryResultCollectors. The queue and response pointers are
/// compiled into the generated code; includeRowDescription is read by the
/// generated code at every run (the runtime type "talvo::QueryTarget").
class QueryTarget : public ResultAcceptor {
    public:
    /// The executor's result queue handle; not owned
    ResultQueue* queue;
    /// The executor's response of the running statement; not owned
    QueryResponse* response;
    /// 1 when the result's own code writes the RowDescription; set before each execution
    uint8_t includeRowDescription = 1;

    /// Constructor
    QueryTarget(ResultQueue* queue, QueryResponse* response);
    /// Destructor
    ~QueryTarget() override;

    /// The QueryResultAcceptor of the statement, with the plan's cardinality estimate as its row hint
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) override;
};
//---------------------------------------------------------------------------
/// The result acceptor of statements answered by a count: the result tuples
/// are counted, nothing is sent
class CountingResultAcceptor : public ResultAcceptor {
    public:
    /// An output that only counts its tuples
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) override;
};
//---------------------------------------------------------------------------
/// The result acceptor of statements that must produce no result tuples:
/// compiling one against it fails with "unsupported query type" (XX000)
class RefusingResultAcceptor : public ResultAcceptor {
    public:
    /// Always fails
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) override;
};
//---------------------------------------------------------------------------
/// "talvo::QueryTarget": 56 bytes, alignment 8, the member "includeRowDescription" (bool at 48, member 1)
const IRType& irTypeOfQueryTarget();
TALVO_RUNTIME_OBJECT_TYPE(QueryTarget, irTypeOfQueryTarget);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
