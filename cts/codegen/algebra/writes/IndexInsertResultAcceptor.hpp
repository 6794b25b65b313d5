#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PartitionedIndex;
class Relation;
//---------------------------------------------------------------------------
/// The result target that fills an index entry by entry: every row of the
/// query (the key columns in key order, then the tuple id) is inserted
/// through the index logic's insert path, with the uniqueness check when
/// the index is unique. CREATE INDEX uses it when it does not hold the
/// schema lock exclusively; it lives on the statement's stack.
class IndexInsertResultAcceptor final : public ResultAcceptor {
    /// The run-time index being filled
    PartitionedIndex* index;
    /// The run-time relation of the indexed table
    Relation* relation;

    public:
    /// Constructor
    IndexInsertResultAcceptor(PartitionedIndex* index, Relation* relation) : index(index), relation(relation) {}
    /// Destructor
    ~IndexInsertResultAcceptor() override;

    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
