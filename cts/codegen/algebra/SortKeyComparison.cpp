#include "cts/codegen/algebra/SortKeyComparison.hpp"
#include "cts/codegen/algebra/SQLValueVector.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRType.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The collation of a key, null for none
const PackingInfo* collationOf(const SortKeyInfo& key)
// All zero means byte order
{
    for (uint8_t byte : key.collation)
        if (byte) return &key.collation;
    return nullptr;
}
//---------------------------------------------------------------------------
/// c_p: the three-way comparison of position p, operands exchanged for a descending key
IRInt32 compareKey(const SortKeyInfo& key, const SQLValue& a, const SQLValue& b)
// The nulls flag is passed as it is, also for descending keys
{
    if (key.descending) return emitCompare(b, a, collationOf(key), key.nullsFirst);
    return emitCompare(a, b, collationOf(key), key.nullsFirst);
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
/// The parameters "left" and "right" of a two-tuple helper
struct TuplePair {
    /// The argument values
    IRValue left, right;
};
//---------------------------------------------------------------------------
/// Creates a helper name(trampoline, "left", "right") -> i32
FunctionBuilder::Parameter pairParameter(const char* name, IRValue* value)
// Both are byte pointers
{
    return {name, IRType(IRTypeKind::Int8, 1), value};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t generateCompareFunction(CodeGen& codegen, uint32_t n, const SortLoadBothKeys& loadBoth, const SortKeyInfo* keys, const SortKeyValue& keyValue)
// Non-string keys are combined without branches; before a string key an
// already decided result returns
{
    TuplePair pair;
    const FunctionBuilder::Parameter parameters[] = {pairParameter("left", &pair.left), pairParameter("right", &pair.right)};
    FunctionBuilder builder(codegen, FunctionName("compare", 1), IRType(IRTypeKind::Int32), parameters, 2, FunctionKind::Trampoline);
    SQLValueVector left, right;
    loadBoth(IRBytePtr(&codegen, pair.left.id, 0), IRBytePtr(&codegen, pair.right.id, 0), left, right);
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
    return builder.getFunctionIndex();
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
    SQLValue less = key.descending ? emitLess(b, a, collationOf(key)) : emitLess(a, b, collationOf(key));
    return conditionValue(less, false);
}
//---------------------------------------------------------------------------
uint32_t generateKeyEqualityFunction(CodeGen& codegen, const char* name, uint32_t k, const SortLoadBothKeys& loadBoth, const SortKeyInfo* keys, const SortKeyValue& keyValue)
// IS NOT DISTINCT FROM per position; before a string key a known difference returns 0
{
    TuplePair pair;
    const FunctionBuilder::Parameter parameters[] = {pairParameter("left", &pair.left), pairParameter("right", &pair.right)};
    FunctionBuilder builder(codegen, FunctionName(name, 1), IRType(IRTypeKind::Int32), parameters, 2, FunctionKind::Trampoline);
    SQLValueVector left, right;
    loadBoth(IRBytePtr(&codegen, pair.left.id, 0), IRBytePtr(&codegen, pair.right.id, 0), left, right);
    IRBool cond;
    for (uint32_t p = 0; p < k; ++p) {
        const SortKeyInfo& key = keys[p];
        if (isStringRepresentation(key.type) && cond.isPresent()) {
            codegen.ifThen(!cond, [program = &codegen]() { program->returnValue(IRInt32(*program, 0)); });
            cond = IRBool();
        }
        IRBool e = conditionValue(emitIsNotDistinctFrom(keyValue(right, p), keyValue(left, p), collationOf(key)), false);
        cond = cond.andIfPresent(e);
    }
    if (!cond.isPresent()) cond = IRBool(codegen, true);
    codegen.returnValue(IRInt32(cond));
    return builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
