#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/sort/OrderEntry.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
template <typename V>
class ChainedHashIndex;
struct SortSpec;
//---------------------------------------------------------------------------
// Operators that compute several things over the same input (grouping,
// group join, window) keep one list of pairwise unequal value expressions
// and refer to its entries by index. These functions add to such a list.
// An index over the list, kept by the caller while it builds the operator,
// makes each lookup one probe; without one the list is scanned.
//---------------------------------------------------------------------------
/// The position of a value equal to expression, appending expression with
/// parent owner (may be detached) when there is none
uint32_t internValue(std::vector<ExpressionPtr>& values, ExpressionParent owner, std::unique_ptr<Expression> expression, ChainedHashIndex<uint32_t>* index);
/// The order list of sort keys, each key's value interned
OrderList internOrder(std::vector<ExpressionPtr>& values, ExpressionParent owner, std::vector<SortSpec> keys, ChainedHashIndex<uint32_t>* index);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
