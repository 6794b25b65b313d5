#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <functional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
struct SQLValue;
class SQLValueVector;
//---------------------------------------------------------------------------
/// How one key position of a sort compares
struct SortKeyInfo {
    /// The type of the stored key value
    TypeWord type = 0;
    /// Non-zero reverses the order of this key
    uint8_t descending = 0;
    /// Passed to the type's three-way comparison: NULL compares below every
    /// value when set, above when clear (in the comparison as called, so a
    /// descending key with the flag set puts NULLs last)
    uint8_t nullsFirst = 0;
    /// The key's collation; all zero for none
    Collation collation{};

    /// The collation for the comparison functions; null for none
    const Collation* collationOrNull() const;
};
//---------------------------------------------------------------------------
/// Loads the keys of the stored tuples "left" and "right" into two vectors
using SortLoadBothKeys = std::function<void(IRBytePtr left, IRBytePtr right, SQLValueVector& leftValues, SQLValueVector& rightValues)>;
/// Loads the keys of one stored tuple into a vector
using SortLoadKeys = std::function<void(IRBytePtr tuple, SQLValueVector& values)>;
/// The value of key position p in a vector filled by a loader
using SortKeyValue = std::function<const SQLValue&(const SQLValueVector& values, uint32_t p)>;
//---------------------------------------------------------------------------
/// Generates the helper "compare"(left, right) -> i32 over the n key
/// positions described by keys: negative when left sorts before right, 0
/// when every key compares equal, positive otherwise. Returns its function id.
uint32_t generateCompareFunction(CodeGen& codegen, uint32_t n, const SortLoadBothKeys& loadBoth, const SortKeyInfo* keys, const SortKeyValue& keyValue);
/// The same three-way comparison of x against y emitted inline
IRInt32 emitKeyComparison(CodeGen& codegen, const SortKeyInfo* keys, const SortKeyValue& keyValue, uint32_t n, const SQLValueVector& x, const SQLValueVector& y);
/// Does x sort strictly before y on key position 0 (a NULL result counts as
/// false)? Meant for a single key whose type is not nullable.
IRBool emitSortsBefore(const SortKeyInfo& key, const SortKeyValue& keyValue, const SQLValueVector& x, const SQLValueVector& y);
/// Generates a helper name("left", "right") -> i32 that returns 1 when the
/// first k key positions of both tuples are IS NOT DISTINCT FROM equal under
/// their collations, else 0 (1 for k = 0). Returns its function id.
uint32_t generateKeyEqualityFunction(CodeGen& codegen, const char* name, uint32_t k, const SortLoadBothKeys& loadBoth, const SortKeyInfo* keys, const SortKeyValue& keyValue);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
