#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Join;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// The representations of relation sets in a region estimate, chosen by the
/// number of relations so that small regions work on machine words
enum class JoinRegionNodeSet : uint8_t {
    /// One word (BitSet64), up to 64 relations
    Word64,
    /// Two words (BitSet128), up to 128 relations
    Word128,
    /// A growable word array (DynamicBitSet), up to 1024 relations
    Dynamic,
    /// A sorted index list (IndexSet), beyond
    Sparse
};
//---------------------------------------------------------------------------
/// The number of base relations of the region of join: the operators that
/// the walk through joins (of any type) and selects below join reaches
uint32_t countJoinRegionRelations(Join& join);
/// The representation of relation sets for a region of that many relations
JoinRegionNodeSet joinRegionNodeSetFor(uint32_t relationCount);
/// The output cardinality of join estimated over its region as a query
/// graph: selects act on their relations first, then components are merged
/// two at a time along the most selective predicates (prioritised ones
/// first), predicates inside one component never counting twice, cross
/// products last. At least 1. The relations are cut from their parents while
/// the predicates are gathered and linked again on every way out.
double estimateJoinRegion(OptimizerOptions& context, Join& join);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
