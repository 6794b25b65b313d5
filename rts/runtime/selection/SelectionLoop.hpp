#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/NullSelection.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The loops every primitive family shares. A family describes an operation
// by a test class: constructed once per call from (column, constants,
// stringBase, typeWord, collation), it reads the constants once, and its
// call operator says whether position p qualifies. The loops store every
// candidate and advance the output by the test's 0 or 1.
//---------------------------------------------------------------------------
namespace selection {
//---------------------------------------------------------------------------
/// Is the operation one of the five range operations?
constexpr bool isRangeOp(SelectionOp op) { return op >= SelectionOp::closedRange; }
//---------------------------------------------------------------------------
/// Does a three-way order of the value against c satisfy an operation eq to ge?
template <SelectionOp op>
constexpr bool keepsOrder(int32_t order)
// By the operation
{
    if constexpr (op == SelectionOp::eq) return order == 0;
    if constexpr (op == SelectionOp::ne) return order != 0;
    if constexpr (op == SelectionOp::lt) return order < 0;
    if constexpr (op == SelectionOp::le) return order <= 0;
    if constexpr (op == SelectionOp::gt) return order > 0;
    if constexpr (op == SelectionOp::ge) return order >= 0;
    return false;
}
//---------------------------------------------------------------------------
/// Does the order of lo against the value pass the low test of a range operation?
template <SelectionOp op>
constexpr bool passesLow(int32_t lowOrder)
// Closed lower bounds allow equality; outsideRange passes when below lo
{
    if constexpr (op == SelectionOp::closedRange || op == SelectionOp::rightOpenRange) return lowOrder <= 0;
    if constexpr (op == SelectionOp::leftOpenRange || op == SelectionOp::openRange) return lowOrder < 0;
    return lowOrder > 0;
}
//---------------------------------------------------------------------------
/// Does the order of the value against hi pass the high test of a range operation?
template <SelectionOp op>
constexpr bool passesHigh(int32_t highOrder)
// Closed upper bounds allow equality; outsideRange passes when above hi
{
    if constexpr (op == SelectionOp::closedRange || op == SelectionOp::leftOpenRange) return highOrder <= 0;
    if constexpr (op == SelectionOp::rightOpenRange || op == SelectionOp::openRange) return highOrder < 0;
    return highOrder > 0;
}
//---------------------------------------------------------------------------
/// Does a value of an ordered machine type satisfy an operation? Range
/// operations evaluate both bounds without short cut.
template <SelectionOp op, typename T>
inline bool keepsValue(T value, T c, T hi)
// Compares directly
{
    if constexpr (op == SelectionOp::eq) return value == c;
    if constexpr (op == SelectionOp::ne) return value != c;
    if constexpr (op == SelectionOp::lt) return value < c;
    if constexpr (op == SelectionOp::le) return value <= c;
    if constexpr (op == SelectionOp::gt) return value > c;
    if constexpr (op == SelectionOp::ge) return value >= c;
    if constexpr (op == SelectionOp::closedRange) return (c <= value) & (value <= hi);
    if constexpr (op == SelectionOp::leftOpenRange) return (c < value) & (value <= hi);
    if constexpr (op == SelectionOp::rightOpenRange) return (c <= value) & (value < hi);
    if constexpr (op == SelectionOp::openRange) return (c < value) & (value < hi);
    return (value < c) | (value > hi);
}
//---------------------------------------------------------------------------
/// A value of type T read from possibly unaligned memory
template <typename T>
inline T load(const void* address)
// memcpy compiles to a plain load
{
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}
//---------------------------------------------------------------------------
/// The test of an operation on a column of fixed-width machine values T
template <SelectionOp op, typename T>
class FixedTest {
    /// The column
    const uint8_t* values;
    /// The constant or the low bound
    T c;
    /// The high bound; c when the operation has none
    T hi;

