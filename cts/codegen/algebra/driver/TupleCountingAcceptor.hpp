#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/optimizer/CardinalityOracle.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The result target that only counts: every row reaching the output adds
/// one to the query's result value, and nothing is written anywhere
class TupleCountingAcceptor final : public ResultAcceptor {
    public:
    /// Destructor
    ~TupleCountingAcceptor() override;

    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) override;
};
//---------------------------------------------------------------------------
/// Runs a subplan of the optimizer as a SELECT without output columns in
/// the current transaction, counting its rows with a TupleCountingAcceptor
class CompiledSubplanExecutor final : public SubplanExecutor {
    public:
    /// The number of rows the tree produces; takes the tree
    uint64_t execute(OperatorPtr plan) override;
};
//---------------------------------------------------------------------------
/// The process's executor, installed as the optimizer's default whenever a
/// result acceptor is created
SubplanExecutor& compiledSubplanExecutor();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
