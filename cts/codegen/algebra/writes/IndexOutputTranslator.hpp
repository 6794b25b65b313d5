#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PartitionedIndex;
class PartitionedIndexLogic;
class QueryStatement;
//---------------------------------------------------------------------------
/// The base of the output translators that fill an index from the rows of a
/// query: each row holds the key columns in key order, then the tuple id
class IndexOutputTranslator : public OutputTranslator {
    protected:
    /// The output expressions
    std::vector<Expression*> outputs;
    /// The run-time index
    PartitionedIndex* index;
    /// The logic of the index
    const PartitionedIndexLogic* logic;

    /// The key values and the tuple id of the current row
    struct IndexEntryValues {
        /// The key values
        std::vector<SQLValue> keys;
        /// The tuple id
        IRUInt64 tid;
    };
    /// Emits the evaluation of the current row
    IndexEntryValues evaluateEntry(ConsumerContext& consumer) const;

    public:
    /// Constructor over the statement's output columns
    IndexOutputTranslator(CompilationContext& context, Pipeline* pipeline, QueryStatement& statement, PartitionedIndex* index);
    /// Destructor
    ~IndexOutputTranslator() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
