#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/AggregateFunction.hpp"
#include <functional>
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
/// The code of one side of emitCacheBranches over its own copy of the cache
using CacheBranchBody = std::function<void(NullByteCache& cache)>;
/// Emits the blocks "then", "else" and "cont" branching on condition; each
/// body works on its own copy of the cache, which is reconciled at "cont"
/// (a side that ends in a terminator gives the other side's copy)
void emitCacheBranches(CodeGen& codegen, IRBool condition, NullByteCache& cache, const CacheBranchBody& thenBody, const CacheBranchBody& elseBody);
//---------------------------------------------------------------------------
/// The base of aggregates whose state stays NULL until the first non-NULL
/// input: update, merge and the finalisations test the state's null bit
/// once and hand a known non-NULL state to the operations below. A state
/// type without bit 0 skips the tests.
class NullableStateAggregate : public AggregateFunction {
    public:
    void update(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    void merge(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const override;
    SQLValue finalize(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    SQLValue finalizeWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;

    /// update of a state known not to be NULL
    virtual void updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const = 0;
    /// merge of two states known not to be NULL
    virtual void mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const = 0;
    /// Overwrites this NULL state with the source's non-NULL state
    virtual void copyNonNullState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const;
    /// finalize of a state known not to be NULL
    virtual SQLValue finalizeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params) const;
    /// finalizeWithMultiplicity of a state known not to be NULL
    virtual SQLValue finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const;

    protected:
    /// Destructor; the instances are constants
    ~NullableStateAggregate() = default;

    /// s := s <operation> operand, cast back to the state type
    static void combineState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue& operand, uint32_t operation);
    /// s := candidate where candidate < s (candidateFirst) or s < candidate, under the collation
    static void replaceStateIf(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue& candidate, bool candidateFirst);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
