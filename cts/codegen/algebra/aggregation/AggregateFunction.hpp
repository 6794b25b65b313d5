#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class NullByteCache;
class RowLayout;
//---------------------------------------------------------------------------
namespace codegen {
//---------------------------------------------------------------------------
/// The parameters of one aggregate state in a state row
struct AggregateParams {
    /// The SQL type of the first state attribute and of the result; bit 0 set for a state that may be NULL
    TypeWord stateType = 0;
    /// The collation of string comparisons (min, max); zero when none
    Collation collation{};
    /// The index of the first state attribute in the state row
    uint32_t stateAttribute = 0;
    /// The index of the first state attribute in the owning set's own type list
    uint32_t groupAttribute = 0;
    /// Is the state read only after its last update? A string state then
    /// owns the copy that replaces it, and the next replacement releases it
    bool stateReadAfterUpdates = false;
};
//---------------------------------------------------------------------------
/// How one kind of aggregate keeps its running state in a group's state row
/// and the IR that initialises, updates, merges and finalises it. Every
/// implementation is one stateless constant instance.
class AggregateFunction {
    public:
    /// Constructor
    constexpr AggregateFunction() = default;
    AggregateFunction(const AggregateFunction&) = delete;
    AggregateFunction& operator=(const AggregateFunction&) = delete;

    /// The number of inputs (0, 1 or 2)
    virtual uint32_t argumentCount() const;
    /// Fills the params' state type and collation for an input of the given
    /// type and returns the implementation to use (possibly another one)
    virtual const AggregateFunction* create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const = 0;
    /// Is the result NULL when the group saw no input?
    virtual bool isNullOnEmpty() const;
    /// The result over no input rows as a constant
    virtual SQLValue emptyValue(CodeGen& codegen, const AggregateParams& params) const;
    /// Appends the state attribute types to both lists and records their first indices in params
    virtual void addStateTypes(std::vector<TypeWord>& rowTypes, std::vector<TypeWord>& groupTypes, AggregateParams& params) const;
    /// Initialises the state of a new group from its first input tuple
    virtual void initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const = 0;
    /// Initialises the state of a group without input
    virtual void initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const = 0;
    /// Initialises the state as a copy of another row's state
    virtual void initializeFromState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const;
    /// Folds one more input tuple into the state
    virtual void update(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const = 0;
    /// Folds another row's state into this row's state
    virtual void merge(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const = 0;
    /// The aggregate's result
    virtual SQLValue finalize(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const = 0;
    /// The result as if every input tuple had been seen multiplicity times
    virtual SQLValue finalizeWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const = 0;

    protected:
    /// Destructor; the instances are constants
    ~AggregateFunction() = default;

    /// Stores an initial state attribute with its null bit; the null byte is
    /// read from the row, so states initialised in any order keep their bits
    static void storeInitial(IRBytePtr row, const RowLayout& layout, uint32_t attribute, const SQLValue& value, NullByteCache& cache);
    /// Loads a state attribute known not to be NULL, typed not nullable
    static SQLValue loadNonNull(IRBytePtr row, const RowLayout& layout, uint32_t attribute);
    /// Loads a double attribute known not to be NULL
    static IRDouble loadDouble(IRBytePtr row, const RowLayout& layout, uint32_t attribute);
    /// Overwrites a double attribute; the null bit is untouched
    static void storeDouble(IRBytePtr row, const RowLayout& layout, uint32_t attribute, IRDouble value);
    /// Overwrites an unsigned 64-bit attribute (a count); the null bit is untouched
    static void storeCount(IRBytePtr row, const RowLayout& layout, uint32_t attribute, IRUInt64 value);
    /// mean + step; when the step leaves the double range (a spread past it),
    /// the weighted mean (1 - weight) mean + weight target instead, which
    /// stays finite for finite values
    static IRDouble movedMean(IRDouble mean, IRDouble step, IRDouble target, IRDouble weight);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