    public:
    /// Constructor; reads the constants once
    FixedTest(const void* column, const void* constants, const uint8_t* /*stringBase*/, TypeWord /*typeWord*/, ResolvedCollation /*collation*/) : values(static_cast<const uint8_t*>(column)), c(load<T>(constants)), hi(isRangeOp(op) ? load<T>(static_cast<const uint8_t*>(constants) + sizeof(T)) : c) {}
    /// Does position p qualify?
    bool operator()(uint32_t p) const { return keepsValue<op>(load<T>(values + static_cast<uint64_t>(p) * sizeof(T)), c, hi); }
};
//---------------------------------------------------------------------------
/// The range form over a test class, four positions per iteration
template <typename Test>
uint32_t scalarRange(uint32_t* out, const void* column, const void* constants, const uint8_t* stringBase, TypeWord typeWord, uint32_t begin, ResolvedCollation collation, uint32_t end)
// Store, then advance by the test
{
    Test test(column, constants, stringBase, typeWord, collation);
    uint32_t* start = out;
    uint32_t p = begin;
    for (; end - p >= 4; p += 4) {
        *out = p;
        out += test(p);
        *out = p + 1;
        out += test(p + 1);
        *out = p + 2;
        out += test(p + 2);
        *out = p + 3;
        out += test(p + 3);
    }
    for (; p != end; ++p) {
        *out = p;
        out += test(p);
    }
    return static_cast<uint32_t>(out - start);
}
//---------------------------------------------------------------------------
/// The list form over a test class: a dense list goes to the range form,
/// anything else is filtered in place position by position
template <typename Test, RangeSelection range>
uint32_t listForm(uint32_t count, uint32_t* positions, const void* column, const void* constants, const uint8_t* stringBase, TypeWord typeWord, ResolvedCollation collation)
// The output never runs ahead of the input
{
    if (!count) return 0;
    uint32_t first = positions[0];
    if (first + count - 1 == positions[count - 1]) return range(positions, column, constants, stringBase, typeWord, first, collation, first + count);
    Test test(column, constants, stringBase, typeWord, collation);
    uint32_t* out = positions;
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t p = positions[index];
        *out = p;
        out += test(p);
    }
    return static_cast<uint32_t>(out - positions);
}
//---------------------------------------------------------------------------
/// The table of a family: the shared null tests and the comparison entries
/// Entries<op>::range and Entries<op>::list of eq to outsideRange
template <template <SelectionOp> class Entries>
constexpr SelectionPrimitiveTable makeTable()
// One entry pair per operation
{
    using enum SelectionOp;
    constexpr RangeSelection isNullRange = &selectNull, isNotNullRange = &selectNotNull;
    constexpr ListSelection isNullList = &selectNull, isNotNullList = &selectNotNull;
    return SelectionPrimitiveTable{
        {isNullRange, isNotNullRange, Entries<eq>::range, Entries<ne>::range, Entries<lt>::range, Entries<le>::range, Entries<gt>::range, Entries<ge>::range, Entries<closedRange>::range, Entries<leftOpenRange>::range, Entries<rightOpenRange>::range, Entries<openRange>::range, Entries<outsideRange>::range},
        {isNullList, isNotNullList, Entries<eq>::list, Entries<ne>::list, Entries<lt>::list, Entries<le>::list, Entries<gt>::list, Entries<ge>::list, Entries<closedRange>::list, Entries<leftOpenRange>::list, Entries<rightOpenRange>::list, Entries<openRange>::list, Entries<outsideRange>::list}};
}
//---------------------------------------------------------------------------
/// The entries of a family whose range form is the scalar loop over Test<op>
template <template <SelectionOp> class Test>
struct ScalarEntries {
    /// The entries of one operation
    template <SelectionOp op>
    struct Of {
        /// The range form
        static constexpr RangeSelection range = &scalarRange<Test<op>>;
        /// The list form
        static constexpr ListSelection list = &listForm<Test<op>, range>;
    };
};
//---------------------------------------------------------------------------
/// The entries of a family whose values a three-way comparison orders.
/// Domain is constructed from (column, stringBase, typeWord, collation)
/// and provides Value, width (the bytes per value), at(p) (the value of
/// position p), constant(address), compare(a, b) (negative, 0 or
/// positive) and equals(a, b). Range operations compare lo with the value
/// first and compare the value with hi only when that test passed (for
/// outsideRange: failed).
template <typename Domain>
struct ThreeWayEntries {
    /// The test of an operation
    template <SelectionOp op>
    class Test {
        /// The comparison and the column
        Domain domain;
        /// The constant or the low bound
        typename Domain::Value c;
        /// The high bound; c when the operation has none
        typename Domain::Value hi;

        public:
        /// Constructor; reads the constants once
        Test(const void* column, const void* constants, const uint8_t* stringBase, TypeWord typeWord, ResolvedCollation collation) : domain(column, stringBase, typeWord, collation), c(domain.constant(constants)), hi(isRangeOp(op) ? domain.constant(static_cast<const uint8_t*>(constants) + Domain::width) : c) {}
        /// Does position p qualify?
        bool operator()(uint32_t p) const
        // Equality has its own test; ranges test the high bound only when needed
        {
            auto v = domain.at(p);
            if constexpr (op == SelectionOp::eq) return domain.equals(v, c);
            if constexpr (op == SelectionOp::ne) return !domain.equals(v, c);
            if constexpr (!isRangeOp(op)) return keepsOrder<op>(domain.compare(v, c));
            if constexpr (op == SelectionOp::outsideRange) return passesLow<op>(domain.compare(c, v)) || passesHigh<op>(domain.compare(v, hi));
            return passesLow<op>(domain.compare(c, v)) && passesHigh<op>(domain.compare(v, hi));
        }
    };
    /// The entries of one operation
    template <SelectionOp op>
    using Of = typename ScalarEntries<Test>::template Of<op>;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
