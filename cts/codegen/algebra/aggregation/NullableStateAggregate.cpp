/*
 * Generates the NULL handling shared by aggregates whose state starts out NULL. Update, merge and
 * finalisation ask the null byte cache for the state's null bit; an answer known at generation
 * time emits one path, otherwise the code branches and the paths meet again at "cont". The cache
 * mirrors what the generated code knows about null bits, so it has to be split and reconciled
 * along with the control flow. The static helpers at the end let derived aggregates combine or
 * replace a non-NULL state.
 */
#include "cts/codegen/algebra/aggregation/NullableStateAggregate.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/SQLValue.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
void emitCacheBranches(CodeGen& codegen, IRBool condition, NullByteCache& cache, const CacheBranchBody& thenBody, const CacheBranchBody& elseBody)
// Blocks "then", "else" and "cont"; each side continues from its own copy of the cache
{
    uint32_t thenBlock = codegen.createBlock("then"), elseBlock = codegen.createBlock("else"), contBlock = codegen.createBlock("cont");
    codegen.conditionalBranch(condition, thenBlock, elseBlock);
    NullByteCache thenCache(cache);
    // The caller's cache is moved from here until it is reassigned at the end, so a body must use
    // the copy it is given and not the outer cache.
    NullByteCache elseCache(std::move(cache));
    codegen.setInsertBlock(thenBlock);
    if (thenBody) thenBody(thenCache);
    // A body may create blocks of its own, so the merge needs the block where the side ends, which
    // need not be thenBlock.
    uint32_t thenEnd = codegen.currentBlock();
    // This is read before the branch to "cont", which itself terminates the block and would make
    // the side look closed.
    bool thenOpen = !codegen.isTerminated();
    codegen.branch(contBlock);
    codegen.setInsertBlock(elseBlock);
    if (elseBody) elseBody(elseCache);
    uint32_t elseEnd = codegen.currentBlock();
    bool elseOpen = !codegen.isTerminated();
    codegen.branch(contBlock);
    codegen.setInsertBlock(contBlock);
    // Both copies count only if both sides reach "cont". If the else body ended in a terminator,
    // "cont" is entered from "then" alone and thenCache describes it exactly.
    if (thenOpen && elseOpen)
        cache = NullByteCache::merge(codegen, thenEnd, thenCache, elseEnd, elseCache);
    else
        cache = thenOpen ? std::move(thenCache) : std::move(elseCache);
}
//---------------------------------------------------------------------------
/// The null bit of the component's first state attribute
static uint32_t stateNullBit(const RowLayout& layout, const AggregateParams& params)
{
    return layout.getEntries()[params.stateAttribute].nullBit;
}
//---------------------------------------------------------------------------
void NullableStateAggregate::update(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// A NULL state is initialised from the input
{
    if (!typeword::isNullable(params.stateType)) return updateNonNull(row, layout, params, inputs);
    CodeGen& codegen = *row.codegen;
    IRBool isNull = cache.isNull(row, stateNullBit(layout, params));
    // The constant is 1 for known NULL and 2 for known non-NULL; other values mean that the test
    // is left to run time.
    switch (isNull.constantValue()) {
        case 1: return initializeFromInput(row, layout, params, cache, inputs);
        case 2: return updateNonNull(row, layout, params, inputs);
        default: break;
    }
    emitCacheBranches(
        codegen, isNull, cache,
        [&](NullByteCache& branchCache) {
            initializeFromInput(row, layout, params, branchCache, inputs);
            // The flush is emitted inside "then", so it belongs to the path that initialised the
            // state; the other path leaves its null bits as they were.
            branchCache.flush();
        },
        [&](NullByteCache&) { updateNonNull(row, layout, params, inputs); });
}
//---------------------------------------------------------------------------
void NullableStateAggregate::merge(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const
// A NULL source changes nothing; a NULL target takes the source's state
{
    if (!typeword::isNullable(params.stateType)) return mergeNonNull(row, layout, params, source);
    CodeGen& codegen = *row.codegen;
    uint32_t bit = stateNullBit(layout, params);
    auto mergeNonNullSource = [&](NullByteCache& targetCache) {
        // The old bit has to be fetched before setNull below, after which the cache would describe
        // the target as non-NULL.
        IRBool wasNull = targetCache.isNull(row, bit);
        // Whether the state is copied or combined, the target ends up non-NULL. Clearing the bit
        // ahead of the split leaves both sides with the same cache, so a plain ifThenElse is
        // enough here.
        targetCache.setNull(row, bit, false, false);
        switch (wasNull.constantValue()) {
            case 1: return copyNonNullState(row, layout, params, source);
            case 2: return mergeNonNull(row, layout, params, source);
            default: break;
        }
        auto copy = [&] { copyNonNullState(row, layout, params, source); };
        auto combine = [&] { mergeNonNull(row, layout, params, source); };
        // The closures hold pointers to the local lambdas and are valid only while this call runs.
        codegen.ifThenElse(wasNull, [copy = &copy] { (*copy)(); }, [combine = &combine] { (*combine)(); });
    };
    IRBool sourceNull = sourceCache.isNull(source, bit);
    switch (sourceNull.constantValue()) {
        case 1: return;
        case 2: return mergeNonNullSource(cache);
        default: break;
    }
    // The empty then body leaves the target and its cache untouched for a NULL source. The else
    // side has cleared the target's bit, and emitCacheBranches reconciles the two.
    emitCacheBranches(codegen, sourceNull, cache, {}, mergeNonNullSource);
}
//---------------------------------------------------------------------------
/// finalize over a NULL test: NULL from the entry, the finalised value from "else"
template <typename Finalizer>
static SQLValue finalizeNullable(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, Finalizer finalizer)
{
    CodeGen& codegen = *row.codegen;
    IRBool isNull = cache.isNull(row, stateNullBit(layout, params));
    switch (isNull.constantValue()) {
        case 1: return nullValue(codegen, params.stateType);
        case 2: return finalizer();
        default: break;
    }
    // Taken after the null test, as the block that branches straight to "cont" is the predecessor
    // for the NULL result.
    uint32_t entryBlock = codegen.currentBlock();
    uint32_t elseBlock = codegen.createBlock("else"), contBlock = codegen.createBlock("cont");
    codegen.conditionalBranch(isNull, contBlock, elseBlock);
    codegen.setInsertBlock(elseBlock);
    SQLValue value = finalizer();
    // The finalizer may have opened further blocks, so the predecessor of "cont" is read again
    // after it.
    uint32_t elseEnd = codegen.currentBlock();
    codegen.branch(contBlock);
    codegen.setInsertBlock(contBlock);
    // The NULL side takes its type from the finalised value, which may differ from the state type,
    // so that both sides agree on one nullable type.
    return mergeNullable(codegen, isNull.id, entryBlock, elseEnd, nullValue(codegen, typeword::withNullable(value.type, true)), value);
}
//---------------------------------------------------------------------------
SQLValue NullableStateAggregate::finalize(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// finalizeNonNull behind the NULL test
{
    if (!typeword::isNullable(params.stateType)) return finalizeNonNull(row, layout, params);
    return finalizeNullable(row, layout, params, cache, [&] { return finalizeNonNull(row, layout, params); });
}
//---------------------------------------------------------------------------
SQLValue NullableStateAggregate::finalizeWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// finalizeNonNullWithMultiplicity behind the NULL test
{
    if (!typeword::isNullable(params.stateType)) return finalizeNonNullWithMultiplicity(row, multiplicity, layout, params);
    return finalizeNullable(row, layout, params, cache, [&] { return finalizeNonNullWithMultiplicity(row, multiplicity, layout, params); });
}
//---------------------------------------------------------------------------
void NullableStateAggregate::copyNonNullState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// The first attribute, a string as an owned copy
{
    // This writes one attribute and leaves the null bit to merge, which has already cleared it. An
    // aggregate with more state attributes has to override this method.
    layout.storeValueOwning(row, params.stateAttribute, layout.loadAttributeIgnoringNull(source, params.stateAttribute, 1));
}
//---------------------------------------------------------------------------
SQLValue NullableStateAggregate::finalizeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params) const
// The state itself
{
    SQLValue value = layout.loadAttributeIgnoringNull(row, params.stateAttribute, 1);
    // The caller has established that the state is not NULL, so the type says so too;
    // finalizeNullable adds the nullability back where a NULL can occur.
    value.type = typeword::withNullable(value.type, false);
    return value;
}
//---------------------------------------------------------------------------
SQLValue NullableStateAggregate::finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64, const RowLayout& layout, const AggregateParams& params) const
// Unchanged by duplicates
{
    // Dropping the multiplicity suits results such as min and max; an aggregate whose result grows
    // with duplicates must override this.
    return finalizeNonNull(row, layout, params);
}
//---------------------------------------------------------------------------
void NullableStateAggregate::combineState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue& operand, uint32_t operation)
// The type operation, then an owning replacement
{
    TypeWord stateType = typeword::withNullable(params.stateType, false);
    SQLValue state = loadNonNull(row, layout, params.stateAttribute);
    if (typeword::id(stateType) == static_cast<uint8_t>(SqlTypeId::Bool) && (operation == operation::BitAnd || operation == operation::BitOr)) {
        // bit_and and bit_or of bools are the conjunction and the disjunction
        IRBool left(row.codegen, state.value), right(row.codegen, operand.value);
        // State true with operand false gives false for BitAnd and true for BitOr. The result is
        // still a bool, so this path needs no cast.
        state.value = (operation == operation::BitAnd ? left.andIfPresent(right) : left.orIfPresent(right)).id;
        layout.updateValueOwning(row, params.stateAttribute, state);
        return;
    }
    SQLValue result = emitBinaryFunction(state, operation, operand);
    // Nullability is removed on both sides of the comparison, so a result that differs in nothing
    // else is not cast. A result of another type must be cast, since the attribute is laid out for
    // the state type.
    if (typeword::withNullable(result.type, false) != stateType) result = castValue(result, stateType, 0);
    result.isNull = SQLValue::noValue;
    layout.updateValueOwning(row, params.stateAttribute, result);
}
//---------------------------------------------------------------------------
void NullableStateAggregate::replaceStateIf(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue& candidate, bool candidateFirst)
// Strictly less, so the first of equal values stays
{
    SQLValue state = loadNonNull(row, layout, params.stateAttribute);
    // With candidateFirst the smaller value wins: for state 7, candidate 5 replaces it. Otherwise
    // the larger wins: candidate 9 replaces it. An equal candidate fails both tests.
    SQLValue less = candidateFirst ? emitLess(candidate, state, &params.collation) : emitLess(state, candidate, &params.collation);
    auto replace = [&] {
        SQLValue value = candidate;
        // The null flag is dropped on a local copy, so the caller's candidate stays as it was.
        value.isNull = SQLValue::noValue;
        // A state replaced once per row would otherwise keep a copy per row
        if (params.stateReadAfterUpdates)
            layout.updateValueOwnCopy(row, params.stateAttribute, value);
        else
            layout.updateValueOwning(row, params.stateAttribute, value);
    };
    row.codegen->ifThen(conditionValue(less, false), [replace = &replace] { (*replace)(); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
