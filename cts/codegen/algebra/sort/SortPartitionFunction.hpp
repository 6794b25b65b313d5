#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/sort/SortKeyComparison.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Generates the quicksort step "partition"(tuples, pivotRange, from, to)
/// that the run-time sort operator calls instead of comparing through
/// "compare": partitions [from, to) around the element at the middle
/// position and writes the range of the elements equal to it to
/// pivotRange[0..1]. size 0 gives the variant over an array of tuple
/// pointers; a size exchanges whole fixed-size tuples stored back to back.
/// mayHaveDuplicates adds the pass that gathers equal tuples next to the
/// pivot. pivotValues and elementValues are scratch vectors for the keys of
/// the pivot and of the element under test. Returns its function id.
uint32_t generatePartitionFunction(CodeGen& codegen, uint32_t n, const SortKeyInfo* keys, const SortLoadKeys& loadKeys, const SortKeyValue& keyValue, bool mayHaveDuplicates, SQLValueVector& pivotValues, SQLValueVector& elementValues, uint32_t size);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
