#include "cts/codegen/algebra/sort/SortKeyComparison.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRType.hpp"
#include <array>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// c_p: the three-way comparison of position p, operands exchanged for a descending key
IRInt32 compareKey(const SortKeyInfo& key, const SQLValue& a, const SQLValue& b)
// The nulls flag is passed as it is, also for descending keys
{
    if (key.descending) return emitCompare(b, a, key.collationOrNull(), key.nullsFirst);
    return emitCompare(a, b, key.collationOrNull(), key.nullsFirst);
}
//---------------------------------------------------------------------------
/// result OR (c AND mask), mask all ones when result is 0: c exactly when the keys so far are equal
IRInt32 combineKeys(IRInt32 result, IRInt32 c)
// Branch-free
{
    IRInt32 mask = -IRInt32(result == 0);
    return result | (c & mask);
}
//---------------------------------------------------------------------------
/// A helper name(trampoline, "left", "right") -> i32 under construction,
/// with the keys of both tuples loaded
struct TuplePairFunction {
    /// The arguments
    IRValue left, right;
    /// The function's builder; its scope is this object's
    FunctionBuilder builder;
    /// The loaded keys
    SQLValueVector leftValues, rightValues;

    /// Constructor; creates the function and loads the keys
    TuplePairFunction(CodeGen& codegen, const char* name, const SortLoadBothKeys& loadBoth)
        : builder(codegen, FunctionName(name, 1), IRType(IRTypeKind::Int32), parameters().data(), 2, FunctionKind::Trampoline) {
        loadBoth(IRBytePtr(&codegen, left.id, 0), IRBytePtr(&codegen, right.id, 0), leftValues, rightValues);
    }
    /// Both parameters are byte pointers
    std::array<FunctionBuilder::Parameter, 2> parameters() { return {{{"left", IRType(IRTypeKind::Int8, 1), &left}, {"right", IRType(IRTypeKind::Int8, 1), &right}}}; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t generateCompareFunction(CodeGen& codegen, uint32_t n, const SortLoadBothKeys& loadBoth, const SortKeyInfo* keys, const SortKeyValue& keyValue)
// Non-string keys are combined without branches; before a string key an
// already decided result returns
{
    TuplePairFunction function(codegen, "compare", loadBoth);
    const SQLValueVector &left = function.leftValues, &right = function.rightValues;
    IRInt32 result;
    for (uint32_t p = 0; p < n; ++p) {
        const SortKeyInfo& key = keys[p];
        if (isStringRepresentation(key.type) && result.isPresent()) {
            IRInt32 decided = result;
            codegen.ifThen(decided != 0, [decided = &decided]() { decided->codegen->returnValue(*decided); });
            result = IRInt32();
        }
        IRInt32 c = compareKey(key, keyValue(left, p), keyValue(right, p));
        result = result.isPresent() ? combineKeys(result, c) : c;
    }
    if (!result.isPresent()) result = IRInt32(codegen, 0);
    codegen.returnValue(result);
    return function.builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
const Collation* SortKeyInfo::collationOrNull() const
// All zero means byte order
{
    for (uint8_t byte : collation)
        if (byte) return &collation;
    return nullptr;
}
//---------------------------------------------------------------------------
IRInt32 emitKeyComparison(CodeGen& codegen, const SortKeyInfo* keys, const SortKeyValue& keyValue, uint32_t n, const SQLValueVector& x, const SQLValueVector& y)
// Early exits before string keys meet in "cmpResult", whose phi yields the result
{
    std::vector<CodeGen::PhiEntry> exits;
    uint32_t resultBlock = 0;
    IRInt32 result;
    for (uint32_t p = 0; p < n; ++p) {
        const SortKeyInfo& key = keys[p];
        if (isStringRepresentation(key.type) && result.isPresent()) {
            if (!resultBlock) resultBlock = codegen.createBlock("cmpResult");
            exits.push_back({codegen.currentBlock(), result});
            codegen.branchIf(result != 0, resultBlock);
            result = IRInt32();
        }
        IRInt32 c = compareKey(key, keyValue(x, p), keyValue(y, p));
        result = result.isPresent() ? combineKeys(result, c) : c;
    }
    if (!result.isPresent()) result = IRInt32(codegen, 0);
    if (exits.empty()) return result;
    exits.push_back({codegen.currentBlock(), result});
    codegen.branch(resultBlock);
    codegen.setInsertBlock(resultBlock);
    return IRInt32(&codegen, codegen.phi(exits.data(), exits.size()).id);
}
//---------------------------------------------------------------------------
IRBool emitSortsBefore(const SortKeyInfo& key, const SortKeyValue& keyValue, const SQLValueVector& x, const SQLValueVector& y)
// One less-than, operands exchanged for a descending key
{
    const SQLValue& a = keyValue(x, 0);
    const SQLValue& b = keyValue(y, 0);
    SQLValue less = key.descending ? emitLess(b, a, key.collationOrNull()) : emitLess(a, b, key.collationOrNull());
    return conditionValue(less, false);
}
//---------------------------------------------------------------------------
uint32_t generateKeyEqualityFunction(CodeGen& codegen, const char* name, uint32_t k, const SortLoadBothKeys& loadBoth, const SortKeyInfo* keys, const SortKeyValue& keyValue)
// IS NOT DISTINCT FROM per position; before a string key a known difference returns 0
{
    TuplePairFunction function(codegen, name, loadBoth);
    const SQLValueVector &left = function.leftValues, &right = function.rightValues;
    IRBool cond;
    for (uint32_t p = 0; p < k; ++p) {
        const SortKeyInfo& key = keys[p];
        if (isStringRepresentation(key.type) && cond.isPresent()) {
            codegen.ifThen(!cond, [program = &codegen]() { program->returnValue(IRInt32(*program, 0)); });
            cond = IRBool();
        }
        IRBool e = conditionValue(emitIsNotDistinctFrom(keyValue(right, p), keyValue(left, p), key.collationOrNull()), false);
        cond = cond.andIfPresent(e);
    }
    if (!cond.isPresent()) cond = IRBool(codegen, true);
    codegen.returnValue(IRInt32(cond));
    return function.builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
