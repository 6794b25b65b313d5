#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/SQLValue.hpp"
#include "cts/ir/IRValue.hpp"
#include "cts/ir/RowLayout.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <functional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class Pipeline;
//---------------------------------------------------------------------------
/// The duplicate elimination of one DISTINCT set: a key-only two-phase hash
/// aggregation of the (grouping keys, arguments) tuples of the input, whose
/// survivors are folded into the groups' state rows after the input.
class DistinctFragment {
    /// The compilation context of the owning translator
    CompilationContext* context;
    /// The pipeline that consumes the operator's input
    Pipeline* pipeline;
    /// The layout of a stored tuple: the keys, then the set's arguments
    RowLayout tupleLayout;
    /// The offset of the AggregationTarget in the global state
    uint32_t targetOffset = 0;
    /// The offset of the Preaggregation in the pipeline's local state
    uint32_t preaggregationOffset = 0;
    /// One collation per tuple value
    std::vector<Collation> collations;

    public:
    /// Receives the values of one stored tuple
    using TupleConsumer = std::function<void(const SQLValue* values, uint32_t count)>;

    /// Constructor; reserves the target and the preaggregation
    DistinctFragment(CompilationContext& context, Pipeline& pipeline, const TypeWord* types, uint32_t count, const Collation* collations);

    /// The layout of a stored tuple
    const RowLayout& getTupleLayout() const { return tupleLayout; }

    void setupGlobalState() const;
    void cleanupGlobalState() const;
    void clear() const;
    void initializeLocalState() const;
    void destroyLocalState() const;
    /// Inserts a tuple into the worker's preaggregation
    void insert(const SQLValue* values, uint32_t count) const;
    /// Hands the workers' chunks to the target and adds the step "mergeFragments"
    void mergeFragments() const;
    /// Sets up the scan job over the merged target
    void setupScanJob(IRPtr job) const;
    /// Scans one morsel of the merged target
    void scanMorsel(IRPtr morsel, const TupleConsumer& consumer) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
