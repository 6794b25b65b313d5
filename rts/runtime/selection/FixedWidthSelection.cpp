#include "rts/runtime/selection/FixedWidthSelection.hpp"
#include "rts/runtime/selection/SelectionVectors.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using namespace selection;
//---------------------------------------------------------------------------
/// The entries of a wide integer type (64 and 128 bits, bool): scalar range forms
template <typename T>
struct WideEntries {
    /// The test of an operation
    template <SelectionOp op>
    using Test = FixedTest<op, T>;
    /// The entries of one operation
    template <SelectionOp op>
    using Of = typename ScalarEntries<Test>::template Of<op>;
};
//---------------------------------------------------------------------------
/// Range form keeping every position
uint32_t selectAll(uint32_t* out, const void* /*column*/, const void* /*constants*/, const uint8_t* /*stringBase*/, TypeWord /*typeWord*/, uint32_t begin, ResolvedCollation /*collation*/, uint32_t end)
// Writes begin to end - 1
{
    for (uint32_t p = begin; p != end; ++p) out[p - begin] = p;
    return end - begin;
}
//---------------------------------------------------------------------------
/// List form keeping every position
uint32_t selectAll(uint32_t count, uint32_t* positions, const void* /*column*/, const void* /*constants*/, const uint8_t* /*stringBase*/, TypeWord /*typeWord*/, ResolvedCollation /*collation*/)
// A dense list described by its two ends comes back fully written
{
    if (!count) return 0;
    uint32_t first = positions[0];
    if (first + count - 1 == positions[count - 1])
        for (uint32_t index = 1; index + 1 < count; ++index) positions[index] = first + index;
    return count;
}
//---------------------------------------------------------------------------
/// Range form keeping no position
uint32_t selectNone(uint32_t* /*out*/, const void* /*column*/, const void* /*constants*/, const uint8_t* /*stringBase*/, TypeWord /*typeWord*/, uint32_t /*begin*/, ResolvedCollation /*collation*/, uint32_t /*end*/)
// Nothing qualifies
{
    return 0;
}
//---------------------------------------------------------------------------
/// List form keeping no position
uint32_t selectNone(uint32_t /*count*/, uint32_t* /*positions*/, const void* /*column*/, const void* /*constants*/, const uint8_t* /*stringBase*/, TypeWord /*typeWord*/, ResolvedCollation /*collation*/)
// Nothing qualifies
{
    return 0;
}
//---------------------------------------------------------------------------
/// The entries of the uniform table: the operations that hold for equal
/// values keep everything, the others nothing
template <SelectionOp op>
struct UniformEntries {
    /// Does the operation hold when the value equals the constant(s)?
    static constexpr bool keepsAll = op == SelectionOp::eq || op == SelectionOp::le || op == SelectionOp::ge || op == SelectionOp::closedRange;
    /// The range form
    static constexpr RangeSelection range = keepsAll ? RangeSelection(&selectAll) : RangeSelection(&selectNone);
    /// The list form
    static constexpr ListSelection list = keepsAll ? ListSelection(&selectAll) : ListSelection(&selectNone);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
namespace selectiontables {
constinit const SelectionPrimitiveTable signed8 = makeTable<VectorEntries<int8_t>::Of>();
constinit const SelectionPrimitiveTable unsigned8 = makeTable<VectorEntries<uint8_t>::Of>();
constinit const SelectionPrimitiveTable signed16 = makeTable<VectorEntries<int16_t>::Of>();
constinit const SelectionPrimitiveTable unsigned16 = makeTable<VectorEntries<uint16_t>::Of>();
constinit const SelectionPrimitiveTable signed64 = makeTable<WideEntries<int64_t>::Of>();
constinit const SelectionPrimitiveTable unsigned64 = makeTable<WideEntries<uint64_t>::Of>();
constinit const SelectionPrimitiveTable signed128 = makeTable<WideEntries<__int128>::Of>();
constinit const SelectionPrimitiveTable boolean = makeTable<WideEntries<uint8_t>::Of>();
constinit const SelectionPrimitiveTable uniform = makeTable<UniformEntries>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
