#include "rts/runtime/selection/ThreeWaySelection.hpp"
#include "rts/runtime/selection/SelectionLoop.hpp"
#include "rts/runtime/selection/StringSelection.hpp"
#include "rts/runtime/types/BitRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using namespace selection;
//---------------------------------------------------------------------------
/// A column of fixed-width values T ordered by a comparison function
template <typename T, int32_t (*order)(T, T)>
class ComparedValues {
    /// The column
    const uint8_t* column;

    public:
    /// The values compared
    using Value = T;
    /// The bytes per value
    static constexpr uint32_t width = sizeof(T);

    /// Constructor
    ComparedValues(const void* column, const uint8_t* /*stringBase*/, TypeWord /*typeWord*/, ResolvedCollation /*collation*/) : column(static_cast<const uint8_t*>(column)) {}
    /// The value of a position
    T at(uint32_t p) const { return load<T>(column + static_cast<uint64_t>(p) * sizeof(T)); }
    /// A constant
    static T constant(const void* address) { return load<T>(address); }
    /// The comparison function decides
    static int32_t compare(T a, T b) { return order(a, b); }
    /// The comparison function finds them equal
    static bool equals(T a, T b) { return order(a, b) == 0; }
};
//---------------------------------------------------------------------------
/// A column of bit strings; varying strings carry their bit count
template <bool varying>
class BitStrings {
    /// The column
    const void* column;
    /// The base of the out-of-line bytes
    const uint8_t* stringBase;
    /// The bit count passed for both sides: the declared length, or -1 to read it from the values
    int32_t bits;

    public:
    /// The values compared
    using Value = RuntimeString;
    /// The bytes per value
    static constexpr uint32_t width = sizeof(RuntimeString);

    /// Constructor
    BitStrings(const void* column, const uint8_t* stringBase, TypeWord typeWord, ResolvedCollation /*collation*/) : column(column), stringBase(stringBase), bits(varying ? -1 : (typeword::isArray(typeWord) ? 0 : static_cast<int32_t>(typeword::modifier1(typeWord)))) {}
    /// The value of a position
    RuntimeString at(uint32_t p) const { return storedStringView(column, p, stringBase); }
    /// A constant
    static RuntimeString constant(const void* address) { return load<RuntimeString>(address); }
    /// The bit-string order
    int32_t compare(const RuntimeString& a, const RuntimeString& b) const { return BitRuntime::compare(a, b, bits, bits); }
    /// Equal in the bit-string order
    bool equals(const RuntimeString& a, const RuntimeString& b) const { return compare(a, b) == 0; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
namespace selectiontables {
constinit const SelectionPrimitiveTable doubles = makeTable<ThreeWayEntries<ComparedValues<double, &DoubleRuntime::compare>>::Of>();
constinit const SelectionPrimitiveTable interval = makeTable<ThreeWayEntries<ComparedValues<IntervalValue, &IntervalRuntime::compareInterval>>::Of>();
constinit const SelectionPrimitiveTable bit = makeTable<ThreeWayEntries<BitStrings<false>>::Of>();
constinit const SelectionPrimitiveTable bitVarying = makeTable<ThreeWayEntries<BitStrings<true>>::Of>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
