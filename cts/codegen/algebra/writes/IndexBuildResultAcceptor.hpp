#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PartitionedIndex;
//---------------------------------------------------------------------------
/// The result target that bulk-loads an index: every row of the query (the
/// key columns in key order, then the tuple id) becomes an entry of the
/// worker's bulk-load state; after the query the entries are sorted,
/// merged and written into the B-tree partitions in two parallel phases.
/// Used by CREATE INDEX under an exclusive schema lock and by COPY.
class IndexBuildResultAcceptor final : public ResultAcceptor {
    /// The run-time index to fill
    PartitionedIndex* index;

    public:
    /// Constructor
    explicit IndexBuildResultAcceptor(PartitionedIndex* index) : index(index) {}
    /// Destructor
    ~IndexBuildResultAcceptor() override;

    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
