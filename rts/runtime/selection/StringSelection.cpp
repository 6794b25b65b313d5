#include "rts/runtime/selection/StringSelection.hpp"
#include "rts/runtime/selection/SelectionLoop.hpp"
#include "rts/runtime/types/TextCollation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using namespace selection;
//---------------------------------------------------------------------------
/// The common part of the string domains: reading stored values and constants
class StringColumn {
    /// The column
    const void* column;
    /// The base of the out-of-line bytes
    const uint8_t* stringBase;

    public:
    /// The values compared
    using Value = RuntimeString;
    /// The bytes per value
    static constexpr uint32_t width = sizeof(RuntimeString);

    /// Constructor
    StringColumn(const void* column, const uint8_t* stringBase) : column(column), stringBase(stringBase) {}
    /// The value of a position
    RuntimeString at(uint32_t p) const { return storedStringView(column, p, stringBase); }
    /// A constant
    static RuntimeString constant(const void* address) { return load<RuntimeString>(address); }
};
//---------------------------------------------------------------------------
/// Unsigned bytewise order, a proper prefix first
class BytewiseStrings : public StringColumn {
    public:
    /// Constructor
    BytewiseStrings(const void* column, const uint8_t* stringBase, TypeWord /*typeWord*/, ResolvedCollation /*collation*/) : StringColumn(column, stringBase) {}
    /// Different prefixes decide without a call
    static int32_t compare(const RuntimeString& a, const RuntimeString& b)
    // The prefixes as big-endian numbers
    {
        uint32_t x = a.prefix(), y = b.prefix();
        if (x != y) return (__builtin_bswap32(x) < __builtin_bswap32(y)) ? -1 : 1;
        return RuntimeString::compare(a, b);
    }
    /// Equal head words, then equal second words or equal long strings
    static bool equals(const RuntimeString& a, const RuntimeString& b) { return RuntimeString::equals(a, b); }
};
//---------------------------------------------------------------------------
/// The shorter value first, values of equal length bytewise
class LengthFirstStrings : public StringColumn {
    public:
    /// Constructor
    LengthFirstStrings(const void* column, const uint8_t* stringBase, TypeWord /*typeWord*/, ResolvedCollation /*collation*/) : StringColumn(column, stringBase) {}
    /// Lengths first; only equal lengths compare bytes
    static int32_t compare(const RuntimeString& a, const RuntimeString& b)
    // The bytewise order decides between equal lengths
    {
        uint32_t x = a.length(), y = b.length();
        if (x != y) return (x < y) ? -1 : 1;
        return RuntimeString::compare(a, b);
    }
    /// Equal lengths and bytes
    static bool equals(const RuntimeString& a, const RuntimeString& b) { return RuntimeString::equals(a, b); }
};
//---------------------------------------------------------------------------
/// The order of a collation
class CollatedStrings : public StringColumn {
    /// The locale and the element mask
    ResolvedCollation collation;

    public:
    /// Constructor
    CollatedStrings(const void* column, const uint8_t* stringBase, TypeWord /*typeWord*/, ResolvedCollation collation) : StringColumn(column, stringBase), collation(collation) {}
    /// The collation elements decide
    int32_t compare(const RuntimeString& a, const RuntimeString& b) const { return TextCollation::compareCollate(a, b, &collation); }
    /// Equal under the collation
    bool equals(const RuntimeString& a, const RuntimeString& b) const { return TextCollation::compareEqCollate(a, b, &collation); }
};
//---------------------------------------------------------------------------
/// The entries of the text table: the collation pair chooses the order once per call
template <SelectionOp op>
struct TextEntries {
    /// The bytewise entries
    using Bytewise = typename ThreeWayEntries<BytewiseStrings>::template Of<op>;
    /// The collated entries
    using Collated = typename ThreeWayEntries<CollatedStrings>::template Of<op>;

    /// The range form
    static uint32_t selectRange(uint32_t* out, const void* column, const void* constants, const uint8_t* stringBase, TypeWord typeWord, uint32_t begin, ResolvedCollation collation, uint32_t end)
    // A locale means collated
    {
        return (collation.locale ? Collated::range : Bytewise::range)(out, column, constants, stringBase, typeWord, begin, collation, end);
    }
    /// The list form
    static uint32_t selectList(uint32_t count, uint32_t* positions, const void* column, const void* constants, const uint8_t* stringBase, TypeWord typeWord, ResolvedCollation collation)
    // A locale means collated
    {
        return (collation.locale ? Collated::list : Bytewise::list)(count, positions, column, constants, stringBase, typeWord, collation);
    }
    /// The range form
    static constexpr RangeSelection range = &selectRange;
    /// The list form
    static constexpr ListSelection list = &selectList;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
namespace selectiontables {
constinit const SelectionPrimitiveTable text = makeTable<TextEntries>();
constinit const SelectionPrimitiveTable byteString = makeTable<ThreeWayEntries<LengthFirstStrings>::Of>();
constinit const SelectionPrimitiveTable byteArray = makeTable<ThreeWayEntries<BytewiseStrings>::Of>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
