#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "cts/ir/RuntimeTypeLayout.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Most run-time classes have virtual functions or mix access levels, which
// makes offsetof conditionally supported; GCC defines it for every class
// without virtual bases, which is all that these layouts need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace indexruntimetypes {
//---------------------------------------------------------------------------
/// The run-time classes of rts/index that generated code handles: getter
/// suffix, declared name, C++ class
#define TALVO_INDEX_RUNTIME_TYPES(X) \
    X(PartitionedIndex, "talvo::PartitionedIndex", PartitionedIndex) \
    X(BTreeIndex, "BTreeIndex", PartitionedIndex) \
    X(PartitionedIndexPartitionIterator, "talvo::PartitionedIndex::PartitionIterator", PartitionedIndex::PartitionIterator) \
    X(BTreeIndexPartition, "BTreeIndexPartition", BTreeIndexPartition) \
    X(BTreeIndexPartitionLookupIterator, "BTreeIndexPartition::LookupIterator", BTreeIndexPartition::LookupIterator) \
    X(BTreeIndexPartitionLeafPage, "BTreeIndexPartition::LeafPage", BTreeIndexPartition::LeafPage)
//---------------------------------------------------------------------------
/// The position of each class in the group
enum TypeIndex : uint32_t { TALVO_INDEX_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_INDEX) typeCount };
/// The name, size and alignment of each class
constexpr RuntimeTypeShape shapes[] = {TALVO_INDEX_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_SHAPE)};
//---------------------------------------------------------------------------
// Sizes and offsets that generated code relies on
// Generated inserts read the index's leading flag byte
static_assert(offsetof(PartitionedIndex, skipInserts) == 0 && sizeof(PartitionedIndex::skipInserts) == 1);
static_assert(sizeof(PartitionedIndex::PartitionIterator) == 16 && alignof(PartitionedIndex::PartitionIterator) == 8);
// Generated leaf searches read the entry count at byte 24 of a leaf
static_assert(sizeof(BTreeIndexPartition::LeafPage) == 72 && offsetof(BTreeIndexPartition::LeafPage, header.node.count) == 24);
//---------------------------------------------------------------------------
/// The types of the group, created on first use
constinit RuntimeTypeGroup group(shapes);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#define TALVO_GETTER(suffix, name, Class) \
    const IRType& irTypeOf##suffix() { return indexruntimetypes::group[indexruntimetypes::suffix##Index]; }
TALVO_INDEX_RUNTIME_TYPES(TALVO_GETTER)
#undef TALVO_GETTER
#undef TALVO_INDEX_RUNTIME_TYPES
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#pragma GCC diagnostic pop
//---------------------------------------------------------------------------
